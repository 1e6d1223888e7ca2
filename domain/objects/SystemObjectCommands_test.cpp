/*
 * Checks the wire form of the system object commands and how they load damaged frames. Most tests
 * save a command, read single parameters back by name to pin the form, then load the frame into a
 * second command and compare. Tables of hand-built frames cover wrong counts, short identifiers
 * and unreadable payloads. The registration test empties the shared command registry before and
 * after itself; the others construct their commands directly and do not need it.
 */
#include "domain/objects/SystemObjectCommands.h"

#include "foundation/params/CommParams.h"
#include "foundation/util/GeneralFunctions.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// Differs from the identifier of a fresh command, so one that was never loaded fails the
// comparison.
const TDUID kRequest = TDUID::CreateNew(QStringLiteral("12345678-9ABC-DEF0-1234-56789ABCDEF0"));

// Makes an object of the camera group type, the type for which TSystemObjectDataList also keeps a
// dictionary entry and refuses a repeated identifier.
TSystemObjectData Group(const char* duid, const char* name) {
    return TSystemObjectData{
        soCameraGroup, TDUID::CreateNew(QString::fromLatin1(duid)), QString::fromLatin1(name), {}, {}, {}};
}

} // namespace

TEST(SystemObjectCommands, RegisterInTheirFixedOrder) {
    const char* const order[] = {
        "TCommCommandGetSystemObjects",
        "TCommCommandSystemObjects",
        "TCommCommandGetSystemObject",
        "TCommCommandSystemObject",
        "TCommCommandSetSystemObjects",
        "TCommCommandDelSystemObjects",
        "TCommCommandSystemObjectRegistrationResult",
        "TCommCommandGetSystemObjectGroups",
        "TCommCommandSystemObjectGroups",
        "TCommCommandGetSystemObjectGroup",
        "TCommCommandSystemObjectGroup",
        "TCommCommandSetSystemObjectGroups",
        "TCommCommandDelSystemObjectGroup",
        "TCommCommandSystemObjectGroupOK",
        "TCommCommandSetSystemObjectUpdateMonitor",
        "TCommCommandSystemObjectUpdateNotification",
    };
    const auto& classes = SystemObjectCommandClasses();
    // Asserted rather than expected, because the loop below indexes both arrays by the same
    // counter.
    ASSERT_EQ(classes.size(), std::size(order));
    for (size_t i = 0; i < classes.size(); ++i)
        EXPECT_EQ(CommandName(classes[i]), QString::fromLatin1(order[i])) << i;

    // With the registry emptied first, a name can be found below only through the call that
    // follows, not through a registration made at start-up.
    FreeCommandRegistry();
    RegisterSystemObjectCommands();
    for (const char* name : order) {
        // The frame is empty on purpose: a command is created by its name even when the parameters
        // its load requires are missing.
        TCommParams params;
        const std::unique_ptr<TCommCommand> command =
            CreateCommandFromName(QString::fromLatin1(name), params);
        ASSERT_NE(command, nullptr) << name;
        EXPECT_EQ(command->CommandName(), QString::fromLatin1(name));
    }
    // Leaves no registered commands behind, so a test that looks one up by name has to register it
    // first.
    FreeCommandRegistry();
}

TEST(SystemObjectCommands, ObjectListsTravelCompressedBehindTheirRequest) {
    TCommCommandSystemObject answer;
    answer.RequestID = kRequest;
    answer.RegistrationError = reObjectNotFound;
    answer.Objects.Add(Group("0000000A-0000-0000-0000-000000000001", "Pátio"));
    TCommParams params;
    ASSERT_TRUE(answer.SaveParams(params));
    // The frame holds RequestID, Objects and RegistrationError in that order; the result is
    // written last although loading reads it first.
    ASSERT_EQ(params.Count(), 3);
    EXPECT_EQ(params.Param(2).Name(), QStringLiteral("RegistrationError"));
    // Pins the number 2 for reObjectNotFound, so a reordered enumeration fails here instead of
    // changing the wire form unnoticed.
    EXPECT_EQ(params.ReadIntegerParam(u"RegistrationError", rmStrict, -1), 2);
    TSystemObjectDataList direct;
    // Undoes the two layers by hand, zlib outside and the list's blob inside, so the form is
    // checked without relying on LoadCompressedList.
    ASSERT_TRUE(direct.Deserialize(DecompressBytes(params.ReadBytesParam(u"Objects", rmStrict, {}))));
    EXPECT_EQ(direct.Count(), 1);

    TCommCommandSystemObject back;
    ASSERT_TRUE(back.LoadParams(params));
    EXPECT_EQ(back.RequestID, kRequest);
    EXPECT_EQ(back.RegistrationError, reObjectNotFound);
    ASSERT_EQ(back.Objects.Count(), 1);
    // The frame carries the object but no separate group entry; the dictionary was rebuilt while
    // the items were loaded.
    EXPECT_EQ(back.Objects.Groups().Count(), 1);

    const struct {
        const char* what;
        QByteArray requestID;
        // An empty optional leaves the parameter out of the frame, which is not the same case as a
        // parameter holding bytes that do not inflate.
        std::optional<QByteArray> objects;
        bool result;
        int count;
    } cases[] = {
        {"15-byte request", QByteArray(15, 'r'), std::nullopt, false, 0},
        {"no objects", kRequest.ToBytes(), std::nullopt, true, 0},
        {"payload that does not inflate", kRequest.ToBytes(), QByteArray("not zlib"), true, 0},
        {"two groups of one identifier", kRequest.ToBytes(),
         [] {
             // A list cannot be brought to hold two groups of one identifier, since Add refuses
             // the second. The blob is therefore put together by hand, with "CO" as 2 and the same
             // record as REC0 and REC1. Loading it keeps the first and reports false.
             TSystemObjectDataList twice;
             twice.Add(Group("0000000A-0000-0000-0000-000000000001", "a"));
             TCommParams list;
             list.CreateIntegerParam(QStringLiteral("CO"), 2);
             list.CreateBytesParam(QStringLiteral("REC0"), twice.GetItem(0).Serialize());
             list.CreateBytesParam(QStringLiteral("REC1"), twice.GetItem(0).Serialize());
             return CompressBytes(list.Serialize());
         }(),
         false, 1},
    };
    for (const auto& c : cases) {
        TCommParams frame;
        frame.CreateBytesParam(QStringLiteral("RequestID"), c.requestID);
        if (c.objects)
            frame.CreateBytesParam(QStringLiteral("Objects"), *c.objects);
        TCommCommandSetSystemObjects set;
        // Put in beforehand to show that a load replaces the list: "no objects" expects a count of
        // 0, and a surviving item would make it 1.
        set.Objects.Add(Group("0000000B-0000-0000-0000-000000000001", "stale"));
        EXPECT_EQ(set.LoadParams(frame), c.result) << c.what;
        // The short request is left out of the count check, because that load stops at the
        // identifier and the stale group stays. The repeated group is checked although it fails,
        // as its first item must be there.
        if (c.result || c.count > 0) {
            EXPECT_EQ(set.Objects.Count(), c.count) << c.what;
        }
    }
}

TEST(SystemObjectCommands, TypeListsRequireEveryCountedItem) {
    TCommCommandGetSystemObjects query;
    query.DataType = odExtendedColumns;
    query.QueryType = sqUser;
    query.RequestID = kRequest;
    query.Objects = {soCamera, soMap};
    TCommParams params;
    ASSERT_TRUE(query.SaveParams(params));
    QStringList names;
    for (int i = 0; i < params.Count(); ++i)
        names << params.Param(i).Name();
    // Pins the order in the frame, with the count ahead of RID and QRT and the items last.
    EXPECT_EQ(names, (QStringList{"DTA", "CO", "RID", "QRT", "REC0", "REC1"}));
    TCommCommandGetSystemObjects back;
    ASSERT_TRUE(back.LoadParams(params));
    EXPECT_EQ(back.Objects, query.Objects);
    EXPECT_EQ(back.DataType, odExtendedColumns);
    EXPECT_EQ(back.RequestID, kRequest);

    // Here count is what the frame claims and items is how many "REC" parameters it really holds.
    // The first case has four parameters, so a count of 2 passes the bound and fails on the
    // missing REC1; the forged count fails at the bound itself, and -1 at the sign test.
    const struct {
        const char* what;
        int count;
        int items;
        bool result;
    } cases[] = {
        {"count of 2 with one item", 2, 1, false},
        {"forged count", 2000000000, 1, false},
        {"negative count", -1, 0, false},
        {"no types", 0, 0, true},
    };
    for (const auto& c : cases) {
        TCommParams frame;
        frame.CreateIntegerParam(QStringLiteral("DTA"), 0);
        frame.CreateIntegerParam(QStringLiteral("QRT"), 0);
        frame.CreateIntegerParam(QStringLiteral("CO"), c.count);
        for (int i = 0; i < c.items; ++i)
            frame.CreateIntegerParam(QStringLiteral("REC%1").arg(i), soCamera);
        TCommCommandGetSystemObjects read;
        EXPECT_EQ(read.LoadParams(frame), c.result) << c.what;
        // The same frame serves both commands, since both read their types through one helper and
        // this one does not look at DTA or QRT.
        TCommCommandSetSystemObjectUpdateMonitor monitor;
        EXPECT_EQ(monitor.LoadParams(frame), c.result) << c.what;
    }
    // "CO" and "RID" are absent too, but both are optional, so the missing "DTA" alone makes this
    // load fail.
    TCommParams noDataType;
    noDataType.CreateIntegerParam(QStringLiteral("QRT"), 0);
    EXPECT_FALSE(back.LoadParams(noDataType));
}

TEST(SystemObjectCommands, GroupTypeTravelsAsOrdinalOrAsName) {
    TCommCommandSystemObjectGroupOK ok;
    ok.GroupType = soCameraGroup;
    ok.RegistrationError = reNoRights;
    TCommParams okParams;
    ASSERT_TRUE(ok.SaveParams(okParams));
    // Both numbers are wire values: 22 for soCameraGroup, which is also its position in the type
    // table, and 10 for reNoRights.
    EXPECT_EQ(okParams.ReadIntegerParam(u"GroupType", rmStrict, -1), 22);
    EXPECT_EQ(okParams.ReadIntegerParam(u"RegistrationError", rmStrict, -1), 10);
    TCommCommandSystemObjectGroupOK okBack;
    ASSERT_TRUE(okBack.LoadParams(okParams));
    EXPECT_EQ(okBack.GroupType, soCameraGroup);
    EXPECT_EQ(okBack.RegistrationError, reNoRights);

    TCommCommandGetSystemObjectGroup get;
    get.GroupType = soCameraGroup;
    get.GroupID = kRequest;
    // Field-form commands have no SaveParams of their own, so the test takes the frame from
    // GetParams.
    TCommParams& getParams = get.GetParams();
    EXPECT_EQ(getParams.ReadStringParam(u"GroupType", rmStrict, {}), QStringLiteral("soCameraGroup"));
    EXPECT_EQ(getParams.ReadStringParam(u"GroupID", rmStrict, {}), kRequest.ToString());

    TCommCommandSystemObjectUpdateNotification note;
    note.UpdateType = souDeleted;
    note.ObjectType = soMap;
    TCommCommandSystemObjectUpdateNotification noteBack;
    ASSERT_TRUE(noteBack.LoadParams(note.GetParams()));
    EXPECT_EQ(noteBack.UpdateType, souDeleted);
    EXPECT_EQ(note.GetParams().ReadStringParam(u"UpdateType", rmStrict, {}), QStringLiteral("souDeleted"));

    TCommCommandSystemObjectGroups groups;
    groups.GroupType = soCameraGroup;
    groups.Groups.Add(TSystemObjectGroupData::Create(kRequest, QStringLiteral("Pátio"), {}));
    TCommParams groupParams;
    ASSERT_TRUE(groups.SaveParams(groupParams));
    // Saved as one class and loaded as another: the Set command inherits both methods, and loading
    // does not compare the command's name.
    TCommCommandSetSystemObjectGroups groupsBack;
    ASSERT_TRUE(groupsBack.LoadParams(groupParams));
    ASSERT_EQ(groupsBack.Groups.Count(), 1);
    EXPECT_EQ(groupsBack.Groups.GetItem(0).Name, QStringLiteral("Pátio"));

    TCommCommandSystemObjectGroup one;
    one.Data = groups.Groups.GetItem(0);
    TCommParams oneParams;
    ASSERT_TRUE(one.SaveParams(oneParams));
    TCommCommandSystemObjectGroup oneBack;
    ASSERT_TRUE(oneBack.LoadParams(oneParams));
    EXPECT_EQ(oneBack.Data, one.Data);

    TCommCommandSystemObjectRegistrationResult result;
    result.RequestID = kRequest;
    result.ObjectName = QStringLiteral("Câmera 1");
    TCommParams resultParams;
    ASSERT_TRUE(result.SaveParams(resultParams));
    TCommCommandSystemObjectRegistrationResult resultBack;
    ASSERT_TRUE(resultBack.LoadParams(resultParams));
    EXPECT_EQ(resultBack.ObjectName, result.ObjectName);
    // The registration result alone, without its request, is no answer.
    TCommParams noRequest;
    noRequest.CreateStringParam(QStringLiteral("ObjectName"), QStringLiteral("x"));
    // Name and result are both present, so the missing identifier is the one thing that can fail
    // this load.
    noRequest.CreateIntegerParam(QStringLiteral("RegistrationError"), 0);
    EXPECT_FALSE(resultBack.LoadParams(noRequest));
}

TEST(SystemObjectCommands, SingleObjectQueryCarriesItsReferencesUncompressed) {
    TCommCommandGetSystemObject query;
    query.RequestID = kRequest;
    query.ObjectType = soCamera;
    query.Objects.Add(TSystemObjectID{kRequest, QStringLiteral("Câmera 1")});
    TCommParams params;
    ASSERT_TRUE(query.SaveParams(params));
    TSystemObjectIDList direct;
    // Deserialize gets the parameter as it stands; a zlib layer around the references would make
    // this fail.
    ASSERT_TRUE(direct.Deserialize(params.ReadBytesParam(u"Objects", rmStrict, {})));
    ASSERT_EQ(direct.Count(), 1);
    TCommCommandGetSystemObject back;
    ASSERT_TRUE(back.LoadParams(params));
    EXPECT_EQ(back.ObjectType, soCamera);
    EXPECT_EQ(back.Objects.GetItem(0).ObjectName, QStringLiteral("Câmera 1"));
}
