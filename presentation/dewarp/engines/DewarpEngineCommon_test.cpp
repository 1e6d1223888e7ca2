// What the engine base carries out alike for the makers' engines.
#include "presentation/dewarp/DewarpTestSupport.h"
#include "presentation/dewarp/engines/DewarpEngineAxis1.h"
#include "presentation/dewarp/engines/DewarpEngineAxis2.h"
#include "presentation/dewarp/engines/DewarpEngineGrandEye1.h"
#include "presentation/dewarp/engines/DewarpEnginePelco1.h"
#include "presentation/dewarp/engines/DewarpEngines.h"

#include "ui/controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

class VendorDewarpEngine : public FakeTimeTest {};

// Relative and absolute requests on every axis start no move and apply no position, while a
// simple command on the same engine does.
template <class TEngine, class TConfig>
void ExpectOnlySimpleCommandsMove(const char* Name) {
    SCOPED_TRACE(Name);
    TEngine engine(TConfig().Save());
    int changes = 0;
    engine.OnChange = [&changes](T360DewarpEngine*) { ++changes; };
    for (TPTZAROperation operation : {ptzarPan, ptzarTilt, ptzarZoom}) {
        engine.RelativePTZ(operation, 90, 50);
        engine.AbsolutePTZ(operation, 45, 50);
    }
    EXPECT_FALSE(engine.Motion().Moving());
    EXPECT_EQ(changes, 0);
    engine.SimplePTZ(ptzsRight, 50);
    EXPECT_TRUE(engine.Motion().Moving());
    EXPECT_GT(changes, 0);
}

// A relative request is a change at the scale of the absolute mapping (either end of its source
// range half the axis's span), the way of the engine's own simple commands of its sign, whatever
// range the axis has.
TEST(DewarpRelativeRequest, IsASignedChangeOfTheSpanTurnedAsTheSimpleCommands) {
    const TDewarpAxisRanges ranges{0, 360, 0, 90, 0.7, 12};
    const TDewarpSimpleSteps growing{20, 20, -20, 20, 1}, shrinking{20, -1000, 1000, -1000, -10};
    const struct {
        TPTZAROperation Operation;
        int Value;
        const TDewarpSimpleSteps& Steps;
        TDewarpRequestUnits Units;
        TDewarpPosition Expected;
    } cases[] = {
        {ptzarPan, 30, growing, ruWhole, {15, 0, 0}},
        {ptzarPan, -30, growing, ruWhole, {-15, 0, 0}},
        {ptzarTilt, 30, growing, ruWhole, {0, 4, 0}}, // 3.75 rounded
        {ptzarTilt, 30, shrinking, ruWhole, {0, -4, 0}},
        {ptzarTilt, -360, growing, ruFractional, {0, -45, 0}},
        {ptzarZoom, 10, growing, ruFractional, {0, 0, 0.565}},
        {ptzarZoom, 10, shrinking, ruFractional, {0, 0, -0.565}},
        {ptzarPan, 361, growing, ruWhole, {0, 0, 0}}, // outside the source range
        {ptzarZoom, -101, growing, ruWhole, {0, 0, 0}},
        {ptzarFocus, 30, growing, ruWhole, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Operation) << " " << c.Value);
        const TDewarpPosition change = DewarpRelativeRequest(c.Operation, c.Value, ranges, c.Steps, c.Units);
        EXPECT_NEAR(change.Pan, c.Expected.Pan, 1e-9);
        EXPECT_NEAR(change.Tilt, c.Expected.Tilt, 1e-9);
        EXPECT_NEAR(change.Zoom, c.Expected.Zoom, 1e-9);
    }
    // An axis of one value does not move.
    EXPECT_EQ(DewarpRelativeRequest(ptzarTilt, 30, {0, 0, 0, 0, 1, 1}, growing, ruWhole), TDewarpPosition{});
}

TEST_F(VendorDewarpEngine, EnginesWithoutAxisRangesLeaveRelativeAndAbsoluteRequestsUndone) {
    ExpectOnlySimpleCommandsMove<T360DewarpEngineAxis1, T360DewarpEngineConfigAxis1>("Axis1");
    ExpectOnlySimpleCommandsMove<T360DewarpEngineAxis2, T360DewarpEngineConfigAxis2>("Axis2");
    ExpectOnlySimpleCommandsMove<T360DewarpEngineGrandEyeV1, T360DewarpEngineConfigGrandEye1>("GrandEye1");
    ExpectOnlySimpleCommandsMove<T360DewarpEnginePelco1, T360DewarpEngineConfigPelco1>("Pelco1");
}

// A toolbar asked for at a width no bitmap can have is drawn as an empty strip on every engine, as
// one of a negative width is, through the engine and through its overlay at any control size;
// nothing raises, and the next usable width draws the whole strip again.
TEST(DewarpToolbarSize, AWidthNoBitmapCanHaveGivesAnEmptyStripOnEveryEngine) {
    RegisterBuiltInDewarpEngines();
    const struct {
        int Width, Height;
    } sizes[] = {{-1, 480},          {INT_MIN, INT_MIN}, {30'000'000, 480},
                 {100'000'000, 480}, {640, 100'000'000}, {1'000'000'000, 1'000'000'000},
                 {INT_MAX, 480},     {INT_MAX, INT_MAX}};
    for (int type = deNone + 1; type < T360DewarpEngineTypeCount; ++type) {
        SCOPED_TRACE(GetDewarpEngineClass(type)->Name);
        TTestOverlayOwner owner;
        const std::unique_ptr<T360DewarpEngine> engine = CreateDewarpEngine(type, {});
        ASSERT_TRUE(engine);
        owner.Attach(*engine);
        for (const auto& size : sizes) {
            SCOPED_TRACE(testing::Message() << size.Width << " x " << size.Height);
            const int drawn = size.Width >= 0 && size.Width <= 640 ? size.Width : 0;
            TFastDIB strip;
            ASSERT_NO_THROW(engine->GetToolbarBitmap(strip, size.Width));
            EXPECT_EQ(strip.Width(), drawn);
            ASSERT_NO_THROW(engine->UpdateOverlays(0, size.Width, size.Height));
            ASSERT_NE(engine->ToolbarOverlay(), nullptr);
            EXPECT_EQ(engine->ToolbarOverlay()->Bitmap.Width(), drawn);
        }
        TFastDIB strip;
        engine->GetToolbarBitmap(strip, 640);
        EXPECT_EQ(strip.Width(), 640);
        EXPECT_EQ(strip.AbsHeight(), 28);
    }
}

} // namespace
