#include "platform/registry/Registry.h"

#include "platform/files/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

// One value of a key, as stored in its value file.
struct TStoredValue {
    QString name;
    TRegValueType type;
    // String: UTF-8 text; integers: decimal text; binary: the bytes.
    QByteArray data;
};

// File names inside a key folder start with "#", which no encoded key name contains.
const char kValuesFileInFolder[] = "/#values";
const char kLockFile[] = "#lock";
const char kReadOnlyMarker[] = "#read-only";
const QByteArray kHeader = "KESTROVA SETTINGS 1";

QString SettingsRoot() {
    return QString::fromLocal8Bit(qgetenv("KESTROVA_SETTINGS_DIR"));
}

// Key names are case-insensitive: the folder of a key is its lower-case name, with everything
// but plain letters, digits, "-" and "_" percent-encoded so that no name can leave the store.
QString EncodeKeyName(const QString& name) {
    return QString::fromLatin1(QUrl::toPercentEncoding(name.toLower(), QByteArray(), QByteArray(".~")));
}

// The encoded form of a key path below its store ("/software/kestrova"); empty when the path
// names no key.
QString EncodeKeyPath(const QString& path) {
    QString encoded;
    for (const QString& part : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        encoded += QLatin1Char('/') + EncodeKeyName(part);
    return encoded;
}

bool CanWriteFolder(const QString& folder) {
    // The nearest folder that exists decides, since the missing ones would be created in it.
    QString probe = folder;
    while (!probe.isEmpty() && !QFileInfo::exists(probe)) {
        const int slash = probe.lastIndexOf(QLatin1Char('/'));
        probe = slash <= 0 ? QStringLiteral("/") : probe.left(slash);
        if (slash <= 0)
            break;
    }
    return ::access(QFile::encodeName(probe).constData(), W_OK | X_OK) == 0;
}

QByteArrayView TypeToken(TRegValueType type) {
    switch (type) {
    case TRegValueType::rvString:
        return "sz";
    case TRegValueType::rvInteger:
        return "dword";
    case TRegValueType::rvInt64:
        return "qword";
    case TRegValueType::rvBinary:
        return "binary";
    }
    return {};
}

std::optional<TRegValueType> TypeFromToken(QByteArrayView token) {
    for (TRegValueType t :
         {TRegValueType::rvString, TRegValueType::rvInteger, TRegValueType::rvInt64, TRegValueType::rvBinary})
        if (TypeToken(t) == token)
            return t;
    return std::nullopt;
}

// Holds the advisory lock of one key folder for the lifetime of the object.
class TKeyLock {
public:
    explicit TKeyLock(const QString& folder) {
        fd_ = ::open(QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kLockFile)).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~TKeyLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TKeyLock(const TKeyLock&) = delete;
    TKeyLock& operator=(const TKeyLock&) = delete;
    bool Locked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// What identifies one state of a file or folder on disk: any write, replacement, change of rights
// or of entries (for a folder) changes at least one of these facts.
struct TFileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    mode_t Mode = 0;
    uid_t Owner = 0;
    gid_t Group = 0;
    off_t Size = 0;
    timespec Modified{};
    timespec Changed{};

    bool operator==(const TFileIdentity& other) const {
        return Device == other.Device && Inode == other.Inode && Mode == other.Mode && Owner == other.Owner &&
               Group == other.Group && Size == other.Size && Modified.tv_sec == other.Modified.tv_sec &&
               Modified.tv_nsec == other.Modified.tv_nsec && Changed.tv_sec == other.Changed.tv_sec &&
               Changed.tv_nsec == other.Changed.tv_nsec;
    }
};

TFileIdentity IdentityOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_mode, st.st_uid, st.st_gid, st.st_size, st.st_mtim, st.st_ctim};
}

std::optional<TFileIdentity> IdentityOf(const QByteArray& path) {
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return std::nullopt;
    return IdentityOf(st);
}

timespec Now() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

// File times come from a clock that advances in ticks (and in whole seconds on some file
// systems), so two changes within one tick can leave the same times behind. A state is trusted
// only once both its times lie well before the moment it was looked at; a younger one is looked at
// again at every read.
std::atomic<std::int64_t> SettleNanoseconds{RegistryDefaultSettleTime.count()};

bool IsSettled(const TFileIdentity& identity, const timespec& checkedAt) {
    const auto nanoseconds = [](const timespec& t) {
        return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
    };
    const std::int64_t settle = SettleNanoseconds.load(std::memory_order_relaxed);
    const auto before = [&](const timespec& t) { return nanoseconds(t) < nanoseconds(checkedAt) - settle; };
    return before(identity.Modified) && before(identity.Changed);
}

// Whether changes below `folder` reach the process's change notifications: only on the local file
// systems listed here. Network file systems (NFS, SMB, CIFS, 9P, Ceph) and user-space ones (FUSE)
// may change without a word to this machine's kernel, so they, and every type not listed, are
// looked at at every read instead.
bool ReportsEveryChange(const QByteArray& folder) {
    struct statfs fs {};
    if (::statfs(folder.constData(), &fs) != 0)
        return false;
    switch (static_cast<std::uint32_t>(fs.f_type)) {
    case 0xEF53u:     // ext2, ext3, ext4
    case 0x58465342u: // XFS
    case 0x9123683Eu: // Btrfs
    case 0x01021994u: // tmpfs
    case 0x858458F6u: // ramfs
    case 0xF2F52010u: // F2FS
    case 0x2FC12FC1u: // ZFS
    case 0x794C7630u: // overlay (changes made through the overlay)
    case 0x4D44u:     // FAT
    case 0x2011BAB0u: // exFAT
        return true;
    default:
        return false;
    }
}

// Calls `visit` with each folder from `store` down to `folder` (which lies below it or is it),
// outermost first, as a view of its path, until it returns false; whether every call returned true.
template <typename TVisit>
bool ForEachFolderDown(const QString& store, const QString& folder, TVisit visit) {
    if (!visit(QStringView(store)))
        return false;
    for (qsizetype at = store.size(); at < folder.size();) {
        const qsizetype slash = folder.indexOf(QLatin1Char('/'), at + 1);
        at = slash < 0 ? folder.size() : slash;
        if (!visit(QStringView(folder).first(at)))
            return false;
    }
    return true;
}

// Texts are looked up in the maps and sets below by their views as well, without a copy.
struct TTextHash {
    using is_transparent = void;
    std::size_t operator()(QStringView text) const { return qHash(text); }
};
struct TTextEqual {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const { return a == b; }
};
using TTextSet = std::unordered_set<QString, TTextHash, TTextEqual>;

// What the stores' files said when they were last read, shared by every registry object of the
// process; the mutex guards all of it.
//
// An answer is kept in one of two ways. Where the folders from the store down to the key can be
// watched, the watches are put in place before the file is read and the answer is kept without
// anything else: the process's one change-notification descriptor is drained at every read, and
// any report forgets every watched answer (and, unless it tells only of changed files, every
// watch). Elsewhere an answer is kept with the identity of the file or folder it came from and
// given again only while a look at that identity finds it unchanged (and settled, see IsSettled).
class TStoreCache {
public:
    // The generation of the watched answers after watching every folder from `store` down to
    // `folder`; none when one of them cannot be watched (missing, on a file system whose changes may
    // go unreported, no watch left, no notifications at all), so the caller looks at identities.
    std::optional<std::uint64_t> Watch(const QString& store, const QString& folder) {
        const std::lock_guard lock(mutex_);
        DrainLocked();
        return WatchLocked(store, folder);
    }

    // The values kept for `file` while its folders are watched, or else what Watch(store, folder)
    // gives: a read of a value file takes both with one look at the reports.
    struct TWatchedValues {
        std::optional<QList<TStoredValue>> Values;
        std::optional<std::uint64_t> Generation;
    };
    TWatchedValues WatchedValuesOrWatch(const QString& file, const QString& store, const QString& folder) {
        const std::lock_guard lock(mutex_);
        DrainLocked();
        if (std::optional<QList<TStoredValue>> known = FindWatchedLocked(values_, file))
            return {std::move(known), std::nullopt};
        return {std::nullopt, WatchLocked(store, folder)};
    }

    // The answers kept while their folders are watched; an open takes both with one look at the
    // reports.
    struct TWatchedOpen {
        std::optional<bool> Writable;
        bool FolderExists = false;
    };
    TWatchedOpen WatchedOpen(const QString& store, const QString& folder) {
        const std::lock_guard lock(mutex_);
        DrainLocked();
        return {FindWatchedLocked(writable_, store), FindWatchedLocked(folderExists_, folder).has_value()};
    }
    std::optional<bool> WatchedWritable(const QString& store) { return FindWatched(writable_, store); }
    // Keeps an answer read after Watch returned `generation`, unless a change was reported since.
    void RememberWatchedWritable(const QString& store, std::uint64_t generation, bool writable) {
        RememberWatched(writable_, store, generation, writable);
    }
    void RememberWatchedValues(const QString& file, std::uint64_t generation,
                               const QList<TStoredValue>& values) {
        RememberWatched(values_, file, generation, values);
    }
    void RememberWatchedFolder(const QString& folder, std::uint64_t generation) {
        RememberWatched(folderExists_, folder, generation, true);
    }

    std::optional<bool> Writable(const QString& store, const TFileIdentity& identity) {
        return Find(writable_, store, identity);
    }
    void RememberWritable(const QString& store, const TFileIdentity& identity, bool writable) {
        Remember(writable_, store, {identity, writable});
    }

    std::optional<QList<TStoredValue>> Values(const QString& file, const TFileIdentity& identity) {
        return Find(values_, file, identity);
    }
    void RememberValues(const QString& file, const TFileIdentity& identity,
                        const QList<TStoredValue>& values) {
        Remember(values_, file, {identity, values});
    }
    void ForgetValues(const QString& file) {
        const std::lock_guard lock(mutex_);
        values_.erase(file);
    }

    // The encoded key paths depend on the text alone: they are kept without identity.
    std::optional<QString> Folder(const QString& path) { return Find(folders_, path, {}); }
    void RememberFolder(const QString& path, const QString& encoded) {
        Remember(folders_, path, {TFileIdentity{}, encoded});
    }

    // Whether answers may be kept by watching folders; a change forgets everything kept.
    void AllowWatching(bool allowed) {
        const std::lock_guard lock(mutex_);
        watchAllowed_ = allowed;
        ForgetAllLocked();
        unwatchable_.clear();
    }

private:
    // Watch, with the mutex held and the reports taken.
    std::optional<std::uint64_t> WatchLocked(const QString& store, const QString& folder) {
        if (!watchAllowed_)
            return std::nullopt;
        if (notify_ < 0) {
            notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (notify_ < 0)
                return std::nullopt;
        }
        constexpr std::size_t WatchLimit = 256;
        const bool allWatched = ForEachFolderDown(store, folder, [&](QStringView view) {
            if (watched_.contains(view))
                return true;
            if (unwatchable_.contains(view) || watched_.size() >= WatchLimit)
                return false;
            const QString path = view.toString();
            const QByteArray encoded = QFile::encodeName(path);
            if (!ReportsEveryChange(encoded)) {
                // Missing folders may appear later; a folder on such a file system stays there.
                if (QFileInfo(path).isDir())
                    unwatchable_.insert(path);
                return false;
            }
            constexpr std::uint32_t Changes = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                              IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
            if (::inotify_add_watch(notify_, encoded.constData(), Changes | IN_ONLYDIR) < 0) {
                if (errno == ENOSPC && unwatchable_.size() < WatchLimit)
                    unwatchable_.insert(path);
                return false;
            }
            watched_.insert(path);
            return true;
        });
        if (!allWatched)
            return std::nullopt;
        return generation_;
    }

    template <typename T>
    struct TKept {
        // None for an answer kept while its folders are watched.
        std::optional<TFileIdentity> Identity;
        T Value;
    };
    template <typename T>
    using TMap = std::unordered_map<QString, TKept<T>, TTextHash, TTextEqual>;

    template <typename T>
    std::optional<T> Find(const TMap<T>& map, const QString& key, const TFileIdentity& identity) {
        const std::lock_guard lock(mutex_);
        const auto it = map.find(key);
        if (it == map.end() || !it->second.Identity || !(*it->second.Identity == identity))
            return std::nullopt;
        return it->second.Value;
    }
    template <typename T>
    std::optional<T> FindWatched(TMap<T>& map, const QString& key) {
        const std::lock_guard lock(mutex_);
        DrainLocked();
        return FindWatchedLocked(map, key);
    }
    template <typename T>
    std::optional<T> FindWatchedLocked(const TMap<T>& map, const QString& key) const {
        const auto it = map.find(key);
        if (it == map.end() || it->second.Identity)
            return std::nullopt;
        return it->second.Value;
    }
    template <typename T>
    void RememberWatched(TMap<T>& map, const QString& key, std::uint64_t generation, T value) {
        const std::lock_guard lock(mutex_);
        DrainLocked();
        if (generation != generation_)
            return;
        RememberLocked(map, key, {std::nullopt, std::move(value)});
    }
    template <typename T>
    void Remember(TMap<T>& map, const QString& key, TKept<T> kept) {
        const std::lock_guard lock(mutex_);
        RememberLocked(map, key, std::move(kept));
    }
    // A process reads a few dozen keys; a map that grows past its limit is started again.
    template <typename T>
    void RememberLocked(TMap<T>& map, const QString& key, TKept<T> kept) {
        constexpr std::size_t Limit = 256;
        if (map.size() >= Limit)
            map.clear();
        map[key] = std::move(kept);
    }

    // Takes what the watches reported since the last look, with one read that does not wait. Any
    // report forgets every answer. The watches stay while the reports tell only of files changed in
    // the watched folders; a report about a folder (one of them or one inside them: it may now stand
    // where a watched one stood), a lost report (overflow) or a failed read forgets every watch too.
    // Reports left unread are taken at the next look, which comes before any answer is given or kept.
    void DrainLocked() {
        if (notify_ < 0)
            return;
        alignas(inotify_event) char events[4096];
        const ssize_t got = ::read(notify_, events, sizeof events);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got > 0 && OnlyFilesChanged(events, std::size_t(got)))
            ForgetAnswersLocked();
        else
            ForgetAllLocked();
    }
    static bool OnlyFilesChanged(const char* events, std::size_t size) {
        constexpr std::uint32_t WatchAffected =
            IN_ISDIR | IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;
        for (std::size_t at = 0; at < size;) {
            if (size - at < sizeof(inotify_event))
                return false;
            inotify_event event;
            std::memcpy(&event, events + at, sizeof event);
            if ((event.mask & WatchAffected) != 0 || event.len > size - at - sizeof event)
                return false;
            at += sizeof event + event.len;
        }
        return true;
    }
    void ForgetAnswersLocked() {
        writable_.clear();
        values_.clear();
        folderExists_.clear();
        ++generation_;
    }
    // Closing the descriptor removes its watches and drops whatever it still held.
    void ForgetAllLocked() {
        if (notify_ >= 0)
            ::close(notify_);
        notify_ = -1;
        watched_.clear();
        ForgetAnswersLocked();
    }

    std::mutex mutex_;
    TMap<bool> writable_;
    TMap<QString> folders_;
    TMap<QList<TStoredValue>> values_;
    TMap<bool> folderExists_;
    // The change-notification descriptor (-1 when none is open), the folders it watches and those
    // that cannot be watched; `generation_` counts the times everything watched was forgotten.
    int notify_ = -1;
    TTextSet watched_;
    TTextSet unwatchable_;
    std::uint64_t generation_ = 0;
    bool watchAllowed_ = true;
};

// Never destroyed, so that a thread still reading settings while the process ends finds it.
TStoreCache& Cache() {
    static auto* const cache = new TStoreCache;
    return *cache;
}

// Whether the key folder `folder` of the store `store` exists; the answer is kept while the folders
// down to it are watched.
bool KeyFolderExists(const QString& store, const QString& folder) {
    const std::optional<std::uint64_t> generation = Cache().Watch(store, folder);
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (generation)
        Cache().RememberWatchedFolder(folder, *generation);
    return true;
}

// The folder of `path` in the store folder `store`; empty when the path is not a valid key path.
QString KeyFolder(const QString& store, const QString& path) {
    if (store.isEmpty())
        return {};
    std::optional<QString> encoded = Cache().Folder(path);
    if (!encoded) {
        encoded = EncodeKeyPath(path);
        Cache().RememberFolder(path, *encoded);
    }
    return encoded->isEmpty() ? QString() : store + *encoded;
}

// What the store's writability is kept under.
QString WritableKey(HKEY root, const QString& store) {
    return QString::number(root) + QLatin1Char('|') + store;
}

} // namespace

QString RegistryStoreFolder(HKEY root) {
    const QString relocated = SettingsRoot();
    if (root == HKEY_LOCAL_MACHINE)
        return relocated.isEmpty() ? QStringLiteral("/etc/kestrova/registry")
                                   : relocated + QStringLiteral("/machine");
    if (root != HKEY_CURRENT_USER)
        return {};
    if (!relocated.isEmpty())
        return relocated + QStringLiteral("/user");
    QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/kestrova/registry");
}

void SetRegistrySettleTime(std::chrono::nanoseconds settle) {
    SettleNanoseconds.store(settle.count(), std::memory_order_relaxed);
}

void SetRegistryFolderWatching(bool allowed) {
    Cache().AllowWatching(allowed);
}

bool IsRegistryStoreWritable(HKEY root) {
    const QString store = RegistryStoreFolder(root);
    if (store.isEmpty())
        return false;
    // The answer depends only on the store's folder: its entries (the marker) and its owner and
    // rights. While the folder is watched, or the same, unchanged and settled, the answer is too.
    const QString cacheKey = WritableKey(root, store);
    if (const std::optional<bool> known = Cache().WatchedWritable(cacheKey))
        return *known;
    const auto lookAtStore = [&] {
        return !(root == HKEY_LOCAL_MACHINE &&
                 QFileInfo::exists(store + QLatin1Char('/') + QLatin1String(kReadOnlyMarker))) &&
               CanWriteFolder(store);
    };
    if (const std::optional<std::uint64_t> generation = Cache().Watch(store, store)) {
        const bool writable = lookAtStore();
        Cache().RememberWatchedWritable(cacheKey, *generation, writable);
        return writable;
    }
    const QByteArray encoded = QFile::encodeName(store);
    const timespec checkedAt = Now();
    const std::optional<TFileIdentity> identity = IdentityOf(encoded);
    if (identity)
        if (const std::optional<bool> known = Cache().Writable(cacheKey, *identity))
            return *known;
    const bool writable = lookAtStore();
    if (identity && IsSettled(*identity, checkedAt))
        Cache().RememberWritable(cacheKey, *identity, writable);
    return writable;
}

TRegistry::TRegistry(std::uint32_t access) : access_(access) {}

void TRegistry::SetRootKey(HKEY root) {
    CloseKey();
    root_ = root;
}

bool TRegistry::OpenKey(const QString& path, TKeyCreation creation) {
    // A failed open leaves the current key as it was.
    const QString store = RegistryStoreFolder(root_);
    const QString folder = KeyFolder(store, path);
    if (folder.isEmpty())
        return false;
    const bool wantsWrite = (access_ & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0;
    const TStoreCache::TWatchedOpen known = Cache().WatchedOpen(WritableKey(root_, store), folder);
    // Whether the store takes writes is looked at only when the open writes or makes the key: a
    // read of a key that exists needs no answer.
    std::optional<bool> writable = known.Writable;
    const auto storeWritable = [&] {
        if (!writable)
            writable = IsRegistryStoreWritable(root_);
        return *writable;
    };
    if (wantsWrite && !storeWritable())
        return false;
    if (!known.FolderExists && !KeyFolderExists(store, folder)) {
        if (creation != TKeyCreation::kcCreateIfMissing || !storeWritable() || !QDir().mkpath(folder))
            return false;
    }
    storeFolder_ = store;
    keyFolder_ = folder;
    // The value file's path is made once per open, for every read and write of the key.
    valuesFile_ = keyFolder_ + QLatin1String(kValuesFileInFolder);
    nativeValuesFile_ = QFile::encodeName(valuesFile_);
    writable_ = wantsWrite;
    return true;
}

void TRegistry::CloseKey() {
    storeFolder_.clear();
    keyFolder_.clear();
    valuesFile_.clear();
    nativeValuesFile_.clear();
    writable_ = false;
}

bool TRegistry::KeyExists(const QString& path) const {
    const QString folder = KeyFolder(RegistryStoreFolder(root_), path);
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

namespace {

// The values of a value file's text; lines that do not parse (a file damaged by hand) are skipped
// rather than failing the whole key.
// The lines and their fields are read in place: only the names and data kept are copied.
QList<TStoredValue> ParseValues(const QByteArray& text) {
    QList<TStoredValue> values;
    const QByteArrayView all(text);
    // The bytes of a field, without a copy, for the decoders that take whole arrays.
    const auto bytesOf = [](QByteArrayView field) {
        return QByteArray::fromRawData(field.data(), field.size());
    };
    qsizetype end = all.indexOf('\n');
    if (all.first(end < 0 ? all.size() : end) != kHeader)
        return values;
    while (end >= 0) {
        const qsizetype start = end + 1;
        end = all.indexOf('\n', start);
        const QByteArrayView line = all.sliced(start, (end < 0 ? all.size() : end) - start);
        // Three fields, split at exactly two spaces.
        const qsizetype first = line.indexOf(' ');
        const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        if (second < 0 || line.indexOf(' ', second + 1) >= 0)
            continue;
        const std::optional<TRegValueType> type = TypeFromToken(line.first(first));
        if (!type)
            continue;
        const QByteArrayView name = line.sliced(first + 1, second - first - 1);
        const QByteArrayView data = line.sliced(second + 1);
        // A name without "%" is its own decoding.
        TStoredValue value{name.contains('%')
                               ? QString::fromUtf8(QByteArray::fromPercentEncoding(bytesOf(name)))
                               : QString::fromUtf8(name),
                           *type,
                           {}};
        bool ok = true;
        switch (*type) {
        case TRegValueType::rvString:
            value.data = QByteArray::fromPercentEncoding(bytesOf(data));
            break;
        case TRegValueType::rvInteger:
            value.data = QByteArray::number(data.toUInt(&ok));
            break;
        case TRegValueType::rvInt64:
            value.data = QByteArray::number(data.toULongLong(&ok));
            break;
        case TRegValueType::rvBinary:
            value.data = QByteArray::fromHex(bytesOf(data));
            break;
        }
        if (ok)
            values.append(value);
    }
    return values;
}

// The bytes of the file at `path` and its facts, taken from the file that is read (which may have
// been replaced since its path was looked at) before its bytes, so that a change while they are
// read shows as new facts; none when it cannot be read, with `missing` telling whether it is not
// there.
struct TReadFile {
    QByteArray Text;
    struct stat Facts {};
};

std::optional<TReadFile> ReadWhole(const QByteArray& path, bool& missing) {
    TReadFile file;
    std::optional<QByteArray> text = ReadWholeFile(path, &file.Facts, &missing);
    if (!text)
        return std::nullopt;
    file.Text = *std::move(text);
    return file;
}

// Reads the value file of a key (at `encoded`, in the file system's encoding) as it is on disk; a
// missing file is a key without values.
QList<TStoredValue> LoadValues(const QByteArray& encoded) {
    bool missing = false;
    const std::optional<TReadFile> file = ReadWhole(encoded, missing);
    return file ? ParseValues(file->Text) : QList<TStoredValue>{};
}

// The same as LoadValues, answered from the values last read from the file without a look at the
// disk while the folders from `store` down to the key are watched, or otherwise while the file is
// that same file, unchanged and settled: one look at the file's facts instead of reading it.
QList<TStoredValue> LoadValuesOnce(const QString& store, const QString& folder, const QString& path,
                                   const QByteArray& encoded) {
    TStoreCache::TWatchedValues watched = Cache().WatchedValuesOrWatch(path, store, folder);
    if (watched.Values)
        return *std::move(watched.Values);
    bool missing = false;
    // The watches come first, so that a change racing the read is reported.
    if (const std::optional<std::uint64_t> generation = watched.Generation) {
        const std::optional<TReadFile> file = ReadWhole(encoded, missing);
        if (!file && !missing)
            return {};
        const QList<TStoredValue> values = file ? ParseValues(file->Text) : QList<TStoredValue>();
        Cache().RememberWatchedValues(path, *generation, values);
        return values;
    }
    const std::optional<TFileIdentity> seen = IdentityOf(encoded);
    if (!seen)
        return {};
    if (std::optional<QList<TStoredValue>> known = Cache().Values(path, *seen))
        return *std::move(known);
    const timespec checkedAt = Now();
    const std::optional<TReadFile> file = ReadWhole(encoded, missing);
    if (!file)
        return {};
    QList<TStoredValue> values = ParseValues(file->Text);
    const TFileIdentity identity = IdentityOf(file->Facts);
    if (IsSettled(identity, checkedAt))
        Cache().RememberValues(path, identity, values);
    return values;
}

QByteArray SerializeValues(const QList<TStoredValue>& values) {
    QByteArray out = kHeader + '\n';
    for (const TStoredValue& v : values) {
        out += TypeToken(v.type);
        out += ' ' + v.name.toUtf8().toPercentEncoding() + ' ';
        out += v.type == TRegValueType::rvString   ? v.data.toPercentEncoding()
               : v.type == TRegValueType::rvBinary ? v.data.toHex()
                                                   : v.data;
        out += '\n';
    }
    return out;
}

qsizetype IndexOf(const QList<TStoredValue>& values, const QString& name) {
    for (qsizetype i = 0; i < values.size(); ++i)
        if (values[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

std::optional<TRegValueType> TRegistry::ValueType(const QString& name) const {
    if (keyFolder_.isEmpty())
        return std::nullopt;
    const QList<TStoredValue> values =
        LoadValuesOnce(storeFolder_, keyFolder_, valuesFile_, nativeValuesFile_);
    const qsizetype i = IndexOf(values, name);
    if (i < 0)
        return std::nullopt;
    return values[i].type;
}

bool TRegistry::ValueExists(const QString& name) const {
    return ValueType(name).has_value();
}

std::optional<QByteArray> TRegistry::Read(const QString& name, TRegValueType type) const {
    if (keyFolder_.isEmpty())
        return std::nullopt;
    const QList<TStoredValue> values =
        LoadValuesOnce(storeFolder_, keyFolder_, valuesFile_, nativeValuesFile_);
    const qsizetype i = IndexOf(values, name);
    if (i < 0 || values[i].type != type)
        return std::nullopt;
    return values[i].data;
}

std::optional<QString> TRegistry::ReadString(const QString& name) const {
    const std::optional<QByteArray> data = Read(name, TRegValueType::rvString);
    if (!data)
        return std::nullopt;
    return QString::fromUtf8(*data);
}

std::optional<std::int32_t> TRegistry::ReadInteger(const QString& name) const {
    const std::optional<QByteArray> data = Read(name, TRegValueType::rvInteger);
    if (!data)
        return std::nullopt;
    // A DWORD is unsigned on disk; callers read it as the signed 32-bit value of the same bits.
    return static_cast<std::int32_t>(data->toUInt());
}

std::optional<std::int64_t> TRegistry::ReadInt64(const QString& name) const {
    const std::optional<QByteArray> data = Read(name, TRegValueType::rvInt64);
    if (!data)
        return std::nullopt;
    return static_cast<std::int64_t>(data->toULongLong());
}

std::optional<QByteArray> TRegistry::ReadBinary(const QString& name) const {
    return Read(name, TRegValueType::rvBinary);
}

bool TRegistry::Write(const QString& name, std::optional<TRegValueType> type, const QByteArray& data) {
    if (keyFolder_.isEmpty() || !writable_)
        return false;
    const TKeyLock lock(keyFolder_);
    if (!lock.Locked())
        return false;
    QList<TStoredValue> values = LoadValues(nativeValuesFile_);
    const qsizetype i = IndexOf(values, name);
    if (!type) {
        if (i < 0)
            return false;
        values.removeAt(i);
    } else if (i < 0) {
        values.append({name, *type, data});
    } else {
        values[i].type = *type;
        values[i].data = data;
    }
    const bool written = ReplaceFileAtomically(valuesFile_, SerializeValues(values));
    // The new file has a new identity anyway; this frees what the old one said.
    Cache().ForgetValues(valuesFile_);
    return written;
}

bool TRegistry::WriteString(const QString& name, const QString& value) {
    return Write(name, TRegValueType::rvString, value.toUtf8());
}

bool TRegistry::WriteInteger(const QString& name, std::int32_t value) {
    return Write(name, TRegValueType::rvInteger, QByteArray::number(static_cast<std::uint32_t>(value)));
}

bool TRegistry::WriteInt64(const QString& name, std::int64_t value) {
    return Write(name, TRegValueType::rvInt64, QByteArray::number(static_cast<std::uint64_t>(value)));
}

bool TRegistry::WriteBinary(const QString& name, const QByteArray& value) {
    return Write(name, TRegValueType::rvBinary, value);
}

bool TRegistry::DeleteValue(const QString& name) {
    return Write(name, std::nullopt, {});
}
