// The camera commands of the protocol: configuration, status, snapshots, privacy-mode state,
// preset storage and PTZ-usage notices exchanged between a server and its clients, and the status
// record of one camera. The player sends none of them; it registers all sixteen at start-up so
// that a frame from a server that names one becomes its object.
//
// Contract:
//  1. As every command (foundation/params/CommCommand.h): whoever creates a command owns it and
//     its lists; records and commands are plain values without locks, used by one thread at a time.
//  2. Wire forms. Unless a class says otherwise, a command carries its public fields by field
//     serialization, one parameter per field in declaration order. `TCommCommandCameraData`,
//     `TCommCommandSetCameras` and `TCommCommandCamerasStatus` write their own parameters, as
//     their comments say.
//  3. Nothing here raises: saves and loads report failure as false, and a load that fails part-way
//     leaves the fields read before the failure set.
//  4. Untrusted input: the compressed camera list of `TCommCommandSetCameras` inflates to at most
//     the shared cap (kMaxInflatedSize); a block that does not inflate within it is refused. The
//     camera records it carries hold passwords: nothing here logs or shows them. A snapshot's
//     JPEG bytes are carried, never decoded here. Status ordinals outside their enumeration read
//     as the first value.
//  5. `RegisterCameraCommands` is on the command registration list from start-up; registering
//     twice raises what the registry raises for a name already there.
#pragma once

#include "domain/base/RegistrationResult.h"
#include "foundation/params/CommCommand.h"
#include "foundation/params/SerializableLists.h"
#include "foundation/params/Serialization.h"
#include "media/camera/CameraData.h"
#include "media/camera/RecordingOperation.h"
#include "media/frames/Types.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

// A preset travels as a nested blob of Integer "ID" and String "Descricao".
KESTROVA_RECORD_FIELDS(TPreset, KFIELD(ID), KFIELD(Descricao));

// The status of one camera. Its blob holds short tags, written in this order: "NA", "DE", "AC",
// "WO", "MO", "IP", "AT", "IT", "CR", "WD", "RVF", "RAF", "FPS", "BPS", "RBS", "CN", "RS", "IOS",
// "IOP0" to "IOP2", "DES", "ERS", "EMS", "EDQ", "RB", "RD", "RE", "RL", "US", "BS".
struct TCameraStatusData {
    QString Name;
    QString Description;
    bool Activated = false;
    bool Working = false;
    QString Model;
    QString Address;
    std::int64_t ActiveTime = 0;
    std::int64_t InactiveTime = 0;
    bool ConfiguredToRecord = false;
    bool WrittingToDisk = false;
    std::int64_t RecordedVideoFrames = 0;
    std::int64_t RecordedAudioFrames = 0;
    std::int32_t VideoFPS = 0;
    std::int32_t TotalBPS = 0;
    std::int32_t RecordedBPS = 0;
    QByteArray Connections;
    TRecordingOperation RecordingScheduling = roDoNotRecord;
    TEstadoAtivoInativo IOScheduling = toInativo;
    std::array<QString, 3> IOPortStates;
    QString DeviceEventsStatus;
    QString EdgeRecordingEngineStatus;
    QString EdgeRecordingMergerStatus;
    QByteArray EdgeRecordingDownloadQueue;
    std::int64_t RecordedBytes = 0;
    float RecordingDays = 0;
    float RecordingDaysEstimated = 0;
    std::int32_t RecordingLimit = 0;
    std::int64_t UsedDiskSpace = 0;
    std::int32_t RecordingBuffer = 0;

    QByteArray Serialize() const;
    // Every tag read leniently: a missing or mistyped one gives 0, false or empty. True, also for
    // empty or bad bytes (which give every field its empty value); false only when reading raised.
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TCameraStatusData&, const TCameraStatusData&) = default;
};

// Status records in insertion order (no order of their own), each item its record's blob.
class TCameraStatusDataList : public TSerializableSimpleDataList<TCameraStatusData> {
public:
    QByteArray SerializeItem(const TCameraStatusData& value) override;
    bool DeserializeItem(TCameraStatusData& value, const QByteArray& data) override;
};

// Client: asks for one camera's record in a mode.
class TCommCommandGetCameraData : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetCameraData, TCommCommand)
    QString Camera;
    TCameraDataSerializationMode Mode = cdsFull;
};

// Server: one camera's record. Bytes "Data" (the record's blob in `Mode`), then Integer
// "RegistrationError". `Mode` itself does not travel: the receiver reads what the blob holds and
// takes defaults for the rest. Loading without "RegistrationError" fails and leaves `Data` as it
// was.
class TCommCommandCameraData : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandCameraData, TCommCommandRegistrationResult)
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
    TCameraData Data;
    TCameraDataSerializationMode Mode = cdsFull;
};

// Client: replaces camera records. Bytes "Cameras" (the list's blob, full records, compressed),
// then String "CustomAuditMsg".
class TCommCommandSetCameras : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetCameras, TCommCommand)
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
    TCameraDataList Cameras;
    QString CustomAuditMsg;
};

// Client: asks for the status of the cameras that pass the filters.
class TCommCommandGetCamerasStatus : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetCamerasStatus, TCommCommand)
    bool ShowDeactivated = false;
    QString GroupFilter;
    QString Filter;
};

// Server: totals and per-camera status. Ten Integer totals named as the fields, read strictly;
// Bytes "DiskRateInfo"; Bytes "Cameras" (the status list's blob, not compressed).
class TCommCommandCamerasStatus : public TCommCommand {
    KESTROVA_CLASS(TCommCommandCamerasStatus, TCommCommand)
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
    std::int32_t TotalActivated = 0;
    std::int32_t TotalDeactivated = 0;
    std::int32_t TotalWorking = 0;
    std::int32_t TotalConfiguredToRecord = 0;
    std::int32_t TotalWrittingToDisk = 0;
    std::int32_t TotalFPS = 0;
    std::int32_t TotalFPSRecording = 0;
    std::int32_t HighestRecordingBuffer = 0;
    std::int32_t ReceivedBPS = 0;
    std::int32_t RecordedBPS = 0;
    QByteArray DiskRateInfo;
    TCameraStatusDataList Cameras;
};

class TCommCommandGetCameraSnapshot : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetCameraSnapshot, TCommCommand)
    QString Camera;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

class TCommCommandCameraSnapshot : public TCommCommand {
    KESTROVA_CLASS(TCommCommandCameraSnapshot, TCommCommand)
    QString Camera;
    QByteArray JPEGSnapshot; // a JPEG file, carried as it came
};

class TCommCommandGetCameraPrivacyModeState : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetCameraPrivacyModeState, TCommCommand)
    QString Camera;
};

class TCommCommandCameraPrivacyModeState : public TCommCommand {
    KESTROVA_CLASS(TCommCommandCameraPrivacyModeState, TCommCommand)
    QString Camera;
    bool State = false;
};

class TCommCommandSetCameraPrivacyModeState : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetCameraPrivacyModeState, TCommCommand)
    QString Camera;
    bool State = false;
};

class TCommCommandSetCameraPreset : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetCameraPreset, TCommCommand)
    QString Camera;
    std::int32_t VCam = 0;
    TPreset Data;
};

class TCommCommandSetCameraPresetResponse : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetCameraPresetResponse, TCommCommand)
    bool OK = false;
    QString Camera;
    std::int32_t VCam = 0;
    std::int32_t Preset = 0;
};

class TCommCommandNotifyCameraPTZUsage : public TCommCommand {
    KESTROVA_CLASS(TCommCommandNotifyCameraPTZUsage, TCommCommand)
    QString Camera;
    bool InUse = false;
};

class TCommCommandGetCameraPTZUsage : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetCameraPTZUsage, TCommCommand)
    QString Camera;
};

class TCommCommandCameraPTZUsage : public TCommCommand {
    KESTROVA_CLASS(TCommCommandCameraPTZUsage, TCommCommand)
    QString Camera;
    std::int32_t InUseByID = 0;
    QString InUseBy;
};

class TCommCommandCameraPTZOutOfSchedule : public TCommCommand {
    KESTROVA_CLASS(TCommCommandCameraPTZOutOfSchedule, TCommCommand)
    QString Camera;
};

// The sixteen classes in registration order.
std::span<const TCommCommandClass> CameraCommandClasses();
// Registers them in that order; on the registration list from start-up.
void RegisterCameraCommands();
