// The writer's moves: what a run wrote in its working folder goes to its names in the sample folder
// with a move that never replaces anything, an earlier entry of the tool's at such a name moved
// aside into the working folder and checked there first. The contract is TSampleFolderWriter's
// (SampleFolderWriter.h, Place).
#include "tools/sampleexport/SampleFolderWriter.h"

#include "tools/sampleexport/SampleExport.h"
#include "tools/sampleexport/SampleFolderEntries.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <map>

namespace {

// The name an earlier entry takes in the working folder while a new one takes its place.
const QString EarlierSuffix = QStringLiteral(".earlier");

// Whether Found, an entry as it is now, is Listed wherever each lies (a file of an old record,
// which gives no digest, by its size and time).
bool IsSameEntry(const TSampleEntry& Listed, const TSampleEntry& Found) {
    return Listed.Kind == Found.Kind && Listed.Size == Found.Size && Listed.ModifiedNs == Found.ModifiedNs &&
           Listed.Target == Found.Target && (Listed.Digest.isEmpty() || Listed.Digest == Found.Digest);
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

} // namespace

bool TSampleFolderWriter::Place(QString& Error) {
    const TSampleFolderAt at(folder_);
    const TSampleFolderAt work(at, record_.Working);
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
        TPiece piece{.Name = writing.Name, .Entries = SampleEntriesAt(work, writing.Name)};
        if (piece.Entries.empty())
            continue;
        std::copy_if(record_.Entries.begin(), record_.Entries.end(), std::back_inserter(piece.Earlier),
                     [&piece](const TSampleEntry& E) { return IsSamplePathAtOrBelow(E.Path, piece.Name); });
        // An earlier entry waits in the working folder until the new one is in, and goes with it.
        if (!piece.Earlier.empty())
            aside.push_back(
                {.Name = writing.Name + EarlierSuffix,
                 .Kind = writing.Kind == TSampleWriting::swFile ? TSampleWriting::swScratch : writing.Kind});
        for (const QString& way : SampleFoldersOnTheWay(writing.Name)) {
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
            const std::vector<TSampleEntry> found = SampleEntriesAt(work, earlier);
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
