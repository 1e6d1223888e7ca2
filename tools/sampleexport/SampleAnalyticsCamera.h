// The sample export's camera recorded with analytics: a camera folder "Analytics" of its own, with
// dark numbered pictures (the sample's size, rate and period) and a metadata track of analytics
// metadata (frame type 100) five times a second: a blue polygon zone over the left third, a green
// tripwire across the middle, a person walking from left to right (an alarmed object with its
// box, trail and classification label, its person features) and a counter of the people who
// crossed the tripwire. On a dark picture the overlays show in their own colours.
//
// Contract:
//  1. Any thread, one call at a time per folder; nothing raises. WriteSampleAnalyticsCamera answers
//     false with a one-line reason in Error and leaves what it wrote so far.
//  2. The pictures need the ffmpeg command; they and the metadata go into the recordings as they
//     are made, like the other generated pictures (see RecordEncodedPictures).
//  3. The camera is part of an export only when its folder is there: the export information lists
//     it then (AddSampleAnalyticsCamera), and leaves it out otherwise.
#pragma once

#include "player/start/ExportInformation.h"
#include "tools/playbackharness/PlaybackHarness.h"

#include <QByteArray>
#include <QString>

// The camera's folder inside Export's folder; its name is the camera's name.
QString SampleAnalyticsCameraFolder(const THarnessExport& Export);

// Writes the camera's pictures and metadata into its folder (which must not hold a recording yet).
bool WriteSampleAnalyticsCamera(const THarnessExport& Export, QString& Error);

// Appends the camera's entry to Info when its folder is in Export's folder.
void AddSampleAnalyticsCamera(const THarnessExport& Export, TMediaPlayerExportInformation& Info);

// The metadata payload of metadata frame Index (0.2 s apart) for pictures of Width x Height.
QByteArray SampleAnalyticsPayload(int Index, int Width, int Height);

// Metadata frames a second.
inline constexpr int kSampleAnalyticsPerSecond = 5;
// The zone's colour (0x00BBGGRR: blue) and the object's box colour (alarmed: red).
inline constexpr std::int32_t kSampleAnalyticsZoneColor = 0xFF0000;
