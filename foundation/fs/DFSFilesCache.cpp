/*
 * Turns a folder's file list into a checksummed block of fixed-size entries, and back. Saving
 * collects the directory's files, encodes them in memory and writes them in one call, deleting the
 * result if that fails. Loading empties the directory's list first, sizes its read from the
 * header, and decodes everything before it adds a single file. The cache file is deleted after a
 * successful load, so one save serves one load. The directory pointer is held for the life of the
 * object and is used by both paths.
 */
#include "foundation/fs/DFSFilesCache.h"

#include "foundation/crypto/Crypt.h"
#include "foundation/fs/DFSDirectory.h"
#include "foundation/fs/DFSFile.h"
#include "foundation/fs/DFSFileHandle.h"
#include "foundation/fs/DFSPaths.h"
#include "platform/base/Exception.h"

#include <QtEndian>

#include <cstring>
#include <limits>

namespace {

constexpr char kVersion = 1;
constexpr int kHeaderSize = 5;
constexpr int kNameSize = 64;
// 1 length byte + 64 name bytes + 4 + 8 + 8 = 85. Decode reads the fields at fixed offsets from
// this sum, so a change here must be made there and in Encode as well.
constexpr int kEntrySize = 85;
constexpr int kDigestSize = 16;

// Fixes the byte order, so a file has the same bytes on any host; the width comes from T, which is
// why callers cast to an exact type.
template <typename T>
void Append(QByteArray& bytes, T value) {
    char raw[sizeof(T)];
    qToLittleEndian(value, raw);
    bytes.append(raw, sizeof(T));
}

template <typename T>
T Take(const char* at) {
    return qFromLittleEndian<T>(at);
}

void AppendDouble(QByteArray& bytes, double value) {
    quint64 raw = 0;
    // Copying the bits keeps the exact value and lets the double go through the integer byte-order
    // code.
    std::memcpy(&raw, &value, sizeof(raw));
    Append(bytes, raw);
}

double TakeDouble(const char* at) {
    const quint64 raw = Take<quint64>(at);
    double value = 0;
    std::memcpy(&value, &raw, sizeof(value));
    return value;
}

QByteArray Digest(const QByteArray& bytes) {
    return TCrypt::HashBytes(bytes, hiMD5);
}

// The name of an entry, or nothing when it is no name a file can have.
bool DecodeName(const char* field, QString& name) {
    // Without the unsigned cast a length byte above 127 could become negative and pass the upper
    // limit.
    const int length = static_cast<unsigned char>(field[0]);
    if (length == 0 || length > kNameSize)
        return false;
    const QByteArray utf8(field + 1, length);
    name = QString::fromUtf8(utf8);
    // Invalid UTF-8 turns into replacement characters and no longer gives the same bytes back.
    return name.toUtf8() == utf8 && IsValidDFSName(name);
}

// The number of bytes a file of `count` entries needs, or -1 when `bytes` cannot hold them.
qsizetype NeededSize(const QByteArray& bytes, qint32 count) {
    const qsizetype entries = count > 0 ? count : 0;
    // The first test keeps the subtraction from going negative, and dividing avoids multiplying an
    // unchecked count. With 106 bytes, (106 - 21) / 85 = 1, so a count of 1 fits and needs 106
    // bytes, while a count of 2 gives -1.
    if (bytes.size() < kHeaderSize + kDigestSize ||
        (bytes.size() - kHeaderSize - kDigestSize) / kEntrySize < entries)
        return -1;
    return kHeaderSize + entries * kEntrySize + kDigestSize;
}

} // namespace

TDFSFilesCache::TDFSFilesCache(TDFSDirectory* directory, const QString& fileName)
    : directory_(directory), fileName_(fileName) {
    if (!directory)
        throw EProgrammerError(QStringLiteral("Invalid directory for cache file"));
}

QString TDFSFilesCache::CacheFileFullPath() const {
    return JoinDFSPath(directory_->GetFullPath(), fileName_);
}

void TDFSFilesCache::InvalidateCacheFile() {
    DeleteFileDirect(CacheFileFullPath());
}

QByteArray TDFSFilesCache::Encode(const std::vector<TFindRecord>& entries) {
    QByteArray bytes;
    bytes.reserve(kHeaderSize + qsizetype(entries.size()) * kEntrySize + kDigestSize);
    bytes.append(kVersion);
    Append(bytes, static_cast<qint32>(entries.size()));
    for (const TFindRecord& entry : entries) {
        const QByteArray name = entry.Name.toUtf8();
        // One name that cannot be stored drops the whole listing, since a partial one would hide a
        // file.
        if (name.isEmpty() || name.size() > kNameSize)
            return {};
        bytes.append(static_cast<char>(name.size()));
        bytes.append(name);
        bytes.append(kNameSize - name.size(), '\0');
        Append(bytes, static_cast<qint32>(entry.Attr));
        Append(bytes, static_cast<qint64>(entry.Size));
        AppendDouble(bytes, entry.Date);
    }
    // The digest covers the version, the count and the entries, so it must be taken after the last
    // of them is appended.
    const QByteArray digest = Digest(bytes);
    if (digest.size() != kDigestSize)
        return {};
    return bytes + digest;
}

bool TDFSFilesCache::Decode(const QByteArray& bytes, std::vector<TFindRecord>& entries) {
    // Cleared first, and filled only at the end from a separate vector, so a refusal at any stage
    // leaves the caller with an empty list.
    entries.clear();
    // The size test must come first, because the version and the four count bytes are read
    // straight from the buffer.
    if (bytes.size() < kHeaderSize || bytes[0] != kVersion)
        return false;
    const qint32 count = Take<qint32>(bytes.constData() + 1);
    const qsizetype needed = NeededSize(bytes, count);
    if (needed < 0)
        return false;
    const qsizetype digestAt = needed - kDigestSize;
    // Checked before any entry is parsed. Only the bytes up to the computed end count, so trailing
    // bytes do not affect the result.
    if (Digest(bytes.left(digestAt)) != bytes.mid(digestAt, kDigestSize))
        return false;
    std::vector<TFindRecord> decoded;
    decoded.reserve(size_t(digestAt - kHeaderSize) / kEntrySize);
    for (qsizetype at = kHeaderSize; at < digestAt; at += kEntrySize) {
        const char* entry = bytes.constData() + at;
        TFindRecord record;
        if (!DecodeName(entry, record.Name))
            return false;
        // The offsets add up the fields before them: 1 + 64 = 65, then 65 + 4 = 69 and 69 + 8 =
        // 77.
        record.Attr = Take<qint32>(entry + 65);
        record.Size = Take<qint64>(entry + 69);
        record.Date = TakeDouble(entry + 77);
        if (record.Size < 0)
            return false;
        decoded.push_back(record);
    }
    entries = std::move(decoded);
    return true;
}

void TDFSFilesCache::SaveCacheFile() {
    const QString path = CacheFileFullPath();
    // Deleting first means that a save which stops early leaves no outdated listing to be loaded.
    InvalidateCacheFile();
    std::vector<TFindRecord> entries;
    entries.reserve(size_t(directory_->FileCount()));
    for (int i = 0; i < directory_->FileCount(); ++i) {
        const TDFSFile* file = directory_->FileAt(i);
        entries.push_back(TFindRecord{file->Name(), file->Attr(), file->GetSize(), file->Date()});
    }
    const QByteArray bytes = Encode(entries);
    // Empty bytes can only mean a failed encoding, since even a folder without files encodes to 21
    // bytes.
    if (bytes.isEmpty() || !CreateFileDirect(path))
        return;
    bool written = false;
    // The handle lives only inside this if, so it is closed before the file may be deleted below.
    if (const std::unique_ptr<TDFSFileHandle> handle =
            OpenFileDirect(path, fmOpenReadWrite | fmShareDenyNone)) {
        try {
            written = handle->Write(bytes.constData(), static_cast<std::int32_t>(bytes.size()),
                                    TShortTransfer::stRaise) == bytes.size();
        } catch (const EWriteError&) {
            written = false;
        }
    }
    // Covers a failed open, a raised write error and a short count alike.
    if (!written)
        DeleteFileDirect(path);
}

bool TDFSFilesCache::LoadCacheFile() {
    // Done before any check, so the early returns leave no files listed.
    directory_->ClearFiles();
    const QString path = CacheFileFullPath();
    if (!FileExistsDirect(path))
        return false;
    std::vector<TFindRecord> entries;
    {
        const std::unique_ptr<TDFSFileHandle> handle =
            OpenFileDirect(path, fmOpenReadWrite | fmShareDenyNone);
        if (!handle)
            return false;
        // The header says how much to read; the count is checked against the file's size before
        // anything that large is allocated.
        QByteArray header(kHeaderSize, '\0');
        const std::int64_t fileSize = handle->GetSize();
        if (fileSize < kHeaderSize + kDigestSize ||
            handle->ReadAt(header.data(), 0, kHeaderSize, TShortTransfer::stReturnCount) != kHeaderSize)
            return false;
        const qint32 count = Take<qint32>(header.constData() + 1);
        // The 64-bit arithmetic holds the largest count: 2147483647 entries of 85 bytes come to
        // about 182 billion, which would overflow 32 bits.
        const std::int64_t needed =
            kHeaderSize + std::int64_t(count > 0 ? count : 0) * kEntrySize + kDigestSize;
        // The second limit is there because the read takes a 32-bit count.
        if (needed > fileSize || needed > std::numeric_limits<std::int32_t>::max())
            return false;
        QByteArray bytes(qsizetype(needed), '\0');
        // Reads the header again along with the rest, since the digest covers it too.
        if (handle->ReadAt(bytes.data(), 0, std::int32_t(needed), TShortTransfer::stReturnCount) != needed ||
            !Decode(bytes, entries))
            return false;
    }
    try {
        for (const TFindRecord& entry : entries)
            directory_->GetFile(entry.Name, entry.Attr, entry.Date, entry.Size);
    } catch (const Exception&) {
        // Some entries may already have been added when one fails, so they are removed again.
        directory_->ClearFiles();
        return false;
    }
    // Runs after the inner block has closed the handle and after each entry is in the directory,
    // so a refused file is not deleted.
    InvalidateCacheFile();
    return true;
}
