#include "tools/sampleexport/SampleExport.h"

#include "platform/base/DateTime.h"
#include "playback/export/WriteFailureTestSupport.h"
#include "player/start/PlayerStartUp.h"
#include "tools/sampleexport/PlayerProcessTestSupport.h"
#include "tools/sampleexport/SampleExportWindowTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "media/parsers/H264Parser.h"
#include "playback/types/PlaybackTimePeriodTestSupport.h"
#include "playback/vault/MediaVault.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <vector>

namespace {

using namespace std::chrono_literals;

THarnessExport SmallExport(const QString& Folder) {
    THarnessExport e;
    e.Folder = Folder;
    e.Cameras = 2;
    e.Width = 96;
    e.Height = 64;
    e.Frames = 50;
    e.Start = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);
    return e;
}

// A stand-in for the built player: any file carries an appended record.
QString StandInPlayer(const QTemporaryDir& Folder) {
    const QString path = Folder.filePath(QStringLiteral("Player.exe"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("\x7f"
                                                       "ELF stand-in") < 0)
        return {};
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

struct TSampleToolRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Runs the sample export tool in Folder with Arguments (and Environment instead of the test's).
TSampleToolRun
RunSampleExportTool(const QString& Folder, const QStringList& Arguments,
                    const QProcessEnvironment& Environment = QProcessEnvironment::systemEnvironment()) {
    QProcess tool;
    tool.setWorkingDirectory(Folder);
    tool.setProcessEnvironment(Environment);
    tool.start(QStringLiteral(KESTROVA_SAMPLEEXPORT_TOOL), Arguments);
    // Only ends a hung run.
    EXPECT_TRUE(tool.waitForFinished(600000)) << Arguments.join(u' ').toStdString();
    return {tool.exitCode(), QString::fromLocal8Bit(tool.readAllStandardOutput()),
            QString::fromLocal8Bit(tool.readAllStandardError())};
}

// The arguments of a complete export into Output.
QStringList CompleteExportArguments(const QString& Output, int Cameras, const QString& Size, int Seconds) {
    return {QStringLiteral("--player"),
            QFileInfo(QString::fromLatin1(kBuiltPlayer)).absoluteFilePath(),
            Output,
            QStringLiteral("--cameras"),
            QString::number(Cameras),
            QStringLiteral("--size"),
            Size,
            QStringLiteral("--seconds"),
            QString::number(Seconds)};
}

// The arguments of a small complete export of four generated cameras into Output.
QStringList SmallCompleteExport(const QString& Output) {
    return CompleteExportArguments(Output, 4, QStringLiteral("96x64"), 2);
}

// The export information of the player copy in Folder, and the cameras the player's start-up finds
// there with recordings.
std::pair<TMediaPlayerExportInformation, qsizetype> ExportedCameras(const QString& Folder) {
    TMediaPlayerExportInformation info;
    if (!info.Load(ReadExportInformationResource(Folder + QStringLiteral("/Player.exe"))))
        return {info, -1};
    return {info, BuildLocalCameraList(info, Folder + u'/').size()};
}

// The number of pictures in a camera's recordings and the size of the first.
std::pair<std::int64_t, QSize> RecordedPictures(const QString& Camera) {
    TMediaVault vault(mkVideo, Camera, nullptr);
    const std::int64_t count = vault.Reader().Open(
        PeriodOf(EncodeDateTime(2026, 3, 1, 0, 0, 0, 0), EncodeDateTime(2026, 3, 4, 0, 0, 0, 0)));
    TMediaVaultRecord first;
    if (count <= 0 || vault.Reader().RetrieveRecord(0, TCountFPS::cfNo, TReadNeighbors::rnNo,
                                                    TCheckWatermark::cwNo, first, rmRecordAndData) != rrOK)
        return {count, {}};
    TH264StreamParser parser;
    parser.AddH264Frame(first.DataStream.constData(), std::uint32_t(first.DataStream.size()), 0, 0);
    return {count, QSize(parser.GetWidth(), parser.GetHeight())};
}

// The modification times of the files of a folder, by name.
std::map<QString, QDateTime> FileTimes(const QString& Folder) {
    std::map<QString, QDateTime> times;
    QDirIterator files(Folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        times[file.filePath()] = file.lastModified();
    }
    return times;
}

// The pid of a running ffmpeg started by the process Parent, or 0.
pid_t EncoderChildOf(qint64 Parent) {
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ..."
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (text.contains("(ffmpeg)") && fields.size() > 1 && fields[1].toLongLong() == Parent)
            return pid_t(entry.toInt());
    }
    return 0;
}

} // namespace

// The folder is what a receiver gets: the start-up finds every camera of the copied player's
// record in its folder, and the record names the period of the recordings. The player copy can
// be written again over the same recordings.
TEST(SampleExport, WritesCamerasAndAPlayerCopyWhoseRecordNamesThem) {
    QTemporaryDir out;
    QTemporaryDir built;
    ASSERT_TRUE(out.isValid() && built.isValid());
    const THarnessExport e = SmallExport(out.path());
    const QString player = StandInPlayer(built);
    ASSERT_FALSE(player.isEmpty());
    QString error;
    ASSERT_TRUE(WriteSampleRecordings(e, error)) << error.toStdString();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(WriteSamplePlayer(e, player, error)) << error.toStdString();
        const QString copy = out.filePath(QStringLiteral("Player.exe"));
        EXPECT_TRUE(QFileInfo(copy).isExecutable());

        TMediaPlayerExportInformation info;
        ASSERT_TRUE(info.Load(ReadExportInformationResource(copy))) << "round " << round;
        EXPECT_FALSE(info.Encryption.Encrypted);
        EXPECT_EQ(info.StartTime, e.FrameTime(0));
        EXPECT_EQ(info.EndTime, e.FrameTime(e.Frames - 1));
        EXPECT_EQ(info.Description, QStringLiteral("2 cameras, 96x64 at 25 frames per second: 2 generated"));
        const TMediaPlayerPlaybackLocalCameraDataList cameras = BuildLocalCameraList(info, out.path() + u'/');
        ASSERT_EQ(cameras.size(), 2);
        EXPECT_EQ(cameras[0].Name, QStringLiteral("Cam1"));
        EXPECT_EQ(cameras[1].Name, QStringLiteral("Cam2"));
        EXPECT_FALSE(QDir(cameras[1].Path).isEmpty());
    }
}

TEST(SampleExport, RefusesAPlayerThatIsMissingOrNotThePlayerAndSaysWhy) {
    QTemporaryDir out;
    QTemporaryDir built;
    ASSERT_TRUE(out.isValid() && built.isValid());
    const THarnessExport e = SmallExport(out.path());
    const QString other = built.filePath(QStringLiteral("Other.exe"));
    ASSERT_TRUE(QFile::copy(StandInPlayer(built), other));
    for (const QString& player : {built.filePath(QStringLiteral("missing/Player.exe")), other}) {
        QString error;
        EXPECT_FALSE(WriteSamplePlayer(e, player, error));
        EXPECT_TRUE(error.contains(player)) << error.toStdString();
        EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("Player.exe"))));
    }
}

// The tool says how it is used when asked, and refuses what it does not know instead of taking it
// for a folder to write into.
TEST(SampleExportTool, PrintsItsUsageAndRefusesUnknownOptions) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString player = QFileInfo(QString::fromLatin1(kBuiltPlayer)).absoluteFilePath();
    struct TCase {
        QStringList Arguments;
        int ExitCode;
        const char* Output; // expected at the start of what it printed
    };
    const TCase cases[] = {
        {{"--help"}, 0, "Usage: kestrova_sampleexport"},
        {{"-h"}, 0, "Usage: kestrova_sampleexport"},
        {{"--frobnicate", "out"}, 2, "--frobnicate: unknown option"},
        {{"out", "--password"}, 2, "--password: needs a value"},
        {{"out", "other"}, 2, "other: a second output folder"},
        {{}, 2, "Usage: kestrova_sampleexport"},
        // Options of the other mode are refused rather than ignored.
        {{"--player", player, "out", "--password", "secret"},
         2,
         "--password: goes only with the vault samples, not with --player"},
        {{"out", "--cameras", "2"}, 2, "--cameras: goes only with --player"},
        // A wrong value is named with what it may be.
        {{"--player", player, "out", "--cameras", "0"}, 2, "--cameras 0: cameras from 1 to 64"},
        {{"--player", player, "out", "--cameras", "two"}, 2, "--cameras two: cameras from 1 to 64"},
        {{"--player", player, "out", "--size", "65x64"},
         2,
         "--size 65x64: an even width and height (WxH) from 64x64 to 3840x2160"},
        {{"--player", player, "out", "--size", "640"},
         2,
         "--size 640: an even width and height (WxH) from 64x64 to 3840x2160"},
        {{"--player", player, "out", "--seconds", "3601"}, 2, "--seconds 3601: seconds from 1 to 3600"},
        // A missing player is found before anything is encoded, however long the sample.
        {{"--player", "missing/Player.exe", "out", "--seconds", "3600"},
         2,
         "missing/Player.exe is no built \"Player.exe\""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Arguments.join(u' ').toStdString());
        const TSampleToolRun run = RunSampleExportTool(work.path(), c.Arguments);
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        const QString printed = c.ExitCode == 0 ? run.Out : run.Err;
        EXPECT_TRUE(printed.startsWith(QString::fromLatin1(c.Output))) << printed.toStdString();
        // Nothing was written: no folder named after an option, no output folder.
        EXPECT_TRUE(QDir(work.path()).isEmpty());
    }
}

// When the encoder cannot make the pictures, the tool says why (the program is missing, or it
// ended with an exit code and what it printed) and leaves no camera folder that would pass for a
// recorded one on the next run.
TEST(SampleExportTool, SaysWhyTheEncoderFailed) {
    QTemporaryDir work;
    QTemporaryDir programs;
    ASSERT_TRUE(work.isValid() && programs.isValid());
    ASSERT_TRUE(QDir(programs.path()).mkpath(QStringLiteral("none")));
    ASSERT_TRUE(QDir(programs.path()).mkpath(QStringLiteral("failing")));
    QFile failing(programs.filePath(QStringLiteral("failing/ffmpeg")));
    ASSERT_TRUE(failing.open(QIODevice::WriteOnly));
    failing.write("#!/bin/sh\necho \"Unknown encoder 'libx264'\" >&2\nexit 3\n");
    failing.close();
    failing.setPermissions(failing.permissions() | QFileDevice::ExeOwner);
    struct TCase {
        const char* Path; // the only folder the tool looks for programs in
        const char* Says;
    };
    const TCase cases[] = {
        {"none", "the ffmpeg command could not be started (is it installed?)"},
        {"failing", "the ffmpeg command ended with exit code 3: Unknown encoder 'libx264'"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), programs.filePath(QString::fromLatin1(c.Path)));
        const QString output = work.filePath(QStringLiteral("export"));
        const TSampleToolRun run = RunSampleExportTool(work.path(), SmallCompleteExport(output), environment);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(run.Err.contains(QString::fromLatin1(c.Says))) << run.Err.toStdString();
        EXPECT_FALSE(QFileInfo(output + QStringLiteral("/Cam1")).exists());
        EXPECT_FALSE(QFileInfo(output + QStringLiteral("/Cam2")).isSymLink());
        // Nothing of the unfinished sample stays, and nothing says it is ready.
        EXPECT_FALSE(QFileInfo::exists(output));
        EXPECT_FALSE(run.Out.contains(QStringLiteral("ready"))) << run.Out.toStdString();
    }
}

// The tool says "ready" only for the sample asked. A folder that holds something else is refused and
// left as it was; a finished sample of the same settings keeps its recordings (a re-run is quick);
// a sample of other settings is written again whole; and a sample that lost a camera is found out
// by the check before "ready" and written again.
TEST(SampleExportTool, SaysReadyOnlyForTheSampleAskedWhateverTheFolderHeld) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString mine = work.filePath(QStringLiteral("mine"));
    ASSERT_TRUE(QDir().mkpath(mine));
    QFile notes(mine + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly) && notes.write("kept") == 4);
    notes.close();
    TSampleToolRun run =
        RunSampleExportTool(work.path(), CompleteExportArguments(mine, 2, QStringLiteral("96x64"), 1));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("is not empty and holds no sample export")))
        << run.Err.toStdString();
    EXPECT_EQ(QDir(mine).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("notes.txt")});

    const QString sample = work.filePath(QStringLiteral("sample"));
    const QString cam1 = sample + QStringLiteral("/Cam1");
    struct TStep {
        const char* What;
        int Cameras;
        const char* Size;
        bool Rewritten; // whether the first camera's recordings are written again
    };
    const TStep steps[] = {
        {"a new folder", 2, "96x64", true},
        {"the same settings again", 2, "96x64", false},
        {"other settings", 4, "128x96", true},
        {"a sample that lost a camera", 4, "128x96", true},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.What);
        if (QString::fromLatin1(step.What).contains(QStringLiteral("lost"))) {
            ASSERT_TRUE(QFile::remove(sample + QStringLiteral("/Cam3")));
        }
        const std::map<QString, QDateTime> before = FileTimes(cam1);
        run = RunSampleExportTool(
            work.path(), CompleteExportArguments(sample, step.Cameras, QString::fromLatin1(step.Size), 1));
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.contains(QStringLiteral("Sample export ready"))) << run.Out.toStdString();
        EXPECT_EQ(FileTimes(cam1) != before, step.Rewritten);
        // What the player says: every camera of its record has recordings.
        const auto [info, found] = ExportedCameras(sample);
        EXPECT_EQ(info.Cameras.size(), step.Cameras + 3);
        EXPECT_EQ(found, step.Cameras + 3);
        for (int camera = 1; camera <= step.Cameras; ++camera) {
            const auto [count, size] = RecordedPictures(sample + QStringLiteral("/Cam%1").arg(camera));
            EXPECT_EQ(count, 25) << "Cam" << camera;
            EXPECT_EQ(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                      QString::fromLatin1(step.Size))
                << "Cam" << camera;
        }
    }
}

// A write that fails names its cause as the player's exports do: a target on a read-only file
// system is refused before anything is encoded, and a disk that fills up while the recordings or
// the player are written is named as full. Nothing of the unfinished sample stays.
TEST(SampleExportTool, NamesWhyAWriteFailed) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    struct TCase {
        const char* What;
        int Kilobytes; // the file system's size
        TSmallFileSystem::TAccess Access;
        const char* Size;  // of the sample's pictures
        const char* Says;  // the start of the message
        const char* Cause; // the cause, as the exports name it
    };
    const TCase cases[] = {
        {"read-only", 64, TSmallFileSystem::fsReadOnly, "96x64", "cannot write into",
         "sistema de arquivos somente leitura"},
        {"full while recording", 1536, TSmallFileSystem::fsWritable, "1280x720",
         "could not write the recordings into", "não há espaço livre no disco"},
        {"full while copying the player", 8192, TSmallFileSystem::fsWritable, "96x64", "could not copy",
         "não há espaço livre no disco"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const TSmallFileSystem fileSystem(work.path(), QString::fromLatin1(c.What).replace(u' ', u'-'),
                                          c.Kilobytes, c.Access);
        const QString& disk = fileSystem.Path();
        if (!fileSystem.Mounted())
            GTEST_SKIP() << "this process may not mount a file system";
        const QString sample = disk + QStringLiteral("/sample");
        const TSampleToolRun run = RunSampleExportTool(
            work.path(), CompleteExportArguments(sample, 2, QString::fromLatin1(c.Size), 2));
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(run.Err.startsWith(QString::fromLatin1(c.Says))) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.Cause))) << run.Err.toStdString();
        EXPECT_FALSE(run.Out.contains(QStringLiteral("ready"))) << run.Out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(sample));
    }
}

// A sample of the same settings whose new player copy does not fit keeps its recordings but is no
// longer recorded as finished: the tool names the full disk, and the next run writes it again whole
// instead of keeping it beside a broken player.
TEST(SampleExportTool, RecordsAKeptSampleWhosePlayerCopyFailedAsUnfinished) {
    QTemporaryDir work;
    QTemporaryDir built;
    ASSERT_TRUE(work.isValid() && built.isValid());
    const TSmallFileSystem fileSystem(work.path(), QStringLiteral("disk"), 8192);
    const QString& disk = fileSystem.Path();
    if (!fileSystem.Mounted())
        GTEST_SKIP() << "this process may not mount a file system";
    // A stand-in player small enough for the disk; the built one is not.
    const QString standIn = built.filePath(QStringLiteral("Player.exe"));
    QFile file(standIn);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("stand-in player") > 0);
    file.close();
    const QString sample = disk + QStringLiteral("/sample");
    QStringList arguments = CompleteExportArguments(sample, 2, QStringLiteral("96x64"), 1);
    arguments[1] = standIn;
    TSampleToolRun run = RunSampleExportTool(work.path(), arguments);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const auto record = [&sample] {
        QFile settings(sample + QStringLiteral("/SampleExport.txt"));
        return settings.open(QIODevice::ReadOnly) ? QString::fromUtf8(settings.readAll()) : QString();
    };
    ASSERT_TRUE(record().endsWith(QStringLiteral("\nfinished\n"))) << record().toStdString();

    run = RunSampleExportTool(work.path(), CompleteExportArguments(sample, 2, QStringLiteral("96x64"), 1));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.startsWith(QStringLiteral("could not copy"))) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("não há espaço livre no disco"))) << run.Err.toStdString();
    EXPECT_FALSE(run.Out.contains(QStringLiteral("ready"))) << run.Out.toStdString();
    EXPECT_TRUE(record().endsWith(QStringLiteral("\nunfinished\n"))) << record().toStdString();

    const std::map<QString, QDateTime> before = FileTimes(sample + QStringLiteral("/Cam1"));
    run = RunSampleExportTool(work.path(), arguments);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("Replacing the sample"))) << run.Out.toStdString();
    EXPECT_NE(FileTimes(sample + QStringLiteral("/Cam1")), before);
    EXPECT_TRUE(record().endsWith(QStringLiteral("\nfinished\n"))) << record().toStdString();
}

// Terminated while it encodes, the tool ends its encoder, leaves no temporary file and no part of
// the sample, and ends as terminated.
TEST(SampleExportTool, EndsItsEncoderAndRemovesTheUnfinishedSampleWhenTerminated) {
    QTemporaryDir work;
    QTemporaryDir temporary;
    ASSERT_TRUE(work.isValid() && temporary.isValid());
    const QString sample = work.filePath(QStringLiteral("sample"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    QProcess tool;
    tool.setWorkingDirectory(work.path());
    tool.setProcessEnvironment(environment);
    // Long enough that the encoder is still at work when the signal comes.
    tool.start(QStringLiteral(KESTROVA_SAMPLEEXPORT_TOOL),
               CompleteExportArguments(sample, 2, QStringLiteral("640x360"), 3600));
    ASSERT_TRUE(tool.waitForStarted(60000));
    pid_t encoder = 0;
    // The limit only ends a run whose encoder never starts.
    const auto limit = std::chrono::steady_clock::now() + 120s;
    while (!(encoder = EncoderChildOf(tool.processId())) && tool.state() == QProcess::Running &&
           std::chrono::steady_clock::now() < limit)
        tool.waitForFinished(20);
    ASSERT_NE(encoder, 0) << tool.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(pid_t(tool.processId()), SIGTERM), 0);
    ASSERT_TRUE(tool.waitForFinished(120000));
    EXPECT_EQ(tool.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(QString::fromLocal8Bit(tool.readAllStandardError()).startsWith(QStringLiteral("Stopped")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(encoder))) << "the encoder still runs";
    EXPECT_FALSE(QFileInfo::exists(sample));
    EXPECT_TRUE(QDir(temporary.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QDir(work.path()).isEmpty());
}

// A receiver copies the export elsewhere (cp -a) and the original goes: the copy holds what its
// cameras show, its copied player lists and places all seven, and each plays from the copy. The
// export is written as a person does, by the tool in a folder of its own, which it leaves as it
// found it; the second run takes a folder of an earlier version, whose links named the first
// camera by its absolute path.
class SampleExportCopy : public TSampleExportWindowTest {};

TEST_F(SampleExportCopy, PlaysEveryCameraAfterTheOriginalIsGone) {
    QTemporaryDir work;
    QTemporaryDir original;
    ASSERT_TRUE(work.isValid() && original.isValid() && folder_.isValid());
    const QString written = original.filePath(QStringLiteral("export"));
    TSampleToolRun run = RunSampleExportTool(work.path(), SmallCompleteExport(written));
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // The cameras that show the first one's recordings are links to it by a relative path.
    for (const QString& linked :
         {QStringLiteral("Cam2"), QStringLiteral("Cam3"), QStringLiteral("Cam4"), QStringLiteral("Masked")}) {
        const std::filesystem::path text =
            std::filesystem::read_symlink((written + u'/' + linked).toStdString());
        EXPECT_EQ(text, std::filesystem::path("Cam1")) << linked.toStdString();
    }
    const QString cam2 = written + QStringLiteral("/Cam2");
    ASSERT_TRUE(QFile::remove(cam2));
    ASSERT_TRUE(QFile::link(written + QStringLiteral("/Cam1"), cam2));
    run = RunSampleExportTool(work.path(), SmallCompleteExport(written));
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(QDir(work.path()).isEmpty()) << "the tool left files where it ran";

    const QString copy = folder_.filePath(QStringLiteral("copy"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), written, copy}), 0);
    ASSERT_TRUE(QDir(written).removeRecursively());
    const QString inside = QDir(copy).canonicalPath() + u'/';
    QDirIterator entries(copy, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        if (entry.isSymLink()) {
            EXPECT_TRUE(entry.canonicalFilePath().startsWith(inside)) << entry.filePath().toStdString();
        }
    }

    TMediaPlayerExportInformation info;
    ASSERT_TRUE(info.Load(ReadExportInformationResource(copy + QStringLiteral("/Player.exe"))));
    EXPECT_EQ(info.Description, QStringLiteral("7 cameras, 96x64 at 25 frames per second: 4 generated, one "
                                               "recorded with analytics, one fisheye played dewarped, one "
                                               "behind a privacy mask"));
    // Every camera of the export, in the order of their names.
    const std::string seven = "Analytics Cam1 Cam2 Cam3 Cam4 Fisheye Masked";
    {
        TProgram player;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Presses the start button; the test ends the program long before this time.
        environment.insert(QStringLiteral("KESTROVA_AUTOMATED_RUN_MS"), QStringLiteral("900000"));
        player.Process.setProcessEnvironment(environment);
        player.Process.start(copy + QStringLiteral("/Player.exe"), {});
        ASSERT_TRUE(player.Process.waitForStarted(60000)) << player.Process.errorString().toStdString();
        TLines out(player.Process);
        // Until the window places as many panes as the start-up found cameras.
        static const QRegularExpression found(QStringLiteral("^Cameras with recordings: (\\d+) of \\d+$"));
        const auto foundCameras = [&out] {
            for (const QString& line : out.All())
                if (const QRegularExpressionMatch m = found.match(line); m.hasMatch())
                    return m.captured(1).toInt();
            return -1;
        };
        std::optional<TLayout> layout;
        const auto limit = std::chrono::steady_clock::now() + 180s;
        while ((!layout || int(layout->Panes.size()) < foundCameras()) &&
               std::chrono::steady_clock::now() < limit && player.Process.state() == QProcess::Running) {
            out.Read(500ms);
            layout = LatestLayout(out.All());
        }
        EXPECT_EQ(foundCameras(), 7) << out.Text().toStdString();
        ASSERT_TRUE(layout) << out.Text().toStdString();
        QStringList placed;
        for (const auto& [name, place] : layout->Panes)
            placed << name;
        placed.sort();
        EXPECT_EQ(placed.join(u' ').toStdString(), seven);
    }

    ASSERT_NO_FATAL_FAILURE(OpenExport(info, copy, 900, 700));
    const auto panes = [this] {
        std::vector<TPlaybackCamera*> all;
        for (int i = 0; i < window_->Matrix().GetObjectCount(); ++i)
            if (auto* pane = dynamic_cast<TPlaybackCamera*>(window_->Matrix().Objects(i)))
                all.push_back(pane);
        return all;
    };
    const auto allShown = [&panes] {
        for (const TPlaybackCamera* pane : panes())
            if (pane->FrameInfo().FrameNum < 0)
                return false;
        return true;
    };
    const auto limit = std::chrono::steady_clock::now() + 120s;
    while (!allShown() && std::chrono::steady_clock::now() < limit)
        Run(20);
    QStringList shown;
    for (const TPlaybackCamera* pane : panes()) {
        EXPECT_GE(pane->FrameInfo().FrameNum, 0)
            << pane->GetCameraName().toStdString() << " shows no picture";
        shown << pane->GetCameraName();
    }
    shown.sort();
    EXPECT_EQ(shown.join(u' ').toStdString(), seven);
}
