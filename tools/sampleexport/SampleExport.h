// A complete sample export folder, as the receiver of an export gets it: generated cameras with
// their recordings, a copy of the player's own files and, inside that copy of "Player.exe", the
// export information naming the cameras. The recordings are written through the vault writer (the
// playback harness's generated cameras, whose pictures show their frame number over a moving test
// pattern); the player files are those the player's native export copies (copied block by block,
// so that a stop does not wait for a large player), and the record inside the player copy is
// written by the same code the native export uses. The folder holds everything it refers to: a
// camera folder that shows another camera's recordings is a relative link inside the folder, so a
// copy of the folder (cp -a) or the folder moved elsewhere plays every camera.
//
// Contract:
//  1. Any thread, one call at a time per folder; nothing raises. Each function answers false with
//     a one-line reason in Error, in English like every text of the tool; a failed write names its
//     cause (read-only file system, no space left, no permission, a folder that is missing or is a
//     file). WriteCompleteSampleExport removes what it wrote on a failure; the other writers leave
//     what they wrote so far.
//  2. The recordings need the ffmpeg command. Its pictures are written into the recordings as it
//     encodes them, so the memory a sample takes does not grow with its length; nothing is kept
//     outside the folder but the fisheye chart, in a temporary folder of the run's own.
//  3. Writing the player copy replaces an earlier copy and its record, so a folder whose
//     recordings were written once can take a newly built player again.
//  4. The folder holds the tool's record (kSampleRecordFile, see SampleFolderRecord.h): with which
//     settings the sample was made, whether it was finished, and every entry the tool wrote. The
//     tool removes or replaces only what the record lists and what is still as listed; a folder
//     that holds anything else is refused as it is (a finished sample of the same settings may
//     hold files of someone else beside it: they stay). WriteCompleteSampleExport writes in a
//     working folder of its own inside the folder and moves what it wrote to its names once it is
//     checked, never over anything; it takes the folder for itself first (TSampleFolderLock), so a
//     second call on that folder, on a folder above it or below it, while one writes is refused
//     and changes nothing.
//  5. RequestSampleExportStop may be called from a signal handler: it only sets a flag, which the
//     writers look at between pictures, between blocks of the player copy and between steps; they
//     then end the encoder and answer false with SampleExportStopRequested() true.
#pragma once

#include "playback/export/WriteFailure.h"
#include "player/start/ExportInformation.h"
#include "tools/playbackharness/PlaybackHarness.h"
#include "tools/sampleexport/SampleFolderRecord.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The cameras "Cam1".."CamN" of Export with their recordings (H.264 at Export's size and rate).
// With Export.Linked only "Cam1" holds them and the other camera folders are links to it.
bool WriteSampleRecordings(const THarnessExport& Export, QString& Error);

// Makes Folder, inside Export's folder, a relative link to the first generated camera's folder.
bool LinkToFirstSampleCamera(const THarnessExport& Export, const QString& Folder, QString& Error);

// The export information of Export: its cameras by folder name (and the analytics camera when its
// folder is there, see SampleAnalyticsCamera.h, and likewise the fisheye, the sound and the masked
// camera),
// a description of what the export holds, the period of its recordings, the current language, no
// password.
TMediaPlayerExportInformation SampleExportInformation(const THarnessExport& Export);

// Copies the player files that lie beside PlayerFile (the built "Player.exe", see
// CheckSamplePlayer) into Into (Export's folder when empty) and writes SampleExportInformation(Export)
// into the copied "Player.exe".
bool WriteSamplePlayer(const THarnessExport& Export, const QString& PlayerFile, QString& Error,
                       const QString& Into = {});

// What WriteSamplePlayer writes for PlayerFile, relative to the folder it copies into: each player
// file, and the scratch files beside them: the one each is copied into before it takes its name, and
// the one the export information goes into before it takes the player's name.
std::vector<TSampleWriting> SamplePlayerFiles(const QString& PlayerFile);

// The text of the relative link at Folder, inside Export's folder, to the first generated
// camera's folder (see LinkToFirstSampleCamera).
QString FirstSampleCameraLinkText(const THarnessExport& Export, const QString& Folder);

// Asks every writer of this file to stop as soon as it can; async-signal-safe.
void RequestSampleExportStop();
bool SampleExportStopRequested();

// Why writing Bytes into Folder (Root or below it) fails, as an English phrase that completes a
// line after a colon, after a writer failed there (see DiagnoseWriteFailure): the causes the
// player's exports name, and a file where a folder should be said as such.
QString SampleWriteFailureText(const QString& Root, const QString& Folder,
                               std::int64_t Bytes = WriteCheckBytes);
QString SampleWriteFailureCause(const TWriteFailure& Failure);

// Makes Folder (and the folders above it) and checks that it takes a write, before any work;
// false with "cannot write into <Folder>: <cause>".
bool MakeSampleFolder(const QString& Folder, QString& Error);

// The template of a run's temporary folder, "kestrova_sampleexport-<process id>-XXXXXX" in the
// system's temporary folder, for QTemporaryDir.
QString SampleTemporaryFolderTemplate();
// Removes the temporary folders of that name which earlier runs left behind (a run that was
// killed): only folders of this user whose run has ended, none of a process that still lives.
// Gives how many went.
int RemoveLeftSampleTemporaryFolders();

// Encodes the pictures of Arguments (see StreamEncodedPictures: Export.Frames of Export's size) and
// writes each into the video recordings of Folder at Export.FrameTime of its position as it comes;
// What names the pictures in a failure ("the pictures", "the fisheye chart").
bool RecordEncodedPictures(const THarnessExport& Export, const QStringList& Arguments, const QString& Folder,
                           const QString& What, QString& Error);

// True when PlayerFile is a built "Player.exe" that can run here: a regular file of that name,
// readable, an executable ELF image of this machine's kind, with permission to execute it, and not
// inside Folder (the output folder, which the sample replaces). False with a line that names the
// player and says what it is instead. Reads no more than the file's first bytes.
bool CheckSamplePlayer(const QString& PlayerFile, const QString& Folder, QString& Error);

// Checks the cameras of Export's folder against Export: every camera of the sample is there, and
// each recording holds Export.Frames pictures of Export's size from Export.Start on (the fisheye's
// of its own picture), the sound camera's at its smaller size, with its gap and its sound (see
// SampleSoundCamera.h). False with what differs.
bool CheckSampleRecordings(const THarnessExport& Export, QString& Error);

// CheckSampleRecordings, and the player copy carries the record of every camera and the player's
// start-up lists each with recordings. False with what differs.
bool CheckSampleExport(const THarnessExport& Export, QString& Error);

// Makes Export's folder the complete sample export of Export, with a copy of PlayerFile: a new or
// empty folder is written; a finished sample of the same settings whose recordings are whole keeps
// them and takes the player again; a sample of other settings, an unfinished one or one that is
// not whole is removed and written again when the folder holds nothing else. A folder that holds
// anything the record does not list as it is (or no record of the tool's) is refused, naming the
// first such entry, and left as it was; so is a folder that another call is writing into. The
// player is checked before any work (CheckSamplePlayer) and what was written is checked
// (CheckSampleExport) before the sample is recorded as finished.
// Say is told each step worth telling a person. On a failure (or a stop) what this call wrote is
// removed, and so are the folders it made where nothing else is in them; a kept sample whose player copy
// failed or was stopped keeps its recordings, recorded as unfinished so that the next call writes it again,
// and one stopped before its player copy began is left as it was. Error then says which.
bool WriteCompleteSampleExport(const THarnessExport& Export, const QString& PlayerFile, QString& Error,
                               const std::function<void(const QString&)>& Say = {});
