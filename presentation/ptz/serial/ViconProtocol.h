// TViconProtocol: the frames of the Vicon serial PTZ protocol for one camera address.
//
// Frame (10 bytes, no checksum): 80 OR (address shr 4), 50 OR (address and 0F), byte A, byte B,
// 00, 00, pan speed high, pan speed low, tilt speed high, tilt speed low. A speed below 128 is sent
// as 00 and the speed; a higher one as speed shr 7 and speed and 7F.
//
// Contract: a plain value holding only its address; every request returns a fresh frame and sends
// nothing. A request value outside its enumeration gives an empty array. Any thread.
#pragma once

#include "presentation/ptz/serial/SerialFrames.h"

#include <QByteArray>
#include <cstdint>

class TViconProtocol {
public:
    using TViconCameraOp = serial_detail::TSerialCameraOp;
    using enum serial_detail::TSerialCameraOp;
    using TViconCameraOps = TSet<TViconCameraOp>;
    enum TViconPresetOp : std::uint8_t { prSetPreset, prClearPreset, prGoPreset };

    explicit TViconProtocol(std::uint8_t ID) : id_(ID) {}

    QByteArray GetPTZMessage(TViconCameraOps Ops, int PanSpeed, int TiltSpeed) const;
    QByteArray GetStopPTZMessage() const;
    // Set and go only; clearing a preset gives an empty array.
    QByteArray GetPresetMessage(TViconPresetOp Op, std::uint8_t Preset) const;

private:
    QByteArray Frame(int ByteA, int ByteB, int Byte6, int Byte7, int Byte8, int Byte9) const;

    std::uint8_t id_;
};
