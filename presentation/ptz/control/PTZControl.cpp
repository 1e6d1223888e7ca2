/*
 * Turns each PTZ call into a record of closures that is run later from a queue. An operation
 * stores its arguments by value in up to three closures: one writes them as parameters, one calls
 * a driver and one calls the owner's handler. NewRecord fixes the virtual camera,
 * SendPTZCommandMessage posts the record, and Process uses the closure that suits the mode of that
 * moment. The patrol's callbacks enter through the same public operations, so user and patrol
 * requests share one order.
 */
#include "presentation/ptz/control/PTZControl.h"

#include "foundation/graphics/RectFields.h"
#include "foundation/params/CommParams.h"
#include "foundation/threads/SharedTimer.h"
#include "presentation/ptz/control/PTZCameraDrivers.h"

namespace {

// Enumerations reach this by implicit conversion, so their ordinals are what gets written;
// reordering an enumeration changes the parameter form.
void WriteInteger(TCommParams& params, const char* name, int value) {
    params.CreateIntegerParam(QString::fromLatin1(name), value);
}

// "J" + axis letter + S, N, X and P for the four values of each axis.
void WriteJoystick(TCommParams& params, const TPTZJoystickData& joystick) {
    // The axes are held by reference, which is enough because the table is gone before the call
    // returns. Pan, for example, writes JPS, JPN, JPX and JPP.
    const struct {
        char Letter;
        const TPTZJoystickAxis& Axis;
    } axes[] = {{'P', joystick.Pan},
                {'T', joystick.Tilt},
                {'Z', joystick.Zoom},
                {'F', joystick.Focus},
                {'I', joystick.Iris}};
    for (const auto& axis : axes) {
        const QString prefix = QStringLiteral("J") + QLatin1Char(axis.Letter);
        params.CreateIntegerParam(prefix + QLatin1Char('S'), axis.Axis.Scale);
        params.CreateIntegerParam(prefix + QLatin1Char('N'), axis.Axis.SpeedMin);
        params.CreateIntegerParam(prefix + QLatin1Char('X'), axis.Axis.SpeedMax);
        params.CreateIntegerParam(prefix + QLatin1Char('P'), axis.Axis.Pos);
    }
}

// The kinds each mode passes on.
bool ImageDriverKind(TPTZOperation kind) {
    // Keep this in step with what the area-of-interest driver handles: a kind missing here never
    // reaches it in pcmImagePTZ mode.
    return kind == poSimplePTZ || kind == poSimultaneousPT || kind == poAreaZoom || kind == poJoystickPTZ;
}

} // namespace

void TPTZOperationData::Save(TCommParams& Params) const {
    // The head comes first, then the kind's own keys; a preset call gives OP, VCAM, PR, SP. Since
    // different kinds reuse a key such as PR, a reader needs OP to interpret the rest.
    WriteInteger(Params, "OP", kind_);
    WriteInteger(Params, "VCAM", vcam_);
    if (SaveArguments)
        SaveArguments(Params);
}

// The order of construction matters: callbacks, drivers and queue are all in place before the
// patrol starts in the last step.
TPTZControl::TPTZControl(const TCameraConnectionData& Data, TPTZPatrol::TDateTimeSource NowSource)
    : data_(Data), monitoringTimer_(NewSharedTimer()) {
    patrol_ = std::make_unique<TPTZPatrol>(Data.PTZ.Patrol, -1, std::move(NowSource));
    // Wired before the patrol starts: a patrol in force at once has its first request queued.
    patrol_->OnPattern = [this](TObject*, int VCam, TPTZPatternOperation Operation, int PatternNumber) {
        Pattern(VCam, Operation, PatternNumber);
    };
    patrol_->OnGoPreset = [this](TObject*, int VCam, int Preset, int Speed) {
        // The false keeps the patrol from pausing itself, since ProcessCameraDriver pauses it
        // after any record that asks for that.
        GoPreset(VCam, Preset, Speed, false);
    };
    monitoringTimer_->SetInterval(60000);
    monitoringTimer_->SetOnTimer(TNotifyEvent::Of<&TPTZControl::MonitoringTimer>(this));
    // A relayed camera gets no local driver, and a direct one may still end up without one, so
    // each use of cameraDriver_ needs a null test.
    if (!Data.UseRelay)
        cameraDriver_ = CreatePTZDriverForCamera(Data);
    imageDriver_ = std::make_unique<TPTZDriverKestrova1>(Data);
    // The owner's handler is looked up when the driver asks, so it can be assigned after
    // construction. Without one, Area goes back as the driver passed it.
    imageDriver_->OnGetAreaOfInterest = [this](TObject*, TVideoRenderAreaOfInterest& Area) {
        if (OnGetAreaOfInterest)
            OnGetAreaOfInterest(this, Area);
    };
    imageDriver_->OnSetAreaOfInterest = [this](TObject*, const TVideoRenderAreaOfInterest& Area,
                                               int AnimationTime) {
        if (OnSetAreaOfInterest)
            OnSetAreaOfInterest(this, Area, AnimationTime);
    };
    // Needed before Start, because a request made there goes straight to executor_, which is used
    // without a null test. The owner has had no chance to set OnGetCurrentVCam by then, so a
    // negative camera in such a request stays negative.
    executor_ = std::make_unique<TDeferredExecute>();
    patrol_->Start();
}

TPTZControl::~TPTZControl() {
    // The queue goes first because its closures hold this control's bare pointer and use the
    // drivers and the patrol.
    executor_.reset();
    imageDriver_.reset();
    // Released before the camera driver, which the timer's handler calls.
    ReleaseSharedTimer(monitoringTimer_);
    cameraDriver_.reset();
    patrol_.reset();
}

void TPTZControl::SetPTZMode(TPTZControlMode Value) {
    // Set before the handler runs, so the handler reads the new mode. Records already queued
    // follow it too: a SimplePTZ posted in pcmCameraDriver goes to the area-of-interest driver if
    // pcmImagePTZ is set before its turn.
    mode_ = Value;
    if (OnPTZModeChange)
        OnPTZModeChange(this);
}

void TPTZControl::MonitoringTimer(TObject*) {
    // Stopped first, so one tick ends the monitoring and does not repeat. The driver test covers
    // relayed cameras.
    monitoringTimer_->Stop();
    if (cameraDriver_)
        cameraDriver_->StopPositionMonitoring();
}

std::shared_ptr<TPTZOperationData> TPTZControl::NewRecord(TPTZOperation Kind, int VCam) {
    // The handler gets the local copy by reference. If it changes -1 to 2, the record keeps 2 even
    // when the current camera changes before the record runs.
    if (VCam < 0 && OnGetCurrentVCam)
        OnGetCurrentVCam(this, VCam);
    return std::make_shared<TPTZOperationData>(Kind, VCam);
}

void TPTZControl::SendPTZCommandMessage(std::shared_ptr<TPTZOperationData> Record) {
    // The closure shares ownership of the record, which has to outlive the operation that made it.
    // Posting, rather than running in place, is what lets the caller return first.
    executor_->Execute([this, Record] { Process(*Record); }, etPost);
}

void TPTZControl::Process(const TPTZOperationData& Record) {
    switch (mode_) {
    case pcmCameraDriver:
        ProcessCameraDriver(Record);
        break;
    case pcmImagePTZ:
        // Preset and pattern requests fail this test and have no owner closure either, so a
        // patrol's steps move nothing outside pcmCameraDriver mode.
        if (ImageDriverKind(Record.Kind()))
            Record.CallDriver(*imageDriver_, Record.VCam());
        break;
    case pcmOwnerHandlers:
        // The closure is empty for kinds the owner does not receive, and calling an empty
        // std::function would throw.
        if (Record.CallOwner)
            Record.CallOwner(*this);
        break;
    }
}

void TPTZControl::ProcessCameraDriver(const TPTZOperationData& Record) {
    // A missing handler means consent. A refusal ends here, so the patrol is not paused and
    // nothing is reported as executed.
    if (OnCanExecutePTZOperation && !OnCanExecutePTZOperation(this))
        return;
    // Tested before the driver. The relay path counts as passed on once the parameters are handed
    // over; no answer from the camera is awaited.
    if (data_.UseRelay) {
        TCommParams params;
        Record.Save(params);
        if (OnSendPTZCommand)
            OnSendPTZCommand(this, params);
    } else if (cameraDriver_) {
        Record.CallDriver(*cameraDriver_, Record.VCam());
    } else {
        // Leaves early so that a record nobody took neither pauses the patrol nor fires
        // OnPTZOperationExecuted.
        return;
    }
    // Paused before the notification below, so its handler already finds the patrol paused.
    if (Record.PausesPatrol)
        patrol_->Pause(true);
    if (OnPTZOperationExecuted)
        OnPTZOperationExecuted(this, Record.Kind());
}

// ---- Operations ---------------------------------------------------------------------------------

void TPTZControl::SimplePTZ(int VCam, TPTZSimpleOperation Operation, int Speed) {
    auto record = NewRecord(poSimplePTZ, VCam);
    record->SaveArguments = [=](TCommParams& p) {
        WriteInteger(p, "SPO", Operation);
        WriteInteger(p, "SPS", Speed);
    };
    // The driver call takes the camera from v, the record's resolved number. The VCam parameter
    // may still be -1 here, so a closure must not use it.
    record->CallDriver = [=](TPTZDriverBase& d, int v) { d.SimplePTZ(v, Operation, Speed); };
    // The control arrives as an argument and its handler is tested when the record runs, not when
    // it is queued. The owner is told the operation and speed but not the virtual camera.
    record->CallOwner = [=](TPTZControl& c) {
        if (c.OnSimplePTZ)
            c.OnSimplePTZ(&c, Operation, Speed);
    };
    SendPTZCommandMessage(std::move(record));
}

void TPTZControl::RelativePTZ(int VCam, TPTZAROperation Operation, int Value, int Speed) {
    // Relative moves have an owner closure but are not among the area-of-interest kinds, so
    // pcmImagePTZ drops them. The same holds for AbsolutePTZ.
    auto record = NewRecord(poRelativePTZ, VCam);
    record->SaveArguments = [=](TCommParams& p) {
        WriteInteger(p, "RPO", Operation);
        WriteInteger(p, "RPV", Value);
        WriteInteger(p, "RPS", Speed);
    };
    record->CallDriver = [=](TPTZDriverBase& d, int v) { d.RelativePTZ(v, Operation, Value, Speed); };
    record->CallOwner = [=](TPTZControl& c) {
        if (c.OnRelativePTZ)
            c.OnRelativePTZ(&c, Operation, Value, Speed);
    };
    SendPTZCommandMessage(std::move(record));
}

void TPTZControl::SimultaneousPT(int VCam, int XPos, int YPos, int Width, int Height, int Speed) {
    auto record = NewRecord(poSimultaneousPT, VCam);
    record->SaveArguments = [=](TCommParams& p) {
        WriteInteger(p, "SMX", XPos);
        WriteInteger(p, "SMY", YPos);
        WriteInteger(p, "SMW", Width);
        WriteInteger(p, "SMH", Height);
        WriteInteger(p, "SMS", Speed);
    };
    // Position, size and speed go on unscaled, with the same values on all three paths.
    record->CallDriver = [=](TPTZDriverBase& d, int v) {
        d.SimultaneousPT(v, XPos, YPos, Width, Height, Speed);
    };
    record->CallOwner = [=](TPTZControl& c) {
        if (c.OnSimultaneousPT)
            c.OnSimultaneousPT(&c, XPos, YPos, Width, Height, Speed);
    };
    SendPTZCommandMessage(std::move(record));
}

void TPTZControl::AbsolutePTZ(int VCam, TPTZAROperation Operation, int Value, int Speed) {
    auto record = NewRecord(poAbsolutePTZ, VCam);
    record->SaveArguments = [=](TCommParams& p) {
        WriteInteger(p, "APO", Operation);
        WriteInteger(p, "APV", Value);
        WriteInteger(p, "APS", Speed);
    };
    record->CallDriver = [=](TPTZDriverBase& d, int v) { d.AbsolutePTZ(v, Operation, Value, Speed); };
    record->CallOwner = [=](TPTZControl& c) {
        if (c.OnAbsolutePTZ)
            c.OnAbsolutePTZ(&c, Operation, Value, Speed);
    };
    SendPTZCommandMessage(std::move(record));
}

void TPTZControl::AreaZoom(int VCam, const TRect& Rect, int Width, int Height, int Speed) {
    auto record = NewRecord(poAreaZoom, VCam);
    record->SaveArguments = [=](TCommParams& p) {
        // Capturing by value copies the rectangle itself although the parameter is a reference, so
        // the caller's may be gone by the time this runs. It travels as one bytes parameter, not
        // as four integers.
        p.CreateBytesParam(QStringLiteral("AZR"), TRecordSerialization::Serialize(Rect));
        WriteInteger(p, "AZW", Width);
        WriteInteger(p, "AZH", Height);
        WriteInteger(p, "AZS", Speed);
    };
    record->CallDriver = [=](TPTZDriverBase& d, int v) { d.AreaZoom(v, Rect, Width, Height, Speed); };
    record->CallOwner = [=](TPTZControl& c) {
        if (c.OnAreaZoom)
            c.OnAreaZoom(&c, Rect, Width, Height, Speed);
    };
    SendPTZCommandMessage(std::move(record));
}

void TPTZControl::JoystickPTZ(int VCam, const TPTZJoystickData& Joystick) {
    auto record = NewRecord(poJoystickPTZ, VCam);
    record->SaveArguments = [=](TCommParams& p) { WriteJoystick(p, Joystick); };
    record->CallDriver = [=](TPTZDriverBase& d, int v) { d.JoystickPTZ(v, Joystick); };
    record->CallOwner = [=](TPTZControl& c) {
        if (!c.OnJoystickPTZ)
            return;
        const TPTZJoystickAxis &pan = Joystick.Pan, &tilt = Joystick.Tilt, &zoom = Joystick.Zoom;
        // Twelve integers in a row, scale, minimum, maximum and position for each axis: a swapped
        // pair would still compile, so keep the order of the handler's declaration.
        c.OnJoystickPTZ(&c, pan.Scale, pan.SpeedMin, pan.SpeedMax, pan.Pos, tilt.Scale, tilt.SpeedMin,
                        tilt.SpeedMax, tilt.Pos, zoom.Scale, zoom.SpeedMin, zoom.SpeedMax, zoom.Pos);
    };
    SendPTZCommandMessage(std::move(record));
}

void TPTZControl::AutoFocus(int VCam, TPTZAutoFocusOperation Value) {
    // No owner closure is set here or in any operation below, and none of their kinds passes
    // ImageDriverKind, so they act only in pcmCameraDriver mode.
    auto record = NewRecord(poAutoFocus, VCam);
    record->SaveArguments = [=](TCommParams& p) { WriteInteger(p, "AFO", Value); };
    record->CallDriver = [=](TPTZDriverBase& d, int v) { d.AutoFocus(v, Value); };
    SendPTZCommandMessage(std::move(record));
}

void TPTZControl::AutoIris(int VCam, TPTZAutoIrisOperation Value) {
    auto record = NewRecord(poAutoIris, VCam);
    record->SaveArguments = [=](TCommParams& p) { WriteInteger(p, "AIO", Value); };
    record->CallDriver = [=](TPTZDriverBase& d, int v) { d.AutoIris(v, Value); };
    SendPTZCommandMessage(std::move(record));
}

void TPTZControl::MenuCommand(int VCam, TPTZMenuOperation Operation) {
    // PausesPatrol keeps its default of true, so a menu command that is passed on halts the patrol
    // like a user's move.
    auto record = NewRecord(poMenuCommand, VCam);
    record->SaveArguments = [=](TCommParams& p) { WriteInteger(p, "MNO", Operation); };
    record->CallDriver = [=](TPTZDriverBase& d, int v) { d.MenuCommand(v, Operation); };
    SendPTZCommandMessage(std::move(record));
}

void TPTZControl::Pattern(int VCam, TPTZPatternOperation Operation, int PatternNumber) {
    auto record = NewRecord(poPattern, VCam);
    record->SaveArguments = [=](TCommParams& p) {
        WriteInteger(p, "POP", Operation);
        WriteInteger(p, "PID", PatternNumber);
    };
    record->CallDriver = [=](TPTZDriverBase& d, int v) { d.Pattern(v, Operation, PatternNumber); };
    // Applies to every caller, since the patrol's own pattern requests and a user's both arrive
    // through this method.
    record->PausesPatrol = false;
    SendPTZCommandMessage(std::move(record));
}

void TPTZControl::GoPreset(int VCam, int Value, int Speed, bool PausePatrol) {
    auto record = NewRecord(poGoPreset, VCam);
    record->SaveArguments = [=](TCommParams& p) {
        WriteInteger(p, "PR", Value);
        WriteInteger(p, "SP", Speed);
    };
    record->CallDriver = [=](TPTZDriverBase& d, int v) { d.GoPreset(v, Value, Speed); };
    // The caller decides: the patrol passes false, while true makes this preset call halt the
    // patrol. The choice stays in the record and acts on this side even when the camera is
    // relayed.
    record->PausesPatrol = PausePatrol;
    SendPTZCommandMessage(std::move(record));
}

void TPTZControl::SetPreset(int VCam, int Value, const QString& Name) {
    auto record = NewRecord(poSetPreset, VCam);
    record->SaveArguments = [=](TCommParams& p) {
        WriteInteger(p, "PR", Value);
        // The name is captured as a QString copy, so the caller's string may change or vanish
        // after the call.
        p.CreateStringParam(QStringLiteral("PN"), Name);
    };
    record->CallDriver = [=](TPTZDriverBase& d, int v) { d.SetPreset(v, Value, Name); };
    SendPTZCommandMessage(std::move(record));
}

void TPTZControl::DelPreset(int VCam, int Value) {
    // Deleting a preset also pauses the patrol once the record is passed on, because the default
    // is left in place.
    auto record = NewRecord(poDelPreset, VCam);
    record->SaveArguments = [=](TCommParams& p) { WriteInteger(p, "PR", Value); };
    record->CallDriver = [=](TPTZDriverBase& d, int v) { d.DelPreset(v, Value); };
    SendPTZCommandMessage(std::move(record));
}

void TPTZControl::Wiper(int VCam, TPTZWiperOperation Value) {
    auto record = NewRecord(poWiper, VCam);
    record->SaveArguments = [=](TCommParams& p) { WriteInteger(p, "WPO", Value); };
    record->CallDriver = [=](TPTZDriverBase& d, int v) { d.Wiper(v, Value); };
    SendPTZCommandMessage(std::move(record));
}

void TPTZControl::Auxiliary(int VCam, TPTZAuxiliaryOperation Operation, int Value) {
    auto record = NewRecord(poAuxiliary, VCam);
    record->SaveArguments = [=](TCommParams& p) {
        WriteInteger(p, "AXO", Operation);
        WriteInteger(p, "AXV", Value);
    };
    record->CallDriver = [=](TPTZDriverBase& d, int v) { d.Auxiliary(v, Operation, Value); };
    SendPTZCommandMessage(std::move(record));
}

void TPTZControl::MouseControl(int VCam, TPTZMouseOperation Operation, int XPos, int YPos, int XRes, int YRes,
                               TPTZMouseButton Button) {
    auto record = NewRecord(poMouseControl, VCam);
    record->SaveArguments = [=](TCommParams& p) {
        WriteInteger(p, "MCO", Operation);
        WriteInteger(p, "MCX", XPos);
        WriteInteger(p, "MCY", YPos);
        // The resolution is sent beside the pointer position, under keys named like a width and a
        // height.
        WriteInteger(p, "MCW", XRes);
        WriteInteger(p, "MCH", YRes);
        WriteInteger(p, "MCB", Button);
    };
    record->CallDriver = [=](TPTZDriverBase& d, int v) {
        d.MouseControl(v, Operation, XPos, YPos, XRes, YRes, Button);
    };
    SendPTZCommandMessage(std::move(record));
}

void TPTZControl::KeyboardControl(int VCam, std::uint16_t Key, Qt::KeyboardModifiers ShiftState) {
    auto record = NewRecord(poKeyboardControl, VCam);
    record->SaveArguments = [=](TCommParams& p) {
        WriteInteger(p, "KBK", Key);
        // The modifier flags are folded into one integer: Shift (33554432) with Control (67108864)
        // is written as 100663296.
        WriteInteger(p, "KBS", int(ShiftState.toInt()));
    };
    record->CallDriver = [=](TPTZDriverBase& d, int v) { d.KeyboardControl(v, Key, ShiftState); };
    SendPTZCommandMessage(std::move(record));
}

// ---- Support sets -------------------------------------------------------------------------------

TPTZSupportList TPTZControl::PTZSupport() {
    switch (mode_) {
    case pcmCameraDriver:
        // Asks by connection data and not through cameraDriver_, so a relayed camera, which has no
        // driver object here, still reports its features. The set is looked up anew at each call.
        return GetCameraPTZSupportList(data_);
    case pcmImagePTZ:
        return TPTZDriverKestrova1::GetPTZSupportList();
    case pcmOwnerHandlers:
        break;
    }
    TPTZSupportList support;
    if (OnPTZSupport)
        OnPTZSupport(this, support);
    return support;
}

TPTZJoystickSupportList TPTZControl::PTZJoystickSupport() {
    switch (mode_) {
    case pcmCameraDriver:
        return GetCameraPTZJoystickSupportList(data_);
    case pcmImagePTZ:
        return TPTZDriverKestrova1::GetPTZJoystickSupportList();
    case pcmOwnerHandlers:
        break;
    }
    // Reached only in pcmOwnerHandlers mode; without a handler the set stays empty and every
    // feature test answers false.
    TPTZJoystickSupportList support;
    if (OnPTZJoystickSupport)
        OnPTZJoystickSupport(this, support);
    return support;
}
