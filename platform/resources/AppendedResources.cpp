/*
 * Reads, builds and replaces a table of named byte blocks at the end of a file, and loads
 * resources compiled into the program. The table readers go through Locate, which starts at the
 * last 32 bytes and works backwards over a TByteSource, so a file on disk and one in memory pass
 * the same checks. The writers call Locate first, because the size it reports tells where the old
 * table starts; WithTable cuts there and appends what BuildTable makes. Locate and BuildTable must
 * agree on the position and width of each field, so change them together.
 */
#include "platform/resources/AppendedResources.h"

#include "platform/files/AtomicFile.h"

#include <QFile>
#include <QtEndian>

#include <sys/stat.h>
#include <zlib.h>

namespace {

// Count, directory size, table size, checksum, version and magic: 4 + 4 + 8 + 4 + 4 + 8.
constexpr qint64 kFooterSize = 32;
// The array also holds a terminating zero, which is why its uses pass a length of 8.
constexpr char kMagic[] = "KSTRVRES";
constexpr std::uint32_t kFormatVersion = 1;
// Type, name length, offset and length: the directory bytes of an entry besides its name.
constexpr qint64 kEntryFixedSize = 2 + 2 + 8 + 8;

// Random access to the bytes of a file, on disk or in memory.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    virtual qint64 Size() const = 0;
    // The range must lie within Size(), as the memory version slices without a check of its own;
    // Locate compares its ranges with the file size before it reads.
    virtual std::optional<QByteArray> Read(qint64 offset, qint64 length) = 0;
};

class TMemorySource : public TByteSource {
public:
    explicit TMemorySource(QByteArrayView bytes) : bytes_(bytes) {}
    qint64 Size() const override { return bytes_.size(); }
    std::optional<QByteArray> Read(qint64 offset, qint64 length) override {
        return bytes_.sliced(offset, length).toByteArray();
    }

private:
    // Not owned: the viewed bytes must outlive the source.
    QByteArrayView bytes_;
};

class TFileSource : public TByteSource {
public:
    explicit TFileSource(QFile& file) : file_(file) {}
    qint64 Size() const override { return file_.size(); }
    std::optional<QByteArray> Read(qint64 offset, qint64 length) override {
        if (!file_.seek(offset))
            return std::nullopt;
        QByteArray bytes = file_.read(length);
        // A short read, as when the file shrank after its size was taken, counts as a failure, so
        // Locate can index the result without checking its length again.
        if (bytes.size() != length)
            return std::nullopt;
        return bytes;
    }

private:
    QFile& file_;
};

// Takes any address: directory fields follow names of any length and so are often unaligned.
template <typename T>
T Get(const char* p) {
    return qFromLittleEndian<T>(p);
}

// Callers name T explicitly, since it fixes the field's width in the file.
template <typename T>
void Put(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    qToLittleEndian<T>(value, bytes);
    out.append(bytes, sizeof(T));
}

std::uint32_t Crc(const QByteArray& bytes, qint64 length) {
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(length)));
}

// Reads the table at the end of `source`; `tableSize` is 0 when there is none.
TResourceTableResult Locate(TByteSource& source, QList<TAppendedResource>& resources, qint64& tableSize) {
    resources.clear();
    tableSize = 0;
    const qint64 fileSize = source.Size();
    if (fileSize < kFooterSize)
        return TResourceTableResult::rtNoTable;
    const std::optional<QByteArray> footer = source.Read(fileSize - kFooterSize, kFooterSize);
    if (!footer)
        return TResourceTableResult::rtFileError;
    const char* f = footer->constData();
    // Tested before any other field: without the magic these bytes are just the end of an ordinary
    // file.
    if (QByteArrayView(f + 24, 8) != QByteArrayView(kMagic, 8))
        return TResourceTableResult::rtNoTable;
    const std::uint32_t count = Get<std::uint32_t>(f);
    const qint64 directorySize = Get<std::uint32_t>(f + 4);
    const std::uint64_t size = Get<std::uint64_t>(f + 8);
    // The size is compared with the file size first, so its cast to qint64 cannot turn negative.
    // The count is limited by the smallest possible entry: a directory of 42 bytes can hold at
    // most 42 / 20 = 2 entries.
    if (Get<std::uint32_t>(f + 20) != kFormatVersion || size > static_cast<std::uint64_t>(fileSize) ||
        static_cast<qint64>(size) < kFooterSize + directorySize || count > directorySize / kEntryFixedSize)
        return TResourceTableResult::rtDamaged;
    const qint64 bodySize = static_cast<qint64>(size) - kFooterSize;
    const std::optional<QByteArray> body = source.Read(fileSize - static_cast<qint64>(size), bodySize);
    if (!body)
        return TResourceTableResult::rtFileError;
    // The checksum covers data and directory but not the footer, whose sizes and version were
    // checked above.
    if (Crc(*body, bodySize) != Get<std::uint32_t>(f + 16))
        return TResourceTableResult::rtDamaged;

    const qint64 dataSize = bodySize - directorySize;
    const char* d = body->constData() + dataSize;
    qint64 pos = 0;
    QList<TAppendedResource> found;
    for (std::uint32_t i = 0; i < count; ++i) {
        // `pos` never passes directorySize, so subtracting from what is left cannot go negative,
        // here or in the name check below.
        if (directorySize - pos < kEntryFixedSize)
            return TResourceTableResult::rtDamaged;
        const std::uint16_t type = Get<std::uint16_t>(d + pos);
        const qint64 nameLength = Get<std::uint16_t>(d + pos + 2);
        if (directorySize - pos - kEntryFixedSize < nameLength)
            return TResourceTableResult::rtDamaged;
        const QString name = QString::fromUtf8(d + pos + 4, nameLength);
        // The offset follows the name and the length follows the offset: with a 1-byte name they
        // stand at 5 and 13, and the next entry starts at 21.
        const std::uint64_t offset = Get<std::uint64_t>(d + pos + 4 + nameLength);
        const std::uint64_t length = Get<std::uint64_t>(d + pos + 12 + nameLength);
        // Comparing the offset first keeps the subtraction from wrapping; adding offset and length
        // instead could overflow 64 bits.
        if (offset > static_cast<std::uint64_t>(dataSize) ||
            length > static_cast<std::uint64_t>(dataSize) - offset)
            return TResourceTableResult::rtDamaged;
        found.append({name, type, body->mid(static_cast<qsizetype>(offset), static_cast<qsizetype>(length))});
        pos += kEntryFixedSize + nameLength;
    }
    // Bytes left over mean that the entry count and the directory size disagree.
    if (pos != directorySize)
        return TResourceTableResult::rtDamaged;
    // Results are handed out only after every check, so any other outcome leaves the list empty
    // and the size 0.
    resources = found;
    tableSize = static_cast<qint64>(size);
    return TResourceTableResult::rtOK;
}

QByteArray BuildTable(const QList<TAppendedResource>& resources) {
    QByteArray data;
    QByteArray directory;
    for (const TAppendedResource& r : resources) {
        // The length field has 16 bits, so a longer name is cut to 65535 bytes.
        const QByteArray name = r.Name.toUtf8().left(0xFFFF);
        Put<std::uint16_t>(directory, r.Type);
        Put<std::uint16_t>(directory, static_cast<std::uint16_t>(name.size()));
        directory += name;
        // The size of the data before this entry's bytes are added is the entry's offset: after a
        // first entry of 5 bytes, the second gets offset 5.
        Put<std::uint64_t>(directory, static_cast<std::uint64_t>(data.size()));
        Put<std::uint64_t>(directory, static_cast<std::uint64_t>(r.Data.size()));
        data += r.Data;
    }
    QByteArray table = data + directory;
    // Must be taken before the footer fields are appended, because Locate computes it over data
    // and directory alone.
    const std::uint32_t crc = Crc(table, table.size());
    Put<std::uint32_t>(table, static_cast<std::uint32_t>(resources.size()));
    Put<std::uint32_t>(table, static_cast<std::uint32_t>(directory.size()));
    // Two footer fields, 8 bytes, are already in `table`. With 5 data and 42 directory bytes it
    // holds 55 here, and 55 - 8 + 32 gives 79.
    Put<std::uint64_t>(table, static_cast<std::uint64_t>(table.size() - 8 + kFooterSize));
    Put<std::uint32_t>(table, crc);
    Put<std::uint32_t>(table, kFormatVersion);
    table.append(kMagic, 8);
    return table;
}

// Compares device and inode, so a link or another spelling of the path is recognized too. A path
// that cannot be examined counts as a different file.
bool SameFile(const QString& a, const char* b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(b, &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

const char kOwnProgram[] = "/proc/self/exe";

// The file's bytes up to its table of `tableSize` bytes, followed by a new table of `resources`.
QByteArray WithTable(QByteArrayView file, qint64 tableSize, const QList<TAppendedResource>& resources) {
    // `tableSize` must come from Locate over these same bytes; 0 keeps the whole file.
    return file.first(file.size() - tableSize).toByteArray() + BuildTable(resources);
}

} // namespace

TResourceTableResult ReadAppendedResources(const QString& path, QList<TAppendedResource>& resources) {
    // Locate clears the list too, but is not reached when the file cannot be opened.
    resources.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return TResourceTableResult::rtFileError;
    TFileSource source(file);
    qint64 tableSize = 0;
    return Locate(source, resources, tableSize);
}

TResourceTableResult ParseAppendedResources(QByteArrayView file, QList<TAppendedResource>& resources) {
    TMemorySource source(file);
    qint64 tableSize = 0;
    return Locate(source, resources, tableSize);
}

std::optional<QByteArray> WithAppendedResources(QByteArrayView file,
                                                const QList<TAppendedResource>& resources) {
    TMemorySource source(file);
    QList<TAppendedResource> existing;
    qint64 tableSize = 0;
    const TResourceTableResult result = Locate(source, existing, tableSize);
    if (result != TResourceTableResult::rtOK && result != TResourceTableResult::rtNoTable)
        return std::nullopt;
    // An empty `resources` still writes a table, a bare 32-byte footer that reads back as rtOK
    // with no entries.
    return WithTable(file, tableSize, resources);
}

// A missing entry, a missing or damaged table and an unreadable file all give nullopt; an entry
// without data gives an empty array instead.
std::optional<QByteArray> FindAppendedResource(const QString& path, const QString& name, std::uint16_t type) {
    QList<TAppendedResource> resources;
    if (ReadAppendedResources(path.isEmpty() ? QString::fromLatin1(kOwnProgram) : path, resources) !=
        TResourceTableResult::rtOK)
        return std::nullopt;
    for (const TAppendedResource& r : resources)
        if (r.Type == type && r.Name.compare(name, Qt::CaseInsensitive) == 0)
            return r.Data;
    return std::nullopt;
}

TResourceUpdateResult UpdateAppendedResource(const QString& path, const QString& name, std::uint16_t type,
                                             const QByteArray& data) {
    if (SameFile(path, kOwnProgram))
        return TResourceUpdateResult::ruRunningProgram;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return TResourceUpdateResult::ruFileError;
    const QByteArray bytes = file.readAll();
    file.close();
    // The table is located and checked once; the new one replaces it where it starts.
    TMemorySource source(bytes);
    QList<TAppendedResource> resources;
    qint64 tableSize = 0;
    // A file without a table goes on with an empty list and size 0, so its first entry creates the
    // table.
    if (Locate(source, resources, tableSize) == TResourceTableResult::rtDamaged)
        return TResourceUpdateResult::ruDamagedTable;
    bool replaced = false;
    for (TAppendedResource& r : resources) {
        // A replaced entry keeps its place and the spelling of its stored name; only the data
        // changes.
        if (r.Type == type && r.Name.compare(name, Qt::CaseInsensitive) == 0) {
            r.Data = data;
            replaced = true;
        }
    }
    if (!replaced)
        resources.append({name, type, data});
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return TResourceUpdateResult::ruFileError;
    // The mask drops the file-type bits from st_mode and keeps the permission and special bits.
    return ReplaceFileAtomically(path, WithTable(bytes, tableSize, resources), st.st_mode & 07777)
               ? TResourceUpdateResult::ruOK
               : TResourceUpdateResult::ruFileError;
}

QString BuiltInResourcePath(const QString& name) {
    return QStringLiteral(":/") + name;
}

std::optional<QByteArray> LoadBuiltInResource(const QString& name) {
    QFile file(BuiltInResourcePath(name));
    // An empty name would address the resource root itself, so it counts as not found.
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}
