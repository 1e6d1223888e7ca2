/*
 * Checks crop areas from scaling and the stored blob to the cut itself. The cutting tests use
 * bitmaps whose pixels record their own coordinates, so one pixel read from the result tells which
 * source pixel landed there.
 */
#include "foundation/graphics/CropArea.h"

#include "foundation/params/CommParams.h"

#include <gtest/gtest.h>

namespace {

// Each pixel holds its own coordinates: B = x, G = y.
TFastDIB Coordinates(int width, int height) {
    // Coordinates are stored in single bytes, so pictures must stay within 256 pixels a side to
    // keep them distinct. Rows are addressed through Line in picture order, which makes the
    // pattern the same for both orientations.
    TFastDIB dib(width, height, 24);
    for (int y = 0; y < dib.AbsHeight(); ++y)
        for (int x = 0; x < width; ++x) {
            dib.Line(y)[x * 3] = std::uint8_t(x);
            dib.Line(y)[x * 3 + 1] = std::uint8_t(y);
        }
    return dib;
}

// The middle half of the picture in each direction: edges at one quarter and three quarters of the
// reference size.
const TCropAreaData kArea{640, 480, TRect{160, 120, 480, 360}};

} // namespace

TEST(CropArea, ScalesTheRectangleToThePictureAndNotWithoutAReferenceSize) {
    EXPECT_EQ(ScaleCropArea(kArea, 1280, 960), (TRect{320, 240, 960, 720}));
    EXPECT_EQ(ScaleCropArea(kArea, 320, 240), (TRect{80, 60, 240, 180}));
    EXPECT_EQ(ScaleCropArea(TCropAreaData{0, 0, TRect{1, 2, 3, 4}}, 1280, 960), TRect{});
    EXPECT_EQ(ScaleCropArea(TCropAreaData{640, 0, TRect{1, 2, 3, 4}}, 1280, 960), TRect{});
    // Large pictures do not overflow the products.
    EXPECT_EQ(ScaleCropArea(TCropAreaData{2, 2, TRect{0, 0, 1, 1}}, 100000, 100000),
              (TRect{0, 0, 50000, 50000}));
}

TEST(CropArea, RoundTripsItsBlobAndReportsAMissingRectangle) {
    const QByteArray blob = SerializeCropArea(kArea);
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(blob));
    EXPECT_EQ(params.ReadIntegerParam(u"RWI", rmStrict, 0), 640);
    EXPECT_EQ(params.ReadIntegerParam(u"RHE", rmStrict, 0), 480);
    TCommParams rect;
    ASSERT_TRUE(rect.Deserialize(params.ReadBytesParam(u"RCT", rmStrict, {})));
    EXPECT_EQ(rect.ReadIntegerParam(u"Left", rmStrict, 0), 160);
    EXPECT_EQ(rect.ReadIntegerParam(u"Bottom", rmStrict, 0), 360);
    // The rectangle carries its corners too, as every rectangle blob does.
    EXPECT_TRUE(rect.ParamExists(QStringLiteral("TopLeft")));
    EXPECT_TRUE(rect.ParamExists(QStringLiteral("BottomRight")));

    // Starts with other values so that a field left unread would show.
    TCropAreaData read{1, 1, TRect{9, 9, 9, 9}};
    EXPECT_TRUE(DeserializeCropArea(read, blob));
    EXPECT_EQ(read.ReferenceWidth, 640);
    EXPECT_EQ(read.Rect, kArea.Rect);

    TCommParams noRect;
    noRect.CreateIntegerParam("RWI", 320);
    // The area still holds the values of the successful read, so this shows that a failed one
    // clears them first: the width found is kept, the absent height is 0 and the old rectangle is
    // gone.
    EXPECT_FALSE(DeserializeCropArea(read, noRect.Serialize()));
    EXPECT_EQ(read.ReferenceWidth, 320);
    EXPECT_EQ(read.ReferenceHeight, 0);
    EXPECT_EQ(read.Rect, TRect{});
    EXPECT_FALSE(DeserializeCropArea(read, QByteArray("garbage")));
    EXPECT_EQ(read.ReferenceWidth, 0);
}

TEST(CropArea, CutsInPictureCoordinatesForBothOrientations) {
    for (const int height : {96, -96}) {
        SCOPED_TRACE(height);
        TFastDIB dib = Coordinates(128, height);
        // On 128 by 96 the area becomes 32, 24, 96, 72, a cut of 64 by 48. Its first pixel comes
        // from (32, 24), and its last column 63 from 32 + 63 = 95.
        CropDIB(dib, kArea, TResampleMode::rmNearest, cmCutOnly);
        ASSERT_EQ(dib.Width(), 64);
        EXPECT_EQ(dib.Height(), height / 2);
        EXPECT_EQ(dib.Line(0)[0], 32);
        EXPECT_EQ(dib.Line(0)[1], 24);
        EXPECT_EQ(dib.Line(47)[63 * 3], 95);

        TFastDIB stretched = Coordinates(128, height);
        ApplyCropArea(stretched, SerializeCropArea(kArea), TResampleMode::rmNearest, cmStretchBack);
        EXPECT_EQ(stretched.Width(), 128);
        EXPECT_EQ(stretched.Line(0)[0], 32);
        // The last row shows the last row of the cut, 24 + 47 = 71, read from the green byte.
        EXPECT_EQ(stretched.Line(95)[127 * 3 + 1], 71);
    }
}

TEST(CropArea, ARectangleReachingOutsideThePictureCutsOnlyItsInsidePart) {
    TFastDIB dib = Coordinates(100, -100);
    // The reference equals the picture size, so only clipping acts: columns 0 to 30 and rows 90 to
    // 100 remain, and the height stays negative for a top-down bitmap.
    CropDIB(dib, TCropAreaData{100, 100, TRect{-20, 90, 30, 400}}, TResampleMode::rmNearest, cmCutOnly);
    EXPECT_EQ(dib.Width(), 30);
    EXPECT_EQ(dib.Height(), -10);
    EXPECT_EQ(dib.Line(0)[1], 90);

    TFastDIB untouched = Coordinates(10, 10);
    CropDIB(untouched, TCropAreaData{10, 10, TRect{20, 20, 30, 30}}, TResampleMode::rmNearest, cmCutOnly);
    // Edges in reverse order lie inside the picture but enclose nothing, so this leaves the bitmap
    // whole too.
    CropDIB(untouched, TCropAreaData{10, 10, TRect{8, 8, 2, 2}}, TResampleMode::rmNearest, cmCutOnly);
    EXPECT_EQ(untouched.Width(), 10);
    EXPECT_EQ(untouched.Height(), 10);
}
