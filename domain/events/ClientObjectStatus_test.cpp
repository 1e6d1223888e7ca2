/*
 * Pins the status ordinals and the byte form of the status list, then the result of loading
 * damaged lists. The travel test opens the compressed payload by hand before it loads it through
 * the command, so an error made alike in saving and loading would still show.
 */
#include "domain/events/ClientObjectStatus.h"

#include "foundation/params/CommParams.h"
#include "foundation/util/GeneralFunctions.h"

#include <gtest/gtest.h>
#include <optional>

// The ordinals are stored and sent as numbers, so inserting or moving a value would change the
// meaning of existing data. The names stand in ordinal order: `ccsOutOfOrder` at index 4 must be
// the name of 4.
TEST(ClientObjectStatus, StatusTypesKeepTheirOrdinals) {
    const char* const names[] = {
        "ccsNone",       "ccsDisabled",           "ccsWorkingNotRecording", "ccsWorkingRecording",
        "ccsOutOfOrder", "ccsMotionNotRecording", "ccsMotionRecording"};
    const TEnumInfo& info = KestrovaEnumInfo(static_cast<const TClientObjectStatusType*>(nullptr));
    // Has to stop the test on a mismatch, since the loop below indexes `names` up to `info.Count`.
    ASSERT_EQ(info.Count, int(std::size(names)));
    for (int i = 0; i < info.Count; ++i)
        EXPECT_EQ(info.NameOf(i), QLatin1String(names[i])) << i;
    static_assert(sizeof(TClientObjectStatusType) == 1);
}

TEST(ClientObjectStatus, ListTravelsCompressedWithTypesByName) {
    TCommCommandClientObjectStatusData data;
    data.List.Add(TClientObjectStatus::SetData(soCamera, QStringLiteral("Portaria"), ccsWorkingRecording));
    data.List.Add(TClientObjectStatus::SetData(soCamera, QStringLiteral("Pátio"), ccsOutOfOrder));
    TCommParams params;
    ASSERT_TRUE(data.SaveParams(params));
    ASSERT_EQ(params.Count(), 1);
    TCommParams list;
    ASSERT_TRUE(list.Deserialize(DecompressBytes(params.ReadBytesParam(u"List", rmStrict, {}))));
    // "CO" and one "REC" blob for each of the two statuses make three.
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.ReadIntegerParam(u"CO", rmStrict, -1), 2);
    for (int i = 0; i < 2; ++i) {
        TCommParams item;
        ASSERT_TRUE(item.Deserialize(list.ReadBytesParam(QStringLiteral("REC%1").arg(i), rmStrict, {})));
        ASSERT_EQ(item.Count(), 3);
        EXPECT_EQ(item.ReadStringParam(u"ObjectType", rmStrict, {}), QStringLiteral("soCamera"));
        // The type travels as a name but the status as its ordinal: `ccsWorkingRecording` is 3 and
        // `ccsOutOfOrder` is 4.
        EXPECT_EQ(item.ReadIntegerParam(u"ObjectStatus", rmStrict, -1), i == 0 ? 3 : 4);
    }
    TCommCommandClientObjectStatusData back;
    ASSERT_TRUE(back.LoadParams(params));
    ASSERT_EQ(back.List.Count(), 2);
    EXPECT_EQ(back.List.GetItem(1), data.List.GetItem(1));
}

TEST(ClientObjectStatus, AListThatIsMissingOrDoesNotInflateFailsTheLoad) {
    // An item with only its type: it is a readable blob, yet it fails because "ObjectStatus" is
    // required.
    TCommParams withoutStatus;
    withoutStatus.CreateStringParam(QStringLiteral("ObjectType"), QStringLiteral("soCamera"));
    TCommParams brokenList;
    brokenList.CreateIntegerParam(QStringLiteral("CO"), 1);
    brokenList.CreateBytesParam(QStringLiteral("REC0"), withoutStatus.Serialize());
    TCommParams empty;
    empty.CreateIntegerParam(QStringLiteral("CO"), 0);
    const struct {
        const char* what;
        // No value leaves "List" out of the parameters altogether, which is a different case from
        // a "List" that is there but cannot be inflated.
        std::optional<QByteArray> list;
        bool ok;
        int count; // the old item never stays; an item that fails stays as its read left it
    } cases[] = {
        {"missing", std::nullopt, false, 0},
        {"not zlib", QByteArray("plain bytes"), false, 0},
        {"an item without its status", CompressBytes(brokenList.Serialize()), false, 1},
        {"an empty list", CompressBytes(empty.Serialize()), true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TCommParams params;
        if (c.list)
            params.CreateBytesParam(QStringLiteral("List"), *c.list);
        TCommCommandClientObjectStatusData data;
        // The list is filled beforehand, so the cases that expect a count of 0 show that the load
        // drops old items even when it fails.
        data.List.Add(TClientObjectStatus::SetData(soCamera, QStringLiteral("old"), ccsDisabled));
        EXPECT_EQ(data.LoadParams(params), c.ok);
        ASSERT_EQ(data.List.Count(), c.count);
        if (c.count == 1) {
            EXPECT_EQ(data.List.GetItem(0).ObjectType, soCamera);
        }
    }
}
