#include "platform/registry/Registry.h"

#include "platform/files/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QUrl>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
const char kValuesFile[] = "#values";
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

// The folder of `path` in the store of `root`; empty when the path is not a valid key path.
QString KeyFolder(HKEY root, const QString& path) {
    const QString store = RegistryStoreFolder(root);
    if (store.isEmpty())
        return {};
    QString folder = store;
    int parts = 0;
    for (const QString& part : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        folder += QLatin1Char('/') + EncodeKeyName(part);
        ++parts;
    }
    return parts == 0 ? QString() : folder;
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

QByteArray TypeToken(TRegValueType type) {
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

std::optional<TRegValueType> TypeFromToken(const QByteArray& token) {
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

bool IsRegistryStoreWritable(HKEY root) {
    const QString store = RegistryStoreFolder(root);
    if (store.isEmpty())
        return false;
    if (root == HKEY_LOCAL_MACHINE &&
        QFileInfo::exists(store + QLatin1Char('/') + QLatin1String(kReadOnlyMarker)))
        return false;
    return CanWriteFolder(store);
}

TRegistry::TRegistry(std::uint32_t access) : access_(access) {}

void TRegistry::SetRootKey(HKEY root) {
    CloseKey();
    root_ = root;
}

bool TRegistry::OpenKey(const QString& path, TKeyCreation creation) {
    // A failed open leaves the current key as it was.
    const QString folder = KeyFolder(root_, path);
    if (folder.isEmpty())
        return false;
    const bool wantsWrite = (access_ & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0;
    const bool storeWritable = IsRegistryStoreWritable(root_);
    if (wantsWrite && !storeWritable)
        return false;
    if (!QFileInfo(folder).isDir()) {
        if (creation != TKeyCreation::kcCreateIfMissing || !storeWritable || !QDir().mkpath(folder))
            return false;
    }
    keyFolder_ = folder;
    writable_ = wantsWrite;
    return true;
}

void TRegistry::CloseKey() {
    keyFolder_.clear();
    writable_ = false;
}

bool TRegistry::KeyExists(const QString& path) const {
    const QString folder = KeyFolder(root_, path);
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

namespace {

QString ValuesPath(const QString& folder) {
    return folder + QLatin1Char('/') + QLatin1String(kValuesFile);
}

// Reads the value file of a key; a missing file is a key without values, and lines that do not
// parse (a file damaged by hand) are skipped rather than failing the whole key.
QList<TStoredValue> LoadValues(const QString& folder) {
    QList<TStoredValue> values;
    QFile file(ValuesPath(folder));
    if (!file.open(QIODevice::ReadOnly))
        return values;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty() || lines.first() != kHeader)
        return values;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(' ');
        if (fields.size() != 3)
            continue;
        const std::optional<TRegValueType> type = TypeFromToken(fields[0]);
        if (!type)
            continue;
        TStoredValue value{QString::fromUtf8(QByteArray::fromPercentEncoding(fields[1])), *type, {}};
        bool ok = true;
        switch (*type) {
        case TRegValueType::rvString:
            value.data = QByteArray::fromPercentEncoding(fields[2]);
            break;
        case TRegValueType::rvInteger:
            value.data = QByteArray::number(fields[2].toUInt(&ok));
            break;
        case TRegValueType::rvInt64:
            value.data = QByteArray::number(fields[2].toULongLong(&ok));
            break;
        case TRegValueType::rvBinary:
            value.data = QByteArray::fromHex(fields[2]);
            break;
        }
        if (ok)
            values.append(value);
    }
    return values;
}

QByteArray SerializeValues(const QList<TStoredValue>& values) {
    QByteArray out = kHeader + '\n';
    for (const TStoredValue& v : values) {
        out += TypeToken(v.type) + ' ' + v.name.toUtf8().toPercentEncoding() + ' ';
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
    const QList<TStoredValue> values = LoadValues(keyFolder_);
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
    const QList<TStoredValue> values = LoadValues(keyFolder_);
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
    QList<TStoredValue> values = LoadValues(keyFolder_);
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
    return ReplaceFileAtomically(ValuesPath(keyFolder_), SerializeValues(values));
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
