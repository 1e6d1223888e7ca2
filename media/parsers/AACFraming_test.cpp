/*
 * Checks the packaged AAC and PCM framing, the ADTS header translation and the AudioSpecificConfig
 * writer against byte strings written out by hand. Helpers build the input: one wraps a payload as
 * an item, another presents a byte array as an audio frame with a given type code. The readers
 * hand back pointers into that frame rather than copies, so each byte array has to stay alive
 * while its results are inspected. Malformed inputs sit beside valid ones, so both acceptance and
 * refusal are fixed.
 */
#include "media/parsers/AACFraming.h"

#include "foundation/graphics/Buffer.h"

#include <gtest/gtest.h>

namespace {

// An item is a 4-byte big-endian length, a kind byte and the payload; the length leaves out the
// 5-byte head. A `claimed` of 0 or more is written in place of the real size, which is how a
// truncated item is made.
QByteArray Item(std::uint8_t kind, const QByteArray& payload, int claimed = -1) {
    const int length = claimed < 0 ? int(payload.size()) : claimed;
    QByteArray item;
    item.append(char(length >> 24)).append(char(length >> 16)).append(char(length >> 8)).append(char(length));
    item.append(char(kind));
    return item + payload;
}

// The frame borrows the bytes. A temporary passed here lasts only to the end of the full
// expression, enough for a call that is expected to fail.
TAudioFrame FrameOf(const QByteArray& bytes, std::uint16_t code) {
    TAudioFrame frame;
    frame.Data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    frame.Len = int(bytes.size());
    frame.FrameType = code;
    return frame;
}

QByteArray Hex(const char* text) {
    return QByteArray::fromHex(text);
}

} // namespace

TEST(AACFramingTest, WritesAndReadsThePackagedFrame) {
    TBuffer buffer;
    const QByteArray config = Hex("1588");
    const QByteArray payload(100, '\x5A');
    TAudioFrame frame;
    BuildPackagedAACFrame(buffer, config, reinterpret_cast<const std::uint8_t*>(payload.constData()), frame,
                          3.5, int(payload.size()));
    EXPECT_EQ(frame.FrameType, 800);
    EXPECT_EQ(frame.Timestamp, 3.5);
    // Pins the written order, config item (kind 1) before payload item (kind 2), although the
    // reader takes either order.
    EXPECT_EQ(buffer.ToBytes(), Item(1, config) + Item(2, payload));

    TAACFrameData data;
    ASSERT_TRUE(ExtractAACFrameData(frame, data));
    EXPECT_EQ(data.ConfigData, config);
    EXPECT_EQ(data.Len, 100);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data.Data), data.Len), payload);
}

TEST(AACFramingTest, ReadsPackagedItemsInAnyOrderAndRefusesBrokenOnes) {
    const QByteArray payload(10, '\x01');
    // A 4-byte tail cannot hold a 5-byte head and is ignored, while an item claiming 11 bytes with
    // 10 left fails the whole frame.
    const struct {
        const char* name;
        QByteArray bytes;
        bool ok;
        QByteArray config;
    } cases[] = {
        {"payload first", Item(2, payload) + Item(1, Hex("1210")), true, Hex("1210")},
        {"later config replaces", Item(1, Hex("1588")) + Item(2, payload) + Item(1, Hex("1210")), true,
         Hex("1210")},
        {"trailing bytes shorter than a head", Item(1, Hex("1588")) + Item(2, payload) + Hex("00000001"),
         true, Hex("1588")},
        {"payload claims more than remains", Item(1, Hex("1588")) + Item(2, payload, 11), false, {}},
        {"unknown kind", Item(1, Hex("1588")) + Item(3, payload), false, {}},
        {"no config", Item(2, payload), false, {}},
        {"empty payload", Item(1, Hex("1588")) + Item(2, {}), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TAACFrameData data;
        EXPECT_EQ(ReadPackagedAACFrame(FrameOf(c.bytes, 800), data), c.ok);
        if (c.ok) {
            EXPECT_EQ(data.ConfigData, c.config);
        }
    }
}

TEST(AACFramingTest, TurnsADTSHeadersIntoTheirConfiguration) {
    // In FFF15080, the byte 50 is 01 0100 0 0: profile 1, which becomes object type 2, rate index
    // 4 and a clear private bit. The top bits of 80 give 2 channels. Packed as 00010 0100 0010
    // 000, that is 1210.
    const struct {
        const char* name;
        const char* header;
        int length;
        const char* config;
    } cases[] = {
        {"LC 44100 Hz stereo", "FFF150800000FC", 7, "1210"},
        {"LC 8000 Hz mono, with CRC", "FFF06C40000000FCAAAA", 9, "1588"},
        {"MPEG-2 identifier", "FFF950800000FC", 7, "1210"},
        {"no sync word", "FFE150800000FC", -1, nullptr},
        {"layer not 0", "FFF350800000FC", -1, nullptr},
        {"private bit", "FFF152800000FC", -1, nullptr},
        {"shorter than the header", "FFF1508000", -1, nullptr},
        {"CRC cut off", "FFF06C40000000FC", -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray header = Hex(c.header);
        QByteArray config;
        // The result is the header's size, 7 or 9 with a CRC, and -1 on refusal. The frame_length
        // field is 0 in these headers, so it plays no part here.
        EXPECT_EQ(ADTSToAudioSpecificConfig(reinterpret_cast<const std::uint8_t*>(header.constData()),
                                            int(header.size()), config),
                  c.length);
        if (c.config) {
            EXPECT_EQ(config, Hex(c.config));
        }
    }
}

TEST(AACFramingTest, ReadsAnADTSFrameAsConfigurationAndPayload) {
    // frame_length 10: a 7-byte header and 3 payload bytes.
    const QByteArray frame = Hex("FFF15080015FFC") + Hex("AABBCC");
    TAACFrameData data;
    ASSERT_TRUE(ExtractAACFrameData(FrameOf(frame, 801), data));
    EXPECT_EQ(data.ConfigData, Hex("1210"));
    EXPECT_EQ(data.Len, 3);
    // Comparing addresses, not contents, proves the payload starts right after the 7-byte header
    // in the caller's own bytes.
    EXPECT_EQ(data.Data, reinterpret_cast<const std::uint8_t*>(frame.constData()) + 7);
    EXPECT_EQ(ADTSFrameLength(reinterpret_cast<const std::uint8_t*>(frame.constData()), int(frame.size())),
              10);
    EXPECT_FALSE(ExtractAACFrameData(FrameOf(frame.left(7), 801), data));
    EXPECT_FALSE(ExtractAACFrameData(FrameOf(frame, 802), data));
}

TEST(AACFramingTest, BuildsTheAudioSpecificConfig) {
    // 29b5 is 00101 0011 0110 101: object type 5, rate index 3, 6 channels, then the three flags
    // in order. With the escape index 1111 a 24-bit rate follows, so that config grows from 2
    // bytes to 5.
    const struct {
        TAACAudioSpecificConfig config;
        const char* bytes;
    } cases[] = {
        {{}, "1588"},
        {{2, 44100, 2, false, false, false}, "1210"},
        // 10000 Hz is in no table entry: the escape index and the rate itself.
        {{2, 10000, 1, false, false, false}, "1780138808"},
        {{5, 48000, 6, true, false, true}, "29b5"},
    };
    for (const auto& c : cases) {
        QByteArray bytes;
        BuildAudioSpecificConfig(c.config, bytes);
        // `toHex` gives lowercase digits, so the expected strings must be lowercase too.
        EXPECT_EQ(bytes.toHex(), QByteArray(c.bytes)) << c.config.SamplingRate;
    }
    EXPECT_EQ(GetAACSamplingFrequencyIndex(96000), 0);
    EXPECT_EQ(GetAACSamplingFrequencyIndex(7350), 12);
    EXPECT_EQ(GetAACSamplingFrequencyIndex(10000), -1);
}

TEST(AACFramingTest, ReadsThePackagedPCMFrame) {
    const QByteArray samples(320, '\x10');
    const QByteArray format = Hex("02") + Hex("0000AC44") + Hex("0010");
    TPackagedPCMInfo info;
    // FFFF extends the 7-byte format block; the reader must skip it by the item's length.
    const QByteArray frame = Item(1, format + Hex("FFFF")) + Item(2, samples);
    ASSERT_TRUE(ReadPackagedPCMFrame(FrameOf(frame, 1), info));
    EXPECT_EQ(info.Channels, 2);
    EXPECT_EQ(info.SamplesPerSecond, 44100u);
    EXPECT_EQ(info.BitsPerSample, 16);
    EXPECT_EQ(info.Len, 320);
    // The samples start at 19: 7 format bytes, 2 extra ones and two 5-byte heads.
    EXPECT_EQ(info.Data, reinterpret_cast<const std::uint8_t*>(frame.constData()) + format.size() + 2 + 10);

    EXPECT_FALSE(ReadPackagedPCMFrame(FrameOf(Item(2, samples), 1), info));
    // A format block cut before the bits per sample.
    EXPECT_FALSE(ReadPackagedPCMFrame(FrameOf(Item(1, format.left(5)) + Item(2, samples), 1), info));
    EXPECT_FALSE(ReadPackagedPCMFrame(FrameOf(Item(1, format) + Item(2, samples, 400), 1), info));
}
