/*
 * Turns the raw bytes of an export record into a result that the start form can act on.
 * RunPlayerStartUp loads the record, switches the language, settles the password, and then fills
 * in the camera list and the two availability flags; a failing step returns early with the default
 * suEnd outcome. The program folder and the recording-password hook are set near the end, so a run
 * that stops early leaves both as they were. Library start and stop share one atomic counter, and
 * the remaining functions give access to file-level variables and function-local statics.
 */
#include "player/start/PlayerStartUp.h"

#include "foundation/fs/FileSystem.h"
#include "foundation/fs/SafePath.h"
#include "foundation/l10n/Localization.h"
#include "foundation/startup/LibraryStart.h"
#include "foundation/util/GeneralFunctions.h"
#include "media/codecs/NVMLQuery.h"
#include "playback/drivers/LocalPlaybackDecryptionControl.h"
#include "playback/export/ExportOverlays.h"
#include "ui/controls/DrawingHelpers.h"
#include "ui/controls/FormTexts.h"

#include <QCoreApplication>

#include <atomic>

namespace {

// Initialisations not yet undone: only the step from 0 to 1 starts the library, and only the step
// from 1 to 0 stops it.
std::atomic<int> libraryInitCounter{0};
QString programFolder;
bool sequencedStart = false;

QString StartFormText(const char* key) {
    const TFormTexts texts({QStringLiteral("TF_Player")});
    return texts.Text(QString::fromLatin1(key));
}

// True means the start may go on. An unprotected export never enters the loop; a protected one
// leaves it through an accepted password (true) or a closed prompt (false).
bool AskExportPassword(TMediaPlayerExportInformation& info, IPlayerPrompts& prompts,
                       IPlayerMessages& messages) {
    while (info.Encryption.Encrypted) {
        const TResultProtectedExport answer = prompts.ShowProtectedExportPrompt();
        if (!answer.OK)
            return false;
        if (info.Encryption.DecryptKey(answer.Password))
            return true;
        messages.ShowError(StartFormText("IDS_5"));
    }
    return true;
}

// Only the status of the query counts; the usage figures it fills in are dropped.
bool QueryHardwareDecoding(IGPUUsageQuery* query) {
    TNVMLData data;
    if (query)
        return query->GetUsage(data) == qrOK;
    TNVMLQuery nvml;
    return nvml.GetUsage(data) == qrOK;
}

} // namespace

TMediaPlayerPlaybackLocalCameraDataList BuildLocalCameraList(const TMediaPlayerExportInformation& Info,
                                                             const QString& ProgramFolder) {
    TMediaPlayerPlaybackLocalCameraDataList cameras;
    const QString root = RemovePathDelimiter(ProgramFolder);
    for (const TMediaPlayerExportInformationCamera& exported : Info.Cameras) {
        // An empty answer drops the camera before the disk is looked at, so a recorded name that
        // doesn't resolve below the root adds nothing to the list.
        const QString inside = PathInsideRoot(root, exported.GetFolderName());
        if (inside.isEmpty())
            continue;
        // Exports copied from Windows may spell a folder in another letter case.
        const QString folder = ResolvePathIgnoringCase(inside);
        if (!DirectoryExistsDirect(folder))
            continue;
        // The DUID is not among the copied fields and keeps its default.
        TMediaPlayerPlaybackLocalCameraData camera;
        camera.Name = exported.Name;
        camera.Description = exported.Description;
        camera.ServerID = exported.ServerID;
        // The path has the spelling found on disk and no trailing delimiter: a camera "Lobby"
        // whose folder is LOBBY gets a path ending in "/LOBBY".
        camera.Path = RemovePathDelimiter(folder);
        camera.Lens = exported.Lens;
        camera.DewarpEngine = exported.DewarpEngine;
        camera.PrivacyMask = exported.PrivacyMask;
        camera.Filters = exported.Filters;
        camera.UserWatermark = exported.UserWatermark;
        camera.ExportWatermark = exported.ExportWatermark;
        // The key has to be the accepted password by now, which is why RunPlayerStartUp builds
        // this list after AskExportPassword.
        if (Info.Encryption.Encrypted)
            camera.EncryptionKey = Info.Encryption.EncryptionKey;
        cameras.append(camera);
    }
    return cameras;
}

void RequestRecordingPassword(IPlayerPrompts& Prompts, QString& Password, bool& Cancelled) {
    const TResultProtectedRecordings answer = Prompts.ShowProtectedRecordingPrompt();
    Cancelled = !answer.OK;
    if (answer.OK)
        Password = answer.Password;
}

TPlayerStartUp RunPlayerStartUp(const QString& ProgramFolder, const QByteArray& ExportInformation,
                                std::shared_ptr<IPlayerPrompts> Prompts, IPlayerMessages& Messages,
                                IGPUUsageQuery* GPUQuery) {
    TPlayerStartUp result;
    // The script name is appended directly to this folder further down, so the delimiter must
    // already be there.
    result.ProgramFolder = AddPathDelimiter(ProgramFolder);
    result.Info.SetDefaults();
    if (ExportInformation.isEmpty() || !result.Info.Load(ExportInformation)) {
        Messages.ShowError(StartFormText("IDS_4"));
        return result;
    }
    // Everything shown from here on, the password prompt included, is in the export's language.
    SetCurrentLanguage(result.Info.LanguageID);
    // A closed prompt returns suEnd without cameras, but the language has already been switched by
    // then.
    if (!AskExportPassword(result.Info, *Prompts, Messages))
        return result;

    result.Cameras = BuildLocalCameraList(result.Info, result.ProgramFolder);
    result.HardwareDecodingAvailable = QueryHardwareDecoding(GPUQuery);
    result.SequenceAvailable = FileExistsDirect(
        ResolvePathIgnoringCase(result.ProgramFolder + QString::fromUtf16(PlaybackScriptFileName)));
    SetPlayerProgramFolder(result.ProgramFolder);
    // Protected recordings met during playback ask through the same service; the hook keeps it.
    TLocalPlaybackDecryptionControl::SetOnPasswordRequest([Prompts](QString& Password, bool& Cancelled) {
        RequestRecordingPassword(*Prompts, Password, Cancelled);
    });
    result.Outcome = TPlayerStartUpOutcome::suStart;
    return result;
}

void RunLibraryInitialization() {
    // fetch_add gives the count before the call: the first caller sees 0 and starts the library, a
    // second sees 1 and returns.
    if (libraryInitCounter.fetch_add(1) != 0)
        return;
    StartLibrary();
    // The exports stamp the camera's name and the frame's time with the same routine as the panes.
    SetExportCameraInfoPainter(DrawCameraInfoOnImage);
}

void RunLibraryFinalization(bool ProcessMessages) {
    // fetch_sub also gives the earlier count: after two starts the first stop sees 2 and returns,
    // the second sees 1 and goes on.
    if (libraryInitCounter.fetch_sub(1) != 1)
        return;
    // Events already queued are handled while the library is still running; the second call below
    // handles those queued during the stop.
    if (ProcessMessages)
        QCoreApplication::processEvents();
    StopLibrary();
    if (ProcessMessages)
        QCoreApplication::processEvents();
}

QString PlayerProgramFolder() {
    return programFolder;
}

void SetPlayerProgramFolder(const QString& Folder) {
    programFolder = Folder;
}

bool PlayerSequencedStart() {
    return sequencedStart;
}

void SetPlayerSequencedStart(bool Sequenced) {
    sequencedStart = Sequenced;
}

TMediaPlayerServersList& MediaPlayerServersList() {
    // Created on the first call and shared by all later ones, so callers don't depend on the order
    // in which static objects are initialised. The other lookups work the same way.
    static TMediaPlayerServersList list;
    return list;
}

TMediaPlayerCamerasList& MediaPlayerCamerasList() {
    static TMediaPlayerCamerasList list;
    return list;
}

TMediaPlayerSystemObjectGroupsList& MediaPlayerSystemObjectGroupsList() {
    static TMediaPlayerSystemObjectGroupsList list;
    return list;
}

TMediaPlayerScreenStylesList& MediaPlayerScreenStylesList() {
    static TPlayerScreenStylesList list;
    return list;
}

TMediaPlayerViewsList& MediaPlayerViewsList() {
    static TMediaPlayerViewsList list;
    return list;
}
