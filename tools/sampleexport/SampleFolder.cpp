#include "tools/sampleexport/SampleFolder.h"

#include "tools/sampleexport/SampleExport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace {

const QString RecordHeader = QStringLiteral("Kestrova sample export");
const QString FinishedLine = QStringLiteral("finished");
const QString UnfinishedLine = QStringLiteral("unfinished");

QByteArray Native(const QString& Path) {
    return QFile::encodeName(Path);
}

std::int64_t ModifiedNs(const struct stat& Status) {
    return std::int64_t(Status.st_mtim.tv_sec) * 1000000000 + Status.st_mtim.tv_nsec;
}

// A descriptor, closed when it goes.
class TDescriptor {
public:
    explicit TDescriptor(int Fd = -1) : fd_(Fd) {}
    ~TDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TDescriptor(TDescriptor&& Other) noexcept : fd_(std::exchange(Other.fd_, -1)) {}
    TDescriptor& operator=(TDescriptor&& Other) noexcept {
        if (this != &Other) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = std::exchange(Other.fd_, -1);
        }
        return *this;
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Gives the descriptor up to the caller, who closes it.
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The sample folder, opened once (the folder named may be a link: it is the folder meant); every
// entry below it is reached from it one name at a time, and no link on the way is followed, so
// nothing outside the folder is looked at, read or removed whatever a record names.
class TFolderAt {
public:
    explicit TFolderAt(const QString& Folder)
        : root_(::open(Native(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    // The folder at Path below At, reached as At reaches it.
    TFolderAt(const TFolderAt& At, const QString& Path) : root_(At.Folder(Path)) {}

    bool Valid() const { return root_.Valid(); }

    // The folder at Path ("" for the sample folder); invalid when a name on the way is missing or
    // is no folder of its own (a link among them).
    TDescriptor Folder(const QString& Path) const {
        TDescriptor at(root_.Valid() ? ::fcntl(root_.Get(), F_DUPFD_CLOEXEC, 0) : -1);
        if (Path.isEmpty())
            return at;
        for (const QString& name : Path.split(u'/')) {
            if (!at.Valid())
                break;
            at = TDescriptor(::openat(at.Get(), Native(name).constData(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        return at;
    }

    bool Stat(const QString& Path, struct stat& Status) const {
        const TDescriptor parent = Folder(ParentOf(Path));
        return parent.Valid() &&
               ::fstatat(parent.Get(), Native(NameOf(Path)).constData(), &Status, AT_SYMLINK_NOFOLLOW) == 0;
    }

    QString LinkText(const QString& Path) const {
        const TDescriptor parent = Folder(ParentOf(Path));
        QByteArray text(4096, '\0');
        const ssize_t length = parent.Valid() ? ::readlinkat(parent.Get(), Native(NameOf(Path)).constData(),
                                                             text.data(), std::size_t(text.size()))
                                              : -1;
        return length < 0 ? QString() : QFile::decodeName(text.left(length));
    }

    // SHA-256 of the regular file at Path, in hexadecimal; empty when it is none or cannot be read.
    // Opening never waits: a named pipe is refused by its kind, not waited on.
    QByteArray Digest(const QString& Path) const {
        const TDescriptor parent = Folder(ParentOf(Path));
        const TDescriptor file(parent.Valid() ? ::openat(parent.Get(), Native(NameOf(Path)).constData(),
                                                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                                              : -1);
        struct stat status {};
        if (!file.Valid() || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
            return {};
        QCryptographicHash hash(QCryptographicHash::Sha256);
        std::vector<char> block(1 << 20);
        for (;;) {
            const ssize_t read = ::read(file.Get(), block.data(), block.size());
            if (read < 0 && errno == EINTR)
                continue;
            if (read < 0)
                return {};
            if (read == 0)
                return hash.result().toHex();
            hash.addData(QByteArrayView(block.data(), read));
        }
    }

    // Every name in the folder at Path, hidden ones and special files too, in name order.
    QStringList Names(const QString& Path) const {
        QStringList names;
        const TDescriptor folder = Folder(Path);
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

    // Removes the entry at Path: a folder only when it is empty, a link as a link.
    bool Remove(const QString& Path, bool IsFolder) const {
        const TDescriptor parent = Folder(ParentOf(Path));
        return parent.Valid() &&
               ::unlinkat(parent.Get(), Native(NameOf(Path)).constData(), IsFolder ? AT_REMOVEDIR : 0) == 0;
    }

    // Removes the folder of recordings at Path: its folders and its recordings' data and index
    // files; anything else stays, with the folders it is in. True when it all went.
    bool RemoveRecordings(const QString& Path) const {
        for (const QString& name : Names(Path)) {
            const QString path = Path + u'/' + name;
            struct stat status {};
            if (!Stat(path, status))
                continue;
            if (S_ISDIR(status.st_mode))
                RemoveRecordings(path);
            else if (IsRecordingFile(name, status))
                Remove(path, false);
        }
        return Remove(Path, true);
    }

    // Makes a folder at Path where nothing is; false (with errno) otherwise.
    bool MakeFolder(const QString& Path, mode_t Mode = 0777) const {
        const TDescriptor parent = Folder(ParentOf(Path));
        return parent.Valid() && ::mkdirat(parent.Get(), Native(NameOf(Path)).constData(), Mode) == 0;
    }

    // Moves the entry at Path to ToPath below To (on the same file system), never over anything
    // that is there: false (with errno EEXIST) when something is, and (with errno ENOTSUP) for a
    // folder on a file system that cannot refuse to move over an entry there.
    bool Move(const QString& Path, const TFolderAt& To, const QString& ToPath) const {
        const TDescriptor from = Folder(ParentOf(Path));
        const TDescriptor to = To.Folder(ParentOf(ToPath));
        if (!from.Valid() || !to.Valid())
            return false;
        const QByteArray name = Native(NameOf(Path));
        const QByteArray toName = Native(NameOf(ToPath));
        if (::renameat2(from.Get(), name.constData(), to.Get(), toName.constData(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system that cannot refuse in the move itself: a file or a link takes its new name
        // as a second one, which is never made over anything, and then loses the first. A folder
        // is not moved (errno ENOTSUP): a look at the name and then a move would replace an empty
        // folder someone made there in between.
        struct stat status {};
        if (::fstatat(from.Get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (!S_ISDIR(status.st_mode))
            return ::linkat(from.Get(), name.constData(), to.Get(), toName.constData(), 0) == 0 &&
                   ::unlinkat(from.Get(), name.constData(), 0) == 0;
        errno = ENOTSUP;
        return false;
    }

    // Whether Name (Status) is a recording's data or index file.
    static bool IsRecordingFile(const QString& Name, const struct stat& Status) {
        return S_ISREG(Status.st_mode) &&
               (Name.endsWith(QStringLiteral(".dar")) || Name.endsWith(QStringLiteral(".dix")));
    }

private:
    static QString ParentOf(const QString& Path) {
        const qsizetype slash = Path.lastIndexOf(u'/');
        return slash < 0 ? QString() : Path.left(slash);
    }
    static QString NameOf(const QString& Path) { return Path.mid(Path.lastIndexOf(u'/') + 1); }

    TDescriptor root_;
};

QString Join(const QString& Relative, const QString& Name) {
    return Relative.isEmpty() ? Name : Relative + u'/' + Name;
}

// Whether Path is a relative path that stays inside the folder: no empty, "." or ".." part.
bool IsInsidePath(const QString& Path) {
    if (Path.isEmpty() || Path.startsWith(u'/'))
        return false;
    const QStringList parts = Path.split(u'/');
    return std::none_of(parts.cbegin(), parts.cend(), [](const QString& Part) {
        return Part.isEmpty() || Part == QStringLiteral(".") || Part == QStringLiteral("..");
    });
}

// Whether what is at Path (Status) is Entry as listed; a file's content is compared too when the
// record gives its digest.
bool IsAsListed(const TFolderAt& At, const QString& Path, const TSampleEntry& Entry,
                const struct stat& Status) {
    switch (Entry.Kind) {
    case TSampleEntry::seFolder:
        return S_ISDIR(Status.st_mode);
    case TSampleEntry::seFile:
        return S_ISREG(Status.st_mode) && Status.st_size == Entry.Size &&
               ModifiedNs(Status) == Entry.ModifiedNs &&
               (Entry.Digest.isEmpty() || At.Digest(Path) == Entry.Digest);
    case TSampleEntry::seLink:
        return S_ISLNK(Status.st_mode) && At.LinkText(Path) == Entry.Target;
    }
    return false;
}

bool IsAsListed(const TFolderAt& At, const TSampleEntry& Entry, const struct stat& Status) {
    return IsAsListed(At, Entry.Path, Entry, Status);
}

const QString WorkingPrefix = QStringLiteral(".SampleExport-");
// The name an earlier entry takes in the working folder while a new one takes its place.
const QString EarlierSuffix = QStringLiteral(".earlier");

// Whether Name is that of a working folder of the tool's: the prefix and sixteen letters and
// digits, which a record cannot use to name anything else in the folder.
bool IsWorkingName(const QString& Name) {
    static const QRegularExpression name(QStringLiteral("^\\.SampleExport-[A-Za-z0-9]{16}$"));
    return name.match(Name).hasMatch();
}

// A new working folder's name, drawn from the system's source of randomness, so that nobody can
// have put anything at it before the run makes it.
QString NewWorkingName() {
    static const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString name = WorkingPrefix;
    for (int i = 0; i < 16; ++i)
        name += letters[qsizetype(QRandomGenerator::system()->bounded(quint32(letters.size())))];
    return name;
}

// The words of the record for what a run writes in its working folder.
const std::pair<TSampleWriting::TKind, QString> WritingKinds[] = {
    {TSampleWriting::swFolder, QStringLiteral("folder")},
    {TSampleWriting::swFile, QStringLiteral("file")},
    {TSampleWriting::swLink, QStringLiteral("link")},
    {TSampleWriting::swScratch, QStringLiteral("scratch")},
};

QString RecordText(const TSampleRecord& Record) {
    QStringList lines{RecordHeader};
    lines << Record.Settings << (Record.Finished ? FinishedLine : UnfinishedLine);
    for (const TSampleEntry& entry : Record.Entries) {
        switch (entry.Kind) {
        case TSampleEntry::seFolder:
            lines << QStringLiteral("folder\t%1").arg(entry.Path);
            break;
        case TSampleEntry::seFile:
            lines << QStringLiteral("file\t%1\t%2\t%3\t%4")
                         .arg(entry.Path)
                         .arg(entry.Size)
                         .arg(entry.ModifiedNs)
                         .arg(QString::fromLatin1(entry.Digest));
            break;
        case TSampleEntry::seLink:
            lines << QStringLiteral("link\t%1\t%2").arg(entry.Path, entry.Target);
            break;
        }
    }
    if (!Record.Working.isEmpty())
        lines << QStringLiteral("working\t%1").arg(Record.Working);
    for (const TSampleWriting& writing : Record.Writing)
        for (const auto& [kind, word] : WritingKinds)
            if (kind == writing.Kind)
                lines << QStringLiteral("piece\t%1\t%2").arg(writing.Name, word);
    return lines.join(u'\n') + u'\n';
}

bool IsDigest(const QString& Text) {
    static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
    return digest.match(Text).hasMatch();
}

// The record in Text; false when Text is no record of the tool's, or names a place outside the
// folder.
bool ParseRecord(const QString& Text, TSampleRecord& Record) {
    QStringList lines = Text.split(u'\n');
    if (lines.size() < 3 || lines.front() != RecordHeader || !lines.back().isEmpty())
        return false;
    lines.removeLast();
    qsizetype at = 1;
    while (at < lines.size() && lines[at] != FinishedLine && lines[at] != UnfinishedLine) {
        if (lines[at].contains(u'\t'))
            return false;
        Record.Settings << lines[at++];
    }
    if (at == lines.size())
        return false;
    Record.Finished = lines[at++] == FinishedLine;
    for (; at < lines.size(); ++at) {
        const QStringList fields = lines[at].split(u'\t');
        bool numbers = true;
        const auto number = [&fields, &numbers](qsizetype Field) {
            bool valid = false;
            const std::int64_t value = fields[Field].toLongLong(&valid);
            numbers = numbers && valid;
            return value;
        };
        if (fields.size() < 2 || !IsInsidePath(fields[1]))
            return false;
        const QString& kind = fields[0];
        const QString what = fields.size() > 2 ? fields[2] : QString();
        const auto writingKind = std::find_if(
            std::begin(WritingKinds), std::end(WritingKinds),
            [&what](const std::pair<TSampleWriting::TKind, QString>& K) { return K.second == what; });
        if (kind == QStringLiteral("folder") && fields.size() == 2)
            Record.Entries.push_back({.Kind = TSampleEntry::seFolder, .Path = fields[1]});
        // Records of earlier versions give no digest.
        else if (kind == QStringLiteral("file") &&
                 (fields.size() == 4 || (fields.size() == 5 && IsDigest(fields[4]))))
            Record.Entries.push_back({.Kind = TSampleEntry::seFile,
                                      .Path = fields[1],
                                      .Size = number(2),
                                      .ModifiedNs = number(3),
                                      .Digest = fields.size() == 5 ? fields[4].toLatin1() : QByteArray()});
        else if (kind == QStringLiteral("link") && fields.size() == 3)
            Record.Entries.push_back({.Kind = TSampleEntry::seLink, .Path = fields[1], .Target = fields[2]});
        else if (kind == QStringLiteral("working") && fields.size() == 2 && IsWorkingName(fields[1]) &&
                 Record.Working.isEmpty())
            Record.Working = fields[1];
        else if (kind == QStringLiteral("piece") && fields.size() == 3 &&
                 writingKind != std::end(WritingKinds))
            Record.Writing.push_back({.Name = fields[1], .Kind = writingKind->first});
        // Earlier versions wrote at the folder's own names and named each entry being written by its
        // device and inode, which a file that takes its place after it went may have again: such a
        // line claims nothing.
        else if (kind == QStringLiteral("writing") &&
                 (fields.size() == 2 || (fields.size() == 3 && what == QStringLiteral("replaced")) ||
                  (fields.size() == 4 && what == QStringLiteral("link")) ||
                  (fields.size() == 5 &&
                   (what == QStringLiteral("folder") || what == QStringLiteral("file")) && number(3) >= 0 &&
                   number(4) >= 0)))
            continue;
        else
            return false;
        if (!numbers)
            return false;
    }
    return true;
}

// The entries at Path as they are now: the entry and, for a folder, everything in it; empty when
// nothing is there or Path lies below a link.
std::vector<TSampleEntry> EntriesAt(const TFolderAt& At, const QString& Path) {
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
        const std::vector<TSampleEntry> inside = EntriesAt(At, Join(Path, name));
        entries.insert(entries.end(), inside.begin(), inside.end());
    }
    return entries;
}

// Whether Found, an entry as it is now, is Listed wherever each lies (a file of an old record,
// which gives no digest, by its size and time).
bool IsSameEntry(const TSampleEntry& Listed, const TSampleEntry& Found) {
    return Listed.Kind == Found.Kind && Listed.Size == Found.Size && Listed.ModifiedNs == Found.ModifiedNs &&
           Listed.Target == Found.Target && (Listed.Digest.isEmpty() || Listed.Digest == Found.Digest);
}

// Whether what is at Writing's name in the working folder (Status) is of the kind the run writes
// there.
bool IsOfItsKind(const TSampleWriting& Writing, const struct stat& Status) {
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

// Walks a folder against its record.
class TScanner {
public:
    TScanner(const TFolderAt& At, TSampleFolderScan& Scan) : at_(At), scan_(Scan) {
        for (const TSampleEntry& entry : Scan.Record.Entries)
            listed_.emplace(entry.Path, &entry);
        for (const TSampleWriting& writing : Scan.Record.Writing)
            writing_.emplace(writing.Name, &writing);
    }

    // Whether the working folder the record names is there.
    bool WorkingThere() const { return workingThere_; }

    void Walk(const QString& Relative) {
        for (const QString& name : at_.Names(Relative)) {
            const QString path = Join(Relative, name);
            if (path == kSampleRecordFile && scan_.Recorded)
                continue;
            struct stat status {};
            if (!at_.Stat(path, status))
                continue;
            if (path == scan_.Record.Working && S_ISDIR(status.st_mode)) {
                // Its name was drawn by the run and named in the record before the folder was made.
                workingThere_ = true;
                scan_.Owned = true;
                WalkWorking(QString());
                continue;
            }
            const auto [first, last] = listed_.equal_range(path);
            if (first != last) {
                const auto listed = std::find_if(
                    first, last, [&](const auto& Listed) { return IsAsListed(at_, *Listed.second, status); });
                if (listed == last) {
                    scan_.Strangers.push_back({.Path = path, .Changed = true});
                    continue;
                }
                // Only a file says by its size, time and content that it is what the tool wrote.
                scan_.Owned = scan_.Owned || listed->second->Kind == TSampleEntry::seFile;
                if (S_ISDIR(status.st_mode))
                    Walk(path);
                continue;
            }
            scan_.Strangers.push_back({.Path = path});
        }
    }

private:
    // The working folder holds what the run writes there, at the names it writes, and the folders
    // on the way to them; anything else is someone's.
    void WalkWorking(const QString& Relative) {
        const QString& working = scan_.Record.Working;
        for (const QString& name : at_.Names(Relative.isEmpty() ? working : Join(working, Relative))) {
            const QString inside = Join(Relative, name);
            const QString path = Join(working, inside);
            struct stat status {};
            if (!at_.Stat(path, status))
                continue;
            if (const auto writing = writing_.find(inside); writing != writing_.end()) {
                if (!IsOfItsKind(*writing->second, status))
                    scan_.Strangers.push_back({.Path = path});
                else if (writing->second->Kind == TSampleWriting::swFolder)
                    WalkRecordings(path);
                continue;
            }
            if (S_ISDIR(status.st_mode) &&
                std::any_of(writing_.cbegin(), writing_.cend(),
                            [&inside](const auto& W) { return W.first.startsWith(inside + u'/'); })) {
                WalkWorking(inside);
                continue;
            }
            scan_.Strangers.push_back({.Path = path});
        }
    }

    // A folder made for recordings holds folders and the recordings' data and index files only.
    void WalkRecordings(const QString& Relative) {
        for (const QString& name : at_.Names(Relative)) {
            const QString path = Join(Relative, name);
            struct stat status {};
            if (!at_.Stat(path, status))
                continue;
            if (S_ISDIR(status.st_mode))
                WalkRecordings(path);
            else if (!TFolderAt::IsRecordingFile(name, status))
                scan_.Strangers.push_back({.Path = path});
        }
    }

    const TFolderAt& at_;
    TSampleFolderScan& scan_;
    std::multimap<QString, const TSampleEntry*> listed_;
    std::map<QString, const TSampleWriting*> writing_;
    bool workingThere_ = false;
};

void SortEntries(std::vector<TSampleEntry>& Entries) {
    std::stable_sort(Entries.begin(), Entries.end(),
                     [](const TSampleEntry& A, const TSampleEntry& B) { return A.Path < B.Path; });
}

// Why a move into Folder failed, as a phrase that completes a line after a colon; errno is the
// move's.
QString MoveFailureText(const QString& Folder) {
    if (errno != ENOTSUP)
        return SampleWriteFailureText(Folder, Folder);
    return QStringLiteral("the file system there cannot move a folder only where nothing is (it has no "
                          "RENAME_NOREPLACE), and the tool makes no move that could replace a folder made "
                          "there meanwhile");
}

// The folders on the way to Path, the outermost first.
QStringList FoldersOnTheWay(const QString& Path) {
    QStringList ways;
    for (qsizetype slash = Path.indexOf(u'/'); slash >= 0; slash = Path.indexOf(u'/', slash + 1))
        ways << Path.left(slash);
    return ways;
}

} // namespace

std::optional<TSampleFolderScan::TStranger> TSampleFolderScan::Refusal(bool OthersStay) const {
    if (Empty)
        return std::nullopt;
    const bool owned = Recorded && Owned;
    const auto found =
        std::find_if(Strangers.begin(), Strangers.end(),
                     [owned, OthersStay](const TStranger& S) { return S.Changed || !owned || !OthersStay; });
    if (found != Strangers.end())
        return *found;
    if (!owned)
        return TStranger{.Path = kSampleRecordFile};
    return std::nullopt;
}

TSampleFolderScan ScanSampleFolder(const QString& Folder) {
    TSampleFolderScan scan;
    const TFolderAt at(Folder);
    scan.Empty = at.Names(QString()).isEmpty();
    if (scan.Empty)
        return scan;
    struct stat status {};
    // A record is a small regular file; anything else of that name is someone's.
    if (at.Stat(kSampleRecordFile, status) && S_ISREG(status.st_mode) && status.st_size < (64 << 20)) {
        const TDescriptor folder = at.Folder(QString());
        QFile record;
        const int fd = ::openat(folder.Get(), Native(kSampleRecordFile).constData(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && record.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            scan.Recorded = ParseRecord(QString::fromUtf8(record.readAll()), scan.Record);
        else if (fd >= 0)
            ::close(fd);
    }
    if (!scan.Recorded)
        scan.Record = {};
    TScanner scanner(at, scan);
    scanner.Walk(QString());
    // A working folder that is not there holds nothing to remove.
    if (!scanner.WorkingThere()) {
        scan.Record.Working.clear();
        scan.Record.Writing.clear();
    }
    if (scan.Recorded && !scan.Owned)
        scan.Strangers.push_back({.Path = kSampleRecordFile});
    std::sort(scan.Strangers.begin(), scan.Strangers.end(),
              [](const TSampleFolderScan::TStranger& A, const TSampleFolderScan::TStranger& B) {
                  return A.Path < B.Path;
              });
    return scan;
}

bool IsSamplePathAtOrBelow(const QString& Path, const QString& Top) {
    return Path == Top || Path.startsWith(Top + u'/');
}

QString SampleStrangerText(const QString& Folder, const TSampleFolderScan::TStranger& Stranger) {
    QString what = QStringLiteral("which the sample tool did not write");
    if (Stranger.Changed)
        what = QStringLiteral("which is not as the sample tool wrote it (its %1 says otherwise)")
                   .arg(kSampleRecordFile);
    else if (Stranger.Path == kSampleRecordFile)
        what = QStringLiteral("which no sample of the tool's there goes with");
    return QStringLiteral("%1 holds \"%2\", %3: nothing was changed; name a new or empty folder, or move "
                          "\"%2\" out of it")
        .arg(Folder, Stranger.Path, what);
}

namespace {

// A lock the system's table of locks (/proc/locks) lists on a folder: its process, and whether it
// is held for that process alone (a run writes in the folder) or shared (a run writes below it).
struct TFolderLockEntry {
    pid_t Pid = 0;
    bool Alone = false;
    dev_t Device = 0;
    ino_t Inode = 0;
};

// The locks the table lists, those waiting for theirs left out; none where it cannot be read.
std::vector<TFolderLockEntry> FolderLocks() {
    std::vector<TFolderLockEntry> locks;
    QFile table(QStringLiteral("/proc/locks"));
    if (!table.open(QIODevice::ReadOnly))
        return locks;
    // "1: FLOCK  ADVISORY  WRITE 4242 08:02:131075 0 EOF"; a waiting one has "->" after the number.
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "FLOCK")
            continue;
        const QList<QByteArray> place = fields[5].split(':');
        bool pid = false;
        bool major = false;
        bool minor = false;
        bool inode = false;
        TFolderLockEntry entry;
        entry.Pid = pid_t(fields[4].toInt(&pid));
        entry.Alone = fields[3] == "WRITE";
        if (place.size() == 3) {
            entry.Device = makedev(place[0].toUInt(&major, 16), place[1].toUInt(&minor, 16));
            entry.Inode = ino_t(place[2].toULongLong(&inode));
        }
        if (pid && major && minor && inode)
            locks.push_back(entry);
    }
    return locks;
}

bool IsLockOn(const TFolderLockEntry& Lock, const struct stat& Status) {
    return Lock.Device == Status.st_dev && Lock.Inode == Status.st_ino;
}

// The folder the run of process Pid writes into: the outermost of the folders it holds for itself
// alone, found among the files it has open; empty where they cannot be looked at (another user's).
QString FolderOfRun(pid_t Pid, const std::vector<TFolderLockEntry>& Locks) {
    const QString open = QStringLiteral("/proc/%1/fd").arg(Pid);
    QString outermost;
    for (const QString& fd : QDir(open).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = QFile::symLinkTarget(open + u'/' + fd);
        struct stat status {};
        if (path.isEmpty() || ::stat(Native(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
            continue;
        const bool alone = std::any_of(Locks.begin(), Locks.end(), [&](const TFolderLockEntry& Lock) {
            return Lock.Pid == Pid && Lock.Alone && IsLockOn(Lock, status);
        });
        if (alone && (outermost.isEmpty() || path.size() < outermost.size()))
            outermost = path;
    }
    return outermost;
}

// The name the system gives the program of process Pid ("self" for this one).
QString ProgramName(const QString& Pid) {
    QFile name(QStringLiteral("/proc/%1/comm").arg(Pid));
    return name.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(name.readAll()).trimmed() : QString();
}

// The line that refuses a run because another run holds Folder (Status), naming that run: its
// process and the folder it writes into, where the system tells them; or the other program that
// holds the folder's lock.
QString HeldByAnotherRunText(const QString& Folder, const struct stat& Status) {
    const std::vector<TFolderLockEntry> locks = FolderLocks();
    const auto holder = std::find_if(locks.begin(), locks.end(), [&Status](const TFolderLockEntry& Lock) {
        return IsLockOn(Lock, Status);
    });
    QString run = QStringLiteral("another run of the sample tool");
    QString into = Folder;
    if (holder != locks.end()) {
        const QString program = ProgramName(QString::number(holder->Pid));
        if (!program.isEmpty() && program != ProgramName(QStringLiteral("self")))
            return QStringLiteral(
                       "another program (%1, process %2) holds the lock of %3: nothing was changed; run "
                       "the tool again once it has let it go")
                .arg(program)
                .arg(holder->Pid)
                .arg(Folder);
        run += QStringLiteral(" (process %1)").arg(holder->Pid);
        if (const QString written = FolderOfRun(holder->Pid, locks); !written.isEmpty())
            into = written;
    }
    return QStringLiteral(
               "%1 is writing into %2: nothing was changed; run the tool again once that run has ended")
        .arg(run, into);
}

// Where the open folder Fd really lies, whatever link named it (Named); Named where the system
// does not say.
QString RealFolderPath(int Fd, const QString& Named) {
    const QString real = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(Fd));
    return real.isEmpty() ? QFileInfo(Named).canonicalFilePath() : real;
}

// The folders above Path, the outermost ("/") first.
QStringList FoldersAbove(const QString& Path) {
    QStringList above;
    for (QString folder = QFileInfo(Path).path(); !folder.isEmpty(); folder = QFileInfo(folder).path()) {
        above.prepend(folder);
        if (folder == QStringLiteral("/") || folder == QStringLiteral("."))
            break;
    }
    return above;
}

} // namespace

TSampleFolderLock::~TSampleFolderLock() {
    Release();
}

void TSampleFolderLock::Release() {
    for (const int fd : held_)
        ::close(fd);
    held_.clear();
}

bool TSampleFolderLock::Take(const QString& Folder, QString& Error, const QStringList& Inside) {
    const QByteArray path = Native(Folder);
    // A missing folder is made before it is locked; a run that finds it made meanwhile locks it as
    // it is, so that of two runs one is refused.
    int folder = -1;
    for (int tries = 0; tries < 2 && folder < 0; ++tries) {
        folder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0 || errno != ENOENT ||
            !QDir().mkpath(QFileInfo(QDir::cleanPath(Folder)).absolutePath()))
            break;
        if (::mkdir(path.constData(), 0777) == 0)
            made_ = true;
        else if (errno != EEXIST)
            break;
    }
    if (folder < 0) {
        // Says why it cannot be made or opened.
        if (MakeSampleFolder(Folder, Error))
            Error = QStringLiteral("cannot write into %1: it cannot be opened").arg(Folder);
        return false;
    }
    // Each folder to lock: the run's own, for it alone, and those above them, shared; one entry per
    // folder however many ways lead to it. The descriptors not taken into held_ close as the call
    // ends.
    struct TLocked {
        QString Path;
        TDescriptor Fd;
        bool Alone = false;
        struct stat Status {};
    };
    std::vector<TLocked> folders;
    const auto fail = [&](const QString& Line, bool Held) {
        Release();
        // Only a folder no other run holds is this run's to take back.
        if (made_ && !Held)
            ::rmdir(path.constData());
        made_ = false;
        Error = Line;
        return false;
    };
    const auto add = [&folders](TLocked Locked) {
        for (TLocked& known : folders) {
            if (known.Status.st_dev != Locked.Status.st_dev || known.Status.st_ino != Locked.Status.st_ino)
                continue;
            // A folder the run writes in is held for it alone, also where it lies above another.
            if (Locked.Alone && !known.Alone)
                known = std::move(Locked);
            return;
        }
        folders.push_back(std::move(Locked));
    };
    const auto cannot = [](const QString& Path) {
        return QStringLiteral("cannot lock %1 for this run of the sample tool: %2: nothing was changed")
            .arg(Path, QString::fromLocal8Bit(std::strerror(errno)));
    };
    std::vector<std::pair<TDescriptor, QString>> own;
    own.emplace_back(TDescriptor(folder), Folder);
    for (const QString& name : Inside) {
        const QString inside = QDir(Folder).filePath(name);
        TDescriptor fd(::open(Native(inside).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.Valid())
            own.emplace_back(std::move(fd), inside);
        else if (errno != ENOENT && errno != ENOTDIR)
            return fail(cannot(inside), false);
    }
    for (auto& [fd, named] : own) {
        TLocked locked{.Path = RealFolderPath(fd.Get(), named), .Fd = std::move(fd), .Alone = true};
        ::fstat(locked.Fd.Get(), &locked.Status);
        add(std::move(locked));
    }
    const std::size_t ownCount = folders.size();
    for (std::size_t i = 0; i < ownCount; ++i) {
        for (const QString& above : FoldersAbove(folders[i].Path)) {
            TLocked locked{.Path = above, .Fd = TDescriptor()};
            if (::stat(Native(above).constData(), &locked.Status) != 0)
                return fail(cannot(above), false);
            add(std::move(locked));
        }
    }
    // From the outermost folder inwards: of two runs, one in a folder inside the other's, the one
    // that reaches the outer folder first goes on.
    std::stable_sort(folders.begin(), folders.end(), [](const TLocked& A, const TLocked& B) {
        return A.Path.count(u'/') - (A.Path == QStringLiteral("/")) <
               B.Path.count(u'/') - (B.Path == QStringLiteral("/"));
    });
    for (TLocked& locked : folders) {
        if (!locked.Fd.Valid())
            locked.Fd =
                TDescriptor(::open(Native(locked.Path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!locked.Fd.Valid())
            return fail(cannot(locked.Path), false);
        if (::flock(locked.Fd.Get(), (locked.Alone ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
            held_.push_back(locked.Fd.Release());
            continue;
        }
        if (errno != EWOULDBLOCK)
            return fail(cannot(locked.Path), false);
        // Named once this run's own locks are gone, so that only the other run's are left to name.
        fail(QString(), true);
        Error = HeldByAnotherRunText(locked.Path, locked.Status);
        return false;
    }
    return true;
}

TSampleFolderWriter::TSampleFolderWriter(QString Folder, TSampleRecord Record)
    : folder_(std::move(Folder)), record_(std::move(Record)) {}

bool TSampleFolderWriter::Save(QString& Error) {
    SortEntries(record_.Entries);
    QSaveFile file(QDir(folder_).filePath(kSampleRecordFile));
    const QByteArray text = RecordText(record_).toUtf8();
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    Error = QStringLiteral("could not write %1: %2")
                .arg(QDir(folder_).filePath(kSampleRecordFile), SampleWriteFailureText(folder_, folder_));
    return false;
}

QString TSampleFolderWriter::WorkingFolder() const {
    return QDir(folder_).filePath(record_.Working);
}

bool TSampleFolderWriter::RemoveWorking() {
    if (record_.Working.isEmpty())
        return true;
    const TFolderAt at(folder_);
    const QString working = record_.Working;
    // Only what the run writes there goes, each as what it is; anything else stays, and so do the
    // folder and the record's name for it.
    for (const TSampleWriting& writing : record_.Writing) {
        const QString path = working + u'/' + writing.Name;
        struct stat status {};
        if (!at.Stat(path, status) || !IsOfItsKind(writing, status))
            continue;
        if (writing.Kind == TSampleWriting::swFolder)
            at.RemoveRecordings(path);
        else
            at.Remove(path, false);
    }
    QStringList ways;
    for (const TSampleWriting& writing : record_.Writing)
        ways << FoldersOnTheWay(writing.Name);
    ways.sort();
    for (auto way = ways.crbegin(); way != ways.crend(); ++way)
        at.Remove(working + u'/' + *way, true);
    struct stat status {};
    if (at.Stat(working, status) && !at.Remove(working, true))
        return false;
    record_.Working.clear();
    record_.Writing.clear();
    return true;
}

bool TSampleFolderWriter::Begin(QString& Error) {
    record_.Finished = false;
    RemoveWorking();
    const TFolderAt at(folder_);
    // The name is in the record before the folder is made, so that a kill between the two leaves
    // nothing the record does not name; a name that is taken is someone's, and another is drawn.
    for (int tries = 0; tries < 8; ++tries) {
        record_.Working = NewWorkingName();
        record_.Writing.clear();
        if (!Save(Error))
            return false;
        if (at.MakeFolder(record_.Working, 0700))
            return true;
        if (errno != EEXIST)
            break;
    }
    record_.Working.clear();
    Error = QStringLiteral("could not make a working folder in %1: %2")
                .arg(folder_, SampleWriteFailureText(folder_, folder_));
    QString ignored;
    Save(ignored);
    return false;
}

bool TSampleFolderWriter::Step(const std::vector<TSampleWriting>& Pieces,
                               const std::function<bool(QString&)>& Write, QString& Error) {
    record_.Writing.insert(record_.Writing.end(), Pieces.begin(), Pieces.end());
    return Save(Error) && Write(Error);
}

bool TSampleFolderWriter::Place(QString& Error) {
    const TFolderAt at(folder_);
    const TFolderAt work(at, record_.Working);
    if (!at.Valid() || !work.Valid()) {
        Error = QStringLiteral("could not open the working folder %1").arg(WorkingFolder());
        return false;
    }
    // What each piece holds, listed at the name it takes before it is moved there, with the folders
    // on the way to it that are not there yet (made for it).
    struct TPiece {
        QString Name;
        std::vector<TSampleEntry> Entries{};
        std::vector<TSampleEntry> Earlier{}; // the record's entries at its name and below
        QStringList Ways{};                  // the folders made for it, the outermost first
    };
    std::vector<TPiece> pieces;
    std::vector<TSampleWriting> aside;
    for (const TSampleWriting& writing : record_.Writing) {
        if (writing.Kind == TSampleWriting::swScratch)
            continue;
        TPiece piece{.Name = writing.Name, .Entries = EntriesAt(work, writing.Name)};
        if (piece.Entries.empty())
            continue;
        std::copy_if(record_.Entries.begin(), record_.Entries.end(), std::back_inserter(piece.Earlier),
                     [&piece](const TSampleEntry& E) { return IsSamplePathAtOrBelow(E.Path, piece.Name); });
        // An earlier entry waits in the working folder until the new one is in, and goes with it.
        if (!piece.Earlier.empty())
            aside.push_back(
                {.Name = writing.Name + EarlierSuffix,
                 .Kind = writing.Kind == TSampleWriting::swFile ? TSampleWriting::swScratch : writing.Kind});
        for (const QString& way : FoldersOnTheWay(writing.Name)) {
            struct stat status {};
            if (!at.Stat(way, status)) {
                piece.Ways << way;
                piece.Entries.push_back({.Kind = TSampleEntry::seFolder, .Path = way});
            }
        }
        pieces.push_back(std::move(piece));
    }
    for (const TPiece& piece : pieces)
        record_.Entries.insert(record_.Entries.end(), piece.Entries.begin(), piece.Entries.end());
    record_.Writing.insert(record_.Writing.end(), aside.begin(), aside.end());
    if (!Save(Error))
        return false;

    enum TPlaced : std::uint8_t { ppEarlier, ppNone, ppNew }; // what is at a piece's name
    std::map<QString, TPlaced> placed;
    // A name that holds what the run did not write keeps it; the line says so.
    const auto left = [this](const QString& Name, bool Changed) {
        return QStringLiteral("%1 holds \"%2\", %3: it was left as it is")
            .arg(folder_, Name,
                 Changed ? QStringLiteral("which is not as the sample tool wrote it (its %1 says otherwise)")
                               .arg(kSampleRecordFile)
                         : QStringLiteral("which the sample tool did not write"));
    };
    for (const TPiece& piece : pieces) {
        for (const QString& way : piece.Ways)
            at.MakeFolder(way);
        struct stat status {};
        if (!piece.Earlier.empty() && at.Stat(piece.Name, status)) {
            // The earlier entry is taken out of the way first, and checked where nobody else writes.
            const QString earlier = piece.Name + EarlierSuffix;
            if (!at.Move(piece.Name, work, earlier)) {
                Error = QStringLiteral("could not move %1 out of the way: %2")
                            .arg(QDir(folder_).filePath(piece.Name), MoveFailureText(folder_));
                break;
            }
            placed[piece.Name] = ppNone;
            const std::vector<TSampleEntry> found = EntriesAt(work, earlier);
            if (!std::all_of(found.begin(), found.end(), [&](const TSampleEntry& Found) {
                    const QString path = piece.Name + Found.Path.mid(earlier.size());
                    return std::any_of(
                        piece.Earlier.begin(), piece.Earlier.end(),
                        [&](const TSampleEntry& E) { return E.Path == path && IsSameEntry(E, Found); });
                })) {
                // Someone's, put there after the folder was looked at: it goes back as it was, or
                // stays where it is, out of what the run removes, when something else took its name.
                if (work.Move(earlier, at, piece.Name))
                    placed[piece.Name] = ppEarlier;
                else
                    std::erase_if(record_.Writing,
                                  [&earlier](const TSampleWriting& W) { return W.Name == earlier; });
                Error = left(piece.Name, true);
                break;
            }
        }
        if (!work.Move(piece.Name, at, piece.Name)) {
            Error = errno == EEXIST ? left(piece.Name, false)
                                    : QStringLiteral("could not move %1 into %2: %3")
                                          .arg(piece.Name, folder_, MoveFailureText(folder_));
            break;
        }
        placed[piece.Name] = ppNew;
    }
    // Of each piece the record keeps the entries of what is at its name now; the folders made for a
    // piece that stayed out go when they are empty.
    bool whole = true;
    std::vector<TSampleEntry> touched;
    std::vector<TSampleEntry> kept;
    for (const TPiece& piece : pieces) {
        const auto found = placed.find(piece.Name);
        const TPlaced now = found == placed.end() ? ppEarlier : found->second;
        whole = whole && now == ppNew;
        touched.insert(touched.end(), piece.Entries.begin(), piece.Entries.end());
        touched.insert(touched.end(), piece.Earlier.begin(), piece.Earlier.end());
        if (now == ppNew)
            kept.insert(kept.end(), piece.Entries.begin(), piece.Entries.end());
        else if (now == ppEarlier)
            kept.insert(kept.end(), piece.Earlier.begin(), piece.Earlier.end());
        if (now != ppNew)
            for (auto way = piece.Ways.crbegin(); way != piece.Ways.crend(); ++way)
                at.Remove(*way, true);
    }
    std::erase_if(record_.Entries, [&touched](const TSampleEntry& E) {
        return std::find(touched.begin(), touched.end(), E) != touched.end();
    });
    for (const TSampleEntry& entry : kept)
        if (std::find(record_.Entries.begin(), record_.Entries.end(), entry) == record_.Entries.end())
            record_.Entries.push_back(entry);
    QString saved;
    if (!Save(saved) && whole) {
        Error = saved;
        whole = false;
    }
    return whole;
}

bool TSampleFolderWriter::Finish(QString& Error) {
    record_.Finished = true;
    RemoveWorking();
    return Save(Error);
}

bool TSampleFolderWriter::End(QString& Error) {
    RemoveWorking();
    return Save(Error);
}

bool TSampleFolderWriter::RemoveAll(QString& Error) {
    const TFolderAt at(folder_);
    bool removed = at.Valid() && RemoveWorking();
    // The deepest first, so that each folder is empty when its turn comes; of two entries of one
    // path, what is there goes when it is either.
    std::vector<TSampleEntry> entries = record_.Entries;
    SortEntries(entries);
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        struct stat status {};
        if (!at.Stat(entry->Path, status))
            continue;
        const bool asListed = std::any_of(entries.begin(), entries.end(), [&](const TSampleEntry& E) {
            return E.Path == entry->Path && IsAsListed(at, E, status);
        });
        removed = asListed && at.Remove(entry->Path, S_ISDIR(status.st_mode)) && removed;
    }
    if (!removed) {
        Error = QStringLiteral("could not remove the sample in %1: %2")
                    .arg(folder_, SampleWriteFailureText(folder_, folder_));
        return false;
    }
    record_.Entries.clear();
    struct stat status {};
    if (at.Stat(kSampleRecordFile, status) && !at.Remove(kSampleRecordFile, false)) {
        Error = QStringLiteral("could not remove %1: %2")
                    .arg(QDir(folder_).filePath(kSampleRecordFile), SampleWriteFailureText(folder_, folder_));
        return false;
    }
    return true;
}
