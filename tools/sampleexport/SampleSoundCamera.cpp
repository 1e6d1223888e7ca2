/*
 * Makes, checks and lists a camera recorded with sound. SampleSoundExport derives the camera's
 * settings from the whole export's, and writing, checking and listing all start from it, so they
 * agree on picture size, gap and times. WriteSampleSoundCamera records the pictures first and then
 * a tone over the same recorded stretches. CheckSampleSound reads the sound back from the vault,
 * and AddSampleSoundCamera lists the camera once its folder is there.
 */
#include "tools/sampleexport/SampleSoundCamera.h"

#include "platform/base/DateTime.h"
#include "platform/base/DateTimeFormat.h"
#include "playback/types/PlaybackTimePeriodTestSupport.h"
#include "playback/vault/MediaVault.h"
#include "tools/sampleexport/SampleExport.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString SoundCameraName = QStringLiteral("Sound");

// A day, 86,400,000 ms, on each side of the recording, so that blocks lying outside it are counted
// too and make the count wrong.
constexpr std::int64_t SoundCheckMarginMs = 24 * 60 * 60 * 1000;

} // namespace

QString SampleSoundCameraFolder(const THarnessExport& Export) {
    return QDir(Export.Folder).filePath(SoundCameraName);
}

QSize SampleSoundPictureSize(int Width, int Height) {
    for (const int divisor : {4, 2}) {
        // Dividing by 2 and multiplying again rounds down to an even number: a width of 1918 gives
        // 479, then 478. 640 x 480 becomes 160 x 120 by the quarter; 320 x 240 would be 80 x 60,
        // too small, and takes the half, 160 x 120; 96 x 64 stays as it is.
        const QSize smaller(Width / divisor / 2 * 2, Height / divisor / 2 * 2);
        if (smaller.width() >= 128 && smaller.height() >= 64)
            return smaller;
    }
    return {Width, Height};
}

THarnessExport SampleSoundExport(const THarnessExport& Export) {
    THarnessExport sound = Export;
    const QSize size = SampleSoundPictureSize(Export.Width, Export.Height);
    sound.Width = size.width();
    sound.Height = size.height();
    sound.Cameras = 1;
    sound.Linked = false;
    sound.StaggerMs = 0;
    sound.Sound = true;
    // Pictures count from 0, so with 100 of them the gap follows number 49 and leaves 50 on each
    // side.
    sound.GapAfter = Export.Frames / 2 - 1;
    sound.GapSeconds = kSampleSoundGapSeconds;
    return sound;
}

bool WriteSampleSoundCamera(const THarnessExport& Export, QString& Error) {
    const QString folder = SampleSoundCameraFolder(Export);
    const THarnessExport sound = SampleSoundExport(Export);
    if (!RecordEncodedPictures(sound, HarnessPictureArguments(sound, true), folder,
                               QStringLiteral("the sound camera's pictures"), Error))
        return false;
    QString cause;
    const std::vector<QByteArray> tone = HarnessToneBlocks(cause);
    if (tone.empty()) {
        Error = QStringLiteral("could not make the sound of %1: %2").arg(folder, cause);
        return false;
    }
    const QString root = TMediaVaultPathUtils::GetPath(mkAudio, folder);
    TMediaVault vault(mkAudio, root, nullptr);
    const bool recorded =
        RecordHarnessSound(vault, tone, HarnessRecordedSpans(sound), &SampleExportStopRequested);
    // Closed before the result is looked at, so that the vault is done with on success and on
    // failure alike.
    vault.Close();
    if (recorded)
        return true;
    // A stop also makes RecordHarnessSound answer false, so it is asked for again to tell it from
    // a failed write.
    Error = SampleExportStopRequested() ? QStringLiteral("stopped while writing %1").arg(folder)
                                        : QStringLiteral("could not write the sound into %1: %2")
                                              .arg(root, SampleWriteFailureText(Export.Folder, root));
    return false;
}

bool CheckSampleSound(const THarnessExport& Export, QString& Error) {
    const THarnessExport sound = SampleSoundExport(Export);
    const QString folder = SampleSoundCameraFolder(Export);
    TMediaVault vault(mkAudio, TMediaVaultPathUtils::GetPath(mkAudio, folder), nullptr);
    TMediaVaultReader& reader = vault.Reader();
    const std::int64_t count =
        reader.Open(PeriodOf(IncMilliSecond(sound.Start, -SoundCheckMarginMs),
                             IncMilliSecond(sound.FrameTime(sound.Frames - 1), SoundCheckMarginMs)));
    const std::vector<THarnessSpan> spans = HarnessRecordedSpans(sound);
    std::int64_t expected = 0;
    for (const THarnessSpan& span : spans)
        expected += span.Ms / kHarnessSoundBlockMs;
    if (count != expected) {
        Error =
            QStringLiteral("%1 holds %2 blocks of sound instead of %3").arg(folder).arg(count).arg(expected);
        return false;
    }
    std::int64_t first = 0;
    for (const THarnessSpan& span : spans) {
        // The first block of each stretch, where the stretch begins.
        TMediaVaultRecord block;
        if (reader.RetrieveRecord(first, TCountFPS::cfNo, TReadNeighbors::rnNo, TCheckWatermark::cwNo, block,
                                  rmRecordAndData) != rrOK ||
            DateTimeToMilliseconds(block.Timestamp) != DateTimeToMilliseconds(span.Start) ||
            block.FrameType != kHarnessSoundFrameType || block.DataStream.size() != kHarnessSoundBlockBytes) {
            Error = QStringLiteral("the sound of %1 is not 20 ms blocks of G.711 from %2")
                        .arg(folder, DateTimeToStr(span.Start));
            return false;
        }
        // Records are numbered through all stretches: after a first one of 100 blocks, the second
        // begins at record 100.
        first += span.Ms / kHarnessSoundBlockMs;
    }
    return true;
}

void AddSampleSoundCamera(const THarnessExport& Export, TMediaPlayerExportInformation& Info) {
    if (!QFileInfo(SampleSoundCameraFolder(Export)).isDir())
        return;
    TMediaPlayerExportInformationCamera entry;
    entry.Name = SoundCameraName;
    const THarnessExport sound = SampleSoundExport(Export);
    entry.Description =
        QStringLiteral("Generated camera of %1x%2 recorded with sound, with a gap of %3 minutes")
            .arg(sound.Width)
            .arg(sound.Height)
            .arg(kSampleSoundGapSeconds / 60);
    Info.Cameras.append(entry);
    // The gap moves this camera's last picture later, so the export's end is moved out to it, but
    // never back.
    Info.EndTime = std::max(Info.EndTime, sound.FrameTime(sound.Frames - 1));
}
