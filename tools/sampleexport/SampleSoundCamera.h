// The sample export's camera recorded with sound and with a gap: a camera folder "Sound" of its
// own with the generated numbered pictures (the sample's rate and length, at a smaller size, see
// SampleSoundPictureSize) and sound as cameras record it (a 440 Hz tone, 8 kHz G.711 in 20 ms
// blocks, see WriteHarnessSound) over the time of the pictures; both stop after the middle picture
// and go on kSampleSoundGapSeconds later, so that a person hears the camera and sees a gap in its
// recordings on the timeline. Its pictures cannot be those of the other cameras (their times
// differ after the gap), so they are encoded and stored once more: at a quarter of the sample's
// width and height they add a small share to the time and the disk the sample takes.
//
// Contract:
//  1. Any thread, one call at a time per folder; nothing raises. WriteSampleSoundCamera answers
//     false with a one-line reason in Error and leaves what it wrote so far.
//  2. The pictures and the sound need the ffmpeg command; the pictures go into the recordings as
//     they are encoded (see RecordEncodedPictures), the sound block by block.
//  3. The camera is part of an export only when its folder is there: the export information lists
//     it then and ends its period with the camera's last picture (AddSampleSoundCamera), and
//     leaves it out otherwise.
#pragma once

#include "player/start/ExportInformation.h"
#include "tools/playbackharness/PlaybackHarness.h"

#include <QSize>
#include <QString>

// The gap in the camera's recordings.
inline constexpr int kSampleSoundGapSeconds = 180;

// The camera's folder inside Export's folder; its name is the camera's name.
QString SampleSoundCameraFolder(const THarnessExport& Export);

// The size of the camera's pictures for a sample of Width x Height: a quarter of each side, or
// else half, whichever is the smaller that stays at least 128 x 64 (narrower pictures have fewer
// number squares, so long recordings would repeat their numbers), rounded down to even sides for
// the encoder; the sample's own size when neither does.
QSize SampleSoundPictureSize(int Width, int Height);

// The camera's recordings as a generated export of one camera: Export's pictures at the camera's
// size, with sound, and the gap after the middle picture.
THarnessExport SampleSoundExport(const THarnessExport& Export);

// Writes the camera's pictures and sound into its folder (which must not hold a recording yet).
bool WriteSampleSoundCamera(const THarnessExport& Export, QString& Error);

// Checks the camera's sound: one block every 20 ms over each stretch of its pictures, the first
// of each stretch at that stretch's first picture. False with what differs.
bool CheckSampleSound(const THarnessExport& Export, QString& Error);

// Appends the camera's entry to Info, and moves Info's end to the camera's last picture, when its
// folder is in Export's folder.
void AddSampleSoundCamera(const THarnessExport& Export, TMediaPlayerExportInformation& Info);
