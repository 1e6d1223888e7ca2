// The tables of the motion detection, audio, streaming and recording branches of the camera record.
#include "media/camera/CameraData.h"
#include "media/camera/MediaProfiles.h"

namespace {

// The defaults that follow the language.
QString RecordingProfileName() {
    // Asked at each read, each SetDefaults and each construction, not when the table is built: the
    // tables are static and made once, so a name stored in them would stay in the language of the
    // first use. WithCurrentDefault takes a plain function pointer that returns QString, hence
    // this small wrapper. Motion detection's Profile and the recording branch's MediaProfile share
    // it; the QString() in their table lines is not read, because DefaultValue prefers
    // CurrentDefault whenever one is set.
    return DefaultRecordingProfileName;
}

// Stands in for MediaProfile and MobileMediaProfile of the visualization record when a set lacks
// the name or holds it as another type. The two are looked up apart: a set that holds the first
// and not the second gives the stored text for MediaProfile and this name for MobileMediaProfile,
// and neither is copied from the other. A text that is stored is taken as it is, since neither
// table line has an Accepting check.
QString ViewingProfileName() {
    // Returned by value, so a record already filled keeps the name it was given if the language
    // changes later; the next read that finds no stored name, or the next SetDefaults, asks again.
    // ReadEntry fetches the default before it looks for the parameter, so this runs for both
    // viewing fields at each read, even when both names are stored, and should stay cheap.
    return DefaultViewingProfileName;
}

// By the layout in the note, 255 is 0x000000FF: blue 00, green 00, red FF. Writing red in the web
// order, 0xFF0000, would fill the blue byte instead. It is the default Color of both bookmark
// records, the profile change's and the edge's, and a stored colour replaces it. MakeField takes
// the field's type from the member and not from this constant. The benchmark keeps a constant of
// the same value for its hand-written reader, so a change here has to be made there too.
constexpr int32_t kRed = 255; // 0x00BBGGRR

} // namespace

// clang-format off
// ---- Motion detection ---------------------------------------------------------------------------

KESTROVA_CAMERA_FIELDS(TCameraDataMotionDetectionProfileData,
    CAMERA_FIELD(UseProfile, wmFull, false),
    CAMERA_FIELD(Profile, wmFull, QString()).WithCurrentDefault(&RecordingProfileName))

KESTROVA_CAMERA_FIELDS(TCameraDataMotionDetectionSensorData,
    CAMERA_FIELD(Area, wmFull, QString()),
    CAMERA_FIELD(DetectionType, wmFull, tdmIncluir),
    CAMERA_FIELD(Sensitivity, wmFull, 80))

KESTROVA_CAMERA_FIELDS(TCameraDataMotionDetectionAutoDisablePTZData,
    CAMERA_FIELD(DisableOnPTZOperation, wmFull, false),
    CAMERA_FIELD(DisableOnPTZPreset, wmFull, false),
    CAMERA_FIELD(HoldoffTime, wmFull, 3))

KESTROVA_CAMERA_FIELDS(TCameraDataMotionDetectionAutoDisableData,
    CAMERA_SEGMENT(PTZ, wmFull))

KESTROVA_CAMERA_FIELDS(TCameraDataMotionDetection,
    CAMERA_FIELD(DetectionType, wmFull, mdSoftware),
    CAMERA_FIELD(UseIFrameOnly, wmFull, false),
    CAMERA_FIELD(EndInterval, wmFull, 1500),
    CAMERA_SEGMENT(Profile, wmFull),
    CAMERA_SEGMENT(Sensor, wmFull),
    CAMERA_SEGMENT(AutoDisable, wmFull))

// ---- Audio --------------------------------------------------------------------------------------

KESTROVA_CAMERA_FIELDS(TCameraDataAudioInput,
    CAMERA_FIELD(Activate, wmFullView, true))

KESTROVA_CAMERA_FIELDS(TCameraDataAudioOutput,
    CAMERA_FIELD(Activate, wmFullView, true))

KESTROVA_CAMERA_FIELDS(TCameraDataAudio,
    CAMERA_SEGMENT(Input, wmFullView),
    CAMERA_SEGMENT(Output, wmFullView))

// ---- Streaming ----------------------------------------------------------------------------------

KESTROVA_CAMERA_FIELDS(TCameraDataStreamingRecordingProfileChangeOnEvent,
    CAMERA_FIELD(Active, wmFull, false),
    CAMERA_FIELD(StartEvents, wmFull, QString()),
    CAMERA_FIELD(EndEvents, wmFull, QString()))

KESTROVA_CAMERA_FIELDS(TCameraDataStreamingRecordingProfileChangeBookmark,
    CAMERA_FIELD(Activate, wmFull, false),
    CAMERA_FIELD(Color, wmFull, kRed),
    CAMERA_FIELD(Description, wmFull, QString()).WithCurrentDefault(&DefaultProfileChangeBookmarkDescription))

KESTROVA_CAMERA_FIELDS(TCameraDataStreamingRecordingProfileChange,
    CAMERA_FIELD(ChangeOnMotion, wmFull, false),
    CAMERA_FIELD(MediaProfile, wmFull, QString()),
    CAMERA_SEGMENT(ChangeOnEvent, wmFull),
    CAMERA_SEGMENT(Bookmark, wmFull))

KESTROVA_CAMERA_FIELDS(TCameraDataStreamingRecordingSnapshotBuffer,
    CAMERA_FIELD(Activate, wmFull, false),
    CAMERA_FIELD(Size, wmFull, 5))

KESTROVA_CAMERA_FIELDS(TCameraDataStreamingRecording,
    CAMERA_FIELD(MediaProfile, wmFull, QString()).WithCurrentDefault(&RecordingProfileName),
    CAMERA_SEGMENT(ProfileChange, wmFull),
    CAMERA_SEGMENT(SnapshotBuffer, wmFull))

KESTROVA_CAMERA_FIELDS(TCameraDataStreamingVisualizationSelection,
    CAMERA_FIELD(Active, wmFullView, false),
    CAMERA_FIELD(ChangeMediaProfile, wmFullView, QString()))

// A viewing client connects to the camera itself, so its user name and password travel in cdsView.
KESTROVA_CAMERA_FIELDS(TCameraDataStreamingVisualization,
    CAMERA_FIELD(InternalAddress, wmFullView, QString()),
    CAMERA_FIELD(InternalPort, wmFullView, 80),
    CAMERA_FIELD(ExternalAddress, wmFullView, QString()),
    CAMERA_FIELD(ExternalPort, wmFullView, 80),
    CAMERA_FIELD(Username, wmFullView, QString()),
    CAMERA_FIELD(Password, wmFullView, QString()),
    CAMERA_FIELD(Timeout, wmFullView, 4000),
    CAMERA_FIELD(MediaProfile, wmFullView, QString()).WithCurrentDefault(&ViewingProfileName),
    CAMERA_FIELD(MobileMediaProfile, wmFullView, QString()).WithCurrentDefault(&ViewingProfileName),
    CAMERA_FIELD(Relay, wmFullView, true),
    CAMERA_SEGMENT(CameraSelection, wmFullView))

KESTROVA_CAMERA_FIELDS(TCameraDataStreaming,
    CAMERA_FIELD(MediaProfiles, wmFullView, QString()).WithCurrentDefault(&GetDefaultMediaProfilesText),
    CAMERA_SEGMENT(Recording, wmFull),
    CAMERA_SEGMENT(Visualization, wmFullView))

// ---- Recording ----------------------------------------------------------------------------------

KESTROVA_CAMERA_FIELDS(TCameraDataRecordingConfigurationScheduling,
    CAMERA_FIELD(Schedule, wmFull, QByteArray()),
    CAMERA_FIELD(InitialEvents, wmFull, QString()),
    CAMERA_FIELD(FinalEvents, wmFull, QString()))

KESTROVA_CAMERA_FIELDS(TCameraDataRecordingConfiguration,
    CAMERA_FIELD(RecordingType, wmFull, rtContinuous),
    CAMERA_FIELD(RecordingDays, wmFull, 30),
    CAMERA_FIELD(KeepConnectionOpen, wmFull, false),
    CAMERA_FIELD(BufferPre, wmFull, 3),
    CAMERA_FIELD(BufferPos, wmFull, 3),
    CAMERA_SEGMENT(Scheduling, wmFull))

KESTROVA_CAMERA_FIELDS(TCameraDataRecordingEdgeSelfHealing,
    CAMERA_FIELD(Activate, wmFull, false))

KESTROVA_CAMERA_FIELDS(TCameraDataRecordingEdgeBookmark,
    CAMERA_FIELD(Activate, wmFull, true),
    CAMERA_FIELD(Color, wmFull, kRed),
    CAMERA_FIELD(Description, wmFull, QString()).WithCurrentDefault(&DefaultEdgeBookmarkDescription))

KESTROVA_CAMERA_FIELDS(TCameraDataRecordingEdge,
    CAMERA_FIELD(Activate, wmFull, false),
    CAMERA_SEGMENT(SelfHealing, wmFull),
    CAMERA_SEGMENT(Bookmark, wmFull))

KESTROVA_CAMERA_FIELDS(TCameraDataRecordingArchiving,
    CAMERA_FIELD(Activate, wmFull, false),
    CAMERA_FIELD(Directory, wmFull, QString()),
    CAMERA_FIELD(WipeRecordings, wmFull, true),
    CAMERA_FIELD(WipeRecordingsDays, wmFull, 2),
    CAMERA_FIELD(SyncDays, wmFull, 1),
    CAMERA_FIELD(OperationSchedule, wmFull, QByteArray()),
    CAMERA_FIELD(ArchivingErrorAlert, wmFull, true),
    CAMERA_FIELD(ArchivingCompleteAlert, wmFull, false),
    CAMERA_FIELD(AlertGroup, wmFull, QString()))

KESTROVA_CAMERA_FIELDS(TCameraDataRecordingMetadata,
    CAMERA_FIELD(Activate, wmFull, false),
    CAMERA_FIELD(MetadataType, wmFull, cmNone),
    CAMERA_FIELD(SourceObject, wmFull, QString()))

KESTROVA_CAMERA_FIELDS(TCameraDataRecording,
    CAMERA_SEGMENT(Config, wmFull),
    CAMERA_SEGMENT(Edge, wmFull),
    CAMERA_SEGMENT(Archiving, wmFull),
    CAMERA_SEGMENT(Metadata, wmFull))
// clang-format on
