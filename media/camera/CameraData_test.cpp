/*
 * Checks how a camera record is written to and read from its blob, in the full, view and filters
 * modes. Most of the checks start from two helpers: one changes the stored values of a blob
 * generically, parameter by parameter, and the other reads such a blob into a record. A field that
 * is lost, crossed with another or left at its default therefore shows up as a difference in bytes
 * or in a record comparison. The remaining tests pin literal defaults, unusable stored values,
 * name prefixes, privacy masks and the sorted list. The tests share no record, so they can run in
 * any order.
 */
#include "foundation/params/testing/ParamsInspection.h"
#include "media/camera/CameraData.h"

#include "foundation/l10n/Localization.h"
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/PackedStrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// A copy of a set with every value changed and kept within its type's meaning: integers and
// ordinals flip their lowest bit (every enumeration of the record has a value there), Booleans
// flip, texts and bytes grow, identifiers become non-zero.
QByteArray ChangeEveryValue(const QByteArray& blob) {
    // The set is walked by parameter type and not by field name, so a field newly written to the
    // blob is changed here without this helper being touched, provided its type has a case below.
    TCommParams source;
    EXPECT_TRUE(source.Deserialize(blob));
    TCommParams changed;
    for (int32_t i = 0; i < source.Count(); ++i) {
        const TCommParam& param = source.Param(i);
        const QString& name = param.Name();
        switch (param.ParamType()) {
        case ptInteger:
            // Flipping a bit cannot overflow, whatever the stored value. The default port 80
            // becomes 81, the timeout 30000 becomes 30001 and a home position of -1 becomes -2.
            changed.CreateIntegerParam(name, static_cast<const TCommParamInteger&>(param).Value ^ 1);
            break;
        case ptBoolean:
            changed.CreateBooleanParam(name, !static_cast<const TCommParamBoolean&>(param).Value);
            break;
        case ptString:
            // The name makes each text distinct even where two fields share a default, so reading
            // one under the other's name changes the blob. The "ç" takes the text beyond ASCII.
            // The icon file name stays usable, as nothing added to it is a folder separator.
            changed.CreateStringParam(name, static_cast<const TCommParamString&>(param).Value() +
                                                QStringLiteral("ç") + name);
            break;
        case ptBytes: {
            const QByteArray& value = static_cast<const TCommParamBytes&>(param).Value;
            // A value of 16 bytes is taken for an identifier and must keep that length, as an
            // identifier of 15 bytes reads as empty. Other byte values gain two bytes, so an empty
            // one becomes two bytes long.
            changed.CreateBytesParam(name, value.size() == 16 ? QByteArray(16, '\x5A') : value + "\x01\x02");
            break;
        }
        case ptSingle:
            // Both this step and the 0.25 below are exact binary fractions, so small values such
            // as 1.0 move without rounding and the written bytes compare exactly.
            changed.CreateSingleParam(name, static_cast<const TCommParamSingle&>(param).Value - 23.5f);
            break;
        case ptDouble:
            changed.CreateDoubleParam(name, static_cast<const TCommParamDouble&>(param).Value + 0.25);
            break;
        default:
            // A type without a case fails the test and is also left out of the changed set, so its
            // field would read back as the default.
            ADD_FAILURE() << "unexpected parameter type for " << name.toStdString();
        }
    }
    // Parameters were added in the order of the source, which the byte comparisons of the callers
    // depend on.
    return changed.Serialize();
}

// A record whose every field differs from its default.
TCameraData ChangedCamera() {
    // Built through the blob, so it covers what the full mode writes; a member that is not stored
    // would keep its default here.
    TCameraData camera;
    EXPECT_TRUE(camera.Deserialize(ChangeEveryValue(TCameraData().Serialize(cdsFull))));
    return camera;
}

// Builds a stored manual events text from a flat list of name, description, name, description. The
// packed list starts with the count, then holds one item per event with its name, description and
// a placeholder for actions, and the whole is compressed to base64. {"A", ""} gives CO:1 and one
// EV1 item.
QString ManualEventsText(const QStringList& namesAndDescriptions) {
    QStringList items{QStringLiteral("CO:") + QString::number(namesAndDescriptions.size() / 2)};
    // A name without a description after it makes no event, in step with the halved count above:
    // three texts give a count of 1 and one item.
    for (qsizetype i = 0; i + 1 < namesAndDescriptions.size(); i += 2) {
        // Events are numbered from 1 while i moves in pairs: i = 0 gives EV1 and i = 2 gives EV2.
        items << QStringLiteral("EV%1:").arg(i / 2 + 1) +
                     PackStringList({"NO:" + namesAndDescriptions[i], "DE:" + namesAndDescriptions[i + 1],
                                     QStringLiteral("EA:AAAA")});
    }
    return CompressTextToBase64(PackStringList(items));
}

} // namespace

// The lists are compared whole, so an extra name, a missing one or a changed order fails alike.
TEST(CameraData, FiltersModeWritesOnlyTheSixteenImageAdjustmentsInOrder) {
    const QByteArray blob = TCameraData().Serialize(cdsFilters);
    EXPECT_EQ(
        BlobParamNames(blob),
        QStringList({"ImageAttributesRed", "ImageAttributesGreen", "ImageAttributesBlue",
                     "ImageAttributesContrast", "ImageAttributesBrightness", "ImageAttributesSaturation",
                     "ImageFiltersFlip", "ImageFiltersFlop", "ImageFiltersGrayscale", "ImageFiltersInvert",
                     "ImageFiltersSharpen", "ImageFiltersSharpenFactor", "ImageFiltersDeinterlacing",
                     "ImageFiltersCropActivate", "ImageFiltersCropBilinearStretch", "ImageFiltersCropData"}));
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(blob));
    // The fallback passed to each of these reads differs from the value expected, so a parameter
    // that is missing or of another type cannot pass for a stored default.
    EXPECT_EQ(params.ReadIntegerParam(u"ImageAttributesSaturation", rmStrict, 0), 255);
    EXPECT_EQ(params.ReadIntegerParam(u"ImageFiltersSharpenFactor", rmStrict, 0), 2);
    EXPECT_FALSE(params.ReadBooleanParam(u"ImageFiltersFlip", rmStrict, true));
    EXPECT_EQ(params.ReadBytesParam(u"ImageFiltersCropData", rmStrict, "x"), QByteArray());
}

// Checks the names alone, on a default record, since which fields a mode writes is the question
// here and not their values.
TEST(CameraData, EachModeWritesWhatItMayAndNothingElse) {
    struct Case {
        TCameraDataSerializationMode mode;
        QStringList present;
        QStringList absent;
        // A prefix shuts out a whole section. The view lists the event sections one by one,
        // instead of using "Events", because EventsManualEvents has to remain in it.
        QStringList absentPrefixes;
        int count; // names starting with "StreamingVisualization", or -1
    };
    // Visualization counts 12 names in both the full and the view mode, so the view keeps that
    // section whole, while the filters mode has none of it.
    const Case cases[] = {
        {cdsFull,
         {"GeneralDirectory",
          "GeneralConnectionAddress",
          "GeneralConnectionPassword",
          "MotionDetectionSensorArea",
          "StreamingRecordingProfileChangeChangeOnEventStartEvents",
          "StreamingRecordingSnapshotBufferSize",
          "RecordingConfigSchedulingSchedule",
          "RecordingEdgeSelfHealingActivate",
          "RecordingArchivingWipeRecordingsDays",
          "RightsPlaybackUsers",
          "RightsAudioSpeakUserGroups",
          "PTZUsageUsageTime",
          "PTZPatrolSchedule",
          "IOInputPoolingInterval",
          "IOVPortsDigitalPortCount",
          "EventsCommunicationFailureFailureTime",
          "EventsCommunicationFailureEventActionsActions",
          "EventsAudioDetectionLowThreshold",
          "EventsManualEvents",
          "PrivacyPrivacyModeLogic",
          "PrivacyPrivacyMaskUsers",
          "LensData",
          "ObjectLinksObjectLinks",
          "OperationalMapsIconFilename"},
         {},
         {},
         12},
        {cdsView,
         {"GeneralName", "GeneralConnectionTransport", "AudioInputActivate", "AudioOutputActivate",
          "StreamingMediaProfiles", "StreamingVisualizationPassword",
          "StreamingVisualizationCameraSelectionActive", "PTZActivate", "PTZLockUnlockOnDeselect",
          "PTZPatrolSchemes", "PTZJoystickDelay", "PTZJoystickPanScaleMin", "PTZJoystickIrisScaleMax",
          "EventsManualEvents", "PrivacyPrivacyMaskMask", "PrivacyPrivacyMaskMaskType",
          "PrivacyPrivacyMaskBlurFactor", "LensLensType", "ImageFiltersCropData"},
         {"GeneralConnectionAddress", "GeneralConnectionPort", "GeneralConnectionUseSSL",
          "GeneralConnectionUsername", "GeneralConnectionPassword", "GeneralConnectionTimeout",
          "GeneralDirectory", "PTZUsageUsageTime", "PTZLockUnlockTime", "PTZLockUnlockTimer",
          "PTZPatrolSchedule", "PTZPatrolResumeAfterTime", "PTZPatrolResumeAfterTimeInt",
          "PrivacyPrivacyModeLogic", "PrivacyPrivacyMaskUsers", "PrivacyPrivacyMaskUserGroups"},
         {"MotionDetection", "Recording", "StreamingRecording", "Rights", "IO", "EventsCommunication",
          "EventsRecording", "EventsMotionDetection", "EventsAudioDetection", "EventsDeviceEvents",
          "PrivacyPrivacyMode"},
         12},
        {cdsFilters,
         {"ImageAttributesRed"},
         {},
         {"General", "Audio", "Lens", "Streaming", "PTZ", "Events", "Privacy", "ObjectLinks",
          "OperationalMaps"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        const QStringList names = BlobParamNames(TCameraData().Serialize(c.mode));
        for (const QString& name : c.present)
            EXPECT_TRUE(names.contains(name)) << name.toStdString();
        for (const QString& name : c.absent)
            EXPECT_FALSE(names.contains(name)) << name.toStdString();
        for (const QString& prefix : c.absentPrefixes) {
            for (const QString& name : names)
                EXPECT_FALSE(name.startsWith(prefix)) << name.toStdString();
        }
        // Counting catches a visualization field dropped from a mode even when the lists above do
        // not name it.
        EXPECT_EQ(std::count_if(names.begin(), names.end(),
                                [](const QString& n) { return n.startsWith(u"StreamingVisualization"); }),
                  c.count);
        // Works on a copy because removeDuplicates edits the list; it returns how many entries it
        // took out. Two fields written under one name would have to share a value when read.
        QStringList unique = names;
        EXPECT_EQ(unique.removeDuplicates(), 0);
    }
}

// Uses the changed blob as its own reference: it is read once and written again, and the bytes
// must match.
TEST(CameraData, FullRecordRoundTripsEveryFieldUnderItsOwnNameAndType) {
    const QByteArray changedBlob = ChangeEveryValue(TCameraData().Serialize(cdsFull));
    TCameraData camera;
    ASSERT_TRUE(camera.Deserialize(changedBlob));
    // Writing back what was read gives the same bytes: every field is read from the name and
    // type it is written under, and nothing read is left at its default.
    EXPECT_EQ(camera.Serialize(cdsFull), changedBlob);
    // Spot checks that the change really reached nested types, as the byte comparison alone would
    // also hold for a blob left at its defaults. The iris scale, by default 1 to 80, is now 0 to
    // 81.
    EXPECT_NE(camera.General.DUID, TDUID());
    EXPECT_NE(camera.PTZ.Joystick.IrisScale, (TScale{1, 80}));
    EXPECT_NE(camera.IO.VPorts, TVirtualIOData());
    EXPECT_NE(camera.Events.AudioDetection.Low.EventActions, TEventActions());

    // Compares records after a second pass, which brings in the record's own equality besides that
    // of the bytes.
    TCameraData copy;
    ASSERT_TRUE(copy.Deserialize(camera.Serialize(cdsFull)));
    EXPECT_EQ(copy, camera);
}

// There are two ways to a blob: Serialize on the record, and SaveParams into a set that is then
// serialized. They must agree byte for byte, so a field added to one way has to be added to the
// other at the same place.
TEST(CameraData, TheBlobWrittenDirectlyEqualsTheBlobOfTheSetTheRecordWritesInEveryMode) {
    // The default record covers empty texts and identifiers, the changed one covers values that
    // are filled in.
    const TCameraData records[] = {TCameraData(), ChangedCamera()};
    for (const TCameraData& camera : records) {
        for (const TCameraDataSerializationMode mode : {cdsFull, cdsView, cdsFilters}) {
            // A new set for each mode, so that names saved in one mode do not carry over into the
            // next.
            TCommParams params;
            camera.SaveParams(params, QString(), mode);
            EXPECT_EQ(camera.Serialize(mode), params.Serialize()) << int(mode);
        }
    }
}

// Reads a reduced blob into a new record. As the source differs from the defaults, each comparison
// tells a carried field from one left out.
TEST(CameraData, ViewAndFiltersBlobsCarryTheirFieldsAndLeaveTheRestAtTheDefaults) {
    const TCameraData camera = ChangedCamera();

    TCameraData view;
    ASSERT_TRUE(view.Deserialize(camera.Serialize(cdsView)));
    EXPECT_EQ(view.General.Name, camera.General.Name);
    EXPECT_EQ(view.General.Connection.Transport, camera.General.Connection.Transport);
    // The source holds 81 and 30001 here, so 80 and 30000 show that the view blob did not carry
    // the port and the timeout.
    EXPECT_EQ(view.General.Connection.Port, 80);
    EXPECT_EQ(view.General.Connection.Timeout, 30000);
    EXPECT_TRUE(view.General.Connection.Password.isEmpty());
    EXPECT_TRUE(view.General.Directory.isEmpty());
    EXPECT_EQ(view.Streaming.Visualization, camera.Streaming.Visualization);
    EXPECT_EQ(view.Streaming.Recording, TCameraDataStreamingRecording());
    EXPECT_EQ(view.Image, camera.Image);
    EXPECT_EQ(view.Lens, camera.Lens);
    EXPECT_EQ(view.Audio, camera.Audio);
    // The mask is compared by member, since the view carries its areas and blur factor but leaves
    // out its users; comparing the whole struct would fail.
    EXPECT_EQ(view.Privacy.PrivacyMask.Mask, camera.Privacy.PrivacyMask.Mask);
    EXPECT_EQ(view.Privacy.PrivacyMask.BlurFactor, camera.Privacy.PrivacyMask.BlurFactor);
    EXPECT_TRUE(view.Privacy.PrivacyMask.Users.isEmpty());
    EXPECT_EQ(view.Privacy.PrivacyMode, TCameraDataPrivacyMode());
    // The patrol is split in the same way: its schemes travel with the view, its schedule does
    // not.
    EXPECT_EQ(view.PTZ.Patrol.Schemes, camera.PTZ.Patrol.Schemes);
    EXPECT_EQ(view.PTZ.Patrol.Schedule, QByteArray());
    EXPECT_EQ(view.PTZ.Joystick, camera.PTZ.Joystick);
    EXPECT_EQ(view.PTZ.Usage, TCameraDataPTZUsageData());
    EXPECT_EQ(view.Rights, TCameraDataRights());
    EXPECT_EQ(view.IO, TCameraDataIO());
    EXPECT_EQ(view.Recording, TCameraDataRecording());
    EXPECT_EQ(view.MotionDetection, TCameraDataMotionDetection());
    EXPECT_EQ(view.OperationalMaps, camera.OperationalMaps);
    EXPECT_EQ(view.ObjectLinks, camera.ObjectLinks);

    TCameraData filters;
    ASSERT_TRUE(filters.Deserialize(camera.Serialize(cdsFilters)));
    // The expected record is a default one with the image part put in, so one comparison covers
    // both what is carried and what must stay untouched.
    TCameraData expected;
    expected.Image = camera.Image;
    EXPECT_EQ(filters, expected);
}

// The full blob keeps the manual events text as stored, compressed and with actions. The view blob
// holds, under the same name, a plain packed list rebuilt without them.
TEST(CameraData, ViewModeListsManualEventsWithoutTheirActions) {
    TCameraData camera;
    camera.Events.ManualEvents = ManualEventsText({"A", ""});
    // Each packed item is preceded by its length and a hyphen. "4-" opens "CO:1", then "15-" opens
    // "EV1:4-NO:A3-DE:", whose own items are "NO:A" with 4 characters and "DE:" with 3. The digits
    // that seem to read 115 are thus the count 1 followed by the length 15.
    EXPECT_EQ(camera.Events.MakeLiveViewManualEvents(), QStringLiteral("4-CO:115-EV1:4-NO:A3-DE:"));

    TCommParams params;
    ASSERT_TRUE(params.Deserialize(camera.Serialize(cdsView)));
    EXPECT_EQ(params.ReadStringParam(u"EventsManualEvents", rmStrict, {}),
              QStringLiteral("4-CO:115-EV1:4-NO:A3-DE:"));
    ASSERT_TRUE(params.Deserialize(camera.Serialize(cdsFull)));
    EXPECT_EQ(params.ReadStringParam(u"EventsManualEvents", rmStrict, {}), camera.Events.ManualEvents);

    // Two events with a letter outside ASCII check the numbering, the order and the text
    // conversion through compression and back.
    camera.Events.ManualEvents = ManualEventsText({"Portão", "Abrir", "Sirene", "Tocar"});
    EXPECT_EQ(camera.Events.MakeLiveViewManualEvents(),
              PackStringList({"CO:2", "EV1:" + PackStringList({"NO:Portão", "DE:Abrir"}),
                              "EV2:" + PackStringList({"NO:Sirene", "DE:Tocar"})}));
    // An empty text still gives a list with a count of 0, so a reader of the view finds the count
    // item in either case.
    camera.Events.ManualEvents.clear();
    EXPECT_EQ(camera.Events.MakeLiveViewManualEvents(), QStringLiteral("4-CO:0"));
}

TEST(CameraData, ReadingAnEmptySetGivesTheDefaultsOfEveryField) {
    LanguageUpdateNotifier().Notify();
    // Starts from changed values, so a field that ReadParams forgets to set keeps its changed
    // value and fails the comparison.
    TCameraData camera = ChangedCamera();
    // The scales keep their values when no scale is stored.
    TCameraDataPTZJoystickAdjust joystick = camera.PTZ.Joystick;
    TCommParams empty;
    camera.ReadParams(empty, QString());
    // The delay does return to its default on an empty set, so it is the one joystick value
    // corrected in the expected copy.
    joystick.Delay = 200;
    EXPECT_EQ(camera.PTZ.Joystick, joystick);
    // Once the joystick has been checked on its own, it is reset so that the rest of the record
    // can be compared as a whole.
    camera.PTZ.Joystick.SetDefaults();
    EXPECT_EQ(camera, TCameraData());

    // The comparison above would still pass if a default changed in the constructor and in
    // ReadParams together. These literals hold the values themselves in place.
    EXPECT_EQ(camera.General.Model, QStringLiteral("3S Vision N1071"));
    EXPECT_EQ(camera.General.Firmware, QStringLiteral("1.01"));
    EXPECT_EQ(camera.General.Channel, 1);
    EXPECT_TRUE(camera.General.Activate);
    EXPECT_EQ(camera.Image.Attributes.Saturation, 255);
    EXPECT_EQ(camera.Privacy.PrivacyMask.BlurFactor, 1);
    EXPECT_EQ(camera.Privacy.PrivacyMode.AutoDeactivateTime, 600);
    EXPECT_EQ(camera.OperationalMaps.IconFilename, QStringLiteral("Camera_3dRight_Blue.png"));
    EXPECT_EQ(camera.Recording.Config.RecordingType, rtContinuous);
    EXPECT_EQ(camera.Recording.Config.RecordingDays, 30);
    EXPECT_TRUE(camera.Recording.Edge.Bookmark.Activate);
    EXPECT_FALSE(camera.Streaming.Recording.ProfileChange.Bookmark.Activate);
    EXPECT_TRUE(camera.Recording.Archiving.WipeRecordings);
    EXPECT_EQ(camera.Recording.Archiving.WipeRecordingsDays, 2);
    EXPECT_TRUE(camera.Streaming.Visualization.Relay);
    EXPECT_EQ(camera.PTZ.Home, -1);
    EXPECT_EQ(camera.PTZ.COMPort, 1);
    EXPECT_EQ(camera.PTZ.PTZType, ptzInternal);
    EXPECT_EQ(camera.PTZ.Joystick.PanScale, (TScale{1, 80}));
    EXPECT_EQ(camera.Events.Recording.Failure.RearmTime, 3600);
    EXPECT_EQ(camera.Events.AudioDetection.High.DetectionTime, 1.0);
    EXPECT_EQ(camera.IO.Input.PoolingInterval, 2000);
    EXPECT_EQ(camera.IO.VPorts.DigitalPortState, 1);
    EXPECT_EQ(camera.Streaming.Recording.MediaProfile, QStringLiteral("Gravacao"));
    EXPECT_EQ(camera.Streaming.Visualization.MediaProfile, QStringLiteral("Visualizacao"));
    EXPECT_EQ(camera.Streaming.Visualization.MobileMediaProfile, QStringLiteral("Visualizacao"));
    EXPECT_EQ(camera.MotionDetection.Profile.Profile, QStringLiteral("Gravacao"));
    EXPECT_EQ(camera.Recording.Edge.Bookmark.Description, QStringLiteral("Gravação de borda"));
    EXPECT_EQ(camera.Streaming.Recording.ProfileChange.Bookmark.Description,
              QStringLiteral("Troca de perfil de gravação"));
    // The profiles are a packed list too: its first item, 4 characters long, gives a count of 2.
    EXPECT_TRUE(camera.Streaming.MediaProfiles.startsWith(QStringLiteral("4-CO:2")));
}

// Each row stores one parameter in an otherwise empty set, by a wrong length, type, range or form
// in most rows, and checks the field it belongs to. The bare icon is the counterpart: "Dome.png"
// has no folder part and must be kept.
TEST(CameraData, StoredValuesThatAreNoValueOfTheirFieldReadAsTheDefault) {
    struct Case {
        const char* name;
        std::function<void(TCommParams&)> store;
        std::function<bool(const TCameraData&)> check;
    };
    // The type counts as much as the value: 8080 would do as a port, but stored as a Cardinal it
    // is passed over and the port reads as 80.
    const Case cases[] = {
        {"identifier of 15 bytes",
         [](TCommParams& p) { p.CreateBytesParam("GeneralDUID", QByteArray(15, 'x')); },
         [](const TCameraData& c) { return c.General.DUID.IsEmpty(); }},
        {"identifier as text",
         [](TCommParams& p) { p.CreateStringParam("GeneralGroup", TDUID().ToString()); },
         [](const TCameraData& c) { return c.General.Group.IsEmpty(); }},
        {"lens type 7", [](TCommParams& p) { p.CreateIntegerParam("LensLensType", 7); },
         [](const TCameraData& c) { return c.Lens.LensType == ltNormal; }},
        {"transport -1", [](TCommParams& p) { p.CreateIntegerParam("GeneralConnectionTransport", -1); },
         [](const TCameraData& c) { return c.General.Connection.Transport == ttAuto; }},
        {"recording type 4", [](TCommParams& p) { p.CreateIntegerParam("RecordingConfigRecordingType", 4); },
         [](const TCameraData& c) { return c.Recording.Config.RecordingType == rtContinuous; }},
        {"mask type as Boolean",
         [](TCommParams& p) { p.CreateBooleanParam("PrivacyPrivacyMaskMaskType", true); },
         [](const TCameraData& c) { return c.Privacy.PrivacyMask.MaskType == pmOpaque; }},
        {"port as Cardinal", [](TCommParams& p) { p.CreateCardinalParam("GeneralConnectionPort", 8080); },
         [](const TCameraData& c) { return c.General.Connection.Port == 80; }},
        {"icon up the tree",
         [](TCommParams& p) { p.CreateStringParam("OperationalMapsIconFilename", "../x.png"); },
         [](const TCameraData& c) { return c.OperationalMaps.IconFilename == "Camera_3dRight_Blue.png"; }},
        {"icon with a folder",
         [](TCommParams& p) { p.CreateStringParam("OperationalMapsIconFilename", "icons/x.png"); },
         [](const TCameraData& c) { return c.OperationalMaps.IconFilename == "Camera_3dRight_Blue.png"; }},
        {"icon with a Windows folder",
         [](TCommParams& p) { p.CreateStringParam("OperationalMapsIconFilename", "C:\\x.png"); },
         [](const TCameraData& c) { return c.OperationalMaps.IconFilename == "Camera_3dRight_Blue.png"; }},
        {"bare icon", [](TCommParams& p) { p.CreateStringParam("OperationalMapsIconFilename", "Dome.png"); },
         [](const TCameraData& c) { return c.OperationalMaps.IconFilename == "Dome.png"; }},
        {"metadata type 2", [](TCommParams& p) { p.CreateIntegerParam("RecordingMetadataMetadataType", 2); },
         [](const TCameraData& c) { return c.Recording.Metadata.MetadataType == cmMotionOrEvent; }},
    };
    for (const Case& c : cases) {
        TCommParams params;
        c.store(params);
        // The field must not hold its default beforehand, or a read that did nothing would pass:
        // the port starts at 81 and has to become 80.
        TCameraData camera = ChangedCamera();
        camera.ReadParams(params, QString());
        EXPECT_TRUE(c.check(camera)) << c.name;
    }
}

// A failed Deserialize must leave the record exactly as it was, so a caller can go on using the
// old one.
TEST(CameraData, BytesThatAreNoBlobLeaveTheRecordAndItsMaskAlone) {
    TCameraData camera;
    // Name and mask are given values other than their defaults, so that a reset before the failure
    // would be noticed.
    camera.General.Name = QStringLiteral("Portaria");
    camera.Privacy.PrivacyMask.Mask = QStringLiteral("4x3,0,1,0,1-");
    const TCameraData before = camera;

    // The two longer inputs pass their length of 5 explicitly, because they contain zero bytes at
    // which a plain C string would end.
    for (const QByteArray& bad :
         {QByteArray("abc"), QByteArray("\x01\x05\x00\x00\x00", 5), QByteArray("\x02\x00\x00\x00\x00", 5)}) {
        EXPECT_FALSE(camera.Deserialize(bad));
        EXPECT_EQ(camera, before);
    }
    // No bytes is a record without stored values.
    EXPECT_TRUE(camera.Deserialize(QByteArray()));
    // Empty input succeeds and clears the record, so this step has to come last. The whole record
    // can be compared because the joystick scales, which an empty set leaves alone, were still at
    // their defaults.
    EXPECT_EQ(camera, TCameraData());
}

TEST(CameraData, DottedNamesJoinEverySegment) {
    TCameraData camera;
    camera.General.Connection.Address = QStringLiteral("10.0.0.5");
    camera.PTZ.Joystick.PanScale = {3, 40};
    TCommParams params;
    // Set before saving: the record passes the same arguments as elsewhere, and it is the set that
    // decides how the segments of a name are joined.
    params.SetDottedParamNames(true);
    camera.SaveParams(params, QString(), cdsFull);
    EXPECT_EQ(params.ReadStringParam(u"General.Connection.Address", rmStrict, {}),
              QStringLiteral("10.0.0.5"));
    EXPECT_EQ(params.ReadIntegerParam(u"PTZ.Joystick.PanScale.Min", rmStrict, 0), 3);
    EXPECT_TRUE(params.ParamExists(QStringLiteral("IO.VPorts.DigitalPortCount")));
    EXPECT_TRUE(
        params.ParamExists(QStringLiteral("Events.Communication.Failure.EventActions.ReceiversUsers")));
    // The joined form without dots must be gone, not stored beside the dotted one.
    EXPECT_FALSE(params.ParamExists(QStringLiteral("GeneralConnectionAddress")));

    TCameraData read;
    // Reading has to build its names by the same rule. Otherwise the address and the 3 to 40 pan
    // scale would not be found and the records would differ.
    read.ReadParams(params, QString());
    EXPECT_EQ(read, camera);

    // A sub-record called on its own takes the prefix it is given.
    TCommParams lens;
    // The sub-record adds just its own field names to the prefix, giving "Cam1LensType". The
    // "Lens" in front of "LensLensType" in a full record comes from the camera that calls it.
    camera.Lens.SaveParams(lens, QStringLiteral("Cam1"), cdsFull);
    EXPECT_EQ(BlobParamNames(lens.Serialize()), QStringList({"Cam1LensType", "Cam1Data"}));
}

TEST(CameraData, HasMaskNeedsAWellFormedArea) {
    // A mask text is a grid followed by areas of four numbers, with a hyphen between them. In the
    // third row one area has three numbers and the other has a letter, so nothing is hidden. In
    // the last row the first area is short but the second is complete, even without a closing
    // hyphen, and one good area is enough.
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"4x3,", false},
        {"4x3,0,1,0-a,1,2,3-", false},
        {"4x3,0,1,0,1-", true},
        {"4x3,0,1-0,1,2,3", true},
    };
    for (const auto& [mask, expected] : cases) {
        TCameraDataPrivacyMask privacy;
        privacy.Mask = QString::fromLatin1(mask);
        EXPECT_EQ(privacy.HasMask(), expected) << mask;
    }
}

TEST(CameraData, ListSortsByNameWithoutRegardToCaseAndCarriesFullRecords) {
    TCameraDataList list;
    TCameraData b = ChangedCamera();
    b.General.Name = QStringLiteral("camera b");
    TCameraData a;
    a.General.Name = QStringLiteral("Camera A");
    // Added in reverse order, so the positions checked below come from sorting and not from the
    // order of adding.
    list.Add(b);
    list.Add(a);
    list.SetSorted(true);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetItem(0).General.Name, QStringLiteral("Camera A"));
    EXPECT_EQ(list.GetItem(1).General.Name, QStringLiteral("camera b"));

    // The list blob must keep both the order and the full records; the changed camera at position
    // 1 would expose a field left out by a reduced mode.
    TCameraDataList copy;
    ASSERT_TRUE(copy.Deserialize(list.Serialize()));
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.GetItem(0), list.GetItem(0));
    EXPECT_EQ(copy.GetItem(1), b);
}
