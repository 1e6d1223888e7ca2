// Camera record cost: a full record saved and loaded through its field tables, beside the same
// record written and read by hand-written parameter calls, one function per sub-record that
// joins its prefix to each key, as the tables replace. Both produce the same blob (checked once
// before the runs).
#include "media/camera/CameraData.h"
#include "media/camera/MediaProfiles.h"
#include "tools/bench/BenchSummary.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

namespace {

// Default of the two bookmark colours read below, equal to the one in the tables: 0x000000FF, red
// byte full, blue and green zero. The check in main reads a blob that holds both colours, so it
// does not reach this default; the two constants have to be kept equal by hand.
constexpr int32_t kRed = 255; // 0x00BBGGRR

// Turns a stored ordinal into an enumeration value, or into the fallback when it lies outside 0 to
// count - 1. The count is written at each call, where the tables ask KestrovaEnumCount, so a new
// enumerator has to be counted here too, or its ordinal is read back as the fallback.
template <typename E>
E EnumOrDefault(int32_t ordinal, int32_t count, E fallback) {
    // With count 3 the ordinals 0, 1 and 2 are cast, while 3 and -1 give the fallback. The lower
    // bound is needed because a stored Integer is signed, and the test comes before the cast, so
    // an ordinal out of range never becomes an E.
    return ordinal >= 0 && ordinal < count ? E(ordinal) : fallback;
}

// Declared ahead because definitions call overloads that come later: the one for TCameraData
// stands before the one for TCameraDataMotionDetection, for example. The overloads differ in the
// record type alone, so a new sub-record needs a save and a read overload and a call in its
// parent, at the place its table line has. None takes a mode: they write their fields
// unconditionally, as a full save does.
void SaveByHand(const TCameraDataGeneralConnection& r, TCommParams& p, QString prefix);
// Reading fills the record in place and reports no failure. A name that is absent or of another
// type gives the field's default, so a record that held values before keeps none of them in the
// fields assigned here.
void ReadByHand(TCameraDataGeneralConnection& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataGeneral& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataGeneral& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataImageAttributes& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataImageAttributes& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataImageFiltersCrop& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataImageFiltersCrop& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataImageFilters& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataImageFilters& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataImage& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataImage& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataLens& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataLens& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataPrivacyMask& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataPrivacyMask& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataPrivacyMode& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataPrivacyMode& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataPrivacy& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataPrivacy& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataObjectLinks& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataObjectLinks& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataOperationalMaps& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataOperationalMaps& r, const TCommParams& p, QString prefix);
// The root pair. The benchmarks enter here with an empty prefix, and the calls go down from parent
// to sub-record, each level adding its member's key to the prefix.
void SaveByHand(const TCameraData& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraData& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataMotionDetectionProfileData& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataMotionDetectionProfileData& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataMotionDetectionSensorData& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataMotionDetectionSensorData& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataMotionDetectionAutoDisablePTZData& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataMotionDetectionAutoDisablePTZData& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataMotionDetectionAutoDisableData& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataMotionDetectionAutoDisableData& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataMotionDetection& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataMotionDetection& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataAudioInput& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataAudioInput& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataAudioOutput& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataAudioOutput& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataAudio& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataAudio& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataStreamingRecordingProfileChangeOnEvent& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataStreamingRecordingProfileChangeOnEvent& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataStreamingRecordingProfileChangeBookmark& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataStreamingRecordingProfileChangeBookmark& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataStreamingRecordingProfileChange& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataStreamingRecordingProfileChange& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataStreamingRecordingSnapshotBuffer& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataStreamingRecordingSnapshotBuffer& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataStreamingRecording& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataStreamingRecording& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataStreamingVisualizationSelection& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataStreamingVisualizationSelection& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataStreamingVisualization& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataStreamingVisualization& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataStreaming& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataStreaming& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataRecordingConfigurationScheduling& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataRecordingConfigurationScheduling& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataRecordingConfiguration& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataRecordingConfiguration& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataRecordingEdgeSelfHealing& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataRecordingEdgeSelfHealing& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataRecordingEdgeBookmark& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataRecordingEdgeBookmark& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataRecordingEdge& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataRecordingEdge& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataRecordingArchiving& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataRecordingArchiving& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataRecordingMetadata& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataRecordingMetadata& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataRecording& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataRecording& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataRightsData& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataRightsData& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataRightsAudio& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataRightsAudio& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataRights& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataRights& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataPTZOperationSchedule& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataPTZOperationSchedule& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataPTZUsageData& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataPTZUsageData& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataPTZLockData& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataPTZLockData& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataPTZPatrolData& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataPTZPatrolData& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataPTZAuxiliaryData& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataPTZAuxiliaryData& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataPTZJoystickAdjust& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataPTZJoystickAdjust& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataPTZ& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataPTZ& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataIOInput& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataIOInput& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataIOOutput& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataIOOutput& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataIO& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataIO& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataEventsCommunicationFailure& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataEventsCommunicationFailure& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataEventsCommunicationRestore& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataEventsCommunicationRestore& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataEventsCommunication& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataEventsCommunication& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataEventsRecordingError& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataEventsRecordingError& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataEventsRecordingRestored& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataEventsRecordingRestored& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataEventsRecording& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataEventsRecording& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataEventsMotionDetection& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataEventsMotionDetection& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataEventsAudioDetectionData& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataEventsAudioDetectionData& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataEventsAudioDetection& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataEventsAudioDetection& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataEventsDeviceEvents& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataEventsDeviceEvents& r, const TCommParams& p, QString prefix);
void SaveByHand(const TCameraDataEvents& r, TCommParams& p, QString prefix);
void ReadByHand(TCameraDataEvents& r, const TCommParams& p, QString prefix);

// Adds the connection's parameters under names made of the prefix and a key. The general record
// passes "GeneralConnection", so in a fresh set, which puts no dot in, the first name is
// "GeneralConnectionAddress". The prefix is taken by value, which lets the next call complete it
// without changing the caller's text.
void SaveByHand(const TCameraDataGeneralConnection& r, TCommParams& p, QString prefix) {
    // Has to come first: the names below join each key to the prefix as it stands. In a set with
    // dotted names a later call would leave the keys above it without their dot, and ReadByHand,
    // which completes the prefix before its first key, would not find them.
    p.DottedParamPrefix(prefix);
    // Each prefix + key makes a new text, one per parameter. The tables join the two in a
    // TParamName when they save and append to a single buffer when they read, so the cost of these
    // texts is part of what the benchmark sets side by side.
    p.CreateStringParam(prefix + QStringLiteral("Address"), r.Address);
    p.CreateIntegerParam(prefix + QStringLiteral("Port"), r.Port);
    p.CreateBooleanParam(prefix + QStringLiteral("UseSSL"), r.UseSSL);
    p.CreateStringParam(prefix + QStringLiteral("Username"), r.Username);
    p.CreateStringParam(prefix + QStringLiteral("Password"), r.Password);
    p.CreateIntegerParam(prefix + QStringLiteral("Timeout"), r.Timeout);
    // An enumeration goes out as its ordinal, as SaveValue does for the tables. The order of the
    // enumerators is thereby part of the stored form: moving one changes the meaning of blobs
    // already written.
    p.CreateIntegerParam(prefix + QStringLiteral("Transport"), int32_t(r.Transport));
}

// Writes the identity and description of the camera, then its connection as a sub-record. The
// order of the calls is to follow the table's, since main compares the whole blob of one form with
// that of the other.
void SaveByHand(const TCameraDataGeneral& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    // The identifier is stored as its 16 bytes and not as text; Group below goes the same way.
    // ReadByHand hands the bytes back to FromBytes.
    p.CreateBytesParam(prefix + QStringLiteral("DUID"), r.DUID.ToBytes());
    p.CreateStringParam(prefix + QStringLiteral("Name"), r.Name);
    p.CreateStringParam(prefix + QStringLiteral("Description"), r.Description);
    p.CreateStringParam(prefix + QStringLiteral("Model"), r.Model);
    p.CreateStringParam(prefix + QStringLiteral("Firmware"), r.Firmware);
    p.CreateIntegerParam(prefix + QStringLiteral("Channel"), r.Channel);
    p.CreateStringParam(prefix + QStringLiteral("Shortcut"), r.Shortcut);
    // Stored as a Single through AsSingle, so a coordinate carries single precision and no more. A
    // Double here would make a parameter of another type, which the table's reader answers with
    // its default.
    p.CreateSingleParam(prefix + QStringLiteral("Latitude"), r.Latitude.AsSingle());
    p.CreateSingleParam(prefix + QStringLiteral("Longitude"), r.Longitude.AsSingle());
    p.CreateStringParam(prefix + QStringLiteral("Memo"), r.Memo);
    p.CreateBooleanParam(prefix + QStringLiteral("Activate"), r.Activate);
    p.CreateBytesParam(prefix + QStringLiteral("Group"), r.Group.ToBytes());
    p.CreateStringParam(prefix + QStringLiteral("Directory"), r.Directory);
    // The sub-record gets the prefix already completed by this level, with its own key added, and
    // completes the result again for itself. That is how a nested name grows one level at a time.
    SaveByHand(r.Connection, p, prefix + QStringLiteral("Connection"));
}

// Six integers under "ImageAttributes", such as "ImageAttributesRed". The values are written as
// held, with no clamping on either side of the trip.
void SaveByHand(const TCameraDataImageAttributes& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateIntegerParam(prefix + QStringLiteral("Red"), r.Red);
    p.CreateIntegerParam(prefix + QStringLiteral("Green"), r.Green);
    p.CreateIntegerParam(prefix + QStringLiteral("Blue"), r.Blue);
    p.CreateIntegerParam(prefix + QStringLiteral("Contrast"), r.Contrast);
    p.CreateIntegerParam(prefix + QStringLiteral("Brightness"), r.Brightness);
    p.CreateIntegerParam(prefix + QStringLiteral("Saturation"), r.Saturation);
}

// Data is an opaque byte array: it is stored whole, and an empty one is still written as a
// parameter, so the set has the same names whether or not a crop is configured.
void SaveByHand(const TCameraDataImageFiltersCrop& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("Activate"), r.Activate);
    p.CreateBooleanParam(prefix + QStringLiteral("BilinearStretch"), r.BilinearStretch);
    p.CreateBytesParam(prefix + QStringLiteral("Data"), r.Data);
}

// SharpenFactor is written also while Sharpen is false, so a factor that was chosen outlasts
// switching the filter off. The crop comes last, as a sub-record under "ImageFiltersCrop".
void SaveByHand(const TCameraDataImageFilters& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("Flip"), r.Flip);
    p.CreateBooleanParam(prefix + QStringLiteral("Flop"), r.Flop);
    p.CreateBooleanParam(prefix + QStringLiteral("Grayscale"), r.Grayscale);
    p.CreateBooleanParam(prefix + QStringLiteral("Invert"), r.Invert);
    p.CreateBooleanParam(prefix + QStringLiteral("Sharpen"), r.Sharpen);
    p.CreateIntegerParam(prefix + QStringLiteral("SharpenFactor"), r.SharpenFactor);
    p.CreateBooleanParam(prefix + QStringLiteral("Deinterlacing"), r.Deinterlacing);
    SaveByHand(r.Crop, p, prefix + QStringLiteral("Crop"));
}

// Holds no values of its own; it hands the prefix on to two sub-records. Called with "Image", it
// makes "ImageAttributes" and "ImageFilters".
void SaveByHand(const TCameraDataImage& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    SaveByHand(r.Attributes, p, prefix + QStringLiteral("Attributes"));
    SaveByHand(r.Filters, p, prefix + QStringLiteral("Filters"));
}

// The member LensData is stored under the key "Data", not under its own name. With the prefix
// "Lens" the full name is "LensData"; using the member's name as the key would give
// "LensLensData", which a reader looking for "Data" would miss.
void SaveByHand(const TCameraDataLens& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateIntegerParam(prefix + QStringLiteral("LensType"), int32_t(r.LensType));
    p.CreateBytesParam(prefix + QStringLiteral("Data"), r.LensData);
}

// Mask goes out as plain text, unparsed. The names double up under the parents:
// "PrivacyPrivacyMask" followed by "Mask" gives "PrivacyPrivacyMaskMask", and "MaskType" shares
// that beginning without clashing, as names are looked up whole.
void SaveByHand(const TCameraDataPrivacyMask& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateStringParam(prefix + QStringLiteral("Mask"), r.Mask);
    p.CreateIntegerParam(prefix + QStringLiteral("MaskType"), int32_t(r.MaskType));
    p.CreateIntegerParam(prefix + QStringLiteral("BlurFactor"), r.BlurFactor);
    p.CreateStringParam(prefix + QStringLiteral("Users"), r.Users);
    p.CreateStringParam(prefix + QStringLiteral("UserGroups"), r.UserGroups);
}

// UserGroups is written before Users here, the reverse of TCameraDataPrivacyMask. Keep the two
// orders apart when copying lines between them: the parameters are added in call order, and main
// wants the same bytes from both forms.
void SaveByHand(const TCameraDataPrivacyMode& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateIntegerParam(prefix + QStringLiteral("Logic"), int32_t(r.Logic));
    p.CreateBooleanParam(prefix + QStringLiteral("AutoDeactivate"), r.AutoDeactivate);
    p.CreateIntegerParam(prefix + QStringLiteral("AutoDeactivateTime"), r.AutoDeactivateTime);
    p.CreateBooleanParam(prefix + QStringLiteral("AutoOperationOnPTZUsage"), r.AutoOperationOnPTZUsage);
    p.CreateBooleanParam(prefix + QStringLiteral("AutoOperationOnPTZPatrol"), r.AutoOperationOnPTZPatrol);
    p.CreateStringParam(prefix + QStringLiteral("UserGroups"), r.UserGroups);
    p.CreateStringParam(prefix + QStringLiteral("Users"), r.Users);
}

// Passes on to the mask and the mode. Their keys repeat the word of the parent, so the prefixes
// become "PrivacyPrivacyMask" and "PrivacyPrivacyMode"; shortening them would rename each
// parameter below.
void SaveByHand(const TCameraDataPrivacy& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    SaveByHand(r.PrivacyMask, p, prefix + QStringLiteral("PrivacyMask"));
    SaveByHand(r.PrivacyMode, p, prefix + QStringLiteral("PrivacyMode"));
}

// A record of a single field whose key equals the parent's key for the record, which makes the
// full name "ObjectLinksObjectLinks". The links are stored as one byte array and are not looked
// into.
void SaveByHand(const TCameraDataObjectLinks& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBytesParam(prefix + QStringLiteral("ObjectLinks"), r.ObjectLinks);
}

// Writes the file name as it is held. The check on the name is made on reading, in the ReadByHand
// for this record, so a record filled in code is stored unchecked.
void SaveByHand(const TCameraDataOperationalMaps& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateStringParam(prefix + QStringLiteral("IconFilename"), r.IconFilename);
}

// The root of the hand-written save: fourteen sub-records and no value of its own. SaveHand calls
// it with an empty prefix, so the keys given here are the beginnings of the names in the blob. A
// new branch has to be added here and in the read counterpart, or the comparison in main no longer
// holds.
void SaveByHand(const TCameraData& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    SaveByHand(r.General, p, prefix + QStringLiteral("General"));
    SaveByHand(r.MotionDetection, p, prefix + QStringLiteral("MotionDetection"));
    SaveByHand(r.Audio, p, prefix + QStringLiteral("Audio"));
    SaveByHand(r.Image, p, prefix + QStringLiteral("Image"));
    SaveByHand(r.Lens, p, prefix + QStringLiteral("Lens"));
    SaveByHand(r.Streaming, p, prefix + QStringLiteral("Streaming"));
    SaveByHand(r.Recording, p, prefix + QStringLiteral("Recording"));
    SaveByHand(r.Rights, p, prefix + QStringLiteral("Rights"));
    SaveByHand(r.PTZ, p, prefix + QStringLiteral("PTZ"));
    SaveByHand(r.IO, p, prefix + QStringLiteral("IO"));
    SaveByHand(r.Events, p, prefix + QStringLiteral("Events"));
    SaveByHand(r.Privacy, p, prefix + QStringLiteral("Privacy"));
    SaveByHand(r.ObjectLinks, p, prefix + QStringLiteral("ObjectLinks"));
    SaveByHand(r.OperationalMaps, p, prefix + QStringLiteral("OperationalMaps"));
}

// The key "Profile" appears at two levels: the parent uses it for this whole record and this
// record for its text, so the name becomes "MotionDetectionProfileProfile". The text is written
// even when UseProfile is false.
void SaveByHand(const TCameraDataMotionDetectionProfileData& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("UseProfile"), r.UseProfile);
    p.CreateStringParam(prefix + QStringLiteral("Profile"), r.Profile);
}

// DetectionType exists here and in the parent, with different enumerations. The prefix keeps them
// apart: this one is "MotionDetectionSensorDetectionType", the parent's
// "MotionDetectionDetectionType".
void SaveByHand(const TCameraDataMotionDetectionSensorData& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateStringParam(prefix + QStringLiteral("Area"), r.Area);
    p.CreateIntegerParam(prefix + QStringLiteral("DetectionType"), int32_t(r.DetectionType));
    p.CreateIntegerParam(prefix + QStringLiteral("Sensitivity"), r.Sensitivity);
}

// Reached through two levels that only extend the prefix, so HoldoffTime is stored as
// "MotionDetectionAutoDisablePTZHoldoffTime". It is written whatever the two flags say.
void SaveByHand(const TCameraDataMotionDetectionAutoDisablePTZData& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("DisableOnPTZOperation"), r.DisableOnPTZOperation);
    p.CreateBooleanParam(prefix + QStringLiteral("DisableOnPTZPreset"), r.DisableOnPTZPreset);
    p.CreateIntegerParam(prefix + QStringLiteral("HoldoffTime"), r.HoldoffTime);
}

// A level without values: it adds "PTZ" to the prefix and hands on. It cannot be skipped, since
// its key is part of the names of the parameters below it.
void SaveByHand(const TCameraDataMotionDetectionAutoDisableData& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    SaveByHand(r.PTZ, p, prefix + QStringLiteral("PTZ"));
}

// Writes its three own values first and then the three sub-records, as its table lists them.
// Putting a sub-record ahead of a value would keep the names and still change the order in which
// parameters enter the set.
void SaveByHand(const TCameraDataMotionDetection& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateIntegerParam(prefix + QStringLiteral("DetectionType"), int32_t(r.DetectionType));
    p.CreateBooleanParam(prefix + QStringLiteral("UseIFrameOnly"), r.UseIFrameOnly);
    p.CreateIntegerParam(prefix + QStringLiteral("EndInterval"), r.EndInterval);
    SaveByHand(r.Profile, p, prefix + QStringLiteral("Profile"));
    SaveByHand(r.Sensor, p, prefix + QStringLiteral("Sensor"));
    SaveByHand(r.AutoDisable, p, prefix + QStringLiteral("AutoDisable"));
}

// Has the same shape as the output record, but is a type of its own and so needs an overload of
// its own. The prefix tells them apart: "AudioInputActivate" here.
void SaveByHand(const TCameraDataAudioInput& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("Activate"), r.Activate);
}

// The counterpart of the input record, stored as "AudioOutputActivate". A field added to one of
// the two does not appear in the other.
void SaveByHand(const TCameraDataAudioOutput& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("Activate"), r.Activate);
}

// Input before Output, as in the table. Both are written whether they are active or not, so the
// reader finds the flags and need not fall back on their default of true.
void SaveByHand(const TCameraDataAudio& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    SaveByHand(r.Input, p, prefix + QStringLiteral("Input"));
    SaveByHand(r.Output, p, prefix + QStringLiteral("Output"));
}

// The flag's key is "Active" here, while the bookmark record beside it uses "Activate". The
// spelling is part of the stored name: evening them out would make the reader miss the flag and
// take its default, false.
void SaveByHand(const TCameraDataStreamingRecordingProfileChangeOnEvent& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("Active"), r.Active);
    p.CreateStringParam(prefix + QStringLiteral("StartEvents"), r.StartEvents);
    p.CreateStringParam(prefix + QStringLiteral("EndEvents"), r.EndEvents);
}

// Color is an integer with red in the low byte, so a full red is stored as 255. The description is
// written as the text held at the time: once saved, it no longer follows the language as the
// default does.
void SaveByHand(const TCameraDataStreamingRecordingProfileChangeBookmark& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("Activate"), r.Activate);
    p.CreateIntegerParam(prefix + QStringLiteral("Color"), r.Color);
    p.CreateStringParam(prefix + QStringLiteral("Description"), r.Description);
}

// Here MediaProfile is the profile to change to, held apart from the MediaProfile one level up;
// the names are "StreamingRecordingProfileChangeMediaProfile" and
// "StreamingRecordingMediaProfile".
void SaveByHand(const TCameraDataStreamingRecordingProfileChange& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("ChangeOnMotion"), r.ChangeOnMotion);
    p.CreateStringParam(prefix + QStringLiteral("MediaProfile"), r.MediaProfile);
    SaveByHand(r.ChangeOnEvent, p, prefix + QStringLiteral("ChangeOnEvent"));
    SaveByHand(r.Bookmark, p, prefix + QStringLiteral("Bookmark"));
}

// Size is written even when the buffer is off, so switching Activate back on finds the size that
// was set before.
void SaveByHand(const TCameraDataStreamingRecordingSnapshotBuffer& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("Activate"), r.Activate);
    p.CreateIntegerParam(prefix + QStringLiteral("Size"), r.Size);
}

// One value followed by two sub-records. MediaProfile is saved as the text held, so a blob written
// while the default name applied keeps that name and does not follow a later change of the
// default.
void SaveByHand(const TCameraDataStreamingRecording& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateStringParam(prefix + QStringLiteral("MediaProfile"), r.MediaProfile);
    SaveByHand(r.ProfileChange, p, prefix + QStringLiteral("ProfileChange"));
    SaveByHand(r.SnapshotBuffer, p, prefix + QStringLiteral("SnapshotBuffer"));
}

// A nested choice within the visualization record, named "StreamingVisualizationCameraSelection"
// in full. Its flag is "Active" and not "Activate", which the reader repeats.
void SaveByHand(const TCameraDataStreamingVisualizationSelection& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("Active"), r.Active);
    p.CreateStringParam(prefix + QStringLiteral("ChangeMediaProfile"), r.ChangeMediaProfile);
}

// In the table these fields are marked wmFullView, so they are written for cdsView as well as
// cdsFull. The hand-written form knows no mode; that is why the benchmark compares full records
// and nothing else.
void SaveByHand(const TCameraDataStreamingVisualization& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateStringParam(prefix + QStringLiteral("InternalAddress"), r.InternalAddress);
    // The two ports are separate integers beside the addresses, not part of the address text, so
    // an address without a port still has a defined port on reading.
    p.CreateIntegerParam(prefix + QStringLiteral("InternalPort"), r.InternalPort);
    p.CreateStringParam(prefix + QStringLiteral("ExternalAddress"), r.ExternalAddress);
    p.CreateIntegerParam(prefix + QStringLiteral("ExternalPort"), r.ExternalPort);
    p.CreateStringParam(prefix + QStringLiteral("Username"), r.Username);
    p.CreateStringParam(prefix + QStringLiteral("Password"), r.Password);
    p.CreateIntegerParam(prefix + QStringLiteral("Timeout"), r.Timeout);
    // The desktop and mobile profiles are written as two texts even when they are equal. The
    // reader falls back for each of them by itself, so leaving out the second would give it the
    // default name and not a copy of the first.
    p.CreateStringParam(prefix + QStringLiteral("MediaProfile"), r.MediaProfile);
    p.CreateStringParam(prefix + QStringLiteral("MobileMediaProfile"), r.MobileMediaProfile);
    p.CreateBooleanParam(prefix + QStringLiteral("Relay"), r.Relay);
    SaveByHand(r.CameraSelection, p, prefix + QStringLiteral("CameraSelection"));
}

// MediaProfiles, in the plural, is one text at this level and differs from the MediaProfile keys
// of the two branches below. The sub-records follow it, Recording before Visualization.
void SaveByHand(const TCameraDataStreaming& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateStringParam(prefix + QStringLiteral("MediaProfiles"), r.MediaProfiles);
    SaveByHand(r.Recording, p, prefix + QStringLiteral("Recording"));
    SaveByHand(r.Visualization, p, prefix + QStringLiteral("Visualization"));
}

// The two event lists are texts and the schedule is bytes. The types matter on reading: a Bytes
// parameter asked for as String counts as missing and gives the default.
void SaveByHand(const TCameraDataRecordingConfigurationScheduling& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBytesParam(prefix + QStringLiteral("Schedule"), r.Schedule);
    p.CreateStringParam(prefix + QStringLiteral("InitialEvents"), r.InitialEvents);
    p.CreateStringParam(prefix + QStringLiteral("FinalEvents"), r.FinalEvents);
}

// The enumeration is stored as its ordinal under "RecordingConfigRecordingType". The two buffer
// values use the keys "BufferPre" and "BufferPos"; the second spelling is the stored one and has
// to stay.
void SaveByHand(const TCameraDataRecordingConfiguration& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateIntegerParam(prefix + QStringLiteral("RecordingType"), int32_t(r.RecordingType));
    p.CreateIntegerParam(prefix + QStringLiteral("RecordingDays"), r.RecordingDays);
    p.CreateBooleanParam(prefix + QStringLiteral("KeepConnectionOpen"), r.KeepConnectionOpen);
    p.CreateIntegerParam(prefix + QStringLiteral("BufferPre"), r.BufferPre);
    p.CreateIntegerParam(prefix + QStringLiteral("BufferPos"), r.BufferPos);
    SaveByHand(r.Scheduling, p, prefix + QStringLiteral("Scheduling"));
}

// A record of one flag that keeps a level of its own, stored as
// "RecordingEdgeSelfHealingActivate". Folding the flag into the parent would clash with the
// parent's own "Activate".
void SaveByHand(const TCameraDataRecordingEdgeSelfHealing& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("Activate"), r.Activate);
}

// Holds the same three fields as the profile change bookmark but is a type of its own: the
// defaults differ on reading, where this flag starts as true and the other as false.
void SaveByHand(const TCameraDataRecordingEdgeBookmark& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("Activate"), r.Activate);
    p.CreateIntegerParam(prefix + QStringLiteral("Color"), r.Color);
    p.CreateStringParam(prefix + QStringLiteral("Description"), r.Description);
}

// Its own Activate stands beside those of the two sub-records, and the three are written
// independently: switching the edge off leaves the stored flags of self healing and the bookmark
// as they were.
void SaveByHand(const TCameraDataRecordingEdge& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("Activate"), r.Activate);
    SaveByHand(r.SelfHealing, p, prefix + QStringLiteral("SelfHealing"));
    SaveByHand(r.Bookmark, p, prefix + QStringLiteral("Bookmark"));
}

// Nine values, each written whatever the others hold. WipeRecordingsDays goes out also when
// WipeRecordings is false, and the schedule also when it is empty, so the set of names does not
// depend on the settings.
void SaveByHand(const TCameraDataRecordingArchiving& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("Activate"), r.Activate);
    p.CreateStringParam(prefix + QStringLiteral("Directory"), r.Directory);
    p.CreateBooleanParam(prefix + QStringLiteral("WipeRecordings"), r.WipeRecordings);
    p.CreateIntegerParam(prefix + QStringLiteral("WipeRecordingsDays"), r.WipeRecordingsDays);
    p.CreateIntegerParam(prefix + QStringLiteral("SyncDays"), r.SyncDays);
    p.CreateBytesParam(prefix + QStringLiteral("OperationSchedule"), r.OperationSchedule);
    p.CreateBooleanParam(prefix + QStringLiteral("ArchivingErrorAlert"), r.ArchivingErrorAlert);
    p.CreateBooleanParam(prefix + QStringLiteral("ArchivingCompleteAlert"), r.ArchivingCompleteAlert);
    p.CreateStringParam(prefix + QStringLiteral("AlertGroup"), r.AlertGroup);
}

// MetadataType is a plain ordinal, and SourceObject is written beside it even when the type is
// cmNone. Nothing here links the two.
void SaveByHand(const TCameraDataRecordingMetadata& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("Activate"), r.Activate);
    p.CreateIntegerParam(prefix + QStringLiteral("MetadataType"), int32_t(r.MetadataType));
    p.CreateStringParam(prefix + QStringLiteral("SourceObject"), r.SourceObject);
}

// Hands on to four sub-records and adds no value. This is the top-level "Recording" branch; the
// one inside the streaming record has the prefix "StreamingRecording", and the one inside the
// events "EventsRecording".
void SaveByHand(const TCameraDataRecording& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    SaveByHand(r.Config, p, prefix + QStringLiteral("Config"));
    SaveByHand(r.Edge, p, prefix + QStringLiteral("Edge"));
    SaveByHand(r.Archiving, p, prefix + QStringLiteral("Archiving"));
    SaveByHand(r.Metadata, p, prefix + QStringLiteral("Metadata"));
}

// A pair of texts shared by several rights. As the same overload can serve more than one member,
// the prefix passed in is what keeps the lists of one right apart from those of the next.
void SaveByHand(const TCameraDataRightsData& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateStringParam(prefix + QStringLiteral("Users"), r.Users);
    p.CreateStringParam(prefix + QStringLiteral("UserGroups"), r.UserGroups);
}

// Listening and speaking are stored as two separate sets of lists, "RightsAudioListen" and
// "RightsAudioSpeak", with a further level that the other rights do not have.
void SaveByHand(const TCameraDataRightsAudio& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    SaveByHand(r.Listen, p, prefix + QStringLiteral("Listen"));
    SaveByHand(r.Speak, p, prefix + QStringLiteral("Speak"));
}

// PTZ and Audio are also names of top-level branches. Under "Rights" they become "RightsPTZ" and
// "RightsAudio", so they do not meet "PTZ" and "Audio" in the flat set of names.
void SaveByHand(const TCameraDataRights& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    SaveByHand(r.Playback, p, prefix + QStringLiteral("Playback"));
    SaveByHand(r.LiveView, p, prefix + QStringLiteral("LiveView"));
    SaveByHand(r.PTZ, p, prefix + QStringLiteral("PTZ"));
    SaveByHand(r.Audio, p, prefix + QStringLiteral("Audio"));
}

// The excluded groups are written before the excluded users, unlike the rights record, where Users
// comes first. The names carry "Excluded", so these lists are not read as rights.
void SaveByHand(const TCameraDataPTZOperationSchedule& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBytesParam(prefix + QStringLiteral("Schedule"), r.Schedule);
    p.CreateStringParam(prefix + QStringLiteral("ExcludedUserGroups"), r.ExcludedUserGroups);
    p.CreateStringParam(prefix + QStringLiteral("ExcludedUsers"), r.ExcludedUsers);
}

// UsageTime is an integer written as held, without a unit in the name or the type; the code that
// uses it has to agree with the default of 60 in the reader.
void SaveByHand(const TCameraDataPTZUsageData& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateIntegerParam(prefix + QStringLiteral("UsageTime"), r.UsageTime);
    p.CreateBooleanParam(prefix + QStringLiteral("KeepLastUser"), r.KeepLastUser);
}

// "UnlockTimer" is the flag and "UnlockTime" the number. The keys differ by one letter and the
// types by Boolean and Integer, so a swap is not reported on reading: both fields would quietly
// take their defaults.
void SaveByHand(const TCameraDataPTZLockData& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("UnlockTimer"), r.UnlockTimer);
    p.CreateIntegerParam(prefix + QStringLiteral("UnlockTime"), r.UnlockTime);
    p.CreateBooleanParam(prefix + QStringLiteral("UnlockOnDeselect"), r.UnlockOnDeselect);
}

// "ResumeAfterTime" is a flag and "ResumeAfterTimeInt" the number that belongs to it. One name is
// the beginning of the other, which is harmless as long as names are compared whole.
void SaveByHand(const TCameraDataPTZPatrolData& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("Active"), r.Active);
    p.CreateBooleanParam(prefix + QStringLiteral("ResumeOnExit"), r.ResumeOnExit);
    p.CreateBooleanParam(prefix + QStringLiteral("AllowStop"), r.AllowStop);
    p.CreateBytesParam(prefix + QStringLiteral("Schemes"), r.Schemes);
    p.CreateBooleanParam(prefix + QStringLiteral("ResumeAfterTime"), r.ResumeAfterTime);
    p.CreateIntegerParam(prefix + QStringLiteral("ResumeAfterTimeInt"), r.ResumeAfterTimeInt);
    // Schedule stands at the end, apart from Schemes. The key also exists in the operation
    // schedule record; the prefixes "PTZPatrol" and "PTZOperationSchedule" part them.
    p.CreateBytesParam(prefix + QStringLiteral("Schedule"), r.Schedule);
}

// The list is stored as one byte array under "PTZAuxiliaryList", so a change inside the list
// rewrites the whole parameter and adds no new names to the set.
void SaveByHand(const TCameraDataPTZAuxiliaryData& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBytesParam(prefix + QStringLiteral("List"), r.List);
}

// Delay is the one plain value; the rest are scales that know how to write themselves.
void SaveByHand(const TCameraDataPTZJoystickAdjust& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateIntegerParam(prefix + QStringLiteral("Delay"), r.Delay);
    // A scale gets its joined name as its prefix and adds whatever parameters it has under it,
    // which is what SavePrefixed does on the table side. No mode is passed, since such a record
    // takes none.
    r.PanScale.SaveParams(p, prefix + QStringLiteral("PanScale"));
    r.TiltScale.SaveParams(p, prefix + QStringLiteral("TiltScale"));
    r.ZoomScale.SaveParams(p, prefix + QStringLiteral("ZoomScale"));
    r.FocusScale.SaveParams(p, prefix + QStringLiteral("FocusScale"));
    r.IrisScale.SaveParams(p, prefix + QStringLiteral("IrisScale"));
}

// Seven values, then six sub-records. The key of the sub-record OperationSchedule is also used as
// a field name in the archiving record; they lie under "PTZ" and "RecordingArchiving" and stay
// apart.
void SaveByHand(const TCameraDataPTZ& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("Activate"), r.Activate);
    p.CreateIntegerParam(prefix + QStringLiteral("PTZType"), int32_t(r.PTZType));
    p.CreateStringParam(prefix + QStringLiteral("Driver"), r.Driver);
    p.CreateIntegerParam(prefix + QStringLiteral("ID485"), r.ID485);
    p.CreateIntegerParam(prefix + QStringLiteral("COMPort"), r.COMPort);
    p.CreateStringParam(prefix + QStringLiteral("Presets"), r.Presets);
    p.CreateIntegerParam(prefix + QStringLiteral("Home"), r.Home);
    SaveByHand(r.OperationSchedule, p, prefix + QStringLiteral("OperationSchedule"));
    SaveByHand(r.Usage, p, prefix + QStringLiteral("Usage"));
    SaveByHand(r.Lock, p, prefix + QStringLiteral("Lock"));
    SaveByHand(r.Patrol, p, prefix + QStringLiteral("Patrol"));
    SaveByHand(r.Auxiliary, p, prefix + QStringLiteral("Auxiliary"));
    SaveByHand(r.Joystick, p, prefix + QStringLiteral("Joystick"));
}

// The key is spelled "PoolingInterval" in the stored form. It is a name in blobs and not just a
// label, so correcting it in one place would lose the stored interval on the next read.
void SaveByHand(const TCameraDataIOInput& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateStringParam(prefix + QStringLiteral("InputEvents"), r.InputEvents);
    p.CreateIntegerParam(prefix + QStringLiteral("PoolingInterval"), r.PoolingInterval);
    p.CreateIntegerParam(prefix + QStringLiteral("Timeout"), r.Timeout);
    p.CreateBytesParam(prefix + QStringLiteral("Scheduling"), r.Scheduling);
}

// A single text stored as "IOOutputScripts". The level is kept, though it holds one field, because
// its key is part of the name.
void SaveByHand(const TCameraDataIOOutput& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateStringParam(prefix + QStringLiteral("Scripts"), r.Scripts);
}

// Mixes both kinds of member: two sub-records written by overloads of this function, then the
// virtual ports, which write themselves under "IOVPorts". The order is theirs in the set, too.
void SaveByHand(const TCameraDataIO& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    SaveByHand(r.Input, p, prefix + QStringLiteral("Input"));
    SaveByHand(r.Output, p, prefix + QStringLiteral("Output"));
    r.VPorts.SaveParams(p, prefix + QStringLiteral("VPorts"));
}

// The actions are a self-writing record, handed the prefix
// "EventsCommunicationFailureEventActions". They are stored even when Activate is false, so
// turning the event off does not drop what it was set up to do.
void SaveByHand(const TCameraDataEventsCommunicationFailure& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("Activate"), r.Activate);
    p.CreateIntegerParam(prefix + QStringLiteral("FailureTime"), r.FailureTime);
    p.CreateBooleanParam(prefix + QStringLiteral("Retrigger"), r.Retrigger);
    r.EventActions.SaveParams(p, prefix + QStringLiteral("EventActions"));
}

// The type says Restore, while the parent stores it under the key "Restored". The name in the set
// follows the member, so renaming that member in the table, where the key is made from it, would
// rename the parameters.
void SaveByHand(const TCameraDataEventsCommunicationRestore& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("Activate"), r.Activate);
    p.CreateBooleanParam(prefix + QStringLiteral("TriggerOnFailureOnly"), r.TriggerOnFailureOnly);
    r.EventActions.SaveParams(p, prefix + QStringLiteral("EventActions"));
}

// Two events that belong together but are stored on their own. The failure side is written first,
// and each has its own flag and its own actions.
void SaveByHand(const TCameraDataEventsCommunication& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    SaveByHand(r.Failure, p, prefix + QStringLiteral("Failure"));
    SaveByHand(r.Restored, p, prefix + QStringLiteral("Restored"));
}

// RearmTime occurs here and in the motion detection event, each under its own prefix and with its
// own default on reading, 3600 here and 10 there.
void SaveByHand(const TCameraDataEventsRecordingError& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("Activate"), r.Activate);
    p.CreateIntegerParam(prefix + QStringLiteral("RearmTime"), r.RearmTime);
    r.EventActions.SaveParams(p, prefix + QStringLiteral("EventActions"));
}

// Has no rearm time, unlike the error record it is paired with: a flag and the actions are all
// that is stored.
void SaveByHand(const TCameraDataEventsRecordingRestored& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("Activate"), r.Activate);
    r.EventActions.SaveParams(p, prefix + QStringLiteral("EventActions"));
}

// Uses the same two keys as the communication events. The level above separates them:
// "EventsRecordingFailure" here against "EventsCommunicationFailure" there.
void SaveByHand(const TCameraDataEventsRecording& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    SaveByHand(r.Failure, p, prefix + QStringLiteral("Failure"));
    SaveByHand(r.Restored, p, prefix + QStringLiteral("Restored"));
}

// There are two rearm times, one of them with the ending "Email"; both are integers and are stored
// separately, so neither is derived from the other.
void SaveByHand(const TCameraDataEventsMotionDetection& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("Activate"), r.Activate);
    p.CreateIntegerParam(prefix + QStringLiteral("RearmTime"), r.RearmTime);
    p.CreateIntegerParam(prefix + QStringLiteral("RearmTimeEmail"), r.RearmTimeEmail);
    p.CreateBytesParam(prefix + QStringLiteral("Scheduling"), r.Scheduling);
    r.EventActions.SaveParams(p, prefix + QStringLiteral("EventActions"));
}

// One overload serves the High and the Low side, so a change here alters the names under both
// "EventsAudioDetectionHigh" and "EventsAudioDetectionLow".
void SaveByHand(const TCameraDataEventsAudioDetectionData& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("Activate"), r.Activate);
    p.CreateIntegerParam(prefix + QStringLiteral("Threshold"), r.Threshold);
    // The only Double among the hand-written values. It has to be written with CreateDoubleParam:
    // as a Single it would be a parameter of another type for the reader.
    p.CreateDoubleParam(prefix + QStringLiteral("DetectionTime"), r.DetectionTime);
    p.CreateBytesParam(prefix + QStringLiteral("Scheduling"), r.Scheduling);
    r.EventActions.SaveParams(p, prefix + QStringLiteral("EventActions"));
}

// High is written before Low. Both have the same shape, and the reader gives both the same
// defaults, so a swap of the two keys would show only in records where the sides differ.
void SaveByHand(const TCameraDataEventsAudioDetection& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    SaveByHand(r.High, p, prefix + QStringLiteral("High"));
    SaveByHand(r.Low, p, prefix + QStringLiteral("Low"));
}

// The last key repeats the end of the prefix: "EventsDeviceEvents" and "Events" give
// "EventsDeviceEventsEvents". The events themselves are opaque bytes.
void SaveByHand(const TCameraDataEventsDeviceEvents& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateBooleanParam(prefix + QStringLiteral("Activate"), r.Activate);
    p.CreateBytesParam(prefix + QStringLiteral("Events"), r.Events);
}

// ManualEvents is the only value held at this level and goes ahead of the five groups. Its text is
// stored as it stands, without being unpacked.
void SaveByHand(const TCameraDataEvents& r, TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    p.CreateStringParam(prefix + QStringLiteral("ManualEvents"), r.ManualEvents);
    SaveByHand(r.Communication, p, prefix + QStringLiteral("Communication"));
    SaveByHand(r.Recording, p, prefix + QStringLiteral("Recording"));
    SaveByHand(r.MotionDetection, p, prefix + QStringLiteral("MotionDetection"));
    SaveByHand(r.AudioDetection, p, prefix + QStringLiteral("AudioDetection"));
    SaveByHand(r.DeviceEvents, p, prefix + QStringLiteral("DeviceEvents"));
}

// Reads what the save overload for this type wrote, with the same prefix rule and the same keys.
// Names are looked up one by one, so the order of the calls does not matter here as it does when
// saving; it is kept the same for ease of comparison.
void ReadByHand(TCameraDataGeneralConnection& r, const TCommParams& p, QString prefix) {
    // Completes the prefix by the rule of the set being read, not of the set that was written.
    // Without it, a set with dotted names would answer each lookup below with the default.
    p.DottedParamPrefix(prefix);
    r.Address = p.ReadStringParam(prefix + QStringLiteral("Address"), rmUseDefaultOnException, QString());
    // Without "GeneralConnectionPort", or with that name held as a String, the port becomes 80. A
    // stored integer is taken as it is, whatever its value.
    r.Port = p.ReadIntegerParam(prefix + QStringLiteral("Port"), rmUseDefaultOnException, 80);
    r.UseSSL = p.ReadBooleanParam(prefix + QStringLiteral("UseSSL"), rmUseDefaultOnException, false);
    r.Username = p.ReadStringParam(prefix + QStringLiteral("Username"), rmUseDefaultOnException, QString());
    r.Password = p.ReadStringParam(prefix + QStringLiteral("Password"), rmUseDefaultOnException, QString());
    r.Timeout = p.ReadIntegerParam(prefix + QStringLiteral("Timeout"), rmUseDefaultOnException, 30000);
    // The default is given twice for two cases: the inner ttAuto when the name is absent, the
    // outer one when the ordinal is not 0, 1 or 2. A stored 3 passes the first call unharmed and
    // is replaced by the second.
    r.Transport = EnumOrDefault(
        p.ReadIntegerParam(prefix + QStringLiteral("Transport"), rmUseDefaultOnException, ttAuto), 3, ttAuto);
}

// Model and Firmware default to fixed texts, while the other texts default to an empty one. A blob
// without these two names therefore yields a named model and not a blank.
void ReadByHand(TCameraDataGeneral& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    // An absent name gives FromBytes an empty array, which is not 16 bytes and so leaves the
    // identifier all zero. The table's reader returns its own default for a missing name, so the
    // two agree as long as that default is the all-zero identifier. Group below is read alike.
    r.DUID.FromBytes(p.ReadBytesParam(prefix + QStringLiteral("DUID"), rmUseDefaultOnException, {}));
    r.Name = p.ReadStringParam(prefix + QStringLiteral("Name"), rmUseDefaultOnException, QString());
    r.Description =
        p.ReadStringParam(prefix + QStringLiteral("Description"), rmUseDefaultOnException, QString());
    r.Model = p.ReadStringParam(prefix + QStringLiteral("Model"), rmUseDefaultOnException,
                                QStringLiteral("3S Vision N1071"));
    r.Firmware = p.ReadStringParam(prefix + QStringLiteral("Firmware"), rmUseDefaultOnException,
                                   QStringLiteral("1.01"));
    r.Channel = p.ReadIntegerParam(prefix + QStringLiteral("Channel"), rmUseDefaultOnException, 1);
    r.Shortcut = p.ReadStringParam(prefix + QStringLiteral("Shortcut"), rmUseDefaultOnException, QString());
    // The Single is converted back to the coordinate type on assignment. The value comes from a
    // Single on both sides, so a record read from a blob and saved again gives the same
    // coordinate.
    r.Latitude = p.ReadSingleParam(prefix + QStringLiteral("Latitude"), rmUseDefaultOnException, 0);
    r.Longitude = p.ReadSingleParam(prefix + QStringLiteral("Longitude"), rmUseDefaultOnException, 0);
    r.Memo = p.ReadStringParam(prefix + QStringLiteral("Memo"), rmUseDefaultOnException, QString());
    r.Activate = p.ReadBooleanParam(prefix + QStringLiteral("Activate"), rmUseDefaultOnException, true);
    r.Group.FromBytes(p.ReadBytesParam(prefix + QStringLiteral("Group"), rmUseDefaultOnException, {}));
    r.Directory = p.ReadStringParam(prefix + QStringLiteral("Directory"), rmUseDefaultOnException, QString());
    ReadByHand(r.Connection, p, prefix + QStringLiteral("Connection"));
}

// Five of the six default to 0 and Saturation to 255. Resetting the record to zeros is therefore
// not the same as reading it from an empty set.
void ReadByHand(TCameraDataImageAttributes& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Red = p.ReadIntegerParam(prefix + QStringLiteral("Red"), rmUseDefaultOnException, 0);
    r.Green = p.ReadIntegerParam(prefix + QStringLiteral("Green"), rmUseDefaultOnException, 0);
    r.Blue = p.ReadIntegerParam(prefix + QStringLiteral("Blue"), rmUseDefaultOnException, 0);
    r.Contrast = p.ReadIntegerParam(prefix + QStringLiteral("Contrast"), rmUseDefaultOnException, 0);
    r.Brightness = p.ReadIntegerParam(prefix + QStringLiteral("Brightness"), rmUseDefaultOnException, 0);
    r.Saturation = p.ReadIntegerParam(prefix + QStringLiteral("Saturation"), rmUseDefaultOnException, 255);
}

// An empty set gives both flags false and no bytes. Data is read whatever Activate says, so a crop
// that is switched off keeps its bytes through a load and a save.
void ReadByHand(TCameraDataImageFiltersCrop& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Activate = p.ReadBooleanParam(prefix + QStringLiteral("Activate"), rmUseDefaultOnException, false);
    r.BilinearStretch =
        p.ReadBooleanParam(prefix + QStringLiteral("BilinearStretch"), rmUseDefaultOnException, false);
    r.Data = p.ReadBytesParam(prefix + QStringLiteral("Data"), rmUseDefaultOnException, QByteArray());
}

// With nothing stored the filters are off and SharpenFactor is 2, not 0. The factor is read
// independently of the flag, so a later switch of Sharpen has a usable number.
void ReadByHand(TCameraDataImageFilters& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Flip = p.ReadBooleanParam(prefix + QStringLiteral("Flip"), rmUseDefaultOnException, false);
    r.Flop = p.ReadBooleanParam(prefix + QStringLiteral("Flop"), rmUseDefaultOnException, false);
    r.Grayscale = p.ReadBooleanParam(prefix + QStringLiteral("Grayscale"), rmUseDefaultOnException, false);
    r.Invert = p.ReadBooleanParam(prefix + QStringLiteral("Invert"), rmUseDefaultOnException, false);
    r.Sharpen = p.ReadBooleanParam(prefix + QStringLiteral("Sharpen"), rmUseDefaultOnException, false);
    r.SharpenFactor =
        p.ReadIntegerParam(prefix + QStringLiteral("SharpenFactor"), rmUseDefaultOnException, 2);
    r.Deinterlacing =
        p.ReadBooleanParam(prefix + QStringLiteral("Deinterlacing"), rmUseDefaultOnException, false);
    ReadByHand(r.Crop, p, prefix + QStringLiteral("Crop"));
}

// Goes down to both halves even if the set has no image names at all; their fields then take their
// defaults. Skipping a branch would leave the values of an earlier load in a reused record.
void ReadByHand(TCameraDataImage& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    ReadByHand(r.Attributes, p, prefix + QStringLiteral("Attributes"));
    ReadByHand(r.Filters, p, prefix + QStringLiteral("Filters"));
}

// Reads the bytes with the key "Data" into LensData, the pair of the renamed key in the save.
// LensType accepts the ordinals 0 to 2 and turns others into ltNormal.
void ReadByHand(TCameraDataLens& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.LensType = EnumOrDefault(
        p.ReadIntegerParam(prefix + QStringLiteral("LensType"), rmUseDefaultOnException, ltNormal), 3,
        ltNormal);
    r.LensData = p.ReadBytesParam(prefix + QStringLiteral("Data"), rmUseDefaultOnException, QByteArray());
}

// MaskType has two values: 0 and 1 are kept, and 2 or more falls back to pmOpaque. BlurFactor
// defaults to 1, and the mask text is taken without a check of its form.
void ReadByHand(TCameraDataPrivacyMask& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Mask = p.ReadStringParam(prefix + QStringLiteral("Mask"), rmUseDefaultOnException, QString());
    r.MaskType = EnumOrDefault(
        p.ReadIntegerParam(prefix + QStringLiteral("MaskType"), rmUseDefaultOnException, pmOpaque), 2,
        pmOpaque);
    r.BlurFactor = p.ReadIntegerParam(prefix + QStringLiteral("BlurFactor"), rmUseDefaultOnException, 1);
    r.Users = p.ReadStringParam(prefix + QStringLiteral("Users"), rmUseDefaultOnException, QString());
    r.UserGroups =
        p.ReadStringParam(prefix + QStringLiteral("UserGroups"), rmUseDefaultOnException, QString());
}

// Logic has two values and falls back to cpBlock. AutoDeactivateTime is 600 when absent, though
// the flag that goes with it is then false, so the number waits unused until the flag is set.
void ReadByHand(TCameraDataPrivacyMode& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Logic = EnumOrDefault(
        p.ReadIntegerParam(prefix + QStringLiteral("Logic"), rmUseDefaultOnException, cpBlock), 2, cpBlock);
    r.AutoDeactivate =
        p.ReadBooleanParam(prefix + QStringLiteral("AutoDeactivate"), rmUseDefaultOnException, false);
    r.AutoDeactivateTime =
        p.ReadIntegerParam(prefix + QStringLiteral("AutoDeactivateTime"), rmUseDefaultOnException, 600);
    r.AutoOperationOnPTZUsage = p.ReadBooleanParam(prefix + QStringLiteral("AutoOperationOnPTZUsage"),
                                                   rmUseDefaultOnException, false);
    r.AutoOperationOnPTZPatrol = p.ReadBooleanParam(prefix + QStringLiteral("AutoOperationOnPTZPatrol"),
                                                    rmUseDefaultOnException, false);
    r.UserGroups =
        p.ReadStringParam(prefix + QStringLiteral("UserGroups"), rmUseDefaultOnException, QString());
    r.Users = p.ReadStringParam(prefix + QStringLiteral("Users"), rmUseDefaultOnException, QString());
}

// Reads the two halves from their separate prefixes. Both have Users and UserGroups, and each gets
// its own lists; one half does not fall back on the other.
void ReadByHand(TCameraDataPrivacy& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    ReadByHand(r.PrivacyMask, p, prefix + QStringLiteral("PrivacyMask"));
    ReadByHand(r.PrivacyMode, p, prefix + QStringLiteral("PrivacyMode"));
}

// An absent name and a stored empty array both end as an empty array, so the reader cannot tell a
// record without links from one that was never given any.
void ReadByHand(TCameraDataObjectLinks& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.ObjectLinks =
        p.ReadBytesParam(prefix + QStringLiteral("ObjectLinks"), rmUseDefaultOnException, QByteArray());
}

// A name can be replaced twice: by ReadStringParam when it is absent, and by the check below when
// it is present but not acceptable.
void ReadByHand(TCameraDataOperationalMaps& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.IconFilename = p.ReadStringParam(prefix + QStringLiteral("IconFilename"), rmUseDefaultOnException,
                                       QStringLiteral("Camera_3dRight_Blue.png"));
    // The hand-written form of a field's Accepting check. The default has to be one the check
    // accepts, since it goes through the same test and is then only put in place of itself.
    if (!IsBareFileName(r.IconFilename))
        r.IconFilename = QStringLiteral("Camera_3dRight_Blue.png");
}

// The root of the hand-written load. Each branch is visited whether or not the set holds names for
// it, so an empty set gives a record of defaults throughout the fields assigned here, and a record
// used before is overwritten.
void ReadByHand(TCameraData& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    ReadByHand(r.General, p, prefix + QStringLiteral("General"));
    ReadByHand(r.MotionDetection, p, prefix + QStringLiteral("MotionDetection"));
    ReadByHand(r.Audio, p, prefix + QStringLiteral("Audio"));
    ReadByHand(r.Image, p, prefix + QStringLiteral("Image"));
    ReadByHand(r.Lens, p, prefix + QStringLiteral("Lens"));
    ReadByHand(r.Streaming, p, prefix + QStringLiteral("Streaming"));
    ReadByHand(r.Recording, p, prefix + QStringLiteral("Recording"));
    ReadByHand(r.Rights, p, prefix + QStringLiteral("Rights"));
    ReadByHand(r.PTZ, p, prefix + QStringLiteral("PTZ"));
    ReadByHand(r.IO, p, prefix + QStringLiteral("IO"));
    ReadByHand(r.Events, p, prefix + QStringLiteral("Events"));
    ReadByHand(r.Privacy, p, prefix + QStringLiteral("Privacy"));
    ReadByHand(r.ObjectLinks, p, prefix + QStringLiteral("ObjectLinks"));
    ReadByHand(r.OperationalMaps, p, prefix + QStringLiteral("OperationalMaps"));
}

// The default profile name is fetched at each call and not stored, like the table's
// WithCurrentDefault. It is used even when UseProfile is false, so the field is filled before the
// option is first switched on.
void ReadByHand(TCameraDataMotionDetectionProfileData& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.UseProfile = p.ReadBooleanParam(prefix + QStringLiteral("UseProfile"), rmUseDefaultOnException, false);
    r.Profile = p.ReadStringParam(prefix + QStringLiteral("Profile"), rmUseDefaultOnException,
                                  DefaultRecordingProfileName);
}

// This DetectionType has four values, one more than the parent's, so the counts are not
// interchangeable: with 3 here, a stored ordinal 3 would be turned into tdmIncluir.
void ReadByHand(TCameraDataMotionDetectionSensorData& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Area = p.ReadStringParam(prefix + QStringLiteral("Area"), rmUseDefaultOnException, QString());
    r.DetectionType = EnumOrDefault(
        p.ReadIntegerParam(prefix + QStringLiteral("DetectionType"), rmUseDefaultOnException, tdmIncluir), 4,
        tdmIncluir);
    r.Sensitivity = p.ReadIntegerParam(prefix + QStringLiteral("Sensitivity"), rmUseDefaultOnException, 80);
}

// Defaults as in the table: both flags false and HoldoffTime 3. A stored HoldoffTime is kept also
// when both flags are off.
void ReadByHand(TCameraDataMotionDetectionAutoDisablePTZData& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.DisableOnPTZOperation =
        p.ReadBooleanParam(prefix + QStringLiteral("DisableOnPTZOperation"), rmUseDefaultOnException, false);
    r.DisableOnPTZPreset =
        p.ReadBooleanParam(prefix + QStringLiteral("DisableOnPTZPreset"), rmUseDefaultOnException, false);
    r.HoldoffTime = p.ReadIntegerParam(prefix + QStringLiteral("HoldoffTime"), rmUseDefaultOnException, 3);
}

// Only extends the prefix, like its save counterpart. Both sides have to keep the level, or
// "MotionDetectionAutoDisablePTZ" on one side would meet "MotionDetectionAutoDisable" on the
// other.
void ReadByHand(TCameraDataMotionDetectionAutoDisableData& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    ReadByHand(r.PTZ, p, prefix + QStringLiteral("PTZ"));
}

// Three values are valid for this DetectionType; ordinal 3, valid in the sensor record, gives
// mdSoftware here. EndInterval is 1500 when absent, as in the table.
void ReadByHand(TCameraDataMotionDetection& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.DetectionType = EnumOrDefault(
        p.ReadIntegerParam(prefix + QStringLiteral("DetectionType"), rmUseDefaultOnException, mdSoftware), 3,
        mdSoftware);
    r.UseIFrameOnly =
        p.ReadBooleanParam(prefix + QStringLiteral("UseIFrameOnly"), rmUseDefaultOnException, false);
    r.EndInterval = p.ReadIntegerParam(prefix + QStringLiteral("EndInterval"), rmUseDefaultOnException, 1500);
    ReadByHand(r.Profile, p, prefix + QStringLiteral("Profile"));
    ReadByHand(r.Sensor, p, prefix + QStringLiteral("Sensor"));
    ReadByHand(r.AutoDisable, p, prefix + QStringLiteral("AutoDisable"));
}

// The default is true: a blob that says nothing about audio input gives a record with it active. A
// stored false is a found value and is kept.
void ReadByHand(TCameraDataAudioInput& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Activate = p.ReadBooleanParam(prefix + QStringLiteral("Activate"), rmUseDefaultOnException, true);
}

// Has the same default as the input, looked up under its own name, so a blob that holds the input
// flag alone sets the input from it and the output to true.
void ReadByHand(TCameraDataAudioOutput& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Activate = p.ReadBooleanParam(prefix + QStringLiteral("Activate"), rmUseDefaultOnException, true);
}

// Both directions are read from separate prefixes; there is no flag for audio as a whole.
void ReadByHand(TCameraDataAudio& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    ReadByHand(r.Input, p, prefix + QStringLiteral("Input"));
    ReadByHand(r.Output, p, prefix + QStringLiteral("Output"));
}

// Looks for "Active", the spelling the save uses. The event lists are read even when the flag is
// false, so a switched-off change keeps its events.
void ReadByHand(TCameraDataStreamingRecordingProfileChangeOnEvent& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Active = p.ReadBooleanParam(prefix + QStringLiteral("Active"), rmUseDefaultOnException, false);
    r.StartEvents =
        p.ReadStringParam(prefix + QStringLiteral("StartEvents"), rmUseDefaultOnException, QString());
    r.EndEvents = p.ReadStringParam(prefix + QStringLiteral("EndEvents"), rmUseDefaultOnException, QString());
}

// Three kinds of default meet here: a constant flag, the shared kRed and a description asked for
// at each read, since it follows the language.
void ReadByHand(TCameraDataStreamingRecordingProfileChangeBookmark& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Activate = p.ReadBooleanParam(prefix + QStringLiteral("Activate"), rmUseDefaultOnException, false);
    r.Color = p.ReadIntegerParam(prefix + QStringLiteral("Color"), rmUseDefaultOnException, kRed);
    r.Description = p.ReadStringParam(prefix + QStringLiteral("Description"), rmUseDefaultOnException,
                                      DefaultProfileChangeBookmarkDescription());
}

// MediaProfile defaults to an empty text here and not to the default recording profile, unlike the
// field of that name one level up.
void ReadByHand(TCameraDataStreamingRecordingProfileChange& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.ChangeOnMotion =
        p.ReadBooleanParam(prefix + QStringLiteral("ChangeOnMotion"), rmUseDefaultOnException, false);
    r.MediaProfile =
        p.ReadStringParam(prefix + QStringLiteral("MediaProfile"), rmUseDefaultOnException, QString());
    ReadByHand(r.ChangeOnEvent, p, prefix + QStringLiteral("ChangeOnEvent"));
    ReadByHand(r.Bookmark, p, prefix + QStringLiteral("Bookmark"));
}

// The defaults are false and 5, as in the table. Reading Size does not depend on Activate.
void ReadByHand(TCameraDataStreamingRecordingSnapshotBuffer& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Activate = p.ReadBooleanParam(prefix + QStringLiteral("Activate"), rmUseDefaultOnException, false);
    r.Size = p.ReadIntegerParam(prefix + QStringLiteral("Size"), rmUseDefaultOnException, 5);
}

// An absent profile becomes the current default recording name. A stored empty text does not: it
// was found, and it is kept as it is.
void ReadByHand(TCameraDataStreamingRecording& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.MediaProfile = p.ReadStringParam(prefix + QStringLiteral("MediaProfile"), rmUseDefaultOnException,
                                       DefaultRecordingProfileName);
    ReadByHand(r.ProfileChange, p, prefix + QStringLiteral("ProfileChange"));
    ReadByHand(r.SnapshotBuffer, p, prefix + QStringLiteral("SnapshotBuffer"));
}

// With nothing stored the selection is off and names no profile. The two are read separately, so a
// set with the flag alone gives an active selection with an empty profile.
void ReadByHand(TCameraDataStreamingVisualizationSelection& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Active = p.ReadBooleanParam(prefix + QStringLiteral("Active"), rmUseDefaultOnException, false);
    r.ChangeMediaProfile =
        p.ReadStringParam(prefix + QStringLiteral("ChangeMediaProfile"), rmUseDefaultOnException, QString());
}

void ReadByHand(TCameraDataStreamingVisualization& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.InternalAddress =
        p.ReadStringParam(prefix + QStringLiteral("InternalAddress"), rmUseDefaultOnException, QString());
    r.InternalPort = p.ReadIntegerParam(prefix + QStringLiteral("InternalPort"), rmUseDefaultOnException, 80);
    r.ExternalAddress =
        p.ReadStringParam(prefix + QStringLiteral("ExternalAddress"), rmUseDefaultOnException, QString());
    r.ExternalPort = p.ReadIntegerParam(prefix + QStringLiteral("ExternalPort"), rmUseDefaultOnException, 80);
    r.Username = p.ReadStringParam(prefix + QStringLiteral("Username"), rmUseDefaultOnException, QString());
    r.Password = p.ReadStringParam(prefix + QStringLiteral("Password"), rmUseDefaultOnException, QString());
    r.Timeout = p.ReadIntegerParam(prefix + QStringLiteral("Timeout"), rmUseDefaultOnException, 4000);
    // Both profiles fall back to the same viewing name, each by its own lookup. If the blob holds
    // MediaProfile alone, MobileMediaProfile becomes the default name and not the stored profile.
    r.MediaProfile = p.ReadStringParam(prefix + QStringLiteral("MediaProfile"), rmUseDefaultOnException,
                                       DefaultViewingProfileName);
    r.MobileMediaProfile = p.ReadStringParam(prefix + QStringLiteral("MobileMediaProfile"),
                                             rmUseDefaultOnException, DefaultViewingProfileName);
    r.Relay = p.ReadBooleanParam(prefix + QStringLiteral("Relay"), rmUseDefaultOnException, true);
    ReadByHand(r.CameraSelection, p, prefix + QStringLiteral("CameraSelection"));
}

// The default of MediaProfiles comes from a call. It is evaluated as an argument at each read,
// even when the stored text is found, just as the table's reader fetches its default before the
// lookup; both sides pay for it.
void ReadByHand(TCameraDataStreaming& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.MediaProfiles = p.ReadStringParam(prefix + QStringLiteral("MediaProfiles"), rmUseDefaultOnException,
                                        GetDefaultMediaProfilesText());
    ReadByHand(r.Recording, p, prefix + QStringLiteral("Recording"));
    ReadByHand(r.Visualization, p, prefix + QStringLiteral("Visualization"));
}

// With no names stored, the schedule is an empty array and the event lists are empty texts. The
// bytes are not looked into, so their length is not judged here.
void ReadByHand(TCameraDataRecordingConfigurationScheduling& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Schedule = p.ReadBytesParam(prefix + QStringLiteral("Schedule"), rmUseDefaultOnException, QByteArray());
    r.InitialEvents =
        p.ReadStringParam(prefix + QStringLiteral("InitialEvents"), rmUseDefaultOnException, QString());
    r.FinalEvents =
        p.ReadStringParam(prefix + QStringLiteral("FinalEvents"), rmUseDefaultOnException, QString());
}

// Four recording types are known: a stored 3 is cast and a stored 4 gives rtContinuous.
// RecordingDays is 30 and both buffers are 3 when absent, as the table has them.
void ReadByHand(TCameraDataRecordingConfiguration& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.RecordingType = EnumOrDefault(
        p.ReadIntegerParam(prefix + QStringLiteral("RecordingType"), rmUseDefaultOnException, rtContinuous),
        4, rtContinuous);
    r.RecordingDays =
        p.ReadIntegerParam(prefix + QStringLiteral("RecordingDays"), rmUseDefaultOnException, 30);
    r.KeepConnectionOpen =
        p.ReadBooleanParam(prefix + QStringLiteral("KeepConnectionOpen"), rmUseDefaultOnException, false);
    r.BufferPre = p.ReadIntegerParam(prefix + QStringLiteral("BufferPre"), rmUseDefaultOnException, 3);
    r.BufferPos = p.ReadIntegerParam(prefix + QStringLiteral("BufferPos"), rmUseDefaultOnException, 3);
    ReadByHand(r.Scheduling, p, prefix + QStringLiteral("Scheduling"));
}

// False when absent, so an older or partial blob does not switch self healing on by itself.
void ReadByHand(TCameraDataRecordingEdgeSelfHealing& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Activate = p.ReadBooleanParam(prefix + QStringLiteral("Activate"), rmUseDefaultOnException, false);
}

// Activate defaults to true, unlike the flag of the edge record that holds it. An empty set thus
// gives a bookmark that is ready but an edge that is off.
void ReadByHand(TCameraDataRecordingEdgeBookmark& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Activate = p.ReadBooleanParam(prefix + QStringLiteral("Activate"), rmUseDefaultOnException, true);
    r.Color = p.ReadIntegerParam(prefix + QStringLiteral("Color"), rmUseDefaultOnException, kRed);
    r.Description = p.ReadStringParam(prefix + QStringLiteral("Description"), rmUseDefaultOnException,
                                      DefaultEdgeBookmarkDescription());
}

// The sub-records are read also when the edge is off, so their settings are in the record when it
// is switched on.
void ReadByHand(TCameraDataRecordingEdge& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Activate = p.ReadBooleanParam(prefix + QStringLiteral("Activate"), rmUseDefaultOnException, false);
    ReadByHand(r.SelfHealing, p, prefix + QStringLiteral("SelfHealing"));
    ReadByHand(r.Bookmark, p, prefix + QStringLiteral("Bookmark"));
}

// Three flags out of four would be easy to copy wrongly: wiping and the error alert default to
// true, archiving itself and the completion alert to false. The day counts are 2 for wiping and 1
// for syncing.
void ReadByHand(TCameraDataRecordingArchiving& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Activate = p.ReadBooleanParam(prefix + QStringLiteral("Activate"), rmUseDefaultOnException, false);
    r.Directory = p.ReadStringParam(prefix + QStringLiteral("Directory"), rmUseDefaultOnException, QString());
    r.WipeRecordings =
        p.ReadBooleanParam(prefix + QStringLiteral("WipeRecordings"), rmUseDefaultOnException, true);
    r.WipeRecordingsDays =
        p.ReadIntegerParam(prefix + QStringLiteral("WipeRecordingsDays"), rmUseDefaultOnException, 2);
    r.SyncDays = p.ReadIntegerParam(prefix + QStringLiteral("SyncDays"), rmUseDefaultOnException, 1);
    r.OperationSchedule =
        p.ReadBytesParam(prefix + QStringLiteral("OperationSchedule"), rmUseDefaultOnException, QByteArray());
    r.ArchivingErrorAlert =
        p.ReadBooleanParam(prefix + QStringLiteral("ArchivingErrorAlert"), rmUseDefaultOnException, true);
    r.ArchivingCompleteAlert =
        p.ReadBooleanParam(prefix + QStringLiteral("ArchivingCompleteAlert"), rmUseDefaultOnException, false);
    r.AlertGroup =
        p.ReadStringParam(prefix + QStringLiteral("AlertGroup"), rmUseDefaultOnException, QString());
}

// Ordinals 0 to 2 are kept and others give cmNone. SourceObject is read regardless, so it can hold
// a text while the type is cmNone.
void ReadByHand(TCameraDataRecordingMetadata& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Activate = p.ReadBooleanParam(prefix + QStringLiteral("Activate"), rmUseDefaultOnException, false);
    r.MetadataType = EnumOrDefault(
        p.ReadIntegerParam(prefix + QStringLiteral("MetadataType"), rmUseDefaultOnException, cmNone), 3,
        cmNone);
    r.SourceObject =
        p.ReadStringParam(prefix + QStringLiteral("SourceObject"), rmUseDefaultOnException, QString());
}

// Reads four branches under the top-level "Recording" prefix, matching the save line for line.
// Leaving one out would keep the record's earlier values for it and make the check in main fail if
// they differ.
void ReadByHand(TCameraDataRecording& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    ReadByHand(r.Config, p, prefix + QStringLiteral("Config"));
    ReadByHand(r.Edge, p, prefix + QStringLiteral("Edge"));
    ReadByHand(r.Archiving, p, prefix + QStringLiteral("Archiving"));
    ReadByHand(r.Metadata, p, prefix + QStringLiteral("Metadata"));
}

// Both lists are empty texts when absent. What an empty list means for a right is not decided
// here; the reader only reports what was stored.
void ReadByHand(TCameraDataRightsData& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Users = p.ReadStringParam(prefix + QStringLiteral("Users"), rmUseDefaultOnException, QString());
    r.UserGroups =
        p.ReadStringParam(prefix + QStringLiteral("UserGroups"), rmUseDefaultOnException, QString());
}

// Mirrors the two levels of the save, so "RightsAudioListenUsers" and "RightsAudioSpeakUsers" end
// in different members.
void ReadByHand(TCameraDataRightsAudio& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    ReadByHand(r.Listen, p, prefix + QStringLiteral("Listen"));
    ReadByHand(r.Speak, p, prefix + QStringLiteral("Speak"));
}

// Each right has its own prefix and gets its own lists. No right takes over the lists of another
// when its names are missing.
void ReadByHand(TCameraDataRights& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    ReadByHand(r.Playback, p, prefix + QStringLiteral("Playback"));
    ReadByHand(r.LiveView, p, prefix + QStringLiteral("LiveView"));
    ReadByHand(r.PTZ, p, prefix + QStringLiteral("PTZ"));
    ReadByHand(r.Audio, p, prefix + QStringLiteral("Audio"));
}

// Absent names give an empty schedule and empty exclusion lists. The schedule is asked for as
// Bytes and the lists as String, the types the save used.
void ReadByHand(TCameraDataPTZOperationSchedule& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Schedule = p.ReadBytesParam(prefix + QStringLiteral("Schedule"), rmUseDefaultOnException, QByteArray());
    r.ExcludedUserGroups =
        p.ReadStringParam(prefix + QStringLiteral("ExcludedUserGroups"), rmUseDefaultOnException, QString());
    r.ExcludedUsers =
        p.ReadStringParam(prefix + QStringLiteral("ExcludedUsers"), rmUseDefaultOnException, QString());
}

// UsageTime is 60 and KeepLastUser false when nothing is stored.
void ReadByHand(TCameraDataPTZUsageData& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.UsageTime = p.ReadIntegerParam(prefix + QStringLiteral("UsageTime"), rmUseDefaultOnException, 60);
    r.KeepLastUser =
        p.ReadBooleanParam(prefix + QStringLiteral("KeepLastUser"), rmUseDefaultOnException, false);
}

// UnlockOnDeselect starts as true and UnlockTimer as false, so an empty set gives a lock that has
// the timer off, with 120 held ready in UnlockTime.
void ReadByHand(TCameraDataPTZLockData& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.UnlockTimer =
        p.ReadBooleanParam(prefix + QStringLiteral("UnlockTimer"), rmUseDefaultOnException, false);
    r.UnlockTime = p.ReadIntegerParam(prefix + QStringLiteral("UnlockTime"), rmUseDefaultOnException, 120);
    r.UnlockOnDeselect =
        p.ReadBooleanParam(prefix + QStringLiteral("UnlockOnDeselect"), rmUseDefaultOnException, true);
}

// Three of the four flags default to true; AllowStop is the exception. The number for resuming is
// 60 and is read from the longer key, "ResumeAfterTimeInt".
void ReadByHand(TCameraDataPTZPatrolData& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Active = p.ReadBooleanParam(prefix + QStringLiteral("Active"), rmUseDefaultOnException, true);
    r.ResumeOnExit =
        p.ReadBooleanParam(prefix + QStringLiteral("ResumeOnExit"), rmUseDefaultOnException, true);
    r.AllowStop = p.ReadBooleanParam(prefix + QStringLiteral("AllowStop"), rmUseDefaultOnException, false);
    r.Schemes = p.ReadBytesParam(prefix + QStringLiteral("Schemes"), rmUseDefaultOnException, QByteArray());
    r.ResumeAfterTime =
        p.ReadBooleanParam(prefix + QStringLiteral("ResumeAfterTime"), rmUseDefaultOnException, true);
    r.ResumeAfterTimeInt =
        p.ReadIntegerParam(prefix + QStringLiteral("ResumeAfterTimeInt"), rmUseDefaultOnException, 60);
    r.Schedule = p.ReadBytesParam(prefix + QStringLiteral("Schedule"), rmUseDefaultOnException, QByteArray());
}

// The bytes are taken over whole; an absent name gives an empty list.
void ReadByHand(TCameraDataPTZAuxiliaryData& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.List = p.ReadBytesParam(prefix + QStringLiteral("List"), rmUseDefaultOnException, QByteArray());
}

// Delay is 200 when absent. The scales read themselves and apply their own rules to missing names,
// so no default for them appears here.
void ReadByHand(TCameraDataPTZJoystickAdjust& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Delay = p.ReadIntegerParam(prefix + QStringLiteral("Delay"), rmUseDefaultOnException, 200);
    r.PanScale.ReadParams(p, prefix + QStringLiteral("PanScale"));
    r.TiltScale.ReadParams(p, prefix + QStringLiteral("TiltScale"));
    r.ZoomScale.ReadParams(p, prefix + QStringLiteral("ZoomScale"));
    r.FocusScale.ReadParams(p, prefix + QStringLiteral("FocusScale"));
    r.IrisScale.ReadParams(p, prefix + QStringLiteral("IrisScale"));
}

// A set with no PTZ names gives an active PTZ record of type ptzInternal. The three integers have
// three different defaults: ID485 is 0, COMPort 1 and Home -1.
void ReadByHand(TCameraDataPTZ& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Activate = p.ReadBooleanParam(prefix + QStringLiteral("Activate"), rmUseDefaultOnException, true);
    r.PTZType = EnumOrDefault(
        p.ReadIntegerParam(prefix + QStringLiteral("PTZType"), rmUseDefaultOnException, ptzInternal), 3,
        ptzInternal);
    r.Driver = p.ReadStringParam(prefix + QStringLiteral("Driver"), rmUseDefaultOnException, QString());
    r.ID485 = p.ReadIntegerParam(prefix + QStringLiteral("ID485"), rmUseDefaultOnException, 0);
    r.COMPort = p.ReadIntegerParam(prefix + QStringLiteral("COMPort"), rmUseDefaultOnException, 1);
    r.Presets = p.ReadStringParam(prefix + QStringLiteral("Presets"), rmUseDefaultOnException, QString());
    // The only negative default here, which makes an absent Home differ from a stored 0.
    // EnumOrDefault is not involved: Home is a plain integer and negative values are kept.
    r.Home = p.ReadIntegerParam(prefix + QStringLiteral("Home"), rmUseDefaultOnException, -1);
    ReadByHand(r.OperationSchedule, p, prefix + QStringLiteral("OperationSchedule"));
    ReadByHand(r.Usage, p, prefix + QStringLiteral("Usage"));
    ReadByHand(r.Lock, p, prefix + QStringLiteral("Lock"));
    ReadByHand(r.Patrol, p, prefix + QStringLiteral("Patrol"));
    ReadByHand(r.Auxiliary, p, prefix + QStringLiteral("Auxiliary"));
    ReadByHand(r.Joystick, p, prefix + QStringLiteral("Joystick"));
}

// The interval is 2000 and the timeout 10000 when absent. This Timeout shares its key with the
// general connection and the visualization, and each has its own default.
void ReadByHand(TCameraDataIOInput& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.InputEvents =
        p.ReadStringParam(prefix + QStringLiteral("InputEvents"), rmUseDefaultOnException, QString());
    r.PoolingInterval =
        p.ReadIntegerParam(prefix + QStringLiteral("PoolingInterval"), rmUseDefaultOnException, 2000);
    r.Timeout = p.ReadIntegerParam(prefix + QStringLiteral("Timeout"), rmUseDefaultOnException, 10000);
    r.Scheduling =
        p.ReadBytesParam(prefix + QStringLiteral("Scheduling"), rmUseDefaultOnException, QByteArray());
}

// An absent name gives an empty text; the scripts are not split or checked on reading.
void ReadByHand(TCameraDataIOOutput& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Scripts = p.ReadStringParam(prefix + QStringLiteral("Scripts"), rmUseDefaultOnException, QString());
}

// The order of the three is the save's. The virtual ports read themselves and get the joined name
// as their prefix, so this function knows nothing of the names below "IOVPorts".
void ReadByHand(TCameraDataIO& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    ReadByHand(r.Input, p, prefix + QStringLiteral("Input"));
    ReadByHand(r.Output, p, prefix + QStringLiteral("Output"));
    r.VPorts.ReadParams(p, prefix + QStringLiteral("VPorts"));
}

// The event is active, retriggers and has a time of 60 when nothing is stored. The actions follow
// their own rules for absent names.
void ReadByHand(TCameraDataEventsCommunicationFailure& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Activate = p.ReadBooleanParam(prefix + QStringLiteral("Activate"), rmUseDefaultOnException, true);
    r.FailureTime = p.ReadIntegerParam(prefix + QStringLiteral("FailureTime"), rmUseDefaultOnException, 60);
    r.Retrigger = p.ReadBooleanParam(prefix + QStringLiteral("Retrigger"), rmUseDefaultOnException, true);
    r.EventActions.ReadParams(p, prefix + QStringLiteral("EventActions"));
}

// Both flags default to true, so an empty set gives an event that is active and restricted by
// TriggerOnFailureOnly.
void ReadByHand(TCameraDataEventsCommunicationRestore& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Activate = p.ReadBooleanParam(prefix + QStringLiteral("Activate"), rmUseDefaultOnException, true);
    r.TriggerOnFailureOnly =
        p.ReadBooleanParam(prefix + QStringLiteral("TriggerOnFailureOnly"), rmUseDefaultOnException, true);
    r.EventActions.ReadParams(p, prefix + QStringLiteral("EventActions"));
}

// Reads "Failure" and "Restored" separately, so a blob with one of them gives stored values for
// that side and defaults for the other.
void ReadByHand(TCameraDataEventsCommunication& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    ReadByHand(r.Failure, p, prefix + QStringLiteral("Failure"));
    ReadByHand(r.Restored, p, prefix + QStringLiteral("Restored"));
}

// RearmTime defaults to 3600, far from the 10 of the motion detection event with the same key;
// copying a line between the two would be easy to overlook.
void ReadByHand(TCameraDataEventsRecordingError& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Activate = p.ReadBooleanParam(prefix + QStringLiteral("Activate"), rmUseDefaultOnException, true);
    r.RearmTime = p.ReadIntegerParam(prefix + QStringLiteral("RearmTime"), rmUseDefaultOnException, 3600);
    r.EventActions.ReadParams(p, prefix + QStringLiteral("EventActions"));
}

// Active when absent. As in the save there is no time to read, only the actions after the flag.
void ReadByHand(TCameraDataEventsRecordingRestored& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Activate = p.ReadBooleanParam(prefix + QStringLiteral("Activate"), rmUseDefaultOnException, true);
    r.EventActions.ReadParams(p, prefix + QStringLiteral("EventActions"));
}

// The prefix of this level keeps these two events apart from the communication events, which use
// the same member keys.
void ReadByHand(TCameraDataEventsRecording& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    ReadByHand(r.Failure, p, prefix + QStringLiteral("Failure"));
    ReadByHand(r.Restored, p, prefix + QStringLiteral("Restored"));
}

// Off by default, unlike the communication and recording events. The rearm times are 10 and, for
// the one ending in "Email", 300.
void ReadByHand(TCameraDataEventsMotionDetection& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Activate = p.ReadBooleanParam(prefix + QStringLiteral("Activate"), rmUseDefaultOnException, false);
    r.RearmTime = p.ReadIntegerParam(prefix + QStringLiteral("RearmTime"), rmUseDefaultOnException, 10);
    r.RearmTimeEmail =
        p.ReadIntegerParam(prefix + QStringLiteral("RearmTimeEmail"), rmUseDefaultOnException, 300);
    r.Scheduling =
        p.ReadBytesParam(prefix + QStringLiteral("Scheduling"), rmUseDefaultOnException, QByteArray());
    r.EventActions.ReadParams(p, prefix + QStringLiteral("EventActions"));
}

// Serves both sides of the audio detection with the same defaults: off, a threshold of 50 and a
// detection time of 1.0. Different defaults for High and Low would need separate overloads.
void ReadByHand(TCameraDataEventsAudioDetectionData& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Activate = p.ReadBooleanParam(prefix + QStringLiteral("Activate"), rmUseDefaultOnException, false);
    r.Threshold = p.ReadIntegerParam(prefix + QStringLiteral("Threshold"), rmUseDefaultOnException, 50);
    r.DetectionTime =
        p.ReadDoubleParam(prefix + QStringLiteral("DetectionTime"), rmUseDefaultOnException, 1.0);
    r.Scheduling =
        p.ReadBytesParam(prefix + QStringLiteral("Scheduling"), rmUseDefaultOnException, QByteArray());
    r.EventActions.ReadParams(p, prefix + QStringLiteral("EventActions"));
}

// The two sides are looked up under their own prefixes; a missing Low is not filled from High.
void ReadByHand(TCameraDataEventsAudioDetection& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    ReadByHand(r.High, p, prefix + QStringLiteral("High"));
    ReadByHand(r.Low, p, prefix + QStringLiteral("Low"));
}

// Off and without events when nothing is stored. The bytes are kept even if the flag is false.
void ReadByHand(TCameraDataEventsDeviceEvents& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.Activate = p.ReadBooleanParam(prefix + QStringLiteral("Activate"), rmUseDefaultOnException, false);
    r.Events = p.ReadBytesParam(prefix + QStringLiteral("Events"), rmUseDefaultOnException, QByteArray());
}

// The last of the hand-written readers and the parent of the five event groups. ManualEvents is an
// empty text when absent and is otherwise kept in the packed form in which it was stored.
void ReadByHand(TCameraDataEvents& r, const TCommParams& p, QString prefix) {
    p.DottedParamPrefix(prefix);
    r.ManualEvents =
        p.ReadStringParam(prefix + QStringLiteral("ManualEvents"), rmUseDefaultOnException, QString());
    ReadByHand(r.Communication, p, prefix + QStringLiteral("Communication"));
    ReadByHand(r.Recording, p, prefix + QStringLiteral("Recording"));
    ReadByHand(r.MotionDetection, p, prefix + QStringLiteral("MotionDetection"));
    ReadByHand(r.AudioDetection, p, prefix + QStringLiteral("AudioDetection"));
    ReadByHand(r.DeviceEvents, p, prefix + QStringLiteral("DeviceEvents"));
}

// A record with a value in every text, list and identifier, as a configured camera has.
TCameraData Sample() {
    // Starts from the table defaults set by the constructors, so the fields not named below hold
    // defaults and are saved like the others. A save writes them too, which is why the blob is
    // that of a full record.
    TCameraData camera;
    camera.General.DUID = TDUID::CreateNew(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    camera.General.Name = QStringLiteral("Portaria norte");
    // An accented letter is included on purpose of coverage: the comparison in main then also
    // shows that text outside ASCII comes back unchanged. The presets below contain one as well.
    camera.General.Description = QStringLiteral("Entrada de veículos");
    // Lies in a range reserved for documentation, so it names no real host; nothing in the
    // benchmark connects to it.
    camera.General.Connection.Address = QStringLiteral("192.0.2.17");
    camera.General.Connection.Username = QStringLiteral("operador");
    camera.General.Connection.Password = QStringLiteral("segredo");
    camera.General.Directory = QStringLiteral("/srv/gravacoes/portaria");
    camera.Privacy.PrivacyMask.Mask = QStringLiteral("16x12,1,3,2,4-5,7,6,8-");
    // A block of one repeated byte gives the blob a Bytes value of some size. The content plays no
    // part, as neither form looks into it.
    camera.Lens.LensData = QByteArray(512, '\x11');
    camera.Recording.Config.Scheduling.Schedule = QByteArray(168, '\x01');
    camera.PTZ.Presets = QStringLiteral("1-1:Portão2-2:Rua");
    // Fills a member of a record that writes itself, so that path too is taken with data in it and
    // not only with an empty value.
    camera.Events.Communication.Failure.EventActions.Actions = QByteArray(64, '\x02');
    camera.Events.ManualEvents = QStringLiteral("eJzLSM3JyVcozy/KSQEAGgQEXQ==");
    return camera;
}

// Uses cdsFull because the hand-written form has no mode and writes its fields unconditionally.
// With cdsView or cdsFilters the tables would leave fields out and the blobs could not be equal.
QByteArray SaveTables(const TCameraData& camera) {
    return camera.Serialize(cdsFull);
}

// Takes two steps: the parameters are first collected in a set and the set is then serialised.
// Both are part of the timed work, as is the building and freeing of the set at each call. The set
// is new each time, so its names carry no dots.
QByteArray SaveHand(const TCameraData& camera) {
    TCommParams params;
    SaveByHand(camera, params, QString());
    return params.Serialize();
}

// The record is made before the loop, so its construction is not timed. DoNotOptimize keeps the
// compiler from dropping a blob that nobody reads.
void BM_CameraRecord_SaveTables(benchmark::State& state) {
    const TCameraData camera = Sample();
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveTables(camera));
    // One record per iteration, so the reported items per second are records per second and can be
    // compared across the four benchmarks.
    state.SetItemsProcessed(state.iterations());
}

// Differs from the table benchmark in the save call alone; keep the rest equal when changing one
// of them, or the times stop being comparable.
void BM_CameraRecord_SaveByHand(benchmark::State& state) {
    const TCameraData camera = Sample();
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveHand(camera));
    state.SetItemsProcessed(state.iterations());
}

// The blob is made once, outside the timed loop. The record is reused: the first pass fills a
// fresh one and the later passes overwrite equal values, so the times are mostly those of loading
// into a filled record.
void BM_CameraRecord_LoadTables(benchmark::State& state) {
    const QByteArray blob = SaveTables(Sample());
    TCameraData camera;
    for (auto _ : state)
        benchmark::DoNotOptimize(camera.Deserialize(blob));
    state.SetItemsProcessed(state.iterations());
}

// Reads the blob the tables wrote, the same input as the other load benchmark. That is possible
// because main has first made sure that both forms produce the same bytes.
void BM_CameraRecord_LoadByHand(benchmark::State& state) {
    const QByteArray blob = SaveTables(Sample());
    TCameraData camera;
    for (auto _ : state) {
        // Made anew in each pass, so that parsing the blob counts towards the load and no
        // parameters are left over from the pass before.
        TCommParams params;
        // A blob that could not be parsed would leave the reading out and make the pass look fast.
        // The check in main has parsed the same bytes before any benchmark runs, so that case ends
        // the program earlier.
        if (params.Deserialize(blob))
            ReadByHand(camera, params, QString());
        // The whole record is marked as used, as ReadByHand returns nothing that could be passed
        // on; otherwise its assignments might be optimised away.
        benchmark::DoNotOptimize(camera);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// BENCHMARK registers a function under its own name. The summary in main repeats these four names
// as strings, so a function that is renamed has to be renamed there too; the compiler does not
// notice a difference.
BENCHMARK(BM_CameraRecord_SaveTables);
BENCHMARK(BM_CameraRecord_SaveByHand);
BENCHMARK(BM_CameraRecord_LoadTables);
BENCHMARK(BM_CameraRecord_LoadByHand);

// Checks first and measures afterwards: any difference between the two forms ends the program with
// a failure code before a benchmark is run.
int main(int argc, char** argv) {
    // Both forms must write the same record, or the comparison means nothing.
    const TCameraData camera = Sample();
    // Two separate records, one per reader, each starting from the defaults. A single one would
    // let the second reader pass on values left by the first.
    TCameraData read;
    TCameraData readByHand;
    TCommParams params;
    // If the parse fails, readByHand stays at its defaults. The sample's schedule is not empty as
    // the default is, so the comparison below reports that failure too and no branch for it is
    // needed here.
    if (params.Deserialize(SaveHand(camera)))
        ReadByHand(readByHand, params, QString());
    // The order counts: the blobs are compared first, then the tables load the hand-written blob,
    // and only then is that record compared, since the || stops at the first difference. Together
    // the conditions cover writing, reading by the tables and reading by hand.
    if (SaveTables(camera) != SaveHand(camera) || !read.Deserialize(SaveHand(camera)) || !(read == camera) ||
        !(readByHand == camera)) {
        // One message for all four conditions; to find the field, compare the two blobs parameter
        // by parameter.
        std::cerr << "the hand-written form differs from the tables\n";
        // Returning here keeps a failed check from being followed by times that look valid, and
        // lets a script see it from the exit code.
        return EXIT_FAILURE;
    }
    // The command line is passed on, so the usual benchmark options work. The callback receives
    // the reporter with the measured rows and prints one table for saving and one for loading.
    return RunBenchmarksWithSummary(argc, argv, [](const TBenchSummaryReporter& rows) {
        // Pairs the two save benchmarks by their registered names, tables first and by hand
        // second, in nanoseconds. No goal is set, so the figures are there to be compared by the
        // reader.
        rows.PrintTimes("camera record: save through the field tables beside by hand",
                        "BM_CameraRecord_SaveTables", "BM_CameraRecord_SaveByHand", "ns",
                        TBenchGoal::NoGoal());
        // The same pairing for loading. It is a table of its own because the two directions do
        // different work: a save time next to a load time would say nothing about the two forms.
        rows.PrintTimes("camera record: load through the field tables beside by hand",
                        "BM_CameraRecord_LoadTables", "BM_CameraRecord_LoadByHand", "ns",
                        TBenchGoal::NoGoal());
    });
}
