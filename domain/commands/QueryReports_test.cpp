// Report authentication, event-log query reports and file transfer.
#include "domain/commands/EventLogQueryReports.h"
#include "domain/commands/FileTransfer.h"
#include "domain/commands/ReportAuthentication.h"

#include "domain/base/TestParams.h"
#include "foundation/params/CommParams.h"

#include <gtest/gtest.h>

// The position in this table is the ordinal, so a kind inserted in the middle shifts all later
// ones and fails. A new kind belongs at the end, with the table and the count of 15 extended.
TEST(ReportAuthentication, ReportKindsKeepTheirStoredOrdinals) {
    const char* const kinds[] = {
        "raLPRQueryReportSecurityPrint",
        "raLPRQueryReportSearchList",
        "raLPRQueryReportSearchListPicture",
        "raMediaPlayerReport",
        "raAnalyticsQueryReportAdvanced",
        "raAnalyticsQueryReportChart",
        "raAnalyticsQueryReportSearchList",
        "raEventLogQueryReportOperatorResponses",
        "raEventLogQueryReportEventList",
        "raLPRQueryReportReliabilityChart",
        "raLPRQueryReportHitChart",
        "raEventLogQueryReportDeviceFailure",
        "raBookmarkQueryReportSearchList",
        "raAuditQueryReportSearchList",
        "raRecordingLockQueryReportSearchList",
    };
    // The null pointer only carries the type that selects the enum's name table.
    const TEnumInfo& info = KestrovaEnumInfo(static_cast<const TReportAuthenticationType*>(nullptr));
    // Must stop the test on a mismatch: the loop below runs to `info.Count` and would read past
    // the 15 names if the enum had grown.
    ASSERT_EQ(info.Count, 15);
    for (int i = 0; i < info.Count; ++i)
        EXPECT_EQ(info.NameOf(i), QLatin1String(kinds[i])) << i;
    // Checked at compile time: the type takes one byte, and `raMediaPlayerReport` is the fourth
    // kind, ordinal 3.
    static_assert(sizeof(TReportAuthenticationType) == 1 && raMediaPlayerReport == 3);
}

// Sets a single flag and unpacks the command level by level, from "Config" to "ReportConfig" to
// the family's blob, to show that the flag lands in its own family and nowhere else.
TEST(ReportAuthentication, OneFlagTravelsInsideItsFamilysBlob) {
    TCommCommandSetReportAuthenticationConfig set;
    set.Config.Path = QStringLiteral("\\\\srv\\relatorios");
    set.Config.ReportConfig.MediaPlayer.SecurityPrint = true;
    TCommParams params;
    ASSERT_TRUE(set.SaveParams(params));
    EXPECT_EQ(BlobLayout(params.Serialize()), QStringList({"Config:9"}));
    TCommParams config;
    config.Deserialize(params.ReadBytesParam(u"Config", rmStrict, {}));
    EXPECT_EQ(BlobLayout(config.Serialize()), QStringList({"Path:8", "ReportConfig:9"}));
    TCommParams families;
    families.Deserialize(config.ReadBytesParam(u"ReportConfig", rmStrict, {}));
    // The list is compared in order, so the sequence of the seven families is fixed along with
    // their names.
    EXPECT_EQ(BlobLayout(families.Serialize()),
              QStringList({"Analytics:9", "Event:9", "LPR:9", "MediaPlayer:9", "Bookmark:9", "Audit:9",
                           "RecordingLock:9"}));
    int flags = 0;
    for (int32_t i = 0; i < families.Count(); ++i) {
        TCommParams family;
        family.Deserialize(families.ReadBytesParam(families.Param(i).Name(), rmStrict, {}));
        for (int32_t k = 0; k < family.Count(); ++k, ++flags) {
            // True is expected of every flag in the MediaPlayer family, which holds only while
            // `SecurityPrint` is the single flag there. Another flag in that family would need its
            // own expectation.
            const bool set = families.Param(i).Name() == QLatin1String("MediaPlayer");
            EXPECT_EQ(family.ReadStringParam(family.Param(k).Name(), rmStrict, {}),
                      set ? QStringLiteral("True") : QStringLiteral("False"));
        }
    }
    // Proves that the loops really visited the flags: one True and twelve False. A family that
    // came back empty would otherwise pass unnoticed.
    EXPECT_EQ(flags, 13);
    TCommCommandReportAuthenticationConfig back;
    ASSERT_TRUE(back.LoadParams(params));
    EXPECT_EQ(back.Config, set.Config);
}

// A comparison that minds case would give A9, B7, a10, b8. Ignoring case, both spellings of a name
// form one group, and time decides within it: 9 before 10, then 7 before 8.
TEST(EventLogQueryReports, DeviceFailuresSortByNameWithoutCaseThenByTime) {
    TEventLogQueryReportDeviceFailureList list;
    // Times are days with a fraction, so 8.0 / 24 is eight in the morning.
    list.Add({46000 + 8.0 / 24, QStringLiteral("b"), 0, 0});
    list.Add({46000 + 10.0 / 24, QStringLiteral("a"), 0, 0});
    list.Add({46000 + 9.0 / 24, QStringLiteral("A"), 0, 0});
    list.Add({46000 + 7.0 / 24, QStringLiteral("B"), 0, 0});
    list.SetSorted(true);
    QStringList order;
    // Turns the fraction of the day back into an hour. The sum with 46000 is not exact in a
    // double, so 10 / 24 may come back slightly off 10 and needs rounding.
    for (int i = 0; i < list.Count(); ++i)
        order << list.GetItem(i).DeviceName +
                     QString::number(qRound((list.GetItem(i).DateTime - 46000) * 24));
    EXPECT_EQ(order, QStringList({"A9", "a10", "B7", "b8"}));
}

TEST(EventLogQueryReports, PagesCarryTheirRowsWithTimesAsDoubles) {
    TCommCommandEventLogQueryReportOperatorResponsesFetchNextResponse page;
    page.ServerID = QStringLiteral("srv-1");
    page.List.Add({46000.5, tleAlarmInput, QStringLiteral("Porta"), QStringLiteral("ana"),
                   QStringLiteral("10.0.0.5"), 46000.6, QStringLiteral("verificado")});
    TCommParams params;
    ASSERT_TRUE(page.SaveParams(params));
    EXPECT_EQ(BlobLayout(params.Serialize()), QStringList({"ServerID:8", "List:9"}));
    TCommParams list;
    list.Deserialize(params.ReadBytesParam(u"List", rmStrict, {}));
    const QByteArray row = list.ReadBytesParam(u"REC0", rmStrict, {});
    // Both times have type 4, a double, and the event type is text, unlike in the start command
    // below.
    EXPECT_EQ(BlobLayout(row), QStringList({"DateTime:4", "EventType:8", "EventName:8", "User:8", "UserIP:8",
                                            "ResponseDateTime:4", "Response:8"}));
    TCommParams rowParams;
    rowParams.Deserialize(row);
    EXPECT_EQ(rowParams.ReadStringParam(u"EventType", rmStrict, {}), QStringLiteral("tleAlarmInput"));
    // Reading the time as a DateTime parameter yields the fallback -1, because the row stores a
    // double. Switching the writer to DateTime parameters would change the row's form.
    EXPECT_EQ(rowParams.ReadDateTimeParam(u"DateTime", rmUseDefaultOnException, -1), -1);

    TCommCommandEventLogQueryReportOperatorResponsesFetchNextResponse back;
    ASSERT_TRUE(back.LoadParams(params));
    EXPECT_EQ(back.List.GetItem(0), page.List.GetItem(0));

    // Builds a list by hand in its wire form, the count "CO" and one row "REC0". The row lacks a
    // required time, and that failure must pass up through the list to the command.
    TCommParams brokenList;
    brokenList.CreateIntegerParam(QStringLiteral("CO"), 1);
    brokenList.CreateBytesParam(QStringLiteral("REC0"), BlobWithout(row, {"ResponseDateTime"}));
    TCommParams withBrokenRow;
    withBrokenRow.CreateStringParam(QStringLiteral("ServerID"), QStringLiteral("srv-1"));
    withBrokenRow.CreateBytesParam(QStringLiteral("List"), brokenList.Serialize());
    TCommParams withoutList;
    withoutList.CreateStringParam(QStringLiteral("ServerID"), QStringLiteral("srv-1"));
    TCommParams withoutServer;
    withoutServer.CreateBytesParam(QStringLiteral("List"), list.Serialize());
    // Each parameter set goes to both page commands. They differ on a missing list: the
    // operator-responses page accepts it, the device-failure page refuses it, so their loaders
    // cannot be merged as they stand.
    const struct {
        const char* what;
        TCommParams* params;
        bool operatorResponses;
        bool deviceFailures;
    } cases[] = {
        {"a broken row", &withBrokenRow, false, false},
        {"no list", &withoutList, true, false},
        {"no server", &withoutServer, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TCommCommandEventLogQueryReportOperatorResponsesFetchNextResponse responses;
        EXPECT_EQ(responses.LoadParams(*c.params), c.operatorResponses);
        TCommCommandEventLogQueryReportDeviceFailureFetchNextResponse failures;
        EXPECT_EQ(failures.LoadParams(*c.params), c.deviceFailures);
    }

    // "DateTime" is a byte block here, not a time, and is passed on as given. The filter is never
    // set, yet its parameter is still written.
    TCommCommandEventLogQueryReportOperatorResponsesStart start;
    start.DateTime = QByteArray("period");
    start.EventType = tleLPR;
    TCommParams startParams;
    ASSERT_TRUE(start.SaveParams(startParams));
    EXPECT_EQ(BlobLayout(startParams.Serialize()), QStringList({"DateTime:9", "Filter:9", "EventType:1"}));
    // The start command sends the event type as its ordinal, 9 for `tleLPR`, so the order of that
    // enum is part of the wire form as well.
    EXPECT_EQ(startParams.ReadIntegerParam(u"EventType", rmStrict, -1), 9);
    TCommCommandEventLogQueryReportOperatorResponsesStart startBack;
    TCommParams none;
    // Nothing is required on reading: an empty set loads successfully and leaves the event type at
    // `tleUnknown`.
    EXPECT_TRUE(startBack.LoadParams(none));
    EXPECT_EQ(startBack.EventType, tleUnknown);
}

TEST(FileTransfer, ResultsTravelByNameAndSessionsAreRequired) {
    TCommCommandFileTransferUploadFileResponse response;
    response.LocalSessionID = 3;
    response.RemoteSessionID = 41;
    response.Result = sfSessionNotFound;
    TCommParams golden;
    golden.CreateIntegerParam(QStringLiteral("LocalSessionID"), 3);
    golden.CreateIntegerParam(QStringLiteral("RemoteSessionID"), 41);
    golden.CreateStringParam(QStringLiteral("Result"), QStringLiteral("sfSessionNotFound"));
    EXPECT_EQ(response.GetParams().Serialize(), golden.Serialize());

    const TEnumInfo& results = KestrovaEnumInfo(static_cast<const TFileTransferResult*>(nullptr));
    // The name itself travels as text, so its spelling must stay exactly as it is.
    EXPECT_EQ(results.NameOf(sfErrorWrittingIntoFile), QStringLiteral("sfErrorWrittingIntoFile"));
    EXPECT_EQ(results.Count, 8);

    TCommCommandFileTransferUploadFileResponse back;
    TCommParams none;
    EXPECT_FALSE(back.LoadParams(none));
    TCommParams withoutRemote;
    withoutRemote.Deserialize(BlobWithout(golden.Serialize(), {"RemoteSessionID"}));
    EXPECT_FALSE(back.LoadParams(withoutRemote));
    // The local session was read before the missing remote one failed the load, and it stays set.
    // After a false result the command may therefore be partly filled.
    EXPECT_EQ(back.LocalSessionID, 3);
    ASSERT_TRUE(back.LoadParams(golden));
    EXPECT_EQ(back.Result, sfSessionNotFound);

    TCommCommandFileTransferDownloadFilePartResponse part;
    part.SessionID = 1;
    part.Data = QByteArray("chunk");
    part.Progress = 50;
    // "Result" was never assigned, yet it is written, as text, between the data and the progress.
    EXPECT_EQ(BlobLayout(part.GetParams().Serialize()),
              QStringList({"SessionID:1", "Data:9", "Result:8", "Progress:1"}));
}
