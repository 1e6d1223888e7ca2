#include "media/codecs/BGRConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

struct TFrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using TFramePtr = std::unique_ptr<AVFrame, TFrameDeleter>;

TFramePtr MakeFrame(AVPixelFormat format, int width, int height) {
    TFramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    return frame;
}

// A picture of noise, so that every column and every colour plane counts.
TFramePtr NoisePicture(AVPixelFormat format, int width, int height, std::mt19937& random) {
    TFramePtr frame = MakeFrame(format, width, height);
    const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(format);
    for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
        const int shift = plane == 1 || plane == 2 ? description->log2_chroma_h : 0;
        const int rows = (height + (1 << shift) - 1) >> shift;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < frame->linesize[plane]; ++x)
                frame->data[plane][y * frame->linesize[plane] + x] = uint8_t(random());
    }
    return frame;
}

// The picture as the ffmpeg command converts it: the same scaler and flags, writing into a
// picture that FFmpeg allocates itself (aligned rows, padding after the last row).
std::vector<uint8_t> ReferenceConversion(const AVFrame& source, TPictureColours colours) {
    const int width = source.width;
    const int height = source.height;
    SwsContext* context = sws_getContext(width, height, AVPixelFormat(source.format), width, height,
                                         AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    int* inverse = nullptr;
    int* table = nullptr;
    int sourceFull = 0;
    int destinationFull = 0;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    sws_getColorspaceDetails(context, &inverse, &sourceFull, &table, &destinationFull, &brightness, &contrast,
                             &saturation);
    sws_setColorspaceDetails(context,
                             sws_getCoefficients(colours.Space == 0 ? SWS_CS_DEFAULT : colours.Space),
                             colours.Range == AVCOL_RANGE_JPEG ? 1 : sourceFull, table, destinationFull,
                             brightness, contrast, saturation);
    TFramePtr bgr = MakeFrame(AV_PIX_FMT_BGR24, width, height);
    sws_scale(context, source.data, source.linesize, 0, height, bgr->data, bgr->linesize);
    sws_freeContext(context);
    std::vector<uint8_t> rows(size_t(width) * 3 * size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(rows.data() + size_t(y) * width * 3, bgr->data[0] + y * bgr->linesize[0],
                    size_t(width) * 3);
    return rows;
}

constexpr uint8_t Canary = 0xC5;
constexpr int CanaryBytes = 256;

// A bitmap laid out as the program's bitmaps are (rows padded to 4 bytes), filled with the canary
// and with canary bytes before and after it.
struct TGuardedBitmap {
    int Stride;
    int Height;
    std::vector<uint8_t> Bytes;

    TGuardedBitmap(int width, int height)
        : Stride((width * 3 + 3) & ~3), Height(height),
          Bytes(size_t(Stride) * height + 2 * CanaryBytes, Canary) {}
    uint8_t* Bits() { return Bytes.data() + CanaryBytes; }
    const uint8_t* Bits() const { return Bytes.data() + CanaryBytes; }
    bool CanaryIntact() const {
        const auto intact = [](const uint8_t* from, const uint8_t* to) {
            return std::all_of(from, to, [](uint8_t byte) { return byte == Canary; });
        };
        return intact(Bytes.data(), Bits()) &&
               intact(Bits() + size_t(Stride) * Height, Bytes.data() + Bytes.size());
    }
    // The picture rows without their padding, top row first; `bottomUp` for memory that holds
    // the bottom row first.
    std::vector<uint8_t> Rows(int width, bool bottomUp) const {
        std::vector<uint8_t> rows(size_t(width) * 3 * size_t(Height));
        for (int y = 0; y < Height; ++y) {
            const int memoryRow = bottomUp ? Height - 1 - y : y;
            std::memcpy(rows.data() + size_t(y) * width * 3, Bits() + size_t(memoryRow) * Stride,
                        size_t(width) * 3);
        }
        return rows;
    }
};

// The fast converters write whole blocks of pixels: past the last pixel of each row and, in a row
// without room for a whole block, not at all into its last columns. Rows with room for the blocks
// are written straight, the others through a picture of the converter's own. Every width from 8
// to 400 (and 1918 and 1920) of every 8-bit chroma format and of the hardware decoders' NV12
// surfaces, at an even height (the 4:2:0 and 4:2:2 converters) and an odd one (the general
// scaler), must give exactly the ffmpeg command's picture and write nothing outside the bitmap.
TEST(BGRConverter, WritesEveryColumnAndNothingPastTheBitmapAtEveryWidth) {
    std::mt19937 random(38);
    std::vector<int> widths;
    for (int width = 8; width <= 400; ++width)
        widths.push_back(width);
    widths.push_back(1918);
    widths.push_back(1920);
    for (const AVPixelFormat format :
         {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P, AV_PIX_FMT_NV12}) {
        for (const int height : {6, 5}) {
            for (const int width : widths) {
                const TFramePtr source = NoisePicture(format, width, height, random);
                TBGRConverter converter;
                TGuardedBitmap bitmap(width, height);
                ASSERT_TRUE(converter.Convert(format, source->data, source->linesize, bitmap.Bits(),
                                              bitmap.Stride, width, height));
                ASSERT_TRUE(bitmap.CanaryIntact())
                    << "format " << format << ", width " << width << ", height " << height;
                ASSERT_EQ(bitmap.Rows(width, false), ReferenceConversion(*source, {}))
                    << "format " << format << ", width " << width << ", height " << height;
            }
        }
    }
}

// Converters hand their conversion contexts on to the next converter of the same pictures: each
// conversion, whichever came before it in this converter or in others, must still be that of its
// own format, size and colours.
TEST(BGRConverter, ConvertsEachPictureAsItsOwnWhateverConversionsCameBefore) {
    std::mt19937 random(11);
    struct TCase {
        AVPixelFormat Format;
        int Width;
        TPictureColours Colours;
    };
    const TCase cases[] = {
        {AV_PIX_FMT_YUV420P, 64, {}},
        {AV_PIX_FMT_YUV420P, 64, {AVCOL_SPC_BT709, AVCOL_RANGE_JPEG}},
        {AV_PIX_FMT_YUV420P, 72, {}},
        {AV_PIX_FMT_YUV444P, 64, {}},
        {AV_PIX_FMT_YUV420P, 64, {AVCOL_SPC_BT709, AVCOL_RANGE_MPEG}},
    };
    const int height = 8;
    std::vector<TFramePtr> sources;
    std::vector<std::vector<uint8_t>> expected;
    for (const TCase& c : cases) {
        sources.push_back(NoisePicture(c.Format, c.Width, height, random));
        expected.push_back(ReferenceConversion(*sources.back(), c.Colours));
    }
    // Each round converts the cases in another order, one converter for all of them and a new
    // converter for each.
    const std::vector<std::vector<int>> orders = {{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {1, 0, 1, 4, 0, 3, 2, 0}};
    for (const std::vector<int>& order : orders) {
        TBGRConverter shared;
        for (const int i : order) {
            const TCase& c = cases[i];
            for (const bool own : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "case " << i << (own ? ", own converter" : ""));
                TBGRConverter fresh;
                TBGRConverter& converter = own ? fresh : shared;
                TGuardedBitmap bitmap(c.Width, height);
                ASSERT_TRUE(converter.Convert(c.Format, sources[i]->data, sources[i]->linesize, bitmap.Bits(),
                                              bitmap.Stride, c.Width, height, c.Colours));
                EXPECT_EQ(bitmap.Rows(c.Width, false), expected[i]);
            }
        }
    }
}

// Rows stored bottom-up (a negative stride) come out in the same order as the picture, whether
// the rows take the blocks straight (256 and 255 pixels) or through the converter's own picture.
TEST(BGRConverter, WritesBottomUpRowsWithinTheBitmap) {
    std::mt19937 random(7);
    const int height = 10;
    for (const int width : {250, 255, 256}) {
        const TFramePtr source = NoisePicture(AV_PIX_FMT_YUV420P, width, height, random);
        TBGRConverter converter;
        TGuardedBitmap bitmap(width, height);
        ASSERT_TRUE(converter.Convert(AV_PIX_FMT_YUV420P, source->data, source->linesize,
                                      bitmap.Bits() + size_t(height - 1) * bitmap.Stride, -bitmap.Stride,
                                      width, height));
        EXPECT_TRUE(bitmap.CanaryIntact()) << "width " << width;
        EXPECT_EQ(bitmap.Rows(width, true), ReferenceConversion(*source, {})) << "width " << width;
    }
}

// Only the samples the encoders themselves make from BGR (limited range, BT.601) may skip the
// conversion: a full-range or BT.709 picture passed on as it is would change its colours.
TEST(BGRConverter, TellsWhichPicturesTheEncodersTakeAsTheyAre) {
    struct TCase {
        AVPixelFormat Format;
        AVColorSpace Space;
        AVColorRange Range;
        bool Taken;
    };
    const TCase cases[] = {
        {AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, true},
        {AV_PIX_FMT_YUV420P, AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG, true},
        {AV_PIX_FMT_YUV420P, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_UNSPECIFIED, true},
        {AV_PIX_FMT_YUV420P, AVCOL_SPC_RGB, AVCOL_RANGE_UNSPECIFIED, true}, // read as BT.601
        {AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, false},
        {AV_PIX_FMT_YUV420P, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_UNSPECIFIED, false},
        {AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_JPEG, false},
        {AV_PIX_FMT_YUVJ420P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, false},
        {AV_PIX_FMT_YUV422P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, false},
        {AV_PIX_FMT_NV12, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, false},
        {AV_PIX_FMT_YUV420P10LE, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsBT601LimitedYUV420(c.Format, TPictureColours{c.Space, c.Range}), c.Taken)
            << "format " << c.Format << ", matrix " << c.Space << ", range " << c.Range;
}

} // namespace
