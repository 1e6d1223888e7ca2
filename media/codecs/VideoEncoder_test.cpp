#include "media/codecs/VideoEncoder.h"

#include "foundation/graphics/FastDIB.h"
#include "media/codecs/BuiltInCodecLibraries.h"
#include "media/codecs/CodecLibraries.h"
#include "media/codecs/FFmpegVideoEncoderLibraries.h"
#include "media/codecs/VideoDecoder.h"
#include "platform/registry/ScopedSettingsStores.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A picture that shows where each pixel lies and which frame it is: a diagonal gradient in blue
// and green and a bright square that moves with the frame number.
TFastDIB Picture(int width, int height, int frame = 0, bool topDown = true) {
    TFastDIB dib(width, topDown ? -height : height, 24);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = dib.Line(y);
        for (int x = 0; x < width; ++x) {
            const bool square = x >= frame * 4 && x < frame * 4 + 24 && y >= 16 && y < 40;
            row[x * 3] = uint8_t(x * 255 / width);
            row[x * 3 + 1] = uint8_t(y * 255 / height);
            row[x * 3 + 2] = square ? 230 : uint8_t((x + y) * 127 / (width + height));
        }
    }
    return dib;
}

double PSNR(const TFastDIB& a, const TFastDIB& b) {
    if (a.Width() != b.Width() || a.AbsHeight() != b.AbsHeight() || a.Bpp() != 24 || b.Bpp() != 24)
        return 0;
    double squares = 0;
    for (int y = 0; y < a.AbsHeight(); ++y)
        for (int i = 0; i < a.Width() * 3; ++i) {
            const double d = double(a.Line(y)[i]) - double(b.Line(y)[i]);
            squares += d * d;
        }
    const double mean = squares / (double(a.Width()) * a.AbsHeight() * 3);
    return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

// The picture size in a JPEG's header; 0 x 0 when it cannot be read.
std::pair<int, int> JPEGSize(const QByteArray& jpeg) {
    tjhandle handle = tjInitDecompress();
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    if (tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                            static_cast<unsigned long>(jpeg.size()), &width, &height, &subsampling,
                            &colourspace) != 0)
        width = height = 0;
    tjDestroy(handle);
    return {width, height};
}

class VideoEncoderTest : public ::testing::Test {
protected:
    void SetUp() override { Bind(); }
    void TearDown() override {
        CodecLibraries().ReleaseAll();
        RegisterBuiltInCodecLibraries();
        SetLibraryAvailability(QStringLiteral("KSV32CodecJPEG.dll"), TLibraryAvailability::laPresent);
        SetLibraryAvailability(QStringLiteral("KSV32CodecH264.dll"), TLibraryAvailability::laPresent);
    }
    static void Bind() {
        CodecLibraries().ReleaseAll();
        CodecLibraries().BindAll();
        CodecLibraries().SelectDecoderLibraries();
    }

    TScopedSettingsStores settings;
};

// The fake H.264 library of the refusal test: it refuses every parameter set and counts the calls.
struct TRefusingLibrary {
    static inline int ParameterCalls = 0;
    static inline int EncodeCalls = 0;
    static void* Create() { return &ParameterCalls; }
    static void Free(void*) {}
    static bool SetParameters(void*, TEncoderGeneralParameters) {
        ++ParameterCalls;
        return false;
    }
    static int32_t EncodeData(void*, const uint8_t*, int32_t, int32_t*) {
        ++EncodeCalls;
        return 0;
    }
    static bool GetEncodedData(void*, uint8_t*, int32_t, int32_t*) { return false; }
    static TLibraryBinding Binding() {
        TLibraryBinding binding;
        binding.FileName = QStringLiteral("KSV32CodecH264.dll");
        binding.EntryPoints = {
            {"H264CreateEncoder", AsLibraryEntry<TCreateEncoderProc>(&Create)},
            {"H264FreeEncoder", AsLibraryEntry<TFreeEncoderProc>(&Free)},
            {"H264SetGeneralEncodingParameters",
             AsLibraryEntry<TSetGeneralEncodingParametersProc>(&SetParameters)},
            {"H264EncodeData", AsLibraryEntry<TEncodeDataProc>(&EncodeData)},
            {"H264GetEncodedData", AsLibraryEntry<TGetEncodedDataProc>(&GetEncodedData)},
            {"GetMajorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<1>)},
            {"GetMinorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<1>)},
        };
        return binding;
    }
};

} // namespace

// The output size comes from the parameters and the first picture, and later pictures of another
// size are resampled to it.
TEST_F(VideoEncoderTest, ResolvesTheOutputSizeFromTheFirstPicture) {
    struct Case {
        const char* name;
        int width;
        int height;
        bool keepAspect;
        int pictureWidth;
        int pictureHeight;
        int expectedWidth;
        int expectedHeight;
    };
    const Case cases[] = {
        {"aspect kept", 640, 480, true, 1920, 1080, 640, 360},
        {"aspect kept, taller bounds", 400, 800, true, 1600, 1200, 400, 300},
        {"aspect kept, enlarging", 800, 800, true, 160, 120, 800, 600},
        {"exact size", 640, 480, false, 1920, 1080, 640, 480},
        {"never enlarged", 2560, 1440, false, 1920, 1080, 1920, 1080},
        {"each side cut alone", 2560, 400, false, 1920, 1080, 1920, 400},
        {"picture's own size", -1, -1, false, 720, 576, 720, 576},
        {"one side below 1 takes both", 0, 300, true, 720, 576, 720, 576},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVideoEncodingParameters parameters;
        parameters.Width = c.width;
        parameters.Height = c.height;
        parameters.KeepAspectRatio = c.keepAspect;
        const auto encoder = CreateVideoEncoder(2, parameters);
        ASSERT_TRUE(encoder);
        QByteArray jpeg;
        uint16_t frameType = 0;
        ASSERT_EQ(encoder->Encode(Picture(c.pictureWidth, c.pictureHeight), jpeg, frameType), erOK);
        EXPECT_EQ(JPEGSize(jpeg), std::make_pair(c.expectedWidth, c.expectedHeight));
        EXPECT_EQ(encoder->Parameters().Width, c.expectedWidth);
        EXPECT_EQ(encoder->Parameters().Height, c.expectedHeight);
        // A later picture of another size keeps the first one's output size.
        ASSERT_EQ(encoder->Encode(Picture(320, 200, 0, false), jpeg, frameType), erOK);
        EXPECT_EQ(JPEGSize(jpeg), std::make_pair(c.expectedWidth, c.expectedHeight));
    }
}

// Each kind encodes a short stream that our own decoders give back close to the pictures, with the
// frame codes the exports rely on and a key frame every I distance.
TEST_F(VideoEncoderTest, EveryKindEncodesWhatTheDecodersGiveBack) {
    struct Case {
        int kind;
        int quality;
        std::vector<uint16_t> codes;
        double floor; // dB
    };
    const Case cases[] = {
        {1, 90, {1, 1, 1, 1, 1, 1}, 34},
        {2, 90, {1, 1, 1, 1, 1, 1}, 34},
        {3, 80, {101, 102, 102, 101, 102, 102}, 30},
        {4, 40, {300, 301, 301, 300, 301, 301}, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TVideoEncodingParameters parameters;
        parameters.Width = -1;
        parameters.Height = -1;
        parameters.Quality = c.quality;
        parameters.FrameRate = 0; // as the exports ask
        parameters.IDistance = 3;
        const auto encoder = CreateVideoEncoder(c.kind, parameters);
        ASSERT_TRUE(encoder);
        TDynamicVideoDecoder decoder;
        TFastDIB decoded;
        QByteArray secondKeyFrame;
        for (size_t i = 0; i < c.codes.size(); ++i) {
            // Bottom-up pictures as the JPEG decoders give them, and top-down ones.
            const TFastDIB picture = Picture(320, 240, int(i), i % 2 == 0);
            TVideoFrame frame;
            ASSERT_EQ(encoder->Encode(picture, frame), erOK) << i;
            EXPECT_EQ(frame.FrameType, c.codes[i]) << i;
            EXPECT_GT(frame.Timestamp, 0);
            ASSERT_EQ(decoder.DecodeVideoFrame(frame, &decoded), drOK) << i;
            EXPECT_GT(PSNR(picture, decoded), c.floor) << i;
            if (i == 3)
                secondKeyFrame = QByteArray(reinterpret_cast<const char*>(frame.Data), frame.Len);
        }
        // Each key frame carries what a decoder needs to start there, as after a seek.
        TDynamicVideoDecoder fresh;
        TVideoFrame keyFrame;
        keyFrame.Data = reinterpret_cast<const uint8_t*>(secondKeyFrame.constData());
        keyFrame.Len = int32_t(secondKeyFrame.size());
        keyFrame.FrameType = c.codes[3];
        ASSERT_EQ(fresh.DecodeVideoFrame(keyFrame, &decoded), drOK);
        EXPECT_GT(PSNR(Picture(320, 240, 3, false), decoded), c.floor);
    }
}

// A bitmap's pixels may end where its memory ends: each picture here is followed by a page that
// cannot be read, so that an encoder reading past the picture's last byte faults.
TEST_F(VideoEncoderTest, EncodersReadNothingPastThePicture) {
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    struct TSize {
        int32_t Width;
        int32_t Height;
    };
    struct TLibrary {
        const char* Prefix;
        TLibraryBinding Binding;
    };
    for (const TLibrary& library : {TLibrary{"H264", FFmpegH264EncoderLibraryBinding()},
                                    TLibrary{"MPEG4", FFmpegMPEG4EncoderLibraryBinding()}}) {
        const QByteArray prefix(library.Prefix);
        const auto entry = [&](const char* name) { return library.Binding.EntryPoints.value(prefix + name); };
        const auto create = reinterpret_cast<TCreateEncoderProc>(entry("CreateEncoder"));
        const auto free = reinterpret_cast<TFreeEncoderProc>(entry("FreeEncoder"));
        const auto setParameters =
            reinterpret_cast<TSetGeneralEncodingParametersProc>(entry("SetGeneralEncodingParameters"));
        const auto encode = reinterpret_cast<TEncodeDataProc>(entry("EncodeData"));
        const auto take = reinterpret_cast<TGetEncodedDataProc>(entry("GetEncodedData"));
        ASSERT_TRUE(create && free && setParameters && encode && take);
        for (const TSize size : {TSize{59, 27}, TSize{2, 2}, TSize{17, 9}, TSize{64, 48}}) {
            SCOPED_TRACE(std::string(library.Prefix) + " " + std::to_string(size.Width) + "x" +
                         std::to_string(size.Height));
            const std::size_t bytes = std::size_t((size.Width * 3 + 3) / 4 * 4) * std::size_t(size.Height);
            const std::size_t mapped = (bytes + page - 1) / page * page + page;
            void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            ASSERT_NE(memory, MAP_FAILED);
            auto* base = static_cast<uint8_t*>(memory);
            ASSERT_EQ(mprotect(base + mapped - page, page, PROT_NONE), 0);
            uint8_t* picture = base + mapped - page - bytes;
            for (std::size_t i = 0; i < bytes; ++i)
                picture[i] = uint8_t(i * 7);
            void* encoder = create();
            ASSERT_TRUE(setParameters(encoder, {size.Width, size.Height, 25, 0, 0, 50, 10}));
            int32_t len = 1 << 20;
            EXPECT_EQ(encode(encoder, picture, int32_t(bytes), &len), 0);
            std::vector<uint8_t> frame(std::size_t(std::max(len, 1)));
            int32_t frameType = 0;
            EXPECT_TRUE(take(encoder, frame.data(), len, &frameType));
            EXPECT_EQ(frameType, 1);
            free(encoder);
            munmap(memory, mapped);
        }
    }
}

// Pictures whose stream headers outweigh their pixels, and odd sides, still encode.
TEST_F(VideoEncoderTest, SmallAndOddPicturesEncode) {
    for (int kind = 1; kind <= 4; ++kind) {
        for (const auto& [width, height] : {std::pair{8, 8}, std::pair{161, 121}}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << width << " x " << height);
            TVideoEncodingParameters parameters;
            parameters.Width = -1;
            parameters.Height = -1;
            const auto encoder = CreateVideoEncoder(kind, parameters);
            TVideoFrame frame;
            ASSERT_EQ(encoder->Encode(Picture(width, height), frame), erOK);
            TDynamicVideoDecoder decoder;
            TFastDIB decoded;
            ASSERT_EQ(decoder.DecodeVideoFrame(frame, &decoded), drOK);
            // The 4:2:0 codecs pad an odd side by one repeated column or row.
            EXPECT_EQ(decoded.Width(), kind <= 2 ? width : (width + 1) & ~1);
            EXPECT_EQ(decoded.AbsHeight(), kind <= 2 ? height : (height + 1) & ~1);
        }
    }
}

// An empty picture never comes back as an empty success: the JPEG kinds fail it and the stream
// kinds' codecs refuse its size.
TEST_F(VideoEncoderTest, AnEmptyPictureIsNoSuccess) {
    const TEncodeResult expected[] = {erError, erError, erNotInitialized, erNotInitialized};
    for (int kind = 1; kind <= 4; ++kind) {
        TVideoEncodingParameters parameters;
        parameters.Width = -1;
        parameters.Height = -1;
        const auto encoder = CreateVideoEncoder(kind, parameters);
        QByteArray stream("old");
        uint16_t frameType = 0;
        EXPECT_EQ(encoder->Encode(TFastDIB(), stream, frameType), expected[kind - 1]) << kind;
        EXPECT_TRUE(stream.isEmpty()) << kind;
    }
}

// Decoded planes go into the stream kinds as they are and give back the picture the bitmap would
// have: the decoder hands over the planes of an H.264 picture instead of a bitmap, and each kind
// that takes planes encodes them (odd sides padded as for bitmaps); a picture of another size than
// the output, or a JPEG kind, is refused so the caller converts it.
TEST_F(VideoEncoderTest, DecodedPlanesEncodeAsTheirBitmapWould) {
    TVideoEncodingParameters parameters;
    parameters.Width = -1;
    parameters.Height = -1;
    parameters.Quality = 45;
    parameters.FrameRate = 0;
    const auto source = CreateVideoEncoder(4, parameters);
    std::vector<QByteArray> recorded;
    for (int i = 0; i < 4; ++i) {
        TVideoFrame frame;
        ASSERT_EQ(source->Encode(Picture(161, 121, i), frame), erOK);
        recorded.emplace_back(reinterpret_cast<const char*>(frame.Data), frame.Len);
    }
    for (const int kind : {3, 4}) {
        SCOPED_TRACE(kind);
        const auto encoder = CreateVideoEncoder(kind, parameters);
        TDynamicVideoDecoder decoder;
        TDynamicVideoDecoder check;
        TDynamicVideoDecoder reference;
        TFastDIB untouched;
        TFastDIB decoded;
        for (size_t i = 0; i < recorded.size(); ++i) {
            TVideoFrame in;
            in.Data = reinterpret_cast<const uint8_t*>(recorded[i].constData());
            in.Len = int32_t(recorded[i].size());
            in.FrameType = i == 0 ? 300 : 301;
            TYUV420Picture planes;
            ASSERT_EQ(decoder.DecodeVideoFrameYUV420(in, &untouched, planes), drOK) << i;
            ASSERT_FALSE(planes.IsEmpty()) << i;
            EXPECT_TRUE(untouched.IsEmpty()) << "no bitmap is made";
            // The source stream pads 161 x 121 to even sides.
            ASSERT_TRUE(encoder->TakesYUV420(planes.Width, planes.Height));
            EXPECT_FALSE(encoder->TakesYUV420(planes.Width - 2, planes.Height)) << "another output size";
            TVideoFrame out;
            ASSERT_EQ(encoder->EncodeYUV420(planes, out), erOK) << i;
            EXPECT_EQ(out.FrameType, i == 0 ? (kind == 3 ? 101 : 300) : (kind == 3 ? 102 : 301));
            ASSERT_EQ(check.DecodeVideoFrame(out, &decoded), drOK) << i;
            TFastDIB expected;
            ASSERT_EQ(reference.DecodeVideoFrame(in, &expected), drOK);
            EXPECT_GT(PSNR(expected, decoded), kind == 3 ? 30 : 36) << i;
        }
    }
    for (const int kind : {1, 2})
        EXPECT_FALSE(CreateVideoEncoder(kind, parameters)->TakesYUV420(162, 122)) << kind;
    parameters.Width = 80;
    parameters.Height = 60;
    const auto resizing = CreateVideoEncoder(4, parameters);
    EXPECT_FALSE(resizing->TakesYUV420(162, 122));
    TYUV420Picture none;
    TVideoFrame out;
    EXPECT_EQ(resizing->EncodeYUV420(none, out), erError);
}

// A codec that refuses the parameters is asked again at every picture and encodes nothing.
TEST_F(VideoEncoderTest, RefusedParametersLeaveEveryFrameNotInitialized) {
    RegisterLibraryBinding(TRefusingLibrary::Binding());
    Bind();
    TRefusingLibrary::ParameterCalls = 0;
    TRefusingLibrary::EncodeCalls = 0;
    const auto encoder = CreateVideoEncoder(4, TVideoEncodingParameters());
    ASSERT_TRUE(encoder);
    TBuffer buffer;
    for (int i = 0; i < 3; ++i) {
        uint16_t frameType = 7;
        EXPECT_EQ(encoder->Encode(Picture(64, 48), buffer, frameType), erNotInitialized);
        EXPECT_EQ(frameType, 7);
    }
    EXPECT_EQ(TRefusingLibrary::ParameterCalls, 3);
    EXPECT_EQ(TRefusingLibrary::EncodeCalls, 0);
    EXPECT_EQ(buffer.GetSize(), 0);
}

// The factory takes the first kind of a compression whose library is present.
TEST_F(VideoEncoderTest, FactoryTakesTheFirstKindWhoseLibraryIsPresent) {
    struct Case {
        const char* name;
        const char* absent; // a library hidden for the case, or none
        TVideoCompressionType compression;
        int expectedKind; // 0: no encoder
    };
    const Case cases[] = {
        {"JPEG library", nullptr, vcJPEG, 1},
        {"JPEG without its library", "KSV32CodecJPEG.dll", vcJPEG, 2},
        {"MPEG-4", nullptr, vcMPEG4, 3},
        {"H.264", nullptr, vcH264, 4},
        {"H.264 without its library", "KSV32CodecH264.dll", vcH264, 0},
        {"H.265 has no encoder", nullptr, vcH265, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.absent)
            SetLibraryAvailability(QString::fromLatin1(c.absent), TLibraryAvailability::laAbsent);
        Bind();
        const auto encoder = CreateVideoEncoderForCompression(c.compression, TVideoEncodingParameters());
        EXPECT_EQ(encoder ? encoder->GetClass().Kind : 0, c.expectedKind);
        if (encoder) {
            EXPECT_EQ(encoder->GetCompressionType(), c.compression);
        }
        if (c.absent)
            SetLibraryAvailability(QString::fromLatin1(c.absent), TLibraryAvailability::laPresent);
    }
    EXPECT_FALSE(CreateVideoEncoder(0, TVideoEncodingParameters()));
    EXPECT_FALSE(CreateVideoEncoder(5, TVideoEncodingParameters()));

    // A kind made directly without its library answers so for every picture.
    SetLibraryAvailability(QStringLiteral("KSV32CodecH264.dll"), TLibraryAvailability::laAbsent);
    Bind();
    const auto orphan = CreateVideoEncoder(4, TVideoEncodingParameters());
    TVideoFrame frame;
    EXPECT_EQ(orphan->Encode(Picture(64, 48), frame), erLibraryNotLoaded);
    EXPECT_EQ(frame.Data, nullptr);
}
