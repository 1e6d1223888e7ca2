#include "platform/registry/Registry.h"
#include "platform/registry/ScopedSettingsStores.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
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
    // A line of four fields is damaged too; the last line counts without a line break after it.
    file.write("dword Bad notanumber\nnonsense\nsz Half\nqword Other 5\nsz Four fields here\ndword Last 7");
    file.close();
    EXPECT_EQ(reg.ReadInteger("Good"), 1);
    EXPECT_FALSE(reg.ValueExists("Bad"));
    EXPECT_FALSE(reg.ValueExists("Half"));
    EXPECT_EQ(reg.ReadInt64("Other"), 5);
    EXPECT_FALSE(reg.ValueExists("Four"));
    EXPECT_EQ(reg.ReadInteger("Last"), 7);
}

// Runs each case twice: with the stores' folders watched, where what was read is kept from the
// first read on and every change must be reported before the next read; and with the files' facts
// looked at at every read (as on file systems whose changes are not reported), keeping every state
// at once so each read answers from what was kept unless the facts tell that something changed.
// On that second path the times are set by hand where two changes could fall in one tick of the
// file clock (which the normal settle time covers); with watches no time is needed, so the cases
// run with the files' own times, within moments of each change.
class RegistryKeptStates : public RegistryStores, public ::testing::WithParamInterface<bool> {
protected:
    RegistryKeptStates() {
        SetRegistryFolderWatching(Watching());
        if (!Watching())
            SetRegistrySettleTime(-std::chrono::hours(24));
    }
    ~RegistryKeptStates() override {
        SetRegistrySettleTime(RegistryDefaultSettleTime);
        SetRegistryFolderWatching(true);
    }

    static bool Watching() { return GetParam(); }

    static QString ValuesFile() { return RegistryStoreFolder(HKEY_LOCAL_MACHINE) + "/software/k/#values"; }

    // Gives `path` a modification time `secondsAgo` in the past, where the files' facts decide.
    static bool SetModified(const QString& path, int secondsAgo) {
        if (Watching())
            return QFileInfo::exists(path);
        const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - secondsAgo, 0}};
        return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
    }

    static ino_t Inode(const QString& path) {
        struct stat st {};
        return stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
    }
};

TEST_P(RegistryKeptStates, ReadsSeeEveryChangeOfTheValueFile) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\K", TKeyCreation::kcCreateIfMissing));
    ASSERT_TRUE(reg.WriteInteger("V", 1));
    ASSERT_TRUE(SetModified(ValuesFile(), 3600));
    EXPECT_EQ(reg.ReadInteger("V"), 1);

    // Another store object (as another process would) replaces the file.
    {
        TRegistry other;
        ASSERT_TRUE(other.OpenKey("Software\\K", TKeyCreation::kcOpenExisting));
        ASSERT_TRUE(other.WriteInteger("V", 2));
    }
    EXPECT_EQ(reg.ReadInteger("V"), 2);
    ASSERT_TRUE(SetModified(ValuesFile(), 3600));
    EXPECT_EQ(reg.ReadInteger("V"), 2);

    // A plain write over the same file: same inode, same size, another modification time.
    const ino_t inode = Inode(ValuesFile());
    {
        QFile file(ValuesFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray text = file.readAll();
        ASSERT_TRUE(text.contains("dword V 2\n"));
        text.replace("dword V 2\n", "dword V 3\n");
        ASSERT_TRUE(file.seek(0));
        ASSERT_EQ(file.write(text), text.size());
    }
    ASSERT_TRUE(SetModified(ValuesFile(), 1800));
    ASSERT_EQ(Inode(ValuesFile()), inode);
    EXPECT_EQ(reg.ReadInteger("V"), 3);

    // A file put in its place by a rename.
    const QString replacement = RegistryStoreFolder(HKEY_LOCAL_MACHINE) + "/software/k/replacement";
    {
        QFile file(replacement);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("KESTROVA SETTINGS 1\ndword V 4\n");
    }
    ASSERT_TRUE(SetModified(replacement, 1800));
    ASSERT_EQ(
        std::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(ValuesFile()).constData()),
        0);
    EXPECT_EQ(reg.ReadInteger("V"), 4);

    ASSERT_TRUE(QFile::remove(ValuesFile()));
    EXPECT_FALSE(reg.ReadInteger("V").has_value());
}

TEST_P(RegistryKeptStates, AMarkerPutIntoTheMachineStoreLaterLocksItAtTheNextOpen) {
    const QString store = RegistryStoreFolder(HKEY_LOCAL_MACHINE);
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\K", TKeyCreation::kcCreateIfMissing));
    }
    ASSERT_TRUE(SetModified(store, 3600));
    EXPECT_TRUE(IsRegistryStoreWritable(HKEY_LOCAL_MACHINE));
    EXPECT_TRUE(IsRegistryStoreWritable(HKEY_LOCAL_MACHINE));

    ASSERT_TRUE(TScopedSettingsStores::MakeMachineStoreReadOnly());
    EXPECT_FALSE(IsRegistryStoreWritable(HKEY_LOCAL_MACHINE));
    TRegistry writer(KEY_ALL_ACCESS);
    EXPECT_FALSE(writer.OpenKey("Software\\K", TKeyCreation::kcOpenExisting));

    ASSERT_TRUE(SetModified(store, 1800));
    EXPECT_FALSE(IsRegistryStoreWritable(HKEY_LOCAL_MACHINE));
    ASSERT_TRUE(QFile::remove(store + "/#read-only"));
    ASSERT_TRUE(SetModified(store, 900));
    EXPECT_TRUE(writer.OpenKey("Software\\K", TKeyCreation::kcOpenExisting));
}

TEST_P(RegistryKeptStates, AKeyFolderPutInPlaceOfAnotherIsSeenAtTheNextReadAndOpen) {
    const QString key = RegistryStoreFolder(HKEY_LOCAL_MACHINE) + "/software/k";
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\K", TKeyCreation::kcCreateIfMissing));
    ASSERT_TRUE(reg.WriteInteger("V", 1));
    ASSERT_TRUE(SetModified(ValuesFile(), 3600));
    EXPECT_EQ(reg.ReadInteger("V"), 1);
    EXPECT_EQ(reg.ReadInteger("V"), 1);

    ASSERT_TRUE(QDir().rename(key, key + "-old"));
    ASSERT_TRUE(QDir().mkpath(key));
    {
        QFile file(ValuesFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("KESTROVA SETTINGS 1\ndword V 5\n");
    }
    ASSERT_TRUE(SetModified(ValuesFile(), 3600));
    EXPECT_EQ(reg.ReadInteger("V"), 5);
    // The new folder's file is watched (or looked at) as the old one was.
    {
        QFile file(ValuesFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("KESTROVA SETTINGS 1\ndword V 6\n");
    }
    ASSERT_TRUE(SetModified(ValuesFile(), 1800));
    EXPECT_EQ(reg.ReadInteger("V"), 6);

    // An open that found the folder does not find it once it is gone.
    TRegistry reader(KEY_READ);
    ASSERT_TRUE(reader.OpenKey("Software\\K", TKeyCreation::kcOpenExisting));
    EXPECT_EQ(reader.ReadInteger("V"), 6);
    ASSERT_TRUE(QDir(key).removeRecursively());
    EXPECT_FALSE(reader.OpenKey("Software\\K", TKeyCreation::kcOpenExisting));
    EXPECT_FALSE(reg.ReadInteger("V").has_value());
}

INSTANTIATE_TEST_SUITE_P(Reads, RegistryKeptStates, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Watched" : "LookedAt";
                         });

// The readers share what the process keeps while the writer replaces the file under them.
TEST_F(RegistryStores, ThreadsReadingWhileAnotherWritesNeverGoBackToAnOlderValue) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\K", TKeyCreation::kcCreateIfMissing));
        ASSERT_TRUE(reg.WriteInteger("V", 0));
    }
    constexpr int kWrites = 50;
    std::thread writer([] {
        TRegistry reg;
        if (!reg.OpenKey("Software\\K", TKeyCreation::kcOpenExisting))
            return;
        for (int i = 1; i <= kWrites; ++i)
            reg.WriteInteger("V", i);
    });
    std::vector<std::thread> readers;
    std::atomic<int> bad{0};
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&bad] {
            TRegistry reg(KEY_READ);
            if (!reg.OpenKey("Software\\K", TKeyCreation::kcOpenExisting)) {
                ++bad;
                return;
            }
            int last = 0;
            for (int i = 0; i < 200; ++i) {
                const std::optional<std::int32_t> v = reg.ReadInteger("V");
                // Values only grow; a reader never goes back to an older one.
                if (!v || *v < last || *v > kWrites)
                    ++bad;
                last = v.value_or(last);
            }
        });
    }
    writer.join();
    for (std::thread& th : readers)
        th.join();
    EXPECT_EQ(bad.load(), 0);
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKey("Software\\K", TKeyCreation::kcOpenExisting));
    EXPECT_EQ(reg.ReadInteger("V"), kWrites);
}

} // namespace
