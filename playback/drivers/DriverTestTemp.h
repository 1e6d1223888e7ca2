// Test support of this folder: a test whose user temporary folder (and so the buffer root below
// it) is a fresh folder of its own.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class TempRootTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Temp.isValid());
        OldTemp = qgetenv("TEMP");
        qputenv("TEMP", Temp.path().toUtf8());
    }
    void TearDown() override { qputenv("TEMP", OldTemp); }

    // Every file below the temporary folder, with its path relative to it.
    QStringList FilesBelowTemp() const {
        QStringList files;
        QDirIterator it(Temp.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(Temp.path()).relativeFilePath(it.next());
        return files;
    }

    QTemporaryDir Temp;
    QByteArray OldTemp;
};
