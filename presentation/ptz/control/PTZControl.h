// TPTZControl: the one object through which a camera's pan, tilt and zoom are driven. Callers
// call its operations with a virtual camera number (-1 for the current one); the control turns
// each call into an operation record, queues it, and later, on its own thread, hands it to one of
// three paths chosen by its mode:
//   pcmCameraDriver   the camera model's PTZ driver, or, for a camera reached through a relay,
//                     the operation's parameter form handed to the owner for sending;
//   pcmImagePTZ       the area-of-interest driver, which moves and zooms the render's area of
//                     interest (simple, centring, area and joystick moves only);
//   pcmOwnerHandlers  the owner's handlers (a dewarp engine in the player): simple, relative,
//                     centring, absolute, area and joystick moves, the joystick without focus
//                     and iris.
// It also owns the camera's patrol, pauses it when a user operation runs in pcmCameraDriver mode,
// and runs the patrol's own preset and pattern requests through the same queue.
//
// Parameter form of an operation (pcmCameraDriver with relay): Integer "OP" (the TPTZOperation
// ordinal) and "VCAM", then by kind (Integer unless stated, enumerations as ordinals):
//   poSimplePTZ        "SPO" operation, "SPS" speed
//   poRelativePTZ      "RPO" axis, "RPV" value, "RPS" speed
//   poSimultaneousPT   "SMX", "SMY", "SMW", "SMH", "SMS"
//   poAbsolutePTZ      "APO" axis, "APV" value, "APS" speed
//   poAreaZoom         Bytes "AZR" (the rectangle's blob of "Left", "Top", "Right", "Bottom"),
//                      "AZW", "AZH", "AZS"
//   poJoystickPTZ      "J" + axis (P, T, Z, F, I) + S scale, N minimum, X maximum, P position,
//                      pan to iris
//   poAutoFocus        "AFO"            poAutoIris      "AIO"
//   poPattern          "POP", "PID"
//   poSetPreset        "PR", String "PN" name
//   poGoPreset         "PR", "SP" (whether the patrol pauses is not written)
//   poDelPreset        "PR"
//   poMenuCommand      "MNO"            poWiper         "WPO"
//   poAuxiliary        "AXO" operation, "AXV" value
//   poMouseControl     "MCO" operation, "MCX", "MCY", "MCW" x resolution, "MCH" y resolution,
//                      "MCB" button
//   poKeyboardControl  "KBK" key, "KBS" shift state (Qt keyboard modifier bits)
//
// Contract:
//  1. Created, used and destroyed on one thread, which runs a Qt event loop. Every operation
//     returns at once; its record runs later on that thread, after the caller has returned, in
//     call order, one at a time, under the mode in force when it is taken from the queue.
//     Destroying the control drops the records still queued.
//  2. No operation reports failure: records without a path (pcmCameraDriver without relay or
//     driver, kinds a mode does not handle) are dropped silently. A negative virtual camera is
//     resolved through OnGetCurrentVCam at the call; without a handler it stays -1.
//  3. In pcmCameraDriver mode OnCanExecutePTZOperation may refuse a record; a record passed on
//     pauses the patrol (except pattern records and preset records that do not pause it) and
//     fires OnPTZOperationExecuted. The parameters handed to OnSendPTZCommand live only during
//     the handler.
//  4. The patrol's requests are wired before the patrol starts, so its first request is queued
//     like any other; they never pause the patrol.
//  5. Support sets follow the mode: the camera's driver class (PTZCameraDrivers.h), the
//     area-of-interest driver's class, or what OnPTZSupport / OnPTZJoystickSupport leave in a set
//     handed to them empty.
#pragma once

#include "foundation/threads/DeferredExecute.h"
#include "presentation/ptz/control/PTZDriversKestrova.h"
#include "presentation/ptz/control/PTZPatrol.h"

#include <functional>
#include <memory>

class TCommParams;
class TSharedTimer;

enum TPTZControlMode : std::uint8_t { pcmCameraDriver, pcmImagePTZ, pcmOwnerHandlers };

class TPTZControl;

// One queued operation: its kind, the resolved virtual camera and the calls that carry its
// arguments down each path.
class TPTZOperationData final : public TObject {
public:
    TPTZOperationData(TPTZOperation Kind, int VCam) : kind_(Kind), vcam_(VCam) {}

    TPTZOperation Kind() const { return kind_; }
    int VCam() const { return vcam_; }
    // "OP", "VCAM", then the keys of the kind.
    void Save(TCommParams& Params) const;

    std::function<void(TCommParams& Params)> SaveArguments;
    std::function<void(TPTZDriverBase& Driver, int VCam)> CallDriver;
    // The owner's handler of the kind (pcmOwnerHandlers); empty for kinds the owner does not get.
    std::function<void(TPTZControl& Control)> CallOwner;
    bool PausesPatrol = true;

private:
    TPTZOperation kind_;
    int vcam_;
};

class TPTZControl final : public TObject {
public:
    explicit TPTZControl(const TCameraConnectionData& Data, TPTZPatrol::TDateTimeSource NowSource = {});
    ~TPTZControl() override;
    TPTZControl(const TPTZControl&) = delete;
    TPTZControl& operator=(const TPTZControl&) = delete;

    TPTZControlMode PTZMode() const { return mode_; }
    // Stores the mode, changed or not, and fires OnPTZModeChange.
    void SetPTZMode(TPTZControlMode Value);

    void SimplePTZ(int VCam, TPTZSimpleOperation Operation, int Speed);
    void RelativePTZ(int VCam, TPTZAROperation Operation, int Value, int Speed);
    void SimultaneousPT(int VCam, int XPos, int YPos, int Width, int Height, int Speed);
    void AbsolutePTZ(int VCam, TPTZAROperation Operation, int Value, int Speed);
    void AreaZoom(int VCam, const TRect& Rect, int Width, int Height, int Speed);
    void JoystickPTZ(int VCam, const TPTZJoystickData& Joystick);
    void AutoFocus(int VCam, TPTZAutoFocusOperation Value);
    void AutoIris(int VCam, TPTZAutoIrisOperation Value);
    void MenuCommand(int VCam, TPTZMenuOperation Operation);
    void Pattern(int VCam, TPTZPatternOperation Operation, int Pattern);
    void GoPreset(int VCam, int Value, int Speed, bool PausePatrol);
    void SetPreset(int VCam, int Value, const QString& Name);
    void DelPreset(int VCam, int Value);
    void Wiper(int VCam, TPTZWiperOperation Value);
    void Auxiliary(int VCam, TPTZAuxiliaryOperation Operation, int Value);
    void MouseControl(int VCam, TPTZMouseOperation Operation, int XPos, int YPos, int XRes, int YRes,
                      TPTZMouseButton Button);
    void KeyboardControl(int VCam, std::uint16_t Key, Qt::KeyboardModifiers ShiftState);

    TPTZSupportList PTZSupport();
    bool PTZSupport(TPTZSupport Feature) { return PTZSupport().Contains(Feature); }
    TPTZJoystickSupportList PTZJoystickSupport();
    bool PTZJoystickSupport(TPTZJoystickSupport Feature) { return PTZJoystickSupport().Contains(Feature); }

    const TCameraConnectionData& CameraData() const { return data_; }
    TPTZPatrol& Patrol() const { return *patrol_; }
    TPTZDriverBase* CameraDriver() const { return cameraDriver_.get(); }
    TPTZDriverKestrova1& ImageDriver() const { return *imageDriver_; }

    std::function<void(TPTZControl* Sender, int& VCam)> OnGetCurrentVCam;
    std::function<bool(TPTZControl* Sender)> OnCanExecutePTZOperation;
    std::function<void(TPTZControl* Sender, TCommParams& Params)> OnSendPTZCommand;
    std::function<void(TPTZControl* Sender, TPTZOperation Operation)> OnPTZOperationExecuted;
    std::function<void(TPTZControl* Sender, TVideoRenderAreaOfInterest& Area)> OnGetAreaOfInterest;
    std::function<void(TPTZControl* Sender, const TVideoRenderAreaOfInterest& Area, int AnimationTime)>
        OnSetAreaOfInterest;
    std::function<void(TPTZControl* Sender)> OnPTZModeChange;
    std::function<void(TPTZControl* Sender, TPTZSimpleOperation Operation, int Speed)> OnSimplePTZ;
    std::function<void(TPTZControl* Sender, TPTZAROperation Operation, int Value, int Speed)> OnRelativePTZ;
    std::function<void(TPTZControl* Sender, int XPos, int YPos, int Width, int Height, int Speed)>
        OnSimultaneousPT;
    std::function<void(TPTZControl* Sender, TPTZAROperation Operation, int Value, int Speed)> OnAbsolutePTZ;
    std::function<void(TPTZControl* Sender, const TRect& Rect, int Width, int Height, int Speed)> OnAreaZoom;
    std::function<void(TPTZControl* Sender, int PanScale, int PanSpeedMin, int PanSpeedMax, int PanPos,
                       int TiltScale, int TiltSpeedMin, int TiltSpeedMax, int TiltPos, int ZoomScale,
                       int ZoomMin, int ZoomMax, int ZoomPos)>
        OnJoystickPTZ;
    std::function<void(TPTZControl* Sender, TPTZSupportList& Support)> OnPTZSupport;
    std::function<void(TPTZControl* Sender, TPTZJoystickSupportList& Support)> OnPTZJoystickSupport;

private:
    // A record of `Kind` for the call's virtual camera (resolved when negative).
    std::shared_ptr<TPTZOperationData> NewRecord(TPTZOperation Kind, int VCam);
    void SendPTZCommandMessage(std::shared_ptr<TPTZOperationData> Record);
    void Process(const TPTZOperationData& Record);
    void ProcessCameraDriver(const TPTZOperationData& Record);
    void MonitoringTimer(TObject*);

    std::unique_ptr<TDeferredExecute> executor_;
    TCameraConnectionData data_;
    std::unique_ptr<TPTZPatrol> patrol_;
    std::unique_ptr<TPTZDriverBase> cameraDriver_;
    std::unique_ptr<TPTZDriverKestrova1> imageDriver_;
    TPTZControlMode mode_ = pcmCameraDriver;
    TSharedTimer* monitoringTimer_;
};
