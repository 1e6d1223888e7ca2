#include "platform/base/AnsiText.h"

#include <gtest/gtest.h>

TEST(AnsiText, MapsTheWindows1252HighRangeBothWays) {
    struct Case {
        char16_t ch;
        unsigned char byte;
    };
    const Case cases[] = {{u'A', 'A'},    {0x20AC, 0x80}, {0x201C, 0x93}, {0x0178, 0x9F},
                          {0x00E7, 0xE7}, {0x00A0, 0xA0}, {0x0081, 0x81}, {0x009D, 0x9D}};
    for (const Case& c : cases) {
        const QString text(QChar(c.ch));
        const AnsiString bytes = ToAnsi(text);
        ASSERT_EQ(bytes.size(), 1);
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), c.byte) << int(c.ch);
        EXPECT_EQ(FromAnsi(bytes), text) << int(c.ch);
    }
}

TEST(AnsiText, ReplacesCharactersOutsideTheCodePageWithQuestionMarks) {
    EXPECT_EQ(ToAnsi(QStringLiteral(u"câmera Ω 東")), AnsiString("c\xE2mera ? ?"));
    // One character outside the basic plane is one '?', not two.
    EXPECT_EQ(ToAnsi(QString::fromUtf8("a\xF0\x9F\x98\x80z")), AnsiString("a?z"));
}

TEST(AnsiText, EveryByteSurvivesARoundTrip) {
    AnsiString all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    EXPECT_EQ(ToAnsi(FromAnsi(all)), all);
}
