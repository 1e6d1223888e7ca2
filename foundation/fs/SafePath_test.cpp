/*
 * Checks name cleaning with a table of inputs, and the path functions with real folders and links
 * in temporary directories. Expected paths are built from the directory's own path, so that a
 * result must match in full.
 */
#include "foundation/fs/SafePath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(SafePath, NamesFromDataBecomeOneHarmlessComponent) {
    const struct {
        QString name;
        QString expected;
    } cases[] = {
        {"Camera 1", "Camera 1"},
        {QString::fromUtf8("Câmera Entrada ☂"), QString::fromUtf8("Câmera Entrada ☂")},
        {"..", "_"},
        {".", "_"},
        {"", "_"},
        {"   ", "_"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"..\\..\\Windows", ".._.._Windows"},
        {"a/b", "a_b"},
        {"C:drive", "C_drive"},
        {"what?*", "what__"},
        {QString::fromLatin1("nul\0byte", 8), "nul_byte"},
        {"line\nbreak", "line_break"},
        {"trailing. . ", "trailing"},
        {"CON", "_CON"},
        {"lpt1.txt", "_lpt1.txt"},
        {"CONSOLE", "CONSOLE"},
        {".hidden", ".hidden"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafePathComponent(c.name), c.expected) << c.name.toStdString();

    // Each character takes two bytes in UTF-8, 600 in all. Cutting stops at 127 characters, or 254
    // bytes, and the lower bound shows that no more than needed was cut.
    const QString longName = QString(300, QChar(0x00E9));
    const QString cut = SafePathComponent(longName);
    EXPECT_LE(cut.toUtf8().size(), 255);
    EXPECT_GE(cut.toUtf8().size(), 254);
    // Each pair takes four bytes, so 63 pairs (252 bytes) remain; half a pair would leave a high
    // surrogate at the end.
    const QString pairs = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(100);
    EXPECT_FALSE(SafePathComponent(pairs).back().isHighSurrogate());
}

TEST(SafePath, JoinedPathsStayInsideTheirRoot) {
    QTemporaryDir root;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir().mkdir(root.path() + "/inner"));
    ASSERT_TRUE(QFile::link(elsewhere.path(), root.path() + "/escape"));
    ASSERT_TRUE(QFile::link(root.path() + "/inner", root.path() + "/alias"));

    // The root's trailing slash must not be doubled, and ".." arrives as part of a plain name.
    EXPECT_EQ(PathInsideRoot(root.path() + "/", "../x"), root.path() + "/.._x");
    EXPECT_EQ(PathInsideRoot(root.path(), "new camera"), root.path() + "/new camera");
    EXPECT_EQ(PathInsideRoot(root.path(), "inner"), root.path() + "/inner");
    // A link that stays inside the root is accepted, and the result names the link, not its
    // target.
    EXPECT_EQ(PathInsideRoot(root.path(), "alias"), root.path() + "/alias");
    EXPECT_EQ(PathInsideRoot(root.path(), "escape"), QString());
}

TEST(SafePath, StoredWindowsNamesAreFoundWhateverTheirCase) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Dados/Camera_1"));
    QFile f(dir.path() + "/Dados/Camera_1/Video.DAR");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(FromStoredPath("Dados\\Camera_1\\video.dar"), "Dados/Camera_1/video.dar");
    // All three stored components differ in case from those on disk, so each level needs its own
    // search.
    const QString wanted = dir.path() + "/" + FromStoredPath("dados\\CAMERA_1\\video.dar");
    EXPECT_EQ(ResolvePathIgnoringCase(wanted), dir.path() + "/Dados/Camera_1/Video.DAR");
    EXPECT_EQ(ResolvePathIgnoringCase(dir.path() + "/Dados"), dir.path() + "/Dados");
    // "dados" alone would be found as "Dados", but the missing last part brings back the path as
    // given.
    EXPECT_EQ(ResolvePathIgnoringCase(dir.path() + "/dados/missing"), dir.path() + "/dados/missing");
    // Two names that differ only in case are ambiguous: nothing is guessed.
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/DADOS"));
    // The spelling matches neither folder exactly, so both are candidates. This needs a file
    // system that tells case apart.
    EXPECT_EQ(ResolvePathIgnoringCase(dir.path() + "/dAdOs"), dir.path() + "/dAdOs");
}

} // namespace
