// The player's way from process start to the start form: the library start and stop, the export
// information of the program's own file, the export password, the list of exported cameras whose
// folders exist, the graphics-card query, the recording-password hook, and the process-wide state
// the main window reads (program folder, sequenced start, the five model lookups).
//
// Contract:
//  1. Main thread only. `RunPlayerStartUp` asks the user only through the services it is given,
//     so it runs without dialogs in tests; it never raises.
//  2. Without readable export information it shows "IDS_4" through the message service and
//     answers suEnd, without asking for a password. A protected export is asked for until the
//     password is right ("IDS_5" after each wrong one, no limit); a closed prompt answers suEnd.
//     The password is asked once per start of the program.
//  3. Cameras whose recording folder (program folder + the camera's folder name, found without
//     regard to case) does not exist are left out; the others keep their order. A protected
//     export hands its plain password to every camera; it is never written anywhere.
//  4. On suStart the recording-password hook of the local playback driver asks the given prompt
//     service, which the hook keeps alive, and the program folder is set.
//  5. `RunLibraryInitialization` and `RunLibraryFinalization` count: the library starts on the
//     first initialisation and stops when the last one is undone.
#pragma once

#include "player/models/MediaPlayerTypes.h"
#include "player/start/ExportInformation.h"

#include <QByteArray>
#include <QString>

#include <memory>

class IGPUUsageQuery;

struct TResultProtectedExport {
    bool OK = false; // the user confirmed
    QString Password;
};

struct TResultProtectedRecordings {
    bool OK = false;
    QString Password;
};

// The two password prompts. The dialog-backed service lives in ProtectedPrompts.h.
class IPlayerPrompts {
public:
    virtual ~IPlayerPrompts() = default;
    virtual TResultProtectedExport ShowProtectedExportPrompt() = 0;
    virtual TResultProtectedRecordings ShowProtectedRecordingPrompt() = 0;
};

// Error boxes shown during start-up.
class IPlayerMessages {
public:
    virtual ~IPlayerMessages() = default;
    virtual void ShowError(const QString& Text) = 0;
};

enum class TPlayerStartUpOutcome { suStart, suEnd };

struct TPlayerStartUp {
    TPlayerStartUpOutcome Outcome = TPlayerStartUpOutcome::suEnd;
    // The program folder with one trailing "/".
    QString ProgramFolder;
    // With the plain password once a protected export was opened.
    TMediaPlayerExportInformation Info;
    TMediaPlayerPlaybackLocalCameraDataList Cameras;
    // The graphics-card query answered OK: the hardware decoding choices are offered.
    bool HardwareDecodingAvailable = false;
    // "PlaybackScript.dps" lies in the program folder: the sequenced start is offered.
    bool SequenceAvailable = false;
};

// The file that offers the sequenced start.
inline constexpr char16_t PlaybackScriptFileName[] = u"PlaybackScript.dps";

// `GPUQuery` null asks the graphics-card management library.
TPlayerStartUp RunPlayerStartUp(const QString& ProgramFolder, const QByteArray& ExportInformation,
                                std::shared_ptr<IPlayerPrompts> Prompts, IPlayerMessages& Messages,
                                IGPUUsageQuery* GPUQuery = nullptr);

// The exported cameras of `Info` whose folders exist below `ProgramFolder`.
TMediaPlayerPlaybackLocalCameraDataList BuildLocalCameraList(const TMediaPlayerExportInformation& Info,
                                                             const QString& ProgramFolder);

// Asks `Prompts` for a recording password: Cancelled when the prompt was not confirmed, else the
// typed password (Password is left as it was when cancelled).
void RequestRecordingPassword(IPlayerPrompts& Prompts, QString& Password, bool& Cancelled);

void RunLibraryInitialization();
// `ProcessMessages` lets pending events run before and after the finalisation list.
void RunLibraryFinalization(bool ProcessMessages);

// ---- Process-wide state --------------------------------------------------------------------------

QString PlayerProgramFolder();
void SetPlayerProgramFolder(const QString& Folder);
// True when the user chose the sequenced start.
bool PlayerSequencedStart();
void SetPlayerSequencedStart(bool Sequenced);

// The screen styles the stand-alone player offers: the automatic grid (ID 0, no layout) alone.
class TPlayerScreenStylesList : public TMediaPlayerScreenStylesList {
public:
    int Count() const override { return 1; }
    TDadosEstiloMosaico GetItem(int) const override { return {0, QString()}; }
    int IndexOf(const int& ID) const override { return ID == 0 ? 0 : -1; }
};

// The five lookups of the player model; the stand-alone player leaves four of them empty.
TMediaPlayerServersList& MediaPlayerServersList();
TMediaPlayerCamerasList& MediaPlayerCamerasList();
TMediaPlayerSystemObjectGroupsList& MediaPlayerSystemObjectGroupsList();
TMediaPlayerScreenStylesList& MediaPlayerScreenStylesList();
TMediaPlayerViewsList& MediaPlayerViewsList();
