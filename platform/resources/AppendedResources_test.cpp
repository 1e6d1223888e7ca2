/*
 * Exercises the appended table on a real executable, on the running program and on small byte
 * arrays with single bytes changed. The first case copies the test program, updates the copy
 * several times, reads it back and starts it. The damage case builds one valid table in memory and
 * alters a fresh copy of it for each row, so the rows do not affect each other. Files are written
 * only in temporary folders.
 */
#include "platform/resources/AppendedResources.h"

#include "platform/module/ModuleFile.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(AppendedResources, ACopyOfTheProgramTakesATableAndStillRuns) {
    QTemporaryDir dir;
    const QString self = RunningModuleFilePath();
    const QString copy = dir.path() + "/Player.exe";
    ASSERT_TRUE(QFile::copy(self, copy));
    // Taken before the first update, as the reference for the program part.
    const QByteArray program = ReadAll(copy);

    // The explicit length keeps the text beyond the zero byte: 19 + 1 + 12 = 32.
    const QByteArray info("export information \0 with a zero", 32);
    EXPECT_EQ(UpdateAppendedResource(copy, "MEDIA_EXPORT_INFO", RT_RCDATA, info),
              TResourceUpdateResult::ruOK);
    EXPECT_EQ(UpdateAppendedResource(copy, "LOGO", RT_RCDATA, "jpeg"), TResourceUpdateResult::ruOK);
    EXPECT_EQ(UpdateAppendedResource(copy, "media_export_info", RT_RCDATA, "second"),
              TResourceUpdateResult::ruOK);

    EXPECT_EQ(FindAppendedResource(copy, "Media_Export_Info", RT_RCDATA), QByteArray("second"));
    EXPECT_EQ(FindAppendedResource(copy, "LOGO", RT_RCDATA), QByteArray("jpeg"));
    EXPECT_EQ(FindAppendedResource(copy, "LOGO", RT_BITMAP), std::nullopt);
    EXPECT_EQ(FindAppendedResource(copy, "MISSING", RT_RCDATA), std::nullopt);
    QList<TAppendedResource> all;
    ASSERT_EQ(ReadAppendedResources(copy, all), TResourceTableResult::rtOK);
    // Two entries after three updates: the lower-case name replaced the first entry.
    EXPECT_EQ(all.size(), 2);

    // Rewriting replaces the table instead of stacking tables: the program part is unchanged.
    const QByteArray updated = ReadAll(copy);
    EXPECT_TRUE(updated.startsWith(program));
    // The last table takes 10 data, 61 directory and 32 footer bytes, 103 in all. Three stacked
    // tables would take 101 + 129 + 103 = 333 and exceed the limit.
    EXPECT_LT(updated.size() - program.size(), 200);

    // The copy keeps its run bit and still starts.
    EXPECT_TRUE(QFileInfo(copy).isExecutable());
    QProcess run;
    // The filter matches no test, so the child exits with 0 at once instead of running this test
    // and starting further copies.
    run.start(copy, {"--gtest_filter=NoSuchTest.Nothing"});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0);
}

TEST(AppendedResources, TheRunningProgramIsReadButNeverRewritten) {
    EXPECT_EQ(UpdateAppendedResource(RunningModuleFilePath(), "X", RT_RCDATA, "y"),
              TResourceUpdateResult::ruRunningProgram);
    EXPECT_EQ(FindAppendedResource(QString(), "MEDIA_EXPORT_INFO", RT_RCDATA), std::nullopt);
    // A missing file cannot match the running program, so the update gets as far as opening it and
    // fails there.
    EXPECT_EQ(UpdateAppendedResource("/nonexistent/Player.exe", "X", RT_RCDATA, "y"),
              TResourceUpdateResult::ruFileError);
}

TEST(AppendedResources, DamagedTablesAreNotUsed) {
    // The literal is split because the E would otherwise be read as another hex digit of the
    // escape.
    const QByteArray program("\x7F"
                             "ELF program bytes");
    const std::optional<QByteArray> good =
        WithAppendedResources(program, {{"A", RT_RCDATA, "alpha"}, {"B", RT_BITMAP, QByteArray()}});
    ASSERT_TRUE(good.has_value());
    QList<TAppendedResource> resources;
    ASSERT_EQ(ParseAppendedResources(*good, resources), TResourceTableResult::rtOK);
    ASSERT_EQ(resources.size(), 2);
    EXPECT_EQ(resources[0].Data, "alpha");
    EXPECT_EQ(resources[1].Type, RT_BITMAP);

    // The cases address footer fields from here: the count at 0, the top byte of the table size at
    // 15, the version at 20 and the last magic byte at 31. A count of 3 is too many for the
    // directory of 42 bytes, which has room for 2.
    const qsizetype footer = good->size() - 32;
    const struct {
        const char* name;
        qsizetype at;
        char value;
        TResourceTableResult expected;
    } cases[] = {
        {"a changed data byte", program.size(), 'X', TResourceTableResult::rtDamaged},
        {"a changed directory byte", footer - 3, 'X', TResourceTableResult::rtDamaged},
        {"an entry count beyond the directory", footer, 3, TResourceTableResult::rtDamaged},
        {"a table larger than the file", footer + 15, 0x7F, TResourceTableResult::rtDamaged},
        {"another format version", footer + 20, 2, TResourceTableResult::rtDamaged},
        {"no magic", footer + 31, 'x', TResourceTableResult::rtNoTable},
    };
    for (const auto& c : cases) {
        QByteArray bad = *good;
        bad[c.at] = c.value;
        // Filled beforehand to show that the reader empties the list on failure as well.
        resources = {{"left", RT_RCDATA, "over"}};
        EXPECT_EQ(ParseAppendedResources(bad, resources), c.expected) << c.name;
        EXPECT_TRUE(resources.isEmpty()) << c.name;
        if (c.expected == TResourceTableResult::rtDamaged) {
            EXPECT_EQ(WithAppendedResources(bad, {}), std::nullopt) << c.name;
        }
    }
    // Five bytes cannot hold a footer, so this is a file without a table, not a damaged one.
    EXPECT_EQ(ParseAppendedResources(QByteArray("short"), resources), TResourceTableResult::rtNoTable);

    QTemporaryDir dir;
    QByteArray damaged = *good;
    damaged[program.size()] = 'X';
    QFile f(dir.path() + "/copy");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(damaged);
    f.close();
    EXPECT_EQ(UpdateAppendedResource(f.fileName(), "A", RT_RCDATA, "new"),
              TResourceUpdateResult::ruDamagedTable);
    // A refused update must leave the file as it was, byte for byte.
    EXPECT_EQ(ReadAll(f.fileName()), damaged);
}

TEST(AppendedResources, BuiltInResourcesAreAddressedByTheirNames) {
    EXPECT_EQ(BuiltInResourcePath("LOGO_START"), ":/LOGO_START");
    EXPECT_EQ(LoadBuiltInResource("NO_SUCH_RESOURCE"), std::nullopt);
    EXPECT_EQ(LoadBuiltInResource(""), std::nullopt);
}

} // namespace
