/*
 * Builds fixed-size frames for one camera, with every request passing through Frame, which adds
 * the address and the checksum. Moves are bit flags, so one frame can drive several axes at once,
 * and a frame with no flags is the stop.
 */
#include "presentation/ptz/serial/LGMultixProtocol.h"

#include "presentation/ptz/serial/SerialFrames.h"

QByteArray TLGMultixProtocol::Frame(int Command1, int Command2, int Byte5, int Byte6) const {
    QByteArray frame = FrameBytes({0xE5, group_, id_, Command1, Command2, Byte5, Byte6, 0});
    // The checksum is filled in last because it covers the seven bytes before it. For group 1 and
    // ID 1 the stop frame sums to E5 + 01 + 01 = E7; home adds D2, giving 1B9, of which B9 is
    // kept.
    frame[7] = char(SumOfBytes(frame, 0, 6) & 0xFF);
    return frame;
}

QByteArray TLGMultixProtocol::GetPTZMessage(TLGMultixCameraOps Ops, int PanSpeed, int TiltSpeed,
                                            int ZoomSpeed) const {
    const int command1 = OrOfBits(Ops, {{coIrisOpen, 0x04}, {coIrisClose, 0x02}});
    const int command2 = OrOfBits(Ops, {{coPanLeft, 0x80},
                                        {coPanRight, 0x40},
                                        {coTiltUp, 0x20},
                                        {coTiltDown, 0x10},
                                        {coZoomTele, 0x08},
                                        {coZoomWide, 0x04},
                                        {coFocusNear, 0x02},
                                        {coFocusFar, 0x01}});
    // The masks keep a speed above 127 out of the bit that carries zoom. Zoom speed 2 sets the top
    // bit here and clears it in byte 6; 3 sets both.
    const int byte5 = (PanSpeed & 0x7F) | (((ZoomSpeed >> 1) & 1) << 7);
    const int byte6 = (TiltSpeed & 0x7F) | ((ZoomSpeed & 1) << 7);
    return Frame(command1, command2, byte5, byte6);
}

QByteArray TLGMultixProtocol::GetStopMessage() const {
    return Frame(0, 0, 0, 0);
}

QByteArray TLGMultixProtocol::GetHomeMessage() const {
    return Frame(0xD2, 0, 0, 0);
}

QByteArray TLGMultixProtocol::GetAutoFocusMessage(TLGMultixAutoFocus Op) const {
    if (!InRequestRange(Op, afManual))
        return {};
    return Frame(0xC5, 0xAA, 0x73, Op == afAuto ? 0x00 : 0x01);
}

QByteArray TLGMultixProtocol::GetOSDMessage(TLGMultixOSD Op) const {
    if (!InRequestRange(Op, soToggle))
        return {};
    // The enumerator's number goes on the wire: off is 0, on is 1 and toggle is 2, so reordering
    // TLGMultixOSD would change the frames.
    return Frame(0xDC, 0, Op, 0);
}

QByteArray TLGMultixProtocol::GetPatternMessage(std::uint8_t Pattern) const {
    return Frame(0xBA, Pattern, 0, 0);
}

QByteArray TLGMultixProtocol::GetGoPresetMessage(std::uint8_t Preset) const {
    return Frame(0xA4, Preset, 0, 0);
}

QByteArray TLGMultixProtocol::GetSetPresetMessage(std::uint8_t Preset) const {
    return Frame(0xA1, Preset, 0x7F, 0x01);
}

QByteArray TLGMultixProtocol::GetClearPresetMessage(std::uint8_t Preset) const {
    return Frame(0xA2, Preset, 0, 0);
}
