/*
 * Drives the start-up with scripted prompts, recorded error messages and a fixed graphics-card
 * answer, so no dialog opens. The fixture creates a temporary program folder, Info builds an
 * export record with three cameras, and Run feeds its saved bytes through RunPlayerStartUp. The
 * tests then compare the outcome, the cameras, and the number of prompts and errors. The program
 * folder, the password hook, the library counter and the model lists are process-wide, so state
 * set in one test outlives it unless it is put back.
 */
#include "player/start/PlayerStartUp.h"

#include "foundation/params/CommParams.h"
#include "foundation/util/LibraryProcs.h"
#include "media/codecs/NVMLQuery.h"
#include "platform/registry/ScopedSettingsStores.h"
#include "playback/drivers/LocalPlaybackDecryptionControl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>

namespace {

const QString kNoExportText =
    QStringLiteral("Os dados de exportação não foram encontrados neste reprodutor de vídeo");
const QString kWrongPasswordText = QStringLiteral("A senha de proteção fornecida não é válida");

// Answers the prompts from a queue and counts them; an empty queue closes the prompt.
class TScriptedPrompts : public IPlayerPrompts {
public:
    // Answers are taken from the front, so a test lists them in the order the prompts will appear.
    std::deque<TResultProtectedExport> ExportAnswers;
    std::deque<TResultProtectedRecordings> RecordingAnswers;
    int ExportPrompts = 0;
    int RecordingPrompts = 0;

    TResultProtectedExport ShowProtectedExportPrompt() override {
        ++ExportPrompts;
        // The default result has OK false, which the code under test reads as a closed prompt.
        if (ExportAnswers.empty())
            return {};
        TResultProtectedExport answer = ExportAnswers.front();
        ExportAnswers.pop_front();
        return answer;
    }
    TResultProtectedRecordings ShowProtectedRecordingPrompt() override {
        ++RecordingPrompts;
        if (RecordingAnswers.empty())
            return {};
        TResultProtectedRecordings answer = RecordingAnswers.front();
        RecordingAnswers.pop_front();
        return answer;
    }
};

class TRecordedMessages : public IPlayerMessages {
public:
    QStringList Errors;
    void ShowError(const QString& Text) override { Errors.append(Text); }
};

// Gives the same status on every call and leaves the data untouched, which is enough because
// start-up looks at the status alone.
class TFixedGPUQuery : public IGPUUsageQuery {
public:
    explicit TFixedGPUQuery(TNVMLQueryResult result) : result_(result) {}
    TNVMLQueryResult GetUsage(TNVMLData&) override { return result_; }

private:
    TNVMLQueryResult result_;
};

// The server ID takes part in the folder name: "Gate" on server "S1" is looked for as S1_Gate,
// while "Lobby" without a server is looked for under its plain name.
TMediaPlayerExportInformationCamera Camera(const QString& name, const QString& server) {
    TMediaPlayerExportInformationCamera camera;
    camera.DUID.FromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));
    camera.Name = name;
    camera.Description = name + QStringLiteral(" description");
    camera.ServerID = server;
    camera.DewarpEngine = deAxis2;
    camera.PrivacyMask.Mask = QStringLiteral("4x4,0,1,0,1-");
    return camera;
}

// An empty password makes an unprotected export; another value makes a protected one whose key is
// that password.
TMediaPlayerExportInformation Info(const QString& password = QString()) {
    TMediaPlayerExportInformation info;
    info.CompanyName = QStringLiteral("Acme");
    info.StartTime = 46000;
    info.EndTime = 46001;
    info.LanguageID = QStringLiteral("pt-BR");
    info.Cameras = {Camera(QStringLiteral("Gate"), QStringLiteral("S1")),
                    Camera(QStringLiteral("Yard"), QString()), Camera(QStringLiteral("Lobby"), QString())};
    info.Encryption.Encrypted = !password.isEmpty();
    info.Encryption.EncryptionKey = password;
    return info;
}

// A record that is a parameter set but lacks its period.
QByteArray TCommParamsBlobWithoutTimes() {
    TCommParams params;
    params.CreateStringParam(QStringLiteral("CompanyName"), QStringLiteral("Acme"));
    params.CreateBytesParam(QStringLiteral("Encryption"), TMediaPlayerExportInformationEncryption().Save());
    return params.Serialize();
}

class PlayerStartUpTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        // "Yard" is missing; "Lobby" was copied from Windows in another letter case.
        ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("S1_Gate")));
        ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("LOBBY")));
        prompts_ = std::make_shared<TScriptedPrompts>();
    }

    // The default status is a failure, so hardware decoding is reported only in tests that pass
    // qrOK. The query may live on this stack frame because RunPlayerStartUp uses it before
    // returning and doesn't keep it.
    TPlayerStartUp Run(const QByteArray& bytes, TNVMLQueryResult gpu = qrErrorOpeningLibrary) {
        TFixedGPUQuery query(gpu);
        return RunPlayerStartUp(folder_.path(), bytes, prompts_, messages_, &query);
    }

    QTemporaryDir folder_;
    std::shared_ptr<TScriptedPrompts> prompts_;
    TRecordedMessages messages_;
};

// The empty array is caught by the isEmpty check; the garbage and the record without its period
// are turned down by Load. All three must end with the same message.
TEST_F(PlayerStartUpTest, WithoutExportInformationItSaysSoAndEndsWithoutAPrompt) {
    for (const QByteArray& bytes : {QByteArray(), QByteArray("garbage"), TCommParamsBlobWithoutTimes()}) {
        messages_.Errors.clear();
        const TPlayerStartUp startUp = Run(bytes);
        EXPECT_EQ(startUp.Outcome, TPlayerStartUpOutcome::suEnd);
        EXPECT_EQ(messages_.Errors, QStringList{kNoExportText});
        EXPECT_TRUE(startUp.Cameras.isEmpty());
    }
    // Checked after the loop because the counter is not reset, so it covers all three runs
    // together.
    EXPECT_EQ(prompts_->ExportPrompts, 0);
}

// Three cameras go in and two come out: "Yard" has no folder, and "Gate" and "Lobby" keep their
// order.
TEST_F(PlayerStartUpTest, PlainExportOffersTheCamerasWhoseFoldersExist) {
    const TPlayerStartUp startUp = Run(Info().Save());
    ASSERT_EQ(startUp.Outcome, TPlayerStartUpOutcome::suStart);
    EXPECT_EQ(prompts_->ExportPrompts, 0);
    EXPECT_TRUE(messages_.Errors.isEmpty());
    EXPECT_EQ(startUp.ProgramFolder, folder_.path() + u'/');
    EXPECT_EQ(PlayerProgramFolder(), startUp.ProgramFolder);
    ASSERT_EQ(startUp.Cameras.size(), 2);
    const TMediaPlayerPlaybackLocalCameraData& gate = startUp.Cameras[0];
    EXPECT_EQ(gate.Name, QStringLiteral("Gate"));
    EXPECT_EQ(gate.ServerID, QStringLiteral("S1"));
    EXPECT_EQ(gate.Path, folder_.path() + QStringLiteral("/S1_Gate"));
    // Camera() did set a DUID, so an empty one here shows that BuildLocalCameraList doesn't carry
    // it over.
    EXPECT_TRUE(gate.DUID.IsEmpty());
    EXPECT_EQ(gate.DewarpEngine, deAxis2);
    EXPECT_EQ(gate.PrivacyMask.Mask, QStringLiteral("4x4,0,1,0,1-"));
    EXPECT_EQ(gate.Description, QStringLiteral("Gate description"));
    EXPECT_TRUE(gate.EncryptionKey.isEmpty());
    EXPECT_EQ(startUp.Cameras[1].Name, QStringLiteral("Lobby"));
    // The record says "Lobby", but the path must use the name of the folder that exists.
    EXPECT_EQ(startUp.Cameras[1].Path, folder_.path() + QStringLiteral("/LOBBY"));
}

// Each case gives the queued answers and the expected counts. In "wrong then closed" the first
// answer fails and shows one error, then the empty queue closes the second prompt: two prompts,
// one error, suEnd. The case with a lower-case first letter shows that the password comparison
// respects letter case.
TEST_F(PlayerStartUpTest, ProtectedExportAsksUntilThePasswordIsRight) {
    struct Case {
        const char* name;
        std::deque<TResultProtectedExport> answers;
        TPlayerStartUpOutcome outcome;
        int prompts;
        int wrong;
    };
    const QString password = QStringLiteral("Chave-7");
    const Case cases[] = {
        {"right at once", {{true, password}}, TPlayerStartUpOutcome::suStart, 1, 0},
        {"wrong then right",
         {{true, QStringLiteral("x")}, {true, password}},
         TPlayerStartUpOutcome::suStart,
         2,
         1},
        {"other letter case then right",
         {{true, QStringLiteral("chave-7")}, {true, password}},
         TPlayerStartUpOutcome::suStart,
         2,
         1},
        {"closed", {}, TPlayerStartUpOutcome::suEnd, 1, 0},
        {"wrong then closed", {{true, QStringLiteral("x")}}, TPlayerStartUpOutcome::suEnd, 2, 1},
    };
    const QByteArray bytes = Info(password).Save();
    for (const Case& c : cases) {
        // One fixture serves all the cases, so the counter, the queue and the errors have to start
        // afresh each time.
        prompts_->ExportPrompts = 0;
        prompts_->ExportAnswers = c.answers;
        messages_.Errors.clear();
        const TPlayerStartUp startUp = Run(bytes);
        EXPECT_EQ(startUp.Outcome, c.outcome) << c.name;
        EXPECT_EQ(prompts_->ExportPrompts, c.prompts) << c.name;
        // This constructor repeats the text c.wrong times, so a count of 0 expects an empty list.
        EXPECT_EQ(messages_.Errors, QStringList(c.wrong, kWrongPasswordText)) << c.name;
        if (c.outcome != TPlayerStartUpOutcome::suStart) {
            EXPECT_TRUE(startUp.Cameras.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(startUp.Cameras.size(), 2) << c.name;
        // Every camera must carry the plain password the user typed, because playback receives it
        // camera by camera.
        for (const auto& camera : startUp.Cameras)
            EXPECT_EQ(camera.EncryptionKey, password) << c.name;
    }
}

// The first run has neither the script nor a usable card, the second has both. The last runs keep
// the script and change only the card's status, so the hardware flag is seen to follow the query
// alone.
TEST_F(PlayerStartUpTest, SequenceStartAndHardwareDecodingAreOfferedOnlyWhenAvailable) {
    TPlayerStartUp startUp = Run(Info().Save(), qrErrorNoNVidiaGPUFound);
    EXPECT_FALSE(startUp.SequenceAvailable);
    EXPECT_FALSE(startUp.HardwareDecodingAvailable);

    // An empty file is enough, since start-up checks only that it exists.
    QFile script(folder_.filePath(QString::fromUtf16(PlaybackScriptFileName)));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.close();
    startUp = Run(Info().Save(), qrOK);
    EXPECT_TRUE(startUp.SequenceAvailable);
    EXPECT_TRUE(startUp.HardwareDecodingAvailable);
    for (TNVMLQueryResult failure : {qrErrorOpeningLibrary, qrErrorUnknown})
        EXPECT_FALSE(Run(Info().Save(), failure).HardwareDecodingAvailable);
}

TEST_F(PlayerStartUpTest, CameraFoldersNeverLeaveTheProgramFolder) {
    // A record made elsewhere, whose names would climb out of the export folder, offers nothing.
    TMediaPlayerExportInformation info = Info();
    // Server ".." with the name "Gate" gives the folder name ".._Gate", which is an ordinary name
    // that merely begins with two dots. The second camera is ".." alone, which would mean the
    // parent folder.
    info.Cameras = {Camera(QStringLiteral("Gate"), QStringLiteral("..")),
                    Camera(QStringLiteral(".."), QString())};
    ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral(".._Gate")));
    const TMediaPlayerPlaybackLocalCameraDataList cameras = BuildLocalCameraList(info, folder_.path() + u'/');
    for (const auto& camera : cameras)
        EXPECT_TRUE(camera.Path.startsWith(folder_.path() + u'/')) << camera.Path.toStdString();
    // The folder ".._Gate" exists inside the root and may be offered; the parent folder may not,
    // so one camera is the upper limit.
    EXPECT_LE(cameras.size(), 1);
}

TEST_F(PlayerStartUpTest, StartInstallsTheRecordingPasswordPromptOfLocalPlayback) {
    // The hook is static and may still be set by an earlier test, so it is cleared before its
    // absence is checked.
    TLocalPlaybackDecryptionControl::SetOnPasswordRequest({});
    prompts_->ExportAnswers = {};
    // The export is protected and the queue is empty, so the run ends at the password step, before
    // the hook would be installed.
    ASSERT_EQ(Run(Info(QStringLiteral("p")).Save()).Outcome, TPlayerStartUpOutcome::suEnd);
    EXPECT_FALSE(TLocalPlaybackDecryptionControl::HasPasswordRequest());

    ASSERT_EQ(Run(Info().Save()).Outcome, TPlayerStartUpOutcome::suStart);
    ASSERT_TRUE(TLocalPlaybackDecryptionControl::HasPasswordRequest());
    // A local driver meets a protected recording: the prompt asks, then a cancel holds.
    TLocalPlaybackDecryptionControl::AddDriver();
    // The first request takes "rec-9" and the second is cancelled. The third must fail without
    // asking again, which is why only two prompts are counted although three requests are made.
    prompts_->RecordingAnswers = {{true, QStringLiteral("rec-9")}, {false, QString()}};
    EXPECT_TRUE(TLocalPlaybackDecryptionControl::RequestPassword());
    EXPECT_EQ(TLocalPlaybackDecryptionControl::SharedPassword(), QStringLiteral("rec-9"));
    EXPECT_FALSE(TLocalPlaybackDecryptionControl::RequestPassword());
    EXPECT_FALSE(TLocalPlaybackDecryptionControl::RequestPassword());
    EXPECT_EQ(prompts_->RecordingPrompts, 2);
    TLocalPlaybackDecryptionControl::ReleaseDriver();
    // The installed hook shares ownership of the scripted prompts; clearing it lets them go and
    // leaves no hook for later tests.
    TLocalPlaybackDecryptionControl::SetOnPasswordRequest({});
}

TEST(PlayerStartUp, RecordingPasswordRequestFollowsThePrompt) {
    TScriptedPrompts prompts;
    prompts.RecordingAnswers = {{true, QStringLiteral("rec-1")}, {false, QStringLiteral("ignored")}};
    // Both variables start with values that the first call has to change, so a call that wrote
    // nothing would be noticed.
    QString password = QStringLiteral("before");
    bool cancelled = true;
    RequestRecordingPassword(prompts, password, cancelled);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(password, QStringLiteral("rec-1"));
    // The cancelled answer carries a text of its own, which must not replace the "rec-1" from the
    // first call.
    RequestRecordingPassword(prompts, password, cancelled);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(password, QStringLiteral("rec-1"));
}

// Kept outside the test so that the lambdas registered below can count without capturing anything.
int initRuns = 0;
int finalizeRuns = 0;

// The counter goes 0, 1, 2 with the two starts and 1, 0 with the two stops, so the init procedure
// runs on the first call and the finalize procedure on the last. This holds only if the counter is
// at 0 when the test begins.
TEST(PlayerStartUp, LibraryStartsOnceAndStopsWhenTheLastStartIsUndone) {
    TScopedSettingsStores stores;
    // Registered ahead of the first start, because a later initialisation returns without starting
    // the library again.
    RegisterLibraryInitProc([] { ++initRuns; });
    RegisterLibraryFinalizeProc([] { ++finalizeRuns; });
    RunLibraryInitialization();
    RunLibraryInitialization();
    EXPECT_EQ(initRuns, 1);
    RunLibraryFinalization(true);
    EXPECT_EQ(finalizeRuns, 0);
    RunLibraryFinalization(true);
    EXPECT_EQ(finalizeRuns, 1);
}

TEST(PlayerStartUp, ModelListsHoldOnlyTheAutomaticScreenStyle) {
    TMediaPlayerScreenStylesList& styles = MediaPlayerScreenStylesList();
    EXPECT_EQ(styles.Count(), 1);
    EXPECT_EQ(styles.GetItem(0), (TDadosEstiloMosaico{0, QString()}));
    EXPECT_EQ(styles.IndexOf(0), 0);
    EXPECT_EQ(styles.IndexOf(4), -1);
    // Starts with values the list doesn't hold, so the comparison below passes only if Locate has
    // overwritten them.
    TDadosEstiloMosaico style{9, QStringLiteral("x")};
    EXPECT_TRUE(styles.Locate(0, style));
    EXPECT_EQ(style, (TDadosEstiloMosaico{0, QString()}));
    EXPECT_FALSE(styles.Exists(1));
    EXPECT_EQ(MediaPlayerServersList().Count(), 0);
    EXPECT_EQ(MediaPlayerCamerasList().Count(), 0);
    EXPECT_EQ(MediaPlayerSystemObjectGroupsList().Count(), 0);
    EXPECT_EQ(MediaPlayerViewsList().Count(), 0);
}

} // namespace
