// The sample export's camera with a privacy mask: a camera folder "Masked" that shows the first
// generated camera's pictures (a relative link to its folder, like the other generated cameras), and whose
// entry in the export information carries an opaque privacy mask over the middle of the picture
// (kSampleMask), so that a person sees a mask at work in the pane and in every export of it. The
// number squares at the top of the pictures stay visible.
//
// Contract:
//  1. Any thread, one call at a time per folder; nothing raises. WriteSampleMaskedCamera answers
//     false with a one-line reason in Error.
//  2. The first generated camera's folder must be there.
//  3. The camera is part of an export only when its folder is there: the export information lists
//     it then (AddSampleMaskedCamera), and leaves it out otherwise.
#pragma once

#include "player/start/ExportInformation.h"
#include "tools/playbackharness/PlaybackHarness.h"

#include <QRectF>
#include <QString>

// The mask's area text: columns 2 to 5 and rows 3 to 6 of an 8 x 8 grid.
inline const QString kSampleMask = QStringLiteral("8x8,2,6,3,7-");
// The masked area in parts of the picture's width and height.
inline const QRectF kSampleMaskArea(0.25, 0.375, 0.5, 0.5);

// The camera's folder inside Export's folder; its name is the camera's name.
QString SampleMaskedCameraFolder(const THarnessExport& Export);

// Makes the camera's folder, a relative link to the first generated camera's.
bool WriteSampleMaskedCamera(const THarnessExport& Export, QString& Error);

// Appends the camera's entry, with its mask, to Info when its folder is in Export's folder.
void AddSampleMaskedCamera(const THarnessExport& Export, TMediaPlayerExportInformation& Info);
