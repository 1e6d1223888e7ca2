// A complete sample export folder, as the receiver of an export gets it: generated cameras with
// their recordings, a copy of the player's own files and, inside that copy of "Player.exe", the
// export information naming the cameras. The recordings are written through the vault writer (the
// playback harness's generated cameras, whose pictures show their frame number over a moving test
// pattern); the player files are copied and the record is written by the same code the player's
// native export uses. The folder holds everything it refers to: a camera folder that shows another
// camera's recordings is a relative link inside the folder, so a copy of the folder (cp -a) or
// the folder moved elsewhere plays every camera.
//
// Contract:
//  1. Any thread, one call at a time per folder; nothing raises. Each function answers false with
//     a one-line reason in Error; a failed write names its cause as the player's exports do
//     (read-only file system, no space left, no permission). WriteCompleteSampleExport removes
//     what it wrote on a failure; the other writers leave what they wrote so far.
//  2. The recordings need the ffmpeg command. Its pictures are written into the recordings as it
//     encodes them, so the memory a sample takes does not grow with its length; nothing is kept
//     outside the folder.
//  3. Writing the player copy replaces an earlier copy and its record, so a folder whose
//     recordings were written once can take a newly built player again.
//  4. The folder holds a settings record (kSampleSettingsFile) that says with which settings it
//     was made and whether it was finished, so that a later call can tell a finished sample of
//     the same settings (kept) from one of other settings or an unfinished one (made again) and
//     from a folder that holds something else (refused).
//  5. RequestSampleExportStop may be called from a signal handler: it only sets a flag, which the
//     writers look at between pictures and between steps; they then end the encoder and answer
//     false with SampleExportStopRequested() true.
#pragma once

#include "playback/export/WriteFailure.h"
#include "player/start/ExportInformation.h"
#include "tools/playbackharness/PlaybackHarness.h"

#include <QString>

#include <functional>

// The cameras "Cam1".."CamN" of Export with their recordings (H.264 at Export's size and rate).
// With Export.Linked only "Cam1" holds them and the other camera folders are links to it.
bool WriteSampleRecordings(const THarnessExport& Export, QString& Error);

// Makes Folder, inside Export's folder, a relative link to the first generated camera's folder.
bool LinkToFirstSampleCamera(const THarnessExport& Export, const QString& Folder, QString& Error);

// Replaces every link of Export's folder that names a place inside the folder by its absolute path
// (as earlier versions wrote them) with a relative link to the same place, so that the folder can
// be copied or moved. Links that lead out of the folder stay as they are.
bool MakeSampleLinksRelative(const THarnessExport& Export, QString& Error);

// The export information of Export: its cameras by folder name (and the analytics camera when its
// folder is there, see SampleAnalyticsCamera.h, and likewise the fisheye and the masked camera),
// a description of what the export holds, the period of its recordings, the current language, no
// password.
TMediaPlayerExportInformation SampleExportInformation(const THarnessExport& Export);

// Copies the player files that lie beside PlayerFile (the built "Player.exe") into Export's folder
// and writes SampleExportInformation(Export) into the copied "Player.exe".
bool WriteSamplePlayer(const THarnessExport& Export, const QString& PlayerFile, QString& Error);

// The name of the settings record in a sample export's folder.
inline const QString kSampleSettingsFile = QStringLiteral("SampleExport.txt");

// Asks every writer of this file to stop as soon as it can; async-signal-safe.
void RequestSampleExportStop();
bool SampleExportStopRequested();

// Why writing Bytes into Folder (Root or below it) fails, as a phrase of the player's exports, after
// a writer failed there (see DiagnoseWriteFailure).
QString SampleWriteFailureText(const QString& Root, const QString& Folder,
                               std::int64_t Bytes = WriteCheckBytes);

// Encodes the pictures of Arguments (see StreamEncodedPictures: Export.Frames of Export's size) and
// writes each into the video recordings of Folder at Export.FrameTime of its position as it comes;
// What names the pictures in a failure ("the pictures", "the fisheye chart").
bool RecordEncodedPictures(const THarnessExport& Export, const QStringList& Arguments, const QString& Folder,
                           const QString& What, QString& Error);

// True when PlayerFile is a built "Player.exe" (a file of that name); false with the reason.
bool IsBuiltSamplePlayer(const QString& PlayerFile, QString& Error);

// What Export's folder holds now.
enum TSampleFolderState {
    sfNew,          // missing or empty
    sfSameSample,   // a finished sample of Export's settings
    sfOtherSample,  // a sample of other settings, an unfinished one, or one of an earlier version
    sfSomethingElse // files that are no sample
};
TSampleFolderState SampleFolderState(const THarnessExport& Export);

// Checks what Export's folder holds against Export: every camera of the sample is there and the
// player's start-up lists it with recordings; each recording holds Export.Frames pictures of
// Export's size from Export.Start on (the fisheye's of its own picture); the player copy carries
// the record of every camera. False with what differs.
bool CheckSampleExport(const THarnessExport& Export, QString& Error);

// Makes Export's folder the complete sample export of Export, with a copy of PlayerFile: a new or
// empty folder is written, a finished sample of the same settings keeps its recordings and takes
// the player again, a sample of other settings (or an unfinished one) is emptied and written
// again, and a folder that holds anything else is refused. The player is checked before any work
// and what was written is checked (CheckSampleExport) before the sample is recorded as finished.
// Say is told each step worth telling a person. On a failure (or a stop) what this call wrote is
// removed, and a folder it made goes too; a kept sample whose player copy failed keeps its
// recordings, recorded as unfinished so that the next call writes it again.
bool WriteCompleteSampleExport(const THarnessExport& Export, const QString& PlayerFile, QString& Error,
                               const std::function<void(const QString&)>& Say = {});
