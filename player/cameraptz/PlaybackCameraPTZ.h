// TPlaybackCameraPTZ: the playback camera with what moves its view and the links drawn over it. Its
// object-link render draws the camera's object links over the image (first among the overlays)
// and raises their events; the main window loads the links and handles the events. Its PTZ
// control takes every
// PTZ request of the player (PTZ pane, click to centre, dragged areas, wheel) and runs it either
// on the render's area of interest (image PTZ) or through the camera's dewarp engine, which turns
// the decoded fisheye or panomorph frame into the dewarped view and draws its toolbar over it.
// The main window chooses the PTZ control's mode per camera.
//
// Contract:
//  1. A widget of the main thread, like the camera it extends. The PTZ control and the dewarp
//     engine are owned, created, driven and freed on the main thread; the engine's Dewarp runs in
//     the composition on the render pool, under the render's bitmap lock, and its overlays are
//     updated inside DoBeforeUpdateBitmap under the same lock. Lock order: the bitmap lock, then
//     the engine's lock, then an overlay's lock.
//  2. The PTZ control always exists: it is made at creation and made again by every change of
//     the connection data, in image-PTZ mode, on the default camera connection data with relay
//     (no camera driver is ever reached). Its operations run after the caller returns.
//  3. A camera whose lens is not ordinary and that has no engine (no engine class for its type,
//     or lens data the engine refused) shows its pictures undewarped with a centred box saying
//     that the dewarp library was not found ("IDS_1021").
//  4. SetLensData never leaves a half-made engine: when creating the engine raises, the camera
//     goes on without one (contract 3) and the exception reaches the caller.
//  5. Pointer input, in this order before the motion areas: a left click on the engine's toolbar
//     goes to the engine and no further; with ClickToCenter set, a click of any button centres
//     the view when the PTZ control can centre, and goes no further. A dragged area (see
//     TVideoRender::AutoAreaZoom) zooms through the PTZ control. In the dewarp engine's mode the
//     wheel zooms the dewarped view and the render's own digital zoom stays where it is.
//  6. Destruction ends the compositions before the link render and the engine go.
#pragma once

#include "media/camera/CameraData.h"
#include "media/camera/DewarpEngineType.h"
#include "player/camera/PlaybackCamera.h"

#include <memory>

class T360DewarpEngine;
class TPTZControl;
class TVisualObjectLinksRender;

class TPlaybackCameraPTZ : public TPlaybackCamera {
public:
    explicit TPlaybackCameraPTZ(QWidget* parent = nullptr);
    ~TPlaybackCameraPTZ() override;

    // The camera's connection data, and a new PTZ control (contract 2).
    void SetConnectionData(const TServerConnectionData& data);
    // Stores both and replaces the engine: the lens type's engine made from the lens data, or none
    // (contracts 3 and 4).
    void SetLensData(const TCameraDataLens& lens, T360DewarpEngineType engineType);

    const TCameraDataLens& Lens() const { return lens_; }
    T360DewarpEngineType DewarpEngineType() const { return dewarpEngineType_; }
    T360DewarpEngine* DewarpEngine() const { return dewarpEngine_.get(); }
    TPTZControl& PTZControl() const { return *ptzControl_; }
    TVisualObjectLinksRender& ObjectLinksRender() const { return *objectLinksRender_; }

    // A click on the image centres the view through the PTZ control (the PTZ pane's latched ball).
    bool ClickToCenter = false;

protected:
    void ComposeDewarp(TFastDIB& frame, bool waitingFirstFrame, const TVideoFrame& compressed) override;
    void DrawOverlaysBeforeBars() override;
    void DrawOverlaysAfterBand() override;
    bool MouseDownBeforeMotionAreas(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                    int y) override;
    void DoAreaSelected(const TRect& rect) override;
    bool DoWheelDown(Qt::KeyboardModifiers shift, QPoint position) override;
    bool DoWheelUp(Qt::KeyboardModifiers shift, QPoint position) override;

private:
    void NewPTZControl();
    // The engine's zoom step in the dewarp engine's mode; false when the render zooms instead.
    bool WheelZoomsDewarpedView(bool zoomIn);
    void UpdateMissingLibraryBox();
    void FreeDewarpEngine();

    std::unique_ptr<TVisualObjectLinksRender> objectLinksRender_;
    TCameraDataLens lens_;
    T360DewarpEngineType dewarpEngineType_ = deNone;
    // Replaced on the main thread under the bitmap lock, read by the composition under it.
    std::unique_ptr<T360DewarpEngine> dewarpEngine_;
    std::unique_ptr<TPTZControl> ptzControl_;
    // Guarded by the bitmap lock.
    TVideoRenderOverlay* missingLibraryBox_ = nullptr;
};
