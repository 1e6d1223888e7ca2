/*
 * Tests how audio output devices and device groups are stored, looked up and sent as commands. A
 * device list serializes to bytes, a group carries those bytes in its Devices field, and a group
 * list is compressed before it goes into a command's parameters. The tests build up in that order:
 * single device, device list, group list, then commands sent through frames and read back. Both
 * lists keep their items sorted by name without regard to case, so the expected indexes below
 * follow sorted order, not the order of adding.
 */
#include "media/codecs/AudioOutputDeviceGroups.h"

#include "foundation/params/CommParams.h"
#include "foundation/params/TestCommandFrames.h"
#include "foundation/util/DeflatedZerosTestSupport.h"
#include "foundation/util/GeneralFunctions.h"

#include <gtest/gtest.h>

namespace {

// Devices are added through a real list rather than written as bytes, so the blob in the group has
// the list's own sorted order, whatever order the caller gives.
TAudioOutputDeviceGroupData Group(const QString& Name, const QString& Description,
                                  std::initializer_list<TAudioOutputDeviceID> Devices) {
    TAudioOutputDeviceIDList list;
    for (const TAudioOutputDeviceID& device : Devices)
        list.Add(device);
    return {Name, Description, list.Serialize()};
}

QStringList Names(const TAudioOutputDeviceGroupDataList& List) {
    QStringList names;
    for (const TAudioOutputDeviceGroupData& group : List)
        names << group.Name;
    return names;
}

} // namespace

TEST(AudioOutputDeviceIDTest, RoundTripsAndReadsMissingTextsAsEmpty) {
    TAudioOutputDeviceID sent =
        TAudioOutputDeviceID::SetData(QStringLiteral("Lobby speaker"), QStringLiteral("srv-02"));
    // Starts with other texts in both fields, so equality with the sent device shows that reading
    // replaced both of them.
    TAudioOutputDeviceID read = TAudioOutputDeviceID::SetData(QStringLiteral("old"), QStringLiteral("old"));
    ASSERT_TRUE(read.Deserialize(sent.Serialize()));
    EXPECT_EQ(read, sent);

    // `read` still holds "srv-02" from the step above. A parameter set without a server must clear
    // that text, not leave it in place.
    TCommParams onlyName;
    onlyName.CreateStringParam(QStringLiteral("Name"), QStringLiteral("Gate"));
    ASSERT_TRUE(read.Deserialize(onlyName.Serialize()));
    EXPECT_EQ(read, TAudioOutputDeviceID::SetData(QStringLiteral("Gate"), {}));

    // A failed read also resets the device: the "Gate" from the previous step must be gone, so a
    // caller never sees stale texts after false.
    EXPECT_FALSE(read.Deserialize(QByteArray("not a blob")));
    EXPECT_EQ(read, TAudioOutputDeviceID{});
}

TEST(AudioOutputDeviceIDListTest, IndexOfFindsNameWithoutCaseAndServerExactly) {
    struct Case {
        const char* what;
        QString name;
        QString server;
        int expected; // index into the sorted list below, -1 for none
    };
    // Added out of order and in mixed case. A case-sensitive sort would put "hall" last, after
    // "Zone"; finding "Zone" at index 3 shows that case is ignored.
    TAudioOutputDeviceIDList list;
    list.Add(TAudioOutputDeviceID::SetData(QStringLiteral("Zone"), QStringLiteral("C")));
    list.Add(TAudioOutputDeviceID::SetData(QStringLiteral("hall"), QStringLiteral("A")));
    list.Add(TAudioOutputDeviceID::SetData(QStringLiteral("Atrium"), QStringLiteral("A")));
    list.Add(TAudioOutputDeviceID::SetData(QStringLiteral("Hall"), QStringLiteral("B")));
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.GetItem(0).Name, QStringLiteral("Atrium"));
    EXPECT_EQ(list.GetItem(3).Name, QStringLiteral("Zone"));
    // The two halls compare equal by name, so the test does not fix which comes first. They take
    // indexes 1 and 2, whose sum is 3, hence the other one is 3 minus this one: if A is at 2, B is
    // at 1.
    const int hallA = list.GetItem(1).ServerID == QStringLiteral("A") ? 1 : 2;
    const int hallB = 3 - hallA;

    // The name alone is not enough to find a device: "HALL" matches two neighbours, and the lookup
    // must reach the right one by its server, wherever it stands in that run. Server "b" matches
    // neither, since servers compare with case.
    const Case cases[] = {
        {"same name in other case on another server", QStringLiteral("HALL"), QStringLiteral("B"), hallB},
        {"first of the run", QStringLiteral("hall"), QStringLiteral("A"), hallA},
        {"server differs only in case", QStringLiteral("Hall"), QStringLiteral("b"), -1},
        {"name absent", QStringLiteral("Roof"), QStringLiteral("A"), -1},
        {"last item", QStringLiteral("zone"), QStringLiteral("C"), 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.IndexOf(c.name, c.server), c.expected) << c.what;
    EXPECT_EQ(TAudioOutputDeviceIDList().IndexOf(QStringLiteral("Hall"), QStringLiteral("A")), -1);
}

TEST(AudioOutputDeviceGroupDataListTest, KeepsOneGroupPerNameInOrder) {
    TAudioOutputDeviceGroupDataList list;
    list.Add(Group(QStringLiteral("Parking"), QStringLiteral("first"), {}));
    list.Add(Group(QStringLiteral("entrance"), {}, {}));
    // The same name in other case replaces the stored group instead of adding a second one. The
    // new spelling and description win, and the returned index is 1 because "entrance" sorts
    // before it.
    EXPECT_EQ(list.Add(Group(QStringLiteral("PARKING"), QStringLiteral("second"), {})), 1);
    EXPECT_EQ(Names(list), (QStringList{QStringLiteral("entrance"), QStringLiteral("PARKING")}));
    EXPECT_EQ(list.GetItem(1).Description, QStringLiteral("second"));
    EXPECT_EQ(list.IndexOf(QStringLiteral("Entrance")), 0);
    EXPECT_EQ(list.IndexOf(QStringLiteral("Office")), -1);
}

class AudioOutputDeviceGroupCommandsTest : public CommandRegistry {};

TEST_F(AudioOutputDeviceGroupCommandsTest, GroupCommandsRoundTripThroughFrames) {
    const TAudioOutputDeviceGroupData group =
        Group(QStringLiteral("Entrance"), QStringLiteral("Doors and lobby"),
              {TAudioOutputDeviceID::SetData(QStringLiteral("Lobby"), QStringLiteral("srv-1")),
               TAudioOutputDeviceID::SetData(QStringLiteral("Door"), QStringLiteral("srv-2"))});

    // The group is compared after a full trip through frames, including its device bytes, which
    // the command carries without interpreting them.
    TCommCommandAudioOutputDeviceGroup answer;
    answer.Data = group;
    auto receivedAnswer = RoundTrip(answer);
    ASSERT_TRUE(receivedAnswer.Object);
    EXPECT_TRUE(receivedAnswer.Loaded);
    EXPECT_EQ(receivedAnswer.Object->Data, group);
    // The answer carries the group only.
    EXPECT_EQ(answer.GetParams().Count(), 1);

    // Unpacks the inner list from the received bytes. "Lobby" was added first, but "Door" sorts
    // before it and so is found at 0.
    TAudioOutputDeviceIDList devices;
    ASSERT_TRUE(devices.Deserialize(receivedAnswer.Object->Data.Devices));
    ASSERT_EQ(devices.Count(), 2);
    EXPECT_EQ(devices.IndexOf(QStringLiteral("door"), QStringLiteral("srv-2")), 0);

    TCommCommandSetAudioOutputDeviceGroup set;
    set.Data = group;
    auto receivedSet = RoundTrip(set);
    ASSERT_TRUE(receivedSet.Object);
    EXPECT_TRUE(receivedSet.Loaded);
    EXPECT_EQ(receivedSet.Object->Data, group);

    TCommCommandGetAudioOutputDeviceGroup get;
    get.Name = QStringLiteral("Entrance");
    auto receivedGet = RoundTrip(get);
    ASSERT_TRUE(receivedGet.Object);
    EXPECT_EQ(receivedGet.Object->Name, QStringLiteral("Entrance"));

    TCommCommandDelAudioOutputDeviceGroup del;
    del.Name = QStringLiteral("Parking");
    auto receivedDel = RoundTrip(del);
    ASSERT_TRUE(receivedDel.Object);
    EXPECT_EQ(receivedDel.Object->Name, QStringLiteral("Parking"));

    // This request has no field set here, so there is only the object and its successful load to
    // check.
    TCommCommandGetAudioOutputDeviceGroupDataList getList;
    auto receivedGetList = RoundTrip(getList);
    EXPECT_TRUE(receivedGetList.Object);
    EXPECT_TRUE(receivedGetList.Loaded);
}

TEST_F(AudioOutputDeviceGroupCommandsTest, GroupListRoundTripsCompressed) {
    TCommCommandAudioOutputDeviceGroupDataList sent;
    sent.List.Add(Group(QStringLiteral("Parking"), QStringLiteral("Level -1"),
                        {TAudioOutputDeviceID::SetData(QStringLiteral("P1"), QStringLiteral("s"))}));
    sent.List.Add(Group(QStringLiteral("Entrance"), {}, {}));
    // Looks at the raw parameter before any receiving: inflating it must give the plain serialized
    // list. The round trip alone would also pass if both sides skipped compression.
    const QByteArray compressed = sent.GetParams().ReadBytesParam(u"List", rmStrict, {});
    EXPECT_EQ(DecompressBytes(compressed), sent.List.Serialize());

    auto received = RoundTrip(sent);
    ASSERT_TRUE(received.Object);
    EXPECT_TRUE(received.Loaded);
    EXPECT_EQ(Names(received.Object->List),
              (QStringList{QStringLiteral("Entrance"), QStringLiteral("Parking")}));
    // Index 1 is "Parking" on both sides, the group with a description and a device, so this goes
    // beyond the names compared above.
    EXPECT_EQ(received.Object->List.GetItem(1), sent.List.GetItem(1));
}

TEST_F(AudioOutputDeviceGroupCommandsTest, GroupListLoadRefusesWhatDoesNotInflate) {
    TCommCommandAudioOutputDeviceGroupDataList good;
    good.List.Add(Group(QStringLiteral("Parking"), {}, {}));
    const QByteArray goodList = CompressBytes(good.List.Serialize());
    // Zeros one byte past the shared cap compress to about 64 KiB.
    const QByteArray oversized = DeflatedZeros(kMaxInflatedSize + 1);
    ASSERT_FALSE(oversized.isEmpty());
    // The input itself stays under 1 MiB, so the case is about what it inflates to, not about a
    // large message.
    ASSERT_LT(oversized.size(), 1024 * 1024);

    struct Case {
        const char* what;
        QByteArray list;
        // False leaves the parameter out altogether, which differs from sending bytes that cannot
        // be inflated: the former loads as an empty list, the latter is refused.
        bool present;
        bool loaded;
        int count;
    };
    const Case cases[] = {
        {"missing list is empty", {}, false, true, 0},
        {"compressed list", goodList, true, true, 1},
        {"not a zlib stream", QByteArray("plain bytes"), true, false, 0},
        {"inflates past the cap", oversized, true, false, 0},
    };
    for (const Case& c : cases) {
        TCommParams params;
        if (c.present)
            params.CreateBytesParam(QStringLiteral("List"), c.list);
        auto received = ReceiveParams<TCommCommandAudioOutputDeviceGroupDataList>(
            QStringLiteral("TCommCommandAudioOutputDeviceGroupDataList"), params);
        EXPECT_EQ(received.Loaded, c.loaded) << c.what;
        // A refused load still yields an object, with an empty list; only `Loaded` tells it apart
        // from a list that was really empty.
        ASSERT_TRUE(received.Object) << c.what;
        EXPECT_EQ(received.Object->List.Count(), c.count) << c.what;
    }
}
