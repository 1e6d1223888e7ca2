/*
 * Builds Pelco-P requests as eight byte frames. Frame sets four data bytes between the fixed A0
 * and AF and closes with the checksum. Move bits are spread over data 1 and data 2; preset,
 * pattern and auxiliary codes go into data 2, with their number in data 4.
 */
#include "presentation/ptz/serial/PelcoPProtocol.h"

#include "presentation/ptz/serial/SerialFrames.h"

QByteArray TPelcoPProtocol::Frame(int Data1, int Data2, int Data3, int Data4) const {
    // The address goes out one lower: 1 becomes 00 and 8 becomes 07. An id_ of 0 gives -1, whose
    // low byte is FF.
    QByteArray frame = FrameBytes({0xA0, id_ - 1, Data1, Data2, Data3, Data4, 0xAF, 0});
    // Unlike in Pelco-D, the start byte counts. Tilt up at 0x10 for address 1 gives A0 ^ 08 ^ 10 ^
    // AF = 17.
    frame[7] = char(XorOfBytes(frame, 0, 6));
    return frame;
}

QByteArray TPelcoPProtocol::GetPTZMessage(TPelcoPCameraOps Ops, int PanSpeed, int TiltSpeed) const {
    const int data1 =
        OrOfBits(Ops, {{pcoFocusFar, 0x01}, {pcoFocusNear, 0x02}, {pcoIrisOpen, 0x04}, {pcoIrisClose, 0x08}});
    const int data2 = OrOfBits(Ops, {{pcoPanRight, 0x02},
                                     {pcoPanLeft, 0x04},
                                     {pcoTiltUp, 0x08},
                                     {pcoTiltDown, 0x10},
                                     {pcoZoomTele, 0x20},
                                     {pcoZoomWide, 0x40}});
    return Frame(data1, data2, PanSpeed, TiltSpeed);
}

QByteArray TPelcoPProtocol::GetStopPTZMessage() const {
    return Frame(0, 0, 0, 0);
}

QByteArray TPelcoPProtocol::GetPresetMessage(TPelcoPPresetOp Op, std::uint8_t Preset) const {
    static constexpr int kCommands[] = {0x03, 0x05, 0x07};
    if (!InRequestRange(Op, pprGoPreset))
        return {};
    return Frame(0, kCommands[Op], 0, Preset);
}

QByteArray TPelcoPProtocol::GetPatternMessage(TPelcoPPatternOp Op, std::uint8_t Pattern) const {
    // The order is start, stop, run: 0x23 means run here but pattern start in Pelco-D.
    static constexpr int kCommands[] = {0x1F, 0x21, 0x23};
    if (!InRequestRange(Op, pptRun))
        return {};
    return Frame(0, kCommands[Op], 0, Pattern);
}

QByteArray TPelcoPProtocol::GetAuxiliaryMessage(TPelcoPAuxiliaryOp Op, std::uint8_t Value) const {
    static constexpr int kCommands[] = {0x09, 0x0B};
    if (!InRequestRange(Op, paxClear))
        return {};
    return Frame(0, kCommands[Op], 0, Value);
}

QByteArray TPelcoPProtocol::GetMenuMessage(TPelcoPMenuOp Op) const {
    // Data 1 to data 4 of each move; menu tilt moves use 3F where Pelco-D uses 40. The menu opens
    // with preset 95.
    static constexpr int kMoves[][4] = {
        {0x00, 0x04, 0x40, 0x00}, {0x00, 0x02, 0x40, 0x00}, {0x00, 0x08, 0x00, 0x3F},
        {0x00, 0x10, 0x00, 0x3F}, {0x04, 0x00, 0x00, 0x00}, {0x08, 0x00, 0x00, 0x00},
    };
    if (!InRequestRange(Op, pmnCancel))
        return {};
    if (Op == pmnOpen)
        return GetPresetMessage(pprSetPreset, 95) + GetStopPTZMessage();
    // pmnOpen has no row, so pmnLeft maps to row 0 and pmnCancel to row 5.
    const int* move = kMoves[Op - pmnLeft];
    return Frame(move[0], move[1], move[2], move[3]) + GetStopPTZMessage();
}
