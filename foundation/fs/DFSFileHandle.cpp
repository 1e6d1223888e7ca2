/*
 * Opens files under advisory sharing locks, moves bytes through one descriptor and serves repeated
 * reads from a window in memory. Each transfer runs its system call inside TransferAll, and
 * FinishRead or FinishWrite turns the outcome into a count, -1 or an exception. A handle joined to
 * a cached entry holds its own lock during an operation and reports where a write ended, so that
 * the entry can grow. The reader refills its window through ReadAt when a request misses it, and
 * goes straight to the file when the window cannot hold the request.
 */
#include "foundation/fs/DFSFileHandle.h"

#include "foundation/fs/DFSFile.h"
#include "foundation/fs/TransferLoop.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Compares whole values rather than testing bits, so stray bits such as 0x04 or a sharing of 0x50
// are refused.
bool ValidSharing(std::uint32_t sharing) {
    return sharing == 0x00 || sharing == fmShareExclusive || sharing == fmShareDenyWrite ||
           sharing == fmShareDenyRead || sharing == fmShareDenyNone;
}

// Opens `path` as the flags ask; -1 when the flags are invalid or the open or its lock fails.
int OpenWithFlags(const QString& path, std::uint32_t flags) {
    // Flags of 0x42 split into access 2 (read and write) and sharing 0x40.
    const std::uint32_t access = flags & 0x03u;
    const std::uint32_t sharing = flags & ~0x03u;
    if (access == 3 || !ValidSharing(sharing) || path.isEmpty())
        return -1;
    const int mode = access == fmOpenRead ? O_RDONLY : access == fmOpenWrite ? O_WRONLY : O_RDWR;
    const int fd = ::open(QFile::encodeName(path).constData(), mode | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // A directory can be opened for reading, so the type has to be checked on the descriptor.
    struct stat st {};
    const bool noSharing = sharing == 0x00 || sharing == fmShareExclusive;
    // The lock belongs to this one open of the file, so two handles in the same process conflict
    // just as two processes do. LOCK_NB makes a conflict fail the open at once instead of waiting.
    // Closing the descriptor gives the lock up.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) ||
        ::flock(fd, (noSharing ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

[[noreturn]] void RaiseReadError() {
    throw EReadError(QStringLiteral("Stream read error"));
}

// A write that moved only part of the bytes reports that part; one that failed before moving
// anything reports -1.
std::int32_t FinishWrite(const TTransferResult& result, std::int32_t count, TShortTransfer onShort) {
    if (result.Done == count)
        return count;
    if (onShort == TShortTransfer::stRaise)
        throw EWriteError(QStringLiteral("Stream write error"));
    // With 4 of 10 bytes written before a failure the result is 4; with none written it is -1.
    return result.Failed && result.Done == 0 ? -1 : result.Done;
}

// A read that fails part-way reports -1 like one that fails at once, so no caller takes the bytes
// moved before the failure for the file's content.
std::int32_t FinishRead(const TTransferResult& result, std::int32_t count, TShortTransfer onShort) {
    if (result.Done < count && onShort == TShortTransfer::stRaise)
        RaiseReadError();
    // A read of 10 bytes that meets the end of the file after 4 returns 4, since reaching the end
    // is no failure.
    return result.Failed ? -1 : result.Done;
}

} // namespace

TDFSFileHandle::TDFSFileHandle(const QString& fileFullPath, std::uint32_t flags) {
    fullPath_ = fileFullPath.trimmed();
    // Without a "/" lastIndexOf gives -1, so the name starts at 0 and is the whole path.
    fileName_ = fullPath_.mid(fullPath_.lastIndexOf(QLatin1Char('/')) + 1);
    fd_ = OpenWithFlags(fullPath_, flags);
    if (fd_ < 0)
        throw EFileOpenError(QStringLiteral("Error while opening the file %1").arg(fullPath_));
}

TDFSFileHandle::TDFSFileHandle(TDFSFile* owner, std::uint32_t flags) {
    if (!owner)
        throw EProgrammerError(QStringLiteral("Invalid owner"));
    fullPath_ = owner->GetFullPath();
    fileName_ = owner->Name();
    fd_ = OpenWithFlags(fullPath_, flags);
    if (fd_ < 0)
        throw EFileOpenError(QStringLiteral("Error while opening the file %1").arg(fullPath_));
    // The handle joins the entry only once its file is open, so a failed open leaves no pointer to
    // a dead object on the list.
    owner_ = owner;
    link_ = owner->handleLink_;
    const std::lock_guard<std::mutex> handles(link_->lock);
    link_->handles.push_back(this);
}

TDFSFileHandle::~TDFSFileHandle() {
    if (link_) {
        // After this the entry no longer reaches the handle; had it closed the handle first, the
        // handle is no longer on its list.
        const std::lock_guard<std::mutex> handles(link_->lock);
        std::erase(link_->handles, this);
    }
    // CloseForOwner sets fd_ to -1, which keeps a descriptor the entry already closed from being
    // closed twice. No handle lock is needed here, as the entry can no longer reach this object.
    if (fd_ >= 0)
        ::close(fd_);
}

// Tests link_ and not owner_: link_ stays as the constructor left it, while owner_ may be cleared
// by another thread and can be read only under the lock.
std::unique_lock<std::mutex> TDFSFileHandle::LockIfOwned() {
    return link_ ? std::unique_lock<std::mutex>(lock_) : std::unique_lock<std::mutex>();
}

void TDFSFileHandle::CloseForOwner() {
    const std::lock_guard<std::mutex> guard(lock_);
    if (fd_ >= 0)
        ::close(fd_);
    // A descriptor of -1 makes later system calls fail, and the cleared owner keeps GetSize and
    // ReportEnd away from an entry that is about to be freed.
    fd_ = -1;
    owner_ = nullptr;
}

void TDFSFileHandle::ReportEnd(std::int64_t end) {
    if (owner_)
        owner_->GrowTo(end);
}

std::int64_t TDFSFileHandle::GetSize() {
    const auto guard = LockIfOwned();
    if (owner_)
        return owner_->GetSize();
    // Also reached after the entry has closed the handle; fstat then fails on -1 and the result is
    // -1.
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

std::int64_t TDFSFileHandle::Seek(std::int64_t offset, TDFSFileHandleOrigin origin) {
    const auto guard = LockIfOwned();
    const int whence = origin == foBegin ? SEEK_SET : origin == foCurrent ? SEEK_CUR : SEEK_END;
    return ::lseek(fd_, static_cast<off_t>(offset), whence);
}

std::int64_t TDFSFileHandle::Pos() {
    const auto guard = LockIfOwned();
    return ::lseek(fd_, 0, SEEK_CUR);
}

std::int32_t TDFSFileHandle::Write(const void* buf, std::int32_t count, TShortTransfer onShort) {
    if (count <= 0)
        return -1;
    const auto guard = LockIfOwned();
    // The position must be taken before the write moves it. Starting at 100 and writing 50 bytes
    // reports an end of 150. Without an entry nobody uses the value, so the call is spared.
    const std::int64_t start = owner_ ? ::lseek(fd_, 0, SEEK_CUR) : 0;
    const auto* bytes = static_cast<const char*>(buf);
    const TTransferResult result = TransferAll(count, [&](std::int32_t done) {
        return ::write(fd_, bytes + done, static_cast<size_t>(count - done));
    });
    // Comes before FinishWrite, which may raise: bytes from a partial write are in the file and
    // must count in the entry's size.
    if (start >= 0 && result.Done > 0)
        ReportEnd(start + result.Done);
    return FinishWrite(result, count, onShort);
}

std::int32_t TDFSFileHandle::Read(void* buf, std::int32_t count, TShortTransfer onShort) {
    const auto guard = LockIfOwned();
    auto* bytes = static_cast<char*>(buf);
    // `done` is the number of bytes already moved, so each further call carries on behind them in
    // the buffer.
    const TTransferResult result = TransferAll(count, [&](std::int32_t done) {
        return ::read(fd_, bytes + done, static_cast<size_t>(count - done));
    });
    return FinishRead(result, count, onShort);
}

std::int32_t TDFSFileHandle::WriteAt(const void* buf, std::int64_t offset, std::int32_t count,
                                     TShortTransfer onShort) {
    if (count <= 0)
        return -1;
    const auto guard = LockIfOwned();
    TTransferResult result;
    // A negative offset skips the system call and goes to FinishWrite as a failure, which gives -1
    // or the exception as the caller chose.
    result.Failed = offset < 0;
    if (!result.Failed) {
        const auto* bytes = static_cast<const char*>(buf);
        result = TransferAll(count, [&](std::int32_t done) {
            return ::pwrite(fd_, bytes + done, static_cast<size_t>(count - done),
                            static_cast<off_t>(offset + done));
        });
    }
    if (result.Done > 0)
        ReportEnd(offset + result.Done);
    return FinishWrite(result, count, onShort);
}

std::int32_t TDFSFileHandle::ReadAt(void* buf, std::int64_t offset, std::int32_t count,
                                    TShortTransfer onShort) {
    const auto guard = LockIfOwned();
    TTransferResult result;
    result.Failed = offset < 0;
    if (!result.Failed) {
        auto* bytes = static_cast<char*>(buf);
        result = TransferAll(count, [&](std::int32_t done) {
            return ::pread(fd_, bytes + done, static_cast<size_t>(count - done),
                           static_cast<off_t>(offset + done));
        });
    }
    return FinishRead(result, count, onShort);
}

// The share is capped because 100 per cent would place the whole window before the requested
// offset. At 90 per cent, a window of 1000 keeps 100 bytes from the offset on.
TDFSFileCachedReader::TDFSFileCachedReader(std::int32_t maxCacheSize, std::int32_t backwardCachePercentage)
    : maxCacheSize_(maxCacheSize), backwardPercentage_(std::clamp(backwardCachePercentage, 0, 90)) {}

// Setting the same handle again keeps the window; call ClearCache to have its bytes read afresh.
void TDFSFileCachedReader::SetFileHandle(TDFSFileHandle* handle) {
    if (handle == handle_)
        return;
    handle_ = handle;
    ClearCache();
}

// The buffer stays for the next file.
void TDFSFileCachedReader::ClearCache() {
    windowStart_ = 0;
    cachedCount_ = 0;
}

// After a failed fill cachedCount_ is -1, so the window ends before it starts and even a request
// for 0 bytes misses.
bool TDFSFileCachedReader::InWindow(std::int64_t offset, std::int32_t count) const {
    return offset >= windowStart_ && offset + count <= windowStart_ + cachedCount_;
}

std::int32_t TDFSFileCachedReader::CachedRead(void* buf, std::int64_t offset, std::int32_t count,
                                              TShortTransfer onShort) {
    if (!handle_)
        throw EProgrammerError(QStringLiteral("File handle not assigned"));
    if (count < 0 || offset < 0) {
        if (onShort == TShortTransfer::stRaise)
            RaiseReadError();
        return -1;
    }
    if (count > maxCacheSize_)
        return DirectRead(buf, offset, count, onShort);
    if (!InWindow(offset, count)) {
        // Rounded up, in 64 bits so that the product cannot overflow: 25 per cent of 10 gives 3.
        // With an empty cache, a window of 1000 and 25 per cent, a read at 5000 fills from 4750.
        const std::int64_t backward =
            (static_cast<std::int64_t>(backwardPercentage_) * maxCacheSize_ + 99) / 100;
        FillCache(offset - backward, count);
        if (cachedCount_ < 0) {
            if (onShort == TShortTransfer::stRaise)
                RaiseReadError();
            return -1;
        }
        // The request may still stick out, for instance past the end of the file. The direct read
        // then returns the shorter count or raises, so a window never serves part of a request.
        if (!InWindow(offset, count))
            return DirectRead(buf, offset, count, onShort);
    }
    if (count > 0)
        std::memcpy(buf, cache_.constData() + (offset - windowStart_), static_cast<size_t>(count));
    return count;
}

std::int32_t TDFSFileCachedReader::DirectRead(void* buf, std::int64_t offset, std::int32_t count,
                                              TShortTransfer onShort) {
    return handle_->ReadAt(buf, offset, count, onShort);
}

void TDFSFileCachedReader::FillCache(std::int64_t start, std::int32_t count) {
    // Near the start of the file the backward share can reach below 0: offset 100 less 250 becomes
    // 0.
    start = std::max<std::int64_t>(start, 0);
    // Moving backward (the window lies at or after the new start): pull the start back by a
    // further window length less the request, so that the coming backward steps stay inside.
    if (cachedCount_ > 0 && windowStart_ >= start)
        start = std::max<std::int64_t>(start + count - maxCacheSize_, 0);
    windowStart_ = start;
    // The buffer grows to what the file holds from the start, so that a small file costs a small
    // buffer; the window is the same as with a full one, as the read stops at the end of the file.
    const std::int64_t size = handle_->GetSize();
    // For a file of 5030 bytes, a start of 4750 and a window of 1000, this is 280. A start past
    // the end still asks for 1 byte, and the read then finds 0.
    const std::int64_t wanted =
        size < 0 ? maxCacheSize_
                 : std::min<std::int64_t>(maxCacheSize_, std::max<std::int64_t>(size - start, 1));
    // Grows only, and never beyond maxCacheSize_, so the size fits the 32-bit count below.
    if (cache_.size() < wanted)
        cache_.resize(qsizetype(wanted));
    // Asks for the whole buffer, which may be larger than `wanted` after an earlier fill. A short
    // count is normal at the end of the file, hence stReturnCount.
    cachedCount_ =
        handle_->ReadAt(cache_.data(), start, std::int32_t(cache_.size()), TShortTransfer::stReturnCount);
}
