// The dewarp engine of Vivotek fisheye cameras: four library instances, one per virtual camera.
// The single view, the aerial view and the two panoramas show the first; the quad view shows all
// four, each in its quarter. Simple, relative, absolute and joystick digital PTZ move the current
// instance in the library's degrees.
//
// Contract:
//  1. Threads and lock as every engine (DewarpEngine.h); the wrapper makes every library call under
//     its own lock as well.
//  2. The wrapper takes the library's entry points when it is made (`Vivotek1Library`). Without a
//     first instance `Dewarp` answers False with the "library not initialised" message, and PTZ
//     reads and sends nothing; a missing entry point is a call that does nothing.
//  3. Each instance renders at the frame's size (a quarter of it in the quad view) divided by the
//     scale of "DewarpMode" (2 for 0, 4 for 2, else 1), stretched back by the nearest pixel. Set-ups
//     and pictures are rebuilt only when the output size or the dewarp type changes. A failed
//     set-up or frame answers False and the frame keeps its pixels.
//  4. Positions restored by `LoadEngineData` wait for the next successful dewarp and are sent then,
//     once.
#pragma once

#include "presentation/dewarp/engines/DewarpEngineCommon.h"
#include "presentation/dewarp/fisheye/Vivotek1Library.h"

#include <array>

class T360DewarpEngineConfigVivotek1 final : public T360DewarpEngineConfig {
public:
    int CameraPosition = 0; // the mount type
    int DewarpMode = 0;     // the output scale
    int Filter = 0;         // the library's filter type
    void Load(const QByteArray& Data) override;
    QByteArray Save() const override;
};

class T360DewarpToolbarVivotek1 final : public T360DewarpToolbar {
public:
    int CameraPosition = 0;
    T360DewarpToolbarButtons GetAvailableButtons() const override;
};

const TVivotek1EntryPoints*& Vivotek1Library();

class T360DewarpInterfaceVivotek1 final : public T360DewarpInterface {
public:
    enum TDewarpType { dtSingle = 0, dtPanorama = 1, dtDoublePanorama = 2, dtAerial = 4, dtQuad = 5 };

    T360DewarpInterfaceVivotek1(const TVivotek1EntryPoints* Library, int DewarpMode);
    ~T360DewarpInterfaceVivotek1() override;
    T360DewarpInterfaceVivotek1(const T360DewarpInterfaceVivotek1&) = delete;
    T360DewarpInterfaceVivotek1& operator=(const T360DewarpInterfaceVivotek1&) = delete;

    bool IsInitialized() const override { return handles_[0] != 0; }

    int MountType() const { return mountType_; }
    void SetMountType(int Value);
    int DewarpType() const { return dewarpType_; }
    void SetDewarpType(int Value);
    int FilterType() const { return filterType_; }
    void SetFilterType(int Value);
    int CurrentInstance() const { return current_; }
    void SetCurrentInstance(int Value);
    // The output divisor of "DewarpMode".
    int Scale() const { return scale_; }

    void GetPosition(int VirtualCamera, float& Pan, float& Tilt, float& Zoom);
    void GetPosition(float& Pan, float& Tilt, float& Zoom) { GetPosition(current_, Pan, Tilt, Zoom); }
    void AbsolutePTZ(float Pan, float Tilt, float Zoom);
    void RelativePTZ(float Pan, float Tilt, float Zoom);

    double GetPanMinValue() const;
    double GetPanMaxValue() const;
    double GetTiltMinValue() const;
    double GetTiltMaxValue() const;
    double GetZoomMinValue() const;
    double GetZoomMaxValue() const;

    // Draw the first instance over `Target`, or the four instances over its quarters; `Target` has
    // the size and depth of `Source`.
    bool Dewarp(const TFastDIB& Source, TFastDIB& Target);
    bool DewarpMultiview(const TFastDIB& Source, TFastDIB& Target);

    const TVivotek1OptionBlock& Block(int Instance) const { return blocks_[std::size_t(Instance)]; }

private:
    bool SyncSetOption(int Instance);
    int SyncOneFrame(int Instance);
    void FillBlock(int Instance, int Width, int Height, int DewarpType);
    void DrawInput(const TFastDIB& Source);

    const TVivotek1EntryPoints* library_ = nullptr;
    TInterlockedExecute lock_;
    std::array<TVivotek1Handle, 4> handles_{};
    std::array<TVivotek1OptionBlock, 4> blocks_{};
    std::array<TFastDIB, 4> outputs_;
    TFastDIB input_;
    int current_ = 0;
    int mountType_ = 0;
    int dewarpType_ = 0;
    int filterType_ = 0;
    int scale_ = 2;
};

class T360DewarpEngineVivotek1 final
    : public T360VendorDewarpEngine<T360DewarpEngineConfigVivotek1, T360DewarpInterfaceVivotek1> {
public:
    static const T360DewarpEngineClass Class;
    // The move's duration for a speed: 250 ms at 1 to 800 ms at 100; 0 outside 1..100.
    static int MoveDuration(int Speed);

    explicit T360DewarpEngineVivotek1(const QByteArray& RawData);
    ~T360DewarpEngineVivotek1() override;

    // The view the frames take (the engine data's toolbar view).
    T360DewarpToolbarButton View() const { return toolbarData_.ViewType; }

    TPTZSupportList GetPTZSupportList() const override;
    QString SaveEngineData() override;
    void LoadEngineData(const QString& Data) override;

private:
    bool DewarpImage(const TVideoFrame& VideoFrame, const TFastDIB& Source, TFastDIB& Target,
                     int ControlWidth, int ControlHeight) override;
    // Digital PTZ in the library's degrees, the zoom a magnification.
    TDewarpSimpleSteps SimpleSteps() override { return {20, 20, -20, 20, 1}; }
    int MoveTime(int Speed) override { return MoveDuration(Speed); }
    TDewarpPosition JoystickDrift(const TDewarpJoystick& Joystick) override {
        return DewarpJoystickDrift(Joystick, {1, 2, 0.01, 0.05, zaMagnification});
    }
    std::optional<TDewarpAxisRanges> AxisRanges() override { return DewarpRangesOf(interface_); }
    TDewarpPosition ReadPosition() override;
    void ApplyPosition(const TDewarpPosition& Position) override;
    void ApplyStep(const TDewarpPosition& Step) override;
    void ViewChanged(T360DewarpToolbarButton ViewType, int VirtualCamera) override;

    T360DewarpToolbarData toolbarData_;
    std::array<TDewarpPosition, 4> positions_{};
    bool positionsPending_ = false;
};
