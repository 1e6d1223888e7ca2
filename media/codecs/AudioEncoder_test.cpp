#include "media/codecs/AudioEncoder.h"

#include "foundation/config/Config.h"
#include "media/codecs/AudioDecoder.h"
#include "media/codecs/BuiltInCodecLibraries.h"
#include "media/codecs/VideoDecoder.h"
#include "media/parsers/AACFraming.h"
#include "platform/base/DateTime.h"
#include "platform/registry/ScopedSettingsStores.h"

#include <QFile>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <vector>

namespace {

QByteArray EncoderFixture(const char* name) {
    QFile file(QStringLiteral(KESTROVA_FIXTURES_DIR "/audio/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

TPCMAudioData Block(const QByteArray& samples, TPCMAudioInfo info, double timestamp = 1.0) {
    TPCMAudioData data;
    data.Info = info;
    data.Data = reinterpret_cast<const std::uint8_t*>(samples.constData());
    data.Len = int(samples.size());
    data.Timestamp = timestamp;
    return data;
}

QByteArray Sine(int samples, int rate, int channels, double frequency = 440.0) {
    QByteArray bytes;
    for (int i = 0; i < samples; ++i) {
        const auto v = std::int16_t(std::lround(12000.0 * std::sin(2 * M_PI * frequency * i / rate)));
        for (int c = 0; c < channels; ++c)
            bytes.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    }
    return bytes;
}

std::int16_t SampleAt(const QByteArray& bytes, qsizetype index) {
    return std::int16_t(std::uint8_t(bytes[2 * index]) | std::uint8_t(bytes[2 * index + 1]) << 8);
}

// Signal to noise ratio in dB of `decoded` against `original`, over the samples they share.
double SignalToNoise(const QByteArray& original, const QByteArray& decoded, qsizetype skip, qsizetype count) {
    double signal = 0;
    double noise = 0;
    for (qsizetype i = skip; i < skip + count; ++i) {
        const double s = SampleAt(original, i);
        signal += s * s;
        noise += (s - SampleAt(decoded, i)) * (s - SampleAt(decoded, i));
    }
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

class AudioEncoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        CodecLibraries().ReleaseAll();
        RegisterBuiltInCodecLibraries();
        CodecLibraries().BindAll();
    }

    TScopedSettingsStores settings;
};

const TPCMAudioInfo Speech{1, 8000, 16};

} // namespace

TEST_F(AudioEncoderTest, EncodesG711BackIntoTheBytesItWasDecodedFrom) {
    const struct {
        TAudioLaw law;
        const char* stream;
        std::uint16_t code;
    } cases[] = {{alALaw, "g711_alaw", 100}, {alULaw, "g711_mulaw", 101}, {alNone, "g711_mulaw", 101}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.law);
        const std::unique_ptr<TAudioEncoder> encoder = CreateAudioEncoder(actG711);
        encoder->Initialize(Speech, {c.law, 64000});
        ASSERT_TRUE(encoder->Initialized());
        const QByteArray pcm = EncoderFixture((std::string(c.stream) + ".s16").c_str());
        QByteArray encoded;
        for (qsizetype p = 0; p < pcm.size(); p += 320) {
            const QByteArray block = pcm.mid(p, 320);
            TAudioFrame frame;
            ASSERT_TRUE(encoder->EncodePCMData(Block(block, Speech, 2.0), frame));
            EXPECT_EQ(frame.FrameType, c.code);
            EXPECT_EQ(frame.Timestamp, 2.0);
            encoded += QByteArray(reinterpret_cast<const char*>(frame.Data), frame.Len);
        }
        EXPECT_EQ(encoded, EncoderFixture((std::string(c.stream) + ".raw").c_str()));
    }
}

// G.726 comes out as big-endian frames of the rate asked for, which our decoder plays back close
// to the original.
TEST_F(AudioEncoderTest, EncodesG726ThatOurDecoderPlaysBack) {
    const QByteArray pcm = Sine(8192, 8000, 1);
    for (const int bits : {2, 4, 5}) {
        SCOPED_TRACE(bits);
        const std::unique_ptr<TAudioEncoder> encoder = CreateAudioEncoder(actG726);
        encoder->Initialize(Speech, {alNone, bits * 8000});
        ASSERT_TRUE(encoder->Initialized());
        TDynamicAudioDecoder decoder;
        QByteArray decoded;
        for (qsizetype p = 0; p < pcm.size(); p += 320) {
            TAudioFrame frame;
            if (!encoder->EncodePCMData(Block(pcm.mid(p, 320), Speech), frame))
                continue;
            EXPECT_EQ(frame.FrameType, 398 + bits);
            TPCMAudioData output;
            ASSERT_TRUE(decoder.DecodeAudioFrame(frame, output));
            decoded += QByteArray(reinterpret_cast<const char*>(output.Data), output.Len);
        }
        ASSERT_GE(decoded.size(), 2 * 4096);
        EXPECT_GT(SignalToNoise(pcm, decoded, 200, 3800), bits == 2 ? 5.0 : 12.0);
    }
}

// Each frame is one access unit stamped with the time of the sound it carries, counted from the
// blocks' own times (a gap between blocks included), not the time of the block of the call; the
// end of the stream gives what the codec held back, so the whole tone decodes back, to its last
// sample.
TEST_F(AudioEncoderTest, EncodesAACUnitsWithTheTimeOfTheirOwnSoundAndDrainsAtTheEnd) {
    const std::unique_ptr<TAudioEncoder> encoder = CreateAudioEncoder(actAAC);
    encoder->Initialize(Speech, {alNone, 32000});
    ASSERT_TRUE(encoder->Initialized());
    const QByteArray pcm = Sine(8000, 8000, 1);
    const TDateTime start = EncodeDateTime(2020, 9, 15, 10, 0, 0, 0);
    // The stream's sample frames before the gap, and how long the gap is.
    constexpr qsizetype BeforeGap = 3000;
    constexpr std::int64_t GapMs = 10000;
    const auto timeOfSample = [&](std::int64_t sample) {
        const std::int64_t ms = sample * 1000 / 8000 + (sample >= BeforeGap ? GapMs : 0);
        return DateTimeToMilliseconds(start) + ms;
    };
    TDynamicAudioDecoder decoder;
    QByteArray decoded;
    std::vector<std::int64_t> times;
    const auto take = [&](const TAudioFrame& frame) {
        EXPECT_EQ(frame.FrameType, 800);
        TAACFrameData data;
        ASSERT_TRUE(ReadPackagedAACFrame(frame, data));
        EXPECT_EQ(data.ConfigData, QByteArray::fromHex("1588"));
        times.push_back(DateTimeToMilliseconds(frame.Timestamp));
        TPCMAudioData output;
        ASSERT_TRUE(decoder.DecodeAudioFrame(frame, output));
        decoded += QByteArray(reinterpret_cast<const char*>(output.Data), output.Len);
    };
    qsizetype fed = 0;
    for (const int samples : {1500, 500, 1000, 48, 2000, 1952, 1000}) {
        const std::int64_t ms = fed * 1000 / 8000 + (fed >= BeforeGap ? GapMs : 0);
        TAudioFrame frame;
        bool produced = encoder->EncodePCMData(
            Block(pcm.mid(2 * fed, 2 * samples), Speech, IncMilliSecond(start, ms)), frame);
        fed += samples;
        // More than one block in a call: the rest comes with calls without samples.
        while (produced) {
            take(frame);
            TPCMAudioData none = Block(QByteArray(), Speech);
            produced = encoder->EncodePCMData(none, frame);
        }
    }
    TAudioFrame frame;
    while (encoder->Flush(frame))
        take(frame);
    // 8000 sample frames are 8 blocks (the last completed with silence) behind one block of the
    // codec's start-up: nine units, unit k with the time of sample (k - 1) x 1024.
    ASSERT_EQ(times.size(), 9u);
    for (std::size_t k = 0; k < times.size(); ++k)
        EXPECT_EQ(times[k], timeOfSample((std::int64_t(k) - 1) * 1024)) << k;
    ASSERT_EQ(decoded.size(), 9 * 2048);
    const QByteArray delayed = decoded.mid(2048);
    EXPECT_GT(SignalToNoise(pcm, delayed, 512, 7000), 15.0);
    EXPECT_FALSE(encoder->EncodePCMData(Block(pcm.mid(0, 2048), Speech, start), frame));
}

namespace {

// The access units libavcodec's AAC encoder gives for 16-bit interleaved `pcm` handed to it
// directly: whole blocks of 1024 sample frames (the last completed with silence) turned into
// planar float by plain arithmetic, then the end of the stream.
std::vector<QByteArray> LibraryAACUnits(const QByteArray& pcm, int rate, int channels, int bitRate) {
    std::vector<QByteArray> units;
    AVCodecContext* context = avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_AAC));
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    context->sample_rate = rate;
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->bit_rate = bitRate;
    context->time_base = AVRational{1, rate};
    av_channel_layout_default(&context->ch_layout, channels);
    const auto drain = [&] {
        while (avcodec_receive_packet(context, packet) >= 0) {
            units.emplace_back(reinterpret_cast<const char*>(packet->data), packet->size);
            av_packet_unref(packet);
        }
    };
    EXPECT_GE(avcodec_open2(context, context->codec, nullptr), 0);
    const qsizetype frames = pcm.size() / (2 * channels);
    for (qsizetype first = 0; first < frames; first += 1024) {
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->nb_samples = 1024;
        frame->sample_rate = rate;
        frame->pts = first;
        av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
        EXPECT_GE(av_frame_get_buffer(frame, 0), 0);
        for (int c = 0; c < channels; ++c)
            for (qsizetype i = 0; i < 1024; ++i)
                reinterpret_cast<float*>(frame->extended_data[c])[i] =
                    first + i < frames ? SampleAt(pcm, (first + i) * channels + c) / 32768.0f : 0.0f;
        EXPECT_GE(avcodec_send_frame(context, frame), 0);
        av_frame_unref(frame);
        drain();
    }
    avcodec_send_frame(context, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return units;
}

} // namespace

// However the samples are cut into calls, the units are byte for byte those the library's
// encoder gives for the same samples, in order, none lost or repeated, the end included.
TEST_F(AudioEncoderTest, EncodesAACUnitsByteForByteAsTheLibraryForAnyCutOfTheInput) {
    const TPCMAudioInfo stereo{2, 44100, 16};
    constexpr qsizetype Frames = 5000;
    const QByteArray left = Sine(Frames, 44100, 1, 440.0);
    const QByteArray right = Sine(Frames, 44100, 1, 1000.0);
    QByteArray pcm;
    for (qsizetype i = 0; i < Frames; ++i)
        pcm += left.mid(2 * i, 2) + right.mid(2 * i, 2);
    const std::vector<QByteArray> expected = LibraryAACUnits(pcm, 44100, 2, 128000);
    ASSERT_EQ(expected.size(), 6u);
    // Sample frames per call: 20 ms, all at once, an odd cut.
    for (const qsizetype cut : {qsizetype(882), Frames, qsizetype(333)}) {
        const std::unique_ptr<TAudioEncoder> encoder = CreateAudioEncoder(actAAC);
        encoder->Initialize(stereo, {alNone, 128000});
        ASSERT_TRUE(encoder->Initialized());
        std::vector<QByteArray> units;
        const auto take = [&](const TAudioFrame& frame) {
            TAACFrameData data;
            ASSERT_TRUE(ReadPackagedAACFrame(frame, data));
            units.emplace_back(reinterpret_cast<const char*>(data.Data), data.Len);
        };
        for (qsizetype fed = 0; fed < Frames; fed += cut) {
            TAudioFrame frame;
            bool produced = encoder->EncodePCMData(Block(pcm.mid(4 * fed, 4 * cut), stereo), frame);
            while (produced) {
                take(frame);
                produced = encoder->EncodePCMData(Block(QByteArray(), stereo), frame);
            }
        }
        TAudioFrame frame;
        while (encoder->Flush(frame))
            take(frame);
        EXPECT_EQ(units, expected) << cut;
    }
}

TEST_F(AudioEncoderTest, StaysUninitialisedWhenSwitchedOffOrRefused) {
    WriteRegistryBoolean(HKEY_LOCAL_MACHINE, QString::fromLatin1(VideoDecodersRegistryKey),
                         QStringLiteral("AudioEncoder_AAC_IPP_Activated"), false);
    const std::unique_ptr<TAudioEncoder> aac = CreateAudioEncoder(actAAC);
    aac->Initialize(Speech, {alNone, 32000});
    EXPECT_FALSE(aac->Initialized());
    const QByteArray pcm = Sine(2048, 8000, 1);
    TAudioFrame frame;
    EXPECT_FALSE(aac->EncodePCMData(Block(pcm, Speech), frame));

    const std::unique_ptr<TAudioEncoder> g711 = CreateAudioEncoder(actG711);
    g711->Initialize({2, 44100, 16}, {alALaw, 64000});
    EXPECT_FALSE(g711->Initialized());
    EXPECT_EQ(CreateAudioEncoder(actPCM), nullptr);
    EXPECT_EQ(CreateAudioEncoder(actNone), nullptr);
}

namespace fake_codecs {
int calls = 0;
int failAt = 0;
void* Create(int32_t, int32_t, int32_t, int32_t, int32_t) {
    return new int(0);
}
void Free(void* codec) {
    delete static_cast<int*>(codec);
}
// Takes 160 bytes a call and gives their first 80 back; the call numbered `failAt` fails.
int32_t Encode(void*, const uint8_t* input, int32_t* inputLen, uint8_t* output, int32_t* outputLen) {
    if (++calls == failAt) {
        *inputLen = 0;
        *outputLen = 0;
        return -22;
    }
    if (*inputLen < 160)
        return 1;
    std::copy(input, input + 80, output);
    *inputLen = 160;
    *outputLen = 80;
    return 0;
}
TLibraryBinding Binding() {
    TLibraryBinding binding;
    binding.FileName = QStringLiteral("KSV32Codecs.dll");
    binding.Version = {4, 0, 0};
    binding.EntryPoints = {
        {"CreateAudioEncoder", AsLibraryEntry<TCreateAudioEncoderProc>(&Create)},
        {"EncodeAudioPacket", AsLibraryEntry<TEncodeAudioPacketProc>(&Encode)},
        {"FreeAVCodec", AsLibraryEntry<TFreeAVCodecProc>(&Free)},
        {"GetMajorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<4>)},
        {"GetMinorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<0>)},
    };
    return binding;
}
} // namespace fake_codecs

// A failure in the middle of a call delivers what was encoded before it and keeps only the input
// from the failing step on, so the next call goes on where this one stopped instead of encoding
// the same samples again.
TEST_F(AudioEncoderTest, EncodesNoSampleTwiceAfterAFailureInTheMiddleOfACall) {
    const std::optional<TLibraryBinding> original = RegisterLibraryBinding(fake_codecs::Binding());
    CodecLibraries().ReleaseAll();
    CodecLibraries().BindAll();
    fake_codecs::calls = 0;
    fake_codecs::failAt = 2;
    {
        const std::unique_ptr<TAudioEncoder> encoder = CreateAudioEncoder(actG711);
        encoder->Initialize(Speech, {alALaw, 64000});
        ASSERT_TRUE(encoder->Initialized());
        QByteArray pcm;
        for (int block = 0; block < 3; ++block)
            pcm += QByteArray(160, char('a' + block));
        TAudioFrame frame;
        ASSERT_TRUE(encoder->EncodePCMData(Block(pcm, Speech), frame));
        QByteArray encoded(reinterpret_cast<const char*>(frame.Data), frame.Len);
        ASSERT_TRUE(encoder->EncodePCMData(Block(QByteArray(), Speech), frame));
        encoded += QByteArray(reinterpret_cast<const char*>(frame.Data), frame.Len);
        EXPECT_EQ(encoded, QByteArray(80, 'a') + QByteArray(80, 'b') + QByteArray(80, 'c'));
    }
    RegisterLibraryBinding(*original);
    CodecLibraries().ReleaseAll();
    CodecLibraries().BindAll();
}
