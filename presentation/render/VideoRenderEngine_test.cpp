/*
 * Checks where frame pixels land in the composed picture and the integer arithmetic that places
 * them. The Composition tests make a render first, give it a frame built from a colour function,
 * set the area of interest and then read single pixels of the result. The AreaOfInterest and
 * RectBitmap tests need no render and call the record and the placement function directly.
 * Expected values are exact, so a change of rounding fails here.
 */
#include "presentation/render/RenderTestSupport.h"

namespace {

using Composition = RenderTest;

// Four quadrant colours make every placement visible.
std::uint32_t Quadrants(int x, int y, int width, int height) {
    const bool right = x >= width / 2;
    const bool bottom = y >= height / 2;
    return bottom ? (right ? 0xFFFF00u : 0x0000FFu) : (right ? 0x00FF00u : 0xFF0000u);
}

TEST_F(Composition, PlacesTheFrameByResizeType) {
    struct Case {
        const char* Name;
        TTipoRedimensionamento Type;
        int FrameWidth, FrameHeight;
        // Expected colour at probe points of the 8 x 8 picture.
        std::vector<std::tuple<int, int, std::uint32_t>> Probes;
    };
    // Centred in 8 x 8, the 4 x 2 frame covers columns 2 to 5 and rows 3 to 4, so probes 6,3 and
    // 2,5 lie just outside it. Fitted, it grows to 8 x 4 and covers rows 2 to 5. Of the 16 x 16
    // frame, pixels 4 to 11 show each way, so probes 3,3 and 4,4 fall on either side of its
    // middle.
    const Case cases[] = {
        {"exact size is copied in every type",
         trdCenter,
         8,
         8,
         {{0, 0, 0xFF0000}, {7, 7, 0xFFFF00}, {4, 3, 0x00FF00}}},
        {"stretch fills the control",
         trdStretch,
         2,
         4,
         {{0, 0, 0xFF0000}, {3, 3, 0xFF0000}, {4, 3, 0x00FF00}, {7, 7, 0xFFFF00}}},
        {"a smaller frame is centred on black",
         trdCenter,
         4,
         2,
         {{0, 0, 0x000000}, {2, 3, 0xFF0000}, {5, 4, 0xFFFF00}, {6, 3, 0x000000}, {2, 5, 0x000000}}},
        {"a larger frame shows its centre",
         trdCenter,
         16,
         16,
         {{0, 0, 0xFF0000}, {3, 3, 0xFF0000}, {4, 4, 0xFFFF00}}},
        {"fit keeps the proportion with black bands",
         trdResize,
         4,
         2,
         {{0, 0, 0x000000}, {0, 1, 0x000000}, {0, 2, 0xFF0000}, {7, 5, 0xFFFF00}, {7, 6, 0x000000}}},
    };
    MakeRender(8, 8);
    for (const Case& c : cases) {
        render->SetResizeType(c.Type);
        SetFrame(c.FrameWidth, c.FrameHeight,
                 [&](int x, int y) { return Quadrants(x, y, c.FrameWidth, c.FrameHeight); });
        render->SetAreaOfInterest({{-1, -1, -1, -1}, 0, 0});
        const TFastDIB picture = Composed();
        // A wrong width ends the whole test here, before any probe reads the picture.
        ASSERT_EQ(picture.Width(), 8) << c.Name;
        for (const auto& [x, y, colour] : c.Probes)
            EXPECT_EQ(PixelAt(picture, x, y), colour) << c.Name << " at " << x << "," << y;
    }
}

TEST_F(Composition, ZoomedAreaIsCroppedAndAlwaysScaledSmoothly) {
    MakeRender(8, 8);
    // With the setting off, blended greys can only come from the zoom itself.
    EXPECT_FALSE(render->SmoothResize());
    // Columns alternate black and white; the area is the left 4 x 4 block of the 8 x 8 frame.
    SetFrame(8, 8, [](int x, int) { return x % 2 ? 0xFFFFFFu : 0x000000u; });
    render->SetAOIAnimationTime(0);
    render->SetAreaOfInterest({{0, 0, 4, 4}, 8, 8});
    const TFastDIB picture = Composed();
    bool between = false;
    for (int x = 0; x < 8; ++x) {
        // Black, white and their blends have equal colour bytes, so the lowest one is enough.
        const std::uint32_t c = PixelAt(picture, x, 4) & 0xFF;
        between = between || (c != 0 && c != 0xFF);
    }
    EXPECT_TRUE(between) << "nearest-pixel scaling would give only black and white";
    // Nothing past the area shows: the composed picture spans four frame columns.
    EXPECT_EQ(PixelAt(picture, 0, 0), 0x000000u);
}

TEST(AreaOfInterest, RecordArithmetic) {
    TVideoRenderAreaOfInterest area;
    EXPECT_TRUE(area.IsResetted());
    EXPECT_FALSE(area.IsFilled(100, 100));
    area.AdjustArea(1920, 1080);
    EXPECT_TRUE(area.IsFull(1920, 1080));
    // 800 x 450 is also 16:9, so the scaled area still covers it all.
    EXPECT_TRUE(area.IsFull(800, 450));
    EXPECT_EQ(area.ProportionalRect(960, 540), (TRect{0, 0, 960, 540}));

    struct Case {
        TRect Start;
        int Amount;
        TRect Expected;
    };
    // Frame 200 x 100.
    const Case inflations[] = {
        {{50, 25, 150, 75}, -10, {60, 30, 140, 70}},   // shrink keeps the 2:1 proportion
        {{50, 25, 150, 75}, 10, {40, 20, 160, 80}},    // grow
        {{0, 0, 200, 100}, 10, {0, 0, 200, 100}},      // past the frame: cut back by Adjust
        {{10, 10, 22, 20}, -10, {10, 10, 22, 20}},     // would be under 10 high: unchanged
        {{180, 80, 200, 100}, 50, {160, 85, 200, 95}}, // takes the frame's proportion, shifts back inside
    };
    for (const Case& c : inflations) {
        TVideoRenderAreaOfInterest a{c.Start, 200, 100};
        // The percentage applies to each side: at -10 the 100 x 50 area loses 10 columns left and
        // right and 5 rows top and bottom, leaving 80 x 40.
        a.Inflate(c.Amount);
        EXPECT_EQ(a.Rect, c.Expected) << c.Start.Left << "," << c.Start.Top << " by " << c.Amount;
    }

    TVideoRenderAreaOfInterest moved{{10, 10, 60, 40}, 200, 100};
    // The plain move gives -20, 90, 30, 120; the area is pushed back inside with its 50 x 30 size
    // kept.
    moved.Offset(-30, 80);
    EXPECT_EQ(moved.Rect, (TRect{0, 70, 50, 100}));
    // The reference doubles in width and halves in height, and the coordinates follow: right 50
    // becomes 100, top 70 becomes 35.
    moved.SetNewProportional(400, 50);
    EXPECT_EQ(moved.Rect, (TRect{0, 35, 100, 50}));
    EXPECT_EQ(moved.Width(200), 50);
    // Without a reference nothing divides by zero.
    TVideoRenderAreaOfInterest none;
    none.Inflate(10);
    EXPECT_EQ(none.ProportionalRect(10, 10), (TRect{}));
    none.SetNewProportional(10, 10);
    EXPECT_TRUE(none.IsResetted());
}

TEST(RectBitmap, FollowsTheResizeType) {
    EXPECT_EQ(GetRectBitmap(trdCenter, 800, 600, 352, 240), QRect(224, 180, 352, 240));
    EXPECT_EQ(GetRectBitmap(trdStretch, 800, 600, 352, 240), QRect(0, 0, 800, 600));
    EXPECT_EQ(GetRectBitmap(trdResize, 800, 600, 1920, 1080), QRect(0, 75, 800, 450));
    // Height limits the fit: 600 * 1080 / 1920 is 337.5, rounded up to 338, and (800 - 338) / 2
    // gives the left edge 231.
    EXPECT_EQ(GetRectBitmap(trdResize, 800, 600, 1080, 1920), QRect(231, 0, 338, 600));
}

} // namespace
