/*
 * Runs the private folder functions against real folders under a QTemporaryDir, which removes them
 * afterwards. The tests cover creation and narrowing, the refusals, and cleaning around symbolic
 * links. Each builds its state step by step, so later expectations depend on the calls before
 * them.
 */
#include "foundation/fs/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat reports on a link itself instead of its target. A failure gives 0, which cannot pass for
// the expected 0700.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A failed ASSERT leaves only this helper; the calling test goes on.
void TouchFile(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
}

TEST(PrivateFolder, IsCreatedForTheUserAloneAndNarrowedWhenOthersMayRead) {
    QTemporaryDir root;
    // Neither "a" nor "b" exists yet, so the parents have to be made as well.
    const QString folder = root.path() + "/a/b/Kestrova";
    EXPECT_EQ(EnsurePrivateFolder(folder), TPrivateFolderResult::pfOK);
    EXPECT_EQ(ModeOf(folder), 0700u);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    // The trailing slash must lead to the same folder, and the 0755 set above must be taken back
    // to 0700.
    EXPECT_EQ(EnsurePrivateFolder(folder + "/"), TPrivateFolderResult::pfOK);
    EXPECT_EQ(ModeOf(folder), 0700u);
}

TEST(PrivateFolder, RefusesWhatAnotherUserCouldHavePrepared) {
    QTemporaryDir root;
    const QString shared = root.path() + "/shared";
    ASSERT_TRUE(QDir().mkdir(shared));
    // The mode is set separately because the umask may take write bits from a newly made folder.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    EXPECT_EQ(EnsurePrivateFolder(shared), TPrivateFolderResult::pfWritableByOthers);
    EXPECT_FALSE(CleanPrivateFolder(shared, TPrivateFolderCleaning::pcContentsOnly));

    const QString target = root.path() + "/target";
    ASSERT_TRUE(QDir().mkdir(target));
    ASSERT_TRUE(QFile::link(target, root.path() + "/link"));
    // The link's target is an ordinary folder of this user, so the refusal can come only from the
    // link.
    EXPECT_EQ(EnsurePrivateFolder(root.path() + "/link"), TPrivateFolderResult::pfNotAFolder);
    TouchFile(root.path() + "/file");
    EXPECT_EQ(EnsurePrivateFolder(root.path() + "/file"), TPrivateFolderResult::pfNotAFolder);
    EXPECT_EQ(EnsurePrivateFolder(""), TPrivateFolderResult::pfFailed);

    if (::geteuid() == 0) {
        // Only root can hand a folder to another user; as anyone else this case cannot be set up.
        const QString foreign = root.path() + "/foreign";
        ASSERT_EQ(EnsurePrivateFolder(foreign), TPrivateFolderResult::pfOK);
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        EXPECT_EQ(EnsurePrivateFolder(foreign), TPrivateFolderResult::pfWrongOwner);
        EXPECT_FALSE(CleanPrivateFolder(foreign, TPrivateFolderCleaning::pcContentsAndFolder));
        // The refused cleaning was asked to remove the folder too, so its survival shows that the
        // check comes first.
        EXPECT_TRUE(QFileInfo::exists(foreign));
    }
}

TEST(PrivateFolder, CleaningDeletesLinksButNeverWhatTheyPointTo) {
    QTemporaryDir root;
    const QString outside = root.path() + "/outside";
    ASSERT_TRUE(QDir().mkdir(outside));
    TouchFile(outside + "/precious.dat");

    const QString folder = root.path() + "/temp";
    ASSERT_EQ(EnsurePrivateFolder(folder), TPrivateFolderResult::pfOK);
    ASSERT_TRUE(QDir().mkpath(folder + "/sub/deeper"));
    TouchFile(folder + "/one.tmp");
    TouchFile(folder + "/sub/deeper/two.tmp");
    // The three links cover a folder, a file and a missing target. Following the first would
    // delete precious.dat; the last must still be found and removed though its target does not
    // exist.
    ASSERT_TRUE(QFile::link(outside, folder + "/sub/dirlink"));
    ASSERT_TRUE(QFile::link(outside + "/precious.dat", folder + "/filelink"));
    ASSERT_TRUE(QFile::link(root.path() + "/nowhere", folder + "/dangling"));

    EXPECT_TRUE(CleanPrivateFolder(folder, TPrivateFolderCleaning::pcContentsOnly));
    // Hidden and System are included so that dot files and broken links left behind would show.
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    EXPECT_TRUE(QFileInfo::exists(outside + "/precious.dat"));
    EXPECT_TRUE(CleanPrivateFolder(folder, TPrivateFolderCleaning::pcContentsAndFolder));
    EXPECT_FALSE(QFileInfo::exists(folder));
    // The folder is gone by now, and a missing folder is reported as a failure, not as already
    // clean.
    EXPECT_FALSE(CleanPrivateFolder(folder, TPrivateFolderCleaning::pcContentsOnly));

    // A link in place of the folder itself is refused, not followed.
    ASSERT_TRUE(QFile::link(outside, folder));
    EXPECT_FALSE(CleanPrivateFolder(folder, TPrivateFolderCleaning::pcContentsOnly));
    EXPECT_TRUE(QFileInfo::exists(outside + "/precious.dat"));
}

} // namespace
