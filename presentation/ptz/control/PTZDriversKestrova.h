// TPTZDriverKestrova1: the PTZ driver that moves no camera. It pans, tilts and zooms the area of
// interest of a video render (the part of the frame shown enlarged in its pane): it asks its
// owner for the current area and hands the new one back with an animation time, never touching
// the render itself.
//
// Contract:
//  1. Created, used and destroyed on one thread, which runs a Qt event loop: the joystick's 200 ms
//     steps come from a shared timer of that thread. The camera data and the virtual camera are
//     not used.
//  2. Every operation first asks `OnGetAreaOfInterest` for the current area (handed over reset);
//     an area still reset afterwards makes the operation do nothing, and so does an operation the
//     driver does not handle (focus, iris and every kind but simple, centring, area and joystick
//     moves). Otherwise the operation ends with one `OnSetAreaOfInterest`.
//  3. Animation time of a speed: 1050 - map(Speed, 1..100 to 250..800), rounded (250 ms at speed
//     100, 800 ms at 1, 1050 ms outside 1..100). Joystick steps animate over 250 ms; the
//     joystick's release hands the current area back with time 0.
//  4. The joystick repeats its last step every 200 ms from its first non-zero call until a call
//     with pan, tilt and zoom at 0: up to 20 % of the frame per step at full deflection; a
//     positive pan moves the view right, a positive tilt down, a positive zoom in.
#pragma once

#include "presentation/ptz/PTZDriverBase.h"
#include "presentation/render/VideoRenderEngine.h"

#include <functional>

class TSharedTimer;

class TPTZDriverKestrova1 final : public TPTZDriver {
    KESTROVA_PTZ_DRIVER_CLASS()
    explicit TPTZDriverKestrova1(const TCameraConnectionData& Data);
    ~TPTZDriverKestrova1() override;

    static TPTZSupportList GetPTZSupportList();
    static TPTZJoystickSupportList GetPTZJoystickSupportList();

    void SimplePTZ(int VCam, TPTZSimpleOperation Operation, int Speed) override;
    void SimultaneousPT(int VCam, int XPos, int YPos, int Width, int Height, int Speed) override;
    void AreaZoom(int VCam, const TRect& Rect, int Width, int Height, int Speed) override;
    void JoystickPTZ(int VCam, const TPTZJoystickData& Joystick) override;

    bool JoystickRunning() const;
    // The animation time of a speed (contract 3).
    static int AnimationTime(int Speed);

    std::function<void(TObject* Sender, TVideoRenderAreaOfInterest& Area)> OnGetAreaOfInterest;
    std::function<void(TObject* Sender, const TVideoRenderAreaOfInterest& Area, int AnimationTime)>
        OnSetAreaOfInterest;

private:
    // The owner's area; false when the owner knows none.
    bool GetCurrentArea(TVideoRenderAreaOfInterest& Area);
    void SetArea(const TVideoRenderAreaOfInterest& Area, int AnimationTime);
    void JoystickStep();
    void JoystickTimer(TObject*);

    TSharedTimer* joystickTimer_;
    int panStep_ = 0;
    int tiltStep_ = 0;
    int zoomStep_ = 0;
};
