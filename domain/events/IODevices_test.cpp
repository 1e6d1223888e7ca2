/*
 * Checks the byte form of the I/O device and device status records and the parameters of the
 * commands that carry them. A fully filled sample device is written, compared byte for byte with a
 * blob built by hand and read back; other cases take out, retype or replace single parameters of
 * such a blob to show where a read stops and what the record then holds. Fields are preset to
 * values the blob does not contain, so that a value read can be told from one kept. The last two
 * cases send the records through SaveParams and LoadParams of their commands and compare the
 * layouts as name and type code.
 */
#include "domain/events/IODevices.h"

#include "domain/base/TestParams.h"
#include "foundation/params/CommParams.h"
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/PackedStrings.h"

#include <gtest/gtest.h>

namespace {

// One record of the given type with a fixed payload, plus the receiving users. Different types or
// users give unequal sets, so failure and restored actions that change places show up in a
// comparison.
TEventActions Actions(TEventActionType type, const char* users) {
    TEventActions actions;
    actions.SetActions({TEventActionRecord{type, QByteArray("d"), {}}});
    actions.Receivers.Users = QString::fromUtf8(users);
    return actions;
}

TIODeviceData Device() {
    TIODeviceData device;
    TIODeviceDataGeneral& general = device.General;
    general.Name = QStringLiteral("Módulo 1");
    general.Description = QStringLiteral("Portaria");
    general.Manufacturer = QStringLiteral("Fab");
    general.Model = QStringLiteral("M8");
    general.Firmware = QStringLiteral("1.2");
    general.InputPorts = 8;
    general.OutputPorts = 4;
    general.ConnectionAddress = QStringLiteral("10.0.0.9");
    general.ConnectionPort = 502;
    general.ConnectionUser = QStringLiteral("admin");
    general.ConnectionPass = QStringLiteral("segredo");
    general.ConnectionUseSSL = true;
    general.Latitude = -23.5f;
    general.Longitude = -46.5f;
    general.Activate = true;
    device.IO.InputEvents = QStringLiteral("in");
    device.IO.InputPooling = 250;
    device.IO.InputTimeout = 3000;
    device.IO.OutputActions = QStringLiteral("out");
    // Count 2 and state 0 differ from the reading fallback of count 0 and state 1, so a port
    // parameter lost on the way cannot pass for one that was read.
    device.IO.VPorts = {2, 0};
    TIODeviceDataEventsCommunication& communication = device.Events.Communication;
    // The values go in by position: active, failure time 30, retrigger and actions here; active,
    // trigger on failure only and actions for the restored event below.
    communication.Failure = {true, 30, true, Actions(eaSendMessage, "failure")};
    communication.Restored = {true, true, Actions(eaRequestAck, "restored")};
    device.Schedulings.InputEvents = QByteArray("sched");
    return device;
}

// An older writer's action text: one active section, compressed.
QString OldActionText(const char* section) {
    // Packed in two levels: the three entries become one text, which is the value of a single
    // section entry; that one-entry list is packed again and then compressed.
    return CompressTextToBase64(PackStringList(
        {QLatin1String(section) + QStringLiteral(":") + PackStringList({"AT:1", "DME:x", "DSO:1"})}));
}

// Reduces a set to one value for comparison. A set without records gives eaNone, so the index 0 is
// never read from an empty array.
TEventActionType FirstActionType(const TEventActions& actions) {
    TEventActionRecordArray records;
    actions.GetActions(records);
    return records.isEmpty() ? eaNone : records[0].ActionType;
}

} // namespace

// Building the expected blob parameter by parameter fixes names, types, values and order at once.
// The round trip also shows that parameters are found by name and not by position, since "GAT" is
// written before the coordinates but read after them.
TEST(IODevices, DeviceWritesItsTagsInOrder) {
    const TIODeviceData device = Device();
    TCommParams golden;
    golden.CreateStringParam(QStringLiteral("GNO"), QStringLiteral("Módulo 1"));
    golden.CreateStringParam(QStringLiteral("GDE"), QStringLiteral("Portaria"));
    golden.CreateStringParam(QStringLiteral("GFB"), QStringLiteral("Fab"));
    golden.CreateStringParam(QStringLiteral("GMD"), QStringLiteral("M8"));
    golden.CreateStringParam(QStringLiteral("GFM"), QStringLiteral("1.2"));
    golden.CreateIntegerParam(QStringLiteral("GNE"), 8);
    golden.CreateIntegerParam(QStringLiteral("GNS"), 4);
    golden.CreateStringParam(QStringLiteral("GIP"), QStringLiteral("10.0.0.9"));
    golden.CreateIntegerParam(QStringLiteral("GPT"), 502);
    golden.CreateStringParam(QStringLiteral("GUS"), QStringLiteral("admin"));
    golden.CreateStringParam(QStringLiteral("GSE"), QStringLiteral("segredo"));
    golden.CreateBooleanParam(QStringLiteral("GSL"), true);
    golden.CreateBooleanParam(QStringLiteral("GAT"), true);
    golden.CreateSingleParam(QStringLiteral("GLA"), -23.5f);
    golden.CreateSingleParam(QStringLiteral("GLO"), -46.5f);
    golden.CreateStringParam(QStringLiteral("IOE"), QStringLiteral("in"));
    golden.CreateIntegerParam(QStringLiteral("IOP"), 250);
    golden.CreateIntegerParam(QStringLiteral("IOT"), 3000);
    golden.CreateStringParam(QStringLiteral("IOS"), QStringLiteral("out"));
    golden.CreateIntegerParam(QStringLiteral("VPTDigitalPortCount"), 2);
    golden.CreateIntegerParam(QStringLiteral("VPTDigitalPortState"), 0);
    golden.CreateBooleanParam(QStringLiteral("EFV"), true);
    golden.CreateIntegerParam(QStringLiteral("EFFT"), 30);
    golden.CreateBooleanParam(QStringLiteral("EFRT"), true);
    // The action set goes in as its own blob. The same builder call as in the sample gives equal
    // bytes, so this test does not depend on how a set is laid out inside.
    golden.CreateBytesParam(QStringLiteral("EFEA"), Actions(eaSendMessage, "failure").Serialize());
    golden.CreateBooleanParam(QStringLiteral("CRA"), true);
    golden.CreateBooleanParam(QStringLiteral("CRTF"), true);
    golden.CreateBytesParam(QStringLiteral("CREV"), Actions(eaRequestAck, "restored").Serialize());
    golden.CreateBytesParam(QStringLiteral("SEV"), QByteArray("sched"));
    EXPECT_EQ(device.Serialize(), golden.Serialize());

    // Starts from a default record, so equality with the sample shows that the values came out of
    // the blob.
    TIODeviceData back;
    ASSERT_TRUE(back.Deserialize(golden.Serialize()));
    EXPECT_EQ(back, device);
}

// Reading overwrites what it reaches; after a missing required parameter everything later in
// the reading order keeps its value, which for the coordinates includes the switch "GAT".
TEST(IODevices, ReadingStopsAtTheFirstMissingRequiredParameter) {
    const QByteArray full = Device().Serialize();
    // Each row follows from the place of its parameter in the reading order. Without "GLO" the
    // read ends before "GAT", so the switch stays false; without "IOP" the switch is read but
    // pooling stays -1; without "IOT" pooling is already 250. The failure time stays -1 in all
    // rows because "EFFT", which fills it, is the last of the required parameters.
    const struct {
        const char* missing;
        bool activate; // read (true) or kept (false)
        int pooling;   // 250 read, -1 kept
        int failure;   // 30 read, -1 kept
    } cases[] = {
        {"GNE", false, -1, -1}, {"GNS", false, -1, -1}, {"GPT", false, -1, -1}, {"GLA", false, -1, -1},
        {"GLO", false, -1, -1}, {"IOP", true, -1, -1},  {"IOT", true, 250, -1}, {"EFFT", true, 250, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        // Each row runs twice, with the parameter taken out and with it stored as a text, because
        // a wrong type has to stop the read just as absence does.
        for (const bool asText : {false, true}) {
            const QStringList name{QString::fromLatin1(c.missing)};
            TIODeviceData device;
            // The presets differ from the sample's true, 250, 30 and "sched", which is what lets
            // the checks below tell kept from read.
            device.General.Activate = false;
            device.IO.InputPooling = -1;
            device.Events.Communication.Failure.FailureTime = -1;
            device.Schedulings.InputEvents = QByteArray("old");
            EXPECT_FALSE(device.Deserialize(asText ? BlobWithout(full, {}, name) : BlobWithout(full, name)));
            // The name comes before all eight required parameters, so even a read that returns
            // false has already replaced it. A caller that needs the old record after a failure
            // must read into a copy.
            EXPECT_EQ(device.General.Name, QStringLiteral("Módulo 1"));
            EXPECT_EQ(device.General.Activate, c.activate);
            EXPECT_EQ(device.IO.InputPooling, c.pooling);
            EXPECT_EQ(device.Events.Communication.Failure.FailureTime, c.failure);
            // The schedule is last in the reading order, so a read that stops anywhere leaves it
            // alone.
            EXPECT_EQ(device.Schedulings.InputEvents, QByteArray("old"));
        }
    }
}

// The reader goes by what the blob holds. For the failure actions the two forms have different
// names, "EFEA" and "EFA"; for the restored actions only the type under "CREV" tells them apart,
// Bytes for the set's blob and String for the older text.
TEST(IODevices, ActionsComeFromEitherStoredFormAndPortsFromTheirDefaults) {
    const QByteArray full = Device().Serialize();

    // An older writer: both action sets as texts, no virtual ports.
    TCommParams older;
    // The Bytes "CREV" has to go before the text is added below, since the older form uses the
    // same name.
    older.Deserialize(BlobWithout(full, {"EFEA", "CREV", "VPTDigitalPortCount", "VPTDigitalPortState"}));
    // The section name decides the action type: with the same entries, "ME" reads as eaSendMessage
    // and "SC" as eaRequestAck.
    older.CreateStringParam(QStringLiteral("EFA"), OldActionText("ME"));
    older.CreateStringParam(QStringLiteral("CREV"), OldActionText("SC"));
    TIODeviceData device;
    // The port parameters are optional, but a missing one does not keep the old value: 5 and 5
    // must turn into the fallbacks 0 and 1.
    device.IO.VPorts = {5, 5};
    ASSERT_TRUE(device.Deserialize(older.Serialize()));
    EXPECT_EQ(FirstActionType(device.Events.Communication.Failure.EventActions), eaSendMessage);
    EXPECT_EQ(FirstActionType(device.Events.Communication.Restored.EventActions), eaRequestAck);
    EXPECT_EQ(device.IO.VPorts, (TVirtualIOData{0, 1}));

    // The newer form under "CREV" wins over nothing: its text reading gives empty.
    TIODeviceData newer;
    ASSERT_TRUE(newer.Deserialize(full));
    EXPECT_EQ(newer.Events.Communication.Restored.EventActions, Actions(eaRequestAck, "restored"));

    // Neither form: no actions.
    TIODeviceData none;
    // Preset with an action and a receiver, so the checks show that a successful read with neither
    // form clears both parts of the set. Keeping the old set is what happens only when the read
    // stops earlier.
    none.Events.Communication.Failure.EventActions = Actions(eaPlaySound, "old");
    ASSERT_TRUE(none.Deserialize(BlobWithout(full, {"EFEA", "CREV"})));
    EXPECT_EQ(FirstActionType(none.Events.Communication.Failure.EventActions), eaNone);
    EXPECT_EQ(none.Events.Communication.Failure.EventActions.Receivers.Users, QString());
}

TEST(IODevices, StatusRecordsRequireEveryParameter) {
    // Filled by position in the order of the members; the inner braces are the three port states,
    // and the final 2 is the scheduling state.
    TIODeviceStatusData status{QStringLiteral("Módulo 1"),
                               QStringLiteral("Portaria"),
                               QStringLiteral("M8"),
                               true,
                               QStringLiteral("10.0.0.9"),
                               3600,
                               12,
                               {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1")},
                               2};
    const QByteArray blob = status.Serialize();
    // The number after each name is the type code of the parameter: 8 String, 6 Boolean, 3 Int64,
    // 1 Integer.
    EXPECT_EQ(BlobLayout(blob),
              QStringList({"Name:8", "Description:8", "Model:8", "Working:6", "IPAddress:8", "ActiveTime:3",
                           "InactivityTime:3", "IOPort0:8", "IOPort1:8", "IOPort2:8", "SchedulingState:1"}));
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(blob));
    // Ports 0 and 2 both hold "1", so the "0" in the middle ties the index in the array to the
    // number in the name.
    EXPECT_EQ(params.ReadStringParam(u"IOPort1", rmStrict, {}), QStringLiteral("0"));
    TIODeviceStatusData back;
    ASSERT_TRUE(back.Deserialize(blob));
    EXPECT_EQ(back, status);

    // The read stops at "IOPort2": the second port state has already arrived, while the scheduling
    // state behind it still has its default 0 and not the blob's 2.
    TIODeviceStatusData partial;
    EXPECT_FALSE(partial.Deserialize(BlobWithout(blob, {"IOPort2"})));
    EXPECT_EQ(partial.IOPortStates[1], QStringLiteral("0"));
    EXPECT_EQ(partial.SchedulingState, 0);

    // The list carries its items in the record's own form; a broken item fails the list.
    TCommCommandIODevicesStatus answer;
    answer.Status.Add(status);
    TCommParams statusParams;
    ASSERT_TRUE(answer.SaveParams(statusParams));
    TCommCommandIODevicesStatus answerBack;
    ASSERT_TRUE(answerBack.LoadParams(statusParams));
    EXPECT_EQ(answerBack.Status.GetItem(0), status);
    TCommParams brokenList;
    // A list blob by hand, with the count under "CO" and the first item under "REC0". The item
    // lacks "Working", and its failure has to pass through the list up to the command's
    // LoadParams.
    brokenList.CreateIntegerParam(QStringLiteral("CO"), 1);
    brokenList.CreateBytesParam(QStringLiteral("REC0"), BlobWithout(blob, {"Working"}));
    TCommParams broken;
    broken.CreateBytesParam(QStringLiteral("Status"), brokenList.Serialize());
    EXPECT_FALSE(answerBack.LoadParams(broken));
    TCommParams none;
    // "Status" is optional, so the load succeeds without it. The object has been loaded before,
    // and count 0 shows that nothing of those loads remains.
    EXPECT_TRUE(answerBack.LoadParams(none));
    EXPECT_EQ(answerBack.Status.Count(), 0);
}

TEST(IODevices, DeviceCommandsCarryTheRecordWithoutAResult) {
    TCommCommandIODeviceData data;
    data.Data = Device();
    // Something other than reNone, so that its loss can be seen: only "Data" is saved, and the
    // loading side ends with reNone.
    data.RegistrationError = reObjectNotFound;
    TCommParams params;
    ASSERT_TRUE(data.SaveParams(params));
    EXPECT_EQ(BlobLayout(params.Serialize()), QStringList({"Data:9"}));
    // The set command can load what the answer saved because it inherits SaveParams and LoadParams
    // from it; a change to either one changes both commands.
    TCommCommandSetIODeviceData set;
    ASSERT_TRUE(set.LoadParams(params));
    EXPECT_EQ(set.Data, Device());
    EXPECT_EQ(set.RegistrationError, reNone);
    TCommParams brokenDevice;
    // A record that cannot be read to its end makes the command's load fail too.
    brokenDevice.CreateBytesParam(QStringLiteral("Data"), BlobWithout(Device().Serialize(), {"GPT"}));
    EXPECT_FALSE(set.LoadParams(brokenDevice));

    // The same events have two byte forms. Inside a device they are flat tags from "EFV" to
    // "CREV"; in this command they are nested blobs named after the members, so the two are not
    // interchangeable.
    TCommCommandSetIODevicesCommunicationEvent event;
    event.Devices = QStringLiteral("Módulo 1");
    event.EventData = Device().Events.Communication;
    TCommParams eventParams;
    ASSERT_TRUE(event.SaveParams(eventParams));
    EXPECT_EQ(BlobLayout(eventParams.Serialize()), QStringList({"Devices:8", "EventData:9"}));
    const QByteArray eventData = eventParams.ReadBytesParam(u"EventData", rmStrict, {});
    EXPECT_EQ(BlobLayout(eventData), QStringList({"Failure:9", "Restored:9"}));
    TCommParams eventRecord;
    eventRecord.Deserialize(eventData);
    const QByteArray failure = eventRecord.ReadBytesParam(u"Failure", rmStrict, {});
    // The switches have type code 8, String, and not 6, because the field form writes booleans as
    // text.
    EXPECT_EQ(BlobLayout(failure),
              QStringList({"Activate:8", "FailureTime:1", "Retrigger:8", "EventActions:9"}));
    EXPECT_EQ(BlobLayout(eventRecord.ReadBytesParam(u"Restored", rmStrict, {})),
              QStringList({"Activate:8", "TriggerOnFailureOnly:8", "EventActions:9"}));
    TCommParams failureRecord;
    failureRecord.Deserialize(failure);
    // The action set is nested by its members here as well, in place of the set's own blob that a
    // device carries under "EFEA".
    EXPECT_EQ(BlobLayout(failureRecord.ReadBytesParam(u"EventActions", rmStrict, {})),
              QStringList({"Actions:9", "Receivers:9"}));
    TCommCommandSetIODevicesCommunicationEvent eventBack;
    ASSERT_TRUE(eventBack.LoadParams(eventParams));
    EXPECT_EQ(eventBack.EventData, event.EventData);
}
