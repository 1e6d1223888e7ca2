// The dewarp engine of Samsung fisheye cameras: seven library views with up to four sub-views,
// drawn at a size the frame width picks and stretched back over the frame, moved by simple,
// relative, absolute and joystick digital PTZ in the library's units (pan and tilt 0..1, zoom
// 1..10) on the current sub-view.
//
// Contract:
//  1. Threads and lock as every engine (DewarpEngine.h): every library call runs under the
//     engine's lock.
//  2. The wrapper takes the library's entry points when it is made (`Samsung1Library`). Without a
//     handle `Dewarp` answers False with the "library not initialised" message, PTZ reads zeros and
//     sends nothing; a missing entry point is a call that does nothing.
//  3. A failed set-up or update answers False and the frame keeps its pixels; the set-up runs again
//     only after a view change or with a frame of another size.
//  4. Positions are kept inside the ranges: pan wraps at the ends on a ceiling or ground mount
//     (below 0 becomes 1, above 1 becomes 0) and is clamped on a wall; tilt 0..1, zoom 1..10.
#pragma once

#include "presentation/dewarp/engines/DewarpEngineCommon.h"
#include "presentation/dewarp/fisheye/Samsung1Library.h"

#include <QSize>

enum TSamsungDewarpPosition { dpCeiling, dpGround, dpWall };
enum TSamsungDewarpView {
    dvOverview,
    dvSinglePanorama,
    dvDoublePanorama,
    dvQuad,
    dvSingleRectangle,
    dvOverview3Rectangle,
    dvSinglePanorama2Rectangle
};

class T360DewarpEngineConfigSamsung1 final : public T360DewarpEngineConfig {
public:
    int CameraPosition = dpCeiling;
    int DewarpMode = 1; // the library's view quality
    void Load(const QByteArray& Data) override;
    QByteArray Save() const override;
};

class T360DewarpToolbarSamsung1 final : public T360DewarpToolbar {
public:
    int CameraPosition = dpCeiling;
    T360DewarpToolbarButtons GetAvailableButtons() const override;
};

// The size a view is drawn at for a frame: the row of the frame width, or of the largest listed
// width below it (the narrowest row for narrower frames).
QSize Samsung1OutputSize(int FrameWidth, int FrameHeight, int View);
// The size views are drawn at whatever the frame: empty (so `Samsung1OutputSize` decides) unless a test
// that needs no picture that large sets a smaller one before it dewarps.
QSize& Samsung1ViewSize();
// The number of sub-views of a view.
int Samsung1SubViewCount(int View);

const TSamsung1EntryPoints*& Samsung1Library();

class T360DewarpInterfaceSamsung1 final : public T360DewarpInterface {
public:
    explicit T360DewarpInterfaceSamsung1(const TSamsung1EntryPoints* Library);
    ~T360DewarpInterfaceSamsung1() override;
    T360DewarpInterfaceSamsung1(const T360DewarpInterfaceSamsung1&) = delete;
    T360DewarpInterfaceSamsung1& operator=(const T360DewarpInterfaceSamsung1&) = delete;

    bool IsInitialized() const override { return handle_ != 0; }

    int CameraPosition() const { return cameraPosition_; }
    void SetCameraPosition(int Value);
    int ViewQuality() const { return viewQuality_; }
    void SetViewQuality(int Value);
    int View() const { return view_; }
    void SetView(int Value);
    int SubView() const { return subView_; }
    void SetSubView(int Value) { subView_ = Value; }

    void GetPTZPosition(int ViewIndex, double& Pan, double& Tilt, double& Zoom);
    void GetPTZPosition(double& Pan, double& Tilt, double& Zoom) {
        GetPTZPosition(subView_, Pan, Tilt, Zoom);
    }
    void AbsolutePTZ(int ViewIndex, double Pan, double Tilt, double Zoom);
    void AbsolutePTZ(double Pan, double Tilt, double Zoom) { AbsolutePTZ(subView_, Pan, Tilt, Zoom); }
    void RelativePTZ(double Pan, double Tilt, double Zoom);

    static double GetPanMinValue() { return 0; }
    static double GetPanMaxValue() { return 1; }
    static double GetTiltMinValue() { return 0; }
    static double GetTiltMaxValue() { return 1; }
    static double GetZoomMinValue() { return 1; }
    static double GetZoomMaxValue() { return 10; }

    // Draws the view of `Source` into `Target` (of the source's size and depth).
    bool Dewarp(const TFastDIB& Source, TFastDIB& Target);

private:
    const TSamsung1EntryPoints* library_ = nullptr;
    TSamsung1Handle handle_ = 0;
    TFastDIB input_;
    TFastDIB output_;
    TSamsung1PictureParams inputParams_;
    TSamsung1PictureParams outputParams_;
    int subView_ = 0;
    int cameraPosition_ = 0;
    int view_ = 0;
    int viewQuality_ = 0;
    bool reinitialize_ = true;
};

class T360DewarpEngineSamsung1 final
    : public T360VendorDewarpEngine<T360DewarpEngineConfigSamsung1, T360DewarpInterfaceSamsung1> {
public:
    static const T360DewarpEngineClass Class;

    explicit T360DewarpEngineSamsung1(const QByteArray& RawData);

    QString SaveEngineData() override;
    void LoadEngineData(const QString& Data) override;

private:
    bool DewarpImage(const TVideoFrame& VideoFrame, const TFastDIB& Source, TFastDIB& Target,
                     int ControlWidth, int ControlHeight) override;
    // Digital PTZ in the library's units, the zoom a magnification.
    TDewarpSimpleSteps SimpleSteps() override { return {0.1, 0.1, -0.1, 0.1, 0.1}; }
    int MoveTime(int Speed) override { return DewarpMoveDuration(Speed, 250, 800); }
    TDewarpPosition JoystickDrift(const TDewarpJoystick& Joystick) override {
        return DewarpJoystickDrift(Joystick, {0.001, 0.02, 0.01, 0.05, zaMagnification});
    }
    std::optional<TDewarpAxisRanges> AxisRanges() override { return DewarpRangesOf(interface_); }
    // Pan and tilt run 0..1: a request rounded to a whole unit would be none or a whole range.
    TDewarpRequestUnits RequestUnits() override { return ruFractional; }
    TDewarpPosition ReadPosition() override;
    void ApplyPosition(const TDewarpPosition& Position) override;
    void ApplyStep(const TDewarpPosition& Step) override;
    void ViewChanged(T360DewarpToolbarButton ViewType, int VirtualCamera) override;
};
