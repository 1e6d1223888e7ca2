// The seven serial PTZ drivers, one per protocol. Each owns a frame builder made with the camera's
// bus address and turns operations into frames that leave through `OnSendMessage` (see
// PTZDriverBase.h), at once or after a delay.
//
// Serial cameras have no timed moves: a simple move is a move frame followed by a stop frame
// (500 ms later for pan and tilt, after the driver's lens delay for zoom, focus and iris). The
// joystick sends a frame only when what it asks for changes, and a joystick back at the centre
// sends the frame that stops the camera. Speeds 1 to 100 are mapped to each protocol's range; a
// speed outside 1 to 100 maps to 0 and its stop frame leaves at once.
//
// Wire preset numbers: Value + 1 for Bosch OSRD, Elbex, Pelco-D, Pelco-P and Vicon; Value itself
// for LG Multix and Samsung.
//
// Contract: as every driver (PTZDriverBase.h): owned by its creator and used on the thread that
// created it; destroying it drops the stop frames still waiting. Nothing here raises.
#pragma once

#include "presentation/ptz/PTZDriverBase.h"
#include "presentation/ptz/serial/BoschOSRDProtocol.h"
#include "presentation/ptz/serial/Elbex7000Protocol.h"
#include "presentation/ptz/serial/LGMultixProtocol.h"
#include "presentation/ptz/serial/PelcoDProtocol.h"
#include "presentation/ptz/serial/PelcoPProtocol.h"
#include "presentation/ptz/serial/SamsungProtocol.h"
#include "presentation/ptz/serial/ViconProtocol.h"

// What every serial driver declares: its class reference, its constructor from the camera's
// bus address, and the name and support lists its class reference is filled from.
#define KESTROVA_ANALOG_PTZ_DRIVER(Name)                                                                     \
    KESTROVA_PTZ_DRIVER_CLASS()                                                                              \
    explicit Name(std::int32_t ID);                                                                          \
    static QString AnalogDriverName();                                                                       \
    static TPTZSupportList GetPTZSupportList();                                                              \
    static TPTZJoystickSupportList GetPTZJoystickSupportList();

// The menu, pattern and stored-preset operations (go, set and delete) of the drivers whose
// protocol has all of them: LG Multix, Pelco-D, Pelco-P and Samsung.
#define KESTROVA_ANALOG_PTZ_MENU_AND_PRESETS()                                                               \
    void MenuCommand(int VCam, TPTZMenuOperation Operation) override;                                        \
    void Pattern(int VCam, TPTZPatternOperation Operation, int Pattern) override;                            \
    void GoPreset(int VCam, int Value, int Speed) override;                                                  \
    void SetPreset(int VCam, int Value, const QString& Name) override;                                       \
    void DelPreset(int VCam, int Value) override;

// The moves of a frame, in the drivers' own words; each driver turns them into its protocol's
// operation set.
enum TAnalogMove : std::uint8_t {
    amPanLeft,
    amPanRight,
    amTiltUp,
    amTiltDown,
    amZoomTele,
    amZoomWide,
    amFocusNear,
    amFocusFar,
    amIrisClose,
    amIrisOpen,
};
KESTROVA_ENUM_NAMES(TAnalogMove, amPanLeft, amPanRight, amTiltUp, amTiltDown, amZoomTele, amZoomWide,
                    amFocusNear, amFocusFar, amIrisClose, amIrisOpen);
using TAnalogMoves = TSet<TAnalogMove>;

// A speed range of a protocol; an empty one (0..0) means the protocol sends no speed for the axis.
struct TAnalogSpeedRange {
    int Min = 0;
    int Max = 0;
    bool Present() const { return Min < Max; }
};

// The simple moves and the joystick shared by the drivers whose frames carry pan, tilt (and for
// some zoom) at once: all but Elbex.
class TPTZDriverAnalogMoves : public TPTZDriverAnalog {
public:
    void SimplePTZ(int VCam, TPTZSimpleOperation Operation, int Speed) override;
    void JoystickPTZ(int VCam, const TPTZJoystickData& Joystick) override;

protected:
    TPTZDriverAnalogMoves(std::int32_t ID, TAnalogSpeedRange Pan, TAnalogSpeedRange Tilt,
                          TAnalogSpeedRange Zoom);

    virtual QByteArray MoveMessage(TAnalogMoves Moves, int PanSpeed, int TiltSpeed, int ZoomSpeed) const = 0;
    virtual QByteArray StopMessage() const = 0;
    // The delay of the stop after a zoom, focus or iris move; map(Speed, 300..2000) by default.
    virtual int LensStopDelay(TPTZSimpleOperation Operation, int Speed) const;

private:
    TAnalogSpeedRange pan_;
    TAnalogSpeedRange tilt_;
    TAnalogSpeedRange zoom_;
    // The last joystick frame sent.
    TAnalogMoves lastMoves_;
    int lastPanSpeed_ = 0;
    int lastTiltSpeed_ = 0;
    int lastZoomSpeed_ = 0;
};

// The protocols whose operations run in the order of TAnalogMove take them ordinal by ordinal.
template <typename E>
TSet<E> SameOrderOps(TAnalogMoves moves) {
    TSet<E> ops;
    for (int v = amPanLeft; v <= amIrisOpen; ++v) {
        if (moves.Contains(TAnalogMove(v)))
            ops.Include(E(v));
    }
    return ops;
}

// The drivers whose protocol takes the moves in that order as one frame with the pan and tilt
// speeds (and the zoom speed where the protocol has one) and stops the camera with one frame:
// Bosch OSRD, Pelco-D, Pelco-P, Samsung and Vicon.
template <typename Protocol, typename CameraOp>
class TPTZDriverAnalogSameOrder : public TPTZDriverAnalogMoves {
protected:
    template <typename Address>
    TPTZDriverAnalogSameOrder(std::int32_t ID, TAnalogSpeedRange Pan, TAnalogSpeedRange Tilt,
                              TAnalogSpeedRange Zoom, Address BusAddress)
        : TPTZDriverAnalogMoves(ID, Pan, Tilt, Zoom), protocol_(BusAddress) {}

    QByteArray MoveMessage(TAnalogMoves Moves, int PanSpeed, int TiltSpeed, int ZoomSpeed) const override {
        const TSet<CameraOp> ops = SameOrderOps<CameraOp>(Moves);
        if constexpr (requires(const Protocol& p) { p.GetPTZMessage(ops, 0, 0, 0); })
            return protocol_.GetPTZMessage(ops, PanSpeed, TiltSpeed, ZoomSpeed);
        else
            return protocol_.GetPTZMessage(ops, PanSpeed, TiltSpeed);
    }
    QByteArray StopMessage() const override { return protocol_.GetStopPTZMessage(); }

    Protocol protocol_;
};

class TPTZDriverAnalogBoschOSRD final
    : public TPTZDriverAnalogSameOrder<TBoschOSRDProtocol, TBoschOSRDProtocol::TBoschOSRDCameraOp> {
    KESTROVA_ANALOG_PTZ_DRIVER(TPTZDriverAnalogBoschOSRD)

    void GoPreset(int VCam, int Value, int Speed) override;
    void SetPreset(int VCam, int Value, const QString& Name) override;
    void Auxiliary(int VCam, TPTZAuxiliaryOperation Operation, int Value) override;

protected:
    // Zoom stops after 500 ms; focus and iris after map(Speed, 300..2000).
    int LensStopDelay(TPTZSimpleOperation Operation, int Speed) const override;
};

class TPTZDriverAnalogElbex7000series final : public TPTZDriverAnalog {
    KESTROVA_ANALOG_PTZ_DRIVER(TPTZDriverAnalogElbex7000series)

    // Home goes to preset 1 without a stop; every move is stopped axis by axis.
    void SimplePTZ(int VCam, TPTZSimpleOperation Operation, int Speed) override;
    // One frame per call: pan and tilt first, else zoom, else focus, else iris. A change of an
    // axis's speed or of the side of the centre it stands on (the centre included) counts.
    void JoystickPTZ(int VCam, const TPTZJoystickData& Joystick) override;
    void AutoFocus(int VCam, TPTZAutoFocusOperation Value) override;
    void AutoIris(int VCam, TPTZAutoIrisOperation Value) override;
    void Pattern(int VCam, TPTZPatternOperation Operation, int Pattern) override;
    void GoPreset(int VCam, int Value, int Speed) override;
    void SetPreset(int VCam, int Value, const QString& Name) override;
    void Wiper(int VCam, TPTZWiperOperation Value) override;

private:
    void SendMoveAndStop(int VCam, TElbex7000Protocol::TElbexCameraOp Op, int PanSpeed, int TiltSpeed,
                         int Delay);

    TElbex7000Protocol protocol_;
    int lastPanSpeed_ = 0;
    int lastPanPos_ = 0;
    int lastTiltSpeed_ = 0;
    int lastTiltPos_ = 0;
    int lastZoomPos_ = 0;
    int lastFocusPos_ = 0;
    int lastIrisPos_ = 0;
};

class TPTZDriverAnalogLGMultix final : public TPTZDriverAnalogMoves {
    KESTROVA_ANALOG_PTZ_DRIVER(TPTZDriverAnalogLGMultix)

    // Every operation sends its frame and the stop 500 ms later; home sends the home frame and
    // no operation an empty frame, each followed by the stop.
    void SimplePTZ(int VCam, TPTZSimpleOperation Operation, int Speed) override;
    void AutoFocus(int VCam, TPTZAutoFocusOperation Value) override;
    KESTROVA_ANALOG_PTZ_MENU_AND_PRESETS()

protected:
    QByteArray MoveMessage(TAnalogMoves Moves, int PanSpeed, int TiltSpeed, int ZoomSpeed) const override;
    QByteArray StopMessage() const override;
    int LensStopDelay(TPTZSimpleOperation Operation, int Speed) const override;

private:
    TLGMultixProtocol protocol_;
};

class TPTZDriverAnalogPelcoD final
    : public TPTZDriverAnalogSameOrder<TPelcoDProtocol, TPelcoDProtocol::TPelcoDCameraOp> {
    KESTROVA_ANALOG_PTZ_DRIVER(TPTZDriverAnalogPelcoD)

    // Pan and tilt map -180..180 to 0..35999, zoom 1..100 to 0..65535; Speed is not used.
    void AbsolutePTZ(int VCam, TPTZAROperation Operation, int Value, int Speed) override;
    void AutoFocus(int VCam, TPTZAutoFocusOperation Value) override;
    void AutoIris(int VCam, TPTZAutoIrisOperation Value) override;
    KESTROVA_ANALOG_PTZ_MENU_AND_PRESETS()
    void Wiper(int VCam, TPTZWiperOperation Value) override;
    void Auxiliary(int VCam, TPTZAuxiliaryOperation Operation, int Value) override;
};

class TPTZDriverAnalogPelcoP final
    : public TPTZDriverAnalogSameOrder<TPelcoPProtocol, TPelcoPProtocol::TPelcoPCameraOp> {
    KESTROVA_ANALOG_PTZ_DRIVER(TPTZDriverAnalogPelcoP)

    // Pattern: start runs the pattern (pptRun).
    KESTROVA_ANALOG_PTZ_MENU_AND_PRESETS()
    void Auxiliary(int VCam, TPTZAuxiliaryOperation Operation, int Value) override;
};

class TPTZDriverAnalogSamsung final
    : public TPTZDriverAnalogSameOrder<TSamsungProtocol, TSamsungProtocol::TSamsungCameraOp> {
    KESTROVA_ANALOG_PTZ_DRIVER(TPTZDriverAnalogSamsung)

    void AutoFocus(int VCam, TPTZAutoFocusOperation Value) override;
    KESTROVA_ANALOG_PTZ_MENU_AND_PRESETS()
};

class TPTZDriverAnalogVicon final
    : public TPTZDriverAnalogSameOrder<TViconProtocol, TViconProtocol::TViconCameraOp> {
    KESTROVA_ANALOG_PTZ_DRIVER(TPTZDriverAnalogVicon)

    void GoPreset(int VCam, int Value, int Speed) override;
    void SetPreset(int VCam, int Value, const QString& Name) override;
};

// The serial driver class whose AnalogDriverName equals Name without regard to case, looked up
// in the order Bosch OSRD, Elbex, LG Multix, Pelco-D, Pelco-P, Samsung, Vicon; nullptr for none.
const TPTZDriverClass* FindAnalogPTZDriverClass(const QString& Name);
