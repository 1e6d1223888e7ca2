// Fuzz target: settings files as a person or another program may leave them: a key's value file in
// the settings store and an INI file. Reading either must never crash or leak, whatever the bytes;
// a value written into a damaged INI file must read back after the file is saved and read again.
// The first byte picks the file, and for a value file the name asked for, so that each input is
// written and read as one file: every read of a value file opens and parses it anew. Of the INI
// inputs, one in eight, drawn by a hash of all the input's bytes, is also saved and read again.
#include "foundation/config/IniFile.h"
#include "foundation/fs/FuzzFiles.h"
#include "foundation/fs/FuzzedInputHash.h"
#include "platform/registry/Registry.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>

namespace {

// The value file of a key made once in a private settings store.
QString ValueFile(const QString& storeRoot) {
    qputenv("KESTROVA_SETTINGS_DIR", storeRoot.toUtf8());
    TRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (!registry.OpenKey(QStringLiteral("Software\\Fuzz"), TKeyCreation::kcCreateIfMissing) ||
        !registry.WriteString(QStringLiteral("A"), QStringLiteral("a")))
        std::abort();
    QDirIterator files(storeRoot, {QStringLiteral("#values")}, QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    if (!files.hasNext())
        std::abort();
    return files.next();
}

// The key is opened once for reading: an open depends on the folders alone, which no input changes,
// while each read of its values looks at the file's content anew.
const TRegistry& ReadOnlyKey() {
    static TRegistry registry(KEY_READ);
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (!registry.OpenKey(QStringLiteral("Software\\Fuzz"), TKeyCreation::kcOpenExisting))
        std::abort();
    return registry;
}

void ReadValueFile(const TRegistry& registry, const QString& name) {
    registry.ValueType(name);
    registry.ReadString(name);
    registry.ReadInteger(name);
    registry.ReadInt64(name);
    registry.ReadBinary(name);
}

// Saving replaces the file through a copy, which costs many times what reading it does: one INI
// input in eight takes that path. The share is drawn by the hash rather than by the first byte:
// the inputs that save reach more code, so that, kept by most mutations, they would soon make up
// most of the corpus and of the inputs run.
bool SavesIni(const std::uint8_t* data, std::size_t size) {
    return FuzzedInputHash(data, size) >> 29 == 0;
}

void ReadAndUpdateIni(const QString& path, bool save) {
    TIniFile ini(path);
    ini.ReadValue(QStringLiteral("Global"), QStringLiteral("Language"));
    ini.ReadValue(QString(), QStringLiteral("A"));
    ini.WriteValue(QStringLiteral("Global"), QStringLiteral("Language"), QStringLiteral("pt=BR"));
    if (ini.ReadValue(QStringLiteral("Global"), QStringLiteral("Language")) != QStringLiteral("pt=BR"))
        std::abort();
    if (!save)
        return;
    if (!ini.UpdateFile())
        std::abort();
    if (TIniFile(path).ReadValue(QStringLiteral("Global"), QStringLiteral("Language")) !=
        QStringLiteral("pt=BR"))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir Folder;
    static const QString Values = ValueFile(Folder.filePath(QStringLiteral("settings")));
    static const QString Ini = Folder.filePath(QStringLiteral("settings.ini"));
    // Nothing replaces the value file once it is made: it is written in place through one descriptor.
    static TFuzzFile ValuesFile(FuzzNativePath(Values));
    // The INI file is written in place through one descriptor as well, until a save replaces it:
    // the next INI input opens the new file.
    static std::optional<TFuzzFile> IniFile;
    if (size == 0)
        return 0;
    // Opened with the first input rather than with the empty one the fuzzer runs first, whose
    // coverage it does not count: the open's code counts as covered, as it did when every input
    // opened the key.
    static const TRegistry& Key = ReadOnlyKey();
    // Names are matched without regard to case and stored percent-encoded: "%41" is a name of its own.
    static const QString Names[] = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("%41")};
    const std::uint8_t pick = data[0] % 4;
    if (pick < 3) {
        ValuesFile.Write(data + 1, size - 1);
        ReadValueFile(Key, Names[pick]);
    } else {
        if (!IniFile)
            IniFile.emplace(FuzzNativePath(Ini));
        IniFile->Write(data + 1, size - 1);
        const bool save = SavesIni(data, size);
        ReadAndUpdateIni(Ini, save);
        if (save)
            IniFile.reset();
    }
    return 0;
}
