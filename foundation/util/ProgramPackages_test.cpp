// The package list and the test support that names a missing program's package agree: every
// program the list names (in backquotes, in its comments) has a package there.
#include "foundation/util/ProgramPackagesTestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

TEST(ProgramPackages, NamesThePackageOfEveryProgramThePackageListNames) {
    // The tests run in the build folder, which the fixture folder is given relative to.
    QFile list(QStringLiteral(KESTROVA_FIXTURES_DIR "/../../scripts/packages.txt"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly | QIODevice::Text)) << list.fileName().toStdString();
    QStringList packages;
    QStringList programs;
    static const QRegularExpression named(QStringLiteral("`([^`]+)`"));
    for (const QString& line : QString::fromUtf8(list.readAll()).split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (!trimmed.startsWith(u'#')) {
            packages << trimmed;
            continue;
        }
        for (const QRegularExpressionMatch& match : named.globalMatch(trimmed))
            programs << match.captured(1);
    }
    ASSERT_FALSE(programs.isEmpty());
    for (const QString& program : programs) {
        SCOPED_TRACE(program.toStdString());
        const QString package = PackageOfProgram(program);
        EXPECT_FALSE(package.isEmpty());
        EXPECT_TRUE(packages.contains(package)) << package.toStdString();
    }
}
