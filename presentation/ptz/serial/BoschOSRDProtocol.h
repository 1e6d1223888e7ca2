// TBoschOSRDProtocol: the frames of the Bosch OSRD serial PTZ protocol for one camera address.
//
// Frame (N = data bytes + 5): 80 + (N - 1), (ID - 1) shr 7, (ID - 1) and 7F, the operation code,
// the data, checksum (the sum of the bytes before it, and 7F). Only the low four bits of the pan
// and tilt speeds and the low three of the zoom speed are sent.
//
// Contract: a plain value holding only its address; every request returns a fresh frame and sends
// nothing. A request value outside its enumeration gives an empty array. Any thread.
#pragma once

#include "foundation/params/Rtti.h"

#include <QByteArray>
#include <cstdint>
#include <initializer_list>

class TBoschOSRDProtocol {
public:
    enum TBoschOSRDCameraOp : std::uint8_t {
        bsoPanLeft,
        bsoPanRight,
        bsoTiltUp,
        bsoTiltDown,
        bsoZoomTele,
        bsoZoomWide,
        bsoFocusNear,
        bsoFocusFar,
        bsoIrisClose,
        bsoIrisOpen,
    };
    KESTROVA_MEMBER_ENUM_NAMES(TBoschOSRDCameraOp, bsoPanLeft, bsoPanRight, bsoTiltUp, bsoTiltDown,
                               bsoZoomTele, bsoZoomWide, bsoFocusNear, bsoFocusFar, bsoIrisClose,
                               bsoIrisOpen);
    using TBoschOSRDCameraOps = TSet<TBoschOSRDCameraOp>;
    enum TBoschOSRDPresetOp : std::uint8_t { bspSetPreset, bspGoPreset };
    enum TBoschOSRDAuxiliaryOp : std::uint8_t { bsaSet, bsaClear };

    explicit TBoschOSRDProtocol(std::uint16_t ID) : id_(ID) {}

    QByteArray GetPTZMessage(TBoschOSRDCameraOps Ops, int PanSpeed, int TiltSpeed, int ZoomSpeed) const;
    QByteArray GetStopPTZMessage() const;
    QByteArray GetPresetMessage(TBoschOSRDPresetOp Op, std::uint16_t Preset) const;
    QByteArray GetAuxiliaryMessage(TBoschOSRDAuxiliaryOp Op, std::uint16_t Value) const;

private:
    QByteArray Frame(int Code, std::initializer_list<int> Data) const;
    // Code 07: the request in the low bits of the first data byte with bits 7 to 9 of Value above
    // it, then the low seven bits of Value.
    QByteArray NumberFrame(int Request, std::uint16_t Value) const;

    std::uint16_t id_;
};
