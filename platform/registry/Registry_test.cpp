#include "platform/registry/Registry.h"
#include "platform/registry/ScopedSettingsStores.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class RegistryStores : public ::testing::Test {
protected:
    TScopedSettingsStores stores_;
    const QString root_ = stores_.Path();
};

TEST_F(RegistryStores, StoresLiveWhereTheEnvironmentSays) {
    EXPECT_EQ(RegistryStoreFolder(HKEY_LOCAL_MACHINE), root_ + "/machine");
    EXPECT_EQ(RegistryStoreFolder(HKEY_CURRENT_USER), root_ + "/user");
    EXPECT_TRUE(RegistryStoreFolder(HKEY_CLASSES_ROOT).isEmpty());
    TRegistry reg;
    reg.SetRootKey(HKEY_USERS);
    EXPECT_FALSE(reg.OpenKey("Software", TKeyCreation::kcCreateIfMissing));
}

TEST_F(RegistryStores, TypedValuesRoundTripAndNamesIgnoreCase) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\Kestrova\\Global\\", TKeyCreation::kcCreateIfMissing));
        EXPECT_TRUE(reg.WriteString("Name", QString::fromUtf8("câmera = 1\n% two")));
        EXPECT_TRUE(reg.WriteInteger("Count", -5));
        EXPECT_TRUE(reg.WriteInt64("Big", 0x123456789ALL));
        EXPECT_TRUE(reg.WriteBinary("Blob", QByteArray("\0\x01\xFF", 3)));
        EXPECT_TRUE(reg.WriteBinary("Empty", QByteArray()));
    }
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\kestrova\\GLOBAL", TKeyCreation::kcOpenExisting));
    EXPECT_EQ(reg.ReadString("name"), QString::fromUtf8("câmera = 1\n% two"));
    EXPECT_EQ(reg.ReadInteger("COUNT"), -5);
    EXPECT_EQ(reg.ReadInt64("big"), 0x123456789ALL);
    EXPECT_EQ(reg.ReadBinary("blob"), QByteArray("\0\x01\xFF", 3));
    EXPECT_EQ(reg.ReadBinary("Empty"), QByteArray());
    // A value of another type reads as no value, never as a converted one.
    EXPECT_FALSE(reg.ReadInteger("Name").has_value());
    EXPECT_FALSE(reg.ReadString("Count").has_value());
    EXPECT_FALSE(reg.ReadInteger("Big").has_value());
    EXPECT_FALSE(reg.ReadString("Missing").has_value());
    EXPECT_EQ(reg.ValueType("Count"), TRegValueType::rvInteger);
    // Opened for reading only: writes are refused.
    EXPECT_FALSE(reg.WriteInteger("Count", 1));
}

TEST_F(RegistryStores, RewritingAValueKeepsOneValueAndDeleteRemovesIt) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\K", TKeyCreation::kcCreateIfMissing));
    EXPECT_TRUE(reg.WriteInteger("Value", 1));
    EXPECT_TRUE(reg.WriteString("VALUE", "text"));
    EXPECT_EQ(reg.ValueType("value"), TRegValueType::rvString);
    EXPECT_TRUE(reg.DeleteValue("Value"));
    EXPECT_FALSE(reg.ValueExists("Value"));
    EXPECT_FALSE(reg.DeleteValue("Value"));
}

TEST_F(RegistryStores, OpeningWithoutCreationNeedsTheKeyAndAFailedOpenKeepsTheCurrentKey) {
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("Software\\Missing", TKeyCreation::kcOpenExisting));
    EXPECT_FALSE(reg.KeyExists("Software\\Missing"));
    EXPECT_FALSE(reg.OpenKey("\\", TKeyCreation::kcCreateIfMissing));
    ASSERT_TRUE(reg.OpenKey("Software\\Here", TKeyCreation::kcCreateIfMissing));
    ASSERT_TRUE(reg.WriteInteger("V", 7));
    EXPECT_FALSE(reg.OpenKey("Software\\Missing", TKeyCreation::kcOpenExisting));
    EXPECT_EQ(reg.ReadInteger("V"), 7);
}

TEST_F(RegistryStores, KeyNamesFromDataNeverLeaveTheStore) {
    TRegistry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(HKEY_CURRENT_USER);
    for (const char* path : {"..\\..\\escaped", "a/../../escaped", ".", "..", "%2e%2e"}) {
        ASSERT_TRUE(reg.OpenKey(path, TKeyCreation::kcCreateIfMissing)) << path;
        ASSERT_TRUE(reg.WriteInteger("V", 1)) << path;
    }
    EXPECT_FALSE(QFileInfo::exists(root_ + "/escaped"));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(root_).path() + "/escaped"));
    QDirIterator it(root_, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        EXPECT_TRUE(it.next().startsWith(root_ + "/user")) << it.filePath().toStdString();
}

TEST_F(RegistryStores, AReadOnlyMachineStoreRefusesWriteAccessButServesReads) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\K", TKeyCreation::kcCreateIfMissing));
        ASSERT_TRUE(reg.WriteInteger("V", 3));
    }
    ASSERT_TRUE(TScopedSettingsStores::MakeMachineStoreReadOnly());
    EXPECT_FALSE(IsRegistryStoreWritable(HKEY_LOCAL_MACHINE));
    EXPECT_TRUE(IsRegistryStoreWritable(HKEY_CURRENT_USER));
    TRegistry writer(KEY_ALL_ACCESS | KEY_WOW64_64KEY);
    EXPECT_FALSE(writer.OpenKey("Software\\K", TKeyCreation::kcOpenExisting));
    TRegistry reader(KEY_READ);
    EXPECT_FALSE(reader.OpenKey("Software\\New", TKeyCreation::kcCreateIfMissing));
    ASSERT_TRUE(reader.OpenKey("Software\\K", TKeyCreation::kcOpenExisting));
    EXPECT_EQ(reader.ReadInteger("V"), 3);
}

TEST_F(RegistryStores, ConcurrentWritersOfOneKeyLoseNoValue) {
    constexpr int kThreads = 8;
    constexpr int kValuesPerThread = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            TRegistry reg;
            if (!reg.OpenKey("Software\\Shared", TKeyCreation::kcCreateIfMissing))
                return;
            for (int i = 0; i < kValuesPerThread; ++i)
                reg.WriteInteger(QString("T%1_%2").arg(t).arg(i), t * 1000 + i);
        });
    }
    for (std::thread& th : threads)
        th.join();
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKey("Software\\Shared", TKeyCreation::kcOpenExisting));
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kValuesPerThread; ++i)
            EXPECT_EQ(reg.ReadInteger(QString("T%1_%2").arg(t).arg(i)), t * 1000 + i);
}

TEST_F(RegistryStores, DamagedLinesOfAValueFileAreSkipped) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\K", TKeyCreation::kcCreateIfMissing));
    ASSERT_TRUE(reg.WriteInteger("Good", 1));
    QFile file(RegistryStoreFolder(HKEY_LOCAL_MACHINE) + "/software/k/#values");
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("dword Bad notanumber\nnonsense\nsz Half\nqword Other 5\n");
    file.close();
    EXPECT_EQ(reg.ReadInteger("Good"), 1);
    EXPECT_FALSE(reg.ValueExists("Bad"));
    EXPECT_FALSE(reg.ValueExists("Half"));
    EXPECT_EQ(reg.ReadInt64("Other"), 5);
}

} // namespace
