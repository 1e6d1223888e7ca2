/*
 * Tests the fisheye view from outside, by the pixels it draws and by its table counters. One test
 * sets its output beside that of the v360 filter; others draw a chart whose colours name a sector
 * and a ring, so that a pixel can be read back as a direction and compared with the angles asked
 * for. The rest hold one drawing against another across depths and row orders, look for black or
 * untouched bytes, and follow when a table is taken, built or shared. Tables outlive their views
 * within the process, so counts of built tables are compared as differences.
 */
#include "presentation/dewarp/fisheye/FisheyeView.h"

#include "presentation/dewarp/fisheye/FisheyeChart.h"
#include "presentation/dewarp/fisheye/VideoFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

namespace {

// Degrees times this are radians; dividing by it goes back to degrees.
constexpr double Radians = std::numbers::pi / 180;

const std::uint8_t* Pixel(const TFastDIB& Picture, int X, int Y) {
    return Picture.Line(Y) + X * Picture.BytesPerPixel();
}

// A smooth picture (no edge sharper than a few levels per pixel), where two interpolations of
// the same point agree closely.
TFastDIB SmoothPicture(int Width, int Height) {
    TFastDIB picture(Width, -Height, 24);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            std::uint8_t* p = picture.Line(y) + x * 3;
            // Dividing by the last index makes the ramp end at exactly 255; both sizes must
            // therefore be above 1.
            p[0] = std::uint8_t(x * 255 / (Width - 1));
            p[1] = std::uint8_t(y * 255 / (Height - 1));
            // Stays within 28 to 228, so it fits a byte, and changes by at most 2.5 levels per
            // pixel across (100 / 40) and 2 down (100 / 50).
            p[2] = std::uint8_t(128 + 100 * std::sin(x / 40.0) * std::cos(y / 50.0));
        }
    return picture;
}

// Panorama picks which of the last two fields counts; the other is left at its defaults and not
// read.
struct TViewCase {
    const char* Name;
    TFisheyeMount Mount;
    bool Panorama;
    TFisheyePerspective Perspective;
    TFisheyePanorama Band;
};

void SetView(TFisheyeView& View, const TViewCase& Case, const TFisheyeLens& Lens) {
    View.SetLens(Lens, Case.Mount);
    if (Case.Panorama)
        View.SetPanorama(Case.Band);
    else
        View.SetPerspective(Case.Perspective);
}

TEST(FisheyeView, DrawsWhatTheV360FilterDrawsWithinTwoLevels) {
    // The lens fills the middle 480 x 480 of a 640 x 480 picture; the filter sees it cropped.
    const TFastDIB source = SmoothPicture(640, 480);
    // The height's angle follows from the width's 90° through the tangents, not in proportion: tan
    // 45° * 240 / 320 is 0.75, whose arctangent is 36.87°, so the view is 73.74° high.
    const double vfov = 2 * std::atan(std::tan(45 * Radians) * 240 / 320) / Radians;
    // The same direction in the view's terms and in the filter's. A ceiling lens has its axis at
    // tilt 90, so tilt 50 lies 40° off the axis, which is the filter's pitch.
    const struct {
        TViewCase View;
        QString Filter;
    } cases[] = {
        {{"wall view", TFisheyeMount::Wall, false, {20, 10, 90}, {}},
         QStringLiteral("v360=fisheye:flat:h_fov=90:v_fov=%1:yaw=20:pitch=10").arg(vfov, 0, 'f', 6)},
        {{"ceiling view", TFisheyeMount::Ceiling, false, {30, 50, 90}, {}},
         QStringLiteral("v360=fisheye:flat:h_fov=90:v_fov=%1:pitch=40:roll=120:rorder=rpy")
             .arg(vfov, 0, 'f', 6)},
        {{"wall band", TFisheyeMount::Wall, true, {}, {0, 180, 45, -45}},
         QStringLiteral("v360=fisheye:equirect:h_fov=180:v_fov=90")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.View.Name);
        TFisheyeView view;
        SetView(view, c.View, DefaultFisheyeLens(640, 480));
        TFastDIB ours(320, -240, 24);
        ASSERT_TRUE(view.Render(source, ours, QRect(0, 0, 320, 240)));
        TFastDIB theirs;
        QString error;
        // The crop starts at column 80, (640 - 480) / 2, which leaves the filter the square that
        // holds the lens circle.
        ASSERT_TRUE(RunVideoFilter(source,
                                   QStringLiteral("crop=480:480:80:0,") + c.Filter +
                                       QStringLiteral(":ih_fov=180:iv_fov=180:w=320:h=240:interp=line"),
                                   theirs, &error))
            << error.toStdString();
        // The largest difference of any channel over the picture, so a single bad pixel is enough
        // to fail. The bytes are promoted to int before the subtraction, so it can go below zero.
        int worst = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(Pixel(ours, x, y)[k] - Pixel(theirs, x, y)[k]));
        EXPECT_LE(worst, 2);
    }
}

TEST(FisheyeView, ShowsTheChartPlaceOfItsPanAndTiltAndMapsPixelsBack) {
    TFastDIB chart;
    DrawFisheyeChart(chart, 640, 480);
    // Pans and tilts sit mid-sector and mid-ring, so that the centre pixel is one chart colour.
    const TViewCase cases[] = {
        {"ceiling", TFisheyeMount::Ceiling, false, {112.5, 45, 60}, {}},
        {"ceiling near the axis", TFisheyeMount::Ceiling, false, {292.5, 75, 40}, {}},
        {"ceiling at the rim", TFisheyeMount::Ceiling, false, {-22.5, 10, 60}, {}},
        {"desk", TFisheyeMount::Desk, false, {112.5, 45, 60}, {}},
        {"wall up left", TFisheyeMount::Wall, false, {-40, 30, 60}, {}},
        {"wall down right", TFisheyeMount::Wall, false, {40, -30, 60}, {}},
        {"ceiling band", TFisheyeMount::Ceiling, true, {}, {202.5, 360, 0, 90}},
        {"desk band", TFisheyeMount::Desk, true, {}, {67.5, 180, 90, 0}},
    };
    for (const TViewCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFisheyeView view;
        SetView(view, c, DefaultFisheyeLens(640, 480));
        TFastDIB out(320, -240, 24);
        ASSERT_TRUE(view.Render(chart, out, QRect(0, 0, 320, 240)));

        const double pan = c.Panorama ? c.Band.Pan : c.Perspective.Pan;
        // The rows of a band are spread over its tilts, so the middle row shows their mean: 45 for
        // the ceiling band from 0 to 90.
        const double tilt = c.Panorama ? (c.Band.TiltTop + c.Band.TiltBottom) / 2 : c.Perspective.Tilt;
        const TChartPlace centre = ReadChartPlace(Pixel(out, 160, 120));
        const TChartPlace expected = ExpectedPlace(c.Mount, pan, tilt);
        EXPECT_EQ(centre.Sector, expected.Sector);
        EXPECT_EQ(centre.Ring, expected.Ring);

        TFisheyeAngles angles;
        ASSERT_TRUE(view.MapToAngles(160, 120, 320, 240, angles));
        // remainder brings the difference into -180 to 180, so that a pan asked for as -22.5
        // agrees with one given back as 337.5.
        EXPECT_NEAR(std::remainder(angles.Pan - pan, 360), 0, 0.5);
        EXPECT_NEAR(angles.Tilt, tilt, 0.5);

        // Right of the centre lies a greater pan; above it, the tilt towards the sky.
        TFisheyeAngles right, above;
        ASSERT_TRUE(view.MapToAngles(240, 120, 320, 240, right));
        ASSERT_TRUE(view.MapToAngles(160, 40, 320, 240, above));
        EXPECT_GT(std::remainder(right.Pan - angles.Pan, 360), 1);
        // A ceiling's tilt grows downwards, from 0 at the horizon to 90 straight below, so looking
        // higher lowers it; for the other mounts it raises it.
        if (c.Mount == TFisheyeMount::Ceiling)
            EXPECT_LT(above.Tilt, angles.Tilt - 1);
        else
            EXPECT_GT(above.Tilt, angles.Tilt + 1);

        // Every pixel of a grid shows the place its mapped angles name.
        int compared = 0;
        // Ten rows by ten columns, 100 points in all.
        for (int y = 12; y < 240; y += 24)
            for (int x = 16; x < 320; x += 32) {
                TFisheyeAngles a;
                // The half pixel gives the pixel's middle, the point at which the table sampled
                // its ray.
                ASSERT_TRUE(view.MapToAngles(x + 0.5, y + 0.5, 320, 240, a));
                const TChartPlace shown = ReadChartPlace(Pixel(out, x, y));
                if (shown.Sector < 0)
                    continue; // a blend across a sector or ring edge
                const TChartPlace named = ExpectedPlace(c.Mount, a.Pan, a.Tilt);
                EXPECT_EQ(shown.Sector, named.Sector) << x << "," << y;
                EXPECT_EQ(shown.Ring, named.Ring) << x << "," << y;
                ++compared;
            }
        // Without this the test would pass even if nearly every point were skipped as a blend.
        EXPECT_GT(compared, 50);
    }
}

// A 24-bit top-down drawing is the measure for the eight combinations of source depth, target
// depth and row order. Where the processor has SSE4.1, the 32-bit sources go through
// DrawBilinear32 and the reference through Draw, so equal bytes also show that both loops blend
// alike.
TEST(FisheyeView, DrawsEveryDepthAndRowOrderAlikeAndOnlyInsideItsRectangle) {
    TFastDIB reference;
    DrawFisheyeChart(reference, 320, 240);
    TFisheyeView view;
    view.SetLens(DefaultFisheyeLens(320, 240), TFisheyeMount::Ceiling);
    view.SetPerspective({100, 40, 80});
    TFastDIB expected(160, -120, 24);
    ASSERT_TRUE(view.Render(reference, expected, QRect(0, 0, 160, 120)));

    for (const int bpp : {24, 32})
        for (const int targetBpp : {24, 32})
            for (const bool bottomUp : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << bpp << " to " << targetBpp << (bottomUp ? " bottom-up" : " top-down"));
                TFastDIB chart;
                DrawFisheyeChart(chart, 320, 240, bpp);
                TFastDIB source(320, bottomUp ? 240 : -240, bpp);
                // Copied row by row through Line, since the two pictures may store their rows in
                // opposite orders.
                for (int y = 0; y < 240; ++y)
                    std::memcpy(source.Line(y), chart.Line(y), std::size_t(320) * (bpp / 8));
                TFastDIB target(200, bottomUp ? 150 : -150, targetBpp);
                // A value to recognise later: bytes outside the rectangle must still hold it after
                // the drawing.
                std::memset(target.Bits(), 0x77, target.SizeImage());
                ASSERT_TRUE(view.Render(source, target, QRect(30, 20, 160, 120)));
                for (int y = 0; y < 150; ++y)
                    for (int x = 0; x < 200; ++x) {
                        const std::uint8_t* p = Pixel(target, x, y);
                        // The rectangle covers columns 30 to 189 and rows 20 to 139 of the 200 x
                        // 150 target.
                        if (x < 30 || x >= 190 || y < 20 || y >= 140) {
                            ASSERT_EQ(p[0], 0x77) << x << "," << y;
                            continue;
                        }
                        // Only the three colour bytes are compared, as the reference has no
                        // fourth.
                        ASSERT_EQ(std::memcmp(p, Pixel(expected, x - 30, y - 20), 3), 0) << x << "," << y;
                        if (targetBpp == 32) {
                            ASSERT_EQ(p[3], 0xFF) << x << "," << y;
                        }
                    }
            }
}

TEST(FisheyeView, PaintsBlackWhereTheLensSeesNothing) {
    for (const int bpp : {24, 32})
        for (const int targetBpp : {24, 32}) {
            SCOPED_TRACE(testing::Message() << bpp << " to " << targetBpp);
            TFastDIB chart;
            DrawFisheyeChart(chart, 320, 240, bpp);
            TFisheyeView view;
            // A wall lens of 180° looking 80° to the right: the right half of a 90° view lies behind it.
            view.SetLens(DefaultFisheyeLens(320, 240), TFisheyeMount::Wall);
            view.SetPerspective({80, 0, 90});
            TFastDIB out(160, -120, targetBpp);
            // Filled with a value other than black, so that black pixels must really have been
            // written.
            std::memset(out.Bits(), 0x77, out.SizeImage());
            ASSERT_TRUE(view.Render(chart, out, QRect(0, 0, 160, 120)));
            // This pixel lies about 37° left of the view's centre, near pan 43, which the lens
            // still sees: the view is black only in part.
            EXPECT_EQ(ReadChartPlace(Pixel(out, 20, 40)).Ring, 1);
            // About 41° right of the centre, near pan 121, well beyond the 90° at which the lens
            // ends.
            const std::uint8_t* behind = Pixel(out, 150, 60);
            EXPECT_EQ(behind[0] | behind[1] | behind[2], 0);
            if (targetBpp == 32) {
                EXPECT_EQ(behind[3], 0xFF);
            }

            // A circle reaching beyond the picture: what falls outside the picture is black too.
            view.SetLens({160, 120, 300, 180}, TFisheyeMount::Ceiling);
            // Tilt 10 is 80° off the axis, 80 / 90 * 300 = 267 pixels from the centre, inside the
            // circle; but the picture's corners are only 200 pixels away, so there is no source
            // pixel to show.
            view.SetPerspective({0, 10, 60});
            ASSERT_TRUE(view.Render(chart, out, QRect(0, 0, 160, 120)));
            const std::uint8_t* outside = Pixel(out, 80, 60);
            EXPECT_EQ(outside[0] | outside[1] | outside[2], 0);
        }
}

TEST(FisheyeView, RefusesWhatItCannotDrawAndBuildsItsTableOnlyOnChange) {
    TFastDIB chart;
    DrawFisheyeChart(chart, 320, 240);
    TFastDIB target(160, -120, 24);
    std::memset(target.Bits(), 0x55, target.SizeImage());
    TFastDIB grey(320, -240, 8);
    // Looks at the whole buffer, so that a refused call that had drawn even one pixel would show.
    const auto untouched = [&] {
        for (std::size_t i = 0; i < target.SizeImage(); ++i)
            if (target.Bits()[i] != 0x55)
                return false;
        return true;
    };
    TFisheyeView view;
    view.SetLens(DefaultFisheyeLens(320, 240), TFisheyeMount::Ceiling);
    EXPECT_FALSE(view.Render(grey, target, QRect(0, 0, 160, 120)));  // 8 bits
    EXPECT_FALSE(view.Render(chart, target, QRect(1, 0, 160, 120))); // leaves the target
    EXPECT_FALSE(view.Render(chart, target, QRect(0, 0, 0, 120)));   // empty
    view.SetLens({160, 120, 0, 180}, TFisheyeMount::Ceiling);        // no circle
    EXPECT_FALSE(view.Render(chart, target, QRect(0, 0, 160, 120)));
    // A NaN passes no comparison, so validity has to be tested in a form that refuses it.
    view.SetLens({160, 120, 120, std::nan("")}, TFisheyeMount::Ceiling); // no field of view
    EXPECT_FALSE(view.Render(chart, target, QRect(0, 0, 160, 120)));
    EXPECT_TRUE(untouched());
    // Refused calls return before a table is taken, so the count has not moved.
    EXPECT_EQ(view.TableBuilds(), 0);

    view.SetLens(DefaultFisheyeLens(320, 240), TFisheyeMount::Ceiling);
    view.SetPerspective({10, 40, 90});
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(view.Render(chart, target, QRect(0, 0, 160, 120)));
    // TableBuilds counts tables taken, whether built or shared, so tables left by earlier tests
    // cannot upset these numbers.
    EXPECT_EQ(view.TableBuilds(), 1);
    view.SetPerspective({10, 40, 90}); // the same view again
    ASSERT_TRUE(view.Render(chart, target, QRect(0, 0, 160, 120)));
    EXPECT_EQ(view.TableBuilds(), 1);
    view.SetPerspective({11, 40, 90});
    ASSERT_TRUE(view.Render(chart, target, QRect(0, 0, 160, 120)));
    EXPECT_EQ(view.TableBuilds(), 2);
    // Nothing was set on the view here; the rectangle's new size alone asks for another table.
    ASSERT_TRUE(view.Render(chart, target, QRect(0, 0, 80, 60)));
    EXPECT_EQ(view.TableBuilds(), 3);
    view.SetInterpolation(TFisheyeInterpolation::Nearest);
    ASSERT_TRUE(view.Render(chart, target, QRect(0, 0, 80, 60)));
    EXPECT_EQ(view.TableBuilds(), 4);
}

TEST(FisheyeView, SharesOneTableAmongViewsOfTheSameSettingsAndDrawsAsABuiltOne) {
    TFastDIB chart;
    DrawFisheyeChart(chart, 320, 240);
    // Angles no other test asks for, so that no table of an earlier test is shared.
    const TFisheyePerspective first{33.25, 41.5, 77};
    const TFisheyePerspective second{-12.75, 20.5, 65};
    // An ASSERT inside a lambda leaves only the lambda, so the test itself goes on after a failure
    // here.
    const auto render = [&](TFisheyeView& view, const TFisheyePerspective& angles, TFastDIB& out) {
        view.SetLens(DefaultFisheyeLens(320, 240), TFisheyeMount::Wall);
        view.SetPerspective(angles);
        ASSERT_TRUE(view.Render(chart, out, QRect(0, 0, 160, 120)));
    };
    const auto same = [](const TFastDIB& a, const TFastDIB& b) {
        return a.SizeImage() == b.SizeImage() && std::memcmp(a.Bits(), b.Bits(), a.SizeImage()) == 0;
    };

    const int before = TFisheyeView::TablesBuilt();
    TFastDIB outA(160, -120, 24), outB(160, -120, 24), outC(160, -120, 24);
    // Held by pointer so that it can be destroyed halfway through the test, while b lives on.
    auto a = std::make_unique<TFisheyeView>();
    render(*a, first, outA);
    EXPECT_EQ(TFisheyeView::TablesBuilt(), before + 1);
    TFisheyeView b;
    render(b, first, outB);
    EXPECT_EQ(TFisheyeView::TablesBuilt(), before + 1); // shared
    // b took a table although none was built for it: its own count rises, the process's does not.
    EXPECT_EQ(b.TableBuilds(), 1);
    EXPECT_TRUE(same(outA, outB));

    // The first view moving on leaves the shared table as it was for the other.
    render(*a, second, outA);
    EXPECT_EQ(TFisheyeView::TablesBuilt(), before + 2);
    EXPECT_FALSE(same(outA, outB));
    // b's settings have not changed, so it draws from the table it already holds, the one it once
    // shared with the first view.
    render(b, first, outC);
    EXPECT_TRUE(same(outB, outC));

    // A view made again after every view of its settings is gone finds the table kept.
    a.reset();
    TFisheyeView again;
    TFastDIB outD(160, -120, 24);
    // Nobody but the store of kept tables holds this one now. Each table here takes 160 * 120 * 8
    // = 153600 bytes, so both are far below the limit and neither has been dropped.
    render(again, second, outD);
    EXPECT_EQ(TFisheyeView::TablesBuilt(), before + 2);
    EXPECT_TRUE(same(outA, outD));
}

TEST(FisheyeView, DrawsFromAPictureOnePixelWide) {
    // Interpolation would read past the one column: such a picture is sampled pixel by pixel.
    TFastDIB thin(1, -50, 24);
    // Not zero, so that a sampled pixel can be told from a black one.
    std::memset(thin.Bits(), 0x80, thin.SizeImage());
    TFisheyeView view;
    view.SetLens({0.5, 25, 20, 180}, TFisheyeMount::Wall);
    view.SetPerspective({0, 0, 30});
    TFastDIB out(8, -8, 24);
    ASSERT_TRUE(view.Render(thin, out, QRect(0, 0, 8, 8)));
    // This pixel's middle falls about 0.43 of a source pixel right of the lens centre, just inside
    // the single column, which ends at 0.5; the output pixel to its right would already be black.
    EXPECT_EQ(Pixel(out, 4, 4)[0], 0x80);
}

} // namespace
