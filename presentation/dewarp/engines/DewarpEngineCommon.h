// What several built-in dewarp engines share: the configuration of a camera position and a
// dewarp mode, the change each simple PTZ operation asks, and the joystick's drift steps.
#pragma once

#include "presentation/dewarp/DewarpEngine.h"

#include <optional>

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

// The ranges of a view's three axes, in the engine's units.
struct TDewarpAxisRanges {
    double PanMin, PanMax, TiltMin, TiltMax, ZoomMin, ZoomMax;
};
// A relative or absolute request on one axis: Value mapped from FromMin..FromMax (zoom from
// ZoomFromMin..ZoomFromMax) onto the axis's range and rounded; 0 outside the source range, nothing
// for other operations.
TDewarpPosition DewarpMappedRequest(TPTZAROperation Operation, int Value, int FromMin, int FromMax,
                                    int ZoomFromMin, int ZoomFromMax, const TDewarpAxisRanges& Ranges);

// A move's duration in milliseconds: Speed 1..100 mapped onto Fastest..Slowest and rounded; 0
// outside 1..100.
int DewarpMoveDuration(int Speed, int Fastest, int Slowest);

// One joystick axis's step: 0 at position 0, else |Position| mapped from 1..Scale onto the speed
// bounds, themselves mapped from 1..100 onto From..To (not rounded, no sign).
double DewarpJoystickStep(int Position, int Scale, int SpeedMin, int SpeedMax, double From, double To);
