/*
 * Checks the text and byte forms of TDUID against one sample identifier whose sixteen bytes all
 * differ, so that a swapped field or a wrong byte order shows in the result. The sample also fills
 * the targets of the failing parses beforehand, and stands as the element sought in arrays and
 * named in a server pair.
 */
#include "foundation/util/DUID.h"

#include <gtest/gtest.h>

namespace {

TDUID Sample() {
    TDUID duid;
    duid.D1 = 0x0123ABCD;
    duid.D2 = 0x4567;
    duid.D3 = 0x89EF;
    const uint8_t tail[8] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    std::copy(std::begin(tail), std::end(tail), duid.D4);
    return duid;
}

} // namespace

TEST(DUID, TextIsUpperCaseInGuidFieldOrderAndRoundTrips) {
    const TDUID duid = Sample();
    EXPECT_EQ(duid.ToString(), QStringLiteral("0123ABCD-4567-89EF-FEDC-BA9876543210"));
    EXPECT_EQ(TDUID::CreateNew(duid.ToString()), duid);
    // Lower-case digits, as other components write them, parse to the same identifier.
    TDUID parsed;
    EXPECT_TRUE(parsed.FromString(QStringLiteral("0123abcd-4567-89ef-fedc-ba9876543210")));
    EXPECT_EQ(parsed, duid);
    EXPECT_EQ(TDUID().ToString(), QStringLiteral("00000000-0000-0000-0000-000000000000"));
}

TEST(DUID, MalformedTextLeavesAnAllZeroIdentifier) {
    const QString cases[] = {
        QStringLiteral("0123ABCD-4567-89EF-FEDC-BA987654321"),   // 35 characters
        QStringLiteral("0123ABCD-4567-89EF-FEDC-BA98765432100"), // 37 characters
        QStringLiteral("0123ABCD-4567-89EFXFEDC-BA9876543210"),  // missing "-"
        QStringLiteral("0123ABCD-4567-89EF-FEDC-BA987654321G"),  // not a digit
        QStringLiteral("{123ABCD-4567-89EF-FEDC-BA9876543210"),  QString(),
    };
    for (const QString& text : cases) {
        // Starts from a filled identifier, so that the emptiness check proves the failed parse
        // cleared it.
        TDUID duid = Sample();
        EXPECT_FALSE(duid.FromString(text)) << text.toStdString();
        EXPECT_TRUE(duid.IsEmpty()) << text.toStdString();
        EXPECT_TRUE(TDUID::CreateNew(text).IsEmpty());
    }
}

TEST(DUID, BytesAreInMemoryOrderAndOnlySixteenAreAccepted) {
    const TDUID duid = Sample();
    const QByteArray bytes = duid.ToBytes();
    // Integer fields come out lowest byte first: D1 0x0123ABCD gives CD AB 23 01 and D2 0x4567
    // gives 67 45, while the eight bytes of D4 keep their order.
    EXPECT_EQ(bytes.toHex().toUpper(), QByteArray("CDAB23016745EF89FEDCBA9876543210"));
    TDUID back;
    EXPECT_TRUE(back.FromBytes(bytes));
    EXPECT_EQ(back, duid);
    // Filled again for the same reason: fifteen bytes must clear the old value, not leave it
    // standing.
    back = duid;
    EXPECT_FALSE(back.FromBytes(bytes.left(15)));
    EXPECT_TRUE(back.IsEmpty());
}

TEST(DUID, ArraysAndServerPairs) {
    const TDUIDArray array{TDUID(), Sample()};
    EXPECT_EQ(DUIDArrayIndexOf(array, Sample()), 1);
    EXPECT_FALSE(DUIDArrayContains({TDUID()}, Sample()));
    EXPECT_EQ(TDUIDServerPair::Create(Sample(), QStringLiteral("SRV1")).ToString(),
              QStringLiteral("0123ABCD-4567-89EF-FEDC-BA9876543210:SRV1"));
}
