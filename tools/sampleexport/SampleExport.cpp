#include "tools/sampleexport/SampleExport.h"

#include "tools/sampleexport/SampleAnalyticsCamera.h"
#include "tools/sampleexport/SampleFisheyeCamera.h"
#include "tools/sampleexport/SampleMaskedCamera.h"

#include "foundation/l10n/Localization.h"
#include "media/parsers/H264Parser.h"
#include "playback/export/MediaPlayerFilesCopy.h"
#include "playback/pipeline/PipelineTestSupport.h"
#include "playback/types/PlaybackTimePeriodTestSupport.h"
#include "playback/vault/MediaVault.h"
#include "player/start/PlayerStartUp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSize>

#include <atomic>
#include <filesystem>
#include <set>
#include <system_error>

namespace {

const QString PlayerFileName = QStringLiteral("Player.exe");
const QString SampleCompanyName = QStringLiteral("Kestrova sample export");

constexpr std::int64_t DayMs = 24 * 60 * 60 * 1000;

// Lock-free, so that a signal handler may set it.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The settings record's text: what was asked, and whether the sample was finished.
QString SettingsText(const THarnessExport& Export, bool Finished) {
    return QStringLiteral(
               "%1\ncameras %2\nsize %3x%4\nseconds %5\nframes per second %6\nkey frame every %7\n%8\n")
        .arg(SampleCompanyName)
        .arg(Export.Cameras)
        .arg(Export.Width)
        .arg(Export.Height)
        .arg(Export.Frames / std::max(1, Export.FramesPerSecond))
        .arg(Export.FramesPerSecond)
        .arg(Export.Gop)
        .arg(Finished ? QStringLiteral("finished") : QStringLiteral("unfinished"));
}

QString SettingsFile(const THarnessExport& Export) {
    return QDir(Export.Folder).filePath(kSampleSettingsFile);
}

bool WriteSettings(const THarnessExport& Export, bool Finished, QString& Error) {
    QSaveFile file(SettingsFile(Export));
    const QByteArray text = SettingsText(Export, Finished).toUtf8();
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    Error = QStringLiteral("could not write %1: %2")
                .arg(SettingsFile(Export), SampleWriteFailureText(Export.Folder, Export.Folder));
    return false;
}

// Removes everything in Folder; a link goes as a link (removing through it would empty the folder
// it names).
bool EmptyFolder(const QString& Folder) {
    bool emptied = true;
    for (const QFileInfo& entry :
         QDir(Folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.isSymLink() || !entry.isDir())
            emptied = QFile::remove(entry.filePath()) && emptied;
        else
            emptied = QDir(entry.filePath()).removeRecursively() && emptied;
    }
    return emptied;
}

// The first folder of Path's ancestors (or Path itself) that is there.
QString ExistingAncestor(const QString& Path) {
    QString at = QDir::cleanPath(QFileInfo(Path).absoluteFilePath());
    while (!QFileInfo(at).isDir() && QFileInfo(at).path() != at)
        at = QFileInfo(at).path();
    return at;
}

// The picture size of a recorded H.264 key frame; 0 x 0 when it names none.
QSize RecordedPictureSize(const QByteArray& KeyFrame) {
    TH264StreamParser parser;
    parser.AddH264Frame(KeyFrame.constData(), std::uint32_t(KeyFrame.size()), 0, 0);
    return {parser.GetWidth(), parser.GetHeight()};
}

// Checks the video recordings of Folder: Export.Frames pictures from Export.FrameTime(0) to the
// last frame's time, the first a key frame of Size.
bool CheckRecordings(const THarnessExport& Export, const QString& Folder, QSize Size, QString& Error) {
    TMediaVault vault(mkVideo, TMediaVaultPathUtils::GetPath(mkVideo, Folder), nullptr);
    TMediaVaultReader& reader = vault.Reader();
    const std::int64_t count = reader.Open(PeriodOf(
        IncMilliSecond(Export.Start, -DayMs), IncMilliSecond(Export.FrameTime(Export.Frames - 1), DayMs)));
    if (count != Export.Frames) {
        Error =
            QStringLiteral("%1 holds %2 pictures instead of %3").arg(Folder).arg(count).arg(Export.Frames);
        return false;
    }
    TMediaVaultRecord first;
    TMediaVaultRecord last;
    if (reader.RetrieveRecord(0, TCountFPS::cfNo, TReadNeighbors::rnNo, TCheckWatermark::cwNo, first,
                              rmRecordAndData) != rrOK ||
        reader.RetrieveRecord(count - 1, TCountFPS::cfNo, TReadNeighbors::rnNo, TCheckWatermark::cwNo, last,
                              rmRecordOnly) != rrOK) {
        Error = QStringLiteral("the recordings of %1 cannot be read").arg(Folder);
        return false;
    }
    if (DateTimeToMilliseconds(first.Timestamp) != DateTimeToMilliseconds(Export.FrameTime(0)) ||
        DateTimeToMilliseconds(last.Timestamp) !=
            DateTimeToMilliseconds(Export.FrameTime(Export.Frames - 1))) {
        Error = QStringLiteral("the recordings of %1 do not span the %2 seconds asked")
                    .arg(Folder)
                    .arg(Export.Frames / std::max(1, Export.FramesPerSecond));
        return false;
    }
    const QSize recorded = RecordedPictureSize(first.DataStream);
    if (recorded != Size) {
        Error = QStringLiteral("the pictures of %1 are %2x%3 instead of %4x%5")
                    .arg(Folder)
                    .arg(recorded.width())
                    .arg(recorded.height())
                    .arg(Size.width())
                    .arg(Size.height());
        return false;
    }
    return true;
}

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

void RequestSampleExportStop() {
    stopRequested.store(true);
}

bool SampleExportStopRequested() {
    return stopRequested.load();
}

QString SampleWriteFailureText(const QString& Root, const QString& Folder, std::int64_t Bytes) {
    return WriteFailureText(DiagnoseWriteFailure(Root, Folder, Bytes));
}

bool RecordEncodedPictures(const THarnessExport& Export, const QStringList& Arguments, const QString& Folder,
                           const QString& What, QString& Error) {
    if (!QDir().mkpath(Folder)) {
        Error = QStringLiteral("could not make %1: %2")
                    .arg(Folder, SampleWriteFailureText(ExistingAncestor(Folder), Folder));
        return false;
    }
    TMediaVault vault(mkVideo, TMediaVaultPathUtils::GetPath(mkVideo, Folder), nullptr);
    int index = 0;
    bool refused = false;
    const auto record = [&](const TElementaryFrame& Picture) {
        if (index >= Export.Frames || SampleExportStopRequested())
            return false;
        TMediaFrame frame;
        frame.Data = reinterpret_cast<const std::uint8_t*>(Picture.Data.constData());
        frame.Len = std::int32_t(Picture.Data.size());
        frame.Timestamp = Export.FrameTime(index++);
        frame.MediaKind = mkVideo;
        frame.RawFrameType = Picture.FrameType;
        refused = !vault.Writer().RecordMediaFrame(frame);
        return !refused;
    };
    QString cause;
    const bool encoded = StreamEncodedPictures(Arguments, Export.Frames,
                                               std::int64_t(Export.Width) * Export.Height * Export.Frames,
                                               record, &SampleExportStopRequested, cause);
    vault.Close();
    if (encoded)
        return true;
    if (SampleExportStopRequested())
        Error = QStringLiteral("stopped while writing %1").arg(Folder);
    else if (refused)
        Error = QStringLiteral("could not write the recordings into %1: %2")
                    .arg(Folder, SampleWriteFailureText(Export.Folder, Folder));
    else if (index > Export.Frames)
        Error = QStringLiteral("the ffmpeg command encoded more than the %1 pictures of %2")
                    .arg(Export.Frames)
                    .arg(What);
    else
        Error = QStringLiteral("could not encode %1 of %2x%3: %4")
                    .arg(What)
                    .arg(Export.Width)
                    .arg(Export.Height)
                    .arg(cause);
    return false;
}

bool WriteSampleRecordings(const THarnessExport& Export, QString& Error) {
    // Only the first camera holds the recordings when the cameras are linked; the others are
    // relative links to it, so that a copy of the folder plays them.
    const int recorded = Export.Linked ? 1 : Export.Cameras;
    for (int camera = 0; camera < recorded; ++camera)
        if (!RecordEncodedPictures(Export, HarnessPictureArguments(Export, true), Export.CameraFolder(camera),
                                   QStringLiteral("the pictures"), Error))
            return false;
    for (int camera = recorded; camera < Export.Cameras; ++camera)
        if (!LinkToFirstSampleCamera(Export, Export.CameraFolder(camera), Error))
            return false;
    return true;
}

bool IsBuiltSamplePlayer(const QString& PlayerFile, QString& Error) {
    const QFileInfo player(PlayerFile);
    if (player.fileName() == PlayerFileName && player.isFile())
        return true;
    Error = QStringLiteral("%1 is no built \"%2\"").arg(PlayerFile, PlayerFileName);
    return false;
}

TSampleFolderState SampleFolderState(const THarnessExport& Export) {
    const QDir folder(Export.Folder);
    if (!folder.exists() ||
        folder.isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
        return sfNew;
    QFile settings(SettingsFile(Export));
    if (settings.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(settings.read(4096));
        if (text == SettingsText(Export, true))
            return sfSameSample;
        if (text.startsWith(SampleCompanyName + u'\n'))
            return sfOtherSample;
        return sfSomethingElse;
    }
    // Earlier versions kept no record; their player copy names the sample.
    TMediaPlayerExportInformation info;
    if (info.Load(ReadExportInformationResource(folder.filePath(PlayerFileName))) &&
        info.CompanyName == SampleCompanyName)
        return sfOtherSample;
    return sfSomethingElse;
}

bool CheckSampleExport(const THarnessExport& Export, QString& Error) {
    QStringList folders;
    for (int camera = 0; camera < Export.Cameras; ++camera)
        folders << Export.CameraFolder(camera);
    folders << SampleAnalyticsCameraFolder(Export) << SampleFisheyeCameraFolder(Export)
            << SampleMaskedCameraFolder(Export);
    // Linked cameras show the same recordings, which are checked once.
    std::set<QString> checked;
    for (const QString& folder : folders) {
        const QFileInfo camera(folder);
        if (!camera.isDir()) {
            Error = QStringLiteral("%1 is missing").arg(folder);
            return false;
        }
        if (!checked.insert(camera.canonicalFilePath()).second)
            continue;
        if (!CheckRecordings(Export, folder, QSize(Export.Width, Export.Height), Error))
            return false;
    }
    TMediaPlayerExportInformation info;
    if (!info.Load(ReadExportInformationResource(QDir(Export.Folder).filePath(PlayerFileName)))) {
        Error = QStringLiteral("the copy of %1 carries no export information").arg(PlayerFileName);
        return false;
    }
    // What the player's start-up finds: every camera of the record with its recordings.
    const qsizetype found = BuildLocalCameraList(info, Export.Folder + u'/').size();
    if (info.Cameras.size() != folders.size() || found != folders.size()) {
        Error = QStringLiteral("the player finds %1 of the %2 cameras").arg(found).arg(folders.size());
        return false;
    }
    return true;
}

TMediaPlayerExportInformation SampleExportInformation(const THarnessExport& Export) {
    TMediaPlayerExportInformation info;
    info.CompanyName = SampleCompanyName;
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
    if (!IsBuiltSamplePlayer(PlayerFile, Error))
        return false;
    const QFileInfo player(PlayerFile);
    TMediaPlayerFilesCopy copy;
    copy.SetPlayerDir(player.absolutePath());
    QStringList failed;
    std::int64_t largest = 0;
    copy.CopyFiles(Export.Folder, [&failed, &largest](bool Success, const QString& Source, const QString&,
                                                      std::int32_t, std::int32_t) {
        if (Success)
            return;
        failed.append(Source);
        largest = std::max<std::int64_t>(largest, QFileInfo(Source).size());
    });
    if (!failed.isEmpty()) {
        // The check reserves room for the largest file that did not go in.
        Error = QStringLiteral("could not copy %1 into %2: %3")
                    .arg(failed.join(QStringLiteral(", ")), Export.Folder,
                         SampleWriteFailureText(Export.Folder, Export.Folder,
                                                std::max<std::int64_t>(largest, WriteCheckBytes)));
        return false;
    }
    if (!SaveExportInformationToExecutable(SampleExportInformation(Export),
                                           QDir(Export.Folder).filePath(PlayerFileName))) {
        Error = QStringLiteral("could not write the export information into the copy of %1: %2")
                    .arg(PlayerFileName,
                         SampleWriteFailureText(
                             Export.Folder, Export.Folder,
                             std::max<std::int64_t>(QFileInfo(PlayerFile).size(), WriteCheckBytes)));
        return false;
    }
    return true;
}

namespace {

// Writes every camera of the sample into Export's folder, which holds nothing of it yet.
bool WriteSampleCameras(const THarnessExport& Export, QString& Error) {
    const std::function<bool(const THarnessExport&, QString&)> steps[] = {
        &WriteSampleRecordings, &WriteSampleAnalyticsCamera, &WriteSampleFisheyeCamera,
        &WriteSampleMaskedCamera};
    for (const auto& step : steps) {
        if (SampleExportStopRequested()) {
            Error = QStringLiteral("stopped while writing %1").arg(Export.Folder);
            return false;
        }
        if (!step(Export, Error))
            return false;
    }
    return true;
}

} // namespace

bool WriteCompleteSampleExport(const THarnessExport& Export, const QString& PlayerFile, QString& Error,
                               const std::function<void(const QString&)>& Say) {
    Error.clear();
    const auto say = [&Say](const QString& Text) {
        if (Say)
            Say(Text);
    };
    if (!IsBuiltSamplePlayer(PlayerFile, Error))
        return false;
    const TSampleFolderState state = SampleFolderState(Export);
    if (state == sfSomethingElse) {
        Error = QStringLiteral("%1 is not empty and holds no sample export: name a new or empty folder")
                    .arg(Export.Folder);
        return false;
    }
    const bool made = !QFileInfo::exists(Export.Folder);
    if (!QDir().mkpath(Export.Folder)) {
        Error =
            QStringLiteral("cannot write into %1: %2")
                .arg(Export.Folder, SampleWriteFailureText(ExistingAncestor(Export.Folder), Export.Folder));
        return false;
    }
    // A folder that takes no writes is told before anything is encoded.
    if (const TWriteFailure failure = DiagnoseWriteFailure(Export.Folder, Export.Folder);
        failure.Cause != wfUnknown) {
        Error = QStringLiteral("cannot write into %1: %2").arg(Export.Folder, WriteFailureText(failure));
        if (made)
            QDir().rmdir(Export.Folder);
        return false;
    }
    // Undoes this call's writing: the folder goes when this call made it and is emptied otherwise.
    const auto undo = [&Export, made] {
        EmptyFolder(Export.Folder);
        if (made)
            QDir().rmdir(Export.Folder);
    };
    const QString description = QStringLiteral("%1 cameras of %2x%3, %4 s")
                                    .arg(Export.Cameras)
                                    .arg(Export.Width)
                                    .arg(Export.Height)
                                    .arg(Export.Frames / std::max(1, Export.FramesPerSecond));
    if (state == sfSameSample) {
        // Kept when it is still what it was made as; a folder written before its links were
        // relative gains them first. The record says unfinished while the player is copied, so
        // that a copy that fails or is cut off is never recorded as a finished sample.
        QString differs;
        if (WriteSettings(Export, false, Error) && MakeSampleLinksRelative(Export, Error) &&
            WriteSamplePlayer(Export, PlayerFile, Error) && CheckSampleExport(Export, differs))
            return WriteSettings(Export, true, Error);
        if (!Error.isEmpty())
            return false;
        say(QStringLiteral("The sample in %1 is not whole (%2): writing it again")
                .arg(Export.Folder, differs));
    } else if (state == sfOtherSample) {
        say(QStringLiteral("Replacing the sample in %1").arg(Export.Folder));
    }
    if (state != sfNew && !EmptyFolder(Export.Folder)) {
        Error = QStringLiteral("could not empty %1: %2")
                    .arg(Export.Folder, SampleWriteFailureText(Export.Folder, Export.Folder));
        return false;
    }
    say(QStringLiteral("Writing %1 into %2").arg(description, Export.Folder));
    // Recorded first as unfinished, so that a run that is killed outright leaves a folder that the
    // next run recognises and writes again.
    QString differs;
    if (!WriteSettings(Export, false, Error) || !WriteSampleCameras(Export, Error) ||
        !WriteSamplePlayer(Export, PlayerFile, Error)) {
        undo();
        return false;
    }
    if (!CheckSampleExport(Export, differs)) {
        Error = QStringLiteral("the sample written is not the one asked: %1").arg(differs);
        undo();
        return false;
    }
    if (SampleExportStopRequested()) {
        Error = QStringLiteral("stopped while writing %1").arg(Export.Folder);
        undo();
        return false;
    }
    if (!WriteSettings(Export, true, Error)) {
        undo();
        return false;
    }
    return true;
}
