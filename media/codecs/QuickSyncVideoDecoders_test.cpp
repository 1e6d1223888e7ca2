#include "media/codecs/QuickSyncVideoDecoders.h"

#include "foundation/graphics/FastDIB.h"
#include "media/codecs/BuiltInCodecLibraries.h"
#include "media/codecs/CodecLibraries.h"
#include "media/codecs/DecodingSettings.h"
#include "media/codecs/FakeHardwareLibraries.h"
#include "media/codecs/QuickSyncLibrary.h"
#include "platform/registry/ScopedSettingsStores.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdlib>
#include <vector>

namespace {

// A QuickSync library whose every picture is an 8 x 4 NV12 surface of pitch 16 and surface height
// 6: left half black, right half white, neutral chroma. The surface rows below the picture hold
// strong chroma values, so a conversion that looked for the chroma plane right after the picture's
// last luma row would colour the picture.
struct TFakeQuickSync {
    static inline int32_t Answer = 0;
    static inline int Calls = 0;
    static inline std::vector<uint8_t> Received;
    static inline bool KeyFrame = false;
    static inline int32_t Codec = -1;
    static inline std::vector<uint8_t> Surface;

    static void* Create(int32_t codec) {
        Codec = codec;
        return &Calls;
    }
    static void Free(void*) {}
    static int32_t Decode(void*, const uint8_t* data, int32_t len, bool keyFrame, int32_t* reserved,
                          uint8_t** luma, int32_t* width, int32_t* height, int32_t* pitch,
                          int32_t* surfaceHeight) {
        ++Calls;
        Received.assign(data, data + len);
        KeyFrame = keyFrame;
        EXPECT_EQ(*reserved, 0);
        const int32_t p = 16;
        const int32_t rows = 6;
        Surface.assign(size_t(p * rows * 3 / 2), 255);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 8; ++x)
                Surface[size_t(y * p + x)] = x < 4 ? 16 : 235;
        for (int32_t i = 0; i < p * rows / 2; ++i)
            Surface[size_t(p * rows + i)] = 128;
        *luma = Surface.data();
        *width = 8;
        *height = 4;
        *pitch = p;
        *surfaceHeight = rows;
        return Answer;
    }
    static TLibraryBinding Binding() {
        TLibraryBinding binding;
        binding.FileName = QStringLiteral("KSV32QuickSync.dll");
        binding.EntryPoints = {
            {"CreateVideoDecoder", AsLibraryEntry<TQuickSyncCreateVideoDecoderProc>(&Create)},
            {"FreeVideoDecoder", AsLibraryEntry<TQuickSyncFreeVideoDecoderProc>(&Free)},
            {"DecodeVideoFrame", AsLibraryEntry<TQuickSyncDecodeVideoFrameProc>(&Decode)},
            {"GetMajorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<1>)},
            {"GetMinorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<1>)},
        };
        return binding;
    }
};

TVideoFrame QuickSyncFrameOf(const QByteArray& data, uint16_t frameType) {
    return TVideoFrame{reinterpret_cast<const uint8_t*>(data.constData()), int32_t(data.size()), 0,
                       frameType};
}

class QuickSyncTest : public ::testing::Test {
protected:
    void SetUp() override { QuickSyncEnabled = true; }
    void TearDown() override {
        QuickSyncEnabled = false;
        SetLibraryAvailability(QStringLiteral("KSV32QuickSync.dll"), TLibraryAvailability::laPresent);
        Bind();
    }
    static void Bind() {
        CodecLibraries().ReleaseAll();
        RegisterBuiltInCodecLibraries();
        CodecLibraries().BindAll();
    }
    static void BindFake() {
        CodecLibraries().ReleaseAll();
        RegisterBuiltInCodecLibraries();
        RegisterLibraryBinding(TFakeQuickSync::Binding());
        CodecLibraries().BindAll();
    }

    TScopedSettingsStores settings;
};

} // namespace

// The library's answers become the decode results; a frame without a start code never reaches
// the library.
TEST_F(QuickSyncTest, LibraryAnswersBecomeDecodeResults) {
    BindFake();
    TVideoDecoderH264QuickSync decoder;
    ASSERT_TRUE(decoder.IsInitialized());
    EXPECT_EQ(TFakeQuickSync::Codec, qcH264);
    struct Case {
        int32_t answer;
        TDecodeResult expected;
    };
    const QByteArray frame("\0\0\0\1\x65\x88\x84\x00", 8);
    TFastDIB picture;
    for (const Case& c : {Case{0, drOK}, Case{2, drNotEnoughData}, Case{1, drFailed}, Case{3, drFailed},
                          Case{-5, drFailed}}) {
        TFakeQuickSync::Answer = c.answer;
        EXPECT_EQ(decoder.DecodeVideoFrame(QuickSyncFrameOf(frame, 301), &picture), c.expected) << c.answer;
    }
    TFakeQuickSync::Answer = 0;
    EXPECT_FALSE(TFakeQuickSync::KeyFrame);
    // Decoding starts at the first 00 00 01.
    EXPECT_EQ(TFakeQuickSync::Received, std::vector<uint8_t>(frame.begin() + 1, frame.end()));
    const int calls = TFakeQuickSync::Calls;
    for (const QByteArray& refused : {QByteArray("\0\0\1\x65", 4), QByteArray(16, char(0x65))})
        EXPECT_EQ(decoder.DecodeVideoFrame(QuickSyncFrameOf(refused, 300), &picture), drFailed);
    EXPECT_EQ(TFakeQuickSync::Calls, calls);
}

// The NV12 surface becomes a top-down BGR picture of the picture's own size, its chroma read
// from below the whole surface.
TEST_F(QuickSyncTest, SurfaceBecomesATopDownBgrPicture) {
    BindFake();
    TVideoDecoderH265QuickSync decoder;
    ASSERT_TRUE(decoder.IsInitialized());
    EXPECT_EQ(TFakeQuickSync::Codec, qcH265);
    // The first start code carries a NAL unit type above 40 and is skipped.
    const QByteArray frame("\0\0\1\x60\x01\0\0\1\x26\x01\xaf", 11);
    TFastDIB picture;
    ASSERT_EQ(decoder.DecodeVideoFrame(QuickSyncFrameOf(frame, 400), &picture), drOK);
    EXPECT_TRUE(TFakeQuickSync::KeyFrame);
    EXPECT_EQ(TFakeQuickSync::Received, std::vector<uint8_t>(frame.begin() + 5, frame.end()));
    ASSERT_EQ(picture.Width(), 8);
    ASSERT_EQ(picture.Height(), -4);
    ASSERT_EQ(picture.Bpp(), 24);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t* pixel = picture.Line(y) + x * 3;
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_LE(std::abs(int(pixel[0]) - int(pixel[1])) + std::abs(int(pixel[1]) - int(pixel[2])), 2);
            if (x < 3) {
                EXPECT_LE(pixel[1], 2);
            } else if (x > 4) {
                EXPECT_GE(pixel[1], 253);
            }
        }
}

TEST_F(QuickSyncTest, LatencyIsOneFrameForH264Only) {
    BindFake();
    EXPECT_EQ(TVideoDecoderH264QuickSync().GetFrameDecodingLatency(), 1);
    EXPECT_EQ(TVideoDecoderH265QuickSync().GetFrameDecodingLatency(), 0);
}

// Without the library, switched off, or on a machine without Intel graphics (the built-in library
// then opens no device), the decoders stay uninitialised and fail every frame.
TEST_F(QuickSyncTest, DecodersStayUninitialisedWithoutLibraryOrHardware) {
    struct Case {
        const char* name;
        bool libraryPresent;
        bool enabled;
    };
    const QByteArray frame("\0\0\1\x65\x88\x84\x00", 7);
    const bool hardware = MachineHasHardwareDevice(AV_HWDEVICE_TYPE_QSV, "auto");
    for (const Case& c : {Case{"library missing", false, true}, Case{"QuickSync off", true, false},
                          Case{"no Intel graphics", true, true}}) {
        SCOPED_TRACE(c.name);
        if (hardware && c.libraryPresent && c.enabled)
            continue; // this machine has the graphics, so the decoders rightly open
        SetLibraryAvailability(QStringLiteral("KSV32QuickSync.dll"), c.libraryPresent
                                                                         ? TLibraryAvailability::laPresent
                                                                         : TLibraryAvailability::laAbsent);
        Bind();
        QuickSyncEnabled = c.enabled;
        EXPECT_EQ(IsQuickSyncLibraryLoaded(), c.libraryPresent);
        EXPECT_EQ(CreateVideoDecoder(vdH264QuickSync) != nullptr, c.enabled);
        TVideoDecoderH264QuickSync h264;
        TVideoDecoderH265QuickSync h265;
        EXPECT_FALSE(h264.IsInitialized());
        EXPECT_FALSE(h265.IsInitialized());
        TFastDIB picture;
        EXPECT_EQ(h264.DecodeVideoFrame(QuickSyncFrameOf(frame, 300), &picture), drFailed);
    }
}

// An NV12 picture is copied row by row into one block: luma rows, then chroma rows of the same
// pitch after the surface's even height, whatever padding the source rows had.
TEST(QuickSyncLibrary, CopiesNV12PicturesIntoOneSurface) {
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_NV12;
    frame->width = 5;
    frame->height = 3;
    ASSERT_GE(av_frame_get_buffer(frame, 32), 0);
    ASSERT_GT(frame->linesize[0], 6);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            frame->data[0][y * frame->linesize[0] + x] = uint8_t(10 * y + x);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            frame->data[1][y * frame->linesize[1] + x] = uint8_t(100 + 10 * y + x);
    TNV12Surface surface;
    ASSERT_TRUE(CopyToNV12Surface(*frame, surface));
    EXPECT_EQ(surface.Width, 5);
    EXPECT_EQ(surface.Height, 3);
    EXPECT_EQ(surface.Pitch, 6);
    EXPECT_EQ(surface.SurfaceHeight, 4);
    ASSERT_EQ(surface.Bytes.size(), 36u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(surface.Bytes[size_t(y * 6 + x)], 10 * y + x);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(surface.Bytes[size_t(24 + y * 6 + x)], 100 + 10 * y + x);

    frame->format = AV_PIX_FMT_P010;
    EXPECT_FALSE(CopyToNV12Surface(*frame, surface));
    av_frame_free(&frame);
}
