/*
 * Tests the packing of a folder into a split zip, from the argument list and the volume search up
 * to whole runs of the worker thread and of the form around it. The thread tests set their
 * callbacks before start, wait with a deadline, and then compare the callbacks, the thread's own
 * results and the files on disk. Archive contents are read back through a separate listing
 * process, so they are checked apart from what the thread reports. Each test works in its own
 * temporary directory, and those that really pack need the archiver at SystemArchiverPath.
 */
#include "player/compression/Compression.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Parent folders are created first because QFile::open does not create them, so "CAM 1/0001.rec"
// can be written into an empty directory. A failed open ends only this helper, not the test that
// called it.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A small export: two files, one in a sub-folder.
struct TExportFolder {
    // The member dir is constructed before this body runs, so Folder() already gives a real path.
    // Its destructor removes the folder, the archive and everything else put there.
    TExportFolder() {
        WriteBytes(Folder() + QStringLiteral("/Player.exe"), QByteArray(5000, 'p'));
        WriteBytes(Folder() + QStringLiteral("/CAM 1/0001.rec"), QByteArray(20000, 'r'));
    }
    QString Folder() const { return dir.filePath(QStringLiteral("Period")); }
    // The archive lies beside the folder, not inside it, so a recursive run cannot pack its own
    // output.
    QString Archive() const { return dir.filePath(QStringLiteral("Period.zip")); }
    QTemporaryDir dir;
};

// The files the archive holds, as 7za lists them.
QStringList ArchiveEntries(const QString& volume) {
    QProcess list;
    list.start(SystemArchiverPath(), {QStringLiteral("l"), QStringLiteral("-slt"), volume});
    EXPECT_TRUE(list.waitForFinished(60000));
    QStringList entries;
    bool inEntries = false; // the entries follow the archive's own header and a line of dashes
    for (const QString& line :
         QString::fromLocal8Bit(list.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // From "Path = CAM 1/0001.rec" the seven characters of the prefix are cut. A "Path = "
        // line before the dashes names the archive itself and is passed over.
        if (line.trimmed() == QLatin1String("----------"))
            inEntries = true;
        else if (inEntries && line.startsWith(QLatin1String("Path = ")))
            entries << line.mid(7).trimmed();
    }
    // Sorting lets callers compare against a fixed list whatever order the archiver stored the
    // files in.
    entries.sort();
    return entries;
}

TEST(Compression, ArgumentsAreAVectorWithTheFixedSwitches) {
    EXPECT_EQ(CompressionArguments(QStringLiteral("/exp/Period/"), QStringLiteral("/exp/Period.zip"), false),
              (QStringList{"a", "-v1g", "-r", "-tzip", "-mx=0", "-bso0", "-bsp1", "-bse2", "-bb0",
                           "/exp/Period.zip", "/exp/Period/*"}));
    // A name with blanks and quotes stays one argument; no shell sees it.
    const QStringList args =
        CompressionArguments(QStringLiteral("/e x/a\"b;rm"), QStringLiteral("/e x/o.zip"), true);
    // The fifth argument carries the compression level: 0 without compression, 9 with it.
    EXPECT_EQ(args[4], QStringLiteral("-mx=9"));
    EXPECT_EQ(args.last(), QStringLiteral("/e x/a\"b;rm/*"));
    ASSERT_FALSE(SystemArchiverPath().isEmpty());
    EXPECT_TRUE(SystemArchiverPath().startsWith(QLatin1String("/usr/")) ||
                SystemArchiverPath().startsWith(QLatin1String("/bin/")));
}

TEST(Compression, VolumesAreFoundByExactName) {
    QTemporaryDir dir;
    for (const char* name : {"Period.zip", "Period.zip.001", "Period.zip.002", "Period.zip.bak",
                             "Period.zip.001x", "Period.zipper", "period.zip.003", "Other.zip.001"})
        WriteBytes(dir.filePath(QString::fromLatin1(name)), "x");
    // Only the plain name and the name followed by a dot and digits count. "Period.zip.001x" fails
    // for the letter after the digits, and "period.zip.003" for its case.
    EXPECT_EQ(FindArchiveVolumes(dir.filePath(QStringLiteral("Period.zip"))),
              (QStringList{dir.filePath("Period.zip"), dir.filePath("Period.zip.001"),
                           dir.filePath("Period.zip.002")}));
}

// Files an earlier run may have left: every file whose name begins with the archive's name goes
// before a run; files that only resemble it, and folders, stay.
TEST(Compression, ZipsTheFolderWithTheSystemArchiver) {
    TExportFolder exp;
    // Each name misses the prefix "Period.zip" by case, by another word or by being cut short,
    // except the last, where the folder carries the prefix and its file must survive with it.
    const QStringList keep{QStringLiteral("period.zip.001"), QStringLiteral("Other.zip.001"),
                           QStringLiteral("Period.txt"), QStringLiteral("Period.zi"),
                           QStringLiteral("Period.zip.d/Period.zip.001")};
    for (const QString& name : keep)
        WriteBytes(exp.dir.filePath(name), "keep");
    // Both passes use the same directory, so the second one also meets the real volume that the
    // first one wrote.
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        for (const char* name : {"Period.zip.007", "Period.zip.001.tmp", "Period.zip.bak", "Period.zip"})
            WriteBytes(exp.dir.filePath(QString::fromLatin1(name)), "from an earlier run");
        TCompressionThread thread(exp.Folder() + QLatin1Char('/'), compress, exp.Archive());
        QStringList progress;
        int successes = 0;
        thread.OnProgress = [&](const QString& text) { progress << text; };
        thread.OnSuccess = [&] { ++successes; };
        thread.OnError = [](const QString& text) { ADD_FAILURE() << text.toStdString(); };
        thread.start();
        ASSERT_TRUE(thread.wait(QDeadlineTimer(120000)));
        EXPECT_TRUE(thread.Succeeded());
        // No event loop runs in this test, so a count of 1 straight after wait() shows that the
        // thread calls OnSuccess directly instead of queuing it.
        EXPECT_EQ(successes, 1);
        // The 25000 bytes fit into one volume of the "-v1g" size, and a split archive numbers even
        // a single volume.
        EXPECT_EQ(thread.WrittenFiles(), QStringList{exp.Archive() + QStringLiteral(".001")});
        // The sub-folder is an entry of its own, so two files give three entries.
        EXPECT_EQ(ArchiveEntries(thread.WrittenFiles().value(0)),
                  (QStringList{"CAM 1", "CAM 1/0001.rec", "Player.exe"}));
        // This search goes by the beginning of the name, unlike FindArchiveVolumes, so a surviving
        // ".bak" or ".001.tmp" would show up here.
        EXPECT_EQ(FindArchiveFiles(exp.Archive()), QStringList{exp.Archive() + QStringLiteral(".001")});
        for (const QString& name : keep)
            EXPECT_TRUE(QFile::exists(exp.dir.filePath(name))) << name.toStdString();
    }
}

// An archiver stopped while it writes a volume leaves that volume as "<archive>.001.tmp": the
// cancelled run deletes it with the finished volumes.
TEST(Compression, ACancelledRunLeavesNoFileOfTheArchive) {
    TExportFolder exp;
    WriteBytes(exp.dir.filePath(QStringLiteral("Period.txt")), "keep");
    // Stands for the archiver: writes a finished volume and the one in progress, then works on.
    const QString archiver = exp.dir.filePath(QStringLiteral("bin/7za"));
    // "${10}" is the archive path; without the braces the shell would read "$1" followed by a 0.
    // The exec replaces the shell with sleep, so stopping the process leaves no child behind.
    WriteBytes(archiver, "#!/bin/sh\nprintf x > \"${10}.001\"\nprintf x > \"${10}.002.tmp\"\n"
                         "echo 50%\nexec sleep 60\n");
    // A newly written file has no execute permission, and the thread could not start the script
    // without it.
    ASSERT_TRUE(QFile::setPermissions(archiver, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    TCompressionThread thread(exp.Folder(), true, exp.Archive(), archiver);
    bool succeeded = false;
    thread.OnSuccess = [&] { succeeded = true; };
    thread.OnError = [](const QString& text) { ADD_FAILURE() << text.toStdString(); };
    thread.start();
    const QString inProgress = exp.Archive() + QStringLiteral(".002.tmp");
    // Waits up to 60 seconds (6000 times 10 ms). The script writes the unfinished volume last, so
    // once it exists the finished one does too.
    for (int i = 0; i < 6000 && !QFile::exists(inProgress); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(QFile::exists(inProgress));
    thread.Terminate();
    ASSERT_TRUE(thread.wait(QDeadlineTimer(60000)));
    EXPECT_TRUE(FindArchiveFiles(exp.Archive()).isEmpty())
        << FindArchiveFiles(exp.Archive()).join(' ').toStdString();
    EXPECT_TRUE(thread.WrittenFiles().isEmpty());
    // A cancelled run counts neither as a success nor as an error: OnError would have failed the
    // test already.
    EXPECT_FALSE(succeeded);
    EXPECT_TRUE(QFile::exists(exp.dir.filePath(QStringLiteral("Period.txt"))));
}

TEST(Compression, FailuresAnswerNotOK) {
    TExportFolder exp;
    struct Case {
        const char* name;
        QString archiver;
        QString folder;
        QString error; // the start of the error text
    };
    // An empty archiver path is reported as an error, not replaced by the system's archiver. The
    // last case does start the archiver, on a folder that does not exist.
    const Case cases[] = {
        {"no archiver", QString(), exp.Folder(), QStringLiteral("7za.exe file not found")},
        {"archiver path not there", QStringLiteral("/nonexistent/7za"), exp.Folder(),
         QStringLiteral("7za.exe file not found")},
        {"archiver fails", SystemArchiverPath(), exp.dir.filePath(QStringLiteral("Missing")), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCompressionThread thread(c.folder, false, exp.Archive(), c.archiver);
        QString error;
        thread.OnError = [&](const QString& text) { error = text; };
        thread.OnSuccess = [] { ADD_FAILURE() << "success"; };
        thread.start();
        ASSERT_TRUE(thread.wait(QDeadlineTimer(120000)));
        EXPECT_FALSE(thread.Succeeded());
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(error, thread.ErrorText());
        // An empty expected text marks the case whose wording is left open; there the error only
        // has to be present and equal to ErrorText().
        if (!c.error.isEmpty()) {
            EXPECT_EQ(error, c.error);
        }
    }
}

// The form: a cancel answered Yes stops the archiver, deletes its volumes and answers not OK; a
// cancel answered No changes nothing; a finished run answers OK with its volumes.
TEST(Compression, FormRunsCancelsAndAnswers) {
    TExportFolder exp;
    {
        TF_Compression form;
        int asked = 0;
        form.ConfirmCancel = [&] {
            ++asked;
            return false;
        };
        // CompressDirectory returns only when the run is over, so the click is queued beforehand
        // and delivered by the event loop that runs inside the call.
        QTimer::singleShot(0, &form, [&] { form.btnCancel()->click(); });
        const TResultCompression result = form.CompressDirectory(exp.Folder(), exp.Archive(), true);
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(result.OK);
        EXPECT_EQ(result.WrittenFiles, QStringList{exp.Archive() + QStringLiteral(".001")});
    }
    {
        // A folder large enough that the archiver is still running when the cancel comes; the
        // cancel is pressed once the status shows the run has started.
        for (int i = 0; i < 8; ++i) {
            QByteArray noise(4 * 1024 * 1024, Qt::Uninitialized);
            // The multiplication makes neighbouring bytes jump (the first file begins 0, 187, 119)
            // instead of forming long runs that pack at once. Eight files of 4 MiB give 32 MiB to
            // pack at level 9.
            for (qsizetype k = 0; k < noise.size(); ++k)
                noise[k] = char((k * 2654435761u + i) >> 13);
            WriteBytes(exp.Folder() + QStringLiteral("/big/%1.rec").arg(i), noise);
        }
        TF_Compression form;
        QStringList errors;
        form.ConfirmCancel = [] { return true; };
        form.ShowError = [&](const QString& text) { errors << text; };
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &form, [&] {
            if (form.btnCancel()->isEnabled() && !form.lblStatus()->text().isEmpty()) {
                form.btnCancel()->click();
                // The button is disabled within the click itself, so a second cancel cannot be
                // pressed while the first one takes effect.
                EXPECT_FALSE(form.btnCancel()->isEnabled());
                poll.stop();
            }
        });
        poll.start(1);
        const TResultCompression result = form.CompressDirectory(exp.Folder(), exp.Archive(), true);
        EXPECT_FALSE(result.OK);
        EXPECT_TRUE(result.WrittenFiles.isEmpty());
        EXPECT_TRUE(FindArchiveFiles(exp.Archive()).isEmpty());
        EXPECT_TRUE(errors.isEmpty());
    }
    {
        // The second argument is the archiver path; left empty, it makes the run fail before
        // anything is packed, and the form must show that error exactly once.
        TF_Compression form(nullptr, QString());
        QStringList errors;
        form.ShowError = [&](const QString& text) { errors << text; };
        const TResultCompression result = form.CompressDirectory(exp.Folder(), exp.Archive(), false);
        EXPECT_FALSE(result.OK);
        EXPECT_EQ(errors, QStringList{"7za.exe file not found"});
    }
}

} // namespace
