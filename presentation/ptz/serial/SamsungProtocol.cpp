/*
 * Builds nine byte Samsung frames, with Frame adding the two fixed start bytes, the address and
 * the checksum. Command 1 separates the groups: moves, stop and auto focus send 01, while presets,
 * patterns and the menu send 03. Unused trailing data bytes are FF, except in the stop frame,
 * which sends zeros.
 */
#include "presentation/ptz/serial/SamsungProtocol.h"

#include "presentation/ptz/serial/SerialFrames.h"

QByteArray TSamsungProtocol::Frame(int Command1, int Command2, int Data1, int Data2, int Data3) const {
    QByteArray frame = FrameBytes({0xA0, 0xFE, id_, Command1, Command2, Data1, Data2, Data3, 0});
    // Stop at address 1 sums FE + 01 + 01 = 100, low byte 00, so the checksum is FF.
    frame[8] = char(0xFF - (SumOfBytes(frame, 1, 7) & 0xFF));
    return frame;
}

QByteArray TSamsungProtocol::GetPTZMessage(TSamsungCameraOps Ops, int PanSpeed, int TiltSpeed) const {
    const int command2 = OrOfBits(Ops, {{coFocusFar, 0x01},
                                        {coFocusNear, 0x02},
                                        {coIrisOpen, 0x08},
                                        {coIrisClose, 0x10},
                                        {coZoomTele, 0x20},
                                        {coZoomWide, 0x40}});
    const int data1 =
        OrOfBits(Ops, {{coPanLeft, 0x01}, {coPanRight, 0x02}, {coTiltUp, 0x04}, {coTiltDown, 0x08}});
    // With lens operations alone both speeds are ignored. An empty set also lands here, so its
    // frame differs from the stop frame, which ends its data in 00 00.
    if (data1 == 0)
        return Frame(0x01, command2, 0x00, 0xFF, 0xFF);
    return Frame(0x01, command2, data1, PanSpeed, TiltSpeed);
}

QByteArray TSamsungProtocol::GetStopPTZMessage() const {
    return Frame(0x01, 0, 0, 0, 0);
}

QByteArray TSamsungProtocol::GetPresetMessage(TSamsungPresetOp Op, std::uint8_t Preset) const {
    static constexpr int kCommands[] = {0x50, 0x51, 0x19};
    if (!InRequestRange(Op, prGoPreset))
        return {};
    return Frame(0x03, kCommands[Op], Preset, 0xFF, 0xFF);
}

QByteArray TSamsungProtocol::GetPatternMessage(TSamsungPatternOp Op, std::uint8_t Pattern) const {
    if (!InRequestRange(Op, ptStop))
        return {};
    return Frame(0x03, 0x1B, Pattern, Op == ptStart ? 0x01 : 0x00, 0xFF);
}

QByteArray TSamsungProtocol::GetAutoFocusMessage(TSamsungAutoFocusOp Op) const {
    if (Op != afOn)
        return {};
    return Frame(0x01, 0x04, 0x00, 0xFF, 0xFF);
}

QByteArray TSamsungProtocol::GetMenuMessage(TSamsungMenuOp Op) const {
    static constexpr int kMoves[] = {0x05, 0x07, 0x03, 0x09, 0x18};
    if (!InRequestRange(Op, mnEnter))
        return {};
    // Open and close share code 0x17 and must be handled before the lookup, as their offset from
    // mnLeft would be negative.
    if (Op == mnOpen || Op == mnClose)
        return Frame(0x03, 0x17, Op == mnOpen ? 0x01 : 0x00, 0xFF, 0xFF);
    return Frame(0x03, kMoves[Op - mnLeft], 0xFF, 0xFF, 0xFF);
}
