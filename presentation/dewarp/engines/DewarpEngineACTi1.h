// The dewarp engine of ACTi fisheye cameras: up to four virtual cameras (the quarters of the quad
// view, the halves of the double panorama), digital PTZ in the library's own units, animated by the
// shared move and drift.
//
// Contract:
//  1. Threads and lock as every engine (DewarpEngine.h): the wrapper's blocks and positions are
//     written on the main thread and read by `Dewarp` on the render worker, both under the
//     engine's lock.
//  2. The wrapper takes the library's entry points when it is made (`ACTi1Library`); a table
//     with a gap counts as no library: the wrapper is not initialised, `Dewarp` answers False with
//     the "library not initialised" message and PTZ changes nothing.
//  3. A transform that raises leaves the frame as it was (the engine base catches it).
#pragma once

#include "presentation/dewarp/engines/DewarpEngineCommon.h"
#include "presentation/dewarp/fisheye/ACTi1Library.h"

#include <vector>

// "CameraPosition": 0 ceiling, 1 desk, 2 wall; "DewarpMode": output scale, 0 half, 2 quarter, any
// other full size.
class T360DewarpEngineConfigACTi1 final : public T360DewarpPositionModeConfig {
public:
    T360DewarpEngineConfigACTi1() : T360DewarpPositionModeConfig(true, 0) {}
};

// The entry points engines made from now on use: our library's unless a test put others.
const TACTi1EntryPoints*& ACTi1Library();

class T360DewarpInterfaceACTi1 final : public T360DewarpInterface {
public:
    explicit T360DewarpInterfaceACTi1(const TACTi1EntryPoints* Library);
    ~T360DewarpInterfaceACTi1() override;
    T360DewarpInterfaceACTi1(const T360DewarpInterfaceACTi1&) = delete;
    T360DewarpInterfaceACTi1& operator=(const T360DewarpInterfaceACTi1&) = delete;

    bool IsInitialized() const override { return handle_ != 0; }

    // Stores the position and sets its starting mode (0 -> 2, 1 -> 5, 2 -> 0).
    void SetCameraPosition(int Value);
    int CameraPosition() const { return cameraPosition_; }
    void SetDewarpMode(int Value) { dewarpMode_ = Value; }
    int Mode() const { return mode_; }
    void SetMode(int Value) { mode_ = Value; }
    int VirtualCamera() const { return virtualCamera_; }
    void SetVirtualCamera(int Value) { virtualCamera_ = std::clamp(Value, 0, 3); }

    // The stored values of a virtual camera; 0, 0, 0 without library.
    void GetPTZPosition(int VirtualCamera, int& Pan, int& Tilt, int& Zoom) const;
    // Stores the values for the current virtual camera, each clamped to the current mode's range.
    void AbsolutePTZ(int Pan, int Tilt, int Zoom);
    void RelativePTZ(int Pan, int Tilt, int Zoom);
    int GetPanMinValue() const;
    int GetPanMaxValue() const;
    int GetTiltMinValue() const;
    int GetTiltMaxValue() const;
    int GetZoomMinValue() const { return 32; }
    int GetZoomMaxValue() const { return 1024; }

    // Dewarps `Source` into `Target` (of the source's size): works on at most 1920 x 1080 at the
    // scale of "DewarpMode" and stretches the result back.
    bool Dewarp(const TFastDIB& Source, TFastDIB& Target);

private:
    void Prepare(const TFastDIB& Source);
    void SetPositionWords();

    const TACTi1EntryPoints* library_ = nullptr;
    TACTi1Handle handle_ = 0;
    TFastDIB input_; // a top-down copy of a frame stored bottom-up
    TFastDIB output_;
    int mode_ = 0;
    int virtualCamera_ = 0;
    int preparedMode_ = -1;
    int preparedWidth_ = 0, preparedHeight_ = 0, preparedBpp_ = 0; // of the frame (rows)
    int cameraPosition_ = 0;
    int dewarpMode_ = 0;
    TACTi1ImageBlock image_;
    TACTi1ViewBlock views_[5];
    TACTi1WorkBlock work_;
    std::vector<std::uint8_t> buffer1_, buffer2_;
    int pan_[4] = {}, tilt_[4] = {}, zoom_[4] = {128, 128, 128, 128};
};

class T360DewarpEngineACTi1 final
    : public T360VendorDewarpEngine<T360DewarpEngineConfigACTi1, T360DewarpInterfaceACTi1> {
public:
    static const T360DewarpEngineClass Class;

    explicit T360DewarpEngineACTi1(const QByteArray& RawData);
    ~T360DewarpEngineACTi1() override;

    QString SaveEngineData() override;
    void LoadEngineData(const QString& Data) override;

private:
    bool DewarpImage(const TVideoFrame& VideoFrame, const TFastDIB& Source, TFastDIB& Target,
                     int ControlWidth, int ControlHeight) override;
    // Digital PTZ in the library's units: up moves away from the lens axis, except on a desk.
    TDewarpSimpleSteps SimpleSteps() override;
    // A move's duration for a speed: 100 ms at 1 to 500 ms at 100; 0 outside 1..100.
    int MoveTime(int Speed) override { return DewarpMoveDuration(Speed, 100, 500); }
    // Whole steps; tilt follows the camera position.
    TDewarpPosition JoystickDrift(const TDewarpJoystick& Joystick) override;
    std::optional<TDewarpAxisRanges> AxisRanges() override { return DewarpRangesOf(interface_); }
    TDewarpPosition ReadPosition() override;
    void ApplyPosition(const TDewarpPosition& Position) override;
    void ApplyStep(const TDewarpPosition& Step) override;
    void ViewChanged(T360DewarpToolbarButton ViewType, int VirtualCamera) override;
};
