/*
 * Checks the JPEG helpers with a synthetic gradient whose colours give away the position of each
 * pixel. The fixture binds the codec libraries before each test and releases them afterwards,
 * because the helpers create their encoders and decoders from them. The tests cover pixel fidelity
 * and orientation, the size rules, and what the outputs hold after a failure.
 */
#include "media/imaging/JPEGPictures.h"

#include "foundation/graphics/FastDIB.h"
#include "media/codecs/BuiltInCodecLibraries.h"
#include "media/codecs/CodecLibraries.h"
#include "platform/registry/ScopedSettingsStores.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>

namespace {

// Blue grows to the right, green downwards: a picture upside down or mirrored shows at once.
TFastDIB Gradient(int width, int height, bool topDown) {
    // A negative height asks for a top-down DIB, a positive one for bottom-up.
    TFastDIB dib(width, topDown ? -height : height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = dib.Line(y) + x * 3;
            // Scales 0 to width - 1 onto 0 to 255: at width 200, x = 199 gives 255. Both sides
            // must be at least 2, or the divisor is zero.
            pixel[0] = uint8_t(x * 255 / (width - 1));
            pixel[1] = uint8_t(y * 255 / (height - 1));
            pixel[2] = 128;
        }
    return dib;
}

// Mean absolute difference per colour byte. A size mismatch, or a `b` that is not 24-bit, yields
// 256, which is above the largest possible mean of 255 and so fails an upper-bound check. `a` must
// be 24-bit, as its depth is not tested.
double MeanDifference(const TFastDIB& a, const TFastDIB& b) {
    if (a.Width() != b.Width() || a.AbsHeight() != b.AbsHeight() || b.Bpp() != 24)
        return 256;
    double total = 0;
    for (int y = 0; y < a.AbsHeight(); ++y)
        for (int i = 0; i < a.Width() * 3; ++i)
            total += std::abs(int(a.Line(y)[i]) - int(b.Line(y)[i]));
    return total / (double(a.Width()) * a.AbsHeight() * 3);
}

class JPEGPicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterBuiltInCodecLibraries();
        CodecLibraries().BindAll();
        CodecLibraries().SelectDecoderLibraries();
    }
    void TearDown() override { CodecLibraries().ReleaseAll(); }

    // As a fixture member it exists before SetUp runs and outlives TearDown, so the libraries are
    // bound and released within its lifetime.
    TScopedSettingsStores settings;
};

} // namespace

TEST_F(JPEGPicturesTest, GradientSurvivesTheRoundTripThroughEveryJPEGDecoder) {
    for (const bool topDown : {true, false})
        for (const TVideoDecoderType type : {vdJPEGIPP, vdJPEGNative}) {
            SCOPED_TRACE(testing::Message() << "top-down " << topDown << ", decoder " << int(type));
            const TFastDIB picture = Gradient(200, 120, topDown);
            QByteArray jpeg;
            ASSERT_TRUE(EncodeDIBToJPEG(picture, jpeg, -1, -1, false, 90));
            TFastDIB decoded;
            ASSERT_TRUE(DecodeJPEGToDIB(jpeg, decoded, type));
            // JPEG is lossy, so the comparison allows a small mean error instead of asking for
            // equal bytes.
            EXPECT_LT(MeanDifference(picture, decoded), 2.0);
            QImage bitmap;
            ASSERT_TRUE(DecodeJPEGToBitmap(jpeg, bitmap, type));
            EXPECT_EQ(bitmap.size(), QSize(200, 120));
            // The bottom-right corner is the most blue and green.
            EXPECT_GT(qBlue(bitmap.pixel(199, 119)), 240);
            EXPECT_GT(qGreen(bitmap.pixel(199, 119)), 240);
            // The source green is 0 in the top row and 255 in the bottom row, so a flipped picture
            // fails here and above; the margins absorb compression loss.
            EXPECT_LT(qGreen(bitmap.pixel(199, 0)), 15);
        }
}

TEST_F(JPEGPicturesTest, SizesTheJPEGAsAsked) {
    struct Case {
        const char* name;
        int width;
        int height;
        bool keepAspect;
        QSize expected;
    };
    // The source is 1600x1200. Fitting it into 800x800 scales by one half to 800x600, -1 takes the
    // source width of 1600, and 3200x2400 is cut back to the source size.
    const Case cases[] = {
        {"aspect kept", 800, 800, true, QSize(800, 600)},
        {"exact", 400, 100, false, QSize(400, 100)},
        {"one side of the picture's own", -1, 300, false, QSize(1600, 300)},
        {"never enlarged", 3200, 2400, false, QSize(1600, 1200)},
    };
    const TFastDIB picture = Gradient(1600, 1200, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray jpeg;
        ASSERT_TRUE(EncodeDIBToJPEG(picture, jpeg, c.width, c.height, c.keepAspect, 70));
        QImage bitmap;
        ASSERT_TRUE(DecodeJPEGToBitmap(jpeg, bitmap, vdJPEGNative));
        EXPECT_EQ(bitmap.size(), c.expected);
    }
}

TEST_F(JPEGPicturesTest, FailuresAreFalseAndLeaveTheOutput) {
    QByteArray jpeg("kept");
    EXPECT_FALSE(EncodeDIBToJPEG(TFastDIB(), jpeg, -1, -1, false, 70));
    EXPECT_EQ(jpeg, QByteArray("kept"));

    // A valid picture replaces the marker bytes, so the next failures come from the truncation or
    // the decoder type and not from bad input.
    ASSERT_TRUE(EncodeDIBToJPEG(Gradient(64, 48, true), jpeg, -1, -1, false, 70));
    TFastDIB decoded;
    EXPECT_FALSE(DecodeJPEGToDIB(jpeg.left(jpeg.size() / 2), decoded, vdJPEGIPP));
    EXPECT_FALSE(DecodeJPEGToDIB(jpeg, decoded, vdMxPEG));      // its library is absent
    EXPECT_FALSE(DecodeJPEGToDIB(jpeg, decoded, vdH264FFMPEG)); // not a JPEG decoder
    QImage bitmap(5, 5, QImage::Format_RGB32);
    EXPECT_FALSE(DecodeJPEGToBitmap(QByteArray(), bitmap, vdJPEGNative));
    // The 5x5 size shows that the failed decode did not replace the caller's image.
    EXPECT_EQ(bitmap.size(), QSize(5, 5));
}
