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
//     a one-line reason in Error and leaves what it wrote so far.
//  2. The recordings need the ffmpeg command (it encodes the pictures once, in a temporary folder
//     that goes when the call returns; nothing is kept elsewhere).
//  3. Writing the player copy replaces an earlier copy and its record, so a folder whose
//     recordings were written once can take a newly built player again.
#pragma once

#include "player/start/ExportInformation.h"
#include "tools/playbackharness/PlaybackHarness.h"

#include <QString>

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
