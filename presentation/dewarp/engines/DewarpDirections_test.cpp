// How the dewarped view moves for a person at the controls, which way up every view stands and
// what the views with several sub-views show, on every engine and every mount its library knows:
// each control is applied to a picture of the direction chart and the pictures before and after
// are compared.
#include "foundation/util/PackedStrings.h"
#include "presentation/dewarp/DewarpTestSupport.h"
#include "presentation/dewarp/engines/DewarpEngineACTi1.h"
#include "presentation/dewarp/engines/DewarpEngineAxis1.h"
#include "presentation/dewarp/engines/DewarpEngineAxis2.h"
#include "presentation/dewarp/engines/DewarpEngineDynacolor1.h"
#include "presentation/dewarp/engines/DewarpEngineGrandEye1.h"
#include "presentation/dewarp/engines/DewarpEngineImmervision1.h"
#include "presentation/dewarp/engines/DewarpEnginePelco1.h"
#include "presentation/dewarp/engines/DewarpEngineSamsung1.h"
#include "presentation/dewarp/engines/DewarpEngineVivotek1.h"
#include "presentation/dewarp/fisheye/FisheyeChart.h"
#include "presentation/ptz/VisualPTZControlSlider.h"
#include "ui/controls/ControlsTestSupport.h"

#include <QRectF>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
// The longest move of a simple command at the speeds used here (the engines' slowest take 800 ms at
// speed 100, about 520 ms at 50).
constexpr int kLongestMoveMs = 550;

// Where the sub-views of a view lie in the frame, as fractions of its width and height.
using TLayout = std::vector<QRectF>;
const TLayout kQuarters{{0, 0, .5, .5}, {.5, 0, .5, .5}, {0, .5, .5, .5}, {.5, .5, .5, .5}};
const TLayout kHalves{{0, 0, 1, .5}, {0, .5, 1, .5}};
// Samsung's three rectangles beside the lens circle, and its two under the panorama.
const TLayout kBesideTheCircle{{.5, 0, .5, .5}, {0, .5, .5, .5}, {.5, .5, .5, .5}};
const TLayout kUnderThePanorama{{0, .5, .5, .5}, {.5, .5, .5, .5}};
const TLayout kWhole{{0, 0, 1, 1}};

// Where the views a toolbar button shows lie in the frame: one filling it unless the button says
// otherwise (the second Axis generation's overview puts the lens picture left of its view).
TLayout LayoutOf(T360DewarpToolbarButton Button) {
    switch (Button) {
    case ibQuad:
        return kQuarters;
    case ibPanoramaDouble:
    case ibPanoDoubleFixed:
        return kHalves;
    case ibSingleOverview:
        return {{.5, 0, .5, 1}};
    case ibOverView3R:
        return kBesideTheCircle;
    case ibHalfPanorama2R: {
        TLayout parts{{0, 0, 1, .5}};
        parts.insert(parts.end(), kUnderThePanorama.begin(), kUnderThePanorama.end());
        return parts;
    }
    default:
        return kWhole;
    }
}

// A toolbar view made of several sub-views.
struct TMultiView {
    T360DewarpToolbarButton Button;
    TLayout Parts;
};
using TMultiViews = std::vector<TMultiView>;

// The Axis engines and the Pelco engine offer relative requests without carrying them out;
// GrandEye and Dynacolor do not offer them.
enum TRelativeRequests { rrCarriedOut, rrNotCarriedOut };

struct TMountedEngine {
    const char* Name;
    TFisheyeMount Mount;
    std::function<std::unique_ptr<T360DewarpEngine>()> Make;
    TMultiViews MultiViews;
    TRelativeRequests Relative;
};

template <class TEngine, class TConfig>
TMountedEngine Mounted(const char* Name, TFisheyeMount Mount, int CameraPosition, TMultiViews MultiViews,
                       TRelativeRequests Relative = rrCarriedOut) {
    return {Name, Mount,
            [CameraPosition] {
                TConfig config;
                config.CameraPosition = CameraPosition;
                return std::unique_ptr<T360DewarpEngine>(std::make_unique<TEngine>(config.Save()));
            },
            std::move(MultiViews), Relative};
}

void PrintTo(const TMountedEngine& Engine, std::ostream* Out) {
    *Out << Engine.Name;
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

double AngleBetween(const TFisheyeVector& A, const TFisheyeVector& B) {
    const double dot = A[0] * B[0] + A[1] * B[1] + A[2] * B[2];
    return std::acos(std::clamp(dot, -1.0, 1.0)) * 180 / std::numbers::pi;
}

// A picture drawn by an engine from the direction chart.
class TPicture {
public:
    explicit TPicture(const TFastDIB& Frame)
        : TPicture(Frame, QRect(0, 0, Frame.Width(), Frame.AbsHeight())) {}
    // The part `Part` of a frame.
    TPicture(const TFastDIB& Frame, const QRect& Part) : frame_(Part.width(), -Part.height(), 24) {
        for (int y = 0; y < Part.height(); ++y)
            std::memcpy(frame_.Line(y), Frame.Line(Part.top() + y) + Part.left() * 3,
                        std::size_t(Part.width()) * 3);
    }
    // The part of the picture at `Fraction` of its width and height.
    TPicture Part(const QRectF& Fraction) const {
        return TPicture(frame_, QRectF(Fraction.x() * Width(), Fraction.y() * Height(),
                                       Fraction.width() * Width(), Fraction.height() * Height())
                                    .toRect());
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
        return AngleBetween(*a, *b);
    }

    // How far the view turned from `Other`: the mean angle between the directions the two show at
    // nine points spread over the picture, in degrees; none where one of them shows nothing there.
    std::optional<double> TurnFrom(const TPicture& Other) const {
        double sum = 0;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                const auto mine = At(Width() * i / 4, Height() * j / 4),
                           theirs = Other.At(Width() * i / 4, Height() * j / 4);
                if (!mine || !theirs)
                    return std::nullopt;
                sum += AngleBetween(*mine, *theirs);
            }
        return sum / 9;
    }

    // Whether the picture shows anything other than `Other` does: the largest angle between the
    // directions the two show at the centre and at four points around it, in degrees (180 where
    // one of them shows none).
    double DifferenceFrom(const TPicture& Other) const {
        double largest = 0;
        for (const QPoint at : {QPoint(2, 2), QPoint(1, 1), QPoint(3, 1), QPoint(1, 3), QPoint(3, 3)}) {
            const int x = Width() * at.x() / 4, y = Height() * at.y() / 4;
            const auto mine = At(x, y), theirs = Other.At(x, y);
            largest = std::max(largest, mine && theirs ? AngleBetween(*mine, *theirs) : 180.0);
        }
        return largest;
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

    // How much higher what is shown a quarter down the centre column lies than what is shown a
    // quarter up from its bottom (the difference of their up parts): positive where the scene
    // stands upright; none where one of them shows nothing.
    std::optional<double> Rise() const {
        const auto top = At(Width() / 2, Height() / 4), bottom = At(Width() / 2, Height() * 3 / 4);
        if (!top || !bottom)
            return std::nullopt;
        return (*top)[2] - (*bottom)[2];
    }
    // True when the scene stands on its head.
    bool UpsideDown() const { return Rise().value_or(0) < -0.03; }

    // Which way the directions shown turn from the centre to a point right of it and on to one
    // above it (the sign of their triple product; where the lens's field ends there, the point on
    // the other side counts the other way): a mirrored picture turns the other way than the lens
    // picture it was drawn from, whichever way it looks. None where the centre shows nothing.
    std::optional<double> Handedness() const {
        // Points a quarter of the picture apart, so that the turn stands well above the chart's
        // colour steps.
        const int x = Width() / 2, y = Height() / 2, dx = std::max(Width() / 4, 1),
                  dy = std::max(Height() / 4, 1);
        const auto c = At(x, y);
        double sign = 1;
        auto r = At(x + dx, y), u = At(x, y - dy);
        if (!r) {
            r = At(x - dx, y);
            sign = -sign;
        }
        if (!u) {
            u = At(x, y + dy);
            sign = -sign;
        }
        if (!c || !r || !u)
            return std::nullopt;
        const TFisheyeVector &a = *c, &b = *r, &d = *u;
        return sign * (a[0] * (b[1] * d[2] - b[2] * d[1]) - a[1] * (b[0] * d[2] - b[2] * d[0]) +
                       a[2] * (b[0] * d[1] - b[1] * d[0]));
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

    // Clicks a view button of the engine's toolbar where it is drawn.
    static void ClickView(T360DewarpEngine& Engine, T360DewarpToolbarButton Button) {
        ASSERT_TRUE(ClickToolbarButton(Engine, Button));
        ASSERT_EQ(Engine.Toolbar()->ViewType, Button);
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
    if (GetParam().Make()->GetPTZSupportList().IsEmpty())
        GTEST_SKIP() << "the engine has no digital PTZ";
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

// A person choosing a view made of several sub-views sees each look its own way, where the lens
// sees: no two sub-views show one place (their centres at least 20° apart) and none is more than
// half black.
TEST_P(DewarpDirections, EverySubViewOfAMultiViewLooksItsOwnWayWhereTheLensSees) {
    for (const TMultiView& multiView : GetParam().MultiViews) {
        SCOPED_TRACE(testing::Message() << "view button " << int(multiView.Button));
        const std::unique_ptr<T360DewarpEngine> engine = GetParam().Make();
        ClickView(*engine, multiView.Button);
        const TPicture shown = Shown(*engine);
        std::vector<TFisheyeVector> centres;
        for (std::size_t n = 0; n < multiView.Parts.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "sub-view " << n);
            const TPicture part = shown.Part(multiView.Parts[n]);
            EXPECT_LE(part.BlackShare(), 0.5);
            const auto centre = part.Centre();
            ASSERT_TRUE(centre) << "the sub-view's centre shows nothing";
            centres.push_back(*centre);
        }
        for (std::size_t a = 0; a < centres.size(); ++a)
            for (std::size_t b = a + 1; b < centres.size(); ++b)
                EXPECT_GT(AngleBetween(centres[a], centres[b]), 20)
                    << "sub-views " << a << " and " << b << " look the same way";
    }
}

// Every view a person can pick on the toolbar shows the scene as it stands: what lies higher is
// shown higher (a panorama band has the sky at its top under a ceiling, over a desk and on a wall
// alike), and no view is mirrored. Views looking nearly straight up or down have no up to check.
TEST_P(DewarpDirections, EveryViewOfTheToolbarStandsUprightAndUnmirrored) {
    const std::optional<double> lens = TPicture(chart).Handedness();
    ASSERT_TRUE(lens);
    const T360DewarpToolbarButtons offered = GetParam().Make()->Toolbar()->GetAvailableButtons();
    for (int value = ibSingle; value <= ibHalfPanorama2R; ++value) {
        const auto button = T360DewarpToolbarButton(value);
        if (!offered.Contains(button))
            continue;
        SCOPED_TRACE(testing::Message() << "view button " << value);
        const std::unique_ptr<T360DewarpEngine> engine = GetParam().Make();
        // A click on the view already chosen would switch dewarping off.
        if (engine->Toolbar()->ViewType != button)
            ClickView(*engine, button);
        const TPicture shown = Shown(*engine);
        const TLayout parts = LayoutOf(button);
        for (std::size_t n = 0; n < parts.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "part " << n);
            const TPicture part = shown.Part(parts[n]);
            const auto hand = part.Handedness();
            ASSERT_TRUE(hand) << "the view's centre shows nothing";
            EXPECT_GT(*hand * *lens, 0) << "the view is mirrored";
            if (std::abs((*part.Centre())[2]) > 0.95)
                continue;
            const auto rise = part.Rise();
            ASSERT_TRUE(rise) << "the view's centre column shows nothing";
            EXPECT_GT(*rise, 0.03) << "the scene stands on its head";
        }
    }
}

// A relative request of either sign moves the view the way of its sign (a positive pan right, tilt
// up, zoom in) and its opposite moves it back to where it was, whatever the axis's range.
TEST_P(DewarpDirections, RelativeRequestsOfEitherSignMoveOppositeWaysByTheSameAmount) {
    if (GetParam().Relative == rrNotCarriedOut)
        GTEST_SKIP() << "the engine does not carry out relative requests";
    const TFisheyeMount mount = GetParam().Mount;
    const struct {
        TPTZAROperation Operation;
        int Value;
        TDirection Positive, Negative;
    } axes[] = {
        {ptzarPan, 30, drRight, drLeft}, {ptzarTilt, 30, drUp, drDown}, {ptzarZoom, 10, drZoomIn, drZoomOut}};
    // Less than this many degrees between two pictures is no move.
    constexpr double kStill = 0.3;
    for (const auto& axis : axes) {
        SCOPED_TRACE(DirectionName(axis.Positive));
        const std::unique_ptr<T360DewarpEngine> engine = GetParam().Make();
        const auto request = [&](int value) {
            engine->RelativePTZ(axis.Operation, value, 50);
            Run(kLongestMoveMs);
            return Shown(*engine);
        };
        TPicture start = Shown(*engine);
        TPicture plus = request(axis.Value);
        TPicture back = request(-axis.Value);
        TPicture minus = request(-axis.Value);
        // A view that starts at an end of the axis moves only one way: it first leaves the end.
        const bool plusMoved = plus.DifferenceFrom(start) > kStill;
        if (!plusMoved || minus.DifferenceFrom(start) <= kStill) {
            const int away = plusMoved ? axis.Value : -axis.Value;
            request(away);
            start = request(away);
            plus = request(axis.Value);
            back = request(-axis.Value);
            minus = request(-axis.Value);
        }
        EXPECT_EQ(MovedAsSeen(start, plus, mount, axis.Positive), std::optional<bool>(true));
        EXPECT_EQ(MovedAsSeen(start, minus, mount, axis.Negative), std::optional<bool>(true));
        EXPECT_LE(back.DifferenceFrom(start), kStill) << "the opposite request did not move it back";
        if (axis.Operation == ptzarZoom)
            continue;
        // A turn either way moves what each pixel shows by as much.
        const auto turned = plus.TurnFrom(start), turnedBack = minus.TurnFrom(start);
        ASSERT_TRUE(turned && turnedBack);
        EXPECT_NEAR(*turned, *turnedBack, 0.5 + 0.1 * std::max(*turned, *turnedBack));
    }
}

// The engine's own data text with the pan, tilt and zoom of every position it holds (the items
// "PTZ", "PTZ0" and so on) written as Value.
QString WithPositionsAt(const QString& Text, const QString& Value) {
    QStringList items;
    UnpackWholeStringList(Text, items);
    for (QString& item : items) {
        if (!item.startsWith(QLatin1String("PTZ"), Qt::CaseInsensitive))
            continue;
        const qsizetype colon = item.indexOf(u':');
        QStringList axes;
        UnpackWholeStringList(item.mid(colon + 1), axes);
        for (QString& axis : axes)
            for (const QLatin1String tag : {QLatin1String("PA:"), QLatin1String("TI:"), QLatin1String("ZO:")})
                if (axis.startsWith(tag, Qt::CaseInsensitive))
                    axis = tag + Value;
        item = item.left(colon + 1) + PackStringList(axes);
    }
    return PackStringList(items);
}

// Engine data read from an export whose positions hold values the engine cannot hold (no number,
// infinite, or beyond the range of the precision it keeps them in) or that lie far outside every
// axis: the view the next frames show is a picture, and the controls go on moving it.
TEST_P(DewarpDirections, AStoredPositionOutsideEveryRangeLeavesAPictureTheControlsMove) {
    if (GetParam().Make()->GetPTZSupportList().IsEmpty())
        GTEST_SKIP() << "the engine has no digital PTZ and keeps no position";
    const QString saved = GetParam().Make()->SaveEngineData();
    for (const char* value : {"nan", "inf", "-inf", "3e38", "1e39", "1e308", "-1e308"}) {
        SCOPED_TRACE(value);
        const QString text = WithPositionsAt(saved, QLatin1String(value));
        ASSERT_NE(text, saved) << "the text holds no position";
        const std::unique_ptr<T360DewarpEngine> engine = GetParam().Make();
        engine->LoadEngineData(text);
        // Some engines send a restored position after the first frame.
        Shown(*engine);
        const TPicture loaded = Shown(*engine);
        EXPECT_LE(loaded.BlackShare(), 0.53);
        // A view left at an end of an axis moves one way only, and one looking along the lens's
        // axis spins on the spot: the controls are used, each way twice, until the view moves.
        bool moved = false;
        double black = 0;
        for (const TDirection direction : {drRight, drLeft, drUp, drDown})
            for (int use = 0; use < 2 && !moved; ++use) {
                Apply(*engine, ctSimpleCommands, direction);
                const TPicture now = Shown(*engine);
                moved = now.DifferenceFrom(loaded) >= 1;
                black = now.BlackShare();
            }
        EXPECT_TRUE(moved) << "the view does not move";
        EXPECT_LE(black, 0.53);
    }
}

INSTANTIATE_TEST_SUITE_P(
    , DewarpDirections,
    testing::Values(
        Mounted<T360DewarpEngineACTi1, T360DewarpEngineConfigACTi1>(
            "ACTi ceiling", TFisheyeMount::Ceiling, 0, {{ibQuad, kQuarters}, {ibPanoramaDouble, kHalves}}),
        Mounted<T360DewarpEngineACTi1, T360DewarpEngineConfigACTi1>(
            "ACTi desk", TFisheyeMount::Desk, 1, {{ibQuad, kQuarters}, {ibPanoramaDouble, kHalves}}),
        Mounted<T360DewarpEngineACTi1, T360DewarpEngineConfigACTi1>("ACTi wall", TFisheyeMount::Wall, 2, {}),
        Mounted<T360DewarpEngineAxis1, T360DewarpEngineConfigAxis1>("Axis1 ceiling", TFisheyeMount::Ceiling,
                                                                    toAxis1Ceiling, {}, rrNotCarriedOut),
        Mounted<T360DewarpEngineAxis1, T360DewarpEngineConfigAxis1>("Axis1 wall", TFisheyeMount::Wall,
                                                                    toAxis1Wall, {}, rrNotCarriedOut),
        Mounted<T360DewarpEngineAxis1, T360DewarpEngineConfigAxis1>("Axis1 desk", TFisheyeMount::Desk,
                                                                    toAxis1Desk, {}, rrNotCarriedOut),
        // The second generation's camera position is its tilt orientation less one.
        Mounted<T360DewarpEngineAxis2, T360DewarpEngineConfigAxis2>(
            "Axis2 ceiling", TFisheyeMount::Ceiling, 1, {{ibQuad, kQuarters}, {ibPanoramaDouble, kHalves}},
            rrNotCarriedOut),
        Mounted<T360DewarpEngineAxis2, T360DewarpEngineConfigAxis2>(
            "Axis2 wall", TFisheyeMount::Wall, 0, {{ibQuad, kQuarters}, {ibPanoramaDouble, kHalves}},
            rrNotCarriedOut),
        Mounted<T360DewarpEngineAxis2, T360DewarpEngineConfigAxis2>(
            "Axis2 desk", TFisheyeMount::Desk, 2, {{ibQuad, kQuarters}, {ibPanoramaDouble, kHalves}},
            rrNotCarriedOut),
        // Dynacolor's camera position 0 looks down (its library draws every such lens as a ceiling
        // lens), any other a wall; it has no digital PTZ.
        Mounted<T360DewarpEngineDynacolor1, T360DewarpEngineConfigDynacolor1>("Dynacolor ceiling",
                                                                              TFisheyeMount::Ceiling, 0, {},
                                                                              rrNotCarriedOut),
        Mounted<T360DewarpEngineDynacolor1, T360DewarpEngineConfigDynacolor1>("Dynacolor wall",
                                                                              TFisheyeMount::Wall, 1, {},
                                                                              rrNotCarriedOut),
        // GrandEye's camera position is the wall angle (at 0 the toolbar offers the single view
        // alone); its library knows no desk.
        Mounted<T360DewarpEngineGrandEyeV1, T360DewarpEngineConfigGrandEye1>("GrandEye ceiling",
                                                                             TFisheyeMount::Ceiling, 0, {},
                                                                             rrNotCarriedOut),
        Mounted<T360DewarpEngineGrandEyeV1, T360DewarpEngineConfigGrandEye1>(
            "GrandEye wall", TFisheyeMount::Wall, 90, {{ibQuad, kQuarters}, {ibPanoDoubleFixed, kHalves}},
            rrNotCarriedOut),
        // A negative wall angle turns the single view's relative pan round.
        Mounted<T360DewarpEngineGrandEyeV1, T360DewarpEngineConfigGrandEye1>(
            "GrandEye negative wall angle", TFisheyeMount::Wall, -90,
            {{ibQuad, kQuarters}, {ibPanoDoubleFixed, kHalves}}, rrNotCarriedOut),
        Mounted<T360DewarpEngineImmervision1, T360DewarpEngineConfigImmervision1>("Immervision ceiling",
                                                                                  TFisheyeMount::Ceiling, 1,
                                                                                  {{ibQuad, kQuarters}}),
        Mounted<T360DewarpEngineImmervision1, T360DewarpEngineConfigImmervision1>("Immervision wall",
                                                                                  TFisheyeMount::Wall, 0,
                                                                                  {{ibQuad, kQuarters}}),
        Mounted<T360DewarpEngineImmervision1, T360DewarpEngineConfigImmervision1>("Immervision desk",
                                                                                  TFisheyeMount::Desk, 2,
                                                                                  {{ibQuad, kQuarters}}),
        // Pelco's library takes every lens for a ceiling lens.
        TMountedEngine{"Pelco ceiling",
                       TFisheyeMount::Ceiling,
                       [] {
                           return std::unique_ptr<T360DewarpEngine>(std::make_unique<T360DewarpEnginePelco1>(
                               T360DewarpEngineConfigPelco1().Save()));
                       },
                       {},
                       rrNotCarriedOut},
        Mounted<T360DewarpEngineSamsung1, T360DewarpEngineConfigSamsung1>(
            "Samsung ceiling", TFisheyeMount::Ceiling, dpCeiling,
            {{ibQuad, kQuarters}, {ibPanoDoubleFixed, kHalves}, {ibOverView3R, kBesideTheCircle}}),
        Mounted<T360DewarpEngineSamsung1, T360DewarpEngineConfigSamsung1>(
            "Samsung ground", TFisheyeMount::Desk, dpGround,
            {{ibQuad, kQuarters}, {ibPanoDoubleFixed, kHalves}, {ibOverView3R, kBesideTheCircle}}),
        Mounted<T360DewarpEngineSamsung1, T360DewarpEngineConfigSamsung1>(
            "Samsung wall", TFisheyeMount::Wall, dpWall, {{ibHalfPanorama2R, kUnderThePanorama}}),
        Mounted<T360DewarpEngineVivotek1, T360DewarpEngineConfigVivotek1>(
            "Vivotek ceiling", TFisheyeMount::Ceiling, 1,
            {{ibQuad, kQuarters}, {ibPanoDoubleFixed, kHalves}}),
        Mounted<T360DewarpEngineVivotek1, T360DewarpEngineConfigVivotek1>("Vivotek wall", TFisheyeMount::Wall,
                                                                          0, {}),
        Mounted<T360DewarpEngineVivotek1, T360DewarpEngineConfigVivotek1>(
            "Vivotek desk", TFisheyeMount::Desk, 2, {{ibQuad, kQuarters}, {ibPanoDoubleFixed, kHalves}})),
    NameOf);

} // namespace
