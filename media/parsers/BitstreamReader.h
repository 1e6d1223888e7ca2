// TBitstreamReader: reads a byte range most significant bit first, with the fixed-length and
// Exp-Golomb reads of the H.264, H.265, MPEG-4 Part 2 and AAC header syntaxes.
// TH26XBitstreamReader: the same over an H.264 or H.265 NAL unit payload, dropping the
// emulation-prevention bytes (a 0x03 after two 0x00 bytes and before a byte 0x00 to 0x03) while it
// reads, so that no copy of the payload is needed.
//
// Contract:
//  1. A reader never owns the bytes it reads; the caller keeps them alive while it reads. It is a
//     plain value used by one thread at a time.
//  2. Reading beyond the range raises EBitstreamNotEnoughData "Not enough data in buffer to read
//     the bitstream"; a bit count outside 0 to 56 raises EBitstreamInvalidRange "Invalid number
//     value (Range from 0 to 56)". No read ever touches a byte outside the range. The position
//     after an exception is of no further use: start a new range with Init.
//  3. Init on a range of length 0 raises EBitstreamNotEnoughData at once, since it moves the first
//     byte into the cache.
//  4. SkipBits consumes payload bits in both readers: an emulation-prevention byte inside the
//     skipped span is dropped, never counted as a skipped payload byte.
//  5. Bits are read ahead into a 64-bit cache. The plain reader takes as many whole bytes as the
//     cache has room for while eight or more are left, and the last ones one at a time; the H.26X
//     reader takes the bytes that fill the cache as one word where none of them can be an
//     emulation-prevention byte (no 0x03 among them, or no 0x00 among them and fewer than two
//     0x00 before them), and one at a time elsewhere. The last byte of a range is read
//     unchanged even when it is 0x03.
//  6. A reader whose `SetRaising(false)` was called raises nothing instead (for parsers to which a
//     damaged unit is common, where an exception per unit costs more than the parse): a read
//     beyond the range gives zero bits for the bytes missing and a bad bit count gives 0, and
//     either marks the reader `Failed` until the next Init. A parser checks `Failed` before it
//     trusts a value; a run of zeros in an Exp-Golomb code stops at 56 bits, so no loop of reads
//     runs on past the end.
#pragma once

#include "platform/base/Exception.h"

#include <cstdint>

KESTROVA_DECLARE_EXCEPTION(EBitstreamNotEnoughData, Exception);
KESTROVA_DECLARE_EXCEPTION(EBitstreamInvalidRange, Exception);

class TBitstreamReader {
public:
    static constexpr int MaxBits = 56;

    TBitstreamReader() = default;
    TBitstreamReader(const void* Stream, std::uint32_t Len);

    void Init(const void* Stream, std::uint32_t Len);
    // On (the default) failures raise; off, they mark the reader failed (see the contract).
    void SetRaising(bool Raising) { raising_ = Raising; }
    // True after a read that failed since the last Init, on a reader that does not raise.
    bool Failed() const { return failed_; }
    // Copies the reading position, so that a parser can return to it; between two H.26X readers
    // with the escape state, so that going back can neither drop nor keep an escape wrongly.
    void Assign(const TBitstreamReader& Source);

    int ShowBit();
    // A flag read goes straight to GetBits, without a call of its own in between.
    int GetBit() { return static_cast<int>(GetBits(1)); }
    bool GetBitBoolean() { return GetBits(1) != 0; }
    std::uint64_t GetBits(int Num);
    std::uint64_t ShowBits(int Num);
    // An H.26X reader skips by reading, so that an emulation-prevention byte inside the span is not
    // counted as payload.
    void SkipBits(int Num);
    std::uint64_t GetUE();
    std::int64_t GetSE();

    // Raw bytes not yet moved into the cache.
    std::int64_t GetBytesLeft() const { return end_ - next_; }
    std::int64_t GetBitsLeft() const { return GetBytesLeft() * 8 + bitsInCache_; }

protected:
    // A reader of H.26X payloads when Escaped. The kind is a field rather than virtual functions:
    // a reader's calls are a parser's inner loop, and a class without a table of virtual
    // functions needs no look-up of it on each of them.
    explicit TBitstreamReader(bool Escaped) : escaped_(Escaped) {}

private:
    void FillCache();
    void FillPlainCache();
    void FillEscapedCache();
    // Moves the next byte into the cache, or raises when none is left.
    void FillCacheByte();
    // Raises, or marks the reader failed when it does not raise.
    void FailNotEnoughData();
    // False, when the reader does not raise, for a count outside 0 to MaxBits.
    bool CheckRange(int Num);
    int CountLeadingZeroBits();
    // The next Exp-Golomb code when the cache holds all of it: its 2 x zeros + 1 bits as a number
    // (the code number + 1), consumed; 0, consuming nothing, when the cache does not hold it.
    std::uint64_t TakeCachedCode();

    const std::uint8_t* next_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    std::uint64_t cache_ = 0;
    std::int32_t bitsInCache_ = 0;
    // Consecutive 0x00 bytes just moved into the cache, in an H.26X reader.
    std::int32_t zeroRun_ = 0;
    bool escaped_ = false;
    bool raising_ = true;
    bool failed_ = false;
};

class TH26XBitstreamReader : public TBitstreamReader {
public:
    TH26XBitstreamReader() : TBitstreamReader(true) {}
    TH26XBitstreamReader(const void* Stream, std::uint32_t Len);
};
