/*
 * Keeps a folder and its record in step by saving the record around each change on disk. Begin
 * names a working folder in the record and makes it, Step records pieces and then has them written
 * there, and Finish or End removes the working folder and saves once more. RemoveWorking works
 * from the record in memory and clears the names there only when the folder is gone, so the save
 * that follows tells what is left. RemoveAll takes the sample away, the record last.
 */
#include "tools/sampleexport/SampleFolderWriter.h"

#include "tools/sampleexport/SampleExport.h"
#include "tools/sampleexport/SampleFolderEntries.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

// A folder's path is the start of its entries' paths, so "a" sorts before "a/b"; RemoveAll goes
// through this order backwards. Entries of one path keep their order.
void SortEntries(std::vector<TSampleEntry>& Entries) {
    std::stable_sort(Entries.begin(), Entries.end(),
                     [](const TSampleEntry& A, const TSampleEntry& B) { return A.Path < B.Path; });
}

} // namespace

TSampleFolderWriter::TSampleFolderWriter(QString Folder, TSampleRecord Record)
    : folder_(std::move(Folder)), record_(std::move(Record)) {}

bool TSampleFolderWriter::Save(QString& Error) {
    SortEntries(record_.Entries);
    QSaveFile file(QDir(folder_).filePath(kSampleRecordFile));
    const QByteArray text = SampleRecordText(record_).toUtf8();
    // QSaveFile puts the new text in place only on commit, so a failed or short write leaves the
    // earlier record as it was.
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
    const TSampleFolderAt at(folder_);
    const QString working = record_.Working;
    // Only what the run writes there goes, each as what it is; anything else stays, and so do the
    // folder and the record's name for it.
    for (const TSampleWriting& writing : record_.Writing) {
        const QString path = working + u'/' + writing.Name;
        struct stat status {};
        if (!at.Stat(path, status) || !IsSampleWritingOfItsKind(writing, status))
            continue;
        if (writing.Kind == TSampleWriting::swFolder)
            at.RemoveRecordings(path);
        else
            at.Remove(path, false);
    }
    QStringList ways;
    for (const TSampleWriting& writing : record_.Writing)
        ways << SampleFoldersOnTheWay(writing.Name);
    ways.sort();
    // Backwards through the sorted paths, "a/b" goes before "a". The results are not looked at
    // here: a path may come up twice, and the removal of the working folder below decides whether
    // something stayed.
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
    const TSampleFolderAt at(folder_);
    // The name is in the record before the folder is made, so that a kill between the two leaves
    // nothing the record does not name; a name that is taken is someone's, and another is drawn.
    for (int tries = 0; tries < 8; ++tries) {
        record_.Working = NewSampleWorkingName();
        record_.Writing.clear();
        if (!Save(Error))
            return false;
        if (at.MakeFolder(record_.Working, 0700))
            return true;
        // errno still holds the reason MakeFolder failed, so no other call may come between the
        // two. Only a taken name is worth another try.
        if (errno != EEXIST)
            break;
    }
    record_.Working.clear();
    Error = QStringLiteral("could not make a working folder in %1: %2")
                .arg(folder_, SampleWriteFailureText(folder_, folder_));
    // The record on disk still names the folder that was not made, so it is saved again without
    // it; a failure here must not replace the reason already in Error.
    QString ignored;
    Save(ignored);
    return false;
}

bool TSampleFolderWriter::Step(const std::vector<TSampleWriting>& Pieces,
                               const std::function<bool(QString&)>& Write, QString& Error) {
    // The pieces stay in Writing even when Save or Write fails, so that RemoveWorking knows what
    // to take away. Write does not run unless the record was saved.
    record_.Writing.insert(record_.Writing.end(), Pieces.begin(), Pieces.end());
    return Save(Error) && Write(Error);
}

bool TSampleFolderWriter::Finish(QString& Error) {
    record_.Finished = true;
    // The save comes after the removal: a kill between the two leaves a record on disk that still
    // says unfinished and names the working folder.
    RemoveWorking();
    return Save(Error);
}

bool TSampleFolderWriter::End(QString& Error) {
    RemoveWorking();
    return Save(Error);
}

bool TSampleFolderWriter::RemoveAll(QString& Error) {
    const TSampleFolderAt at(folder_);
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
            return E.Path == entry->Path && IsSampleEntryAsListed(at, E, status);
        });
        // The removal stands before removed in the condition, so an earlier failure does not keep
        // the remaining entries from being tried. An entry already gone is no failure.
        removed = asListed && at.Remove(entry->Path, S_ISDIR(status.st_mode)) && removed;
    }
    if (!removed) {
        Error = QStringLiteral("could not remove the sample in %1: %2")
                    .arg(folder_, SampleWriteFailureText(folder_, folder_));
        return false;
    }
    record_.Entries.clear();
    struct stat status {};
    // The record goes last, so a removal that stops halfway leaves a folder that can still be told
    // as the tool's.
    if (at.Stat(kSampleRecordFile, status) && !at.Remove(kSampleRecordFile, false)) {
        Error = QStringLiteral("could not remove %1: %2")
                    .arg(QDir(folder_).filePath(kSampleRecordFile), SampleWriteFailureText(folder_, folder_));
        return false;
    }
    return true;
}
