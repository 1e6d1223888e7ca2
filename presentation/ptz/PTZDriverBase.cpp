/*
 * Turns PTZ requests into simpler moves or into protocol frames, and answers what a driver class
 * supports without creating one. Relative moves and clicks on an image both end in the virtual
 * `SimplePTZ`, so a driver that overrides only that gets them too. Serial frames go out through
 * `SendMessage`; a delayed one first waits in a timer owned by the events manager, whose event
 * leads back to `SendMessage`. A waiting frame lives exactly as long as its timer object, so
 * destroying the timer cancels the frame.
 */
#include "presentation/ptz/PTZDriverBase.h"

#include "foundation/net/Sockets.h"
#include "foundation/threads/SharedTimer.h"
#include "foundation/util/GeneralFunctions.h"
#include "platform/base/Rounding.h"

#include <algorithm>

namespace {

// The direction of one axis for a point of an image of `size` pixels: -1 before the dead band
// around the centre, 1 after it, 0 inside.
int AxisDirection(int pos, int size) {
    // For a size of 100 the centre is 50 and the band reaches 10 to each side, so 40 to 60 give 0.
    // Below a size of 10 the integer division makes the band 0, and only the exact centre counts
    // as inside.
    const int centre = size / 2;
    const int deadZone = size / 10;
    if (pos < centre - deadZone)
        return -1;
    if (pos > centre + deadZone)
        return 1;
    return 0;
}

// The speed of one axis from the distance of `pos` to the centre, 1 to 100 (0 outside the image).
int AxisSpeed(int pos, int size) {
    const int centre = size / 2;
    // Each half of the axis is mapped on its own, so both edges give 100 and the centre gives 1.
    // With size 100, position 61 is 11 of 50 away: 1 + 99 x 11 / 50 = 22.78, rounded to 23.
    if (pos < centre)
        return int(Round(MapValueToRange(rcCheck, 0, centre, centre - pos, 1, 100)));
    return int(Round(MapValueToRange(rcCheck, centre, size, pos, 1, 100)));
}

} // namespace

// Climbs the `Parent` links and compares addresses, not names. This works because each class has a
// single static description.
bool TPTZDriverClass::InheritsFrom(const TPTZDriverClass& Other) const {
    for (const TPTZDriverClass* c = this; c != nullptr; c = c->Parent) {
        if (c == &Other)
            return true;
    }
    return false;
}

// Written by hand because the macro needs a parent class and the root has none; its null `Parent`
// ends the walk in `InheritsFrom`.
const TPTZDriverClass& TPTZDriverBase::StaticClass() {
    static const TPTZDriverClass info = MakePTZDriverClass<TPTZDriverBase>(u"TPTZDriverBase", nullptr);
    return info;
}

// Each description is built on first use and asks for its parent's while doing so, which makes the
// chain independent of static initialisation order.
KESTROVA_DEFINE_PTZ_DRIVER_CLASS(TPTZDriverBuffered, TPTZDriverBase)
KESTROVA_DEFINE_PTZ_DRIVER_CLASS(TPTZDriver, TPTZDriverBuffered)
KESTROVA_DEFINE_PTZ_DRIVER_CLASS(TPTZDriverAnalog, TPTZDriverBase)

void TPTZDriverBase::SimplePTZ(int, TPTZSimpleOperation, int) {}

// Only the sign of `Value` matters; its size is dropped and `Speed` is passed on unchanged.
void TPTZDriverBase::RelativePTZ(int VCam, TPTZAROperation Operation, int Value, int Speed) {
    if (Value == 0)
        return;
    const bool negative = Value < 0;
    switch (Operation) {
    case ptzarPan:
        SimplePTZ(VCam, negative ? ptzsLeft : ptzsRight, Speed);
        break;
    case ptzarTilt:
        SimplePTZ(VCam, negative ? ptzsUp : ptzsDown, Speed);
        break;
    case ptzarZoom:
        SimplePTZ(VCam, negative ? ptzsZoomWide : ptzsZoomTele, Speed);
        break;
    case ptzarFocus:
        SimplePTZ(VCam, negative ? ptzsFocusNear : ptzsFocusFar, Speed);
        break;
    case ptzarIris:
        SimplePTZ(VCam, negative ? ptzsIrisClose : ptzsIrisOpen, Speed);
        break;
    case ptzarNone:
        break;
    }
}

void TPTZDriverBase::SimultaneousPT(int VCam, int XPos, int YPos, int Width, int Height, int) {
    // Rows up, middle, down; columns left, none, right.
    static constexpr TPTZSimpleOperation kOperations[3][3] = {
        {ptzsUpLeft, ptzsUp, ptzsUpRight},
        {ptzsLeft, ptzsNone, ptzsRight},
        {ptzsDownLeft, ptzsDown, ptzsDownRight},
    };
    // Adding 1 turns the directions -1, 0 and 1 into indexes 0, 1 and 2. In a 100 x 100 image,
    // point (90, 5) picks row 0, column 2: up and right.
    const TPTZSimpleOperation operation =
        kOperations[AxisDirection(YPos, Height) + 1][AxisDirection(XPos, Width) + 1];
    if (operation == ptzsNone)
        return;
    // One speed serves both axes, so the farther one decides: for (90, 5) the axes give 80 and 90,
    // and 90 is sent.
    SimplePTZ(VCam, operation, std::max(AxisSpeed(XPos, Width), AxisSpeed(YPos, Height)));
}

void TPTZDriverBase::AbsolutePTZ(int, TPTZAROperation, int, int) {}
void TPTZDriverBase::AreaZoom(int, const TRect&, int, int, int) {}
void TPTZDriverBase::JoystickPTZ(int, const TPTZJoystickData&) {}
void TPTZDriverBase::AutoFocus(int, TPTZAutoFocusOperation) {}
void TPTZDriverBase::AutoIris(int, TPTZAutoIrisOperation) {}
void TPTZDriverBase::MenuCommand(int, TPTZMenuOperation) {}
void TPTZDriverBase::Pattern(int, TPTZPatternOperation, int) {}
void TPTZDriverBase::GetPresetsList(int) {}
void TPTZDriverBase::GoPreset(int, int, int) {}
void TPTZDriverBase::SetPreset(int, int, const QString&) {}
void TPTZDriverBase::DelPreset(int, int) {}
void TPTZDriverBase::Wiper(int, TPTZWiperOperation) {}
void TPTZDriverBase::Auxiliary(int, TPTZAuxiliaryOperation, int) {}
void TPTZDriverBase::MouseControl(int, TPTZMouseOperation, int, int, int, int, TPTZMouseButton) {}
void TPTZDriverBase::KeyboardControl(int, std::uint16_t, Qt::KeyboardModifiers) {}

// Clearing the flag first keeps a change from an earlier session out of the new one. Stopping
// leaves it as it is, so it can still be read afterwards.
void TPTZDriverBase::StartPositionMonitoring() {
    positionChanged_ = false;
    positionMonitoring_ = true;
}

void TPTZDriverBase::StopPositionMonitoring() {
    positionMonitoring_ = false;
}

TPTZDriver::TPTZDriver(const TCameraConnectionData& Data)
    : data_(Data), tcpSockets_(std::make_unique<TTCPSocketList>(loOwnsObjects)),
      udpSockets_(std::make_unique<TUDPSocketList>(loOwnsObjects)) {}

// Defined here, where the socket types are complete; the header only declares them.
TPTZDriver::~TPTZDriver() = default;

// One waiting frame: a single-shot shared timer of the manager's thread with its own copy of the
// frame.
class TEventMessagesManager::TEventMessageTimer final : public TObject {
public:
    TEventMessageTimer(TEventMessagesManager* Manager, int VCam, const QByteArray& Msg, int Delay)
        : VCam(VCam), Msg(Msg), manager_(Manager), timer_(NewSharedTimer()) {
        // Interval and handler are set before the start, so the timer never runs without them. The
        // handler is bound to this object's address, which therefore must not change.
        timer_->SetInterval(Delay);
        timer_->SetOnTimer(TNotifyEvent::Of<&TEventMessageTimer::Tick>(this));
        timer_->Start();
    }
    ~TEventMessageTimer() override { ReleaseSharedTimer(timer_); }
    TEventMessageTimer(const TEventMessageTimer&) = delete;
    TEventMessageTimer& operator=(const TEventMessageTimer&) = delete;

    const int VCam;
    const QByteArray Msg;

private:
    // `TimerFired` destroys this object before it returns, so nothing may follow the call.
    void Tick(TObject*) { manager_->TimerFired(this); }

    TEventMessagesManager* manager_;
    TSharedTimer* timer_;
};

TEventMessagesManager::TEventMessagesManager() = default;

TEventMessagesManager::~TEventMessagesManager() {
    ClearEvents();
}

void TEventMessagesManager::CreateEvent(int VCam, const QByteArray& Msg, int Delay) {
    timers_.push_back(std::make_unique<TEventMessageTimer>(this, VCam, Msg, Delay));
}

void TEventMessagesManager::ClearEvents() {
    timers_.clear();
}

void TEventMessagesManager::TimerFired(TEventMessageTimer* Timer) {
    // Looked up by address because timers need not end in list order: a 100 ms frame created after
    // a 300 ms one fires first.
    const auto it =
        std::find_if(timers_.begin(), timers_.end(),
                     [Timer](const std::unique_ptr<TEventMessageTimer>& t) { return t.get() == Timer; });
    if (it == timers_.end())
        return;
    // Taken off the list before the event, which may free the manager's driver.
    const std::unique_ptr<TEventMessageTimer> fired = std::move(*it);
    // The local `fired` keeps the frame alive during the event, even if the handler clears the
    // list or destroys the manager. No member may be used after the event.
    timers_.erase(it);
    if (OnEvent)
        OnEvent(this, fired->VCam, fired->Msg);
}

TPTZDriverAnalog::TPTZDriverAnalog(std::int32_t ID) : id_(ID) {
    // The lambda keeps the driver's address; the manager is a member, so its timers go when the
    // driver does.
    messages_.OnEvent = [this](TObject*, int VCam, const QByteArray& Msg) { SendMessage(VCam, Msg); };
}

TPTZDriverAnalog::~TPTZDriverAnalog() = default;

void TPTZDriverAnalog::SendMessage(int VCam, const QByteArray& Msg) {
    if (OnSendMessage)
        OnSendMessage(this, VCam, Msg);
}

void TPTZDriverAnalog::SendMessageLater(int VCam, const QByteArray& Msg, int Delay) {
    // A speed outside 1..100 maps the delay to 0: the stop leaves now rather than never.
    if (Delay <= 0) {
        SendMessage(VCam, Msg);
        return;
    }
    messages_.CreateEvent(VCam, Msg, Delay);
}

TPTZSupportList GetPTZDriverClassSupportList(const TPTZDriverClass* DriverClass) {
    return DriverClass ? DriverClass->GetPTZSupportList() : TPTZSupportList();
}

TPTZJoystickSupportList GetPTZDriverClassJoystickSupportList(const TPTZDriverClass* DriverClass) {
    return DriverClass ? DriverClass->GetPTZJoystickSupportList() : TPTZJoystickSupportList();
}
