/*
 * Checks the direct file functions, and the DFS... forms called with a null manager, against real
 * files in temporary folders. The Listings fixture builds a small tree with hidden folders and a
 * link back to its root, and its tests compare sorted relative paths, since the order of entries
 * is up to the file system. The other tests cover creation, copying and deletion, the choice of
 * the temporary folder from the environment, and masks, which are finally compared with regular
 * expressions built independently in the test.
 */
#include "foundation/fs/FileSystem.h"

#include "foundation/fs/DFSFileHandle.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <sys/stat.h>
#include <utime.h>

namespace {

// ASSERT_TRUE leaves only this helper, not the calling test, which goes on after a failed open.
// WriteOnly empties an existing file, and the data is flushed when f is destroyed, so it is on
// hand once Touch returns.
void Touch(const QString& path, const QByteArray& data = "x") {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// root/
//   a.dar  b.DIX  noext  .hidden.dix
//   Indices/x.dix
//   sub.dix/y.dix  sub.dix/deeper/z.dix
//   .hid/h.dix
//   Dados/d1/deep.dar
//   loop -> root (a link that leads back up the tree)
class Listings : public ::testing::Test {
protected:
    void SetUp() override {
        // The trailing "/" is part of the root's length, so mid(root_.size()) turns a full path
        // into one without a leading delimiter.
        root_ = dir_.path() + "/";
        // mkpath creates missing parents, so "sub.dix/deeper" also makes sub.dix.
        for (const char* d : {"Indices", "sub.dix/deeper", ".hid", "Dados/d1"})
            ASSERT_TRUE(QDir().mkpath(root_ + d));
        for (const char* f : {"a.dar", "b.DIX", "noext", ".hidden.dix", "Indices/x.dix", "sub.dix/y.dix",
                              "sub.dix/deeper/z.dix", ".hid/h.dix", "Dados/d1/deep.dar"})
            Touch(root_ + f);
        // The link resolves to a folder with a visible name, so only the record of visited folders
        // keeps a listing from going round through it.
        ASSERT_TRUE(QFile::link(dir_.path(), root_ + "loop"));
    }

    // The blanks around the path check that FindFilesDirect trims its directory. Sorting makes the
    // result comparable with a fixed list.
    QStringList Files(const QString& mask, int depth) const {
        TDFSFileList list;
        FindFilesDirect(" " + dir_.path() + " ", mask, list, depth);
        QStringList names;
        for (int i = 0; i < list.GetCount(); ++i)
            names << (list.GetItem(i)->Path + list.GetItem(i)->Info.Name).mid(root_.size());
        names.sort();
        return names;
    }

    // Removes the tree when the fixture is destroyed; each test gets a fixture, and so a tree, of
    // its own.
    QTemporaryDir dir_;
    QString root_;
};

TEST_F(Listings, MasksAndDepthsChooseFilesAndTheFoldersEntered) {
    struct Case {
        const char* mask;
        int depth;
        QStringList expected;
    };
    // The expected names are in QString's order by character code: "." before capitals, capitals
    // before small letters. At depth 1 Dados is entered but holds no file itself, and deep.dar
    // lies one level further down. Files in .hid are missing even at depth -1 because hidden
    // folders are not entered, while .hidden.dix, a hidden file, is listed.
    const Case cases[] = {
        {"*.*", 0, {".hidden.dix", "a.dar", "b.DIX", "noext"}},
        {"*", 0, {".hidden.dix", "a.dar", "b.DIX", "noext"}},
        {"*.*", 1, {".hidden.dix", "Indices/x.dix", "a.dar", "b.DIX", "noext", "sub.dix/y.dix"}},
        {"*.*",
         -1,
         {".hidden.dix", "Dados/d1/deep.dar", "Indices/x.dix", "a.dar", "b.DIX", "noext",
          "sub.dix/deeper/z.dix", "sub.dix/y.dix"}},
        // Only folders whose names match the mask are entered, and the mask ignores case.
        {"*.dix", -1, {".hidden.dix", "b.DIX", "sub.dix/y.dix"}},
        {"?.dar", 0, {"a.dar"}},
        {"*.", 0, {"noext"}},
        {"*.mp4", -1, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Files(c.mask, c.depth), c.expected) << c.mask << " depth " << c.depth;
    // A directory of blanks is empty once trimmed, so nothing is listed, not even the current
    // folder.
    TDFSFileList list;
    FindFilesDirect("  ", "*.*", list, -1);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(Listings, AFolderOfManyFilesIsListedWhole) {
    // More names than one read of a folder's entries returns.
    QStringList expected;
    // Each name has 27 characters and takes a record of about 48 bytes, so 1200 of them need some
    // 57,600 bytes, several times the 16,384-byte block that ReadFolder fills at once.
    for (int i = 0; i < 1200; ++i) {
        const QString name = QStringLiteral("Indices/20200914_%1_recording.dix").arg(i, 4, 10, QChar(u'0'));
        Touch(root_ + name);
        expected << name;
    }
    // The fixture's own file lies in the same folder and matches the mask, so it belongs to the
    // expected names.
    expected << "Indices/x.dix";
    expected.sort();
    TDFSFileList list;
    FindFilesDirect(root_ + "Indices", "*.dix", list, 0);
    QStringList names;
    for (int i = 0; i < list.GetCount(); ++i)
        names << (list.GetItem(i)->Path + list.GetItem(i)->Info.Name).mid(root_.size());
    names.sort();
    EXPECT_EQ(names, expected);
}

TEST_F(Listings, RecordsCarryAttributesSizeAndATwoSecondDate) {
    Touch(root_ + "sized.dat", QByteArray(1234, 'z'));
    // 2024-03-05 10:20:31 local time (the tests run in a fixed time zone).
    const QDateTime when(QDate(2024, 3, 5), QTime(10, 20, 31));
    // utime sets both times to whole seconds; the odd second, 31, is what makes the rounding
    // visible.
    struct utimbuf times {};
    times.actime = times.modtime = static_cast<time_t>(when.toSecsSinceEpoch());
    ASSERT_EQ(::utime(QFile::encodeName(root_ + "sized.dat").constData(), &times), 0);
    // Mode 0444 takes away the owner's write bit, which should appear as faReadOnly. Changing the
    // mode leaves the time of the last write as set above.
    ASSERT_EQ(::chmod(QFile::encodeName(root_ + "sized.dat").constData(), 0444), 0);

    TDFSFileList list;
    FindFilesDirect(root_, "sized.dat", list, 0);
    ASSERT_EQ(list.GetCount(), 1);
    const TFindRecord& r = list.GetItem(0)->Info;
    EXPECT_EQ(list.GetItem(0)->Path, root_);
    EXPECT_EQ(r.Size, 1234);
    EXPECT_EQ(r.Attr, faArchive | faReadOnly);
    // Days since 30 December 1899 plus the fraction of the day: 10:20:30 is 37,230 of 86,400
    // seconds. The 31 set on the file has been cut to 30.
    const double expected =
        QDate(1899, 12, 30).daysTo(QDate(2024, 3, 5)) + (10 * 3600 + 20 * 60 + 30) / 86400.0;
    EXPECT_DOUBLE_EQ(r.Date, expected);

    // Listings add to the list they are given, so it is cleared before being used again.
    list.Clear();
    FindFilesDirect(root_, ".hidden.dix", list, 0);
    ASSERT_EQ(list.GetCount(), 1);
    // Only the hidden bit is tested here; the record carries faArchive as well.
    EXPECT_EQ(list.GetItem(0)->Info.Attr & faHidden, faHidden);
    // With one entry, 0 is the only valid index: -1 and 1 lie just outside at either end, and
    // deleting index 5 must change nothing.
    EXPECT_EQ(list.GetItem(-1), nullptr);
    EXPECT_EQ(list.GetItem(1), nullptr);
    list.Delete(5);
    EXPECT_EQ(list.GetCount(), 1);
    list.Delete(0);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(Listings, DirectoryListingsGoLevelByLevelAndNeverLoop) {
    struct Case {
        int depth;
        QStringList expected;
    };
    // Unlike the file listing, this one includes the hidden .hid. "loop" appears as a name but
    // adds no children, because the root it points to has been visited. Depth -1 gives the same as
    // 1, as the tree has no folders below the second level.
    const Case cases[] = {
        {0, {".hid", "Dados", "Indices", "loop", "sub.dix"}},
        {1, {".hid", "Dados", "Dados/d1", "Indices", "loop", "sub.dix", "sub.dix/deeper"}},
        {-1, {".hid", "Dados", "Dados/d1", "Indices", "loop", "sub.dix", "sub.dix/deeper"}},
    };
    for (const Case& c : cases) {
        TDFSDirList list;
        FindDirectoriesDirect(dir_.path(), list, c.depth);
        QStringList names;
        // Stays -1 when no child is listed, as at depth 0, and the check of the order is then
        // skipped.
        int firstChild = -1;
        for (int i = 0; i < list.GetCount(); ++i) {
            const QString full = list.GetItem(i)->Path + list.GetItem(i)->Name;
            names << full.mid(root_.size());
            if (firstChild < 0 && list.GetItem(i)->Path != root_)
                firstChild = i;
        }
        // Every folder of the first level comes before any of their children.
        if (firstChild >= 0) {
            // The first level has five folders at indexes 0 to 4, so 5 is the earliest place a
            // child may take. This is checked before the names are sorted, which would lose the
            // order.
            EXPECT_EQ(firstChild, 5);
        }
        names.sort();
        EXPECT_EQ(names, c.expected) << c.depth;
    }
}

TEST(FileSystem, ExistenceCreationCopyAndDeletion) {
    QTemporaryDir dir;
    const QString base = dir.path() + "/";
    EXPECT_FALSE(FileExistsDirect(dir.path()));
    EXPECT_FALSE(DFSFileExists(nullptr, dir.path()));
    EXPECT_TRUE(DirectoryExistsDirect(dir.path()));
    EXPECT_TRUE(ForceDirectoriesDirect(base + "a/b/c"));
    EXPECT_FALSE(ForceDirectoriesDirect(""));
    EXPECT_TRUE(DirectoryExistsDirect(base + "a/b/c"));
    // The folder still holds c, and only an empty folder can be removed.
    EXPECT_FALSE(RemoveDirectoryDirect(base + "a/b"));

    Touch(base + "f.dat", "12345");
    // Creating over an existing file succeeds and empties it: the five bytes are gone and the size
    // read below is 0. Starting size at -1 shows that the call really stored a value.
    EXPECT_TRUE(DFSCreateFile(nullptr, base + "f.dat"));
    std::int64_t size = -1;
    EXPECT_TRUE(DFSGetFileSize(nullptr, base + "f.dat", size));
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(GetFileSizeDirect(base + "missing", size));

    Touch(base + "Player.exe", "ELF");
    ASSERT_EQ(::chmod(QFile::encodeName(base + "Player.exe").constData(), 0755), 0);
    // The old contents are longer than the new, so leftover bytes would show if the target were
    // written over instead of replaced.
    Touch(base + "copy.exe", "old and longer");
    EXPECT_TRUE(CopyFileDirect(base + "Player.exe", base + "copy.exe"));
    QFile copy(base + "copy.exe");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "ELF");
    // The execute bits of mode 0755 must come along with the contents.
    EXPECT_TRUE(QFileInfo(base + "copy.exe").isExecutable());
    EXPECT_FALSE(CopyFileDirect(base + "missing", base + "other"));
    EXPECT_FALSE(QFile::exists(base + "other"));
    // A copy that is told to stop leaves the target as it was and nothing under the copying name.
    Touch(base + "Player.exe", "newer");
    // keepGoing is asked before the first block is read, so this copy stops with nothing written
    // to the temporary file.
    EXPECT_FALSE(CopyFileDirect(base + "Player.exe", base + "copy.exe", [] { return false; }));
    // A second QFile opens the name afresh. `copy` still holds the file it opened earlier and
    // would show "ELF" even if the name now led to another file.
    QFile kept(base + "copy.exe");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "ELF");
    EXPECT_FALSE(QFile::exists(base + "copy.exe" + kCopyingSuffix));
    EXPECT_TRUE(CopyFileDirect(base + "Player.exe", base + "copy.exe", [] { return true; }));
    // The length of "newer", so a copy that is allowed to go on does replace the target.
    EXPECT_EQ(QFile(base + "copy.exe").size(), 5);
    // A named pipe that nobody writes to has no size and is no file to copy: both answer at once
    // instead of waiting for a writer, and the copy leaves nothing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(base + "pipe.dll").constData(), 0644), 0);
    // Existence means anything but a folder, so the pipe passes here while the two calls below,
    // which need a regular file, refuse it.
    EXPECT_TRUE(FileExistsDirect(base + "pipe.dll"));
    EXPECT_FALSE(GetFileSizeDirect(base + "pipe.dll", size));
    EXPECT_FALSE(CopyFileDirect(base + "pipe.dll", base + "copy.dll"));
    EXPECT_FALSE(QFileInfo::exists(base + "copy.dll"));
    EXPECT_FALSE(QFileInfo::exists(base + "copy.dll" + kCopyingSuffix));

    EXPECT_TRUE(DFSDeleteFile(nullptr, base + "copy.exe"));
    // The file has just been deleted, so a second deletion reports false; the next line shows that
    // a folder is refused as well.
    EXPECT_FALSE(DeleteFileDirect(base + "copy.exe"));
    EXPECT_FALSE(DeleteFileDirect(base + "a"));
    EXPECT_TRUE(RemoveDirectoryDirect(base + "a/b/c"));
    EXPECT_EQ(DFSOpenFile(nullptr, base + "missing", fmOpenRead), nullptr);
    EXPECT_NE(DFSOpenFile(nullptr, base + "f.dat", fmOpenRead), nullptr);
}

TEST(FileSystem, ATemporaryFolderFollowsTempThenTheUsersRuntimeAndTemporaryFolders) {
    const char* const variables[] = {"TEMP", "XDG_RUNTIME_DIR", "TMPDIR"};
    std::vector<std::optional<QByteArray>> saved;
    // Keeps an unset variable apart from one set to an empty value, so that each can be put back
    // as it was.
    for (const char* variable : variables)
        saved.push_back(qEnvironmentVariableIsSet(variable) ? std::optional(qgetenv(variable))
                                                            : std::nullopt);
    struct Case {
        const char* temp;
        const char* runtime;
        const char* tmp;
        QString expected;
    };
    // The first case shows TEMP winning over the runtime folder and its "/" not being doubled. In
    // the fourth TEMP holds only blanks and counts as unset, so TMPDIR, the last of the three,
    // decides. With all three empty the answer falls back to /tmp/.
    const Case cases[] = {
        {"/var/tmp/", "/run/user/1000", "", "/var/tmp/Kestrova/"},
        {" /var/tmp ", "", "", "/var/tmp/Kestrova/"},
        {"", "/run/user/1000", "/var/tmp", "/run/user/1000/Kestrova/"},
        {"   ", "", "/var/tmp/", "/var/tmp/Kestrova/"},
        {"", "", "", "/tmp/Kestrova/"},
    };
    for (const Case& c : cases) {
        qputenv("TEMP", c.temp);
        qputenv("XDG_RUNTIME_DIR", c.runtime);
        qputenv("TMPDIR", c.tmp);
        EXPECT_EQ(GetTempDirectory(), c.expected) << c.temp << "|" << c.runtime << "|" << c.tmp;
    }
    // The environment belongs to the whole process, so later tests would see the changed values.
    // The loop above uses EXPECT, which does not leave the test, so a failed case still reaches
    // this step.
    for (std::size_t i = 0; i < saved.size(); ++i)
        saved[i] ? qputenv(variables[i], *saved[i]) : qunsetenv(variables[i]);
}

TEST(FileSystem, MasksMatchAsOnWindows) {
    // Each row holds a name, a mask and the answer. Brackets and "+" stand for themselves, "?"
    // takes exactly one character, so "ab.dar" fails "?.dar", and "*" accepts even an empty name.
    const struct {
        const char* name;
        const char* mask;
        bool matches;
    } cases[] = {
        {"Video.DAR", "*.dar", true},
        {"video.dar", "*.DAR", true},
        {"noext", "*.*", true},
        {"a.b.c", "*.c", true},
        {"a.dar.bak", "*.dar", false},
        {"ab.dar", "?.dar", false},
        {"a.dar", "?.dar", true},
        {"noext", "*.", true},
        {"x.y", "*.", false},
        {"[1].dat", "[1].dat", true},
        {"a+b.dat", "a+b.*", true},
        {"Indices", "*.dix", false},
        {"", "*", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.matches) << c.name << " " << c.mask;
}

// Every mask against every name answers as a case-blind regular expression of the mask does ("*"
// any run, "?" one character): the direct comparison of ASCII names, backtracking over several
// stars, and the names and masks outside ASCII that go through the expression.
TEST(FileSystem, MasksAnswerAsTheirRegularExpression) {
    // Several stars, as in "*a*a*" against "baaab", force the comparison to go back and let a star
    // take more. "a.b." asks for "a.b" without a dot, which no name can satisfy.
    const QString masks[] = {"",      "*",         "*.*", "*.dix",  "*.",  "?",     "??",
                             "a*b*c", "*a*a*",     "*?*", "?*?",    "**x", "A?C.*", "[1]*",
                             "a.b.",  "20*_2?.d*", "*ß*", "É*.DAR", "*k",  ".",     "x*.*y"};
    const QString names[] = {"",
                             "a",
                             "ab",
                             "abc",
                             "aXbYc",
                             "aXbYcZ",
                             "aaa",
                             "baaab",
                             "x",
                             "xx",
                             "axx",
                             "abc.dar",
                             "AbC.DiX",
                             "[1].dat",
                             "a.b",
                             "20200914_28.dix",
                             "20200914_2.dar",
                             "noext",
                             "Straße.d",
                             "éclair.dar",
                             "K",
                             "\u212a",
                             ".",
                             "x.y",
                             "xa.by",
                             "x.y.z"};
    for (const QString& mask : masks) {
        // The same condition as in the constructor of TFileNameMask: a lone "." keeps its dot and
        // is compared literally.
        const bool withoutExtension = mask.size() > 1 && mask.endsWith(u'.');
        const QString pattern = withoutExtension ? mask.chopped(1) : mask;
        QString expression;
        for (const QChar c : pattern)
            expression += c == u'*'   ? QStringLiteral(".*")
                          : c == u'?' ? QStringLiteral(".")
                                      : QRegularExpression::escape(QString(c));
        const QRegularExpression reference(QRegularExpression::anchoredPattern(expression),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
        // One mask object serves all the names, as in a listing, so direct comparisons and uses of
        // the stored expression alternate on the same object.
        const TFileNameMask fileMask(mask);
        for (const QString& name : names) {
            // The two masks that match everything are named apart, since the reference expression
            // for "*.*" would demand a dot and reject "noext".
            const bool expected =
                mask == u"*" || mask == u"*.*" ||
                ((!withoutExtension || !name.contains(u'.')) && reference.match(name).hasMatch());
            EXPECT_EQ(fileMask.Matches(name), expected) << mask.toStdString() << " " << name.toStdString();
        }
    }
}

} // namespace
