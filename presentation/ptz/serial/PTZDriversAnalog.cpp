/*
 * Turns camera-independent pan, tilt, lens, preset and menu requests into protocol messages, sent
 * at once through SendMessage or, for the stop after a timed move, through SendMessageLater.
 * TPTZDriverAnalogMoves holds the shared speed mapping and move logic, and its derived drivers
 * supply the messages and may change the lens delay. The Elbex driver stands apart because its
 * frames carry one axis group each, so it has its own move and joystick code. Joystick handlers
 * remember the last state they handled and send only on a change. FindAnalogPTZDriverClass picks
 * the driver class by protocol name.
 */
#include "presentation/ptz/serial/PTZDriversAnalog.h"

#include "foundation/util/GeneralFunctions.h"
#include "platform/base/Rounding.h"

#include <cstdlib>
#include <iterator>

namespace {

// Delay before the stop that ends a simple pan or tilt move, in the same unit as the lens delays
// below.
constexpr int kMoveStopDelay = 500;

// A speed of 1 to 100 in a protocol's range; 0 outside 1 to 100.
int MapSpeed(int speed, int min, int max) {
    // Speed 1 gives min and speed 100 gives max: for the range 1 to 8 they become 1 and 8. The 0
    // for a speed out of range can lie below min, so it is not a slowest speed.
    return int(Round(MapValueToRange(rcCheck, 1, 100, speed, min, max)));
}

int MapSpeed(int speed, TAnalogSpeedRange range) {
    return MapSpeed(speed, range.Min, range.Max);
}

// A joystick axis's speed: from the range's share of SpeedMin at the centre to that of SpeedMax
// at full scale; 0 past full scale or when the two do not rise.
int JoystickSpeed(const TPTZJoystickAxis& axis, TAnalogSpeedRange range) {
    // The configured limits are mapped first, then the stick position is placed between them. With
    // limits 1 and 100, a scale of 1000 and the range 1 to 8, position 0 gives 1 and position 1000
    // or -1000 gives 8. The centre therefore need not give speed 0; callers must decide from the
    // position whether the axis moves at all.
    const int lower = MapSpeed(axis.SpeedMin, range);
    const int upper = MapSpeed(axis.SpeedMax, range);
    return int(Round(MapValueToRange(rcCheck, 0, axis.Scale, std::abs(axis.Pos), lower, upper)));
}

int Sign(int value) {
    // Each comparison counts as 0 or 1, so the result is -1, 0 or 1.
    return (value > 0) - (value < 0);
}

// The moves of a simple pan, tilt or lens operation; empty for home and none.
TAnalogMoves MovesOf(TPTZSimpleOperation operation) {
    // A diagonal becomes two members, one for each axis, which lets SimplePTZ give each axis its
    // own speed. Home is no direction, so a driver that supports it must handle it before it gets
    // here.
    switch (operation) {
    case ptzsLeft:
        return {amPanLeft};
    case ptzsRight:
        return {amPanRight};
    case ptzsUp:
        return {amTiltUp};
    case ptzsDown:
        return {amTiltDown};
    case ptzsUpLeft:
        return {amPanLeft, amTiltUp};
    case ptzsUpRight:
        return {amPanRight, amTiltUp};
    case ptzsDownLeft:
        return {amPanLeft, amTiltDown};
    case ptzsDownRight:
        return {amPanRight, amTiltDown};
    case ptzsZoomTele:
        return {amZoomTele};
    case ptzsZoomWide:
        return {amZoomWide};
    case ptzsFocusNear:
        return {amFocusNear};
    case ptzsFocusFar:
        return {amFocusFar};
    case ptzsIrisOpen:
        return {amIrisOpen};
    case ptzsIrisClose:
        return {amIrisClose};
    case ptzsNone:
    case ptzsHome:
        break;
    }
    return {};
}

bool HasPanOrTilt(TAnalogMoves moves) {
    // Chooses between the two timing rules of SimplePTZ: a fixed delay for pan and tilt,
    // LensStopDelay for the lens.
    return moves.Contains(amPanLeft) || moves.Contains(amPanRight) || moves.Contains(amTiltUp) ||
           moves.Contains(amTiltDown);
}

// The wire preset of the protocols that count presets from 1.
int FromOne(int value) {
    // Value 0 becomes preset 1. The sum is an int and callers narrow it afterwards, so for a
    // one-byte preset 254 is the last value that keeps its number; 255 becomes 256 and wraps to 0.
    return value + 1;
}

} // namespace

// ---- Shared moves -------------------------------------------------------------------------------

TPTZDriverAnalogMoves::TPTZDriverAnalogMoves(std::int32_t ID, TAnalogSpeedRange Pan, TAnalogSpeedRange Tilt,
                                             TAnalogSpeedRange Zoom)
    : TPTZDriverAnalog(ID), pan_(Pan), tilt_(Tilt), zoom_(Zoom) {}

// Focus and iris moves are sent without a speed, so the speed sets how long they run: 300 at speed
// 1, 2000 at speed 100. Drivers override this where run time should not follow the speed.
int TPTZDriverAnalogMoves::LensStopDelay(TPTZSimpleOperation, int Speed) const {
    return MapSpeed(Speed, 300, 2000);
}

// Sends one move and queues its stop, so a single call nudges the camera and needs no second call
// to end it. An operation without moves sends neither message.
void TPTZDriverAnalogMoves::SimplePTZ(int VCam, TPTZSimpleOperation Operation, int Speed) {
    const TAnalogMoves moves = MovesOf(Operation);
    if (moves.IsEmpty())
        return;
    if (HasPanOrTilt(moves)) {
        // An axis that takes no part gets speed 0. With ranges of 0 to 64, speed 100 to the left
        // gives pan 64 and tilt 0, while up-left gives 64 for both.
        const bool pans = moves.Contains(amPanLeft) || moves.Contains(amPanRight);
        const bool tilts = moves.Contains(amTiltUp) || moves.Contains(amTiltDown);
        SendMessage(VCam, MoveMessage(moves, pans ? MapSpeed(Speed, pan_) : 0,
                                      tilts ? MapSpeed(Speed, tilt_) : 0, 0));
        SendMessageLater(VCam, StopMessage(), kMoveStopDelay);
        return;
    }
    // Only zoom has a speed in the message; for focus and iris the speed acts through the delay of
    // the stop alone.
    const bool zooms = moves.Contains(amZoomTele) || moves.Contains(amZoomWide);
    SendMessage(VCam, MoveMessage(moves, 0, 0, zooms ? MapSpeed(Speed, zoom_) : 0));
    SendMessageLater(VCam, StopMessage(), LensStopDelay(Operation, Speed));
}

// Gathers all five axes into one set of moves and sends a single message for it. There is no timed
// stop: the camera keeps the last message until the stick changes, and centring all axes produces
// a message without moves.
void TPTZDriverAnalogMoves::JoystickPTZ(int VCam, const TPTZJoystickData& Joystick) {
    const int panSpeed = JoystickSpeed(Joystick.Pan, pan_);
    const int tiltSpeed = JoystickSpeed(Joystick.Tilt, tilt_);
    // A protocol without a zoom range has no zoom speed to send, so 0 is used whatever the stick's
    // limits are.
    const int zoomSpeed = zoom_.Present() ? JoystickSpeed(Joystick.Zoom, zoom_) : 0;
    TAnalogMoves moves;
    // Pairs each position with the move for either sign. Negative tilt is up, and negative zoom is
    // wide. An axis at 0 adds nothing to the set.
    const struct {
        int Pos;
        TAnalogMove Negative;
        TAnalogMove Positive;
    } axes[] = {
        {Joystick.Pan.Pos, amPanLeft, amPanRight},    {Joystick.Tilt.Pos, amTiltUp, amTiltDown},
        {Joystick.Zoom.Pos, amZoomWide, amZoomTele},  {Joystick.Focus.Pos, amFocusNear, amFocusFar},
        {Joystick.Iris.Pos, amIrisClose, amIrisOpen},
    };
    for (const auto& axis : axes) {
        if (axis.Pos != 0)
            moves.Include(axis.Pos < 0 ? axis.Negative : axis.Positive);
    }
    // A stick reports its position again and again; without this test each report would put the
    // same message on the serial line. Speeds are compared after mapping, so a small shift that
    // maps to the same step sends nothing.
    if (moves == lastMoves_ && panSpeed == lastPanSpeed_ && tiltSpeed == lastTiltSpeed_ &&
        zoomSpeed == lastZoomSpeed_)
        return;
    // The state is stored whenever a message is due, so the next call compares with what was last
    // sent.
    lastMoves_ = moves;
    lastPanSpeed_ = panSpeed;
    lastTiltSpeed_ = tiltSpeed;
    lastZoomSpeed_ = zoomSpeed;
    SendMessage(VCam, MoveMessage(moves, panSpeed, tiltSpeed, zoomSpeed));
}

// ---- Bosch OSRD ---------------------------------------------------------------------------------

KESTROVA_DEFINE_PTZ_DRIVER_CLASS(TPTZDriverAnalogBoschOSRD, TPTZDriverAnalog)

TPTZDriverAnalogBoschOSRD::TPTZDriverAnalogBoschOSRD(std::int32_t ID)
    : TPTZDriverAnalogSameOrder(ID, {0, 15}, {0, 15}, {0, 7}, std::uint16_t(ID)) {}

QString TPTZDriverAnalogBoschOSRD::AnalogDriverName() {
    return QStringLiteral("Bosch OSRD");
}

// Presets can be recalled and stored but not deleted. Each entry has its method here or in the
// shared moves, so the list and the overrides have to change together.
TPTZSupportList TPTZDriverAnalogBoschOSRD::GetPTZSupportList() {
    return {psSimplePTZ, psJoystickPTZ, psGoPreset, psSetPreset, psAuxiliary};
}

TPTZJoystickSupportList TPTZDriverAnalogBoschOSRD::GetPTZJoystickSupportList() {
    return {pjPan, pjTilt, pjZoom, pjFocus, pjIris};
}

// Zoom speed already travels in the move message, with a range of 0 to 7, so zoom runs for a fixed
// time. Focus and iris have no speed in the message and keep the delay that depends on speed.
int TPTZDriverAnalogBoschOSRD::LensStopDelay(TPTZSimpleOperation Operation, int Speed) const {
    if (Operation == ptzsZoomTele || Operation == ptzsZoomWide)
        return kMoveStopDelay;
    // The qualified name calls the base version; a plain call would come back to this override
    // without end.
    return TPTZDriverAnalogMoves::LensStopDelay(Operation, Speed);
}

// Presets are 16 bits wide here, so value 255 is sent as 256 and does not wrap as it would in a
// byte.
void TPTZDriverAnalogBoschOSRD::GoPreset(int VCam, int Value, int) {
    SendMessage(VCam,
                protocol_.GetPresetMessage(TBoschOSRDProtocol::bspGoPreset, std::uint16_t(FromOne(Value))));
}

void TPTZDriverAnalogBoschOSRD::SetPreset(int VCam, int Value, const QString&) {
    SendMessage(VCam,
                protocol_.GetPresetMessage(TBoschOSRDProtocol::bspSetPreset, std::uint16_t(FromOne(Value))));
}

// The auxiliary number goes out as given, without the shift by one that presets get. Operations
// other than on and off send nothing.
void TPTZDriverAnalogBoschOSRD::Auxiliary(int VCam, TPTZAuxiliaryOperation Operation, int Value) {
    if (Operation == ptzaOn)
        SendMessage(VCam, protocol_.GetAuxiliaryMessage(TBoschOSRDProtocol::bsaSet, std::uint16_t(Value)));
    else if (Operation == ptzaOff)
        SendMessage(VCam, protocol_.GetAuxiliaryMessage(TBoschOSRDProtocol::bsaClear, std::uint16_t(Value)));
}

// ---- Elbex 7000 ---------------------------------------------------------------------------------

KESTROVA_DEFINE_PTZ_DRIVER_CLASS(TPTZDriverAnalogElbex7000series, TPTZDriverAnalog)

namespace {

using TElbex = TElbex7000Protocol;
// Pan and tilt speeds lie in separate bands of eight steps: speed 1 gives pan 1 but tilt 17, and
// speed 100 gives pan 8 but tilt 24. Mapping one axis with the other's range would put the speed
// in the wrong band.
constexpr TAnalogSpeedRange kElbexPan{1, 8};
constexpr TAnalogSpeedRange kElbexTilt{17, 24};

// Tells which stop a move needs, since diagonals and single moves are stopped by different
// protocol requests.
bool IsElbexDiagonal(TElbex::TElbexCameraOp op) {
    return op == TElbex::coUpLeft || op == TElbex::coUpRight || op == TElbex::coDownLeft ||
           op == TElbex::coDownRight;
}

// The diagonal of a pan direction and a tilt direction (each -1 or 1).
TElbex::TElbexCameraOp ElbexDiagonal(int pan, int tilt) {
    // Negative tilt is up, as in the joystick data. Neither argument may be 0, because 0 would be
    // taken as down or right; callers check both signs first.
    if (tilt < 0)
        return pan < 0 ? TElbex::coUpLeft : TElbex::coUpRight;
    return pan < 0 ? TElbex::coDownLeft : TElbex::coDownRight;
}

} // namespace

// The ID is narrowed to a byte and the protocol multiplies it by 8 for the address, so ID 3 is
// addressed as 18 hex.
TPTZDriverAnalogElbex7000series::TPTZDriverAnalogElbex7000series(std::int32_t ID)
    : TPTZDriverAnalog(ID), protocol_(std::uint8_t(ID)) {}

QString TPTZDriverAnalogElbex7000series::AnalogDriverName() {
    return QStringLiteral("Elbex");
}

TPTZSupportList TPTZDriverAnalogElbex7000series::GetPTZSupportList() {
    return {psSimplePTZ, psJoystickPTZ, psAutoFocus, psAutoIris, psPattern,
            psGoPreset,  psSetPreset,   psDelPreset, psWiper};
}

TPTZJoystickSupportList TPTZDriverAnalogElbex7000series::GetPTZJoystickSupportList() {
    return {pjPan, pjTilt, pjZoom, pjFocus, pjIris};
}

// The one path for the timed moves of SimplePTZ. Both frames are built from the same operation, so
// the stop fits the move that was started.
void TPTZDriverAnalogElbex7000series::SendMoveAndStop(int VCam, TElbex::TElbexCameraOp Op, int PanSpeed,
                                                      int TiltSpeed, int Delay) {
    // The set holds a single member, so the order in which the protocol tests its members has no
    // effect here.
    const TElbex::TElbexCameraOps ops{Op};
    SendMessage(VCam, protocol_.GetPTZMessage(ops, PanSpeed, TiltSpeed));
    // GetStopPTZMessage knows no diagonals and would answer one with code 00, while
    // GetStopJoystickMessage returns an empty array for anything else; hence the choice by
    // operation.
    SendMessageLater(
        VCam, IsElbexDiagonal(Op) ? protocol_.GetStopJoystickMessage(ops) : protocol_.GetStopPTZMessage(ops),
        Delay);
}

// Maps each operation to one protocol operation, passing 0 as the speed of an axis that does not
// move.
void TPTZDriverAnalogElbex7000series::SimplePTZ(int VCam, TPTZSimpleOperation Operation, int Speed) {
    const int pan = MapSpeed(Speed, kElbexPan);
    const int tilt = MapSpeed(Speed, kElbexTilt);
    // Lens frames of this protocol carry no speed at all, so for zoom, focus and iris the speed
    // only sets the run time, from 300 to 1000.
    const int lensDelay = MapSpeed(Speed, 300, 1000);
    switch (Operation) {
    case ptzsLeft:
        return SendMoveAndStop(VCam, TElbex::coPanLeft, pan, 0, kMoveStopDelay);
    case ptzsRight:
        return SendMoveAndStop(VCam, TElbex::coPanRight, pan, 0, kMoveStopDelay);
    case ptzsUp:
        return SendMoveAndStop(VCam, TElbex::coTiltUp, 0, tilt, kMoveStopDelay);
    case ptzsDown:
        return SendMoveAndStop(VCam, TElbex::coTiltDown, 0, tilt, kMoveStopDelay);
    case ptzsUpLeft:
        return SendMoveAndStop(VCam, TElbex::coUpLeft, pan, tilt, kMoveStopDelay);
    case ptzsUpRight:
        return SendMoveAndStop(VCam, TElbex::coUpRight, pan, tilt, kMoveStopDelay);
    case ptzsDownLeft:
        return SendMoveAndStop(VCam, TElbex::coDownLeft, pan, tilt, kMoveStopDelay);
    case ptzsDownRight:
        return SendMoveAndStop(VCam, TElbex::coDownRight, pan, tilt, kMoveStopDelay);
    case ptzsZoomTele:
        return SendMoveAndStop(VCam, TElbex::coZoomTele, 0, 0, lensDelay);
    case ptzsZoomWide:
        return SendMoveAndStop(VCam, TElbex::coZoomWide, 0, 0, lensDelay);
    case ptzsFocusNear:
        return SendMoveAndStop(VCam, TElbex::coFocusNear, 0, 0, lensDelay);
    case ptzsFocusFar:
        return SendMoveAndStop(VCam, TElbex::coFocusFar, 0, 0, lensDelay);
    case ptzsIrisOpen:
        return SendMoveAndStop(VCam, TElbex::coIrisOpen, 0, 0, lensDelay);
    case ptzsIrisClose:
        return SendMoveAndStop(VCam, TElbex::coIrisClose, 0, 0, lensDelay);
    case ptzsHome:
        // Home is a recall of preset 1, the same frame that GoPreset sends for value 0. No stop is
        // queued after it, unlike the moves above.
        return SendMessage(VCam, protocol_.GetPresetMessage(TElbex::prGoPreset, 1));
    case ptzsNone:
        return;
    }
}

// Works out what changed since the last call and sends at most one frame. Pan and tilt come first;
// the lens is looked at only when they are unchanged. Direction comes from the sign of the
// position, since the mapped speed may be above 0 at the centre.
void TPTZDriverAnalogElbex7000series::JoystickPTZ(int VCam, const TPTZJoystickData& Joystick) {
    const int panSpeed = JoystickSpeed(Joystick.Pan, kElbexPan);
    const int tiltSpeed = JoystickSpeed(Joystick.Tilt, kElbexTilt);
    const int pan = Sign(Joystick.Pan.Pos);
    const int tilt = Sign(Joystick.Tilt.Pos);
    // An axis that reaches the centre, or leaves it, changes as much as one that turns round:
    // comparing only opposite signs would leave a camera moving after a slow move was released.
    const bool panTiltChanged = panSpeed != lastPanSpeed_ || pan != Sign(lastPanPos_) ||
                                tiltSpeed != lastTiltSpeed_ || tilt != Sign(lastTiltPos_);
    // This branch returns without touching the lens memory. A lens change that arrives in the same
    // call still differs from its stored position and is sent by a later call once pan and tilt
    // are steady.
    if (panTiltChanged) {
        // The diagonal is tested first because a frame for a single axis cannot move both.
        if (pan != 0 && tilt != 0) {
            SendMessage(VCam, protocol_.GetPTZMessage({ElbexDiagonal(pan, tilt)}, panSpeed, tiltSpeed));
        } else if (tilt != 0) {
            SendMessage(VCam, protocol_.GetPTZMessage({tilt < 0 ? TElbex::coTiltUp : TElbex::coTiltDown},
                                                      panSpeed, tiltSpeed));
        } else if (pan != 0) {
            SendMessage(VCam, protocol_.GetPTZMessage({pan < 0 ? TElbex::coPanLeft : TElbex::coPanRight},
                                                      panSpeed, tiltSpeed));
        } else if (lastPanPos_ != 0 && lastTiltPos_ != 0) {
            // Both axes are now centred, so the stored positions tell what was moving. They still
            // hold the previous values here, and their signs name the diagonal to stop.
            SendMessage(VCam, protocol_.GetStopJoystickMessage(
                                  {ElbexDiagonal(Sign(lastPanPos_), Sign(lastTiltPos_))}));
        } else if (lastTiltPos_ != 0) {
            // Up stands for either direction: the protocol has one stop code for the tilt axis.
            // The pan stop below uses left in the same way.
            SendMessage(VCam, protocol_.GetStopPTZMessage({TElbex::coTiltUp}));
        } else if (lastPanPos_ != 0) {
            SendMessage(VCam, protocol_.GetStopPTZMessage({TElbex::coPanLeft}));
        }
        // Stored only after the branches above, which read the old positions to choose a stop. If
        // this came first, a released stick would look as if it had never moved and no stop would
        // be sent.
        lastPanSpeed_ = panSpeed;
        lastTiltSpeed_ = tiltSpeed;
        lastPanPos_ = Joystick.Pan.Pos;
        lastTiltPos_ = Joystick.Tilt.Pos;
        return;
    }
    // One lens axis per call: zoom, else focus, else iris. Positive focus is near here.
    const struct {
        int Pos;
        // Points at the driver's own field, so the loop can update the remembered position of
        // whichever axis it handles.
        int* Last;
        TElbex::TElbexCameraOp Positive;
        TElbex::TElbexCameraOp Negative;
    } lens[] = {
        {Joystick.Zoom.Pos, &lastZoomPos_, TElbex::coZoomTele, TElbex::coZoomWide},
        {Joystick.Focus.Pos, &lastFocusPos_, TElbex::coFocusNear, TElbex::coFocusFar},
        {Joystick.Iris.Pos, &lastIrisPos_, TElbex::coIrisOpen, TElbex::coIrisClose},
    };
    for (const auto& axis : lens) {
        // An unchanged axis is passed over so that a later one gets its turn; a lens axis held
        // steady does not block the others.
        if (axis.Pos == *axis.Last)
            continue;
        *axis.Last = axis.Pos;
        // A return to the centre sends the axis's stop, for which either direction would do. Any
        // other position sends a move, and because lens frames have no speed, going from 300 to
        // 400 repeats the same frame.
        if (axis.Pos == 0)
            SendMessage(VCam, protocol_.GetStopPTZMessage({axis.Positive}));
        else
            SendMessage(VCam, protocol_.GetPTZMessage({axis.Pos > 0 ? axis.Positive : axis.Negative}, 0, 0));
        // Ends after one axis. If zoom and iris change together, zoom goes now and iris still
        // differs from its stored position on the next call.
        return;
    }
}

// Only on and off have a frame; other values send nothing. AutoIris and Wiper follow the same
// pattern.
void TPTZDriverAnalogElbex7000series::AutoFocus(int VCam, TPTZAutoFocusOperation Value) {
    if (Value == ptzafOn)
        SendMessage(VCam, protocol_.GetAutoFocusMessage(TElbex::afOn));
    else if (Value == ptzafOff)
        SendMessage(VCam, protocol_.GetAutoFocusMessage(TElbex::afOff));
}

void TPTZDriverAnalogElbex7000series::AutoIris(int VCam, TPTZAutoIrisOperation Value) {
    if (Value == ptzaiOn)
        SendMessage(VCam, protocol_.GetAutoIrisMessage(TElbex::aiOn));
    else if (Value == ptzaiOff)
        SendMessage(VCam, protocol_.GetAutoIrisMessage(TElbex::aiOff));
}

// The pattern number is dropped because the protocol's start and stop frames have no place for it.
void TPTZDriverAnalogElbex7000series::Pattern(int VCam, TPTZPatternOperation Operation, int) {
    if (Operation == tptzpStart)
        SendMessage(VCam, protocol_.GetPatternMessage(TElbex::ptStart));
    else if (Operation == tptzpStop)
        SendMessage(VCam, protocol_.GetPatternMessage(TElbex::ptStop));
}

// Callers count presets from 0 and the camera from 1, so value 0 recalls preset 1. SetPreset
// shifts in the same way, and the two must agree or a stored position would be recalled under
// another number.
void TPTZDriverAnalogElbex7000series::GoPreset(int VCam, int Value, int) {
    SendMessage(VCam, protocol_.GetPresetMessage(TElbex::prGoPreset, std::uint8_t(FromOne(Value))));
}

void TPTZDriverAnalogElbex7000series::SetPreset(int VCam, int Value, const QString&) {
    SendMessage(VCam, protocol_.GetPresetMessage(TElbex::prSetPreset, std::uint8_t(FromOne(Value))));
}

void TPTZDriverAnalogElbex7000series::Wiper(int VCam, TPTZWiperOperation Value) {
    if (Value == ptzwOn)
        SendMessage(VCam, protocol_.GetWiperMessage(TElbex::wpOn));
    else if (Value == ptzwOff)
        SendMessage(VCam, protocol_.GetWiperMessage(TElbex::wpOff));
}

// ---- LG Multix ----------------------------------------------------------------------------------

KESTROVA_DEFINE_PTZ_DRIVER_CLASS(TPTZDriverAnalogLGMultix, TPTZDriverAnalog)

TPTZDriverAnalogLGMultix::TPTZDriverAnalogLGMultix(std::int32_t ID)
    : TPTZDriverAnalogMoves(ID, {1, 127}, {1, 127}, {1, 3}), protocol_(0x01, std::uint8_t(ID)) {}

QString TPTZDriverAnalogLGMultix::AnalogDriverName() {
    return QStringLiteral("LG Multix");
}

TPTZSupportList TPTZDriverAnalogLGMultix::GetPTZSupportList() {
    return {psSimplePTZ, psJoystickPTZ, psAutoFocus, psMenuCommand,
            psPattern,   psGoPreset,    psSetPreset, psDelPreset};
}

TPTZJoystickSupportList TPTZDriverAnalogLGMultix::GetPTZJoystickSupportList() {
    return {pjPan, pjTilt, pjZoom, pjFocus, pjIris};
}

QByteArray TPTZDriverAnalogLGMultix::MoveMessage(TAnalogMoves Moves, int PanSpeed, int TiltSpeed,
                                                 int ZoomSpeed) const {
    // The same moves, but iris open comes before iris close in this protocol.
    using TLG = TLGMultixProtocol;
    // SameOrderOps carries members over by their place in the enumeration, which is right for all
    // moves but the iris pair. Copied as they are, open would come out as close and close as open.
    TLG::TLGMultixCameraOps ops = SameOrderOps<TLG::TLGMultixCameraOp>(Moves);
    // Both iris members are removed before either is added again; removing one after adding the
    // other could undo the correction.
    ops.Exclude(TLG::coIrisOpen);
    ops.Exclude(TLG::coIrisClose);
    if (Moves.Contains(amIrisOpen))
        ops.Include(TLG::coIrisOpen);
    if (Moves.Contains(amIrisClose))
        ops.Include(TLG::coIrisClose);
    return protocol_.GetPTZMessage(ops, PanSpeed, TiltSpeed, ZoomSpeed);
}

// A frame with no move flags stops every axis, so the same message serves after any move.
QByteArray TPTZDriverAnalogLGMultix::StopMessage() const {
    return protocol_.GetStopMessage();
}

// Run time does not depend on speed here; a lens move lasts as long as a pan or tilt move.
int TPTZDriverAnalogLGMultix::LensStopDelay(TPTZSimpleOperation, int) const {
    return kMoveStopDelay;
}

void TPTZDriverAnalogLGMultix::SimplePTZ(int VCam, TPTZSimpleOperation Operation, int Speed) {
    // The shared SimplePTZ returns at once for home and none because neither has moves, so both
    // are handled before it is called. None has no message of its own but still queues a stop.
    if (Operation == ptzsHome || Operation == ptzsNone) {
        SendMessage(VCam, Operation == ptzsHome ? protocol_.GetHomeMessage() : QByteArray());
        SendMessageLater(VCam, StopMessage(), kMoveStopDelay);
        return;
    }
    TPTZDriverAnalogMoves::SimplePTZ(VCam, Operation, Speed);
}

// The protocol names its states differently: on selects its automatic mode and off its manual
// mode.
void TPTZDriverAnalogLGMultix::AutoFocus(int VCam, TPTZAutoFocusOperation Value) {
    if (Value == ptzafOn)
        SendMessage(VCam, protocol_.GetAutoFocusMessage(TLGMultixProtocol::afAuto));
    else if (Value == ptzafOff)
        SendMessage(VCam, protocol_.GetAutoFocusMessage(TLGMultixProtocol::afManual));
}

void TPTZDriverAnalogLGMultix::MenuCommand(int VCam, TPTZMenuOperation Operation) {
    // The on-screen menu is walked with the lens keys.
    switch (Operation) {
    case ptzmOpen:
        return SendMessage(VCam, protocol_.GetOSDMessage(TLGMultixProtocol::osOn));
    case ptzmClose:
        return SendMessage(VCam, protocol_.GetOSDMessage(TLGMultixProtocol::osOff));
    case ptzmLeft:
        // Left is focus far and right is focus near, while up and down are zoom tele and wide and
        // enter is iris open. The speeds are 0 because the keys act through their move flags
        // alone.
        return SendMessage(VCam, MoveMessage({amFocusFar}, 0, 0, 0));
    case ptzmRight:
        return SendMessage(VCam, MoveMessage({amFocusNear}, 0, 0, 0));
    case ptzmUp:
        return SendMessage(VCam, MoveMessage({amZoomTele}, 0, 0, 0));
    case ptzmDown:
        return SendMessage(VCam, MoveMessage({amZoomWide}, 0, 0, 0));
    case ptzmEnter:
        return SendMessage(VCam, MoveMessage({amIrisOpen}, 0, 0, 0));
    // Cancel has no key in this protocol, so like none it sends nothing.
    case ptzmNone:
    case ptzmCancel:
        return;
    }
}

// Only a start is sent, with the pattern number as given; a stop request has no message here.
void TPTZDriverAnalogLGMultix::Pattern(int VCam, TPTZPatternOperation Operation, int Pattern) {
    if (Operation == tptzpStart)
        SendMessage(VCam, protocol_.GetPatternMessage(std::uint8_t(Pattern)));
}

// Presets are not shifted for this protocol: value 5 is preset 5, where drivers that use FromOne
// would send 6. Recall, store and delete all follow this rule.
void TPTZDriverAnalogLGMultix::GoPreset(int VCam, int Value, int) {
    SendMessage(VCam, protocol_.GetGoPresetMessage(std::uint8_t(Value)));
}

void TPTZDriverAnalogLGMultix::SetPreset(int VCam, int Value, const QString&) {
    SendMessage(VCam, protocol_.GetSetPresetMessage(std::uint8_t(Value)));
}

void TPTZDriverAnalogLGMultix::DelPreset(int VCam, int Value) {
    SendMessage(VCam, protocol_.GetClearPresetMessage(std::uint8_t(Value)));
}

// ---- Pelco-D ------------------------------------------------------------------------------------

KESTROVA_DEFINE_PTZ_DRIVER_CLASS(TPTZDriverAnalogPelcoD, TPTZDriverAnalog)

namespace {

// The Pelco menu request (open, left, right, up, down, enter, cancel, in the order of both Pelco
// enumerations) of a menu operation; false for none and close.
template <typename E>
bool PelcoMenuOp(TPTZMenuOperation operation, E& op) {
    // The position in this array is the numeric value of the protocol's request, so left at index
    // 1 becomes E(1). The order has to follow both Pelco enumerations; an entry added or moved
    // here alone would send the wrong menu key.
    static constexpr TPTZMenuOperation kOrder[] = {ptzmOpen, ptzmLeft,  ptzmRight, ptzmUp,
                                                   ptzmDown, ptzmEnter, ptzmCancel};
    for (int i = 0; i < int(std::size(kOrder)); ++i) {
        if (kOrder[i] == operation) {
            // op is written only on a match. On false it keeps the caller's value, so callers must
            // test the result before they use it.
            op = E(i);
            return true;
        }
    }
    return false;
}

} // namespace

// Pan and tilt speeds run from 0 to 64, and the zoom range is left empty because the moves of this
// protocol are sent without a zoom speed.
TPTZDriverAnalogPelcoD::TPTZDriverAnalogPelcoD(std::int32_t ID)
    : TPTZDriverAnalogSameOrder(ID, {0, 64}, {0, 64}, {}, std::uint8_t(ID)) {}

QString TPTZDriverAnalogPelcoD::AnalogDriverName() {
    return QStringLiteral("Pelco-D");
}

TPTZSupportList TPTZDriverAnalogPelcoD::GetPTZSupportList() {
    return {psSimplePTZ, psAbsolutePTZ, psJoystickPTZ, psAutoFocus, psAutoIris, psMenuCommand,
            psPattern,   psGoPreset,    psSetPreset,   psDelPreset, psWiper,    psAuxiliary};
}

TPTZJoystickSupportList TPTZDriverAnalogPelcoD::GetPTZJoystickSupportList() {
    return {pjPan, pjTilt, pjZoom, pjFocus, pjIris};
}

void TPTZDriverAnalogPelcoD::AbsolutePTZ(int VCam, TPTZAROperation Operation, int Value, int) {
    // Maps the request linearly onto a 16-bit position starting at 0. Pan and tilt take -180 to
    // 180 degrees, so -180 gives 0 and 180 gives 35999, in hundredths of a degree. Zoom takes 1 to
    // 100, giving 0 to 65535, the full range of the type.
    const auto position = [Value](double fromMin, double fromMax, double toMax) {
        return std::uint16_t(Round(MapValueToRange(rcCheck, fromMin, fromMax, Value, 0, toMax)));
    };
    // One call positions one axis; a caller that wants pan, tilt and zoom makes three calls.
    if (Operation == ptzarPan)
        SendMessage(VCam, protocol_.GetAbsPTZMessage(TPelcoDProtocol::abPan, position(-180, 180, 35999)));
    else if (Operation == ptzarTilt)
        SendMessage(VCam, protocol_.GetAbsPTZMessage(TPelcoDProtocol::abTilt, position(-180, 180, 35999)));
    else if (Operation == ptzarZoom)
        SendMessage(VCam, protocol_.GetAbsPTZMessage(TPelcoDProtocol::abZoom, position(1, 100, 65535)));
}

void TPTZDriverAnalogPelcoD::AutoFocus(int VCam, TPTZAutoFocusOperation Value) {
    if (Value == ptzafOn)
        SendMessage(VCam, protocol_.GetAutoFocusMessage(TPelcoDProtocol::afOn));
    else if (Value == ptzafOff)
        SendMessage(VCam, protocol_.GetAutoFocusMessage(TPelcoDProtocol::afOff));
}

void TPTZDriverAnalogPelcoD::AutoIris(int VCam, TPTZAutoIrisOperation Value) {
    if (Value == ptzaiOn)
        SendMessage(VCam, protocol_.GetAutoIrisMessage(TPelcoDProtocol::aiOn));
    else if (Value == ptzaiOff)
        SendMessage(VCam, protocol_.GetAutoIrisMessage(TPelcoDProtocol::aiOff));
}

// The value given to op at its declaration is never sent: a message goes out only when PelcoMenuOp
// has found the operation. None and close therefore send nothing.
void TPTZDriverAnalogPelcoD::MenuCommand(int VCam, TPTZMenuOperation Operation) {
    TPelcoDProtocol::TPelcoDMenuOp op{};
    if (PelcoMenuOp(Operation, op))
        SendMessage(VCam, protocol_.GetMenuMessage(op));
}

// Both start and stop carry the pattern number, narrowed to a byte and not shifted as presets are.
void TPTZDriverAnalogPelcoD::Pattern(int VCam, TPTZPatternOperation Operation, int Pattern) {
    if (Operation == tptzpStart)
        SendMessage(VCam, protocol_.GetPatternMessage(TPelcoDProtocol::ptStart, std::uint8_t(Pattern)));
    else if (Operation == tptzpStop)
        SendMessage(VCam, protocol_.GetPatternMessage(TPelcoDProtocol::ptStop, std::uint8_t(Pattern)));
}

// Recall, store and delete all go through FromOne, so value 0 is preset 1 in each of them.
void TPTZDriverAnalogPelcoD::GoPreset(int VCam, int Value, int) {
    SendMessage(VCam, protocol_.GetPresetMessage(TPelcoDProtocol::prGoPreset, std::uint8_t(FromOne(Value))));
}

void TPTZDriverAnalogPelcoD::SetPreset(int VCam, int Value, const QString&) {
    SendMessage(VCam, protocol_.GetPresetMessage(TPelcoDProtocol::prSetPreset, std::uint8_t(FromOne(Value))));
}

void TPTZDriverAnalogPelcoD::DelPreset(int VCam, int Value) {
    SendMessage(VCam,
                protocol_.GetPresetMessage(TPelcoDProtocol::prClearPreset, std::uint8_t(FromOne(Value))));
}

// The wiper has no request of its own. It is switched as an auxiliary output with a fixed number,
// so Auxiliary called with that same number sends the same message.
void TPTZDriverAnalogPelcoD::Wiper(int VCam, TPTZWiperOperation Value) {
    if (Value == ptzwOn)
        SendMessage(VCam, protocol_.GetAuxiliaryMessage(TPelcoDProtocol::axSet, TPelcoDProtocol::adWiper));
    else if (Value == ptzwOff)
        SendMessage(VCam, protocol_.GetAuxiliaryMessage(TPelcoDProtocol::axClear, TPelcoDProtocol::adWiper));
}

// The number is sent as given and cut to a byte; only presets are counted from 1.
void TPTZDriverAnalogPelcoD::Auxiliary(int VCam, TPTZAuxiliaryOperation Operation, int Value) {
    if (Operation == ptzaOn)
        SendMessage(VCam, protocol_.GetAuxiliaryMessage(TPelcoDProtocol::axSet, std::uint8_t(Value)));
    else if (Operation == ptzaOff)
        SendMessage(VCam, protocol_.GetAuxiliaryMessage(TPelcoDProtocol::axClear, std::uint8_t(Value)));
}

// ---- Pelco-P ------------------------------------------------------------------------------------

KESTROVA_DEFINE_PTZ_DRIVER_CLASS(TPTZDriverAnalogPelcoP, TPTZDriverAnalog)

TPTZDriverAnalogPelcoP::TPTZDriverAnalogPelcoP(std::int32_t ID)
    : TPTZDriverAnalogSameOrder(ID, {0, 64}, {0, 63}, {}, std::uint8_t(ID)) {}

QString TPTZDriverAnalogPelcoP::AnalogDriverName() {
    return QStringLiteral("Pelco-P");
}

// Shorter than the Pelco-D list: absolute positioning, auto focus, auto iris and the wiper have no
// method in this driver.
TPTZSupportList TPTZDriverAnalogPelcoP::GetPTZSupportList() {
    return {psSimplePTZ, psJoystickPTZ, psMenuCommand, psPattern,
            psGoPreset,  psSetPreset,   psDelPreset,   psAuxiliary};
}

TPTZJoystickSupportList TPTZDriverAnalogPelcoP::GetPTZJoystickSupportList() {
    return {pjPan, pjTilt, pjZoom, pjFocus, pjIris};
}

// Shares PelcoMenuOp with Pelco-D, which works because both menu enumerations have the same order;
// only the type of op differs.
void TPTZDriverAnalogPelcoP::MenuCommand(int VCam, TPTZMenuOperation Operation) {
    TPelcoPProtocol::TPelcoPMenuOp op{};
    if (PelcoMenuOp(Operation, op))
        SendMessage(VCam, protocol_.GetMenuMessage(op));
}

void TPTZDriverAnalogPelcoP::Pattern(int VCam, TPTZPatternOperation Operation, int Pattern) {
    if (Operation == tptzpStart)
        SendMessage(VCam, protocol_.GetPatternMessage(TPelcoPProtocol::pptRun, std::uint8_t(Pattern)));
    else if (Operation == tptzpStop)
        SendMessage(VCam, protocol_.GetPatternMessage(TPelcoPProtocol::pptStop, std::uint8_t(Pattern)));
}

// Shifted by one like the Pelco-D presets, as are storing and deleting below.
void TPTZDriverAnalogPelcoP::GoPreset(int VCam, int Value, int) {
    SendMessage(VCam, protocol_.GetPresetMessage(TPelcoPProtocol::pprGoPreset, std::uint8_t(FromOne(Value))));
}

void TPTZDriverAnalogPelcoP::SetPreset(int VCam, int Value, const QString&) {
    SendMessage(VCam,
                protocol_.GetPresetMessage(TPelcoPProtocol::pprSetPreset, std::uint8_t(FromOne(Value))));
}

void TPTZDriverAnalogPelcoP::DelPreset(int VCam, int Value) {
    SendMessage(VCam,
                protocol_.GetPresetMessage(TPelcoPProtocol::pprClearPreset, std::uint8_t(FromOne(Value))));
}

// On sets and off clears the numbered output; the number is not shifted, and other operations send
// nothing.
void TPTZDriverAnalogPelcoP::Auxiliary(int VCam, TPTZAuxiliaryOperation Operation, int Value) {
    if (Operation == ptzaOn)
        SendMessage(VCam, protocol_.GetAuxiliaryMessage(TPelcoPProtocol::paxSet, std::uint8_t(Value)));
    else if (Operation == ptzaOff)
        SendMessage(VCam, protocol_.GetAuxiliaryMessage(TPelcoPProtocol::paxClear, std::uint8_t(Value)));
}

// ---- Samsung ------------------------------------------------------------------------------------

KESTROVA_DEFINE_PTZ_DRIVER_CLASS(TPTZDriverAnalogSamsung, TPTZDriverAnalog)

TPTZDriverAnalogSamsung::TPTZDriverAnalogSamsung(std::int32_t ID)
    : TPTZDriverAnalogSameOrder(ID, {0, 64}, {0, 64}, {}, std::uint8_t(ID)) {}

QString TPTZDriverAnalogSamsung::AnalogDriverName() {
    return QStringLiteral("Samsung");
}

TPTZSupportList TPTZDriverAnalogSamsung::GetPTZSupportList() {
    return {psSimplePTZ, psJoystickPTZ, psAutoFocus, psMenuCommand,
            psPattern,   psGoPreset,    psSetPreset, psDelPreset};
}

TPTZJoystickSupportList TPTZDriverAnalogSamsung::GetPTZJoystickSupportList() {
    return {pjPan, pjTilt, pjZoom, pjFocus, pjIris};
}

// Only switching auto focus on has a message in this driver; off is ignored.
void TPTZDriverAnalogSamsung::AutoFocus(int VCam, TPTZAutoFocusOperation Value) {
    if (Value == ptzafOn)
        SendMessage(VCam, protocol_.GetAutoFocusMessage(TSamsungProtocol::afOn));
}

// Subtracting ptzmOpen turns the operation into the protocol's number, so open becomes 0. The
// range test keeps other operations out of the cast, and an entry inserted into just one of the
// enumerations would shift every key after it.
void TPTZDriverAnalogSamsung::MenuCommand(int VCam, TPTZMenuOperation Operation) {
    // Open and close, then the moves and enter, in the order of both enumerations.
    if (Operation >= ptzmOpen && Operation <= ptzmEnter)
        SendMessage(VCam, protocol_.GetMenuMessage(TSamsungProtocol::TSamsungMenuOp(Operation - ptzmOpen)));
}

void TPTZDriverAnalogSamsung::Pattern(int VCam, TPTZPatternOperation Operation, int Pattern) {
    if (Operation == tptzpStart)
        SendMessage(VCam, protocol_.GetPatternMessage(TSamsungProtocol::ptStart, std::uint8_t(Pattern)));
    else if (Operation == tptzpStop)
        SendMessage(VCam, protocol_.GetPatternMessage(TSamsungProtocol::ptStop, std::uint8_t(Pattern)));
}

// The preset number is sent unshifted, as for LG Multix and unlike Pelco, so value 5 is preset 5.
// Storing and deleting use the same number.
void TPTZDriverAnalogSamsung::GoPreset(int VCam, int Value, int) {
    SendMessage(VCam, protocol_.GetPresetMessage(TSamsungProtocol::prGoPreset, std::uint8_t(Value)));
}

void TPTZDriverAnalogSamsung::SetPreset(int VCam, int Value, const QString&) {
    SendMessage(VCam, protocol_.GetPresetMessage(TSamsungProtocol::prSetPreset, std::uint8_t(Value)));
}

void TPTZDriverAnalogSamsung::DelPreset(int VCam, int Value) {
    SendMessage(VCam, protocol_.GetPresetMessage(TSamsungProtocol::prClearPreset, std::uint8_t(Value)));
}

// ---- Vicon --------------------------------------------------------------------------------------

KESTROVA_DEFINE_PTZ_DRIVER_CLASS(TPTZDriverAnalogVicon, TPTZDriverAnalog)

TPTZDriverAnalogVicon::TPTZDriverAnalogVicon(std::int32_t ID)
    : TPTZDriverAnalogSameOrder(ID, {0, 1024}, {0, 1024}, {}, std::uint8_t(ID)) {}

QString TPTZDriverAnalogVicon::AnalogDriverName() {
    return QStringLiteral("Vicon");
}

// The smallest list of these drivers: moves come from the shared classes, and only recalling and
// storing presets are added here.
TPTZSupportList TPTZDriverAnalogVicon::GetPTZSupportList() {
    return {psSimplePTZ, psJoystickPTZ, psGoPreset, psSetPreset};
}

TPTZJoystickSupportList TPTZDriverAnalogVicon::GetPTZJoystickSupportList() {
    return {pjPan, pjTilt, pjZoom, pjFocus, pjIris};
}

// Value 0 is sent as preset 1, matching SetPreset below.
void TPTZDriverAnalogVicon::GoPreset(int VCam, int Value, int) {
    SendMessage(VCam, protocol_.GetPresetMessage(TViconProtocol::prGoPreset, std::uint8_t(FromOne(Value))));
}

void TPTZDriverAnalogVicon::SetPreset(int VCam, int Value, const QString&) {
    SendMessage(VCam, protocol_.GetPresetMessage(TViconProtocol::prSetPreset, std::uint8_t(FromOne(Value))));
}

// ---- Class table --------------------------------------------------------------------------------

const TPTZDriverClass* FindAnalogPTZDriverClass(const QString& Name) {
    // A driver can be found by name only if it is listed here, so a new driver class needs an
    // entry as well as its own definition.
    const TPTZDriverClass* const classes[] = {
        &TPTZDriverAnalogBoschOSRD::StaticClass(), &TPTZDriverAnalogElbex7000series::StaticClass(),
        &TPTZDriverAnalogLGMultix::StaticClass(),  &TPTZDriverAnalogPelcoD::StaticClass(),
        &TPTZDriverAnalogPelcoP::StaticClass(),    &TPTZDriverAnalogSamsung::StaticClass(),
        &TPTZDriverAnalogVicon::StaticClass(),
    };
    for (const TPTZDriverClass* driverClass : classes) {
        // Letter case is ignored, so "pelco-d" finds Pelco-D. The text must otherwise equal what
        // AnalogDriverName returns; changing that name breaks the lookup for callers that still
        // pass the old one.
        if (SameTextNoCase(driverClass->AnalogDriverName(), Name))
            return driverClass;
    }
    // An unknown name gives null, which the caller has to check before using the class.
    return nullptr;
}
