// The dewarp engine of first-generation Axis fisheye cameras: one view moved in degrees by simple
// and joystick digital PTZ, the library dewarping 32-bit pixels in place.
//
// Contract:
//  1. Threads and lock as every engine (DewarpEngine.h).
//  2. The wrapper takes the library's entry points when it is made (`Axis1Library`); a table with
//     a gap counts as no library: no instance, `Dewarp` answers False with the "library not
//     initialised" message, PTZ reaches nothing.
//  3. A position restored from engine data is set at once and again after the next dewarp.
#pragma once

#include "presentation/dewarp/engines/DewarpEngineCommon.h"
#include "presentation/dewarp/fisheye/AxisLibrary.h"

enum TDewarpAxisTiltOrientation { toAxis1Ceiling, toAxis1Wall, toAxis1Desk, toAxis1Undef };

// "CameraPosition": the library's tilt orientation.
class T360DewarpEngineConfigAxis1 final : public T360DewarpPositionModeConfig {
public:
    T360DewarpEngineConfigAxis1() : T360DewarpPositionModeConfig(false, 0) {}
};

const TAxis1EntryPoints*& Axis1Library();

class T360DewarpInterfaceAxis1 final : public T360DewarpInterface {
public:
    explicit T360DewarpInterfaceAxis1(const TAxis1EntryPoints* Library);
    ~T360DewarpInterfaceAxis1() override;
    T360DewarpInterfaceAxis1(const T360DewarpInterfaceAxis1&) = delete;
    T360DewarpInterfaceAxis1& operator=(const T360DewarpInterfaceAxis1&) = delete;

    bool IsInitialized() const override { return handle_ != 0; }
    void SetAbsolutePosition(float Pan, float Tilt, float FieldOfView);
    void SetRelativePosition(float Pan, float Tilt, float FieldOfView);
    // Leaves the values as they are without library.
    void GetPTZPosition(float& Pan, float& Tilt, float& FieldOfView) const;
    void SetLensProfile(const float (&Profile)[3]);
    void SetTiltOrientation(int Value);
    int GetTiltOrientation() const;
    // Dewarps a 32-bit copy of `Source` in place and gives it back into `Target` (the source's size
    // and depth).
    bool Dewarp(const TFastDIB& Source, TFastDIB& Target);

private:
    const TAxis1EntryPoints* library_ = nullptr;
    TAxisHandle handle_ = 0;
    TFastDIB work_;
};

class T360DewarpEngineAxis1 final
    : public T360VendorDewarpEngine<T360DewarpEngineConfigAxis1, T360DewarpInterfaceAxis1> {
public:
    static const T360DewarpEngineClass Class;
    // The ticks of one simple command's move.
    static constexpr int PressTicks = 20;

    explicit T360DewarpEngineAxis1(const QByteArray& RawData);

    QString SaveEngineData() override;
    void LoadEngineData(const QString& Data) override;

private:
    bool DewarpImage(const TVideoFrame& VideoFrame, const TFastDIB& Source, TFastDIB& Target,
                     int ControlWidth, int ControlHeight) override;
    // Digital PTZ in degrees, the zoom a field of view.
    TDewarpSimpleSteps SimpleSteps() override { return {0.5, 0.5, -0.5, 0.5, 0.5}; }
    // One step of the library's is too small to see: a simple command takes its step `PressTicks`
    // times, at once and then at every tick of the shared move, whatever the speed (the library's
    // own move times, 2 ms at most, all ended within the first tick).
    void StartMove(const TDewarpPosition& Request, bool Relative, int Speed) override;
    TDewarpPosition JoystickDrift(const TDewarpJoystick& Joystick) override {
        return DewarpJoystickDrift(Joystick, {0.1, 2.5, 0.1, 0.5, zaFieldOfView});
    }
    TDewarpPosition ReadPosition() override;
    void ApplyPosition(const TDewarpPosition& Position) override;
    void ApplyStep(const TDewarpPosition& Step) override;

    TDewarpPosition pending_; // a restored position, set again after the next dewarp
    int pendingOrientation_ = 0;
};
