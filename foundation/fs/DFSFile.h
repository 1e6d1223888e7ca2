// TDFSFile: one file of a directory in the cached directory model (DFSManager.h), with the
// handles open on it.
//
// Contract:
//  1. Ownership: the entry belongs to its TDFSDirectory, which creates and frees it; the handles
//     belong to whoever opened them.
//  2. Threads: the entry's name, attributes and date are changed only under the manager's lock.
//     Its size has a lock of its own, and so has its list of handles, so that handles written on
//     any thread can make the entry grow, and open and close, without the manager's lock. A
//     growing entry adds the growth to its directory's total under the directory's size lock.
//  3. Destroying the entry (or `CloseHandles`) closes every handle still open on it, the last
//     opened first. Their owners keep valid objects whose operations fail from then on.
//  4. The constructor raises EProgrammerError "Invalid owner" without a directory,
//     EArgumentError "Invalid file name" for an empty name and "Invalid file size" for a negative
//     size. Names are kept exactly as given: the file system tells "a" from " a" and "A".
#pragma once

#include "platform/base/DateTime.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TDFSDirectory;
class TDFSFileHandle;

// The handles open on one entry, shared by the entry and its handles so that a handle freed after
// its entry still finds the list (empty by then).
struct TDFSFileHandleLink {
    // The following field is protected by lock.
    std::mutex lock;
    std::vector<TDFSFileHandle*> handles;
};

class TDFSFile {
public:
    TDFSFile(TDFSDirectory* owner, const QString& name, std::int32_t attr, std::int64_t size, TDateTime date);
    ~TDFSFile();
    TDFSFile(const TDFSFile&) = delete;
    TDFSFile& operator=(const TDFSFile&) = delete;

    TDFSDirectory* Owner() const { return owner_; }
    const QString& Name() const { return name_; }
    std::int32_t Attr() const { return attr_; }
    TDateTime Date() const { return date_; }
    std::int64_t GetSize() const;
    // The directory's full path, "/" and the name.
    QString GetFullPath() const;

    // A handle on the file, joined to the entry; nullptr when the open fails.
    std::unique_ptr<TDFSFileHandle> OpenHandle(std::uint32_t flags);
    void CloseHandles();
    int HandleCount() const;

    // Grows the entry (and its directory's total) by a positive amount; anything else is ignored.
    void IncreaseSize(std::int64_t amount);
    // Grows the entry to `end` bytes when it is smaller: a handle wrote up to there.
    void GrowTo(std::int64_t end);
    // Takes the size the file now has on disk (after the manager truncated it), moving the
    // directory's total by the difference.
    void SetSize(std::int64_t size);

private:
    friend class TDFSFileHandle;

    TDFSDirectory* const owner_;
    const QString name_;
    const std::int32_t attr_;
    const TDateTime date_;
    // The following field is protected by sizeLock_.
    mutable std::mutex sizeLock_;
    std::int64_t size_;
    std::shared_ptr<TDFSFileHandleLink> handleLink_ = std::make_shared<TDFSFileHandleLink>();
};
