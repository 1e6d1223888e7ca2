/*
 * Pins the camera commands to their wire format, from registry lookup down to single tags.
 * SampleStatus and GoldenStatusBlob state the same status twice, as a record and as literal tags,
 * so the serializer is compared with bytes it did not produce itself. The table test takes the
 * commands through create, fill, transmit and reload; the later tests look closer at the status
 * record, the totals, the camera record's mode and the compressed list. Table rows must stay in
 * registration order, because the loop pairs them with the registered classes by index.
 */
#include "foundation/params/testing/ParamsInspection.h"
#include "media/camera/CameraCommands.h"

#include "foundation/params/TestCommandFrames.h"
#include "foundation/util/GeneralFunctions.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The values expose a wrong width or sign on the way: 2 to the power 40 cut to 32 bits would read
// back as 0, and RecordedBytes is negative. A change here needs the same change in
// GoldenStatusBlob.
TCameraStatusData SampleStatus() {
    TCameraStatusData s;
    s.Name = QStringLiteral("Portão");
    s.Description = QStringLiteral("Entrada");
    s.Activated = true;
    s.Working = true;
    s.Model = QStringLiteral("Model X");
    s.Address = QStringLiteral("10.0.0.7");
    s.ActiveTime = std::int64_t(1) << 40;
    s.InactiveTime = 17;
    s.ConfiguredToRecord = true;
    s.WrittingToDisk = true;
    s.RecordedVideoFrames = 123456789012;
    s.RecordedAudioFrames = 5;
    s.VideoFPS = 30;
    s.TotalBPS = 4000000;
    s.RecordedBPS = 3000000;
    s.Connections = QByteArray("\x01\x02", 2);
    s.RecordingScheduling = roEventMotion;
    s.IOScheduling = toAtivo;
    s.IOPortStates = {QStringLiteral("on"), QStringLiteral("off"), QStringLiteral("x")};
    s.DeviceEventsStatus = QStringLiteral("ok");
    s.EdgeRecordingEngineStatus = QStringLiteral("idle");
    s.EdgeRecordingMergerStatus = QStringLiteral("merging");
    s.EdgeRecordingDownloadQueue = QByteArray("q");
    s.RecordedBytes = -3;
    s.RecordingDays = 12.5f;
    s.RecordingDaysEstimated = 30.25f;
    s.RecordingLimit = 90;
    s.UsedDiskSpace = std::int64_t(1) << 41;
    s.RecordingBuffer = 64;
    return s;
}

// The blob of SampleStatus as the wire table fixes it, built tag by tag with literal values.
QByteArray GoldenStatusBlob() {
    // Nothing here goes through TCameraStatusData, so a renamed tag or changed type in its
    // serializer shows as a difference. The order of the calls counts too, because serialized
    // bytes are compared.
    TCommParams p;
    p.CreateStringParam(QStringLiteral("NA"), QStringLiteral("Portão"));
    p.CreateStringParam(QStringLiteral("DE"), QStringLiteral("Entrada"));
    p.CreateBooleanParam(QStringLiteral("AC"), true);
    p.CreateBooleanParam(QStringLiteral("WO"), true);
    p.CreateStringParam(QStringLiteral("MO"), QStringLiteral("Model X"));
    p.CreateStringParam(QStringLiteral("IP"), QStringLiteral("10.0.0.7"));
    p.CreateInt64Param(QStringLiteral("AT"), std::int64_t(1) << 40);
    p.CreateInt64Param(QStringLiteral("IT"), 17);
    p.CreateBooleanParam(QStringLiteral("CR"), true);
    p.CreateBooleanParam(QStringLiteral("WD"), true);
    p.CreateInt64Param(QStringLiteral("RVF"), 123456789012);
    p.CreateInt64Param(QStringLiteral("RAF"), 5);
    p.CreateIntegerParam(QStringLiteral("FPS"), 30);
    p.CreateIntegerParam(QStringLiteral("BPS"), 4000000);
    p.CreateIntegerParam(QStringLiteral("RBS"), 3000000);
    p.CreateBytesParam(QStringLiteral("CN"), QByteArray("\x01\x02", 2));
    // Plain ordinals instead of enumerators: roEventMotion must travel as 4 and toAtivo as 1, so
    // reordering either enumeration fails the comparison even if writer and reader still agree.
    p.CreateIntegerParam(QStringLiteral("RS"), 4);
    p.CreateIntegerParam(QStringLiteral("IOS"), 1);
    // The port states spread over numbered tags counted from 0, with no separate count: three
    // entries give IOP0, IOP1 and IOP2.
    p.CreateStringParam(QStringLiteral("IOP0"), QStringLiteral("on"));
    p.CreateStringParam(QStringLiteral("IOP1"), QStringLiteral("off"));
    p.CreateStringParam(QStringLiteral("IOP2"), QStringLiteral("x"));
    p.CreateStringParam(QStringLiteral("DES"), QStringLiteral("ok"));
    p.CreateStringParam(QStringLiteral("ERS"), QStringLiteral("idle"));
    p.CreateStringParam(QStringLiteral("EMS"), QStringLiteral("merging"));
    p.CreateBytesParam(QStringLiteral("EDQ"), QByteArray("q"));
    p.CreateInt64Param(QStringLiteral("RB"), -3);
    p.CreateSingleParam(QStringLiteral("RD"), 12.5f);
    p.CreateSingleParam(QStringLiteral("RE"), 30.25f);
    p.CreateIntegerParam(QStringLiteral("RL"), 90);
    p.CreateInt64Param(QStringLiteral("US"), std::int64_t(1) << 41);
    p.CreateIntegerParam(QStringLiteral("BS"), 64);
    return p.Serialize();
}

// Sets values in the General, Image and Lens segments, which do not travel in the same modes. The
// mode test relies on that split: cdsFilters keeps the image values and drops the rest.
TCameraData SampleCamera(const QString& name) {
    TCameraData camera;
    camera.General.Name = name;
    camera.General.Connection.Password = QStringLiteral("segredo");
    camera.Image.Attributes.Contrast = 77;
    camera.Image.Filters.Flip = true;
    camera.Lens.LensData = QByteArray("lens");
    return camera;
}

struct CommandCase {
    const char* name;
    // The parameters on the wire, in order, as "Name:type".
    QStringList wire;
    std::function<void(TCommCommand&)> fill;
};

// Wraps a typed filler into one that accepts the base class the registry returns. Command has to
// be named at the call, since it cannot be deduced from a lambda with an auto parameter. The
// reference form of dynamic_cast throws std::bad_cast if the registry built another class under
// that name.
template <typename Command>
std::function<void(TCommCommand&)> Fill(std::function<void(Command&)> fill) {
    return [fill](TCommCommand& command) { fill(dynamic_cast<Command&>(command)); };
}

using CameraCommandsTest = CommandRegistry;

TEST_F(CameraCommandsTest, EverySixteenRegisteredInOrderCreatedByNameAndCarriedWhole) {
    // The number after the colon is the parameter type; going by the Create calls in
    // GoldenStatusBlob, 1 is Integer, 8 String and 9 Bytes. Command fields set to true here, such
    // as ShowDeactivated and State, travel as 8, whereas the Booleans inside the status record
    // travel as 6.
    const CommandCase cases[] = {
        {"TCommCommandGetCameraData", {"Camera:8", "Mode:8"}, Fill<TCommCommandGetCameraData>([](auto& c) {
             c.Camera = QStringLiteral("Cam 1");
             c.Mode = cdsFilters;
         })},
        {"TCommCommandCameraData",
         {"Data:9", "RegistrationError:1"},
         Fill<TCommCommandCameraData>([](auto& c) {
             c.Data = SampleCamera(QStringLiteral("Cam 1"));
             c.RegistrationError = reNoRights;
         })},
        {"TCommCommandSetCameras",
         {"Cameras:9", "CustomAuditMsg:8"},
         Fill<TCommCommandSetCameras>([](auto& c) {
             c.Cameras.Add(SampleCamera(QStringLiteral("B")));
             c.Cameras.Add(SampleCamera(QStringLiteral("A")));
             c.CustomAuditMsg = QStringLiteral("troca");
         })},
        {"TCommCommandGetCamerasStatus",
         {"ShowDeactivated:8", "GroupFilter:8", "Filter:8"},
         Fill<TCommCommandGetCamerasStatus>([](auto& c) {
             c.ShowDeactivated = true;
             c.GroupFilter = QStringLiteral("g");
             c.Filter = QStringLiteral("f");
         })},
        {"TCommCommandCamerasStatus",
         {"TotalActivated:1", "TotalDeactivated:1", "TotalWorking:1", "TotalConfiguredToRecord:1",
          "TotalWrittingToDisk:1", "TotalFPS:1", "TotalFPSRecording:1", "HighestRecordingBuffer:1",
          "ReceivedBPS:1", "RecordedBPS:1", "DiskRateInfo:9", "Cameras:9"},
         Fill<TCommCommandCamerasStatus>([](auto& c) {
             c.TotalActivated = 1;
             c.TotalDeactivated = 2;
             c.TotalWorking = 3;
             c.TotalConfiguredToRecord = 4;
             c.TotalWrittingToDisk = 5;
             c.TotalFPS = 6;
             c.TotalFPSRecording = 7;
             c.HighestRecordingBuffer = 8;
             c.ReceivedBPS = 9;
             c.RecordedBPS = 10;
             c.DiskRateInfo = QByteArray("rate");
             c.Cameras.Add(SampleStatus());
             c.Cameras.Add(TCameraStatusData());
         })},
        {"TCommCommandGetCameraSnapshot",
         {"Camera:8", "Width:1", "Height:1"},
         Fill<TCommCommandGetCameraSnapshot>([](auto& c) {
             c.Camera = QStringLiteral("c");
             c.Width = 640;
             c.Height = 480;
         })},
        {"TCommCommandCameraSnapshot",
         {"Camera:8", "JPEGSnapshot:9"},
         Fill<TCommCommandCameraSnapshot>([](auto& c) {
             c.Camera = QStringLiteral("c");
             // Not a JPEG at all: the bytes are carried, never decoded.
             c.JPEGSnapshot = QByteArray("\xff\xd8 not really", 13);
         })},
        {"TCommCommandGetCameraPrivacyModeState",
         {"Camera:8"},
         Fill<TCommCommandGetCameraPrivacyModeState>([](auto& c) { c.Camera = QStringLiteral("c"); })},
        {"TCommCommandCameraPrivacyModeState",
         {"Camera:8", "State:8"},
         Fill<TCommCommandCameraPrivacyModeState>([](auto& c) {
             c.Camera = QStringLiteral("c");
             c.State = true;
         })},
        {"TCommCommandSetCameraPrivacyModeState",
         {"Camera:8", "State:8"},
         Fill<TCommCommandSetCameraPrivacyModeState>([](auto& c) {
             c.Camera = QStringLiteral("c");
             c.State = true;
         })},
        {"TCommCommandSetCameraPreset",
         {"Camera:8", "VCam:1", "Data:9"},
         Fill<TCommCommandSetCameraPreset>([](auto& c) {
             c.Camera = QStringLiteral("c");
             c.VCam = 2;
             c.Data.ID = 7;
             c.Data.Descricao = QStringLiteral("Portão");
         })},
        {"TCommCommandSetCameraPresetResponse",
         {"OK:8", "Camera:8", "VCam:1", "Preset:1"},
         Fill<TCommCommandSetCameraPresetResponse>([](auto& c) {
             c.OK = true;
             c.Camera = QStringLiteral("c");
             c.VCam = 3;
             c.Preset = 9;
         })},
        {"TCommCommandNotifyCameraPTZUsage",
         {"Camera:8", "InUse:8"},
         Fill<TCommCommandNotifyCameraPTZUsage>([](auto& c) {
             c.Camera = QStringLiteral("c");
             c.InUse = true;
         })},
        {"TCommCommandGetCameraPTZUsage", {"Camera:8"}, Fill<TCommCommandGetCameraPTZUsage>([](auto& c) {
             c.Camera = QStringLiteral("c");
         })},
        {"TCommCommandCameraPTZUsage",
         {"Camera:8", "InUseByID:1", "InUseBy:8"},
         Fill<TCommCommandCameraPTZUsage>([](auto& c) {
             c.Camera = QStringLiteral("c");
             c.InUseByID = 42;
             c.InUseBy = QStringLiteral("operador");
         })},
        {"TCommCommandCameraPTZOutOfSchedule",
         {"Camera:8"},
         Fill<TCommCommandCameraPTZOutOfSchedule>([](auto& c) { c.Camera = QStringLiteral("c"); })},
    };

    const std::span<const TCommCommandClass> classes = CameraCommandClasses();
    // Has to stop the test on a mismatch: the loop indexes cases by class and would run past the
    // array if more classes than rows were registered.
    ASSERT_EQ(classes.size(), std::size(cases));
    for (size_t i = 0; i < classes.size(); ++i) {
        const QString name = QString::fromLatin1(cases[i].name);
        EXPECT_EQ(CommandName(classes[i]), name) << i;
        // The upper-cased name must find the same class, so lookup has to ignore case.
        ASSERT_EQ(LocateCommandClass(name.toUpper()), classes[i]) << cases[i].name;

        TCommParams none;
        // Created from an empty parameter set: the registry must still hand out an object, so
        // missing parameters do not prevent creation.
        std::unique_ptr<TCommCommand> sent = CreateCommandFromName(name, none);
        ASSERT_TRUE(sent) << cases[i].name;
        cases[i].fill(*sent);
        const TCommParams& params = sent->GetParams();
        EXPECT_EQ(ParamNamesAndTypes(params), cases[i].wire) << cases[i].name;

        TCommParams received;
        Transmit(name, params, received);
        std::unique_ptr<TCommCommand> made = CreateCommandFromName(name, received);
        ASSERT_TRUE(made) << cases[i].name;
        // The same parameters arrive a second time and are loaded into the command that already
        // exists. The byte comparison below needs a reload to replace earlier content: a camera
        // list that was appended to would hold four cameras where the sender has two.
        TCommParams again;
        Transmit(name, params, again);
        EXPECT_TRUE(made->LoadParams(again)) << cases[i].name;
        EXPECT_EQ(made->GetParams().Serialize(), params.Serialize()) << cases[i].name;
    }
    // The lookups above have shown the commands to be registered, so this second registration must
    // throw rather than replace or double the entries.
    EXPECT_THROW(RegisterCameraCommands(), ECommandAlreadyRegistered);
}

TEST(CameraStatusData, TagsTravelInTheirOrderAndAnEmptyBlobReadsAsEmpty) {
    const TCameraStatusData sample = SampleStatus();
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(sample.Serialize()));
    // Adds the types 3 for Int64, 6 for Boolean and 10 for Single. The frame counters need 3,
    // because the sample's 123456789012 does not fit a 32-bit Integer.
    EXPECT_EQ(ParamNamesAndTypes(params),
              QStringList({"NA:8",  "DE:8",  "AC:6",   "WO:6",   "MO:8",   "IP:8",  "AT:3",  "IT:3",
                           "CR:6",  "WD:6",  "RVF:3",  "RAF:3",  "FPS:1",  "BPS:1", "RBS:1", "CN:9",
                           "RS:1",  "IOS:1", "IOP0:8", "IOP1:8", "IOP2:8", "DES:8", "ERS:8", "EMS:8",
                           "EDQ:9", "RB:3",  "RD:10",  "RE:10",  "RL:1",   "US:3",  "BS:1"}));
    // Each field under its own tag, byte for byte.
    EXPECT_EQ(sample.Serialize(), GoldenStatusBlob());

    TCameraStatusData read;
    ASSERT_TRUE(read.Deserialize(sample.Serialize()));
    EXPECT_EQ(read, sample);

    // Unlike TCameraConnectionData::Deserialize, which refuses bytes that form no blob and keeps
    // its fields, the status answers true for both inputs and returns to its defaults. Starting
    // from the sample makes a leftover field visible.
    for (const QByteArray& empty : {QByteArray(), QByteArray("garbage")}) {
        TCameraStatusData cleared = sample;
        EXPECT_TRUE(cleared.Deserialize(empty));
        EXPECT_EQ(cleared, TCameraStatusData());
    }

    // Ordinals that name no value read as the first one.
    TCommParams forged;
    // The ordinal 5 lies just beyond roEventMotion, which is 4, and -1 lies below the first value.
    // Since odd starts with roEventMotion and toAtivo, the expected first values must come from
    // the load and cannot be leftovers.
    forged.CreateIntegerParam(QStringLiteral("RS"), 5);
    forged.CreateIntegerParam(QStringLiteral("IOS"), -1);
    TCameraStatusData odd = sample;
    EXPECT_TRUE(odd.Deserialize(forged.Serialize()));
    EXPECT_EQ(odd.RecordingScheduling, roDoNotRecord);
    EXPECT_EQ(odd.IOScheduling, toInativo);
}

TEST(CameraCommands, StatusCarriesItsListUncompressedAndLoadsTotalsStrictly) {
    const char* const totals[] = {
        "TotalActivated",      "TotalDeactivated", "TotalWorking",      "TotalConfiguredToRecord",
        "TotalWrittingToDisk", "TotalFPS",         "TotalFPSRecording", "HighestRecordingBuffer",
        "ReceivedBPS",         "RecordedBPS"};
    TCommCommandCamerasStatus status;
    // Runs parallel to totals: entry i points to the field that totals[i] names, so TotalActivated
    // gets 101 and RecordedBPS 110 below.
    std::int32_t* const fields[] = {&status.TotalActivated,      &status.TotalDeactivated,
                                    &status.TotalWorking,        &status.TotalConfiguredToRecord,
                                    &status.TotalWrittingToDisk, &status.TotalFPS,
                                    &status.TotalFPSRecording,   &status.HighestRecordingBuffer,
                                    &status.ReceivedBPS,         &status.RecordedBPS};
    for (int i = 0; i < 10; ++i)
        *fields[i] = 101 + i;
    status.DiskRateInfo = QByteArray("rate");
    status.Cameras.Add(SampleStatus());
    TCommParams params;
    ASSERT_TRUE(status.SaveParams(params));

    // Ten Integer totals in field order, then the list blob as it is, not compressed.
    TCommParams list;
    // A list blob is itself a parameter set: CO holds the number of records, and the single record
    // follows as Bytes under REC0.
    list.CreateIntegerParam(QStringLiteral("CO"), 1);
    list.CreateBytesParam(QStringLiteral("REC0"), GoldenStatusBlob());
    TCommParams golden;
    for (int i = 0; i < 10; ++i)
        golden.CreateIntegerParam(QString::fromLatin1(totals[i]), 101 + i);
    golden.CreateBytesParam(QStringLiteral("DiskRateInfo"), QByteArray("rate"));
    golden.CreateBytesParam(QStringLiteral("Cameras"), list.Serialize());
    EXPECT_EQ(params.Serialize(), golden.Serialize());

    TCommCommandCamerasStatus received;
    ASSERT_TRUE(received.LoadParams(golden));
    EXPECT_EQ(received.RecordedBPS, 110);
    EXPECT_EQ(received.DiskRateInfo, QByteArray("rate"));
    ASSERT_EQ(received.Cameras.Count(), 1);
    EXPECT_EQ(received.Cameras.GetItem(0), SampleStatus());

    // Without "TotalFPS" the load fails with the totals before it already read.
    TCommParams partial;
    for (const char* total : {"TotalActivated", "TotalDeactivated", "TotalWorking", "TotalConfiguredToRecord",
                              "TotalWrittingToDisk"})
        partial.CreateIntegerParam(QString::fromLatin1(total), 5);
    // This total is present but comes after the gap. That it stays 0 in loaded shows that reading
    // stops at the missing TotalFPS instead of skipping it, while the totals read earlier are not
    // rolled back.
    partial.CreateIntegerParam(QStringLiteral("TotalFPSRecording"), 5);
    TCommCommandCamerasStatus loaded;
    EXPECT_FALSE(loaded.LoadParams(partial));
    EXPECT_EQ(loaded.TotalActivated, 5);
    EXPECT_EQ(loaded.TotalWrittingToDisk, 5);
    EXPECT_EQ(loaded.TotalFPSRecording, 0);
}

TEST(CameraCommands, CameraDataSendsTheModeItsRecordWasWrittenIn) {
    TCommCommandCameraData sent;
    sent.Data = SampleCamera(QStringLiteral("Cam"));
    sent.Mode = cdsFilters;
    TCommParams params;
    ASSERT_TRUE(sent.SaveParams(params));
    TCommCommandCameraData received;
    // Differs from the sender's mode on purpose of the check: it must neither influence the
    // reading nor be overwritten by it.
    received.Mode = cdsView;
    ASSERT_TRUE(received.LoadParams(params));
    // cdsFilters lets through the Image segment and nothing else of the sample, so the name,
    // password and lens data stay at their defaults on the receiving side.
    TCameraData expected;
    expected.Image = sent.Data.Image;
    EXPECT_EQ(received.Data, expected);
    EXPECT_EQ(received.Mode, cdsView);

    // Without "RegistrationError" the load fails and the record stays as it was.
    TCommParams withoutResult;
    // A complete record in full mode, so an assignment before the check would show: the name would
    // become Cam and the contrast 77.
    withoutResult.CreateBytesParam(QStringLiteral("Data"), sent.Data.Serialize(cdsFull));
    TCommCommandCameraData untouched;
    untouched.Data.General.Name = QStringLiteral("kept");
    EXPECT_FALSE(untouched.LoadParams(withoutResult));
    EXPECT_EQ(untouched.Data.General.Name, QStringLiteral("kept"));
    EXPECT_EQ(untouched.Data.Image, TCameraData().Image);
}

TEST(CameraCommands, SetCamerasCompressesItsFullListAndRefusesWhatDoesNotInflate) {
    TCommCommandSetCameras empty;
    TCommParams params;
    ASSERT_TRUE(empty.SaveParams(params));
    TCommParams list;
    // The value must be decompressed before it reads as a parameter set, in contrast to the status
    // list. An empty list still writes its count, CO with 0.
    ASSERT_TRUE(list.Deserialize(DecompressBytes(params.ReadBytesParam(u"Cameras", rmStrict, {}))));
    EXPECT_EQ(ParamNamesAndTypes(list), QStringList{"CO:1"});
    EXPECT_EQ(list.ReadIntegerParam(u"CO", rmStrict, -1), 0);

    TCommCommandSetCameras full;
    full.Cameras.Add(SampleCamera(QStringLiteral("A")));
    TCommParams fullParams;
    ASSERT_TRUE(full.SaveParams(fullParams));
    TCommCommandSetCameras received;
    ASSERT_TRUE(received.LoadParams(fullParams));
    ASSERT_EQ(received.Cameras.Count(), 1);
    EXPECT_EQ(received.Cameras.GetItem(0), full.Cameras.GetItem(0));
    // Password is a wmFull field in CameraData.cpp, so its arrival shows that the list items were
    // written in full mode.
    EXPECT_EQ(received.Cameras.GetItem(0).General.Connection.Password, QStringLiteral("segredo"));

    // A block that inflates beyond the cap, and one that is no zlib stream at all.
    const QByteArray bomb = CompressBytes(QByteArray(kMaxInflatedSize + 1, '\0'));
    // The first block inflates to kMaxInflatedSize + 1 zero bytes, a single byte over the limit,
    // so it tests the boundary itself.
    for (const QByteArray& bad : {bomb, QByteArray("not zlib")}) {
        TCommParams forged;
        forged.CreateBytesParam(QStringLiteral("Cameras"), bad);
        // The message is read although the list before it was refused and the load answers false.
        // The status totals behave differently: there the first failure ends the reading.
        forged.CreateStringParam(QStringLiteral("CustomAuditMsg"), QStringLiteral("still read"));
        TCommCommandSetCameras refused;
        EXPECT_FALSE(refused.LoadParams(forged));
        EXPECT_EQ(refused.Cameras.Count(), 0);
        EXPECT_EQ(refused.CustomAuditMsg, QStringLiteral("still read"));
    }
}

} // namespace
