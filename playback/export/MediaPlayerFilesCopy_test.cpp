/*
 * Runs the listing and the copy against real files in temporary folders, with candidate names
 * supplied by small stub gatherers. Most checks read the results through the waiting getters,
 * which also serve to let the background threads finish before the test goes on. Copies are
 * checked twice, by the recorded status calls and by what then lies on the disk. The last test
 * asks the program's real gatherer instead of a stub.
 */
#include "playback/export/MediaPlayerFilesCopy.h"

#include "playback/export/MP4Library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <future>
#include <sys/stat.h>
#include <vector>

namespace {

struct TFixtureFile {
    QString Path; // relative to the temporary folder, "/" between folders
    qint64 Size;
};

// Returns void because the ASSERT macros need it; a failure ends only this helper, and the calling
// test runs on.
void WriteFile(const QString& path, qint64 size, char fill = 'x') {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(size, fill)), size);
}

// An unreadable file and an empty one both give an empty array, so callers compare with contents
// that are not empty.
QByteArray ReadCopiedFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The groups are captured by value because the gathering thread may call the function after the
// caller's argument is gone.
TMediaPlayerFilesCopy::TGatherProc Groups(TPlayerFileGroups groups) {
    return [groups] { return groups; };
}

struct TStatusCall {
    bool Success;
    QString Source;
    QString Destination;
    std::int32_t Position;
    std::int32_t Count;
};

// Keeps a reference, so the vector must outlive the copy call. No lock is needed, as the status
// procedure runs on the thread that called `CopyFiles`.
TStatusProc Record(std::vector<TStatusCall>& calls) {
    return [&calls](bool success, const QString& source, const QString& destination, std::int32_t position,
                    std::int32_t count) {
        calls.push_back({success, source, destination, position, count});
    };
}

} // namespace

TEST(MediaPlayerFilesCopy, ListsExistingCandidatesOnceAndCountsMebibytesRoundedUp) {
    struct TCase {
        const char* Name;
        TPlayerFileGroups Groups;
        std::vector<TFixtureFile> Files; // under "player/" unless they start with "../"
        QStringList ExpectedFiles;
        std::int32_t ExpectedTotal;
    };
    // In the first case `KSV32ImageUtils.dll` is a candidate without a file and must be left out.
    // In the double-name case 2 x 1,048,576 bytes make 2048 KiB, exactly 2 MiB. In the last case
    // the outside file really exists, and "sub" exists so that the path through it would resolve:
    // one accepted name would already give 5 MiB instead of 0.
    const std::vector<TCase> cases = {
        {"3,200,000 bytes are 3125 KiB, which round up to 4 MiB",
         {{"KSV32ImageUtils.dll", "KSV32Localization.dll"}, {}, {}, {}},
         {{"Player.exe", 3000000}, {"KSV32Localization.dll", 200000}},
         {"Player.exe", "KSV32Localization.dll"},
         4},
        {"one byte more than a KiB still rounds up", {}, {{"Player.exe", 1025}}, {"Player.exe"}, 1},
        {"no file at all", {{"KSV32Localization.dll"}, {}, {}, {}}, {}, {}, 0},
        {"a name in two groups is listed once and counted twice",
         {{}, {"dec.dll"}, {"dec.dll"}, {}},
         {{"dec.dll", 1048576}},
         {"dec.dll"},
         2},
        {"a stored subfolder name is listed with slashes",
         {{}, {}, {}, {"Fisheye\\32bit\\d3dx9_33.dll"}},
         {{"Player.exe", 10}, {"Fisheye/32bit/d3dx9_33.dll", 10}},
         {"Player.exe", "Fisheye/32bit/d3dx9_33.dll"},
         1},
        {"names leading out of the player's folder are skipped",
         {{"..\\outside.dll", "sub/../../outside.dll", "/etc/hostname", ""}, {}, {}, {}},
         {{"../outside.dll", 5000000}, {"sub/x", 1}},
         {},
         0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        // One level below the temporary folder, so that a "../" fixture still lands inside what is
        // removed at the end.
        const QString playerDir = root.path() + "/player";
        ASSERT_TRUE(QDir().mkpath(playerDir));
        for (const TFixtureFile& f : c.Files)
            WriteFile(playerDir + "/" + f.Path, f.Size);

        // Built after the files are written, because the listing may read the disk as soon as the
        // folder is set.
        TMediaPlayerFilesCopy copy(Groups(c.Groups));
        copy.SetPlayerDir(playerDir);
        EXPECT_EQ(copy.GetPlayerDir(), playerDir + "/");
        EXPECT_EQ(copy.GetFiles(), c.ExpectedFiles);
        EXPECT_EQ(copy.GetFileCount(), c.ExpectedFiles.size());
        EXPECT_EQ(copy.GetTotalSize(), c.ExpectedTotal);
    }
}

TEST(MediaPlayerFilesCopy, EmptyFolderChangesNothingAndASecondFolderRecountsButKeepsNames) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    WriteFile(root.path() + "/a/Player.exe", 3000000);
    WriteFile(root.path() + "/a/KSV32Localization.dll", 200000);
    WriteFile(root.path() + "/b/Player.exe", 100);
    WriteFile(root.path() + "/b/KSV32MP4.dll", 100);

    TMediaPlayerFilesCopy copy(Groups({{"KSV32Localization.dll", "KSV32MP4.dll"}, {}, {}, {}}));
    // With no listing started, 0 finished equals 0 started, so the getter waits for the gathering
    // alone and does not hang.
    EXPECT_EQ(copy.GetFileCount(), 0);
    copy.SetPlayerDir(QString());
    EXPECT_EQ(copy.GetPlayerDir(), QString());
    EXPECT_EQ(copy.GetTotalSize(), 0);

    copy.SetPlayerDir(root.path() + "/a");
    EXPECT_EQ(copy.GetTotalSize(), 4);
    // The empty folder must leave both the stored path and the earlier total alone.
    copy.SetPlayerDir(QString());
    EXPECT_EQ(copy.GetPlayerDir(), root.path() + "/a/");
    EXPECT_EQ(copy.GetTotalSize(), 4);

    copy.SetPlayerDir(root.path() + "/b");
    // Two files of 100 bytes make 200 bytes, hence 1 KiB and 1 MiB; adding to the first folder's
    // total would give 5.
    EXPECT_EQ(copy.GetTotalSize(), 1);
    // `KSV32Localization.dll` is missing from the second folder and stays listed from the first,
    // while `Player.exe`, found in both, appears once. New names go to the end.
    EXPECT_EQ(copy.GetFiles(), (QStringList{"Player.exe", "KSV32Localization.dll", "KSV32MP4.dll"}));
}

TEST(MediaPlayerFilesCopy, ReadersWaitForTheGatheringAndEveryStartedListing) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    WriteFile(root.path() + "/a/Player.exe", 2000000);
    WriteFile(root.path() + "/b/Player.exe", 10);
    WriteFile(root.path() + "/b/KSV32Localization.dll", 10);

    // Holds the gathering back until the test lets it go, which makes the waiting order certain
    // instead of a matter of timing.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    TMediaPlayerFilesCopy copy([released] {
        released.wait();
        return TPlayerFileGroups{{"KSV32Localization.dll"}, {}, {}, {}};
    });
    // Both listings are queued behind the blocked gathering; the readers are already waiting.
    copy.SetPlayerDir(root.path() + "/a");
    copy.SetPlayerDir(root.path() + "/b");
    // The getters run on threads of their own, since calling one here before the release would
    // block the test for good.
    auto count = std::async(std::launch::async, [&] { return copy.GetFileCount(); });
    auto total = std::async(std::launch::async, [&] { return copy.GetTotalSize(); });
    release.set_value();
    // `Player.exe` from both folders counts once, plus the one library. The total below comes from
    // the second folder's 20 bytes, which round up to 1 MiB; the first folder's 2,000,000 bytes
    // would have given 2.
    EXPECT_EQ(count.get(), 2);
    // The later folder's count, never the earlier one's nor a byte count.
    EXPECT_EQ(total.get(), 1);
}

TEST(MediaPlayerFilesCopy, CopiesIntoSubfoldersKeepsTheRunBitAndReplacesTargets) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString player = root.path() + "/player/";
    const QString target = root.path() + "/export/Media 1";
    // Different fill letters and sizes show which source a copied file came from, and that nothing
    // of the old 10-byte target is left.
    WriteFile(player + "Player.exe", 4096, 'p');
    // Set explicitly, because a file newly created by QFile is not executable.
    ASSERT_EQ(::chmod(QFile::encodeName(player + "Player.exe").constData(), 0755), 0);
    WriteFile(player + "Fisheye/32bit/d3dx9_33.dll", 300, 'd');
    WriteFile(target + "/Player.exe", 10, 'o'); // an older copy is replaced

    TMediaPlayerFilesCopy copy(Groups({{}, {}, {}, {"Fisheye\\32bit\\d3dx9_33.dll"}}));
    // Given without a trailing slash, while the expected source paths below have one.
    copy.SetPlayerDir(root.path() + "/player");
    std::vector<TStatusCall> calls;
    copy.CopyFiles(target, Record(calls));

    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].Success);
    EXPECT_EQ(calls[0].Source, player + "Player.exe");
    EXPECT_EQ(calls[0].Destination, target + "/Player.exe");
    EXPECT_EQ(calls[0].Position, 1);
    EXPECT_EQ(calls[0].Count, 2);
    EXPECT_TRUE(calls[1].Success);
    // The stored name used backslashes; the reported destination has slashes, and the two
    // subfolders did not exist in the target before.
    EXPECT_EQ(calls[1].Destination, target + "/Fisheye/32bit/d3dx9_33.dll");
    EXPECT_EQ(calls[1].Position, 2);
    EXPECT_EQ(calls[1].Count, 2);

    EXPECT_EQ(ReadCopiedFile(target + "/Player.exe"), QByteArray(4096, 'p'));
    EXPECT_EQ(ReadCopiedFile(target + "/Fisheye/32bit/d3dx9_33.dll"), QByteArray(300, 'd'));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target + "/Player.exe").constData(), &st), 0);
    // The mask drops the file type bits, which `st_mode` also carries.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_TRUE(QFileInfo(target + "/Player.exe").isExecutable());
}

TEST(MediaPlayerFilesCopy, AFailedCopyIsReportedAndTheOthersAreStillCopied) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString player = root.path() + "/player/";
    WriteFile(player + "Player.exe", 10);
    WriteFile(player + "KSV32Localization.dll", 20);
    WriteFile(player + "codec.dll", 30);

    TMediaPlayerFilesCopy copy(Groups({{"KSV32Localization.dll"}, {"codec.dll"}, {}, {}}));
    copy.SetPlayerDir(player);
    // This call also waits for the listing. Without it the removal below could come first, and the
    // file would then not be listed at all instead of failing in the copy.
    ASSERT_EQ(copy.GetFileCount(), 3);
    ASSERT_TRUE(QFile::remove(player + "KSV32Localization.dll")); // gone between listing and copy
    // A plain file where a target folder would have to be: nothing can be created below it.
    WriteFile(root.path() + "/blocked", 1);

    // The first destination gives success, failure, success; below the plain file all three fail.
    // Both times the calls still number three, so a failure neither ends the loop nor shifts the
    // positions.
    for (const QString& destination : {root.path() + "/out", root.path() + "/blocked/out"}) {
        SCOPED_TRACE(destination.toStdString());
        std::vector<TStatusCall> calls;
        copy.CopyFiles(destination, Record(calls));
        ASSERT_EQ(calls.size(), 3u);
        const bool writable = !destination.contains("blocked");
        EXPECT_EQ(calls[0].Success, writable);
        EXPECT_FALSE(calls[1].Success);
        EXPECT_EQ(calls[1].Source, player + "KSV32Localization.dll");
        EXPECT_EQ(calls[1].Position, 2);
        EXPECT_EQ(calls[2].Success, writable);
        EXPECT_EQ(calls[2].Position, 3);
        EXPECT_EQ(calls[2].Count, 3);
    }
    EXPECT_EQ(ReadCopiedFile(root.path() + "/out/codec.dll"), QByteArray(30, 'x'));
    // The failed copy must not leave an empty target behind.
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/out/KSV32Localization.dll"));

    // No destination at all: nothing lands in the working folder.
    std::vector<TStatusCall> calls;
    // An empty destination must still report each file, as failed.
    copy.CopyFiles(QString(), Record(calls));
    ASSERT_EQ(calls.size(), 3u);
    for (const TStatusCall& call : calls)
        EXPECT_FALSE(call.Success);
}

// A named pipe at a candidate's name, which nobody writes to, is no player file: the listing
// neither waits for it nor lists it, and the copy takes the others.
TEST(MediaPlayerFilesCopy, ListsAndCopiesOnlyRegularFiles) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString player = root.path() + "/player/";
    WriteFile(player + "Player.exe", 10);
    // Opening a pipe for reading blocks until a writer comes, so a listing that opened it would
    // leave `GetFiles` below waiting forever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(player + "KSV32Localization.dll").constData(), 0644), 0);
    TMediaPlayerFilesCopy copy(Groups({{"KSV32Localization.dll"}, {}, {}, {}}));
    copy.SetPlayerDir(player);
    EXPECT_EQ(copy.GetFiles(), QStringList{"Player.exe"});
    std::vector<TStatusCall> calls;
    copy.CopyFiles(root.path() + "/out", Record(calls));
    // One call only: the pipe was dropped at the listing, so it is not even reported as a failed
    // copy.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].Success);
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/out/KSV32Localization.dll"));
}

TEST(MediaPlayerFilesCopy, GatheringNamesTheLoadedLibrariesOfThisProgram) {
    const TPlayerFileGroups groups = GatherPlayerFileGroups();
    EXPECT_TRUE(groups.ModuleFiles.contains("KSV32Localization.dll"));
    // Compared with the loaded state rather than with true, so the test holds whether or not the
    // library is bound in the test process.
    EXPECT_EQ(groups.ModuleFiles.contains("KSV32MP4.dll"), IsMP4LibraryLoaded());
    EXPECT_TRUE(groups.DewarpFiles.isEmpty());
}
