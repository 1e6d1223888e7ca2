/*
 * Checks the settings accessor, the one-call registry functions, the INI file class and the memory
 * stream. The registry tests seed values and read them back through the accessor, the one-call
 * functions or a bare TRegistry; where the machine store is made read-only, that follows the
 * seeding, because later writes to it are refused. The INI tests start from a missing file or from
 * bytes written by hand, and check the values read or the exact bytes saved. The stream test needs
 * no stores and stands outside the fixture.
 */
#include "foundation/config/Config.h"
#include "foundation/config/IniFile.h"
#include "foundation/config/MemoryReferenceStream.h"
#include "platform/registry/ScopedSettingsStores.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("Software\\Kestrova\\Global\\Handles");

// GoogleTest builds a new fixture object for each test, so each one gets its own stores_, whose
// folder also holds the INI files.
class Settings : public ::testing::Test {
protected:
    // ASSERT_TRUE leaves only this helper when it fails; the calling test is marked as failed but
    // runs on.
    void MakeMachineStoreReadOnly() { ASSERT_TRUE(TScopedSettingsStores::MakeMachineStoreReadOnly()); }
    // Looks with a bare TRegistry and read access, because the one-call reads would create the
    // very key being looked for.
    static bool KeyExistsIn(HKEY root, const QString& key) {
        TRegistry reg(KEY_READ);
        reg.SetRootKey(root);
        return reg.KeyExists(key);
    }

    TScopedSettingsStores stores_;
};

// Walks through the choice of store. 42 is the caller's default, 100 the machine value and 200 the
// user value, so the number returned tells where it came from. In the second case the user's 200
// is passed over for 42: the machine key opens, and that alone settles the store.
TEST_F(Settings, OneCallReadsUseTheMachineStoreWhenItOpensForWritingElseTheUserStore) {
    struct Case {
        const char* name;
        bool machineReadOnly;
        bool valueInMachine;
        bool valueInUser;
        int expected;
    };
    const Case cases[] = {
        {"administrator, missing value", false, false, false, 42},
        {"administrator, value only for the user", false, false, true, 42},
        {"administrator, machine value", false, true, true, 100},
        {"ordinary user, missing value", true, false, false, 42},
        {"ordinary user, machine value only", true, true, false, 42},
        {"ordinary user, user value", true, true, true, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New stores for each case, so that keys created by one case, even by its reads, do not
        // count in the next.
        const TScopedSettingsStores stores;
        if (c.valueInMachine)
            WriteRegistryInteger(HKEY_LOCAL_MACHINE, kKey, "MaxMsgPerHandle", 100);
        if (c.valueInUser)
            WriteRegistryInteger(HKEY_CURRENT_USER, kKey, "MaxMsgPerHandle", 200);
        // Has to come after the writes above: with the store read-only, the machine value could no
        // longer be seeded.
        if (c.machineReadOnly)
            MakeMachineStoreReadOnly();
        // The lower-case name also checks that value names match without regard to case.
        EXPECT_EQ(ReadRegistryInteger(kKey, "maxmsgperhandle", 42), c.expected);
        // 100 and 200 both read as true, and a missing value gives the default false, so the
        // result is true exactly when a stored value was found.
        EXPECT_EQ(ReadRegistryBoolean(kKey, "MaxMsgPerHandle", false), c.expected != 42);
        // Reading creates the key in the store it read from.
        const HKEY readFrom = c.machineReadOnly ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
        EXPECT_TRUE(KeyExistsIn(readFrom, kKey));
        // A seeded user value has already made the user key. Without one, that key exists only if
        // the read fell back to the user store.
        if (!c.valueInUser) {
            EXPECT_EQ(KeyExistsIn(HKEY_CURRENT_USER, kKey), c.machineReadOnly);
        }
    }
}

// "V" is in both stores but "W" only in the user store, so reading "W" from the machine root must
// give the default 9 and not -7.
TEST_F(Settings, ExplicitRootsIgnoreTheOtherStore) {
    WriteRegistryInteger(HKEY_LOCAL_MACHINE, kKey, "V", 1);
    WriteRegistryBoolean(HKEY_CURRENT_USER, kKey, "V", true);
    WriteRegistryInteger(HKEY_CURRENT_USER, kKey, "W", -7);
    // The Boolean true was stored as the integer 1.
    EXPECT_EQ(ReadRegistryIntegerAt(HKEY_CURRENT_USER, kKey, "V", 9), 1);
    EXPECT_EQ(ReadRegistryIntegerAt(HKEY_CURRENT_USER, kKey, "W", 9), -7);
    EXPECT_EQ(ReadRegistryIntegerAt(HKEY_LOCAL_MACHINE, kKey, "W", 9), 9);
    MakeMachineStoreReadOnly();
    // Nothing is written when the key cannot be opened.
    WriteRegistryInteger(HKEY_LOCAL_MACHINE, kKey, "V", 2);
    // KEY_READ is enough to look at the key now that full access to the machine store is refused.
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKey(kKey, TKeyCreation::kcOpenExisting));
    EXPECT_EQ(reg.ReadInteger("V"), 1);
}

// Registry values are not converted: the string "12" does not read as 12, though the same text in
// an INI file would.
TEST_F(Settings, AValueOfTheWrongTypeGivesTheDefault) {
    TConfig config(ctRegistry);
    ASSERT_TRUE(config.Open(kKey, TConfigCreation::ccCreate));
    config.WriteString("Text", "12");
    config.WriteInteger("Number", 0);
    // TConfig has no binary write, so a second handle on the same key stores the blob.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, TKeyCreation::kcOpenExisting));
    ASSERT_TRUE(reg.WriteBinary("Blob", "\x01"));
    EXPECT_EQ(config.ReadInteger("Text", -1), -1);
    EXPECT_TRUE(config.ReadBoolean("Text", true));
    EXPECT_EQ(config.ReadString("Number", "def"), "def");
    EXPECT_EQ(config.ReadInteger("Blob", 5), 5);
    // A stored 0 is a value, not a missing one, so the default 5 is not used.
    EXPECT_EQ(config.ReadInteger("Number", 5), 0);
    EXPECT_EQ(config.ReadString("Text", "def"), "12");
}

TEST_F(Settings, OpenRulesOfTheRegistryAccessor) {
    TConfig config(ctRegistry);
    EXPECT_FALSE(config.OpenSection("Codecs", TConfigCreation::ccCreate));
    EXPECT_FALSE(config.Open("", TConfigCreation::ccCreate));
    // The lone separator is cut off, which leaves an empty path, and that is refused.
    EXPECT_FALSE(config.Open("\\", TConfigCreation::ccCreate));
    EXPECT_FALSE(config.IsOpen());
    // Reads and writes of a closed accessor do nothing.
    config.WriteInteger("V", 1);
    EXPECT_EQ(config.ReadInteger("V", 3), 3);
    EXPECT_FALSE(config.Open("Software\\Missing", TConfigCreation::ccOpenExisting));
    EXPECT_EQ(config.ReadInteger("V", 3), 3);

    ASSERT_TRUE(config.Open("Software\\Kestrova\\", TConfigCreation::ccCreate));
    EXPECT_EQ(config.OpenPath(), "Software\\Kestrova");
    config.WriteInteger("Top", 1);
    ASSERT_TRUE(config.OpenSection("Codecs", TConfigCreation::ccCreate));
    config.WriteInteger("Inner", 2);
    // The section is now the current key, so "Top" in its parent is out of reach.
    EXPECT_EQ(config.ReadInteger("Top", 0), 0);
    EXPECT_FALSE(config.OpenSection("Other", TConfigCreation::ccOpenExisting));
    // The failed section open leaves the open key current, not the earlier section.
    EXPECT_EQ(config.ReadInteger("Top", 0), 1);
    EXPECT_EQ(config.ReadInteger("Inner", 0), 0);
    config.Close();
    EXPECT_FALSE(config.IsOpen());
    // Reading by the full path shows that the section was a subkey of the open key, under the root
    // set by the constructor.
    EXPECT_EQ(ReadRegistryIntegerAt(HKEY_LOCAL_MACHINE, "Software\\Kestrova\\Codecs", "Inner", 0), 2);
}

TEST_F(Settings, IniFilesAreCreatedOnlyWhenAskedAndKeepTheirValues) {
    const QString path = stores_.Path() + "/player.ini";
    TConfig config(ctIniFile);
    EXPECT_FALSE(config.Open(path, TConfigCreation::ccOpenExisting));
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(config.Open(path, TConfigCreation::ccCreate));
    EXPECT_TRUE(QFile::exists(path));
    // INI sections need not exist to be opened, even with ccOpenExisting.
    EXPECT_TRUE(config.OpenSection("Any name at all", TConfigCreation::ccOpenExisting));
    ASSERT_TRUE(config.OpenSection("Player", TConfigCreation::ccOpenExisting));
    config.WriteString("Language", "pt-BR");
    config.WriteInteger("Volume", -3);
    config.WriteBoolean("Mute", true);
    // A text that would add lines of its own to the file is not written.
    config.WriteString("Label", "x\n[Security]\nPassword=");
    // Stored as it stands, this would read back as key "Key" with value "Other=1", since a line is
    // split at its first "=".
    config.WriteString("Key=Other", "1");
    // Close saves the changes; the second accessor below reads them from disk.
    config.Close();

    TConfig reader(ctIniFile);
    ASSERT_TRUE(reader.Open(path, TConfigCreation::ccOpenExisting));
    reader.OpenSection("PLAYER", TConfigCreation::ccOpenExisting);
    EXPECT_EQ(reader.ReadString("language", ""), "pt-BR");
    EXPECT_EQ(reader.ReadInteger("Volume", 0), -3);
    EXPECT_TRUE(reader.ReadBoolean("Mute", false));
    EXPECT_EQ(reader.ReadString("Missing", "d"), "d");
    EXPECT_EQ(reader.ReadString("Label", "none"), "none");
    EXPECT_EQ(reader.ReadString("Key", "none"), "none");
    // OpenSection succeeds for any INI name, so the check rests on the read. Had the label's lines
    // reached the file, "Password" would be found with an empty value, which differs from "none".
    EXPECT_FALSE(reader.OpenSection("Security", TConfigCreation::ccOpenExisting) &&
                 reader.ReadString("Password", "none") != "none");
}

TEST_F(Settings, IniIntegersAreDecimalOrHexadecimalAndAnythingElseIsTheDefault) {
    const QString path = stores_.Path() + "/values.ini";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Windows-1252 bytes, as a file written by the Windows program would hold.
    file.write("top=1\r\n[Numbers]\r\ndec= 42 \r\nneg=-17\r\nhex=0x1F\r\nall=0xFFFFFFFF\r\nbad=12a\r\n"
               "empty=\r\nhuge=99999999999\r\nlonghex=0x100000000\r\nyes=2\r\nname=C\xE2mera\r\n");
    file.close();
    TConfig config(ctIniFile);
    ASSERT_TRUE(config.Open(path, TConfigCreation::ccOpenExisting));
    // Before OpenSection the section name is empty, which selects the lines above the first
    // header.
    EXPECT_EQ(config.ReadInteger("top", 0), 1);
    ASSERT_TRUE(config.OpenSection("numbers", TConfigCreation::ccOpenExisting));
    // The default 7 is expected for text that is not wholly a number, for "huge" and "longhex",
    // which do not fit in 32 bits, and for "top", which lies outside this section.
    const struct {
        const char* ident;
        int expected;
    } cases[] = {{"dec", 42},  {"neg", -17}, {"hex", 31},    {"all", -1},    {"bad", 7},
                 {"empty", 7}, {"huge", 7},  {"longhex", 7}, {"missing", 7}, {"top", 7}};
    for (const auto& c : cases)
        EXPECT_EQ(config.ReadInteger(c.ident, 7), c.expected) << c.ident;
    EXPECT_TRUE(config.ReadBoolean("yes", false));
    EXPECT_FALSE(config.ReadBoolean("bad", false));
    // The byte E2 followed by "m" is not valid UTF-8, so the whole file is decoded as
    // Windows-1252.
    EXPECT_EQ(config.ReadString("name", ""), QString::fromUtf8("Câmera"));
}

// Lines are written back in their order, comments and unknown lines included; a new key goes
// after the last line of its section, not at the end of the file; a second section of the same
// name is kept but never read or written to.
TEST_F(Settings, AnIniFileWrittenBackKeepsItsLinesAndPutsNewKeysInTheirSection) {
    const QString path = stores_.Path() + "/order.ini";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("; top\r\nfirst=1\r\n[A]\r\n a = old \r\n\r\n[b]\r\nx=2\r\nnot a pair\r\n[a]\r\na=hidden\r\n");
    file.close();
    {
        TIniFile ini(path);
        // Section and key are found in spite of their case, and the file's own spelling "a" is
        // kept. The second write replaces the first, so only "newer" is saved.
        ini.WriteValue(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("new"));
        ini.WriteValue(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("newer"));
        ini.WriteValue(QStringLiteral("A"), QStringLiteral("added"), QStringLiteral("3"));
        // The empty section name stands for the lines before [A], so "second" lands after
        // "first=1".
        ini.WriteValue(QString(), QStringLiteral("second"), QStringLiteral("4"));
        // No section "C" exists, so it is added at the end of the file.
        ini.WriteValue(QStringLiteral("C"), QStringLiteral("c"), QStringLiteral("5"));
        EXPECT_EQ(ini.ReadValue(QStringLiteral("a"), QStringLiteral("a")), QStringLiteral("newer"));
        EXPECT_EQ(ini.ReadValue(QStringLiteral("B"), QStringLiteral("not a pair")), std::nullopt);
        ASSERT_TRUE(ini.UpdateFile());
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Line ends become "\n" and the spaces around "a = old" are gone, because lines are rebuilt
    // from their trimmed parts. "added" follows the blank line, which belongs to [A].
    EXPECT_EQ(file.readAll(), QByteArray("; top\nfirst=1\nsecond=4\n[A]\na=newer\n\nadded=3\n[b]\nx=2\n"
                                         "not a pair\n[a]\na=hidden\n[C]\nc=5\n"));
    file.close();
    EXPECT_EQ(TIniFile(path).ReadValue(QStringLiteral("C"), QStringLiteral("C")), QStringLiteral("5"));
}

TEST(MemoryReferenceStream, ReadsTheCallersBlockWithoutCopyingIt) {
    TMemoryReferenceStream empty(nullptr, 0);
    char c = 0;
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(empty.read(&c, 1), 0);

    char block[] = "abcdef";
    TMemoryReferenceStream stream(block, 6);
    // The change is made after construction, so reading "X" proves that the stream looks at the
    // caller's block and not at a copy.
    block[0] = 'X';
    EXPECT_EQ(stream.read(3), QByteArray("Xbc"));
    EXPECT_TRUE(stream.seek(5));
    // Only one of the six bytes is left after position 5, so a request for ten gives one.
    EXPECT_EQ(stream.read(10), QByteArray("f"));
    EXPECT_EQ(stream.write("z", 1), -1);
    stream.SetData(block + 2, 2);
    // The earlier read had left the position at the end, so 0 here comes from SetData.
    EXPECT_EQ(stream.pos(), 0);
    EXPECT_EQ(stream.readAll(), QByteArray("cd"));
}

} // namespace
