// The dewarp engine of GrandEye fisheye cameras: four library views, all shown by the quad view
// and the first by every other view, moved in degrees by simple and joystick digital PTZ.
//
// Contract:
//  1. Threads and lock as every engine (DewarpEngine.h).
//  2. The instance wrapper takes the library's entry points when it is made (`GrandEye1Library`);
//     a table with a gap counts as no library: no instance, no views, `Dewarp` answers False with
//     the "library not initialised" message, PTZ and view changes reach nothing and the engine
//     data text is empty.
//  3. A move sets its target at once and holds it there until its duration is over.
#pragma once

#include "presentation/dewarp/engines/DewarpEngineCommon.h"
#include "presentation/dewarp/fisheye/GrandEye1Library.h"

#include <memory>
#include <vector>

enum TGrandEyeRenderQuality { rqFast, rqMedium, rqSlow };

// "CameraPosition": the wall angle; "DewarpMode": the render quality.
class T360DewarpEngineConfigGrandEye1 final : public T360DewarpPositionModeConfig {
public:
    T360DewarpEngineConfigGrandEye1() : T360DewarpPositionModeConfig(true, rqMedium) {}
};

const TGrandEye1EntryPoints*& GrandEye1Library();

class T360DewarpInterfaceGrandEyeView1 {
public:
    T360DewarpInterfaceGrandEyeView1(const TGrandEye1EntryPoints& Library, TGrandEyeView Handle, int Quality)
        : library_(Library), handle_(Handle), quality_(Quality) {}

    TGrandEyeView Handle() const { return handle_; }
    void SetViewType(int ViewType) { library_.ViewSetViewType(handle_, ViewType); }
    void SetAbsolutePosition(float Pan, float Tilt, float Zoom) {
        library_.ViewAbsolutePTZ(handle_, Pan, Tilt, Zoom);
    }
    void SetRelativePosition(float Pan, float Tilt, float Zoom) {
        library_.ViewRelativePTZ(handle_, Pan, Tilt, Zoom);
    }
    void GetPTZPosition(float& Pan, float& Tilt, float& Zoom) const {
        library_.ViewGetPTZ(handle_, &Pan, &Tilt, &Zoom);
    }
    // Renders the view of `Image` and copies it into `OutputImage` (of the frame's size): the whole
    // of it, or the virtual camera's quarter in the quad view.
    bool Dewarp(const TFastDIB& Image, TFastDIB& OutputImage, bool IsQuadView, int VirtualCamera);

    float Pan = 0, Tilt = 0, Zoom = 0; // the remembered position

private:
    const TGrandEye1EntryPoints& library_;
    TGrandEyeView handle_;
    int quality_;
    TFastDIB bitmap_;
    TFastDIB input_; // a top-down copy of a bottom-up frame
};

class T360DewarpInterfaceGrandEyeAPI1 final : public T360DewarpInterface {
public:
    explicit T360DewarpInterfaceGrandEyeAPI1(const TGrandEye1EntryPoints* Library);
    ~T360DewarpInterfaceGrandEyeAPI1() override;
    T360DewarpInterfaceGrandEyeAPI1(const T360DewarpInterfaceGrandEyeAPI1&) = delete;
    T360DewarpInterfaceGrandEyeAPI1& operator=(const T360DewarpInterfaceGrandEyeAPI1&) = delete;

    bool IsInitialized() const override { return instance_ != 0; }
    T360DewarpInterfaceGrandEyeView1* AddView(int Quality);
    void SetWallAngle(int Value);
    void SetQuality(int Value);
    int WallAngle() const { return wallAngle_; }
    int ViewCount() const { return int(views_.size()); }
    T360DewarpInterfaceGrandEyeView1* View(int Index) const {
        return Index >= 0 && Index < ViewCount() ? views_[std::size_t(Index)].get() : nullptr;
    }

private:
    const TGrandEye1EntryPoints* library_ = nullptr;
    TGrandEyeInstance instance_ = 0;
    std::vector<std::unique_ptr<T360DewarpInterfaceGrandEyeView1>> views_;
    int wallAngle_ = 0;
};

class T360DewarpEngineGrandEyeV1 final
    : public T360VendorDewarpEngine<T360DewarpEngineConfigGrandEye1, T360DewarpInterfaceGrandEyeAPI1> {
public:
    static const T360DewarpEngineClass Class;

    explicit T360DewarpEngineGrandEyeV1(const QByteArray& RawData);

    int VirtualCamera() const { return virtualCamera_; }

    TPTZSupportList GetPTZSupportList() const override { return {psSimplePTZ, psJoystickPTZ}; }
    QString SaveEngineData() override;
    void LoadEngineData(const QString& Data) override;

private:
    bool DewarpImage(const TVideoFrame& VideoFrame, const TFastDIB& Source, TFastDIB& Target,
                     int ControlWidth, int ControlHeight) override;
    // Digital PTZ in degrees, the zoom a field of view.
    TDewarpSimpleSteps SimpleSteps() override { return {10, 10, -10, 10, -10}; }
    int MoveTime(int Speed) override { return DewarpMoveDuration(Speed, 250, 800); }
    // Only the simple PTZ moves the view, by a change: the target, each axis clamped to its range
    // (pan 0..360, tilt 0..180, zoom 20..170), is set at once and the view remembers it.
    void StartMove(const TDewarpPosition& Request, bool Relative, int Speed) override;
    // Every step against the stick's position; pan mirrored on a negative wall angle in the single
    // and the quad view.
    TDewarpPosition JoystickDrift(const TDewarpJoystick& Joystick) override;
    // A move starts from its own target: every step sets the target.
    TDewarpPosition ReadPosition() override { return target_; }
    void ApplyPosition(const TDewarpPosition& Position) override;
    void ApplyStep(const TDewarpPosition& Step) override;
    void ViewChanged(T360DewarpToolbarButton ViewType, int VirtualCamera) override;
    T360DewarpInterfaceGrandEyeView1* CurrentView() const { return interface_.View(virtualCamera_); }

    TDewarpPosition target_;
    int virtualCamera_ = 0;
    bool quad_ = false;
    bool single_ = true;
};
