// TLGMultixProtocol: the frames of the LG Multix serial PTZ protocol for one camera.
//
// Frame (8 bytes): E5, group byte, camera ID, command 1, command 2, byte 5, byte 6, checksum (the
// sum of bytes 0 to 6 modulo 256). A 2-bit zoom speed rides in the top bits of the speed bytes
// (bit 1 in byte 5, bit 0 in byte 6).
//
// Contract: a plain value holding only its address; every request returns a fresh frame and sends
// nothing. A request value outside its enumeration gives an empty array. Any thread.
#pragma once

#include "foundation/params/Rtti.h"

#include <QByteArray>
#include <cstdint>

class TLGMultixProtocol {
public:
    // Iris open comes before iris close here.
    enum TLGMultixCameraOp : std::uint8_t {
        coPanLeft,
        coPanRight,
        coTiltUp,
        coTiltDown,
        coZoomTele,
        coZoomWide,
        coFocusNear,
        coFocusFar,
        coIrisOpen,
        coIrisClose,
    };
    KESTROVA_MEMBER_ENUM_NAMES(TLGMultixCameraOp, coPanLeft, coPanRight, coTiltUp, coTiltDown, coZoomTele,
                               coZoomWide, coFocusNear, coFocusFar, coIrisOpen, coIrisClose);
    using TLGMultixCameraOps = TSet<TLGMultixCameraOp>;
    enum TLGMultixAutoFocus : std::uint8_t { afAuto, afManual };
    enum TLGMultixOSD : std::uint8_t { osOff, osOn, soToggle };

    TLGMultixProtocol(std::uint8_t Group, std::uint8_t ID) : group_(Group), id_(ID) {}

    QByteArray GetPTZMessage(TLGMultixCameraOps Ops, int PanSpeed, int TiltSpeed, int ZoomSpeed) const;
    QByteArray GetStopMessage() const;
    QByteArray GetHomeMessage() const;
    QByteArray GetAutoFocusMessage(TLGMultixAutoFocus Op) const;
    QByteArray GetOSDMessage(TLGMultixOSD Op) const;
    QByteArray GetPatternMessage(std::uint8_t Pattern) const;
    QByteArray GetGoPresetMessage(std::uint8_t Preset) const;
    QByteArray GetSetPresetMessage(std::uint8_t Preset) const;
    QByteArray GetClearPresetMessage(std::uint8_t Preset) const;

private:
    QByteArray Frame(int Command1, int Command2, int Byte5, int Byte6) const;

    std::uint8_t group_;
    std::uint8_t id_;
};
