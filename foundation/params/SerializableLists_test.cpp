/*
 * Checks the stored layout, the round trip and the failure rules of the serializable lists and of
 * the string array. The cases build a parameter set by hand or save a list into one, load it into
 * another instance, and compare counts, names and values. The record and the two small classes
 * serve as items, and a static destructor count lets the object list test prove that each object
 * is deleted once.
 */
#include "foundation/params/SerializableLists.h"
#include "foundation/params/SerializableStringArray.h"

#include <gtest/gtest.h>

namespace {

enum TSnapshotResult { srrOK, srrImageNotFound, srrDecodingError };
KESTROVA_ENUM_NAMES(TSnapshotResult, srrOK, srrImageNotFound, srrDecodingError);

struct TSnapshotResponse {
    QString Camera;
    int32_t Size = 0;
    TSnapshotResult Result = srrOK;
};
// Listing the fields lets the list's default SerializeItem and DeserializeItem handle the record;
// a type without them would save as an empty blob and fail to load.
KESTROVA_RECORD_FIELDS(TSnapshotResponse, KFIELD(Camera), KFIELD(Size), KFIELD(Result));

using TSnapshotResponseList = TSerializableSimpleDataList<TSnapshotResponse>;

QStringList Names(const TCommParams& params) {
    QStringList names;
    for (int i = 0; i < params.Count(); ++i)
        names << params.Param(i).Name();
    return names;
}

// The base of the object items. It overrides SaveParams and LoadParams because those of
// TSerializableObject do nothing and return false. Its destructor also runs for derived objects,
// so each deleted item adds exactly one to destroyed.
class TAction : public TSerializableObject {
    KESTROVA_CLASS(TAction, TSerializableObject)
    ~TAction() override { ++destroyed; }
    bool SaveParams(TCommParams& params) override {
        return TClassSerialization::SaveClassParams(*this, params);
    }
    bool LoadParams(TCommParams& params) override {
        return TClassSerialization::LoadClassParams(*this, params);
    }
    int32_t ID = 0;
    static inline int destroyed = 0;
};
KESTROVA_CLASS_FIELDS(TAction, KFIELD(ID));

// Needs no save or load of its own: the inherited ones go by the object's actual class, so Name is
// covered too.
class TActionAddCamera : public TAction {
    KESTROVA_CLASS(TActionAddCamera, TAction)
    QString Name;
};
KESTROVA_CLASS_FIELDS(TActionAddCamera, KFIELD(Name));

} // namespace

TEST(SerializableLists, RecordListUsesTheCountAndNumberedItems) {
    TSnapshotResponseList list;
    list.Add({QStringLiteral("A"), 1, srrOK});
    list.Add({QStringLiteral("B"), 2, srrDecodingError});
    list.Add({QStringLiteral("C"), 3, srrImageNotFound});
    TCommParams params;
    ASSERT_TRUE(list.SaveParams(params));
    EXPECT_EQ(Names(params), QStringList({"CO", "REC0", "REC1", "REC2"}));
    EXPECT_EQ(params.ReadIntegerParam(u"CO", rmStrict, 0), 3);

    TSnapshotResponseList back;
    ASSERT_TRUE(back.Deserialize(list.Serialize()));
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.GetItem(1).Camera, QStringLiteral("B"));
    EXPECT_EQ(back.GetItem(1).Result, srrDecodingError);
    EXPECT_EQ(back.GetItem(2).Size, 3);
}

// The set holds three parameters, CO, REC0 and REC2, so the cap leaves the count of 3 alone. Round
// 0 reads A, round 1 finds no REC1 and fails, and round 2 gets no data although REC2 is there;
// each of them still adds an item.
TEST(SerializableLists, MissingItemFailsButKeepsTheCount) {
    TSnapshotResponseList list;
    list.Add({QStringLiteral("A"), 1, srrOK});
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("CO"), 3);
    params.CreateBytesParam(QStringLiteral("REC0"), list.SerializeItem(list.GetItem(0)));
    params.CreateBytesParam(QStringLiteral("REC2"), list.SerializeItem(list.GetItem(0)));
    TSnapshotResponseList back;
    EXPECT_FALSE(back.LoadParams(params));
    EXPECT_EQ(back.Count(), 3);
    EXPECT_EQ(back.GetItem(0).Camera, QStringLiteral("A"));
}

TEST(SerializableLists, ForgedCountsAreCappedByTheParametersPresent) {
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("CO"), 2000000000);
    TSnapshotResponseList records;
    EXPECT_FALSE(records.LoadParams(params));
    EXPECT_LE(records.Count(), 1);

    TCommParams arrayParams;
    arrayParams.CreateIntegerParam(QStringLiteral("Count"), 2000000000);
    arrayParams.CreateStringParam(QStringLiteral("Item0"), QStringLiteral("x"));
    TSerializableStringArray array;
    // Two parameters cap the count at 2. Item1 is missing and reads as an empty text, which the
    // array does not treat as a failure, so the result is true.
    EXPECT_TRUE(array.Deserialize(arrayParams.Serialize()));
    EXPECT_LE(array.Count(), 2);
    EXPECT_EQ(array.GetItem(0), QStringLiteral("x"));

    // Bad bytes give an empty list and true; a list of nothing is not an error.
    TSnapshotResponseList empty;
    EXPECT_TRUE(empty.Deserialize(QByteArray("junk")));
    EXPECT_EQ(empty.Count(), 0);
}

TEST(SerializableLists, NamedListsReadTheirDataItemStrictly) {
    TSerializableStringList strings;
    strings.Add(QStringLiteral("b"));
    strings.Add(QStringLiteral("A"));
    strings.SetSorted(true);
    EXPECT_EQ(strings.GetItem(0), QStringLiteral("A"));
    TSerializableStringList back;
    ASSERT_TRUE(back.Deserialize(strings.Serialize()));
    EXPECT_EQ(back.Count(), 2);
    QString value;
    // An empty set has no Data, so the strict read raises and the item counts as unread.
    EXPECT_FALSE(back.DeserializeItem(value, TCommParams().Serialize()));

    TSerializableDateTimeList times;
    // One millisecond as a fraction of a day, the unit of these date-times: half of it compares
    // equal, twice it does not.
    const double ms = 1.0 / 86400000;
    EXPECT_EQ(times.Compare(45000.0, 45000.0 + ms / 2), 0);
    EXPECT_LT(times.Compare(45000.0, 45000.0 + 2 * ms), 0);
    times.Add(45000.5);
    TSerializableDateTimeList timesBack;
    ASSERT_TRUE(timesBack.Deserialize(times.Serialize()));
    EXPECT_EQ(timesBack.GetItem(0), 45000.5);
}

TEST(SerializableLists, ObjectListRecreatesItemsByClassName) {
    // The counter is static and outlives a test, so it starts from zero here.
    TAction::destroyed = 0;
    {
        TSerializableSimpleObjectList<TAction> list(loOwnsObjects);
        auto* add = new TActionAddCamera;
        add->ID = 1;
        add->Name = QStringLiteral("Entrada");
        list.Add(add);
        auto* plain = new TAction;
        plain->ID = 2;
        list.Add(plain);

        TCommParams item;
        ASSERT_TRUE(item.Deserialize(list.SerializeItem(add)));
        EXPECT_EQ(item.ReadStringParam(u"ClassName", rmStrict, {}), QStringLiteral("TActionAddCamera"));
        TCommParams data;
        ASSERT_TRUE(data.Deserialize(item.ReadBytesParam(u"Data", rmStrict, {})));
        // Name precedes ID because the fields of the derived class are saved before those of its
        // parent.
        EXPECT_EQ(Names(data), QStringList({"Name", "ID"}));

        TSerializableSimpleObjectList<TAction> back(loOwnsObjects);
        ASSERT_TRUE(back.Deserialize(list.Serialize()));
        ASSERT_EQ(back.Count(), 2);
        auto* camera = dynamic_cast<TActionAddCamera*>(back.GetItem(0));
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->Name, QStringLiteral("Entrada"));
        EXPECT_EQ(back.GetItem(1)->ID, 2);
        EXPECT_EQ(back.GetItem(1)->ClassName(), QStringLiteral("TAction"));

        // A class name that is no registered TAction stops the load at that item.
        TCommParams bad;
        bad.CreateStringParam(QStringLiteral("ClassName"), QStringLiteral("TSerializableObject"));
        bad.CreateBytesParam(QStringLiteral("Data"), {});
        TCommParams listParams;
        listParams.CreateIntegerParam(QStringLiteral("CO"), 2);
        listParams.CreateBytesParam(QStringLiteral("REC0"), list.SerializeItem(plain));
        listParams.CreateBytesParam(QStringLiteral("REC1"), bad.Serialize());
        // LoadParams clears the list first, which deletes the two objects from the earlier load.
        // REC0 then adds one object, and REC1 ends the load.
        EXPECT_FALSE(back.LoadParams(listParams));
        EXPECT_EQ(back.Count(), 1);
    }
    // Counted after the block, when both lists are gone. The refused class adds nothing, since
    // CreateItem returns before it creates an object.
    EXPECT_EQ(TAction::destroyed, 2 + 2 + 1); // both lists' items and the one left after the failed load
}

TEST(SerializableStringArray, CountItemsAndUniqueAdds) {
    TSerializableStringArray array;
    array.Add(QStringLiteral("Câmera"), unUnique);
    array.Add(QStringLiteral("  câmera "), unUnique);
    array.Add(QStringLiteral("Porta"), unUnique);
    EXPECT_EQ(array.Count(), 2);
    EXPECT_EQ(array.GetItem(5), QString());

    TCommParams params;
    ASSERT_TRUE(params.Deserialize(array.Serialize()));
    EXPECT_EQ(Names(params), QStringList({"Count", "Item0", "Item1"}));

    TSerializableStringArray back;
    back.Add(QStringLiteral("old"), unAllowDuplicates);
    EXPECT_FALSE(back.Deserialize(QByteArray("\x02", 1)));
    EXPECT_EQ(back.Items, QStringList({"old"}));
    ASSERT_TRUE(back.Deserialize(array.Serialize()));
    EXPECT_EQ(back.Items, array.Items);

    QStringList merged{QStringLiteral("a")};
    StringArrayAddArray(merged, {QStringLiteral("A"), QStringLiteral("b")}, unUnique);
    EXPECT_EQ(merged, QStringList({"a", "b"}));
    EXPECT_EQ(StringArraySplit(merged, QStringLiteral("x, y"), u','), 2);
}
