#include "tools/sampleexport/SampleExport.h"

#include "tools/sampleexport/SampleAnalyticsCamera.h"
#include "tools/sampleexport/SampleFisheyeCamera.h"
#include "tools/sampleexport/SampleMaskedCamera.h"

#include "foundation/l10n/Localization.h"
#include "playback/export/MediaPlayerFilesCopy.h"
#include "playback/pipeline/PipelineTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

const QString PlayerFileName = QStringLiteral("Player.exe");

} // namespace

bool WriteSampleRecordings(const THarnessExport& Export, QString& Error) {
    const QTemporaryDir work;
    if (!work.isValid()) {
        Error = QStringLiteral("no temporary folder for the encoder");
        return false;
    }
    // A moving pattern, so that a person sees the cameras play and a picture is never black.
    const auto stream = NumberedStream(work, Export.Width, Export.Height, Export.Frames, Export.Gop, true);
    if (int(stream.size()) != Export.Frames) {
        Error = QStringLiteral("the ffmpeg command did not encode the pictures (is it installed?)");
        return false;
    }
    if (!QDir().mkpath(Export.Folder) || !WriteHarnessExport(Export, stream)) {
        Error = QStringLiteral("could not write the recordings into %1").arg(Export.Folder);
        return false;
    }
    return true;
}

TMediaPlayerExportInformation SampleExportInformation(const THarnessExport& Export) {
    TMediaPlayerExportInformation info;
    info.CompanyName = QStringLiteral("Kestrova sample export");
    info.Responsible = QStringLiteral("Sample operator");
    info.Description = QStringLiteral("%1 generated cameras, %2x%3 at %4 frames per second")
                           .arg(Export.Cameras)
                           .arg(Export.Width)
                           .arg(Export.Height)
                           .arg(Export.FramesPerSecond);
    info.StartTime = Export.FrameTime(0);
    info.EndTime = Export.FrameTime(Export.Frames - 1);
    info.LanguageID = GetCurrentLanguageID();
    for (int camera = 0; camera < Export.Cameras; ++camera) {
        TMediaPlayerExportInformationCamera entry;
        // No server identifier: the camera's folder is its name.
        entry.Name = QFileInfo(Export.CameraFolder(camera)).fileName();
        entry.Description = QStringLiteral("Generated camera %1").arg(camera + 1);
        info.Cameras.append(entry);
    }
    AddSampleAnalyticsCamera(Export, info);
    AddSampleFisheyeCamera(Export, info);
    AddSampleMaskedCamera(Export, info);
    return info;
}

bool WriteSamplePlayer(const THarnessExport& Export, const QString& PlayerFile, QString& Error) {
    const QFileInfo player(PlayerFile);
    if (player.fileName() != PlayerFileName || !player.isFile()) {
        Error = QStringLiteral("%1 is no built \"%2\"").arg(PlayerFile, PlayerFileName);
        return false;
    }
    TMediaPlayerFilesCopy copy;
    copy.SetPlayerDir(player.absolutePath());
    QStringList failed;
    copy.CopyFiles(Export.Folder, [&failed](bool Success, const QString& Source, const QString&, std::int32_t,
                                            std::int32_t) {
        if (!Success)
            failed.append(Source);
    });
    if (!failed.isEmpty()) {
        Error =
            QStringLiteral("could not copy %1 into %2").arg(failed.join(QStringLiteral(", ")), Export.Folder);
        return false;
    }
    if (!SaveExportInformationToExecutable(SampleExportInformation(Export),
                                           QDir(Export.Folder).filePath(PlayerFileName))) {
        Error =
            QStringLiteral("could not write the export information into the copy of %1").arg(PlayerFileName);
        return false;
    }
    return true;
}
