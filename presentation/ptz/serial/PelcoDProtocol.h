// TPelcoDProtocol: the frames of the Pelco-D serial PTZ protocol for one camera address.
//
// Frame (7 bytes): FF, address, command 1, command 2, data 1, data 2, checksum (the sum of bytes
// 1 to 5 modulo 256). A menu request is its frame followed by a stop frame (14 bytes).
//
// Contract: a plain value holding only its address; every request returns a fresh frame and sends
// nothing. A request value outside its enumeration gives an empty array. Any thread.
#pragma once

#include "presentation/ptz/serial/SerialFrames.h"

#include <QByteArray>
#include <cstdint>

class TPelcoDProtocol {
public:
    using TPelcoDCameraOp = serial_detail::TSerialCameraOp;
    using enum serial_detail::TSerialCameraOp;
    using TPelcoDCameraOps = TSet<TPelcoDCameraOp>;
    enum TPelcoDAbsPTZOp : std::uint8_t { abPan, abTilt, abZoom };
    enum TPelcoDPresetOp : std::uint8_t { prSetPreset, prClearPreset, prGoPreset };
    enum TPelcoDPatternOp : std::uint8_t { ptStart, ptStop };
    enum TPelcoDAutoFocusOp : std::uint8_t { afAuto, afOn, afOff };
    enum TPelcoDAutoIrisOp : std::uint8_t { aiAuto, aiOn, aiOff };
    enum TPelcoDAuxiliaryOp : std::uint8_t { axSet, axClear };
    enum TPelcoDMenuOp : std::uint8_t { mnOpen, mnLeft, mnRight, mnUp, mnDown, mnEnter, mnCancel };
    enum TPelcoDAuxiliaryDevice : std::uint8_t { adWiper };

    explicit TPelcoDProtocol(std::uint8_t ID) : id_(ID) {}

    QByteArray GetPTZMessage(TPelcoDCameraOps Ops, int PanSpeed, int TiltSpeed) const;
    QByteArray GetStopPTZMessage() const;
    // Value is sent high byte first.
    QByteArray GetAbsPTZMessage(TPelcoDAbsPTZOp Op, std::uint16_t Value) const;
    QByteArray GetPresetMessage(TPelcoDPresetOp Op, std::uint8_t Preset) const;
    QByteArray GetPatternMessage(TPelcoDPatternOp Op, std::uint8_t Pattern) const;
    QByteArray GetAutoFocusMessage(TPelcoDAutoFocusOp Op) const;
    QByteArray GetAutoIrisMessage(TPelcoDAutoIrisOp Op) const;
    QByteArray GetAuxiliaryMessage(TPelcoDAuxiliaryOp Op, TPelcoDAuxiliaryDevice Device) const;
    QByteArray GetAuxiliaryMessage(TPelcoDAuxiliaryOp Op, std::uint8_t Value) const;
    QByteArray GetMenuMessage(TPelcoDMenuOp Op) const;

private:
    QByteArray Frame(int Command1, int Command2, int Data1, int Data2) const;

    std::uint8_t id_;
};
