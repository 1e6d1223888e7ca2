/*
 * Builds the byte frames for one camera: a request is matched against the operations that have a
 * code, and Command or Diagonal lays the bytes out, while presets use a short frame of their own.
 * No state is kept between calls, so whoever starts a move must also ask for its stop:
 * GetStopPTZMessage for a single axis or lens move, GetStopJoystickMessage for a diagonal.
 */
#include "presentation/ptz/serial/Elbex7000Protocol.h"

#include "presentation/ptz/serial/SerialFrames.h"

// With camera ID 1 the address byte is 08, so Command(5, 0x0E) gives 08 00 05 40 08 00 0E 40. The
// two iris move codes, 08 and 10, end in 20 instead.
QByteArray TElbex7000Protocol::Command(int Value, int Code) const {
    const int last = Code == 0x08 || Code == 0x10 ? 0x20 : 0x40;
    return FrameBytes({address_, 0x00, Value, 0x40, address_, 0x00, Code, last});
}

QByteArray TElbex7000Protocol::Diagonal(int PanSpeed, int TiltSpeed, int PanCode, int TiltCode) const {
    return FrameBytes({address_, 0x00, PanSpeed, 0x40, address_, 0x00, TiltSpeed, 0x40, address_, 0x00,
                       PanCode, 0x40, address_, 0x00, TiltCode, 0x40});
}

QByteArray TElbex7000Protocol::GetPTZMessage(TElbexCameraOps Ops, int PanSpeed, int TiltSpeed) const {
    const struct {
        TElbexCameraOp Op;
        int Value;
        int Code;
    } commands[] = {
        {coPanRight, PanSpeed, 0x0E},  {coPanLeft, PanSpeed, 0x0D}, {coTiltUp, TiltSpeed, 0x1E},
        {coTiltDown, TiltSpeed, 0x1D}, {coHome, 0, 0x76},           {coZoomTele, 0, 0xAD},
        {coZoomWide, 0, 0xAE},         {coFocusFar, 0, 0xBD},       {coFocusNear, 0, 0xBE},
        {coIrisOpen, 0, 0x08},         {coIrisClose, 0, 0x10},
    };
    // Table order is the priority, and the first match returns: a set with both pan left and tilt
    // up only pans. To move both axes the caller passes a diagonal member, which is looked up
    // after this loop.
    for (const auto& command : commands) {
        if (Ops.Contains(command.Op))
            return Command(command.Value, command.Code);
    }
    const struct {
        TElbexCameraOp Op;
        int PanCode;
        int TiltCode;
    } diagonals[] = {
        {coUpLeft, 0x0D, 0x1E},
        {coUpRight, 0x0E, 0x1E},
        {coDownLeft, 0x0D, 0x1D},
        {coDownRight, 0x0E, 0x1D},
    };
    for (const auto& diagonal : diagonals) {
        if (Ops.Contains(diagonal.Op))
            return Diagonal(PanSpeed, TiltSpeed, diagonal.PanCode, diagonal.TiltCode);
    }
    return {};
}

QByteArray TElbex7000Protocol::GetPresetMessage(TElbexPresetOp Op, std::uint8_t Preset) const {
    if (Op == prSetPreset)
        return FrameBytes({address_, 0x00, Preset, 0x42});
    if (Op == prGoPreset)
        return FrameBytes({address_, 0x00, Preset, 0x41});
    return {};
}

QByteArray TElbex7000Protocol::GetStopPTZMessage(TElbexCameraOps Ops) const {
    // A stop belongs to an axis, not to a direction, so either member of a pair selects the same
    // code.
    const auto any = [&Ops](TElbexCameraOp a, TElbexCameraOp b) {
        return Ops.Contains(a) || Ops.Contains(b);
    };
    if (any(coIrisOpen, coIrisClose))
        return Command(0x00, 0xCF);
    if (any(coFocusNear, coFocusFar))
        return Command(0x00, 0xBF);
    if (any(coZoomTele, coZoomWide))
        return Command(0x00, 0xAF);
    if (any(coTiltUp, coTiltDown))
        return Command(0x00, 0x1F);
    if (any(coPanLeft, coPanRight))
        return Command(0x00, 0x0F);
    // Home and the diagonals match no pair and end here; a diagonal is stopped through
    // GetStopJoystickMessage.
    return Command(0x00, 0x00);
}

QByteArray TElbex7000Protocol::GetStopJoystickMessage(TElbexCameraOps Ops) const {
    if (Ops.Contains(coUpLeft) || Ops.Contains(coUpRight))
        return Diagonal(0x00, 0x00, 0x0F, 0x1F);
    if (Ops.Contains(coDownLeft) || Ops.Contains(coDownRight))
        return Diagonal(0x00, 0x00, 0x1F, 0x0F);
    return {};
}

QByteArray TElbex7000Protocol::GetAutoFocusMessage(TElbexAutoFocusOp Op) const {
    if (Op == afOn)
        return Command(0x00, 0x4B);
    if (Op == afOff)
        return Command(0x00, 0x5B);
    // afAuto has no code and gives an empty array, as aiAuto does in GetAutoIrisMessage.
    return {};
}

QByteArray TElbex7000Protocol::GetAutoIrisMessage(TElbexAutoIrisOp Op) const {
    if (Op == aiOn)
        return Command(0x00, 0x44);
    if (Op == aiOff)
        return Command(0x00, 0x54);
    return {};
}

QByteArray TElbex7000Protocol::GetWiperMessage(TElbexWiperOp Op) const {
    if (Op == wpOn)
        return Command(0x00, 0x51);
    if (Op == wpOff)
        return Command(0x00, 0x41);
    return {};
}

QByteArray TElbex7000Protocol::GetPatternMessage(TElbexPatternOp Op) const {
    if (Op == ptStart)
        return Command(0x00, 0x56);
    if (Op == ptStop)
        return Command(0x00, 0x46);
    return {};
}
