/*
 * Turns PTZ commands into moves of a rectangle, the part of a video frame being shown, instead of
 * moving a camera. An operation asks the owner for the current area through GetCurrentArea,
 * changes a local copy and hands it back through SetArea, so no area is kept between calls. What
 * is kept are the joystick's three steps and its shared timer: JoystickPTZ sets the steps and
 * JoystickStep applies them, at once and then on each tick.
 */
#include "presentation/ptz/control/PTZDriversKestrova.h"

#include "foundation/threads/SharedTimer.h"
#include "foundation/util/GeneralFunctions.h"
#include "platform/base/Rounding.h"

#include <cstdlib>

namespace {

// `value` of [fromMin, fromMax] in [toMin, toMax], rounded; 0 outside.
int MapRounded(double fromMin, double fromMax, double value, double toMin, double toMax) {
    return int(Round(MapValueToRange(rcCheck, fromMin, fromMax, value, toMin, toMax)));
}

// The step of a joystick axis, 1 to 20 % for deflections of 1 to full scale, 0 outside.
int JoystickStepOf(const TPTZJoystickAxis& axis) {
    return MapRounded(1, axis.Scale, std::abs(axis.Pos), 1, 20);
}

} // namespace

KESTROVA_DEFINE_PTZ_DRIVER_CLASS(TPTZDriverKestrova1, TPTZDriver)

TPTZDriverKestrova1::TPTZDriverKestrova1(const TCameraConnectionData& Data)
    : TPTZDriver(Data), joystickTimer_(NewSharedTimer()) {
    joystickTimer_->SetInterval(200);
    joystickTimer_->SetOnTimer(TNotifyEvent::Of<&TPTZDriverKestrova1::JoystickTimer>(this));
}

TPTZDriverKestrova1::~TPTZDriverKestrova1() {
    // The timer's handler holds `this`, so it must not fire once the driver is gone.
    ReleaseSharedTimer(joystickTimer_);
}

TPTZSupportList TPTZDriverKestrova1::GetPTZSupportList() {
    return {psSimplePTZ, psSimultaneousPT, psAreaZoom, psJoystickPTZ};
}

TPTZJoystickSupportList TPTZDriverKestrova1::GetPTZJoystickSupportList() {
    return {pjPan, pjTilt, pjZoom, pjFocus, pjIris};
}

int TPTZDriverKestrova1::AnimationTime(int Speed) {
    // Speed 50 maps to 522 and gives 528 ms. Speeds outside 1 to 100 map to 0, which leaves the
    // longest time.
    return 1050 - MapRounded(1, 100, Speed, 250, 800);
}

bool TPTZDriverKestrova1::JoystickRunning() const {
    return joystickTimer_->Enabled();
}

bool TPTZDriverKestrova1::GetCurrentArea(TVideoRenderAreaOfInterest& Area) {
    // Reset first, so that a missing handler, or an owner that leaves the area alone, reads as no
    // area.
    Area = TVideoRenderAreaOfInterest();
    if (OnGetAreaOfInterest)
        OnGetAreaOfInterest(this, Area);
    return !Area.IsResetted();
}

void TPTZDriverKestrova1::SetArea(const TVideoRenderAreaOfInterest& Area, int AnimationTime) {
    if (OnSetAreaOfInterest)
        OnSetAreaOfInterest(this, Area, AnimationTime);
}

void TPTZDriverKestrova1::SimplePTZ(int, TPTZSimpleOperation Operation, int Speed) {
    TVideoRenderAreaOfInterest area;
    if (!GetCurrentArea(area))
        return;
    // Multiplied before dividing, as 10 / 100 in integers would be 0. A frame 1000 wide gives 100.
    const int dx = area.ProportionalWidth * 10 / 100;
    const int dy = area.ProportionalHeight * 10 / 100;
    switch (Operation) {
    case ptzsLeft:
        area.Offset(-dx, 0);
        break;
    case ptzsRight:
        area.Offset(dx, 0);
        break;
    case ptzsUp:
        area.Offset(0, -dy);
        break;
    case ptzsDown:
        area.Offset(0, dy);
        break;
    case ptzsUpLeft:
        area.Offset(-dx, -dy);
        break;
    case ptzsUpRight:
        area.Offset(dx, -dy);
        break;
    case ptzsDownLeft:
        area.Offset(-dx, dy);
        break;
    case ptzsDownRight:
        area.Offset(dx, dy);
        break;
    case ptzsHome:
        area.AdjustArea(area.ProportionalWidth, area.ProportionalHeight);
        break;
    case ptzsZoomTele:
        area.Inflate(-10);
        break;
    case ptzsZoomWide:
        area.Inflate(10);
        break;
    default:
        return;
    }
    SetArea(area, AnimationTime(Speed));
}

void TPTZDriverKestrova1::SimultaneousPT(int, int XPos, int YPos, int Width, int Height, int Speed) {
    TVideoRenderAreaOfInterest area;
    if (!GetCurrentArea(area))
        return;
    const TRect& r = area.Rect;
    const int x = MapRounded(0, Width, XPos, r.Left, r.Right);
    const int y = MapRounded(0, Height, YPos, r.Top, r.Bottom);
    // The shift is the point's distance from the centre: in a view from 300 to 700, a click mapped
    // to 700 gives 700 - 300 - 200 = 200. `r` refers to area.Rect itself, and both arguments are
    // computed before Offset changes it.
    area.Offset(x - r.Left - r.Width() / 2, y - r.Top - r.Height() / 2);
    SetArea(area, AnimationTime(Speed));
}

void TPTZDriverKestrova1::AreaZoom(int, const TRect& Rect, int Width, int Height, int Speed) {
    TVideoRenderAreaOfInterest area;
    if (!GetCurrentArea(area))
        return;
    const TRect& current = area.Rect;
    TRect fitted{MapRounded(0, Width, Rect.Left, current.Left, current.Right),
                 MapRounded(0, Height, Rect.Top, current.Top, current.Bottom),
                 MapRounded(0, Width, Rect.Right, current.Left, current.Right),
                 MapRounded(0, Height, Rect.Bottom, current.Top, current.Bottom)};
    // Widened or heightened on both sides to the proportion of the area shown now.
    if (fitted.Width() < fitted.Height()) {
        const float ratio = float(current.Width()) / float(current.Height());
        const int grow = (int(Round(fitted.Height() * ratio)) - fitted.Width()) / 2;
        fitted.Left -= grow;
        fitted.Right += grow;
    } else {
        // This branch keeps the width and derives the height: 200 x 60 in a 1000 x 500 area gives
        // ratio 0.5, height 100 and 20 more at top and bottom.
        const float ratio = float(current.Height()) / float(current.Width());
        const int grow = (int(Round(fitted.Width() * ratio)) - fitted.Height()) / 2;
        fitted.Top -= grow;
        fitted.Bottom += grow;
    }
    if (fitted.Width() < 10 || fitted.Height() < 10)
        return;
    // `current` refers to area.Rect, so this must wait until the fitting is done.
    area.Rect = fitted;
    area.Adjust();
    SetArea(area, AnimationTime(Speed));
}

void TPTZDriverKestrova1::JoystickPTZ(int, const TPTZJoystickData& Joystick) {
    TVideoRenderAreaOfInterest area;
    if (!GetCurrentArea(area))
        return;
    if (Joystick.Pan.Pos == 0 && Joystick.Tilt.Pos == 0 && Joystick.Zoom.Pos == 0) {
        joystickTimer_->Stop();
        SetArea(area, 0);
        return;
    }
    panStep_ = JoystickStepOf(Joystick.Pan) * (Joystick.Pan.Pos < 0 ? -1 : 1);
    tiltStep_ = JoystickStepOf(Joystick.Tilt) * (Joystick.Tilt.Pos < 0 ? -1 : 1);
    // A positive zoom zooms in: the area shrinks.
    zoomStep_ = JoystickStepOf(Joystick.Zoom) * (Joystick.Zoom.Pos > 0 ? -1 : 1);
    // The first step is taken at once, without waiting 200 ms for the timer.
    JoystickStep();
    joystickTimer_->Start();
}

void TPTZDriverKestrova1::JoystickStep() {
    TVideoRenderAreaOfInterest area;
    if (!GetCurrentArea(area))
        return;
    area.Offset(panStep_ * area.ProportionalWidth / 100, tiltStep_ * area.ProportionalHeight / 100);
    area.Inflate(zoomStep_);
    // Longer than the 200 ms between steps, so the next step arrives before this animation ends.
    SetArea(area, 250);
}

void TPTZDriverKestrova1::JoystickTimer(TObject*) {
    JoystickStep();
}
