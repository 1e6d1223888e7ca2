#include "player/exporting/MediaPlayerExportingControl.h"

#include "foundation/l10n/DTraducao.h"
#include "foundation/l10n/Localization.h"
#include "foundation/threads/DeferredExecute.h"
#include "foundation/threads/WorkerThreadsScheduler.h"
#include "foundation/util/Dialogs.h"
#include "platform/base/DateTime.h"
#include "platform/base/DateTimeFormat.h"
#include "platform/base/Exception.h"
#include "platform/base/Format.h"
#include "playback/export/MediaPlayerFilesCopy.h"
#include "playback/export/PlaybackExportingEngine.h"
#include "playback/pipeline/PlaybackExportManager.h"
#include "playback/pipeline/PlaybackExportingLayer.h"
#include "player/camera/PlaybackCamera.h"
#include "player/exporting/MediaPlayerExportInformationForm.h"
#include "player/exporting/MediaPlayerExportProgress.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/start/PlayerStartUp.h"
#include "player/window/MediaPlayerWindow.h"
#include "ui/controls/DesktopOpening.h"
#include "ui/controls/FormTexts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QString Text(const char* Key) {
    const TFormTexts texts({QStringLiteral("TF_MediaPlayer")});
    return texts.Text(QString::fromLatin1(Key));
}

// Seconds from the date-time epoch, after setting the milliseconds to 0.
std::int64_t WholeSeconds(TDateTime Time) {
    return std::llround(RecodeMilliSecond(Time, 0) * 86400.0);
}

// The name of a player copy inside every media folder of a native export.
const QString kPlayerFileName = QStringLiteral("Player.exe");

// Writes a playback script's bytes as the whole file; false when there are none or on any error.
bool WriteScriptFile(const QString& Path, const QByteArray& Bytes) {
    if (Bytes.isEmpty())
        return false;
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(Bytes) == Bytes.size() && file.flush();
}

// Moves an export's period folder to Name beside it (" 2", " 3", ... added when that is taken);
// gives where it is now.
QString MoveExportFolder(const QString& Folder, const QString& Name) {
    const QString parent = QFileInfo(Folder).path();
    const QString wanted = parent + u'/' + Name;
    if (wanted == Folder || !QFileInfo(Folder).isDir())
        return Folder;
    QString target = wanted;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = wanted + QLatin1Char(' ') + QString::number(n);
    return QDir().rename(Folder, target) ? target : Folder;
}

// Owns the control for the window.
class TExportingControlPart final : public TMediaPlayerWindowPart {
public:
    explicit TExportingControlPart(TF_MediaPlayer& Window) : Control(&Window) {}
    TMediaPlayerExportingControl Control;
};

std::unique_ptr<TMediaPlayerWindowPart> MakeExportingControl(TF_MediaPlayer& Window) {
    auto part = std::make_unique<TExportingControlPart>(Window);
    TMediaPlayerExportingControl* control = &part->Control;
    Window.Collaborators.IsExporting = [control] { return control->IsExporting(); };
    Window.Collaborators.StopExporting = [control] { control->StopExporting(false); };
    Window.Collaborators.ProgramFolderSet = [control](const QString& Folder) {
        control->SetPlayerDirectory(Folder);
    };
    // A part set before this one may keep the window open too.
    Window.Collaborators.MayClose = [control, before = Window.Collaborators.MayClose] {
        return (!before || before()) && control->MayCloseWindow();
    };
    return part;
}

} // namespace

TMediaPlayerExportingDialogs DefaultExportingDialogs() {
    TMediaPlayerExportingDialogs dialogs;
    dialogs.ShowError = [](QWidget* Owner, const QString& Text) {
        ShowMessageBox(Owner, Text, mbError, mbbOK);
    };
    dialogs.AskYesNo = [](QWidget* Owner, const QString& Text) {
        return ShowMessageBox(Owner, Text, mbInformation, mbbYesNo) == idYes;
    };
    dialogs.BrowseForFolder = [](QWidget* Owner, const QString& InitialFolder) {
        return BrowseForFolder(Owner, InitialFolder, QString(), TNewFolderButton::nfShowNewFolderButton);
    };
    dialogs.ExportInformation = &ShowExportInformationForm;
    // Asked without a window: the box that may say where the folder is belongs to the main window.
    dialogs.ShowFolder = [](const QString& Folder) { OpenWithDesktop(nullptr, Folder); };
    dialogs.AskQuestion = [](QWidget* Owner, const QString& Text) {
        QMessageBox box(DialogOwner(Owner));
        PrepareMessageBox(box, Text, mbQuestion, mbbYesNo);
        // What the question would undo is not done by a key pressed in passing.
        box.setDefaultButton(QMessageBox::No);
        box.exec();
        return box.clickedButton() == box.button(QMessageBox::Yes);
    };
    dialogs.ShowInformation = [](QWidget* Owner, const QString& Text) {
        ShowMessageBox(Owner, Text, mbInformation, mbbOK);
    };
    return dialogs;
}

void TPlaybackExportEvents::Notify(TObject* Sender, TPlaybackExportEventType EventType,
                                   const TPlaybackExportCameraList& Cameras, TDateTime RangeStart,
                                   TDateTime RangeEnd, const QString& ExportPath,
                                   std::int64_t ExportSize) const {
    for (const TPlaybackExportEvent& handler : Events.GetEnumerator())
        handler(Sender, EventType, Cameras, RangeStart, RangeEnd, ExportPath, ExportSize);
}

TPlaybackExportEvents& ExportEvents() {
    static TPlaybackExportEvents events;
    return events;
}

QString ExportErrorMessage(std::uint8_t Code, const QString& Camera) {
    static const char* const keys[] = {"IDS_12", "IDS_13", "IDS_53", "IDS_14", "IDS_15",
                                       "IDS_16", "IDS_46", "IDS_47", "IDS_48"};
    if (Code < 1 || Code > std::size(keys))
        return QString();
    return Format(Text(keys[Code - 1]), {Camera});
}

QString ExportErrorMessage(std::uint8_t Code, const QString& Camera, const TWriteFailure& Failure) {
    const char* key = nullptr;
    switch (Code) {
    case ExportEventAVIFailure:
        key = Failure.Cause != wfUnknown ? "IDS_111016" : nullptr;
        break;
    case ExportEventNativeWriteFailure:
        key = "IDS_111013";
        break;
    case ExportEventMP4WriteFailure:
        key = "IDS_111014";
        break;
    case ExportEventJPEGWriteFailure:
        key = "IDS_111015";
        break;
    default:
        break;
    }
    if (key == nullptr)
        return ExportErrorMessage(Code, Camera);
    return Format(GetLocalizedText(QString::fromLatin1(key)), {Camera, WriteFailureText(Failure)});
}

TMediaPlayerExportingControl::TMediaPlayerExportingControl(TF_MediaPlayer* MediaPlayer)
    : Dialogs(DefaultExportingDialogs()), mediaPlayer_(MediaPlayer) {
    if (MediaPlayer == nullptr)
        throw Exception(QStringLiteral("Media Player not provided"));
    deferred_ = std::make_unique<TDeferredExecute>();
    filesCopy_ = std::make_unique<TMediaPlayerFilesCopy>();
    exportManager_ = std::make_unique<TPlaybackExportManager>();
    exportManager_->OnExportStarted = [this](TPlaybackExportManager*, const TPlaybackExportConfigData&) {
        HandleOnExportStart();
    };
    exportManager_->OnExportStopped = [this](TPlaybackExportManager*) { HandleOnExportStop(); };
    exportManager_->OnExportProgress = [this](TPlaybackExportManager*) { HandleOnExportProgress(); };
    exportManager_->OnExportLayerError = [this](TPlaybackExportManager*, TPlaybackExportingLayer* Layer,
                                                std::uint8_t Code) { HandleOnExportError(Layer, Code); };
    exportManager_->OnExportMediaEnd = [this](TPlaybackExportManager*, std::int32_t Index,
                                              const QString& Folder) {
        HandleOnExportMediaEnd(Index, Folder);
    };
}

TMediaPlayerExportingControl::~TMediaPlayerExportingControl() {
    // The window is being freed: the manager's last stop must not reach it.
    exportManager_->OnExportStarted = nullptr;
    exportManager_->OnExportStopped = nullptr;
    exportManager_->OnExportProgress = nullptr;
    exportManager_->OnExportLayerError = nullptr;
    exportManager_->OnExportMediaEnd = nullptr;
    exportManager_->OnExportEnded = nullptr;
    exportManager_.reset();
    // A running copy ends first: it reports to the executor and reads the copier.
    if (copyJob_)
        copyJob_->Terminate();
    copyJob_.reset();
    deferred_.reset();
    filesCopy_.reset();
}

bool TMediaPlayerExportingControl::IsExporting() const {
    return exportManager_->IsExporting() || pendingCopies_ > 0;
}

bool TMediaPlayerExportingControl::NativeOffered() const {
    return !filesCopy_->GetPlayerDir().isEmpty();
}

void TMediaPlayerExportingControl::SetPlayerDirectory(const QString& Folder) {
    if (Folder.isEmpty())
        return;
    filesCopy_->SetPlayerDir(Folder);
    const bool offered = NativeOffered();
    for (IMediaPlayerExportPanel* panel : ExportPanels())
        panel->SetNativeOffered(offered);
}

bool TMediaPlayerExportingControl::CanExportCamera(const TMediaPlayerPlaybackCameraLink& Camera) const {
    TMediaPlayerPlaybackCameraData data;
    if (MediaPlayerCamerasList().Locate(Camera.DUID, Camera.Name, Camera.ServerID, data))
        return data.Rights.ExportMedia;
    return IndexOfLocalCamera(mediaPlayer_->LocalObjects().Cameras, Camera.DUID, Camera.Name,
                              Camera.ServerID) >= 0;
}

std::vector<IMediaPlayerExportPanel*> TMediaPlayerExportingControl::ExportPanels() const {
    std::vector<IMediaPlayerExportPanel*> panels;
    for (int index : {int(mtExport), int(mtSequenceExport)}) {
        if (auto* panel = dynamic_cast<IMediaPlayerExportPanel*>(mediaPlayer_->GetToolPanel(index)))
            panels.push_back(panel);
    }
    return panels;
}

std::vector<TMediaPlayerExportProgress*> TMediaPlayerExportingControl::ProgressDisplays() const {
    std::vector<TMediaPlayerExportProgress*> displays;
    for (IMediaPlayerExportPanel* panel : ExportPanels()) {
        if (TMediaPlayerExportProgress* display = panel->GetExportProgress())
            displays.push_back(display);
    }
    return displays;
}

void TMediaPlayerExportingControl::ShowError(const QString& Text) const {
    if (Dialogs.ShowError)
        Dialogs.ShowError(mediaPlayer_, Text);
}

void TMediaPlayerExportingControl::StartExporting(const TMediaPlayerPlaybackCameraLinkList& Cameras,
                                                  const TPlaybackExportConfigData& Config) {
    TPlaybackExportConfigData config = Config;
    if (WholeSeconds(config.FinalTime) - WholeSeconds(config.InitialTime) <= 0) {
        ShowError(Text("IDS_35"));
        return;
    }
    for (const TMediaPlayerPlaybackCameraLink& camera : Cameras) {
        if (!CanExportCamera(camera)) {
            ShowError(Format(Text("IDS_28"), {camera.Name}));
            return;
        }
    }
    const bool native = config.MediaFormat == efNative;
    if (native && config.LimitMediaSize) {
        config.MediaSize -= filesCopy_->GetTotalSize();
        if (config.MediaSize <= 0) {
            ShowError(Text("IDS_44"));
            return;
        }
    }
    // The window has no default export folder of its own.
    const QString folder = Dialogs.BrowseForFolder(mediaPlayer_, QString());
    if (folder.isEmpty())
        return;
    // An earlier export there would lose its files to this one, or its folder's name at a stop:
    // only with the person's word.
    const QString root = QDir::cleanPath(TPlaybackExportManager::ExportRootOf(folder, config));
    if (HoldsExportedMedia(root) &&
        !(Dialogs.AskQuestion &&
          Dialogs.AskQuestion(mediaPlayer_, Format(GetLocalizedText(QStringLiteral("IDS_111040")),
                                                   {QDir::toNativeSeparators(root)}))))
        return;

    TMediaPlayerExportInformation information;
    TMediaPlayerExportInformationFormOptions options{esWatermark};
    if (native) {
        information.CompanyName = mediaPlayer_->Options().CompanyName;
        information.Responsible = mediaPlayer_->Options().OperatorName;
        options.Include(esExportData);
        options.Include(esEncryption);
        if (mediaPlayer_->Options().ForceEncryptedExport)
            options.Include(esForceEncryption);
    }
    exportInformation_ = Dialogs.ExportInformation(mediaPlayer_, options, information);
    // A password typed and then unticked must not travel with the export in any form.
    if (!exportInformation_.Encryption.Encrypted)
        exportInformation_.Encryption.EncryptionKey.clear();
    if (native) {
        exportInformation_.StartTime = config.InitialTime;
        exportInformation_.EndTime = config.FinalTime;
        exportInformation_.LanguageID = GetCurrentLanguageID();
    }
    const TCameraWatermarkData watermark = exportInformation_.Cameras.isEmpty()
                                               ? TCameraWatermarkData()
                                               : exportInformation_.Cameras.first().ExportWatermark;
    const QString exportKey =
        exportInformation_.Encryption.Encrypted ? exportInformation_.Encryption.EncryptionKey : QString();

    exportInformation_.Cameras.clear();
    exportManager_->ClearExportingLayers();
    exportCameras_.Clear();

    const TScreenObjectsMatrix& matrix = mediaPlayer_->Matrix();
    const TMediaPlayerPlaybackLocalCameraDataList& locals = mediaPlayer_->LocalObjects().Cameras;
    for (const TMediaPlayerPlaybackCameraLink& link : Cameras) {
        for (int cell = 0; cell < matrix.CellCount(); ++cell) {
            auto* camera = dynamic_cast<TPlaybackCamera*>(matrix.Objects(cell));
            if (camera == nullptr || camera->GetCameraID() != link.DUID ||
                camera->GetCameraName().compare(link.Name, Qt::CaseInsensitive) != 0 ||
                camera->GetServer().compare(link.ServerID, Qt::CaseInsensitive) != 0)
                continue;
            exportCameras_.Add(camera->GetServer(), camera->GetCameraName());
            camera->AttachToExportManager(exportManager_.get());
            camera->SetExportWatermark(watermark);
            camera->Encryption().SetExportEncryptionKey(exportKey);
            // A local camera's pane shows the privacy mask of its record, which nothing in the
            // player changes; a server camera's comes from its driver's events. The image settings
            // are those the pane draws with: the record's, or the Filters tool's changes.
            const int local = IndexOfLocalCamera(locals, camera->GetCameraID(), camera->GetCameraName(),
                                                 camera->GetServer());
            const TCameraDataPrivacyMask mask =
                local >= 0 ? locals.at(local).PrivacyMask : camera->PrivacyMask();
            const TCameraDataImage image = camera->ImageSettings();
            for (TMediaKind kind : {mkVideo, mkAudio, mkMetadata}) {
                camera->Layer(kind).SetPrivacyMask(mask);
                camera->Layer(kind).SetImageSettings(image);
            }
            if (!native)
                continue;
            TMediaPlayerExportInformationCamera entry;
            entry.DUID = camera->GetCameraID();
            entry.Name = camera->GetCameraName();
            entry.Description = camera->GetCameraDescription();
            entry.ServerID = camera->GetServer();
            // The pane draws no lens of its own: the exported camera's lens and dewarp engine are
            // those the window opened it with.
            if (local >= 0) {
                entry.Lens = locals.at(local).Lens;
                entry.DewarpEngine = locals.at(local).DewarpEngine;
            }
            entry.PrivacyMask = mask;
            entry.Filters = image;
            entry.UserWatermark = camera->UserWatermark();
            entry.ExportWatermark = watermark;
            exportInformation_.Cameras.append(entry);
        }
    }

    config_ = config;
    exportManager_->StartExporting(config_, folder);
}

void TMediaPlayerExportingControl::StopExporting(bool GracefullyEnded) {
    // Without a graceful end the window is going: the export is concluded without a box.
    const bool cancelling = std::exchange(cancelling_, cancelling_ || !GracefullyEnded);
    exportManager_->StopExporting(GracefullyEnded);
    cancelling_ = cancelling;
    // The window frees its cameras next; the manager must not keep their pipelines.
    if (!GracefullyEnded)
        exportManager_->ClearExportingLayers();
}

void TMediaPlayerExportingControl::HandleOnExportStart() {
    stopWaiting_ = false;
    copiesQueued_ = 0;
    copiesDone_.store(0);
    stopErrors_.clear();
    {
        std::lock_guard lock(copyLock_);
        copyFailures_.clear();
    }
    mediaPlayer_->UpdateToolPanelsState();
    mediaPlayer_->UpdatePlaybackButtons();
    mediaPlayer_->Pause();
    for (IMediaPlayerExportPanel* panel : ExportPanels())
        panel->SetExporting(true);
    ExportEvents().Notify(this, peStart, exportCameras_, config_.InitialTime, config_.FinalTime,
                          exportManager_->GetExportRoot(), 0);
}

void TMediaPlayerExportingControl::HandleOnExportStop() {
    // The last media folders are still being completed: the export ends with them.
    if (pendingCopies_ > 0) {
        stopWaiting_ = true;
        return;
    }
    ExportStopped();
}

void TMediaPlayerExportingControl::ExportStopped() {
    const std::function<void()> tell = ConcludeExport();
    mediaPlayer_->UpdateToolPanelsState();
    mediaPlayer_->UpdatePlaybackButtons();
    for (IMediaPlayerExportPanel* panel : ExportPanels())
        panel->SetExporting(false);
    ExportEvents().Notify(this, peEnd, exportCameras_, exportManager_->GetConfig().InitialTime,
                          exportManager_->GetConfig().FinalTime, concludedFolder_,
                          exportManager_->GetExportedSize());
    // The export has ended when the person is told how.
    if (tell)
        tell();
}

std::function<void()> TMediaPlayerExportingControl::ConcludeExport() {
    QStringList playerFailures;
    {
        std::lock_guard lock(copyLock_);
        playerFailures.swap(copyFailures_);
    }
    // A cancelled export is never complete, also when only its player copies were left to make;
    // nor is one whose media folder has no working player.
    const TPlaybackExportEnd end =
        cancelling_ || !playerFailures.isEmpty() ? eeFailed : exportManager_->GetExportEnd();
    const TPlaybackExportConfigData& config = exportManager_->GetConfig();
    for (TMediaPlayerExportProgress* display : ProgressDisplays()) {
        if (end == eeComplete)
            display->SetMode(epFinished);
        else
            display->SetStopped(exportManager_->ExportedFrameCount(), exportManager_->TotalFrameCount());
    }
    const QString root = QDir::cleanPath(exportManager_->GetExportRoot());
    QStringList errors = std::exchange(stopErrors_, {});
    for (const QString& failure : playerFailures) {
        if (!errors.contains(failure))
            errors.append(failure);
    }
    concludedFolder_ = exportManager_->GetExportRoot();
    if (end == eeComplete)
        return [this] { OfferFolder(Text("IDS_1")); };
    const TDateTime held = exportManager_->GetHeldUntil();
    if (end == eeStopped && NamesHeldPeriod()) {
        // The folder is named after what it holds, not after what was asked.
        concludedFolder_ =
            MoveExportFolder(root, TPlaybackExportManager::PeriodFolderName(config.InitialTime, held));
        const QString question = Format(GetLocalizedText(QStringLiteral("IDS_111028")),
                                        {QDir::toNativeSeparators(concludedFolder_),
                                         FormatDateTime(QStringLiteral("ddddd tt"), config.InitialTime),
                                         FormatDateTime(QStringLiteral("ddddd tt"), held)});
        return [this, question] { OfferFolder(question); };
    }
    concludedFolder_ = MoveExportFolder(root, QFileInfo(root).fileName() + QLatin1Char(' ') +
                                                  GetLocalizedText(QStringLiteral("IDS_111012")));
    // Closing the window: its own box says where the folder is.
    if (cancelling_)
        return nullptr;
    QString text = errors.join(u'\n');
    if (QFileInfo(concludedFolder_).isDir()) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += Format(GetLocalizedText(QStringLiteral("IDS_111029")),
                       {QDir::toNativeSeparators(concludedFolder_)});
    }
    if (text.isEmpty())
        return nullptr;
    return [this, text] { ShowError(text); };
}

bool TMediaPlayerExportingControl::NamesHeldPeriod() const {
    return exportManager_->GetExportEnd() == eeStopped && exportManager_->GetHeldUntil() > 0;
}

void TMediaPlayerExportingControl::OfferFolder(const QString& Question) {
    if (Dialogs.AskYesNo && Dialogs.AskYesNo(mediaPlayer_, Question) && Dialogs.ShowFolder)
        Dialogs.ShowFolder(concludedFolder_);
}

void TMediaPlayerExportingControl::HandleOnExportProgress() {
    for (TMediaPlayerExportProgress* display : ProgressDisplays()) {
        display->SetMode(epExportingFrames);
        display->SetTotal(exportManager_->TotalFrameCount());
        display->SetCurrent(exportManager_->ExportedFrameCount());
    }
}

void TMediaPlayerExportingControl::HandleOnExportError(TPlaybackExportingLayer* Layer, std::uint8_t Code) {
    // A camera whose session never opened is named as the window knows it.
    QString camera = Layer != nullptr ? Layer->GetPlaybackSessionInfo().Data.Camera : QString();
    if (camera.isEmpty() && Layer != nullptr)
        camera = Layer->Camera;
    QString message;
    const bool writing = Code == ExportEventAVIFailure || Code == ExportEventNativeWriteFailure ||
                         Code == ExportEventMP4WriteFailure || Code == ExportEventJPEGWriteFailure;
    const QString folder = Layer != nullptr ? Layer->GetMediaDir(Layer->MediaNum()) : QString();
    if (Code == ExportErrorFramesNotWritten && Layer != nullptr) {
        // A layer's frames are of one kind: its camera's pictures, or its sound.
        const bool sound = Layer->GetPlaybackSessionInfo().Data.MediaKind == mkAudio;
        message =
            Format(GetLocalizedText(sound ? QStringLiteral("IDS_111042") : QStringLiteral("IDS_111041")),
                   {camera, Layer->FramesNotWritten()});
    } else if (writing && !folder.isEmpty()) {
        // The folder the person chose holds the period folder.
        const QString chosen = QFileInfo(QDir::cleanPath(exportManager_->GetExportRoot())).path();
        message = ExportErrorMessage(Code, camera, DiagnoseWriteFailure(chosen, folder));
    } else {
        message = ExportErrorMessage(Code, camera);
    }
    // Each error is told once, with how the export ended, which it keeps from being complete.
    if (!message.isEmpty() && !stopErrors_.contains(message))
        stopErrors_.append(message);
}

void TMediaPlayerExportingControl::HandleOnExportMediaEnd(std::int32_t, const QString& Folder) {
    if (exportManager_->GetConfig().MediaFormat != efNative)
        return;
    const QString folder = Folder.endsWith(u'/') ? Folder : Folder + u'/';
    const std::int32_t count = filesCopy_->GetFileCount();
    for (TMediaPlayerExportProgress* display : ProgressDisplays()) {
        display->SetMode(epCopyingPlayerFiles);
        display->SetTotal(count);
        display->SetCurrent(0);
    }
    // The export's own pool, which every export needs.
    if (!copyJob_)
        copyJob_ = std::make_unique<TWorkerExecuteThread>(ExportScheduler());
    ++pendingCopies_;
    ++copiesQueued_;
    // The job works on copies: the next export may change the control's own.
    TMediaPlayerExportInformation information = exportInformation_;
    const TDateTime asked = information.EndTime;
    // The last folder of a stopped export names the period it holds; a failed one keeps what was
    // asked, its folder marked incomplete.
    if (!exportManager_->IsExporting() && NamesHeldPeriod())
        information.EndTime = exportManager_->GetHeldUntil();
    const bool saveScript = exportManager_->GetConfig().SaveScript;
    const QByteArray script = saveScript && PlaybackScriptData ? PlaybackScriptData() : QByteArray();
    // The texts are looked up here, on the main thread.
    const QString copyFailed = Text("IDS_26");
    const QString informationFailed = Text("IDS_41");
    TDeferredExecute* deferred = deferred_.get();
    copyJob_->ThreadExecute([this, deferred, folder, information, asked, saveScript, script, copyFailed,
                             informationFailed]() mutable {
        QStringList failures;
        filesCopy_->CopyFiles(folder, [this, deferred, &failures, &copyFailed](
                                          bool Success, const QString& Source, const QString& Destination,
                                          std::int32_t Position, std::int32_t) {
            if (!Success)
                failures.append(Format(copyFailed, {Source, Destination}));
            deferred->Execute([this, Position] {
                for (TMediaPlayerExportProgress* display : ProgressDisplays())
                    display->SetCurrent(Position);
            });
        });
        {
            // An export with a folder whose player did not copy whole is not complete: its player
            // names the period asked, as a failed export's does.
            std::lock_guard lock(copyLock_);
            if (!failures.isEmpty() || !copyFailures_.isEmpty())
                information.EndTime = asked;
        }
        bool saved =
            !saveScript || WriteScriptFile(folder + QString::fromUtf16(PlaybackScriptFileName), script);
        saved = SaveExportInformationToExecutable(information, folder + kPlayerFileName) && saved;
        if (!saved)
            failures.append(informationFailed);
        {
            std::lock_guard lock(copyLock_);
            copyFailures_ += failures;
        }
        copiesDone_.fetch_add(1);
        deferred->Execute([this] { MediaFolderCompleted(); });
    });
}

void TMediaPlayerExportingControl::MediaFolderCompleted() {
    // A cancelled export waits for no copy.
    if (pendingCopies_ == 0 || --pendingCopies_ > 0)
        return;
    if (stopWaiting_) {
        stopWaiting_ = false;
        ExportStopped();
    }
}

bool TMediaPlayerExportingControl::MayCloseWindow() {
    if (!IsExporting())
        return true;
    const bool cancel = Dialogs.AskQuestion &&
                        Dialogs.AskQuestion(mediaPlayer_, GetLocalizedText(QStringLiteral("IDS_111010")));
    if (!cancel)
        return false;
    // The export may have ended while the question was open: then nothing is left to cancel. A
    // cancelled export says where what it wrote stays; one that ended meanwhile has said how.
    if (IsExporting() && CancelExport() && Dialogs.ShowInformation)
        Dialogs.ShowInformation(mediaPlayer_,
                                Format(GetLocalizedText(QStringLiteral("IDS_111011")), {concludedFolder_}));
    return true;
}

bool TMediaPlayerExportingControl::CancelExport() {
    // The player copy of a finished media folder belongs to the export as well: a copy that runs
    // is waited for, one not begun is not made.
    if (copyJob_) {
        copyJob_->Terminate();
        copyJob_.reset();
    }
    const bool copying = pendingCopies_ > 0;
    const bool copied = copiesDone_.load() == copiesQueued_;
    pendingCopies_ = 0;
    stopWaiting_ = false;
    // The export had ended and every copy it needed was made: it ends as it ended.
    if (copying && copied && !exportManager_->IsExporting()) {
        ExportStopped();
        return false;
    }
    // Every file of the export is closed by the stop, then its end is concluded: not complete,
    // so its folder says that it is incomplete.
    cancelling_ = true;
    const bool running = exportManager_->IsExporting();
    StopExporting(false);
    if (copying && !running)
        ExportStopped();
    cancelling_ = false;
    return true;
}

std::unique_ptr<TMediaPlayerWindowPart> MakeMediaPlayerExportingControl(TF_MediaPlayer& Window) {
    return MakeExportingControl(Window);
}

TMediaPlayerExportingControl* MediaPlayerExportingControl(const TF_MediaPlayer& Window) {
    for (const auto& part : Window.Parts()) {
        if (auto* control = dynamic_cast<TExportingControlPart*>(part.get()))
            return &control->Control;
    }
    return nullptr;
}
