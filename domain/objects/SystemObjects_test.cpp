/*
 * Pins down the wire layout, ordering and failure behaviour of system objects, using blobs that
 * are serialised, taken apart parameter by parameter and read back. Two small helpers build
 * identifiers and records, and each test then works on its own local records and lists. Damaged
 * input is assembled by hand in a `TCommParams`, because the normal write path would not produce
 * it. The list tests follow one thread: items go in through `Add`, and the group dictionary is
 * compared after every kind of change. Only the last test touches globals, the two fixed group
 * identifiers.
 */
#include "domain/objects/SystemObjects.h"

#include "foundation/params/CommParams.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

TDUID Duid(const char* text) {
    return TDUID::CreateNew(QString::fromLatin1(text));
}

// Description and data stay empty; tests that need them build the record themselves. The name is
// decoded as UTF-8 because several names carry accents.
TSystemObjectData Object(TSystemObjectType type, const char* duid, const char* name, const char* group = "") {
    return TSystemObjectData{type, Duid(duid), QString::fromUtf8(name), {}, Duid(group), {}};
}

// Both identifiers contain a hexadecimal letter, so a change between upper and lower case in their
// text form shows up in exact comparisons.
const char* const kGroupA = "0000000A-0000-0000-0000-000000000001";
const char* const kGroupB = "0000000B-0000-0000-0000-000000000002";

// Gives the names in the list's current order, so one comparison covers both content and sorting.
QStringList Names(const TSystemObjectDataList& list) {
    QStringList names;
    for (const TSystemObjectData& item : list)
        names << item.ObjectName;
    return names;
}

} // namespace

// The table has no type column: a row's position is the ordinal of its type, so row 1 is
// `soCamera` and row 24 `soKestrovaServer`. A new type needs its row at the same position as in
// the enumeration. Ordinals also travel in the objects' own blobs, so moving an existing type
// would change the meaning of stored numbers.
TEST(SystemObjects, TypesHaveTheirKeysTextsAndClasses) {
    const struct {
        const char* key;
        const char* text;
    } table[] = {
        {"", ""},
        {"CAMERA", "Câmera"},
        {"AUDIO_OUTPUT_DEVICE_GROUP", "Grupo de dispositivos de saída de áudio"},
        {"IO_DEVICE", "Dispositivo de I/O"},
        {"ALERT_CONTACT", "Contato de alerta"},
        {"ALERT_GROUP", "Grupo de alerta"},
        {"USER", "Usuário"},
        {"USER_GROUP", "Grupo de usuário"},
        {"SCREEN_STYLE", "Estilo de tela"},
        {"MAP", "Mapa"},
        {"GLOBAL_EVENT", "Evento global"},
        {"SCHEDULED_EVENT", "Evento programado"},
        {"ANALYTICS_CONFIGURATION", "Configuração de analítico"},
        {"LPR_CONFIGURATION", "Configuração de LPR"},
        {"LPR_LIST", "Lista de placas"},
        {"USER_SCREEN_VIEW", "Mosaico de usuário"},
        {"PUBLIC_SCREEN_VIEW", "Mosaico público"},
        {"LPR_EVENT", "Evento de LPR"},
        {"LPR_PLATE", "Placa"},
        {"WEBPAGE", "Página web"},
        {"FAILOVER_MONITOR", "Monitor de failover"},
        {"LPR_PLATE_CATEGORY_GROUP", "Grupo de categorias de placas"},
        {"CAMERA_GROUP", "Grupo de Câmeras"},
        {"OPERATIONAL_MAP", "Mapa operacional"},
        {"SERVER", "Servidor"},
    };
    for (int i = 0; i < int(std::size(table)); ++i) {
        const auto type = TSystemObjectType(i);
        EXPECT_EQ(GetSystemObjectTypeKey(type), QString::fromLatin1(table[i].key)) << i;
        EXPECT_EQ(GetSystemObjectTypeDisplayName(type), QString::fromUtf8(table[i].text)) << i;
    }
    // 25 is the first value past the last type and 200 lies far beyond it; both must give empty
    // text instead of reading outside a table.
    EXPECT_EQ(GetSystemObjectTypeKey(TSystemObjectType(25)), QString());
    EXPECT_EQ(GetSystemObjectTypeDisplayName(TSystemObjectType(200)), QString());

    QList<TSystemObjectType> screen, views, groups;
    // The bound is the number of types written out, so it must grow with the enumeration or a new
    // type escapes these checks. The loop runs by ordinal, which is why the expected lists below
    // stand in enumeration order.
    for (int i = 0; i < 25; ++i) {
        const auto type = TSystemObjectType(i);
        if (IsScreenObjectType(type))
            screen << type;
        if (IsScreenViewObjectType(type))
            views << type;
        if (IsGroupObjectType(type))
            groups << type;
        EXPECT_EQ(GetGroupObjectType(type),
                  type == soCamera || type == soCameraGroup ? soCameraGroup : soUnknown);
    }
    EXPECT_EQ(screen, (QList<TSystemObjectType>{soCamera, soMap, soAnalyticsConfiguration, soLPRConfiguration,
                                                soWebPage, soOperationalMap}));
    EXPECT_EQ(views, (QList<TSystemObjectType>{soUserScreenView, soPublicScreenView}));
    EXPECT_EQ(groups, QList<TSystemObjectType>{soCameraGroup});

    // Codes are a numbering of their own, not type ordinals: code 2 is a map, while `soMap` has
    // ordinal 9. The rows for -1 and 7 sit just outside the known range on either side.
    const struct {
        int code;
        TSystemObjectType type;
    } codes[] = {{-1, soUnknown},
                 {0, soCamera},
                 {1, soCamera},
                 {2, soMap},
                 {3, soAnalyticsConfiguration},
                 {4, soLPRConfiguration},
                 {5, soWebPage},
                 {6, soOperationalMap},
                 {7, soUnknown}};
    for (const auto& c : codes)
        EXPECT_EQ(ScreenObjectCodeToSystemObjectType(c.code), c.type) << c.code;
}

TEST(SystemObjects, ObjectRecordOwnBlobTypesItsParameters) {
    // The data starts with a zero byte, so its length is given explicitly; without it the
    // constructor would stop at that byte and the round trip would prove nothing about binary
    // content.
    const TSystemObjectData object{soCameraGroup,           Duid(kGroupA),
                                   QStringLiteral("Pátio"), QStringLiteral("Fundos"),
                                   Duid(kGroupB),           QByteArray("\x00\x01", 2)};
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(object.Serialize()));
    const struct {
        const char* name;
        TCommParamType type;
    } layout[] = {{"ObjectType", ptInteger},       {"ObjectDUID", ptBytes},  {"ObjectName", ptString},
                  {"ObjectDescription", ptString}, {"ObjectGroup", ptBytes}, {"ObjectData", ptBytes}};
    // Comparing by index fixes the order of the parameters as well as their names and types.
    ASSERT_EQ(params.Count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(params.Param(i).Name(), QString::fromLatin1(layout[i].name));
        EXPECT_EQ(params.Param(i).ParamType(), layout[i].type) << layout[i].name;
    }
    // 22 is the ordinal of `soCameraGroup`, counting from `soUnknown` at 0.
    EXPECT_EQ(params.ReadIntegerParam(u"ObjectType", rmStrict, 0), 22);
    TSystemObjectData back;
    ASSERT_TRUE(back.Deserialize(object.Serialize()));
    EXPECT_EQ(back, object);

    // The object's blob with parameter `bent` left out, or replaced by Bytes `bytes` when given.
    const auto changed = [&](const char* bent, std::optional<QByteArray> bytes = std::nullopt) {
        TCommParams blob;
        // A parameter whose name differs from `bent` is created normally. The matching one is left
        // out, or written as Bytes when a replacement was given, which turns a String such as
        // "ObjectName" into a parameter of the wrong type.
        const auto add = [&](const char* name, const std::function<void(const QString&)>& create) {
            const QString n = QString::fromLatin1(name);
            if (qstrcmp(name, bent) != 0)
                create(n);
            else if (bytes)
                blob.CreateBytesParam(n, *bytes);
        };
        add("ObjectType", [&](const QString& n) { blob.CreateIntegerParam(n, object.ObjectType); });
        add("ObjectDUID", [&](const QString& n) { blob.CreateBytesParam(n, object.ObjectDUID.ToBytes()); });
        add("ObjectName", [&](const QString& n) { blob.CreateStringParam(n, object.ObjectName); });
        add("ObjectDescription",
            [&](const QString& n) { blob.CreateStringParam(n, object.ObjectDescription); });
        add("ObjectGroup", [&](const QString& n) { blob.CreateBytesParam(n, object.ObjectGroup.ToBytes()); });
        add("ObjectData", [&](const QString& n) { blob.CreateBytesParam(n, object.ObjectData); });
        return blob.Serialize();
    };
    // The expected identifiers show how far reading got. A short identifier is no failure: it
    // reads as zero and the group after it is still filled. Without a name the load fails after
    // "ObjectDUID" was read. The "no data" row expects a zero group although the blob holds one,
    // so "ObjectGroup" must be read after "ObjectData", unlike the order of writing.
    const struct {
        const char* what;
        QByteArray blob;
        bool result;
        TDUID duid;
        TDUID group;
    } cases[] = {
        {"no group", changed("ObjectGroup"), true, Duid(kGroupA), TDUID()},
        {"15-byte identifier", changed("ObjectDUID", QByteArray(15, 'x')), true, TDUID(), Duid(kGroupB)},
        {"no name", changed("ObjectName"), false, Duid(kGroupA), TDUID()},
        {"name of another type", changed("ObjectName", QByteArray("x")), false, Duid(kGroupA), TDUID()},
        {"no data", changed("ObjectData"), false, Duid(kGroupA), TDUID()},
        {"no blob", QByteArray("junk"), false, TDUID(), TDUID()},
    };
    for (const auto& c : cases) {
        // A fresh record for each case makes an all-zero identifier mean "not read or not valid",
        // never a leftover of the previous case.
        TSystemObjectData read;
        EXPECT_EQ(read.Deserialize(c.blob), c.result) << c.what;
        EXPECT_EQ(read.ObjectDUID, c.duid) << c.what;
        EXPECT_EQ(read.ObjectGroup, c.group) << c.what;
    }
}

// Here the type is the text "soCameraGroup" instead of the number 22, and identifiers are
// upper-case text instead of 16 bytes, so the two forms cannot be read in place of each other.
TEST(SystemObjects, ObjectRecordFieldFormNamesItsValues) {
    const TSystemObjectData object{
        soCameraGroup, Duid(kGroupA), QStringLiteral("Pátio"), {}, Duid(kGroupB), {}};
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(object.SerializeFields()));
    EXPECT_EQ(params.ReadStringParam(u"ObjectType", rmStrict, {}), QStringLiteral("soCameraGroup"));
    EXPECT_EQ(params.ReadStringParam(u"ObjectDUID", rmStrict, {}), QString::fromLatin1(kGroupA));
    EXPECT_EQ(params.ReadStringParam(u"ObjectGroup", rmStrict, {}), QString::fromLatin1(kGroupB));
    TSystemObjectData back;
    ASSERT_TRUE(back.DeserializeFields(object.SerializeFields()));
    EXPECT_EQ(back, object);
}

TEST(SystemObjects, SortedListsOrderByTypeKeyThenIdentifier) {
    // The name takes part only when the identifier is all zero. With a real identifier it is
    // dropped ("ignored" is absent from the result) and the identifier appears in lower case,
    // unlike in the field form.
    EXPECT_EQ(TSystemObjectData::GetSortingIdent(soCamera, TDUID(), QStringLiteral("Frente")),
              QStringLiteral("CAMERA00000000-0000-0000-0000-000000000000Frente"));
    EXPECT_EQ(TSystemObjectData::GetSortingIdent(soCamera, Duid("ABCDEF00-0000-0000-0000-00000000000A"),
                                                 QStringLiteral("ignored")),
              QStringLiteral("CAMERAabcdef00-0000-0000-0000-00000000000a"));

    TSystemObjectDataList list;
    list.Add(Object(soCamera, "00000002-0000-0000-0000-000000000000", "cam 2"));
    list.Add(Object(soAlertContact, "00000009-0000-0000-0000-000000000000", "contact"));
    list.Add(Object(soCamera, "", "b unnamed"));
    list.Add(Object(soCamera, "00000001-0000-0000-0000-000000000000", "cam 1"));
    list.Add(Object(soCamera, "", "A unnamed"));
    EXPECT_EQ(Names(list), (QStringList{"cam 2", "contact", "b unnamed", "cam 1", "A unnamed"}));
    // Switching to sorted reorders items already present. "contact" comes first despite its higher
    // identifier, since the key ALERT_CONTACT precedes CAMERA. The cameras without an identifier
    // follow, by name, and then 00000001 before 00000002.
    list.SetSorted(true);
    EXPECT_EQ(Names(list), (QStringList{"contact", "A unnamed", "b unnamed", "cam 1", "cam 2"}));
}

TEST(SystemObjects, ListKeepsItsGroupDictionaryInStep) {
    TSystemObjectDataList list;
    EXPECT_EQ(list.Add(Object(soCameraGroup, kGroupA, "Pátio")), 0);
    // This camera carries the identifier that the next group uses. Only group items enter the
    // dictionary, so the group is still accepted and the count of groups is 2 for three items.
    EXPECT_EQ(list.Add(Object(soCamera, kGroupB, "not a group", kGroupA)), 1);
    EXPECT_EQ(list.Add(Object(soCameraGroup, kGroupB, "Portaria", kGroupA)), 2);
    ASSERT_EQ(list.Groups().Count(), 2);
    TSystemObjectGroupData group;
    ASSERT_TRUE(list.Groups().TryGetValue(Duid(kGroupB), group));
    EXPECT_EQ(group,
              TSystemObjectGroupData::Create(Duid(kGroupB), QStringLiteral("Portaria"), Duid(kGroupA)));

    // A second group of the same identifier is refused and changes nothing.
    EXPECT_EQ(list.Add(Object(soCameraGroup, kGroupA, "again")), -1);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Groups().Count(), 2);

    // -1 and `Count()` are the nearest invalid indexes on each side; neither may remove anything.
    list.Delete(-1);
    list.Delete(list.Count());
    EXPECT_EQ(list.Count(), 3);
    // Item 0 is the group "Pátio", so its dictionary entry has to go with it. The camera and
    // "Portaria" remain, both with the identifier of group B.
    list.Delete(0);
    EXPECT_FALSE(list.Groups().ContainsKey(Duid(kGroupA)));
    EXPECT_EQ(list.Count(), 2);

    // Assigning into a sorted list keeps it sorted and rebuilds the dictionary.
    TSystemObjectDataList sorted;
    sorted.SetSorted(true);
    // The earlier group must vanish from the dictionary too: a count of 1 afterwards shows that
    // `Assign` replaces the entries and does not merge them.
    sorted.Add(Object(soCameraGroup, kGroupA, "stale"));
    sorted.Assign(&list);
    EXPECT_TRUE(sorted.Sorted());
    ASSERT_EQ(sorted.Count(), 2);
    EXPECT_LE(sorted.Compare(sorted.GetItem(0), sorted.GetItem(1)), 0);
    EXPECT_EQ(sorted.Groups().Count(), 1);
    EXPECT_TRUE(sorted.Groups().ContainsKey(Duid(kGroupB)));

    // After a round trip the dictionary is filled again from the loaded items.
    TSystemObjectDataList back;
    ASSERT_TRUE(back.Deserialize(list.Serialize()));
    EXPECT_EQ(Names(back), Names(list));
    EXPECT_EQ(back.Groups().Count(), 1);
}

TEST(SystemObjects, LoadingADuplicateGroupFailsWithoutRaising) {
    // The blob is put together by hand because `Add` would refuse the second group, so no list
    // could serialise this content. "CO" is the number of records that follow.
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("CO"), 3);
    params.CreateBytesParam(QStringLiteral("REC0"), Object(soCameraGroup, kGroupA, "first").Serialize());
    params.CreateBytesParam(QStringLiteral("REC1"), Object(soCameraGroup, kGroupA, "second").Serialize());
    params.CreateBytesParam(QStringLiteral("REC2"), Object(soCamera, kGroupB, "camera", kGroupA).Serialize());
    TSystemObjectDataList list;
    // The refused record makes the result false but does not end the load: the camera in "REC2"
    // still arrives. A caller that sees false may therefore hold a partly filled list.
    EXPECT_FALSE(list.Deserialize(params.Serialize()));
    EXPECT_EQ(Names(list), (QStringList{"first", "camera"}));
    EXPECT_EQ(list.Groups().Count(), 1);
}

TEST(SystemObjects, GroupAndReferenceRecordsTravelByFieldNames) {
    const auto group = TSystemObjectGroupData::Create(Duid(kGroupA), QStringLiteral("Pátio"), Duid(kGroupB));
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(group.Serialize()));
    EXPECT_EQ(params.ReadStringParam(u"DUID", rmStrict, {}), QString::fromLatin1(kGroupA));
    EXPECT_EQ(params.ReadStringParam(u"Parent", rmStrict, {}), QString::fromLatin1(kGroupB));
    TSystemObjectGroupDataList groups;
    groups.Add(group);
    TSystemObjectGroupDataList groupsBack;
    ASSERT_TRUE(groupsBack.Deserialize(groups.Serialize()));
    EXPECT_EQ(groupsBack.GetItem(0), group);

    // Every field is optional; a malformed identifier reads as all zero.
    TCommParams partial;
    partial.CreateStringParam(QStringLiteral("DUID"), QStringLiteral("not an identifier"));
    // Starting from a filled record proves that the malformed text overwrites the identifier with
    // zero; a new record would be zero anyway.
    TSystemObjectGroupData read = group;
    EXPECT_TRUE(read.Deserialize(partial.Serialize()));
    EXPECT_EQ(read.DUID, TDUID());

    const TSystemObjectID id{Duid(kGroupA), QStringLiteral("Câmera 1")};
    TSystemObjectID idBack;
    ASSERT_TRUE(idBack.Deserialize(id.Serialize()));
    EXPECT_EQ(idBack, id);
}

TEST(SystemObjects, FixedGroupIdentifiersAreSetAtInitialisation) {
    // Called directly, so the test does not depend on the library initialisation list having run.
    InitFixedSystemObjectGroupDUIDs();
    EXPECT_EQ(FixedSystemObjectGroupDUID0.ToString(), QStringLiteral("0B13C700-0000-0000-0000-F17735000000"));
    EXPECT_EQ(FixedSystemObjectGroupDUID1.ToString(), QStringLiteral("0B13C700-0000-0000-0000-F17735000001"));
}
