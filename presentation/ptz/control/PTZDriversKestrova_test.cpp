/*
 * Exercises the area-moving PTZ driver without a render. The fixture plays the owner: it supplies
 * one area on request, records each area handed back with its time and animation time, and takes
 * it as the new current area, so consecutive moves build on each other. Expected rectangles are in
 * pixels of a 1000 x 500 frame. Joystick tests advance the fake time with Run to let the driver's
 * timer tick.
 */
#include "presentation/ptz/control/PTZDriversKestrova.h"

#include "ui/controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TAreaSet {
    std::int64_t AtMs;
    TRect Rect;
    int AnimationTime;
};

// The owner of the driver: it knows one area of interest and takes every new one as the area
// shown, as a render reaching its target would.
class PTZDriverKestrova1 : public FakeTimeTest {
protected:
    void SetUp() override {
        FakeTimeTest::SetUp();
        driver = std::make_unique<TPTZDriverKestrova1>(TCameraConnectionData());
        driver->OnGetAreaOfInterest = [this](TObject*, TVideoRenderAreaOfInterest& Area) {
            ++gets;
            // Otherwise the area stays reset, as the driver handed it over, and the driver gives
            // up.
            if (known)
                Area = area;
        };
        driver->OnSetAreaOfInterest = [this](TObject*, const TVideoRenderAreaOfInterest& Area,
                                             int AnimationTime) {
            sets.push_back({Elapsed(), Area.Rect, AnimationTime});
            area = Area;
        };
        // A 400 x 200 view of a 1000 x 500 frame, in the frame's proportion.
        area.Rect = {300, 200, 700, 400};
        area.ProportionalWidth = 1000;
        area.ProportionalHeight = 500;
    }
    void TearDown() override {
        // The driver releases its shared timer here, before the base fixture takes its own setup
        // down.
        driver.reset();
        FakeTimeTest::TearDown();
    }
    std::int64_t Elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now() - start).count();
    }
    // Computed with Inflate itself, so the zoom cases check the sign and size of the amount, not
    // the geometry.
    TRect Inflated(int amount) const {
        TVideoRenderAreaOfInterest copy = area;
        copy.Inflate(amount);
        return copy.Rect;
    }

    std::unique_ptr<TPTZDriverKestrova1> driver;
    TVideoRenderAreaOfInterest area;
    bool known = true;
    int gets = 0;
    std::vector<TAreaSet> sets;
    TClockTime start = clock.Now();
};

} // namespace

TEST(PTZDriverKestrova1Speeds, AnimationTimeFollowsTheSpeed) {
    EXPECT_EQ(TPTZDriverKestrova1::AnimationTime(100), 250);
    EXPECT_EQ(TPTZDriverKestrova1::AnimationTime(1), 800);
    // Outside 1 to 100 the mapped part is 0, which leaves the full 1050.
    EXPECT_EQ(TPTZDriverKestrova1::AnimationTime(0), 1050);
    EXPECT_EQ(TPTZDriverKestrova1::AnimationTime(101), 1050);
    EXPECT_EQ(TPTZDriverKestrova1::GetPTZSupportList(),
              TPTZSupportList({psSimplePTZ, psSimultaneousPT, psAreaZoom, psJoystickPTZ}));
}

TEST_F(PTZDriverKestrova1, SimpleMovesShiftByATenthOfTheFrame) {
    const struct {
        TPTZSimpleOperation Operation;
        TRect Expected;
    } cases[] = {
        {ptzsRight, {400, 200, 800, 400}}, {ptzsLeft, {200, 200, 600, 400}},
        {ptzsUp, {300, 150, 700, 350}},    {ptzsDownLeft, {200, 250, 600, 450}},
        {ptzsHome, {0, 0, 1000, 500}},     {ptzsZoomTele, Inflated(-10)},
        {ptzsZoomWide, Inflated(10)},
    };
    const TVideoRenderAreaOfInterest initial = area;
    for (const auto& c : cases) {
        // The handler has overwritten `area` with the previous result, so each case has to start
        // from the initial one again.
        area = initial;
        sets.clear();
        driver->SimplePTZ(0, c.Operation, 100);
        ASSERT_EQ(sets.size(), 1u) << c.Operation;
        EXPECT_EQ(sets[0].Rect, c.Expected) << c.Operation;
        EXPECT_EQ(sets[0].AnimationTime, 250);
    }
    sets.clear();
    driver->SimplePTZ(0, ptzsFocusNear, 100);
    driver->SimplePTZ(0, ptzsNone, 100);
    EXPECT_TRUE(sets.empty());
}

TEST_F(PTZDriverKestrova1, CentresOnTheClickedPoint) {
    // The bottom-right corner of a 400 x 200 image becomes the centre, as far as the frame allows.
    driver->SimultaneousPT(0, 400, 200, 400, 200, 1);
    // The click maps to (700, 400) in the frame and the view's centre is (500, 300), so the view
    // shifts by 200 and 100, and its bottom edge just reaches 500.
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].Rect, (TRect{500, 300, 900, 500}));
    EXPECT_EQ(sets[0].AnimationTime, 800);
}

TEST_F(PTZDriverKestrova1, AreaZoomFitsTheAreasProportionAndIgnoresTinyRectangles) {
    area.Rect = {0, 0, 1000, 500};
    // A tall 100 x 250 rectangle in frame pixels is widened on both sides to 500 x 250.
    driver->AreaZoom(0, {50, 25, 70, 75}, 200, 100, 100);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].Rect, (TRect{50, 125, 550, 375}));
    EXPECT_EQ(sets[0].AnimationTime, 250);

    area.Rect = {0, 0, 1000, 500};
    sets.clear();
    // An image pixel covers half a frame pixel here, so the 5 x 5 rectangle comes to 2 or 3 pixels
    // a side, under the minimum of 10.
    driver->AreaZoom(0, {100, 100, 105, 105}, 2000, 1000, 100);
    EXPECT_TRUE(sets.empty());
}

TEST_F(PTZDriverKestrova1, JoystickStepsEvery200MsUntilReleased) {
    TPTZJoystickData up;
    // The scale comes first and the position last. Full negative tilt is -20 %, or 100 of the 500
    // pixels upwards.
    up.Tilt = {100, 1, 100, -100};
    driver->JoystickPTZ(0, up);
    EXPECT_TRUE(driver->JoystickRunning());
    Run(500);
    TPTZJoystickData centre;
    centre.Tilt.Scale = 100;
    driver->JoystickPTZ(0, centre);
    // Long enough for further ticks, so a timer still running would push the count below past
    // four.
    Run(1000);
    ASSERT_EQ(sets.size(), 4u);
    // 20 % of the frame's height up per step, until the top of the frame.
    EXPECT_EQ(sets[0].Rect, (TRect{300, 100, 700, 300}));
    EXPECT_EQ(sets[0].AtMs, 0);
    EXPECT_EQ(sets[1].Rect, (TRect{300, 0, 700, 200}));
    EXPECT_EQ(sets[1].AtMs, 200);
    // A step that cannot move the view any further is still reported, with the same rectangle.
    EXPECT_EQ(sets[2].Rect, (TRect{300, 0, 700, 200}));
    EXPECT_EQ(sets[2].AtMs, 400);
    EXPECT_EQ(sets[0].AnimationTime, 250);
    // The release hands the area back as it stands, at once.
    EXPECT_EQ(sets[3].AtMs, 500);
    EXPECT_EQ(sets[3].AnimationTime, 0);
    EXPECT_FALSE(driver->JoystickRunning());
}

TEST_F(PTZDriverKestrova1, JoystickStepGrowsWithTheDeflection) {
    const struct {
        int Scale, Pos;
        int ExpectedLeft;
    } cases[] = {
        {100, 100, 500}, // 20 % of 1000
        {100, -50, 200}, // map(50, 1..100 to 1..20) = 10.4: 10 % to the left
        {1, 1, 300},     // a scale of 1 gives no step
        {0, 5, 300},
    };
    for (const auto& c : cases) {
        area.Rect = {300, 200, 700, 400};
        sets.clear();
        TPTZJoystickData pan;
        pan.Pan = {c.Scale, 1, 100, c.Pos};
        // A position of 5 on a scale of 0 is no release: a set still follows, with the view
        // unmoved. No time passes in this loop, so only the immediate step counts.
        driver->JoystickPTZ(0, pan);
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].Rect.Left, c.ExpectedLeft) << c.Scale << " " << c.Pos;
    }
}

TEST_F(PTZDriverKestrova1, AResetAreaFiresNothing) {
    known = false;
    driver->SimplePTZ(0, ptzsRight, 100);
    driver->SimultaneousPT(0, 1, 1, 10, 10, 100);
    driver->AreaZoom(0, {0, 0, 50, 50}, 100, 100, 100);
    TPTZJoystickData pan;
    pan.Pan = {100, 1, 100, 100};
    driver->JoystickPTZ(0, pan);
    Run(500);
    EXPECT_TRUE(sets.empty());
    // One request per operation and none from the 500 ms run, as the joystick call returned before
    // starting the timer.
    EXPECT_EQ(gets, 4);
    EXPECT_FALSE(driver->JoystickRunning());
}
