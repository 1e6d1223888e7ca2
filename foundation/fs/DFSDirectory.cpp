/*
 * Keeps a tree of folders and files in memory that mirrors a part of the disk. Each folder owns
 * its files and sub-folders in lists sorted by name; Sync and SyncHere fill them from a cache file
 * or from the disk, and the methods ending in At walk a path from this folder to an entry and act
 * there. Creating and deleting touch the disk first and the lists afterwards, so a failure leaves
 * the entries in place. The running total of file sizes has a lock of its own, while the lists are
 * read and changed here without one.
 */
#include "foundation/fs/DFSDirectory.h"

#include "foundation/fs/DFSFile.h"
#include "foundation/fs/DFSFileHandle.h"
#include "foundation/fs/DFSFilesCache.h"
#include "foundation/fs/DFSPaths.h"
#include "platform/base/Exception.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <sys/stat.h>

namespace {

// The first item whose name does not sort before `name` (a const or a changeable position).
template <typename Items>
auto LowerBound(Items& items, const QString& name) {
    // The binary search relies on the list being sorted by CompareDFSNames, so new entries must go
    // in through InsertByName and not at the end.
    return std::lower_bound(items.begin(), items.end(), name, [](const auto& item, const QString& n) {
        return CompareDFSNames(item->Name(), n) < 0;
    });
}

template <typename T>
T* FindByName(const std::vector<std::unique_ptr<T>>& items, const QString& name) {
    // The search gives only the place where the name would stand, so the entry found there still
    // has to be compared.
    const auto it = LowerBound(items, name);
    return it != items.end() && (*it)->Name() == name ? it->get() : nullptr;
}

// Does not look for an equal name; callers search first. The returned pointer stays valid when the
// list grows, because the list moves the owning pointers and not the entries.
template <typename T>
T* InsertByName(std::vector<std::unique_ptr<T>>& items, std::unique_ptr<T> item) {
    const auto it = LowerBound(items, item->Name());
    return items.insert(it, std::move(item))->get();
}

// A folder link: synchronising sub-folders never enters one, so a link back up the tree cannot
// make it loop.
bool IsLink(const QString& path) {
    // lstat describes the link itself, where stat would follow it and report the target folder. A
    // path that cannot be read counts as no link.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

// A folder without an owner is the root, and its name is then the full path on which the paths
// below it are built.
TDFSDirectory::TDFSDirectory(TDFSDirectory* owner, const QString& name, TDFSDirectoryType dirType,
                             TDFSFilesCacheUse useFilesCache)
    : owner_(owner), name_(name), dirType_(dirType), useFilesCache_(useFilesCache) {
    if (name.isEmpty())
        throw EArgumentError(QStringLiteral("Invalid directory name"));
    filesCache_ = std::make_unique<TDFSFilesCache>(this, QString::fromLatin1(kFilesCacheFileName));
}

// The order matters: handles close first so that sizes are final, and the cache is saved while the
// entries still exist. A folder that was never listed saves nothing, as its entries may be only a
// few of those on disk. The cache object holds a pointer to this folder and goes before the lists
// do.
TDFSDirectory::~TDFSDirectory() {
    CloseFileHandles();
    if (listed_)
        filesCache_->SaveCacheFile();
    filesCache_.reset();
    ClearFiles();
    ClearSubDirectories();
}

// Climbs to the root on every call, so the path is not stored in each folder.
QString TDFSDirectory::GetFullPath() const {
    return owner_ ? JoinDFSPath(owner_->GetFullPath(), name_) : name_;
}

QString TDFSDirectory::GetParentPath() const {
    return owner_ ? WithDFSDelimiter(owner_->GetFullPath()) : QString();
}

std::int64_t TDFSDirectory::TotalSize() const {
    const std::lock_guard<std::mutex> lock(sizeLock_);
    return totalSize_;
}

TDFSDirectory* TDFSDirectory::FindSubDirectory(const QString& name) const {
    return FindByName(subDirectories_, name);
}

TDFSFile* TDFSDirectory::FindFile(const QString& name) const {
    return FindByName(files_, name);
}

TDFSFile* TDFSDirectory::FileAt(int index) const {
    return index >= 0 && index < FileCount() ? files_[static_cast<size_t>(index)].get() : nullptr;
}

// Adds an entry without touching the disk; the callers here make sure that the folder exists
// there.
TDFSDirectory* TDFSDirectory::GetSubDirectory(const QString& name) {
    if (TDFSDirectory* cached = FindSubDirectory(name))
        return cached;
    return InsertByName(subDirectories_,
                        std::make_unique<TDFSDirectory>(this, name, dtDirectory, useFilesCache_));
}

// For a name already listed, the attributes, date and size passed in are ignored and the entry is
// returned as it is. The size is added for a new entry only, so a repeated call does not count it
// twice.
TDFSFile* TDFSDirectory::GetFile(const QString& name, std::int32_t attr, TDateTime date, std::int64_t size) {
    if (TDFSFile* cached = FindFile(name))
        return cached;
    TDFSFile* file = InsertByName(files_, std::make_unique<TDFSFile>(this, name, attr, size, date));
    IncreaseSize(size);
    return file;
}

void TDFSDirectory::IncreaseSize(std::int64_t amount) {
    if (amount <= 0)
        return;
    const std::lock_guard<std::mutex> lock(sizeLock_);
    totalSize_ += amount;
}

// A negative amount is ignored rather than added, and the total stops at zero: taking 150 from 100
// leaves 0.
void TDFSDirectory::DecreaseSize(std::int64_t amount) {
    if (amount <= 0)
        return;
    const std::lock_guard<std::mutex> lock(sizeLock_);
    totalSize_ = std::max<std::int64_t>(totalSize_ - amount, 0);
}

// Returns false for a folder already in the tree, but takes over one that exists only on disk.
// mkdir makes a single level, so the parent must exist.
bool TDFSDirectory::CreateSubDirectory(const QString& name) {
    if (!IsValidDFSName(name) || SubDirectoryExists(name))
        return false;
    const QString path = JoinDFSPath(GetFullPath(), name);
    if (!DirectoryExistsDirect(path) && !QDir().mkdir(path))
        return false;
    GetSubDirectory(name);
    return true;
}

bool TDFSDirectory::CreateFile(const QString& name) {
    if (!IsValidDFSName(name))
        return false;
    const QString path = JoinDFSPath(GetFullPath(), name);
    TFindRecord record;
    // Unlike CreateSubDirectory, a known name is a success here; its size is brought up to date
    // from the disk if the file can be found there.
    if (TDFSFile* cached = FindFile(name)) {
        if (GetFindRecordDirect(path, record))
            cached->SetSize(record.Size);
        return true;
    }
    // A file already on disk is taken over as it is. Otherwise it is created and its record read
    // again, so the entry gets the attributes and date the file system gave it.
    if (!GetFindRecordDirect(path, record) && !(CreateFileDirect(path) && GetFindRecordDirect(path, record)))
        return false;
    GetFile(name, record.Attr, record.Date, record.Size);
    return true;
}

bool TDFSDirectory::DeleteFile(const QString& name) {
    const auto it = LowerBound(files_, name);
    if (it == files_.end() || (*it)->Name() != name)
        return false;
    const QString path = (*it)->GetFullPath();
    // A file that is already gone from the disk counts as deleted, so its entry is still removed.
    if (!DeleteFileDirect(path) && FileExistsDirect(path))
        return false;
    // The handles close before the size leaves the total, so that no write through them adds to
    // the total afterwards.
    const std::unique_ptr<TDFSFile> file = std::move(*it);
    files_.erase(it);
    file->CloseHandles();
    DecreaseSize(file->GetSize());
    return true;
}

// Searches the entries in memory, not the disk. Depth 0 covers this folder alone, 1 adds its
// direct sub-folders, and -1 goes down without limit; the mask is applied to file names and does
// not keep a sub-folder from being searched.
void TDFSDirectory::FindFiles(const QString& mask, TDFSFileList& list, int depth) const {
    const TFileNameMask fileMask(mask);
    const QString path = WithDFSDelimiter(GetFullPath());
    for (const std::unique_ptr<TDFSFile>& file : files_) {
        if (fileMask.Matches(file->Name()))
            list.Add(path, TFindRecord{file->Name(), file->Attr(), file->GetSize(), file->Date()});
    }
    if (depth != -1 && depth < 1)
        return;
    for (const std::unique_ptr<TDFSDirectory>& sub : subDirectories_)
        sub->FindFiles(mask, list, depth == -1 ? -1 : depth - 1);
}

void TDFSDirectory::CloseFileHandles() {
    for (const std::unique_ptr<TDFSFile>& file : files_)
        file->CloseHandles();
}

void TDFSDirectory::ClearFiles() {
    // The entries go before the total is reset, so that a write finishing on another thread
    // cannot add to the total afterwards.
    std::vector<std::unique_ptr<TDFSFile>> files = std::move(files_);
    files_.clear();
    // Destroyed before the lock is taken: an entry that changed the total while closing would
    // otherwise wait for a lock this thread already holds.
    files.clear();
    const std::lock_guard<std::mutex> lock(sizeLock_);
    totalSize_ = 0;
}

void TDFSDirectory::ClearSubDirectories() {
    std::vector<std::unique_ptr<TDFSDirectory>> subDirectories = std::move(subDirectories_);
    subDirectories_.clear();
}

// Adds the folders on the way that exist on disk but are not in the tree yet, without listing
// their files; only the last one is synchronised. It ends silently at the first level that the
// disk does not have.
void TDFSDirectory::Sync(const QString& path, TDFSSubdirectorySync sync) {
    QStringList names;
    if (!SplitDFSNames(path, names))
        return;
    TDFSDirectory* directory = this;
    for (const QString& name : names) {
        TDFSDirectory* sub = directory->FindSubDirectory(name);
        if (!sub) {
            if (!DirectoryExistsDirect(JoinDFSPath(directory->GetFullPath(), name)))
                return;
            sub = directory->GetSubDirectory(name);
        }
        directory = sub;
    }
    directory->SyncHere(sync);
}

void TDFSDirectory::SyncHere(TDFSSubdirectorySync sync) {
    const QString path = GetFullPath();
    // Only an empty list is filled; one that holds entries is kept and not compared with the disk.
    // The cache file is tried first when its use is allowed, and the disk is read if loading
    // fails.
    if (files_.empty()) {
        if (useFilesCache_ == TDFSFilesCacheUse::fcNotUsed || !filesCache_->LoadCacheFile()) {
            TDFSFileList list;
            FindFilesDirect(path, QStringLiteral("*.*"), list, 0);
            for (int i = 0; i < list.GetCount(); ++i) {
                const TFindRecord& info = list.GetItem(i)->Info;
                if (info.Name != QLatin1String(kFilesCacheFileName))
                    GetFile(info.Name, info.Attr, info.Date, info.Size);
            }
        }
        // Lets the destructor save the cache file.
        listed_ = true;
    }
    if (sync != TDFSSubdirectorySync::ssSynchronise)
        return;
    TDFSDirList directories;
    FindDirectoriesDirect(path, directories, 0);
    for (int i = 0; i < directories.GetCount(); ++i) {
        const QString& name = directories.GetItem(i)->Name;
        if (IsValidDFSName(name) && !IsLink(JoinDFSPath(path, name)))
            GetSubDirectory(name)->SyncHere(sync);
    }
}

// Like Sync, but creates the missing levels. The existence check comes first because
// CreateSubDirectory refuses a folder already in the tree. Levels made before a failure remain.
bool TDFSDirectory::ForceDirectories(const QString& path, TDFSSubdirectorySync sync) {
    QStringList names;
    if (!SplitDFSNames(path, names))
        return false;
    TDFSDirectory* directory = this;
    for (const QString& name : names) {
        if (!directory->SubDirectoryExists(name) && !directory->CreateSubDirectory(name))
            return false;
        directory = directory->FindSubDirectory(name);
    }
    directory->SyncHere(sync);
    return true;
}

TDFSDirectory* TDFSDirectory::FindDirectoryAt(const QString& path) const {
    QStringList names;
    if (!SplitDFSNames(path, names))
        return nullptr;
    const TDFSDirectory* directory = this;
    for (const QString& name : names) {
        directory = directory->FindSubDirectory(name);
        if (!directory)
            return nullptr;
    }
    // The search changes nothing, but callers such as CreateFileAt need a folder they can change,
    // and with no names in the path the result is this folder itself.
    return const_cast<TDFSDirectory*>(directory);
}

// For "a/b/c.txt" the name becomes "c.txt" and the folder "a/b" is looked up. The name is set even
// when that folder is not found, but left alone when the path cannot be split or has no names.
TDFSDirectory* TDFSDirectory::FindParentAt(const QString& path, QString& name) const {
    QStringList names;
    if (!SplitDFSNames(path, names) || names.isEmpty())
        return nullptr;
    name = names.takeLast();
    return FindDirectoryAt(names.join(QLatin1Char('/')));
}

TDFSFile* TDFSDirectory::FindFileAt(const QString& path) const {
    QString name;
    const TDFSDirectory* directory = FindParentAt(path, name);
    return directory ? directory->FindFile(name) : nullptr;
}

// The parent folder must already be in the tree; it is neither created nor looked for on disk.
bool TDFSDirectory::CreateFileAt(const QString& path) {
    QString name;
    TDFSDirectory* directory = FindParentAt(path, name);
    return directory && directory->CreateFile(name);
}

bool TDFSDirectory::DeleteFileAt(const QString& path) {
    QString name;
    TDFSDirectory* directory = FindParentAt(path, name);
    return directory && directory->DeleteFile(name);
}

void TDFSDirectory::FindFilesAt(const QString& path, const QString& mask, int depth,
                                TDFSFileList& list) const {
    if (const TDFSDirectory* directory = FindDirectoryAt(path))
        directory->FindFiles(mask, list, depth);
}

std::unique_ptr<TDFSFileHandle> TDFSDirectory::OpenFileAt(const QString& path, std::uint32_t flags) {
    TDFSFile* file = FindFileAt(path);
    return file ? file->OpenHandle(flags) : nullptr;
}

// Gives the size the entry holds, without asking the disk, and leaves the size argument untouched
// when the file is not in the tree.
bool TDFSDirectory::GetFileSizeAt(const QString& path, std::int64_t& size) const {
    const TDFSFile* file = FindFileAt(path);
    if (!file)
        return false;
    size = file->GetSize();
    return true;
}

// True means that the tree has an entry; a file on disk in a folder not yet synchronised is not
// found.
bool TDFSDirectory::FileExistsAt(const QString& path) const {
    return FindFileAt(path) != nullptr;
}
