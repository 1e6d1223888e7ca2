// What several built-in dewarp engines share: the engine base of a lens maker's engine with its
// digital PTZ, the configuration of a camera position and a dewarp mode, the change each simple PTZ
// operation asks, a move's duration and the joystick's drift steps.
#pragma once

#include "presentation/dewarp/DewarpEngine.h"

#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// "CameraPosition" and, where the engine has one, "DewarpMode", each with its default.
class T360DewarpPositionModeConfig : public T360DewarpEngineConfig {
public:
    int CameraPosition = 0;
    int DewarpMode = 0;
    void Load(const QByteArray& Data) override;
    QByteArray Save() const override;

protected:
    T360DewarpPositionModeConfig(bool HasDewarpMode, int DefaultDewarpMode)
        : DewarpMode(DefaultDewarpMode), hasDewarpMode_(HasDewarpMode),
          defaultDewarpMode_(DefaultDewarpMode) {}

private:
    bool hasDewarpMode_;
    int defaultDewarpMode_;
};

// The steps of one engine's simple PTZ: across for left and right, Up and Down on the tilt axis
// (UpDiagonal for up-left and up-right), Tele on the zoom axis (Wide is its opposite). Down-left
// and down-right move down and to their own side.
struct TDewarpSimpleSteps {
    double Pan;
    double Up;
    double Down;
    double UpDiagonal;
    double Tele;
};
// The relative change of an operation; none for operations the engines do not carry out.
std::optional<TDewarpPosition> DewarpSimpleChange(TPTZSimpleOperation Operation,
                                                  const TDewarpSimpleSteps& Steps);

// The library view a toolbar view button selects, from the maker's table of button and view; none
// for a button the table does not hold.
struct TDewarpLibraryView {
    T360DewarpToolbarButton Button;
    int View;
};
std::optional<int> DewarpLibraryView(T360DewarpToolbarButton Button,
                                     std::initializer_list<TDewarpLibraryView> Views);

// The ranges of a view's three axes, in the engine's units.
struct TDewarpAxisRanges {
    double PanMin, PanMax, TiltMin, TiltMax, ZoomMin, ZoomMax;
};
// Whether an engine's requests are taken in whole units of its library (rounded, a half to the even
// neighbour) or as they come out of the mapping.
enum TDewarpRequestUnits { ruWhole, ruFractional };

// An absolute request on one axis: Value mapped from -180..180 (zoom from 1..100) onto the axis's
// range; 0 outside the source range, nothing for other operations.
TDewarpPosition DewarpAbsoluteRequest(TPTZAROperation Operation, int Value, const TDewarpAxisRanges& Ranges,
                                      TDewarpRequestUnits Units);
// A relative request on one axis: a change, Value mapped from -360..360 (zoom from -100..100) onto
// the axis's span at the scale of the absolute mapping (either end of the source range is half the
// span), so that a negative value moves as far as its positive opposite, the other way. A positive
// change goes the way the engine's own simple commands turn right, look up and zoom in (`Steps`
// give the signs), whatever way the library's units grow. Nothing outside the source range and for
// other operations.
TDewarpPosition DewarpRelativeRequest(TPTZAROperation Operation, int Value, const TDewarpAxisRanges& Ranges,
                                      const TDewarpSimpleSteps& Steps, TDewarpRequestUnits Units);

// A move's duration in milliseconds: Speed 1..100 mapped onto Fastest..Slowest and rounded (a half
// to the even neighbour); 0 outside 1..100.
int DewarpMoveDuration(int Speed, double Fastest, double Slowest);

// One joystick axis as JoystickPTZ gives it: the scale of its position, its speed bounds (1..100)
// and its position.
struct TDewarpJoystickAxis {
    int Scale, SpeedMin, SpeedMax, Position;
};
struct TDewarpJoystick {
    TDewarpJoystickAxis Pan, Tilt, Zoom;
};

// One joystick axis's step: 0 at position 0, else |Position| mapped from 1..Scale onto the speed
// bounds, themselves mapped from 1..100 onto From..To (not rounded, no sign).
double DewarpJoystickStep(const TDewarpJoystickAxis& Axis, double From, double To);

// What the zoom axis of an engine measures: a field of view narrows as the zoom stick's position
// grows, a magnification grows with it.
enum TDewarpZoomAxis { zaFieldOfView, zaMagnification };
// The bounds of the joystick's steps: From..To on pan and tilt, ZoomFrom..ZoomTo on zoom.
struct TDewarpJoystickSteps {
    double From, To, ZoomFrom, ZoomTo;
    TDewarpZoomAxis ZoomAxis;
};
// The drift most engines make of the joystick: each axis's step (see DewarpJoystickStep), pan
// signed as its position, tilt against it, zoom as `ZoomAxis` says.
TDewarpPosition DewarpJoystickDrift(const TDewarpJoystick& Joystick, const TDewarpJoystickSteps& Steps);

// The ranges a wrapper gives for the current view (GetPanMinValue .. GetZoomMaxValue).
template <class TInterface>
TDewarpAxisRanges DewarpRangesOf(const TInterface& Interface) {
    return {double(Interface.GetPanMinValue()),  double(Interface.GetPanMaxValue()),
            double(Interface.GetTiltMinValue()), double(Interface.GetTiltMaxValue()),
            double(Interface.GetZoomMinValue()), double(Interface.GetZoomMaxValue())};
}

// Makes the factory's class of an engine that is made from the camera's lens data.
template <class TEngine>
constexpr T360DewarpEngineClass DewarpEngineClassOf(const char* Name) {
    return {Name,
            [](const QByteArray& RawData) -> std::unique_ptr<T360DewarpEngine> {
                return std::make_unique<TEngine>(RawData);
            },
            &TEngine::GetEngineFiles};
}

// Makes the factory's class of an engine whose configuration refuses lens data without its required
// values: no engine then, and the camera says that the dewarp library was not found.
template <class TEngine>
std::unique_ptr<T360DewarpEngine> CreateDewarpEngineOfCompleteLens(const QByteArray& RawData) {
    try {
        return std::make_unique<TEngine>(RawData);
    } catch (const EParamNotFound&) {
        return nullptr;
    } catch (const EInvalidParamType&) {
        return nullptr;
    }
}
template <class TEngine>
constexpr T360DewarpEngineClass DewarpEngineClassOfCompleteLens(const char* Name) {
    return {Name, &CreateDewarpEngineOfCompleteLens<TEngine>, &TEngine::GetEngineFiles};
}

// What the engine of every lens maker has alike: its configuration class and library wrapper, the
// class-level answers, the toolbar whose view changes reach `ViewChanged`, and digital PTZ: the
// PTZ operations, carried out by the animated move of the view (made, like its timers, only when
// first used) from what the maker's engine says of its units. The maker's engine keeps what its
// library differs in: how the position is read and set (`ReadPosition`, `ApplyPosition`,
// `ApplyStep`, each run under the engine's lock), its simple PTZ's steps, its move durations, its
// joystick's drift and its axis ranges, its views and its engine data.
template <class TConfig, class TInterface>
class T360VendorDewarpEngine : public T360DewarpEngine {
public:
    static T360DewarpEngineConfigClass GetConfigClass() { return &CreateDewarpConfig<TConfig>; }
    // Our libraries are built into the program: an export copies no file for them.
    static QStringList GetEngineFiles() { return {}; }

    TConfig& Config() const { return *static_cast<TConfig*>(GetConfig()); }
    TInterface& Interface() { return interface_; }
    TDewarpMotion& Motion() { return motion_; }

    // Most makers' engines carry out these; the others say what they carry out.
    TPTZSupportList GetPTZSupportList() const override {
        return {psSimplePTZ, psRelativePTZ, psAbsolutePTZ, psJoystickPTZ};
    }
    TPTZJoystickSupportList GetPTZJoystickSupportList() const override { return {pjPan, pjTilt, pjZoom}; }

    // A relative move by the change DewarpSimpleChange gives for `SimpleSteps`.
    void SimplePTZ(TPTZSimpleOperation Operation, int Speed) override {
        if (const auto change = DewarpSimpleChange(Operation, SimpleSteps()))
            StartMove(*change, true, Speed);
    }
    // With `AxisRanges`: a move by, or to, the request mapped onto them (see MappedRequest);
    // nothing without.
    void RelativePTZ(TPTZAROperation Operation, int Value, int Speed) override {
        if (const auto request = MappedRequest(Operation, Value, true))
            StartMove(*request, true, Speed);
    }
    void AbsolutePTZ(TPTZAROperation Operation, int Value, int Speed) override {
        if (const auto request = MappedRequest(Operation, Value, false))
            StartMove(*request, false, Speed);
    }
    // Drifts by `JoystickDrift`.
    void JoystickPTZ(int PanScale, int PanSpeedMin, int PanSpeedMax, int PanPos, int TiltScale,
                     int TiltSpeedMin, int TiltSpeedMax, int TiltPos, int ZoomScale, int ZoomMin, int ZoomMax,
                     int ZoomPos) override {
        motion_.SetDriftSteps(JoystickDrift({{PanScale, PanSpeedMin, PanSpeedMax, PanPos},
                                             {TiltScale, TiltSpeedMin, TiltSpeedMax, TiltPos},
                                             {ZoomScale, ZoomMin, ZoomMax, ZoomPos}}));
    }

protected:
    // `MakeInterface` makes the wrapper from the configuration, once that is read.
    template <typename TMakeInterface>
    T360VendorDewarpEngine(const QByteArray& RawData, TMakeInterface&& MakeInterface)
        : T360DewarpEngine(GetConfigClass(), RawData), interface_(MakeInterface(Config())),
          motion_(
              [this] {
                  std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
                  return ReadPosition();
              },
              [this](const TDewarpPosition& Position) {
                  std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
                  ApplyPosition(Position);
              },
              [this](const TDewarpPosition& Step) {
                  std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
                  ApplyStep(Step);
              },
              [this] { Changed(); }) {}

    bool LibraryInitialized() override { return interface_.IsInitialized(); }

    // The position of the view the PTZ moves, a move's step to a position and a drift's step by
    // the joystick's steps, in the library's units; nothing without digital PTZ.
    virtual TDewarpPosition ReadPosition() { return {}; }
    virtual void ApplyPosition(const TDewarpPosition& Position) { (void)Position; }
    virtual void ApplyStep(const TDewarpPosition& Step) { (void)Step; }

    // The steps of the simple PTZ; without digital PTZ none (steps of 0 start no move).
    virtual TDewarpSimpleSteps SimpleSteps() { return {}; }
    // A move's duration in milliseconds for a speed 1..100; 0, a jump, unless the engine animates.
    virtual int MoveTime(int Speed) {
        (void)Speed;
        return 0;
    }
    // Starts the move the simple, relative or absolute PTZ asks: by `Request` when Relative, else
    // to it (each axis whose request is 0 keeps its value), in `MoveTime(Speed)`.
    virtual void StartMove(const TDewarpPosition& Request, bool Relative, int Speed) {
        if (Relative)
            motion_.StartRelativeMove(Request, MoveTime(Speed));
        else
            motion_.StartAbsoluteMove(Request, MoveTime(Speed));
    }
    // The drift steps of a joystick request; without digital PTZ none (steps of 0 stop a drift).
    virtual TDewarpPosition JoystickDrift(const TDewarpJoystick& Joystick) {
        (void)Joystick;
        return {};
    }
    // The ranges of the axes of the view the PTZ moves, under the engine's lock; none for an engine
    // without relative and absolute PTZ.
    virtual std::optional<TDewarpAxisRanges> AxisRanges() { return std::nullopt; }

    // Whether the library takes requests in whole units.
    virtual TDewarpRequestUnits RequestUnits() { return ruWhole; }

    // A relative or an absolute request on one axis, mapped onto the ranges `AxisRanges` gives (see
    // DewarpRelativeRequest and DewarpAbsoluteRequest); none without ranges.
    std::optional<TDewarpPosition> MappedRequest(TPTZAROperation Operation, int Value, bool Relative) {
        std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
        const std::optional<TDewarpAxisRanges> ranges = AxisRanges();
        if (!ranges)
            return std::nullopt;
        return Relative ? DewarpRelativeRequest(Operation, Value, *ranges, SimpleSteps(), RequestUnits())
                        : DewarpAbsoluteRequest(Operation, Value, *ranges, RequestUnits());
    }

    // Takes the maker's toolbar, whose view changes call ViewChanged.
    void SetViewToolbar(std::unique_ptr<T360DewarpToolbar> Toolbar) {
        Toolbar->OnViewChange = [this](T360DewarpToolbar*, T360DewarpToolbarButton ViewType,
                                       int VirtualCamera) { ViewChanged(ViewType, VirtualCamera); };
        SetToolbar(std::move(Toolbar));
    }
    virtual void ViewChanged(T360DewarpToolbarButton ViewType, int VirtualCamera) {
        (void)ViewType;
        (void)VirtualCamera;
    }

    TInterface interface_;
    TDewarpMotion motion_;
};
