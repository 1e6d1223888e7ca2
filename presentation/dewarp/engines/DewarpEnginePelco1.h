// The dewarp engine of Pelco fisheye cameras: a single view and a panorama drawn at the size of
// the video control, the lens information taken from the frames' own metadata, moved by simple
// and joystick digital PTZ in the library's units (pan and tilt -1..1, zoom 0..1).
//
// Contract:
//  1. Threads and lock as every engine (DewarpEngine.h): every library call runs under the
//     engine's lock.
//  2. Lens data that is a parameter blob without an integer "DewarpMode" makes no engine (the
//     factory answers nullptr); bytes that are no blob leave it 0.
//  3. The dewarp-information text of a frame's metadata reaches the library only when it differs
//     from the last one sent; frames without one keep it.
//  4. With dewarping off `Dewarp` answers False and keeps its message. Without the library it
//     answers False with the "library not initialised" message and PTZ only changes the position
//     the engine remembers. A failed dewarp keeps the frame as it came.
//  5. The frame leaves with the control's size at 24 bits a pixel.
#pragma once

#include "presentation/dewarp/engines/DewarpEngineCommon.h"
#include "presentation/dewarp/fisheye/Pelco1Library.h"

class T360DewarpEngineConfigPelco1 final : public T360DewarpEngineConfig {
public:
    int DewarpMode = 0; // the library's optimised mode
    // Raises EParamNotFound or EInvalidParamType when a blob lacks an integer "DewarpMode".
    void Load(const QByteArray& Data) override;
    QByteArray Save() const override;
};

class T360DewarpToolbarPelco1 final : public T360DewarpToolbar {
public:
    T360DewarpToolbarButtons GetAvailableButtons() const override { return {ibSingle, ibHalfPanorama}; }
};

const TPelco1EntryPoints*& Pelco1Library();

class T360DewarpPelcoInterface final : public T360DewarpInterface {
public:
    explicit T360DewarpPelcoInterface(const TPelco1EntryPoints* Library);
    ~T360DewarpPelcoInterface() override;
    T360DewarpPelcoInterface(const T360DewarpPelcoInterface&) = delete;
    T360DewarpPelcoInterface& operator=(const T360DewarpPelcoInterface&) = delete;

    bool IsInitialized() const override { return handle_ != 0; }

    void SetDewarpInfo(const QString& Text);
    void SetOptimizedMode(int Mode);
    int ViewType() const { return viewType_; }
    void SetViewType(int Value);

    void GetPTZPosition(float& Pan, float& Tilt, float& Zoom);
    // Sends a position, zoom kept inside 0..1.
    void PTZ(float Pan, float Tilt, float Zoom);
    void RelativePTZ(double Pan, double Tilt, double Zoom);

    // Draws the view of `Source` at the control's size into `Target`, at 24 bits a pixel.
    bool Dewarp(const TFastDIB& Source, TFastDIB& Target, int ControlWidth, int ControlHeight);

private:
    const TPelco1EntryPoints* library_ = nullptr;
    TPelco1Handle handle_ = 0;
    int viewType_ = 0;
    float pan_ = 0, tilt_ = 0, zoom_ = 0;
    QString dewarpInfo_;
    TFastDIB input_;
    TFastDIB output_;
};

class T360DewarpEnginePelco1 final
    : public T360VendorDewarpEngine<T360DewarpEngineConfigPelco1, T360DewarpPelcoInterface> {
public:
    static const T360DewarpEngineClass Class;

    explicit T360DewarpEnginePelco1(const QByteArray& RawData);
    ~T360DewarpEnginePelco1() override;

    TPTZSupportList GetPTZSupportList() const override { return {psSimplePTZ, psRelativePTZ, psJoystickPTZ}; }
    QString SaveEngineData() override;
    void LoadEngineData(const QString& Data) override;

private:
    void FrameArrived(const TVideoFrame& VideoFrame) override;
    bool DewarpImage(const TVideoFrame& VideoFrame, const TFastDIB& Source, TFastDIB& Target,
                     int ControlWidth, int ControlHeight) override;
    // Digital PTZ in the library's units, the zoom a magnification.
    TDewarpSimpleSteps SimpleSteps() override { return {0.1, 0.1, -0.1, 0.1, 0.1}; }
    int MoveTime(int Speed) override { return DewarpMoveDuration(Speed, 100, 700); }
    TDewarpPosition JoystickDrift(const TDewarpJoystick& Joystick) override {
        return DewarpJoystickDrift(Joystick, {0.01, 0.03, 0.005, 0.02, zaMagnification});
    }
    TDewarpPosition ReadPosition() override;
    void ApplyPosition(const TDewarpPosition& Position) override;
    void ApplyStep(const TDewarpPosition& Step) override;
    void ViewChanged(T360DewarpToolbarButton ViewType, int VirtualCamera) override;

    TDewarpPosition position_;
    bool positionPending_ = false;
};
