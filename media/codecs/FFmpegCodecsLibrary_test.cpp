#include "media/codecs/BuiltInCodecLibraries.h"
#include "media/codecs/CodecLibraries.h"
#include "media/codecs/FakeHardwareLibraries.h"

#include "foundation/graphics/FastDIB.h"

#include <gtest/gtest.h>

#include <QFile>

extern "C" {
#include <libavutil/frame.h>
}

#include <cmath>
#include <cstring>

namespace {

QByteArray ReadCodecFixture(const char* name) {
    QFile file(QStringLiteral(KESTROVA_FIXTURES_DIR "/media/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The frames of an Annex B stream of one slice per picture, as the recordings keep them: the
// parameter sets travel in front of the key frame's slice.
std::vector<QByteArray> SplitFrames(const QByteArray& stream) {
    std::vector<QByteArray> frames;
    QByteArray frame;
    for (qsizetype i = 0; i < stream.size(); ++i) {
        frame.append(stream[i]);
        const bool startCode =
            i + 3 < stream.size() && stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1;
        const int nalType = startCode ? stream[i + 3] & 0x1F : 0;
        if (nalType == 1 || nalType == 5) {
            const qsizetype next = stream.indexOf(QByteArray("\0\0\1", 3), i + 3);
            const qsizetype end = next < 0 ? stream.size() : (stream[next - 1] == 0 ? next - 1 : next);
            frame.append(stream.mid(i + 1, end - i - 1));
            frames.push_back(frame);
            frame.clear();
            i = end - 1;
        }
    }
    return frames;
}

class FFmpegCodecsLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterBuiltInCodecLibraries();
        libraries.BindAll();
        ASSERT_TRUE(libraries.IsLoaded(clCodecs));
        const TCodecLibraryBinding& codecs = libraries.Library(clCodecs);
        decodeVideo = codecs.Proc<TDecodeVideoPacketProc>("DecodeVideoPacket");
        decodeAudio = codecs.Proc<TDecodeAudioPacketProc>("DecodeAudioPacket");
        frameData = codecs.Proc<TGetAVFrameDataProc>("GetAVFrameData");
        freeFrame = codecs.Proc<TFreeAVFrameProc>("FreeAVFrame");
        convert = codecs.Proc<TConvertAVFrameToBGRProc>("ConvertAVFrameToBGR");
        ASSERT_TRUE(decodeVideo && decodeAudio && frameData && freeFrame && convert);
    }

    TCodecLibraries libraries;
    TDecodeVideoPacketProc decodeVideo = nullptr;
    TDecodeAudioPacketProc decodeAudio = nullptr;
    TGetAVFrameDataProc frameData = nullptr;
    TFreeAVFrameProc freeFrame = nullptr;
    TConvertAVFrameToBGRProc convert = nullptr;
};

} // namespace

// The pictures must match, byte for byte, what the ffmpeg command makes of the same stream, for the
// plain 4:2:0 stream and for a 10-bit 4:2:2 one alike, in bitmaps of either orientation.
TEST_F(FFmpegCodecsLibraryTest, DecodesH264IntoBgrBitmapsAsTheFFmpegCommandDoes) {
    struct Case {
        const char* name;
        int height;
    };
    for (const Case c : {Case{"h264_64x48_ipp", -48}, Case{"h264_64x48_ipp_yuv422p10", 48}}) {
        const std::string name = c.name;
        SCOPED_TRACE(name);
        const QByteArray stream = ReadCodecFixture((name + ".h264").c_str());
        const QByteArray reference = ReadCodecFixture((name + ".last.bgr").c_str());
        ASSERT_FALSE(stream.isEmpty());
        ASSERT_EQ(reference.size(), 64 * 48 * 3);

        void* codec = libraries.CodecsCreateVideoDecoder(TVideoCodecType::vcH264, TVideoCodecParameters());
        ASSERT_NE(codec, nullptr);
        TFastDIB bitmap(64, c.height, 24);
        // The conversion writes picture rows from the top; a bottom-up bitmap has them backwards.
        uint8_t* const top = bitmap.Line(0);
        const int stride = bitmap.IsTopDown() ? bitmap.BytesPerLine() : -bitmap.BytesPerLine();
        int pictures = 0;
        for (const QByteArray& unit : SplitFrames(stream)) {
            int32_t width = 0, height = 0, result = 0;
            uint8_t got = 0;
            int64_t tag = 40 + pictures;
            void* picture = decodeVideo(codec, reinterpret_cast<const uint8_t*>(unit.constData()),
                                        int32_t(unit.size()), &width, &height, &got, &result, &tag);
            ASSERT_NE(picture, nullptr) << result;
            EXPECT_GE(result, 0);
            EXPECT_EQ(got, 1);
            EXPECT_EQ(tag, 40 + pictures) << "a stream without reordering gives each packet's own picture";
            EXPECT_EQ(width, 64);
            EXPECT_EQ(height, 48);
            EXPECT_TRUE(convert(codec, picture, top, stride, width, height));
            EXPECT_FALSE(convert(codec, picture, top, stride, width + 2, height));
            freeFrame(picture);
            ++pictures;
        }
        libraries.CodecsFreeCodec(codec);
        EXPECT_EQ(pictures, 3);

        for (int y = 0; y < 48; ++y)
            ASSERT_EQ(QByteArray(reinterpret_cast<const char*>(bitmap.Line(y)), 64 * 3),
                      reference.mid(y * 64 * 3, 64 * 3))
                << "row " << y;
    }
}

TEST_F(FFmpegCodecsLibraryTest, DamagedDataIsAFailureNotAPicture) {
    void* codec = libraries.CodecsCreateVideoDecoder(TVideoCodecType::vcH264, TVideoCodecParameters());
    ASSERT_NE(codec, nullptr);
    const uint8_t garbage[] = {0, 0, 0, 1, 0x65, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    int32_t width = -1, height = -1, result = 0;
    uint8_t got = 1;
    int64_t tag = 1;
    EXPECT_EQ(decodeVideo(codec, garbage, sizeof garbage, &width, &height, &got, &result, &tag), nullptr);
    EXPECT_EQ(got, 0);
    EXPECT_LT(result, 0);
    EXPECT_EQ(decodeVideo(codec, nullptr, 0, &width, &height, &got, &result, &tag), nullptr);
    EXPECT_LT(result, 0);
    libraries.CodecsFreeCodec(codec);
    // Without a graphics card the hardware codecs give none.
    void* hardware = libraries.CodecsCreateVideoDecoder(TVideoCodecType::vcH264Cuda, TVideoCodecParameters());
    EXPECT_EQ(hardware != nullptr, MachineHasHardwareDevice(AV_HWDEVICE_TYPE_CUDA, "0"));
    libraries.CodecsFreeCodec(hardware);
}

TEST_F(FFmpegCodecsLibraryTest, DecodesG711IntoSixteenBitSamples) {
    struct Case {
        int32_t codec;
        uint8_t byte;
        int16_t sample;
    };
    // 0xD5 is the A-law code of the smallest positive step, 0xFF the µ-law code of zero.
    for (const Case c : {Case{1, 0xD5, 8}, Case{2, 0xFF, 0}, Case{2, 0x80, 32124}}) {
        void* codec = libraries.CodecsCreateAudioDecoder(c.codec, 0);
        ASSERT_NE(codec, nullptr);
        const std::vector<uint8_t> input(160, c.byte);
        uint8_t got = 0;
        int32_t result = 0;
        void* samples = decodeAudio(codec, input.data(), int32_t(input.size()), &got, &result);
        ASSERT_NE(samples, nullptr);
        EXPECT_EQ(got, 1);
        uint8_t* data = nullptr;
        int32_t lineSize = 0;
        ASSERT_TRUE(frameData(samples, 0, &data, &lineSize));
        EXPECT_EQ(lineSize, 320); // the sample bytes, not the padded buffer
        EXPECT_EQ(reinterpret_cast<const int16_t*>(data)[159], c.sample);
        EXPECT_FALSE(frameData(samples, 1, &data, &lineSize));
        EXPECT_EQ(data, nullptr);
        freeFrame(samples);
        libraries.CodecsFreeCodec(codec);
    }
    // G.726 takes 2 to 5 bits per code word.
    EXPECT_EQ(libraries.CodecsCreateAudioDecoder(0, 6), nullptr);
    void* g726 = libraries.CodecsCreateAudioDecoder(3, 4);
    EXPECT_NE(g726, nullptr);
    libraries.CodecsFreeCodec(g726);
    EXPECT_EQ(libraries.CodecsCreateAudioDecoder(4, 0), nullptr);
}

TEST_F(FFmpegCodecsLibraryTest, EncodesSpeechThatDecodesBackToTheSamples) {
    const auto encode = libraries.Library(clCodecs).Proc<TEncodeAudioPacketProc>("EncodeAudioPacket");
    ASSERT_NE(encode, nullptr);
    struct Case {
        const char* name;
        int32_t codec;
        int32_t bitRate;
        int32_t decodeBits;
        int32_t consumedSamples; // by one call
        int32_t producedBytes;
    };
    const Case cases[] = {{"G.711 A-law takes every sample", 1, 64000, 0, 3000, 3000},
                          {"G.711 mu-law", 2, 64000, 0, 3000, 3000},
                          {"G.726 32 kbit/s takes whole frames", 0, 32000, 4, 2048, 1024}};
    // A slow sine of moderate amplitude, which every codec here follows closely.
    std::vector<int16_t> pcm(3000);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(4000 * std::sin(double(i) * 0.05));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAudioCodecParameters parameters;
        parameters.BitRate = c.bitRate;
        void* encoder = libraries.CodecsCreateAudioEncoder(c.codec, parameters);
        ASSERT_NE(encoder, nullptr);
        std::vector<uint8_t> output(4096);
        int32_t inputLen = int32_t(pcm.size() * 2);
        int32_t outputLen = int32_t(output.size());
        ASSERT_EQ(encode(encoder, reinterpret_cast<const uint8_t*>(pcm.data()), &inputLen, output.data(),
                         &outputLen),
                  0);
        EXPECT_EQ(inputLen, c.consumedSamples * 2);
        ASSERT_EQ(outputLen, c.producedBytes);

        // Too few samples left for a G.726 frame, or no room for G.711 output: more input needed and
        // nothing taken.
        std::vector<uint8_t> scratch(4096);
        int32_t again = int32_t(pcm.size() * 2) - (c.codec == 0 ? inputLen : 0);
        int32_t room = c.codec == 0 ? int32_t(scratch.size()) : 0;
        EXPECT_EQ(
            encode(encoder, reinterpret_cast<const uint8_t*>(pcm.data()), &again, scratch.data(), &room), 1);
        EXPECT_EQ(again, 0);
        EXPECT_EQ(room, 0);
        libraries.CodecsFreeCodec(encoder);

        void* decoder = libraries.CodecsCreateAudioDecoder(c.codec, c.decodeBits);
        ASSERT_NE(decoder, nullptr);
        uint8_t got = 0;
        int32_t result = 0;
        void* samples = decodeAudio(decoder, output.data(), outputLen, &got, &result);
        ASSERT_NE(samples, nullptr) << result;
        uint8_t* data = nullptr;
        int32_t lineSize = 0;
        ASSERT_TRUE(frameData(samples, 0, &data, &lineSize));
        ASSERT_EQ(lineSize, c.consumedSamples * 2);
        const auto* decoded = reinterpret_cast<const int16_t*>(data);
        // Past the adaptive codec's start-up, every sample comes back within a few percent.
        for (int32_t i = 100; i < c.consumedSamples; ++i)
            ASSERT_NEAR(decoded[i], pcm[size_t(i)], 300) << "sample " << i;
        freeFrame(samples);
        libraries.CodecsFreeCodec(decoder);
    }
    // The little-endian G.726 packing is for decoding only; so is anything but 8 kHz mono 16-bit.
    EXPECT_EQ(libraries.CodecsCreateAudioEncoder(3, TAudioCodecParameters()), nullptr);
    TAudioCodecParameters stereo;
    stereo.Channels = 2;
    EXPECT_EQ(libraries.CodecsCreateAudioEncoder(1, stereo), nullptr);
}

// A CUDA codec opens only on a card that exists; no machine has card 999 or card -1.
TEST_F(FFmpegCodecsLibraryTest, CudaCodecsOpenOnlyOnACardThatExists) {
    const auto create = libraries.Library(clCodecs).Proc<TCreateVideoDecoderProc>("CreateVideoDecoder");
    for (const TVideoCodecType type : {TVideoCodecType::vcH264Cuda, TVideoCodecType::vcH265Cuda})
        for (const int32_t gpu : {-1, 999})
            EXPECT_EQ(create(int32_t(type), 1, 0, gpu), nullptr) << int(type) << " on " << gpu;
}

// Pictures that hardware codecs bring back from the card are NV12; the picture entries take them
// as they take the software codecs' pictures: two planes, and a conversion into BGR rows.
TEST_F(FFmpegCodecsLibraryTest, ConvertsNV12PicturesIntoBgrRows) {
    void* codec = libraries.CodecsCreateVideoDecoder(TVideoCodecType::vcH264, TVideoCodecParameters());
    ASSERT_NE(codec, nullptr);
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_NV12;
    frame->width = 4;
    frame->height = 2;
    ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
    // Left half black, right half white, no colour.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            frame->data[0][y * frame->linesize[0] + x] = x < 2 ? 16 : 235;
    std::memset(frame->data[1], 128, size_t(frame->linesize[1]));

    uint8_t* plane = nullptr;
    int32_t lineSize = 0;
    ASSERT_TRUE(frameData(frame, 1, &plane, &lineSize));
    EXPECT_EQ(plane, frame->data[1]);
    EXPECT_FALSE(frameData(frame, 2, &plane, &lineSize));

    TFastDIB picture;
    picture.SetSize(4, -2, 24);
    ASSERT_TRUE(convert(codec, frame, picture.Bits(), picture.BytesPerLine(), 4, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(picture.Line(y)[x * 3 + c], x < 2 ? 0 : 255, 3) << x << "," << y;
    av_frame_free(&frame);
    libraries.CodecsFreeCodec(codec);
}
