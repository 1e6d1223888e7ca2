/*
 * Holds the arithmetic the dewarp engines share: reading and writing the lens configuration, and
 * turning PTZ commands into pan, tilt and zoom values. Apart from the configuration nothing here
 * keeps state. The engine base passes simple, relative and absolute commands through these
 * functions and hands the result to its animated move. An axis a command does not concern stays 0,
 * and so does one whose input lies outside its source range.
 */
#include "presentation/dewarp/engines/DewarpEngineCommon.h"

#include "foundation/util/GeneralFunctions.h"
#include "platform/base/Rounding.h"

#include <cstdlib>

void T360DewarpPositionModeConfig::Load(const QByteArray& Data) {
    // Both fields are reset before the read, so unreadable data leaves the defaults and not the
    // values of an earlier load.
    CameraPosition = 0;
    DewarpMode = defaultDewarpMode_;
    TCommParams params;
    if (!ReadParams(Data, params))
        return;
    CameraPosition = params.ReadIntegerParam(u"CameraPosition", rmUseDefaultOnException, 0);
    if (hasDewarpMode_)
        DewarpMode = params.ReadIntegerParam(u"DewarpMode", rmUseDefaultOnException, defaultDewarpMode_);
}

QByteArray T360DewarpPositionModeConfig::Save() const {
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("CameraPosition"), CameraPosition);
    if (hasDewarpMode_)
        params.CreateIntegerParam(QStringLiteral("DewarpMode"), DewarpMode);
    return params.Serialize();
}

// Left and Wide are negated here, but Steps.Down is used as it stands and must carry its own sign:
// with Pan 20 and Down -20, down-left gives -20, -20.
std::optional<TDewarpPosition> DewarpSimpleChange(TPTZSimpleOperation Operation,
                                                  const TDewarpSimpleSteps& Steps) {
    const double pan = Steps.Pan;
    switch (Operation) {
    case ptzsLeft:
        return TDewarpPosition{-pan, 0, 0};
    case ptzsRight:
        return TDewarpPosition{pan, 0, 0};
    case ptzsUp:
        return TDewarpPosition{0, Steps.Up, 0};
    case ptzsDown:
        return TDewarpPosition{0, Steps.Down, 0};
    case ptzsUpLeft:
        return TDewarpPosition{-pan, Steps.UpDiagonal, 0};
    case ptzsUpRight:
        return TDewarpPosition{pan, Steps.UpDiagonal, 0};
    case ptzsDownLeft:
        return TDewarpPosition{-pan, Steps.Down, 0};
    case ptzsDownRight:
        return TDewarpPosition{pan, Steps.Down, 0};
    case ptzsZoomTele:
        return TDewarpPosition{0, 0, Steps.Tele};
    case ptzsZoomWide:
        return TDewarpPosition{0, 0, -Steps.Tele};
    default:
        return std::nullopt;
    }
}

// The speed bounds first become a lowest and a highest step, then the deflection picks a point
// between them. With bounds mapped to 0 and 10 and a scale of 101, position -51 gives 5; the
// caller adds the sign.
double DewarpJoystickStep(const TDewarpJoystickAxis& Axis, double From, double To) {
    if (Axis.Position == 0)
        return 0;
    return MapValueToRange(rcCheck, 1, Axis.Scale, std::abs(Axis.Position),
                           MapValueToRange(rcCheck, 1, 100, Axis.SpeedMin, From, To),
                           MapValueToRange(rcCheck, 1, 100, Axis.SpeedMax, From, To));
}

TDewarpPosition DewarpJoystickDrift(const TDewarpJoystick& Joystick, const TDewarpJoystickSteps& Steps) {
    const double pan = DewarpJoystickStep(Joystick.Pan, Steps.From, Steps.To);
    const double tilt = DewarpJoystickStep(Joystick.Tilt, Steps.From, Steps.To);
    const double zoom = DewarpJoystickStep(Joystick.Zoom, Steps.ZoomFrom, Steps.ZoomTo);
    const int zoomPosition = Joystick.Zoom.Position;
    // Pushing the zoom stick forward must lower a field of view but raise a magnification, so the
    // sign turns with the kind of axis.
    const bool zoomBack = Steps.ZoomAxis == zaFieldOfView ? zoomPosition > 0 : zoomPosition < 0;
    return {Joystick.Pan.Position < 0 ? -pan : pan, Joystick.Tilt.Position > 0 ? -tilt : tilt,
            zoomBack ? -zoom : zoom};
}

namespace {

// Value mapped from From..To onto Min..Max (0 outside From..To or for an empty target), in the
// engine's units.
double MappedValue(int Value, int From, int To, double Min, double Max, TDewarpRequestUnits Units) {
    const double mapped = MapValueToRange(rcCheck, From, To, Value, Min, Max);
    return Units == ruWhole ? double(Round(mapped)) : mapped;
}

} // namespace

// With a pan range of 0..360, a Value of 45 lies 225 above -180 and so asks for pan 225.
TDewarpPosition DewarpAbsoluteRequest(TPTZAROperation Operation, int Value, const TDewarpAxisRanges& Ranges,
                                      TDewarpRequestUnits Units) {
    switch (Operation) {
    case ptzarPan:
        return {MappedValue(Value, -180, 180, Ranges.PanMin, Ranges.PanMax, Units), 0, 0};
    case ptzarTilt:
        return {0, MappedValue(Value, -180, 180, Ranges.TiltMin, Ranges.TiltMax, Units), 0};
    case ptzarZoom:
        return {0, 0, MappedValue(Value, 1, 100, Ranges.ZoomMin, Ranges.ZoomMax, Units)};
    default:
        return {};
    }
}

TDewarpPosition DewarpRelativeRequest(TPTZAROperation Operation, int Value, const TDewarpAxisRanges& Ranges,
                                      const TDewarpSimpleSteps& Steps, TDewarpRequestUnits Units) {
    // The change of a positive value, before its sign: half the axis's span at the top of the
    // source range.
    const auto change = [&](int to, double min, double max, double positiveStep) {
        // Mapping onto -half..half instead of Min..Max makes this a change that ignores where the
        // range starts. For tilt 0..90 half is 45, so 30 gives 3.75, in whole units 4; a negative
        // Up step turns it into -4.
        const double half = (max - min) / 2;
        return MappedValue(positiveStep < 0 ? -Value : Value, -to, to, -half, half, Units);
    };
    switch (Operation) {
    case ptzarPan:
        return {change(360, Ranges.PanMin, Ranges.PanMax, Steps.Pan), 0, 0};
    case ptzarTilt:
        return {0, change(360, Ranges.TiltMin, Ranges.TiltMax, Steps.Up), 0};
    case ptzarZoom:
        return {0, 0, change(100, Ranges.ZoomMin, Ranges.ZoomMax, Steps.Tele)};
    default:
        return {};
    }
}

// Speed 1 gives Fastest and speed 100 gives Slowest; with 100 and 298, speed 51 gives 200.
int DewarpMoveDuration(int Speed, double Fastest, double Slowest) {
    return int(Round(MapValueToRange(rcCheck, 1, 100, Speed, Fastest, Slowest)));
}

std::optional<int> DewarpLibraryView(T360DewarpToolbarButton Button,
                                     std::initializer_list<TDewarpLibraryView> Views) {
    // The first match wins if a button is listed twice. An empty result keeps a missing button
    // apart from a library view numbered 0.
    for (const TDewarpLibraryView& view : Views)
        if (view.Button == Button)
            return view.View;
    return std::nullopt;
}
