/*
 * Moves camera commands and the status record of one camera between objects and parameter blobs.
 * Most commands just list their fields in a macro, while three write and read their parameters by
 * hand. Status travels in layers: TCameraStatusData packs itself under short tags,
 * TCameraStatusDataList makes each item a blob through it, and TCommCommandCamerasStatus carries
 * the whole list as one parameter. The hand-written saves and loads run inside GuardedLoad, which
 * turns a raised error into false. A constant initialised at start-up queues
 * RegisterCameraCommands, which hands the classes to the registry when the queued procedures are
 * run.
 */
#include "media/camera/CameraCommands.h"

#include "foundation/params/CommParams.h"
#include "foundation/params/GuardedLoad.h"
#include "foundation/params/ParamBlobWriter.h"
#include "foundation/util/GeneralFunctions.h"

namespace {

// The constant exists for its initialiser: the comma expression queues the procedure during static
// initialisation and then yields true. Nothing reads the value, hence maybe_unused.
[[maybe_unused]] const bool kCameraCommandsRegistered =
    (RegisterCommandRegistrationProc(RegisterCameraCommands), true);

// An ordinal read from data, or the enumeration's first value when it names none.
template <typename Enum>
Enum OrdinalOf(std::int32_t ordinal, Enum last) {
    // The ordinal is signed, so both ends are checked, and `last` itself is still accepted. With a
    // last ordinal of 2, the input 2 is kept while 3 and -1 both become 0. This suits enumerations
    // whose values run from 0 without gaps.
    return ordinal >= 0 && ordinal <= std::int32_t(last) ? Enum(ordinal) : Enum(0);
}

// The tags of the three port states.
const QString kIOPortTags[] = {QStringLiteral("IOP0"), QStringLiteral("IOP1"), QStringLiteral("IOP2")};
// Serialize and Deserialize use one index for both arrays, so a port state added without a tag has
// to stop the build instead of reading past the tags.
static_assert(std::size(kIOPortTags) == std::tuple_size_v<decltype(TCameraStatusData::IOPortStates)>);

} // namespace

// Every field is written, defaults included, and in a fixed order, so equal records give equal
// bytes; the fuzz target compares blobs on that basis. A new field needs a tag of its own here and
// the same tag in Deserialize.
QByteArray TCameraStatusData::Serialize() const {
    TParamBlobWriter writer;
    writer.String(u"NA", Name);
    writer.String(u"DE", Description);
    writer.Boolean(u"AC", Activated);
    writer.Boolean(u"WO", Working);
    writer.String(u"MO", Model);
    writer.String(u"IP", Address);
    writer.Int64(u"AT", ActiveTime);
    writer.Int64(u"IT", InactiveTime);
    writer.Boolean(u"CR", ConfiguredToRecord);
    writer.Boolean(u"WD", WrittingToDisk);
    writer.Int64(u"RVF", RecordedVideoFrames);
    writer.Int64(u"RAF", RecordedAudioFrames);
    writer.Integer(u"FPS", VideoFPS);
    writer.Integer(u"BPS", TotalBPS);
    writer.Integer(u"RBS", RecordedBPS);
    writer.Bytes(u"CN", Connections);
    // Both enumerations travel as their ordinals, so reordering their values would change the
    // meaning of blobs from a peer.
    writer.Integer(u"RS", RecordingScheduling);
    writer.Integer(u"IOS", IOScheduling);
    for (int i = 0; i < int(IOPortStates.size()); ++i)
        writer.String(kIOPortTags[i], IOPortStates[size_t(i)]);
    writer.String(u"DES", DeviceEventsStatus);
    writer.String(u"ERS", EdgeRecordingEngineStatus);
    writer.String(u"EMS", EdgeRecordingMergerStatus);
    writer.Bytes(u"EDQ", EdgeRecordingDownloadQueue);
    writer.Int64(u"RB", RecordedBytes);
    writer.Single(u"RD", RecordingDays);
    writer.Single(u"RE", RecordingDaysEstimated);
    writer.Integer(u"RL", RecordingLimit);
    writer.Int64(u"US", UsedDiskSpace);
    writer.Integer(u"BS", RecordingBuffer);
    return writer.Finish();
}

// Fields are looked up by tag, so their order in the blob does not matter. Each one is assigned
// even when its tag is absent, so a record that is reused keeps nothing from its earlier contents.
// The outcome of parsing the blob is not examined: after empty bytes the lookups simply give their
// defaults.
bool TCameraStatusData::Deserialize(const QByteArray& data) {
    return GuardedLoad([&] {
        TCommParams params;
        params.Deserialize(data);
        // This and the next five helpers fix the read mode and the default for one type each, so a
        // missing or mistyped tag costs that field alone and not the whole record.
        const auto text = [&](QStringView tag) {
            return params.ReadStringParam(tag, rmUseDefaultOnException, {});
        };
        const auto flag = [&](QStringView tag) {
            return params.ReadBooleanParam(tag, rmUseDefaultOnException, false);
        };
        const auto int32 = [&](QStringView tag) {
            return params.ReadIntegerParam(tag, rmUseDefaultOnException, 0);
        };
        const auto int64 = [&](QStringView tag) {
            return params.ReadInt64Param(tag, rmUseDefaultOnException, 0);
        };
        const auto bytes = [&](QStringView tag) {
            return params.ReadBytesParam(tag, rmUseDefaultOnException, {});
        };
        const auto single = [&](QStringView tag) {
            return params.ReadSingleParam(tag, rmUseDefaultOnException, 0);
        };
        Name = text(u"NA");
        Description = text(u"DE");
        Activated = flag(u"AC");
        Working = flag(u"WO");
        Model = text(u"MO");
        Address = text(u"IP");
        ActiveTime = int64(u"AT");
        InactiveTime = int64(u"IT");
        ConfiguredToRecord = flag(u"CR");
        WrittingToDisk = flag(u"WD");
        RecordedVideoFrames = int64(u"RVF");
        RecordedAudioFrames = int64(u"RAF");
        VideoFPS = int32(u"FPS");
        TotalBPS = int32(u"BPS");
        RecordedBPS = int32(u"RBS");
        Connections = bytes(u"CN");
        // The second argument is the highest ordinal accepted. If an enumeration gains a value
        // after it, this bound must move too, or the new value would read as the first one.
        RecordingScheduling = OrdinalOf(int32(u"RS"), roEventMotion);
        IOScheduling = OrdinalOf(int32(u"IOS"), toAtivo);
        for (int i = 0; i < int(IOPortStates.size()); ++i)
            IOPortStates[size_t(i)] = text(kIOPortTags[i]);
        DeviceEventsStatus = text(u"DES");
        EdgeRecordingEngineStatus = text(u"ERS");
        EdgeRecordingMergerStatus = text(u"EMS");
        EdgeRecordingDownloadQueue = bytes(u"EDQ");
        RecordedBytes = int64(u"RB");
        RecordingDays = single(u"RD");
        RecordingDaysEstimated = single(u"RE");
        RecordingLimit = int32(u"RL");
        UsedDiskSpace = int64(u"US");
        RecordingBuffer = int32(u"BS");
        return true;
    });
}

// Both overrides hand the work to the record, so a status inside a list has the same blob as one
// serialised alone.
QByteArray TCameraStatusDataList::SerializeItem(const TCameraStatusData& value) {
    return value.Serialize();
}

bool TCameraStatusDataList::DeserializeItem(TCameraStatusData& value, const QByteArray& data) {
    return value.Deserialize(data);
}

// The KFIELD entries name what travels, so a field added to one of these classes must be added
// here as well, in declaration order to keep the wire form.
KESTROVA_CLASS_FIELDS(TCommCommandGetCameraData, KFIELD(Camera), KFIELD(Mode));
// No fields are listed, here and for TCommCommandSetCameras and TCommCommandCamerasStatus, because
// these classes override SaveParams and LoadParams.
KESTROVA_CLASS_FIELDS(TCommCommandCameraData);
KESTROVA_CLASS_FIELDS(TCommCommandSetCameras);
KESTROVA_CLASS_FIELDS(TCommCommandGetCamerasStatus, KFIELD(ShowDeactivated), KFIELD(GroupFilter),
                      KFIELD(Filter));
KESTROVA_CLASS_FIELDS(TCommCommandCamerasStatus);
KESTROVA_CLASS_FIELDS(TCommCommandGetCameraSnapshot, KFIELD(Camera), KFIELD(Width), KFIELD(Height));
KESTROVA_CLASS_FIELDS(TCommCommandCameraSnapshot, KFIELD(Camera), KFIELD(JPEGSnapshot));
KESTROVA_CLASS_FIELDS(TCommCommandGetCameraPrivacyModeState, KFIELD(Camera));
KESTROVA_CLASS_FIELDS(TCommCommandCameraPrivacyModeState, KFIELD(Camera), KFIELD(State));
KESTROVA_CLASS_FIELDS(TCommCommandSetCameraPrivacyModeState, KFIELD(Camera), KFIELD(State));
KESTROVA_CLASS_FIELDS(TCommCommandSetCameraPreset, KFIELD(Camera), KFIELD(VCam), KFIELD(Data));
KESTROVA_CLASS_FIELDS(TCommCommandSetCameraPresetResponse, KFIELD(OK), KFIELD(Camera), KFIELD(VCam),
                      KFIELD(Preset));
KESTROVA_CLASS_FIELDS(TCommCommandNotifyCameraPTZUsage, KFIELD(Camera), KFIELD(InUse));
KESTROVA_CLASS_FIELDS(TCommCommandGetCameraPTZUsage, KFIELD(Camera));
KESTROVA_CLASS_FIELDS(TCommCommandCameraPTZUsage, KFIELD(Camera), KFIELD(InUseByID), KFIELD(InUseBy));
KESTROVA_CLASS_FIELDS(TCommCommandCameraPTZOutOfSchedule, KFIELD(Camera));

bool TCommCommandCameraData::SaveParams(TCommParams& params) {
    return GuardedLoad([&] {
        // Mode decides how much of the record goes into the blob. It must be set before saving,
        // since the receiver gets no parameter that tells it.
        params.CreateBytesParam(QStringLiteral("Data"), Data.Serialize(Mode));
        return SaveRegistrationResult(params);
    });
}

bool TCommCommandCameraData::LoadParams(TCommParams& params) {
    return GuardedLoad([&] {
        // Read first although it is saved last, which works because parameters are found by name.
        // Returning here keeps Data untouched when the registration result cannot be read.
        if (!LoadRegistrationResult(params))
            return false;
        return Data.Deserialize(params.ReadBytesParam(u"Data", rmUseDefaultOnException, {}));
    });
}

bool TCommCommandSetCameras::SaveParams(TCommParams& params) {
    return GuardedLoad([&] {
        // The list is serialised first and then compressed as one block; LoadParams undoes the two
        // steps in reverse.
        params.CreateBytesParam(QStringLiteral("Cameras"), CompressBytes(Cameras.Serialize()));
        params.CreateStringParam(QStringLiteral("CustomAuditMsg"), CustomAuditMsg);
        return true;
    });
}

bool TCommCommandSetCameras::LoadParams(TCommParams& params) {
    return GuardedLoad([&] {
        const QByteArray compressed = params.ReadBytesParam(u"Cameras", rmUseDefaultOnException, {});
        // A list always has a blob: a block that inflates to nothing (no zlib stream, or one
        // growing past the cap) is refused rather than read as an empty list.
        const QByteArray inflated = DecompressBytes(compressed);
        // A refused block stops at the left side of the test, so Cameras keeps its earlier
        // contents. A missing or empty parameter passes that side, and Cameras.Deserialize then
        // decides on the empty bytes.
        const bool ok = (compressed.isEmpty() || !inflated.isEmpty()) && Cameras.Deserialize(inflated);
        // Read even when the list was refused, so the message is filled in although the load
        // returns false.
        CustomAuditMsg = params.ReadStringParam(u"CustomAuditMsg", rmUseDefaultOnException, {});
        return ok;
    });
}

bool TCommCommandCamerasStatus::SaveParams(TCommParams& params) {
    return GuardedLoad([&] {
        params.CreateIntegerParam(QStringLiteral("TotalActivated"), TotalActivated);
        params.CreateIntegerParam(QStringLiteral("TotalDeactivated"), TotalDeactivated);
        params.CreateIntegerParam(QStringLiteral("TotalWorking"), TotalWorking);
        params.CreateIntegerParam(QStringLiteral("TotalConfiguredToRecord"), TotalConfiguredToRecord);
        params.CreateIntegerParam(QStringLiteral("TotalWrittingToDisk"), TotalWrittingToDisk);
        params.CreateIntegerParam(QStringLiteral("TotalFPS"), TotalFPS);
        params.CreateIntegerParam(QStringLiteral("TotalFPSRecording"), TotalFPSRecording);
        params.CreateIntegerParam(QStringLiteral("HighestRecordingBuffer"), HighestRecordingBuffer);
        params.CreateIntegerParam(QStringLiteral("ReceivedBPS"), ReceivedBPS);
        params.CreateIntegerParam(QStringLiteral("RecordedBPS"), RecordedBPS);
        params.CreateBytesParam(QStringLiteral("DiskRateInfo"), DiskRateInfo);
        // Written as the plain list blob, so the load must not run DecompressBytes on it as the
        // camera list of TCommCommandSetCameras requires.
        params.CreateBytesParam(QStringLiteral("Cameras"), Cameras.Serialize());
        return true;
    });
}

bool TCommCommandCamerasStatus::LoadParams(TCommParams& params) {
    return GuardedLoad([&] {
        // In strict mode a missing total raises, and GuardedLoad turns that into false. If
        // TotalFPS is missing, for example, the five totals before it are already set, while the
        // later ones, DiskRateInfo and Cameras keep their old values.
        TotalActivated = params.ReadIntegerParam(u"TotalActivated", rmStrict, 0);
        TotalDeactivated = params.ReadIntegerParam(u"TotalDeactivated", rmStrict, 0);
        TotalWorking = params.ReadIntegerParam(u"TotalWorking", rmStrict, 0);
        TotalConfiguredToRecord = params.ReadIntegerParam(u"TotalConfiguredToRecord", rmStrict, 0);
        TotalWrittingToDisk = params.ReadIntegerParam(u"TotalWrittingToDisk", rmStrict, 0);
        TotalFPS = params.ReadIntegerParam(u"TotalFPS", rmStrict, 0);
        TotalFPSRecording = params.ReadIntegerParam(u"TotalFPSRecording", rmStrict, 0);
        HighestRecordingBuffer = params.ReadIntegerParam(u"HighestRecordingBuffer", rmStrict, 0);
        ReceivedBPS = params.ReadIntegerParam(u"ReceivedBPS", rmStrict, 0);
        RecordedBPS = params.ReadIntegerParam(u"RecordedBPS", rmStrict, 0);
        // From here on reading is lenient: missing rate information gives empty bytes and does not
        // fail the load.
        DiskRateInfo = params.ReadBytesParam(u"DiskRateInfo", rmUseDefaultOnException, {});
        return Cameras.Deserialize(params.ReadBytesParam(u"Cameras", rmUseDefaultOnException, {}));
    });
}

// The array is static, so the returned span stays valid after the call. Its order also matters to
// the fuzz target, which takes the first input byte modulo 17: 0 to 15 pick a class by position
// and 16 picks the status record.
std::span<const TCommCommandClass> CameraCommandClasses() {
    static const TCommCommandClass classes[] = {
        &TCommCommandGetCameraData::StaticClassInfo(),
        &TCommCommandCameraData::StaticClassInfo(),
        &TCommCommandSetCameras::StaticClassInfo(),
        &TCommCommandGetCamerasStatus::StaticClassInfo(),
        &TCommCommandCamerasStatus::StaticClassInfo(),
        &TCommCommandGetCameraSnapshot::StaticClassInfo(),
        &TCommCommandCameraSnapshot::StaticClassInfo(),
        &TCommCommandGetCameraPrivacyModeState::StaticClassInfo(),
        &TCommCommandCameraPrivacyModeState::StaticClassInfo(),
        &TCommCommandSetCameraPrivacyModeState::StaticClassInfo(),
        &TCommCommandSetCameraPreset::StaticClassInfo(),
        &TCommCommandSetCameraPresetResponse::StaticClassInfo(),
        &TCommCommandNotifyCameraPTZUsage::StaticClassInfo(),
        &TCommCommandGetCameraPTZUsage::StaticClassInfo(),
        &TCommCommandCameraPTZUsage::StaticClassInfo(),
        &TCommCommandCameraPTZOutOfSchedule::StaticClassInfo(),
    };
    return classes;
}

// Goes through the same array as other callers, so a new command class becomes known to the
// registry once it is listed there.
void RegisterCameraCommands() {
    for (TCommCommandClass commandClass : CameraCommandClasses())
        RegisterCommandClass(commandClass);
}
