// Word-at-a-time work on ASCII text: checking, folding the capitals A-Z, narrowing UTF-16 code
// units to bytes and widening bytes to code units, four code units or eight bytes per 64-bit
// word, with arithmetic in place of a branch per character. Parameter names and short texts go
// through these on every record read and written.
//
// Contract: free inline functions without state, callable from any thread; nothing raises. The
// pointers must cover the counts given. Every result equals that of the plain character loop.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ascii_words {

static_assert(std::endian::native == std::endian::little,
              "the word helpers take the first code unit from the low bits of a word");

inline constexpr std::uint64_t kUnitLow15 = 0x7FFF7FFF7FFF7FFFu;
inline constexpr std::uint64_t kUnitTop = 0x8000800080008000u;

inline std::uint64_t LoadWord(const void* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Four UTF-16 code units with the capitals A-Z lowered, every other unit as it is. Adding to the
// low fifteen bits of a unit never carries into the next one; the top bit of each sum tells
// whether the unit reaches 'A', and whether it passes 'Z'.
inline std::uint64_t FoldUnits(std::uint64_t units) {
    const std::uint64_t low = units & kUnitLow15;
    const std::uint64_t fromA = low + 0x0001000100010001u * (0x8000u - u'A');
    const std::uint64_t pastZ = low + 0x0001000100010001u * (0x8000u - u'Z' - 1);
    const std::uint64_t capitals = fromA & ~pastZ & ~units & kUnitTop;
    return units | (capitals >> 10);
}

// Four bytes as four code units of the same values.
inline std::uint64_t WidenBytes(std::uint32_t bytes) {
    return (bytes & 0xFFu) | (std::uint64_t(bytes & 0xFF00u) << 8) |
           (std::uint64_t(bytes & 0xFF0000u) << 16) | (std::uint64_t(bytes & 0xFF000000u) << 24);
}

// Four code units below 0x100 as their four bytes.
inline std::uint32_t NarrowUnits(std::uint64_t units) {
    units = (units | (units >> 8)) & 0x0000FFFF0000FFFFu;
    return std::uint32_t(units | (units >> 16));
}

// Whether every unit (bytes, or UTF-16 code units) is below 0x80: the units are or-ed together a
// word at a time and the bits from 0x80 up looked at once at the end.
template <typename Unit>
bool IsAscii(const Unit* units, std::size_t count) {
    static_assert(sizeof(Unit) == 1 || sizeof(Unit) == 2);
    constexpr std::size_t kPerWord = sizeof(std::uint64_t) / sizeof(Unit);
    constexpr std::uint64_t kAbove = sizeof(Unit) == 1 ? 0x8080808080808080u : 0xFF80FF80FF80FF80u;
    std::uint64_t seen = 0;
    std::size_t i = 0;
    for (; count - i >= kPerWord; i += kPerWord)
        seen |= LoadWord(units + i);
    for (; i < count; ++i)
        seen |= std::uint64_t(units[i]);
    return (seen & kAbove) == 0;
}

// Writes the bytes of `count` code units below 0x100.
inline void NarrowToBytes(const char16_t* units, std::size_t count, std::uint8_t* out) {
    std::size_t i = 0;
    for (; count - i >= 4; i += 4) {
        const std::uint32_t bytes = NarrowUnits(LoadWord(units + i));
        std::memcpy(out + i, &bytes, sizeof bytes);
    }
    for (; i < count; ++i)
        out[i] = std::uint8_t(units[i]);
}

// Writes `count` bytes as code units of the same values.
inline void WidenToUnits(const std::uint8_t* bytes, std::size_t count, char16_t* out) {
    std::size_t i = 0;
    for (; count - i >= 4; i += 4) {
        std::uint32_t four;
        std::memcpy(&four, bytes + i, sizeof four);
        const std::uint64_t units = WidenBytes(four);
        std::memcpy(out + i, &units, sizeof units);
    }
    for (; i < count; ++i)
        out[i] = bytes[i];
}

} // namespace ascii_words
