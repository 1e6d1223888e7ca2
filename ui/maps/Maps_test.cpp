/*
 * Pins the wire form of the map records and commands and what a load leaves behind when it fails.
 * Expected blobs are built by hand from single parameters and compared with the serialisers'
 * bytes, or checked through their layout of names and kinds. For loads, damaged copies of a good
 * blob are read into objects that already hold old values, which shows which fields or lists were
 * replaced, emptied or left alone. The remaining checks send a command's parameters into a second
 * command and compare the contents.
 */
#include "ui/maps/Maps.h"

#include "domain/base/TestParams.h"
#include "foundation/params/CommParams.h"

#include <gtest/gtest.h>

namespace {

// The same text is expected for "Group" in the camera record's hand-built blob, so the two must
// change together.
const TDUID kGroup = TDUID::CreateNew(QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"));

// Every field differs from its default, so one lost on the way shows up in a comparison. The
// enumerators stand for the numbers 1, 9 and 6 in the expected blob below.
TMapMetadataObjectStatus Status() {
    return {QStringLiteral("cam-1"), ltCamera, QStringLiteral("map-2"), ltMapLink, true,
            ccsMotionRecording,      true,     QByteArray("d")};
}

// Both coordinates are exact in binary floating point, so no rounding enters when they travel as
// Single.
TMapAuxiliaryObjectData MapObject(const char* name) {
    return {soMap, kGroup, QString::fromUtf8(name), QStringLiteral("desc"), 1.5f, -2.25f};
}

} // namespace

TEST(MapMonitorRecords, TravelInTheirOwnShortFormAndNeedTheirTypes) {
    // Comparing whole blobs fixes the names, kinds, order and values at once; a round trip alone
    // would still pass if writer and reader changed together.
    TCommParams golden;
    golden.CreateStringParam(QStringLiteral("ObjID"), QStringLiteral("cam-1"));
    golden.CreateIntegerParam(QStringLiteral("ObjType"), 1);
    golden.CreateStringParam(QStringLiteral("ParentID"), QStringLiteral("map-2"));
    golden.CreateIntegerParam(QStringLiteral("ParentType"), 9);
    golden.CreateBooleanParam(QStringLiteral("Active"), true);
    golden.CreateIntegerParam(QStringLiteral("Status"), 6);
    golden.CreateBooleanParam(QStringLiteral("State"), true);
    golden.CreateBytesParam(QStringLiteral("Data"), QByteArray("d"));
    EXPECT_EQ(Status().Serialize(), golden.Serialize());

    const QByteArray blob = golden.Serialize();
    // Each field differs from what the blob holds, so every case can tell a field that was read
    // from one that was not. `Active` and `State` start false where the blob has true: in the "no
    // status" case `Active` turns true and `State` stays false, which places the stop between
    // them.
    const TMapMetadataObjectStatus stale{
        QStringLiteral("old"), ltPreset, QStringLiteral("old"), ltPreset, false,
        ccsDisabled,           false,    QByteArray("old")};
    // `read` is the expected record even where `ok` is false, since a failed read keeps the fields
    // it had already replaced. The last case removes only optional parts: it succeeds, and the old
    // texts and bytes must become empty, not survive.
    const struct {
        const char* what;
        QByteArray blob;
        bool ok;
        TMapMetadataObjectStatus read;
    } cases[] = {
        {"whole", blob, true, Status()},
        // Read up to the missing status; what follows it keeps its old value.
        {"no status",
         BlobWithout(blob, {"Status"}),
         false,
         {QStringLiteral("cam-1"), ltCamera, QStringLiteral("map-2"), ltMapLink, true, ccsDisabled, false,
          QByteArray("old")}},
        {"no object type",
         BlobWithout(blob, {"ObjType"}),
         false,
         {QStringLiteral("cam-1"), ltPreset, QStringLiteral("old"), ltPreset, false, ccsDisabled, false,
          QByteArray("old")}},
        {"parent type as a text",
         BlobWithout(blob, {}, {"ParentType"}),
         false,
         {QStringLiteral("cam-1"), ltCamera, QStringLiteral("map-2"), ltPreset, false, ccsDisabled, false,
          QByteArray("old")}},
        {"optional parts missing",
         BlobWithout(blob, {"ObjID", "ParentID", "Active", "State", "Data"}),
         true,
         {QString(), ltCamera, QString(), ltMapLink, false, ccsMotionRecording, false, QByteArray()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy for each case, so nothing read by one case can pass for a result of the next.
        TMapMetadataObjectStatus status = stale;
        EXPECT_EQ(status.Deserialize(c.blob), c.ok);
        EXPECT_EQ(status, c.read);
    }

    const TMapMetadataMonitorSubscribe subscribe{QStringLiteral("io-3"), ltAlarmInputStatus,
                                                 QStringLiteral("m"), ltMapLink, QByteArray("p")};
    // The digit after each name is the parameter's kind. Read beside the writer's calls, 8 is a
    // String, 1 an Integer and 9 Bytes.
    EXPECT_EQ(BlobLayout(subscribe.Serialize()),
              QStringList({"ObjID:8", "ObjType:1", "ParentID:8", "ParentType:1", "Params:9"}));
    // Starts with old values in exactly the two parts the blob will lack, to show that a
    // successful read clears them.
    TMapMetadataMonitorSubscribe bare{QStringLiteral("old"), ltNone, {}, ltNone, QByteArray("old")};
    ASSERT_TRUE(bare.Deserialize(BlobWithout(subscribe.Serialize(), {"ObjID", "Params"})));
    EXPECT_EQ(bare, (TMapMetadataMonitorSubscribe{
                        QString(), ltAlarmInputStatus, QStringLiteral("m"), ltMapLink, {}}));
    EXPECT_FALSE(bare.Deserialize(BlobWithout(subscribe.Serialize(), {"ParentType"})));
}

TEST(MapRecords, AuxiliaryAndInformationRecordsTravelByFieldName) {
    TMapAuxiliaryCameraData camera;
    camera.Name = QStringLiteral("Portaria");
    camera.Group = kGroup;
    camera.Latitude = -23.5f;
    camera.AlarmInputs = 2;
    TCommParams golden;
    // Fields left at their defaults are written too: the empty texts and zeros below are part of
    // the expected bytes.
    golden.CreateStringParam(QStringLiteral("Name"), QStringLiteral("Portaria"));
    golden.CreateStringParam(QStringLiteral("Description"), QString());
    golden.CreateStringParam(QStringLiteral("Group"), QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"));
    golden.CreateSingleParam(QStringLiteral("Latitude"), -23.5f);
    golden.CreateSingleParam(QStringLiteral("Longitude"), 0);
    golden.CreateStringParam(QStringLiteral("Presets"), QString());
    golden.CreateStringParam(QStringLiteral("ManualEvents"), QString());
    golden.CreateIntegerParam(QStringLiteral("AlarmInputs"), 2);
    golden.CreateStringParam(QStringLiteral("AlarmInputEvents"), QString());
    golden.CreateIntegerParam(QStringLiteral("AlarmOutputs"), 0);
    golden.CreateStringParam(QStringLiteral("AlarmOutputActions"), QString());
    golden.CreateIntegerParam(QStringLiteral("AlarmVirtualPorts"), 0);
    // In field form a Boolean is a String holding its name, where the monitor records use a
    // Boolean parameter.
    golden.CreateStringParam(QStringLiteral("LiveFeedbackSupport"), QStringLiteral("False"));
    EXPECT_EQ(TRecordSerialization::Serialize(camera), golden.Serialize());

    TMapMetadataInfoCamera info;
    info.RecordingType = roEventMotion;
    info.Motion = true;
    // Too large for 32 bits, so the value survives only if the field travels as Int64, kind 3 in
    // the layout below.
    info.UsedDiskSpace = int64_t(1) << 40;
    info.RecordingDays = 12.5;
    TCommCommandMapMetadataInfoCamera answer;
    answer.Data = info;
    // The panel record is nested: the command holds one Bytes parameter, and those bytes are
    // themselves a parameter set with the record's fields.
    const QByteArray data = answer.GetParams().ReadBytesParam(u"Data", rmStrict, {});
    EXPECT_EQ(BlobLayout(data),
              QStringList({"Name:8", "DefaultName:8", "ShowRestrictedFields:8", "StatusAlarmInputs:8",
                           "RecordingType:8", "Motion:8", "ShowMotion:8", "Address:8", "Port:1",
                           "UsedDiskSpace:3", "RecordingDays:4", "EstimatedRecordingDays:4"}));
    // The layout shows only that "RecordingType" is a String, so the inner set is opened to check
    // that it holds the enumerator's name.
    TCommParams record;
    record.Deserialize(data);
    EXPECT_EQ(record.ReadStringParam(u"RecordingType", rmStrict, {}), QStringLiteral("roEventMotion"));
    TCommCommandMapMetadataInfoCamera back;
    ASSERT_TRUE(back.LoadParams(answer.GetParams()));
    EXPECT_EQ(back.Data.RecordingType, roEventMotion);
    EXPECT_EQ(back.Data.UsedDiskSpace, int64_t(1) << 40);
    EXPECT_EQ(back.Data.RecordingDays, 12.5);

    TCommCommandSetMapsActive active;
    active.Active = true;
    active.Maps = QStringLiteral("a,b");
    EXPECT_EQ(active.GetParams().ReadStringParam(u"Active", rmStrict, {}), QStringLiteral("True"));
}

TEST(MapCommands, AuxiliaryDataReadsItsListsInOrderUpToTheFirstThatFails) {
    // One item goes into each list, so a count of 1 after loading means that the list was read
    // from the blob.
    TCommCommandAuxiliaryMapData sent;
    sent.Cameras.Add(
        TMapAuxiliaryCameraData{QStringLiteral("c"), {}, kGroup, 1, 2, {}, {}, 0, {}, 0, {}, 0, true});
    sent.IODevices.Add({QStringLiteral("io"), {}, 4, {}, 2, {}, 0});
    sent.GlobalEvents.Add(MapObject("ge"));
    sent.Maps.Add(MapObject("m1"));
    sent.OperationalMaps.Add(MapObject("om"));
    sent.SystemObjectGroups.Add(TSystemObjectGroupData::Create(kGroup, QStringLiteral("g"), TDUID()));
    TCommParams params;
    ASSERT_TRUE(sent.SaveParams(params));
    const QByteArray blob = params.Serialize();
    EXPECT_EQ(BlobLayout(blob), QStringList({"Cameras:9", "IODevices:9", "GlobalEvents:9", "Maps:9",
                                             "OperationalMaps:9", "SystemObjectGroups:9"}));

    // A map list whose item lacks its latitude does not read.
    TMapAuxiliaryObjectDataList brokenMaps;
    brokenMaps.Add(MapObject("m1"));
    TCommParams brokenList;
    // The list's blob is opened, "Latitude" is taken out of its only item, and the item is wrapped
    // again under "CO" 1 and "REC0". The list itself stays well formed and only the item fails,
    // because coordinates are required.
    brokenList.Deserialize(brokenMaps.Serialize());
    TCommParams broken;
    // Keeps the three lists before "Maps". The broken one is then added, followed by a readable
    // "OperationalMaps", which proves that the load stopped at "Maps" and did not merely find
    // nothing after it.
    broken.Deserialize(BlobWithout(blob, {"Maps", "OperationalMaps", "SystemObjectGroups"}));
    TCommParams item;
    item.Deserialize(BlobWithout(brokenList.ReadBytesParam(u"REC0", rmStrict, {}), {"Latitude"}));
    TCommParams list;
    list.CreateIntegerParam(QStringLiteral("CO"), 1);
    list.CreateBytesParam(QStringLiteral("REC0"), item.Serialize());
    broken.CreateBytesParam(QStringLiteral("Maps"), list.Serialize());
    broken.CreateBytesParam(QStringLiteral("OperationalMaps"),
                            params.ReadBytesParam(u"OperationalMaps", rmStrict, {}));

    // Three counts tell the outcomes apart: 1 was read, 0 was missing and so emptied, 3 was never
    // reached. In the last case "Maps" has 1, so the failing list has lost its old items too,
    // while the two after it still hold 3.
    const struct {
        const char* what;
        QByteArray blob;
        bool ok;
        int counts[6]; // from lists that each hold 3 old items
    } cases[] = {
        {"whole", blob, true, {1, 1, 1, 1, 1, 1}},
        {"cameras only",
         BlobWithout(blob, {"IODevices", "GlobalEvents", "Maps", "OperationalMaps", "SystemObjectGroups"}),
         true,
         {1, 0, 0, 0, 0, 0}},
        {"maps that do not read", broken.Serialize(), false, {1, 1, 1, 1, 3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TCommCommandAuxiliaryMapData loaded;
        // Three old items, a number that neither a one-item list nor an empty one can produce.
        for (int i = 0; i < 3; ++i) {
            loaded.Cameras.Add({});
            loaded.IODevices.Add({});
            loaded.GlobalEvents.Add({});
            loaded.Maps.Add({});
            loaded.OperationalMaps.Add({});
            loaded.SystemObjectGroups.Add({});
        }
        TCommParams received;
        received.Deserialize(c.blob);
        EXPECT_EQ(loaded.LoadParams(received), c.ok);
        const int counts[6] = {loaded.Cameras.Count(),         loaded.IODevices.Count(),
                               loaded.GlobalEvents.Count(),    loaded.Maps.Count(),
                               loaded.OperationalMaps.Count(), loaded.SystemObjectGroups.Count()};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(counts[i], c.counts[i]) << i;
    }
}

TEST(MapCommands, MonitorCommandsCarryTheirListsInTheRecordsOwnForm) {
    TCommCommandMapMetadataMonitorSubscribe subscribe;
    subscribe.MapName = QStringLiteral("Piso 1");
    subscribe.ServerID = QStringLiteral("srv");
    subscribe.Objects.Add({QStringLiteral("cam-1"), ltCamera, {}, ltNone, {}});
    TCommParams params;
    ASSERT_TRUE(subscribe.SaveParams(params));
    EXPECT_EQ(BlobLayout(params.Serialize()), QStringList({"MapName:8", "ServerID:8", "Objects:9"}));
    TCommParams list;
    list.Deserialize(params.ReadBytesParam(u"Objects", rmStrict, {}));
    // The stored item must equal the record's own `Serialize`, which shows that the list uses the
    // short form and not the field form.
    EXPECT_EQ(list.ReadBytesParam(u"REC0", rmStrict, {}), subscribe.Objects.GetItem(0).Serialize());
    TCommCommandMapMetadataMonitorSubscribe back;
    ASSERT_TRUE(back.LoadParams(params));
    EXPECT_EQ(back.MapName, QStringLiteral("Piso 1"));
    EXPECT_EQ(back.Objects.GetItem(0), subscribe.Objects.GetItem(0));

    TCommCommandMapMetadataMonitorObjectStatus status;
    // `Status()` is the helper above, whose record has no default values, so the comparison after
    // the trip covers every field.
    status.Status.Add(Status());
    TCommCommandMapMetadataMonitorObjectStatus statusBack;
    ASSERT_TRUE(statusBack.LoadParams(status.GetParams()));
    ASSERT_EQ(statusBack.Status.Count(), 1);
    EXPECT_EQ(statusBack.Status.GetItem(0), Status());

    TCommCommandMapMetadataMonitorSubscribeResponse response;
    // Not the default `srSubscribed`, so the text read back must come from this assignment. This
    // command is in field form, hence the name and not a number.
    response.OpResult = srMapNotFound;
    EXPECT_EQ(response.GetParams().ReadStringParam(u"OpResult", rmStrict, {}),
              QStringLiteral("srMapNotFound"));
}
