/*
 * Checks the bytes, parameter order and failure behaviour of the screen-style record and its
 * commands. Saved output is compared with hand-built blobs or parameter lists, then loaded back.
 * Damaged copies are loaded into objects preset with marker values such as 99 or "old", so that a
 * marker which survives shows that a failed load never reached that field.
 */
#include "ui/screens/ScreenStyleCommands.h"

#include "domain/base/TestParams.h"
#include "foundation/params/CommParams.h"
#include "foundation/util/GeneralFunctions.h"

#include <gtest/gtest.h>

namespace {

// Ten digits and nine commas make 19 characters, the 13000000 (hexadecimal 13, low byte first) in
// the golden blob below.
const TDadosEstiloMosaico kStyle{7, QStringLiteral("3,1,1,2,1,1,3,4,5,6")};

QByteArray Hex(const char* text) {
    return QByteArray::fromHex(text);
}

} // namespace

TEST(ScreenStyleRecord, TravelsAsIdAndLayoutText) {
    // Version 1, two parameters: Integer "ID" = 7, String "Dados" = the layout text.
    const QByteArray golden = Hex("01 02000000"
                                  "02 4944 01 04000000 07000000"
                                  "05 4461646f73 08 13000000") +
                              QByteArray("3,1,1,2,1,1,3,4,5,6");
    // Comparing with literal bytes catches a format change that a save and load round trip would
    // miss, since both sides would change together.
    EXPECT_EQ(kStyle.Serialize(), golden);
    TDadosEstiloMosaico back;
    ASSERT_TRUE(back.Deserialize(golden));
    EXPECT_EQ(back, kStyle);

    // The two parameters differ in strictness: a missing text is accepted and replaces "old" with
    // an empty string, while a missing or mistyped identifier refuses the blob and leaves both
    // fields as they were.
    const struct {
        const char* what;
        QByteArray blob;
        bool ok;
        TDadosEstiloMosaico read; // starting from {1, "old"}
    } cases[] = {
        {"no layout text", BlobWithout(golden, {"Dados"}), true, {7, QString()}},
        {"no identifier", BlobWithout(golden, {"ID"}), false, {1, QStringLiteral("old")}},
        {"identifier as a text", BlobWithout(golden, {}, {"ID"}), false, {1, QStringLiteral("old")}},
        {"no blob", QByteArray("\x05junk"), false, {1, QStringLiteral("old")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new record for each row keeps the result of one case from hiding a failure in the
        // next.
        TDadosEstiloMosaico style{1, QStringLiteral("old")};
        EXPECT_EQ(style.Deserialize(c.blob), c.ok);
        EXPECT_EQ(style, c.read);
    }
}

TEST(ScreenStyleCommands, ListTravelsCompressedInAdditionOrder) {
    TCommCommandScreenStyleDataList sent;
    sent.List.Add(kStyle);
    // The identifiers go in as 7, 2, 1, so a list that sorted them would put 1 first and fail the
    // check of item 2 below.
    sent.List.Add({2, QStringLiteral("2,1,2,3,4")});
    sent.List.Add({1, QStringLiteral("1,1")});
    TCommParams params;
    ASSERT_TRUE(sent.SaveParams(params));
    // The layout gives each parameter as name and type number; 9 is the Bytes type, 1 the Integer
    // type.
    EXPECT_EQ(BlobLayout(params.Serialize()), QStringList({"List:9"}));

    TCommParams golden;
    golden.CreateIntegerParam(QStringLiteral("CO"), 3);
    golden.CreateBytesParam(QStringLiteral("REC0"), kStyle.Serialize());
    golden.CreateBytesParam(QStringLiteral("REC1"),
                            TDadosEstiloMosaico{2, QStringLiteral("2,1,2,3,4")}.Serialize());
    golden.CreateBytesParam(QStringLiteral("REC2"),
                            TDadosEstiloMosaico{1, QStringLiteral("1,1")}.Serialize());
    // Compared after decompression, because the compressed bytes may differ between zlib builds
    // while the content stays the same.
    EXPECT_EQ(DecompressBytes(params.ReadBytesParam(u"List", rmStrict, {})), golden.Serialize());

    TCommCommandScreenStyleDataList back;
    ASSERT_TRUE(back.LoadParams(params));
    ASSERT_EQ(back.List.Count(), 3);
    EXPECT_EQ(back.List.GetItem(0), kStyle);
    EXPECT_EQ(back.List.GetItem(2).ID, 1);

    // An empty list still sends the compressed blob of "CO" = 0.
    TCommCommandScreenStyleDataList empty;
    TCommParams emptyParams;
    ASSERT_TRUE(empty.SaveParams(emptyParams));
    TCommParams zero;
    zero.CreateIntegerParam(QStringLiteral("CO"), 0);
    EXPECT_EQ(DecompressBytes(emptyParams.ReadBytesParam(u"List", rmStrict, {})), zero.Serialize());
    // The target still holds three styles from the load above, so a count of 0 proves that loading
    // replaces the list instead of appending to it.
    EXPECT_TRUE(back.LoadParams(emptyParams));
    EXPECT_EQ(back.List.Count(), 0);
}

TEST(ScreenStyleCommands, AnswersAndChangesNeedTheirRequiredParameters) {
    TCommCommandScreenStyle answer;
    answer.Data = kStyle;
    // An answer with an error still carries its record: both parameters are written whatever the
    // result is.
    answer.RegistrationError = reObjectNotFound;
    const QByteArray answerBlob = answer.GetParams().Serialize();
    EXPECT_EQ(BlobLayout(answerBlob), QStringList({"Data:9", "RegistrationError:1"}));

    TCommCommandSetScreenStyle set;
    set.OldID = 4;
    set.Data = kStyle;
    const QByteArray setBlob = set.GetParams().Serialize();
    EXPECT_EQ(BlobLayout(setBlob), QStringList({"OldID:1", "Data:9"}));

    // OldID is read first. Without it nothing changes and both markers stay 99; without the record
    // OldID has already become 4 while the style identifier remains 99.
    const struct {
        const char* what;
        QByteArray blob;
        bool ok;
        int oldID;   // the Set command's, from 99
        int styleID; // the record's, from 99
    } setCases[] = {
        {"whole", setBlob, true, 4, 7},
        {"no old identifier", BlobWithout(setBlob, {"OldID"}), false, 99, 99},
        {"no data", BlobWithout(setBlob, {"Data"}), false, 4, 99},
    };
    for (const auto& c : setCases) {
        SCOPED_TRACE(c.what);
        TCommParams params;
        params.Deserialize(c.blob);
        TCommCommandSetScreenStyle loaded;
        loaded.OldID = 99;
        loaded.Data.ID = 99;
        EXPECT_EQ(loaded.LoadParams(params), c.ok);
        EXPECT_EQ(loaded.OldID, c.oldID);
        EXPECT_EQ(loaded.Data.ID, c.styleID);
    }

    // Here the registration result is read ahead of the record although it is written after it, so
    // removing it must leave the record at 99 even though "Data" is present.
    const struct {
        const char* what;
        QByteArray blob;
        bool ok;
        int styleID;
    } answerCases[] = {
        {"whole", answerBlob, true, 7},
        {"no registration result", BlobWithout(answerBlob, {"RegistrationError"}), false, 99},
        {"no data", BlobWithout(answerBlob, {"Data"}), false, 99},
    };
    for (const auto& c : answerCases) {
        SCOPED_TRACE(c.what);
        TCommParams params;
        params.Deserialize(c.blob);
        TCommCommandScreenStyle loaded;
        loaded.Data.ID = 99;
        EXPECT_EQ(loaded.LoadParams(params), c.ok);
        EXPECT_EQ(loaded.Data.ID, c.styleID);
    }

    TCommCommandScreenStyleOK ok;
    ok.RegistrationError = reNoRights;
    TCommParams okParams;
    ASSERT_TRUE(ok.SaveParams(okParams));
    // The field form writes the result as its enumerator name, whereas the record answer above
    // writes an integer.
    EXPECT_EQ(okParams.ReadStringParam(u"RegistrationError", rmStrict, {}), QStringLiteral("reNoRights"));
}
