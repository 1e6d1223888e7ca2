// TElbex7000Protocol: the frames of the Elbex 7000 serial PTZ protocol for one camera address.
//
// Frames carry no checksum; A is the address byte (ID x 8):
//   command (8 bytes)    A, 00, V, 40, A, 00, T, F (F = 20 when T is 08 or 10, else 40)
//   diagonal (16 bytes)  A, 00, pan speed, 40, A, 00, tilt speed, 40, A, 00, pan command, 40,
//                        A, 00, tilt command, 40
//   preset (4 bytes)     A, 00, preset, 42 (set) or 41 (go)
// A move frame carries one axis group; each axis is stopped by a frame of its own.
//
// Contract: a plain value holding only its address; every request returns a fresh frame and sends
// nothing. A request value outside its enumeration gives an empty array. Any thread.
#pragma once

#include "foundation/params/Rtti.h"

#include <QByteArray>
#include <cstdint>

class TElbex7000Protocol {
public:
    enum TElbexCameraOp : std::uint8_t {
        coPanLeft,
        coPanRight,
        coTiltUp,
        coTiltDown,
        coUpLeft,
        coUpRight,
        coDownLeft,
        coDownRight,
        coHome,
        coZoomTele,
        coZoomWide,
        coFocusNear,
        coFocusFar,
        coIrisOpen,
        coIrisClose,
    };
    KESTROVA_MEMBER_ENUM_NAMES(TElbexCameraOp, coPanLeft, coPanRight, coTiltUp, coTiltDown, coUpLeft,
                               coUpRight, coDownLeft, coDownRight, coHome, coZoomTele, coZoomWide,
                               coFocusNear, coFocusFar, coIrisOpen, coIrisClose);
    using TElbexCameraOps = TSet<TElbexCameraOp>;
    enum TElbexPresetOp : std::uint8_t { prSetPreset, prClearPreset, prGoPreset };
    enum TElbexPatternOp : std::uint8_t { ptStart, ptStop };
    enum TElbexAutoFocusOp : std::uint8_t { afAuto, afOn, afOff };
    enum TElbexAutoIrisOp : std::uint8_t { aiAuto, aiOn, aiOff };
    enum TElbexWiperOp : std::uint8_t { wpOn, wpOff };

    explicit TElbex7000Protocol(std::uint8_t ID) : address_(std::uint8_t(ID * 8)) {}

    // One frame for the first member present, in the order pan right, pan left, tilt up, tilt
    // down, home, zoom tele, zoom wide, focus far, focus near, iris open, iris close, then the
    // diagonals (16 bytes).
    QByteArray GetPTZMessage(TElbexCameraOps Ops, int PanSpeed, int TiltSpeed) const;
    // Set and go only; clearing a preset gives an empty array.
    QByteArray GetPresetMessage(TElbexPresetOp Op, std::uint8_t Preset) const;
    // The stop of the axis a move of Ops moved (iris, else focus, else zoom, else tilt, else pan,
    // else command 00).
    QByteArray GetStopPTZMessage(TElbexCameraOps Ops) const;
    // The stop of a diagonal move; empty for other moves.
    QByteArray GetStopJoystickMessage(TElbexCameraOps Ops) const;
    QByteArray GetAutoFocusMessage(TElbexAutoFocusOp Op) const;
    QByteArray GetAutoIrisMessage(TElbexAutoIrisOp Op) const;
    QByteArray GetWiperMessage(TElbexWiperOp Op) const;
    // The pattern number is not sent.
    QByteArray GetPatternMessage(TElbexPatternOp Op) const;

private:
    QByteArray Command(int Value, int Code) const;
    QByteArray Diagonal(int PanSpeed, int TiltSpeed, int PanCode, int TiltCode) const;

    std::uint8_t address_;
};
