/*
 * GoogleTest cases for the playback library: period conversion, defaults, presets and error
 * classes, list and progress blobs, and the frame digest. The blob tests either make a round trip
 * through the writer or build a TCommParams by hand with gaps, odd names, forged counts or missing
 * fields. They then check the returned flag as well as the length and contents of the list,
 * because a reader may return false and still deliver usable items.
 */
#include "playback/types/PlaybackLibrary.h"

#include "foundation/params/CommParams.h"
#include "foundation/util/GeneralFunctions.h"
#include "platform/base/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(PlaybackTimePeriod, RelativePeriodBecomesAbsoluteOnce) {
    TPlaybackTimePeriod Period;
    Period.SecondsAgo = 90061; // 1 day, 1 hour, 1 minute and 1 second
    const TDateTime Now = EncodeDateTime(2020, 9, 14, 12, 0, 0, 0);
    Period.PrepareAt(Now);
    EXPECT_EQ(Period.SecondsAgo, -1);
    EXPECT_EQ(Period.InitialDate, EncodeDate(2020, 9, 13));
    // Noon minus 01:01:01 is 10:58:59, and the extra day moves the date to the 13th. The time is
    // compared with a tolerance because subtracting fractions of a day is not exact.
    EXPECT_NEAR(Period.InitialTime, EncodeTime(10, 58, 59, 0), 1e-9);
    EXPECT_EQ(Period.FinalDate, EncodeDate(2020, 9, 14));
    EXPECT_NEAR(Period.FinalTime, 0.5, 1e-9);
    const TPlaybackTimePeriod Prepared = Period;
    // A "now" one day later must change nothing, since the first call set SecondsAgo to -1. Exact
    // equality holds because truncating a whole day or taking the fraction of a fraction gives the
    // same value.
    Period.PrepareAt(Now + 1);
    EXPECT_EQ(Period.InitialDate, Prepared.InitialDate);
    EXPECT_EQ(Period.InitialTime, Prepared.InitialTime);
    EXPECT_EQ(Period.FinalDate, Prepared.FinalDate);
    EXPECT_EQ(Period.FinalTime, Prepared.FinalTime);
}

TEST(PlaybackTimePeriod, AbsolutePeriodKeepsUnsetFieldsAndSplitsDayFromTime) {
    TPlaybackTimePeriod Period;
    // Each field is given both a day and a time part: the date must lose its .75 and the time its
    // 44088. These values are exact in binary, so they can be compared with EXPECT_EQ.
    Period.InitialDate = 44088.75;
    Period.InitialTime = 44088.25;
    Period.Prepare();
    EXPECT_EQ(Period.InitialDate, 44088.0);
    EXPECT_EQ(Period.InitialTime, 0.25);
    EXPECT_EQ(Period.FinalDate, -1.0);
    EXPECT_EQ(Period.FinalTime, -1.0);
    // The unset date of -1.0 counts as 0 and the unset time adds nothing.
    EXPECT_EQ(Period.FinalTimestamp(), 0.0);
    Period.FinalDate = 44090;
    Period.FinalTime = 0.5;
    EXPECT_EQ(Period.FinalTimestamp(), 44090.5);
}

TEST(PlaybackTypes, DefaultsAndClears) {
    TPlaybackExportConfigData Config;
    Config.MediaFormat = efJPEG;
    // Changes fields in nested records as well, so a reset that covered only the top level would
    // fail here.
    Config.JPEGOptions.Resize.Width = 1;
    Config.MP4Options.Transcode.Quality = 5;
    Config.AVIOptions.TimeSynchronizer.VideoFrameRate = 2;
    Config.SetDefaults();
    EXPECT_EQ(Config.MediaFormat, efNative);
    EXPECT_EQ(Config.InitialTime, -1.0);
    EXPECT_EQ(Config.JPEGOptions.Resize.Width, 640);
    EXPECT_EQ(Config.JPEGOptions.Quality, 70);
    EXPECT_EQ(Config.JPEGOptions.FrameRateLimit.FrameRate, 1);
    EXPECT_EQ(Config.MP4Options.Transcode.Quality, 70);
    EXPECT_EQ(Config.MP4Options.Transcode.Format, vcH264);
    EXPECT_EQ(Config.AVIOptions.TimeSynchronizer.VideoFrameRate, 30);
    EXPECT_TRUE(Config.AVIOptions.Audio.Enable);
    EXPECT_TRUE(Config.AVIOptions.Resize.KeepAspectRatio);

    TPlaybackMetadata Metadata;
    Metadata.FrameNum = 5;
    // The low 16 bits are 0x4567 and the low 8 bits are 0x67; the higher bits must be dropped.
    Metadata.FrameType = 0x1234567;
    EXPECT_EQ(Metadata.VideoFrameType(), 0x4567);
    EXPECT_EQ(Metadata.MetadataFrameType(), 0x67);
    Metadata.Clear();
    EXPECT_EQ(Metadata.FrameNum, -1);
    EXPECT_EQ(Metadata.FrameType, -1);
    EXPECT_EQ(Metadata.PriorTimestamp, -1.0);
}

TEST(PlaybackTypes, PresetsAndErrorClasses) {
    // Indexes start at 0, so 3600 seconds, the sixth row, is preset 5. A length that is not in the
    // table, such as 100, gives the custom index 12.
    EXPECT_EQ(FindTimePeriodPreset(3600), 5);
    EXPECT_EQ(FindTimePeriodPreset(100), 12);
    EXPECT_EQ(FindTimePeriodPreset(-1), 12);
    EXPECT_EQ(GetTimePeriodPresetSeconds(11), 1209600);
    EXPECT_EQ(GetTimePeriodPresetSeconds(12), -1);
    // Index 13 is one past the last row and must fall back to the custom text, as must a negative
    // index.
    EXPECT_EQ(GetTimePeriodPresetText(12), GetTimePeriodPresetText(13));
    EXPECT_EQ(GetTimePeriodPresetText(-4), GetTimePeriodPresetText(12));
    EXPECT_NE(GetTimePeriodPresetText(0), GetTimePeriodPresetText(12));
    EXPECT_EQ(GetSnapshotIntervalPresetSeconds(10), 18000);
    // The interval table has eleven entries, so index 11 is already the custom choice.
    EXPECT_EQ(GetSnapshotIntervalPresetSeconds(11), -1);
    EXPECT_EQ(GetSnapshotIntervalPresetText(11), GetTimePeriodPresetText(12));

    struct Case {
        int Code;
        int Class;
    };
    // Besides each named code, this tries values just past the enumeration, below it and far above
    // it, which must all class as 0.
    for (const Case& C : {Case{peNone, 0}, Case{peSessionNotOpened, 1}, Case{peErrorReadingFrame, 1},
                          Case{peInternalDatabaseError, 1}, Case{peDecodingError, 2},
                          Case{peDecryptionError, 3}, Case{7, 0}, Case{-1, 0}, Case{200, 0}})
        EXPECT_EQ(ClassifyPlaybackErrorCode(C.Code), C.Class) << C.Code;

    TPlaybackExportFormat Format = efNative;
    // Format is passed by reference and keeps efJPEG from this call. That is why the unknown "mkv"
    // on the next line also returns efJPEG and not the initial efNative.
    EXPECT_EQ(FindPlaybackExportFormatByText(Format, QStringLiteral("jpeg")), efJPEG);
    EXPECT_EQ(FindPlaybackExportFormatByText(Format, QStringLiteral("mkv")), efJPEG);
    EXPECT_EQ(GetPlaybackExportFormatText(TPlaybackExportFormat(9)), QString());
}

TEST(PlaybackSnapshots, ResponseListTravelsAsCountAndFieldRecords) {
    TPlaybackSnapshotResponseList List;
    // The length is given because the bytes are binary: two bytes plus the four letters of "jpeg"
    // make 6.
    List.Add({QStringLiteral("Câmera 1"), QByteArray("\xFF\xD8jpeg", 6), srrOK});
    List.Add({QStringLiteral("Cam2"), QByteArray(), srrDecodingError});
    TCommParams Params;
    ASSERT_TRUE(List.SaveParams(Params));
    EXPECT_EQ(Params.ReadIntegerParam(u"CO", rmStrict, -1), 2);
    TCommParams Item;
    // REC1 holds the second answer here, so this list numbers its entries from 0, whereas the
    // timeline and motion blobs start at REC1.
    ASSERT_TRUE(Item.Deserialize(Params.ReadBytesParam(u"REC1", rmStrict, {})));
    // The result code is stored by its name, so renaming the enumerator would change the stored
    // form.
    EXPECT_EQ(Item.ReadStringParam(u"Result", rmStrict, {}), QStringLiteral("srrDecodingError"));

    TPlaybackSnapshotResponseList Loaded;
    ASSERT_TRUE(Loaded.Deserialize(List.Serialize()));
    ASSERT_EQ(Loaded.Count(), 2);
    EXPECT_EQ(Loaded.GetItem(0).Camera, QStringLiteral("Câmera 1"));
    EXPECT_EQ(Loaded.GetItem(0).Snapshot, QByteArray("\xFF\xD8jpeg", 6));
    EXPECT_EQ(Loaded.GetItem(1).Result, srrDecodingError);
}

TEST(PlaybackTimeline, AssignRejectsForeignClass) {
    TPlaybackTimelineRecordingData Target;
    TPlaybackTimelineData Base;
    try {
        // A base object fails the cast to the recording class, so Assign must raise; the FAIL line
        // is reached only if it returns.
        Target.Assign(Base);
        FAIL() << "no exception";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Unsupported data class"));
    }
}

TEST(PlaybackTimeline, ForeignItemLeavesAHoleAndReadsAsIncomplete) {
    for (const TBlobCompression Compression : {TBlobCompression::bcNone, TBlobCompression::bcZlib}) {
        TPlaybackTimelineDataList List;
        auto First = std::make_unique<TPlaybackTimelineRecordingData>();
        First->MediaKind = mkAudio;
        First->FrameType = 7;
        First->StartTime = 44088.5;
        First->EndTime = 44088.6;
        List.push_back(std::move(First));
        // The base class is not a recording, so the writer skips it but still counts it, leaving
        // position 2 without an entry.
        List.push_back(std::make_unique<TPlaybackTimelineData>());
        List.push_back(std::make_unique<TPlaybackTimelineRecordingData>());

        const QByteArray Blob = SerializeTimelineDataList(List, Compression);
        TCommParams Params;
        ASSERT_TRUE(
            Params.Deserialize(Compression == TBlobCompression::bcZlib ? DecompressBytes(Blob) : Blob));
        EXPECT_EQ(Params.ReadIntegerParam(u"CO", rmStrict, 0), 3);
        EXPECT_TRUE(Params.ParamExists(QStringLiteral("REC1")));
        EXPECT_FALSE(Params.ParamExists(QStringLiteral("REC2")));
        EXPECT_TRUE(Params.ParamExists(QStringLiteral("REC3")));

        TPlaybackTimelineDataList Read;
        // False reports the gap, yet the list is still filled: the two recordings stay in slots 0
        // and 2 around a null slot.
        EXPECT_FALSE(DeserializeTimelineDataList(Blob, Read, Compression));
        ASSERT_EQ(Read.size(), 3u);
        EXPECT_EQ(Read[1], nullptr);
        const auto* Item = dynamic_cast<TPlaybackTimelineRecordingData*>(Read[0].get());
        ASSERT_NE(Item, nullptr);
        EXPECT_EQ(Item->MediaKind, mkAudio);
        EXPECT_EQ(Item->FrameType, 7);
        // 44088.6 has no exact binary form, so equality shows that the date-time came back without
        // any rounding.
        EXPECT_EQ(Item->EndTime, 44088.6);
        EXPECT_NE(Read[2], nullptr);
    }
}

// Lists whose first items were not written (other classes) read back at their full length; the
// length stops at the highest entry present, and only entries named as the writer names them
// count.
TEST(PlaybackTimeline, ListsWithGapsReadBackAtFullLength) {
    // One valid entry is enough for all the cases, because only the entry names and the count vary
    // between them.
    const QByteArray Recording = [] {
        TCommParams Entry;
        Entry.CreateIntegerParam(QStringLiteral("TP"), 1);
        Entry.CreateIntegerParam(QStringLiteral("MK"), mkVideo);
        Entry.CreateIntegerParam(QStringLiteral("FT"), 3);
        Entry.CreateDateTimeParam(QStringLiteral("ST"), 44088.5);
        Entry.CreateDateTimeParam(QStringLiteral("ET"), 44088.6);
        return Entry.Serialize();
    }();
    // Each row gives the count, the entry names, the expected length, the filled indexes and the
    // expected result. In the fourth row REC02 is not the name the reader looks up and REC9 lies
    // above the count of 2, so only REC1 is left and the length is 1.
    const struct {
        int Count;
        std::vector<const char*> Entries;
        std::size_t Length;
        std::vector<std::size_t> Items;
        bool Complete;
    } Cases[] = {
        {3, {"REC3"}, 3, {2}, false},
        {5, {"REC2", "REC4"}, 4, {1, 3}, false},
        {2, {"rec1", "REC2"}, 2, {0, 1}, true},
        {2, {"REC02", "REC1", "REC9"}, 1, {0}, false},
        {1, {}, 0, {}, false},
    };
    for (const auto& C : Cases) {
        TCommParams Blob;
        Blob.CreateIntegerParam(QStringLiteral("CO"), C.Count);
        for (const char* Name : C.Entries)
            Blob.CreateBytesParam(QString::fromLatin1(Name), Recording);
        TPlaybackTimelineDataList Read;
        EXPECT_EQ(DeserializeTimelineDataList(Blob.Serialize(), Read, TBlobCompression::bcNone), C.Complete)
            << C.Count;
        ASSERT_EQ(Read.size(), C.Length) << C.Count;
        for (std::size_t i = 0; i < Read.size(); ++i) {
            const bool Expected = std::find(C.Items.begin(), C.Items.end(), i) != C.Items.end();
            EXPECT_EQ(Read[i] != nullptr, Expected) << C.Count << " item " << i;
        }
    }
}

// Blobs arrive from files and peers: a forged count, a missing field or bytes that are not a blob
// must give false without raising or allocating the forged count.
TEST(PlaybackBlobs, ForgedBlobsFailWithoutRaising) {
    TCommParams Forged;
    // Two thousand million still fits a 32-bit integer, so the count itself reads correctly and
    // only the missing entries can limit the list.
    Forged.CreateIntegerParam(QStringLiteral("CO"), 2000000000);
    TPlaybackTimelineDataList Timeline;
    EXPECT_FALSE(DeserializeTimelineDataList(Forged.Serialize(), Timeline, TBlobCompression::bcNone));
    EXPECT_LE(Timeline.size(), 1u);
    TPlaybackMotionSearchDataList Motion;
    EXPECT_FALSE(DeserializeMotionSearchDataList(Forged.Serialize(), Motion, TBlobCompression::bcNone));
    EXPECT_LE(Motion.size(), 1u);
    EXPECT_FALSE(DeserializeTimelineDataList(QByteArray("junk"), Timeline, TBlobCompression::bcZlib));
    EXPECT_TRUE(Timeline.empty());

    TPlaybackMotionSearchProgress Progress;
    TCommParams Half;
    Half.CreateInt64Param(QStringLiteral("ANF"), 5);
    // "TTF" is missing, so the strict read raises inside the reader and must come out as false.
    // Adding the field below makes the same parameters readable.
    EXPECT_FALSE(DeserializeMotionSearchProgress(Half.Serialize(), Progress));
    Half.CreateInt64Param(QStringLiteral("TTF"), 9);
    EXPECT_TRUE(DeserializeMotionSearchProgress(Half.Serialize(), Progress));
    EXPECT_EQ(Progress.AnalyzedFrames, 5);
    EXPECT_EQ(Progress.TotalFrames, 9);
}

TEST(PlaybackBlobs, MotionListStopsAtFirstBadEntry) {
    // Builds one motion entry; without "ET" it is a bad one. "MF" is left out of both kinds, which
    // is allowed and must read as empty text.
    auto Entry = [](bool WithEnd) {
        TCommParams P;
        P.CreateDateTimeParam(QStringLiteral("ST"), 1.0);
        if (WithEnd)
            P.CreateDateTimeParam(QStringLiteral("ET"), 2.0);
        P.CreateBytesParam(QStringLiteral("MD"), QByteArray("\x01\x02", 2));
        return P.Serialize();
    };
    TCommParams Blob;
    Blob.CreateIntegerParam(QStringLiteral("CO"), 3);
    Blob.CreateBytesParam(QStringLiteral("REC1"), Entry(true));
    Blob.CreateBytesParam(QStringLiteral("REC2"), Entry(false));
    Blob.CreateBytesParam(QStringLiteral("REC3"), Entry(true));
    TPlaybackMotionSearchDataList List;
    EXPECT_FALSE(
        DeserializeMotionSearchDataList(CompressBytes(Blob.Serialize()), List, TBlobCompression::bcZlib));
    // Reading stops at REC2, but the list was already sized for three entries.
    ASSERT_EQ(List.size(), 3u);
    EXPECT_EQ(List[0].EndTime, 2.0);
    EXPECT_EQ(List[0].MotionData, QByteArray("\x01\x02", 2));
    EXPECT_EQ(List[0].MotionFrames, QString());
    // The entry's "ST" of 1.0 was read before "ET" failed, so 0.0 shows that the slot was reset.
    EXPECT_EQ(List[1].StartTime, 0.0);
    // REC3 is a valid entry with "ST" 1.0; its slot stays at the default because reading ended
    // before it.
    EXPECT_EQ(List[2].StartTime, 0.0);
}

// A digest answers only for the very bytes it was taken of: a copy that is written to, other
// bytes that happen to be equal, bytes the buffer does not own and a cleared metadata get none.
TEST(PlaybackFrameDigest, AnswersOnlyForTheBytesItWasTakenOf) {
    // The text need not be a real digest of the bytes: the class stores it as given and does not
    // compute or verify it.
    const AnsiString Digest("0123456789ABCDEF0123456789ABCDEF");
    const QByteArray Bytes("frame bytes");
    TPlaybackMetadata Metadata;
    Metadata.StoredDigest = TPlaybackFrameDigest(Digest, Bytes);
    // Copying a QByteArray shares the buffer, so the address is the same and the digest is given.
    const QByteArray Shared = Bytes;
    EXPECT_EQ(Metadata.StoredDigest.For(Shared), Digest);

    QByteArray Written = Bytes;
    // Writing through a shared copy detaches it first, so Written moves to a buffer of its own and
    // Bytes stays as it was.
    Written[0] = 'F';
    EXPECT_TRUE(Metadata.StoredDigest.For(Written).isEmpty());
    // Written to in place while the digest holds the bytes: the writer's copy moves away.
    QByteArray Only = QByteArray("other bytes!");
    TPlaybackFrameDigest Held(Digest, Only);
    Only.data()[0] = 'O';
    EXPECT_TRUE(Held.For(Only).isEmpty());
    // Same contents in another buffer: the comparison is by address, so no digest is given.
    EXPECT_TRUE(Metadata.StoredDigest.For(QByteArray("frame bytes")).isEmpty());
    EXPECT_TRUE(Metadata.StoredDigest.For(Bytes.left(5)).isEmpty());

    static const char Raw[] = "raw frame";
    // fromRawData wraps the static array without copying it, and the constructor must then keep
    // nothing. The -1 leaves out the terminating zero.
    const QByteArray Borrowed = QByteArray::fromRawData(Raw, sizeof(Raw) - 1);
    EXPECT_TRUE(TPlaybackFrameDigest(Digest, Borrowed).For(Borrowed).isEmpty());
    // Shared still has the original buffer, so the empty answer below can only come from Clear
    // having dropped the digest.
    Metadata.Clear();
    EXPECT_TRUE(Metadata.StoredDigest.For(Shared).isEmpty());
}

} // namespace
