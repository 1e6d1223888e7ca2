/*
 * Tests the audio decoders against stored streams and reference samples, mostly through
 * TDynamicAudioDecoder so that selection is covered as well. The helpers read a stored stream, cut
 * it into frames and wrap the pieces without copying; decoded bytes are gathered and compared with
 * the reference. The speech library is served by a few functions defined here, whose counters show
 * when handles are made and freed. The test class registers them before a test and removes them
 * afterwards, and a rebind follows a change of libraries so that the decoders see it.
 */
#include "media/codecs/AudioDecoder.h"
#include "media/codecs/CodecLibrariesTestSupport.h"

#include "foundation/config/Config.h"
#include "media/codecs/AudioDecoderVariants.h"
#include "media/codecs/BuiltInCodecLibraries.h"
#include "media/codecs/VideoDecoder.h"
#include "media/parsers/AACFraming.h"
#include "platform/registry/ScopedSettingsStores.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

QByteArray Fixture(const QString& name) {
    QFile file(QStringLiteral(KESTROVA_FIXTURES_DIR "/audio/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// The frame points into bytes, which must outlive it. A temporary array works where the frame is
// decoded in the same full expression.
TAudioFrame AudioFrameOf(const QByteArray& bytes, std::uint16_t code, double timestamp = 1.0) {
    TAudioFrame frame;
    frame.Data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    frame.Len = int(bytes.size());
    frame.FrameType = code;
    frame.Timestamp = timestamp;
    return frame;
}

std::vector<QByteArray> Split(const QByteArray& stream, int frameLen) {
    std::vector<QByteArray> frames;
    for (qsizetype p = 0; p < stream.size(); p += frameLen)
        frames.push_back(stream.mid(p, frameLen));
    return frames;
}

std::vector<QByteArray> SplitADTS(const QByteArray& stream) {
    std::vector<QByteArray> frames;
    for (qsizetype p = 0; p < stream.size();) {
        const int len = ADTSFrameLength(reinterpret_cast<const std::uint8_t*>(stream.constData()) + p,
                                        int(stream.size() - p));
        EXPECT_GT(len, 7);
        // EXPECT_GT does not end the function, so a length of 7 or less, which leaves no room for
        // data after the header, stops the loop here; a zero length would never move p on.
        if (len <= 7)
            break;
        frames.push_back(stream.mid(p, len));
        p += len;
    }
    return frames;
}

// The ADTS frame as a packaged frame: its configuration and its raw payload.
QByteArray Packaged(const QByteArray& adts) {
    TAACFrameData data;
    TAudioFrame frame = AudioFrameOf(adts, 801);
    EXPECT_TRUE(ReadADTSFrame(frame, data));
    TBuffer buffer;
    BuildPackagedAACFrame(buffer, data.ConfigData, data.Data, frame, 1.0, data.Len);
    return buffer.ToBytes();
}

// Copies the bytes, because output.Data is valid only until the next decode call.
QByteArray Samples(const TPCMAudioData& output) {
    return QByteArray(reinterpret_cast<const char*>(output.Data), output.Len);
}

// Compares little-endian 16-bit samples over the shorter of the two arrays, so callers must check
// the sizes themselves.
int MaxDifference(const QByteArray& a, const QByteArray& b) {
    int worst = 0;
    for (qsizetype i = 0; i + 1 < std::min(a.size(), b.size()); i += 2) {
        const auto x = std::int16_t(std::uint8_t(a[i]) | std::uint8_t(a[i + 1]) << 8);
        const auto y = std::int16_t(std::uint8_t(b[i]) | std::uint8_t(b[i + 1]) << 8);
        worst = std::max(worst, std::abs(x - y));
    }
    return worst;
}

// A speech library of the program's own making for the tests: it "decodes" every byte into one
// 16-bit sample of (byte + 1000 x codec kind), and counts its live handles and initialisations.
namespace fake_speech {
int live = 0;
int inits = 0;
// The handle is an int that Init fills with the codec kind, so Decode can show which set-up it ran
// under.
void* Create() {
    ++live;
    return new int(0);
}
void Free(void* handle) {
    --live;
    delete static_cast<int*>(handle);
}
// The law and bit rate are ignored here; a wrong sample rate, word size or channel count fails the
// set-up.
bool Init(void* handle, int32_t kind, int32_t, int32_t, int32_t sampleRate, int32_t bits, int32_t channels) {
    ++inits;
    *static_cast<int*>(handle) = kind;
    return sampleRate == 8000 && bits == 16 && channels == 1;
}
int32_t Decode(void* handle, int32_t, const uint8_t* input, int32_t* inputLen, uint8_t* output,
               int32_t* outputLen) {
    const int32_t n = std::min(*inputLen, *outputLen / 2);
    for (int32_t i = 0; i < n; ++i) {
        // Byte 5 under kind 1 gives 1005, or 0x03ED, written low byte first as ED 03.
        const auto v = static_cast<std::uint16_t>(input[i] + 1000 * *static_cast<int*>(handle));
        output[2 * i] = std::uint8_t(v);
        output[2 * i + 1] = std::uint8_t(v >> 8);
    }
    *inputLen = n;
    *outputLen = 2 * n;
    return 0;
}
TLibraryBinding Binding() {
    TLibraryBinding binding;
    binding.FileName = QStringLiteral("KSV32SpeechCodecs.dll");
    binding.Version = {1, 0, 0};
    binding.EntryPoints = {
        {"CreateSpeechDecoder", AsLibraryEntry<TCreateSpeechCodecProc>(&Create)},
        {"FreeSpeechDecoder", AsLibraryEntry<TFreeSpeechCodecProc>(&Free)},
        {"InitSpeechDecoder", AsLibraryEntry<TInitSpeechCodecProc>(&Init)},
        {"SpeechDecodeData", AsLibraryEntry<TSpeechDecodeDataProc>(&Decode)},
        {"GetMajorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<1>)},
        {"GetMinorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<0>)},
    };
    return binding;
}
} // namespace fake_speech

void SwitchOffAudio(const char* valueName) {
    WriteRegistryBoolean(HKEY_LOCAL_MACHINE, QString::fromLatin1(VideoDecodersRegistryKey),
                         QString::fromLatin1(valueName), false);
}

TAudioDecoderType CurrentAudioType(const TDynamicAudioDecoder& dynamic) {
    return dynamic.Decoder() ? dynamic.Decoder()->GetDecoderType() : adNone;
}

class AudioDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterLibraryBinding(fake_speech::Binding());
        // The rebind comes after the registration so that the new binding is picked up, and the
        // counters start from zero because the tests of this program share them.
        Rebind();
        fake_speech::live = 0;
        fake_speech::inits = 0;
    }
    void TearDown() override {
        UnregisterLibraryBinding(QStringLiteral("KSV32SpeechCodecs.dll"));
        // Undone here as well, so that a test which stopped early with the AAC library absent does
        // not affect later ones.
        SetLibraryAvailability(QStringLiteral("KSV32CodecAAC.dll"), TLibraryAvailability::laPresent);
        Rebind();
    }
    static void Rebind() { RebindCodecLibraries(); }

    TScopedSettingsStores settings;
};

} // namespace

// Every speech codec and packing, cut into frames as cameras send them, decodes to exactly what
// the ffmpeg command decodes from the same stream.
TEST_F(AudioDecoderTest, SpeechCodecsDecodeAsTheFFmpegCommandDoes) {
    struct Case {
        QString stream;
        std::uint16_t code;
        int frameLen;
        TAudioDecoderType expected;
    };
    std::vector<Case> cases = {{QStringLiteral("g711_alaw"), 100, 160, adG711FFMPEG},
                               {QStringLiteral("g711_mulaw"), 101, 160, adG711FFMPEG}};
    for (int bits = 2; bits <= 5; ++bits) {
        // Word sizes 2 to 5 give codes 400 to 403, and adding 4 gives the little-endian codes 404
        // to 407. A frame of 20 x bits bytes holds 160 samples: at 3 bits, 60 bytes are 480 bits.
        const auto code = std::uint16_t(398 + bits);
        cases.push_back({QStringLiteral("g726_%1bit").arg(bits), code, 20 * bits, adG726beFFMPEG});
        cases.push_back(
            {QStringLiteral("g726le_%1bit").arg(bits), std::uint16_t(code + 4), 20 * bits, adG726leFFMPEG});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream.toStdString());
        // One decoder per stream: G.726 is adaptive, so its state has to carry over from frame to
        // frame for the output to match.
        TDynamicAudioDecoder dynamic;
        QByteArray decoded;
        double timestamp = 10.0;
        for (const QByteArray& frame : Split(Fixture(c.stream + QStringLiteral(".raw")), c.frameLen)) {
            TPCMAudioData output;
            ASSERT_TRUE(dynamic.DecodeAudioFrame(AudioFrameOf(frame, c.code, timestamp), output));
            EXPECT_EQ(output.Info, (TPCMAudioInfo{1, 8000, 16}));
            EXPECT_EQ(output.Timestamp, timestamp);
            decoded += Samples(output);
            timestamp += 1.0;
        }
        EXPECT_EQ(CurrentAudioType(dynamic), c.expected);
        EXPECT_EQ(decoded, Fixture(c.stream + QStringLiteral(".s16")));
    }
}

// AAC in ADTS frames and the same access units packaged with their configuration decode alike,
// and as the ffmpeg command decodes the stream.
TEST_F(AudioDecoderTest, AACDecodesAsTheFFmpegCommandDoesInBothStoredForms) {
    const struct {
        const char* stream;
        TPCMAudioInfo info;
    } cases[] = {{"aac_8000_mono", {1, 8000, 16}}, {"aac_44100_stereo", {2, 44100, 16}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stream);
        const std::vector<QByteArray> frames =
            SplitADTS(Fixture(QLatin1String(c.stream) + QStringLiteral(".adts")));
        const QByteArray reference = Fixture(QLatin1String(c.stream) + QStringLiteral(".s16"));
        for (const bool packaged : {false, true}) {
            SCOPED_TRACE(packaged ? "packaged" : "ADTS");
            TDynamicAudioDecoder dynamic;
            QByteArray decoded;
            for (const QByteArray& frame : frames) {
                const QByteArray stored = packaged ? Packaged(frame) : frame;
                TPCMAudioData output;
                ASSERT_TRUE(dynamic.DecodeAudioFrame(AudioFrameOf(stored, packaged ? 800 : 801), output));
                EXPECT_EQ(output.Info, c.info);
                decoded += Samples(output);
            }
            EXPECT_EQ(CurrentAudioType(dynamic), adAACIPP);
            // MaxDifference ignores surplus bytes, so the sizes must be equal first. A sample may
            // then differ from the reference by one step, not more.
            ASSERT_EQ(decoded.size(), reference.size());
            EXPECT_LE(MaxDifference(decoded, reference), 1);
        }
    }
}

// A stream that moves between the two AAC forms needs a decoder made for each: raw payloads mean
// nothing to a decoder that looks for ADTS headers, and the other way round.
TEST_F(AudioDecoderTest, AACStartsAgainWhenTheStreamChangesForm) {
    const std::vector<QByteArray> frames = SplitADTS(Fixture(QStringLiteral("aac_8000_mono.adts")));
    ASSERT_GE(frames.size(), 9u);
    TDynamicAudioDecoder dynamic;
    for (std::size_t i = 0; i < 9; ++i) {
        // Frames 0 to 2 are ADTS, 3 to 5 packaged and 6 to 8 ADTS again, so the form changes in
        // both directions.
        const bool packaged = (i / 3) % 2 == 1;
        TPCMAudioData output;
        ASSERT_TRUE(dynamic.DecodeAudioFrame(
            AudioFrameOf(packaged ? Packaged(frames[i]) : frames[i], packaged ? 800 : 801), output))
            << i;
        // 1024 mono samples of two bytes; the first frame after a change must give its full output
        // too.
        EXPECT_EQ(output.Len, 2048) << i;
    }
}

// Damaged input is dropped with its frame instead of staying in front of every later frame.
TEST_F(AudioDecoderTest, AACRecoversAfterADamagedFrame) {
    const std::vector<QByteArray> frames = SplitADTS(Fixture(QStringLiteral("aac_8000_mono.adts")));
    QByteArray cutPayload = Packaged(frames[1]);
    cutPayload.chop(cutPayload.size() - 5 - 2 - 5 - 3); // the payload item keeps 3 bytes and claims them
    // Index 10 is the last byte of the payload item's length, set to the 3 bytes left so that the
    // packaging and its content agree.
    cutPayload[5 + 2 + 3] = 3;
    QByteArray shortFrame = frames[1];
    // The 13-bit frame_length lies in the low 2 bits of byte 3, byte 4 and the top 3 bits of byte
    // 5. The first two parts become 0 and the last 3, and the masks keep the neighbouring bits.
    shortFrame[3] = char(shortFrame[3] & 0xFC); // frame_length 3 (lower than its own header)
    shortFrame[4] = 0;
    shortFrame[5] = char((shortFrame[5] & 0x1F) | (3 << 5));
    const struct {
        const char* name;
        QByteArray damaged;
        std::uint16_t code;
    } cases[] = {
        {"access unit cut short", cutPayload, 800},
        {"no ADTS header", QByteArray(200, '\x33'), 801},
        {"ADTS frame shorter than its header", shortFrame, 801},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool packaged = c.code == 800;
        TDynamicAudioDecoder dynamic;
        TPCMAudioData output;
        // A good frame goes first, so the damaged one meets a decoder that is already initialised.
        ASSERT_TRUE(dynamic.DecodeAudioFrame(AudioFrameOf(packaged ? Packaged(frames[0]) : frames[0], c.code),
                                             output));
        EXPECT_FALSE(dynamic.DecodeAudioFrame(AudioFrameOf(c.damaged, c.code), output));
        // The damaged input took the place of frame 1, so the stream goes on at 2, and that frame
        // must already decode in full.
        for (std::size_t i = 2; i < 5; ++i) {
            ASSERT_TRUE(dynamic.DecodeAudioFrame(
                AudioFrameOf(packaged ? Packaged(frames[i]) : frames[i], c.code), output))
                << i;
            EXPECT_EQ(output.Len, 2048);
        }
    }
}

TEST_F(AudioDecoderTest, KeepsTheDecoderAcrossALawChangeAndReplacesItForAnotherCodec) {
    const QByteArray alaw = Fixture(QStringLiteral("g711_alaw.raw")).left(160);
    const QByteArray mulaw = Fixture(QStringLiteral("g711_mulaw.raw")).left(160);
    TDynamicAudioDecoder dynamic;
    TPCMAudioData output;
    ASSERT_TRUE(dynamic.DecodeAudioFrame(AudioFrameOf(alaw, 100), output));
    const TAudioDecoder* first = dynamic.Decoder();
    ASSERT_TRUE(dynamic.DecodeAudioFrame(AudioFrameOf(mulaw, 101), output));
    // Codes 100 and 101 are in one supported set, so the same object must remain, while inside it
    // the codec is remade for the other law.
    EXPECT_EQ(dynamic.Decoder(), first);
    EXPECT_EQ(Samples(output), Fixture(QStringLiteral("g711_mulaw.s16")).left(320));

    const std::vector<QByteArray> aac = SplitADTS(Fixture(QStringLiteral("aac_8000_mono.adts")));
    ASSERT_TRUE(dynamic.DecodeAudioFrame(AudioFrameOf(aac[0], 801), output));
    EXPECT_EQ(CurrentAudioType(dynamic), adAACIPP);
}

// With the FFmpeg variant switched off, G.711 goes to the speech library, which is made again for
// a law change, keeps undecoded input for the next frame when its area is full, and is freed with
// the decoder even after its own switch went off.
TEST_F(AudioDecoderTest, SpeechLibraryVariantTakesOverAndFreesItsHandle) {
    SwitchOffAudio("AudioDecoder_G711_FFMPEG_Activated");
    {
        TDynamicAudioDecoder dynamic;
        TPCMAudioData output;
        ASSERT_TRUE(dynamic.DecodeAudioFrame(AudioFrameOf(QByteArray("\x01\x02", 2), 100, 4.0), output));
        EXPECT_EQ(CurrentAudioType(dynamic), adG711IPP);
        EXPECT_EQ(Samples(output), QByteArray("\x01\x00\x02\x00", 4));
        EXPECT_EQ(output.Timestamp, 4.0);
        ASSERT_TRUE(dynamic.DecodeAudioFrame(AudioFrameOf(QByteArray("\x05", 1), 101), output));
        EXPECT_EQ(Samples(output), QByteArray("\xED\x03", 2)); // 1005: made again for the µ-law kind
        // One set-up for each law, and one live handle, because the first was freed when the
        // second was made.
        EXPECT_EQ(fake_speech::inits, 2);
        EXPECT_EQ(fake_speech::live, 1);

        // 32778 bytes would decode to 65556, which is 20 more than the area holds, so 10 input
        // bytes are kept back.
        const QByteArray large(TAudioDecoderBufferedIPP::DecodedAreaSize / 2 + 10, '\x07');
        ASSERT_TRUE(dynamic.DecodeAudioFrame(AudioFrameOf(large, 101), output));
        EXPECT_EQ(output.Len, TAudioDecoderBufferedIPP::DecodedAreaSize);
        ASSERT_TRUE(dynamic.DecodeAudioFrame(AudioFrameOf(QByteArray("\x08", 1), 101), output));
        // Ten kept samples of 1007 (EF 03) come before the new one of 1008 (F0 03).
        EXPECT_EQ(Samples(output), QByteArray::fromHex("ef03ef03ef03ef03ef03ef03ef03ef03ef03ef03f003"));

        // The switch goes off while the decoder still holds a handle, and the end of the block
        // then destroys it.
        SwitchOffAudio("AudioDecoder_G711_IPP_Activated");
    }
    EXPECT_EQ(fake_speech::live, 0);
}

TEST_F(AudioDecoderTest, FindsNoDecoderWhileTheAACLibraryIsMissing) {
    SetLibraryAvailability(QStringLiteral("KSV32CodecAAC.dll"), TLibraryAvailability::laAbsent);
    Rebind();
    const std::vector<QByteArray> aac = SplitADTS(Fixture(QStringLiteral("aac_8000_mono.adts")));
    TDynamicAudioDecoder dynamic;
    TPCMAudioData output;
    EXPECT_FALSE(dynamic.DecodeAudioFrame(AudioFrameOf(aac[0], 801), output));
    EXPECT_EQ(dynamic.Decoder(), nullptr);
    // Linear PCM reports no file, and the FFmpeg rows stand before the speech ones, which sets
    // this order.
    EXPECT_EQ(GetAudioDecoderFiles(),
              (QStringList{QStringLiteral("KSV32Codecs.dll"), QStringLiteral("KSV32SpeechCodecs.dll")}));

    SetLibraryAvailability(QStringLiteral("KSV32CodecAAC.dll"), TLibraryAvailability::laPresent);
    Rebind();
    EXPECT_EQ(GetAudioDecoderFiles(),
              (QStringList{QStringLiteral("KSV32CodecAAC.dll"), QStringLiteral("KSV32Codecs.dll"),
                           QStringLiteral("KSV32SpeechCodecs.dll")}));
}

// The decoded length is what the frame really decodes to: G.726 frames hold whole code words
// only, so a length that is no multiple of the word size gives fewer samples than bytes x 8 / bits.
TEST_F(AudioDecoderTest, HandsOutTheBytesEachFrameDecodesTo) {
    // Code 405 has 3-bit words: 10 bytes are 80 bits, so 26 whole words and 52 bytes, with 2 bits
    // left over. Code 401 fits exactly, as 3 bytes make 8 words and 16 bytes.
    const struct {
        TAudioDecoderType type;
        std::uint16_t code;
        int frameLen;
        int bytes;
    } cases[] = {
        {adG711FFMPEG, 100, 160, 320}, {adG726leFFMPEG, 404, 11, 88}, {adG726leFFMPEG, 406, 80, 320},
        {adG726leFFMPEG, 405, 10, 52}, {adG726beFFMPEG, 403, 10, 32}, {adG726beFFMPEG, 401, 3, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code * 1000 + c.frameLen);
        const std::unique_ptr<TAudioDecoder> decoder = NewAudioDecoder(c.type);
        TPCMAudioData output;
        ASSERT_TRUE(decoder->DecodeAudioFrame(AudioFrameOf(QByteArray(c.frameLen, '\x5A'), c.code), output));
        EXPECT_EQ(output.Len, c.bytes);
    }
    TPCMAudioData output;
    // Code 408 is past the last G.726 code, so no word size is found and decoding stops before a
    // codec is made.
    EXPECT_FALSE(
        NewAudioDecoder(adG726leFFMPEG)->DecodeAudioFrame(AudioFrameOf(QByteArray(10, 0), 408), output));
}

TEST_F(AudioDecoderTest, LinearPCMPointsAtTheFrameSamples) {
    // Two items, each a 4-byte big-endian length, a type byte and the content: 7 bytes with 2
    // channels, 44100 (0xAC44) and 16 bits, then 4 bytes of samples.
    const QByteArray frame = QByteArray::fromHex("0000000701"
                                                 "020000AC440010") +
                             QByteArray::fromHex("0000000402") + QByteArray::fromHex("01020304");
    TDynamicAudioDecoder dynamic;
    TPCMAudioData output;
    ASSERT_TRUE(dynamic.DecodeAudioFrame(AudioFrameOf(frame, 1, 7.0), output));
    EXPECT_EQ(output.Info, (TPCMAudioInfo{2, 44100, 16}));
    // The same address, not just equal bytes: 5 + 7 + 5 = 17 bytes of headers and format come
    // before the samples.
    EXPECT_EQ(output.Data, reinterpret_cast<const std::uint8_t*>(frame.constData()) + 17);
    EXPECT_EQ(output.Len, 4);
    EXPECT_EQ(output.Timestamp, 7.0);
    // The first 12 bytes hold the format item alone, so there are no samples to point at.
    EXPECT_FALSE(dynamic.DecodeAudioFrame(AudioFrameOf(frame.left(12), 1), output));
}
