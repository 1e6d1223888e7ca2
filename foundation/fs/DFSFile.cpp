/*
 * Keeps a cached entry's size and its list of open handles in step with its directory's running
 * total. A write through a handle ends in GrowTo, which passes the growth on to the directory;
 * closing runs the other way, from the entry to its handles. Writing takes the handle's lock, then
 * the entry's size lock, then the directory's; closing takes the list's lock, then each handle's.
 */
#include "foundation/fs/DFSFile.h"

#include "foundation/fs/DFSDirectory.h"
#include "foundation/fs/DFSFileHandle.h"
#include "foundation/fs/DFSPaths.h"
#include "platform/base/Exception.h"

#include <algorithm>

TDFSFile::TDFSFile(TDFSDirectory* owner, const QString& name, std::int32_t attr, std::int64_t size,
                   TDateTime date)
    : owner_(owner), name_(name), attr_(attr), date_(date), size_(size) {
    if (!owner)
        throw EProgrammerError(QStringLiteral("Invalid owner"));
    if (name.isEmpty())
        throw EArgumentError(QStringLiteral("Invalid file name"));
    if (size < 0)
        throw EArgumentError(QStringLiteral("Invalid file size"));
}

TDFSFile::~TDFSFile() {
    CloseHandles();
}

std::int64_t TDFSFile::GetSize() const {
    const std::lock_guard<std::mutex> lock(sizeLock_);
    return size_;
}

QString TDFSFile::GetFullPath() const {
    return JoinDFSPath(owner_->GetFullPath(), name_);
}

// Only a failed open becomes nullptr; other exceptions pass through.
std::unique_ptr<TDFSFileHandle> TDFSFile::OpenHandle(std::uint32_t flags) {
    try {
        return std::make_unique<TDFSFileHandle>(this, flags);
    } catch (const EFileOpenError&) {
        return nullptr;
    }
}

void TDFSFile::CloseHandles() {
    const std::lock_guard<std::mutex> lock(handleLink_->lock);
    std::vector<TDFSFileHandle*>& handles = handleLink_->handles;
    // CloseForOwner waits for the handle's running operation and leaves the list alone, so the
    // walk stays valid.
    for (auto it = handles.rbegin(); it != handles.rend(); ++it)
        (*it)->CloseForOwner();
    handles.clear();
}

int TDFSFile::HandleCount() const {
    const std::lock_guard<std::mutex> lock(handleLink_->lock);
    return static_cast<int>(handleLink_->handles.size());
}

void TDFSFile::IncreaseSize(std::int64_t amount) {
    if (amount <= 0)
        return;
    const std::lock_guard<std::mutex> lock(sizeLock_);
    size_ += amount;
    owner_->IncreaseSize(amount);
}

void TDFSFile::GrowTo(std::int64_t end) {
    // The growth is measured against the size under the lock, so handles writing at once on
    // several threads each add only what they made new.
    const std::lock_guard<std::mutex> lock(sizeLock_);
    // With size 100, an end of 150 adds 50 to entry and total; 80 changes nothing.
    if (end <= size_)
        return;
    owner_->IncreaseSize(end - size_);
    size_ = end;
}

void TDFSFile::SetSize(std::int64_t size) {
    const std::lock_guard<std::mutex> lock(sizeLock_);
    size = std::max<std::int64_t>(size, 0);
    // Going from 100 to 40 takes 60 off the total; an equal size passes 0, which the directory
    // ignores.
    if (size > size_)
        owner_->IncreaseSize(size - size_);
    else
        owner_->DecreaseSize(size_ - size);
    size_ = size;
}
