/*
 * Exercises the temporary buffer folders on a real file system: how their paths are built, how the
 * folders are created and how they are cleaned. The fixture points TEMP at a throwaway folder, so
 * the paths from GetTempBufferRoot and GetTempBufferFolder land inside it and the tests can plant
 * links, loose permissions and stray files there. EnsureTempBufferFolder has to run before a test
 * inspects or cleans a folder, since building a path is not expected to create it. The checks rely
 * on POSIX modes and symbolic links.
 */
#include "foundation/util/TempFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Points TEMP at a fresh folder for one test and puts the old value back afterwards.
class TempFoldersTest : public testing::Test {
protected:
    // The old value is read before TEMP is overwritten. qgetenv returns an empty array both for an
    // unset and for an empty variable, so hadTemp_ records which it was and TearDown can restore
    // exactly that state.
    void SetUp() override {
        oldTemp_ = qgetenv("TEMP");
        hadTemp_ = qEnvironmentVariableIsSet("TEMP");
        qputenv("TEMP", temp_.path().toUtf8());
    }
    void TearDown() override {
        if (hadTemp_)
            qputenv("TEMP", oldTemp_);
        else
            qunsetenv("TEMP");
    }
    // A failed ASSERT here leaves this helper but not the calling test, which then runs on with
    // the failure recorded. The file is closed when the local QFile goes out of scope.
    static void Touch(const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Removed with its contents when the fixture object is destroyed, which happens after TearDown
    // has put TEMP back.
    QTemporaryDir temp_;
    QByteArray oldTemp_;
    bool hadTemp_ = false;
};

} // namespace

TEST_F(TempFoldersTest, BuildsTheFolderNamesUnderTempOrBesideTheProgram) {
    const QString root = temp_.path() + "/Kestrova/Buffer/";
    // Blanks around the value must be trimmed: the expected root starts directly with the folder's
    // path.
    qputenv("TEMP", (" " + temp_.path() + " ").toUtf8());
    EXPECT_EQ(GetTempBufferRoot(), root);
    EXPECT_EQ(GetTempBufferFolder(tbkPlayer, "Server", ""), root + "Player/");
    EXPECT_EQ(GetTempBufferFolder(tbkMaps, "Server", "Cam 1"), root + "Maps/Server_Cam 1/");
    // A kind given as the plain number 7 is expected to fall back to the General folder.
    EXPECT_EQ(GetTempBufferFolder(7, "Server", "Cam"), root + "General/Server_Cam/");
    // Names from servers and cameras stay inside the root.
    EXPECT_EQ(GetTempBufferFolder(tbkPlayer, "../../etc", "x"), root + "Player/.._.._etc_x/");
}

// Without TEMP (the usual case on Linux) the cache goes to the user's runtime or temporary folder,
// never beside the program, which is the export folder; the folders are as private as under TEMP.
TEST_F(TempFoldersTest, WithoutTempTheRootIsTheUsersRuntimeOrTemporaryFolder) {
    // The fixture restores TEMP alone, so this test saves the two other variables it changes.
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
    QTemporaryDir runtime;
    qunsetenv("TEMP");
    // Each row sets both variables and names the base that must win. In the first row the runtime
    // folder beats a usable TMPDIR; in the second the slash at the end of "/var/tmp/" must not be
    // doubled; in the last a blank runtime value does not count as a folder and the base ends up
    // as /tmp/.
    const struct {
        QByteArray runtime;
        QByteArray tmp;
        QString base;
    } cases[] = {
        {runtime.path().toUtf8(), "/var/tmp", runtime.path() + "/"},
        {"", "/var/tmp/", "/var/tmp/"},
        {" ", "", "/tmp/"},
    };
    for (const auto& c : cases) {
        qputenv("XDG_RUNTIME_DIR", c.runtime);
        qputenv("TMPDIR", c.tmp);
        EXPECT_EQ(GetTempBufferRoot(), c.base + "Kestrova/Buffer/") << c.runtime.constData();
    }
    // The loop leaves the variables as its last row set them, so the runtime folder is set again
    // first; otherwise the folders would be created in the machine's shared /tmp.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    ASSERT_EQ(EnsureTempBufferFolder(tbkPlayer, "S", "C"), TTempFolderResult::tfOK);
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(runtime.path() + "/Kestrova").constData(), &info), 0);
    // The mask drops the file type bits that st_mode also holds. What remains must be 0700: read,
    // write and search for the owner, nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFileInfo(GetTempBufferFolder(tbkPlayer, "S", "C")).isDir());

    hadRuntime ? qputenv("XDG_RUNTIME_DIR", savedRuntime) : qunsetenv("XDG_RUNTIME_DIR");
    hadTmp ? qputenv("TMPDIR", savedTmp) : qunsetenv("TMPDIR");
}

TEST_F(TempFoldersTest, CreatesPrivateFoldersAndRefusesLinksAndFoldersOthersMayWrite) {
    ASSERT_EQ(EnsureTempBufferFolder(tbkPlayer, "S", "C"), TTempFolderResult::tfOK);
    // Checks both the topmost created folder and the innermost one, so a mode applied just to the
    // last folder of the chain would fail.
    for (const QString& folder : {temp_.path() + "/Kestrova", GetTempBufferFolder(tbkPlayer, "S", "C")}) {
        struct stat info {};
        ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder.toStdString();
    }

    QDir(temp_.path()).mkpath("Kestrova/Buffer/Maps");
    // The mode given at creation is cut by the process umask, while chmod sets it exactly. The
    // parents already exist as 0700 from the first call, so Maps is the one loose folder in the
    // chain.
    chmod(QFile::encodeName(temp_.path() + "/Kestrova/Buffer/Maps").constData(), 0777);
    EXPECT_EQ(EnsureTempBufferFolder(tbkMaps, "S", "C"), TTempFolderResult::tfWritableByOthers);

    QTemporaryDir elsewhere;
    // The link leads to a real folder, so a check that follows links would accept it. The expected
    // tfNotAFolder needs the link itself to be examined, and the last line proves that nothing was
    // created through it.
    ASSERT_TRUE(QFile::link(elsewhere.path(), temp_.path() + "/Kestrova/Buffer/General"));
    EXPECT_EQ(EnsureTempBufferFolder(tbkGeneral, "S", "C"), TTempFolderResult::tfNotAFolder);
    EXPECT_FALSE(QFileInfo::exists(elsewhere.path() + "/S_C"));
}

TEST_F(TempFoldersTest, CleaningDeletesFilesAndLinksButNeverWhatALinkPointsTo) {
    ASSERT_EQ(EnsureTempBufferFolder(tbkPlayer, "S", "C"), TTempFolderResult::tfOK);
    const QString folder = GetTempBufferFolder(tbkPlayer, "S", "C");
    QTemporaryDir elsewhere;
    Touch(elsewhere.path() + "/precious");
    Touch(folder + "PlaybackBuffer_1");
    Touch(folder + "PlaybackBuffer_2");
    ASSERT_TRUE(QFile::link(elsewhere.path() + "/precious", folder + "link"));
    EXPECT_TRUE(CleanTempBufferFolder(tbkPlayer, "S", "C"));
    // With a server and camera given, the folder itself goes too, unlike the kind folder further
    // down.
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(elsewhere.path() + "/precious"));
    EXPECT_TRUE(CleanTempBufferFolder(tbkPlayer, "S", "C")) << "a missing folder is clean";

    // Without Sub the kind folder is emptied and kept.
    Touch(GetTempBufferFolder(tbkPlayer, "", "") + "loose");
    EXPECT_TRUE(CleanTempBufferFolder(tbkPlayer, "", ""));
    EXPECT_TRUE(QFileInfo(GetTempBufferFolder(tbkPlayer, "", "")).isDir());
    EXPECT_FALSE(QFileInfo::exists(GetTempBufferFolder(tbkPlayer, "", "") + "loose"));

    // A folder that is a link to somewhere else is not cleaned.
    ASSERT_TRUE(QFile::link(elsewhere.path(), temp_.path() + "/Kestrova/Buffer/Maps"));
    // Cleaning must report failure here and leave the target's file in place, although the path
    // looks like an ordinary kind folder.
    EXPECT_FALSE(CleanTempBufferFolder(tbkMaps, "", ""));
    EXPECT_TRUE(QFileInfo::exists(elsewhere.path() + "/precious"));
}
