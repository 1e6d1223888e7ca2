#include "tools/sampleexport/SampleFolder.h"

#include "tools/sampleexport/SampleExport.h"

#include "foundation/fs/PrivateFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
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

    // Removes the folder at Path with everything in it, links as links.
    bool RemoveTree(const QString& Path) const {
        const TDescriptor folder = Folder(Path);
        const bool emptied = folder.Valid() && RemoveFolderContents(folder.Get());
        return Remove(Path, true) && emptied;
    }

    // Makes a folder, or an empty file, at Path where nothing is; false (with errno) otherwise.
    bool Make(const QString& Path, bool IsFolder, struct stat& Status) const {
        const TDescriptor parent = Folder(ParentOf(Path));
        if (!parent.Valid())
            return false;
        const QByteArray name = Native(NameOf(Path));
        if (IsFolder) {
            if (::mkdirat(parent.Get(), name.constData(), 0777) != 0)
                return false;
            return ::fstatat(parent.Get(), name.constData(), &Status, AT_SYMLINK_NOFOLLOW) == 0;
        }
        const TDescriptor file(::openat(parent.Get(), name.constData(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        return file.Valid() && ::fstat(file.Get(), &Status) == 0;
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

// Whether what is at Entry's path (Status) is Entry as listed; a file's content is compared too
// when the record gives its digest.
bool IsAsListed(const TFolderAt& At, const TSampleEntry& Entry, const struct stat& Status) {
    switch (Entry.Kind) {
    case TSampleEntry::seFolder:
        return S_ISDIR(Status.st_mode);
    case TSampleEntry::seFile:
        return S_ISREG(Status.st_mode) && Status.st_size == Entry.Size &&
               ModifiedNs(Status) == Entry.ModifiedNs &&
               (Entry.Digest.isEmpty() || At.Digest(Entry.Path) == Entry.Digest);
    case TSampleEntry::seLink:
        return S_ISLNK(Status.st_mode) && At.LinkText(Entry.Path) == Entry.Target;
    }
    return false;
}

using TIdentities = std::set<std::pair<std::uint64_t, std::uint64_t>>;

// The devices and inodes of the files the record's steps made exclusively.
TIdentities MadeFiles(const std::vector<TSampleWriting>& Writing) {
    TIdentities made;
    for (const TSampleWriting& writing : Writing)
        if (writing.Kind == TSampleWriting::swFile)
            made.insert({writing.Device, writing.Inode});
    return made;
}

// Whether what is at Writing's name (Status) is what the step that writes it made.
bool IsToolsWriting(const TFolderAt& At, const TSampleWriting& Writing, const struct stat& Status,
                    const TIdentities& Made) {
    const std::pair<std::uint64_t, std::uint64_t> identity{std::uint64_t(Status.st_dev),
                                                           std::uint64_t(Status.st_ino)};
    switch (Writing.Kind) {
    case TSampleWriting::swName:
        return false;
    case TSampleWriting::swFolder:
        return S_ISDIR(Status.st_mode) && identity == std::pair{Writing.Device, Writing.Inode};
    case TSampleWriting::swFile:
        return S_ISREG(Status.st_mode) && identity == std::pair{Writing.Device, Writing.Inode};
    case TSampleWriting::swLink:
        return S_ISLNK(Status.st_mode) && At.LinkText(Writing.Name) == Writing.Target;
    case TSampleWriting::swReplaced:
        return S_ISREG(Status.st_mode) && Made.contains(identity);
    }
    return false;
}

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
    for (const TSampleWriting& writing : Record.Writing) {
        switch (writing.Kind) {
        case TSampleWriting::swName:
            break;
        case TSampleWriting::swFolder:
        case TSampleWriting::swFile:
            lines << QStringLiteral("writing\t%1\t%2\t%3\t%4")
                         .arg(writing.Name, writing.Kind == TSampleWriting::swFolder
                                                ? QStringLiteral("folder")
                                                : QStringLiteral("file"))
                         .arg(writing.Device)
                         .arg(writing.Inode);
            break;
        case TSampleWriting::swLink:
            lines << QStringLiteral("writing\t%1\tlink\t%2").arg(writing.Name, writing.Target);
            break;
        case TSampleWriting::swReplaced:
            lines << QStringLiteral("writing\t%1\treplaced").arg(writing.Name);
            break;
        }
    }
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
        else if (kind == QStringLiteral("writing") && fields.size() == 2)
            Record.Writing.push_back({.Name = fields[1]});
        else if (kind == QStringLiteral("writing") && fields.size() == 5 &&
                 (what == QStringLiteral("folder") || what == QStringLiteral("file")))
            Record.Writing.push_back(
                {.Name = fields[1],
                 .Kind = what == QStringLiteral("folder") ? TSampleWriting::swFolder : TSampleWriting::swFile,
                 .Device = std::uint64_t(number(3)),
                 .Inode = std::uint64_t(number(4))});
        else if (kind == QStringLiteral("writing") && fields.size() == 4 && what == QStringLiteral("link"))
            Record.Writing.push_back(
                {.Name = fields[1], .Kind = TSampleWriting::swLink, .Target = fields[3]});
        else if (kind == QStringLiteral("writing") && fields.size() == 3 &&
                 what == QStringLiteral("replaced"))
            Record.Writing.push_back({.Name = fields[1], .Kind = TSampleWriting::swReplaced});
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

// Walks a folder against its record.
class TScanner {
public:
    TScanner(const TFolderAt& At, TSampleFolderScan& Scan)
        : at_(At), scan_(Scan), made_(MadeFiles(Scan.Record.Writing)) {
        for (const TSampleEntry& entry : Scan.Record.Entries)
            listed_.emplace(entry.Path, &entry);
        for (const TSampleWriting& writing : Scan.Record.Writing)
            writing_.emplace(writing.Name, &writing);
    }

    // The entries being written that hold what their step made.
    std::vector<TSampleWriting> Confirmed() const { return confirmed_; }

    void Walk(const QString& Relative) {
        for (const QString& name : at_.Names(Relative)) {
            const QString path = Join(Relative, name);
            if (path == kSampleRecordFile && scan_.Recorded)
                continue;
            struct stat status {};
            if (!at_.Stat(path, status))
                continue;
            const auto writing = writing_.find(path);
            if (writing != writing_.end() && IsToolsWriting(at_, *writing->second, status, made_)) {
                confirmed_.push_back(*writing->second);
                if (writing->second->Kind == TSampleWriting::swFolder)
                    WalkRecordings(path);
                // A folder or a file made exclusively says by its identity that it is the tool's.
                scan_.Owned = scan_.Owned || writing->second->Kind == TSampleWriting::swFolder ||
                              writing->second->Kind == TSampleWriting::swFile;
                continue;
            }
            if (const auto listed = listed_.find(path); listed != listed_.end()) {
                if (!IsAsListed(at_, *listed->second, status)) {
                    scan_.Strangers.push_back({.Path = path, .Changed = true});
                    continue;
                }
                // Only a file says by its size, time and content that it is what the tool wrote.
                scan_.Owned = scan_.Owned || listed->second->Kind == TSampleEntry::seFile;
                if (S_ISDIR(status.st_mode))
                    Walk(path);
                continue;
            }
            if (writing != writing_.end()) {
                // A name the record claims, holding something else; a name alone claims nothing.
                scan_.Strangers.push_back(
                    {.Path = path, .Changed = writing->second->Kind != TSampleWriting::swName});
                continue;
            }
            // A folder on the way to an entry being written was made by the step that writes it.
            if (S_ISDIR(status.st_mode) &&
                std::any_of(writing_.cbegin(), writing_.cend(), [&path](const auto& W) {
                    return W.second->Kind != TSampleWriting::swName && W.first.startsWith(path + u'/');
                })) {
                Walk(path);
                continue;
            }
            scan_.Strangers.push_back({.Path = path});
        }
    }

private:
    // A folder made for recordings holds folders and the recordings' data and index files only.
    void WalkRecordings(const QString& Relative) {
        for (const QString& name : at_.Names(Relative)) {
            const QString path = Join(Relative, name);
            struct stat status {};
            if (!at_.Stat(path, status))
                continue;
            if (S_ISDIR(status.st_mode))
                WalkRecordings(path);
            else if (!S_ISREG(status.st_mode) ||
                     !(name.endsWith(QStringLiteral(".dar")) || name.endsWith(QStringLiteral(".dix"))))
                scan_.Strangers.push_back({.Path = path});
        }
    }

    const TFolderAt& at_;
    TSampleFolderScan& scan_;
    const TIdentities made_;
    std::map<QString, const TSampleEntry*> listed_;
    std::map<QString, const TSampleWriting*> writing_;
    std::vector<TSampleWriting> confirmed_;
};

void SortEntries(std::vector<TSampleEntry>& Entries) {
    std::sort(Entries.begin(), Entries.end(),
              [](const TSampleEntry& A, const TSampleEntry& B) { return A.Path < B.Path; });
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
    // What is being written and is not the tool's (or is no longer there) is no part of the sample.
    scan.Record.Writing = scanner.Confirmed();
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

bool TSampleFolderWriter::Begin(QString& Error) {
    record_.Finished = false;
    return Save(Error);
}

bool TSampleFolderWriter::Step(const QStringList& Folders, const std::vector<TSampleWriting>& Others,
                               const std::function<bool(QString&)>& Write, QString& Error) {
    const TFolderAt at(folder_);
    bool written = true;
    const auto make = [&](const QString& Name, bool IsFolder, TSampleWriting Writing) {
        struct stat status {};
        if (!at.Make(Name, IsFolder, status)) {
            const QString path = QDir(folder_).filePath(Name);
            Error = errno == EEXIST ? QStringLiteral("could not make %1: it is there already").arg(path)
                                    : QStringLiteral("could not make %1: %2")
                                          .arg(path, SampleWriteFailureText(folder_, folder_));
            return false;
        }
        Writing.Name = Name;
        Writing.Device = std::uint64_t(status.st_dev);
        Writing.Inode = std::uint64_t(status.st_ino);
        record_.Writing.push_back(Writing);
        return true;
    };
    for (const QString& name : Folders)
        if (!(written = make(name, true, {.Name = name, .Kind = TSampleWriting::swFolder})))
            break;
    // Each file the step writes is made here, empty, before the record names it: its identity
    // then tells it from whatever else may later lie at its name.
    for (const TSampleWriting& other : Others) {
        if (!written)
            break;
        if (other.Kind == TSampleWriting::swFile)
            written = make(other.Name, false, other);
        else
            record_.Writing.push_back(other);
    }
    if (written)
        written = Save(Error) && Write(Error);
    // What the step wrote, whole or in part, is listed as it is now, with the folders on the way to
    // it that the step made; an entry it replaces stays listed while it is still there as it was.
    std::vector<TSampleEntry>& entries = record_.Entries;
    const TIdentities made = MadeFiles(record_.Writing);
    for (const TSampleWriting& writing : record_.Writing) {
        struct stat status {};
        const bool there = at.Stat(writing.Name, status);
        const auto before = std::find_if(entries.begin(), entries.end(), [&writing](const TSampleEntry& E) {
            return E.Path == writing.Name;
        });
        if (there && before != entries.end() && IsAsListed(at, *before, status))
            continue;
        std::erase_if(entries, [&writing](const TSampleEntry& E) {
            return IsSamplePathAtOrBelow(E.Path, writing.Name);
        });
        if (!there || !IsToolsWriting(at, writing, status, made))
            continue;
        // A file made for the step takes its own name once written: one still there was left by a
        // write that failed or stopped, and goes.
        if (writing.Kind == TSampleWriting::swFile && at.Remove(writing.Name, false))
            continue;
        const std::vector<TSampleEntry> now = EntriesAt(at, writing.Name);
        entries.insert(entries.end(), now.begin(), now.end());
        for (QString up = QFileInfo(writing.Name).path(); !now.empty() && up != QStringLiteral(".");
             up = QFileInfo(up).path())
            if (std::none_of(entries.begin(), entries.end(),
                             [&up](const TSampleEntry& E) { return E.Path == up; }))
                entries.push_back({.Kind = TSampleEntry::seFolder, .Path = up});
    }
    record_.Writing.clear();
    QString saved;
    if (!Save(saved) && written) {
        Error = saved;
        written = false;
    }
    return written;
}

bool TSampleFolderWriter::Finish(QString& Error) {
    record_.Finished = true;
    return Save(Error);
}

bool TSampleFolderWriter::RemoveAll(QString& Error) {
    const TFolderAt at(folder_);
    bool removed = at.Valid();
    const TIdentities made = MadeFiles(record_.Writing);
    for (const TSampleWriting& writing : record_.Writing) {
        struct stat status {};
        // Only what the step made goes; anything else at its name is someone's.
        if (!at.Stat(writing.Name, status) || !IsToolsWriting(at, writing, status, made))
            continue;
        removed = (writing.Kind == TSampleWriting::swFolder ? at.RemoveTree(writing.Name)
                                                            : at.Remove(writing.Name, false)) &&
                  removed;
    }
    // The deepest first, so that each folder is empty when its turn comes.
    std::vector<TSampleEntry> entries = record_.Entries;
    SortEntries(entries);
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        struct stat status {};
        if (!at.Stat(entry->Path, status))
            continue;
        removed =
            IsAsListed(at, *entry, status) && at.Remove(entry->Path, S_ISDIR(status.st_mode)) && removed;
    }
    // The folders a step made on the way to an entry it was writing go when they are empty.
    QStringList ways;
    for (const TSampleWriting& writing : record_.Writing)
        for (QString up = QFileInfo(writing.Name).path(); up != QStringLiteral(".");
             up = QFileInfo(up).path())
            ways << up;
    ways.sort();
    for (auto way = ways.crbegin(); way != ways.crend(); ++way)
        at.Remove(*way, true);
    if (!removed) {
        Error = QStringLiteral("could not remove the sample in %1: %2")
                    .arg(folder_, SampleWriteFailureText(folder_, folder_));
        return false;
    }
    record_.Entries.clear();
    record_.Writing.clear();
    struct stat status {};
    if (at.Stat(kSampleRecordFile, status) && !at.Remove(kSampleRecordFile, false)) {
        Error = QStringLiteral("could not remove %1: %2")
                    .arg(QDir(folder_).filePath(kSampleRecordFile), SampleWriteFailureText(folder_, folder_));
        return false;
    }
    return true;
}
