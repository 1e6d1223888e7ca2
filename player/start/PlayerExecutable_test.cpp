// Starts an exported copy of the built player, as the receiver of an export folder would.
#include "player/start/ExportInformation.h"

#include "platform/resources/AppendedResources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Tests run in the build folder.
const char kBuiltPlayer[] = "player/app/Player.exe";

TMediaPlayerExportInformation ExecutableInfo(const QString& company) {
    TMediaPlayerExportInformation info;
    info.CompanyName = company;
    info.Responsible = QStringLiteral("Ana");
    info.StartTime = 46000;
    info.EndTime = 46001;
    TMediaPlayerExportInformationCamera gate;
    gate.Name = QStringLiteral("Gate");
    gate.ServerID = QStringLiteral("S1");
    TMediaPlayerExportInformationCamera yard;
    yard.Name = QStringLiteral("Yard");
    info.Cameras = {gate, yard};
    return info;
}

// Runs the program and gives its standard output; fails the test when it does not end in time.
QString RunProgram(const QString& program, int& exitCode) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Presses the start form's start button and ends the program a second after the first
    // picture, or when none came in a second: the exported camera has no recordings.
    env.insert(QStringLiteral("KESTROVA_AUTOMATED_RUN_MS"), QStringLiteral("1000"));
    env.insert(QStringLiteral("KESTROVA_AUTOMATED_RUN_WAIT_MS"), QStringLiteral("1000"));
    process.setProcessEnvironment(env);
    process.start(program, {});
    EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
    exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

TEST(PlayerExecutable, ExportedCopyStartsAndReadsItsRecordAndReExportReplacesIt) {
    ASSERT_TRUE(QFile::exists(QString::fromLatin1(kBuiltPlayer)));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.filePath(QStringLiteral("Player.exe"));
    ASSERT_TRUE(QFile::copy(QString::fromLatin1(kBuiltPlayer), copy));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("S1_Gate")));

    ASSERT_TRUE(SaveExportInformationToExecutable(ExecutableInfo(QStringLiteral("First export")), copy));
    ASSERT_TRUE(SaveExportInformationToExecutable(ExecutableInfo(QStringLiteral("Second export")), copy));
    QList<TAppendedResource> table;
    ASSERT_EQ(ReadAppendedResources(copy, table), TResourceTableResult::rtOK);
    EXPECT_EQ(table.size(), 1);
    EXPECT_TRUE(QFileInfo(copy).isExecutable());

    int exitCode = -1;
    const QString output = RunProgram(copy, exitCode);
    // Its one camera with a folder has no recordings to show.
    EXPECT_EQ(exitCode, 1) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("No picture shown in 1000 ms: the run ends without one")))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Gate: no frame shown"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Export of Second export, responsible Ana")))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Cameras with recordings: 1 of 2"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Player window shown with 1 cameras")))
        << output.toStdString();
    // The window is composed with the tools from above it: Screen, Snapshots, Export, Sequence
    // export and Print besides its own Time and Timeline, and the exporting control.
    EXPECT_TRUE(output.contains(QStringLiteral("Tool panels: 1 2 3 4 5 6 7 8 9, exporting control")))
        << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("First export")));
}

// The player as built carries no export information: it says so ("IDS_4") and ends with a failure,
// without a start form or a main window.
TEST(PlayerExecutable, WithoutExportInformationSaysSoAndEnds) {
    ASSERT_TRUE(QFile::exists(QString::fromLatin1(kBuiltPlayer)));
    int exitCode = -1;
    const QString output = RunProgram(QString::fromLatin1(kBuiltPlayer), exitCode);
    EXPECT_EQ(exitCode, 1) << output.toStdString();
    EXPECT_TRUE(output.contains(
        QStringLiteral("Error: Os dados de exportação não foram encontrados neste reprodutor de vídeo")))
        << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Player window shown"))) << output.toStdString();
}
