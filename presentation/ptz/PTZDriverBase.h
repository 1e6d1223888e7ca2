// The contract of every PTZ driver: one virtual operation per PTZ action, class-level support
// sets, and two branches below the common base: network drivers that hold a camera's connection
// data (`TPTZDriver`), and serial drivers that turn operations into protocol frames addressed to a
// camera number and hand them to their owner, now or after a delay (`TPTZDriverAnalog`).
//
// Contract:
//  1. A driver belongs to the thread that created it, which must run a Qt event loop; every
//     operation runs there, and so do the delayed frames (single-shot shared timers made on that
//     thread). Nothing here raises.
//  2. Operations are fire-and-forget: none reports failure. The base does nothing for every
//     operation except `RelativePTZ` and `SimultaneousPT`, which it maps to `SimplePTZ`, and the
//     position-monitoring flags.
//  3. A driver class answers its support sets without an instance through its `TPTZDriverClass`
//     description (the class reference); every concrete driver class declares one with
//     KESTROVA_PTZ_DRIVER_CLASS and defines it with KESTROVA_DEFINE_PTZ_DRIVER_CLASS.
//  4. A serial driver sends every frame through `OnSendMessage` (the sender, the virtual camera,
//     the frame). A frame sent later leaves exactly once, after its delay, through the same event;
//     a delay of 0 or less sends it at once. Destroying the driver (or `ClearEvents`) drops the
//     frames still waiting, unsent.
//  5. The owner may destroy the driver from inside `OnSendMessage`: nothing of the driver is
//     touched after the event returns.
#pragma once

#include "foundation/graphics/Buffer.h"
#include "foundation/graphics/Rect.h"
#include "foundation/util/ModuleUtils.h"
#include "media/camera/CameraConnection.h"
#include "presentation/ptz/PTZLibrary.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <Qt>

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class TPTZDriver;
class TPTZDriverAnalog;
class TSharedTimer;
class TTCPSocket;
class TUDPSocket;

struct TPTZFixedAuxiliaryCommand {
    std::int32_t Command = 0;
    QString Description;
};
using TPTZFixedAuxiliaryCommandArray = QList<TPTZFixedAuxiliaryCommand>;

// The class reference of a driver class: what can be asked of the class without an instance.
struct TPTZDriverClass {
    QString ClassName;
    const TPTZDriverClass* Parent = nullptr;
    TPTZSupportList (*GetPTZSupportList)() = nullptr;
    TPTZJoystickSupportList (*GetPTZJoystickSupportList)() = nullptr;
    TPTZFixedAuxiliaryCommandArray (*GetFixedAuxiliaryCommands)() = nullptr;
    bool (*SupportsCoordinates)() = nullptr;
    // The network branch's constructor; nullptr for other classes and abstract ones.
    TPTZDriver* (*CreateNetworkDriver)(const TCameraConnectionData& Data) = nullptr;
    // The serial branch's constructor and name; nullptr for other classes and abstract ones.
    TPTZDriverAnalog* (*CreateAnalogDriver)(std::int32_t ID) = nullptr;
    QString (*AnalogDriverName)() = nullptr;

    // True when this class is `Other` or descends from it.
    bool InheritsFrom(const TPTZDriverClass& Other) const;
};

// In the body of a driver class: its class reference.
#define KESTROVA_PTZ_DRIVER_CLASS()                                                                          \
public:                                                                                                      \
    static const TPTZDriverClass& StaticClass();                                                             \
    const TPTZDriverClass& ClassType() const override {                                                      \
        return StaticClass();                                                                                \
    }

// In the driver's source file: the class reference, filled from the class's static functions.
#define KESTROVA_DEFINE_PTZ_DRIVER_CLASS(Name, ParentClass)                                                  \
    const TPTZDriverClass& Name::StaticClass() {                                                             \
        static const TPTZDriverClass info =                                                                  \
            MakePTZDriverClass<Name>(u"" #Name, &ParentClass::StaticClass());                                \
        return info;                                                                                         \
    }

class TPTZDriverBase : public TDeviceDriver {
public:
    static const TPTZDriverClass& StaticClass();
    virtual const TPTZDriverClass& ClassType() const { return StaticClass(); }

    static TPTZSupportList GetPTZSupportList() { return {}; }
    static TPTZJoystickSupportList GetPTZJoystickSupportList() { return {}; }
    static TPTZFixedAuxiliaryCommandArray GetFixedAuxiliaryCommands() { return {}; }

    virtual void SimplePTZ(int VCam, TPTZSimpleOperation Operation, int Speed);
    // Value < 0 moves left, up, wide, near or closed; Value > 0 the other way; 0 nothing.
    virtual void RelativePTZ(int VCam, TPTZAROperation Operation, int Value, int Speed);
    // Centres the camera on a point of a Width x Height image (see the source for the dead band
    // and the speed); Speed is not used.
    virtual void SimultaneousPT(int VCam, int XPos, int YPos, int Width, int Height, int Speed);
    virtual void AbsolutePTZ(int VCam, TPTZAROperation Operation, int Value, int Speed);
    virtual void AreaZoom(int VCam, const TRect& Rect, int Width, int Height, int Speed);
    virtual void JoystickPTZ(int VCam, const TPTZJoystickData& Joystick);
    virtual void AutoFocus(int VCam, TPTZAutoFocusOperation Value);
    virtual void AutoIris(int VCam, TPTZAutoIrisOperation Value);
    virtual void MenuCommand(int VCam, TPTZMenuOperation Operation);
    virtual void Pattern(int VCam, TPTZPatternOperation Operation, int Pattern);
    virtual void GetPresetsList(int VCam);
    virtual void GoPreset(int VCam, int Value, int Speed);
    virtual void SetPreset(int VCam, int Value, const QString& Name);
    virtual void DelPreset(int VCam, int Value);
    virtual void Wiper(int VCam, TPTZWiperOperation Value);
    virtual void Auxiliary(int VCam, TPTZAuxiliaryOperation Operation, int Value);
    virtual void MouseControl(int VCam, TPTZMouseOperation Operation, int XPos, int YPos, int XRes, int YRes,
                              TPTZMouseButton Button);
    virtual void KeyboardControl(int VCam, std::uint16_t Key, Qt::KeyboardModifiers ShiftState);
    // Clears the position-changed flag and sets the monitoring flag.
    virtual void StartPositionMonitoring();
    virtual void StopPositionMonitoring();

    bool PositionChanged() const { return positionChanged_; }
    bool PositionMonitoring() const { return positionMonitoring_; }

protected:
    bool positionChanged_ = false;
    bool positionMonitoring_ = false;
};

// A driver that may keep a byte buffer of its own (none until the driver makes one).
class TPTZDriverBuffered : public TPTZDriverBase {
    KESTROVA_PTZ_DRIVER_CLASS()

protected:
    std::unique_ptr<TBuffer> buffer_;
};

// The network branch: a driver that talks to a camera, created with the camera's connection data.
// It owns the sockets it opens: both lists start empty and free their sockets with the driver.
class TPTZDriver : public TPTZDriverBuffered {
    KESTROVA_PTZ_DRIVER_CLASS()
    explicit TPTZDriver(const TCameraConnectionData& Data);
    ~TPTZDriver() override;

    const TCameraConnectionData& Data() const { return data_; }
    TSortedObjectList<TTCPSocket>& TCPSockets() { return *tcpSockets_; }
    TSortedObjectList<TUDPSocket>& UDPSockets() { return *udpSockets_; }

private:
    TCameraConnectionData data_;
    std::unique_ptr<TSortedObjectList<TTCPSocket>> tcpSockets_;
    std::unique_ptr<TSortedObjectList<TUDPSocket>> udpSockets_;
};

// Frames waiting for their time. Each one is sent exactly once through `OnEvent`, in the order
// their delays end (creation order for equal delays), then forgotten.
class TEventMessagesManager final : public TObject {
public:
    TEventMessagesManager();
    // Drops every waiting frame unsent.
    ~TEventMessagesManager() override;
    TEventMessagesManager(const TEventMessagesManager&) = delete;
    TEventMessagesManager& operator=(const TEventMessagesManager&) = delete;

    void CreateEvent(int VCam, const QByteArray& Msg, int Delay);
    void ClearEvents();
    int PendingCount() const { return int(timers_.size()); }

    std::function<void(TObject* Sender, int VCam, const QByteArray& Msg)> OnEvent;

private:
    class TEventMessageTimer;
    void TimerFired(TEventMessageTimer* Timer);

    std::vector<std::unique_ptr<TEventMessageTimer>> timers_;
};

// The serial branch: a driver addressed by a bus number whose frames leave through its owner.
// Only its protocol drivers are made; each names itself with a static `AnalogDriverName`.
class TPTZDriverAnalog : public TPTZDriverBase {
    KESTROVA_PTZ_DRIVER_CLASS()
    ~TPTZDriverAnalog() override;

    std::int32_t ID() const { return id_; }
    int PendingMessageCount() const { return messages_.PendingCount(); }

    std::function<void(TObject* Sender, int VCam, const QByteArray& Msg)> OnSendMessage;

protected:
    explicit TPTZDriverAnalog(std::int32_t ID);

    void SendMessage(int VCam, const QByteArray& Msg);
    void SendMessageLater(int VCam, const QByteArray& Msg, int Delay);

private:
    std::int32_t id_;
    TEventMessagesManager messages_;
};

// Builds the class reference of driver class D from its static functions.
template <class D>
TPTZDriverClass MakePTZDriverClass(const char16_t* Name, const TPTZDriverClass* Parent) {
    TPTZDriverClass info;
    info.ClassName = QString::fromUtf16(Name);
    info.Parent = Parent;
    info.GetPTZSupportList = &D::GetPTZSupportList;
    info.GetPTZJoystickSupportList = &D::GetPTZJoystickSupportList;
    info.GetFixedAuxiliaryCommands = &D::GetFixedAuxiliaryCommands;
    info.SupportsCoordinates = &D::SupportsCoordinates;
    if constexpr (std::is_base_of_v<TPTZDriver, D> && !std::is_abstract_v<D> &&
                  std::is_constructible_v<D, const TCameraConnectionData&>)
        info.CreateNetworkDriver = [](const TCameraConnectionData& Data) -> TPTZDriver* {
            return new D(Data);
        };
    if constexpr (std::is_base_of_v<TPTZDriverAnalog, D> && !std::is_abstract_v<D> &&
                  std::is_constructible_v<D, std::int32_t>) {
        info.CreateAnalogDriver = [](std::int32_t ID) -> TPTZDriverAnalog* { return new D(ID); };
        info.AnalogDriverName = &D::AnalogDriverName;
    }
    return info;
}

// The class's support sets; empty for nullptr.
TPTZSupportList GetPTZDriverClassSupportList(const TPTZDriverClass* DriverClass);
TPTZJoystickSupportList GetPTZDriverClassJoystickSupportList(const TPTZDriverClass* DriverClass);
