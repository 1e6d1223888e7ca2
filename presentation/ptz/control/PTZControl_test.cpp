/*
 * Checks how a PTZ control queues the operations called on it and where they end up: in the
 * owner's handlers, in the area of interest of an image, in a relay form or in the camera model's
 * own driver. A test fills the connection data, builds the control with Make, hooks handlers,
 * calls operations and then pumps the Qt event loop, because the calls take effect only there.
 * Results gather in one text log and, for the camera driver, in a static list. The driver lookup
 * is set globally, so the fixture clears it after each test.
 */
#include "presentation/ptz/control/PTZControl.h"

#include "foundation/params/CommParams.h"
#include "presentation/ptz/control/PTZCameraDrivers.h"
#include "presentation/ptz/control/PTZTestSupport.h"
#include "ui/controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// A camera model's own network driver, as the device model catalogue would name it.
class TTestNetworkDriver final : public TPTZDriver {
    KESTROVA_PTZ_DRIVER_CLASS()
    explicit TTestNetworkDriver(const TCameraConnectionData& Data) : TPTZDriver(Data) {}
    // Simple moves are not named here although SimplePTZ is overridden below. The test without
    // relay still sees them arrive, so the list answers support queries and does not filter
    // operations.
    static TPTZSupportList GetPTZSupportList() { return {psGoPreset, psWiper}; }
    static TPTZJoystickSupportList GetPTZJoystickSupportList() { return {pjZoom}; }

    void SimplePTZ(int VCam, TPTZSimpleOperation Operation, int Speed) override {
        calls << QStringLiteral("simple %1 %2 %3").arg(VCam).arg(Operation).arg(Speed);
    }
    void GoPreset(int VCam, int Value, int Speed) override {
        calls << QStringLiteral("preset %1 %2 %3").arg(VCam).arg(Value).arg(Speed);
    }
    // Static because the control makes the driver from the class the catalogue returns, not the
    // test. It outlives the driver, hence the clearing in SetUp.
    static inline QStringList calls;
};
KESTROVA_DEFINE_PTZ_DRIVER_CLASS(TTestNetworkDriver, TPTZDriver)

// The parameter form as "NAME=value" texts: integers as numbers, texts quoted, bytes as the
// integers of their blob.
QStringList Form(const TCommParams& params) {
    QStringList items;
    for (int i = 0; i < params.Count(); ++i) {
        const TCommParam& param = params.Param(i);
        const QString& name = param.Name();
        switch (param.ParamType()) {
        case ptInteger:
            items << name + "=" + QString::number(params.ReadIntegerParam(name, rmStrict, 0));
            break;
        case ptString:
            items << name + "=\"" + params.ReadStringParam(name, rmStrict, {}) + "\"";
            break;
        // The blob is itself a serialized form, so the function calls itself for it: the AZR
        // rectangle holds TopLeft, which in turn holds X and Y.
        case ptBytes: {
            TCommParams inner;
            inner.Deserialize(params.ReadBytesParam(name, rmStrict, {}));
            items << name + "=[" + Form(inner).join(' ') + "]";
            break;
        }
        default:
            items << name + "=?";
        }
    }
    return items;
}

// Owns the control, its connection data and the log. Tests adjust `data` before Make, which passes
// it to the control's constructor.
class PTZControl : public FakeTimeTest {
protected:
    void SetUp() override {
        FakeTimeTest::SetUp();
        data.SetDefaults();
        data.UseRelay = true;
        TTestNetworkDriver::calls.clear();
    }
    void TearDown() override {
        // The control goes first, while the lookup and the fake time are still in place. Its
        // handlers may refer to locals of the finished test body, so no event may be processed
        // before this.
        control.reset();
        SetCameraPTZDriverClassLookup({});
        FakeTimeTest::TearDown();
    }
    void Make() {
        control = std::make_unique<TPTZControl>(data, FakeDateTime(EncodeDateTime(2026, 3, 2, 10, 0, 0, 0)));
        control->OnSendPTZCommand = [this](TPTZControl*, TCommParams& Params) {
            log << QStringLiteral("send ") + Form(Params).join(' ');
        };
        control->OnPTZOperationExecuted = [this](TPTZControl*, TPTZOperation Operation) {
            log << QStringLiteral("executed %1").arg(Operation);
        };
    }
    void Pump() { QCoreApplication::processEvents(); }
    // Catalogue entries: model "Cam" has a firmware whose driver is TTestNetworkDriver, model
    // "Plain" one without a driver; no other model is known.
    static void UseCatalogue() {
        SetCameraPTZDriverClassLookup(
            [](const QString& Model, const QString&, bool& Found) -> const TPTZDriverClass* {
                Found = Model == QStringLiteral("Cam") || Model == QStringLiteral("Plain");
                return Model == QStringLiteral("Cam") ? &TTestNetworkDriver::StaticClass() : nullptr;
            });
    }

    TCameraConnectionData data;
    std::unique_ptr<TPTZControl> control;
    QStringList log;
};

} // namespace

// Make's handlers write to the same log, so the exact match also shows that this mode neither
// sends a form nor reports an execution. Operations appear as their numbers: ptzsUp is 3,
// ptzarZoom 3, ptzsHome 9.
TEST_F(PTZControl, OperationsRunInCallOrderAfterTheCallerReturns) {
    Make();
    control->SetPTZMode(pcmOwnerHandlers);
    control->OnSimplePTZ = [this](TPTZControl*, TPTZSimpleOperation Operation, int Speed) {
        log << QStringLiteral("simple %1 %2").arg(Operation).arg(Speed);
    };
    control->OnRelativePTZ = [this](TPTZControl*, TPTZAROperation Operation, int Value, int Speed) {
        log << QStringLiteral("relative %1 %2 %3").arg(Operation).arg(Value).arg(Speed);
    };
    control->SimplePTZ(-1, ptzsUp, 30);
    control->RelativePTZ(-1, ptzarZoom, -2, 40);
    control->SimplePTZ(-1, ptzsHome, 50);
    EXPECT_TRUE(log.isEmpty());
    Pump();
    EXPECT_EQ(log, QStringList({"simple 3 30", "relative 3 -2 40", "simple 9 50"}));
}

TEST_F(PTZControl, TheModeInForceWhenARecordRunsDecides) {
    Make();
    int ownerCalls = 0;
    int areaRequests = 0;
    control->OnSimplePTZ = [&](TPTZControl*, TPTZSimpleOperation, int) { ++ownerCalls; };
    control->OnGetAreaOfInterest = [&](TPTZControl*, TVideoRenderAreaOfInterest&) { ++areaRequests; };
    int modeChanges = 0;
    control->OnPTZModeChange = [&](TPTZControl*) { ++modeChanges; };
    control->SetPTZMode(pcmOwnerHandlers);
    control->SimplePTZ(-1, ptzsLeft, 100);
    control->SetPTZMode(pcmImagePTZ);
    // Setting the same mode again still fires OnPTZModeChange, so three calls count as three
    // changes.
    control->SetPTZMode(pcmImagePTZ);
    Pump();
    EXPECT_EQ(ownerCalls, 0);
    EXPECT_EQ(areaRequests, 1);
    EXPECT_EQ(modeChanges, 3);
}

// The relative move and the preset are dropped without a form or a report. The area zoom maps 100
// x 50 of a 200 x 100 image onto the 1000 x 500 frame, which gives 500 x 250, already in the
// frame's 2:1 proportion.
TEST_F(PTZControl, ImagePTZTakesOnlyTheMovesOfTheAreaOfInterest) {
    Make();
    control->SetPTZMode(pcmImagePTZ);
    TVideoRenderAreaOfInterest area;
    area.AdjustArea(1000, 500);
    std::vector<TRect> shown;
    control->OnGetAreaOfInterest = [&](TPTZControl*, TVideoRenderAreaOfInterest& Area) { Area = area; };
    control->OnSetAreaOfInterest = [&](TPTZControl*, const TVideoRenderAreaOfInterest& Area, int) {
        shown.push_back(Area.Rect);
    };
    control->RelativePTZ(-1, ptzarZoom, 5, 100);
    control->GoPreset(-1, 1, 100, true);
    control->AreaZoom(-1, {0, 0, 100, 50}, 200, 100, 100);
    Pump();
    EXPECT_EQ(shown, std::vector<TRect>({{0, 0, 500, 250}}));
    EXPECT_TRUE(log.isEmpty());
}

// The joystick handler gets the first three of the five axis groups, values 1 to 12; 13 to 20 are
// left out. The preset and wiper calls leave nothing in the log.
TEST_F(PTZControl, OwnerHandlersGetTheMovesAndTwelveJoystickValues) {
    Make();
    control->SetPTZMode(pcmOwnerHandlers);
    std::vector<int> joystick;
    control->OnJoystickPTZ = [&](TPTZControl*, int a, int b, int c, int d, int e, int f, int g, int h, int i,
                                 int j, int k, int l) { joystick = {a, b, c, d, e, f, g, h, i, j, k, l}; };
    QStringList calls;
    control->OnAreaZoom = [&](TPTZControl*, const TRect& Rect, int Width, int Height, int Speed) {
        calls << QStringLiteral("area %1 %2 %3 %4").arg(Rect.Right).arg(Width).arg(Height).arg(Speed);
    };
    control->OnAbsolutePTZ = [&](TPTZControl*, TPTZAROperation Operation, int Value, int Speed) {
        calls << QStringLiteral("absolute %1 %2 %3").arg(Operation).arg(Value).arg(Speed);
    };
    control->OnSimultaneousPT = [&](TPTZControl*, int X, int Y, int W, int H, int Speed) {
        calls << QStringLiteral("centre %1 %2 %3 %4 %5").arg(X).arg(Y).arg(W).arg(H).arg(Speed);
    };
    const TPTZJoystickData values{
        {1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}, {17, 18, 19, 20}};
    control->JoystickPTZ(-1, values);
    control->AreaZoom(-1, {1, 2, 3, 4}, 5, 6, 7);
    control->AbsolutePTZ(-1, ptzarTilt, -45, 8);
    control->SimultaneousPT(-1, 1, 2, 3, 4, 5);
    control->GoPreset(-1, 2, 100, true);
    control->Wiper(-1, ptzwOn);
    Pump();
    EXPECT_EQ(joystick, std::vector<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(calls, QStringList({"area 3 5 6 7", "absolute 2 -45 8", "centre 1 2 3 4 5"}));
    EXPECT_TRUE(log.isEmpty());
}

// OP carries the same number that OnPTZOperationExecuted reports, 11 for a preset move. Names and
// order of the keys are both compared, so changing either breaks a row.
TEST_F(PTZControl, RelayFormWritesTheKeysOfEveryKind) {
    Make();
    int nextVCam = 40;
    // Asked when a call passes -1 as the camera: the iris row gets 40, the counter's first value.
    // Had the row before it, which passes 2, asked as well, the iris row would read 41.
    control->OnGetCurrentVCam = [&](TPTZControl*, int& VCam) { VCam = nextVCam++; };
    const TPTZJoystickData joystick{
        {1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}, {17, 18, 19, 20}};
    const struct {
        std::function<void(TPTZControl&)> Call;
        const char* Form;
    } cases[] = {
        {[](auto& c) { c.SimplePTZ(2, ptzsZoomWide, 60); }, "OP=1 VCAM=2 SPO=11 SPS=60"},
        {[](auto& c) { c.RelativePTZ(-1, ptzarIris, -3, 20); }, "OP=2 VCAM=40 RPO=5 RPV=-3 RPS=20"},
        {[](auto& c) { c.SimultaneousPT(0, 10, 20, 640, 480, 100); },
         "OP=3 VCAM=0 SMX=10 SMY=20 SMW=640 SMH=480 SMS=100"},
        {[](auto& c) { c.AbsolutePTZ(1, ptzarPan, 90, 50); }, "OP=4 VCAM=1 APO=1 APV=90 APS=50"},
        {[](auto& c) {
             c.AreaZoom(1, {5, 6, 7, 8}, 640, 480, 100);
         },
         "OP=5 VCAM=1 AZR=[Left=5 Top=6 Right=7 Bottom=8 TopLeft=[X=5 Y=6] BottomRight=[X=7 Y=8]] "
         "AZW=640 AZH=480 AZS=100"},
        {[&](auto& c) { c.JoystickPTZ(1, joystick); }, "OP=6 VCAM=1 JPS=1 JPN=2 JPX=3 JPP=4 JTS=5 JTN=6 "
                                                       "JTX=7 JTP=8 JZS=9 JZN=10 JZX=11 JZP=12 JFS=13 JFN=14 "
                                                       "JFX=15 JFP=16 JIS=17 JIN=18 JIX=19 JIP=20"},
        {[](auto& c) { c.AutoFocus(1, ptzafOff); }, "OP=7 VCAM=1 AFO=2"},
        {[](auto& c) { c.AutoIris(1, ptzaiOn); }, "OP=8 VCAM=1 AIO=1"},
        {[](auto& c) { c.Pattern(1, tptzpStop, 3); }, "OP=9 VCAM=1 POP=2 PID=3"},
        {[](auto& c) { c.SetPreset(1, 4, QStringLiteral("Portão")); }, "OP=10 VCAM=1 PR=4 PN=\"Portão\""},
        {[](auto& c) { c.GoPreset(1, 4, 70, true); }, "OP=11 VCAM=1 PR=4 SP=70"},
        {[](auto& c) { c.DelPreset(1, 4); }, "OP=12 VCAM=1 PR=4"},
        {[](auto& c) { c.MenuCommand(1, ptzmEnter); }, "OP=13 VCAM=1 MNO=7"},
        {[](auto& c) { c.Wiper(1, ptzwOff); }, "OP=14 VCAM=1 WPO=1"},
        {[](auto& c) { c.Auxiliary(1, ptzaOff, 6); }, "OP=15 VCAM=1 AXO=1 AXV=6"},
        {[](auto& c) { c.MouseControl(1, ptzmoClick, 3, 4, 640, 480, ptzmbRight); },
         "OP=16 VCAM=1 MCO=3 MCX=3 MCY=4 MCW=640 MCH=480 MCB=2"},
        {[](auto& c) { c.KeyboardControl(1, 65, Qt::ShiftModifier); }, "OP=17 VCAM=1 KBK=65 KBS=33554432"},
    };
    for (const auto& c : cases) {
        log.clear();
        c.Call(*control);
        Pump();
        // Stops before first() is called on an empty list. The execution report follows the form,
        // so only the first entry is compared.
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log.first(), QStringLiteral("send ") + QString::fromUtf8(c.Form));
    }
}

// Manual operations differ in what they do to a playing patrol: the pattern leaves it playing, the
// preset move pauses it. Without an OnGetCurrentVCam handler the -1 stays in the form.
TEST_F(PTZControl, CameraDriverModeChecksPausesAndReports) {
    // The tour's one stop is preset 3 at speed 80, which comes back as PR=3 SP=80.
    data.PTZ.Patrol =
        ActivePatrol(SchemeList({PresetScheme(QStringLiteral("Ronda"), 1, PresetTour({{3, 30, 80}}), 0)}),
                     AllDaySchedule(QStringLiteral("Ronda")));
    Make();
    // The patrol in force from the start has its first preset queued and sent.
    Pump();
    EXPECT_EQ(log, QStringList({"send OP=11 VCAM=-1 PR=3 SP=80", "executed 11"}));
    EXPECT_EQ(control->Patrol().State(), ppPlaying);

    log.clear();
    control->Pattern(-1, tptzpStart, 1);
    Pump();
    EXPECT_EQ(control->Patrol().State(), ppPlaying);
    control->GoPreset(-1, 5, 100, true);
    Pump();
    EXPECT_EQ(control->Patrol().State(), ppPaused);
    EXPECT_EQ(log, QStringList({"send OP=9 VCAM=-1 POP=1 PID=1", "executed 9",
                                "send OP=11 VCAM=-1 PR=5 SP=100", "executed 11"}));

    log.clear();
    bool allow = false;
    // A false answer drops the operation without a form and without an execution report.
    control->OnCanExecutePTZOperation = [&](TPTZControl*) { return allow; };
    control->Wiper(-1, ptzwOn);
    Pump();
    EXPECT_TRUE(log.isEmpty());
}

// With the relay off no form is sent, but executions are still reported. The driver receives the
// camera number -1 unchanged.
TEST_F(PTZControl, WithoutRelayTheCameraModelsDriverTakesTheOperations) {
    UseCatalogue();
    data.UseRelay = false;
    data.Model = QStringLiteral("Cam");
    Make();
    ASSERT_NE(control->CameraDriver(), nullptr);
    control->SimplePTZ(-1, ptzsRight, 25);
    control->GoPreset(6, 2, 90, false);
    Pump();
    EXPECT_EQ(TTestNetworkDriver::calls, QStringList({"simple -1 2 25", "preset 6 2 90"}));
    EXPECT_EQ(log, QStringList({"executed 1", "executed 11"}));

    // A model without a driver drops every operation: nothing is executed or reported.
    control.reset();
    log.clear();
    data.Model = QStringLiteral("Plain");
    Make();
    EXPECT_EQ(control->CameraDriver(), nullptr);
    control->SimplePTZ(-1, ptzsRight, 25);
    Pump();
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(PTZControl, SupportSetsFollowTheMode) {
    UseCatalogue();
    // The internal type takes the list of the model's class, the analogue type goes by the driver
    // name, accepted here in lower case. An unknown type or an unknown model gives an empty set,
    // whatever else is filled in.
    const struct {
        const char* Model;
        TPTZType Type;
        const char* Driver;
        TPTZSupportList Expected;
    } cases[] = {
        {"Cam", ptzInternal, "", {psGoPreset, psWiper}},
        {"Plain", ptzInternal, "", {}},
        {"Plain", ptzAnalog, "vicon", {psSimplePTZ, psJoystickPTZ, psGoPreset, psSetPreset}},
        {"Plain", ptzAnalog, "Pelco D", {}},
        {"Cam", ptzUnknown, "Vicon", {}},
        {"Unknown", ptzAnalog, "Vicon", {}},
    };
    for (const auto& c : cases) {
        data.Model = QString::fromLatin1(c.Model);
        data.PTZ.PTZType = c.Type;
        data.PTZ.Driver = QString::fromLatin1(c.Driver);
        EXPECT_EQ(GetCameraPTZSupportList(data), c.Expected) << c.Model << " " << c.Driver;
    }
    data.Model = QStringLiteral("Cam");
    data.PTZ.PTZType = ptzInternal;
    Make();
    EXPECT_TRUE(control->PTZJoystickSupport(pjZoom));
    EXPECT_FALSE(control->PTZSupport(psAreaZoom));
    // Image mode answers as the lists of TPTZDriverKestrova1 do, with area zoom and the iris axis.
    control->SetPTZMode(pcmImagePTZ);
    EXPECT_TRUE(control->PTZSupport(psAreaZoom));
    EXPECT_TRUE(control->PTZJoystickSupport(pjIris));
    control->SetPTZMode(pcmOwnerHandlers);
    EXPECT_FALSE(control->PTZSupport(psAreaZoom));
    // The handler starts from an empty set, and what it includes becomes the answer. Without it,
    // as just checked, area zoom is not supported.
    control->OnPTZSupport = [](TPTZControl*, TPTZSupportList& Support) {
        EXPECT_TRUE(Support.IsEmpty());
        Support.Include(psRelativePTZ);
    };
    EXPECT_EQ(control->PTZSupport(), TPTZSupportList({psRelativePTZ}));
    EXPECT_TRUE(control->PTZJoystickSupport().IsEmpty());
}

// The log belongs to the fixture and outlives the control, so a record run after the reset would
// leave an entry.
TEST_F(PTZControl, DestroyingTheControlDropsQueuedOperations) {
    Make();
    control->SimplePTZ(-1, ptzsLeft, 1);
    control.reset();
    Pump();
    EXPECT_TRUE(log.isEmpty());
}
