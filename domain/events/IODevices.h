// I/O devices: network devices with digital inputs and outputs (alarm modules and the like) that
// a server polls, their configuration and status records, and the twelve commands with which
// clients list, fetch, change, delete and switch devices, set their input schedules and
// communication events and ask for their status. The player registers the commands so that
// received commands of these names are understood; it sends none.
//
// Byte form of `TIODeviceData`, written in this order (the type after each tag):
//   "GNO" "GDE" "GFB" "GMD" "GFM" String   name, description, manufacturer, model, firmware
//   "GNE" "GNS" Integer                    input and output ports
//   "GIP" String, "GPT" Integer, "GUS" "GSE" String, "GSL" Boolean   the connection
//   "GAT" Boolean                          the device is switched on
//   "GLA" "GLO" Single                     the coordinates
//   "IOE" String, "IOP" "IOT" Integer, "IOS" String   input events, polling, timeout, outputs
//   "VPTDigitalPortCount" "VPTDigitalPortState" Integer   the virtual ports
//   "EFV" Boolean, "EFFT" Integer, "EFRT" Boolean, "EFEA" Bytes   the communication-failure event
//   "CRA" "CRTF" Boolean, "CREV" Bytes     the communication-restored event
//   "SEV" Bytes                            the input events' schedule
// It is read in the same order except that "GAT" comes after "GLA" and "GLO". Each action set is
// the set's own blob (domain/base/EventActions.h); a writer older than that form left an older
// action text instead, a String "EFA" for the failure actions and a String under the same name
// "CREV" for the restored ones, and the reader takes whichever form it finds.
//
// Byte form of `TIODeviceStatusData`, written and read in this order, every parameter required:
// String "Name", "Description", "Model", Boolean "Working", String "IPAddress", Int64
// "ActiveTime", "InactivityTime", String "IOPort0", "IOPort1", "IOPort2", Integer
// "SchedulingState".
//
// `ConnectionPass` reaches the device: a peer's wire data, carried and written back, never
// logged or shown.
//
// Contract: records are plain values; commands as every command (foundation/params/
// CommCommand.h) and own their lists. Nothing here raises.
#pragma once

#include "domain/base/CommunicationEvents.h"
#include "domain/base/EventActions.h"
#include "domain/base/RegistrationResult.h"
#include "domain/base/VirtualIOData.h"
#include "domain/objects/ObjectLists.h"
#include "foundation/params/SerializableLists.h"
#include "foundation/params/Serialization.h"
#include "foundation/util/LatLngValue.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

struct TIODeviceDataGeneral {
    QString Name;
    QString Description;
    QString Manufacturer;
    QString Model;
    QString Firmware;
    int32_t InputPorts = 0;
    int32_t OutputPorts = 0;
    QString ConnectionAddress;
    int32_t ConnectionPort = 0;
    QString ConnectionUser;
    QString ConnectionPass;
    bool ConnectionUseSSL = false;
    TLatLngValue Latitude;
    TLatLngValue Longitude;
    bool Activate = false;
    friend bool operator==(const TIODeviceDataGeneral&, const TIODeviceDataGeneral&) = default;
};

struct TIODeviceDataIO {
    QString InputEvents; // the server's text of the input events
    int32_t InputPooling = 0;
    int32_t InputTimeout = 0;
    QString OutputActions; // the server's text of the output actions
    TVirtualIOData VPorts;
    friend bool operator==(const TIODeviceDataIO&, const TIODeviceDataIO&) = default;
};

// The events raised when the device stops answering and when it answers again
// (domain/base/CommunicationEvents.h). The pair travels in the field form where a command carries
// it on its own (`EventData`).
using TIODeviceDataEventsCommunicationFailure = TCommunicationFailureEvent;
using TIODeviceDataEventsCommunicationRestored = TCommunicationRestoredEvent;
using TIODeviceDataEventsCommunication = TCommunicationEvents;
using TIODeviceDataEvents = TObjectEvents;

struct TIODeviceDataSchedulings {
    QByteArray InputEvents; // the schedule of the input events, opaque here
    friend bool operator==(const TIODeviceDataSchedulings&, const TIODeviceDataSchedulings&) = default;
};

struct TIODeviceData {
    TIODeviceDataGeneral General;
    TIODeviceDataIO IO;
    TIODeviceDataEvents Events;
    TIODeviceDataSchedulings Schedulings;

    QByteArray Serialize() const;
    // Reads a blob over the record's current values (it is not reset first): every field reached
    // takes the value read or its fallback (empty texts, false, no actions; virtual ports count 0
    // and state 1). False when "GNE", "GNS", "GPT", "GLA", "GLO", "IOP", "IOT" or "EFFT" is missing
    // or of another type; everything after it in the reading order keeps its value. Bytes that
    // are no blob read as an empty set.
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TIODeviceData&, const TIODeviceData&) = default;
};

// What a server reports about one device. `IOPortStates` and `SchedulingState` are the server's
// codes.
struct TIODeviceStatusData {
    QString Name;
    QString Description;
    QString Model;
    bool Working = false;
    QString IPAddress;
    int64_t ActiveTime = 0;
    int64_t InactivityTime = 0;
    std::array<QString, 3> IOPortStates;
    int32_t SchedulingState = 0;

    QByteArray Serialize() const;
    // False at the first parameter missing or of another type, the fields read before it kept.
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TIODeviceStatusData&, const TIODeviceStatusData&) = default;
};

// Items in the record's own byte form; insertion order.
class TIODeviceStatusDataList : public TSerializableSimpleDataList<TIODeviceStatusData> {
public:
    QByteArray SerializeItem(const TIODeviceStatusData& value) override { return value.Serialize(); }
    bool DeserializeItem(TIODeviceStatusData& value, const QByteArray& data) override {
        return value.Deserialize(data);
    }
};

class TCommCommandGetIODevicesList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetIODevicesList, TCommCommand)
};

// "List", the object-description list (ObjectLists.h).
class TCommCommandIODevicesList : public TCommCommandObjectDescriptionList {
    KESTROVA_CLASS(TCommCommandIODevicesList, TCommCommandObjectDescriptionList)
};

// Field form: "Device".
class TCommCommandGetIODeviceData : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetIODeviceData, TCommCommand)
    QString Device;
};

// "Data" Bytes (optional) only: although an answer class, it carries no registration result, so
// one set before sending arrives as `reNone`. The load gives the record's result.
class TCommCommandIODeviceData : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandIODeviceData, TCommCommandRegistrationResult)
    TIODeviceData Data;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

// As its base.
class TCommCommandSetIODeviceData : public TCommCommandIODeviceData {
    KESTROVA_CLASS(TCommCommandSetIODeviceData, TCommCommandIODeviceData)
};

// Field form: "Devices", the names as the server writes them.
class TCommCommandDelIODevices : public TCommCommand {
    KESTROVA_CLASS(TCommCommandDelIODevices, TCommCommand)
    QString Devices;
};

// Field form of its base: "RegistrationError" by value name.
class TCommCommandIODeviceOK : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandIODeviceOK, TCommCommandRegistrationResult)
};

// Field form: "Devices", "Active".
class TCommCommandSetIODevicesActive : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetIODevicesActive, TCommCommand)
    QString Devices;
    bool Active = false;
};

// Field form: "Devices", "Scheduling".
class TCommCommandSetIODevicesEventScheduling : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetIODevicesEventScheduling, TCommCommand)
    QString Devices;
    QByteArray Scheduling;
};

// Field form: "Devices", "EventData" (the communication events' field blob: "Failure" and
// "Restored").
class TCommCommandSetIODevicesCommunicationEvent : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetIODevicesCommunicationEvent, TCommCommand)
    QString Devices;
    TIODeviceDataEventsCommunication EventData;
};

class TCommCommandGetIODevicesStatus : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetIODevicesStatus, TCommCommand)
};

// "Status" Bytes: the list's blob, not compressed (optional); the list's result.
class TCommCommandIODevicesStatus : public TCommCommand {
    KESTROVA_CLASS(TCommCommandIODevicesStatus, TCommCommand)
    TIODeviceStatusDataList Status;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

// The twelve classes in their order of registration.
const std::array<TCommCommandClass, 12>& IODeviceCommandClasses();
// Registers them by name; on the command-registration list from start-up.
void RegisterIODeviceCommands();
