// TMediaVault: the recording store of one media kind of one camera. A reader turns a time period
// into a numbered sequence of frames (a playback session) over one or more roots; the writer
// appends frames to the half-hour slot files of the first root.
//
// Contract:
//  1. Ownership: the vault owns its directories, main reader, writer, certificate and encryption.
//     Sub-readers are owned by the reader that made them until ReleaseSubReader or its destruction.
//  2. Threads: each reader has its own lock, held across Open, RetrieveRecord, LocateRecord and
//     GetNextKeyFrameIndex; worker threads read through sub-readers of their own. The writer and the
//     vault take no lock: one thread writes a vault, and a vault being written is not read.
//  3. Failures: construction raises Exception "Directory not specified", "Invalid root directories"
//     or "Vault not provided"; TMediaVaultDirectories::GetDir raises "Index out of bounds". Reading
//     never raises: a missing, short or damaged file becomes rrErrorReading, a failed decipherment
//     rrErrorDecrypting, a failed locate -1. Writing returns false, and a failed data or index write
//     closes the vault.
//  4. Safety: a session index outside 0..RecordCount-1 reads nothing; a record's stored length is
//     checked against the size of its data file (measured again whenever the last size measured
//     does not cover it) before any memory is taken; a protected vault never receives a plain
//     block; each reader keeps at most MaxOpenFilesPerReader files open (least recently used
//     closed first); intact index records are never overwritten when a damaged tail is repaired.
//  5. Reading: every read is positional, so no file position is shared. Reading a session in
//     order costs about one index record read and one data read per frame: a reader keeps the
//     index records it has just read (a frame's neighbours, the watermark's prior) and the run of
//     records it counted for the last frame rate. Its answers are those of reading every record
//     again: index files of an open session are only appended to, a record that could not be read
//     is read again when next needed, and Open and Close forget what was kept. Open measures each
//     index file of the period through the handle its reads then use: an index file that cannot be
//     opened is no part of the session.
#pragma once

#include "foundation/util/Delegate.h"
#include "platform/base/Object.h"
#include "playback/types/PlaybackLibrary.h"
#include "playback/vault/MediaVaultCertificate.h"
#include "playback/vault/MediaVaultEncryption.h"
#include "playback/vault/MediaVaultFiles.h"

#include <QStringList>
#include <array>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

class TDFSFileHandle;
class TDFSFileCachedReader;
class TDFSManager;
class TMediaVault;

enum TMediaVaultReadResult : std::uint8_t { rrOK = 0, rrErrorReading = 1, rrErrorDecrypting = 2 };
enum TMediaVaultReaderRetrieveMethod : std::uint8_t { rmRecordAndData = 0, rmRecordOnly = 1 };

// Read windows of a reader, in bytes (a negative size given to a reader takes these). The index
// window keeps 20 percent before the requested offset, the data window none (a backward step moves
// the window so that it ends at the requested frame). Reading frames one by one straight from the
// file costs one system call per frame, which on its own holds sequential reading to about two
// thirds of the disk's rate; a 128 KiB data window lets one call serve several frames of a
// recording, at 128 KiB of memory per reader, without changing any answer.
inline constexpr std::int32_t DefaultIndexCacheSize = 131072;
inline constexpr std::int32_t DefaultDataCacheSize = 131072;
inline constexpr int MaxOpenFilesPerReader = 32;

TPlaybackErrorCode MediaVaultReadResultToErrorCode(TMediaVaultReadResult Result);
bool IsMediaVaultReadError(TMediaVaultReadResult Result);

class TMediaVaultDirectories {
public:
    bool AddDir(const QString& Directory);
    const TMediaVaultMediaDir& GetDir(int Index) const;
    int Count() const { return int(dirs_.size()); }

private:
    std::vector<TMediaVaultMediaDir> dirs_;
};

// The files a reader holds open, by bare name; at most MaxOpenFilesPerReader at a time. Before it
// closes the least recently used file to open another, it calls BeforeEvict, so that whoever keeps
// a pointer to that handle lets go of it: a handle opened later may be given the same address.
class TMediaVaultFiles {
public:
    TMediaVaultFiles(TDFSManager* FileSystem, std::function<void()> BeforeEvict);
    ~TMediaVaultFiles();
    TDFSFileHandle* Open(const QString& FullFilename);
    TDFSFileHandle* Open(const TMediaVaultDirectories& Directories, TMediaVaultFileType FileType,
                         const QString& Filename);
    void CloseAll();
    int OpenCount() const { return int(handles_.size()); }
    // The size of an open file, measured again only when End lies beyond the size last measured:
    // vault files only grow while they are read. -1 when it cannot be measured.
    std::int64_t SizeCovering(TDFSFileHandle* File, std::int64_t End);
    // The size of the file Folder + Filename, opened (or found open by its bare name) and kept
    // open; -1 when it cannot be opened or measured.
    std::int64_t OpenAndMeasure(const QString& Folder, const QString& Filename);

private:
    struct TOpenFile {
        std::unique_ptr<TDFSFileHandle> Handle;
        std::int64_t KnownSize = -1;
    };
    // The open file of that bare name, made the most recently used; null when none.
    TDFSFileHandle* Find(const QString& Name);
    // Opens a file whose bare name is not open yet; null when it cannot be opened.
    TDFSFileHandle* OpenNew(const QString& FullFilename);

    TDFSManager* fileSystem_;
    std::function<void()> beforeEvict_;
    // Most recently used first.
    std::list<TOpenFile> handles_;
};

struct TMediaVaultIndexInfo {
    QString Filename;
    std::int32_t RecordCount = 0;
};

// Index files of a session in case-insensitive name order, which is time order.
class TMediaVaultIndexes {
public:
    int IndexOf(const QString& Filename) const;
    bool Exists(const QString& Filename) const { return IndexOf(Filename) >= 0; }
    void Add(const TMediaVaultIndexInfo& Info);
    void Clear() { items_.clear(); }
    int Count() const { return int(items_.size()); }
    const TMediaVaultIndexInfo& operator[](int Index) const { return items_[std::size_t(Index)]; }

private:
    std::vector<TMediaVaultIndexInfo> items_;
};

// Whether the neighbours' timestamps, the frame's FPS and its watermark are read with a record.
enum class TReadNeighbors { rnNo, rnYes };
enum class TCountFPS { cfNo, cfYes };
enum class TCheckWatermark { cwNo, cwYes };

class TMediaVaultReader : public TObject {
public:
    TMediaVaultReader(TMediaVault* AVault, std::int32_t IndexCacheSize, std::int32_t DataCacheSize);
    ~TMediaVaultReader();
    TMediaVaultReader(const TMediaVaultReader&) = delete;
    TMediaVaultReader& operator=(const TMediaVaultReader&) = delete;

    // Loads the index files of a prepared period; returns the session's record count.
    std::int64_t Open(const TPlaybackTimePeriod& TimePeriod);
    TMediaVaultReadResult RetrieveRecord(std::int64_t Index, TCountFPS FPS, TReadNeighbors ReadNeighbor,
                                         TCheckWatermark CheckWatermark, TMediaVaultRecord& RecordData,
                                         TMediaVaultReaderRetrieveMethod Method);
    std::int64_t LocateRecord(TDateTime DateTime, TPlaybackRecordLocateMethod Method);
    std::int64_t GetNextKeyFrameIndex(std::int64_t Index, TPlaybackRecordLocateMethod Method);
    std::int64_t GetNextKeyFrameIndex(TDateTime DateTime, TPlaybackRecordLocateMethod Method);
    // A reader of the same vault for a worker thread, opened like this one when it is open.
    TMediaVaultReader* NewSubReader(std::int32_t IndexCacheSize, std::int32_t DataCacheSize);
    // Frees a sub-reader whose job has ended, with its files.
    void ReleaseSubReader(TMediaVaultReader* SubReader);
    // Ends the session: its files are closed and its records forgotten (RecordCount is 0), so that
    // a closed reader reads nothing until it is opened again.
    void Close();
    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }

    // Reads record Position of an index file (full path) directly, under the reader's lock; used for
    // the writer's chain.
    bool ReadIndexFileRecord(const QString& FullPath, std::int64_t Position, TMediaVaultRecord& Record);

    std::int64_t StartIndex() const { return startIndex_; }
    std::int64_t RecordCount() const { return recordCount_; }
    bool Opened() const { return opened_; }
    int OpenFileCount() const { return files_.OpenCount(); }
    int SubReaderCount();

    TNotifyEvents OnOpen;

private:
    enum class TUseCache { ucNo, ucYes };
    // An index record read through the index cache, kept under its loaded-record number.
    struct TRecentRecord {
        std::int64_t N = -1;
        TMediaVaultIndexRecordData Data{};
        QString StorageFileName;
    };
    // Whether the edge of a run of records in one second is known, or lies at a record that could
    // not be read and must be read again.
    enum class TRunEdge { reOpen, reClosed };
    // The records of one index file around the last frame counted that fall in its second,
    // positions First..Last.
    struct TSecondRun {
        QString File;
        TDateTime Second = 0;
        std::int64_t First = 0;
        std::int64_t Last = -1;
        TRunEdge FirstEdge = TRunEdge::reOpen;
        TRunEdge LastEdge = TRunEdge::reOpen;
    };

    std::int64_t LoadIndexes(const TPlaybackTimePeriod& TimePeriod);
    std::int64_t LocateTimeInSlotFile(bool AtEnd, TDateTime T);
    std::int64_t SearchTimeInIndexFile(TDFSFileHandle* File, std::int64_t Count, TDateTime Target);
    // The index file and position of loaded record N; false when N lies outside the loaded files.
    bool LocateLoadedRecord(std::int64_t N, std::int64_t& Position, QString& Name) const;
    bool ReadIndexData(TDFSFileHandle* File, std::int64_t Position, TUseCache UseCache,
                       TMediaVaultIndexRecordData& Data);
    bool ReadIndexRecord(TDFSFileHandle* File, TMediaVaultRecord& Record, TUseCache UseCache,
                         std::int64_t Position);
    // Loaded record N as it was last read through the index cache; null when it is not kept.
    const TRecentRecord* RecentRecord(std::int64_t N) const;
    // Reads loaded record N (at Position of File) through the index cache and keeps it; null when
    // it cannot be read. What these return is valid until the next read.
    const TRecentRecord* KeepRecord(std::int64_t N, TDFSFileHandle* File, std::int64_t Position);
    // The kept record N, or else record N read from the index file Name and kept.
    const TRecentRecord* ReadLoadedRecord(std::int64_t N, const QString& Name, std::int64_t Position);
    // The timestamp of loaded record N, read like ReadLoadedRecord; false when it cannot be read.
    bool ReadLoadedTimestamp(std::int64_t N, TDateTime& Timestamp);
    bool ReadRecord(std::int64_t N, TCountFPS CountFPS, TReadNeighbors ReadNeighbor, TUseCache UseCache,
                    TMediaVaultRecord& Record);
    std::int32_t CountRecordsInSecond(const QString& Name, TDateTime T, std::int64_t Position);
    TMediaVaultReadResult ReadRecordData(std::int64_t N, TMediaVaultRecord& Record,
                                         TCheckWatermark CheckWatermark);
    bool ReadSessionRecord(std::int64_t Index, TUseCache UseCache, TMediaVaultRecord& Record);
    const QString& DataFileNameFor(const QString& IndexName);
    // Forgets what was read: a new session may see other files.
    void ForgetReadRecords();

    TMediaVault* vault_;
    std::recursive_mutex lock_;
    std::vector<std::unique_ptr<TMediaVaultReader>> subReaders_;
    std::mutex subReadersLock_;
    bool opened_ = false;
    TPlaybackTimePeriod timePeriod_;
    TMediaVaultFiles files_;
    TMediaVaultIndexes indexes_;
    std::int64_t startIndex_ = 0;
    std::int64_t recordCount_ = 0;
    std::int32_t indexCacheSize_;
    std::int32_t dataCacheSize_;
    std::unique_ptr<TDFSFileCachedReader> indexCache_;
    std::unique_ptr<TDFSFileCachedReader> dataCache_;
    // Reading a session in order reads each index record once: a frame's neighbours and the
    // watermark's prior record are the records read just before and after it, and the records
    // counted for its frame rate are those counted for the frame before. Index files only grow
    // while a session is open, so a record read stays as it was.
    std::array<TRecentRecord, 4> recent_;
    TSecondRun secondRun_;
    QString lastIndexName_;
    QString lastDataName_;
};

// A queue of frames with their bytes, oldest first. Every operation takes the buffer's lock.
class TMediaFrameBuffer {
public:
    // Queues a copy of the frame's bytes.
    void AddFrame(const TMediaFrame& Frame);
    // The oldest frame; its Data points into Buffer (appended, or replacing its content) or, without
    // one, into the queue's own bytes, valid until the next change. False when empty.
    enum class TAppend { apReplace, apAppend };
    bool GetFrame(TMediaFrame& MediaFrame, QByteArray* Buffer, TAppend AppendBuffer);
    void DeleteOneFrame();
    void DeleteAllFrames();
    void ClearBuffer();
    std::int32_t SecondsInBuffer();
    int Count();

private:
    std::mutex lock_;
    QByteArray dataBuffer_;
    std::deque<TMediaFrame> frames_;
    std::int32_t secondsInBuffer_ = 0;
};

// A frame's block as a vault stores it, with the digest its index record carries, made ahead of
// the write (TMediaVaultBlockMaker); Key, Cipher and Hash name the protection it was made for.
struct TMediaVaultStoredBlock {
    // The "ENCDATA1" container of the frame's bytes; empty when they are stored as they are.
    QByteArray Container;
    AnsiString Digest;
    QString Key;
    TCipherId Cipher = ciAES;
    THashId Hash = hiSHA256;
};

// Makes stored blocks apart from any vault, so that enciphering and digesting a frame can run on
// another thread than the vault's writes. One thread at a time; it keeps its crypter while the key
// stays the same. A block it cannot make has an empty digest, which no writer takes.
class TMediaVaultBlockMaker {
public:
    TMediaVaultBlockMaker();
    ~TMediaVaultBlockMaker();
    TMediaVaultBlockMaker(const TMediaVaultBlockMaker&) = delete;
    TMediaVaultBlockMaker& operator=(const TMediaVaultBlockMaker&) = delete;

    // An empty key makes plain blocks.
    TMediaVaultStoredBlock Make(const TMediaFrame& Frame, const QString& Key, TCipherId Cipher, THashId Hash);

private:
    std::unique_ptr<TCrypterWithCheck> crypter_;
    QString key_;
    TCipherId cipher_ = ciAES;
    THashId hash_ = hiSHA256;
};

class TMediaVaultWritter {
public:
    explicit TMediaVaultWritter(TMediaVault* AVault);
    ~TMediaVaultWritter();
    TMediaVaultWritter(const TMediaVaultWritter&) = delete;
    TMediaVaultWritter& operator=(const TMediaVaultWritter&) = delete;

    bool RecordMediaFrame(const TMediaFrame& MediaFrame);
    // The same with the block made ahead from this very frame; a block made for another protection
    // than this vault's, or that could not be made, is made again here.
    bool RecordMediaFrame(const TMediaFrame& MediaFrame, const TMediaVaultStoredBlock& Prepared);
    bool FlushMediaBuffer();
    void CloseFiles();
    TMediaFrameBuffer& FrameBuffer() { return frameBuffer_; }

private:
    bool OpenFiles(TDateTime T);
    bool OpenIndexFile(TDateTime T);
    bool OpenDataFile(TDateTime T);
    // Creates the index file, whose folder exists and which does not, and writes its header; the
    // file open for reading and writing, or none when it could not be made.
    std::unique_ptr<TDFSFileHandle> CreateIndexFile(const QString& Path, TDateTime T);
    std::int64_t SeekIndexAppendPosition();
    // Certifies Count records in place and writes them in one piece after the last whole record.
    bool WriteIndexRecords(TMediaVaultIndexRecordData* Records, std::size_t Count);
    std::int64_t AppendData(const void* Bytes, std::int64_t Count);
    bool FlushPendingRecords();
    void CountStored(std::int64_t Frames);
    // Prepared: a block made ahead for this vault's protection, or null.
    bool Record(const TMediaFrame& MediaFrame, const TMediaVaultStoredBlock* Prepared);
    // The frame's block as stored: its bytes, or their container in a protected vault. False when
    // a protected vault cannot encipher it.
    bool StoredBlock(const TMediaFrame& Frame, TMediaFrame& Block);

    TMediaVault* vault_;
    std::unique_ptr<TDFSFileHandle> indexFile_;
    std::unique_ptr<TDFSFileHandle> dataFile_;
    // The half-hour slot both open files belong to, and where each file ends: this writer is the
    // only one appending to them, so their sizes are measured once when they open (and again
    // after a failed write) rather than for every frame. -1: not known.
    std::int64_t openSlot_ = -1;
    std::int64_t indexEnd_ = -1;
    std::int64_t dataEnd_ = -1;
    TMediaFrameBuffer frameBuffer_;
    QByteArray runBuffer_;
    std::vector<TMediaVaultIndexRecordData> pending_;
};

class TMediaVault : public TMediaVaultRecordSource {
public:
    TMediaVault(TMediaKind MediaKind, const QStringList& RootDirs, TDFSManager* FileSystem,
                std::int32_t IndexCacheSize = DefaultIndexCacheSize,
                std::int32_t DataCacheSize = DefaultDataCacheSize);
    TMediaVault(TMediaKind MediaKind, const QString& RootDir, TDFSManager* FileSystem,
                std::int32_t IndexCacheSize = DefaultIndexCacheSize,
                std::int32_t DataCacheSize = DefaultDataCacheSize);
    ~TMediaVault() override;
    TMediaVault(const TMediaVault&) = delete;
    TMediaVault& operator=(const TMediaVault&) = delete;

    void Close();
    void SyncDirectories();

    TMediaKind MediaKind() const { return mediaKind_; }
    TDFSManager* FileSystem() const { return fileSystem_; }
    const TMediaVaultDirectories& Directories() const { return directories_; }
    TMediaVaultReader& Reader() { return *reader_; }
    TMediaVaultWritter& Writer() { return *writer_; }
    TMediaVaultCertificate& Certificate() { return *certificate_; }
    TMediaVaultEncryption& Encryption() { return *encryption_; }

    bool ReadChainRecord(const QString& IndexFile, std::int64_t Position, TMediaVaultRecord& Record) override;

private:
    TMediaVaultDirectories directories_;
    TMediaKind mediaKind_;
    TDFSManager* fileSystem_;
    std::unique_ptr<TMediaVaultCertificate> certificate_;
    std::unique_ptr<TMediaVaultEncryption> encryption_;
    std::unique_ptr<TMediaVaultReader> reader_;
    std::unique_ptr<TMediaVaultWritter> writer_;
};
