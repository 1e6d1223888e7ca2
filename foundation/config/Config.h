// TConfig: the one accessor through which every setting is read and written, over the settings
// registry (platform/registry) or an INI file; and the one-call registry functions on top of it.
//
// Contract:
//  1. Nothing here raises on a missing key, a missing value, a value of another type or a
//     refused write: opens return false, reads return the caller's default, writes do nothing.
//  2. Registry access opens keys with full access (KEY_ALL_ACCESS | KEY_WOW64_64KEY), so opening
//     a key of the machine store (HKEY_LOCAL_MACHINE) succeeds only when that store is writable.
//     Integers and Booleans are 32-bit DWORD values (Booleans written 1 or 0, read as non-zero);
//     strings are string values.
//  3. ReadRegistryBoolean and ReadRegistryInteger read from HKEY_LOCAL_MACHINE and fall back to
//     HKEY_CURRENT_USER only when the machine key cannot be opened (created when missing) with
//     full access, whether or not the value exists there. All one-call functions create the key
//     when it is missing and the store allows it.
//  4. INI files hold text under sections; integers are decimal, or hexadecimal after "0x";
//     changes reach the disk (atomically) at Close, at the next Open and at destruction.
//  5. A TConfig is used by one thread for one short sequence of calls; the one-call functions
//     make their own and may run on any thread at the same time. No lock is held.
#pragma once

#include "platform/registry/Registry.h"

#include <QString>

#include <cstdint>
#include <memory>

class TIniFile;

enum TConfigType { ctRegistry = 0, ctIniFile = 1 };

// Whether Open and OpenSection may create what is missing.
enum class TConfigCreation { ccOpenExisting, ccCreate };

class TConfig {
public:
    explicit TConfig(TConfigType configType);
    ~TConfig();
    TConfig(const TConfig&) = delete;
    TConfig& operator=(const TConfig&) = delete;

    // Registry only, before Open.
    void SetRootKey(HKEY root);
    bool Open(const QString& path, TConfigCreation creation);
    void Close();
    bool OpenSection(const QString& section, TConfigCreation creation);

    bool IsOpen() const { return open_; }
    QString OpenPath() const { return openPath_; }
    QString Section() const { return section_; }

    QString ReadString(const QString& ident, const QString& defaultValue);
    std::int32_t ReadInteger(const QString& ident, std::int32_t defaultValue);
    bool ReadBoolean(const QString& ident, bool defaultValue);
    void WriteString(const QString& ident, const QString& value);
    void WriteInteger(const QString& ident, std::int32_t value);
    void WriteBoolean(const QString& ident, bool value);

private:
    const TConfigType configType_;
    std::unique_ptr<TRegistry> registry_;
    std::unique_ptr<TIniFile> iniFile_;
    QString openPath_;
    bool open_ = false;
    QString section_;
};

bool ReadRegistryBoolean(const QString& keyPath, const QString& valueName, bool defaultValue);
std::int32_t ReadRegistryInteger(const QString& keyPath, const QString& valueName, std::int32_t defaultValue);
std::int32_t ReadRegistryIntegerAt(HKEY root, const QString& keyPath, const QString& valueName,
                                   std::int32_t defaultValue);
void WriteRegistryBoolean(HKEY root, const QString& keyPath, const QString& valueName, bool value);
void WriteRegistryInteger(HKEY root, const QString& keyPath, const QString& valueName, std::int32_t value);
