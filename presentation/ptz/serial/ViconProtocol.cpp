/*
 * Turns camera requests into ten-byte serial frames: the request methods reduce their arguments to
 * six data bytes, and Frame puts the address in front and passes the list to FrameBytes.
 */
#include "presentation/ptz/serial/ViconProtocol.h"

#include "presentation/ptz/serial/SerialFrames.h"

namespace {

// A speed of 200 gives 200 shr 7 = 1 here and 200 and 0x7F = 72 in SpeedLow.
int SpeedHigh(int speed) {
    return speed < 128 ? 0 : speed >> 7;
}

int SpeedLow(int speed) {
    return speed < 128 ? speed : speed & 0x7F;
}

} // namespace

QByteArray TViconProtocol::Frame(int ByteA, int ByteB, int Byte6, int Byte7, int Byte8, int Byte9) const {
    // Each nibble of the address goes into its own byte: address 0x23 gives 0x82 and 0x53.
    return FrameBytes(
        {0x80 | (id_ >> 4), 0x50 | (id_ & 0x0F), ByteA, ByteB, 0, 0, Byte6, Byte7, Byte8, Byte9});
}

QByteArray TViconProtocol::GetPTZMessage(TViconCameraOps Ops, int PanSpeed, int TiltSpeed) const {
    const int byteA =
        OrOfBits(Ops, {{coPanLeft, 0x40}, {coPanRight, 0x20}, {coTiltUp, 0x10}, {coTiltDown, 0x08}});
    const int byteB = OrOfBits(Ops, {{coZoomWide, 0x40},
                                     {coZoomTele, 0x20},
                                     {coFocusFar, 0x10},
                                     {coFocusNear, 0x08},
                                     {coIrisOpen, 0x04},
                                     {coIrisClose, 0x02}});
    return Frame(byteA, byteB, SpeedHigh(PanSpeed), SpeedLow(PanSpeed), SpeedHigh(TiltSpeed),
                 SpeedLow(TiltSpeed));
}

QByteArray TViconProtocol::GetStopPTZMessage() const {
    return Frame(0, 0, 0, 0, 0, 0);
}

// The operation code and the preset number take the two places that hold the pan speed in a
// movement frame.
QByteArray TViconProtocol::GetPresetMessage(TViconPresetOp Op, std::uint8_t Preset) const {
    if (Op == prSetPreset)
        return Frame(0, 0, 0x11, Preset, 0, 0);
    if (Op == prGoPreset)
        return Frame(0, 0, 0x10, Preset, 0, 0);
    return {};
}
