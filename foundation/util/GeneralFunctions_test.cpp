#include "foundation/util/GeneralFunctions.h"

#include "foundation/util/AsciiWords.h"
#include "foundation/util/DeflatedZerosTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

TEST(GeneralFunctions, TimeTextsAndSecondComparisons) {
    EXPECT_EQ(FormatTimeHHMMSS(-0.5), QStringLiteral("-1"));
    EXPECT_EQ(FormatTimeHHMMSS(45000.5 + 1.0 / 86400), QStringLiteral("12:00:01"));
    // 23:59:59.9996 rounds to the next day's midnight, as the calendar functions round.
    EXPECT_EQ(FormatTimeHHMMSS(1.0 - 0.0004 / 86400), QStringLiteral("00:00:00"));

    const double second = 1.0 / 86400;
    const double ms = second / 1000;
    const double t = 45000.25;
    EXPECT_TRUE(SameDateTimeToSecond(t + 100 * ms, t + 900 * ms));
    EXPECT_FALSE(SameDateTimeToSecond(t + 900 * ms, t + second + 100 * ms));
    EXPECT_FALSE(SameDateTimeToSecond(t, t + 1));
    // 0.8 s, 0.2 s and 1.1 s apart: milliseconds are dropped before the difference is taken.
    EXPECT_EQ(WholeSecondsBetween(t + 100 * ms, t + 900 * ms), 0);
    EXPECT_EQ(WholeSecondsBetween(t + 900 * ms, t + 1100 * ms), 1);
    EXPECT_EQ(WholeSecondsBetween(t + 900 * ms, t + 2000 * ms), 2);
    EXPECT_EQ(WholeSecondsBetween(t + 1, t), 86400);
}

// A damaged record may hold any double as a date-time: values far outside the calendar, infinities
// and NaN compare and subtract at a bound, without overflowing.
TEST(GeneralFunctions, SecondComparisonsOfValuesOutsideTheCalendar) {
    const double huge = 1e300;
    const double inf = INFINITY;
    EXPECT_TRUE(SameDateTimeToSecond(huge, inf));
    EXPECT_TRUE(SameDateTimeToSecond(-huge, -inf));
    EXPECT_TRUE(SameDateTimeToSecond(NAN, -inf));
    EXPECT_FALSE(SameDateTimeToSecond(huge, -huge));
    EXPECT_FALSE(SameDateTimeToSecond(NAN, 45000.25));
    EXPECT_EQ(WholeSecondsBetween(inf, 0), 100000000000000);
    EXPECT_EQ(WholeSecondsBetween(-huge, huge), 200000000000000);
    EXPECT_GT(WholeSecondsBetween(NAN, 45000.25), 0);
    EXPECT_EQ(FormatTimeHHMMSS(NAN), QStringLiteral("-1"));
}

TEST(GeneralFunctions, FloatTextsWithSeparators) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.1, "0,1"}, {-2.5, "-2,5"}, {1234567.0, "1234567"}, {1e20, "1E20"}, {1.5e-10, "1,5E-10"}};
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStrWithSeparators(u',', u'.', c.value), QString::fromLatin1(c.text)) << c.text;

    double value = 0;
    EXPECT_TRUE(TryStrToFloatWithSeparators(QStringLiteral(" 1.234,5 "), value, u',', u'.'));
    EXPECT_DOUBLE_EQ(value, 1234.5);
    EXPECT_FALSE(TryStrToFloatWithSeparators(QStringLiteral("1,5x"), value, u',', u'.'));
    EXPECT_FALSE(TryStrToFloatWithSeparators(QStringLiteral(""), value, u',', u'.'));
    EXPECT_DOUBLE_EQ(StrToFloatDefPoint(QStringLiteral("1,024.25"), -1), 1024.25);
    EXPECT_DOUBLE_EQ(StrToFloatDefPoint(QStringLiteral("2.5e3"), -1), 2500);
    EXPECT_DOUBLE_EQ(StrToFloatDefPoint(QStringLiteral("abc"), -1), -1);
}

TEST(GeneralFunctions, NumericHelpers) {
    EXPECT_EQ(MapValueToRange(rcCheck, 0, 10, 5, 0, 100), 50);
    EXPECT_EQ(MapValueToRange(rcCheck, 0, 10, 11, 0, 100), 0);
    EXPECT_EQ(MapValueToRange(rcNoCheck, 0, 10, 11, 0, 100), 110);
    EXPECT_EQ(MapValueToRange(rcCheck, 10, 0, 5, 0, 100), 0);
    EXPECT_EQ(ClampInteger(-5, 0, 10), 0);
    EXPECT_EQ(ClampInteger(15, 0, 10), 10);
    EXPECT_EQ(AbsoluteDifference(INT32_MIN, INT32_MAX), UINT32_MAX);
    EXPECT_EQ(MegabytesToBytes(4096), int64_t(4096) * 1024 * 1024);
    EXPECT_EQ(TickDifference(UINT32_MAX - 15, 16), 32u);
}

TEST(GeneralFunctions, TextComparisonAndHash) {
    EXPECT_TRUE(SameTextAscii(u"Name", u"nAME"));
    EXPECT_FALSE(SameTextAscii(u"", u"a"));
    EXPECT_FALSE(SameTextAscii(u"ção", u"ÇÃO")); // only ASCII letters fold
    EXPECT_TRUE(SameTextNoCase(QStringLiteral("ção"), QStringLiteral("ÇÃO")));
    EXPECT_EQ(HashTextNoCase(u"Name"), HashTextNoCase(u"NAME"));
    // h = 1; h = (1 xor 'a') * 16777619 mod 2^32.
    EXPECT_EQ(HashTextNoCase(u"A"), uint32_t((1u ^ 97u) * 16777619u));
    EXPECT_EQ(HashTextNoCase(u""), 0u);
    EXPECT_EQ(TrimBlanks(QStringLiteral("\t a b \r\n")), QStringLiteral("a b"));
}

// The comparisons and the hash work on four characters at a time; they must give what the plain
// rule gives (fold A-Z only, hash each code unit in turn) for every code unit, at every position of
// a word and in the characters after the last whole word.
TEST(GeneralFunctions, WordAtATimeTextRoutinesFollowThePerCharacterRule) {
    const auto plainFold = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; };
    const auto plainHash = [&](QStringView text) {
        uint32_t h = uint32_t(text.size());
        for (const QChar c : text)
            h = (h ^ plainFold(c.unicode())) * 16777619u;
        return h;
    };
    // Units around the capitals, and units whose low bits are capitals but which are no letters A-Z.
    const std::u16string tricky = {u'@',
                                   u'A',
                                   u'Z',
                                   u'[',
                                   u'`',
                                   u'a',
                                   u'z',
                                   u'{',
                                   char16_t(0x7F),
                                   char16_t(0xC1),
                                   char16_t(0x141),
                                   char16_t(0x8041),
                                   char16_t(0xFF5A),
                                   char16_t(0xFFFF)};
    for (const char16_t c : tricky) {
        for (size_t length = 1; length <= 9; ++length) {
            for (size_t at = 0; at < length; ++at) {
                std::u16string text(length, u'q');
                text[at] = c;
                std::u16string folded = text;
                folded[at] = plainFold(c);
                const QStringView view(text);
                SCOPED_TRACE(testing::Message() << "unit " << int(c) << " length " << length << " at " << at);
                EXPECT_EQ(HashTextNoCase(view), plainHash(view));
                EXPECT_EQ(SameTextAscii(view, QStringView(folded)), true);
                std::u16string other = text;
                other[at] = c == u'q' ? u'r' : u'q';
                EXPECT_EQ(SameTextAscii(view, QStringView(other)), plainFold(c) == u'q');
                if (c < 0x100) {
                    std::string bytes(text.begin(), text.end());
                    EXPECT_TRUE(SameTextAscii(std::string_view(bytes), QStringView(folded)));
                    EXPECT_EQ(SameTextAscii(std::string_view(bytes), QStringView(other)),
                              plainFold(c) == u'q');
                }
            }
        }
    }
}

// The word-at-a-time ASCII check and conversions, at every position of a word and after it.
TEST(GeneralFunctions, AsciiWordsCheckAndConvertEveryPosition) {
    for (size_t length = 1; length <= 17; ++length) {
        for (size_t at = 0; at < length; ++at) {
            SCOPED_TRACE(testing::Message() << "length " << length << " at " << at);
            std::u16string units(length, u'x');
            std::string bytes(length, 'x');
            for (const char16_t c : {char16_t(0x80), char16_t(0x100), char16_t(0xFF80)}) {
                units[at] = c;
                EXPECT_FALSE(ascii_words::IsAscii(units.data(), length));
            }
            units[at] = u'\x7f';
            EXPECT_TRUE(ascii_words::IsAscii(units.data(), length));
            bytes[at] = char(0x80);
            EXPECT_FALSE(ascii_words::IsAscii(reinterpret_cast<const uint8_t*>(bytes.data()), length));
            bytes[at] = char(0x7f);
            EXPECT_TRUE(ascii_words::IsAscii(reinterpret_cast<const uint8_t*>(bytes.data()), length));

            for (size_t k = 0; k < length; ++k)
                units[k] = char16_t(0x20 + (k * 37 + at) % 0x60);
            std::string narrowed(length, '\0');
            ascii_words::NarrowToBytes(units.data(), length, reinterpret_cast<uint8_t*>(narrowed.data()));
            std::u16string widened(length, u'\0');
            ascii_words::WidenToUnits(reinterpret_cast<const uint8_t*>(narrowed.data()), length,
                                      widened.data());
            EXPECT_EQ(widened, units);
            for (size_t k = 0; k < length; ++k)
                EXPECT_EQ(char16_t(uint8_t(narrowed[k])), units[k]);
        }
    }
}

TEST(GeneralFunctions, ByteHelpers) {
    EXPECT_EQ(ReverseBytes(QByteArray("abc")), QByteArray("cba"));
    EXPECT_EQ(ConcatBytes({QByteArray("ab"), QByteArray(), QByteArray("c")}), QByteArray("abc"));
    EXPECT_TRUE(SameBytes(QByteArray("ab"), QByteArray("ab")));
    EXPECT_FALSE(SameBytes(QByteArray("ab"), QByteArray("abc")));
    EXPECT_TRUE(SameMemory("abX", "abY", 2));
    EXPECT_EQ(BytesFromMemory("xyz", 2), QByteArray("xy"));
}

TEST(GeneralFunctions, Base64IsStandardAndStrict) {
    EXPECT_EQ(BytesToBase64(QByteArray("ab")), QStringLiteral("YWI="));
    EXPECT_EQ(AnsiToBase64(AnsiString("\xE7")), QStringLiteral("5w=="));
    EXPECT_EQ(Base64ToBytes(QStringLiteral("YWI=")), QByteArray("ab"));
    EXPECT_EQ(Base64ToBytes(QStringLiteral("YW*=")), QByteArray());
    EXPECT_EQ(Base64ToBytes(QStringLiteral("YWI")), QByteArray()); // unpadded
    EXPECT_EQ(Base64ToBytes(QStringLiteral("ÿWI=")), QByteArray());
    EXPECT_EQ(Base64ToUtf8Ansi(BytesToBase64(QStringLiteral("câmera").toUtf8())),
              QStringLiteral("câmera").toUtf8());
}

TEST(GeneralFunctions, ZlibRoundTripsAndRejectsDamage) {
    const QByteArray data = QByteArray("surveillance ").repeated(100);
    const QByteArray packed = CompressBytes(data);
    EXPECT_EQ(uint8_t(packed[0]), 0x78); // zlib header
    EXPECT_LT(packed.size(), data.size());
    EXPECT_EQ(DecompressBytes(packed), data);
    EXPECT_EQ(CompressBytes({}), QByteArray());
    EXPECT_EQ(DecompressBytes({}), QByteArray());
    EXPECT_EQ(DecompressBytes(packed.left(packed.size() - 5)), QByteArray());
    EXPECT_EQ(DecompressBytes(QByteArray("not zlib")), QByteArray());
    // Streams of every compression level and window size read; a stream that needs a preset
    // dictionary does not.
    for (const int level : {1, 6, 9})
        EXPECT_EQ(DecompressBytes(qCompress(data, level).mid(4)), data) << level;
    EXPECT_EQ(DecompressBytes(QByteArray::fromHex("78bb00000001")), QByteArray());

    const QString text = QStringLiteral("Câmera 東 – ação");
    EXPECT_EQ(DecompressTextFromBase64(CompressTextToBase64(text)), text);
    EXPECT_EQ(DecompressTextFromBase64(QStringLiteral("%%%")), QString());
}

TEST(GeneralFunctions, InflatingStopsAtTheSizeCap) {
    // 80 MiB of zeros deflate to about 80 KB; inflating must give up at the cap, not allocate all.
    const QByteArray bomb = DeflatedZeros(80 * 1024 * 1024);
    ASSERT_FALSE(bomb.isEmpty());
    EXPECT_EQ(DecompressBytes(bomb), QByteArray());
    const QByteArray atCap = DeflatedZeros(kMaxInflatedSize);
    EXPECT_EQ(DecompressBytes(atCap).size(), kMaxInflatedSize);
}

TEST(GeneralFunctions, PathHelpers) {
    EXPECT_EQ(AddPathDelimiter(QStringLiteral(" /a/b ")), QStringLiteral("/a/b/"));
    EXPECT_EQ(AddPathDelimiter(QStringLiteral("/a/")), QStringLiteral("/a/"));
    EXPECT_EQ(AddPathDelimiter(QStringLiteral("  ")), QStringLiteral("  "));
    EXPECT_EQ(RemovePathDelimiter(QStringLiteral("/a/b/ ")), QStringLiteral("/a/b"));

    struct Case {
        const char* path;
        const char* first;
        const char* rest;
    };
    const Case cases[] = {{"C:\\Dados\\x.dar", "Dados", "x.dar"},
                          {"/Dados/Indices/a.dix", "Dados", "Indices/a.dix"},
                          {"Dados", "Dados", ""},
                          {"", "", ""}};
    for (const Case& c : cases) {
        QString rest, first;
        SplitFirstPathComponent(QString::fromLatin1(c.path), rest, first);
        EXPECT_EQ(first, QString::fromLatin1(c.first)) << c.path;
        EXPECT_EQ(rest, QString::fromLatin1(c.rest)) << c.path;
    }

    EXPECT_TRUE(FileNameMatchesMask(QStringLiteral("A.DAR"), QStringLiteral("*.dar")));
    EXPECT_TRUE(FileNameMatchesMask(QStringLiteral("a.dix"), QStringLiteral("A.*")));
    EXPECT_FALSE(FileNameMatchesMask(QStringLiteral("a.dix"), QStringLiteral("*.dar")));
    EXPECT_FALSE(FileNameMatchesMask(QStringLiteral("b.dar"), QStringLiteral("a.*")));
}

TEST(GeneralFunctions, TicksAndCounter) {
    const uint32_t start = GetTicks();
    EXPECT_LT(GetElapsedTicks(start), 60000u);
    EXPECT_TRUE(HasPerformanceCounter());
}
