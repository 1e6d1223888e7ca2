// Support for fuzz targets that draw choices from their input: a hash of all its bytes.
//
// A choice by a byte of its own would be kept by most mutations of an input, and as the inputs of
// one choice reach more code, they would soon make up most of the corpus and of the inputs run,
// whatever share of the inputs the target meant them to be; any change of an input draws the
// choices again.
//
// Contract: header-only, no state; used only by *_fuzz.cpp targets and their support headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// FNV-1a over 8-byte words, then over the bytes left.
inline std::uint32_t FuzzedInputHash(const std::uint8_t* data, std::size_t size) {
    std::uint64_t hash = 14695981039346656037u;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        hash = (hash ^ word) * 1099511628211u;
    }
    for (; i < size; ++i)
        hash = (hash ^ data[i]) * 1099511628211u;
    return std::uint32_t(hash ^ (hash >> 32));
}
