// How the dewarped view moves for a person at the controls, on every engine with digital PTZ and
// every mount its library knows: each control is applied to a picture of the direction chart and
// the pictures before and after are compared.
#include "presentation/dewarp/engines/DewarpEngineACTi1.h"
#include "presentation/dewarp/engines/DewarpEngineAxis1.h"
#include "presentation/dewarp/engines/DewarpEngineAxis2.h"
#include "presentation/dewarp/engines/DewarpEngineGrandEye1.h"
#include "presentation/dewarp/engines/DewarpEngineImmervision1.h"
#include "presentation/dewarp/engines/DewarpEnginePelco1.h"
#include "presentation/dewarp/engines/DewarpEngineSamsung1.h"
#include "presentation/dewarp/engines/DewarpEngineVivotek1.h"
#include "presentation/dewarp/fisheye/FisheyeChart.h"
#include "presentation/ptz/VisualPTZControlSlider.h"
#include "ui/controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
// The longest move of a simple command at the speeds used here (the engines' slowest take 800 ms at
// speed 100, about 520 ms at 50).
constexpr int kLongestMoveMs = 550;

struct TMountedEngine {
    const char* Name;
    TFisheyeMount Mount;
    std::function<std::unique_ptr<T360DewarpEngine>()> Make;
};

template <class TEngine, class TConfig>
TMountedEngine Mounted(const char* Name, TFisheyeMount Mount, int CameraPosition) {
    return {Name, Mount, [CameraPosition] {
                TConfig config;
                config.CameraPosition = CameraPosition;
                return std::unique_ptr<T360DewarpEngine>(std::make_unique<TEngine>(config.Save()));
            }};
}

std::string NameOf(const testing::TestParamInfo<TMountedEngine>& Info) {
    std::string name = Info.param.Name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

enum TControl { ctPaneArrows, ctWheel, ctSimpleCommands, ctJoystickHold };
enum TDirection { drRight, drLeft, drUp, drDown, drZoomIn, drZoomOut };

const char* ControlName(TControl Control) {
    static const char* names[] = {"pane arrows", "wheel", "simple commands", "joystick hold"};
    return names[Control];
}
const char* DirectionName(TDirection Direction) {
    static const char* names[] = {"right", "left", "up", "down", "zoom in", "zoom out"};
    return names[Direction];
}

// A picture drawn by an engine from the direction chart.
class TPicture {
public:
    explicit TPicture(const TFastDIB& Frame) : frame_(Frame.Width(), -Frame.AbsHeight(), 24) {
        for (int y = 0; y < Frame.AbsHeight(); ++y)
            std::memcpy(frame_.Line(y), Frame.Line(y), std::size_t(Frame.Width()) * 3);
    }
    int Width() const { return frame_.Width(); }
    int Height() const { return frame_.AbsHeight(); }

    std::optional<TFisheyeVector> At(int X, int Y) const {
        TFisheyeVector d;
        if (!ReadChartDirection(frame_.Line(Y) + X * 3, d))
            return std::nullopt;
        return d;
    }
    std::optional<TFisheyeVector> Centre() const { return At(Width() / 2, Height() / 2); }

    // Where the picture shows Direction (within two degrees), if it does.
    std::optional<QPoint> Find(const TFisheyeVector& Direction) const {
        double best = std::cos(2 * std::numbers::pi / 180);
        std::optional<QPoint> found;
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                if (const auto d = At(x, y)) {
                    const double dot =
                        (*d)[0] * Direction[0] + (*d)[1] * Direction[1] + (*d)[2] * Direction[2];
                    if (dot > best) {
                        best = dot;
                        found = QPoint(x, y);
                    }
                }
        return found;
    }

    // The angle the middle quarter of the centre row spans, in degrees.
    std::optional<double> MiddleSpan() const {
        const auto a = At(Width() * 3 / 8, Height() / 2), b = At(Width() * 5 / 8, Height() / 2);
        if (!a || !b)
            return std::nullopt;
        const double dot = (*a)[0] * (*b)[0] + (*a)[1] * (*b)[1] + (*a)[2] * (*b)[2];
        return std::acos(std::clamp(dot, -1.0, 1.0)) * 180 / std::numbers::pi;
    }

    double BlackShare() const {
        int black = 0;
        for (int y = 0; y < Height(); ++y) {
            const std::uint8_t* p = frame_.Line(y);
            for (int x = 0; x < Width(); ++x, p += 3)
                black += p[0] + p[1] + p[2] < 30;
        }
        return double(black) / (Width() * Height());
    }

    // True when the scene stands on its head: along the centre column, what is shown high in the
    // picture lies lower than what is shown low in it.
    bool UpsideDown() const {
        const auto top = At(Width() / 2, Height() / 4), bottom = At(Width() / 2, Height() * 3 / 4);
        return top && bottom && (*top)[2] < (*bottom)[2] - 0.03;
    }

private:
    TFastDIB frame_;
};

class DewarpDirections : public FakeTimeTest, public testing::WithParamInterface<TMountedEngine> {
protected:
    void SetUp() override {
        FakeTimeTest::SetUp();
        DrawDirectionChart(chart, GetParam().Mount, kWidth, kHeight);
    }

    TPicture Shown(T360DewarpEngine& Engine) {
        TFastDIB frame(kWidth, -kHeight, 24);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(frame.Line(y), chart.Line(y), std::size_t(kWidth) * 3);
        EXPECT_TRUE(Engine.Dewarp({}, frame, kWidth, kHeight));
        return TPicture(frame);
    }

    // The joystick as the PTZ pane moves it at its starting speed, and its release.
    static void Press(T360DewarpEngine& Engine, TDirection Direction) {
        const int scale = 100, minimum = 0, maximum = 100, value = TVisualPTZControlSlider::kInitialValue;
        const int pan = Direction == drRight ? value : Direction == drLeft ? -value : 0;
        const int tilt = Direction == drUp ? -value : Direction == drDown ? value : 0;
        const int zoom = Direction == drZoomIn ? value : Direction == drZoomOut ? -value : 0;
        Engine.JoystickPTZ(scale, minimum, maximum, pan, scale, minimum, maximum, tilt, scale, minimum,
                           maximum, zoom);
    }
    static void Release(T360DewarpEngine& Engine) {
        Engine.JoystickPTZ(100, 0, 100, 0, 100, 0, 100, 0, 100, 0, 100, 0);
    }

    // One use of a control. `Seen` is asked what the picture shows: after the use, and for a hold
    // also every tenth of a second while held, until it answers True.
    void Apply(T360DewarpEngine& Engine, TControl Control, TDirection Direction,
               const std::function<bool()>& Seen = {}) {
        static const TPTZSimpleOperation operations[] = {ptzsRight, ptzsLeft,     ptzsUp,
                                                         ptzsDown,  ptzsZoomTele, ptzsZoomWide};
        bool seen = false;
        switch (Control) {
        case ctPaneArrows: // a click on the arrow: pressed for a tenth of a second
        case ctJoystickHold:
            Press(Engine, Direction);
            for (int held = 0; held < (Control == ctPaneArrows ? 100 : 1000); held += 100) {
                Run(100);
                if (Control == ctJoystickHold && Seen && !seen)
                    seen = Seen();
            }
            Release(Engine);
            break;
        case ctWheel: // the playback camera's wheel, in the engine's PTZ mode
            Engine.SimplePTZ(operations[Direction], 30);
            Run(kLongestMoveMs);
            break;
        case ctSimpleCommands:
            Engine.SimplePTZ(operations[Direction], 50);
            Run(kLongestMoveMs);
            break;
        }
        if (Seen && !seen)
            Seen();
    }

    TFastDIB chart;
};

bool Zooms(TDirection Direction) {
    return Direction == drZoomIn || Direction == drZoomOut;
}

// How the view moved from Before to After as a person sees it: nothing when too little to tell,
// else whether it went the way of Direction.
std::optional<bool> MovedAsSeen(const TPicture& Before, const TPicture& After, TFisheyeMount Mount,
                                TDirection Direction) {
    if (Zooms(Direction)) {
        const auto before = Before.MiddleSpan(), after = After.MiddleSpan();
        if (!before || !after || std::abs(*after / *before - 1) < 0.02)
            return std::nullopt;
        return Direction == drZoomIn ? *after < *before : *after > *before;
    }
    // A feature a little off the centre towards the horizon moves the other way; when it left the
    // picture, what comes to that place was on the way's side before. (Looking straight down or up
    // a lens's axis a turn spins the picture about its centre, and only the side towards the
    // horizon, above the centre looking down, below it looking up, moves the other way.)
    const QPoint at(Before.Width() / 2, Before.Height() * (Mount == TFisheyeMount::Desk ? 5 : 3) / 8);
    QPoint moved;
    const auto feature = Before.At(at.x(), at.y());
    const auto there = feature ? After.Find(*feature) : std::nullopt;
    if (there)
        moved = at - *there;
    else {
        const auto now = After.At(at.x(), at.y());
        const auto before = now ? Before.Find(*now) : std::nullopt;
        if (!before)
            return std::nullopt;
        moved = *before - at;
    }
    const int along = Direction == drRight  ? moved.x()
                      : Direction == drLeft ? -moved.x()
                      : Direction == drUp   ? -moved.y()
                                            : moved.y();
    if (std::abs(along) < 3)
        return std::nullopt;
    return along > 0;
}

TEST_P(DewarpDirections, EveryControlMovesTheViewAsSeenAndStopsAtTheLensRange) {
    const TFisheyeMount mount = GetParam().Mount;
    for (const TControl control : {ctPaneArrows, ctWheel, ctSimpleCommands, ctJoystickHold})
        for (const TDirection direction : {drRight, drLeft, drUp, drDown, drZoomIn, drZoomOut}) {
            if (control == ctWheel && !Zooms(direction))
                continue;
            SCOPED_TRACE(testing::Message() << ControlName(control) << ", " << DirectionName(direction));
            const std::unique_ptr<T360DewarpEngine> engine = GetParam().Make();
            const TPicture start = Shown(*engine);
            // A step too small to tell is taken again, up to ten times.
            std::optional<bool> sense;
            for (int use = 0; use < 10 && !sense; ++use)
                Apply(*engine, control, direction, [&] {
                    return (sense = MovedAsSeen(start, Shown(*engine), mount, direction)).has_value();
                });
            // Where the view starts at the end of its range (the widest view, or straight down a
            // ceiling lens's axis, straight up a desk lens's), it has nowhere to go.
            const auto centre = start.At(start.Width() / 2, start.Height() / 2);
            const bool atEnd =
                direction == drZoomOut ||
                (centre && mount == TFisheyeMount::Ceiling && direction == drDown && (*centre)[2] < -0.99) ||
                (centre && mount == TFisheyeMount::Desk && direction == drUp && (*centre)[2] > 0.99);
            EXPECT_TRUE(sense.has_value() || atEnd) << "the view did not move";
            EXPECT_TRUE(sense.value_or(true)) << "the view moved the wrong way";

            // The view stops where the lens's field ends: its centre stays on the lens, so that no
            // more than half the picture (and a little for the blended rim) is black.
            int blackAt = 0, upsideDownAt = 0;
            double black = 0;
            for (int press = 1; press <= 20 && !blackAt && !upsideDownAt; ++press) {
                Apply(*engine, control, direction);
                const TPicture shown = Shown(*engine);
                black = shown.BlackShare();
                blackAt = black > 0.53 ? press : 0;
                upsideDownAt = shown.UpsideDown() ? press : 0;
            }
            EXPECT_EQ(blackAt, 0) << "a black share of " << black;
            EXPECT_EQ(upsideDownAt, 0) << "the scene stands on its head";
        }
}

INSTANTIATE_TEST_SUITE_P(
    , DewarpDirections,
    testing::Values(
        Mounted<T360DewarpEngineACTi1, T360DewarpEngineConfigACTi1>("ACTi ceiling", TFisheyeMount::Ceiling,
                                                                    0),
        Mounted<T360DewarpEngineACTi1, T360DewarpEngineConfigACTi1>("ACTi desk", TFisheyeMount::Desk, 1),
        Mounted<T360DewarpEngineACTi1, T360DewarpEngineConfigACTi1>("ACTi wall", TFisheyeMount::Wall, 2),
        Mounted<T360DewarpEngineAxis1, T360DewarpEngineConfigAxis1>("Axis1 ceiling", TFisheyeMount::Ceiling,
                                                                    toAxis1Ceiling),
        Mounted<T360DewarpEngineAxis1, T360DewarpEngineConfigAxis1>("Axis1 wall", TFisheyeMount::Wall,
                                                                    toAxis1Wall),
        Mounted<T360DewarpEngineAxis1, T360DewarpEngineConfigAxis1>("Axis1 desk", TFisheyeMount::Desk,
                                                                    toAxis1Desk),
        // The second generation's camera position is its tilt orientation less one.
        Mounted<T360DewarpEngineAxis2, T360DewarpEngineConfigAxis2>("Axis2 ceiling", TFisheyeMount::Ceiling,
                                                                    1),
        Mounted<T360DewarpEngineAxis2, T360DewarpEngineConfigAxis2>("Axis2 wall", TFisheyeMount::Wall, 0),
        Mounted<T360DewarpEngineAxis2, T360DewarpEngineConfigAxis2>("Axis2 desk", TFisheyeMount::Desk, 2),
        // GrandEye's camera position is the wall angle; its library knows no desk.
        Mounted<T360DewarpEngineGrandEyeV1, T360DewarpEngineConfigGrandEye1>("GrandEye ceiling",
                                                                             TFisheyeMount::Ceiling, 0),
        Mounted<T360DewarpEngineGrandEyeV1, T360DewarpEngineConfigGrandEye1>("GrandEye wall",
                                                                             TFisheyeMount::Wall, 90),
        // A negative wall angle mirrors the single view.
        Mounted<T360DewarpEngineGrandEyeV1, T360DewarpEngineConfigGrandEye1>("GrandEye mirrored wall",
                                                                             TFisheyeMount::Wall, -90),
        Mounted<T360DewarpEngineImmervision1, T360DewarpEngineConfigImmervision1>("Immervision ceiling",
                                                                                  TFisheyeMount::Ceiling, 1),
        Mounted<T360DewarpEngineImmervision1, T360DewarpEngineConfigImmervision1>("Immervision wall",
                                                                                  TFisheyeMount::Wall, 0),
        Mounted<T360DewarpEngineImmervision1, T360DewarpEngineConfigImmervision1>("Immervision desk",
                                                                                  TFisheyeMount::Desk, 2),
        // Pelco's library takes every lens for a ceiling lens.
        TMountedEngine{"Pelco ceiling", TFisheyeMount::Ceiling,
                       [] {
                           return std::unique_ptr<T360DewarpEngine>(std::make_unique<T360DewarpEnginePelco1>(
                               T360DewarpEngineConfigPelco1().Save()));
                       }},
        Mounted<T360DewarpEngineSamsung1, T360DewarpEngineConfigSamsung1>("Samsung ceiling",
                                                                          TFisheyeMount::Ceiling, dpCeiling),
        Mounted<T360DewarpEngineSamsung1, T360DewarpEngineConfigSamsung1>("Samsung ground",
                                                                          TFisheyeMount::Desk, dpGround),
        Mounted<T360DewarpEngineSamsung1, T360DewarpEngineConfigSamsung1>("Samsung wall", TFisheyeMount::Wall,
                                                                          dpWall),
        Mounted<T360DewarpEngineVivotek1, T360DewarpEngineConfigVivotek1>("Vivotek ceiling",
                                                                          TFisheyeMount::Ceiling, 1),
        Mounted<T360DewarpEngineVivotek1, T360DewarpEngineConfigVivotek1>("Vivotek wall", TFisheyeMount::Wall,
                                                                          0),
        Mounted<T360DewarpEngineVivotek1, T360DewarpEngineConfigVivotek1>("Vivotek desk", TFisheyeMount::Desk,
                                                                          2)),
    NameOf);

} // namespace
