/*
 * Builds a playable sample in one folder, reads it back to check it, and keeps or replaces an
 * earlier one. WriteCompleteSampleExport drives the run: player check, folder lock, scan, then
 * either KeepSample, which only copies the player again, or WriteNewSample, which writes the
 * cameras and the player into a working folder before they are placed. The analytics, fisheye,
 * sound and masked cameras plug in as steps with the same signature. Failures come back as false
 * with a text in Error. The shared mutable state is stopRequested, which is polled between
 * pictures, copied blocks and steps.
 */
#include "tools/sampleexport/SampleExport.h"

#include "tools/sampleexport/SampleAnalyticsCamera.h"
#include "tools/sampleexport/SampleFisheyeCamera.h"
#include "tools/sampleexport/SampleFolderLock.h"
#include "tools/sampleexport/SampleFolderScan.h"
#include "tools/sampleexport/SampleFolderWriter.h"
#include "tools/sampleexport/SampleMaskedCamera.h"
#include "tools/sampleexport/SampleSoundCamera.h"

#include "foundation/fs/FileSystem.h"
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
#include <QRegularExpression>
#include <QSize>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// CheckSamplePlayer demands this name of the given player, and the export information is written
// to and read from the copy under it, so the copy must keep the name.
const QString PlayerFileName = QStringLiteral("Player.exe");
const QString SampleCompanyName = QStringLiteral("Kestrova sample export");

constexpr std::int64_t DayMs = 24 * 60 * 60 * 1000;

// Lock-free, so that a signal handler may set it.
std::atomic<bool> stopRequested{false};
// An atomic that took a lock could deadlock when a signal handler interrupts the thread holding
// it, so such a platform fails to compile.
static_assert(std::atomic<bool>::is_always_lock_free);

// The lines of the record that say with which settings the sample was made.
QStringList SampleSettings(const THarnessExport& Export) {
    // Compared as text with the record of an earlier run, so a change of wording or order here
    // makes existing samples count as made with other settings. The length is in whole seconds:
    // 250 and 255 frames at 25 a second both give "seconds 10".
    return {QStringLiteral("cameras %1").arg(Export.Cameras),
            QStringLiteral("size %1x%2").arg(Export.Width).arg(Export.Height),
            QStringLiteral("seconds %1").arg(Export.Frames / std::max(1, Export.FramesPerSecond)),
            QStringLiteral("frames per second %1").arg(Export.FramesPerSecond),
            QStringLiteral("key frame every %1").arg(Export.Gop)};
}

// Every camera folder of the sample: the generated cameras, the analytics, fisheye, sound and
// masked ones.
QStringList SampleCameraFolders(const THarnessExport& Export) {
    // The generated cameras come first and the further four follow. SampleCamerasText relies on
    // this order when it skips the first Export.Cameras entries, and CheckSampleExport takes the
    // length of the list as the number of cameras to find.
    QStringList folders;
    for (int camera = 0; camera < Export.Cameras; ++camera)
        folders << Export.CameraFolder(camera);
    return folders << SampleAnalyticsCameraFolder(Export) << SampleFisheyeCameraFolder(Export)
                   << SampleSoundCameraFolder(Export) << SampleMaskedCameraFolder(Export);
}

// The first folder of Path's ancestors (or Path itself) that is there.
QString ExistingAncestor(const QString& Path) {
    QString at = QDir::cleanPath(QFileInfo(Path).absoluteFilePath());
    // Ends at the root at the latest, whose path is itself. With only /tmp there, /tmp/a/b goes to
    // /tmp/a and then to /tmp, which is the folder that can explain a failed mkpath.
    while (!QFileInfo(at).isDir() && QFileInfo(at).path() != at)
        at = QFileInfo(at).path();
    return at;
}

// The picture size of a recorded H.264 key frame; 0 x 0 when it names none.
QSize RecordedPictureSize(const QByteArray& KeyFrame) {
    TH264StreamParser parser;
    // The size is read from the encoded stream itself, so pictures encoded at a wrong size are
    // noticed even when their number and times are right.
    parser.AddH264Frame(KeyFrame.constData(), std::uint32_t(KeyFrame.size()), 0, 0);
    return {parser.GetWidth(), parser.GetHeight()};
}

// Checks the video recordings of Folder: Export.Frames pictures from Export.FrameTime(0) to the
// last frame's time (and on either side of Export's gap at the times of the pictures there), the
// first a key frame of Size.
bool CheckRecordings(const THarnessExport& Export, const QString& Folder, QSize Size, QString& Error) {
    TMediaVault vault(mkVideo, TMediaVaultPathUtils::GetPath(mkVideo, Folder), nullptr);
    TMediaVaultReader& reader = vault.Reader();
    // The period reaches a day beyond the sample on both sides, so that pictures recorded shortly
    // before or after the expected times are counted too and make the number differ.
    const std::int64_t count = reader.Open(PeriodOf(
        IncMilliSecond(Export.Start, -DayMs), IncMilliSecond(Export.FrameTime(Export.Frames - 1), DayMs)));
    // Settled first, because the indexes used below (0, count - 1, GapAfter and GapAfter + 1)
    // refer to the expected pictures only once count equals Export.Frames.
    if (count != Export.Frames) {
        Error =
            QStringLiteral("%1 holds %2 pictures instead of %3").arg(Folder).arg(count).arg(Export.Frames);
        return false;
    }
    TMediaVaultRecord first;
    TMediaVaultRecord last;
    // The first record is read with its data, since the picture size is taken from it below; for
    // the last one its time is enough.
    if (reader.RetrieveRecord(0, TCountFPS::cfNo, TReadNeighbors::rnNo, TCheckWatermark::cwNo, first,
                              rmRecordAndData) != rrOK ||
        reader.RetrieveRecord(count - 1, TCountFPS::cfNo, TReadNeighbors::rnNo, TCheckWatermark::cwNo, last,
                              rmRecordOnly) != rrOK) {
        Error = QStringLiteral("the recordings of %1 cannot be read").arg(Folder);
        return false;
    }
    // The pictures on either side of the gap, when there is one.
    TMediaVaultRecord beforeGap;
    TMediaVaultRecord afterGap;
    // GapAfter is the index of the last picture before the gap, and a negative value means no gap.
    // One after the last picture has nothing on its far side to compare: with 100 pictures, 98 is
    // checked against picture 99, while 99 counts as no gap.
    const bool gap = Export.GapAfter >= 0 && Export.GapAfter + 1 < Export.Frames;
    if (gap && (reader.RetrieveRecord(Export.GapAfter, TCountFPS::cfNo, TReadNeighbors::rnNo,
                                      TCheckWatermark::cwNo, beforeGap, rmRecordOnly) != rrOK ||
                reader.RetrieveRecord(Export.GapAfter + 1, TCountFPS::cfNo, TReadNeighbors::rnNo,
                                      TCheckWatermark::cwNo, afterGap, rmRecordOnly) != rrOK)) {
        Error = QStringLiteral("the recordings of %1 cannot be read").arg(Folder);
        return false;
    }
    // Both sides are turned into milliseconds before they are compared, here and for the first and
    // last picture, so the check works at that resolution and not on the raw timestamps.
    if (gap && (DateTimeToMilliseconds(beforeGap.Timestamp) !=
                    DateTimeToMilliseconds(Export.FrameTime(Export.GapAfter)) ||
                DateTimeToMilliseconds(afterGap.Timestamp) !=
                    DateTimeToMilliseconds(Export.FrameTime(Export.GapAfter + 1)))) {
        Error = QStringLiteral("the recordings of %1 have no gap of %2 s after picture %3")
                    .arg(Folder)
                    .arg(Export.GapSeconds)
                    .arg(Export.GapAfter);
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
    // A first picture that names no size gives 0 x 0 and is refused here as well.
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

// The first bytes of this program's own executable, which tell the machine it runs on.
std::optional<std::array<unsigned char, 20>> OwnExecutableHead() {
    // Read once per process and kept, a failure included. On failure the result is empty, and
    // CheckSamplePlayer then leaves out its comparison of machines. Twenty bytes reach just far
    // enough for the machine field of an ELF header, at offsets 18 and 19.
    static const std::optional<std::array<unsigned char, 20>> head =
        []() -> std::optional<std::array<unsigned char, 20>> {
        QFile self(QStringLiteral("/proc/self/exe"));
        std::array<unsigned char, 20> bytes{};
        if (!self.open(QIODevice::ReadOnly) ||
            self.read(reinterpret_cast<char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
            return std::nullopt;
        return bytes;
    }();
    return head;
}

} // namespace

// The text is relative to the folder that holds the link, not to the current directory: for
// /out/Cam2 and a first camera in /out/Cam1 it is "Cam1". That is why a link made in the working
// folder still fits after it has been moved into the sample's folder.
QString FirstSampleCameraLinkText(const THarnessExport& Export, const QString& Folder) {
    return QFileInfo(Folder).absoluteDir().relativeFilePath(
        QFileInfo(Export.CameraFolder(0)).absoluteFilePath());
}

// The first camera must have been recorded before this is called. QFile::link does not overwrite,
// so anything already standing at Folder ends in the second error.
bool LinkToFirstSampleCamera(const THarnessExport& Export, const QString& Folder, QString& Error) {
    const QString recorded = Export.CameraFolder(0);
    if (!QFileInfo(recorded).isDir()) {
        Error = QStringLiteral("%1 needs the recordings of %2").arg(Folder, recorded);
        return false;
    }
    if (!QFile::link(FirstSampleCameraLinkText(Export, Folder), Folder)) {
        Error = QStringLiteral("could not link %1 to %2").arg(Folder, recorded);
        return false;
    }
    return true;
}

// Nothing sets the flag back to false, so one request holds for the rest of the process: a run
// started afterwards stops at its first look at it.
void RequestSampleExportStop() {
    stopRequested.store(true);
}

bool SampleExportStopRequested() {
    return stopRequested.load();
}

QString SampleWriteFailureText(const QString& Root, const QString& Folder, std::int64_t Bytes) {
    return SampleWriteFailureCause(DiagnoseWriteFailure(Root, Folder, Bytes));
}

// Kept apart from the diagnosis so that MakeSampleFolder, which already holds a TWriteFailure, can
// word it without probing the folder a second time.
QString SampleWriteFailureCause(const TWriteFailure& Failure) {
    switch (Failure.Cause) {
    case wfNoPermission:
        return QStringLiteral("no permission to write into the folder \"%1\"").arg(Failure.Folder);
    case wfDiskFull:
        return QStringLiteral("no space left on the disk of the folder \"%1\"").arg(Failure.Folder);
    // A file or another object may stand where the folder is expected. It is told apart from a
    // path with nothing there, for which the text about a missing folder is meant.
    case wfPathMissing:
        if (const QFileInfo there(Failure.Folder); there.exists() && !there.isDir())
            return QStringLiteral("\"%1\" is %2, not a folder")
                .arg(Failure.Folder,
                     there.isFile() ? QStringLiteral("a file") : QStringLiteral("something else"));
        return QStringLiteral("the folder \"%1\" does not exist").arg(Failure.Folder);
    case wfReadOnly:
        return QStringLiteral("the folder \"%1\" is on a read-only file system").arg(Failure.Folder);
    // With no default label, a compiler that warns about unhandled enumerators points at this
    // switch when a cause is added.
    case wfUnknown:
        break;
    }
    return QStringLiteral("the system did not accept the write into the folder \"%1\"").arg(Failure.Folder);
}

// Also used for a folder that exists already, since mkpath succeeds on it. In the probe that
// follows, wfUnknown is taken to mean that no obstacle was found and lets the run go on; after a
// write that really failed, the same value gives the general text at the end of
// SampleWriteFailureCause.
bool MakeSampleFolder(const QString& Folder, QString& Error) {
    if (!QDir().mkpath(Folder)) {
        Error = QStringLiteral("cannot write into %1: %2")
                    .arg(Folder, SampleWriteFailureText(ExistingAncestor(Folder), Folder));
        return false;
    }
    // A folder that takes no writes is told before anything is encoded.
    if (const TWriteFailure failure = DiagnoseWriteFailure(Folder, Folder); failure.Cause != wfUnknown) {
        Error = QStringLiteral("cannot write into %1: %2").arg(Folder, SampleWriteFailureCause(failure));
        return false;
    }
    return true;
}

// Carries the process id so that RemoveLeftSampleTemporaryFolders can tell whether the run that
// made the folder still lives. The fixed part, the number and the six places for random characters
// must keep matching the expression there, or left folders are no longer recognised.
QString SampleTemporaryFolderTemplate() {
    return QDir(QDir::tempPath()).filePath(QStringLiteral("kestrova_sampleexport-%1-XXXXXX").arg(::getpid()));
}

// Deletes a folder only when its name matches, it is a real directory of this user and its process
// is gone; whatever is in doubt stays. A name ending in "-4242-aB3dE9" goes only when there is no
// process 4242. The result counts the folders that were removed completely.
int RemoveLeftSampleTemporaryFolders() {
    static const QRegularExpression name(QStringLiteral("^kestrova_sampleexport-([0-9]+)-[A-Za-z0-9]{6}$"));
    const QDir temporary(QDir::tempPath());
    int removed = 0;
    for (const QString& entry : temporary.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = name.match(entry);
        if (!match.hasMatch())
            continue;
        const QString path = temporary.filePath(entry);
        struct stat status {};
        // lstat looks at the entry itself, so a symbolic link with a fitting name is passed over
        // instead of being followed to a folder elsewhere. The owner test leaves the folders of
        // other users alone.
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != ::geteuid())
            continue;
        bool number = false;
        // The digits may not fit: number is then false, and a value above INT_MAX is sorted out
        // before the cast to pid_t. Zero must not reach kill, where it means a process group.
        // Signal 0 sends nothing and only asks whether the process exists; ESRCH alone says that
        // it does not, while EPERM means that it lives under another user. errno is read only
        // after kill has failed, so the order of the conditions matters.
        const qlonglong pid = match.captured(1).toLongLong(&number);
        // The run that made it may still use it while its process lives.
        if (!number || pid <= 0 || pid > INT_MAX || pid == ::getpid() || ::kill(pid_t(pid), 0) == 0 ||
            errno != ESRCH)
            continue;
        if (QDir(path).removeRecursively())
            ++removed;
    }
    return removed;
}

// Makes Folder and passes each picture to the vault as the encoder delivers it, so the video is
// never held whole in memory here. On failure the pictures recorded so far stay in Folder, and
// clearing them is left to the caller, as WriteNewSample does with its undo.
bool RecordEncodedPictures(const THarnessExport& Export, const QStringList& Arguments, const QString& Folder,
                           const QString& What, QString& Error) {
    if (!QDir().mkpath(Folder)) {
        Error = QStringLiteral("could not make %1: %2")
                    .arg(Folder, SampleWriteFailureText(ExistingAncestor(Folder), Folder));
        return false;
    }
    TMediaVault vault(mkVideo, TMediaVaultPathUtils::GetPath(mkVideo, Folder), nullptr);
    int index = 0;
    // Tells a write that the vault refused from the other reasons for which record answers false,
    // because only that one calls for a diagnosis of the folder.
    bool refused = false;
    const auto record = [&](const TElementaryFrame& Picture) {
        // A stop answers false without setting refused, which keeps it apart from a failed write
        // when the message is chosen.
        if (index >= Export.Frames || SampleExportStopRequested())
            return false;
        TMediaFrame frame;
        // Borrowed from Picture, whose bytes have to last only until RecordMediaFrame returns.
        frame.Data = reinterpret_cast<const std::uint8_t*>(Picture.Data.constData());
        frame.Len = std::int32_t(Picture.Data.size());
        // The times come from Export.FrameTime, the same function CheckRecordings compares with,
        // so a gap in the sample lands at the index where the check looks for it.
        frame.Timestamp = Export.FrameTime(index++);
        frame.MediaKind = mkVideo;
        frame.RawFrameType = Picture.FrameType;
        refused = !vault.Writer().RecordMediaFrame(frame);
        return !refused;
    };
    QString cause;
    // The cast applies to the first factor, so the whole product is reckoned in 64 bits: 1920 x
    // 1080 x 2000 pictures is 4147200000, more than a 32-bit int holds.
    const bool encoded = StreamEncodedPictures(Arguments, Export.Frames,
                                               std::int64_t(Export.Width) * Export.Height * Export.Frames,
                                               record, &SampleExportStopRequested, cause);
    // Closed on success and on failure alike, before a message is put together or the caller goes
    // on to read the folder.
    vault.Close();
    if (encoded)
        return true;
    // A stop is looked for first, since it ends the encoding too and would otherwise be reported
    // as an encoder failure.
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
    // Comes after the recordings because LinkToFirstSampleCamera refuses while the first folder is
    // missing. Four linked cameras give one recording and three links; four unlinked ones give
    // four recordings, and this loop does nothing.
    for (int camera = recorded; camera < Export.Cameras; ++camera)
        if (!LinkToFirstSampleCamera(Export, Export.CameraFolder(camera), Error))
            return false;
    return true;
}

// Judges the player by looking at the file, without running it, and stops at the first objection.
// It asks in turn for existence, kind, name, ELF header, machine, permission and place, so each
// message can take the earlier points as settled.
bool CheckSamplePlayer(const QString& PlayerFile, const QString& Folder, QString& Error) {
    const auto refuse = [&Error, &PlayerFile](const QString& What) {
        Error = QStringLiteral("the player %1 %2").arg(PlayerFile, What);
        return false;
    };
    const QByteArray path = QFile::encodeName(PlayerFile);
    struct stat status {};
    // stat follows links, so a link to a player is judged by its target, while the name compared
    // below is that of the path as given.
    if (::stat(path.constData(), &status) != 0)
        return refuse(errno == EACCES
                          ? QStringLiteral("cannot be reached: no permission to look into its folder")
                          : QStringLiteral("does not exist"));
    if (S_ISDIR(status.st_mode))
        return refuse(QStringLiteral("is a folder, not a program"));
    if (!S_ISREG(status.st_mode))
        return refuse(QStringLiteral("is not a regular file"));
    if (QFileInfo(PlayerFile).fileName() != PlayerFileName)
        return refuse(QStringLiteral("is not a built \"%1\"").arg(PlayerFileName));
    // O_NONBLOCK keeps the open from waiting for a writer should the path have become a pipe since
    // stat, and O_CLOEXEC keeps the descriptor out of programs started by this process.
    const int file = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return refuse(QStringLiteral("cannot be read: %1")
                          .arg(errno == EACCES ? QStringLiteral("no permission to read it")
                                               : QString::fromLocal8Bit(std::strerror(errno))));
    std::array<unsigned char, 20> head{};
    const ssize_t read = ::read(file, head.data(), head.size());
    ::close(file);
    // Only a length of 0 is told here. A failed read (-1) and a file shorter than 20 bytes both
    // fail the length test below, where the cast to ssize_t keeps -1 from turning into a huge
    // unsigned number.
    if (read == 0)
        return refuse(QStringLiteral("is empty, not a program"));
    const auto own = OwnExecutableHead();
    // The identification (class and byte order), the type and the machine of an ELF header.
    if (read < ssize_t(head.size()) || std::memcmp(head.data(),
                                                   "\x7f"
                                                   "ELF",
                                                   4) != 0)
        return refuse(QStringLiteral("is not an executable program (no ELF image)"));
    // Byte 5 of the header gives the byte order, and 2 means the high byte comes first. In a
    // little-endian file the bytes 03 00 at offsets 16 and 17 give 0 << 8 | 3 = 3; read the other
    // way round they would be 768. Type 2 is a fixed-address executable, and 3 is a shared object,
    // which position-independent programs are as well.
    const int type = head[5] == 2 ? head[16] << 8 | head[17] : head[17] << 8 | head[16];
    if (type != 2 && type != 3)
        return refuse(QStringLiteral("is not an executable program (an ELF image of type %1)").arg(type));
    // Class, byte order and machine must equal those of the running program. When its own header
    // could not be read, the comparison is left out rather than refusing the player.
    if (own &&
        (head[4] != (*own)[4] || head[5] != (*own)[5] || head[18] != (*own)[18] || head[19] != (*own)[19]))
        return refuse(QStringLiteral("is a program for another kind of machine"));
    // AT_EACCESS asks for the effective user, under whom a program would be started, where plain
    // access would ask for the real one. The mode is shown in octal with at least three digits,
    // such as 644.
    if (::faccessat(AT_FDCWD, path.constData(), X_OK, AT_EACCESS) != 0)
        return refuse(QStringLiteral("may not be run: it has no permission to execute (mode %1)")
                          .arg(status.st_mode & 07777, 3, 8, QLatin1Char('0')));
    // The canonical path is empty while the output folder does not exist, and then nothing can lie
    // inside it. The added slash makes whole folder names count: with /out as the folder,
    // /out/Player.exe is refused but /out2/Player.exe is not.
    const QString folder = QFileInfo(Folder).canonicalFilePath();
    if (!folder.isEmpty() && QFileInfo(PlayerFile).canonicalFilePath().startsWith(folder + u'/'))
        return refuse(
            QStringLiteral("lies inside the output folder %1, which the sample replaces: name a player "
                           "outside it")
                .arg(Folder));
    return true;
}

bool CheckSampleRecordings(const THarnessExport& Export, QString& Error) {
    // Linked cameras show the same recordings, which are checked once.
    std::set<QString> checked;
    for (const QString& folder : SampleCameraFolders(Export)) {
        const QFileInfo camera(folder);
        // isDir follows links, so a linked camera whose target is gone counts as missing too.
        if (!camera.isDir()) {
            Error = QStringLiteral("%1 is missing").arg(folder);
            return false;
        }
        // canonicalFilePath resolves links, so four cameras linked to one folder share one entry
        // in checked and only the first of them is read.
        if (!checked.insert(camera.canonicalFilePath()).second)
            continue;
        // The sound camera's pictures are smaller and have a gap, and sound beside them.
        const bool sound = folder == SampleSoundCameraFolder(Export);
        // Every expectation for this folder comes from recorded, while CheckSampleSound is given
        // the sample's own Export.
        const THarnessExport recorded = sound ? SampleSoundExport(Export) : Export;
        if (!CheckRecordings(recorded, folder, QSize(recorded.Width, recorded.Height), Error) ||
            (sound && !CheckSampleSound(Export, Error)))
            return false;
    }
    return true;
}

// Needs the player copy in Export.Folder beside the recordings. KeepSample therefore calls it once
// the copy is placed, and WriteNewSample calls it with the working folder, where both already are.
bool CheckSampleExport(const THarnessExport& Export, QString& Error) {
    if (!CheckSampleRecordings(Export, Error))
        return false;
    TMediaPlayerExportInformation info;
    if (!info.Load(ReadExportInformationResource(QDir(Export.Folder).filePath(PlayerFileName)))) {
        Error = QStringLiteral("the copy of %1 carries no export information").arg(PlayerFileName);
        return false;
    }
    // What the player's start-up finds: every camera of the record with its recordings.
    const qsizetype cameras = SampleCameraFolders(Export).size();
    const qsizetype found = BuildLocalCameraList(info, Export.Folder + u'/').size();
    if (info.Cameras.size() != cameras || found != cameras) {
        Error = QStringLiteral("the player finds %1 of the %2 cameras").arg(found).arg(cameras);
        return false;
    }
    return true;
}

// The result depends on which camera folders exist in Export.Folder at the time of the call, so it
// must be asked for after the cameras are written.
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
        // The Add functions return nothing, so whether a camera was there is read from the growth
        // of the list. Only then does its text go into the description.
        const qsizetype before = info.Cameras.size();
        Add(Export, info);
        if (info.Cameras.size() > before)
            held << What;
    };
    add(&AddSampleAnalyticsCamera, QStringLiteral("one recorded with analytics"));
    add(&AddSampleFisheyeCamera, QStringLiteral("one fisheye played dewarped"));
    const QSize sound = SampleSoundPictureSize(Export.Width, Export.Height);
    add(&AddSampleSoundCamera, QStringLiteral("one of %1x%2 recorded with sound and a gap of %3 minutes")
                                   .arg(sound.width())
                                   .arg(sound.height())
                                   .arg(kSampleSoundGapSeconds / 60));
    add(&AddSampleMaskedCamera, QStringLiteral("one behind a privacy mask"));
    // For two generated cameras and all four further ones at 320x240 and 25 pictures a second,
    // this begins "6 cameras, 320x240 at 25 frames per second: 2 generated, one recorded with
    // analytics".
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

// The files go to Into, or to Export.Folder when Into is empty, but the cameras to list are looked
// for in Export.Folder in either case. KeepSample needs the two apart: its recordings stay in the
// sample's folder while the new copy is prepared in the working folder.
bool WriteSamplePlayer(const THarnessExport& Export, const QString& PlayerFile, QString& Error,
                       const QString& Into) {
    // WriteCompleteSampleExport has checked the player before, but for a new sample the encoding
    // lies in between, and the file may have changed or gone since.
    if (!CheckSamplePlayer(PlayerFile, Export.Folder, Error))
        return false;
    const QString into = Into.isEmpty() ? Export.Folder : Into;
    TMediaPlayerFilesCopy copy;
    copy.SetPlayerDir(QFileInfo(PlayerFile).absolutePath());
    QStringList failed;
    std::int64_t largest = 0;
    // A stop is looked at between the blocks of each file, so that it does not wait for a large
    // player on a slow disk.
    copy.CopyFiles(
        into,
        [&failed, &largest](bool Success, const QString& Source, const QString&, std::int32_t, std::int32_t) {
            // The callback only collects what failed, and the verdict falls after the copy, so
            // that one message can name several files.
            if (Success)
                return;
            failed.append(Source);
            largest = std::max<std::int64_t>(largest, QFileInfo(Source).size());
        },
        [] { return !SampleExportStopRequested(); });
    // Looked at before failed, because files missing from a copy that was broken off on request
    // are no fault of the disk.
    if (SampleExportStopRequested()) {
        Error = QStringLiteral("stopped while copying the player into %1").arg(Export.Folder);
        return false;
    }
    if (!failed.isEmpty()) {
        // The check reserves room for the largest file that did not go in.
        Error = QStringLiteral("could not copy %1 into %2: %3")
                    .arg(failed.join(QStringLiteral(", ")), Export.Folder,
                         SampleWriteFailureText(Export.Folder, into,
                                                std::max<std::int64_t>(largest, WriteCheckBytes)));
        return false;
    }
    // Must follow the copy, which would otherwise overwrite the information. It goes into the
    // copied player, not into PlayerFile itself. On failure the diagnosis asks for room for a
    // whole player, since the information is brought in through a second file beside the copy.
    if (!SaveExportInformationToExecutable(SampleExportInformation(Export),
                                           QDir(into).filePath(PlayerFileName))) {
        Error = QStringLiteral("could not write the export information into the copy of %1: %2")
                    .arg(PlayerFileName,
                         SampleWriteFailureText(
                             Export.Folder, into,
                             std::max<std::int64_t>(QFileInfo(PlayerFile).size(), WriteCheckBytes)));
        return false;
    }
    return true;
}

// Names what WriteSamplePlayer may create, two entries for each copied file and one for the export
// information: 3 files give 7 entries. The list has to follow the names the copy really uses,
// because the folder writer is told of the player's files only through it.
std::vector<TSampleWriting> SamplePlayerFiles(const QString& PlayerFile) {
    TMediaPlayerFilesCopy copy;
    copy.SetPlayerDir(QFileInfo(PlayerFile).absolutePath());
    std::vector<TSampleWriting> files;
    // The copy writes each file under a name of its own first and then renames it.
    for (const QString& name : copy.GetFiles()) {
        files.push_back({.Name = name, .Kind = TSampleWriting::swFile});
        files.push_back({.Name = name + kCopyingSuffix, .Kind = TSampleWriting::swScratch});
    }
    // The export information goes into the copied player through a file of this name.
    files.push_back({.Name = PlayerFileName + QStringLiteral(".tmp"), .Kind = TSampleWriting::swScratch});
    return files;
}

namespace {

QString FolderName(const QString& Path) {
    return QFileInfo(Path).fileName();
}

// Every camera the sample of Export holds, counted and named, with their size, length and folder.
QString SampleCamerasText(const THarnessExport& Export) {
    QStringList names;
    // One or two generated cameras are named singly; from three on only the ends are given, so
    // five read "Cam1 to Cam5" when the folders are numbered that way.
    if (Export.Cameras <= 2) {
        for (int camera = 0; camera < Export.Cameras; ++camera)
            names << QFileInfo(Export.CameraFolder(camera)).fileName();
    } else {
        names << QStringLiteral("%1 to %2")
                     .arg(QFileInfo(Export.CameraFolder(0)).fileName(),
                          QFileInfo(Export.CameraFolder(Export.Cameras - 1)).fileName());
    }
    const QSize sound = SampleSoundPictureSize(Export.Width, Export.Height);
    for (const QString& folder : SampleCameraFolders(Export).mid(Export.Cameras)) {
        QString name = QFileInfo(folder).fileName();
        if (folder == SampleSoundCameraFolder(Export) && sound != QSize(Export.Width, Export.Height))
            name += QStringLiteral(" (%1x%2)").arg(sound.width()).arg(sound.height());
        names << name;
    }
    // The list is never empty here, since the four further cameras are always added. The last name
    // is taken out so that it can follow "and".
    const QString last = names.takeLast();
    // The numbers go in one at a time, and the three texts in a single call that replaces %5 to %7
    // at once, so a percent sign followed by a digit in the folder's name is not taken for a place
    // to fill.
    return QStringLiteral("%1 cameras of %2x%3, %4 s into %5: %6 and %7")
        .arg(SampleCameraFolders(Export).size())
        .arg(Export.Width)
        .arg(Export.Height)
        .arg(Export.Frames / std::max(1, Export.FramesPerSecond))
        .arg(Export.Folder, names.join(QStringLiteral(", ")), last);
}

// Keeps the recordings of the finished sample of Export's settings that Scan found, and copies the
// player again.
bool KeepSample(const THarnessExport& Export, const QString& PlayerFile, const TSampleFolderScan& Scan,
                QString& Error, const std::function<void(const QString&)>& Say) {
    // Scratch names are left out of the search below, so only a file that is to remain in the
    // folder can collide with someone else's.
    const std::vector<TSampleWriting> files = SamplePlayerFiles(PlayerFile);
    // Someone else's file where the copy goes is told before anything is written; the copy is never
    // moved over it anyway.
    for (const TSampleFolderScan::TStranger& stranger : Scan.Strangers) {
        if (std::any_of(files.cbegin(), files.cend(), [&stranger](const TSampleWriting& File) {
                return File.Kind != TSampleWriting::swScratch &&
                       IsSamplePathAtOrBelow(File.Name, stranger.Path);
            })) {
            Error = SampleStrangerText(Export.Folder, stranger);
            return false;
        }
    }
    // The last point at which a stop leaves the folder as it was, because Begin marks the sample
    // as unfinished.
    if (SampleExportStopRequested()) {
        Error = QStringLiteral("stopped: the sample in %1 is as it was").arg(Export.Folder);
        return false;
    }
    Say(QStringLiteral("Keeping the recordings of the sample in %1").arg(Export.Folder));
    // Recorded as unfinished while the player is copied, so that a copy that fails or is cut off
    // is never recorded as a finished sample.
    TSampleFolderWriter writer(Export.Folder, Scan.Record);
    if (!writer.Begin(Error))
        return false;
    // The copy goes into the writer's working folder, so the player already in the sample stays in
    // place until Place is reached.
    bool copied = writer.Step(
        files,
        [&](QString& Failed) {
            Say(QStringLiteral("Copying the player into %1").arg(Export.Folder));
            return WriteSamplePlayer(Export, PlayerFile, Failed, writer.WorkingFolder());
        },
        Error);
    // Evaluated from left to right: Place runs only after a complete copy and with no stop asked
    // for. A stop that arrives during Place is caught by the test further down.
    copied = copied && !SampleExportStopRequested() && writer.Place(Error);
    // The working folder goes however the copy ended; the sample stays unfinished unless it did.
    const auto end = [&writer] {
        // The text from End is dropped, so that it does not replace the reason already in Error.
        QString ignored;
        writer.End(ignored);
    };
    // Asked before copied, because a stop during the copy also makes copied false, and the user
    // should then read what happens to the unfinished sample instead of a copy error.
    if (SampleExportStopRequested()) {
        end();
        // An unfinished sample is written again whole, which the next run does only in a folder
        // that holds nothing but the sample.
        const auto other = std::find_if(Scan.Strangers.cbegin(), Scan.Strangers.cend(),
                                        [](const TSampleFolderScan::TStranger& S) { return !S.Changed; });
        Error =
            other == Scan.Strangers.cend()
                ? QStringLiteral("stopped: the sample in %1 is recorded as unfinished, and the next run "
                                 "writes it again")
                      .arg(Export.Folder)
                : QStringLiteral("stopped: the sample in %1 is recorded as unfinished; the next run refuses "
                                 "the folder while it holds \"%2\", which the sample tool did not write, and "
                                 "writes the sample again once that is moved out of it")
                      .arg(Export.Folder, other->Path);
        return false;
    }
    if (!copied) {
        end();
        return false;
    }
    QString differs;
    // Runs on the sample's own folder, where the kept recordings and the new player now stand
    // together. A failure returns without Finish, so the record stays unfinished and the next run
    // does not keep this sample.
    if (!CheckSampleExport(Export, differs)) {
        end();
        Error = QStringLiteral("the sample written is not the one asked: %1").arg(differs);
        return false;
    }
    // The one place in this function where the sample becomes finished again; each return before
    // it, once Begin has succeeded, leaves it unfinished.
    return writer.Finish(Error);
}

// Writes the sample of Export into its folder, which holds nothing of the tool's (any more): every
// camera and the player copy into the run's working folder, and then, once they are checked there,
// into the folder.
bool WriteNewSample(const THarnessExport& Export, const QString& PlayerFile, QString& Error,
                    const std::function<void(const QString&)>& Say) {
    TSampleFolderWriter writer(Export.Folder, {.Settings = SampleSettings(Export)});
    const auto undo = [&writer] {
        // Called after a failed Begin too, as some of its work may have been done by then. The
        // text from RemoveAll is dropped so that Error keeps the first reason.
        QString ignored;
        writer.RemoveAll(ignored);
    };
    if (!writer.Begin(Error)) {
        undo();
        return false;
    }
    // The sample as it is written in the working folder: its links are relative, so they name the
    // same cameras there and in the folder.
    THarnessExport work = Export;
    // Only Folder differs from Export. The steps take their target from the export they are given,
    // so this one change sends their output to the working folder, while messages about the whole
    // run still name Export.Folder.
    work.Folder = writer.WorkingFolder();
    // Only the first camera holds recordings when the cameras are linked; the others are links.
    const int recorded = Export.Linked ? 1 : Export.Cameras;
    std::vector<TSampleWriting> cameras;
    // Has to split the cameras as WriteSampleRecordings does, or the writer is told the wrong kind
    // of piece: three linked cameras are one swFolder and two swLink.
    for (int camera = 0; camera < Export.Cameras; ++camera)
        cameras.push_back({.Name = FolderName(Export.CameraFolder(camera)),
                           .Kind = camera < recorded ? TSampleWriting::swFolder : TSampleWriting::swLink});
    // One unit of work: the names it will leave in the folder, and the function that makes them.
    // The names are handed to the writer together with the function, so a step that creates
    // something more must list it in Pieces.
    struct TStep {
        std::vector<TSampleWriting> Pieces;
        std::function<bool(const THarnessExport&, QString&)> Write;
    };
    // The player comes last because its export information lists only the cameras whose folders
    // are there by then.
    const TStep steps[] = {
        {cameras, &WriteSampleRecordings},
        {{{FolderName(SampleAnalyticsCameraFolder(Export)), TSampleWriting::swFolder}},
         &WriteSampleAnalyticsCamera},
        {{{FolderName(SampleFisheyeCameraFolder(Export)), TSampleWriting::swFolder}},
         &WriteSampleFisheyeCamera},
        {{{FolderName(SampleSoundCameraFolder(Export)), TSampleWriting::swFolder}}, &WriteSampleSoundCamera},
        {{{FolderName(SampleMaskedCameraFolder(Export)), TSampleWriting::swLink}}, &WriteSampleMaskedCamera},
        {SamplePlayerFiles(PlayerFile),
         [&PlayerFile, &Say, &Export](const THarnessExport& Sample, QString& Failed) {
             Say(QStringLiteral("Copying the player into %1").arg(Export.Folder));
             return WriteSamplePlayer(Sample, PlayerFile, Failed);
         }},
    };
    for (const TStep& step : steps) {
        // A step that succeeds goes on to the next one. A stop or a failed step falls through to
        // undo, and no later step runs. A stop seen here sets no text, which
        // WriteCompleteSampleExport does afterwards.
        if (!SampleExportStopRequested() &&
            writer.Step(
                step.Pieces, [&](QString& Failed) { return step.Write(work, Failed); }, Error))
            continue;
        undo();
        return false;
    }
    QString differs;
    // Checks work and not Export, so a sample that differs from what was asked is removed before
    // anything of it is placed in the folder.
    if (!SampleExportStopRequested() && !CheckSampleExport(work, differs)) {
        Error = QStringLiteral("the sample written is not the one asked: %1").arg(differs);
        undo();
        return false;
    }
    // The order carries the rule that only a placed sample is recorded as finished. A stop is
    // looked for on both sides of Place, before anything is moved and again once the moving is
    // over; in either case undo takes the sample away.
    if (SampleExportStopRequested() || !writer.Place(Error) || SampleExportStopRequested() ||
        !writer.Finish(Error)) {
        undo();
        return false;
    }
    return true;
}

} // namespace

bool WriteCompleteSampleExport(const THarnessExport& Export, const QString& PlayerFile, QString& Error,
                               const std::function<void(const QString&)>& Say) {
    Error.clear();
    // Say may be empty, and calling an empty std::function throws, so the functions below are
    // given this wrapper instead.
    const auto say = [&Say](const QString& Text) {
        if (Say)
            Say(Text);
    };
    // Comes before the lock and the scan, so that a wrong player is refused while the folder is
    // still untouched.
    if (!CheckSamplePlayer(PlayerFile, Export.Folder, Error))
        return false;
    // One run at a time: a second one is refused before it looks at the folder.
    TSampleFolderLock lock;
    // The lock stays in scope to the end of the function and so covers the scan, the removal of an
    // earlier sample and the writing.
    if (!lock.Take(Export.Folder, Error))
        return false;
    // A folder is the tool's only when its record lists what is there as it is; someone's files may
    // stay beside a sample of the same settings.
    const TSampleFolderScan scan = ScanSampleFolder(Export.Folder);
    if (const auto refusal = scan.Refusal(true)) {
        Error = SampleStrangerText(Export.Folder, *refusal);
        return false;
    }
    if (!MakeSampleFolder(Export.Folder, Error)) {
        lock.RemoveMade();
        return false;
    }
    QString differs;
    // The conditions run from cheap to costly, and the recordings are read only when the record is
    // finished and the settings agree. CheckSampleRecordings is used rather than CheckSampleExport
    // because KeepSample copies the player anew anyway, so the state of the old copy does not
    // matter.
    if (!scan.Empty && scan.Record.Finished && scan.Record.Settings == SampleSettings(Export) &&
        CheckSampleRecordings(Export, differs))
        return KeepSample(Export, PlayerFile, scan, Error, say);
    if (!scan.Empty) {
        // Only a folder that holds nothing but the tool's sample is written again.
        if (const auto refusal = scan.Refusal()) {
            Error = SampleStrangerText(Export.Folder, *refusal);
            return false;
        }
        // The last look before the earlier sample is deleted; from RemoveAll on, a stop can no
        // longer leave it as it was.
        if (SampleExportStopRequested()) {
            Error = QStringLiteral("stopped: the sample in %1 is as it was").arg(Export.Folder);
            return false;
        }
        // A text in differs means that the settings agreed but the recordings failed their check.
        // It is empty when the record was unfinished or the settings were others, since the check
        // was then not reached.
        say(differs.isEmpty() ? QStringLiteral("Replacing the sample in %1").arg(Export.Folder)
                              : QStringLiteral("The sample in %1 is not whole (%2): writing it again")
                                    .arg(Export.Folder, differs));
        // Built on the record found by the scan and not on the new settings, because what has to
        // go is what the earlier run wrote.
        TSampleFolderWriter earlier(Export.Folder, scan.Record);
        if (!earlier.RemoveAll(Error))
            return false;
    }
    say(QStringLiteral("Writing %1").arg(SampleCamerasText(Export)));
    if (WriteNewSample(Export, PlayerFile, Error, say))
        return true;
    lock.RemoveMade();
    // Replaces whatever the interrupted step left in Error, as WriteNewSample has already undone
    // its work when it returns false.
    if (SampleExportStopRequested())
        Error = QStringLiteral("stopped: nothing of the unfinished sample is left in %1").arg(Export.Folder);
    return false;
}
