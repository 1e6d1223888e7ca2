// The sample export's fisheye camera: a camera folder "Fisheye" of its own whose pictures are a
// generated chart of a ceiling-mounted 180° lens (the sample's size, rate and period), and whose
// entry in the export information carries the lens data of the fisheye engine, so the player
// plays it dewarped with the engine's toolbar. The chart's circle is cut into eight sectors of
// 45°, sector 0 centred on the picture's right (where the dewarped view starts) and the others
// counted clockwise from it, each filled with a colour of its own
// (SampleFisheyeSectorColor) that survives lossy coding; black circles part three rings of 30°
// off the lens axis; outside the circle the picture is white.
//
// Contract:
//  1. Any thread, one call at a time per folder; nothing raises. WriteSampleFisheyeCamera answers
//     false with a one-line reason in Error and leaves what it wrote so far.
//  2. The pictures need the ffmpeg command (with its H.264 encoder); the chart it encodes is drawn
//     into a temporary folder that goes when the call returns.
//  3. The camera is part of an export only when its folder is there: the export information lists
//     it then (AddSampleFisheyeCamera), and leaves it out otherwise.
#pragma once

#include "player/start/ExportInformation.h"
#include "tools/playbackharness/PlaybackHarness.h"

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <QString>

// The camera's folder inside Export's folder; its name is the camera's name.
QString SampleFisheyeCameraFolder(const THarnessExport& Export);

// Writes the camera's pictures into its folder (which must not hold a recording yet).
bool WriteSampleFisheyeCamera(const THarnessExport& Export, QString& Error);

// Appends the camera's entry, with its lens, to Info when its folder is in Export's folder.
void AddSampleFisheyeCamera(const THarnessExport& Export, TMediaPlayerExportInformation& Info);

// The chart as a Width x Height picture.
QImage SampleFisheyeChart(int Width, int Height);

// The colour of chart sector 0 to 7.
QRgb SampleFisheyeSectorColor(int Sector);

// The camera's lens: a fisheye on the ceiling, dewarped at the picture's full size.
TCameraDataLens SampleFisheyeLens();
