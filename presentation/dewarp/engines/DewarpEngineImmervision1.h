// The dewarp engine of panomorph lenses: a single view, four views in the quarters of the frame
// (virtual cameras 1 to 4) and a panorama, drawn by the library at the frame's size divided by
// the scale of "DewarpMode" and stretched back over the frame. Simple, relative, absolute, joystick
// and click-to-centre digital PTZ and zooming into a dragged area move the current view in the
// library's degrees.
//
// Contract:
//  1. Threads and lock as every engine (DewarpEngine.h); the wrapper makes every library call under
//     its own lock as well.
//  2. The wrapper takes the library's entry points when it is made (`Immervision1Library`).
//     Without a handle `Dewarp` answers False with the "library not initialised" message and PTZ
//     reads and sends nothing; a missing entry point is a call that does nothing (a missing
//     "Update" or "SetVideoParams" fails the frame).
//  3. The library's pictures are prepared again only when the frame's width or height changes or
//     the last preparation failed; a failed preparation or update answers False, the frame keeps
//     its pixels and ErrorMessage says why (the library's own text for codes without one of ours).
//  4. Moves clamp their targets to the axis ranges of the camera position. A point or area the
//     library cannot place starts nothing.
//  5. Positions restored by `LoadEngineData` wait for the next successful dewarp and are sent then,
//     once.
#pragma once

#include "presentation/dewarp/engines/DewarpEngineCommon.h"
#include "presentation/dewarp/fisheye/Immervision1Library.h"

#include <QRect>

#include <vector>

enum TIMVFilter { ifFilterNone, ifFilterBilinear, ifFilterBilinearOnStop };
enum TIMVProjection { ipLinear, ipScenic };
enum TIMVDewarpMode { dmNormal, dmHighQuality, dmHighPerformance };

class T360DewarpEngineConfigImmervision1 final : public T360DewarpEngineConfig {
public:
    QString LensType;       // the lens identifier handed to the library
    int CameraPosition = 1; // 0 wall, 1 ceiling, 2 desk
    int Filter = ifFilterNone;
    int Projection = ipLinear;
    int DewarpMode = dmNormal;
    void Load(const QByteArray& Data) override;
    QByteArray Save() const override;
};

class T360DewarpToolbarImmervision1 final : public T360DewarpToolbar {
public:
    T360DewarpToolbarButtons GetAvailableButtons() const override;
};

const TImmervision1EntryPoints*& Immervision1Library();

// The axis ranges of a camera position, in degrees.
struct TImmervision1Ranges {
    float PanMin, PanMax, TiltMin, TiltMax, ZoomMin, ZoomMax;
};
TImmervision1Ranges Immervision1Ranges(int CameraPosition);

class T360DewarpInterfaceImmervision1 final : public T360DewarpInterface {
public:
    explicit T360DewarpInterfaceImmervision1(const TImmervision1EntryPoints* Library);
    ~T360DewarpInterfaceImmervision1() override;
    T360DewarpInterfaceImmervision1(const T360DewarpInterfaceImmervision1&) = delete;
    T360DewarpInterfaceImmervision1& operator=(const T360DewarpInterfaceImmervision1&) = delete;

    bool IsInitialized() const override { return handle_ != 0; }

    void SetLens(const QString& Lens);
    const QString& Lens() const { return lens_; }
    int CameraPosition() const { return cameraPosition_; }
    void SetCameraPosition(int Value);
    int ViewType() const { return viewType_; }
    void SetViewType(int Value);
    int ViewIndex() const { return viewIndex_; }
    void SetViewIndex(int Value) { viewIndex_ = Value; }
    int Filter() const { return filter_; }
    void SetFilter(int Value);
    int Projection() const { return projection_; }
    void SetProjection(int Value);
    // Stored only; read when the pictures are prepared.
    void StoreProjection(int Value) { projection_ = Value; }
    int DewarpMode() const { return dewarpMode_; }
    void SetDewarpMode(int Value) { dewarpMode_ = Value; }
    // The output divisor of the dewarp mode: 2 normal, 4 high performance, 1 otherwise.
    int Scale() const;

    // The number of views of a view type: 1 for the single view and the panorama, 4 for the quad.
    static int ViewCount(int ViewType);

    void GetPosition(int ViewIndex, float& Pan, float& Tilt, float& Zoom);
    void GetPosition(float& Pan, float& Tilt, float& Zoom) { GetPosition(viewIndex_, Pan, Tilt, Zoom); }
    void AbsolutePTZ(int ViewIndex, float Pan, float Tilt, float Zoom);
    void AbsolutePTZ(float Pan, float Tilt, float Zoom) { AbsolutePTZ(viewIndex_, Pan, Tilt, Zoom); }
    void RelativePTZ(float Pan, float Tilt, float Zoom);
    // The position shown at frame pixel (X, Y); Zoom is left as it was. False when the library
    // cannot place it.
    bool SimultaneousPT(int X, int Y, float& Pan, float& Tilt, float& Zoom);
    // The position that shows the frame rectangle `Rect` across the view. False when the library
    // cannot place it.
    bool AreaZoom(const QRect& Rect, float& Pan, float& Tilt, float& Zoom);
    QString GetErrorString(int ErrorCode);

    // Prepares the library's pictures for frames like `Image`; the library's result code.
    int AdjustBuffers(const TFastDIB& Image);
    // Draws the view of `Source` over `Target` (of the source's size and depth).
    bool Dewarp(const TFastDIB& Source, TFastDIB& Target, int& ErrorCode);

    const TIMVBlock& InputBlock() const { return input_; }
    const TIMVBlock& OutputBlock() const { return output_; }

private:
    void InitializeCameraPosition();
    void CopyInput(const TFastDIB& Image);

    const TImmervision1EntryPoints* library_ = nullptr;
    TIMVHandle handle_ = 0;
    TInterlockedExecute lock_;
    TIMVBlock input_, output_;
    std::vector<std::uint8_t> inputBuffer_;
    TFastDIB outputBitmap_;
    int viewType_ = 0;
    int cameraPosition_ = 0;
    QString lens_;
    int viewIndex_ = 1;
    int filter_ = 0;
    int projection_ = 0;
    int dewarpMode_ = 0;
    bool buffersReady_ = false;
};

class T360DewarpEngineImmervision1 final
    : public T360VendorDewarpEngine<T360DewarpEngineConfigImmervision1, T360DewarpInterfaceImmervision1> {
public:
    static const T360DewarpEngineClass Class;
    // The move's duration for a speed: 250 ms at 1 to 800 ms at 100; 0 outside 1..100.
    static int MoveDuration(int Speed);

    explicit T360DewarpEngineImmervision1(const QByteArray& RawData);
    ~T360DewarpEngineImmervision1() override;

    TPTZSupportList GetPTZSupportList() const override;
    QString SaveEngineData() override;
    void LoadEngineData(const QString& Data) override;
    void SimultaneousPT(int XPos, int YPos, int Width, int Height, int Speed) override;
    void AreaZoom(const QRect& Rect, int Width, int Height, int Speed) override;

private:
    struct TPendingPosition {
        int ViewIndex;
        float Pan, Tilt, Zoom;
    };

    bool DewarpImage(const TVideoFrame& VideoFrame, const TFastDIB& Source, TFastDIB& Target,
                     int ControlWidth, int ControlHeight) override;
    // Digital PTZ in the library's degrees, the zoom a field of view (tele narrows it).
    TDewarpSimpleSteps SimpleSteps() override { return {10, 10, -10, 10, -10}; }
    int MoveTime(int Speed) override { return MoveDuration(Speed); }
    // Starts a move of the axes whose request is not 0 (to the request, or by it when Relative),
    // each clamped to its range.
    void StartMove(const TDewarpPosition& Request, bool Relative, int Speed) override;
    TDewarpPosition JoystickDrift(const TDewarpJoystick& Joystick) override {
        return DewarpJoystickDrift(Joystick, {0.1, 1.0, 0.1, 1.0, zaFieldOfView});
    }
    std::optional<TDewarpAxisRanges> AxisRanges() override;
    TDewarpPosition ReadPosition() override;
    void ApplyPosition(const TDewarpPosition& Position) override;
    void ApplyStep(const TDewarpPosition& Step) override;
    void ViewChanged(T360DewarpToolbarButton ViewType, int VirtualCamera) override;
    // A control point scaled to the last frame's size.
    QPoint FramePoint(int X, int Y, int Width, int Height) const;

    int frameWidth_ = 0;  // under the lock
    int frameHeight_ = 0; // under the lock
    std::vector<TPendingPosition> pending_;
};
