/*
 * Tells what in a folder belongs to the sample tool by holding its entries against the folder's
 * record. ScanSampleFolder reads the record, then a TScanner walks the tree and writes its
 * findings straight into the scan: Owned once something shows the folder to be the tool's, and
 * Strangers for what does not fit. The scanner keeps pointers into the scan's record, so the
 * record is trimmed only after the walk. Refusal then judges the finished scan, and
 * SampleStrangerText turns a stranger into the line a person reads.
 */
#include "tools/sampleexport/SampleFolderScan.h"

#include "tools/sampleexport/SampleFolderEntries.h"

#include <QFile>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace {

// Walks a folder against its record.
class TScanner {
public:
    TScanner(const TSampleFolderAt& At, TSampleFolderScan& Scan) : at_(At), scan_(Scan) {
        // A path may be listed more than once, so the entries go into a multimap; of two writings
        // of one name the map keeps the first. Both maps point into Scan.Record, whose vectors
        // must not change while the walk runs.
        for (const TSampleEntry& entry : Scan.Record.Entries)
            listed_.emplace(entry.Path, &entry);
        for (const TSampleWriting& writing : Scan.Record.Writing)
            writing_.emplace(writing.Name, &writing);
    }

    // Whether the working folder the record names is there.
    bool WorkingThere() const { return workingThere_; }

    void Walk(const QString& Relative) {
        for (const QString& name : at_.Names(Relative)) {
            const QString path = JoinSamplePath(Relative, name);
            // Without a valid record nothing is listed, so a file of the record's name goes on and
            // ends up a stranger.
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
                const auto listed = std::find_if(first, last, [&](const auto& Listed) {
                    return IsSampleEntryAsListed(at_, *Listed.second, status);
                });
                if (listed == last) {
                    // A changed folder is reported once and not entered, so what lies below it
                    // gets no stranger of its own.
                    scan_.Strangers.push_back({.Path = path, .Changed = true});
                    continue;
                }
                // Only a file says by its size, time and content that it is what the tool wrote.
                scan_.Owned = scan_.Owned || listed->second->Kind == TSampleEntry::seFile;
                if (S_ISDIR(status.st_mode))
                    Walk(path);
                continue;
            }
            // An unlisted folder is not entered either: with "a/b" inside it, only "a" is
            // reported.
            scan_.Strangers.push_back({.Path = path});
        }
    }

private:
    // The working folder holds what the run writes there, at the names it writes, and the folders
    // on the way to them; anything else is someone's.
    void WalkWorking(const QString& Relative) {
        const QString& working = scan_.Record.Working;
        for (const QString& name :
             at_.Names(Relative.isEmpty() ? working : JoinSamplePath(working, Relative))) {
            // inside is counted from the working folder, as the record's writings are named; path
            // is counted from the scanned folder, for looking at the entry and reporting it.
            const QString inside = JoinSamplePath(Relative, name);
            const QString path = JoinSamplePath(working, inside);
            struct stat status {};
            if (!at_.Stat(path, status))
                continue;
            if (const auto writing = writing_.find(inside); writing != writing_.end()) {
                if (!IsSampleWritingOfItsKind(*writing->second, status))
                    scan_.Strangers.push_back({.Path = path});
                else if (writing->second->Kind == TSampleWriting::swFolder)
                    WalkRecordings(path);
                continue;
            }
            // The slash keeps whole names apart: "a" is on the way to "a/b" but not to "ab/c".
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
            const QString path = JoinSamplePath(Relative, name);
            struct stat status {};
            if (!at_.Stat(path, status))
                continue;
            if (S_ISDIR(status.st_mode))
                WalkRecordings(path);
            else if (!TSampleFolderAt::IsRecordingFile(name, status))
                scan_.Strangers.push_back({.Path = path});
        }
    }

    const TSampleFolderAt& at_;
    TSampleFolderScan& scan_;
    std::multimap<QString, const TSampleEntry*> listed_;
    std::map<QString, const TSampleWriting*> writing_;
    bool workingThere_ = false;
};

} // namespace

std::optional<TSampleFolderScan::TStranger> TSampleFolderScan::Refusal(bool OthersStay) const {
    if (Empty)
        return std::nullopt;
    const bool owned = Recorded && Owned;
    // A changed entry refuses in either case; another stranger does so unless the folder is the
    // tool's and OthersStay is set. The scan sorts the strangers, so the first match has the
    // lowest path.
    const auto found =
        std::find_if(Strangers.begin(), Strangers.end(),
                     [owned, OthersStay](const TStranger& S) { return S.Changed || !owned || !OthersStay; });
    if (found != Strangers.end())
        return *found;
    // After a scan this is reached only when the walk could look at nothing in a folder that was
    // not empty; it is refused, as nothing shows it to be the tool's.
    if (!owned)
        return TStranger{.Path = kSampleRecordFile};
    return std::nullopt;
}

TSampleFolderScan ScanSampleFolder(const QString& Folder) {
    TSampleFolderScan scan;
    const TSampleFolderAt at(Folder);
    scan.Empty = at.Names(QString()).isEmpty();
    if (scan.Empty)
        return scan;
    struct stat status {};
    // A record is a small regular file; anything else of that name is someone's.
    if (at.Stat(kSampleRecordFile, status) && S_ISREG(status.st_mode) && status.st_size < (64 << 20)) {
        const TSampleDescriptor folder = at.Folder(QString());
        QFile record;
        // The name may mean something else since Stat: O_NOFOLLOW fails on a link, and O_NONBLOCK
        // keeps a pipe from holding up the open.
        const int fd = ::openat(folder.Get(), QFile::encodeName(kSampleRecordFile).constData(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // AutoCloseHandle hands the descriptor to record, which closes it; only when that open
        // fails is it closed by hand.
        if (fd >= 0 && record.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            scan.Recorded = ParseSampleRecord(QString::fromUtf8(record.readAll()), scan.Record);
        else if (fd >= 0)
            ::close(fd);
    }
    // Drops whatever a failed parse may have left, so that the scanner starts with nothing listed.
    if (!scan.Recorded)
        scan.Record = {};
    TScanner scanner(at, scan);
    scanner.Walk(QString());
    // A working folder that is not there holds nothing to remove.
    if (!scanner.WorkingThere()) {
        scan.Record.Working.clear();
        scan.Record.Writing.clear();
    }
    // Added before the sort, so that the record takes its place in path order like the other
    // strangers.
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
    // One arg call fills all places in a single pass, so a "%1" in a file's name stays as it is.
    return QStringLiteral("%1 holds \"%2\", %3: nothing was changed; name a new or empty folder, or move "
                          "\"%2\" out of it")
        .arg(Folder, Stranger.Path, what);
}
