#include "tools/sampleexport/SampleExport.h"

#include "platform/base/DateTime.h"
#include "player/start/PlayerStartUp.h"
#include "tools/sampleexport/PlayerProcessTestSupport.h"
#include "tools/sampleexport/SampleExportWindowTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

// The arguments of a small complete export of four generated cameras into Output.
QStringList SmallCompleteExport(const QString& Output) {
    return {QStringLiteral("--player"),
            QFileInfo(QString::fromLatin1(kBuiltPlayer)).absoluteFilePath(),
            Output,
            QStringLiteral("--cameras"),
            QStringLiteral("4"),
            QStringLiteral("--size"),
            QStringLiteral("96x64"),
            QStringLiteral("--seconds"),
            QStringLiteral("2")};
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
    }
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
