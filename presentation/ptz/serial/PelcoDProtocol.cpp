/*
 * Turns camera requests into seven byte Pelco-D frames. Moves are OR-ed into the two command
 * bytes; presets, patterns, auxiliaries and absolute moves take a code from a table indexed by the
 * enumeration value. Frame then adds the address and the checksum. The tables hold one entry per
 * enumeration value, so the range check has to come before the lookup.
 */
#include "presentation/ptz/serial/PelcoDProtocol.h"

#include "presentation/ptz/serial/SerialFrames.h"

QByteArray TPelcoDProtocol::Frame(int Command1, int Command2, int Data1, int Data2) const {
    QByteArray frame = FrameBytes({0xFF, id_, Command1, Command2, Data1, Data2, 0});
    // The checksum needs bytes 1 to 5 in place first; the zero in byte 6 only reserves its slot.
    // Pan right at 0x20 for address 1 gives 01 + 00 + 02 + 20 + 00 = 23.
    frame[6] = char(SumOfBytes(frame, 1, 5) & 0xFF);
    return frame;
}

QByteArray TPelcoDProtocol::GetPTZMessage(TPelcoDCameraOps Ops, int PanSpeed, int TiltSpeed) const {
    // Focus near goes into command 1 although focus far is in command 2. Opposite members are not
    // filtered out: both bits are set.
    const int command1 = OrOfBits(Ops, {{coFocusNear, 0x01}, {coIrisOpen, 0x02}, {coIrisClose, 0x04}});
    const int command2 = OrOfBits(Ops, {{coPanRight, 0x02},
                                        {coPanLeft, 0x04},
                                        {coTiltUp, 0x08},
                                        {coTiltDown, 0x10},
                                        {coZoomTele, 0x20},
                                        {coZoomWide, 0x40},
                                        {coFocusFar, 0x80}});
    return Frame(command1, command2, PanSpeed, TiltSpeed);
}

QByteArray TPelcoDProtocol::GetStopPTZMessage() const {
    return Frame(0, 0, 0, 0);
}

QByteArray TPelcoDProtocol::GetAbsPTZMessage(TPelcoDAbsPTZOp Op, std::uint16_t Value) const {
    static constexpr int kCommands[] = {0x4B, 0x4D, 0x4F};
    if (!InRequestRange(Op, abZoom))
        return {};
    // FrameBytes keeps the low byte of each value, so Value needs no mask: 9000 is 0x2328 and goes
    // out as 23 28.
    return Frame(0, kCommands[Op], Value >> 8, Value);
}

QByteArray TPelcoDProtocol::GetPresetMessage(TPelcoDPresetOp Op, std::uint8_t Preset) const {
    static constexpr int kCommands[] = {0x03, 0x05, 0x07};
    if (!InRequestRange(Op, prGoPreset))
        return {};
    return Frame(0, kCommands[Op], 0, Preset);
}

QByteArray TPelcoDProtocol::GetPatternMessage(TPelcoDPatternOp Op, std::uint8_t Pattern) const {
    static constexpr int kCommands[] = {0x23, 0x21};
    if (!InRequestRange(Op, ptStop))
        return {};
    return Frame(0, kCommands[Op], 0, Pattern);
}

QByteArray TPelcoDProtocol::GetAutoFocusMessage(TPelcoDAutoFocusOp Op) const {
    if (!InRequestRange(Op, afOff))
        return {};
    return Frame(0, 0x2B, 0, Op);
}

QByteArray TPelcoDProtocol::GetAutoIrisMessage(TPelcoDAutoIrisOp Op) const {
    if (!InRequestRange(Op, aiOff))
        return {};
    return Frame(0, 0x2D, 0, Op);
}

QByteArray TPelcoDProtocol::GetAuxiliaryMessage(TPelcoDAuxiliaryOp Op, TPelcoDAuxiliaryDevice Device) const {
    if (Device != adWiper)
        return {};
    // The uint8_t argument selects the other overload, which checks Op.
    return GetAuxiliaryMessage(Op, std::uint8_t(0x01));
}

QByteArray TPelcoDProtocol::GetAuxiliaryMessage(TPelcoDAuxiliaryOp Op, std::uint8_t Value) const {
    static constexpr int kCommands[] = {0x09, 0x0B};
    if (!InRequestRange(Op, axClear))
        return {};
    return Frame(0, kCommands[Op], 0, Value);
}

QByteArray TPelcoDProtocol::GetMenuMessage(TPelcoDMenuOp Op) const {
    // Command 1, command 2, data 1 and data 2 of each move; the menu opens with preset 95.
    static constexpr int kMoves[][4] = {
        {0x00, 0x04, 0x40, 0x00}, {0x00, 0x02, 0x40, 0x00}, {0x00, 0x08, 0x00, 0x40},
        {0x00, 0x10, 0x00, 0x40}, {0x02, 0x00, 0x00, 0x00}, {0x04, 0x00, 0x00, 0x00},
    };
    if (!InRequestRange(Op, mnCancel))
        return {};
    if (Op == mnOpen)
        return GetPresetMessage(prSetPreset, 95) + GetStopPTZMessage();
    // The table has no row for mnOpen, which returned above, hence the offset: mnUp is 3 and
    // mnLeft 1, so row 2.
    const int* move = kMoves[Op - mnLeft];
    return Frame(move[0], move[1], move[2], move[3]) + GetStopPTZMessage();
}
