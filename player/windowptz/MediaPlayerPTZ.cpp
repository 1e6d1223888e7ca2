/*
 * Connects the window's PTZ pane to the selected camera and decides for each camera whether
 * movements act on the picture or go to its dewarping engine. Window hooks bring in cameras as
 * they are created, selected, unselected and released; pane buttons then send joystick commands to
 * the selected camera or switch its mode. Two remembered cameras carry the state between events:
 * the selected one and the one set moving by a held button. Both must be forgotten when their pane
 * is released. A mode is applied only after the lens data is set, since it depends on the lens.
 */
#include "player/windowptz/MediaPlayerPTZ.h"

#include "player/cameraptz/PlaybackCameraPTZ.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/panes/PlayerPaneSelection.h"
#include "presentation/ptz/VisualPTZControl.h"
#include "presentation/ptz/control/PTZControl.h"

namespace {

// The pane's joystick commands (VisualPTZControls.h).
enum : int { kBall = 1, kUp = 2, kRight = 3, kDown = 4, kLeft = 5, kZoomIn = 6, kZoomOut = 7 };

TPlaybackCameraPTZ* AsCamera(QWidget* Widget) {
    return dynamic_cast<TPlaybackCameraPTZ*>(Widget);
}

// The interface pointer is tested first because Widget() is called on it; a null widget or another
// kind of pane gives nullptr through the cast.
TPlaybackCameraPTZ* AsCamera(IMediaPlayerCamera* Camera) {
    return Camera ? AsCamera(Camera->Widget()) : nullptr;
}

bool InImagePTZ(const TPlaybackCameraPTZ& Camera) {
    return Camera.PTZControl().PTZMode() == pcmImagePTZ;
}

} // namespace

// The pane is a child of the window, which owns it. The hooks come last because they use the pane.
TMediaPlayerPTZ::TMediaPlayerPTZ(TF_MediaPlayer& Window) : window_(Window) {
    pane_ = new TVisualPTZControl(&Window);
    pane_->SetControlType(pctPlayback);
    // Qt's bottom() is the last row inside a rectangle, hence the + 1. A selection panel at top 0
    // with height 100 has bottom 99, which puts this pane at 106, a gap of 6 pixels.
    pane_->move(0, Window.ppsPlayerPaneSelection->geometry().bottom() + 1 + 6);
    pane_->hide();
    pane_->OnButtonDown = [this](TVisualPTZControl*, int Command) { ButtonDown(Command); };
    pane_->OnButtonUp = [this](TVisualPTZControl*, int) { ButtonUp(); };
    pane_->OnButtonClick = [this](TVisualPTZControl*, int Command) { ButtonClick(Command); };
    HookWindow();
}

// The button callbacks capture this part, while the pane belongs to the window and can outlast it,
// so they are detached here.
TMediaPlayerPTZ::~TMediaPlayerPTZ() {
    if (!pane_)
        return;
    pane_->OnButtonDown = nullptr;
    pane_->OnButtonUp = nullptr;
    pane_->OnButtonClick = nullptr;
}

void TMediaPlayerPTZ::HookWindow() {
    // Each hook serves the PTZ part and passes the call on to the hook set before it.
    TMediaPlayerCollaborators& hooks = window_.Collaborators;
    hooks.PTZPane = pane_;
    // The capture copies the old hook before the assignment replaces it, so previous is the
    // earlier handler and not this lambda; the hooks below rely on the same order.
    hooks.CameraCreated = [this, previous = hooks.CameraCreated](IMediaPlayerCamera* Camera,
                                                                 const TMediaPlayerPlaybackCameraData& Data) {
        CameraCreated(Camera, Data);
        if (previous)
            previous(Camera, Data);
    };
    hooks.CameraSelected = [this, previous = hooks.CameraSelected](IMediaPlayerCamera* Camera) {
        CameraSelected(Camera);
        if (previous)
            previous(Camera);
    };
    hooks.CameraUnselected = [this, previous = hooks.CameraUnselected] {
        CameraUnselected();
        if (previous)
            previous();
    };
    hooks.CameraReleased = [this, previous = hooks.CameraReleased](IMediaPlayerCamera* Camera) {
        CameraReleased(Camera);
        if (previous)
            previous(Camera);
    };
    // While click-to-center is on, no pane can be selected, and the earlier hook is not even
    // asked. An unset earlier hook counts as consent.
    hooks.CanSelectObject = [this, previous = hooks.CanSelectObject](QWidget* Obj) {
        return !pane_->GetClickToCenter() && (!previous || previous(Obj));
    };
    // The motion search hides its areas first; the modes then allow dragged areas again.
    hooks.ToolPanelClosed = [this, previous = hooks.ToolPanelClosed](int Index) {
        if (previous)
            previous(Index);
        if (Index == mtMotionSearch)
            MotionSearchClosed();
    };
}

TVisualPTZControl* TMediaPlayerPTZ::VisualPTZControl() const {
    return pane_;
}

TPlaybackCameraPTZ* TMediaPlayerPTZ::SelectedCamera() const {
    return AsCamera(window_.GetSelectedCamera());
}

// Owner handlers need both a request for them and a lens that an engine serves: a panomorph lens,
// or a fisheye lens with an engine set. A fisheye lens with deNone ends in pcmImagePTZ even when
// ImagePTZ is false.
void TMediaPlayerPTZ::ApplyPTZMode(TPlaybackCameraPTZ& Camera, bool ImagePTZ) {
    const TCameraLensType lens = Camera.Lens().LensType;
    const bool engineMode = lens == ltPanomorph || (lens == ltFisheye && Camera.DewarpEngineType() != deNone);
    const TPTZControlMode mode = !ImagePTZ && engineMode ? pcmOwnerHandlers : pcmImagePTZ;
    TPTZControl& control = Camera.PTZControl();
    control.SetPTZMode(mode);
    if (mode != pcmImagePTZ)
        Camera.CloseAreaOfInterest();
    // Asked after the mode is set, so the answer belongs to the new mode. Shown motion areas take
    // precedence, which is why this method runs again when the motion search closes.
    Camera.AreaSelectionEnabled = control.PTZSupport(psAreaZoom) && !Camera.ShowMotionAreas();
    Camera.AutoAreaZoom = false;
    if (&Camera == SelectedCamera())
        pane_->SetImagePTZIndicator(mode == pcmImagePTZ);
}

void TMediaPlayerPTZ::CameraCreated(IMediaPlayerCamera* Pane, const TMediaPlayerPlaybackCameraData& Data) {
    TPlaybackCameraPTZ* camera = AsCamera(Pane);
    if (!camera)
        return;
    try {
        camera->SetLensData(Data.Lens, Data.DewarpEngine);
    } catch (...) {
        // Lens data the engine refuses: the camera plays undewarped and says the library is
        // missing (its own contract); it is placed all the same.
    }
    ApplyPTZMode(*camera, false);
}

void TMediaPlayerPTZ::CameraSelected(IMediaPlayerCamera* Pane) {
    TPlaybackCameraPTZ* camera = AsCamera(Pane);
    if (!camera)
        return;
    // Kept separately from the window's selection so that unselecting can still reach this camera
    // to end its click-to-center.
    selected_ = camera;
    TPTZControl& control = camera->PTZControl();
    pane_->SetCameraData(control.CameraData().PTZ, control.PTZSupport());
    // Passes the camera's present mode back in, so selecting a pane refreshes its settings without
    // undoing a switch made earlier.
    ApplyPTZMode(*camera, InImagePTZ(*camera));
}

// Stops a movement still under way, because the button's release may come when another camera is
// selected. Click-to-center is ended on both the pane and the camera, which each hold their own
// flag.
void TMediaPlayerPTZ::CameraUnselected() {
    pane_->ClearCameraData();
    pane_->SetClickToCenter(false);
    pane_->SetImagePTZIndicator(false);
    StopMovedCamera();
    if (selected_)
        selected_->ClickToCenter = false;
    selected_ = nullptr;
}

void TMediaPlayerPTZ::CameraReleased(IMediaPlayerCamera* Pane) {
    TPlaybackCameraPTZ* camera = AsCamera(Pane);
    if (!camera)
        return;
    // Its PTZ control and engine go with it: nothing is left moving.
    if (camera == moved_)
        moved_ = nullptr;
    if (camera == selected_)
        selected_ = nullptr;
}

void TMediaPlayerPTZ::MotionSearchClosed() {
    TScreenObjectsMatrix& matrix = window_.Matrix();
    for (int i = 0; i < matrix.CellCount(); ++i)
        if (TPlaybackCameraPTZ* camera = AsCamera(matrix.Objects(i)))
            ApplyPTZMode(*camera, InImagePTZ(*camera));
}

void TMediaPlayerPTZ::ButtonDown(int Command) {
    TPlaybackCameraPTZ* camera = SelectedCamera();
    if (!camera)
        return;
    const int minimum = pane_->GetSpeedMin();
    const int maximum = pane_->GetSpeedMax();
    const int value = pane_->GetSpeed();
    TPTZJoystickData data;
    for (TPTZJoystickAxis* axis : {&data.Pan, &data.Tilt, &data.Zoom, &data.Focus, &data.Iris})
        *axis = {maximum, minimum, maximum, 0};
    TPTZControl& control = camera->PTZControl();
    const TPTZJoystickSupportList support = control.PTZJoystickSupport();
    switch (Command) {
    case kUp:
    case kDown:
        if (support.Contains(pjTilt))
            data.Tilt.Pos = Command == kUp ? -value : value;
        break;
    case kRight:
    case kLeft:
        if (support.Contains(pjPan))
            data.Pan.Pos = Command == kRight ? value : -value;
        break;
    case kZoomIn:
    case kZoomOut:
        if (support.Contains(pjZoom))
            data.Zoom.Pos = Command == kZoomIn ? value : -value;
        break;
    default:
        break;
    }
    control.JoystickPTZ(-1, data);
    // The release stops this camera, not whichever one is selected by then.
    moved_ = camera;
}

void TMediaPlayerPTZ::ButtonUp() {
    StopMovedCamera();
}

// Clears moved_ first, so a release that follows an unselect finds nothing to stop. Support is
// asked again because the mode may have changed since the button went down.
void TMediaPlayerPTZ::StopMovedCamera() {
    TPlaybackCameraPTZ* camera = moved_;
    moved_ = nullptr;
    if (!camera || !camera->PTZControl().PTZSupport(psJoystickPTZ))
        return;
    TPTZJoystickData stop;
    for (TPTZJoystickAxis* axis : {&stop.Pan, &stop.Tilt, &stop.Zoom, &stop.Focus, &stop.Iris})
        *axis = {100, 0, 100, 0};
    camera->PTZControl().JoystickPTZ(-1, stop);
}

// The digital PTZ button asks for the opposite mode, but the lens has the last word: with no
// engine to serve it, a camera in pcmImagePTZ stays there.
void TMediaPlayerPTZ::ButtonClick(int Command) {
    TPlaybackCameraPTZ* camera = SelectedCamera();
    if (!camera)
        return;
    if (Command == kBall)
        camera->ClickToCenter = pane_->GetClickToCenter();
    else if (Command == TVisualPTZControl::pcDigitalPTZ)
        ApplyPTZMode(*camera, !InImagePTZ(*camera));
}

std::unique_ptr<TMediaPlayerWindowPart> MakeMediaPlayerPTZ(TF_MediaPlayer& Window) {
    return std::make_unique<TMediaPlayerPTZ>(Window);
}
