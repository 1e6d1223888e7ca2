#include "tools/sampleexport/SampleExport.h"

#include "tools/sampleexport/SampleAnalyticsCamera.h"
#include "tools/sampleexport/SampleFisheyeCamera.h"
#include "tools/sampleexport/SampleMaskedCamera.h"

#include "foundation/l10n/Localization.h"
#include "playback/export/MediaPlayerFilesCopy.h"
#include "playback/pipeline/PipelineTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {

const QString PlayerFileName = QStringLiteral("Player.exe");

// The link's own text, empty when Path is no link.
QString LinkText(const QString& Path) {
    std::error_code failed;
    const std::filesystem::path text = std::filesystem::read_symlink(Path.toStdString(), failed);
    return failed ? QString() : QString::fromStdString(text.string());
}

} // namespace

bool LinkToFirstSampleCamera(const THarnessExport& Export, const QString& Folder, QString& Error) {
    const QString recorded = Export.CameraFolder(0);
    if (!QFileInfo(recorded).isDir()) {
        Error = QStringLiteral("%1 needs the recordings of %2").arg(Folder, recorded);
        return false;
    }
    const QString target =
        QFileInfo(Folder).absoluteDir().relativeFilePath(QFileInfo(recorded).absoluteFilePath());
    if (!QFile::link(target, Folder)) {
        Error = QStringLiteral("could not link %1 to %2").arg(Folder, recorded);
        return false;
    }
    return true;
}

bool MakeSampleLinksRelative(const THarnessExport& Export, QString& Error) {
    const QDir folder(Export.Folder);
    // The absolute text of a link may name the folder as given or by its canonical path.
    const QStringList roots{folder.absolutePath(), folder.canonicalPath()};
    // Broken links are listed as system entries.
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (!entry.isSymLink())
            continue;
        const QString text = LinkText(entry.filePath());
        if (!QDir::isAbsolutePath(text))
            continue;
        for (const QString& root : roots) {
            if (root.isEmpty() || !text.startsWith(root + u'/'))
                continue;
            const QString relative = QDir(root).relativeFilePath(text);
            if (!QFile::remove(entry.filePath()) || !QFile::link(relative, entry.filePath())) {
                Error =
                    QStringLiteral("could not make the link %1 to %2 relative").arg(entry.filePath(), text);
                return false;
            }
            break;
        }
    }
    return true;
}

bool WriteSampleRecordings(const THarnessExport& Export, QString& Error) {
    const std::vector<TElementaryFrame> pictures = EncodeHarnessPictures(Export, true, Error);
    if (pictures.empty())
        return false;
    const std::vector<TFakePlaybackCommDriver::TFrame> stream = FakeDriverFrames(pictures);
    // The harness links by absolute paths, which a copy of the folder would lead back to the
    // original: it writes the first camera only and the others are linked here.
    THarnessExport recorded = Export;
    if (Export.Linked) {
        recorded.Cameras = 1;
        recorded.Linked = false;
    }
    if (!QDir().mkpath(Export.Folder) || !WriteHarnessExport(recorded, stream)) {
        Error = QStringLiteral("could not write the recordings into %1").arg(Export.Folder);
        return false;
    }
    for (int camera = recorded.Cameras; camera < Export.Cameras; ++camera)
        if (!LinkToFirstSampleCamera(Export, Export.CameraFolder(camera), Error))
            return false;
    return true;
}

TMediaPlayerExportInformation SampleExportInformation(const THarnessExport& Export) {
    TMediaPlayerExportInformation info;
    info.CompanyName = QStringLiteral("Kestrova sample export");
    info.Responsible = QStringLiteral("Sample operator");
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
    // Each further camera is listed only when its folder is there; the description says which are.
    QStringList held{QStringLiteral("%1 generated").arg(Export.Cameras)};
    const auto add = [&info, &held,
                      &Export](void (*Add)(const THarnessExport&, TMediaPlayerExportInformation&),
                               const QString& What) {
        const qsizetype before = info.Cameras.size();
        Add(Export, info);
        if (info.Cameras.size() > before)
            held << What;
    };
    add(&AddSampleAnalyticsCamera, QStringLiteral("one recorded with analytics"));
    add(&AddSampleFisheyeCamera, QStringLiteral("one fisheye played dewarped"));
    add(&AddSampleMaskedCamera, QStringLiteral("one behind a privacy mask"));
    info.Description =
        QStringLiteral("%1 %2, %3x%4 at %5 frames per second: %6")
            .arg(info.Cameras.size())
            .arg(info.Cameras.size() == 1 ? QStringLiteral("camera") : QStringLiteral("cameras"))
            .arg(Export.Width)
            .arg(Export.Height)
            .arg(Export.FramesPerSecond)
            .arg(held.join(QStringLiteral(", ")));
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
