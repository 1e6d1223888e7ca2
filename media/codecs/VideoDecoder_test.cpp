#include "media/codecs/CodecLibrariesTestSupport.h"
#include "media/codecs/VideoDecoder.h"

#include "foundation/config/Config.h"
#include "foundation/graphics/FastDIB.h"
#include "foundation/util/ModuleUtils.h"
#include "media/codecs/BuiltInCodecLibraries.h"
#include "media/codecs/CodecLibraries.h"
#include "media/codecs/DecodingSettings.h"
#include "media/codecs/ElementaryStream.h"
#include "media/codecs/IPPVideoDecoders.h"
#include "media/codecs/MxPEGVideoDecoder.h"
#include "platform/registry/ScopedSettingsStores.h"

#include <gtest/gtest.h>

#include <QFile>

#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

QByteArray ReadStreamFixture(const std::string& name) {
    QFile file(QStringLiteral(KESTROVA_FIXTURES_DIR "/media/") + QString::fromStdString(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<TElementaryFrame> ReadStream(TVideoCompressionType compression, const std::string& name) {
    return SplitElementaryStream(compression, ReadStreamFixture(name));
}

// The mean difference of one colour byte between the picture and BGR rows stored top-down
// without padding; 256 when the sizes differ.
double MeanDifference(const TFastDIB& picture, const QByteArray& reference) {
    const int rowBytes = picture.Width() * 3;
    if (picture.Bpp() != 24 || rowBytes * picture.AbsHeight() != reference.size() || reference.isEmpty())
        return 256;
    int64_t total = 0;
    for (int y = 0; y < picture.AbsHeight(); ++y) {
        const uint8_t* row = picture.Line(y);
        const auto* expected = reinterpret_cast<const uint8_t*>(reference.constData()) + y * rowBytes;
        for (int i = 0; i < rowBytes; ++i)
            total += std::abs(int(row[i]) - int(expected[i]));
    }
    return double(total) / double(reference.size());
}

TVideoFrame FrameOf(const QByteArray& data, uint16_t frameType) {
    return TElementaryFrame{data, frameType}.VideoFrame();
}

void SwitchOff(const char* valueName) {
    WriteRegistryBoolean(HKEY_LOCAL_MACHINE, QString::fromLatin1(VideoDecodersRegistryKey),
                         QString::fromLatin1(valueName), false);
}

TVideoDecoderType CurrentType(const TDynamicVideoDecoder& dynamic) {
    return dynamic.Decoder() ? dynamic.Decoder()->GetClass().Type : vdNone;
}

// A per-family decoder library that knows one picture size and paints every picture in one
// colour, counting its decode calls.
struct TFakeFamilyLibrary {
    static inline int DecodeCalls = 0;
    static inline int32_t Answer = 0;

    static void* Create() { return &DecodeCalls; }
    static void Free(void*) {}
    static int32_t Decode(void*, const uint8_t*, int32_t, uint8_t* destination, int32_t ready) {
        ++DecodeCalls;
        if (ready && destination && Answer == 0)
            for (int i = 0; i < 8 * 3 * 4; ++i) // 8 x 4 pixels, rows of 24 bytes
                destination[i] = 0x5A;
        return Answer;
    }
    static bool Parameters(void*, TDecoderVideoParameters* parameters) {
        *parameters = {8, 4, 0, 1};
        return true;
    }

    static TLibraryBinding Binding(const char* fileName, const char* prefix) {
        TLibraryBinding binding;
        binding.FileName = QString::fromLatin1(fileName);
        binding.Version = {4, 1, 0};
        const QByteArray p(prefix);
        binding.EntryPoints = {
            {p + "CreateDecoder", AsLibraryEntry<TCreateDecoderProc>(&Create)},
            {p + "FreeDecoder", AsLibraryEntry<TFreeDecoderProc>(&Free)},
            {p + "DecodeData", AsLibraryEntry<TDecodeDataProc>(&Decode)},
            {p + "GetVideoParameters", AsLibraryEntry<TGetVideoParametersProc>(&Parameters)},
            {"GetMajorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<4>)},
            {"GetMinorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<1>)},
        };
        return binding;
    }
};

class VideoDecoderTest : public ::testing::Test {
protected:
    void SetUp() override { Bind(); }
    void TearDown() override {
        ReleaseCodecLibrariesForTest();
        UnregisterLibraryBinding(QStringLiteral("KSVDecoders.dll"));
    }
    // Binds the built-in libraries and whatever fakes the test registered.
    static void Bind() { RebindCodecLibraries(); }

    TScopedSettingsStores settings;
};

} // namespace

// Every software variant, chosen through the preference table, decodes its stream into pictures
// that match ffmpeg's own conversion of the same stream, in the variant's row order.
TEST_F(VideoDecoderTest, EveryVariantDecodesItsStreamAsTheFFmpegCommandDoes) {
    struct Case {
        const char* stream;
        const char* reference;
        TVideoCompressionType compression;
        std::vector<const char*> switchedOff; // preferred variants to skip
        TVideoDecoderType expected;
        double maxMeanDifference; // the JPEG decoders interpolate colour a little differently from ffmpeg
    };
    const char* const jpeg15 = "VideoDecoder_JPEG_IJL15_Activated";
    const char* const jpegLibrary = "VideoDecoder_JPEG_IPP_Activated";
    const Case cases[] = {
        {"h264_64x48_ipp.h264", "h264_64x48_ipp.last.bgr", vcH264, {}, vdH264FFMPEG, 0},
        {"h265_64x48.h265", "h265_64x48.last.bgr", vcH265, {}, vdH265FFMPEG, 0},
        {"mpeg4_64x48.m4v", "mpeg4_64x48.last.bgr", vcMPEG4, {}, vdMPEG4FFMPEG, 0},
        {"h263_128x96.h263", "h263_128x96.last.bgr", vcH263, {}, vdH263FFMPEG, 0},
        {"mjpeg_64x48_damaged.mjpeg", "mjpeg_64x48_damaged.last.bgr", vcJPEG, {}, vdJPEGIJL15, 2},
        {"mjpeg_64x48_damaged.mjpeg", "mjpeg_64x48_damaged.last.bgr", vcJPEG, {jpeg15}, vdJPEGIPP, 2},
        {"mjpeg_64x48_damaged.mjpeg",
         "mjpeg_64x48_damaged.last.bgr",
         vcJPEG,
         {jpeg15, jpegLibrary},
         vdJPEGNative,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream + std::string(c.switchedOff.empty() ? "" : " without the preferred variants"));
        TScopedSettingsStores own;
        for (const char* name : c.switchedOff)
            SwitchOff(name);
        const std::vector<TElementaryFrame> frames = ReadStream(c.compression, c.stream);
        ASSERT_GE(frames.size(), 3u);
        TDynamicVideoDecoder dynamic;
        TFastDIB picture;
        TDecodeResult last = drFailed;
        for (const TElementaryFrame& frame : frames)
            last = dynamic.DecodeVideoFrame(frame.VideoFrame(), &picture);
        ASSERT_EQ(last, drOK);
        ASSERT_EQ(CurrentType(dynamic), c.expected);
        EXPECT_EQ(picture.IsTopDown(), dynamic.Decoder()->GetClass().Orientation == boTopDown);
        EXPECT_LE(MeanDifference(picture, ReadStreamFixture(c.reference)), c.maxMeanDifference);
    }
}

// A picture whose scan was cut short is refused, never shown half grey, and the pictures after it
// decode again. A damaged header declaring 20000 x 20000 in a picture of about a kilobyte is
// refused before anything is allocated for it: the bitmap keeps its size.
TEST_F(VideoDecoderTest, DamagedJpegPictureFailsAndTheNextOneDecodes) {
    QByteArray oversized = ReadStreamFixture("jpeg_30x20_yuv444.jpg");
    const qsizetype frameHeader = oversized.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frameHeader, 0);
    oversized.replace(frameHeader + 5, 4, QByteArray("\x4E\x20\x4E\x20", 4));
    const std::vector<std::vector<const char*>> switchedOff = {
        {},
        {"VideoDecoder_JPEG_IJL15_Activated"},
        {"VideoDecoder_JPEG_IJL15_Activated", "VideoDecoder_JPEG_IPP_Activated"}};
    for (const std::vector<const char*>& off : switchedOff) {
        SCOPED_TRACE(::testing::Message() << off.size() << " preferred variants switched off");
        TScopedSettingsStores own;
        for (const char* name : off)
            SwitchOff(name);
        TDynamicVideoDecoder dynamic;
        TFastDIB picture;
        std::vector<TDecodeResult> results;
        for (const TElementaryFrame& frame : ReadStream(vcJPEG, "mjpeg_64x48_damaged.mjpeg"))
            results.push_back(dynamic.DecodeVideoFrame(frame.VideoFrame(), &picture));
        EXPECT_EQ(results, (std::vector<TDecodeResult>{drOK, drFailed, drOK}));
        EXPECT_EQ(dynamic.DecodeVideoFrame(FrameOf(oversized, 10), &picture), drFailed);
        EXPECT_EQ(picture.Width(), 64);
        EXPECT_EQ(picture.AbsHeight(), 48);
    }
}

// A single-channel picture is an 8-bit bottom-up bitmap with the grey palette from the JPEG
// Library 1.5 and from the built-in decoder, also in a bitmap whose palette was changed since its
// last 8-bit picture (a filter's); the JPEG codec library gives it as 24-bit BGR, top-down.
TEST_F(VideoDecoderTest, SingleChannelJpegGivesGreyPictures) {
    const int width = 24;
    const int height = 16;
    std::vector<uint8_t> grey(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        std::fill_n(grey.begin() + y * width, width, uint8_t(40 + 10 * y));
    tjhandle compressor = tjInitCompress();
    unsigned char* jpegBytes = nullptr;
    unsigned long jpegSize = 0;
    ASSERT_EQ(tjCompress2(compressor, grey.data(), width, width, height, TJPF_GRAY, &jpegBytes, &jpegSize,
                          TJSAMP_GRAY, 100, 0),
              0);
    const QByteArray jpeg(reinterpret_cast<const char*>(jpegBytes), qsizetype(jpegSize));
    tjFree(jpegBytes);
    tjDestroy(compressor);

    struct Case {
        std::vector<const char*> off;
        TVideoDecoderType expected;
        int bpp;
    };
    const Case cases[] = {
        {{}, vdJPEGIJL15, 8},
        {{"VideoDecoder_JPEG_IJL15_Activated"}, vdJPEGIPP, 24},
        {{"VideoDecoder_JPEG_IJL15_Activated", "VideoDecoder_JPEG_IPP_Activated"}, vdJPEGNative, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "decoder " << int(c.expected));
        TScopedSettingsStores own;
        for (const char* name : c.off)
            SwitchOff(name);
        TDynamicVideoDecoder dynamic;
        TFastDIB picture(4, 4, 8);
        picture.Palette().fill(0x00FF0000);
        ASSERT_EQ(dynamic.DecodeVideoFrame(FrameOf(jpeg, 10), &picture), drOK);
        EXPECT_EQ(CurrentType(dynamic), c.expected);
        ASSERT_EQ(picture.Bpp(), c.bpp);
        EXPECT_EQ(picture.Width(), width);
        EXPECT_EQ(picture.IsTopDown(), c.expected == vdJPEGIPP);
        for (uint32_t i = 0; c.bpp == 8 && i < 256; ++i)
            ASSERT_EQ(picture.Palette()[i], (i << 16) | (i << 8) | i) << "palette entry " << i;
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < width * c.bpp / 8; ++i)
                ASSERT_NEAR(picture.Line(y)[i], 40 + 10 * y, 1) << "row " << y << ", byte " << i;
    }
}

TEST_F(VideoDecoderTest, StreamStartingWithoutKeyFrameDecodesFromItsFirstKeyFrame) {
    const std::vector<TElementaryFrame> frames = ReadStream(vcH264, "h264_64x48_key_missing.h264");
    ASSERT_EQ(frames.size(), 5u);
    TDynamicVideoDecoder dynamic;
    TFastDIB picture;
    for (size_t i = 0; i < frames.size(); ++i) {
        const TDecodeResult result = dynamic.DecodeVideoFrame(frames[i].VideoFrame(), &picture);
        EXPECT_EQ(result == drOK, i >= 2) << i;
    }
    // Failures of inter frames never count towards replacing the decoder.
    EXPECT_EQ(dynamic.KeyFrameFailures(), 0);
    EXPECT_LE(MeanDifference(picture, ReadStreamFixture("h264_64x48_key_missing.last.bgr")), 0);
}

// Frames passed through without a picture still serve as references: the picture decoded after
// them is the one ffmpeg makes of the whole stream, and the caller's bitmap is left alone.
TEST_F(VideoDecoderTest, PassedFramesKeepTheReferencesOfTheFramesAfterThem) {
    const std::vector<TElementaryFrame> frames = ReadStream(vcH264, "h264_64x48_ipp.h264");
    ASSERT_EQ(frames.size(), 3u);
    TDynamicVideoDecoder dynamic;
    EXPECT_EQ(dynamic.PassVideoFrame(frames[0].VideoFrame()), drOK);
    EXPECT_EQ(dynamic.PassVideoFrame(frames[1].VideoFrame()), drOK);
    TFastDIB picture;
    ASSERT_EQ(dynamic.DecodeVideoFrame(frames[2].VideoFrame(), &picture), drOK);
    EXPECT_LE(MeanDifference(picture, ReadStreamFixture("h264_64x48_ipp.last.bgr")), 0);
    EXPECT_EQ(dynamic.PassVideoFrame(TVideoFrame{}), drFailed);
}

TEST_F(VideoDecoderTest, ResolutionChangeResizesThePicture) {
    const std::vector<TElementaryFrame> frames = ReadStream(vcH264, "h264_64x48_to_96x64.h264");
    ASSERT_EQ(frames.size(), 6u);
    TDynamicVideoDecoder dynamic;
    TFastDIB picture;
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(dynamic.DecodeVideoFrame(frames[i].VideoFrame(), &picture), drOK) << i;
        EXPECT_EQ(picture.Width(), i < 3 ? 64 : 96) << i;
        EXPECT_EQ(picture.Height(), i < 3 ? -48 : -64) << i;
    }
    EXPECT_LE(MeanDifference(picture, ReadStreamFixture("h264_64x48_to_96x64.last.bgr")), 0);
}

// An H.264 stream followed by an H.265 one: the H.265 key frame gets an H.265 decoder at once.
TEST_F(VideoDecoderTest, CodecChangeSelectsTheNewCodecsDecoderForThatFrame) {
    std::vector<TElementaryFrame> frames = ReadStream(vcH264, "h264_64x48_ipp.h264");
    const size_t h264Count = frames.size();
    for (TElementaryFrame& frame : ReadStream(vcH265, "h265_64x48.h265"))
        frames.push_back(frame);
    TDynamicVideoDecoder dynamic;
    TFastDIB picture;
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(dynamic.DecodeVideoFrame(frames[i].VideoFrame(), &picture), drOK) << i;
        EXPECT_EQ(CurrentType(dynamic), i < h264Count ? vdH264FFMPEG : vdH265FFMPEG) << i;
    }
    EXPECT_LE(MeanDifference(picture, ReadStreamFixture("h265_64x48.last.bgr")), 0);
}

TEST_F(VideoDecoderTest, KeyFramesThatKeepFailingGetAFreshDecoder) {
    const std::vector<TElementaryFrame> frames = ReadStream(vcH264, "h264_64x48_ipp.h264");
    ASSERT_EQ(frames.size(), 3u);
    const TVideoFrame key = frames[0].VideoFrame();
    const TVideoFrame inter = frames[1].VideoFrame();
    // No start code: the decoder refuses it before the codec sees it.
    const QByteArray garbage(32, char(0xAB));
    const TVideoFrame badKey = FrameOf(garbage, 300);
    const TVideoFrame badInter = FrameOf(garbage, 301);
    TDynamicVideoDecoder dynamic;
    TFastDIB picture;

    ASSERT_EQ(dynamic.DecodeVideoFrame(key, &picture), drOK);
    // Failures of inter frames alone never replace the decoder.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(dynamic.DecodeVideoFrame(badInter, &picture), drFailed);
    EXPECT_EQ(dynamic.KeyFrameFailures(), 0);

    // Three failed key frames, then a picture: the count starts again.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dynamic.DecodeVideoFrame(badKey, &picture), drFailed);
    EXPECT_EQ(dynamic.KeyFrameFailures(), 3);
    ASSERT_EQ(dynamic.DecodeVideoFrame(inter, &picture), drOK);
    EXPECT_EQ(dynamic.KeyFrameFailures(), 0);

    // Four in a row: the decoder still holds the stream's references until the next key frame...
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dynamic.DecodeVideoFrame(badKey, &picture), drFailed);
    EXPECT_EQ(dynamic.KeyFrameFailures(), 4);
    EXPECT_EQ(dynamic.DecodeVideoFrame(inter, &picture), drOK);
    // ...which starts with a fresh one: its count is that frame's failure alone.
    EXPECT_EQ(dynamic.DecodeVideoFrame(badKey, &picture), drFailed);
    EXPECT_EQ(dynamic.KeyFrameFailures(), 1);
    EXPECT_EQ(dynamic.DecodeVideoFrame(key, &picture), drOK);
}

TEST_F(VideoDecoderTest, RequestedRecreationWaitsForTheNextKeyFrame) {
    const std::vector<TElementaryFrame> frames = ReadStream(vcH264, "h264_64x48_ipp.h264");
    ASSERT_EQ(frames.size(), 3u);
    TDynamicVideoDecoder dynamic;
    TFastDIB picture;
    ASSERT_EQ(dynamic.DecodeVideoFrame(frames[0].VideoFrame(), &picture), drOK);
    dynamic.Decoder()->RequestRecreation();
    EXPECT_EQ(dynamic.DecodeVideoFrame(frames[1].VideoFrame(), &picture), drOK);
    EXPECT_TRUE(dynamic.Decoder()->RecreationRequested());
    EXPECT_EQ(dynamic.DecodeVideoFrame(frames[0].VideoFrame(), &picture), drOK);
    EXPECT_FALSE(dynamic.Decoder()->RecreationRequested());
}

// The variant each frame code gets, by the switches in the registry and the libraries present:
// the built-in ones, each of which may be missing, and the fallback library of decoder sets, which
// the program does not have (so the variants over the H.263 library and the fallback one are
// chosen only where a library supplies their sets).
TEST_F(VideoDecoderTest, PreferenceTableSkipsSwitchedOffAndMissingVariants) {
    const char* const codecs = "KSV32Codecs.dll";
    const char* const jpegLibrary = "KSV32CodecJPEG.dll";
    const char* const jpeg15 = "IJL15fix.dll";
    struct Case {
        const char* name;
        std::vector<const char*> off;     // switched off in the registry
        std::vector<const char*> missing; // built-in libraries made missing
        bool fallbackLibrary;             // "KSVDecoders.dll" provides the H.263, H.264 and MPEG-4 sets
        bool cuda;                        // hardware decoding switched on (no graphics card here)
        uint16_t frameType;
        TVideoDecoderType expected;
    };
    const Case cases[] = {
        {"JPEG code 1 by the JPEG Library 1.5", {}, {}, false, false, 1, vdJPEGIJL15},
        {"JPEG code 10 by the JPEG Library 1.5", {}, {}, false, false, 10, vdJPEGIJL15},
        {"JPEG code 11 skips the JPEG Library 1.5", {}, {}, false, false, 11, vdJPEGIPP},
        {"JPEG Library 1.5 off", {"VideoDecoder_JPEG_IJL15_Activated"}, {}, false, false, 10, vdJPEGIPP},
        {"JPEG Library 1.5 missing", {}, {jpeg15}, false, false, 1, vdJPEGIPP},
        {"JPEG codec library off, code 11",
         {"VideoDecoder_JPEG_IPP_Activated"},
         {},
         false,
         false,
         11,
         vdJPEGNative},
        {"both JPEG libraries missing", {}, {jpeg15, jpegLibrary}, false, false, 10, vdJPEGNative},
        {"JPEG all off",
         {"VideoDecoder_JPEG_IJL15_Activated", "VideoDecoder_JPEG_IPP_Activated",
          "VideoDecoder_JPEG_Native_Activated"},
         {},
         false,
         false,
         1,
         vdNone},
        {"MPEG-4 by FFmpeg", {}, {}, false, false, 100, vdMPEG4FFMPEG},
        {"MPEG-4 prefers the library set", {}, {}, true, false, 100, vdMPEG4IPP},
        {"MPEG-4 library set off", {"VideoDecoder_MPEG4_IPP_Activated"}, {}, true, false, 101, vdMPEG4FFMPEG},
        {"MPEG-4 without the FFmpeg-based library", {}, {codecs}, false, false, 102, vdNone},
        {"H.263 by FFmpeg", {}, {}, false, false, 200, vdH263FFMPEG},
        {"H.263 prefers the library set", {}, {}, true, false, 200, vdH263IPP},
        {"H.263 FFmpeg off", {"VideoDecoder_H263_FFMPEG_Activated"}, {}, false, false, 201, vdNone},
        {"H.264 by FFmpeg", {}, {}, false, false, 300, vdH264FFMPEG},
        {"H.264 by FFmpeg with the library set present", {}, {}, true, false, 301, vdH264FFMPEG},
        {"H.264 with CUDA on", {}, {}, false, true, 300, vdH264FFMPEG},
        {"H.264 FFmpeg off", {"VideoDecoder_H264_FFMPEG_Activated"}, {}, true, false, 300, vdH264IPP},
        {"H.264 FFmpeg off, no library set",
         {"VideoDecoder_H264_FFMPEG_Activated"},
         {},
         false,
         false,
         300,
         vdNone},
        {"H.264 without the FFmpeg-based library", {}, {codecs}, true, false, 302, vdH264IPP},
        {"H.265 by FFmpeg", {}, {}, false, false, 400, vdH265FFMPEG},
        {"H.265 off", {"VideoDecoder_H265_FFMPEG_Activated"}, {}, false, false, 400, vdNone},
        {"H.265 without the FFmpeg-based library", {}, {codecs}, false, false, 401, vdNone},
        {"MxPEG", {}, {}, false, false, 501, vdMxPEG},
        {"MxPEG off", {"VideoDecoder_MXPEG_Activated"}, {}, false, false, 500, vdNone},
        {"MxPEG library missing", {}, {"KSV32CodecMxPEG.dll"}, false, false, 500, vdNone},
        {"unknown code", {}, {}, true, false, 700, vdNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScopedSettingsStores own;
        for (const char* name : c.off)
            SwitchOff(name);
        for (const char* name : c.missing)
            SetLibraryAvailability(QString::fromLatin1(name), TLibraryAvailability::laAbsent);
        if (c.fallbackLibrary) {
            // One fake serves the three families: its entries under every prefix.
            TLibraryBinding all = TFakeFamilyLibrary::Binding("KSVDecoders.dll", "H264");
            for (const char* prefix : {"H263", "MPEG4"})
                all.EntryPoints.insert(TFakeFamilyLibrary::Binding("KSVDecoders.dll", prefix).EntryPoints);
            RegisterLibraryBinding(all);
        }
        Bind();
        CudaDecodingEnabled = c.cuda;
        TDynamicVideoDecoder dynamic;
        const QByteArray data("\0\0\0\1\x65\x88\x84\x00", 8);
        EXPECT_EQ(dynamic.PrepareDecoder(FrameOf(data, c.frameType)), c.expected != vdNone);
        EXPECT_EQ(CurrentType(dynamic), c.expected);
        if (c.expected == vdNone) {
            TFastDIB picture;
            EXPECT_EQ(dynamic.DecodeVideoFrame(FrameOf(data, c.frameType), &picture), drFailed);
            EXPECT_EQ(dynamic.GetFrameDecodingLatency(), 0);
        }
        CudaDecodingEnabled = false;
        UnregisterLibraryBinding(QStringLiteral("KSVDecoders.dll"));
        for (const char* name : c.missing)
            SetLibraryAvailability(QString::fromLatin1(name), TLibraryAvailability::laPresent);
    }
}

// Only library files that lie beside the program and are loaded are listed, each once: the
// built-in libraries have no file to copy, and a file beside the program that no decoder uses is
// not listed either.
TEST_F(VideoDecoderTest, DecoderFilesListOnlyUsedLibrariesBesideTheProgram) {
    EXPECT_EQ(GetVideoDecoderFiles(), QStringList());
    const QString besideProgram = GetModuleDirectory() + QStringLiteral("KSVDecoders.dll");
    QFile file(besideProgram);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct TRemove {
        QString path;
        ~TRemove() { QFile::remove(path); }
    } remove{besideProgram};
    EXPECT_EQ(GetVideoDecoderFiles(), QStringList()) << "a file that is not loaded";
    TLibraryBinding fallback = TFakeFamilyLibrary::Binding("KSVDecoders.dll", "H264");
    fallback.EntryPoints.insert(TFakeFamilyLibrary::Binding("KSVDecoders.dll", "MPEG4").EntryPoints);
    RegisterLibraryBinding(fallback);
    Bind();
    EXPECT_EQ(GetVideoDecoderFiles(), QStringList{QStringLiteral("KSVDecoders.dll")});
}

// The library learns the picture size from the first frame, so that frame is decoded twice:
// once into the empty bitmap and again at the size it reported; later frames once.
TEST_F(VideoDecoderTest, LibrarySetDecoderDecodesTheFirstPictureTwice) {
    RegisterLibraryBinding(TFakeFamilyLibrary::Binding("KSVDecoders.dll", "H264"));
    Bind();
    TVideoDecoderH264IPP decoder;
    ASSERT_TRUE(decoder.IsInitialized());
    const QByteArray data("\0\0\0\1\x65\x88\x84\x00", 8);
    TFastDIB picture;
    TFakeFamilyLibrary::DecodeCalls = 0;
    TFakeFamilyLibrary::Answer = 0;
    ASSERT_EQ(decoder.DecodeVideoFrame(FrameOf(data, 300), &picture), drOK);
    EXPECT_EQ(TFakeFamilyLibrary::DecodeCalls, 2);
    EXPECT_EQ(picture.Width(), 8);
    EXPECT_EQ(picture.Height(), -4);
    EXPECT_EQ(picture.Line(3)[23], 0x5A);
    ASSERT_EQ(decoder.DecodeVideoFrame(FrameOf(data, 301), &picture), drOK);
    EXPECT_EQ(TFakeFamilyLibrary::DecodeCalls, 3);

    struct Case {
        int32_t answer;
        TDecodeResult expected;
    };
    for (const Case c : {Case{1, drNotEnoughData}, Case{4, drFailed}, Case{-1, drFailed}}) {
        TFakeFamilyLibrary::Answer = c.answer;
        EXPECT_EQ(decoder.DecodeVideoFrame(FrameOf(data, 301), &picture), c.expected) << c.answer;
    }
    TFakeFamilyLibrary::Answer = 0;
    // Too short to hold a start code and a NAL unit.
    EXPECT_EQ(decoder.DecodeVideoFrame(FrameOf(data.left(4), 301), &picture), drFailed);
}

TEST_F(VideoDecoderTest, MxPEGFrameCheckNeedsTheCommentBeforeAWholeScan) {
    const QByteArray good = ReadStreamFixture("mxpeg/mxpeg_64x48.mxg");
    ASSERT_FALSE(good.isEmpty());
    struct Case {
        const char* name;
        QByteArray data;
        bool accepted;
    };
    QByteArray unknownMarker = good;
    unknownMarker.insert(2, QByteArray("\xFF\xE5\x00\x02", 4));
    const Case cases[] = {
        {"comment before the scan", good, true},
        {"comment after the scan", ReadStreamFixture("mxpeg/mxpeg_64x48_comment_after_scan.mxg"), false},
        {"scan cut short", good.left(good.size() - 10), false},
        {"segment longer than the data", good.left(40), false},
        {"unknown marker", unknownMarker, false},
        {"one byte", good.left(1), false},
    };
    for (const Case& c : cases) {
        TMxPEGSimpleFrameData parsed;
        const auto* data = reinterpret_cast<const uint8_t*>(c.data.constData());
        EXPECT_EQ(TMxPEGSimpleFrameParser::ParseFrame(data, int32_t(c.data.size()), parsed), c.accepted)
            << c.name;
        if (c.accepted) {
            EXPECT_EQ(parsed.FrameType, 500);
            EXPECT_EQ(parsed.FrameData, data);
            EXPECT_EQ(parsed.FrameLen, c.data.size());
        }
    }
}

namespace {

// The first 0xFF `code` pair at or after `from`, found byte by byte.
int32_t FirstMarkerPair(const std::vector<uint8_t>& data, int32_t from, uint8_t code) {
    for (int32_t i = std::max(from, 0); i + 1 < int32_t(data.size()); ++i)
        if (data[std::size_t(i)] == 0xFF && data[std::size_t(i) + 1] == code)
            return i;
    return -1;
}

} // namespace

TEST(MxPEGFrameParser, FindMarkerGivesTheFirstMarkerPairAtOrAfterTheStart) {
    // Runs of 0xFF, codes without a 0xFF before them and pairs at either end of the data.
    const std::vector<uint8_t> fixed = {0xD9, 0xFF, 0xFF, 0xD9, 0x00, 0xD8, 0xFF, 0x00,
                                        0xFF, 0xD8, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF, 0xD8};
    // Bytes drawn mostly from the ones that matter, so that pairs and near pairs are common.
    std::vector<uint8_t> drawn(300);
    uint32_t state = 12345;
    const uint8_t choices[] = {0xFF, 0xFF, 0xD8, 0xD9, 0xC0, 0x00, 0x12};
    for (uint8_t& b : drawn) {
        state = state * 1103515245u + 12345u;
        b = choices[(state >> 16) % std::size(choices)];
    }
    const std::vector<uint8_t>* const inputs[] = {&fixed, &drawn};
    for (const std::vector<uint8_t>* data : inputs)
        for (const uint8_t code : {uint8_t(0xD8), uint8_t(0xD9), uint8_t(0xC0), uint8_t(0xFF), uint8_t(0x00)})
            for (int32_t from = -2; from <= int32_t(data->size()) + 1; ++from)
                ASSERT_EQ(
                    TMxPEGSimpleFrameParser::FindMarker(data->data(), from, int32_t(data->size()), code),
                    FirstMarkerPair(*data, from, code))
                    << "code " << int(code) << " from " << from << " in " << data->size() << " bytes";
    // A pair cut by the end of the data is no marker.
    const uint8_t cut[] = {0x00, 0xFF};
    EXPECT_EQ(TMxPEGSimpleFrameParser::FindMarker(cut, 0, 2, 0xD8), -1);
    EXPECT_EQ(TMxPEGSimpleFrameParser::FindMarker(cut, 0, 0, 0xD8), -1);
}

TEST_F(VideoDecoderTest, MxPEGDecoderGivesBottomUpPicturesOfCheckedFrames) {
    TDynamicVideoDecoder dynamic;
    TFastDIB picture;
    const QByteArray good = ReadStreamFixture("mxpeg/mxpeg_64x48.mxg");
    ASSERT_EQ(dynamic.DecodeVideoFrame(FrameOf(good, 500), &picture), drOK);
    EXPECT_EQ(CurrentType(dynamic), vdMxPEG);
    EXPECT_FALSE(picture.IsTopDown());
    EXPECT_LE(MeanDifference(picture, ReadStreamFixture("mxpeg_64x48.bgr")), 2);
    EXPECT_EQ(dynamic.DecodeVideoFrame(
                  FrameOf(ReadStreamFixture("mxpeg/mxpeg_64x48_comment_after_scan.mxg"), 501), &picture),
              drFailed);
    // A picture with full-resolution colour would come out of the codec as red, green and blue
    // planes, in wrong colours: it is refused rather than shown.
    QByteArray fullColour = ReadStreamFixture("jpeg_30x20_yuv444.jpg");
    ASSERT_FALSE(fullColour.isEmpty());
    fullColour.insert(2, QByteArray("\xFF\xFE\x00\x0B#:M1IMG\0\0", 13));
    TVideoDecoderMxPEG decoder;
    EXPECT_EQ(decoder.DecodeVideoFrame(FrameOf(fullColour, 500), &picture), drFailed);
}

namespace {

// The frames of an MxPEG stream, each from its start-of-image marker (coded data never holds one).
std::vector<QByteArray> SplitMxPEGStream(const QByteArray& stream) {
    std::vector<QByteArray> frames;
    for (qsizetype start = stream.indexOf("\xFF\xD8"); start >= 0;) {
        const qsizetype next = stream.indexOf("\xFF\xD8", start + 2);
        frames.push_back(stream.mid(start, next < 0 ? -1 : next - start));
        start = next;
    }
    return frames;
}

// `frame` with its block-mask comment replaced by one that gives `blocksX` x `blocksY` blocks and
// the mask bytes `mask`.
QByteArray WithBlockMask(const QByteArray& frame, uint16_t blocksX, uint16_t blocksY,
                         const QByteArray& mask) {
    const qsizetype comment = frame.indexOf("MXM") - 4;
    const int oldLength = (uint8_t(frame[comment + 2]) << 8) | uint8_t(frame[comment + 3]);
    QByteArray payload("MXM\0", 4);
    for (uint16_t value : {blocksX, blocksY})
        payload.append(char(value & 0xFF)).append(char(value >> 8));
    payload.append(QByteArray(4, '\0')).append(mask);
    const int length = int(payload.size()) + 2;
    const QByteArray segment = QByteArray("\xFF\xFE", 2) + char(length >> 8) + char(length & 0xFF) + payload;
    return frame.left(comment) + segment + frame.mid(comment + 2 + oldLength);
}

// `frame` with the picture height of its frame header replaced by `height`.
QByteArray WithHeight(QByteArray frame, uint16_t height) {
    const qsizetype header = frame.indexOf("\xFF\xC0");
    frame[header + 5] = char(height >> 8);
    frame[header + 6] = char(height & 0xFF);
    return frame;
}

// The number of 16 x 16 blocks (of `blocksX` a row) in which `picture` differs from the picture
// of each block's `owners` entry; -1 when a size differs.
int DifferingBlocks(const TFastDIB& picture, const std::vector<const TFastDIB*>& owners, int blocksX) {
    std::vector<bool> differs(owners.size(), false);
    for (int y = 0; y < picture.AbsHeight(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            const int block = (y / 16) * blocksX + x / 16;
            const TFastDIB& expected = *owners[size_t(block)];
            if (expected.Width() != picture.Width() || expected.AbsHeight() != picture.AbsHeight())
                return -1;
            if (std::memcmp(picture.Line(y) + x * 3, expected.Line(y) + x * 3, 3) != 0)
                differs[size_t(block)] = true;
        }
    return int(std::count(differs.begin(), differs.end(), true));
}

class MxPEGStreamTest : public VideoDecoderTest {
protected:
    void SetUp() override {
        VideoDecoderTest::SetUp();
        frames = SplitMxPEGStream(ReadStreamFixture("mxpeg/mxpeg_72x40_partial.mxg"));
        ASSERT_EQ(frames.size(), 3u);
        // The pictures each frame was made from, decoded whole by decoders of their own.
        const QByteArray whole[] = {frames[0], ReadStreamFixture("mxpeg/mxpeg_72x40_key12.mxg"),
                                    ReadStreamFixture("mxpeg/mxpeg_72x40_key24.mxg")};
        for (int i = 0; i < 3; ++i) {
            TVideoDecoderMxPEG decoder;
            ASSERT_EQ(decoder.DecodeVideoFrame(FrameOf(whole[i], 500), &pictures[i]), drOK) << i;
        }
    }

    // The picture after frames 0..`last`: block b comes from the last frame whose mask names it.
    std::vector<const TFastDIB*> Owners(int last) const {
        static const std::vector<int> masks[] = {{0, 2, 4, 6, 8, 10, 12, 14}, {1, 7, 13, 14}};
        std::vector<const TFastDIB*> owners(BlocksX * BlocksY, &pictures[0]);
        for (int frame = 1; frame <= last; ++frame)
            for (int block : masks[frame - 1])
                owners[size_t(block)] = &pictures[frame];
        return owners;
    }

    static constexpr int BlocksX = 5;
    static constexpr int BlocksY = 3;
    std::vector<QByteArray> frames;
    TFastDIB pictures[3];
};

} // namespace

// A 72x40 stream: a full picture, then partial pictures of two later moments that update 8 and 4
// of the 15 blocks (edge blocks cut by the picture's border among them). After each frame every
// block equals that block of the whole picture it last came from.
TEST_F(MxPEGStreamTest, PartialPicturesReplaceExactlyTheBlocksTheirMaskNames) {
    // The moments differ in most blocks the partial pictures update, so a block left alone shows.
    EXPECT_GE(DifferingBlocks(pictures[1], Owners(0), BlocksX), 4);
    EXPECT_GE(DifferingBlocks(pictures[2], Owners(1), BlocksX), 6);
    TDynamicVideoDecoder dynamic;
    TFastDIB picture;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(dynamic.DecodeVideoFrame(FrameOf(frames[size_t(i)], i == 0 ? 500 : 501), &picture), drOK);
        EXPECT_EQ(CurrentType(dynamic), vdMxPEG);
        EXPECT_FALSE(picture.IsTopDown());
        EXPECT_EQ(DifferingBlocks(picture, Owners(i), BlocksX), 0);
    }
}

// A partial picture has nothing to build on before a full one; one whose mask is cut short or
// does not fit the picture is refused, and the picture kept so far is what the next partial
// picture updates.
TEST_F(MxPEGStreamTest, PartialPicturesThatCannotBePlacedGiveNoPicture) {
    {
        TVideoDecoderMxPEG decoder;
        TFastDIB picture;
        EXPECT_EQ(decoder.DecodeVideoFrame(FrameOf(frames[1], 501), &picture), drFailed);
        ASSERT_EQ(decoder.DecodeVideoFrame(FrameOf(frames[0], 500), &picture), drOK);
        EXPECT_EQ(DifferingBlocks(picture, Owners(0), BlocksX), 0);
    }
    const QByteArray mask("\xAA\xAA", 2); // the first frame's own mask
    struct Case {
        const char* name;
        QByteArray frame;
    };
    const Case cases[] = {
        {"mask cut short", WithBlockMask(frames[1], BlocksX, BlocksY, mask.left(1))},
        {"mask of far more blocks than the comment holds", WithBlockMask(frames[1], 200, 200, mask)},
        {"mask of more blocks than the picture has",
         WithBlockMask(frames[1], BlocksX + 1, BlocksY, mask + '\0')},
        {"mask of more rows than the picture has",
         WithBlockMask(frames[1], BlocksX, BlocksY + 1, mask + '\0')},
        {"mask of fewer blocks than the picture has", WithBlockMask(frames[1], BlocksX - 1, BlocksY, mask)},
        // Still 3 rows of blocks, but not the size of the picture it would update.
        {"picture of another size than the kept one", WithHeight(frames[1], 48)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVideoDecoderMxPEG decoder;
        TFastDIB picture;
        ASSERT_EQ(decoder.DecodeVideoFrame(FrameOf(frames[0], 500), &picture), drOK);
        EXPECT_EQ(decoder.DecodeVideoFrame(FrameOf(c.frame, 501), &picture), drFailed);
        ASSERT_EQ(decoder.DecodeVideoFrame(FrameOf(frames[1], 501), &picture), drOK);
        EXPECT_EQ(DifferingBlocks(picture, Owners(1), BlocksX), 0);
    }
    // The rebuilt comment itself is sound: with the frame's own mask it decodes as the original.
    TVideoDecoderMxPEG decoder;
    TFastDIB picture;
    ASSERT_EQ(decoder.DecodeVideoFrame(FrameOf(frames[0], 500), &picture), drOK);
    ASSERT_EQ(
        decoder.DecodeVideoFrame(FrameOf(WithBlockMask(frames[1], BlocksX, BlocksY, mask), 501), &picture),
        drOK);
    EXPECT_EQ(DifferingBlocks(picture, Owners(1), BlocksX), 0);
}

// A metadata block in front of the codec data is stripped; a frame that is nothing but a block,
// an empty frame and a missing bitmap fail.
TEST_F(VideoDecoderTest, MetadataBlockIsStrippedBeforeDecoding) {
    const std::vector<TElementaryFrame> frames = ReadStream(vcJPEG, "mjpeg_64x48_damaged.mjpeg");
    ASSERT_FALSE(frames.empty());
    const QByteArray block("\xD5\xFF\x5A\xDA\x00\x00\x00\x00", 8);
    TDynamicVideoDecoder dynamic;
    TFastDIB picture;
    EXPECT_EQ(dynamic.DecodeVideoFrame(FrameOf(block + frames[0].Data, 10), &picture), drOK);
    EXPECT_EQ(dynamic.DecodeVideoFrame(FrameOf(block, 10), &picture), drFailed);
    EXPECT_EQ(dynamic.DecodeVideoFrame(FrameOf(QByteArray(), 10), &picture), drFailed);
    EXPECT_EQ(dynamic.DecodeVideoFrame(frames[0].VideoFrame(), nullptr), drFailed);
}
