/*
 * Builds the byte frames for one camera address. The public requests pack their arguments into
 * data bytes, and Frame adds the header, address and checksum around them.
 */
#include "presentation/ptz/serial/BoschOSRDProtocol.h"

#include "presentation/ptz/serial/SerialFrames.h"

// With ID 1, going to preset 5 gives 86 00 00 07 05 05 17: seven bytes in all, and a sum of 97
// whose low seven bits are 17.
QByteArray TBoschOSRDProtocol::Frame(int Code, std::initializer_list<int> Data) const {
    const int length = int(Data.size()) + 5;
    const std::uint16_t address = std::uint16_t(id_ - 1);
    QByteArray frame = FrameBytes({0x80 + length - 1, address >> 7, address & 0x7F, Code});
    frame += FrameBytes(Data);
    frame += char(SumOfBytes(frame, 0, length - 2) & 0x7F);
    return frame;
}

// Value 200 with request 5 gives the data bytes 15 48. Bits of Value above the tenth are dropped.
QByteArray TBoschOSRDProtocol::NumberFrame(int Request, std::uint16_t Value) const {
    return Frame(0x07, {Request | ((Value & 0x380) >> 3), Value & 0x7F});
}

QByteArray TBoschOSRDProtocol::GetPTZMessage(TBoschOSRDCameraOps Ops, int PanSpeed, int TiltSpeed,
                                             int ZoomSpeed) const {
    const int data0 = (TiltSpeed & 0x0F) + ((ZoomSpeed & 0x07) << 4);
    // The pan speed sits above the three operation bits: speed 15 alone gives 78.
    const int data1 = ((PanSpeed & 0x0F) << 3) |
                      OrOfBits(Ops, {{bsoFocusFar, 0x01}, {bsoIrisClose, 0x02}, {bsoIrisOpen, 0x04}});
    const int data2 = OrOfBits(Ops, {{bsoFocusNear, 0x40},
                                     {bsoZoomTele, 0x20},
                                     {bsoZoomWide, 0x10},
                                     {bsoTiltUp, 0x08},
                                     {bsoTiltDown, 0x04},
                                     {bsoPanLeft, 0x02},
                                     {bsoPanRight, 0x01}});
    return Frame(0x05, {data0, data1, data2});
}

// The same code as a movement, with every speed and operation bit clear.
QByteArray TBoschOSRDProtocol::GetStopPTZMessage() const {
    return Frame(0x05, {0, 0, 0});
}

QByteArray TBoschOSRDProtocol::GetPresetMessage(TBoschOSRDPresetOp Op, std::uint16_t Preset) const {
    // Catches a number cast to the enumeration beyond its last member, which would otherwise be
    // sent as a go request.
    if (!InRequestRange(Op, bspGoPreset))
        return {};
    return NumberFrame(Op == bspSetPreset ? 0x04 : 0x05, Preset);
}

QByteArray TBoschOSRDProtocol::GetAuxiliaryMessage(TBoschOSRDAuxiliaryOp Op, std::uint16_t Value) const {
    if (!InRequestRange(Op, bsaClear))
        return {};
    return NumberFrame(Op == bsaSet ? 0x01 : 0x02, Value);
}
