// The cause of a failed write, found on real folders: each case makes the refusal the file system
// gives, and the check must name it, with its folder, and leave nothing behind.
#include "playback/export/WriteFailure.h"

#include "playback/export/WriteFailureTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Lists the tree below Folder as relative paths, so two calls can be compared to show that nothing
// was added or removed. Hidden entries count because the check file's name starts with a dot.
// Links are listed but not followed, which keeps the walk inside the tree and free of loops.
QStringList Everything(const QString& Folder) {
    QStringList found;
    for (const QFileInfo& entry :
         QDir(Folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        found.append(entry.fileName());
        if (entry.isDir() && !entry.isSymLink())
            for (const QString& inner : Everything(entry.filePath()))
                found.append(entry.fileName() + u'/' + inner);
    }
    return found;
}

} // namespace

// Runs the cases over one prepared tree and compares the tree with its first listing after each of
// them.
TEST(WriteFailure, NamesTheCauseAndItsFolderAndLeavesNothingBehind) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // Without this, a process switched to another user could not pass through the temporary
    // folder: stat of the root would be refused, and the cases would end before the mkdir or check
    // file they are meant to reach.
    ASSERT_TRUE(OpenToOthers(work.path()));
    const QString root = work.filePath(QStringLiteral("chosen"));
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(OpenToOthers(root));
    const QString readOnly = MakeReadOnlyFolder(root, QStringLiteral("read-only"));
    const TReadOnlyFileSystem disc(root, QStringLiteral("disc"));
    QFile blocker(QDir(root).filePath(QStringLiteral("Media 1")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Expected.Folder is the folder to blame, which may lie above Folder: for
    // read-only/period/Media 1/Cam1 the first mkdir, of period, is refused, so read-only is named.
    struct TCase {
        const char* Name;
        QString Root;
        QString Folder;
        TWriteFailure Expected;
        // Run as a user other than root, whom a folder's mode does not stop.
        bool Unprivileged = false;
    };
    const TCase cases[] = {
        {"nothing wrong",
         root,
         root + QStringLiteral("/period/Media 2/Cam1"),
         {wfUnknown, root + "/period/Media 2/Cam1"}},
        {"the chosen folder has gone",
         root + QStringLiteral("/gone"),
         root + QStringLiteral("/gone/period"),
         {wfPathMissing, root + QStringLiteral("/gone")}},
        {"a file where a folder goes",
         root,
         root + QStringLiteral("/Media 1/Cam1"),
         {wfPathMissing, root + QStringLiteral("/Media 1")}},
        {"a folder it may not write into",
         readOnly,
         readOnly + QStringLiteral("/period/Media 1/Cam1"),
         {wfNoPermission, readOnly},
         true},
        {"a file written straight into it", readOnly, readOnly, {wfNoPermission, readOnly}, true},
        {"a read-only file system",
         disc.Path(),
         disc.Path() + QStringLiteral("/period/Media 1/Cam1"),
         {wfReadOnly, disc.Path()},
         true},
        {"a file written straight onto a read-only file system",
         disc.Path(),
         disc.Path(),
         {wfReadOnly, disc.Path()},
         true},
    };
    // Taken once the blocker, the read-only folder and the disc are in place, so they belong to
    // the expected state.
    const QStringList before = Everything(work.path());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TWriteFailure found;
        // The switch covers the diagnosis alone. Its end restores the user before the tree is
        // listed, and the other cases need the test's own user, as the first one makes folders in
        // a root that only its owner may write into.
        if (c.Unprivileged) {
            const TWithoutRootPrivileges unprivileged;
            found = DiagnoseWriteFailure(c.Root, c.Folder);
        } else {
            found = DiagnoseWriteFailure(c.Root, c.Folder);
        }
        EXPECT_EQ(found.Cause, c.Expected.Cause);
        EXPECT_EQ(found.Folder, c.Expected.Folder);
        EXPECT_EQ(Everything(work.path()), before);
    }
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(WriteFailure, SaysTheCauseInTheProgramsLanguage) {
    // The accented letters also show that the path comes through the text substitution unchanged.
    const QString folder = QStringLiteral("/media/usb/Exportações");
    EXPECT_EQ(WriteFailureText({wfNoPermission, folder}),
              QStringLiteral("sem permissão para gravar na pasta \"/media/usb/Exportações\""));
    EXPECT_EQ(WriteFailureText({wfDiskFull, folder}),
              QStringLiteral("não há espaço livre no disco da pasta \"/media/usb/Exportações\""));
    EXPECT_EQ(WriteFailureText({wfPathMissing, folder}),
              QStringLiteral("a pasta \"/media/usb/Exportações\" não existe"));
    EXPECT_EQ(WriteFailureText({wfUnknown, folder}),
              QStringLiteral("o sistema não aceitou a gravação na pasta \"/media/usb/Exportações\""));
    EXPECT_EQ(
        WriteFailureText({wfReadOnly, folder}),
        QStringLiteral("a pasta \"/media/usb/Exportações\" está em um sistema de arquivos somente leitura"));
    // A full disk and a quota reached are the same to the person; a read-only medium is named as
    // such, not as a permission the person could change.
    EXPECT_EQ(WriteFailureCauseOfError(ENOSPC), wfDiskFull);
    EXPECT_EQ(WriteFailureCauseOfError(EDQUOT), wfDiskFull);
    EXPECT_EQ(WriteFailureCauseOfError(EACCES), wfNoPermission);
    EXPECT_EQ(WriteFailureCauseOfError(EROFS), wfReadOnly);
    // EIO has no case of its own in the mapping and stands for the errors that fall to its
    // default.
    EXPECT_EQ(WriteFailureCauseOfError(EIO), wfUnknown);
}
