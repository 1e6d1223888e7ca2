// The search for the 00 00 01 start codes that open the units of the H.26X and MPEG-4 Part 2
// elementary streams.
//
// Contract:
//  1. A stateless function template: it owns nothing, runs on any thread and raises nothing.
//  2. It reads only the bytes Data[max(From, 0)] to Data[Last] and what Accept reads; the caller
//     sets Last so that every byte Accept looks at lies inside the data.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The position P >= From of the first 00 00 01 whose 01 lies at or before Last, for which Accept(P)
// holds; -1 when none. The 01 bytes are looked for with memchr, which passes over a unit's data
// far faster than a test of every byte against each value of the code.
template <typename TAccept>
int FindStartCode(const std::uint8_t* Data, int Last, int From, TAccept&& Accept) {
    for (int one = std::max(From, 0) + 2; one <= Last;) {
        const auto* found = static_cast<const std::uint8_t*>(
            std::memchr(Data + one, 1, static_cast<std::size_t>(Last - one + 1)));
        if (found == nullptr)
            return -1;
        one = static_cast<int>(found - Data);
        // The two bytes in front of the 01 are tested as one 16-bit value: one test where the
        // streams' many 00 01 pairs would take two.
        std::uint16_t zeros;
        std::memcpy(&zeros, Data + one - 2, sizeof zeros);
        if (zeros == 0 && Accept(one - 2))
            return one - 2;
        ++one;
    }
    return -1;
}
