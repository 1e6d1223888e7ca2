/*
 * Reaches entries below one opened folder by relative path, and compares what is there with what a
 * record lists. A path is walked name by name from the descriptor opened in the constructor.
 * Single-entry calls open the parent folder this way and then act on the last name alone, so a
 * link in the middle of a path ends the walk and a link at its end is handled as itself. The free
 * functions build on these calls: one lists an entry with everything below it, the others judge a
 * status the caller has already fetched.
 */
#include "tools/sampleexport/SampleFolderEntries.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray EntryName(const QString& Path) {
    return QFile::encodeName(Path);
}

// Widened to 64 bits before the multiplication, so the product cannot overflow a narrower type: 2
// s and 5 ns give 2000000005.
std::int64_t ModifiedNs(const struct stat& Status) {
    return std::int64_t(Status.st_mtim.tv_sec) * 1000000000 + Status.st_mtim.tv_nsec;
}

// "a/b" gives "a"; a bare "b" gives the empty path, which Folder takes as the opened folder
// itself.
QString ParentOf(const QString& Path) {
    const qsizetype slash = Path.lastIndexOf(u'/');
    return slash < 0 ? QString() : Path.left(slash);
}

// Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole path is the name.
QString NameOf(const QString& Path) {
    return Path.mid(Path.lastIndexOf(u'/') + 1);
}

} // namespace

TSampleDescriptor::~TSampleDescriptor() {
    if (fd_ >= 0)
        ::close(fd_);
}

TSampleDescriptor& TSampleDescriptor::operator=(TSampleDescriptor&& Other) noexcept {
    if (this != &Other) {
        if (fd_ >= 0)
            ::close(fd_);
        // Other is left with -1, so its destructor closes nothing and the descriptor keeps one
        // owner.
        fd_ = std::exchange(Other.fd_, -1);
    }
    return *this;
}

TSampleFolderAt::TSampleFolderAt(const QString& Folder)
    : root_(::open(EntryName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

TSampleDescriptor TSampleFolderAt::Folder(const QString& Path) const {
    // A duplicate, because the caller's object closes what it gets and root_ must stay open for
    // later calls.
    TSampleDescriptor at(root_.Valid() ? ::fcntl(root_.Get(), F_DUPFD_CLOEXEC, 0) : -1);
    if (Path.isEmpty())
        return at;
    for (const QString& name : Path.split(u'/')) {
        if (!at.Valid())
            break;
        // openat runs while the parent is still open; the assignment then closes the parent.
        // O_NOFOLLOW together with O_DIRECTORY makes a link or a file on the way fail, and the
        // loop stops at the invalid descriptor.
        at = TSampleDescriptor(
            ::openat(at.Get(), EntryName(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return at;
}

bool TSampleFolderAt::Stat(const QString& Path, struct stat& Status) const {
    const TSampleDescriptor parent = Folder(ParentOf(Path));
    return parent.Valid() &&
           ::fstatat(parent.Get(), EntryName(NameOf(Path)).constData(), &Status, AT_SYMLINK_NOFOLLOW) == 0;
}

QString TSampleFolderAt::LinkText(const QString& Path) const {
    const TSampleDescriptor parent = Folder(ParentOf(Path));
    QByteArray text(4096, '\0');
    const ssize_t length = parent.Valid() ? ::readlinkat(parent.Get(), EntryName(NameOf(Path)).constData(),
                                                         text.data(), std::size_t(text.size()))
                                          : -1;
    // readlinkat writes no terminating zero, so its returned length marks where the text ends.
    return length < 0 ? QString() : QFile::decodeName(text.left(length));
}

QByteArray TSampleFolderAt::Digest(const QString& Path) const {
    const TSampleDescriptor parent = Folder(ParentOf(Path));
    // O_NONBLOCK lets the open of a named pipe return at once. The kind is then read from the open
    // descriptor, not from the name, so it belongs to the very file that is hashed even if the
    // name changes meanwhile.
    const TSampleDescriptor file(parent.Valid() ? ::openat(parent.Get(), EntryName(NameOf(Path)).constData(),
                                                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                                                : -1);
    struct stat status {};
    if (!file.Valid() || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Blocks of 1 MiB keep memory use constant whatever the file's size.
    std::vector<char> block(1 << 20);
    for (;;) {
        const ssize_t read = ::read(file.Get(), block.data(), block.size());
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return {};
        // An empty file also ends here, with the 64 digits of the hash of no data, so an empty
        // result stands for failure only.
        if (read == 0)
            return hash.result().toHex();
        hash.addData(QByteArrayView(block.data(), read));
    }
}

QStringList TSampleFolderAt::Names(const QString& Path) const {
    QStringList names;
    const TSampleDescriptor folder = Folder(Path);
    // fdopendir takes over the descriptor and closedir closes it, so it needs its own copy beside
    // the one that folder closes.
    const int copy = folder.Valid() ? ::fcntl(folder.Get(), F_DUPFD_CLOEXEC, 0) : -1;
    DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!listing) {
        if (copy >= 0)
            ::close(copy);
        return names;
    }
    // The descriptor shares its place in the folder with the one it was copied from.
    ::rewinddir(listing);
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names << QFile::decodeName(entry->d_name);
    }
    ::closedir(listing);
    names.sort();
    return names;
}

// IsFolder must match what is there: unlinkat refuses a folder without AT_REMOVEDIR, and anything
// else with it.
bool TSampleFolderAt::Remove(const QString& Path, bool IsFolder) const {
    const TSampleDescriptor parent = Folder(ParentOf(Path));
    return parent.Valid() &&
           ::unlinkat(parent.Get(), EntryName(NameOf(Path)).constData(), IsFolder ? AT_REMOVEDIR : 0) == 0;
}

// Works depth first and ignores single failures: whatever stays keeps its folder non-empty, so the
// last Remove fails and the result is false. A folder with "a.dar" and "note.txt" loses the first
// and is kept for the second.
bool TSampleFolderAt::RemoveRecordings(const QString& Path) const {
    for (const QString& name : Names(Path)) {
        const QString path = Path + u'/' + name;
        struct stat status {};
        if (!Stat(path, status))
            continue;
        // The status is that of the entry itself, so a link to a folder is not entered; being no
        // regular file either, it stays.
        if (S_ISDIR(status.st_mode))
            RemoveRecordings(path);
        else if (IsRecordingFile(name, status))
            Remove(path, false);
    }
    return Remove(Path, true);
}

bool TSampleFolderAt::MakeFolder(const QString& Path, mode_t Mode) const {
    const TSampleDescriptor parent = Folder(ParentOf(Path));
    return parent.Valid() && ::mkdirat(parent.Get(), EntryName(NameOf(Path)).constData(), Mode) == 0;
}

bool TSampleFolderAt::Move(const QString& Path, const TSampleFolderAt& To, const QString& ToPath) const {
    const TSampleDescriptor from = Folder(ParentOf(Path));
    const TSampleDescriptor to = To.Folder(ParentOf(ToPath));
    if (!from.Valid() || !to.Valid())
        return false;
    const QByteArray name = EntryName(NameOf(Path));
    const QByteArray toName = EntryName(NameOf(ToPath));
    if (::renameat2(from.Get(), name.constData(), to.Get(), toName.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Other errors, such as EEXIST for a taken name, are final; only these two can mean that the
    // flag is not supported.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot refuse in the move itself: a file or a link takes its new name
    // as a second one, which is never made over anything, and then loses the first. A folder
    // is not moved (errno ENOTSUP): a look at the name and then a move would replace an empty
    // folder someone made there in between.
    struct stat status {};
    if (::fstatat(from.Get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // When linkat fails, the unlink is skipped and the entry keeps its old name.
    if (!S_ISDIR(status.st_mode))
        return ::linkat(from.Get(), name.constData(), to.Get(), toName.constData(), 0) == 0 &&
               ::unlinkat(from.Get(), name.constData(), 0) == 0;
    errno = ENOTSUP;
    return false;
}

bool TSampleFolderAt::IsRecordingFile(const QString& Name, const struct stat& Status) {
    return S_ISREG(Status.st_mode) &&
           (Name.endsWith(QStringLiteral(".dar")) || Name.endsWith(QStringLiteral(".dix")));
}

QString JoinSamplePath(const QString& Relative, const QString& Name) {
    return Relative.isEmpty() ? Name : Relative + u'/' + Name;
}

// "a/b/c" gives "a" and "a/b"; a path without a slash gives nothing.
QStringList SampleFoldersOnTheWay(const QString& Path) {
    QStringList ways;
    for (qsizetype slash = Path.indexOf(u'/'); slash >= 0; slash = Path.indexOf(u'/', slash + 1))
        ways << Path.left(slash);
    return ways;
}

// A folder comes before its contents, which follow in name order: "a", then "a/b", then "a/b/c".
std::vector<TSampleEntry> SampleEntriesAt(const TSampleFolderAt& At, const QString& Path) {
    struct stat status {};
    if (!At.Stat(Path, status))
        return {};
    if (S_ISLNK(status.st_mode))
        return {{.Kind = TSampleEntry::seLink, .Path = Path, .Target = At.LinkText(Path)}};
    if (!S_ISDIR(status.st_mode))
        return {{.Kind = TSampleEntry::seFile,
                 .Path = Path,
                 .Size = std::int64_t(status.st_size),
                 .ModifiedNs = ModifiedNs(status),
                 .Digest = At.Digest(Path)}};
    std::vector<TSampleEntry> entries{{.Kind = TSampleEntry::seFolder, .Path = Path}};
    for (const QString& name : At.Names(Path)) {
        const std::vector<TSampleEntry> inside = SampleEntriesAt(At, JoinSamplePath(Path, name));
        entries.insert(entries.end(), inside.begin(), inside.end());
    }
    return entries;
}

bool IsSampleEntryAsListed(const TSampleFolderAt& At, const TSampleEntry& Entry, const struct stat& Status) {
    switch (Entry.Kind) {
    case TSampleEntry::seFolder:
        return S_ISDIR(Status.st_mode);
    case TSampleEntry::seFile:
        // The cheap checks come first, so the file is read only when size and time already match.
        return S_ISREG(Status.st_mode) && Status.st_size == Entry.Size &&
               ModifiedNs(Status) == Entry.ModifiedNs &&
               (Entry.Digest.isEmpty() || At.Digest(Entry.Path) == Entry.Digest);
    case TSampleEntry::seLink:
        return S_ISLNK(Status.st_mode) && At.LinkText(Entry.Path) == Entry.Target;
    }
    return false;
}

// Compares the kind alone; size, time and content play no part, and what a folder holds is not
// looked at.
bool IsSampleWritingOfItsKind(const TSampleWriting& Writing, const struct stat& Status) {
    switch (Writing.Kind) {
    case TSampleWriting::swFolder:
        return S_ISDIR(Status.st_mode);
    case TSampleWriting::swFile:
    case TSampleWriting::swScratch:
        return S_ISREG(Status.st_mode);
    case TSampleWriting::swLink:
        return S_ISLNK(Status.st_mode);
    }
    return false;
}
