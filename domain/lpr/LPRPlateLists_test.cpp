/*
 * Pins the byte forms of plate lists, category groups, registered plates and bulk imports, and
 * what their readers keep or reset. `List` and `Group` build the sample records; tests serialize
 * them, compare the layout, read them back, and then repeat the read with parameters removed
 * through `BlobWithout`. Objects that are already filled serve as targets where the point is
 * whether old values survive.
 */
#include "domain/lpr/LPRPlateLists.h"

#include "domain/base/TestParams.h"
#include "foundation/params/CommParams.h"

#include <gtest/gtest.h>

namespace {

// The colour 255 differs from the default 65280, so a colour that was not read would show. Both
// string arrays are filled, which lets the tests see whether "LP" and "MA" travelled.
TLPRListData List() {
    TLPRListData list;
    list.Name = QStringLiteral("bloqueados");
    list.Description = QStringLiteral("Veículos bloqueados");
    list.Color = 255;
    list.LicensePlates.Items = {QStringLiteral("ABC1D23"), QStringLiteral("XYZ9876")};
    list.Masks.Items = {QStringLiteral("AB*")};
    return list;
}

// The first category has its own extraction settings and the second the cleared ones, so a round
// trip covers both.
TLPRPlateCategoryGroupData Group() {
    TLPRPlateCategoryGroupData group;
    group.Name = QStringLiteral("Frota");
    group.Description = QStringLiteral("Veículos da frota");
    group.Categories = {{QStringLiteral("T"), QStringLiteral("Táxi"), {true, 4, 2}},
                        {QStringLiteral("P"), QStringLiteral("Particular"), {}}};
    return group;
}

} // namespace

TEST(LPRPlateLists, ListWritesPlatesAndMasksOnlyWhenAllIsAsked) {
    const TLPRListData list = List();
    EXPECT_EQ(BlobLayout(list.Serialize(false)), QStringList({"NA:8", "DE:8", "CR:1"}));
    EXPECT_EQ(BlobLayout(list.Serialize(true)), QStringList({"NA:8", "DE:8", "CR:1", "LP:9", "MA:9"}));

    // The target already holds two plates and a mask. Their counts of 0 after the read prove that
    // old entries are dropped, not merely that none arrived.
    TLPRListData summary = List();
    ASSERT_TRUE(summary.Deserialize(list.Serialize(false)));
    EXPECT_EQ(summary.Name, list.Name);
    EXPECT_EQ(summary.Color, 255);
    EXPECT_EQ(summary.LicensePlates.Count(), 0);
    EXPECT_EQ(summary.Masks.Count(), 0);
    TLPRListData whole;
    ASSERT_TRUE(whole.Deserialize(list.Serialize(true)));
    EXPECT_EQ(whole, list);
    TLPRListData withoutColour;
    EXPECT_FALSE(withoutColour.Deserialize(BlobWithout(list.Serialize(true), {"CR"})));
    // The name was read before the missing "CR" made the load fail, so it is kept.
    EXPECT_EQ(withoutColour.Name, list.Name);
    EXPECT_EQ(TLPRListData().Color, 65280);

    TLPRListDataList lists;
    lists.Add(list);
    lists.Add(TLPRListData());
    // Also leaves `All` false in `lists`, which is why the flag is set by hand before the last
    // check.
    const QByteArray blob = lists.Serialize(false);
    TCommParams params;
    params.Deserialize(blob);
    // The flag has to reach the items, so the layout is checked on the first record, not on the
    // outer list.
    EXPECT_EQ(BlobLayout(params.ReadBytesParam(u"REC0", rmStrict, {})),
              QStringList({"NA:8", "DE:8", "CR:1"}));
    TLPRListDataList back;
    ASSERT_TRUE(back.Deserialize(blob));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.GetItem(0).Name, list.Name);
    EXPECT_EQ(back.GetItem(0).LicensePlates.Count(), 0);
    lists.All = true;
    // Setting the member directly has to give the same bytes as passing the argument.
    EXPECT_EQ(lists.Serialize(), lists.Serialize(true));
}

TEST(LPRPlateLists, CategoryGroupTravelsWithCountedCategoriesAndPrefixedSettings) {
    const TLPRPlateCategoryGroupData group = Group();
    const QByteArray blob = group.Serialize();
    EXPECT_EQ(BlobLayout(blob),
              QStringList({"Name:8", "Description:8", "CategoryCount:1", "Category0:9", "Category1:9"}));
    TCommParams params;
    params.Deserialize(blob);
    // The blob of the first category, "T". It is the base for both damaged categories below.
    const QByteArray category = params.ReadBytesParam(u"Category0", rmStrict, {});
    EXPECT_EQ(BlobLayout(category),
              QStringList({"ID:8", "Value:8", "AdvancedActivatePlateCodeExtraction:6",
                           "AdvancedPlateCodeStartPos:1", "AdvancedPlateCodeCharCount:1"}));
    TLPRPlateCategoryGroupData back;
    ASSERT_TRUE(back.Deserialize(blob));
    EXPECT_EQ(back, group);

    // A category without "ID" stays as it was; one without its advanced settings reads them as
    // cleared; a forged count makes no more categories than the blob holds.
    TCommParams broken;
    broken.CreateStringParam(QStringLiteral("Name"), group.Name);
    broken.CreateStringParam(QStringLiteral("Description"), group.Description);
    // The blob holds five parameters in total, two of them categories.
    broken.CreateIntegerParam(QStringLiteral("CategoryCount"), 1000000);
    broken.CreateBytesParam(QStringLiteral("Category0"), BlobWithout(category, {"ID"}));
    broken.CreateBytesParam(
        QStringLiteral("Category1"),
        BlobWithout(category, {"AdvancedActivatePlateCodeExtraction", "AdvancedPlateCodeStartPos",
                               "AdvancedPlateCodeCharCount"}));
    // Filled beforehand with "T" and "P", so it can be seen which entries stay and which are
    // overwritten.
    TLPRPlateCategoryGroupData read = Group();
    // Unlike both the sent settings {true, 4, 2} and the cleared {false, 1, 1}, so keeping the old
    // values could not pass for clearing them.
    read.Categories[1].Advanced = {true, 9, 9};
    ASSERT_TRUE(read.Deserialize(broken.Serialize()));
    // The size is bounded, not fixed: at least the two categories sent, at most the five
    // parameters present. The exact cap is left to `CappedCount`.
    ASSERT_LE(read.Categories.size(), broken.Count());
    ASSERT_GE(read.Categories.size(), 2);
    EXPECT_EQ(read.Categories[0], group.Categories[0]);
    // Was "P"; both sent categories derive from the first one, so "T" shows that this entry was
    // really read.
    EXPECT_EQ(read.Categories[1].ID, QStringLiteral("T"));
    EXPECT_EQ(read.Categories[1].Advanced, TLPRPlateCategoryAdvanced({false, 1, 1}));

    TLPRPlateCategoryGroupData unnamed;
    EXPECT_FALSE(unnamed.Deserialize(BlobWithout(blob, {"Description"})));
    EXPECT_FALSE(unnamed.Deserialize(QByteArray("no blob")));
}

TEST(LPRPlateLists, RegisteredPlatesNeedTheirDatesAndImportsTheirLists) {
    TLPRPlateData plate{QStringLiteral("ABC1D23"),
                        QStringLiteral("Ana"),
                        QStringLiteral("visitante"),
                        true,
                        46000.0,
                        46030.5};
    const QByteArray blob = plate.Serialize();
    // The record's field form writes a boolean as a String (8), while the category settings above
    // use a Boolean parameter (6). The dates are Doubles (4).
    EXPECT_EQ(BlobLayout(blob), QStringList({"LicensePlate:8", "Owner:8", "Remarks:8", "ActivateExpiration:8",
                                             "ExpirationStartDate:4", "ExpirationEndDate:4"}));
    TLPRPlateData back;
    ASSERT_TRUE(back.Deserialize(blob));
    EXPECT_EQ(back, plate);
    // Each date is required even though the plate could have its expiration switched off.
    EXPECT_FALSE(TLPRPlateData().Deserialize(BlobWithout(blob, {"ExpirationEndDate"})));

    TLPRPlateImportFromFileData item{plate, {}};
    item.Lists.Items = {QStringLiteral("bloqueados")};
    const QByteArray itemBlob = item.Serialize();
    EXPECT_EQ(BlobLayout(itemBlob), QStringList({"PlateData:9", "Lists:9"}));
    // Both parts of an import are required: leaving out either one fails the read, as do bytes
    // that are no blob.
    const struct {
        const char* what;
        QByteArray blob;
        bool ok;
    } cases[] = {
        {"whole", itemBlob, true},
        {"without lists", BlobWithout(itemBlob, {"Lists"}), false},
        {"without its plate", BlobWithout(itemBlob, {"PlateData"}), false},
        {"no blob", QByteArray("no blob"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new target for each case, so nothing read in an earlier row can carry over.
        TLPRPlateImportFromFileData read;
        EXPECT_EQ(read.Deserialize(c.blob), c.ok);
        // Contents are compared only after success, because a failed read may leave a partly
        // filled record: without "Lists" the plate has already been read.
        if (c.ok) {
            EXPECT_EQ(read, item);
        }
    }
}
