// TCameraData: the configuration record of one camera (identity and connection, motion detection,
// audio, image adjustments, lens, streaming, recording, rights, PTZ, I/O, events, privacy, object
// links and the map icon), its list, and the process-wide default bookmark texts.
//
// Stored form: one typed parameter per field, named by the path of segments from the top of the
// record to the field ("GeneralConnectionAddress", "ImageFiltersCropData"; with dotted names on,
// "General.Connection.Address"). Each sub-record's table (CameraData*.cpp) gives its keys, the
// modes that write each field and the defaults; CameraDataFields.h says how the tables are read.
//
// Modes. cdsFull writes everything. cdsView leaves out what a viewing client must not receive
// (the connection's address, credentials and time-out, the directory, the recording branches, the
// rights, the I/O, the events but the manual-event names, the mask's users) and what it does not
// need. cdsFilters writes only the image adjustments, for the filters engine.
//
// Contract:
//  1. Plain value records: copying copies texts and byte arrays; no thread affinity, no lock. A
//     default-constructed record holds its defaults.
//  2. `ReadParams` never fails; see CameraDataFields.h for what a missing or unusable value gives.
//  3. `TCameraData::Deserialize` answers false, leaving the record as it was, for bytes that are
//     no parameter blob: a damaged record must never turn into a default camera that has lost its
//     privacy mask. Empty bytes are an empty set and give the defaults.
//  4. Texts that the defaults follow: the profile names of media/frames/Types.h and the two
//     bookmark descriptions below change with the language on the main thread; the default media
//     profile list is built once (MediaProfiles.h).
//  5. Passwords (`General.Connection.Password`, `Streaming.Visualization.Password`) are carried
//     exactly as their producer stored them; nothing here logs or shows them.
#pragma once

#include "domain/base/EventActions.h"
#include "domain/base/VirtualIOData.h"
#include "foundation/params/SerializableLists.h"
#include "media/camera/CameraDataFields.h"
#include "media/frames/Types.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

KESTROVA_ENUM_NAMES(TTransportType, ttAuto, ttTCP, ttUDP);
KESTROVA_ENUM_NAMES(TTipoDeteccaoMovimento, tdmNone, tdmIncluir, tdmExcluir, tdmEsconde);

enum TCameraLensType { ltNormal, ltPanomorph, ltFisheye };
KESTROVA_ENUM_NAMES(TCameraLensType, ltNormal, ltPanomorph, ltFisheye);
enum TCameraPrivacyMaskType { pmOpaque, pmBlurred };
KESTROVA_ENUM_NAMES(TCameraPrivacyMaskType, pmOpaque, pmBlurred);
enum TCameraPrivacyModeLogic { cpBlock, cpAllow };
KESTROVA_ENUM_NAMES(TCameraPrivacyModeLogic, cpBlock, cpAllow);
enum TMotionDetectionType { mdSoftware, mdExternal, mdDevice };
KESTROVA_ENUM_NAMES(TMotionDetectionType, mdSoftware, mdExternal, mdDevice);
enum TRecordingType { rtUnknown, rtScheduled, rtContinuous, rtMotion };
KESTROVA_ENUM_NAMES(TRecordingType, rtUnknown, rtScheduled, rtContinuous, rtMotion);
enum TCameraMetadataType { cmNone, cmAnalytics, cmMotionOrEvent };
KESTROVA_ENUM_NAMES(TCameraMetadataType, cmNone, cmAnalytics, cmMotionOrEvent);
enum TPTZType { ptzUnknown, ptzInternal, ptzAnalog };
KESTROVA_ENUM_NAMES(TPTZType, ptzUnknown, ptzInternal, ptzAnalog);

// ---- General ------------------------------------------------------------------------------------

struct TCameraDataGeneralConnection {
    KESTROVA_CAMERA_RECORD(TCameraDataGeneralConnection)
    QString Address;
    int32_t Port{};
    QString Username;
    QString Password;
    bool UseSSL{};
    int32_t Timeout{}; // milliseconds
    TTransportType Transport{};
};

struct TCameraDataGeneral {
    KESTROVA_CAMERA_RECORD(TCameraDataGeneral)
    TDUID DUID;
    QString Name;
    QString Description;
    QString Model;
    QString Firmware;
    int32_t Channel{};
    TCameraDataGeneralConnection Connection;
    QString Shortcut;
    TLatLngValue Latitude;
    TLatLngValue Longitude;
    QString Memo;
    QString Directory;
    bool Activate{};
    TDUID Group;
};

// ---- Motion detection ---------------------------------------------------------------------------

struct TCameraDataMotionDetectionProfileData {
    KESTROVA_CAMERA_RECORD(TCameraDataMotionDetectionProfileData)
    bool UseProfile{};
    QString Profile; // a media-profile name
};

struct TCameraDataMotionDetectionSensorData {
    KESTROVA_CAMERA_RECORD(TCameraDataMotionDetectionSensorData)
    QString Area;
    TTipoDeteccaoMovimento DetectionType{};
    int32_t Sensitivity{};
};

struct TCameraDataMotionDetectionAutoDisablePTZData {
    KESTROVA_CAMERA_RECORD(TCameraDataMotionDetectionAutoDisablePTZData)
    bool DisableOnPTZOperation{};
    bool DisableOnPTZPreset{};
    int32_t HoldoffTime{};
};

struct TCameraDataMotionDetectionAutoDisableData {
    KESTROVA_CAMERA_RECORD(TCameraDataMotionDetectionAutoDisableData)
    TCameraDataMotionDetectionAutoDisablePTZData PTZ;
};

struct TCameraDataMotionDetection {
    KESTROVA_CAMERA_RECORD(TCameraDataMotionDetection)
    TMotionDetectionType DetectionType{};
    bool UseIFrameOnly{};
    TCameraDataMotionDetectionProfileData Profile;
    TCameraDataMotionDetectionSensorData Sensor;
    TCameraDataMotionDetectionAutoDisableData AutoDisable;
    int32_t EndInterval{};
};

// ---- Audio --------------------------------------------------------------------------------------

struct TCameraDataAudioInput {
    KESTROVA_CAMERA_RECORD(TCameraDataAudioInput)
    bool Activate{};
};

struct TCameraDataAudioOutput {
    KESTROVA_CAMERA_RECORD(TCameraDataAudioOutput)
    bool Activate{};
};

struct TCameraDataAudio {
    KESTROVA_CAMERA_RECORD(TCameraDataAudio)
    TCameraDataAudioInput Input;
    TCameraDataAudioOutput Output;
};

// ---- Image --------------------------------------------------------------------------------------

// Offsets and changes the filters engine applies to every decoded frame; 0 changes nothing, and
// a saturation of 255 keeps the colours (0 is grey).
struct TCameraDataImageAttributes {
    KESTROVA_CAMERA_RECORD(TCameraDataImageAttributes)
    int32_t Red{};
    int32_t Green{};
    int32_t Blue{};
    int32_t Contrast{};
    int32_t Brightness{};
    int32_t Saturation{};
};

struct TCameraDataImageFiltersCrop {
    KESTROVA_CAMERA_RECORD(TCameraDataImageFiltersCrop)
    bool Activate{};
    bool BilinearStretch{}; // smooth stretch after the crop
    QByteArray Data;        // the crop area in its stored form (foundation/graphics/CropArea.h)
};

struct TCameraDataImageFilters {
    KESTROVA_CAMERA_RECORD(TCameraDataImageFilters)
    bool Flip{}; // mirror left to right
    bool Flop{}; // upside down
    bool Grayscale{};
    bool Invert{}; // negative image
    bool Sharpen{};
    int32_t SharpenFactor{}; // sharpen distance
    bool Deinterlacing{};    // line blend
    TCameraDataImageFiltersCrop Crop;
};

struct TCameraDataImage {
    KESTROVA_CAMERA_RECORD(TCameraDataImage)
    TCameraDataImageAttributes Attributes;
    TCameraDataImageFilters Filters;
};

// ---- Lens ---------------------------------------------------------------------------------------

struct TCameraDataLens {
    KESTROVA_CAMERA_RECORD(TCameraDataLens)
    TCameraLensType LensType{};
    QByteArray LensData; // the dewarp configuration, carried without looking inside
};

// ---- Streaming ----------------------------------------------------------------------------------

struct TCameraDataStreamingRecordingProfileChangeOnEvent {
    KESTROVA_CAMERA_RECORD(TCameraDataStreamingRecordingProfileChangeOnEvent)
    bool Active{};
    QString StartEvents;
    QString EndEvents;
};

struct TCameraDataStreamingRecordingProfileChangeBookmark {
    KESTROVA_CAMERA_RECORD(TCameraDataStreamingRecordingProfileChangeBookmark)
    bool Activate{};
    int32_t Color{}; // 0x00BBGGRR
    QString Description;
};

struct TCameraDataStreamingRecordingProfileChange {
    KESTROVA_CAMERA_RECORD(TCameraDataStreamingRecordingProfileChange)
    bool ChangeOnMotion{};
    TCameraDataStreamingRecordingProfileChangeOnEvent ChangeOnEvent;
    QString MediaProfile;
    TCameraDataStreamingRecordingProfileChangeBookmark Bookmark;
};

struct TCameraDataStreamingRecordingSnapshotBuffer {
    KESTROVA_CAMERA_RECORD(TCameraDataStreamingRecordingSnapshotBuffer)
    bool Activate{};
    int32_t Size{};
};

struct TCameraDataStreamingRecording {
    KESTROVA_CAMERA_RECORD(TCameraDataStreamingRecording)
    QString MediaProfile;
    TCameraDataStreamingRecordingProfileChange ProfileChange;
    TCameraDataStreamingRecordingSnapshotBuffer SnapshotBuffer;
};

struct TCameraDataStreamingVisualizationSelection {
    KESTROVA_CAMERA_RECORD(TCameraDataStreamingVisualizationSelection)
    bool Active{};
    QString ChangeMediaProfile;
};

struct TCameraDataStreamingVisualization {
    KESTROVA_CAMERA_RECORD(TCameraDataStreamingVisualization)
    QString InternalAddress;
    int32_t InternalPort{};
    QString ExternalAddress;
    int32_t ExternalPort{};
    QString Username;
    QString Password;
    int32_t Timeout{};
    QString MediaProfile;
    QString MobileMediaProfile;
    TCameraDataStreamingVisualizationSelection CameraSelection;
    bool Relay{};
};

struct TCameraDataStreaming {
    KESTROVA_CAMERA_RECORD(TCameraDataStreaming)
    QString MediaProfiles; // the camera's profiles as a packed list (MediaProfiles.h)
    TCameraDataStreamingRecording Recording;
    TCameraDataStreamingVisualization Visualization;
};

// ---- Recording ----------------------------------------------------------------------------------

struct TCameraDataRecordingConfigurationScheduling {
    KESTROVA_CAMERA_RECORD(TCameraDataRecordingConfigurationScheduling)
    QByteArray Schedule;
    QString InitialEvents;
    QString FinalEvents;
};

struct TCameraDataRecordingConfiguration {
    KESTROVA_CAMERA_RECORD(TCameraDataRecordingConfiguration)
    TRecordingType RecordingType{};
    int32_t RecordingDays{};
    bool KeepConnectionOpen{};
    int32_t BufferPre{};
    int32_t BufferPos{};
    TCameraDataRecordingConfigurationScheduling Scheduling;
};

struct TCameraDataRecordingEdgeSelfHealing {
    KESTROVA_CAMERA_RECORD(TCameraDataRecordingEdgeSelfHealing)
    bool Activate{};
};

struct TCameraDataRecordingEdgeBookmark {
    KESTROVA_CAMERA_RECORD(TCameraDataRecordingEdgeBookmark)
    bool Activate{};
    int32_t Color{}; // 0x00BBGGRR
    QString Description;
};

struct TCameraDataRecordingEdge {
    KESTROVA_CAMERA_RECORD(TCameraDataRecordingEdge)
    bool Activate{};
    TCameraDataRecordingEdgeSelfHealing SelfHealing;
    TCameraDataRecordingEdgeBookmark Bookmark;
};

struct TCameraDataRecordingArchiving {
    KESTROVA_CAMERA_RECORD(TCameraDataRecordingArchiving)
    bool Activate{};
    QString Directory;
    bool WipeRecordings{};
    int32_t WipeRecordingsDays{};
    int32_t SyncDays{};
    QByteArray OperationSchedule;
    bool ArchivingErrorAlert{};
    bool ArchivingCompleteAlert{};
    QString AlertGroup;
};

struct TCameraDataRecordingMetadata {
    KESTROVA_CAMERA_RECORD(TCameraDataRecordingMetadata)
    bool Activate{};
    TCameraMetadataType MetadataType{};
    QString SourceObject;
};

struct TCameraDataRecording {
    KESTROVA_CAMERA_RECORD(TCameraDataRecording)
    TCameraDataRecordingConfiguration Config;
    TCameraDataRecordingEdge Edge;
    TCameraDataRecordingArchiving Archiving;
    TCameraDataRecordingMetadata Metadata;
};

// ---- Rights -------------------------------------------------------------------------------------

// Its fields are written in every mode: the parent sub-records decide when rights travel.
struct TCameraDataRightsData {
    KESTROVA_CAMERA_RECORD(TCameraDataRightsData)
    QString Users;
    QString UserGroups;
};

struct TCameraDataRightsAudio {
    KESTROVA_CAMERA_RECORD(TCameraDataRightsAudio)
    TCameraDataRightsData Listen;
    TCameraDataRightsData Speak;
};

struct TCameraDataRights {
    KESTROVA_CAMERA_RECORD(TCameraDataRights)
    TCameraDataRightsData Playback;
    TCameraDataRightsData LiveView;
    TCameraDataRightsData PTZ;
    TCameraDataRightsAudio Audio;
};

// ---- PTZ ----------------------------------------------------------------------------------------

struct TCameraDataPTZOperationSchedule {
    KESTROVA_CAMERA_RECORD(TCameraDataPTZOperationSchedule)
    QByteArray Schedule;
    QString ExcludedUserGroups;
    QString ExcludedUsers;
};

struct TCameraDataPTZUsageData {
    KESTROVA_CAMERA_RECORD(TCameraDataPTZUsageData)
    int32_t UsageTime{};
    bool KeepLastUser{};
};

struct TCameraDataPTZLockData {
    KESTROVA_CAMERA_RECORD(TCameraDataPTZLockData)
    bool UnlockTimer{};
    int32_t UnlockTime{};
    bool UnlockOnDeselect{};
};

struct TCameraDataPTZPatrolData {
    KESTROVA_CAMERA_RECORD(TCameraDataPTZPatrolData)
    bool Active{};
    bool ResumeAfterTime{};
    int32_t ResumeAfterTimeInt{};
    bool ResumeOnExit{};
    bool AllowStop{};
    QByteArray Schedule;
    QByteArray Schemes;
};

struct TCameraDataPTZAuxiliaryData {
    KESTROVA_CAMERA_RECORD(TCameraDataPTZAuxiliaryData)
    QByteArray List;
};

// The scales keep their values when a read finds no scale: only SetDefaults gives 1 and 80.
struct TCameraDataPTZJoystickAdjust {
    KESTROVA_CAMERA_RECORD(TCameraDataPTZJoystickAdjust)
    int32_t Delay{};
    TScale PanScale;
    TScale TiltScale;
    TScale ZoomScale;
    TScale FocusScale;
    TScale IrisScale;
};

struct TCameraDataPTZ {
    KESTROVA_CAMERA_RECORD(TCameraDataPTZ)
    bool Activate{};
    TPTZType PTZType{};
    QString Driver;
    int32_t ID485{};
    int32_t COMPort{};
    QString Presets;
    int32_t Home{};
    TCameraDataPTZOperationSchedule OperationSchedule;
    TCameraDataPTZUsageData Usage;
    TCameraDataPTZLockData Lock;
    TCameraDataPTZPatrolData Patrol;
    TCameraDataPTZAuxiliaryData Auxiliary;
    TCameraDataPTZJoystickAdjust Joystick;
};

// ---- I/O ----------------------------------------------------------------------------------------

struct TCameraDataIOInput {
    KESTROVA_CAMERA_RECORD(TCameraDataIOInput)
    QString InputEvents;
    int32_t PoolingInterval{}; // stored under this spelling
    int32_t Timeout{};
    QByteArray Scheduling;
};

struct TCameraDataIOOutput {
    KESTROVA_CAMERA_RECORD(TCameraDataIOOutput)
    QString Scripts;
};

struct TCameraDataIO {
    KESTROVA_CAMERA_RECORD(TCameraDataIO)
    TCameraDataIOInput Input;
    TCameraDataIOOutput Output;
    TVirtualIOData VPorts;
};

// ---- Events -------------------------------------------------------------------------------------

struct TCameraDataEventsCommunicationFailure {
    KESTROVA_CAMERA_RECORD(TCameraDataEventsCommunicationFailure)
    bool Activate{};
    int32_t FailureTime{};
    bool Retrigger{};
    TEventActions EventActions;
};

struct TCameraDataEventsCommunicationRestore {
    KESTROVA_CAMERA_RECORD(TCameraDataEventsCommunicationRestore)
    bool Activate{};
    bool TriggerOnFailureOnly{};
    TEventActions EventActions;
};

struct TCameraDataEventsCommunication {
    KESTROVA_CAMERA_RECORD(TCameraDataEventsCommunication)
    TCameraDataEventsCommunicationFailure Failure;
    TCameraDataEventsCommunicationRestore Restored;
};

struct TCameraDataEventsRecordingError {
    KESTROVA_CAMERA_RECORD(TCameraDataEventsRecordingError)
    bool Activate{};
    int32_t RearmTime{};
    TEventActions EventActions;
};

struct TCameraDataEventsRecordingRestored {
    KESTROVA_CAMERA_RECORD(TCameraDataEventsRecordingRestored)
    bool Activate{};
    TEventActions EventActions;
};

struct TCameraDataEventsRecording {
    KESTROVA_CAMERA_RECORD(TCameraDataEventsRecording)
    TCameraDataEventsRecordingError Failure;
    TCameraDataEventsRecordingRestored Restored;
};

struct TCameraDataEventsMotionDetection {
    KESTROVA_CAMERA_RECORD(TCameraDataEventsMotionDetection)
    bool Activate{};
    int32_t RearmTime{};
    int32_t RearmTimeEmail{};
    TEventActions EventActions;
    QByteArray Scheduling;
};

struct TCameraDataEventsAudioDetectionData {
    KESTROVA_CAMERA_RECORD(TCameraDataEventsAudioDetectionData)
    bool Activate{};
    int32_t Threshold{};
    double DetectionTime{};
    QByteArray Scheduling;
    TEventActions EventActions;
};

struct TCameraDataEventsAudioDetection {
    KESTROVA_CAMERA_RECORD(TCameraDataEventsAudioDetection)
    TCameraDataEventsAudioDetectionData High;
    TCameraDataEventsAudioDetectionData Low;
};

struct TCameraDataEventsDeviceEvents {
    KESTROVA_CAMERA_RECORD(TCameraDataEventsDeviceEvents)
    bool Activate{};
    QByteArray Events;
};

struct TCameraDataEvents {
    KESTROVA_CAMERA_RECORD(TCameraDataEvents)
    TCameraDataEventsCommunication Communication;
    TCameraDataEventsRecording Recording;
    TCameraDataEventsMotionDetection MotionDetection;
    TCameraDataEventsAudioDetection AudioDetection;
    TCameraDataEventsDeviceEvents DeviceEvents;
    QString ManualEvents; // the manual-event text (domain/base/ManualEvents.h)

    // The manual events reduced to their names and descriptions, the form cdsView writes: "CO:" and
    // the count, then per event "EV" + its position from 1 + ":" + the packed list of "NO:" + name
    // and "DE:" + description. A live-view client learns which manual events exist, not their
    // actions. When the text cannot give every event it counts, the missing ones are listed with
    // empty texts.
    QString MakeLiveViewManualEvents() const;
};

// ---- Privacy, object links, maps -----------------------------------------------------------------

struct TCameraDataPrivacyMask {
    KESTROVA_CAMERA_RECORD(TCameraDataPrivacyMask)
    QString Mask; // the area text of TImageAreasSelection (ImageAreasSelection.h)
    TCameraPrivacyMaskType MaskType{};
    int32_t BlurFactor{};
    QString Users;
    QString UserGroups;

    // True when the mask text holds at least one area.
    bool HasMask() const;
};

struct TCameraDataPrivacyMode {
    KESTROVA_CAMERA_RECORD(TCameraDataPrivacyMode)
    TCameraPrivacyModeLogic Logic{};
    bool AutoDeactivate{};
    int32_t AutoDeactivateTime{};
    bool AutoOperationOnPTZUsage{};
    bool AutoOperationOnPTZPatrol{};
    QString UserGroups;
    QString Users;
};

struct TCameraDataPrivacy {
    KESTROVA_CAMERA_RECORD(TCameraDataPrivacy)
    TCameraDataPrivacyMask PrivacyMask;
    TCameraDataPrivacyMode PrivacyMode;
};

struct TCameraDataObjectLinks {
    KESTROVA_CAMERA_RECORD(TCameraDataObjectLinks)
    QByteArray ObjectLinks; // as the object-links overlay stores them
};

// The icon of the camera on operational maps: a bare file name. A stored name that is not one
// (it holds "/", "\" or "..") reads as the default icon, so no map can be led outside its icon
// folder.
struct TCameraDataOperationalMaps {
    KESTROVA_CAMERA_RECORD(TCameraDataOperationalMaps)
    QString IconFilename;
};

// True for a non-empty name without "/", "\" or "..".
bool IsBareFileName(const QString& name);

// ---- The whole record ---------------------------------------------------------------------------

struct TCameraData {
    KESTROVA_CAMERA_RECORD(TCameraData)
    TCameraDataGeneral General;
    TCameraDataMotionDetection MotionDetection;
    TCameraDataAudio Audio;
    TCameraDataImage Image;
    TCameraDataLens Lens;
    TCameraDataStreaming Streaming;
    TCameraDataRecording Recording;
    TCameraDataRights Rights;
    TCameraDataPTZ PTZ;
    TCameraDataIO IO;
    TCameraDataEvents Events;
    TCameraDataPrivacy Privacy;
    TCameraDataObjectLinks ObjectLinks;
    TCameraDataOperationalMaps OperationalMaps;

    // The record's parameter blob in that mode.
    QByteArray Serialize(TCameraDataSerializationMode mode) const;
    // Reads every field from a blob, whatever mode wrote it; absent names take their defaults.
    // False, with the record unchanged, when the bytes are not empty and form no blob.
    bool Deserialize(const QByteArray& data);
};

// Camera records ordered by name (without regard to case, by the user's locale); a list always
// carries full records.
class TCameraDataList : public TSerializableSimpleDataList<TCameraData> {
public:
    int Compare(const TCameraData& a, const TCameraData& b) const override;
    QByteArray SerializeItem(const TCameraData& value) override;
    bool DeserializeItem(TCameraData& value, const QByteArray& data) override;
};

// The default descriptions of the profile-change and edge-recording bookmarks ("IDS_201001" and
// "IDS_201000"), following the language; empty before a language is chosen and after the library
// stops.
QString DefaultProfileChangeBookmarkDescription();
QString DefaultEdgeBookmarkDescription();
