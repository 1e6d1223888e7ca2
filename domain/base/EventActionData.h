// The actions that an event source may carry, each with the record of its settings, and the
// list form in which action arrays travel.
//
// Actions are data only: the player reads and writes them with the configuration records that
// embed them and never carries one out, so an export cannot make it send requests, mail or
// sound. Records that hold credentials (playback-link server, HTTP request) keep them only to
// write them back; nothing here logs or shows a field.
//
// Byte forms: each settings record is a parameter blob of its fields in the typed form of
// domain/base/TypedFields.h (Boolean, Integer ordinal, String, Bytes), under the field's name,
// except the e-mail record, which flattens its attachment settings (see there). Action arrays,
// preset arrays and output arrays share the counted list form: Integer "Count", then Bytes
// "Item1", "Item2" ... (numbered from 1) holding each element's blob.
//
// Contract: value types and free functions without shared state; nothing here raises. Readers
// take what a blob holds and leave the rest at its defaults; they report false only where said.
#pragma once

#include "foundation/params/Serialization.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

enum TEventActionType : uint8_t {
    eaNone,
    eaSendEmail,
    eaShowObjects,
    eaShowSnapshots,
    eaPlaySound,
    eaSendMessage,
    eaRequestAck,
    eaSendAudioClip,
    eaCallPreset,
    eaActivateOutput,
    eaObjectActivation,
    eaHTTPRequest,
    eaCreateBookmark,
    eaDownloadMedia,
    eaCreateTimer,
};
inline constexpr int kEventActionTypeCount = eaCreateTimer + 1;

// The key written into every stored action record ("SEND_EMAIL" ...); empty for `eaNone` and for
// ordinals past the last type.
QString EventActionTypeKey(TEventActionType type);
// The type whose key equals `text` exactly; `eaNone` when none does.
TEventActionType EventActionTypeFromKey(const QString& text);

enum TEventActionSendEmailSMSType : uint8_t { smDefault, smPersonalized };
KESTROVA_ENUM_NAMES(TEventActionSendEmailSMSType, smDefault, smPersonalized);
enum TEventActionPlaySoundRepeatType : uint8_t { srTime, srLoop };
KESTROVA_ENUM_NAMES(TEventActionPlaySoundRepeatType, srTime, srLoop);
enum TEventActionHTTPRequestMethod : uint8_t { rqHTTPGet, rqHTTPPost };
KESTROVA_ENUM_NAMES(TEventActionHTTPRequestMethod, rqHTTPGet, rqHTTPPost);

// The counted list form: "Count", then "Item1" ... holding `items` in order.
QByteArray SaveCountedItems(const QList<QByteArray>& items);
// The element blobs of a counted list. The count is capped by the parameters the blob holds, so
// a forged count makes nothing large. False when the bytes are no blob or an element is missing
// or not Bytes; `items` then holds the elements read before it.
bool LoadCountedItems(const QByteArray& data, QList<QByteArray>& items);

struct TEventActionSendEmailAttachCameraImageDataPlaybackLinkCustomServer {
    bool UseCustomServer = false;
    QString Address;
    int32_t Port = 8600;
    bool AutoLogin = false;
    QString Username;
    QString Password;

    void SetDefaults() { *this = {}; }
    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& data);
    friend bool
    operator==(const TEventActionSendEmailAttachCameraImageDataPlaybackLinkCustomServer&,
               const TEventActionSendEmailAttachCameraImageDataPlaybackLinkCustomServer&) = default;
};
KESTROVA_RECORD_FIELDS(TEventActionSendEmailAttachCameraImageDataPlaybackLinkCustomServer,
                       KFIELD(UseCustomServer), KFIELD(Address), KFIELD(Port), KFIELD(AutoLogin),
                       KFIELD(Username), KFIELD(Password));

struct TEventActionSendEmailAttachCameraImageDataPlaybackLink {
    bool AddPlaybackLink = true;
    TEventActionSendEmailAttachCameraImageDataPlaybackLinkCustomServer CustomServer;

    void SetDefaults() { *this = {}; }
    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TEventActionSendEmailAttachCameraImageDataPlaybackLink&,
                           const TEventActionSendEmailAttachCameraImageDataPlaybackLink&) = default;
};
KESTROVA_RECORD_FIELDS(TEventActionSendEmailAttachCameraImageDataPlaybackLink, KFIELD(AddPlaybackLink),
                       KFIELD(CustomServer));

// No blob of its own: the e-mail record writes these three fields flat.
struct TEventActionSendEmailAttachCameraImageData {
    bool AttachCameraImage = false;
    int32_t NumberOfImages = 1;
    QString Cameras;

    void SetDefaults() { *this = {}; }
    friend bool operator==(const TEventActionSendEmailAttachCameraImageData&,
                           const TEventActionSendEmailAttachCameraImageData&) = default;
};

// Byte form: String "EmailGroup", String "MessageText", Boolean "AttachCameraImage", Integer
// "AttachCameraImageQuantity" (`NumberOfImages`), String "AttachCameraImageCameras" (`Cameras`),
// Bytes "Playback" (the playback link's blob), Integer "SMSType".
struct TEventActionSendEmailData {
    QString EmailGroup;
    QString MessageText;
    TEventActionSendEmailAttachCameraImageData AttachCameraImage;
    TEventActionSendEmailAttachCameraImageDataPlaybackLink Playback;
    TEventActionSendEmailSMSType SMSType = smDefault;

    void SetDefaults() { *this = {}; }
    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TEventActionSendEmailData&, const TEventActionSendEmailData&) = default;
};

// Declares one settings record that travels in the typed form of its field list.
#define KESTROVA_ACTION_DATA_OPERATIONS(Record)                                                              \
    void SetDefaults() {                                                                                     \
        *this = {};                                                                                          \
    }                                                                                                        \
    QByteArray Serialize() const;                                                                            \
    bool Deserialize(const QByteArray& data);                                                                \
    friend bool operator==(const Record&, const Record&) = default

struct TEventActionShowObjectsData {
    QString Objects;
    KESTROVA_ACTION_DATA_OPERATIONS(TEventActionShowObjectsData);
};
KESTROVA_RECORD_FIELDS(TEventActionShowObjectsData, KFIELD(Objects));

struct TEventActionShowSnapshotsData {
    QString Objects;
    int32_t NumberOfImages = 1;
    KESTROVA_ACTION_DATA_OPERATIONS(TEventActionShowSnapshotsData);
};
KESTROVA_RECORD_FIELDS(TEventActionShowSnapshotsData, KFIELD(Objects), KFIELD(NumberOfImages));

struct TEventActionPlaySoundData {
    QString Filename = QStringLiteral("Alarm01.wav");
    TEventActionPlaySoundRepeatType RepeatType = srTime;
    int32_t PlayTime = 5;
    KESTROVA_ACTION_DATA_OPERATIONS(TEventActionPlaySoundData);
};
KESTROVA_RECORD_FIELDS(TEventActionPlaySoundData, KFIELD(Filename), KFIELD(RepeatType), KFIELD(PlayTime));

struct TEventActionSendMessageData {
    QString MessageText;
    KESTROVA_ACTION_DATA_OPERATIONS(TEventActionSendMessageData);
};
KESTROVA_RECORD_FIELDS(TEventActionSendMessageData, KFIELD(MessageText));

struct TEventActionRequestAcknowledgeData {
    bool Mandatory = false;
    KESTROVA_ACTION_DATA_OPERATIONS(TEventActionRequestAcknowledgeData);
};
KESTROVA_RECORD_FIELDS(TEventActionRequestAcknowledgeData, KFIELD(Mandatory));

struct TEventActionSendAudioClipData {
    QString AudioFile;
    QString Devices;
    bool Loop = false;
    int32_t LoopTimes = 1;
    KESTROVA_ACTION_DATA_OPERATIONS(TEventActionSendAudioClipData);
};
KESTROVA_RECORD_FIELDS(TEventActionSendAudioClipData, KFIELD(AudioFile), KFIELD(Devices), KFIELD(Loop),
                       KFIELD(LoopTimes));

struct TEventActionCallPresetRecord {
    QString Camera;
    int32_t Preset = 0;
    KESTROVA_ACTION_DATA_OPERATIONS(TEventActionCallPresetRecord);
};
KESTROVA_RECORD_FIELDS(TEventActionCallPresetRecord, KFIELD(Camera), KFIELD(Preset));
using TEventActionCallPresetRecordArray = QList<TEventActionCallPresetRecord>;

// `Presets` holds the counted list form of the preset array.
struct TEventActionCallPresetData {
    QByteArray Presets;
    KESTROVA_ACTION_DATA_OPERATIONS(TEventActionCallPresetData);
    void SetPresets(const TEventActionCallPresetRecordArray& presets);
    // False when `Presets` is no counted list or an element is missing; the array then holds the
    // elements read before it.
    bool GetPresets(TEventActionCallPresetRecordArray& presets) const;
};
KESTROVA_RECORD_FIELDS(TEventActionCallPresetData, KFIELD(Presets));

struct TEventActionActivateOutputRecord {
    QString DeviceName;
    // 0 for an output of a camera; other kinds belong to the I/O devices.
    int32_t DeviceType = 0;
    QString Output;
    KESTROVA_ACTION_DATA_OPERATIONS(TEventActionActivateOutputRecord);
};
KESTROVA_RECORD_FIELDS(TEventActionActivateOutputRecord, KFIELD(DeviceName), KFIELD(DeviceType),
                       KFIELD(Output));
using TEventActionActivateOutputRecordArray = QList<TEventActionActivateOutputRecord>;

struct TEventActionActivateOutputData {
    QByteArray Outputs;
    KESTROVA_ACTION_DATA_OPERATIONS(TEventActionActivateOutputData);
    void SetOutputs(const TEventActionActivateOutputRecordArray& outputs);
    bool GetOutputs(TEventActionActivateOutputRecordArray& outputs) const;
};
KESTROVA_RECORD_FIELDS(TEventActionActivateOutputData, KFIELD(Outputs));

struct TEventActionObjectActivationData {
    QString ActivateObjects;
    QString DeactivateObjects;
    KESTROVA_ACTION_DATA_OPERATIONS(TEventActionObjectActivationData);
};
KESTROVA_RECORD_FIELDS(TEventActionObjectActivationData, KFIELD(ActivateObjects), KFIELD(DeactivateObjects));

struct TEventActionHTTPRequestData {
    TEventActionHTTPRequestMethod HTTPMethod = rqHTTPGet;
    QString URL;
    QString Username;
    QString Password;
    QString Data;
    KESTROVA_ACTION_DATA_OPERATIONS(TEventActionHTTPRequestData);
};
KESTROVA_RECORD_FIELDS(TEventActionHTTPRequestData, KFIELD(HTTPMethod), KFIELD(URL), KFIELD(Username),
                       KFIELD(Password), KFIELD(Data));

struct TEventActionCreateBookmarkData {
    QString Cameras;
    int32_t StartTime = 0;
    QString Title;
    int32_t Color = 0;
    bool LockRecordings = false;
    bool LockExpiration = false;
    int32_t LockExpirationDays = 0;
    KESTROVA_ACTION_DATA_OPERATIONS(TEventActionCreateBookmarkData);
};
KESTROVA_RECORD_FIELDS(TEventActionCreateBookmarkData, KFIELD(Cameras), KFIELD(StartTime), KFIELD(Title),
                       KFIELD(Color), KFIELD(LockRecordings), KFIELD(LockExpiration),
                       KFIELD(LockExpirationDays));

struct TEventActionDownloadMediaData {
    int32_t Seconds = 0;
    QString Cameras;
    KESTROVA_ACTION_DATA_OPERATIONS(TEventActionDownloadMediaData);
};
KESTROVA_RECORD_FIELDS(TEventActionDownloadMediaData, KFIELD(Seconds), KFIELD(Cameras));

struct TEventActionCreateTimerData {
    QString Timers;
    KESTROVA_ACTION_DATA_OPERATIONS(TEventActionCreateTimerData);
};
KESTROVA_RECORD_FIELDS(TEventActionCreateTimerData, KFIELD(Timers));

#undef KESTROVA_ACTION_DATA_OPERATIONS

// One action of an event source: its type, its settings record's blob and the schedule blob
// that says when it applies. Byte form: String "ActionType" (the type's key), Bytes
// "ActionData", Bytes "Schedule".
struct TEventActionRecord {
    TEventActionType ActionType = eaNone;
    QByteArray ActionData;
    QByteArray Schedule;

    void Clear() { *this = {}; }
    QByteArray Serialize() const;
    // False when the bytes are no parameter blob; a key that names no type reads as `eaNone`.
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TEventActionRecord&, const TEventActionRecord&) = default;
};
using TEventActionRecordArray = QList<TEventActionRecord>;

// The key of the record's type ("SEND_EMAIL" ...); empty for `eaNone`.
QString EventActionTypeToText(const TEventActionRecord& record);
