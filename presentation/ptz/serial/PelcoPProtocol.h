// TPelcoPProtocol: the frames of the Pelco-P serial PTZ protocol for one camera address.
//
// Frame (8 bytes): A0, address - 1, data 1 to data 4, AF, checksum (the exclusive or of bytes 0
// to 6). A menu request is its frame followed by a stop frame (16 bytes).
//
// Contract: a plain value holding only its address; every request returns a fresh frame and sends
// nothing. A request value outside its enumeration gives an empty array. Any thread.
#pragma once

#include "foundation/params/Rtti.h"

#include <QByteArray>
#include <cstdint>

class TPelcoPProtocol {
public:
    enum TPelcoPCameraOp : std::uint8_t {
        pcoPanLeft,
        pcoPanRight,
        pcoTiltUp,
        pcoTiltDown,
        pcoZoomTele,
        pcoZoomWide,
        pcoFocusNear,
        pcoFocusFar,
        pcoIrisClose,
        pcoIrisOpen,
    };
    KESTROVA_MEMBER_ENUM_NAMES(TPelcoPCameraOp, pcoPanLeft, pcoPanRight, pcoTiltUp, pcoTiltDown, pcoZoomTele,
                               pcoZoomWide, pcoFocusNear, pcoFocusFar, pcoIrisClose, pcoIrisOpen);
    using TPelcoPCameraOps = TSet<TPelcoPCameraOp>;
    enum TPelcoPPresetOp : std::uint8_t { pprSetPreset, pprClearPreset, pprGoPreset };
    enum TPelcoPPatternOp : std::uint8_t { pptStart, pptStop, pptRun };
    enum TPelcoPAuxiliaryOp : std::uint8_t { paxSet, paxClear };
    enum TPelcoPMenuOp : std::uint8_t { pmnOpen, pmnLeft, pmnRight, pmnUp, pmnDown, pmnEnter, pmnCancel };

    explicit TPelcoPProtocol(std::uint8_t ID) : id_(ID) {}

    QByteArray GetPTZMessage(TPelcoPCameraOps Ops, int PanSpeed, int TiltSpeed) const;
    QByteArray GetStopPTZMessage() const;
    QByteArray GetPresetMessage(TPelcoPPresetOp Op, std::uint8_t Preset) const;
    QByteArray GetPatternMessage(TPelcoPPatternOp Op, std::uint8_t Pattern) const;
    QByteArray GetAuxiliaryMessage(TPelcoPAuxiliaryOp Op, std::uint8_t Value) const;
    QByteArray GetMenuMessage(TPelcoPMenuOp Op) const;

private:
    QByteArray Frame(int Data1, int Data2, int Data3, int Data4) const;

    std::uint8_t id_;
};
