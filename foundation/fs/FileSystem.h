// The file-system layer: existence tests, creation, deletion, copying, listings and the working
// folder for temporary files.
//
// Contract:
//  1. Paths use "/" as the delimiter. Names follow the file system's own rules (case matters);
//     only the masks of the listings compare without regard to case, as the program's stored
//     masks ("*.*", "*.dix") expect.
//  2. None of these functions raises: each reports failure through its Boolean or empty result.
//  3. Listings report files in the order the file system returns them. Attributes are the
//     program's attribute bits (fa...): a name starting with "." counts as hidden, a file its
//     owner may not write counts as read-only, regular files carry faArchive. Symbolic links are
//     reported as what they point to; a dangling link is skipped. A listing never enters the
//     same folder twice, so a link that points back up the tree cannot make it loop.
//  4. Every function takes an optional cached-listing manager first in its DFS... form; without
//     one (the only way the player calls them) it is the direct form, with one it goes through
//     the manager's model of the folders it has synchronised (DFSManager.h).
//  5. Free functions without shared state: any thread may call them.
#pragma once

#include "platform/base/DateTime.h"

#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TDFSFileHandle;
class TDFSManager;

// File attribute bits, with the values the program's stored listings use.
inline constexpr std::int32_t faReadOnly = 0x01;
inline constexpr std::int32_t faHidden = 0x02;
inline constexpr std::int32_t faSysFile = 0x04;
inline constexpr std::int32_t faDirectory = 0x10;
inline constexpr std::int32_t faArchive = 0x20;

struct TFindRecord {
    QString Name;
    std::int32_t Attr = 0;
    std::int64_t Size = 0;
    // Last write, local time, cut to two seconds.
    TDateTime Date = 0;
};

struct TDFSFileInfo {
    // The folder, ending in "/"; the full name is Path + Info.Name.
    QString Path;
    TFindRecord Info;
};

struct TDFSDirInfo {
    // The parent folder, ending in "/".
    QString Path;
    QString Name;
};

// An owning list of entries in the order they were added. Out-of-range indexes give nullptr
// (GetItem) or are ignored (Delete).
template <typename T>
class TDFSInfoList {
public:
    void Add(const T& entry) { items_.push_back(std::make_unique<T>(entry)); }
    void Clear() { items_.clear(); }
    void Delete(int index) {
        if (index >= 0 && index < GetCount())
            items_.erase(items_.begin() + index);
    }
    int GetCount() const { return static_cast<int>(items_.size()); }
    const T* GetItem(int index) const {
        return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)].get() : nullptr;
    }

private:
    std::vector<std::unique_ptr<T>> items_;
};

class TDFSFileList : public TDFSInfoList<TDFSFileInfo> {
public:
    void Add(const QString& path, const TFindRecord& info) { TDFSInfoList::Add(TDFSFileInfo{path, info}); }
};

class TDFSDirList : public TDFSInfoList<TDFSDirInfo> {
public:
    void Add(const QString& path, const QString& name) { TDFSInfoList::Add(TDFSDirInfo{path, name}); }
};

bool FileExistsDirect(const QString& path);
bool DirectoryExistsDirect(const QString& path);
bool ForceDirectoriesDirect(const QString& path);
bool CreateFileDirect(const QString& path);
// Copies contents and permission bits (a copied executable stays executable) of a regular file
// (anything else, a named pipe too, fails at once); an existing target is replaced only once the
// copy is complete. The copy is written under target +
// kCopyingSuffix first (a link planted there is refused, not followed), synced, then renamed.
// keepGoing, when given, is asked before each block is read: once it answers false the copy stops
// and answers false, so that a stop need not wait for a large file on a slow disk. A copy that
// fails or stops leaves nothing at either name.
inline const QString kCopyingSuffix = QStringLiteral(".copying");
bool CopyFileDirect(const QString& source, const QString& target,
                    const std::function<bool()>& keepGoing = {});
bool DeleteFileDirect(const QString& path);
bool RemoveDirectoryDirect(const QString& path);
std::unique_ptr<TDFSFileHandle> OpenFileDirect(const QString& path, std::uint32_t flags);
// The size of a regular file; false at once for anything else (a folder, a named pipe).
bool GetFileSizeDirect(const QString& path, std::int64_t& size);
// The listing record of one file (links followed); false when it does not exist or is a folder.
bool GetFindRecordDirect(const QString& path, TFindRecord& record);
// Depth 0 lists the folder alone, n also n levels of sub-folders whose names match the mask and
// that are not hidden, -1 every level.
void FindFilesDirect(const QString& directory, const QString& mask, TDFSFileList& list, int depth);
// Lists sub-folders (hidden ones included): each level whole before its children.
void FindDirectoriesDirect(const QString& directory, TDFSDirList& list, int depth);
// The user's folder for temporary files, with one trailing "/": $TEMP (trimmed) when set, else
// $XDG_RUNTIME_DIR, else $TMPDIR, else "/tmp/". Never the program's own folder: that is the export
// folder, often on read-only media.
QString GetUserTempFolder();
// GetUserTempFolder() + "Kestrova/"; not created here (see PrivateFolder.h for how it is created).
QString GetTempDirectory();

// A wildcard mask: "*" any run, "?" one character, without regard to case; "*.*" matches every
// name, and a mask ending in "." matches names without an extension. Made once for the many names
// of a listing. An ASCII name against an ASCII mask is compared directly; any other pair goes through
// a regular expression made on the first such name (so Unicode case rules apply to it). Matching
// fills that expression in: one thread at a time.
class TFileNameMask {
public:
    explicit TFileNameMask(const QString& mask);
    bool Matches(const QString& name) const;

private:
    const QRegularExpression& Expression() const;

    bool matchesAll_ = false;
    bool withoutExtension_ = false;
    bool asciiPattern_ = false;
    // The mask less a final "." that asks for names without an extension.
    QString pattern_;
    mutable std::optional<QRegularExpression> expression_;
};

// Whether `name` matches the wildcard mask (see TFileNameMask).
bool MatchesFileMask(const QString& name, const QString& mask);

// The manager-aware forms: nullptr (the player's only form) works on the file system directly, a
// manager answers from its model (DFSManager.h).
enum class TDFSSubdirectorySync { ssNone, ssSynchronise };
bool DFSForceDirectories(TDFSManager* manager, const QString& path, TDFSSubdirectorySync sync);
bool DFSCreateFile(TDFSManager* manager, const QString& path);
bool DFSDeleteFile(TDFSManager* manager, const QString& path);
void DFSFindFiles(TDFSManager* manager, const QString& directory, const QString& mask, int depth,
                  TDFSFileList& list);
std::unique_ptr<TDFSFileHandle> DFSOpenFile(TDFSManager* manager, const QString& path, std::uint32_t flags);
bool DFSGetFileSize(TDFSManager* manager, const QString& path, std::int64_t& size);
bool DFSFileExists(TDFSManager* manager, const QString& path);
