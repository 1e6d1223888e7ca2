#include "media/parsers/BitstreamReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<std::uint64_t> ReadBytes(TBitstreamReader& reader, int count) {
    std::vector<std::uint64_t> out;
    for (int i = 0; i < count; ++i)
        out.push_back(reader.GetBits(8));
    return out;
}

TEST(BitstreamReader, DropsEmulationPreventionBytesOnlyWhereTheyEscape) {
    struct Case {
        Bytes input;
        std::vector<std::uint64_t> expected;
    };
    const std::vector<Case> cases = {
        {{0x00, 0x00, 0x03, 0x01, 0xAA}, {0x00, 0x00, 0x01, 0xAA}},
        {{0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x03, 0x55}, {0x00, 0x00, 0x00, 0x00, 0x03, 0x55}},
        {{0x00, 0x00, 0x03, 0x04, 0xAA}, {0x00, 0x00, 0x03, 0x04, 0xAA}},
        {{0x01, 0x00, 0x03, 0x01, 0xAA}, {0x01, 0x00, 0x03, 0x01, 0xAA}},
        // The last byte of a range is kept even when it looks like an escape.
        {{0x11, 0x00, 0x00, 0x03}, {0x11, 0x00, 0x00, 0x03}},
        // An escape just before the last byte leaves that byte to read, and nothing after it.
        {{0xAA, 0x00, 0x00, 0x03, 0x01}, {0xAA, 0x00, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        TH26XBitstreamReader reader(c.input.data(), static_cast<std::uint32_t>(c.input.size()));
        EXPECT_EQ(ReadBytes(reader, static_cast<int>(c.expected.size())), c.expected);
        EXPECT_THROW(reader.GetBits(8), EBitstreamNotEnoughData);
    }
    // A skip across an escape counts payload bits, not raw bytes.
    const Bytes escaped = {0xF0, 0x00, 0x00, 0x03, 0x00, 0x00, 0x77, 0x55};
    for (int warmUp : {4, 8}) {
        TH26XBitstreamReader skipping(escaped.data(), static_cast<std::uint32_t>(escaped.size()));
        skipping.GetBits(warmUp);
        skipping.SkipBits(40 - warmUp);
        EXPECT_EQ(skipping.GetBits(8), 0x77u) << warmUp;
    }
    const Bytes plain = {0x00, 0x00, 0x03, 0x01};
    TBitstreamReader reader(plain.data(), 4);
    EXPECT_EQ(ReadBytes(reader, 4), (std::vector<std::uint64_t>{0x00, 0x00, 0x03, 0x01}));
}

TEST(BitstreamReader, ReadsFixedLengthFieldsAndRefusesBadCounts) {
    const Bytes data = {0xA5, 0x0F, 0xF0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    TBitstreamReader reader(data.data(), static_cast<std::uint32_t>(data.size()));
    EXPECT_EQ(reader.GetBits(0), 0u);
    EXPECT_EQ(reader.ShowBits(4), 0xAu);
    EXPECT_EQ(reader.GetBits(4), 0xAu);
    EXPECT_EQ(reader.GetBit(), 0);
    EXPECT_TRUE(reader.GetBitBoolean());
    reader.SkipBits(2);
    EXPECT_EQ(reader.GetBits(12), 0x0FFu);
    EXPECT_EQ(reader.ShowBits(56), 0x0123456789ABCDu);
    EXPECT_EQ(reader.GetBits(56), 0x0123456789ABCDu);
    EXPECT_EQ(reader.GetBitsLeft(), 4);
    EXPECT_THROW(reader.GetBits(57), EBitstreamInvalidRange);
    EXPECT_THROW(reader.GetBits(-1), EBitstreamInvalidRange);
    EXPECT_THROW(reader.GetBits(5), EBitstreamNotEnoughData);
    try {
        reader.GetBits(57);
    } catch (const EBitstreamInvalidRange& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid number value (Range from 0 to 56)"));
    }
}

TEST(BitstreamReader, SkipsWholeBytesAndStopsAtTheEnd) {
    const Bytes data = {0x01, 0x02, 0x03, 0x04, 0x05};
    TBitstreamReader reader(data.data(), 5);
    reader.SkipBits(20);
    EXPECT_EQ(reader.GetBits(12), 0x304u);
    EXPECT_THROW(reader.SkipBits(100), EBitstreamNotEnoughData);
}

TEST(BitstreamReader, ReadsExpGolombCodes) {
    // 1 010 011 00100 00101 1: ue 0 1 2 3 4 0 / se 0 1 -1 2 -2 0
    const Bytes data = {0b10100110, 0b01000010, 0b11000000};
    TBitstreamReader ue(data.data(), 3);
    for (std::uint64_t expected : {0, 1, 2, 3, 4, 0})
        EXPECT_EQ(ue.GetUE(), expected);
    TBitstreamReader se(data.data(), 3);
    for (std::int64_t expected : {0, 1, -1, 2, -2, 0})
        EXPECT_EQ(se.GetSE(), expected);
    // 56 leading zeros need a 57-bit read.
    const Bytes zeros(8, 0x00);
    TBitstreamReader tooLong(zeros.data(), 8);
    EXPECT_THROW(tooLong.GetUE(), EBitstreamInvalidRange);
    TBitstreamReader truncated(zeros.data(), 2);
    EXPECT_THROW(truncated.GetUE(), EBitstreamNotEnoughData);
}

// Exp-Golomb codes read as the syntax defines them, a bit at a time; -1 when the bits run out,
// -2 for a run of zeros no read accepts.
std::vector<std::int64_t> ReferenceCodes(TBitstreamReader& reader) {
    std::vector<std::int64_t> codes;
    try {
        for (;;) {
            int zeros = 0;
            while (reader.GetBit() == 0)
                if (++zeros >= TBitstreamReader::MaxBits) {
                    codes.push_back(-2);
                    return codes;
                }
            codes.push_back(std::int64_t((std::uint64_t{1} << zeros) - 1 + reader.GetBits(zeros)));
        }
    } catch (const EBitstreamNotEnoughData&) {
        codes.push_back(-1);
    }
    return codes;
}

// The reader's codes, unsigned (GetUE) or signed (GetSE), each a pair of its value and how it ends:
// 0 read, -1 the bits ran out, -2 a run of zeros no read accepts.
std::vector<std::pair<std::int64_t, int>> Codes(TBitstreamReader& reader, bool Signed = false) {
    std::vector<std::pair<std::int64_t, int>> codes;
    try {
        for (;;)
            codes.emplace_back(Signed ? reader.GetSE() : std::int64_t(reader.GetUE()), 0);
    } catch (const EBitstreamNotEnoughData&) {
        codes.emplace_back(0, -1);
    } catch (const EBitstreamInvalidRange&) {
        codes.emplace_back(0, -2);
    }
    return codes;
}

// The reference codes as `Codes` gives them: a signed code k is the 32-bit magnitude (k + 1) / 2,
// negative for an even k.
std::vector<std::pair<std::int64_t, int>> AsCodes(const std::vector<std::int64_t>& reference, bool Signed) {
    std::vector<std::pair<std::int64_t, int>> codes;
    for (const std::int64_t k : reference) {
        if (k < 0) {
            codes.emplace_back(0, int(k));
            continue;
        }
        const std::uint64_t number = std::uint64_t(k) + 1;
        const auto magnitude = std::uint32_t(number >> 1);
        codes.emplace_back(
            Signed ? std::int64_t(std::int32_t((number & 1) != 0 ? 0u - magnitude : magnitude)) : k, 0);
    }
    return codes;
}

// `size` bytes, each `byteOf` a step of a small linear congruential generator that `state` carries.
Bytes PseudoRandomBytes(std::uint32_t& state, std::size_t size, std::uint8_t (*byteOf)(std::uint32_t)) {
    Bytes data(size);
    for (std::uint8_t& byte : data) {
        state = state * 1103515245u + 12345u;
        byte = byteOf(state >> 16);
    }
    return data;
}

TEST(BitstreamReader, ExpGolombCodesReadAsTheSyntaxDefinesThemAcrossEveryCacheBoundary) {
    // Streams of mostly zero bits with a one here and there, zero runs of every length across the
    // cache's edges, with and without emulation-prevention bytes.
    std::uint32_t state = 12345;
    for (int round = 0; round < 400; ++round) {
        const Bytes data = PseudoRandomBytes(state, 1 + round % 40, [](std::uint32_t r) {
            if (r % 16 == 3)
                return std::uint8_t(3);
            return std::uint8_t(r % 4 == 0 ? r >> 4 : r % 4 == 1 ? 1u << (r >> 8) % 8 : 0);
        });
        SCOPED_TRACE(round);
        const auto len = std::uint32_t(data.size());
        for (const bool Signed : {false, true}) {
            TBitstreamReader plain(data.data(), len);
            TBitstreamReader plainReference(data.data(), len);
            EXPECT_EQ(Codes(plain, Signed), AsCodes(ReferenceCodes(plainReference), Signed));
            TH26XBitstreamReader escaped(data.data(), len);
            TH26XBitstreamReader escapedReference(data.data(), len);
            EXPECT_EQ(Codes(escaped, Signed), AsCodes(ReferenceCodes(escapedReference), Signed));
        }
    }
}

// The payload of an escaped range as the syntax defines it, byte by byte.
Bytes Unescaped(const Bytes& data) {
    Bytes payload;
    int zeros = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (zeros >= 2 && data[i] == 0x03 && i + 1 < data.size() && data[i + 1] < 0x04) {
            zeros = 0;
            continue;
        }
        zeros = data[i] == 0x00 ? zeros + 1 : 0;
        payload.push_back(data[i]);
    }
    return payload;
}

TEST(BitstreamReader, FieldsOfEveryWidthReadThePayloadWhereverTheEscapesLie) {
    // Mostly bytes that are not zero, so that whole cache fills happen, with escapes, zero runs
    // and bytes below 4 at every position relative to the cache's fills.
    std::uint32_t state = 777;
    for (int round = 0; round < 300; ++round) {
        Bytes data = PseudoRandomBytes(state, 9 + round % 31, [](std::uint32_t r) {
            return r % 8 == 0   ? std::uint8_t(0x00)
                   : r % 8 == 1 ? std::uint8_t(0x03)
                                : std::uint8_t(0x04 + r % 252);
        });
        const std::size_t at = round % data.size();
        if (round % 3 == 0 && at + 3 <= data.size())
            std::copy_n(Bytes{0x00, 0x00, 0x03}.begin(), 3, data.begin() + std::ptrdiff_t(at));
        const Bytes payload = Unescaped(data);
        for (int lead = 0; lead < 8; ++lead) {
            for (int width : {1, 3, 8, 13, 32, 56}) {
                SCOPED_TRACE(testing::Message() << round << " " << lead << " " << width);
                TH26XBitstreamReader reader(data.data(), std::uint32_t(data.size()));
                TBitstreamReader reference(payload.data(), std::uint32_t(payload.size()));
                EXPECT_EQ(reader.GetBits(lead), reference.GetBits(lead));
                for (std::int64_t left = std::int64_t(payload.size()) * 8 - lead; left >= width;
                     left -= width)
                    ASSERT_EQ(reader.GetBits(width), reference.GetBits(width)) << left;
            }
        }
    }
}

// The Width bits of Data from bit At on, most significant first; zeros past the end.
std::uint64_t BitsAt(const Bytes& Data, std::int64_t At, int Width) {
    std::uint64_t value = 0;
    for (std::int64_t bit = At; bit < At + Width; ++bit) {
        const auto byte = std::size_t(bit / 8);
        const int set = byte < Data.size() ? (Data[byte] >> (7 - bit % 8)) & 1 : 0;
        value = (value << 1) | std::uint64_t(set);
    }
    return value;
}

TEST(BitstreamReader, PlainFieldsAndSkipsReadTheBytesWhereverTheCacheIsFilled) {
    // Ranges long enough to be taken a word at a time and short enough to end byte by byte, read
    // with a skip and a field of every width from every start: each field must be the bits at its
    // position, and the first field that runs past the end must fail there, not earlier.
    std::uint32_t state = 4242;
    for (int round = 0; round < 60; ++round) {
        const Bytes data =
            PseudoRandomBytes(state, 1 + round % 30, [](std::uint32_t r) { return std::uint8_t(r >> 3); });
        const std::int64_t bits = std::int64_t(data.size()) * 8;
        for (int lead = 0; lead < 12; ++lead) {
            for (int width : {1, 5, 8, 13, 31, 56}) {
                SCOPED_TRACE(testing::Message() << round << " " << lead << " " << width);
                TBitstreamReader reader;
                reader.SetRaising(false);
                reader.Init(data.data(), std::uint32_t(data.size()));
                reader.SkipBits(lead);
                std::int64_t at = lead;
                for (; at + width <= bits; at += width) {
                    ASSERT_EQ(reader.GetBits(width), BitsAt(data, at, width)) << at;
                    ASSERT_EQ(reader.GetBitsLeft(), bits - at - width);
                }
                EXPECT_EQ(reader.Failed(), lead > bits);
                reader.GetBits(width);
                EXPECT_TRUE(reader.Failed());
            }
        }
    }
}

TEST(BitstreamReader, ZerosTakenAsOneWordStillCountTowardTheEscapeAfterThem) {
    // Runs of zeros of every length at every offset from the start, then 0x03 and a byte that it
    // may escape: the zeros of a word taken whole decide whether that 0x03 is dropped.
    for (std::size_t lead = 0; lead < 9; ++lead) {
        for (std::size_t run = 0; run < 20; ++run) {
            for (const std::uint8_t after : {0x00, 0x01, 0x03, 0x04}) {
                Bytes data(lead, 0xA5);
                data.insert(data.end(), run, 0x00);
                data.insert(data.end(), {0x03, after, 0x00, 0x00, 0x03, 0x02});
                data.insert(data.end(), 9, 0x5A);
                const Bytes payload = Unescaped(data);
                SCOPED_TRACE(testing::Message() << lead << " " << run << " " << int(after));
                TH26XBitstreamReader reader(data.data(), std::uint32_t(data.size()));
                EXPECT_EQ(ReadBytes(reader, int(payload.size())),
                          std::vector<std::uint64_t>(payload.begin(), payload.end()));
            }
        }
    }
}

TEST(BitstreamReader, EmptyRangeFailsAtInitAndAssignReturnsToAPosition) {
    const std::uint8_t byte = 0;
    EXPECT_THROW(TBitstreamReader(&byte, 0), EBitstreamNotEnoughData);
    EXPECT_THROW(TH26XBitstreamReader(&byte, 0), EBitstreamNotEnoughData);

    const Bytes data = {0x00, 0x00, 0x03, 0x01, 0x7F};
    TH26XBitstreamReader reader(data.data(), 5);
    reader.GetBits(8);
    TH26XBitstreamReader saved;
    saved.Assign(reader);
    EXPECT_EQ(ReadBytes(reader, 3), (std::vector<std::uint64_t>{0x00, 0x01, 0x7F}));
    EXPECT_EQ(ReadBytes(saved, 3), (std::vector<std::uint64_t>{0x00, 0x01, 0x7F}));

    // Going back to a saved position reads the same payload again, wherever the escape lies
    // relative to the bytes already read ahead.
    for (std::size_t lead = 0; lead < 12; ++lead) {
        Bytes escaped(lead, 0xA5);
        escaped.insert(escaped.end(), {0x00, 0x00, 0x03, 0x01, 0x00, 0x00, 0x03, 0x02, 0x5A, 0x5A});
        const auto payloadBytes = static_cast<int>(escaped.size()) - 2;
        for (int readFirst = 0; readFirst < payloadBytes; ++readFirst) {
            TH26XBitstreamReader live(escaped.data(), static_cast<std::uint32_t>(escaped.size()));
            ReadBytes(live, readFirst);
            TH26XBitstreamReader position;
            position.Assign(live);
            const std::vector<std::uint64_t> first = ReadBytes(live, payloadBytes - readFirst);
            live.Assign(position);
            EXPECT_EQ(ReadBytes(live, payloadBytes - readFirst), first) << lead << " " << readFirst;
        }
    }
}

// A reader that does not raise marks itself failed instead and reads on with zero bits, so that a
// parser of damaged units checks one flag; every failure of the raising reader has its case.
TEST(BitstreamReader, AReaderThatDoesNotRaiseMarksItselfFailed) {
    const Bytes data = {0xA5, 0x0F, 0x80};
    struct Case {
        const char* name;
        std::function<std::uint64_t(TH26XBitstreamReader&)> read;
        std::uint64_t expected;
    };
    const std::vector<Case> cases = {
        // 0x0F80 and then a byte of zeros past the end.
        {"past the end", [](auto& r) { return r.GetBits(24); }, 0x0F8000u},
        {"bit count over 56", [](auto& r) { return r.GetBits(57); }, 0u},
        {"negative bit count", [](auto& r) { return r.GetBits(-1); }, 0u},
        {"negative skip",
         [](auto& r) {
             r.SkipBits(-1);
             return r.GetBits(8);
         },
         0x0Fu},
        // 0x0F80: four zeros, then 1111 reads 15 - 1; the next code runs into the end, and its
        // zeros stop at 56 bits instead of counting on forever.
        {"code past the end",
         [](auto& r) {
             r.GetUE();
             return r.GetUE();
         },
         ~std::uint64_t{0}},
    };
    for (const Case& c : cases) {
        TH26XBitstreamReader reader;
        reader.SetRaising(false);
        reader.Init(data.data(), static_cast<std::uint32_t>(data.size()));
        EXPECT_EQ(reader.GetBits(8), 0xA5u) << c.name;
        EXPECT_FALSE(reader.Failed()) << c.name;
        EXPECT_EQ(c.read(reader), c.expected) << c.name;
        EXPECT_TRUE(reader.Failed()) << c.name;
        // A new range starts clean.
        reader.Init(data.data(), static_cast<std::uint32_t>(data.size()));
        EXPECT_FALSE(reader.Failed()) << c.name;
        EXPECT_EQ(reader.GetBits(16), 0xA50Fu) << c.name;
    }
    TBitstreamReader skipping;
    skipping.SetRaising(false);
    skipping.Init(data.data(), 3);
    skipping.SkipBits(100);
    EXPECT_TRUE(skipping.Failed());
    EXPECT_EQ(skipping.GetBits(8), 0u);
    const std::uint8_t byte = 0x80;
    TBitstreamReader empty;
    empty.SetRaising(false);
    empty.Init(&byte, 0);
    EXPECT_TRUE(empty.Failed());
}

} // namespace
