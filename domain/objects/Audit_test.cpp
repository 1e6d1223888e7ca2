/*
 * Pins the parameter form of audit data: the value names of two enumerations, a single audit
 * entry, the insert command and a page of search results. For the entry and the insert command,
 * the expected parameters are built by hand and compared with the code's output as serialised
 * bytes, so a renamed parameter or value fails here. Reading is checked from hand-built or saved
 * parameters, including ones with a field left out and a list that cannot be decompressed. The
 * tests share no state and can run in any order.
 */
#include "domain/objects/Audit.h"

#include "foundation/params/CommParams.h"
#include "foundation/util/GeneralFunctions.h"

#include <gtest/gtest.h>

using namespace audit_events;

// The value names are wire values: misspellings stay, and the unused value 8 has a name.
TEST(Audit, ValueNamesAreTheWireNames) {
    // The position in this array is the numeric value being checked: "aoReserved8" sits at index 8
    // and keeps "aoWebServerCofiguration" at 9. Dropping or inserting a name in the middle shifts
    // every later comparison by one.
    const char* const objectTypes[] = {
        "aoNone",
        "aoServerConfiguration",
        "aoDirectory",
        "aoAlertContact",
        "aoAlertGroup",
        "aoUser",
        "aoCamera",
        "aoLogServerConfiguration",
        "aoReserved8",
        "aoWebServerCofiguration",
        "aoIPFilter",
        "aoScreenStyle",
        "aoEventLogConfiguration",
        "aoView",
        "aoDiskLimit",
        "aoAdvancedSearch",
        "aoMediaPlayback",
        "aoAchiving",
        "aoIODevice",
        "aoUserGroup",
        "aoIP",
        "aoNetworkUnit",
        "aoMap",
        "aoPlaybackView",
        "aoMediaProfile",
        "aoAlarmOutputAction",
        "aoScheduledEvent",
        "aoLPRList",
        "aoGlobalEvent",
        "aoAnalyticsConfiguration",
        "aoLPRConfiguration",
        "aoServer",
        "aoPublicView",
        "aoCameraPrivacyMode",
        "aoAudioOutputDeviceGroup",
        "aoRTSPInterface",
        "aoRTSPInterfaceConfiguration",
        "aoCameraPTZ",
        "aoLPREvent",
        "aoLPRPlate",
        "aoMediaPlaybackExportation",
        "aoBookmark",
        "aoFailoverServerMonitor",
        "aoLPRPlateCategoryGroup",
        "aoWebPage",
        "aoEdgeRecordingSettings",
        "aoAnalyticsConfigurationsOptions",
        "aoLPRConfigurationsOptions",
        "aoReportAuthenticationSettings",
        "aoUsersOptions",
        "aoCameraGroup",
        "aoOperationalMap",
        "aoAudioClip",
        "aoRecordingLock",
    };
    // Indexed by value in the same way, row by row with six names to a row: "aeNone" is 0,
    // "aeReset" 6, "aeStarted" 12 and "aeEnded" 20.
    const char* const events[] = {
        "aeNone",         "aeAdded",        "aeConnected",   "aeDisconnected", "aeBlocked",   "aeUnblocked",
        "aeReset",        "aeModified",     "aeDeleted",     "aeCreated",      "aeActivated", "aeDeactivated",
        "aeStarted",      "aeGrantedRight", "aeDeniedRight", "aeViewed",       "aeLogin",     "aeError",
        "aeStartControl", "aeLogout",       "aeEnded",
    };
    // The typed null pointer stands for no object; its type alone selects the table of this
    // enumeration.
    const TEnumInfo& objectNames = KestrovaEnumInfo(static_cast<const TAuditObjectType*>(nullptr));
    // An assertion rather than an expectation, because the loop below indexes the array up to
    // Count and would run past its end if the table were longer.
    ASSERT_EQ(objectNames.Count, int(std::size(objectTypes)));
    // The literal catches a value added to the enumeration and to the array above together, which
    // the comparison of the two sizes would let through.
    ASSERT_EQ(objectNames.Count, 54);
    for (int i = 0; i < objectNames.Count; ++i)
        EXPECT_EQ(objectNames.NameOf(i), QLatin1String(objectTypes[i])) << i;
    const TEnumInfo& eventNames = KestrovaEnumInfo(static_cast<const TAuditEvent*>(nullptr));
    ASSERT_EQ(eventNames.Count, int(std::size(events)));
    for (int i = 0; i < eventNames.Count; ++i)
        EXPECT_EQ(eventNames.NameOf(i), QLatin1String(events[i])) << i;
}

TEST(Audit, AnEntryTravelsFieldByFieldAndNeedsItsTime) {
    // Aggregate initialisation, so the values must stay in the declaration order of the fields.
    // The nine values differ from the defaults of an empty record where text is concerned, and the
    // accented letter brings non-ASCII text into the byte comparison.
    const TAuditData entry{46022.75,    QStringLiteral("ana"),      QStringLiteral("10.0.0.7"), aeLogin,
                           aoAchiving,  QStringLiteral("Câmera 3"), QStringLiteral("via web"),  etWarning,
                           acUserAction};
    // The expected form has one parameter per field, in field order: the time as a double, the
    // three enumerations by value name, the rest as text.
    TCommParams golden;
    golden.CreateDoubleParam(QStringLiteral("DateTime"), 46022.75);
    golden.CreateStringParam(QStringLiteral("User"), QStringLiteral("ana"));
    golden.CreateStringParam(QStringLiteral("IP"), QStringLiteral("10.0.0.7"));
    golden.CreateStringParam(QStringLiteral("Event"), QStringLiteral("aeLogin"));
    golden.CreateStringParam(QStringLiteral("ObjectType"), QStringLiteral("aoAchiving"));
    golden.CreateStringParam(QStringLiteral("ObjectName"), QStringLiteral("Câmera 3"));
    golden.CreateStringParam(QStringLiteral("Complement"), QStringLiteral("via web"));
    golden.CreateStringParam(QStringLiteral("EventType"), QStringLiteral("etWarning"));
    golden.CreateStringParam(QStringLiteral("Category"), QStringLiteral("acUserAction"));
    EXPECT_EQ(TRecordSerialization::Serialize(entry), golden.Serialize());
    TAuditData back;
    // Reads the hand-built bytes rather than the output of Serialize, so reading is checked even
    // when the comparison above has failed.
    ASSERT_TRUE(TRecordSerialization::Deserialize(back, golden.Serialize()));
    EXPECT_EQ(back, entry);

    // Two reduced copies of the nine parameters. The first lacks only "IP" and ends with eight;
    // the second lacks "IP" as well as "DateTime" and ends with seven.
    TCommParams withoutIP;
    TCommParams withoutTime;
    for (int32_t i = 0; i < golden.Count(); ++i) {
        const QString name = golden.Param(i).Name();
        // The time is the one double among the parameters, so it needs its own branch; the others
        // are copied as strings. It goes only into the copy that keeps the time.
        if (name == QLatin1String("DateTime")) {
            withoutIP.CreateDoubleParam(name, 46022.75);
        } else if (name != QLatin1String("IP")) {
            withoutIP.CreateStringParam(name, golden.ReadStringParam(name, rmStrict, {}));
            withoutTime.CreateStringParam(name, golden.ReadStringParam(name, rmStrict, {}));
        }
    }
    TAuditData partial;
    // The missing time is what makes this fail: the copy without "IP" loads below, so a missing
    // address cannot be the cause.
    EXPECT_FALSE(TRecordSerialization::Deserialize(partial, withoutTime.Serialize()));
    TAuditData noAddress;
    ASSERT_TRUE(TRecordSerialization::Deserialize(noAddress, withoutIP.Serialize()));
    EXPECT_EQ(noAddress.IP, QString());
    // "Category" comes after "IP" in field order, so this shows that a missing text field does not
    // stop the later ones from being read.
    EXPECT_EQ(noAddress.Category, acUserAction);
}

TEST(Audit, InsertWritesItsSeverityUnderCategory) {
    TCommCommandAuditInsert insert;
    insert.Event = aeModified;
    insert.ObjectType = aoCamera;
    insert.ObjectName = QStringLiteral("Portaria");
    insert.Details = QStringLiteral("brilho");
    // Category here takes an et value, which an audit entry keeps in its EventType field; the
    // entry's own Category takes an ac value. The same parameter name therefore carries different
    // enumerations in the two forms.
    insert.Category = etWarning;
    TCommParams golden;
    golden.CreateStringParam(QStringLiteral("Event"), QStringLiteral("aeModified"));
    golden.CreateStringParam(QStringLiteral("ObjectType"), QStringLiteral("aoCamera"));
    golden.CreateStringParam(QStringLiteral("ObjectName"), QStringLiteral("Portaria"));
    golden.CreateStringParam(QStringLiteral("Details"), QStringLiteral("brilho"));
    golden.CreateStringParam(QStringLiteral("Category"), QStringLiteral("etWarning"));
    EXPECT_EQ(insert.GetParams().Serialize(), golden.Serialize());
}

TEST(Audit, SearchPagesCarryTheirEntriesCompressed) {
    TCommCommandAuditSearchData page;
    page.ServerID = QStringLiteral("srv-1");
    page.RecordList.Add({46000.0, QStringLiteral("ana"), {}, aeLogin, aoUser, {}, {}, etInfo, acUserAction});
    // Differs from the first entry in time, user and event, so the comparison of item 1 below
    // would notice a page that repeated its first row.
    page.RecordList.Add({46000.5, QStringLiteral("bia"), {}, aeLogout, aoUser, {}, {}, etInfo, acUserAction});
    TCommParams params;
    ASSERT_TRUE(page.SaveParams(params));
    ASSERT_EQ(params.Count(), 2);
    EXPECT_EQ(params.Param(0).Name(), QStringLiteral("ServerID"));
    TAuditList direct;
    // Undoes the two steps by hand: the parameter holds the list's blob after compression, so it
    // is decompressed first and then given to the list.
    ASSERT_TRUE(direct.Deserialize(DecompressBytes(params.ReadBytesParam(u"List", rmStrict, {}))));
    EXPECT_EQ(direct.Count(), 2);
    TCommCommandAuditSearchData back;
    ASSERT_TRUE(back.LoadParams(params));
    EXPECT_EQ(back.ServerID, QStringLiteral("srv-1"));
    ASSERT_EQ(back.RecordList.Count(), 2);
    EXPECT_EQ(back.RecordList.GetItem(1), page.RecordList.GetItem(1));

    TCommParams uninflatable;
    // The length is given explicitly: two leading bytes plus the eight characters of " garbage"
    // make 10.
    uninflatable.CreateBytesParam(QStringLiteral("List"), QByteArray("\x78\x9c garbage", 10));
    // Loads into the command that still holds two entries and a server ID. The load succeeds, yet
    // both are gone afterwards, so nothing of the earlier page survives.
    EXPECT_TRUE(back.LoadParams(uninflatable));
    EXPECT_EQ(back.RecordList.Count(), 0);
    EXPECT_EQ(back.ServerID, QString());
}
