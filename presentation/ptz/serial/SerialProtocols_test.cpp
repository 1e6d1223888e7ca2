// Byte-exact frames of the seven serial PTZ protocols. The published examples are written out in
// full; every other row gives each frame's bytes before its checksum, which the test computes by
// its own reading of the protocol, so a builder's checksum is checked against a second
// implementation.
#include "presentation/ptz/serial/BoschOSRDProtocol.h"
#include "presentation/ptz/serial/Elbex7000Protocol.h"
#include "presentation/ptz/serial/LGMultixProtocol.h"
#include "presentation/ptz/serial/PelcoDProtocol.h"
#include "presentation/ptz/serial/PelcoPProtocol.h"
#include "presentation/ptz/serial/SamsungProtocol.h"
#include "presentation/ptz/serial/ViconProtocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Selects the rule ChecksumOf applies; with ckNone, Frames appends no byte.
enum TChecksum { ckNone, ckPelcoD, ckPelcoP, ckSamsung, ckBosch, ckLGMultix };

// fromHex skips characters that are not hex digits, so a typing slip in a row yields other bytes
// rather than an error.
QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The cast keeps bytes from 0x80 up positive: where char is signed, FF would otherwise widen to
// 0xFFFFFFFF.
unsigned Byte(const QByteArray& bytes, int i) {
    return unsigned(std::uint8_t(bytes[i]));
}

// The checksum byte that follows `body`.
char ChecksumOf(TChecksum kind, const QByteArray& body) {
    // Both totals cover the whole body; a protocol that leaves out the start byte subtracts it
    // afterwards, which needs a body of at least one byte.
    unsigned sum = 0;
    unsigned exclusive = 0;
    for (int i = 0; i < body.size(); ++i) {
        sum += Byte(body, i);
        exclusive ^= Byte(body, i);
    }
    switch (kind) {
    case ckPelcoD:
        return char(sum - Byte(body, 0)); // bytes 1 to 5: the FF start is left out
    case ckPelcoP:
        // The body has to contain the closing AF, since Pelco-P counts it as well as the A0 start.
        return char(exclusive);
    case ckSamsung:
        // The mask comes before the subtraction, so the result stays within 00 to FF. For the stop
        // body the sum without A0 is 100, which masks to 00 and gives FF.
        return char(0xFF - ((sum - Byte(body, 0)) & 0xFF)); // bytes 1 to 7
    case ckBosch:
        return char(sum & 0x7F);
    case ckLGMultix:
        // The conversion drops all but the low byte: E5 + 01 + 05 + 08 + 90 + A0 = 223 becomes 23.
        return char(sum);
    case ckNone:
        break;
    }
    return 0;
}

// Frames given without their checksums, each completed by the test.
QByteArray Frames(TChecksum kind, std::initializer_list<const char*> bodies) {
    // Each body gets its own checksum before the next is appended, so the two bodies of a Pelco-D
    // menu request come out as 14 bytes in sending order.
    QByteArray frames;
    for (const char* body : bodies) {
        const QByteArray bytes = Hex(body);
        frames += bytes;
        if (kind != ckNone)
            frames += ChecksumOf(kind, bytes);
    }
    return frames;
}

// One table row: What labels it in a failure, Built comes from the protocol class and Expected
// from the test's own bytes. An empty Expected means the request must yield an empty array.
struct TFrameCase {
    const char* What;
    QByteArray Built;
    QByteArray Expected;
};

void CheckFrames(const std::vector<TFrameCase>& cases) {
    // Hex text makes a failure readable byte by byte, and EXPECT_EQ lets the loop go on, so one
    // run reports every differing row.
    for (const TFrameCase& c : cases)
        EXPECT_EQ(c.Built.toHex(' '), c.Expected.toHex(' ')) << c.What;
}

} // namespace

// The first two rows spell out their checksums, so they do not depend on ChecksumOf. Combined
// operations show how bits meet: focus near 01 and iris open 02 make command 1 = 03, tilt down 10
// and zoom wide 40 make command 2 = 50. Menu rows expect the trailing stop frame, and menu open
// carries preset 95 as 5F.
TEST(SerialProtocols, PelcoDFrames) {
    using P = TPelcoDProtocol;
    const P p(1);
    // Casts such as TPelcoDPresetOp(3) make values past the enumeration; the fixed uint8_t
    // underlying type keeps this well defined. The speed in the first label is hexadecimal, while
    // 9000 is decimal.
    CheckFrames({
        {"pan right at speed 20", p.GetPTZMessage({P::coPanRight}, 0x20, 0), Hex("FF 01 00 02 20 00 23")},
        {"absolute pan to 9000", p.GetAbsPTZMessage(P::abPan, 9000), Hex("FF 01 00 4B 23 28 97")},
        {"every move bit",
         p.GetPTZMessage({P::coFocusNear, P::coIrisOpen, P::coTiltDown, P::coZoomWide}, 5, 6),
         Frames(ckPelcoD, {"FF 01 03 50 05 06"})},
        {"iris close, focus far", p.GetPTZMessage({P::coIrisClose, P::coFocusFar, P::coPanLeft}, 0x40, 0),
         Frames(ckPelcoD, {"FF 01 04 84 40 00"})},
        {"stop", p.GetStopPTZMessage(), Frames(ckPelcoD, {"FF 01 00 00 00 00"})},
        {"absolute tilt", p.GetAbsPTZMessage(P::abTilt, 0x1234), Frames(ckPelcoD, {"FF 01 00 4D 12 34"})},
        {"absolute zoom", p.GetAbsPTZMessage(P::abZoom, 0xFFFF), Frames(ckPelcoD, {"FF 01 00 4F FF FF"})},
        {"set preset", p.GetPresetMessage(P::prSetPreset, 9), Frames(ckPelcoD, {"FF 01 00 03 00 09"})},
        {"clear preset", p.GetPresetMessage(P::prClearPreset, 9), Frames(ckPelcoD, {"FF 01 00 05 00 09"})},
        {"go preset", p.GetPresetMessage(P::prGoPreset, 200), Frames(ckPelcoD, {"FF 01 00 07 00 C8"})},
        {"pattern start", p.GetPatternMessage(P::ptStart, 2), Frames(ckPelcoD, {"FF 01 00 23 00 02"})},
        {"pattern stop", p.GetPatternMessage(P::ptStop, 2), Frames(ckPelcoD, {"FF 01 00 21 00 02"})},
        {"auto focus", p.GetAutoFocusMessage(P::afOff), Frames(ckPelcoD, {"FF 01 00 2B 00 02"})},
        {"auto iris", p.GetAutoIrisMessage(P::aiOn), Frames(ckPelcoD, {"FF 01 00 2D 00 01"})},
        {"wiper on", p.GetAuxiliaryMessage(P::axSet, P::adWiper), Frames(ckPelcoD, {"FF 01 00 09 00 01"})},
        {"auxiliary 7 off", p.GetAuxiliaryMessage(P::axClear, std::uint8_t(7)),
         Frames(ckPelcoD, {"FF 01 00 0B 00 07"})},
        {"menu open", p.GetMenuMessage(P::mnOpen),
         Frames(ckPelcoD, {"FF 01 00 03 00 5F", "FF 01 00 00 00 00"})},
        {"menu up", p.GetMenuMessage(P::mnUp), Frames(ckPelcoD, {"FF 01 00 08 00 40", "FF 01 00 00 00 00"})},
        {"menu cancel", p.GetMenuMessage(P::mnCancel),
         Frames(ckPelcoD, {"FF 01 04 00 00 00", "FF 01 00 00 00 00"})},
        {"unknown preset request", p.GetPresetMessage(P::TPelcoDPresetOp(3), 1), {}},
        {"unknown menu request", p.GetMenuMessage(P::TPelcoDMenuOp(9)), {}},
    });
}

// The literal tilt row pins two rules at once: address 1 goes out as 00, and the checksum takes in
// A0 and AF. P(8) repeats the address rule with 07. The zoom and pan row sets both zoom
// directions, 04 | 20 | 40 = 64, so opposite operations must pass through unfiltered.
TEST(SerialProtocols, PelcoPFrames) {
    using P = TPelcoPProtocol;
    const P p(1);
    CheckFrames({
        {"tilt up at speed 10", p.GetPTZMessage({P::pcoTiltUp}, 0, 0x10), Hex("A0 00 00 08 00 10 AF 17")},
        {"lens bits",
         p.GetPTZMessage({P::pcoFocusFar, P::pcoFocusNear, P::pcoIrisOpen, P::pcoIrisClose}, 0, 0),
         Frames(ckPelcoP, {"A0 00 0F 00 00 00 AF"})},
        {"zoom and pan", p.GetPTZMessage({P::pcoPanLeft, P::pcoZoomTele, P::pcoZoomWide}, 0x3F, 0),
         Frames(ckPelcoP, {"A0 00 00 64 3F 00 AF"})},
        {"stop", p.GetStopPTZMessage(), Frames(ckPelcoP, {"A0 00 00 00 00 00 AF"})},
        {"go preset", p.GetPresetMessage(P::pprGoPreset, 4), Frames(ckPelcoP, {"A0 00 00 07 00 04 AF"})},
        {"clear preset", P(8).GetPresetMessage(P::pprClearPreset, 4),
         Frames(ckPelcoP, {"A0 07 00 05 00 04 AF"})},
        {"pattern run", p.GetPatternMessage(P::pptRun, 1), Frames(ckPelcoP, {"A0 00 00 23 00 01 AF"})},
        {"pattern start", p.GetPatternMessage(P::pptStart, 1), Frames(ckPelcoP, {"A0 00 00 1F 00 01 AF"})},
        {"auxiliary on", p.GetAuxiliaryMessage(P::paxSet, 3), Frames(ckPelcoP, {"A0 00 00 09 00 03 AF"})},
        {"menu down", p.GetMenuMessage(P::pmnDown),
         Frames(ckPelcoP, {"A0 00 00 10 00 3F AF", "A0 00 00 00 00 00 AF"})},
        {"menu enter", p.GetMenuMessage(P::pmnEnter),
         Frames(ckPelcoP, {"A0 00 04 00 00 00 AF", "A0 00 00 00 00 00 AF"})},
        {"unknown pattern request", p.GetPatternMessage(P::TPelcoPPatternOp(3), 1), {}},
    });
}

// Compare pan and lens with lens only: both pass speeds 0x20 and 0x10, yet without a pan or tilt
// operation the frame must carry 00 FF FF instead. In the first, iris close 10 and zoom tele 20
// give 30, and pan right 02 and tilt down 08 give 0A.
TEST(SerialProtocols, SamsungFrames) {
    using P = TSamsungProtocol;
    const P p(1);
    CheckFrames({
        {"stop", p.GetStopPTZMessage(), Hex("A0 FE 01 01 00 00 00 00 FF")},
        {"pan and lens",
         p.GetPTZMessage({P::coPanRight, P::coTiltDown, P::coZoomTele, P::coIrisClose}, 0x20, 0x10),
         Frames(ckSamsung, {"A0 FE 01 01 30 0A 20 10"})},
        {"lens only", p.GetPTZMessage({P::coFocusFar, P::coFocusNear, P::coIrisOpen}, 0x20, 0x10),
         Frames(ckSamsung, {"A0 FE 01 01 0B 00 FF FF"})},
        {"set preset", p.GetPresetMessage(P::prSetPreset, 0), Frames(ckSamsung, {"A0 FE 01 03 50 00 FF FF"})},
        {"go preset", p.GetPresetMessage(P::prGoPreset, 3), Frames(ckSamsung, {"A0 FE 01 03 19 03 FF FF"})},
        {"pattern start", p.GetPatternMessage(P::ptStart, 2), Frames(ckSamsung, {"A0 FE 01 03 1B 02 01 FF"})},
        {"pattern stop", p.GetPatternMessage(P::ptStop, 2), Frames(ckSamsung, {"A0 FE 01 03 1B 02 00 FF"})},
        {"auto focus", p.GetAutoFocusMessage(P::afOn), Frames(ckSamsung, {"A0 FE 01 01 04 00 FF FF"})},
        {"menu close", p.GetMenuMessage(P::mnClose), Frames(ckSamsung, {"A0 FE 01 03 17 00 FF FF"})},
        {"menu enter", p.GetMenuMessage(P::mnEnter), Frames(ckSamsung, {"A0 FE 01 03 18 FF FF FF"})},
        {"unknown auto focus request", p.GetAutoFocusMessage(P::TSamsungAutoFocusOp(1)), {}},
    });
}

// These ten byte frames carry no checksum, so they are written in full with Hex. Speeds take two
// bytes of seven bits each: 200 = 1 * 128 + 72 gives 01 48, and 1024 = 8 * 128 gives 08 00.
// Clearing a preset must give an empty array.
TEST(SerialProtocols, ViconFrames) {
    using P = TViconProtocol;
    // With 0x23 the two address digits can be told apart in the expected start: 82 ends in the 2
    // and 53 in the 3.
    const P p(0x23);
    CheckFrames({
        {"pan speed 200", p.GetPTZMessage({P::coPanLeft}, 200, 5), Hex("82 53 40 00 00 00 01 48 00 05")},
        {"every bit",
         p.GetPTZMessage({P::coPanRight, P::coTiltUp, P::coTiltDown, P::coZoomWide, P::coZoomTele,
                          P::coFocusFar, P::coFocusNear, P::coIrisOpen, P::coIrisClose},
                         1024, 127),
         Hex("82 53 38 7E 00 00 08 00 00 7F")},
        {"stop", p.GetStopPTZMessage(), Hex("82 53 00 00 00 00 00 00 00 00")},
        {"set preset", p.GetPresetMessage(P::prSetPreset, 6), Hex("82 53 00 00 00 00 11 06 00 00")},
        {"go preset", p.GetPresetMessage(P::prGoPreset, 6), Hex("82 53 00 00 00 00 10 06 00 00")},
        {"clear preset", p.GetPresetMessage(P::prClearPreset, 6), {}},
    });
}

// Addresses are expected one lower and in seven bit groups: 200 becomes 199 = 1 * 128 + 71, sent
// as 01 47. Preset 130 = 1 * 128 + 2 is split likewise, but its upper part shares a byte with the
// request code, giving 15 02.
TEST(SerialProtocols, BoschOSRDFrames) {
    using P = TBoschOSRDProtocol;
    const P p(1);
    // In the speed high bits row the third speed keeps three bits and the others four: 0x0A & 7 =
    // 2 and 0x21 & 0x0F = 1 make the byte 21, while 0x13 & 0x0F = 3, shifted left by three, makes
    // 18, which the iris bits turn into 1E.
    CheckFrames({
        {"stop", p.GetStopPTZMessage(), Hex("87 00 00 05 00 00 00 0C")},
        {"go preset 130 at 200", P(200).GetPresetMessage(P::bspGoPreset, 130), Hex("86 01 47 07 15 02 6C")},
        {"move", p.GetPTZMessage({P::bsoPanRight, P::bsoTiltUp, P::bsoZoomTele, P::bsoFocusFar}, 15, 15, 7),
         Frames(ckBosch, {"87 00 00 05 7F 79 29"})},
        // Speeds of 16 and more lose their high bits.
        {"speed high bits",
         p.GetPTZMessage({P::bsoPanLeft, P::bsoIrisClose, P::bsoIrisOpen}, 0x13, 0x21, 0x0A),
         Frames(ckBosch, {"87 00 00 05 21 1E 02"})},
        {"lens", p.GetPTZMessage({P::bsoFocusNear, P::bsoZoomWide, P::bsoTiltDown}, 0, 0, 0),
         Frames(ckBosch, {"87 00 00 05 00 00 54"})},
        {"set preset", p.GetPresetMessage(P::bspSetPreset, 5), Frames(ckBosch, {"86 00 00 07 04 05"})},
        {"auxiliary on", P(300).GetAuxiliaryMessage(P::bsaSet, 1023), Frames(ckBosch, {"86 02 2B 07 71 7F"})},
        {"auxiliary off", p.GetAuxiliaryMessage(P::bsaClear, 2), Frames(ckBosch, {"86 00 00 07 02 02"})},
        {"unknown preset request", p.GetPresetMessage(P::TBoschOSRDPresetOp(2), 1), {}},
    });
}

// Requests here are chains of four byte groups without a checksum. A pan or tilt sends its speed
// group first, then the command; a diagonal sends both speeds, 05 and 14 (decimal 20), then both
// commands. Order matters in the joystick stops too: up right expects 0F before 1F, down left the
// reverse.
TEST(SerialProtocols, Elbex7000Frames) {
    using P = TElbex7000Protocol;
    const P p(3);
    CheckFrames({
        {"pan left at speed 5", p.GetPTZMessage({P::coPanLeft}, 5, 20), Hex("18 00 05 40 18 00 0D 40")},
        // A pan member wins over a tilt member; a diagonal needs its own member.
        {"pan right and tilt up", p.GetPTZMessage({P::coPanRight, P::coTiltUp}, 5, 20),
         Hex("18 00 05 40 18 00 0E 40")},
        {"tilt down", p.GetPTZMessage({P::coTiltDown}, 5, 20), Hex("18 00 14 40 18 00 1D 40")},
        {"home", p.GetPTZMessage({P::coHome}, 5, 20), Hex("18 00 00 40 18 00 76 40")},
        {"iris open ends in 20", p.GetPTZMessage({P::coIrisOpen}, 5, 20), Hex("18 00 00 40 18 00 08 20")},
        {"iris close ends in 20", p.GetPTZMessage({P::coIrisClose}, 5, 20), Hex("18 00 00 40 18 00 10 20")},
        {"focus near", p.GetPTZMessage({P::coFocusNear}, 5, 20), Hex("18 00 00 40 18 00 BE 40")},
        {"down right", p.GetPTZMessage({P::coDownRight}, 5, 20),
         Hex("18 00 05 40 18 00 14 40 18 00 0E 40 18 00 1D 40")},
        {"no member", p.GetPTZMessage({}, 5, 20), {}},
        {"zoom stop", p.GetStopPTZMessage({P::coZoomWide}), Hex("18 00 00 40 18 00 AF 40")},
        {"pan stop", p.GetStopPTZMessage({P::coPanRight}), Hex("18 00 00 40 18 00 0F 40")},
        {"diagonal is no axis stop", p.GetStopPTZMessage({P::coUpLeft}), Hex("18 00 00 40 18 00 00 40")},
        {"up diagonal stop", p.GetStopJoystickMessage({P::coUpRight}),
         Hex("18 00 00 40 18 00 00 40 18 00 0F 40 18 00 1F 40")},
        {"down diagonal stop", p.GetStopJoystickMessage({P::coDownLeft}),
         Hex("18 00 00 40 18 00 00 40 18 00 1F 40 18 00 0F 40")},
        {"no diagonal to stop", p.GetStopJoystickMessage({P::coPanLeft}), {}},
        {"set preset", p.GetPresetMessage(P::prSetPreset, 4), Hex("18 00 04 42")},
        {"go preset", p.GetPresetMessage(P::prGoPreset, 4), Hex("18 00 04 41")},
        {"clear preset", p.GetPresetMessage(P::prClearPreset, 4), {}},
        {"auto focus off", p.GetAutoFocusMessage(P::afOff), Hex("18 00 00 40 18 00 5B 40")},
        {"auto focus auto", p.GetAutoFocusMessage(P::afAuto), {}},
        {"auto iris on", p.GetAutoIrisMessage(P::aiOn), Hex("18 00 00 40 18 00 44 40")},
        {"wiper on", p.GetWiperMessage(P::wpOn), Hex("18 00 00 40 18 00 51 40")},
        {"pattern stop", p.GetPatternMessage(P::ptStop), Hex("18 00 00 40 18 00 46 40")},
    });
}

// The zoom speed has no byte of its own: its two bits travel as the top bits of the pan and tilt
// speed bytes. Speed 3 turns 10 and 20 into 90 and A0, while speed 2 changes only the first. Pan
// and tilt keep seven bits, so the every bit row expects FF cut to 7F, which leaves the zoom bit
// clear.
TEST(SerialProtocols, LGMultixFrames) {
    using P = TLGMultixProtocol;
    // Both constructor arguments show up in the frames, as the 01 and 05 after E5.
    const P p(0x01, 5);
    CheckFrames({
        {"stop", p.GetStopMessage(), Hex("E5 01 05 00 00 00 00 EB")},
        {"zoom speed 3 sets both top bits", p.GetPTZMessage({P::coZoomTele}, 0x10, 0x20, 3),
         Frames(ckLGMultix, {"E5 01 05 00 08 90 A0"})},
        {"zoom speed 2 sets byte 5 only", p.GetPTZMessage({P::coZoomWide}, 0x10, 0x20, 2),
         Frames(ckLGMultix, {"E5 01 05 00 04 90 20"})},
        {"every bit",
         p.GetPTZMessage({P::coPanLeft, P::coPanRight, P::coTiltUp, P::coTiltDown, P::coFocusNear,
                          P::coFocusFar, P::coIrisOpen, P::coIrisClose},
                         0xFF, 0x7F, 0),
         Frames(ckLGMultix, {"E5 01 05 06 F3 7F 7F"})},
        {"home", p.GetHomeMessage(), Frames(ckLGMultix, {"E5 01 05 D2 00 00 00"})},
        {"auto focus manual", p.GetAutoFocusMessage(P::afManual),
         Frames(ckLGMultix, {"E5 01 05 C5 AA 73 01"})},
        {"osd toggle", p.GetOSDMessage(P::soToggle), Frames(ckLGMultix, {"E5 01 05 DC 00 02 00"})},
        {"unknown osd request", p.GetOSDMessage(P::TLGMultixOSD(3)), {}},
        {"pattern", p.GetPatternMessage(4), Frames(ckLGMultix, {"E5 01 05 BA 04 00 00"})},
        {"go preset", p.GetGoPresetMessage(9), Frames(ckLGMultix, {"E5 01 05 A4 09 00 00"})},
        {"set preset", p.GetSetPresetMessage(9), Frames(ckLGMultix, {"E5 01 05 A1 09 7F 01"})},
        {"clear preset", p.GetClearPresetMessage(9), Frames(ckLGMultix, {"E5 01 05 A2 09 00 00"})},
    });
}
