// TMediaPlayerExportingControl: the player window's single owner of exporting. It turns an export
// request of an export panel into a run of the export manager over the playback cameras shown in
// the screen matrix, and reacts to the manager's events: it keeps the export panels and their
// progress displays in step, shows one message per export error, and, for a native export, turns
// every completed media folder into a self-contained package: a copy of the player's own files
// and the export information written into that copy of "Player.exe". Once the export has stopped
// and its folders are complete, it concludes the export in one place (ConcludeExport), by how the
// manager says it ended: only a complete export is called finished and offered to be opened as
// such; a stopped or failed one says so, and its folder says so too (contract 12).
//
// Contract:
//  1. Main thread only; the manager's events arrive there. The window creates one control after
//     its matrix and tool panels (MakeMediaPlayerExportingControl is the maker) and frees
//     it when it closes. The constructor raises Exception "Media Player not provided" without a
//     window.
//  2. StartExporting checks, in this order, the period ("IDS_35"), each camera's export right
//     ("IDS_28"), and for a size-limited native export the room left beside the player files
//     ("IDS_44"); then it asks the folder (an empty answer ends the request silently) and the
//     export information. A refused request leaves everything as it was and starts nothing.
//     When the export's period folder in the chosen folder already holds exported media of any
//     format (HoldsExportedMedia), in any camera's folder, the export would remove or write over
//     it, and a stop or failure would rename the folder with it: before anything is written the
//     person is asked (AskQuestion, naming the folder, IDS_111040). No leaves everything as it was
//     and starts nothing.
//  3. The cameras receive the export password only when protection is on; otherwise an empty key,
//     and the written export information carries no key either.
//  4. Every user-facing dialog goes through `Dialogs`, which tests replace. The export folder is
//     shown through the desktop's file manager (OpenWithDesktop), never through a shell; when the
//     desktop has none, a box says where the folder is.
//  5. StopExporting(false) also detaches the cameras from the manager, so the window may free
//     them afterwards. A failed copy of a player file or a failed write of the export information
//     (or script) leaves a media folder without a working player: the export goes on and the
//     folder stays as copied, but the export is not complete (contract 12), and each failure is
//     told in its one end box.
//  6. The player's files are copied into each completed media folder, and the export information
//     written into its "Player.exe", by a job on the "Export Scheduler" pool, so that the window
//     stays responsive; the job reports each file back to the main thread. The export counts as
//     running (IsExporting) until the last folder is complete: the end question and the panels'
//     return to their idle state wait for it. Destroying the control waits for a running copy.
//  7. Every exported camera's exporting stages receive its privacy mask and image settings, so
//     that re-encoded exports burn them into the pictures and a native export's information
//     carries them.
//  8. The export panels are the window's tool panels 6 and 7 that implement
//     IMediaPlayerExportPanel; the control looks them up each time it drives them.
//  9. A sequence export (SaveScript) also writes the window's playback script, as given by
//     PlaybackScriptData when the media folder is complete, as "PlaybackScript.dps" into each
//     media folder after the player's files (so that a script copied with them is replaced). A
//     script that cannot be written, or none to write, is reported like a failed write of the
//     export information ("IDS_41").
// 10. A file that cannot be written is reported once, with its cause as the file system gives it
//     (no permission, no room left, a missing folder; see WriteFailure.h), never by a guess.
// 11. Closing the window while an export runs asks first (MayCloseWindow). Declined, the window
//     stays and the export goes on. Confirmed, the export is cancelled, its period folder is
//     renamed so that its name says that it is incomplete, and a box says where it is. A player
//     copy that runs is waited for: when the export had ended and every copy it needed was made,
//     nothing is cancelled and the export is concluded as it ended (contract 12).
// 12. The end of an export (the manager's GetExportEnd, decided once as it stops):
//     - complete: the progress line says "Exportação concluída" and the one question is "IDS_1";
//     - stopped (the person's stop): what was written is completed as at a graceful end, but the
//       period folder is renamed after the period every camera holds ("2026.03.02.12.00.00 -
//       2026.03.02.12.00.33"), a native export's information in its last part's "Player.exe" names that
//       period, the line keeps the counts and says that the export was interrupted, and the box
//       says so and which period the folder holds (IDS_111028), offering to open it;
//     - failed (an error reported, a file that could not be written, a player copy that failed,
//       the window closing) or stopped before any picture of the period was written: the folder
//       is marked incomplete as in contract 11, its player copies keep the period asked, and one
//       error box gives the errors and where the folder is.
//     When the window goes (StopExporting(false), a confirmed close) the folder is marked without
//     that box.
//     Every export error (codes 1 to 9, and 10 for pictures or blocks of sound of a camera that
//     could not be written, with their number) keeps the export from being complete, and each is shown once,
//     in that one box at its end, whether it stopped the export or the export went on.
//     Renaming never takes the name of a folder that exists: " 2", " 3", ... are added. The
//     panels have left their exporting state (the button reads "Exportar") before the box opens.
#pragma once

#include "foundation/util/Delegate.h"
#include "platform/base/Method.h"
#include "platform/base/Object.h"
#include "playback/export/WriteFailure.h"
#include "playback/types/PlaybackLibrary.h"
#include "player/exporting/MediaPlayerExportInformationOptions.h"
#include "player/models/MediaPlayerTypes.h"
#include "player/start/ExportInformation.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QWidget;
class TDeferredExecute;
class TF_MediaPlayer;
class TMediaPlayerWindowPart;
class TWorkerExecuteThread;
class TMediaPlayerExportProgress;
class TMediaPlayerFilesCopy;
class TPlaybackExportingLayer;
class TPlaybackExportManager;

// What the control drives on an export panel.
class IMediaPlayerExportPanel {
public:
    virtual ~IMediaPlayerExportPanel() = default;
    // The panel's exporting state: from the manager's start to its stop.
    virtual void SetExporting(bool Value) = 0;
    // Whether the native format may be offered (the player files can be copied).
    virtual void SetNativeOffered(bool Value) = 0;
    // The panel's progress display; nullptr: none.
    virtual TMediaPlayerExportProgress* GetExportProgress() = 0;
};

// The dialogs the control asks through; each is set to the real dialog at creation.
struct TMediaPlayerExportingDialogs {
    // An error box owned by the window.
    std::function<void(QWidget* Owner, const QString& Text)> ShowError;
    // An information box with Yes and No; true for Yes.
    std::function<bool(QWidget* Owner, const QString& Text)> AskYesNo;
    // The folder picker (default title, new-folder button); empty when cancelled.
    std::function<QString(QWidget* Owner, const QString& InitialFolder)> BrowseForFolder;
    // The export information form (modal, left only with OK).
    std::function<TMediaPlayerExportInformation(QWidget* Owner,
                                                const TMediaPlayerExportInformationFormOptions& Options,
                                                const TMediaPlayerExportInformation& Information)>
        ExportInformation;
    // Shows a folder in the desktop's file manager.
    std::function<void(const QString& Folder)> ShowFolder;
    // A question box with Yes and No; true for Yes.
    std::function<bool(QWidget* Owner, const QString& Text)> AskQuestion;
    // An information box with OK.
    std::function<void(QWidget* Owner, const QString& Text)> ShowInformation;
};

TMediaPlayerExportingDialogs DefaultExportingDialogs();

// Export start and end, announced program-wide.
enum TPlaybackExportEventType : std::uint8_t { peStart, peEnd };
using TPlaybackExportEvent = TMethod<void(
    TObject* Sender, TPlaybackExportEventType EventType, const TPlaybackExportCameraList& Cameras,
    TDateTime RangeStart, TDateTime RangeEnd, const QString& ExportPath, std::int64_t ExportSize)>;

struct TPlaybackExportEvents {
    TDelegate<TPlaybackExportEvent> Events;

    // Calls every subscribed handler in order.
    void Notify(TObject* Sender, TPlaybackExportEventType EventType, const TPlaybackExportCameraList& Cameras,
                TDateTime RangeStart, TDateTime RangeEnd, const QString& ExportPath,
                std::int64_t ExportSize) const;
};

// The one program-wide instance; the control fires it, main thread only.
TPlaybackExportEvents& ExportEvents();

// The error box text of an export error code (1..9) of the manager; empty for another code.
QString ExportErrorMessage(std::uint8_t Code, const QString& Camera);
// The same for a file that could not be written, with the cause that Failure names: codes 6, 8
// and 9 always (so that no other cause passes for a full disk), code 5 when the cause is known
// (otherwise the encoder may be the cause); other codes as above.
QString ExportErrorMessage(std::uint8_t Code, const QString& Camera, const TWriteFailure& Failure);

class TMediaPlayerExportingControl : public TObject {
public:
    explicit TMediaPlayerExportingControl(TF_MediaPlayer* MediaPlayer);
    ~TMediaPlayerExportingControl() override;
    TMediaPlayerExportingControl(const TMediaPlayerExportingControl&) = delete;
    TMediaPlayerExportingControl& operator=(const TMediaPlayerExportingControl&) = delete;

    TMediaPlayerExportingDialogs Dialogs;
    // The bytes of the playback script a sequence export writes (contract 9); set by the
    // Sequence-export tool. Empty: no script.
    std::function<QByteArray()> PlaybackScriptData;

    bool IsExporting() const;
    // Native export may be offered: the player folder is known.
    bool NativeOffered() const;
    // Ignored when empty; otherwise the folder the player files are copied from, and the export
    // panels are told whether native export may be offered.
    void SetPlayerDirectory(const QString& Folder);
    // The export right of a camera: the global camera list's right when it lists the camera,
    // otherwise whether the window's exported (local) cameras hold it.
    bool CanExportCamera(const TMediaPlayerPlaybackCameraLink& Camera) const;
    void StartExporting(const TMediaPlayerPlaybackCameraLinkList& Cameras,
                        const TPlaybackExportConfigData& Config);
    // True: a user stop, the folder is completed and the end question follows; false: the
    // window's destruction, which also detaches the cameras (contract 5).
    void StopExporting(bool GracefullyEnded);
    // The window is being closed: true when it may close (no export runs, or the person chose to
    // cancel it, which is done); false keeps it open with the export going on (contract 11).
    bool MayCloseWindow();

    TPlaybackExportManager& ExportManager() const { return *exportManager_; }
    TMediaPlayerFilesCopy& FilesCopy() const { return *filesCopy_; }
    const TPlaybackExportConfigData& Config() const { return config_; }
    const TMediaPlayerExportInformation& ExportInformation() const { return exportInformation_; }
    const TPlaybackExportCameraList& ExportCameras() const { return exportCameras_; }

private:
    std::vector<IMediaPlayerExportPanel*> ExportPanels() const;
    std::vector<TMediaPlayerExportProgress*> ProgressDisplays() const;
    void ShowError(const QString& Text) const;

    void HandleOnExportStart();
    void HandleOnExportStop();
    void HandleOnExportProgress();
    void HandleOnExportError(TPlaybackExportingLayer* Layer, std::uint8_t Code);
    void HandleOnExportMediaEnd(std::int32_t Index, const QString& Folder);
    // Main thread: a media folder's copy job has ended.
    void MediaFolderCompleted();
    void ExportStopped();
    // Decides how the export ended and names its folder for it (contract 12); gives what the
    // person is then told (the end box), to be shown once the panels are idle.
    std::function<void()> ConcludeExport();
    // Asks Question (Yes and No); Yes shows the concluded folder.
    void OfferFolder(const QString& Question);
    // Cancels the running export and marks what it wrote as incomplete (concludedFolder_); false
    // when there was nothing left to cancel: the export had ended and its copies were made, and it
    // was concluded as it ended.
    bool CancelExport();
    // The export was stopped by the person and holds a part of its period, which its folder and
    // its last player copy then name (contract 12).
    bool NamesHeldPeriod() const;

    TF_MediaPlayer* mediaPlayer_;
    std::unique_ptr<TPlaybackExportManager> exportManager_;
    std::unique_ptr<TMediaPlayerFilesCopy> filesCopy_;
    TPlaybackExportConfigData config_;
    TMediaPlayerExportInformation exportInformation_;
    TPlaybackExportCameraList exportCameras_;
    std::unique_ptr<TDeferredExecute> deferred_;
    std::unique_ptr<TWorkerExecuteThread> copyJob_;
    // Main thread: media folders whose copy has not ended yet, and what waits for them.
    int pendingCopies_ = 0;
    // The copies of the running export queued (main thread) and run to their end (copy job).
    int copiesQueued_ = 0;
    std::atomic<int> copiesDone_{0};
    bool stopWaiting_ = false;
    // The errors that stopped the running export, shown when it is concluded.
    QStringList stopErrors_;
    // The player copies of the running export that failed, told when it is concluded; written by
    // the copy job, under copyLock_.
    std::mutex copyLock_;
    QStringList copyFailures_;
    // The window is closing: the export is cancelled and its question box says where it is.
    bool cancelling_ = false;
    // The folder of the last export as concluded (renamed or marked when it is not complete).
    QString concludedFolder_;
};

// The window's part maker: hand it to a main window among its part makers.
std::unique_ptr<TMediaPlayerWindowPart> MakeMediaPlayerExportingControl(TF_MediaPlayer& Window);
// The exporting control of a window, or nullptr.
TMediaPlayerExportingControl* MediaPlayerExportingControl(const TF_MediaPlayer& Window);
