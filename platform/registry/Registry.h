// TRegistry: the program's settings stores, kept in files, addressed as registry keys.
//
// Contract:
//  1. There are two stores: the machine store (HKEY_LOCAL_MACHINE) and the user store
//     (HKEY_CURRENT_USER). Their folders are `$KESTROVA_SETTINGS_DIR/machine` and
//     `$KESTROVA_SETTINGS_DIR/user` when that variable is set (tests always set it, so they never
//     touch a real user's settings); otherwise "/etc/kestrova/registry" and
//     "$XDG_CONFIG_HOME/kestrova/registry" (or "~/.config/kestrova/registry"). The variable is
//     read at every open, so a test may move the stores while it runs. Other predefined roots
//     exist in name only: every open below them fails.
//  2. A key path is a Windows-style path ("Software\Kestrova\Global\Codecs"); key and value names
//     are compared without regard to case. Each key is a folder; its values are one file in it.
//  3. Opening a key with any write right in its access mask (KEY_ALL_ACCESS, KEY_WRITE,
//     KEY_SET_VALUE, KEY_CREATE_SUB_KEY) succeeds only when the store is writable. The machine
//     store is writable when the process may write to its folder (or to the nearest existing
//     parent) and the folder holds no file named "#read-only"; that file lets an administrator
//     lock the machine settings and lets tests run as an ordinary user would, whatever the
//     process's own rights. The user store is writable when its folder can be written.
//  4. Values are typed: string, 32-bit integer (DWORD), 64-bit integer (QWORD) and binary. A read
//     of a missing value or of a value of another type returns no value (std::nullopt); reads
//     never raise. Writes return false when they fail and never raise.
//  5. Every write replaces the key's value file atomically (temporary file, flush, rename) under
//     an advisory lock of the key, so concurrent writers in this or other processes never lose
//     each other's values and a reader never sees half a file. Reads always see the file as it
//     is on disk: any change, by this process or another, means a fresh read. The process keeps
//     what it last read of a value file, of a key folder's existence and of a store's
//     writability, in one of two ways:
//     - Where the folders from the store folder down to the key folder lie on a local file system
//       whose changes the kernel reports, the process watches them (one change-notification
//       descriptor for the whole process; watches are put in place before the file is read, so a
//       change racing the read is reported). A read first takes the reports with one system call
//       that does not wait; any report, or reports lost to an overflow, forgets everything kept,
//       and otherwise the kept answer is given with no look at the disk.
//     - Elsewhere (network and user-space file systems, file systems not known to report every
//       change, no watch left, no notifications) the kept answer comes with the identity of the
//       file or folder it came from (device, inode, size, rights, owner, modification and change
//       times in nanoseconds), looked at at every read. States younger than three seconds are
//       never kept this way, since two changes within one tick of the file clock may leave the
//       same times.
//     Moving or replacing a folder above the store folder is not seen while the store folder
//     itself is watched. A store's writability is known again when its folder changes; a change
//     of the process's own credentials or a remount of the file system alone does not count.
//  6. An object belongs to the thread that uses it; separate objects may be used on separate
//     threads at the same time (what the process keeps of the files is shared and locked).
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

using HKEY = std::uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;

// Access rights of a key, with their Windows values (callers pass masks such as 0xF013F).
inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001u;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002u;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004u;
inline constexpr std::uint32_t KEY_READ = 0x20019u;
inline constexpr std::uint32_t KEY_WRITE = 0x20006u;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003Fu;
inline constexpr std::uint32_t KEY_WOW64_64KEY = 0x0100u;

enum class TRegValueType { rvString, rvInteger, rvInt64, rvBinary };

// Whether OpenKey may create a missing key.
enum class TKeyCreation { kcOpenExisting, kcCreateIfMissing };

// The folder of the store behind `root`; empty for roots that have no store.
QString RegistryStoreFolder(HKEY root);
// Whether keys of `root` may be opened with write rights (see the contract, item 3).
bool IsRegistryStoreWritable(HKEY root);

// How old the times of a file or folder must be before what was read from it is kept (item 5).
inline constexpr std::chrono::nanoseconds RegistryDefaultSettleTime = std::chrono::seconds(3);
// For tests: a negative time keeps every state at once, so that a test sees the kept answers
// checked against the files' facts without waiting for its files to age.
void SetRegistrySettleTime(std::chrono::nanoseconds settle);
// For tests: false keeps every state with the identity of its file, looked at at every read, as
// on file systems whose changes are not reported (item 5); true (the default) watches the folders
// where it can. Either forgets everything kept.
void SetRegistryFolderWatching(bool allowed);

class TRegistry {
public:
    explicit TRegistry(std::uint32_t access = KEY_ALL_ACCESS);
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Closes the current key and selects another store.
    void SetRootKey(HKEY root);
    HKEY RootKey() const { return root_; }
    void SetAccess(std::uint32_t access) { access_ = access; }
    std::uint32_t Access() const { return access_; }

    // Opens `path` below the root (a leading or trailing "\" is ignored); false when the key is
    // missing and may not be created, when the access mask asks for rights the store refuses, or
    // when the path is empty or not a valid key name. A failed open keeps the current key.
    bool OpenKey(const QString& path, TKeyCreation creation);
    void CloseKey();
    bool HasCurrentKey() const { return !keyFolder_.isEmpty(); }
    // Whether `path` exists below the root; needs no open key.
    bool KeyExists(const QString& path) const;

    bool ValueExists(const QString& name) const;
    std::optional<TRegValueType> ValueType(const QString& name) const;
    std::optional<QString> ReadString(const QString& name) const;
    std::optional<std::int32_t> ReadInteger(const QString& name) const;
    std::optional<std::int64_t> ReadInt64(const QString& name) const;
    std::optional<QByteArray> ReadBinary(const QString& name) const;

    // Writes need an open key opened with write rights.
    bool WriteString(const QString& name, const QString& value);
    bool WriteInteger(const QString& name, std::int32_t value);
    bool WriteInt64(const QString& name, std::int64_t value);
    bool WriteBinary(const QString& name, const QByteArray& value);
    bool DeleteValue(const QString& name);

private:
    bool Write(const QString& name, std::optional<TRegValueType> type, const QByteArray& data);
    std::optional<QByteArray> Read(const QString& name, TRegValueType type) const;

    HKEY root_ = HKEY_LOCAL_MACHINE;
    std::uint32_t access_;
    QString storeFolder_;
    QString keyFolder_;
    // The key's value file, and the same path in the file system's encoding.
    QString valuesFile_;
    QByteArray nativeValuesFile_;
    bool writable_ = false;
};
