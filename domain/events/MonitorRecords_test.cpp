// Server health monitor, failover monitors and global events: their records and commands.
#include "domain/events/FailoverMonitors.h"
#include "domain/events/GlobalEvents.h"
#include "domain/events/ServerHealthMonitor.h"

#include "domain/base/TestParams.h"
#include "foundation/params/CommParams.h"

#include <gtest/gtest.h>

namespace {

// Action and payload are fixed and only the users vary, so the users text alone tells which set a
// field holds. The tests preset "old" to mark a set that a read should keep or replace.
TEventActions MonitorActions(const char* users) {
    TEventActions actions;
    actions.SetActions({TEventActionRecord{eaSendMessage, QByteArray("m"), {}}});
    actions.Receivers.Users = QString::fromUtf8(users);
    return actions;
}

// The four numbers 90, 30, 600 and 80 are all different, so one that lands in the wrong field
// shows. The processor's restored event and the memory event stay at their defaults.
TServerConfigHealthEvents HealthSettings() {
    TServerConfigHealthEvents settings;
    settings.CPUEventEnabled = true;
    settings.CPUUsageLimit = 90;
    settings.CPUMinimumDuration = 30;
    settings.CPURetriggerInterval = 600;
    settings.CPUEventActions = MonitorActions("cpu");
    settings.RAMRestoredEventEnabled = true;
    settings.RAMUsageLimit = 80;
    settings.RAMRestoredEventActions = MonitorActions("ram");
    return settings;
}

// The two action sets differ in their receivers, so failover and failback actions that change
// places make the round trip fail.
TFailoverServerMonitorData Monitor() {
    TFailoverServerMonitorData monitor;
    monitor.Active = true;
    monitor.Name = QStringLiteral("Principal");
    monitor.Description = QStringLiteral("Sala de servidores");
    monitor.Address = QStringLiteral("10.0.0.2");
    monitor.Port = 8600;
    monitor.Password = QStringLiteral("segredo");
    monitor.FailoverActions = MonitorActions("over");
    monitor.FailbackActions = MonitorActions("back");
    monitor.Latitude = -23.5f;
    monitor.Longitude = -46.25f;
    return monitor;
}

// Fills the fields that the bare "Gate" record of the byte-form test leaves at their defaults; the
// two rights texts differ so that a swap shows.
TGlobalEventData GlobalEvent() {
    TGlobalEventData event;
    event.Active = true;
    event.Name = QStringLiteral("Gate");
    event.Description = QStringLiteral("Portão principal");
    event.Latitude = 1.5f;
    event.Longitude = 2.5f;
    event.EventActions = MonitorActions("gate");
    event.UserRights = QStringLiteral("ur");
    event.UserGroupRights = QStringLiteral("ug");
    return event;
}

} // namespace

// The set command and the response to the get command share one form of the settings, so the
// parameters saved by the first are loaded straight into the second.
TEST(ServerHealthMonitor, SettingsTravelInTheFieldFormInsideData) {
    TCommCommandSetServerHealthMonitor set;
    set.Data = HealthSettings();
    TCommParams params;
    ASSERT_TRUE(set.SaveParams(params));
    // The settings are one nested blob and not twelve parameters of the command itself.
    ASSERT_EQ(params.Count(), 1);
    const QByteArray data = params.ReadBytesParam(u"Data", rmStrict, {});
    // This order also decides what survives a read that stops early. The processor's limit,
    // duration and interval come before the whole memory part, so a fault in any of them also
    // costs the memory settings.
    EXPECT_EQ(BlobLayout(data),
              QStringList({"CPUEventEnabled:8", "CPURestoredEventEnabled:8", "CPUUsageLimit:1",
                           "CPUMinimumDuration:1", "CPURetriggerInterval:1", "CPUEventActions:9",
                           "CPURestoredEventActions:9", "RAMEventEnabled:8", "RAMRestoredEventEnabled:8",
                           "RAMUsageLimit:1", "RAMEventActions:9", "RAMRestoredEventActions:9"}));
    TCommParams record;
    ASSERT_TRUE(record.Deserialize(data));
    // A switch travels as the text "True", hence type code 8 in the layout. The failover and
    // global event records below write their switches as real Booleans instead.
    EXPECT_EQ(record.ReadStringParam(u"CPUEventEnabled", rmStrict, {}), QStringLiteral("True"));
    EXPECT_EQ(record.ReadIntegerParam(u"CPUUsageLimit", rmStrict, 0), 90);
    EXPECT_EQ(BlobLayout(record.ReadBytesParam(u"CPUEventActions", rmStrict, {})),
              QStringList({"Actions:9", "Receivers:9"}));

    TCommCommandGetServerHealthMonitorResponse back;
    ASSERT_TRUE(back.LoadParams(params));
    EXPECT_EQ(back.Data, set.Data);

    TCommCommandSetServerHealthMonitorResponse response;
    response.OK = true;
    // The answer's single switch follows the same rule and goes out as a String.
    EXPECT_EQ(BlobLayout(response.GetParams().Serialize()), QStringList({"OK:8"}));
}

// A record read stops at the first Integer it lacks; the command still loads.
TEST(ServerHealthMonitor, AMissingLimitStopsTheRecordNotTheCommand) {
    // The record serializer gives the same form that the commands put under "Data", so the rows
    // can cut single parameters out of it.
    const QByteArray full = TRecordSerialization::Serialize(HealthSettings());
    // Without the minimum duration, the switch and the limit 90 in front of it are read, while the
    // interval and the memory limit behind it stay 7. Without the memory limit the interval 600 is
    // still read and only the tail is kept. With no data nothing is read, and the switch has its
    // default false.
    const struct {
        const char* what;
        QByteArray data;
        bool cpuEnabled;   // read from the blob (true) or kept (false, the old value)
        int usageLimit;    // 90 read, 7 kept
        int retrigger;     // 600 read, 7 kept
        int ramUsageLimit; // 80 read, 7 kept
    } cases[] = {
        {"whole record", full, true, 90, 600, 80},
        {"no minimum duration", BlobWithout(full, {"CPUMinimumDuration"}), true, 90, 7, 7},
        {"minimum duration as a text", BlobWithout(full, {}, {"CPUMinimumDuration"}), true, 90, 7, 7},
        {"no memory limit", BlobWithout(full, {"RAMUsageLimit"}), true, 90, 600, 7},
        {"no data", QByteArray(), false, 7, 7, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TCommParams params;
        // The row with empty data leaves the parameter out altogether; it does not send an empty
        // one.
        if (!c.data.isEmpty())
            params.CreateBytesParam(QStringLiteral("Data"), c.data);
        TCommCommandGetServerHealthMonitorResponse response;
        // The sample contains no 7, so a 7 after the load is a value that was kept.
        response.Data.CPUUsageLimit = 7;
        response.Data.CPURetriggerInterval = 7;
        response.Data.RAMUsageLimit = 7;
        response.Data.RAMRestoredEventActions = MonitorActions("old");
        // The result is true in all rows, even where the record stopped early, so it does not tell
        // whether the later fields came from the blob. The I/O device commands differ here: they
        // return the record's own result.
        EXPECT_TRUE(response.LoadParams(params));
        EXPECT_EQ(response.Data.CPUEventEnabled, c.cpuEnabled);
        EXPECT_EQ(response.Data.CPUUsageLimit, c.usageLimit);
        EXPECT_EQ(response.Data.CPURetriggerInterval, c.retrigger);
        EXPECT_EQ(response.Data.RAMUsageLimit, c.ramUsageLimit);
        // These actions are the last field, behind the memory limit. They are read just when that
        // limit is, so 80 goes with "ram" and a kept 7 with "old".
        EXPECT_EQ(response.Data.RAMRestoredEventActions.Receivers.Users,
                  c.ramUsageLimit == 80 ? QStringLiteral("ram") : QStringLiteral("old"));
    }
}

// Both action sets are written before the coordinates but read after them. The round trip works
// because parameters are found by name; the order of reading matters only when a coordinate is
// missing, as the next test shows.
TEST(FailoverMonitors, RecordWritesItsTagsInOrderAndReadsCoordinatesFirst) {
    const TFailoverServerMonitorData monitor = Monitor();
    TCommParams golden;
    golden.CreateBooleanParam(QStringLiteral("Active"), true);
    golden.CreateStringParam(QStringLiteral("Name"), QStringLiteral("Principal"));
    golden.CreateStringParam(QStringLiteral("Description"), QStringLiteral("Sala de servidores"));
    golden.CreateStringParam(QStringLiteral("Address"), QStringLiteral("10.0.0.2"));
    golden.CreateIntegerParam(QStringLiteral("Port"), 8600);
    golden.CreateStringParam(QStringLiteral("Password"), QStringLiteral("segredo"));
    golden.CreateBytesParam(QStringLiteral("FailoverActions"), monitor.FailoverActions.Serialize());
    golden.CreateBytesParam(QStringLiteral("FailbackActions"), monitor.FailbackActions.Serialize());
    golden.CreateSingleParam(QStringLiteral("Latitude"), -23.5f);
    golden.CreateSingleParam(QStringLiteral("Longitude"), -46.25f);
    EXPECT_EQ(monitor.Serialize(), golden.Serialize());
    TFailoverServerMonitorData back;
    ASSERT_TRUE(back.Deserialize(golden.Serialize()));
    EXPECT_EQ(back, monitor);

    // No actions still write each set's own blob.
    const TFailoverServerMonitorData empty;
    TCommParams emptyParams;
    ASSERT_TRUE(emptyParams.Deserialize(empty.Serialize()));
    // The set's own blob holds the receivers as two flat texts, unlike the nested "Receivers" of
    // the field form used by the health settings. Both texts are written even when they are empty.
    EXPECT_EQ(BlobLayout(emptyParams.ReadBytesParam(u"FailoverActions", rmStrict, {})),
              QStringList({"Actions:9", "ReceiversUserGroups:8", "ReceiversUsers:8"}));
}

// Reading overwrites what it reaches and keeps what lies after a missing required parameter.
TEST(FailoverMonitors, ReadingKeepsWhatComesAfterTheFirstMissingParameter) {
    const QByteArray full = Monitor().Serialize();
    // The rows trace the reading order: switch and name, then port, password, latitude, longitude
    // and the actions. A missing port or coordinate ends the read with false. A missing switch
    // reads as false and missing actions as an empty set, and the read still succeeds. The empty
    // blob fails at the port, by which time the switch is already false and the name empty.
    const struct {
        const char* what;
        QByteArray data;
        bool ok;
        bool active;
        const char* name;
        const char* password; // "old" when kept
        float latitude;       // 9 when kept
        const char* failover; // receivers of the failover actions, "old" when kept
    } cases[] = {
        {"whole record", full, true, true, "Principal", "segredo", -23.5f, "over"},
        {"empty blob", QByteArray(), false, false, "", "old", 9, "old"},
        {"no port", BlobWithout(full, {"Port"}), false, true, "Principal", "old", 9, "old"},
        {"port as a text", BlobWithout(full, {}, {"Port"}), false, true, "Principal", "old", 9, "old"},
        {"no latitude", BlobWithout(full, {"Latitude"}), false, true, "Principal", "segredo", 9, "old"},
        {"no longitude", BlobWithout(full, {"Longitude"}), false, true, "Principal", "segredo", -23.5f,
         "old"},
        {"no active switch", BlobWithout(full, {"Active"}), true, false, "Principal", "segredo", -23.5f,
         "over"},
        {"no actions", BlobWithout(full, {"FailoverActions"}), true, true, "Principal", "segredo", -23.5f,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFailoverServerMonitorData monitor;
        // Starts as true because the fallback is false: otherwise the rows without the switch
        // could not tell a fallback from a value left alone.
        monitor.Active = true;
        monitor.Name = QStringLiteral("old");
        monitor.Password = QStringLiteral("old");
        monitor.Latitude = 9;
        monitor.FailoverActions = MonitorActions("old");
        EXPECT_EQ(monitor.Deserialize(c.data), c.ok);
        EXPECT_EQ(monitor.Active, c.active);
        EXPECT_EQ(monitor.Name, QString::fromUtf8(c.name));
        EXPECT_EQ(monitor.Password, QString::fromUtf8(c.password));
        // Comparing floats for equality is sound here because -23.5 and 9 have exact binary
        // values.
        EXPECT_EQ(monitor.Latitude.AsSingle(), c.latitude);
        EXPECT_EQ(monitor.FailoverActions.Receivers.Users, QString::fromUtf8(c.failover));
    }
}

// The result is written after the record, yet loading depends on it: without it the load fails
// before the record is touched. Anything that builds this answer has to write both.
TEST(FailoverMonitors, AnswersCarryTheRecordBeforeTheirResult) {
    TCommCommandFailoverServerMonitor answer;
    answer.Data = Monitor();
    // An error does not hold the record back; both must arrive on the other side.
    answer.RegistrationError = reErrorSavingObject;
    TCommParams params;
    ASSERT_TRUE(answer.SaveParams(params));
    EXPECT_EQ(BlobLayout(params.Serialize()), QStringList({"Data:9", "RegistrationError:1"}));
    TCommCommandFailoverServerMonitor back;
    ASSERT_TRUE(back.LoadParams(params));
    EXPECT_EQ(back.Data, answer.Data);
    EXPECT_EQ(back.RegistrationError, reErrorSavingObject);

    // Without a result the record is not read.
    TCommParams noResult;
    noResult.CreateBytesParam(QStringLiteral("Data"), Monitor().Serialize());
    TCommCommandFailoverServerMonitor unread;
    EXPECT_FALSE(unread.LoadParams(noResult));
    EXPECT_EQ(unread.Data.Name, QString());
    // The set command takes the very parameters the answer has just refused, since it carries a
    // record and expects no result.
    TCommCommandSetFailoverServerMonitor set;
    EXPECT_TRUE(set.LoadParams(noResult));
    EXPECT_EQ(set.Data, Monitor());

    TCommCommandSetFailoverServerMonitorsActive active;
    active.Active = true;
    active.Monitors = QStringLiteral("Principal");
    EXPECT_EQ(active.GetParams().ReadStringParam(u"Active", rmStrict, {}), QStringLiteral("True"));
    TCommCommandFailoverServerMonitorResult result;
    // In the field form a result goes by its value name, here the default reNone. The answer with
    // a record above writes its result as an Integer, so the same name has two types depending on
    // the command.
    EXPECT_EQ(result.GetParams().ReadStringParam(u"RegistrationError", rmStrict, {}),
              QStringLiteral("reNone"));
}

// Only the name is set, so the expected blob also fixes how defaults are written: false, empty
// texts, zero coordinates and the blob of an empty action set all appear and none is left out.
TEST(GlobalEvents, RecordWritesItsTagsInOrder) {
    TGlobalEventData gate;
    gate.Name = QStringLiteral("Gate");
    TCommParams golden;
    golden.CreateBooleanParam(QStringLiteral("GAC"), false);
    golden.CreateStringParam(QStringLiteral("GNA"), QStringLiteral("Gate"));
    golden.CreateStringParam(QStringLiteral("GDE"), QString());
    golden.CreateSingleParam(QStringLiteral("GLA"), 0.0f);
    golden.CreateSingleParam(QStringLiteral("GLO"), 0.0f);
    golden.CreateBytesParam(QStringLiteral("GEA"), TEventActions().Serialize());
    golden.CreateStringParam(QStringLiteral("GUR"), QString());
    golden.CreateStringParam(QStringLiteral("GUG"), QString());
    EXPECT_EQ(gate.Serialize(), golden.Serialize());
    TGlobalEventData back;
    ASSERT_TRUE(back.Deserialize(golden.Serialize()));
    EXPECT_EQ(back, gate);
    // Reads into the object that still holds the first event; equality shows that the new blob
    // replaced all of its values without a reset.
    ASSERT_TRUE(back.Deserialize(GlobalEvent().Serialize()));
    EXPECT_EQ(back, GlobalEvent());
}

TEST(GlobalEvents, ReadingKeepsWhatComesAfterAMissingCoordinate) {
    const QByteArray full = GlobalEvent().Serialize();
    // The coordinates lie between the texts and the actions, and they alone end the read in these
    // rows. Without "GLA" the name is already "Gate" while actions and rights stay "old"; a "GLO"
    // of the wrong type does the same. Without "GAC" the switch falls back to false and the rest
    // is read. The empty blob has cleared switch and name before it fails at "GLA".
    const struct {
        const char* what;
        QByteArray data;
        bool ok;
        bool active;
        const char* name;
        const char* actions; // "old" when kept
        const char* rights;  // "old" when kept
    } cases[] = {
        {"whole record", full, true, true, "Gate", "gate", "ur"},
        {"empty blob", QByteArray(), false, false, "", "old", "old"},
        {"no latitude", BlobWithout(full, {"GLA"}), false, true, "Gate", "old", "old"},
        {"longitude as a text", BlobWithout(full, {}, {"GLO"}), false, true, "Gate", "old", "old"},
        {"no active switch", BlobWithout(full, {"GAC"}), true, false, "Gate", "gate", "ur"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TGlobalEventData event;
        // True for the same reason as in the failover test: the fallback false has to be a visible
        // change.
        event.Active = true;
        event.Name = QStringLiteral("old");
        event.EventActions = MonitorActions("old");
        event.UserRights = QStringLiteral("old");
        EXPECT_EQ(event.Deserialize(c.data), c.ok);
        EXPECT_EQ(event.Active, c.active);
        EXPECT_EQ(event.Name, QString::fromUtf8(c.name));
        EXPECT_EQ(event.EventActions.Receivers.Users, QString::fromUtf8(c.actions));
        EXPECT_EQ(event.UserRights, QString::fromUtf8(c.rights));
    }
}

// Action and object type travel as the names of their enum values, so "tdNegar" and "soUserGroup"
// are part of the byte form. Renaming such a value changes what is sent, even if its number stays
// the same.
TEST(GlobalEvents, RightsChangesNameTheirActionAndObjectType) {
    TCommCommandSetGlobalEventObjectsRights rights;
    rights.GlobalEvents = QStringLiteral("Gate");
    rights.RegistrationAction = tdNegar;
    rights.ObjectType = soUserGroup;
    rights.Selected = QStringLiteral("Vigias");
    TCommParams golden;
    golden.CreateStringParam(QStringLiteral("GlobalEvents"), QStringLiteral("Gate"));
    golden.CreateStringParam(QStringLiteral("RegistrationAction"), QStringLiteral("tdNegar"));
    golden.CreateStringParam(QStringLiteral("ObjectType"), QStringLiteral("soUserGroup"));
    golden.CreateStringParam(QStringLiteral("Selected"), QStringLiteral("Vigias"));
    EXPECT_EQ(rights.GetParams().Serialize(), golden.Serialize());

    TCommCommandGlobalEvent answer;
    // The result is not set here and is still written behind the record, as an Integer.
    answer.Data = GlobalEvent();
    TCommParams params;
    ASSERT_TRUE(answer.SaveParams(params));
    EXPECT_EQ(BlobLayout(params.Serialize()), QStringList({"Data:9", "RegistrationError:1"}));
    TCommCommandGlobalEvent back;
    ASSERT_TRUE(back.LoadParams(params));
    EXPECT_EQ(back.Data, GlobalEvent());
}
