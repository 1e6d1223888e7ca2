/*
 * Checks replacing and reading against real files, each test in a temporary folder of its own. The
 * outcome is looked at through QFile, stat and folder listings, so the writer is not judged by the
 * reader under test; the last test then writes with the one and reads with the other.
 */
#include "platform/files/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened also gives an empty array, so the empty-content check below needs
// the folder listing after it to show that the file exists.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The mask removes the file type bits; a failed stat gives 0, which matches none of the modes
// expected here.
unsigned ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(AtomicFile, ReplacesTheWholeFileWithTheAskedPermissionsAndLeavesNoTemporary) {
    QTemporaryDir dir;
    const QString target = dir.path() + "/values";
    ASSERT_TRUE(ReplaceFileAtomically(target, "a longer first content"));
    EXPECT_EQ(ModeOf(target), 0644u);
    // Six bytes over twenty-two: a tail of the first content would show in the comparison.
    ASSERT_TRUE(ReplaceFileAtomically(target, "second", 0600));
    EXPECT_EQ(ReadAll(target), "second");
    EXPECT_EQ(ModeOf(target), 0600u);
    ASSERT_TRUE(ReplaceFileAtomically(target, QByteArray()));
    EXPECT_EQ(ReadAll(target), QByteArray());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"values"});
}

TEST(AtomicFile, AFailureKeepsTheOldFileAndNeverFollowsALinkAtTheTemporaryName) {
    QTemporaryDir dir;
    const QString target = dir.path() + "/values";
    const QString victim = dir.path() + "/victim";
    ASSERT_TRUE(ReplaceFileAtomically(target, "old"));
    ASSERT_TRUE(ReplaceFileAtomically(victim, "untouched"));
    ASSERT_TRUE(QFile::link(victim, target + ".tmp"));
    // The link makes the open fail, before anything is truncated or written.
    EXPECT_FALSE(ReplaceFileAtomically(target, "new"));
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(ReadAll(victim), "untouched");

    // A rename that fails (the target is a folder) removes the temporary file it wrote.
    const QString folder = dir.path() + "/folder";
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(ReplaceFileAtomically(folder, "x"));
    EXPECT_FALSE(QFile::exists(folder + ".tmp"));

    // A target in a missing folder fails without creating anything.
    EXPECT_FALSE(ReplaceFileAtomically(dir.path() + "/missing/values", "x"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/missing"));
}

TEST(AtomicFile, ReadsWholeFilesOfAnySizeAndTellsAMissingOneFromAnUnreadableOne) {
    QTemporaryDir dir;
    // 12305 bytes, past several blocks of 4096. The 26-letter pattern does not divide 4096 evenly,
    // so a block put in the wrong place changes the content.
    QByteArray large(3 * 4096 + 17, 'x');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char('a' + i % 26);
    for (const QByteArray& content : {QByteArray(), QByteArray("one line\n"), large}) {
        SCOPED_TRACE(content.size());
        const QString path = dir.path() + "/file";
        ASSERT_TRUE(ReplaceFileAtomically(path, content));
        struct stat facts {};
        // Starts with the opposite of the expected answer, to prove that the call sets it.
        bool missing = true;
        EXPECT_EQ(ReadWholeFile(QFile::encodeName(path), &facts, &missing), content);
        EXPECT_FALSE(missing);
        EXPECT_EQ(facts.st_size, content.size());
    }

    bool missing = false;
    EXPECT_FALSE(ReadWholeFile(QFile::encodeName(dir.path() + "/absent"), nullptr, &missing).has_value());
    EXPECT_TRUE(missing);
    // A folder can be opened for reading, but read then fails; the flag, true from the call
    // before, must be cleared.
    EXPECT_FALSE(ReadWholeFile(QFile::encodeName(dir.path()), nullptr, &missing).has_value());
    EXPECT_FALSE(missing);
}

} // namespace
