// TMediaPlayerPTZ: the part of the main window that joins it to the cameras' PTZ and dewarp: the
// PTZ pane in the side column (shown by the pane selection's PTZ button) acting on the selected
// camera, and the choice of each camera's PTZ mode: image PTZ on the render's area of interest,
// or the dewarp engine's digital PTZ for a panomorph lens or a fisheye lens with a dewarp engine
// type. It gives every placed camera its lens and dewarp engine.
//
// Contract:
//  1. Main thread only; owned by the window among its parts (MakeMediaPlayerPTZ). The pane is a
//     child widget of the window; the part lives as long as the window and unbinds the pane's
//     events when it goes.
//  2. Acts on cameras that are TPlaybackCameraPTZ; other panes are left alone. Without a selected
//     camera the pane's events do nothing.
//  3. A joystick press moves the selected camera; its release stops the camera the press moved,
//     whichever camera is selected by then. Unselecting the camera stops a movement still running
//     and unlatches its click-to-centre with the pane's ball; a camera that leaves the matrix is
//     forgotten.
//  4. While the pane's ball is latched a click on the matrix does not change the selection.
//  5. A camera whose lens data the engine refuses is still placed, without engine (it shows that
//     the dewarp library was not found).
#pragma once

#include "player/window/MediaPlayerWindow.h"

#include <QPointer>

#include <memory>

class IMediaPlayerCamera;
class TPlaybackCameraPTZ;
class TVisualPTZControl;
struct TMediaPlayerPlaybackCameraData;

class TMediaPlayerPTZ final : public TMediaPlayerWindowPart {
public:
    explicit TMediaPlayerPTZ(TF_MediaPlayer& Window);
    ~TMediaPlayerPTZ() override;

    TVisualPTZControl* VisualPTZControl() const;
    // Image PTZ when asked; else the dewarp engine's PTZ for a panomorph lens or a fisheye lens
    // whose engine type is not deNone, image PTZ for the rest. Also closes the area of interest
    // outside image PTZ, allows dragged areas when the PTZ control can zoom to one and no
    // motion-search areas show, and for the selected camera shows the pane's image-PTZ sign.
    void ApplyPTZMode(TPlaybackCameraPTZ& Camera, bool ImagePTZ);

private:
    TPlaybackCameraPTZ* SelectedCamera() const;
    void HookWindow();
    void CameraCreated(IMediaPlayerCamera* Camera, const TMediaPlayerPlaybackCameraData& Data);
    void CameraSelected(IMediaPlayerCamera* Camera);
    void CameraUnselected();
    void CameraReleased(IMediaPlayerCamera* Camera);
    void MotionSearchClosed();
    void ButtonDown(int Command);
    void ButtonUp();
    void ButtonClick(int Command);
    // Stops the joystick movement of the camera a press moved.
    void StopMovedCamera();

    TF_MediaPlayer& window_;
    QPointer<TVisualPTZControl> pane_;
    // The selected camera and the camera a joystick press moved (not owned; cleared when they
    // leave the matrix).
    TPlaybackCameraPTZ* selected_ = nullptr;
    TPlaybackCameraPTZ* moved_ = nullptr;
};

// The window's part maker: hand it to a main window among its part makers.
std::unique_ptr<TMediaPlayerWindowPart> MakeMediaPlayerPTZ(TF_MediaPlayer& Window);
