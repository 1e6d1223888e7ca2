#include "tools/sampleexport/SampleFolder.h"

#include "tools/sampleexport/SampleExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString RecordHeader = QStringLiteral("Kestrova sample export");
const QString FinishedLine = QStringLiteral("finished");
const QString UnfinishedLine = QStringLiteral("unfinished");

QByteArray Native(const QString& Path) {
    return QFile::encodeName(Path);
}

bool StatEntry(const QString& Path, struct stat& Status) {
    return ::lstat(Native(Path).constData(), &Status) == 0;
}

std::int64_t ModifiedNs(const struct stat& Status) {
    return std::int64_t(Status.st_mtim.tv_sec) * 1000000000 + Status.st_mtim.tv_nsec;
}

QString LinkText(const QString& Path) {
    QByteArray text(4096, '\0');
    const ssize_t length = ::readlink(Native(Path).constData(), text.data(), std::size_t(text.size()));
    return length < 0 ? QString() : QFile::decodeName(text.left(length));
}

// Every name in a folder, hidden ones, broken links and other special files too, in name order.
QStringList FolderNames(const QString& Folder) {
    return QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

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

bool IsAtOrBelow(const QString& Path, const QString& Top) {
    return Path == Top || Path.startsWith(Top + u'/');
}

// Whether what is at Path in Folder is Entry as listed.
bool IsAsListed(const QString& Folder, const TSampleEntry& Entry) {
    struct stat status {};
    const QString path = QDir(Folder).filePath(Entry.Path);
    if (!StatEntry(path, status))
        return false;
    switch (Entry.Kind) {
    case TSampleEntry::seFolder:
        return S_ISDIR(status.st_mode);
    case TSampleEntry::seFile:
        return S_ISREG(status.st_mode) && status.st_size == Entry.Size &&
               ModifiedNs(status) == Entry.ModifiedNs;
    case TSampleEntry::seLink:
        return S_ISLNK(status.st_mode) && LinkText(path) == Entry.Target;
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
            lines << QStringLiteral("file\t%1\t%2\t%3").arg(entry.Path).arg(entry.Size).arg(entry.ModifiedNs);
            break;
        case TSampleEntry::seLink:
            lines << QStringLiteral("link\t%1\t%2").arg(entry.Path, entry.Target);
            break;
        }
    }
    for (const TSampleWriting& writing : Record.Writing) {
        if (writing.Folder)
            lines << QStringLiteral("writing\t%1\tfolder\t%2\t%3")
                         .arg(writing.Name)
                         .arg(writing.Device)
                         .arg(writing.Inode);
        else
            lines << QStringLiteral("writing\t%1").arg(writing.Name);
    }
    return lines.join(u'\n') + u'\n';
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
        if (kind == QStringLiteral("folder") && fields.size() == 2)
            Record.Entries.push_back({.Kind = TSampleEntry::seFolder, .Path = fields[1]});
        else if (kind == QStringLiteral("file") && fields.size() == 4)
            Record.Entries.push_back({.Kind = TSampleEntry::seFile,
                                      .Path = fields[1],
                                      .Size = number(2),
                                      .ModifiedNs = number(3)});
        else if (kind == QStringLiteral("link") && fields.size() == 3)
            Record.Entries.push_back({.Kind = TSampleEntry::seLink, .Path = fields[1], .Target = fields[2]});
        else if (kind == QStringLiteral("writing") && fields.size() == 2)
            Record.Writing.push_back({.Name = fields[1]});
        else if (kind == QStringLiteral("writing") && fields.size() == 5 &&
                 fields[2] == QStringLiteral("folder") && !fields[1].contains(u'/'))
            Record.Writing.push_back({.Name = fields[1],
                                      .Folder = true,
                                      .Device = std::uint64_t(number(3)),
                                      .Inode = std::uint64_t(number(4))});
        else
            return false;
        if (!numbers)
            return false;
    }
    return true;
}

// Walks a folder against its record.
class TScanner {
public:
    TScanner(const QString& Folder, TSampleFolderScan& Scan) : folder_(Folder), scan_(Scan) {
        for (const TSampleEntry& entry : Scan.Record.Entries)
            listed_.emplace(entry.Path, &entry);
        for (const TSampleWriting& writing : Scan.Record.Writing)
            writing_.emplace(writing.Name, &writing);
    }

    void Walk(const QString& Relative) {
        for (const QString& name : FolderNames(QDir(folder_).filePath(Relative))) {
            const QString path = Join(Relative, name);
            if (path == kSampleRecordFile && scan_.Recorded)
                continue;
            struct stat status {};
            if (!StatEntry(QDir(folder_).filePath(path), status))
                continue;
            if (const auto listed = listed_.find(path); listed != listed_.end()) {
                if (!IsAsListed(folder_, *listed->second)) {
                    scan_.Strangers.push_back({.Path = path, .Changed = true});
                    continue;
                }
                // Only a file says by its size and time that it is what the tool wrote.
                scan_.Owned = scan_.Owned || listed->second->Kind == TSampleEntry::seFile;
                if (S_ISDIR(status.st_mode))
                    Walk(path);
                continue;
            }
            if (const auto writing = writing_.find(path); writing != writing_.end()) {
                WalkWriting(path, *writing->second, status);
                continue;
            }
            // A folder on the way to an entry being written was made by the step that writes it.
            if (S_ISDIR(status.st_mode) &&
                std::any_of(writing_.cbegin(), writing_.cend(),
                            [&path](const auto& W) { return W.first.startsWith(path + u'/'); })) {
                Walk(path);
                continue;
            }
            scan_.Strangers.push_back({.Path = path});
        }
    }

private:
    void WalkWriting(const QString& Path, const TSampleWriting& Writing, const struct stat& Status) {
        if (!Writing.Folder) {
            // A file or link being written, known by its name alone.
            if (!S_ISREG(Status.st_mode) && !S_ISLNK(Status.st_mode))
                scan_.Strangers.push_back({.Path = Path, .Changed = true});
            return;
        }
        if (!S_ISDIR(Status.st_mode) || Status.st_dev != Writing.Device || Status.st_ino != Writing.Inode) {
            scan_.Strangers.push_back({.Path = Path, .Changed = true});
            return;
        }
        scan_.Owned = true;
        WalkRecordings(Path);
    }

    // A folder made for recordings holds folders and the recordings' data and index files only.
    void WalkRecordings(const QString& Relative) {
        for (const QString& name : FolderNames(QDir(folder_).filePath(Relative))) {
            const QString path = Join(Relative, name);
            struct stat status {};
            if (!StatEntry(QDir(folder_).filePath(path), status))
                continue;
            if (S_ISDIR(status.st_mode))
                WalkRecordings(path);
            else if (!S_ISREG(status.st_mode) ||
                     !(name.endsWith(QStringLiteral(".dar")) || name.endsWith(QStringLiteral(".dix"))))
                scan_.Strangers.push_back({.Path = path});
        }
    }

    const QString folder_;
    TSampleFolderScan& scan_;
    std::map<QString, const TSampleEntry*> listed_;
    std::map<QString, const TSampleWriting*> writing_;
};

void SortEntries(std::vector<TSampleEntry>& Entries) {
    std::sort(Entries.begin(), Entries.end(),
              [](const TSampleEntry& A, const TSampleEntry& B) { return A.Path < B.Path; });
}

// Removes the entry at Path: a folder only when it is empty, a link as a link.
bool RemoveEntry(const QString& Path) {
    struct stat status {};
    if (!StatEntry(Path, status))
        return true;
    if (S_ISDIR(status.st_mode))
        return ::rmdir(Native(Path).constData()) == 0;
    return ::unlink(Native(Path).constData()) == 0;
}

} // namespace

std::vector<TSampleEntry> SampleEntriesAt(const QString& Folder, const QString& Path) {
    const QString path = QDir(Folder).filePath(Path);
    struct stat status {};
    if (!StatEntry(path, status))
        return {};
    if (S_ISLNK(status.st_mode))
        return {{.Kind = TSampleEntry::seLink, .Path = Path, .Target = LinkText(path)}};
    if (!S_ISDIR(status.st_mode))
        return {{.Kind = TSampleEntry::seFile,
                 .Path = Path,
                 .Size = std::int64_t(status.st_size),
                 .ModifiedNs = ModifiedNs(status)}};
    std::vector<TSampleEntry> entries{{.Kind = TSampleEntry::seFolder, .Path = Path}};
    for (const QString& name : FolderNames(path)) {
        const std::vector<TSampleEntry> inside = SampleEntriesAt(Folder, Join(Path, name));
        entries.insert(entries.end(), inside.begin(), inside.end());
    }
    return entries;
}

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
    scan.Empty = FolderNames(Folder).isEmpty();
    if (scan.Empty)
        return scan;
    const QString recordPath = QDir(Folder).filePath(kSampleRecordFile);
    struct stat status {};
    QFile record(recordPath);
    // A record is a small regular file; anything else of that name is someone's.
    if (StatEntry(recordPath, status) && S_ISREG(status.st_mode) && status.st_size < (64 << 20) &&
        record.open(QIODevice::ReadOnly))
        scan.Recorded = ParseRecord(QString::fromUtf8(record.readAll()), scan.Record);
    if (!scan.Recorded)
        scan.Record = {};
    TScanner(Folder, scan).Walk(QString());
    if (scan.Recorded && !scan.Owned)
        scan.Strangers.push_back({.Path = kSampleRecordFile});
    std::sort(scan.Strangers.begin(), scan.Strangers.end(),
              [](const TSampleFolderScan::TStranger& A, const TSampleFolderScan::TStranger& B) {
                  return A.Path < B.Path;
              });
    return scan;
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

bool TSampleFolderWriter::Step(const QStringList& Folders, const QStringList& Names,
                               const std::function<bool(QString&)>& Write, QString& Error) {
    bool written = true;
    for (const QString& name : Folders) {
        const QString path = QDir(folder_).filePath(name);
        struct stat status {};
        if (::mkdir(Native(path).constData(), 0777) != 0 || !StatEntry(path, status)) {
            Error = errno == EEXIST ? QStringLiteral("could not make %1: it is there already").arg(path)
                                    : QStringLiteral("could not make %1: %2")
                                          .arg(path, SampleWriteFailureText(folder_, folder_));
            written = false;
            break;
        }
        record_.Writing.push_back({.Name = name,
                                   .Folder = true,
                                   .Device = std::uint64_t(status.st_dev),
                                   .Inode = std::uint64_t(status.st_ino)});
    }
    std::vector<TSampleEntry>& entries = record_.Entries;
    if (written) {
        // An entry the step replaces is listed as being written until the step is done.
        for (const QString& name : Names) {
            record_.Writing.push_back({.Name = name});
            std::erase_if(entries, [&name](const TSampleEntry& E) { return IsAtOrBelow(E.Path, name); });
        }
        written = Save(Error) && Write(Error);
    }
    // What the step wrote, whole or in part, is listed as it is now, with the folders on the way to
    // it that the step made.
    for (const TSampleWriting& writing : record_.Writing) {
        std::erase_if(entries,
                      [&writing](const TSampleEntry& E) { return IsAtOrBelow(E.Path, writing.Name); });
        const std::vector<TSampleEntry> now = SampleEntriesAt(folder_, writing.Name);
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
    bool removed = true;
    for (const TSampleWriting& writing : record_.Writing) {
        const QString path = QDir(folder_).filePath(writing.Name);
        struct stat status {};
        if (!StatEntry(path, status))
            continue;
        if (writing.Folder && S_ISDIR(status.st_mode))
            removed = QDir(path).removeRecursively() && removed;
        else if (!S_ISDIR(status.st_mode))
            removed = ::unlink(Native(path).constData()) == 0 && removed;
    }
    // The deepest first, so that each folder is empty when its turn comes.
    std::vector<TSampleEntry> entries = record_.Entries;
    SortEntries(entries);
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        removed = RemoveEntry(QDir(folder_).filePath(entry->Path)) && removed;
    // The folders a step made on the way to an entry it was writing go when they are empty.
    QStringList ways;
    for (const TSampleWriting& writing : record_.Writing)
        for (QString up = QFileInfo(writing.Name).path(); up != QStringLiteral(".");
             up = QFileInfo(up).path())
            ways << up;
    ways.sort();
    for (auto way = ways.crbegin(); way != ways.crend(); ++way)
        ::rmdir(Native(QDir(folder_).filePath(*way)).constData());
    if (!removed) {
        Error = QStringLiteral("could not remove the sample in %1: %2")
                    .arg(folder_, SampleWriteFailureText(folder_, folder_));
        return false;
    }
    record_.Entries.clear();
    record_.Writing.clear();
    if (!QFile::remove(QDir(folder_).filePath(kSampleRecordFile)) &&
        QFile::exists(QDir(folder_).filePath(kSampleRecordFile))) {
        Error = QStringLiteral("could not remove %1: %2")
                    .arg(QDir(folder_).filePath(kSampleRecordFile), SampleWriteFailureText(folder_, folder_));
        return false;
    }
    return true;
}
