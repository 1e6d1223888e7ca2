/*
 * Reads and writes named settings through one accessor, over either a registry key or an INI file
 * as chosen at construction. Open closes what was open, attaches the back end and records the
 * path; OpenSection then selects a subkey or a section name, and the typed calls work on that
 * place. A non-null registry_ decides which back end a typed call uses, and open_ guards them, so
 * a closed accessor gives defaults and drops writes. The free functions build a short-lived
 * accessor, open one key and let the destructor close it.
 */
#include "foundation/config/Config.h"

#include "foundation/config/IniFile.h"
#include "foundation/fs/FileSystem.h"

namespace {

// Full access, and the 64-bit view of the registry that the Windows program asked for.
constexpr std::uint32_t kAccess = KEY_ALL_ACCESS | KEY_WOW64_64KEY;

TKeyCreation ToKeyCreation(TConfigCreation creation) {
    return creation == TConfigCreation::ccCreate ? TKeyCreation::kcCreateIfMissing
                                                 : TKeyCreation::kcOpenExisting;
}

// Accepts the text only when all of it is a number; otherwise gives nullopt, which ReadInteger
// turns into the caller's default. A sign is taken in decimal only: "-17" parses, "-0x1F" does
// not.
std::optional<std::int32_t> ParseIniInteger(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        // Hexadecimal gives the 32 bits as written: "0xFFFFFFFF" is -1.
        const QStringView digits = QStringView(t).mid(2);
        // More than eight digits skips the conversion and leaves ok false, so "0x100000000" is
        // refused rather than cut to 32 bits.
        const std::uint32_t value = digits.size() <= 8 ? digits.toUInt(&ok, 16) : 0;
        return ok ? std::optional<std::int32_t>(static_cast<std::int32_t>(value)) : std::nullopt;
    }
    const std::int32_t value = t.toInt(&ok, 10);
    return ok ? std::optional<std::int32_t>(value) : std::nullopt;
}

} // namespace

TConfig::TConfig(TConfigType configType) : configType_(configType) {
    if (configType_ == ctRegistry) {
        registry_ = std::make_unique<TRegistry>(kAccess);
        registry_->SetRootKey(HKEY_LOCAL_MACHINE);
    }
}

TConfig::~TConfig() {
    Close();
}

void TConfig::SetRootKey(HKEY root) {
    if (registry_)
        registry_->SetRootKey(root);
}

bool TConfig::Open(const QString& path, TConfigCreation creation) {
    // The copy is needed: OpenSection passes openPath_ itself, which Close clears below.
    QString p = path;
    if (p.endsWith(QLatin1Char('\\')) || p.endsWith(QLatin1Char('/')))
        p.chop(1);
    // Closing comes before the checks, so a failed Open leaves nothing open. It also saves pending
    // INI changes before the same file may be read again.
    Close();
    if (p.isEmpty())
        return false;
    if (configType_ == ctRegistry) {
        if (!registry_->OpenKey(p, ToKeyCreation(creation)))
            return false;
    } else {
        if (!FileExistsDirect(p) && !(creation == TConfigCreation::ccCreate && CreateFileDirect(p)))
            return false;
        iniFile_ = std::make_unique<TIniFile>(p);
    }
    openPath_ = p;
    open_ = true;
    return true;
}

void TConfig::Close() {
    if (registry_)
        registry_->CloseKey();
    // A file that was only read is not rewritten.
    if (iniFile_ && iniFile_->Modified())
        iniFile_->UpdateFile();
    iniFile_.reset();
    openPath_.clear();
    open_ = false;
    section_.clear();
}

bool TConfig::OpenSection(const QString& section, TConfigCreation creation) {
    if (!open_)
        return false;
    if (configType_ == ctRegistry) {
        // Makes the base key current again, so that a failed section open below does not leave an
        // earlier section selected.
        if (!Open(openPath_, TConfigCreation::ccCreate))
            return false;
        // openPath_ stays the base path, so after "Codecs" a section "Other" opens beside it, not
        // inside it.
        if (!registry_->OpenKey(openPath_ + QLatin1Char('\\') + section, ToKeyCreation(creation)))
            return false;
    }
    // An INI section is not looked up here: any name is accepted, whatever `creation` says, and a
    // section that does not exist shows only as defaults in later reads.
    section_ = section;
    return true;
}

QString TConfig::ReadString(const QString& ident, const QString& defaultValue) {
    if (!open_)
        return defaultValue;
    if (registry_)
        return registry_->ReadString(ident).value_or(defaultValue);
    return iniFile_->ReadValue(section_, ident).value_or(defaultValue);
}

std::int32_t TConfig::ReadInteger(const QString& ident, std::int32_t defaultValue) {
    if (!open_)
        return defaultValue;
    if (registry_)
        return registry_->ReadInteger(ident).value_or(defaultValue);
    const std::optional<QString> text = iniFile_->ReadValue(section_, ident);
    return text ? ParseIniInteger(*text).value_or(defaultValue) : defaultValue;
}

bool TConfig::ReadBoolean(const QString& ident, bool defaultValue) {
    // The default travels as 1 or 0 and so comes back unchanged when ReadInteger finds no usable
    // value.
    return ReadInteger(ident, defaultValue ? 1 : 0) != 0;
}

void TConfig::WriteString(const QString& ident, const QString& value) {
    if (!open_)
        return;
    if (registry_)
        registry_->WriteString(ident, value);
    else
        iniFile_->WriteValue(section_, ident, value);
}

void TConfig::WriteInteger(const QString& ident, std::int32_t value) {
    if (!open_)
        return;
    if (registry_)
        registry_->WriteInteger(ident, value);
    else
        iniFile_->WriteValue(section_, ident, QString::number(value));
}

void TConfig::WriteBoolean(const QString& ident, bool value) {
    WriteInteger(ident, value ? 1 : 0);
}

namespace {

// Opens `keyPath` under the machine store, or under the user store when the machine key cannot be
// opened with full access; false when neither opens.
bool OpenMachineThenUser(TConfig& config, const QString& keyPath) {
    config.SetRootKey(HKEY_LOCAL_MACHINE);
    if (config.Open(keyPath, TConfigCreation::ccCreate))
        return true;
    // The failed Open left the accessor closed, so the root can be changed before the second try.
    config.SetRootKey(HKEY_CURRENT_USER);
    return config.Open(keyPath, TConfigCreation::ccCreate);
}

} // namespace

bool ReadRegistryBoolean(const QString& keyPath, const QString& valueName, bool defaultValue) {
    TConfig config(ctRegistry);
    return OpenMachineThenUser(config, keyPath) ? config.ReadBoolean(valueName, defaultValue) : defaultValue;
}

std::int32_t ReadRegistryInteger(const QString& keyPath, const QString& valueName,
                                 std::int32_t defaultValue) {
    TConfig config(ctRegistry);
    return OpenMachineThenUser(config, keyPath) ? config.ReadInteger(valueName, defaultValue) : defaultValue;
}

std::int32_t ReadRegistryIntegerAt(HKEY root, const QString& keyPath, const QString& valueName,
                                   std::int32_t defaultValue) {
    TConfig config(ctRegistry);
    config.SetRootKey(root);
    return config.Open(keyPath, TConfigCreation::ccCreate) ? config.ReadInteger(valueName, defaultValue)
                                                           : defaultValue;
}

void WriteRegistryBoolean(HKEY root, const QString& keyPath, const QString& valueName, bool value) {
    WriteRegistryInteger(root, keyPath, valueName, value ? 1 : 0);
}

void WriteRegistryInteger(HKEY root, const QString& keyPath, const QString& valueName, std::int32_t value) {
    TConfig config(ctRegistry);
    config.SetRootKey(root);
    if (config.Open(keyPath, TConfigCreation::ccCreate))
        config.WriteInteger(valueName, value);
}
