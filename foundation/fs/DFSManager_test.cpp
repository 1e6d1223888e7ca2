/*
 * Checks the manager against a real temporary folder by comparing the model's answers, the files
 * on disk and the bytes of the listing cache file. Expected cache files are put together by
 * Header, Entry and WithDigest, which do not use the encoder, so an encoding mistake cannot hide
 * in both sides. A manager saves its cache files while it is destroyed, so tests that look at a
 * saved file close the manager's block first. The last test builds the model's classes directly,
 * without a manager.
 */
#include "foundation/fs/DFSManager.h"

#include "foundation/fs/DFSFile.h"
#include "foundation/fs/DFSFileHandle.h"
#include "foundation/fs/DFSFilesCache.h"
#include "foundation/threads/WorkerThreadsScheduler.h"
#include "platform/base/DateTime.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

#include <sys/resource.h>
#include <utime.h>

namespace {

// Listings leave this name out: the refused-cache test expects real.dix alone while this file
// still lies in the folder.
const QString kCache = QStringLiteral("FilesCache.dfc");
// 2020-09-13 12:26:40 UTC: 09:26:40 in the tests' time zone (America/Sao_Paulo, no daylight saving
// that year).
constexpr time_t kWhen = 1600000000;

// A file that cannot be opened reads as an empty array, just like a file of no bytes.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERT macros need a void function and leave only that function, so a calling test runs on
// after a failure here.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The time is set after WriteAll has closed the file, because writing would move the modification
// time to the present again. A fixed time makes the saved date predictable.
void WriteFileAt(const QString& path, const QByteArray& bytes, time_t when = kWhen) {
    WriteAll(path, bytes);
    const utimbuf times{when, when};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

QByteArray Md5(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

// One 85-byte entry, written out field by field here rather than by the code under test.
QByteArray Entry(const QByteArray& name, qint32 attr, qint64 size, double date, int lengthByte = -1) {
    // The fields add up to 85 bytes: 1 for the length, 64 for the name, 4 for the attributes, 8
    // for the size and 8 for the date.
    QByteArray entry;
    entry.append(char(lengthByte < 0 ? name.size() : lengthByte));
    entry.append(name.left(64));
    // Zeros fill the name field, so "a.dix" takes 5 bytes and 59 zeros. A longer name is cut at
    // 64, which keeps the later fields at their offsets.
    entry.append(64 - std::min<qsizetype>(name.size(), 64), '\0');
    // The buffer is shared by all three numbers; the attributes fill only its first 4 bytes, hence
    // the shorter append.
    char raw[8];
    qToLittleEndian(attr, raw);
    entry.append(raw, 4);
    qToLittleEndian(size, raw);
    entry.append(raw, 8);
    quint64 bits = 0;
    // The bits of the double are copied, not converted, so that their byte order can be fixed like
    // that of an integer.
    std::memcpy(&bits, &date, 8);
    qToLittleEndian(bits, raw);
    entry.append(raw, 8);
    return entry;
}

// Five bytes: the version, then a signed little-endian count, which lets a test write a negative
// one.
QByteArray Header(qint32 count, char version = 1) {
    QByteArray header(1, version);
    char raw[4];
    qToLittleEndian(count, raw);
    header.append(raw, 4);
    return header;
}

// The digest covers everything before it and adds 16 bytes, so a header alone makes a file of 5 +
// 16 = 21.
QByteArray WithDigest(const QByteArray& body) {
    return body + Md5(body);
}

// No delimiter is put between the two parts, because an entry's Path already ends with one.
QStringList Names(const TDFSFileList& list) {
    QStringList names;
    for (int i = 0; i < list.GetCount(); ++i)
        names << list.GetItem(i)->Path + list.GetItem(i)->Info.Name;
    return names;
}

// Each test gets its own fixture object and so its own empty folder. The folder is removed with
// dir_, after the managers local to the test body have saved and gone.
class DFSManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path();
    }

    QString Path(const QString& name) const { return folder_ + QLatin1Char('/') + name; }

    // Depth 0 keeps the listing to the folder itself. The names come back in the model's order,
    // which some tests compare.
    QStringList ListedNames(TDFSManager& manager, const QString& folder) const {
        TDFSFileList list;
        manager.FindFiles(folder, QStringLiteral("*.*"), 0, list);
        QStringList names;
        for (int i = 0; i < list.GetCount(); ++i)
            names << list.GetItem(i)->Info.Name;
        return names;
    }

    // Uses up a good cache file if the folder has one, and writes a new one when the local manager
    // is destroyed on return.
    QStringList SyncedNames(const QString& folder) const {
        TDFSManager manager(TDFSFilesCacheUse::fcUsed);
        manager.SyncDirectory(folder, TDFSSubdirectorySync::ssNone);
        return ListedNames(manager, folder);
    }

    // The folder's total size as the model holds it.
    static std::int64_t Total(TDFSManager& manager, const QString& folder) {
        // Something must have been synchronised before, since the root is used without a test; a
        // folder missing from the model gives -1. FindRootForPath takes the lock a second time
        // inside WithLock, which works because the mutex is recursive.
        return manager.WithLock([&] {
            const TDFSDirectory* directory = manager.FindRootForPath(folder)->FindDirectoryAt(folder);
            return directory ? directory->TotalSize() : -1;
        });
    }

    QTemporaryDir dir_;
    QString folder_;
};

TEST_F(DFSManagerTest, AFolderWithoutFilesSavesTheTwentyOneByteFile) {
    {
        TDFSManager manager(TDFSFilesCacheUse::fcUsed);
        manager.SyncDirectory(folder_, TDFSSubdirectorySync::ssNone);
    }
    // The length is passed because the literal holds zero bytes; without it the array would end
    // after the first byte.
    const QByteArray header("\x01\x00\x00\x00\x00", 5);
    EXPECT_EQ(ReadAll(Path(kCache)), header + Md5(header));
}

// The names are chosen so that the order matters: ignoring case, a.dix comes before B.dar, while
// plain byte order would put the capital B first.
TEST_F(DFSManagerTest, TwoFilesSaveByteForByteInNameOrderAndLoadBack) {
    WriteFileAt(Path("B.dar"), "12345");
    WriteFileAt(Path("a.dix"), "123");
    {
        TDFSManager manager(TDFSFilesCacheUse::fcUsed);
        manager.SyncDirectory(folder_, TDFSSubdirectorySync::ssNone);
    }
    const double date = EncodeDate(2020, 9, 13) + EncodeTime(9, 26, 40, 0);
    const QByteArray expected =
        WithDigest(Header(2) + Entry("a.dix", 0x20, 3, date) + Entry("B.dar", 0x20, 5, date));
    const QByteArray written = ReadAll(Path(kCache));
    // 5 bytes of header, 2 * 85 of entries and 16 of digest make 191.
    EXPECT_EQ(written.size(), 191);
    EXPECT_EQ(written, expected);
    // The stored fixture ties the format to fixed bytes, so a change made alike in the encoder and
    // in the helpers above still fails.
    EXPECT_EQ(written, ReadAll(QStringLiteral(KESTROVA_FIXTURES_DIR "/fs/FilesCache.dfc")));

    std::vector<TFindRecord> entries;
    ASSERT_TRUE(TDFSFilesCache::Decode(written, entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].Name, QStringLiteral("B.dar"));
    EXPECT_EQ(entries[1].Size, 5);
    EXPECT_EQ(entries[1].Date, date);
}

TEST_F(DFSManagerTest, AGoodLoadListsTheCacheInsteadOfTheDiskAndConsumesTheFile) {
    WriteFileAt(Path("real.dix"), "x");
    // The cache names a file that is not on disk and leaves out the one that is, so the listing
    // shows which source was used.
    WriteAll(Path(kCache), WithDigest(Header(1) + Entry("ghost.dix", 0x20, 7, 1.5)));

    TDFSManager manager(TDFSFilesCacheUse::fcUsed);
    manager.SyncDirectory(folder_, TDFSSubdirectorySync::ssNone);
    EXPECT_EQ(ListedNames(manager, folder_), QStringList{"ghost.dix"});
    EXPECT_FALSE(QFile::exists(Path(kCache)));
    std::int64_t size = 0;
    EXPECT_TRUE(manager.GetFileSize(Path("ghost.dix"), size));
    EXPECT_EQ(size, 7);
    // The total is built from the cached size of 7, not from the single byte on disk.
    EXPECT_EQ(Total(manager, folder_), 7);

    // A folder that has cached files is not listed again.
    WriteFileAt(Path("later.dix"), "x");
    manager.SyncDirectory(folder_, TDFSSubdirectorySync::ssNone);
    EXPECT_FALSE(manager.FileExists(Path("later.dix")));
}

TEST_F(DFSManagerTest, ARefusedCacheFileCountsAsAbsentAndStaysUntilTheNextSave) {
    WriteFileAt(Path("real.dix"), "x");
    const QByteArray body = Header(2) + Entry("ghost1", 0, 1, 0) + Entry("ghost2", 0, 2, 0);
    QByteArray changedEntry = WithDigest(body);
    // Offset 156 lies past the header (5) and the first entry (85), at byte 66 of the second. The
    // attributes fill bytes 65 to 68 there, so one attribute bit flips while the digest stays as
    // it was.
    changedEntry[5 + 85 + 66] = char(changedEntry[5 + 85 + 66] ^ 1);
    struct Case {
        const char* what;
        QByteArray file;
    };
    // The version 2 file carries a correct digest, so only its version byte can get it refused;
    // the changed entry has a good version and fails on the digest.
    const Case cases[] = {
        {"version 2", WithDigest(QByteArray(1, 2) + body.mid(1))},
        {"one changed entry byte", changedEntry},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        WriteAll(Path(kCache), c.file);
        {
            TDFSManager manager(TDFSFilesCacheUse::fcUsed);
            manager.SyncDirectory(folder_, TDFSSubdirectorySync::ssNone);
            EXPECT_EQ(ListedNames(manager, folder_), QStringList{"real.dix"}) << c.what;
            // Read while the manager is alive: refusing the file must not remove it. The check
            // after the block sees the file that the destructor wrote over it.
            EXPECT_EQ(ReadAll(Path(kCache)), c.file) << c.what;
        }
        std::vector<TFindRecord> entries;
        EXPECT_TRUE(TDFSFilesCache::Decode(ReadAll(Path(kCache)), entries)) << c.what;
        ASSERT_EQ(entries.size(), 1u) << c.what;
        EXPECT_EQ(entries[0].Name, QStringLiteral("real.dix"));
    }
}

// All but the last two files have a matching digest, so they must be refused for their contents
// and not for a wrong checksum.
TEST(DFSFilesCache, TheLoaderRefusesWhatNoListingCanHold) {
    const QByteArray good = Entry("a.dix", 0, 1, 0);
    // The name fills the 64-byte field, and the length byte then claims one byte more than the
    // field has.
    QByteArray tooLong = Entry(QByteArray(64, 'x'), 0, 1, 0);
    tooLong[0] = char(65);
    struct Case {
        const char* what;
        QByteArray file;
    };
    // A count of 10^9 would need 85 * 10^9 bytes of entries, more than a 32-bit number can hold,
    // so the count has to be checked against the file's length without overflowing.
    const Case cases[] = {
        {"length byte 65", WithDigest(Header(1) + tooLong)},
        {"length byte 0", WithDigest(Header(1) + Entry("", 0, 1, 0))},
        {"count of 10^9 in a short file", WithDigest(Header(1000000000) + good)},
        {"count beyond the bytes by one", WithDigest(Header(2) + good)},
        {"a UTF-8 name cut inside a character", WithDigest(Header(1) + Entry("caf\xc3", 0, 1, 0))},
        {"a name holding a delimiter", WithDigest(Header(1) + Entry("../x", 0, 1, 0))},
        {"a name of two dots", WithDigest(Header(1) + Entry("..", 0, 1, 0))},
        {"a negative size", WithDigest(Header(1) + Entry("a.dix", 0, -1, 0))},
        {"no digest", Header(1) + good},
        {"four bytes", Header(0).left(4)},
    };
    for (const Case& c : cases) {
        // The vector starts with one record, so finding it empty afterwards proves that a refusal
        // clears what the caller passed in.
        std::vector<TFindRecord> entries{TFindRecord{}};
        EXPECT_FALSE(TDFSFilesCache::Decode(c.file, entries)) << c.what;
        EXPECT_TRUE(entries.empty()) << c.what;
    }

    // A count of 0 or less means no entries; bytes after the digest are not read.
    std::vector<TFindRecord> entries;
    EXPECT_TRUE(TDFSFilesCache::Decode(WithDigest(Header(-5)) + "tail", entries));
    EXPECT_TRUE(entries.empty());
}

TEST_F(DFSManagerTest, ANameLongerThanSixtyFourBytesWritesNoCacheFile) {
    // 70 UTF-8 bytes: 35 two-byte characters.
    const QString longName = QString(35, QChar(0xE9));
    ASSERT_EQ(longName.toUtf8().size(), 70);
    WriteFileAt(Path(longName), "x");
    WriteFileAt(Path("short.dix"), "y");
    {
        TDFSManager manager(TDFSFilesCacheUse::fcUsed);
        manager.SyncDirectory(folder_, TDFSSubdirectorySync::ssNone);
        // An old cache file goes too.
        WriteAll(Path(kCache), WithDigest(Header(1) + Entry("ghost.dix", 0, 1, 0)));
    }
    // One name that does not fit drops the whole cache file, short.dix included. A file with the
    // other entries alone would hide the long name from the next load.
    EXPECT_FALSE(QFile::exists(Path(kCache)));
    // With no cache file left, this listing comes from the disk, so ghost.dix cannot appear.
    const QStringList names = SyncedNames(folder_);
    EXPECT_EQ(std::set<QString>(names.begin(), names.end()), (std::set<QString>{longName, "short.dix"}));
    // An empty result is how the encoder says that a listing cannot be saved; a listing without
    // entries still gives 21 bytes.
    EXPECT_TRUE(TDFSFilesCache::Encode({TFindRecord{longName, 0, 1, 0}}).isEmpty());
}

TEST_F(DFSManagerTest, AFailedSaveLeavesNoPartialFile) {
    WriteFileAt(Path("a.dix"), "x");
    WriteFileAt(Path("b.dix"), "y");
    // The file-size limit lets the save write only part of its 191 bytes.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignoring it turns
    // the event into a failed write that the save can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    {
        TDFSManager manager(TDFSFilesCacheUse::fcUsed);
        manager.SyncDirectory(folder_, TDFSSubdirectorySync::ssNone);
        // The limit is set after the listing and before the block ends, because the save happens
        // in the destructor. Only the soft limit drops; the hard one stays, so the old value can
        // be put back.
        const rlimit small{100, old.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The limit and the signal handler belong to the whole process, so both are restored for the
    // tests that follow.
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(QFile::exists(Path(kCache)));
}

TEST_F(DFSManagerTest, NamesDifferingInCaseAreTwoEntriesInCaseInsensitiveOrder) {
    WriteFileAt(Path("a.dix"), "12");
    WriteFileAt(Path("A.dix"), "123");
    WriteFileAt(Path("b.dix"), "1");
    TDFSManager manager(TDFSFilesCacheUse::fcNotUsed);
    manager.SyncDirectory(folder_, TDFSSubdirectorySync::ssNone);
    // The two names are equal when case is ignored, and the tie puts the capital first. This needs
    // a disk that keeps them as two files.
    EXPECT_EQ(ListedNames(manager, folder_), (QStringList{"A.dix", "a.dix", "b.dix"}));
    EXPECT_EQ(Total(manager, folder_), 6);
    std::int64_t size = 0;
    EXPECT_TRUE(manager.GetFileSize(Path("a.dix"), size));
    EXPECT_EQ(size, 2);
    // Deleting goes by the exact name: the 3 bytes of A.dix leave the total of 6, and a.dix stays
    // in the model and on disk.
    EXPECT_TRUE(manager.DeleteFile(Path("A.dix")));
    EXPECT_EQ(ListedNames(manager, folder_), (QStringList{"a.dix", "b.dix"}));
    EXPECT_TRUE(QFile::exists(Path("a.dix")));
    EXPECT_EQ(Total(manager, folder_), 3);
}

TEST_F(DFSManagerTest, PathsOutsideTheModelTouchNothingOnDisk) {
    TDFSManager fresh(TDFSFilesCacheUse::fcNotUsed);
    // Nothing has been synchronised yet, so there is no root and the call stops before the disk.
    EXPECT_FALSE(fresh.CreateFile(Path("new.dix")));
    EXPECT_FALSE(QFile::exists(Path("new.dix")));

    TDFSManager manager(TDFSFilesCacheUse::fcNotUsed);
    manager.SyncDirectory(folder_, TDFSSubdirectorySync::ssNone);
    ASSERT_TRUE(QDir().mkdir(Path("unsynced")));
    WriteFileAt(Path("unsynced/keep.dix"), "x");
    // The relative path leads into the synchronised folder, so it is refused for its form and not
    // for where it points.
    const QString relative = QDir::current().relativeFilePath(Path("rel.dix"));
    // The folder unsynced was made after the listing, so the model does not know it. The last path
    // would resolve to the synchronised folder itself, yet two dots are refused all the same.
    for (const QString& path :
         {relative, Path("unsynced/new.dix"), Path("../escape.dix"), Path("unsynced/../x.dix")}) {
        EXPECT_FALSE(manager.CreateFile(path)) << path.toStdString();
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    }
    EXPECT_FALSE(manager.DeleteFile(Path("unsynced/keep.dix")));
    EXPECT_TRUE(QFile::exists(Path("unsynced/keep.dix")));
    EXPECT_FALSE(manager.IsManagedPath(relative));
    // Being managed asks only for a root that holds the path; the folder need not be synchronised.
    EXPECT_TRUE(manager.IsManagedPath(Path("unsynced/keep.dix")));
}

TEST_F(DFSManagerTest, CreatingACachedFileTruncatesItAndTheTotalsFollow) {
    WriteFileAt(Path("a.dix"), "12345");
    WriteFileAt(Path("b.dix"), "12");
    TDFSManager manager(TDFSFilesCacheUse::fcNotUsed);
    manager.SyncDirectory(folder_, TDFSSubdirectorySync::ssNone);
    ASSERT_EQ(Total(manager, folder_), 7);

    EXPECT_TRUE(manager.CreateFile(Path("a.dix")));
    EXPECT_EQ(QFileInfo(Path("a.dix")).size(), 0);
    // Starting from -1 shows that the call itself stored the 0.
    std::int64_t size = -1;
    EXPECT_TRUE(manager.GetFileSize(Path("a.dix"), size));
    EXPECT_EQ(size, 0);
    // 7 less the 5 bytes cut from a.dix leaves the 2 of b.dix.
    EXPECT_EQ(Total(manager, folder_), 2);

    EXPECT_TRUE(manager.CreateFile(Path("c.dix")));
    EXPECT_TRUE(QFile::exists(Path("c.dix")));
    EXPECT_TRUE(manager.FileExists(Path("c.dix")));
}

TEST_F(DFSManagerTest, ForcedFoldersAreMadeOnDiskAndJoinTheModel) {
    TDFSManager manager(TDFSFilesCacheUse::fcNotUsed);
    // Before any root exists nothing is made.
    EXPECT_FALSE(manager.ForceDirectories(Path("x/y"), TDFSSubdirectorySync::ssNone));
    EXPECT_FALSE(QFileInfo::exists(Path("x")));
    manager.SyncDirectory(folder_, TDFSSubdirectorySync::ssNone);
    // The doubled and the trailing delimiter are there on purpose: the folder must come out as
    // x/y, in the model as well as on disk.
    EXPECT_TRUE(manager.ForceDirectories(Path("x//y/"), TDFSSubdirectorySync::ssNone));
    EXPECT_TRUE(QFileInfo(Path("x/y")).isDir());
    // A forced folder is in the model at once, so a file can be created in it without another
    // synchronisation.
    EXPECT_TRUE(manager.CreateFile(Path("x/y/z.dix")));
    TDFSFileList list;
    DFSFindFiles(&manager, Path("x//y/"), QStringLiteral("*.dix"), 0, list);
    EXPECT_EQ(Names(list), QStringList{Path("x/y/z.dix")});
    WriteFileAt(Path("file"), "x");
    manager.SyncDirectory(folder_, TDFSSubdirectorySync::ssNone);
    // A file stands where a folder is needed, so no sub-folder can be made below it.
    EXPECT_FALSE(manager.ForceDirectories(Path("file/sub"), TDFSSubdirectorySync::ssNone));
}

TEST_F(DFSManagerTest, ListingsWithAndWithoutAManagerAreTheSame) {
    WriteFileAt(Path("a.dix"), "1");
    WriteFileAt(Path("b.dar"), "22");
    WriteFileAt(Path(".hidden.dix"), "333");
    ASSERT_TRUE(QDir().mkdir(Path("Indices")));
    WriteFileAt(Path("Indices/x.dix"), "4444");
    TDFSManager manager(TDFSFilesCacheUse::fcUsed);
    manager.SyncDirectory(folder_, TDFSSubdirectorySync::ssNone);
    // The folder is listed already; forcing it synchronises its sub-folders.
    EXPECT_TRUE(DFSForceDirectories(&manager, folder_, TDFSSubdirectorySync::ssSynchronise));
    for (const QString& mask : {QStringLiteral("*.*"), QStringLiteral("*.dix"), QStringLiteral("?.dar")}) {
        TDFSFileList direct;
        TDFSFileList managed;
        DFSFindFiles(nullptr, folder_, mask, 0, direct);
        DFSFindFiles(&manager, folder_, mask, 0, managed);
        // Sets are compared because the two sources may list in different orders; the tuples still
        // check path, name, size, date and attributes.
        std::set<std::tuple<QString, QString, qint64, double, int>> a;
        std::set<std::tuple<QString, QString, qint64, double, int>> b;
        for (int i = 0; i < direct.GetCount(); ++i) {
            const TDFSFileInfo& e = *direct.GetItem(i);
            a.insert({e.Path, e.Info.Name, e.Info.Size, e.Info.Date, e.Info.Attr});
        }
        for (int i = 0; i < managed.GetCount(); ++i) {
            const TDFSFileInfo& e = *managed.GetItem(i);
            b.insert({e.Path, e.Info.Name, e.Info.Size, e.Info.Date, e.Info.Attr});
        }
        EXPECT_EQ(a, b) << mask.toStdString();
        // Two empty listings would also be equal, so each mask has to match something.
        EXPECT_FALSE(a.empty()) << mask.toStdString();
    }
    std::int64_t direct = 0;
    std::int64_t managed = 0;
    EXPECT_TRUE(DFSGetFileSize(nullptr, Path("Indices/x.dix"), direct));
    EXPECT_TRUE(DFSGetFileSize(&manager, Path("Indices/x.dix"), managed));
    EXPECT_EQ(direct, managed);
    EXPECT_TRUE(DFSFileExists(&manager, Path("Indices/x.dix")));
    // A folder does not count as an existing file.
    EXPECT_FALSE(DFSFileExists(&manager, Path("Indices")));
}

TEST_F(DFSManagerTest, SynchronisingSubFoldersNeverEntersAFolderLink) {
    ASSERT_TRUE(QDir().mkpath(Path("sub/deeper")));
    WriteFileAt(Path("sub/deeper/z.dix"), "x");
    // The link points back to the top folder, so following it would go round without end.
    ASSERT_TRUE(QFile::link(folder_, Path("sub/loop")));
    TDFSManager manager(TDFSFilesCacheUse::fcNotUsed);
    manager.SyncDirectory(folder_, TDFSSubdirectorySync::ssSynchronise);
    EXPECT_TRUE(manager.FileExists(Path("sub/deeper/z.dix")));
    TDFSFileList list;
    // A depth of -1 goes down into sub-folders, here two levels to reach z.dix. The single
    // expected name also shows that the link is not listed as a file.
    manager.FindFiles(folder_, QStringLiteral("*.*"), -1, list);
    EXPECT_EQ(Names(list), QStringList{Path("sub/deeper/z.dix")});
}

TEST_F(DFSManagerTest, HandlesFromTwoThreadsGrowTheTotalExactly) {
    WriteFileAt(Path("shared.dar"), "");
    WriteFileAt(Path("own0.dar"), "");
    WriteFileAt(Path("own1.dar"), "");
    TDFSManager manager(TDFSFilesCacheUse::fcNotUsed);
    manager.SyncDirectory(folder_, TDFSSubdirectorySync::ssNone);
    constexpr int kBlocks = 300;
    constexpr int kBlock = 10;
    const QByteArray block(kBlock, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            auto shared = manager.OpenFile(Path("shared.dar"), fmOpenReadWrite | fmShareDenyNone);
            auto own =
                manager.OpenFile(Path(QStringLiteral("own%1.dar").arg(t)), fmOpenReadWrite | fmShareDenyNone);
            ASSERT_TRUE(shared && own);
            // The two threads fill alternate blocks of the shared file, so each write may or may
            // not move its end.
            for (int i = 0; i < kBlocks; ++i) {
                // Thread 0 writes at 0, 20, 40 and thread 1 at 10, 30, 50. If thread 1 writes at
                // 10 first, the size jumps to 20 and the write at 0 must add nothing; adding each
                // block's length blindly would count too much.
                ASSERT_EQ(shared->WriteAt(block.constData(), std::int64_t(2 * i + t) * kBlock, kBlock,
                                          TShortTransfer::stRaise),
                          kBlock);
                ASSERT_EQ(own->Write(block.constData(), kBlock, TShortTransfer::stRaise), kBlock);
            }
        });
    }
    // The sizes are read only after both threads have ended, when no write can still be under way.
    for (std::thread& thread : threads)
        thread.join();
    std::int64_t size = 0;
    ASSERT_TRUE(manager.GetFileSize(Path("shared.dar"), size));
    EXPECT_EQ(size, 2 * kBlocks * kBlock);
    EXPECT_EQ(QFileInfo(Path("shared.dar")).size(), 2 * kBlocks * kBlock);
    // 6000 bytes in the shared file and 3000 in each of the two own files make 12000, which is 4 *
    // 300 * 10.
    EXPECT_EQ(Total(manager, folder_), 4 * kBlocks * kBlock);
}

TEST_F(DFSManagerTest, HandlesOfAGoneEntryFailWithoutFreedMemory) {
    WriteFileAt(Path("a.dix"), "12345");
    WriteFileAt(Path("b.dix"), "12345");
    // Declared outside the block so that both handles outlive the manager: one loses its entry to
    // DeleteFile, the other to the manager's destruction.
    std::unique_ptr<TDFSFileHandle> deleted;
    std::unique_ptr<TDFSFileHandle> outlived;
    {
        TDFSManager manager(TDFSFilesCacheUse::fcNotUsed);
        manager.SyncDirectory(folder_, TDFSSubdirectorySync::ssNone);
        deleted = manager.OpenFile(Path("a.dix"), fmOpenReadWrite | fmShareDenyNone);
        outlived = manager.OpenFile(Path("b.dix"), fmOpenReadWrite | fmShareDenyNone);
        ASSERT_TRUE(deleted && outlived);
        EXPECT_EQ(deleted->GetSize(), 5);
        EXPECT_EQ(deleted->GetFullPath(), Path("a.dix"));
        EXPECT_TRUE(manager.DeleteFile(Path("a.dix")));
        EXPECT_FALSE(QFile::exists(Path("a.dix")));
        EXPECT_EQ(Total(manager, folder_), 5);
    }
    char byte = 0;
    for (TDFSFileHandle* handle : {deleted.get(), outlived.get()}) {
        // The transfer mode decides how a dead handle reports: stReturnCount gives -1, while
        // stRaise throws.
        EXPECT_EQ(handle->Read(&byte, 1, TShortTransfer::stReturnCount), -1);
        EXPECT_EQ(handle->Write("x", 1, TShortTransfer::stReturnCount), -1);
        EXPECT_THROW(handle->Write("x", 1, TShortTransfer::stRaise), EWriteError);
        EXPECT_LT(handle->Seek(0, foBegin), 0);
        EXPECT_EQ(handle->GetSize(), -1);
    }
    // The refused writes must not have reached the disk either, so b.dix keeps its 5 bytes.
    EXPECT_EQ(QFileInfo(Path("b.dix")).size(), 5);
}

TEST_F(DFSManagerTest, ThreadedSynchronisationRunsOnThePoolOrAtOnce) {
    WriteFileAt(Path("a.dix"), "x");
    {
        TDFSManager manager(TDFSFilesCacheUse::fcNotUsed);
        // Without a pool the synchronisation is over when the call returns, so the next line can
        // ask the model without waiting.
        manager.SyncDirectoryThreaded(folder_, TDFSSubdirectorySync::ssNone);
        EXPECT_TRUE(manager.FileExists(Path("a.dix")));
    }
    // The first manager is expected to have left a cache file, and it has to go: the file checked
    // at the end must be the one saved after the pool's job.
    ASSERT_TRUE(QFile::remove(Path(kCache)));
    // The pool is declared before the manager and so outlives it, as the manager's destructor
    // waits for a job that the pool must still run.
    TWorkerThreadsScheduler pool(1, tpNormal, QStringLiteral("File System Test"));
    SetDFSSyncScheduler(&pool);
    {
        TDFSManager manager(TDFSFilesCacheUse::fcUsed);
        manager.SyncDirectoryThreaded(folder_, TDFSSubdirectorySync::ssNone);
        // The manager waits for its job before it goes; the folder it listed saves its cache.
    }
    SetDFSSyncScheduler(nullptr);
    // No waiting is needed here, because a finishing job lowers this count before it lets the
    // manager's destructor go on.
    EXPECT_EQ(DFSPendingSyncJobs(), 0);
    std::vector<TFindRecord> entries;
    ASSERT_TRUE(TDFSFilesCache::Decode(ReadAll(Path(kCache)), entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Name, QStringLiteral("a.dix"));
}

TEST_F(DFSManagerTest, FoldersOnlyWalkedThroughSaveNoCacheFile) {
    ASSERT_TRUE(QDir().mkpath(Path("a/b")));
    WriteFileAt(Path("a/kept.dix"), "x");
    {
        TDFSManager manager(TDFSFilesCacheUse::fcUsed);
        // Only a/b is listed; a enters the model merely as a step on the way to it.
        manager.SyncDirectory(Path("a/b"), TDFSSubdirectorySync::ssNone);
    }
    EXPECT_TRUE(QFile::exists(Path("a/b/") + kCache));
    EXPECT_FALSE(QFile::exists(Path("a/") + kCache));
    // Had a saved an empty listing, this manager would load it and kept.dix would be missing.
    EXPECT_EQ(SyncedNames(Path("a")), QStringList{"kept.dix"});
}

TEST_F(DFSManagerTest, DestroySubscribersHearTheManagerGo) {
    struct Listener : TObject {
        void Gone(TObject* sender) { heard = sender; }
        TObject* heard = nullptr;
    } listener;
    auto manager = std::make_unique<TDFSManager>(TDFSFilesCacheUse::fcNotUsed);
    // The address is taken before the reset and is only compared afterwards, never followed.
    TDFSManager* expected = manager.get();
    manager->SubscribeDestroy(TNotifyEvent::Of<&Listener::Gone>(&listener));
    manager.reset();
    EXPECT_EQ(listener.heard, expected);
}

TEST(DFSModel, SizesNeverFallBelowZeroAndBadArgumentsRaiseTheirTexts) {
    TDFSDirectory root(nullptr, QStringLiteral("/"), dtRoot, TDFSFilesCacheUse::fcNotUsed);
    // 10 - 25 would be -15 but is held at 0, and adding -5 to that stays at 0 too.
    root.IncreaseSize(10);
    root.DecreaseSize(25);
    EXPECT_EQ(root.TotalSize(), 0);
    root.IncreaseSize(-5);
    EXPECT_EQ(root.TotalSize(), 0);
    EXPECT_EQ(root.GetFullPath(), QStringLiteral("/"));
    // GetSubDirectory makes the missing folder, which FindSubDirectory then finds. A child of the
    // root gets no doubled delimiter, and a parent path ends with one.
    EXPECT_EQ(root.GetSubDirectory(QStringLiteral("a"))->GetFullPath(), QStringLiteral("/a"));
    EXPECT_EQ(
        root.FindSubDirectory(QStringLiteral("a"))->GetSubDirectory(QStringLiteral("b"))->GetParentPath(),
        QStringLiteral("/a/"));

    // Gives the message of the exception, or an empty string when nothing was raised, so a missing
    // exception fails the comparison with the expected text.
    const auto raises = [](const std::function<void()>& call) -> QString {
        try {
            call();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(raises([] { TDFSDirectory(nullptr, QString(), dtRoot, TDFSFilesCacheUse::fcNotUsed); }),
              QStringLiteral("Invalid directory name"));
    EXPECT_EQ(raises([] { TDFSFile(nullptr, QStringLiteral("a"), 0, 0, 0); }),
              QStringLiteral("Invalid owner"));
    EXPECT_EQ(raises([&] { TDFSFile(&root, QString(), 0, 0, 0); }), QStringLiteral("Invalid file name"));
    EXPECT_EQ(raises([&] { TDFSFile(&root, QStringLiteral("a"), 0, -1, 0); }),
              QStringLiteral("Invalid file size"));
    EXPECT_EQ(raises([] { TDFSFilesCache(nullptr, QStringLiteral("FilesCache.dfc")); }),
              QStringLiteral("Invalid directory for cache file"));
    // The cast gives the null pointer a type, which selects the constructor that takes a TDFSFile.
    EXPECT_EQ(raises([] { TDFSFileHandle(static_cast<TDFSFile*>(nullptr), fmOpenRead); }),
              QStringLiteral("Invalid owner"));
}

} // namespace
