// The exporting control inside a player window over a generated two-camera export: the checks of
// an export request, and whole native exports driven through the control, with the folder picker
// and the export information form answered by the test, each part opened again by the start-up.
#include "player/exporting/MediaPlayerExportingControl.h"

#include "foundation/threads/FakeClock.h"
#include "foundation/threads/SharedTimer.h"
#include "foundation/threads/WorkerThreadsScheduler.h"
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "media/codecs/NVMLQuery.h"
#include "platform/registry/ScopedSettingsStores.h"
#include "platform/resources/AppendedResources.h"
#include "playback/drivers/PlaybackTimelineDataThread.h"
#include "playback/export/ExportTestSupport.h"
#include "playback/export/MediaPlayerFilesCopy.h"
#include "playback/export/WriteFailureTestSupport.h"
#include "playback/pipeline/MultimediaTimers.h"
#include "playback/pipeline/PlaybackDecodingLayer.h"
#include "playback/pipeline/PlaybackExportManager.h"
#include "player/camera/PlaybackCamera.h"
#include "player/exporting/ExportingWindowTestSupport.h"
#include "player/exporting/MediaPlayerExportProgress.h"
#include "player/exportpanel/ModalTestSupport.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/start/PlayerStartUp.h"
#include "player/window/MediaPlayerPlaybackCamera.h"
#include "player/window/MediaPlayerWindow.h"
#include "player/window/MediaPlayerWindowTestSupport.h"
#include "ui/controls/DesktopOpening.h"
#include "ui/controls/FadeButton.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Recordings and export periods count from this moment. A TDateTime is counted in days, so the
// tests add n / 86400 for n seconds: 10.0 / 86400 is ten seconds later.
const TDateTime T0 = EncodeDateTime(2020, 9, 15, 10, 0, 0, 0);
// Frames written for each camera. A period of three seconds from T0 takes in all of them, which
// the tests that count frames in an export rely on.
constexpr int kFrames = 30;
// Big enough that the 2.4 MB of two cameras fill three parts of 1 MB.
constexpr int kFrameBytes = 40000;
// The capital letter matters: the protected export test first tries the same word in lower case
// and expects a refusal.
const QString kPassword = QStringLiteral("Segredo");

// Registered while statics are initialised, so it is in place before the tests run. The test
// framework takes ownership of the object, and the pointer kept here must not be deleted.
const testing::Environment* const kSchedulerEnvironment =
    testing::AddGlobalTestEnvironment(new TExportingWindowEnvironment);

// An export panel as the control sees it: a tool-panel widget with a progress display.
class TFakeExportPanel final : public QWidget, public IMediaPlayerExportPanel {
public:
    TFakeExportPanel() : Progress(this) {}
    // Keeps each call in order rather than the last value, so a test can tell a lock still held
    // ({true}) from one taken and released ({true, false}), and would notice a doubled call.
    void SetExporting(bool Value) override { Exporting.push_back(Value); }
    void SetNativeOffered(bool Value) override { NativeOffered = Value; }
    TMediaPlayerExportProgress* GetExportProgress() override { return &Progress; }

    TMediaPlayerExportProgress Progress;
    std::vector<bool> Exporting;
    // Starts false, so that finding it true proves that the control made the call.
    bool NativeOffered = false;
};

// Answers password prompts from a queue, so a start-up can be led through a refused attempt and
// then a good one without anybody at the keyboard.
class TScriptedPrompts final : public IPlayerPrompts {
public:
    std::deque<QString> Passwords;
    TResultProtectedExport ShowProtectedExportPrompt() override {
        // With the queue used up the answer is a default result without a password, so a start-up
        // that asks more often than scripted gets an answer instead of waiting for a person.
        if (Passwords.empty())
            return {};
        const QString password = Passwords.front();
        Passwords.pop_front();
        return {true, password};
    }
    TResultProtectedRecordings ShowProtectedRecordingPrompt() override { return {}; }
};

// Collects the start-up's errors in place of boxes; the number of entries tells how many passwords
// were refused.
class TRecordedMessages final : public IPlayerMessages {
public:
    QStringList Errors;
    void ShowError(const QString& Text) override { Errors.append(Text); }
};

// Gives the same answer on a machine with or without a graphics card, so the start-up checks do
// not depend on the hardware. The data argument is left untouched.
class TNoGPU final : public IGPUUsageQuery {
public:
    TNVMLQueryResult GetUsage(TNVMLData&) override { return qrErrorOpeningLibrary; }
};

// Pads the small test frames at the end, so the bytes they began with stay in front. Each camera
// comes to 30 x 40,000 = 1,200,000 bytes. The frames must start out no longer than kFrameBytes, or
// the padding could not make them equal.
std::vector<TExportTestFrame> BigFrames(const QString& Camera) {
    std::vector<TExportTestFrame> frames = TestFrames(Camera, T0, kFrames, 100, 1);
    for (TExportTestFrame& frame : frames)
        frame.Bytes.append(QByteArray(kFrameBytes - frame.Bytes.size(), 'x'));
    return frames;
}

// The identifier stays a default one, so the name and the server "S1", which SetUp gives both
// cameras, are what a link can be matched by.
TMediaPlayerPlaybackCameraLink Link(const QString& Name) {
    return {TDUID(), Name, QStringLiteral("S1")};
}

// Takes every thread of the export pool until it goes, so that an export writes nothing meanwhile.
class TExportPoolHold {
public:
    // Queues one blocking job per pool thread and returns only when all of them are running. With
    // four threads, busy_ must reach 4. Work already in the pool has to finish first, and the
    // object must not be made on a pool thread: that thread would wait here for a blocker it could
    // never run itself.
    TExportPoolHold() {
        for (int i = 0; i < ExportScheduler()->ThreadCount(); ++i) {
            blockers_.push_back(std::make_unique<TWorkerExecuteThread>(ExportScheduler()));
            blockers_.back()->ThreadExecute([this] {
                // Waiting on the condition gives the mutex back, so the next blocker can enter and
                // count itself while this one sleeps.
                std::unique_lock guard(lock_);
                ++busy_;
                // The constructor and the blockers sleep on the same condition. Waking just one
                // could pick another blocker, whose condition is still false, and leave the
                // constructor asleep.
                changed_.notify_all();
                changed_.wait(guard, [this] { return released_; });
            });
        }
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return busy_ == ExportScheduler()->ThreadCount(); });
    }
    ~TExportPoolHold() {
        {
            // The flag changes under the mutex, so a blocker that has just tested it and is about
            // to sleep cannot miss the wake-up that follows.
            std::lock_guard guard(lock_);
            released_ = true;
        }
        changed_.notify_all();
        // The blockers go while the mutex and the condition that their jobs use still exist.
        blockers_.clear();
    }
    // The running jobs hold a pointer to this object, so it must stay where it was made. Deleting
    // the copy operations leaves it without move operations too.
    TExportPoolHold(const TExportPoolHold&) = delete;
    TExportPoolHold& operator=(const TExportPoolHold&) = delete;

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool released_ = false;
    int busy_ = 0;
    std::vector<std::unique_ptr<TWorkerExecuteThread>> blockers_;
};

// Answers the message boxes with Button, keeping their texts.
std::function<void(QWidget*)> AnswerBoxes(QStringList& Texts, QMessageBox::StandardButton Button) {
    // The returned function keeps a reference to Texts, so the list must outlive whatever calls
    // the function. Texts are added in the order the boxes appear, which lets a test compare the
    // whole conversation.
    return [&Texts, Button](QWidget* Modal) {
        auto* box = qobject_cast<QMessageBox*>(Modal);
        // A failed assertion leaves only this function: an unexpected kind of modal window is
        // reported by its class name and gets no answer here.
        ASSERT_NE(box, nullptr) << Modal->metaObject()->className();
        Texts.append(box->text());
        // Cancelling an export is never what a key pressed in passing answers.
        if (box->text().startsWith(QStringLiteral("Uma exportação está em andamento"))) {
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No)) << box->text().toStdString();
        }
        // A box without the wanted button is accepted instead. One answerer set to Yes can
        // therefore go through a question and then a notice that has nothing to say Yes to.
        if (QAbstractButton* button = box->button(Button))
            button->click();
        else
            box->accept();
    };
}

// Holds the recordings, the running player and the export target in three temporary folders, and
// replaces the control's dialogs with functions that record what they were asked and give prepared
// answers. A test sets the answers, starts an export, runs events until it ends and then inspects
// the folders and records.
class MediaPlayerExportingControlTest : public TMediaPlayerWindowTest {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works on half-made
        // folders.
        ASSERT_TRUE(source_.isValid() && player_.isValid() && target_.isValid());
        for (const QString& name : {QStringLiteral("Cam1"), QStringLiteral("Cam2")}) {
            TMediaPlayerPlaybackLocalCameraData camera;
            camera.Name = name;
            camera.ServerID = QStringLiteral("S1");
            camera.Description = name + QStringLiteral(" description");
            // The folder is named server_camera, as in "S1_Cam1". The tests look for the same name
            // inside the exported media folders.
            camera.Path = source_.filePath(QStringLiteral("S1_") + name);
            ASSERT_TRUE(WriteTestVault(camera.Path, mkVideo, BigFrames(name)));
            objects_.Cameras.append(camera);
        }
        // The running player is itself an exported copy: it carries the record of its export.
        const QString playerFile = player_.filePath(QStringLiteral("Player.exe"));
        QFile file(playerFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Filler rather than a real program: what counts for the tests is its size, its permission
        // to run and the record appended to it.
        file.write(QByteArray(1500000, 'P'));
        file.close();
        // The tests expect the exported copies to be executable, so the source has to be.
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        // The old company name must not survive an export. The tests expect "Acme" in each copy
        // and one appended resource, so the new record has to replace this one, not join it.
        TMediaPlayerExportInformation older;
        older.CompanyName = QStringLiteral("Older export");
        ASSERT_TRUE(SaveExportInformationToExecutable(older, playerFile));

        StartWindowTimers();
    }

    // The window with its cameras placed and their sessions open.
    TMediaPlayerExportingControl& Open() { return Open(&TMediaPlayerPlaybackCamera::Create, true); }

    // WithPanes must be false when Factory makes no cameras, because the wait for them would then
    // run to its time limit and fail. Each call makes a new window and a new control, while the
    // lists of recorded answers belong to the fixture and carry over, so a test that opens twice
    // clears them itself.
    TMediaPlayerExportingControl& Open(TMediaPlayerCameraFactory Factory, bool WithPanes) {
        TMediaPlayerOptions options;
        options.CompanyName = QStringLiteral("Acme");
        options.OperatorName = QStringLiteral("Ana");
        window_ = new TF_MediaPlayer(options, objects_, std::move(Factory), clock_,
                                     {&MakeMediaPlayerExportingControl});
        // Only index 6 gets a panel, the fake one owned by the fixture; the window is told that
        // the others do not exist.
        window_->Collaborators.ToolPanel = [this](int Index) -> QWidget* {
            return Index == 6 ? &panel_ : nullptr;
        };
        // The player's files are taken from the temporary folder and not from where the test
        // program runs, which keeps their total size known.
        window_->SetProgramFolder(player_.path());
        window_->show();
        TMediaPlayerExportingControl* control = MediaPlayerExportingControl(*window_);
        EXPECT_NE(control, nullptr);
        // From here the dialogs record instead of opening modal windows, which would hold the main
        // thread until somebody answered. AskQuestion and ShowInformation are not replaced here;
        // the tests that close the window during an export set them.
        control->Dialogs.ShowError = [this](QWidget*, const QString& Text) { errors_.append(Text); };
        control->Dialogs.AskYesNo = [this](QWidget*, const QString& Text) {
            questions_.append(Text);
            // Agreeing each time takes a finished export on to ShowFolder, so the folder it would
            // show gets recorded as well.
            return true;
        };
        control->Dialogs.BrowseForFolder = [this](QWidget*, const QString&) {
            ++foldersAsked_;
            // Read when the picker is called, so a test may set it after Open. Left unset, it
            // plays a person who cancels the picker.
            return folderAnswer_;
        };
        control->Dialogs.ExportInformation = [this](QWidget*,
                                                    const TMediaPlayerExportInformationFormOptions& Options,
                                                    const TMediaPlayerExportInformation& Information) {
            // An entry is added only when the form is reached, so empty lists prove that the
            // request was stopped before it.
            formOptions_.push_back(Options);
            formInputs_.push_back(Information);
            return formAnswer_;
        };
        control->Dialogs.ShowFolder = [this](const QString& Folder) { shownFolders_.append(Folder); };
        if (WithPanes)
            Until([this] { return CamerasReady(); });
        return *control;
    }

    // The count comes first because a matrix that has no cameras yet would pass the loop below.
    // After that, each playback camera found needs an open video session; cells holding anything
    // else are skipped.
    bool CamerasReady() const {
        if (window_->Matrix().GetObjectCount() < objects_.Cameras.size())
            return false;
        for (int i = 0; i < window_->Matrix().CellCount(); ++i) {
            if (auto* camera = dynamic_cast<TPlaybackCamera*>(window_->Matrix().Objects(i)))
                if (!camera->Layer(mkVideo).IsSessionOpened())
                    return false;
        }
        return true;
    }

    // Runs the main thread's events until `Done` or a long while without it.
    template <typename F>
    void Until(F Done) {
        // Real time, not the fixture's own clock, bounds the wait, and a steady clock is not moved
        // by changes to the system time. An export that hangs becomes a failure after 300 seconds.
        const auto deadline = std::chrono::steady_clock::now() + 300s;
        // Events must be run here rather than slept through, since the control carries on with the
        // export on this thread.
        while (!Done() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The condition is evaluated once more, so it should have no side effects and stay true
        // once it is. The failure is not fatal: the test goes on to its own checks.
        EXPECT_TRUE(Done());
    }

    // Size is in megabytes and counts only when Limit is true. Fields not named here, such as
    // SaveScript, keep their defaults.
    static TPlaybackExportConfigData Config(TDateTime From, TDateTime To, TPlaybackExportFormat Format,
                                            bool Limit, int Size) {
        TPlaybackExportConfigData config;
        config.InitialTime = From;
        config.FinalTime = To;
        config.MediaFormat = Format;
        config.LimitMediaSize = Limit;
        config.MediaSize = Size;
        return config;
    }

    // Key is stored even when Encrypted is false, which is what a password typed before the box
    // was unticked looks like.
    static TMediaPlayerExportInformation Answer(bool Encrypted, const QString& Key) {
        TMediaPlayerExportInformation answer;
        answer.CompanyName = QStringLiteral("Acme");
        answer.Responsible = QStringLiteral("Ana");
        answer.Description = QStringLiteral("Ocorrência 7");
        answer.Encryption.Encrypted = Encrypted;
        answer.Encryption.EncryptionKey = Key;
        // One entry without a camera name carries the watermark. The tests expect the written
        // record to list the exported cameras, with this text on the first.
        TMediaPlayerExportInformationCamera mark;
        mark.ExportWatermark.UseWatermark = true;
        mark.ExportWatermark.Text.Text = QStringLiteral("Caso 7");
        answer.Cameras = {mark};
        return answer;
    }

    // Needs exportRoot_ to be set first. Sorting by name gives the order of the parts as long as
    // there are fewer than ten.
    QStringList Parts() const {
        return QDir(exportRoot_).entryList({QStringLiteral("Media *")}, QDir::Dirs, QDir::Name);
    }

    QTemporaryDir source_;
    QTemporaryDir player_;
    QTemporaryDir target_;
    TMediaPlayerLocalObjectsList objects_;
    TFakeExportPanel panel_;
    QStringList errors_;
    QStringList questions_;
    QStringList shownFolders_;
    int foldersAsked_ = 0;
    QString folderAnswer_;
    std::vector<TMediaPlayerExportInformationFormOptions> formOptions_;
    std::vector<TMediaPlayerExportInformation> formInputs_;
    // Protected by default; tests about anything else put an unprotected answer in its place.
    TMediaPlayerExportInformation formAnswer_ = Answer(true, kPassword);
    // Copied from the export manager once an export has started, because the checks also run after
    // the window is gone. File names are joined straight onto it, so it has to end with a
    // separator.
    QString exportRoot_;
};

} // namespace

TEST(MediaPlayerExportingControl, RefusesAMissingWindowAndNamesEachExportError) {
    try {
        TMediaPlayerExportingControl control(nullptr);
        FAIL() << "created without a window";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Media Player not provided"));
    }
    // Ordered by error code, the first entry being code 1: code 5 is compared with the AVI text at
    // index 4. The two MP4 messages agree up to the camera's name, so their starts run past it to
    // where they differ.
    const char* const starts[] = {"O certificado digital do vídeo da câmera Gate",
                                  "Erro ao ler o vídeo da câmera Gate",
                                  "Error ao descriptografar o vídeo da câmera Gate",
                                  "Erro interno no banco de dados ao ler o vídeo da câmera Gate",
                                  "Erro ao gravar o arquivo AVI da câmera Gate",
                                  "Erro ao gravar o arquivo de exportação da câmera Gate",
                                  "Erro ao exportar o arquivo MP4 da câmera Gate. O formato",
                                  "Erro ao exportar o arquivo MP4 da câmera Gate, verifique",
                                  "Erro ao exportar o arquivo JPEG da câmera Gate"};
    // The code is an 8-bit integer, which a stream prints as a character; the cast makes a failure
    // show the number.
    for (std::uint8_t code = 1; code <= 9; ++code)
        EXPECT_TRUE(
            ExportErrorMessage(code, QStringLiteral("Gate")).startsWith(QString::fromUtf8(starts[code - 1])))
            << int(code);
    // The codes on either side of the range, 0 and 10, have no message.
    EXPECT_TRUE(ExportErrorMessage(0, QStringLiteral("Gate")).isEmpty());
    EXPECT_TRUE(ExportErrorMessage(10, QStringLiteral("Gate")).isEmpty());
}

// The factory makes no cameras, so these checks have to be decided from the object list alone:
// "Cam1" passes the check of rights without any pane showing it.
TEST_F(MediaPlayerExportingControlTest, ChecksPeriodThenRightsThenSizeBeforeAskingTheFolder) {
    TMediaPlayerExportingControl& control =
        Open([](const TMediaPlayerPlaybackCameraData&, const TMediaPlayerObjectData&,
                const TMediaPlayerOptions&) -> IMediaPlayerCamera* { return nullptr; },
             false);
    EXPECT_TRUE(panel_.NativeOffered);
    // "Player.exe" of 1,500,000 bytes is 2 MB of player files.
    EXPECT_EQ(control.FilesCopy().GetTotalSize(), 2);
    const TDateTime minute = T0 + 60.0 / 86400;
    // Later than T0 by 0.9 seconds but within the same whole second, which has to count as an
    // equal time.
    const TDateTime sameSecondLater = T0 + 0.9 / 86400;
    const QString period =
        QStringLiteral("O horário final não pode ser igual ou menor que o horário inicial");
    const QString right = QStringLiteral("Você não tem direitos para exportar a mídia da câmera Gate");
    const QString size =
        QStringLiteral("O tamanho de mídia especificado não comporta os arquivos do reprodutor "
                       "de mídia. Aumente o tamanho da mídia e tente novamente");
    struct TCase {
        const char* Name;
        TMediaPlayerPlaybackCameraLinkList Cameras;
        TPlaybackExportConfigData Config;
        QStringList Errors;
        bool FolderAsked;
    };
    // Several cases break more than one rule, and the single message shows which is tested first.
    // "within one second" also names a camera without the right and a size too small, yet only the
    // period is reported. The third case is too small as well, yet only the right is. With 2 MB of
    // player files, a limit of 2 leaves no room and 3 leaves 1 MB. "cam1" shows that letter case
    // does not matter in a name.
    const TCase cases[] = {
        {"within one second",
         {Link("Gate")},
         Config(T0, sameSecondLater, efNative, true, 1),
         {period},
         false},
        {"backwards", {Link("Cam1")}, Config(minute, T0, efMP4, false, 0), {period}, false},
        {"camera without the right",
         {Link("Cam1"), Link("Gate")},
         Config(T0, minute, efNative, true, 1),
         {right},
         false},
        {"no room beside the player", {Link("cam1")}, Config(T0, minute, efNative, true, 2), {size}, false},
        {"room left, folder cancelled", {Link("Cam1")}, Config(T0, minute, efNative, true, 3), {}, true},
        {"the size binds native only", {Link("Cam2")}, Config(T0, minute, efMP4, true, 1), {}, true},
    };
    // One control serves all the cases, so each refusal or cancelled picker must leave it ready
    // for the next request.
    for (const TCase& c : cases) {
        errors_.clear();
        foldersAsked_ = 0;
        control.StartExporting(c.Cameras, c.Config);
        EXPECT_EQ(errors_, c.Errors) << c.Name;
        EXPECT_EQ(foldersAsked_, c.FolderAsked ? 1 : 0) << c.Name;
        EXPECT_TRUE(formInputs_.empty()) << c.Name;
        EXPECT_FALSE(control.IsExporting()) << c.Name;
    }
}

TEST_F(MediaPlayerExportingControlTest, ProtectedNativeExportInThreePartsEachOpensWithItsPassword) {
    TMediaPlayerExportingControl& control = Open();
    folderAnswer_ = target_.path();
    // Of the 3 MB allowed, 2 MB go to the player files, leaving 1 MB of media for each part. The
    // 2.4 MB of both cameras therefore need three parts. The period runs past the last frame, so
    // both recordings are taken whole.
    control.StartExporting({Link("Cam1"), Link("Cam2")}, Config(T0, T0 + 10.0 / 86400, efNative, true, 3));
    // The export goes on after the call returns. Without this check, one that never started would
    // pass the wait below at once.
    ASSERT_TRUE(control.IsExporting());
    // Playback and the panels are locked while it runs.
    EXPECT_FALSE(window_->btnStop->isEnabled());
    EXPECT_EQ(panel_.Exporting, std::vector<bool>{true});
    ASSERT_EQ(formOptions_.size(), 1u);
    EXPECT_EQ(formOptions_.front(),
              (TMediaPlayerExportInformationFormOptions{esExportData, esEncryption, esWatermark}));
    // The form opens already filled with the company and operator from the player's options.
    EXPECT_EQ(formInputs_.front().CompanyName, QStringLiteral("Acme"));
    EXPECT_EQ(formInputs_.front().Responsible, QStringLiteral("Ana"));
    exportRoot_ = control.ExportManager().GetExportRoot();
    Until([&] { return !control.IsExporting(); });

    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    EXPECT_EQ(panel_.Exporting, (std::vector<bool>{true, false}));
    EXPECT_EQ(panel_.Progress.Mode(), epFinished);
    EXPECT_EQ(questions_,
              QStringList{QStringLiteral(
                  "A mídia foi exportada com sucesso.  Deseja abrir a pasta com a mídia exportada?")});
    // The folder offered is the root above all the parts, not one of the "Media" folders.
    EXPECT_EQ(shownFolders_, QStringList{exportRoot_});
    EXPECT_EQ(Parts(), (QStringList{"Media 1", "Media 2", "Media 3"}));

    // Each part must work alone: it has its own player, its own record and frames of both cameras.
    for (const QString& part : Parts()) {
        const QString folder = exportRoot_ + part + u'/';
        const QString copy = folder + QStringLiteral("Player.exe");
        SCOPED_TRACE(part.toStdString());
        EXPECT_TRUE(QFileInfo(copy).isExecutable());
        QList<TAppendedResource> table;
        ASSERT_EQ(ReadAppendedResources(copy, table), TResourceTableResult::rtOK);
        EXPECT_EQ(table.size(), 1);

        auto prompts = std::make_shared<TScriptedPrompts>();
        // Two attempts are scripted. The lower-case one must cost exactly one error, and the
        // second must let the start-up go on.
        prompts->Passwords = {QStringLiteral("segredo"), kPassword};
        TRecordedMessages messages;
        TNoGPU gpu;
        const TPlayerStartUp startUp =
            RunPlayerStartUp(folder, ReadExportInformationResource(copy), prompts, messages, &gpu);
        ASSERT_EQ(startUp.Outcome, TPlayerStartUpOutcome::suStart);
        EXPECT_EQ(messages.Errors.size(), 1) << "the password in another letter case is refused";
        EXPECT_EQ(startUp.Info.CompanyName, QStringLiteral("Acme"));
        EXPECT_EQ(startUp.Info.Description, QStringLiteral("Ocorrência 7"));
        EXPECT_EQ(startUp.Info.StartTime, T0);
        ASSERT_EQ(startUp.Info.Cameras.size(), 2);
        EXPECT_EQ(startUp.Info.Cameras.at(1).Description, QStringLiteral("Cam2 description"));
        EXPECT_EQ(startUp.Info.Cameras.at(0).ExportWatermark.Text.Text, QStringLiteral("Caso 7"));
        ASSERT_EQ(startUp.Cameras.size(), 2);
        // The accepted password is passed on to the cameras that the start-up returns, so they can
        // read the frames.
        EXPECT_EQ(startUp.Cameras.at(0).EncryptionKey, kPassword);
        for (const QString& name : {QStringLiteral("S1_Cam1"), QStringLiteral("S1_Cam2")}) {
            // The same vault is read with the key and without it. Frames only with the key show
            // that the recording itself is encrypted, not just the start-up locked.
            EXPECT_FALSE(ReadTestVault(folder + name, mkVideo, kPassword).empty()) << name.toStdString();
            EXPECT_TRUE(ReadTestVault(folder + name, mkVideo).empty()) << name.toStdString();
        }
    }
}

TEST_F(MediaPlayerExportingControlTest, ProtectionSwitchedOffExportsWithoutAnyKey) {
    TMediaPlayerExportingControl& control = Open();
    folderAnswer_ = target_.path();
    // A password typed and then unticked.
    formAnswer_ = Answer(false, kPassword);
    control.StartExporting({Link("Cam1")}, Config(T0, T0 + 1.0 / 86400, efNative, false, 0));
    exportRoot_ = control.ExportManager().GetExportRoot();
    Until([&] { return !control.IsExporting(); });
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();

    // Each pane is looked at, also that of the camera left out of the export: none may be left
    // holding the typed password as its export key.
    for (int i = 0; i < window_->Matrix().CellCount(); ++i) {
        if (auto* camera = dynamic_cast<TPlaybackCamera*>(window_->Matrix().Objects(i))) {
            EXPECT_TRUE(camera->Encryption().ExportEncryptionKey().isEmpty());
        }
    }
    ASSERT_EQ(Parts(), QStringList{"Media 1"});
    const QString folder = exportRoot_ + QStringLiteral("Media 1/");
    EXPECT_FALSE(ReadTestVault(folder + QStringLiteral("S1_Cam1"), mkVideo).empty());
    // A camera that was not requested leaves no folder behind.
    EXPECT_FALSE(QDir(folder + QStringLiteral("S1_Cam2")).exists());
    TMediaPlayerExportInformation written;
    ASSERT_TRUE(written.Load(ReadExportInformationResource(folder + QStringLiteral("Player.exe"))));
    EXPECT_FALSE(written.Encryption.Encrypted);
    // Exactly what an export that never had a password stores.
    TMediaPlayerExportInformationEncryption none;
    // The default settings are saved and loaded once, as the written record was, so both sides of
    // the comparison have been through the same conversion.
    ASSERT_TRUE(none.Load(TMediaPlayerExportInformationEncryption().Save()));
    EXPECT_EQ(written.Encryption, none);
    // The unticked password must leave no trace that would still match it.
    EXPECT_FALSE(written.Encryption.DecryptKey(kPassword));
}

TEST_F(MediaPlayerExportingControlTest, ClosingTheWindowStopsTheExportWithoutItsEnd) {
    TMediaPlayerExportingControl& control = Open();
    folderAnswer_ = target_.path();
    control.StartExporting({Link("Cam1"), Link("Cam2")}, Config(T0, T0 + 10.0 / 86400, efNative, false, 0));
    ASSERT_TRUE(control.IsExporting());
    exportRoot_ = control.ExportManager().GetExportRoot();
    // The window is destroyed directly, without a close request, so nobody is asked anything. The
    // control reference must not be used after this line, which is why the root was copied first.
    delete window_.data();
    // Runs what the export had already posted to this thread, now that the window is gone.
    QCoreApplication::processEvents();
    EXPECT_TRUE(questions_.isEmpty());
    // The destruction itself has to release the panel's lock.
    EXPECT_EQ(panel_.Exporting, (std::vector<bool>{true, false}));
    EXPECT_FALSE(QFile::exists(exportRoot_ + QStringLiteral("Media 1/Player.exe")));
}

// The player files are copied into a finished media folder by a job of the export pool, not on
// the main thread: while the pool is kept busy the window goes on answering, the export still
// counts as running, and its end question waits for the copy.
TEST_F(MediaPlayerExportingControlTest, PlayerFilesAreCopiedOffTheMainThread) {
    TMediaPlayerExportingControl& control = Open();
    folderAnswer_ = target_.path();
    // Once every frame is written, every thread of the export pool is taken until released.
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    int busy = 0;
    std::vector<std::unique_ptr<TWorkerExecuteThread>> blockers;
    // The control's own handler is kept so that the replacement can call it when the pool is full;
    // without that call the control would not learn that the folder is finished.
    auto mediaEnd = control.ExportManager().OnExportMediaEnd;
    control.ExportManager().OnExportMediaEnd = [&](TPlaybackExportManager* Sender, std::int32_t Index,
                                                   const QString& Folder) {
        // The pool is filled before the event is handed on, so the copy job that the control then
        // queues finds no free thread. This wait needs the whole pool, so the handler could not
        // return if it ran on a pool thread.
        for (int i = 0; i < ExportScheduler()->ThreadCount(); ++i) {
            blockers.push_back(std::make_unique<TWorkerExecuteThread>(ExportScheduler()));
            blockers.back()->ThreadExecute([&] {
                std::unique_lock guard(lock);
                ++busy;
                changed.notify_all();
                changed.wait(guard, [&] { return released; });
            });
        }
        {
            std::unique_lock guard(lock);
            changed.wait(guard, [&] { return busy == ExportScheduler()->ThreadCount(); });
        }
        mediaEnd(Sender, Index, Folder);
    };
    control.StartExporting({Link("Cam1")}, Config(T0, T0 + 3.0 / 86400, efNative, false, 0));
    exportRoot_ = control.ExportManager().GetExportRoot();
    // The manager is done when the media is written, but the control still has the player files to
    // copy. The checks below look at the time between the two.
    Until([&] { return !control.ExportManager().IsExporting(); });
    bool answered = false;
    // A timer of zero length fires only if the main thread's loop is turning, so it proves that
    // the window is not blocked by the waiting copy.
    QTimer::singleShot(0, [&] { answered = true; });
    Until([&] { return answered; });
    EXPECT_TRUE(control.IsExporting());
    EXPECT_EQ(panel_.Exporting, std::vector<bool>{true});
    EXPECT_EQ(panel_.Progress.Mode(), epCopyingPlayerFiles);
    EXPECT_TRUE(questions_.isEmpty());
    EXPECT_FALSE(QFile::exists(exportRoot_ + QStringLiteral("Media 1/Player.exe")));
    {
        std::lock_guard guard(lock);
        released = true;
    }
    changed.notify_all();
    Until([&] { return !control.IsExporting(); });
    blockers.clear();
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    EXPECT_EQ(questions_.size(), 1);
    EXPECT_EQ(panel_.Exporting, (std::vector<bool>{true, false}));
    EXPECT_EQ(panel_.Progress.Mode(), epFinished);
    // A readable record in the copy shows that the work went through to its last step after the
    // pool was released.
    TMediaPlayerExportInformation written;
    EXPECT_TRUE(
        written.Load(ReadExportInformationResource(exportRoot_ + QStringLiteral("Media 1/Player.exe"))));
}

// Closing the window while the last player copy of a finished export runs waits for the copy, and
// the export is concluded as it ended: one whose every file and copy was completed is complete, and
// is said to be, not marked incomplete; one whose player could not be written into its folder (a
// folder stands where "Player.exe" goes) is not complete, and says so in its one box, its folder
// marked incomplete.
TEST_F(MediaPlayerExportingControlTest, ClosingDuringTheLastPlayerCopyConcludesTheExportAsItEnded) {
    // A second player file, copied after "Player.exe": once it is in the folder, the copy runs.
    QFile library(player_.filePath(QStringLiteral("KSV32Localization.dll")));
    ASSERT_TRUE(library.open(QIODevice::WriteOnly));
    library.write("library");
    library.close();
    const TDateTime end = T0 + 3.0 / 86400;
    // Each round opens a new window, since the one before was closed, and uses its own target
    // folder, since both exports cover the same period.
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "its player is written" : "its player cannot be written");
        errors_.clear();
        questions_.clear();
        TMediaPlayerExportingControl& control = Open();
        folderAnswer_ = target_.filePath(writable ? QStringLiteral("written") : QStringLiteral("blocked"));
        formAnswer_ = Answer(false, QString());
        // The path is worked out before the export starts, because the second round needs its
        // obstacle to be there already.
        const QString player = folderAnswer_ + u'/' + TPlaybackExportManager::PeriodFolderName(T0, end) +
                               QStringLiteral("/Media 1/Player.exe");
        // In the second round this makes a directory called "Player.exe", along with the folders
        // above it, so the player file cannot be written there.
        ASSERT_TRUE(QDir().mkpath(writable ? folderAnswer_ : player));
        // The copy is queued behind a pool kept busy from the moment the export's last folder is done.
        std::optional<TExportPoolHold> hold;
        auto mediaEnd = control.ExportManager().OnExportMediaEnd;
        control.ExportManager().OnExportMediaEnd = [&](TPlaybackExportManager* Sender, std::int32_t Index,
                                                       const QString& Folder) {
            // The hold is taken before the control hears of the finished folder, so the copy it
            // queues cannot begin until the question below lets it.
            hold.emplace();
            mediaEnd(Sender, Index, Folder);
        };
        control.StartExporting({Link("Cam1")}, Config(T0, end, efNative, false, 0));
        exportRoot_ = control.ExportManager().GetExportRoot();
        Until([&] { return !control.ExportManager().IsExporting(); });
        ASSERT_TRUE(control.IsExporting());
        // The person closes the window and answers Yes once the copy runs.
        const QString copied = exportRoot_ + QStringLiteral("Media 1/KSV32Localization.dll");
        QStringList asked;
        QStringList told;
        control.Dialogs.AskQuestion = [&](QWidget*, const QString& Text) {
            asked.append(Text);
            // Freeing the pool and then waiting for the second file puts the person's Yes after
            // "Player.exe" has been dealt with. The main thread sleeps meanwhile, so the copy must
            // get on without it. The wait has no time limit and needs the library to be copied in
            // both rounds, also after the player has failed.
            hold.reset();
            while (!QFile::exists(copied))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;
        };
        control.Dialogs.ShowInformation = [&](QWidget*, const QString& Text) { told.append(Text); };
        EXPECT_TRUE(window_->close());
        // The window is deleted by a deferred event. Sending that kind by hand carries the
        // deletion out here, without going back to an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(asked.size(), 1);
        // A notice would say that the export was cancelled, which is wrong for one whose media was
        // already finished.
        EXPECT_TRUE(told.isEmpty()) << told.join(u'\n').toStdString();
        if (writable) {
            EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
            EXPECT_EQ(
                questions_,
                QStringList{QStringLiteral(
                    "A mídia foi exportada com sucesso.  Deseja abrir a pasta com a mídia exportada?")});
            EXPECT_TRUE(QFileInfo(exportRoot_).isDir());
            TMediaPlayerExportInformation written;
            ASSERT_TRUE(written.Load(ReadExportInformationResource(player)));
            // Compared in whole milliseconds, so a rounding below that in the stored time does not
            // count as a difference.
            EXPECT_EQ(DateTimeToMilliseconds(written.EndTime), DateTimeToMilliseconds(end));
            EXPECT_EQ(ReadTestVault(exportRoot_ + QStringLiteral("Media 1/S1_Cam1"), mkVideo).size(),
                      std::size_t(kFrames));
            continue;
        }
        // Cleaning the path removes the final separator, so the mark becomes part of the folder's
        // own name and not of a new entry inside it.
        const QString marked = QDir::cleanPath(exportRoot_) + QStringLiteral(" (exportação incompleta)");
        EXPECT_TRUE(questions_.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(exportRoot_));
        // Cause and consequence share one box. The destination in the first sentence is the path
        // the copy was tried at, while the last sentence gives the folder's name after it was
        // marked.
        EXPECT_EQ(
            errors_,
            QStringList{
                QStringLiteral("Erro ao copiar o arquivo de origem \"%1\" para o arquivo de destino \"%2\"\n"
                               "Erro ao escrever os dados de exportação no arquivo do reprodutor de vídeo. A "
                               "exportação não foi concluída com sucesso.\n\nA exportação não foi concluída. "
                               "Os arquivos que ela já havia gravado estão incompletos e ficaram na pasta "
                               "\"%3\".")
                    .arg(player_.filePath(QStringLiteral("Player.exe")), player, marked)});
        // One failed file does not stop the others: the library is found in the renamed folder.
        EXPECT_TRUE(QFileInfo(marked + QStringLiteral("/Media 1/KSV32Localization.dll")).isFile());
    }
}

// A sequence export writes the script it is given beside the player of its media folder, in place
// of the one the running player's folder holds (copied with the player's files); without a script
// to write it is not complete: its one box says so and where the folder, marked incomplete, is.
TEST_F(MediaPlayerExportingControlTest, ASequenceExportWritesThePlaybackScriptBesideThePlayer) {
    QFile older(player_.filePath(QStringLiteral("PlaybackScript.dps")));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("the running player's script");
    older.close();
    TMediaPlayerExportingControl& control = Open();
    folderAnswer_ = target_.path();
    formAnswer_ = Answer(false, QString());
    for (const bool withScript : {true, false}) {
        SCOPED_TRACE(withScript ? "with a script" : "without one");
        errors_.clear();
        // One window serves both rounds, so the source of the first script is taken away before
        // the second.
        control.PlaybackScriptData = nullptr;
        if (withScript)
            control.PlaybackScriptData = [] { return QByteArray("recorded script"); };
        TPlaybackExportConfigData config = Config(T0, T0 + 1.0 / 86400, efNative, false, 0);
        // This asks for the script. With no function to supply one, the request cannot be met and
        // the export counts as failed.
        config.SaveScript = true;
        control.StartExporting({Link("Cam1")}, config);
        exportRoot_ = control.ExportManager().GetExportRoot();
        Until([&] { return !control.IsExporting(); });
        QFile script(exportRoot_ + QStringLiteral("Media 1/PlaybackScript.dps"));
        if (withScript) {
            EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
            ASSERT_TRUE(script.open(QIODevice::ReadOnly));
            // The whole content is compared, so anything left of the running player's older script
            // would show.
            EXPECT_EQ(script.readAll(), QByteArray("recorded script"));
        } else {
            const QString marked = QDir::cleanPath(exportRoot_) + QStringLiteral(" (exportação incompleta)");
            EXPECT_EQ(
                errors_,
                QStringList{
                    QStringLiteral("Erro ao escrever os dados de exportação no arquivo do reprodutor de "
                                   "vídeo. A exportação não foi concluída com sucesso.\n\nA exportação não "
                                   "foi concluída. Os arquivos que ela já havia gravado estão incompletos e "
                                   "ficaram na pasta \"%1\".")
                        .arg(marked)});
            EXPECT_TRUE(QFileInfo(marked).isDir());
        }
        // Both rounds export the same period into the same target, so the first result is cleared
        // away. After the second round the folder has already been renamed and there is nothing
        // here to remove.
        QDir(exportRoot_).removeRecursively();
    }
}

// An export into a folder it may not write shows one box, saying why, for the one failure that
// stops it; no success is announced. A read-only file system is named as such, not as a
// permission the person could change.
TEST_F(MediaPlayerExportingControlTest, AnExportIntoAReadOnlyFolderShowsOneBoxNamingWhy) {
    ASSERT_TRUE(OpenToOthers(source_.path()) && OpenToOthers(target_.path()));
    const QString readOnly = MakeReadOnlyFolder(target_.path(), QStringLiteral("Somente leitura"));
    const TReadOnlyFileSystem disc(target_.path(), QStringLiteral("Disco"));
    TMediaPlayerExportingControl& control = Open();
    // The real error box is put back, because the number of boxes a person sees is what is being
    // tested.
    control.Dialogs.ShowError = DefaultExportingDialogs().ShowError;
    formAnswer_ = Answer(false, QString());
    struct TCase {
        const char* Name;
        QString Folder;
        QString Why;
    };
    const TCase cases[] = {
        {"a folder it may not write into", readOnly,
         QStringLiteral("sem permissão para gravar na pasta \"%1\"").arg(readOnly)},
        {"a read-only file system", disc.Path(),
         QStringLiteral("a pasta \"%1\" está em um sistema de arquivos somente leitura").arg(disc.Path())},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The same window runs both cases, so the record of locking starts afresh for each.
        panel_.Exporting.clear();
        folderAnswer_ = c.Folder;
        QStringList boxes;
        {
            TModalAnswerer answerer(AnswerBoxes(boxes, QMessageBox::Ok));
            // A process with root rights can write in spite of a folder's permissions, so the
            // export would not fail. The rights are given up only for this block and are back
            // before the folder is inspected.
            const TWithoutRootPrivileges unprivileged;
            control.StartExporting({Link("Cam1"), Link("Cam2")},
                                   Config(T0, T0 + 10.0 / 86400, efNative, false, 0));
            Until([&] { return !control.IsExporting(); });
        }
        // Fatal, since the lines below take the first text and there must be one.
        ASSERT_EQ(boxes.size(), 1) << boxes.join(u'\n').toStdString();
        EXPECT_TRUE(
            boxes.first().startsWith(QStringLiteral("Erro ao gravar o arquivo de exportação da câmera Cam")))
            << boxes.first().toStdString();
        EXPECT_TRUE(boxes.first().endsWith(QStringLiteral(": ") + c.Why)) << boxes.first().toStdString();
        EXPECT_TRUE(questions_.isEmpty());
        EXPECT_EQ(panel_.Exporting, (std::vector<bool>{true, false}));
        // The failed export leaves nothing in the chosen folder, not even an empty one.
        EXPECT_EQ(QDir(c.Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
}

// Closing the window while an export runs asks first. Declined, the window stays and the export
// ends complete; confirmed, the export stops, the window closes, and its folder says that it is
// incomplete, as the last box tells.
TEST_F(MediaPlayerExportingControlTest, ClosingDuringAnExportAsksAndKeepsOrMarksWhatItWrote) {
    TMediaPlayerExportingControl& control = Open();
    // These four dialogs are real, so the boxes pass through the answerer in the order a person
    // would meet them. The folder picker, the information form and the error list keep their test
    // versions.
    const TMediaPlayerExportingDialogs real = DefaultExportingDialogs();
    control.Dialogs.AskQuestion = real.AskQuestion;
    control.Dialogs.ShowInformation = real.ShowInformation;
    control.Dialogs.AskYesNo = real.AskYesNo;
    control.Dialogs.ShowFolder = real.ShowFolder;
    // A desktop without a file manager.
    QStringList opened;
    // Returning false reports that nothing could open the folder. The opener in use before is kept
    // and put back at the end, because the setting outlives this test.
    const TDesktopOpener desktop = SetDesktopOpener([&opened](const QUrl& Url) {
        opened.append(Url.toLocalFile());
        return false;
    });
    folderAnswer_ = target_.path();
    formAnswer_ = Answer(false, QString());
    const QString question = QStringLiteral(
        "Uma exportação está em andamento. Deseja cancelar a exportação e fechar o reprodutor? O que ela já "
        "gravou ficará numa pasta marcada como incompleta.");
    QStringList boxes;
    {
        // With the pool held, the export cannot finish before the window is asked to close, so the
        // question is sure to be about a running export.
        const TExportPoolHold hold;
        control.StartExporting({Link("Cam1"), Link("Cam2")},
                               Config(T0, T0 + 10.0 / 86400, efNative, false, 0));
        ASSERT_TRUE(control.IsExporting());
        exportRoot_ = control.ExportManager().GetExportRoot();
        const TModalAnswerer answerer(AnswerBoxes(boxes, QMessageBox::No));
        // Declining makes the close request itself fail; the export goes on once the hold ends
        // with this block.
        EXPECT_FALSE(window_->close());
    }
    EXPECT_EQ(boxes, QStringList{question});
    ASSERT_FALSE(window_.isNull());
    EXPECT_TRUE(window_->isVisible());
    {
        // The end's question is answered Yes: with no file manager to show the folder, a box says
        // where it is.
        const TModalAnswerer answerer(AnswerBoxes(boxes, QMessageBox::Yes));
        Until([&] { return !control.IsExporting(); });
    }
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    EXPECT_EQ(opened, QStringList{exportRoot_});
    // The list was not cleared after the first block, so it holds the whole conversation: the
    // declined question, the announcement of success and the notice giving the path.
    EXPECT_EQ(boxes,
              (QStringList{question,
                           QStringLiteral("A mídia foi exportada com sucesso.  Deseja abrir a "
                                          "pasta com a mídia exportada?"),
                           QStringLiteral("Nenhum programa deste computador abriu a pasta. Ela está em:\n") +
                               exportRoot_}));
    // All 30 frames of both cameras are there, so the interrupted close cost the export nothing.
    for (const QString& name : {QStringLiteral("S1_Cam1"), QStringLiteral("S1_Cam2")})
        EXPECT_EQ(ReadTestVault(exportRoot_ + QStringLiteral("Media 1/") + name, mkVideo).size(),
                  std::size_t(kFrames))
            << name.toStdString();
    EXPECT_TRUE(QFileInfo(exportRoot_ + QStringLiteral("Media 1/Player.exe")).isExecutable());

    boxes.clear();
    QString root;
    {
        const TExportPoolHold hold;
        // A period of twenty seconds instead of ten gives this export a folder name of its own,
        // apart from the first one's.
        control.StartExporting({Link("Cam1"), Link("Cam2")},
                               Config(T0, T0 + 20.0 / 86400, efNative, false, 0));
        ASSERT_TRUE(control.IsExporting());
        // Read before closing, because the control and its manager go with the window.
        root = QDir::cleanPath(control.ExportManager().GetExportRoot());
        const TModalAnswerer answerer(AnswerBoxes(boxes, QMessageBox::Yes));
        // The close succeeds while the pool is still held, so stopping an export must not depend
        // on a free pool thread.
        EXPECT_TRUE(window_->close());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window_.isNull());
    const QString marked = root + QStringLiteral(" (exportação incompleta)");
    // The folder is renamed, not copied: the plain name is gone and the media folder is found
    // under the marked one.
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(QFileInfo(marked + QStringLiteral("/Media 1")).isDir());
    EXPECT_EQ(boxes, (QStringList{question,
                                  QStringLiteral("A exportação foi cancelada. Os arquivos que ela já havia "
                                                 "gravado estão incompletos e ficaram na pasta \"%1\".")
                                      .arg(marked)}));
    SetDesktopOpener(desktop);
    // The first export is left as it was.
    EXPECT_TRUE(QFileInfo(exportRoot_ + QStringLiteral("Media 1/Player.exe")).isExecutable());
}
