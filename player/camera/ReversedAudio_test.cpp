/*
 * Checks the reversal through both functions: a table of formats goes through the typed one by way
 * of a small helper, and raw blocks with a given frame size go to the other. Both tests also cover
 * a cut last frame and input that must give an empty result.
 */
#include "player/camera/ReversedAudio.h"

#include "media/codecs/AudioLibrary.h"

#include <gtest/gtest.h>

namespace {

// The block points into the bytes of the argument, which therefore have to live until the call
// returns; the result is a separate array. Empty input is stopped by Len being 0, whatever the
// pointer is.
QByteArray Reverse(const QByteArray& bytes, int channels, int bits) {
    TPCMAudioData pcm;
    pcm.Info.Channels = channels;
    pcm.Info.BitsPerSample = bits;
    // The reversal never reads the rate, so its value has no effect on the results.
    pcm.Info.SamplesPerSecond = 8000;
    pcm.Data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    pcm.Len = std::int32_t(bytes.size());
    return ReversePCMSampleFrames(pcm);
}

TEST(ReversedAudio, ReversesWholeSampleFramesKeepingEachSampleAndChannelOrderIntact) {
    const struct {
        const char* Name;
        int Channels;
        int Bits;
        QByteArray Input;
        QByteArray Expected;
    } cases[] = {
        // Left then right, little-endian 16-bit samples: L0 = 0x0201, R0 = 0x0403, ...
        {"16-bit stereo", 2, 16,
         QByteArray::fromHex("01020304"
                             "11121314"
                             "21222324"),
         QByteArray::fromHex("21222324"
                             "11121314"
                             "01020304")},
        {"16-bit mono", 1, 16,
         QByteArray::fromHex("0102"
                             "1112"
                             "2122"),
         QByteArray::fromHex("2122"
                             "1112"
                             "0102")},
        {"8-bit mono is a plain byte reversal", 1, 8, QByteArray::fromHex("010203"),
         QByteArray::fromHex("030201")},
        {"24-bit mono", 1, 24,
         QByteArray::fromHex("010203"
                             "111213"),
         QByteArray::fromHex("111213"
                             "010203")},
        {"a cut frame at the end is left out", 2, 16,
         QByteArray::fromHex("01020304"
                             "111213"),
         QByteArray::fromHex("01020304")},
        {"no channels gives nothing", 0, 16, QByteArray::fromHex("01020304"), QByteArray()},
        {"an empty block stays empty", 2, 16, QByteArray(), QByteArray()},
    };
    // Compared as hex so that a failure prints readable bytes, with the case's name beside them.
    for (const auto& c : cases)
        EXPECT_EQ(Reverse(c.Input, c.Channels, c.Bits).toHex(), c.Expected.toHex()) << c.Name;
}

// Backward sound reverses whole sample frames; reversing the bytes would swap the two bytes of
// every 16-bit sample and play noise.
TEST(ReversedAudio, RawBlocksReverseWholeSampleFramesAndDropACutFrame) {
    const QByteArray stereo16("\x01\x02\x03\x04"
                              "\x05\x06\x07\x08"
                              "\x09\x0A\x0B\x0C",
                              12);
    EXPECT_EQ(ReverseSampleFrames(stereo16, 4), QByteArray("\x09\x0A\x0B\x0C"
                                                           "\x05\x06\x07\x08"
                                                           "\x01\x02\x03\x04",
                                                           12));
    // 5 / 2 gives 2 whole frames: 03 04 comes first, then 01 02, and the lone 05 is dropped.
    EXPECT_EQ(ReverseSampleFrames(QByteArray("\x01\x02\x03\x04\x05", 5), 2),
              QByteArray("\x03\x04\x01\x02", 4));
    // With one-byte frames the result is a plain byte reversal.
    EXPECT_EQ(ReverseSampleFrames(QByteArray("\x01\x02\x03", 3), 1), QByteArray("\x03\x02\x01", 3));
    // A frame size of 0 has to return before the block's size is divided by it.
    EXPECT_TRUE(ReverseSampleFrames(stereo16, 0).isEmpty());
    EXPECT_TRUE(ReverseSampleFrames(QByteArray(), 4).isEmpty());
}

} // namespace
