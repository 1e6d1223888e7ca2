/*
 * Pins the Windows-1252 conversions down from three sides: chosen pairs in both directions,
 * replacements for characters the code page lacks, and a round trip over every byte value.
 */
#include "platform/base/AnsiText.h"

#include <gtest/gtest.h>

TEST(AnsiText, MapsTheWindows1252HighRangeBothWays) {
    struct Case {
        char16_t ch;
        unsigned char byte;
    };
    // Covers ASCII, both ends of the remapped range 0x80 to 0x9F, characters equal to Latin-1, and
    // two undefined bytes that keep their value.
    const Case cases[] = {{u'A', 'A'},    {0x20AC, 0x80}, {0x201C, 0x93}, {0x0178, 0x9F},
                          {0x00E7, 0xE7}, {0x00A0, 0xA0}, {0x0081, 0x81}, {0x009D, 0x9D}};
    for (const Case& c : cases) {
        const QString text(QChar(c.ch));
        const AnsiString bytes = ToAnsi(text);
        // An assertion that ends the test here, because the next line reads the first byte.
        ASSERT_EQ(bytes.size(), 1);
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), c.byte) << int(c.ch);
        EXPECT_EQ(FromAnsi(bytes), text) << int(c.ch);
    }
}

// Characters outside the code page become the close letter the recording machines write, or '?'
// where there is none.
TEST(AnsiText, WritesTheCloseLetterOfCharactersOutsideTheCodePage) {
    // One expected literal is split after \xD3 because a hex escape would otherwise take the
    // following D as another digit.
    const struct {
        const char16_t* text;
        const char* bytes;
    } cases[] = {
        {u"złoty", "zloty"},
        {u"ŁÓDŹ", "L\xD3"
                  "DZ"},
        {u"Ā", "A"},
        {u"∞", "8"},
        {u"ＡＢ０", "AB0"},
        {u"Ω ≤ ′", "O = '"},
        {u"⁰", "\xB0"},
        {u"câmera 東", "c\xE2mera ?"},
        {u"Д", "?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToAnsi(QString::fromUtf16(c.text)), AnsiString(c.bytes))
            << QString::fromUtf16(c.text).toStdString();
    // One character outside the basic plane is one '?', not two.
    EXPECT_EQ(ToAnsi(QString::fromUtf8("a\xF0\x9F\x98\x80z")), AnsiString("a?z"));
}

TEST(AnsiText, EveryByteSurvivesARoundTrip) {
    AnsiString all;
    // The counter is an int because an 8-bit one could not reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    EXPECT_EQ(ToAnsi(FromAnsi(all)), all);
}
