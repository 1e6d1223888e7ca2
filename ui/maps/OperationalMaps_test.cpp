/*
 * Checks the operational-map blobs and commands against hand-built parameter sets, damaged blobs
 * and round trips. Map and PlacedCamera build one fully filled record each, and the tests compare
 * what they write and read with those values. Damaged input is made by dropping parameters from a
 * good blob, which shows both the refusal and how far a read got before it stopped.
 */
#include "ui/maps/OperationalMaps.h"

#include "domain/base/TestParams.h"
#include "foundation/params/CommParams.h"

#include <gtest/gtest.h>

namespace {

// Upper-case and without braces, the form in which the tests expect identifiers to be written
// back.
const QString kMapText = QStringLiteral("5F0E8D1C-2B3A-4948-8776-A5B4C3D2E1F0");

// Each call builds a new equal map, so a test can change its copy freely. The coordinates are
// binary fractions such as -23.625, which a Single holds exactly, so equality after a round trip
// is exact.
TOperationalMapData Map() {
    TOperationalMapData map;
    map.Activated = true;
    map.DUID = TDUID::CreateNew(kMapText);
    map.Name = QStringLiteral("Centro");
    map.Description = QStringLiteral("Mapa do centro");
    // Cameras on and Maps off, so that swapping the two flags would show up in the comparisons.
    map.ShowObjects = {true, false};
    map.Area.Boundary = {{-23.5f, -46.75f}, {-23.75f, -46.5f}};
    map.Area.LimitRadius = true;
    map.Area.Latitude = -23.625f;
    map.Area.Longitude = -46.625f;
    map.Area.Radius = 1500;
    map.Events = {tleAlarmInput, tleLPR};
    map.UserRights = QStringLiteral("u");
    map.UserGroupRights = QStringLiteral("g");
    return map;
}

// Shares its identifier text with Map, so one constant serves the checks on both records.
TOperationalMapObjectData PlacedCamera() {
    TOperationalMapObjectData obj;
    obj.ObjData.ObjectType = soCamera;
    obj.ObjData.ObjectDUID = TDUID::CreateNew(kMapText);
    obj.ObjData.ObjectName = QStringLiteral("Portaria");
    obj.Latitude = -23.5f;
    obj.Longitude = -46.25f;
    obj.IconFilename = QStringLiteral("cam.png");
    return obj;
}

} // namespace

// The golden set is created in wire order, since the comparison is on whole blobs: a parameter
// moved, renamed or given another type would fail it.
TEST(OperationalMapRecord, TravelsWithItsPartsPrefixedWithoutADot) {
    TCommParams golden;
    golden.CreateBooleanParam(QStringLiteral("Activated"), true);
    golden.CreateStringParam(QStringLiteral("DUID"), kMapText);
    golden.CreateStringParam(QStringLiteral("Name"), QStringLiteral("Centro"));
    golden.CreateStringParam(QStringLiteral("Description"), QStringLiteral("Mapa do centro"));
    golden.CreateStringParam(QStringLiteral("Events"), QStringLiteral("ALARM_INPUT,LPR,"));
    golden.CreateStringParam(QStringLiteral("UserRights"), QStringLiteral("u"));
    golden.CreateStringParam(QStringLiteral("UserGroupRights"), QStringLiteral("g"));
    golden.CreateBooleanParam(QStringLiteral("ShowObjectsCameras"), true);
    golden.CreateBooleanParam(QStringLiteral("ShowObjectsMaps"), false);
    golden.CreateSingleParam(QStringLiteral("AreaBoundaryNWLatitude"), -23.5f);
    golden.CreateSingleParam(QStringLiteral("AreaBoundaryNWLongitude"), -46.75f);
    golden.CreateSingleParam(QStringLiteral("AreaBoundarySELatitude"), -23.75f);
    golden.CreateSingleParam(QStringLiteral("AreaBoundarySELongitude"), -46.5f);
    golden.CreateBooleanParam(QStringLiteral("AreaLimitRadius"), true);
    golden.CreateSingleParam(QStringLiteral("AreaLatitude"), -23.625f);
    golden.CreateSingleParam(QStringLiteral("AreaLongitude"), -46.625f);
    golden.CreateIntegerParam(QStringLiteral("AreaRadius"), 1500);
    // Writing and reading are checked separately against the golden blob, so a matching mistake in
    // both directions cannot cancel out.
    EXPECT_EQ(Map().Serialize(), golden.Serialize());
    TOperationalMapData back;
    ASSERT_TRUE(back.Deserialize(golden.Serialize()));
    EXPECT_EQ(back, Map());

    // The request for a map's objects carries the same shown kinds as texts.
    TCommCommandGetOperationalMapObjects get;
    get.DUID = Map().DUID;
    get.Objects = Map().ShowObjects;
    TCommParams objects;
    // "Objects" is a blob inside the command's parameters, so it is unpacked into a second set
    // before its texts can be read.
    objects.Deserialize(get.GetParams().ReadBytesParam(u"Objects", rmStrict, {}));
    EXPECT_EQ(objects.ReadStringParam(u"Cameras", rmStrict, {}), QStringLiteral("True"));
    EXPECT_EQ(objects.ReadStringParam(u"Maps", rmStrict, {}), QStringLiteral("False"));
    EXPECT_EQ(get.GetParams().ReadStringParam(u"DUID", rmStrict, {}), kMapText);
}

TEST(OperationalMapRecord, RefusesABadIdentifierBeforeAnythingChangesAndStopsAtAMissingAreaPart) {
    const QByteArray blob = Map().Serialize();
    TCommParams badDUID;
    // The good identifier is dropped before the bad one is added, which leaves a single "DUID",
    // now last in the blob. It is looked up by name, so only its text is at fault.
    badDUID.Deserialize(BlobWithout(blob, {"DUID"}));
    badDUID.CreateStringParam(QStringLiteral("DUID"), QStringLiteral("not an identifier"));
    // Differs from Map in name, categories and radius, so each of these tells whether the read
    // reached it.
    TOperationalMapData stale;
    stale.Name = QStringLiteral("old");
    stale.Events = {tleTimer};
    stale.Area.Radius = 7;

    // The name is read early, the radius at the end of the area and the categories last. Without
    // "AreaRadius" the name is therefore already "Centro", while the radius is still 7 and the
    // categories are still the old ones.
    const struct {
        const char* what;
        QByteArray blob;
        bool ok;
        const char* name;
        TEventCategoryTypes events;
        int radius;
    } cases[] = {
        {"whole", blob, true, "Centro", {tleAlarmInput, tleLPR}, 1500},
        {"no events", BlobWithout(blob, {"Events"}), true, "Centro", {}, 1500},
        {"no identifier", BlobWithout(blob, {"DUID"}), false, "old", {tleTimer}, 7},
        {"identifier that is no identifier", badDUID.Serialize(), false, "old", {tleTimer}, 7},
        {"no blob", QByteArray("\x01\x05"), false, "old", {tleTimer}, 7},
        {"no radius", BlobWithout(blob, {"AreaRadius"}), false, "Centro", {tleTimer}, 7},
        {"no south-east longitude",
         BlobWithout(blob, {"AreaBoundarySELongitude"}),
         false,
         "Centro",
         {tleTimer},
         7},
        {"no radius limit",
         BlobWithout(blob, {"AreaLimitRadius"}),
         true,
         "Centro",
         {tleAlarmInput, tleLPR},
         1500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, because a failed read can leave its record half changed.
        TOperationalMapData map = stale;
        EXPECT_EQ(map.Deserialize(c.blob), c.ok);
        EXPECT_EQ(map.Name, QString::fromUtf8(c.name));
        EXPECT_EQ(map.Events, c.events);
        EXPECT_EQ(map.Area.Radius, c.radius);
    }
}

TEST(OperationalMapRecord, PlacedObjectsTravelByFieldNameAndNeedTheirCoordinates) {
    const QByteArray blob = PlacedCamera().Serialize();
    // The entries follow the order of the header's field list.
    EXPECT_EQ(BlobLayout(blob), QStringList({"ObjData:9", "Latitude:10", "Longitude:10", "IconFilename:8"}));
    TCommParams params;
    params.Deserialize(blob);
    TCommParams obj;
    obj.Deserialize(params.ReadBytesParam(u"ObjData", rmStrict, {}));
    EXPECT_EQ(obj.ReadStringParam(u"ObjectType", rmStrict, {}), QStringLiteral("soCamera"));
    EXPECT_EQ(obj.ReadStringParam(u"ObjectDUID", rmStrict, {}), kMapText);

    TOperationalMapObjectData back;
    ASSERT_TRUE(back.Deserialize(blob));
    EXPECT_EQ(back, PlacedCamera());
    // The record still holds a valid longitude from the load above, yet the read fails: the old
    // value does not make up for the missing one.
    EXPECT_FALSE(back.Deserialize(BlobWithout(blob, {"Longitude"})));
}

// Loading from a set with no parameters gives each command empty bytes; the records refuse them,
// while the list takes them as no items.
TEST(OperationalMapCommands, EmptyRecordsAreRefusedAndAnEmptyListIsEmpty) {
    TCommParams none;
    TCommCommandOperationalMapRealTimeMonitorSubscribe subscribe;
    EXPECT_FALSE(subscribe.LoadParams(none));
    TCommCommandOperationalMapObjectCoordinatesUpdated updated;
    EXPECT_FALSE(updated.LoadParams(none));
    TCommCommandOperationalMapObjects objects;
    // Put in before the load so that a count of 0 proves the list was cleared, not merely left
    // empty.
    objects.List.Add(PlacedCamera());
    EXPECT_TRUE(objects.LoadParams(none));
    EXPECT_EQ(objects.List.Count(), 0);

    subscribe.MapData = Map();
    TCommCommandOperationalMapRealTimeMonitorSubscribe subscribeBack;
    ASSERT_TRUE(subscribeBack.LoadParams(subscribe.GetParams()));
    EXPECT_EQ(subscribeBack.MapData, Map());

    // The list was emptied above, so the count after the round trip is exactly these 2; equal
    // objects are both kept.
    objects.List.Add(PlacedCamera());
    objects.List.Add(PlacedCamera());
    TCommParams listParams;
    ASSERT_TRUE(objects.SaveParams(listParams));
    EXPECT_EQ(BlobLayout(listParams.Serialize()), QStringList({"List:9"}));
    TCommCommandOperationalMapObjects objectsBack;
    ASSERT_TRUE(objectsBack.LoadParams(listParams));
    EXPECT_EQ(objectsBack.List.Count(), 2);

    TCommCommandOperationalMapEvent event;
    event.Event.NomeEvento = QStringLiteral("Entrada");
    event.Event.TipoEvento = 3;
    // The command must carry the event's own blob byte for byte, with nothing wrapped around it.
    EXPECT_EQ(event.GetParams().ReadBytesParam(u"Event", rmStrict, {}), event.Event.Serialize());
    TCommCommandOperationalMapEvent eventBack;
    ASSERT_TRUE(eventBack.LoadParams(event.GetParams()));
    EXPECT_EQ(eventBack.Event, event.Event);
}
