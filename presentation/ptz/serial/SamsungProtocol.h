// TSamsungProtocol: the frames of the Samsung serial PTZ protocol for one camera address.
//
// Frame (9 bytes): A0, FE, address, command 1, command 2, data 1, data 2, data 3, checksum
// (FF minus the sum of bytes 1 to 7 modulo 256).
//
// Contract: a plain value holding only its address; every request returns a fresh frame and sends
// nothing. A request value outside its enumeration gives an empty array. Any thread.
#pragma once

#include "presentation/ptz/serial/SerialFrames.h"

#include <QByteArray>
#include <cstdint>

class TSamsungProtocol {
public:
    using TSamsungCameraOp = serial_detail::TSerialCameraOp;
    using enum serial_detail::TSerialCameraOp;
    using TSamsungCameraOps = TSet<TSamsungCameraOp>;
    enum TSamsungPresetOp : std::uint8_t { prSetPreset, prClearPreset, prGoPreset };
    enum TSamsungPatternOp : std::uint8_t { ptStart, ptStop };
    enum TSamsungAutoFocusOp : std::uint8_t { afOn };
    enum TSamsungMenuOp : std::uint8_t { mnOpen, mnClose, mnLeft, mnRight, mnUp, mnDown, mnEnter };

    explicit TSamsungProtocol(std::uint8_t ID) : id_(ID) {}

    // Without a pan or tilt member the pan and tilt bytes are 00 FF FF.
    QByteArray GetPTZMessage(TSamsungCameraOps Ops, int PanSpeed, int TiltSpeed) const;
    QByteArray GetStopPTZMessage() const;
    QByteArray GetPresetMessage(TSamsungPresetOp Op, std::uint8_t Preset) const;
    QByteArray GetPatternMessage(TSamsungPatternOp Op, std::uint8_t Pattern) const;
    QByteArray GetAutoFocusMessage(TSamsungAutoFocusOp Op) const;
    QByteArray GetMenuMessage(TSamsungMenuOp Op) const;

private:
    QByteArray Frame(int Command1, int Command2, int Data1, int Data2, int Data3) const;

    std::uint8_t id_;
};
