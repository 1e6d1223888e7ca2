/*
 * Checks the wire form of the playback commands and what their loads accept. The tests fill a
 * command, inspect the parameters it produces, pass it through RoundTrip and compare the received
 * object with the original. Where a command could not produce the input itself, such as one with a
 * parameter left out, the test builds the parameters by hand and loads them. The sample builders
 * return fresh values on each call, so a test can compare against a second copy after the first
 * was moved away.
 */
#include "foundation/params/testing/ParamsInspection.h"
#include "playback/types/PlaybackCommands.h"

#include "foundation/params/TestCommandFrames.h"
#include "foundation/util/GeneralFunctions.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Unpacks a record or list stored as a Bytes parameter into Out, which the caller owns, and
// returns that same object. It uses EXPECT because the ASSERT macros need a function that returns
// void; after a failure the caller goes on with whatever Out holds.
TCommParams& Nested(const TCommParams& Params, QStringView Name, TCommParams& Out) {
    EXPECT_TRUE(Out.Deserialize(Params.ReadBytesParam(Name, rmStrict, {})));
    return Out;
}

// InitialTime and FinalDate are left at their defaults on purpose of coverage: the comparison
// below then checks both set and unset fields. The accented ID shows that text outside ASCII
// survives the trip.
TPlaybackSessionInfo SampleSessionInfo() {
    TPlaybackSessionInfo Info;
    Info.Data.ID = QStringLiteral("sessão-7");
    Info.Data.Camera = QStringLiteral("Garagem");
    Info.Data.MediaKind = mkAudio;
    Info.Data.TimePeriod.SecondsAgo = 3600;
    Info.Data.TimePeriod.InitialDate = 44088;
    Info.Data.TimePeriod.FinalTime = 0.25;
    Info.Data.SourceStorage = psEdgeStorage;
    Info.RecordCount = 1234;
    Info.FirstTimestamp = 44088.5;
    Info.LastTimestamp = 44088.75;
    return Info;
}

// Compares field by field with EXPECT, so one run reports all differences. Date-times are compared
// exactly, since they travel as Doubles and must come back without rounding.
void ExpectSameSessionInfo(const TPlaybackSessionInfo& A, const TPlaybackSessionInfo& B) {
    EXPECT_EQ(A.Data.ID, B.Data.ID);
    EXPECT_EQ(A.Data.Camera, B.Data.Camera);
    EXPECT_EQ(A.Data.MediaKind, B.Data.MediaKind);
    EXPECT_EQ(A.Data.TimePeriod.SecondsAgo, B.Data.TimePeriod.SecondsAgo);
    EXPECT_EQ(A.Data.TimePeriod.InitialDate, B.Data.TimePeriod.InitialDate);
    EXPECT_EQ(A.Data.TimePeriod.InitialTime, B.Data.TimePeriod.InitialTime);
    EXPECT_EQ(A.Data.TimePeriod.FinalDate, B.Data.TimePeriod.FinalDate);
    EXPECT_EQ(A.Data.TimePeriod.FinalTime, B.Data.TimePeriod.FinalTime);
    EXPECT_EQ(A.Data.SourceStorage, B.Data.SourceStorage);
    EXPECT_EQ(A.RecordCount, B.RecordCount);
    EXPECT_EQ(A.FirstTimestamp, B.FirstTimestamp);
    EXPECT_EQ(A.LastTimestamp, B.LastTimestamp);
}

// Builds two recordings that differ in each field, so swapped or repeated items would be noticed.
// For i = 1 the item is mkAudio with frame type 301, from 44089.5 to 44089.6.
TPlaybackTimelineDataList SampleTimeline() {
    TPlaybackTimelineDataList List;
    for (int i = 0; i < 2; ++i) {
        auto Item = std::make_unique<TPlaybackTimelineRecordingData>();
        Item->MediaKind = i == 0 ? mkVideo : mkAudio;
        Item->FrameType = 300 + i;
        Item->StartTime = 44088.5 + i;
        Item->EndTime = 44088.6 + i;
        List.push_back(std::move(Item));
    }
    return List;
}

// Builds a timeline answer by hand so that single parameters can be left out. A null Data omits
// the parameter altogether, which differs from sending an empty block. ResponseType is tdrEnd,
// unlike the value the loading object starts with, so the test can see that it was read.
void TimelineParams(bool WithProgress, const QByteArray* Data, TCommParams& Params) {
    Params.CreateIntegerParam(QStringLiteral("ErrorCode"), peNone);
    Params.CreateIntegerParam(QStringLiteral("ResponseType"), tdrEnd);
    if (Data)
        Params.CreateBytesParam(QStringLiteral("Data"), *Data);
    if (WithProgress)
        Params.CreateIntegerParam(QStringLiteral("Progress"), 100);
}

} // namespace

// Follows the record inside the record: SessionInfo holds Data, which in turn holds TimePeriod,
// and each level is a blob that has to be unpacked before the next can be read.
TEST_F(CommandRegistry, SessionRecordsTravelAsNestedBlobsWithEnumerationsByName) {
    TCommCommandPlaybackSessionOpened Opened(SampleSessionInfo());
    const TCommParams& Params = Opened.GetParams();
    TCommParams Info;
    Nested(Params, u"SessionInfo", Info);
    // Each entry is a parameter name and its type number: 1 Integer, 3 Int64, 4 Double, 5
    // DateTime, 8 String, 9 Bytes. The string lists are compared in order, so this also fixes the
    // sequence of the parameters.
    EXPECT_EQ(ParamNamesAndTypes(Info),
              QStringList({"Data:9", "RecordCount:1", "FirstTimestamp:4", "LastTimestamp:4"}));
    TCommParams Data;
    Nested(Info, u"Data", Data);
    EXPECT_EQ(ParamNamesAndTypes(Data),
              QStringList({"ID:8", "Camera:8", "MediaKind:8", "TimePeriod:9", "SourceStorage:8"}));
    // The type number 8 above shows only that a text is sent. These two checks show that the text
    // is the enumeration's identifier, which makes the identifiers part of the wire form.
    EXPECT_EQ(Data.ReadStringParam(u"MediaKind", rmStrict, {}), QStringLiteral("mkAudio"));
    EXPECT_EQ(Data.ReadStringParam(u"SourceStorage", rmStrict, {}), QStringLiteral("psEdgeStorage"));
    TCommParams Period;
    Nested(Data, u"TimePeriod", Period);
    EXPECT_EQ(ParamNamesAndTypes(Period),
              QStringList({"SecondsAgo:1", "InitialDate:4", "InitialTime:4", "FinalDate:4", "FinalTime:4"}));

    TReceived<TCommCommandPlaybackSessionOpened> Received = RoundTrip(Opened);
    ASSERT_TRUE(Received.Object);
    EXPECT_TRUE(Received.Loaded);
    ExpectSameSessionInfo(Received.Object->SessionInfo, SampleSessionInfo());

    TCommCommandPlaybackSessionUpdated Updated(SampleSessionInfo());
    TReceived<TCommCommandPlaybackSessionUpdated> UpdatedReceived = RoundTrip(Updated);
    ASSERT_TRUE(UpdatedReceived.Object);
    ExpectSameSessionInfo(UpdatedReceived.Object->SessionInfo, SampleSessionInfo());

    // Opening a session sends only the inner Data record, without the record count and timestamps
    // that the server adds in its answer.
    TCommCommandPlaybackOpenSession Open(SampleSessionInfo().Data);
    TReceived<TCommCommandPlaybackOpenSession> OpenReceived = RoundTrip(Open);
    ASSERT_TRUE(OpenReceived.Object);
    EXPECT_EQ(OpenReceived.Object->SessionData.Camera, QStringLiteral("Garagem"));
    EXPECT_EQ(OpenReceived.Object->SessionData.TimePeriod.SecondsAgo, 3600);
}

// Covers the one field-serialized command here that inherits fields from another command,
// including the order in which the two field lists are joined.
TEST_F(CommandRegistry, FrameAnswerRepeatsTheRequestAfterItsOwnFields) {
    TCommCommandPlaybackFrame Frame(-17, peDecryptionError, false);
    // The constructor takes no index, so it is set here. 1 << 40 is 1099511627776; cut to 32 bits
    // it would become 0, so a narrower parameter would show up in the comparisons below.
    Frame.FrameIndex = std::int64_t(1) << 40;
    Frame.Metadata.FrameNum = Frame.FrameIndex;
    Frame.Metadata.Watermark = true;
    Frame.Metadata.FrameType = 301;
    Frame.Metadata.Timestamp = 44088.5;
    Frame.Metadata.FPS = 30;
    // The length is given because the data begins with zero bytes. Without it the array would be
    // built as a C string and end before the first byte.
    Frame.Data = QByteArray("\x00\x00\x00\x01\x65", 5);
    const TCommParams& Params = Frame.GetParams();
    // The frame's own three fields come first and the three inherited from the request follow.
    // ErrorCode has type 8 here because field serialization writes its identifier; the timeline
    // answer sends the same enumeration as an Integer.
    EXPECT_EQ(ParamNamesAndTypes(Params), QStringList({"ErrorCode:8", "Metadata:9", "Data:9", "RequestID:1",
                                                       "FrameIndex:3", "MetadataOnly:8"}));
    EXPECT_EQ(Params.ReadStringParam(u"ErrorCode", rmStrict, {}), QStringLiteral("peDecryptionError"));
    TCommParams Metadata;
    Nested(Params, u"Metadata", Metadata);
    EXPECT_EQ(ParamNamesAndTypes(Metadata),
              QStringList({"FrameNum:3", "Watermark:8", "FrameType:1", "Timestamp:4", "FPS:1",
                           "PriorTimestamp:4", "NextTimestamp:4"}));

    TReceived<TCommCommandPlaybackFrame> Received = RoundTrip(Frame);
    ASSERT_TRUE(Received.Object);
    EXPECT_TRUE(Received.Loaded);
    EXPECT_EQ(Received.Object->RequestID, -17);
    EXPECT_EQ(Received.Object->FrameIndex, std::int64_t(1) << 40);
    EXPECT_FALSE(Received.Object->MetadataOnly);
    EXPECT_EQ(Received.Object->ErrorCode, peDecryptionError);
    EXPECT_EQ(Received.Object->Metadata.FrameNum, std::int64_t(1) << 40);
    EXPECT_TRUE(Received.Object->Metadata.Watermark);
    EXPECT_EQ(Received.Object->Metadata.FrameType, 301);
    // The test never sets PriorTimestamp, so -1.0 is the default of the metadata record, and it
    // has to survive the trip like any other value.
    EXPECT_EQ(Received.Object->Metadata.PriorTimestamp, -1.0);
    EXPECT_EQ(Received.Object->Data, Frame.Data);

    // A request that lost its 64-bit index does not load.
    TCommParams NoIndex;
    // Only RequestID is sent. Field serialization must report the absent fields as a failed load
    // instead of leaving them at their defaults, or a request could silently ask for frame 0.
    NoIndex.CreateIntegerParam(QStringLiteral("RequestID"), 5);
    EXPECT_FALSE(
        ReceiveParams<TCommCommandPlaybackGetFrame>(QStringLiteral("TCommCommandPlaybackGetFrame"), NoIndex)
            .Loaded);
}

// Sends one command of each remaining kind that relies on its field list alone. The values differ
// from the defaults of the classes, so a field missing from a list would come back with its
// default and fail the comparison.
TEST_F(CommandRegistry, DefaultFormCommandsRoundTrip) {
    TCommCommandPlaybackExtendSession Extend(true, 44090.125);
    TReceived<TCommCommandPlaybackExtendSession> ExtendReceived = RoundTrip(Extend);
    ASSERT_TRUE(ExtendReceived.Object);
    EXPECT_TRUE(ExtendReceived.Object->ExtendToMax);
    EXPECT_EQ(ExtendReceived.Object->FinalTimestamp, 44090.125);

    TCommCommandPlaybackSessionMessage Message(pmWarning, QStringLiteral("Gravação interrompida"));
    TReceived<TCommCommandPlaybackSessionMessage> MessageReceived = RoundTrip(Message);
    ASSERT_TRUE(MessageReceived.Object);
    EXPECT_EQ(MessageReceived.Object->MsgType, pmWarning);
    EXPECT_EQ(MessageReceived.Object->Msg, Message.Msg);

    TCommCommandPlaybackGetTimelineData GetTimeline(tdoContinue, true);
    TReceived<TCommCommandPlaybackGetTimelineData> GetTimelineReceived = RoundTrip(GetTimeline);
    ASSERT_TRUE(GetTimelineReceived.Object);
    EXPECT_EQ(GetTimelineReceived.Object->Operation, tdoContinue);
    EXPECT_TRUE(GetTimelineReceived.Object->IdentifyFrameType);

    TCommCommandPlaybackGetSnapshot GetSnapshot(9, 44088.5, 320, 240);
    TReceived<TCommCommandPlaybackGetSnapshot> GetSnapshotReceived = RoundTrip(GetSnapshot);
    ASSERT_TRUE(GetSnapshotReceived.Object);
    EXPECT_EQ(GetSnapshotReceived.Object->RequestID, 9);
    EXPECT_EQ(GetSnapshotReceived.Object->Timestamp, 44088.5);
    EXPECT_EQ(GetSnapshotReceived.Object->Width, 320);
    EXPECT_EQ(GetSnapshotReceived.Object->Height, 240);

    // An error code and picture bytes are sent together to show that the wire form does not tie
    // them: neither field is dropped because of the other.
    TCommCommandPlaybackSnapshot Snapshot(srSnapshotNotFound, 9, 44088.5, QByteArray("\xff\xd8\xff\xd9", 4));
    TReceived<TCommCommandPlaybackSnapshot> SnapshotReceived = RoundTrip(Snapshot);
    ASSERT_TRUE(SnapshotReceived.Object);
    EXPECT_EQ(SnapshotReceived.Object->ErrorCode, srSnapshotNotFound);
    EXPECT_EQ(SnapshotReceived.Object->JPEGSnapshot, Snapshot.JPEGSnapshot);

    TCommCommandPlaybackGetArchivedRecords GetArchived(QStringLiteral("Portaria"));
    TReceived<TCommCommandPlaybackGetArchivedRecords> GetArchivedReceived = RoundTrip(GetArchived);
    ASSERT_TRUE(GetArchivedReceived.Object);
    EXPECT_EQ(GetArchivedReceived.Object->Camera, QStringLiteral("Portaria"));

    TCommCommandPlaybackCloseSession Close;
    TCommCommandPlaybackClearPendingSnapshots ClearPending;
    // The two addresses have different pointer types, so both are cast to the base class;
    // otherwise the braces would have no common element type to loop over.
    for (TCommCommand* NameOnly :
         {static_cast<TCommCommand*>(&Close), static_cast<TCommCommand*>(&ClearPending)}) {
        EXPECT_EQ(NameOnly->GetParams().Count(), 0);
        TCommParams Empty;
        // A command without fields must also be creatable from its name and an empty parameter
        // set, since that is all a peer sends for it.
        EXPECT_TRUE(CreateCommandFromName(NameOnly->CommandName(), Empty));
    }
}

// Covers the class that writes its own parameters: first the names, types and compressed block,
// then a full trip, then the inputs its load forgives or refuses.
TEST_F(CommandRegistry, TimelineAnswerCarriesOrdinalsAndADeflatedList) {
    TCommCommandPlaybackTimelineData Answer(peInternalDatabaseError, tdrContainsProgress, SampleTimeline(),
                                            42);
    const TCommParams& Params = Answer.GetParams();
    EXPECT_EQ(ParamNamesAndTypes(Params),
              QStringList({"ErrorCode:1", "ResponseType:1", "Data:9", "Progress:1"}));
    // The ordinal of tdrContainsProgress is 1. Inserting a value before it in the enumeration
    // would break this check, and with it the exchange with existing peers.
    EXPECT_EQ(Params.ReadIntegerParam(u"ResponseType", rmStrict, 0), 1);
    // The block is inflated and compared with an uncompressed serialization of the same sample.
    // Comparing the compressed bytes would tie the test to the output of one zlib build.
    EXPECT_EQ(DecompressBytes(Params.ReadBytesParam(u"Data", rmStrict, {})),
              SerializeTimelineDataList(SampleTimeline(), TBlobCompression::bcNone));

    TReceived<TCommCommandPlaybackTimelineData> Received = RoundTrip(Answer);
    ASSERT_TRUE(Received.Object);
    EXPECT_TRUE(Received.Loaded);
    EXPECT_EQ(Received.Object->ErrorCode, peInternalDatabaseError);
    EXPECT_EQ(Received.Object->ResponseType, tdrContainsProgress);
    EXPECT_EQ(Received.Object->Progress, 42);
    ASSERT_EQ(Received.Object->Data.size(), 2u);
    // The cast checks that the list reader restored the concrete recording type. The size is
    // asserted before the element is taken and the pointer before it is used, because a failure of
    // either would make the following lines invalid.
    const auto* Second = dynamic_cast<const TPlaybackTimelineRecordingData*>(Received.Object->Data[1].get());
    ASSERT_NE(Second, nullptr);
    EXPECT_EQ(Second->MediaKind, mkAudio);
    EXPECT_EQ(Second->FrameType, 301);
    // Exact comparison holds although the sample computes 44088.6 + 1. Both numbers lie between
    // 32768 and 65536, where doubles are evenly spaced, so adding 1 gives the very double that the
    // literal 44089.6 stands for.
    EXPECT_EQ(Second->EndTime, 44089.6);

    // Missing data, or a block that does not inflate, is an empty timeline; a missing number is
    // a failed load.
    const QByteArray NotDeflated("plain bytes");
    // Loaded is the expected result of LoadParams. The last case has neither Data nor Progress;
    // since missing data alone is accepted by the first case, its failure comes from the missing
    // number.
    struct TCase {
        const char* Name;
        bool WithProgress;
        const QByteArray* Data;
        bool Loaded;
    };
    for (const TCase& Case :
         {TCase{"no data", true, nullptr, true}, TCase{"not deflated", true, &NotDeflated, true},
          TCase{"no progress", false, nullptr, false}}) {
        SCOPED_TRACE(Case.Name);
        // The object starts with two items, so an empty list afterwards proves that the load
        // cleared it. LoadParams is called on it directly for that reason, with parameters that
        // have passed through Transmit.
        TCommCommandPlaybackTimelineData Loaded(peNone, tdrContainsData, SampleTimeline(), 0);
        TCommParams Sent;
        TimelineParams(Case.WithProgress, Case.Data, Sent);
        TCommParams Got;
        Transmit(Answer.CommandName(), Sent, Got);
        EXPECT_EQ(Loaded.LoadParams(Got), Case.Loaded);
        // After a failed load the contents are not checked, because part of the fields may already
        // have been replaced.
        if (Case.Loaded) {
            EXPECT_TRUE(Loaded.Data.empty());
            EXPECT_EQ(Loaded.ResponseType, tdrEnd);
        }
    }
}

// Checks a complete export end first, then removes one parameter at a time and loads the rest as
// both notices, to show which requirements they share and which one belongs to the end alone.
TEST_F(CommandRegistry, ExportNoticesRequireTheirRangePathAndSize) {
    TSerializableStringArray Cameras;
    Cameras.Items = {QStringLiteral("Portaria"), QStringLiteral("Garagem")};
    // The size is 5 << 32, or 21474836480 bytes. Its low 32 bits are all zero, so a size cut to 32
    // bits would arrive as 0.
    TCommCommandPlaybackExportEnd End(Cameras, 44088.25, 44088.5, QStringLiteral("D:\\Exportações\\Caso 12"),
                                      std::int64_t(5) << 32);
    // The start's four parameters come before ExportSize. The range has type 5, DateTime, because
    // this class writes it by hand; date-times in field-serialized commands have type 4, Double.
    EXPECT_EQ(ParamNamesAndTypes(End.GetParams()),
              QStringList({"Cameras:9", "RangeStart:5", "RangeEnd:5", "ExportPath:8", "ExportSize:3"}));
    TReceived<TCommCommandPlaybackExportEnd> Received = RoundTrip(End);
    ASSERT_TRUE(Received.Object);
    EXPECT_TRUE(Received.Loaded);
    EXPECT_EQ(Received.Object->Cameras.Items, Cameras.Items);
    EXPECT_EQ(Received.Object->RangeStart, 44088.25);
    EXPECT_EQ(Received.Object->RangeEnd, 44088.5);
    EXPECT_EQ(Received.Object->ExportPath, End.ExportPath);
    EXPECT_EQ(Received.Object->ExportSize, std::int64_t(5) << 32);

    // Each case leaves one parameter out of an export end.
    struct TCase {
        const char* Left;
        bool StartLoads;
        bool EndLoads;
    };
    // Without ExportSize the start still loads, since it never asks for it. Without Cameras both
    // fail even though that read falls back to an empty block, because the string array rejects an
    // empty block.
    for (const TCase& Case : {TCase{"ExportPath", false, false}, TCase{"RangeStart", false, false},
                              TCase{"ExportSize", true, false}, TCase{"Cameras", false, false}}) {
        SCOPED_TRACE(Case.Left);
        TCommParams Partial;
        // Left is compared as text with qstrcmp; comparing the pointers would depend on whether
        // the literals share storage. RangeEnd is present in each case.
        if (qstrcmp(Case.Left, "Cameras") != 0)
            Partial.CreateBytesParam(QStringLiteral("Cameras"), Cameras.Serialize());
        if (qstrcmp(Case.Left, "RangeStart") != 0)
            Partial.CreateDateTimeParam(QStringLiteral("RangeStart"), 1.0);
        Partial.CreateDateTimeParam(QStringLiteral("RangeEnd"), 2.0);
        if (qstrcmp(Case.Left, "ExportPath") != 0)
            Partial.CreateStringParam(QStringLiteral("ExportPath"), QStringLiteral("x"));
        if (qstrcmp(Case.Left, "ExportSize") != 0)
            Partial.CreateInt64Param(QStringLiteral("ExportSize"), 1);
        // Both notices load from the same parameters into fresh objects, so no value from an
        // earlier case can hide a missing one. In the cases that keep ExportSize, the start also
        // meets a parameter it does not know.
        TCommCommandPlaybackExportStart Start;
        EXPECT_EQ(Start.LoadParams(Partial), Case.StartLoads);
        TCommCommandPlaybackExportEnd EndLoaded;
        EXPECT_EQ(EndLoaded.LoadParams(Partial), Case.EndLoads);
    }
}

TEST_F(CommandRegistry, ExportPathFromAPeerStaysAText) {
    // A peer may name any path; the notice keeps it as it came and touches nothing on disk.
    QTemporaryDir Dir;
    // The current directory is moved to an empty temporary folder, so a relative path that was
    // opened or created by mistake would leave a trace there. The setting belongs to the whole
    // process, so the old value is kept to be restored.
    const QString Previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Dir.path()));
    // The path mixes both separators and parent steps, so any normalizing or conversion of
    // separators would change the text and fail the comparison below.
    const QString Hostile = QStringLiteral("../../outside/../x\\..\\y");
    // The empty camera list loads successfully because it is sent as the blob of an empty array,
    // which is not the same as leaving Cameras out.
    TCommCommandPlaybackExportStart Start(TSerializableStringArray(), 1, 2, Hostile);
    TReceived<TCommCommandPlaybackExportStart> Received = RoundTrip(Start);
    // Restored before the first assertion on the result. A failed ASSERT leaves the test at once,
    // and later tests would then run in a folder that QTemporaryDir removes on destruction.
    QDir::setCurrent(Previous);
    ASSERT_TRUE(Received.Object);
    EXPECT_TRUE(Received.Loaded);
    EXPECT_EQ(Received.Object->ExportPath, Hostile);
    EXPECT_TRUE(QDir(Dir.path()).isEmpty());
    EXPECT_FALSE(QDir(Dir.path() + QStringLiteral("/../outside")).exists());
}

// Shows that the archive answer accepts a bare command, in contrast to the export notices, where a
// missing list fails the load.
TEST_F(CommandRegistry, ArchivedRecordsCarryTheirDateTimeList) {
    TCommCommandPlaybackArchivedRecords Answer(QStringLiteral("Garagem"));
    for (const TDateTime Value : {44088.0, 44089.5, 44090.25})
        Answer.Archive.Add(Value);
    TReceived<TCommCommandPlaybackArchivedRecords> Received = RoundTrip(Answer);
    ASSERT_TRUE(Received.Object);
    EXPECT_TRUE(Received.Loaded);
    EXPECT_EQ(Received.Object->Camera, QStringLiteral("Garagem"));
    // The count is asserted before the item is read. Items count from 0, so item 2 is the third
    // value added, 44090.25, and checking the last one shows that the list was read to its end.
    ASSERT_EQ(Received.Object->Archive.Count(), 3);
    EXPECT_EQ(Received.Object->Archive.GetItem(2), 44090.25);

    // Nothing is sent, so the camera falls back to an empty text and the list to an empty block,
    // which the date-time list reads as no items and reports as success.
    TCommParams Empty;
    TReceived<TCommCommandPlaybackArchivedRecords> Bare =
        ReceiveParams<TCommCommandPlaybackArchivedRecords>(Answer.CommandName(), Empty);
    EXPECT_TRUE(Bare.Loaded);
    ASSERT_TRUE(Bare.Object);
    EXPECT_EQ(Bare.Object->Archive.Count(), 0);
}

TEST_F(CommandRegistry, SessionCommandsAreRegisteredByClassNameOnce) {
    // Repeats the names registered by RegisterPlaybackCommandClasses in the same order. Only
    // presence is checked, so a change of order there would not fail this test, and a new class
    // has to be added here by hand.
    const char* Names[] = {
        "TCommCommandPlaybackOpenSession",
        "TCommCommandPlaybackSessionOpened",
        "TCommCommandPlaybackCloseSession",
        "TCommCommandPlaybackGetFrame",
        "TCommCommandPlaybackFrame",
        "TCommCommandPlaybackExtendSession",
        "TCommCommandPlaybackSessionUpdated",
        "TCommCommandPlaybackSessionMessage",
        "TCommCommandPlaybackGetTimelineData",
        "TCommCommandPlaybackTimelineData",
        "TCommCommandPlaybackGetSnapshot",
        "TCommCommandPlaybackSnapshot",
        "TCommCommandPlaybackClearPendingSnapshots",
        "TCommCommandPlaybackExportStart",
        "TCommCommandPlaybackExportEnd",
        "TCommCommandPlaybackGetArchivedRecords",
        "TCommCommandPlaybackArchivedRecords",
    };
    for (const char* Name : Names) {
        // The lookup uses the lower-case name to show that case does not matter when a command is
        // located. The check after it shows that the class still reports its original spelling,
        // which is the form sent to peers.
        const TCommCommandClass Class = LocateCommandClass(QString::fromLatin1(Name).toLower());
        ASSERT_NE(Class, nullptr) << Name;
        EXPECT_EQ(CommandName(Class), QString::fromLatin1(Name));
    }
    // The loop has shown that the names are taken, so another call must raise, and it does so at
    // its first class. This also shows that an explicit call in addition to the queued one is an
    // error, not a harmless repeat.
    EXPECT_THROW(RegisterPlaybackCommandClasses(), ECommandAlreadyRegistered);
}
