#include "platform/base/AnsiText.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Characters of the bytes 0x80..0x9F; the rest of Windows-1252 equals Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The character of every byte, made once from the above.
constexpr std::array<char16_t, 256> kAnsiCharacters = [] {
    std::array<char16_t, 256> characters{};
    for (std::size_t b = 0; b < characters.size(); ++b)
        characters[b] = b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char16_t(b);
    return characters;
}();

struct TBestFit {
    char16_t Character;
    std::uint8_t Byte;
};

constexpr TBestFit kBestFit[] = {
#include "platform/base/BestFit1252.inc"
};

static_assert(std::is_sorted(std::begin(kBestFit), std::end(kBestFit),
                             [](const TBestFit& a, const TBestFit& b) { return a.Character < b.Character; }));

char EncodeChar(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c)
            return static_cast<char>(0x80 + i);
    }
    // Outside the code page: the close letter the platform's conversion writes ("ł" as "l"),
    // else '?'. Keys derived from passwords depend on it, so it must match byte for byte.
    const auto* const found =
        std::lower_bound(std::begin(kBestFit), std::end(kBestFit), c,
                         [](const TBestFit& entry, char16_t value) { return entry.Character < value; });
    return found != std::end(kBestFit) && found->Character == c ? static_cast<char>(found->Byte) : '?';
}

} // namespace

AnsiString ToAnsi(const QString& text) {
    AnsiString out;
    out.resize(text.size());
    char* dst = out.data();
    const QChar* src = text.constData();
    const qsizetype n = text.size();
    qsizetype written = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = src[i].unicode();
        // A surrogate pair is one character outside the code page: one '?', as Windows writes.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(src[i + 1].unicode()))
            ++i;
        dst[written++] = EncodeChar(c);
    }
    out.truncate(written);
    return out;
}

QString FromAnsi(const AnsiString& bytes) {
    QString out;
    out.resize(bytes.size());
    QChar* dst = out.data();
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i)
        dst[i] = QChar(kAnsiCharacters[src[i]]);
    return out;
}

bool IsAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}
