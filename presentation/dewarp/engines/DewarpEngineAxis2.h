// The dewarp engine of second-generation Axis fisheye cameras: five views, one position moved in
// degrees by simple and joystick digital PTZ, the library answering a picture of its own at the
// scale of "DewarpMode" that is stretched back to the frame.
//
// Contract:
//  1. Threads and lock as every engine (DewarpEngine.h).
//  2. The wrapper takes the library's entry points when it is made (`Axis2Library`); a table with
//     a gap, or a library that cannot dewarp, counts as no library: `Dewarp` answers False with the
//     "library not initialised" message and leaves the frame as it came.
#pragma once

#include "presentation/dewarp/engines/DewarpEngineCommon.h"
#include "presentation/dewarp/fisheye/AxisLibrary.h"

enum T360DewarpAxisTiltOrientation { toAxis2Undef, toAxis2Wall, toAxis2Ceiling, toAxis2Desk };
enum T360DewarpingAxisViewType { vtSingle, vtQuad, vtPanoramaSingle, vtPanoramaDouble, vtSingleOverview };

// "CameraPosition": the library's tilt orientation - 1; "DewarpMode": output scale, 0 half, 2
// quarter, any other full size.
class T360DewarpEngineConfigAxis2 final : public T360DewarpPositionModeConfig {
public:
    T360DewarpEngineConfigAxis2() : T360DewarpPositionModeConfig(true, 0) {}
};

const TAxis2EntryPoints*& Axis2Library();

class T360DewarpInterfaceAxis2 final : public T360DewarpInterface {
public:
    explicit T360DewarpInterfaceAxis2(const TAxis2EntryPoints* Library);
    ~T360DewarpInterfaceAxis2() override;
    T360DewarpInterfaceAxis2(const T360DewarpInterfaceAxis2&) = delete;
    T360DewarpInterfaceAxis2& operator=(const T360DewarpInterfaceAxis2&) = delete;

    bool IsInitialized() const override { return handle_ != 0; }
    bool CheckDewarpCapabilities() const;
    void SetDewarpMode(int Value) { dewarpMode_ = Value; }
    void SetAbsolutePosition(double Pan, double Tilt, double FieldOfView);
    void SetRelativePosition(double Pan, double Tilt, double FieldOfView);
    void GetPTZPosition(double& Pan, double& Tilt, double& FieldOfView) const;
    void SetTiltOrientation(int Value);
    int GetTiltOrientation() const;
    void SetViewType(int Value);
    int GetViewType() const;
    bool Dewarp(const TFastDIB& Source, TFastDIB& Target);

private:
    const TAxis2EntryPoints* library_ = nullptr;
    TAxisHandle handle_ = 0;
    int dewarpMode_ = 0;
    TFastDIB input_;
};

class T360DewarpEngineAxis2 final
    : public T360VendorDewarpEngine<T360DewarpEngineConfigAxis2, T360DewarpInterfaceAxis2> {
public:
    static const T360DewarpEngineClass Class;

    explicit T360DewarpEngineAxis2(const QByteArray& RawData);

    QString SaveEngineData() override;
    void LoadEngineData(const QString& Data) override;

private:
    bool LibraryInitialized() override {
        return interface_.IsInitialized() && interface_.CheckDewarpCapabilities();
    }
    bool DewarpImage(const TVideoFrame& VideoFrame, const TFastDIB& Source, TFastDIB& Target,
                     int ControlWidth, int ControlHeight) override;
    // Digital PTZ in degrees, the zoom a field of view.
    TDewarpSimpleSteps SimpleSteps() override { return {20, 20, -20, 20, -5}; }
    int MoveTime(int Speed) override { return DewarpMoveDuration(Speed, 50, 200); }
    TDewarpPosition JoystickDrift(const TDewarpJoystick& Joystick) override {
        return DewarpJoystickDrift(Joystick, {0.1, 5, 0.1, 0.5, zaFieldOfView});
    }
    TDewarpPosition ReadPosition() override;
    void ApplyPosition(const TDewarpPosition& Position) override;
    void ApplyStep(const TDewarpPosition& Step) override;
    void ViewChanged(T360DewarpToolbarButton ViewType, int VirtualCamera) override;
};
