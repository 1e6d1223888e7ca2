#include "tools/sampleexport/SampleExport.h"

#include "platform/base/DateTime.h"
#include "player/start/PlayerStartUp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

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
        QProcess tool;
        tool.setWorkingDirectory(work.path());
        tool.start(QStringLiteral(KESTROVA_SAMPLEEXPORT_TOOL), c.Arguments);
        ASSERT_TRUE(tool.waitForFinished(120000));
        EXPECT_EQ(tool.exitCode(), c.ExitCode);
        const QByteArray printed =
            c.ExitCode == 0 ? tool.readAllStandardOutput() : tool.readAllStandardError();
        EXPECT_TRUE(printed.startsWith(c.Output)) << printed.toStdString();
        // Nothing was written: no folder named after an option, no output folder.
        EXPECT_TRUE(QDir(work.path()).isEmpty());
    }
}
