// The rows that registration grids show: object descriptions with their extended columns, object
// states, and the two list answers that other command sets derive theirs from.
//
// Every record here travels in the field form of foundation/params/Serialization.h (one
// parameter per field, enumerations and Booleans by their value names, nested records as Bytes,
// Integer, Int64 and Double fields required on reading); the lists travel as "CO" and "REC0" ...
//
// The names of `TRegistrationExtendedColumnType` travel inside column records, so they are wire
// values and keep their historic spellings (`rcRecordingMediaPofile`,
// `rcUserPolicyLimitSimultaneosCameraView`, `rcWrittingToDisk`).
//
// Contract: records are plain values; lists and commands belong to the thread that uses them and
// own what they hold. Nothing here raises; loads report false.
#pragma once

#include "foundation/params/CommCommand.h"
#include "foundation/params/SerializableLists.h"
#include "foundation/params/Serialization.h"
#include "foundation/util/DUID.h"

#include <cstdint>
#include <functional>

enum TRegistrationExtendedColumnValueType : uint8_t { evString, evInteger, evFloat };
KESTROVA_ENUM_NAMES(TRegistrationExtendedColumnValueType, evString, evInteger, evFloat);

// clang-format off
// Listed once for both the enumeration and its name table.
#define KESTROVA_REGISTRATION_COLUMN_TYPES \
    rcNone, rcDUID, rcName, rcDescription, rcModel, rcFirmware, rcChannel, rcAddress, rcPort, rcHTTPPort, \
    rcTimeout, rcGroup, rcTransport, rcVisualizationTimeout, rcUsername, rcShortcut, rcLatitude, rcLongitude, \
    rcRecordingPath, rcActivated, rcRecordingMediaPofile, rcLiveViewMediaProfile, rcMobileMediaProfile, \
    rcRecordingType, rcRecordingDays, rcRecordingPreBuffer, rcRecordingPostBuffer, rcRecordingSnapshotBuffer, \
    rcEdgeRecordingOnFailure, rcRecordingMetadataActive, rcRecordingMetadataMetadataType, \
    rcRecordingMetadataSourceObject, rcArchivingActive, rcArchivingPath, rcArchivingDays, \
    rcEventCommunicationFailure, rcEventCommunicationRestored, rcEventRecordingError, rcEventRecordingRestored, \
    rcEventMotionDetection, rcEventAudioHigh, rcEventAudioLow, rcPrivacyMask, rcMotionDetectionType, \
    rcMotionUseIFrameOnly, rcMotionCustomMediaProfile, rcMotionAutoDisableOnPTZ, rcMotionDetectionEndInterval, \
    rcRelay, rcAlarmInputCount, rcAlarmOutputCount, rcContactName, rcPhone, rcCompanyName, rcEmail, rcStartDate, \
    rcSchedule, rcType, rcUserBlockOnInvalidAuthentication, rcUserBlocked, rcUserCanChangePassword, rcExpiration, \
    rcUserAuthenticationMethod, rcUserOTPAuthentication, rcUserInactivityLogout, rcUserForceLanguage, \
    rcUserPolicyPTZPriority, rcUserPolicyLimitSimultaneosCameraView, rcUserPolicyRestrictMediaPlayback, \
    rcUserPolicyForceEncryptedExporting, rcUserPolicyUserAccessLimit, rcUserPolicyIgnoreGroupPolicy, rcCamera, \
    rcProcessing, rcMediaProfile, rcProcessNetwork, rcUseSSL, rcEngine, rcAnalyticsActivationType, rcOwner, \
    rcRemarks, rcLPRSensorType, rcLPRImageResize, rcLPRImageCrop, rcLPRCharMask, rcLPRCharMaskDiscard, \
    rcLPRCharMin, rcLPRCharMax, rcLPRTriggerNotRecognizedLicensePlates, rcLPRTriggerRepeatedLicensePlates, rcURL, \
    rcRadius, rcStatus, rcFPS, rcWorking, rcActiveTime, rcInactiveTime, rcLostFrames, rcServerAddress, \
    rcServerLostFrames, rcServerIgnoredFrames, rcServerProcessedFrames, rcServerErrorFrames, rcRecording, \
    rcRecordedVideoFrames, rcRecordedAudioFrames, rcRecordedBytes, rcConfiguredToRecord, rcWrittingToDisk, \
    rcDeviceEventStatus, rcEdgeRecordingEngineStatus, rcEdgeRecordingMergerStatus, rcRecordingDaysEstimated, \
    rcRecordingLimit, rcUsedDiskSpace, rcRecordingBuffer, rcBitrate, rcRecordingBitrate, rcMemo, rcEventActions, \
    rcOperationalMapIcon, rcMetadataOffset
enum TRegistrationExtendedColumnType : uint8_t { KESTROVA_REGISTRATION_COLUMN_TYPES };
KESTROVA_ENUM_NAMES(TRegistrationExtendedColumnType, KESTROVA_REGISTRATION_COLUMN_TYPES);
#undef KESTROVA_REGISTRATION_COLUMN_TYPES
// clang-format on

// A column value; a numeric value always keeps its text too.
struct TRegistrationExtendedColumnValue {
    TRegistrationExtendedColumnValueType ValueType = evString;
    QString Str;
    int64_t Int64 = 0;
    double Float = 0;

    void Clear() { *this = {}; }
    void SetStr(const QString& value);
    void SetInt64(const QString& text, int64_t numeric);
    void SetFloat(const QString& text, double numeric);
    friend bool operator==(const TRegistrationExtendedColumnValue&,
                           const TRegistrationExtendedColumnValue&) = default;
};
KESTROVA_RECORD_FIELDS(TRegistrationExtendedColumnValue, KFIELD(ValueType), KFIELD(Str), KFIELD(Int64),
                       KFIELD(Float));

// One cell of a registration grid.
struct TRegistrationExtendedColumn {
    TRegistrationExtendedColumnType ColumnType = rcNone;
    TRegistrationExtendedColumnValue Value;
    bool AutoShow = false;
    bool CanBeHidden = false;
    int32_t Width = 0;

    friend bool operator==(const TRegistrationExtendedColumn&, const TRegistrationExtendedColumn&) = default;
};
KESTROVA_RECORD_FIELDS(TRegistrationExtendedColumn, KFIELD(ColumnType), KFIELD(Value), KFIELD(AutoShow),
                       KFIELD(CanBeHidden), KFIELD(Width));

class TRegistrationExtendedColumns : public TSerializableSimpleDataList<TRegistrationExtendedColumn> {};

// For object kinds that compute a column's value themselves; nothing in the player calls one.
using TRegistrationExtededColumnsGetCustomValueMethod =
    std::function<bool(TRegistrationExtendedColumnType column, TRegistrationExtendedColumnValue& value)>;

// One row of an object list: identity and the row's serialised extended columns.
struct TSerializableObjectDescriptionListRecord {
    TDUID DUID;
    QString Name;
    QString Description;
    QByteArray ExtendedColumns;

    static TSerializableObjectDescriptionListRecord SetData(const TDUID& duid, const QString& name,
                                                            const QString& description,
                                                            const QByteArray& extendedColumns) {
        return {duid, name, description, extendedColumns};
    }
    friend bool operator==(const TSerializableObjectDescriptionListRecord&,
                           const TSerializableObjectDescriptionListRecord&) = default;
};
KESTROVA_RECORD_FIELDS(TSerializableObjectDescriptionListRecord, KFIELD(DUID), KFIELD(Name),
                       KFIELD(Description), KFIELD(ExtendedColumns));

// One row of an object-status list.
struct TSerializableObjectStatusListRecord {
    QString Name;
    QString Description;
    QString Address;
    QString Status;

    void Clear() { *this = {}; }
    static TSerializableObjectStatusListRecord SetData(const QString& name, const QString& description,
                                                       const QString& address, const QString& status) {
        return {name, description, address, status};
    }
    // The row as registration-grid cells: one text column per field, in field order (`rcName`,
    // `rcDescription`, `rcAddress`, `rcStatus`), each shown without being asked for. The list is
    // emptied first; the second form gives the list's blob.
    void GetExtendedColumns(TRegistrationExtendedColumns& columns) const;
    QByteArray GetExtendedColumns() const;
    friend bool operator==(const TSerializableObjectStatusListRecord&,
                           const TSerializableObjectStatusListRecord&) = default;
};
KESTROVA_RECORD_FIELDS(TSerializableObjectStatusListRecord, KFIELD(Name), KFIELD(Description),
                       KFIELD(Address), KFIELD(Status));

class TSerializableObjectDescriptionList
    : public TSerializableSimpleDataList<TSerializableObjectDescriptionListRecord> {};
class TSerializableObjectStatusList
    : public TSerializableSimpleDataList<TSerializableObjectStatusListRecord> {};

// The shared list answers: Bytes "List", the list's blob, not compressed. A missing "List" loads
// as an empty list; otherwise the load reports the list's own result. The command owns its list.
class TCommCommandObjectDescriptionList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandObjectDescriptionList, TCommCommand)
    TSerializableObjectDescriptionList List;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandObjectStatusList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandObjectStatusList, TCommCommand)
    TSerializableObjectStatusList List;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};
