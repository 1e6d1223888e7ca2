/*
 * Stores media frames in half-hour slots and reads them back: each slot is an index file of
 * fixed-size records plus a data file of blocks lying one after another. The writer picks the slot
 * from a frame's timestamp, appends the block, then appends an index record with its offset,
 * length and a certificate chained to the record before. The reader loads the index files of a
 * period, numbers their records in one sequence, and goes from a session index to a file, a record
 * and finally its block, which it can verify and decrypts if needed. The vault owns both sides and
 * the directories, certificate and encryption they share. A period must be opened before frames
 * can be retrieved, and queued frames must be flushed before the files are closed.
 */
#include "playback/vault/MediaVault.h"

#include "foundation/fs/DFSFileHandle.h"
#include "foundation/fs/FileSystem.h"
#include "foundation/fs/SafePath.h"
#include "foundation/net/TrafficCounters.h"
#include "foundation/util/GeneralFunctions.h"
#include "platform/base/Exception.h"
#include "platform/base/Rounding.h"

#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// A slot file holds half an hour; a day holds whole slots.
constexpr std::int64_t MSecsPerSlot = 30 * 60 * 1000;
// OpenFiles numbers slots by dividing a millisecond count by this length, so midnight has to fall
// on a slot border: 86,400,000 / 1,800,000 gives exactly 48 slots.
static_assert(MSecsPerDay % MSecsPerSlot == 0);

// Records follow the header without gaps, so position 0 lies right behind the header and position
// 3 lies three record sizes further on.
std::int64_t RecordOffset(std::int64_t Position) {
    return MediaVaultIndexHeaderSize + MediaVaultIndexRecordSize * Position;
}

// Writes a block at Offset; blocks above the 32-bit range of one write go in pieces.
bool WriteBlockAt(TDFSFileHandle& File, std::int64_t Offset, const void* Buffer, std::int64_t Count) {
    const auto* Bytes = static_cast<const char*>(Buffer);
    // The count of one write is a signed 32-bit number, which a gigabyte fits. A block of 2.5 GiB
    // goes out as 1, 1 and 0.5 GiB, and a Count of zero writes nothing and succeeds.
    constexpr std::int64_t Piece = 1 << 30;
    for (std::int64_t Done = 0; Done < Count; Done += Piece) {
        const auto Part = std::int32_t(std::min(Piece, Count - Done));
        // A short write counts as failure although earlier pieces stay in the file, so callers
        // must not move their remembered end of file forward.
        if (File.WriteAt(Bytes + Done, Offset + Done, Part, TShortTransfer::stReturnCount) != Part)
            return false;
    }
    return true;
}

// Opens a vault file for reading; files copied from Windows may carry their names in another
// letter case ("*.DAR"), so the one entry that differs only in case is tried when the exact name
// is missing.
std::unique_ptr<TDFSFileHandle> OpenForReading(TDFSManager* FileSystem, const QString& Path) {
    // Sharing is left open to everyone because the writer may hold the same slot file and still be
    // appending to it.
    if (auto Handle = DFSOpenFile(FileSystem, Path, fmOpenRead | fmShareDenyNone))
        return Handle;
    const QString Resolved = ResolvePathIgnoringCase(Path);
    // An unchanged path would only repeat the open that has just failed.
    if (Resolved == Path)
        return nullptr;
    return DFSOpenFile(FileSystem, Resolved, fmOpenRead | fmShareDenyNone);
}

// Open files are looked up by name without folder, so the same slot name under two roots counts as
// one file.
QString BareName(const QString& Path) {
    return QFileInfo(Path).fileName();
}

// Both files of a slot share their name up to the last dot. Only the last extension is replaced,
// and a name without a dot just gains one.
QString DataFileNameOf(const QString& IndexName) {
    QString Name = IndexName;
    const qsizetype Dot = Name.lastIndexOf(u'.');
    if (Dot >= 0)
        Name.truncate(Dot);
    return Name + MediaVaultFileExtension(mftData);
}

// Splits the timestamp into day and time of day, so 45000.25 is stored as 45000 and 0.25. The
// digest put into the watermark field is provisional: WriteIndexRecords replaces it with the
// certificate and prepares the header.
TMediaVaultIndexRecordData NewIndexRecord(TDateTime Timestamp, std::int64_t Offset, std::int32_t Len,
                                          std::int32_t FrameType, const AnsiString& Digest) {
    TMediaVaultIndexRecordData Data;
    // The structure is written to disk byte for byte, so fields not set here must not carry
    // leftover memory.
    std::memset(&Data, 0, sizeof(Data));
    Data.FrameDate = std::trunc(Timestamp);
    Data.FrameTime = Frac(Timestamp);
    Data.DataOffset = Offset;
    Data.DataLen = std::uint32_t(Len);
    Data.FrameType = std::uint32_t(FrameType);
    // A zero-length block has no digest and leaves the field zero.
    Data.SetWatermark(Digest);
    return Data;
}

} // namespace

// The two failures map to error codes of their own; rrOK and any value not listed come out as
// peNone.
TPlaybackErrorCode MediaVaultReadResultToErrorCode(TMediaVaultReadResult Result) {
    switch (Result) {
    case rrErrorReading:
        return peInternalDatabaseError;
    case rrErrorDecrypting:
        return peDecryptionError;
    case rrOK:
        break;
    }
    return peNone;
}

// A failed decryption does not count here, since the block itself was read.
bool IsMediaVaultReadError(TMediaVaultReadResult Result) {
    return Result == rrErrorReading;
}

// TMediaVaultDirectories

bool TMediaVaultDirectories::AddDir(const QString& Directory) {
    // A blank path is refused, which makes the vault's constructor throw.
    const QString Trimmed = Directory.trimmed();
    if (Trimmed.isEmpty())
        return false;
    TMediaVaultMediaDir Dir;
    Dir.SetRootDir(Trimmed);
    dirs_.push_back(Dir);
    return true;
}

// The order of directories matters: the writer stores into directory 0 and readers try the roots
// from 0 upwards. The reference holds until another directory is added.
const TMediaVaultMediaDir& TMediaVaultDirectories::GetDir(int Index) const {
    if (Index < 0 || Index >= Count())
        throw Exception(QStringLiteral("Index out of bounds"));
    return dirs_[std::size_t(Index)];
}

// TMediaVaultFiles

TMediaVaultFiles::TMediaVaultFiles(TDFSManager* FileSystem, std::function<void()> BeforeEvict)
    : fileSystem_(FileSystem), beforeEvict_(std::move(BeforeEvict)) {}

TMediaVaultFiles::~TMediaVaultFiles() = default;

// The list is kept in order of use. A hit is spliced to the front, which relinks the node without
// moving the handle, so pointers already given out stay valid while the back remains the next file
// to evict.
TDFSFileHandle* TMediaVaultFiles::Find(const QString& Name) {
    for (auto It = handles_.begin(); It != handles_.end(); ++It) {
        if (SameTextNoCase(It->Handle->GetFileName(), Name)) {
            if (It != handles_.begin())
                handles_.splice(handles_.begin(), handles_, It);
            return handles_.front().Handle.get();
        }
    }
    return nullptr;
}

// Remembers the size of each open file and asks again only when End lies beyond it, which is how
// growth of a live recording is noticed. With 1000 known, an End of 900 is answered from memory
// and an End of 1200 asks the file.
std::int64_t TMediaVaultFiles::SizeCovering(TDFSFileHandle* File, std::int64_t End) {
    for (TOpenFile& Open : handles_) {
        if (Open.Handle.get() != File)
            continue;
        if (Open.KnownSize < End)
            Open.KnownSize = File->GetSize();
        return Open.KnownSize;
    }
    // A handle that is not in the list has no remembered size, so the file is asked each time.
    return File->GetSize();
}

TDFSFileHandle* TMediaVaultFiles::Open(const QString& FullFilename) {
    if (TDFSFileHandle* Open = Find(BareName(FullFilename)))
        return Open;
    return OpenNew(FullFilename);
}

// Returns the size of a file and leaves it open, or -1 if it cannot be opened.
std::int64_t TMediaVaultFiles::OpenAndMeasure(const QString& Folder, const QString& Filename) {
    TDFSFileHandle* File = Find(Filename);
    if (File == nullptr)
        File = OpenNew(Folder + Filename);
    // No remembered size reaches INT64_MAX, so this forces a fresh measurement even for a file
    // that was already open.
    return File ? SizeCovering(File, INT64_MAX) : -1;
}

// Callers look with Find first, because this method does not check for a file already open. A
// failed open, thrown or returned, becomes null and evicts nothing. Opening may close the least
// recently used file, so a handle obtained earlier must not be kept across many later opens.
TDFSFileHandle* TMediaVaultFiles::OpenNew(const QString& FullFilename) {
    std::unique_ptr<TDFSFileHandle> Handle;
    try {
        Handle = OpenForReading(fileSystem_, FullFilename);
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!Handle)
        return nullptr;
    // Long sessions cross many slot files: the least recently used file is closed first.
    if (int(handles_.size()) >= MaxOpenFilesPerReader) {
        // This has to run while the old handle still exists: the caches may hold a plain pointer
        // to it, which the next line would leave dangling.
        if (beforeEvict_)
            beforeEvict_();
        handles_.pop_back();
    }
    // A size of -1 means not measured yet, so the first SizeCovering call with an End of zero or
    // more asks the file.
    handles_.push_front({std::move(Handle), -1});
    return handles_.front().Handle.get();
}

TDFSFileHandle* TMediaVaultFiles::Open(const TMediaVaultDirectories& Directories,
                                       TMediaVaultFileType FileType, const QString& Filename) {
    // An open file is found by its bare name before any path is composed.
    if (TDFSFileHandle* Open = Find(Filename))
        return Open;
    // The first root whose file opens wins, the same precedence LoadIndexes uses when a slot name
    // occurs under several roots.
    for (int i = 0; i < Directories.Count(); ++i) {
        const TMediaVaultMediaDir& Dir = Directories.GetDir(i);
        if (TDFSFileHandle* Handle = OpenNew((FileType == mftIndex ? Dir.Index : Dir.Data) + Filename))
            return Handle;
    }
    return nullptr;
}

// The eviction callback is not run here, so the caller must first take the handles away from the
// caches, as the reader's Close does.
void TMediaVaultFiles::CloseAll() {
    handles_.clear();
}

// TMediaVaultIndexes

int TMediaVaultIndexes::IndexOf(const QString& Filename) const {
    // The binary search depends on the case-insensitive name order that Add maintains; both must
    // compare in the same way.
    const auto It = std::lower_bound(items_.begin(), items_.end(), Filename,
                                     [](const TMediaVaultIndexInfo& A, const QString& B) {
                                         return A.Filename.compare(B, Qt::CaseInsensitive) < 0;
                                     });
    if (It == items_.end() || It->Filename.compare(Filename, Qt::CaseInsensitive) != 0)
        return -1;
    return int(It - items_.begin());
}

void TMediaVaultIndexes::Add(const TMediaVaultIndexInfo& Info) {
    // Inserting at the upper bound keeps the list sorted and puts an equal name behind the one
    // already there. The numbering of loaded records follows this order.
    const auto It = std::upper_bound(items_.begin(), items_.end(), Info,
                                     [](const TMediaVaultIndexInfo& A, const TMediaVaultIndexInfo& B) {
                                         return A.Filename.compare(B.Filename, Qt::CaseInsensitive) < 0;
                                     });
    items_.insert(It, Info);
}

// TMediaVaultReader

TMediaVaultReader::TMediaVaultReader(TMediaVault* AVault, std::int32_t IndexCacheSize,
                                     std::int32_t DataCacheSize)
    : vault_(AVault), files_(AVault ? AVault->FileSystem() : nullptr,
                             [this] {
                                 // The caches keep the handle they last read, which may be the one closed.
                                 indexCache_->SetFileHandle(nullptr);
                                 // The callback is created before the caches exist but first runs
                                 // when a file is evicted, by which time the constructor body has
                                 // made both.
                                 dataCache_->SetFileHandle(nullptr);
                             }),
      indexCacheSize_(IndexCacheSize < 0 ? DefaultIndexCacheSize : IndexCacheSize),
      dataCacheSize_(DataCacheSize < 0 ? DefaultDataCacheSize : DataCacheSize) {
    // The initializer list has already run at this point, which is why it tests AVault itself
    // before asking for the file system.
    if (AVault == nullptr)
        throw Exception(QStringLiteral("Vault not provided"));
    indexCache_ = std::make_unique<TDFSFileCachedReader>(indexCacheSize_, 20);
    dataCache_ = std::make_unique<TDFSFileCachedReader>(dataCacheSize_, 0);
    timePeriod_.SetDefaults();
}

TMediaVaultReader::~TMediaVaultReader() {
    std::lock_guard Guard(subReadersLock_);
    subReaders_.clear();
}

// Builds the session by loading the index files of the period and trimming both ends. With 100
// loaded records, 10 before the initial time, the first init frame at 12 and 5 after the final
// second, startIndex_ becomes 12 and the result is 100 - 12 - 5 = 83.
std::int64_t TMediaVaultReader::Open(const TPlaybackTimePeriod& TimePeriod) {
    {
        std::lock_guard Guard(lock_);
        timePeriod_ = TimePeriod;
        indexes_.Clear();
        indexCache_->SetFileHandle(nullptr);
        dataCache_->SetFileHandle(nullptr);
        // Kept records are keyed by their loaded number, which means something else once the index
        // list is replaced, so they must go before the first read below.
        ForgetReadRecords();
        const std::int64_t Total = LoadIndexes(TimePeriod);
        startIndex_ = 0;
        // A negative initial time leaves the start at the first loaded record. Otherwise the count
        // skipped within the slot file of that time is used as a number over all loaded records,
        // which relies on that file being the first one loaded.
        if (TimePeriod.InitialTime >= 0)
            startIndex_ = LocateTimeInSlotFile(false, std::trunc(TimePeriod.InitialDate) +
                                                          Frac(TimePeriod.InitialTime));
        TMediaVaultRecord Record;
        // The session is moved forward to an init frame. A record that cannot be read ends the
        // walk and becomes the start; if no init frame turns up, the start reaches Total and the
        // session is empty.
        while (startIndex_ < Total) {
            if (!ReadRecord(startIndex_, TCountFPS::cfNo, TReadNeighbors::rnNo, TUseCache::ucYes, Record) ||
                Record.IsInitFrame())
                break;
            ++startIndex_;
        }
        std::int64_t Count = Total - startIndex_;
        // Here the result is the number of records after the final second in its slot file; a
        // negative final time cuts nothing.
        if (TimePeriod.FinalTime >= 0)
            Count -=
                LocateTimeInSlotFile(true, std::trunc(TimePeriod.FinalDate) + Frac(TimePeriod.FinalTime));
        // The two cuts can overlap: 15 records with the start at 12 and 5 cut from the end would
        // give -2.
        recordCount_ = std::max<std::int64_t>(Count, 0);
    }
    opened_ = true;
    // Handlers run after lock_ has been released, so they can call back into the reader.
    OnOpen.Notify(this);
    {
        // Sub-readers follow to the same period, each building its own index list under its own
        // lock.
        std::lock_guard Guard(subReadersLock_);
        for (const auto& SubReader : subReaders_)
            SubReader->Open(TimePeriod);
    }
    return recordCount_;
}

// Collects the index files of the period from all roots and returns how many records they hold
// together. A root that cannot be listed is passed over, so one missing folder does not stop
// playback from the others.
std::int64_t TMediaVaultReader::LoadIndexes(const TPlaybackTimePeriod& TimePeriod) {
    std::int64_t Total = 0;
    const TMediaVaultDirectories& Directories = vault_->Directories();
    for (int Root = 0; Root < Directories.Count(); ++Root) {
        TDFSFileList List;
        try {
            DFSFindFiles(vault_->FileSystem(), Directories.GetDir(Root).Index, QStringLiteral("*.dix"), 0,
                         List);
        } catch (const std::exception&) {
            continue;
        }
        for (int i = 0; i < List.GetCount(); ++i) {
            const TDFSFileInfo* Info = List.GetItem(i);
            const QString& Name = Info->Info.Name;
            // The name alone decides here, so files outside the period are never opened.
            if (!TMediaVaultTimeRangeUtils::RecordingFileInTimeRange(Name, TimePeriod))
                continue;
            // A slot already found under an earlier root is not counted twice; its copy here is
            // ignored.
            if (Root > 0 && indexes_.Exists(Name))
                continue;
            // A file that cannot be opened is left out; one that can stays open for the reads
            // that follow, so that a slot costs one open however often it is read.
            const std::int64_t Size = files_.OpenAndMeasure(Info->Path, Name);
            if (Size < 0)
                continue;
            // The record count of an index entry is a 32-bit field, so larger results are capped
            // instead of wrapping round.
            const std::int64_t N = std::min<std::int64_t>(MediaVaultRecordCountForSize(Size), INT32_MAX);
            // Leaving out empty files means each entry in the list covers at least one record
            // number.
            if (N == 0)
                continue;
            indexes_.Add({Name, std::int32_t(N)});
            Total += N;
        }
    }
    return Total;
}

// Returns how many records to cut from the slot file that holds T: those before T at the start of
// a period, those after T's second at the end. A slot that is not loaded or cannot be opened cuts
// nothing.
std::int64_t TMediaVaultReader::LocateTimeInSlotFile(bool AtEnd, TDateTime T) {
    const QString Name = TMediaVaultFilenameUtils::MakeFilename(T, mftIndex, 0, 0);
    const int Position = indexes_.IndexOf(Name);
    if (Position < 0)
        return 0;
    TDFSFileHandle* File = files_.Open(vault_->Directories(), mftIndex, indexes_[Position].Filename);
    if (File == nullptr)
        return 0;
    const std::int64_t C = indexes_[Position].RecordCount;
    if (!AtEnd) {
        // A record the search cannot read skips nothing: the session plays more, never less.
        return std::max<std::int64_t>(SearchTimeInIndexFile(File, C, Frac(T)), 0);
    }
    // The final second is played whole: an end of 10:15:20 searches for 10:15:20.999, so a record
    // at 10:15:20.400 stays in the session.
    const std::int64_t Found = SearchTimeInIndexFile(File, C, Frac(RecodeMilliSecond(T, 999)));
    // Found is the first record to cut. With 100 records and Found at 95 the last 5 go; a failed
    // search cuts none.
    return Found < 0 ? 0 : C - Found;
}

// Finds the first record whose time of day is not before Target; gives Count if there is none and
// -1 if a probe cannot be read. Records up to Lo are earlier and those from Hi on are not, which
// requires ascending times. For 10:00, 10:05, 10:10 and a target of 10:04 it probes 1, then 0, and
// returns 1.
std::int64_t TMediaVaultReader::SearchTimeInIndexFile(TDFSFileHandle* File, std::int64_t Count,
                                                      TDateTime Target) {
    std::int64_t Lo = -1;
    std::int64_t Hi = Count;
    TMediaVaultRecord Record;
    while (Hi - Lo > 1) {
        // Lo starts at -1, but while the loop runs Hi is then at least 1, so Mid cannot become
        // negative.
        const std::int64_t Mid = (Lo + Hi) / 2;
        // The probes jump about the file, so they bypass the index cache and leave its window to
        // sequential reading.
        if (!ReadIndexRecord(File, Record, TUseCache::ucNo, Mid))
            return -1;
        if (Target > Frac(Record.Timestamp))
            Lo = Mid;
        else
            Hi = Mid;
    }
    return Hi;
}

// Turns a loaded number into a file and a position by walking the record counts. With files of 10,
// 20 and 5 records, number 12 is position 2 of the second file. When it returns false the outputs
// are untouched.
bool TMediaVaultReader::LocateLoadedRecord(std::int64_t N, std::int64_t& Position, QString& Name) const {
    if (N < 0)
        return false;
    std::int64_t Start = 0;
    for (int i = 0; i < indexes_.Count(); ++i) {
        const std::int64_t End = Start + indexes_[i].RecordCount;
        if (N < End) {
            Position = N - Start;
            Name = indexes_[i].Filename;
            return true;
        }
        Start = End;
    }
    return false;
}

// Consecutive records usually come from the same file, so the last derived name is kept. The
// reference is to that member and its text changes with the next index name; callers copy it.
const QString& TMediaVaultReader::DataFileNameFor(const QString& IndexName) {
    if (IndexName != lastIndexName_) {
        lastIndexName_ = IndexName;
        lastDataName_ = DataFileNameOf(IndexName);
    }
    return lastDataName_;
}

// The one place that reads raw index records. It succeeds only for a full-length record with a
// valid header; after a failure the contents of Data must not be used.
bool TMediaVaultReader::ReadIndexData(TDFSFileHandle* File, std::int64_t Position, TUseCache UseCache,
                                      TMediaVaultIndexRecordData& Data) {
    // A record beyond the end of the file reads short and is refused below.
    if (Position < 0)
        return false;
    const std::int64_t Offset = RecordOffset(Position);
    std::int32_t Read = 0;
    if (UseCache == TUseCache::ucYes) {
        // One cache serves all index files, so it has to be pointed at the right one before every
        // read.
        indexCache_->SetFileHandle(File);
        Read = indexCache_->CachedRead(&Data, Offset, sizeof(Data), TShortTransfer::stReturnCount);
    } else {
        Read = File->ReadAt(&Data, Offset, sizeof(Data), TShortTransfer::stReturnCount);
    }
    return Read == sizeof(Data) && Data.ValidateHeader();
}

// Fills Record from the index file and leaves fields the index does not supply as they were, so
// the caller can set names and positions beforehand. On failure Record is not touched.
bool TMediaVaultReader::ReadIndexRecord(TDFSFileHandle* File, TMediaVaultRecord& Record, TUseCache UseCache,
                                        std::int64_t Position) {
    TMediaVaultIndexRecordData Data;
    if (!ReadIndexData(File, Position, UseCache, Data))
        return false;
    Data.ToMediaVaultRecord(vault_->MediaKind(), Record, TMediaVaultIndexRecordData::ctKeepOtherFields);
    Record.StorageFileName = DataFileNameFor(File->GetFileName());
    return true;
}

// The table has one place per remainder, so in a table of 8, records 3 and 11 would share place 3;
// the stored number tells which one is there. N must not be negative, and the pointer is good
// until another record takes the place.
const TMediaVaultReader::TRecentRecord* TMediaVaultReader::RecentRecord(std::int64_t N) const {
    const TRecentRecord& Slot = recent_[std::size_t(N) % recent_.size()];
    return Slot.N == N ? &Slot : nullptr;
}

const TMediaVaultReader::TRecentRecord* TMediaVaultReader::KeepRecord(std::int64_t N, TDFSFileHandle* File,
                                                                      std::int64_t Position) {
    TRecentRecord& Slot = recent_[std::size_t(N) % recent_.size()];
    // The read goes straight into the slot and may spoil what was there, so a failure has to mark
    // the slot empty rather than leave the old number on it.
    if (!ReadIndexData(File, Position, TUseCache::ucYes, Slot.Data)) {
        Slot.N = -1;
        return nullptr;
    }
    Slot.N = N;
    Slot.StorageFileName = DataFileNameFor(File->GetFileName());
    return &Slot;
}

// Name and Position must belong to N: a kept record is returned on the strength of N alone, and
// the other two are used only when the file has to be read.
const TMediaVaultReader::TRecentRecord*
TMediaVaultReader::ReadLoadedRecord(std::int64_t N, const QString& Name, std::int64_t Position) {
    if (const TRecentRecord* Recent = RecentRecord(N))
        return Recent;
    TDFSFileHandle* File = files_.Open(vault_->Directories(), mftIndex, Name);
    return File ? KeepRecord(N, File, Position) : nullptr;
}

// N counts over all loaded records, not from the session start, so callers add startIndex_ first.
bool TMediaVaultReader::ReadRecord(std::int64_t N, TCountFPS CountFPS, TReadNeighbors ReadNeighbor,
                                   TUseCache UseCache, TMediaVaultRecord& Record) {
    std::int64_t Position = -1;
    QString Name;
    if (!LocateLoadedRecord(N, Position, Name))
        return false;
    // An uncached read neither consults nor replaces the kept records, so a search does not push
    // out those that playback has just read.
    const TRecentRecord* Recent = UseCache == TUseCache::ucYes ? RecentRecord(N) : nullptr;
    // A record whose index file cannot be opened leaves Record as it was.
    TDFSFileHandle* File = Recent ? nullptr : files_.Open(vault_->Directories(), mftIndex, Name);
    if (Recent == nullptr && File == nullptr)
        return false;
    Record.IndexFileName = Name;
    Record.FileRecordIndex = Position;
    // A value of -1 stands for no neighbour, and remains at either end of the loaded files or when
    // the neighbour cannot be read.
    Record.PriorRecordTimestamp = -1.0;
    Record.NextRecordTimestamp = -1.0;
    if (UseCache == TUseCache::ucYes && Recent == nullptr)
        Recent = KeepRecord(N, File, Position);
    bool Read = false;
    if (Recent) {
        Recent->Data.ToMediaVaultRecord(vault_->MediaKind(), Record,
                                        TMediaVaultIndexRecordData::ctKeepOtherFields);
        Record.StorageFileName = Recent->StorageFileName;
        Read = true;
    } else if (UseCache == TUseCache::ucNo) {
        Read = ReadIndexRecord(File, Record, UseCache, Position);
    }
    if (!Read) {
        // The file name and cleared neighbour times stay set after a failed read; a position of -1
        // shows that no record belongs to them.
        Record.FileRecordIndex = -1;
        return false;
    }
    if (ReadNeighbor == TReadNeighbors::rnYes) {
        // Only frame retrieval asks for neighbours, and it reads through the index cache.
        TDateTime Neighbor = 0;
        // Neighbours are taken by loaded number, so they may come from the adjoining slot file or
        // lie just outside the session's trimmed range.
        if (ReadLoadedTimestamp(N - 1, Neighbor))
            Record.PriorRecordTimestamp = Neighbor;
        if (ReadLoadedTimestamp(N + 1, Neighbor))
            Record.NextRecordTimestamp = Neighbor;
    }
    // Without counting, the rate is given as 1. This step needs the timestamp just read, so it
    // cannot move ahead of the read.
    Record.FPS = CountFPS == TCountFPS::cfYes ? CountRecordsInSecond(Name, Record.Timestamp, Position) : 1;
    return true;
}

bool TMediaVaultReader::ReadLoadedTimestamp(std::int64_t N, TDateTime& Timestamp) {
    std::int64_t Position = -1;
    QString Name;
    if (!LocateLoadedRecord(N, Position, Name))
        return false;
    const TRecentRecord* Recent = ReadLoadedRecord(N, Name, Position);
    if (Recent == nullptr)
        return false;
    Timestamp = Recent->Data.Timestamp();
    return true;
}

// Counts the records of one file that share T's second by widening a run from Position in both
// directions. The run is remembered: if records 40 to 64 share a second, asking for 40 finds 25,
// and asking for 41 to 64 then needs no further reading once both edges are closed.
std::int32_t TMediaVaultReader::CountRecordsInSecond(const QString& Name, TDateTime T,
                                                     std::int64_t Position) {
    // The name and second are compared as well as the position, since another slot file has the
    // same positions and a damaged order could repeat them.
    const bool InRun = secondRun_.File == Name && secondRun_.First <= Position &&
                       Position <= secondRun_.Last && SameDateTimeToSecond(secondRun_.Second, T);
    // A new run starts as the single record at Position, with both edges still to be explored.
    if (!InRun)
        secondRun_ = {Name, T, Position, Position, TRunEdge::reOpen, TRunEdge::reOpen};
    if (secondRun_.FirstEdge == TRunEdge::reOpen || secondRun_.LastEdge == TRunEdge::reOpen) {
        TDFSFileHandle* File = files_.Open(vault_->Directories(), mftIndex, Name);
        if (File == nullptr) {
            // The run is forgotten so that the next call starts afresh; the record itself still
            // counts as one.
            secondRun_ = {};
            return 1;
        }
        // A record that cannot be read leaves its edge open, to be read again next time: a live
        // recording appends records, and a cut record at the end is repaired by its writer.
        const auto Extend = [&](std::int64_t& Edge, TRunEdge& State, std::int64_t Step) {
            while (State == TRunEdge::reOpen) {
                // The edge moves one record at a time. Stepping before position 0 closes the front
                // edge, so a run does not continue into the previous slot file.
                const std::int64_t P = Edge + Step;
                TMediaVaultIndexRecordData Data;
                if (P < 0)
                    State = TRunEdge::reClosed;
                else if (!ReadIndexData(File, P, TUseCache::ucYes, Data))
                    break;
                else if (SameDateTimeToSecond(Data.Timestamp(), T))
                    Edge = P;
                else
                    State = TRunEdge::reClosed;
            }
        };
        Extend(secondRun_.First, secondRun_.FirstEdge, -1);
        Extend(secondRun_.Last, secondRun_.LastEdge, 1);
    }
    // Both ends belong to the run, hence the one added: 64 - 40 + 1 = 25.
    return std::int32_t(secondRun_.Last - secondRun_.First + 1);
}

// Index counts from 0 at the session start. The whole retrieval runs under lock_, since it moves
// the shared caches, open files and kept records. Exceptions are reported as read errors, and
// RecordData may by then be partly filled.
TMediaVaultReadResult TMediaVaultReader::RetrieveRecord(std::int64_t Index, TCountFPS FPS,
                                                        TReadNeighbors ReadNeighbor,
                                                        TCheckWatermark CheckWatermark,
                                                        TMediaVaultRecord& RecordData,
                                                        TMediaVaultReaderRetrieveMethod Method) {
    std::lock_guard Guard(lock_);
    try {
        // An index outside the session would read a frame from before or after it.
        if (Index < 0 || Index >= recordCount_)
            return rrErrorReading;
        // With startIndex_ at 12, session index 0 is loaded record 12.
        const std::int64_t N = startIndex_ + Index;
        if (!ReadRecord(N, FPS, ReadNeighbor, TUseCache::ucYes, RecordData))
            return rrErrorReading;
        if (Method == rmRecordOnly)
            return rrOK;
        return ReadRecordData(N, RecordData, CheckWatermark);
    } catch (const std::exception&) {
        return rrErrorReading;
    }
}

// Works in a fixed order: check the extent, read the block, verify the watermark, decrypt.
// Verification has to come before decryption because the digest was taken over the bytes as
// stored.
TMediaVaultReadResult TMediaVaultReader::ReadRecordData(std::int64_t N, TMediaVaultRecord& Record,
                                                        TCheckWatermark CheckWatermark) {
    Record.DataDigest.clear();
    TDFSFileHandle* Data = files_.Open(vault_->Directories(), mftData, Record.StorageFileName);
    if (Data == nullptr)
        return rrErrorReading;
    // The stored length is checked against the file before anything is allocated; a block whose
    // end lies beyond the largest offset cannot be in any file.
    if (Record.FrameSize < 0 || Record.DataOffset < 0 ||
        Record.DataOffset > INT64_MAX - std::int64_t(Record.FrameSize))
        return rrErrorReading;
    const std::int64_t End = Record.DataOffset + std::int64_t(Record.FrameSize);
    // If the file has grown since it was last measured, End passes the remembered size and the
    // file is asked again, so fresh blocks of a live recording are found.
    const std::int64_t Size = files_.SizeCovering(Data, End);
    if (Size < 0 || End > Size)
        return rrErrorReading;
    Record.DataStream.resize(Record.FrameSize);
    bool Read = true;
    if (Record.FrameSize > 0) {
        // Without a window (size 0) the cached reader reads straight from the file.
        dataCache_->SetFileHandle(Data);
        Read = dataCache_->CachedRead(Record.DataStream.data(), Record.DataOffset, Record.FrameSize,
                                      TShortTransfer::stReturnCount) == Record.FrameSize;
    }
    if (!Read)
        return rrErrorReading;
    if (CheckWatermark == TCheckWatermark::cwYes) {
        // The prior is always the stored record before this one in its file, or a cleared one; it
        // is the loaded record before this one, which reading in order has just read.
        TMediaVaultRecord Prior;
        Prior.Clear();
        // The first record of a file keeps the cleared prior, so each slot file carries a chain of
        // its own.
        if (Record.FileRecordIndex > 0) {
            if (const TRecentRecord* Recent =
                    ReadLoadedRecord(N - 1, Record.IndexFileName, Record.FileRecordIndex - 1))
                Recent->Data.ToMediaVaultRecord(vault_->MediaKind(), Prior,
                                                TMediaVaultIndexRecordData::ctKeepOtherFields);
        }
        TMediaVaultCertificate& Certificate = vault_->Certificate();
        const AnsiString Stored = Record.Watermark;
        Record.DataDigest = Certificate.HashData(Record.DataStream.constData(), Record.DataStream.size());
        // When the certificate was made, the watermark field held the digest. The digest is
        // therefore put there for the calculation, and the stored certificate is put back
        // afterwards.
        Record.Watermark = Record.DataDigest;
        // A mismatch is only reported in this flag; the frame is still decrypted and delivered.
        Record.ValidWatermark = Certificate.MakeRecordCertificate(Record, Prior) == Stored;
        Record.Watermark = Stored;
    }
    QByteArray Plain;
    switch (vault_->Encryption().DecryptData(Record.DataStream.constData(), Record.FrameSize, Plain)) {
    case vdrDecrypted:
        // The digest was of the stored container, not of the bytes delivered.
        Record.DataDigest.clear();
        Record.DataStream = std::move(Plain);
        // The index gave the length of the stored container; from here on the size has to describe
        // the plain bytes.
        Record.FrameSize = std::int32_t(Record.DataStream.size());
        return rrOK;
    case vdrFailed:
        Record.DataDigest.clear();
        return rrErrorDecrypting;
    // A block that was stored in the clear is delivered as it is, whether or not the vault now has
    // a key.
    case vdrPlainWithoutKey:
    case vdrPlainWithKey:
        break;
    }
    return rrOK;
}

// Index is not checked against the session here; callers keep it between 0 and recordCount_ - 1.
bool TMediaVaultReader::ReadSessionRecord(std::int64_t Index, TUseCache UseCache, TMediaVaultRecord& Record) {
    return ReadRecord(startIndex_ + Index, TCountFPS::cfNo, TReadNeighbors::rnNo, UseCache, Record);
}

// Finds the first record not earlier than DateTime by binary search; rlmPrior may then step back
// one. For records at seconds 10, 20 and 30 and a target of 25 the search ends at index 2, and
// rlmPrior gives 1. An empty session or a failed read gives -1.
std::int64_t TMediaVaultReader::LocateRecord(TDateTime DateTime, TPlaybackRecordLocateMethod Method) {
    std::lock_guard Guard(lock_);
    try {
        if (recordCount_ <= 0)
            return -1;
        const std::int64_t Target = DateTimeToMilliseconds(DateTime);
        std::int64_t Lo = -1;
        // Starting at the last record, which the loop does not probe, means a target after the end
        // yields that last record instead of none.
        std::int64_t Hi = recordCount_ - 1;
        TMediaVaultRecord Record;
        // A record whose time has no millisecond form (a damaged index) ends the search.
        std::optional<std::int64_t> At;
        while (Hi - Lo > 1) {
            const std::int64_t Mid = (Lo + Hi) / 2;
            if (!ReadSessionRecord(Mid, TUseCache::ucNo, Record) ||
                !(At = TryDateTimeToMilliseconds(Record.Timestamp)))
                return -1;
            if (*At < Target)
                Lo = Mid;
            else
                Hi = Mid;
        }
        // At index 0 there is nothing earlier to step back to, so 0 is returned even if that
        // record is later than the target.
        if (Method == rlmPrior && Hi > 0) {
            if (!ReadSessionRecord(Hi, TUseCache::ucNo, Record) ||
                !(At = TryDateTimeToMilliseconds(Record.Timestamp)))
                return -1;
            // A later record within the same second is accepted as a match: for a target of
            // 12:00:05.200, a record at 12:00:05.700 is kept.
            if (*At > Target && !SameDateTimeToSecond(Record.Timestamp, DateTime))
                --Hi;
        }
        return Hi;
    } catch (const std::exception&) {
        return -1;
    }
}

// Walks from Index, which is itself a candidate, towards the requested side until an init frame
// turns up. Reaching the edge of the session or an unreadable record gives -1.
std::int64_t TMediaVaultReader::GetNextKeyFrameIndex(std::int64_t Index, TPlaybackRecordLocateMethod Method) {
    std::lock_guard Guard(lock_);
    try {
        TMediaVaultRecord Record;
        while (Index >= 0 && Index < recordCount_) {
            if (!ReadSessionRecord(Index, TUseCache::ucYes, Record))
                return -1;
            if (Record.IsInitFrame())
                return Index;
            Index += Method == rlmPrior ? -1 : 1;
        }
    } catch (const std::exception&) {
    }
    return -1;
}

// Each of the two steps takes lock_ for itself, so it is not taken here.
std::int64_t TMediaVaultReader::GetNextKeyFrameIndex(TDateTime DateTime, TPlaybackRecordLocateMethod Method) {
    const std::int64_t Index = LocateRecord(DateTime, Method);
    return Index < 0 ? -1 : GetNextKeyFrameIndex(Index, Method);
}

// The new reader shares the vault but has its own files, caches and session. It belongs to this
// reader: the pointer is valid until ReleaseSubReader or until this reader is destroyed. Negative
// cache sizes take over this reader's own.
TMediaVaultReader* TMediaVaultReader::NewSubReader(std::int32_t IndexCacheSize, std::int32_t DataCacheSize) {
    std::lock_guard Guard(subReadersLock_);
    auto SubReader =
        std::make_unique<TMediaVaultReader>(vault_, IndexCacheSize < 0 ? indexCacheSize_ : IndexCacheSize,
                                            DataCacheSize < 0 ? dataCacheSize_ : DataCacheSize);
    // A sub-reader made during a session joins it at once; later openings reach it through the
    // parent's Open.
    if (opened_)
        SubReader->Open(timePeriod_);
    subReaders_.push_back(std::move(SubReader));
    return subReaders_.back().get();
}

// Destroys the sub-reader, so the pointer is dead afterwards. A pointer that is not in the list is
// ignored.
void TMediaVaultReader::ReleaseSubReader(TMediaVaultReader* SubReader) {
    std::lock_guard Guard(subReadersLock_);
    std::erase_if(subReaders_, [SubReader](const auto& Item) { return Item.get() == SubReader; });
}

int TMediaVaultReader::SubReaderCount() {
    std::lock_guard Guard(subReadersLock_);
    return int(subReaders_.size());
}

// The caches must let go of their handles before CloseAll destroys the files. Sub-readers are not
// closed here and keep their sessions.
void TMediaVaultReader::Close() {
    std::lock_guard Guard(lock_);
    indexCache_->SetFileHandle(nullptr);
    dataCache_->SetFileHandle(nullptr);
    files_.CloseAll();
    ForgetReadRecords();
    // The session ends with its files: nothing of it is held until the next Open.
    indexes_.Clear();
    startIndex_ = 0;
    // A count of zero is what makes retrieval and searching fail until the next Open.
    recordCount_ = 0;
    timePeriod_.SetDefaults();
    opened_ = false;
}

// Loaded numbers start at 0, so -1 matches no request. This must run whenever the index list
// changes.
void TMediaVaultReader::ForgetReadRecords() {
    for (TRecentRecord& Recent : recent_)
        Recent.N = -1;
    secondRun_ = {};
}

// Reads one record by path, independent of the open session and its list of files.
bool TMediaVaultReader::ReadIndexFileRecord(const QString& FullPath, std::int64_t Position,
                                            TMediaVaultRecord& Record) {
    // The file handle is local, but reading a record also updates the remembered data file name,
    // which the lock protects.
    std::lock_guard Guard(lock_);
    try {
        const std::unique_ptr<TDFSFileHandle> File = OpenForReading(vault_->FileSystem(), FullPath);
        if (!File)
            return false;
        // The cache must be bypassed: it would keep a pointer to a handle that is closed on
        // return.
        return ReadIndexRecord(File.get(), Record, TUseCache::ucNo, Position);
    } catch (const std::exception&) {
        return false;
    }
}

// TMediaFrameBuffer

void TMediaFrameBuffer::AddFrame(const TMediaFrame& Frame) {
    // The bytes of all queued frames lie in one buffer in queue order, so the front frame starts
    // at offset 0. Queued entries carry no pointer, because the buffer may move as it grows.
    std::lock_guard Guard(lock_);
    // Seconds are counted by changes between neighbours: frames at 1.0, 1.5 and 2.1 seconds make
    // 2.
    const TDateTime Newest = frames_.empty() ? -1.0 : frames_.back().Timestamp;
    if (frames_.empty() || !SameDateTimeToSecond(Newest, Frame.Timestamp))
        ++secondsInBuffer_;
    dataBuffer_.append(reinterpret_cast<const char*>(Frame.Data), std::max(Frame.Len, 0));
    TMediaFrame Queued = Frame;
    Queued.Data = nullptr;
    // A negative length is stored as zero, which keeps the sum of the lengths equal to the buffer
    // size that DeleteOneFrame relies on.
    Queued.Len = std::max(Frame.Len, 0);
    frames_.push_back(Queued);
}

// Looks at the oldest frame without removing it. Without a Buffer, Data points into the queue's
// own memory and holds only until the next frame is added or deleted; with one, the bytes are
// copied.
bool TMediaFrameBuffer::GetFrame(TMediaFrame& MediaFrame, QByteArray* Buffer, TAppend AppendBuffer) {
    std::lock_guard Guard(lock_);
    if (frames_.empty())
        return false;
    MediaFrame = frames_.front();
    if (Buffer == nullptr) {
        MediaFrame.Data = reinterpret_cast<const std::uint8_t*>(dataBuffer_.constData());
        return true;
    }
    if (AppendBuffer == TAppend::apReplace)
        Buffer->clear();
    // In append mode earlier contents stay in front. The offset is remembered rather than a
    // pointer, since appending may move the buffer.
    const qsizetype Start = Buffer->size();
    Buffer->append(dataBuffer_.constData(), MediaFrame.Len);
    MediaFrame.Data = reinterpret_cast<const std::uint8_t*>(Buffer->constData() + Start);
    return true;
}

void TMediaFrameBuffer::DeleteOneFrame() {
    std::lock_guard Guard(lock_);
    if (frames_.empty())
        return;
    const TMediaFrame Dropped = frames_.front();
    frames_.pop_front();
    // Cutting the front bytes brings the next frame to offset 0, where GetFrame expects it.
    dataBuffer_.remove(0, Dropped.Len);
    // Mirrors the counting in AddFrame: with frames at 1.0, 1.5 and 2.1, dropping the first leaves
    // 2 seconds and dropping the second leaves 1.
    if (frames_.empty())
        secondsInBuffer_ = 0;
    else if (!SameDateTimeToSecond(frames_.front().Timestamp, Dropped.Timestamp))
        --secondsInBuffer_;
}

void TMediaFrameBuffer::DeleteAllFrames() {
    std::lock_guard Guard(lock_);
    frames_.clear();
    // Resizing keeps the memory for the next frames; ClearBuffer is the variant that gives it
    // back.
    dataBuffer_.resize(0);
    secondsInBuffer_ = 0;
}

void TMediaFrameBuffer::ClearBuffer() {
    // This takes the lock itself and releases it before the next line locks again. A frame added
    // in between survives, since squeezing gives up spare capacity only.
    DeleteAllFrames();
    std::lock_guard Guard(lock_);
    dataBuffer_.squeeze();
}

std::int32_t TMediaFrameBuffer::SecondsInBuffer() {
    std::lock_guard Guard(lock_);
    return secondsInBuffer_;
}

int TMediaFrameBuffer::Count() {
    std::lock_guard Guard(lock_);
    return int(frames_.size());
}

// TMediaVaultBlockMaker

TMediaVaultBlockMaker::TMediaVaultBlockMaker() = default;

TMediaVaultBlockMaker::~TMediaVaultBlockMaker() {
    WipeVaultKey(key_);
}

// Prepares a frame's stored form ahead of recording. An empty key gives just the digest of the
// plain bytes and no container. A failure gives an empty block, whose missing digest makes
// RecordMediaFrame build the block itself.
TMediaVaultStoredBlock TMediaVaultBlockMaker::Make(const TMediaFrame& Frame, const QString& Key,
                                                   TCipherId Cipher, THashId Hash) {
    TMediaVaultStoredBlock Block;
    Block.Key = Key;
    Block.Cipher = Cipher;
    Block.Hash = Hash;
    if (Key.isEmpty()) {
        Block.Digest = TMediaVaultCertificate::DigestOf(Frame.Data, Frame.Len);
        return Block;
    }
    // As the vault's own encipherment makes it: the key's crypter, reset before every frame.
    try {
        if (!crypter_ || key_ != Key || cipher_ != Cipher || hash_ != Hash) {
            // The old crypter goes first, so if setting up the new one throws, none is left and
            // the next call tries again instead of using one that does not fit the remembered key.
            crypter_.reset();
            auto Crypter = std::make_unique<TCrypterWithCheck>(Cipher, Hash);
            Crypter->Initialize(Key);
            crypter_ = std::move(Crypter);
            WipeVaultKey(key_);
            key_ = Key;
            cipher_ = Cipher;
            hash_ = Hash;
        }
        crypter_->Reset();
        Block.Container = crypter_->Encrypt(Frame.Data, Frame.Len);
    } catch (const std::exception&) {
        return {};
    }
    // The digest covers the container because the reader hashes the stored bytes before it
    // decrypts them.
    Block.Digest = TMediaVaultCertificate::DigestOf(Block.Container.constData(), Block.Container.size());
    return Block;
}

// TMediaVaultWritter

TMediaVaultWritter::TMediaVaultWritter(TMediaVault* AVault) : vault_(AVault) {
    if (AVault == nullptr)
        throw Exception(QStringLiteral("Vault not provided"));
}

TMediaVaultWritter::~TMediaVaultWritter() = default;

// Makes the two files of T's slot the open ones. AppendData and WriteIndexRecords use these
// handles without testing them, so this must have succeeded first.
bool TMediaVaultWritter::OpenFiles(TDateTime T) {
    vault_->SyncDirectories();
    // A slot file's name is a function of the millisecond's half-hour: a frame of the open slot
    // needs no name made.
    const bool Finite = std::isfinite(T) && T >= 0;
    // Times in the same half-hour divide to the same number: 10:40 is 38,400,000 ms into the day,
    // which gives 21, and 10:59 gives 21 as well.
    const std::int64_t Slot = Finite ? DateTimeToMilliseconds(T) / MSecsPerSlot : -1;
    if (Finite && indexFile_ && dataFile_ && Slot == openSlot_)
        return true;
    // Forgotten before anything is opened, so if only one file opens, the next frame does not take
    // the slot as ready.
    openSlot_ = -1;
    if (!OpenIndexFile(T) || !OpenDataFile(T))
        return false;
    openSlot_ = Slot;
    return true;
}

bool TMediaVaultWritter::OpenIndexFile(TDateTime T) {
    const QString Name = TMediaVaultFilenameUtils::MakeFilename(T, mftIndex, 0, 0);
    if (indexFile_ && SameTextNoCase(indexFile_->GetFileName(), Name))
        return true;
    indexFile_.reset();
    // New recordings go to the first root; the others are only read.
    const QString Folder = vault_->Directories().GetDir(0).Index;
    const QString Path = Folder + Name;
    DFSForceDirectories(vault_->FileSystem(), Folder, TDFSSubdirectorySync::ssNone);
    // A file made here stays open for its records; one already there is opened as it is.
    std::unique_ptr<TDFSFileHandle> File;
    if (!DFSFileExists(vault_->FileSystem(), Path)) {
        File = CreateIndexFile(Path, T);
    } else {
        try {
            File = DFSOpenFile(vault_->FileSystem(), Path, fmOpenReadWrite | fmShareDenyNone);
        } catch (const std::exception&) {
            return false;
        }
    }
    if (!File)
        return false;
    if (ReadVaultIndexHeader(Path, vault_->FileSystem()).Version != MediaVaultIndexVersion) {
        // Readers still read the records of a file whose header is damaged: the header is written
        // again in place so they survive the writer taking the slot over.
        if (!WriteVaultIndexHeader(*File, T) ||
            ReadVaultIndexHeader(Path, vault_->FileSystem()).Version != MediaVaultIndexVersion)
            return false;
    }
    indexFile_ = std::move(File);
    // The end of the previous file means nothing here; -1 makes the next append measure this one.
    indexEnd_ = -1;
    return true;
}

// Creates the file, reopens it for reading and writing and stamps the header with the whole day.
// If the header fails, the file may stay on disk, and the next attempt finds it there and writes
// the header again.
std::unique_ptr<TDFSFileHandle> TMediaVaultWritter::CreateIndexFile(const QString& Path, TDateTime T) {
    if (Path.trimmed().isEmpty() || !DFSCreateFile(vault_->FileSystem(), Path))
        return nullptr;
    try {
        std::unique_ptr<TDFSFileHandle> File =
            DFSOpenFile(vault_->FileSystem(), Path, fmOpenReadWrite | fmShareDenyNone);
        if (File && WriteVaultIndexHeader(*File, std::trunc(T)))
            return File;
    } catch (const std::exception&) {
    }
    return nullptr;
}

// Unlike the index, a data file has no header: the first block starts at offset 0, and an existing
// file is continued at its end.
bool TMediaVaultWritter::OpenDataFile(TDateTime T) {
    const QString Name = TMediaVaultFilenameUtils::MakeFilename(T, mftData, 0, 0);
    if (dataFile_ && SameTextNoCase(dataFile_->GetFileName(), Name))
        return true;
    dataFile_.reset();
    dataEnd_ = -1;
    const QString Folder = vault_->Directories().GetDir(0).Data;
    const QString Path = Folder + Name;
    DFSForceDirectories(vault_->FileSystem(), Folder, TDFSSubdirectorySync::ssNone);
    if (!DFSFileExists(vault_->FileSystem(), Path) && !DFSCreateFile(vault_->FileSystem(), Path))
        return false;
    try {
        dataFile_ = DFSOpenFile(vault_->FileSystem(), Path, fmOpenReadWrite | fmShareDenyNone);
    } catch (const std::exception&) {
        dataFile_.reset();
    }
    return dataFile_ != nullptr;
}

std::int64_t TMediaVaultWritter::SeekIndexAppendPosition() {
    // Records sit at fixed places, so a cut last record is overwritten from its own start, and a
    // file of whole records (even one whose last record header is damaged) is appended to at its
    // end: no intact record is ever overwritten.
    if (indexEnd_ < 0)
        indexEnd_ = indexFile_->GetSize();
    const std::int64_t Size = indexEnd_;
    // Such a file has no complete header, so there is no valid place for a record.
    if (Size < MediaVaultIndexHeaderSize)
        return -1;
    // The division drops a partial record: with 10 whole records and half of an eleventh it gives
    // 10, the place where the eleventh starts.
    return RecordOffset((Size - MediaVaultIndexHeaderSize) / MediaVaultIndexRecordSize);
}

// Replaces the digest in each record with its certificate, then writes them all at once. The first
// is chained to the last record on disk, the rest to their predecessor in memory, which is not on
// disk yet.
bool TMediaVaultWritter::WriteIndexRecords(TMediaVaultIndexRecordData* Records, std::size_t Count) {
    try {
        const std::int64_t P = SeekIndexAppendPosition();
        if (P < 0)
            return false;
        // K is the number of whole records already stored and so the position of the first new
        // one; its predecessor is K - 1, or -1 in an empty file.
        const std::int64_t K = (P - MediaVaultIndexHeaderSize) / MediaVaultIndexRecordSize;
        const QString Path = indexFile_->GetFullPath();
        TMediaVaultCertificate& Certificate = vault_->Certificate();
        TMediaVaultRecord Prior;
        for (std::size_t i = 0; i < Count; ++i) {
            TMediaVaultRecord Current;
            Records[i].ToMediaVaultRecord(vault_->MediaKind(), Current,
                                          TMediaVaultIndexRecordData::ctClearFirst);
            AnsiString Certificate_;
            if (i > 0)
                Certificate_ = Certificate.MakeRecordCertificate(Path, Current, Prior);
            else
                Certificate_ =
                    Certificate.MakeRecordCertificate(Path, Current, K - 1, TCertificateChain::ccSequential);
            if (!Records[i].SetWatermark(Certificate_))
                return false;
            Records[i].PrepareHeader();
            if (i + 1 < Count) {
                Prior = std::move(Current);
                // Current still holds the plain digest. The next certificate must see the
                // predecessor as it will be stored, because the reader verifies against the stored
                // record.
                Prior.Watermark = Certificate_;
            }
        }
        // The records lie in memory exactly as stored, one after the other: they go in one write.
        const std::int64_t Bytes = std::int64_t(Count) * std::int64_t(sizeof(TMediaVaultIndexRecordData));
        // The end is unknown while writing, so a write that fails part way makes the next append
        // measure the file again.
        indexEnd_ = -1;
        if (!WriteBlockAt(*indexFile_, P, Records, Bytes))
            return false;
        indexEnd_ = P + Bytes;
        return true;
    } catch (const std::exception&) {
        indexEnd_ = -1;
        return false;
    }
}

// Appends a block and returns the offset where it starts, or -1. With the end at 5000, a block of
// 300 returns 5000 and moves the end to 5300. A Count of zero writes nothing and still returns the
// current end.
std::int64_t TMediaVaultWritter::AppendData(const void* Bytes, std::int64_t Count) {
    try {
        const std::int64_t End = dataEnd_ < 0 ? dataFile_->GetSize() : dataEnd_;
        dataEnd_ = -1;
        if (End < 0 || (Count > 0 && !WriteBlockAt(*dataFile_, End, Bytes, Count)))
            return -1;
        dataEnd_ = End + Count;
        return End;
    } catch (const std::exception&) {
        dataEnd_ = -1;
        return -1;
    }
}

void TMediaVaultWritter::CountStored(std::int64_t Frames) {
    if (TTrafego* Counters = TrafficCounters())
        Counters->IncStoredMediaFrames(vault_->MediaKind(), Frames);
}

// Gives the bytes to store for a frame. Without encryption Block merely borrows Frame's data, so
// that data must outlive it. False means the frame must not be written.
bool TMediaVaultWritter::StoredBlock(const TMediaFrame& Frame, TMediaFrame& Block) {
    TMediaVaultEncryption& Encryption = vault_->Encryption();
    if (!Encryption.Active()) {
        Block = Frame;
        return true;
    }
    try {
        return Encryption.EncryptFrame(Frame, Block);
    } catch (const std::exception&) {
        return false;
    }
}

bool TMediaVaultWritter::RecordMediaFrame(const TMediaFrame& MediaFrame) {
    return Record(MediaFrame, nullptr);
}

bool TMediaVaultWritter::RecordMediaFrame(const TMediaFrame& MediaFrame,
                                          const TMediaVaultStoredBlock& Prepared) {
    // A prepared block is used only if it was made with the key, cipher and hash the vault uses
    // now; otherwise the frame is processed again here, so a changed setting costs time but not
    // the frame.
    const bool Usable =
        !Prepared.Digest.isEmpty() && vault_->Encryption().Uses(Prepared.Key, Prepared.Cipher, Prepared.Hash);
    return Record(MediaFrame, Usable ? &Prepared : nullptr);
}

bool TMediaVaultWritter::Record(const TMediaFrame& MediaFrame, const TMediaVaultStoredBlock* Prepared) {
    if (!std::isfinite(MediaFrame.Timestamp) || MediaFrame.Timestamp < 0 || MediaFrame.Len < 0 ||
        !OpenFiles(MediaFrame.Timestamp))
        return false;
    TMediaFrame Block = MediaFrame;
    AnsiString Digest;
    if (Prepared) {
        // An empty key means the block was prepared in the clear: it has no container, and the
        // frame's own bytes are stored.
        if (!Prepared->Key.isEmpty()) {
            Block.Data = reinterpret_cast<const std::uint8_t*>(Prepared->Container.constData());
            Block.Len = std::int32_t(Prepared->Container.size());
        }
        Digest = Prepared->Digest;
    } else {
        // Nothing is ever written in the clear into a protected vault.
        if (!StoredBlock(MediaFrame, Block))
            return false;
        Digest = vault_->Certificate().HashData(Block.Data, Block.Len);
    }
    // The data goes in before the index record, so a failure in between leaves bytes that no
    // record points to, not a record pointing to missing bytes.
    const std::int64_t Offset = AppendData(Block.Data, Block.Len);
    if (Offset < 0) {
        // Closing drops the handles and remembered ends, so the next frame opens and measures the
        // files anew. It also ends the reader's session.
        vault_->Close();
        return false;
    }
    TMediaVaultIndexRecordData Index =
        NewIndexRecord(MediaFrame.Timestamp, Offset, Block.Len, MediaFrame.FrameType(), Digest);
    if (!WriteIndexRecords(&Index, 1)) {
        vault_->Close();
        return false;
    }
    CountStored(1);
    return true;
}

// Writes the collected run as one data block and one block of index records. Offsets in the run
// count from its own start: blocks at 0 and 300 appended at 5000 become 5000 and 5300.
bool TMediaVaultWritter::FlushPendingRecords() {
    if (pending_.empty())
        return true;
    bool Ok = false;
    const std::int64_t Start = AppendData(runBuffer_.constData(), runBuffer_.size());
    if (Start >= 0) {
        for (TMediaVaultIndexRecordData& Record : pending_)
            Record.DataOffset += Start;
        Ok = WriteIndexRecords(pending_.data(), pending_.size());
        if (Ok)
            CountStored(std::int64_t(pending_.size()));
    }
    // The run is dropped after a failure too, so it is not written a second time by a later flush.
    pending_.clear();
    runBuffer_.clear();
    return Ok;
}

// Empties the frame queue into runs, each holding frames of one slot, so a run needs one data
// write and one index write. A run is written when the slot changes or the queue is empty. A frame
// that cannot be prepared discards the rest of the queue.
bool TMediaVaultWritter::FlushMediaBuffer() {
    for (;;) {
        TMediaFrame Frame;
        if (!frameBuffer_.GetFrame(Frame, nullptr, TMediaFrameBuffer::TAppend::apReplace)) {
            const bool Ok = FlushPendingRecords();
            // Closing the vault calls this method again; the nested call finds queue and run
            // empty, succeeds and so ends the recursion.
            if (!Ok)
                vault_->Close();
            return Ok;
        }
        bool Ready = false;
        // A waiting run belongs to the files now open. On a slot change it must be written before
        // OpenFiles replaces them.
        if (indexFile_ && dataFile_ && !pending_.empty()) {
            const bool SameSlot =
                SameTextNoCase(indexFile_->GetFileName(),
                               TMediaVaultFilenameUtils::MakeFilename(Frame.Timestamp, mftIndex, 0, 0));
            Ready = SameSlot || (FlushPendingRecords() && OpenFiles(Frame.Timestamp));
        } else {
            Ready = std::isfinite(Frame.Timestamp) && Frame.Timestamp >= 0 && OpenFiles(Frame.Timestamp);
        }
        QByteArray Bytes;
        TMediaFrame Copy;
        TMediaFrame Block;
        if (Ready) {
            // The bytes are copied out because Block may point at them, and DeleteOneFrame below
            // shifts the queue's buffer.
            frameBuffer_.GetFrame(Copy, &Bytes, TMediaFrameBuffer::TAppend::apReplace);
            Ready = StoredBlock(Copy, Block);
        }
        if (!Ready) {
            // Queue and run must be empty before the vault is closed, since Close flushes again
            // and would otherwise meet the same frame.
            frameBuffer_.DeleteAllFrames();
            pending_.clear();
            runBuffer_.clear();
            vault_->Close();
            return false;
        }
        frameBuffer_.DeleteOneFrame();
        // The offset is the run's size before this block is added, so the record has to be made
        // before the append.
        pending_.push_back(NewIndexRecord(Frame.Timestamp, runBuffer_.size(), Block.Len, Frame.FrameType(),
                                          vault_->Certificate().HashData(Block.Data, Block.Len)));
        runBuffer_.append(reinterpret_cast<const char*>(Block.Data), Block.Len);
    }
}

// Frames still queued are discarded here, so a caller that wants them stored flushes first, as the
// vault's Close does.
void TMediaVaultWritter::CloseFiles() {
    indexFile_.reset();
    dataFile_.reset();
    openSlot_ = indexEnd_ = dataEnd_ = -1;
    frameBuffer_.ClearBuffer();
}

// TMediaVault

TMediaVault::TMediaVault(TMediaKind MediaKind, const QStringList& RootDirs, TDFSManager* FileSystem,
                         std::int32_t IndexCacheSize, std::int32_t DataCacheSize)
    : mediaKind_(MediaKind), fileSystem_(FileSystem) {
    if (RootDirs.isEmpty())
        throw Exception(QStringLiteral("Directory not specified"));
    for (const QString& Dir : RootDirs)
        if (!directories_.AddDir(Dir))
            throw Exception(QStringLiteral("Invalid root directories"));
    SyncDirectories();
    certificate_ = std::make_unique<TMediaVaultCertificate>(this);
    encryption_ = std::make_unique<TMediaVaultEncryption>();
    // The reader asks the vault for its file system while the vault is still being built; the
    // initializer list has already set it.
    reader_ = std::make_unique<TMediaVaultReader>(this, IndexCacheSize, DataCacheSize);
    writer_ = std::make_unique<TMediaVaultWritter>(this);
    // The process-wide defaults are applied only when enabled; otherwise the vault starts without
    // a key.
    const TDefaultVaultEncryption& Defaults = DefaultVaultEncryption();
    if (Defaults.Enabled)
        encryption_->Initialize(Defaults.Key, Defaults.Cipher, Defaults.Hash);
}

TMediaVault::TMediaVault(TMediaKind MediaKind, const QString& RootDir, TDFSManager* FileSystem,
                         std::int32_t IndexCacheSize, std::int32_t DataCacheSize)
    : TMediaVault(MediaKind, QStringList{RootDir}, FileSystem, IndexCacheSize, DataCacheSize) {}

TMediaVault::~TMediaVault() {
    Close();
}

// Flushing comes first because it needs the slot files and may open new ones. Its result is not
// passed on. The vault stays usable: the next recorded frame reopens the files, while reading
// needs a new Open on the reader.
void TMediaVault::Close() {
    writer_->FlushMediaBuffer();
    writer_->CloseFiles();
    reader_->Close();
    certificate_->Reset();
}

// The listing manager is not part of this program, so there is nothing to synchronise.
void TMediaVault::SyncDirectories() {}

// Fetches a record from an index file on disk through the reader, which needs no open session for
// it but takes its lock.
bool TMediaVault::ReadChainRecord(const QString& IndexFile, std::int64_t Position,
                                  TMediaVaultRecord& Record) {
    return reader_->ReadIndexFileRecord(IndexFile, Position, Record);
}
