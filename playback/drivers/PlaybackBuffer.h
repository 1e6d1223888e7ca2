// TPlaybackBuffer: the frames a server playback driver received, kept on disk so that a frame
// fetched once is read again from disk rather than from the network.
//
// Files: "PlaybackBuffer_<InstanceID>_<n>" (n from 1, no extension) in the temp buffer folder of
// the player for the server and the camera (TempFolders.h), which is created private with the
// first file. Frames are appended to the newest file; once it has reached MaxFileSize (so a file
// may pass it by one frame) a new file is started, and of the older files only the newest
// MaxFiles - 1 are kept: at most MaxFiles files exist. Entries of a pruned file become misses.
//
// Entries: one place per session index 0..Count()-1, kept sparse: only the indexes that were
// stored take memory, so a huge session count allocates nothing.
//
// Contract:
//  1. Owned by its driver and used on the driver's owner thread only; no lock.
//  2. Nothing raises. A frame that cannot be written (no folder, a refused folder, a full disk,
//     an index outside the places) is simply not kept; a read that fails is a miss.
//  3. Without a folder (SetBufferFolder not called) nothing is written.
//  4. Clear and the destructor close and delete every file this buffer made.
#pragma once

#include "playback/types/PlaybackLibrary.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TDFSFileHandle;

struct TPlaybackBufferedData {
    QByteArray Data; // empty for a miss
    TPlaybackMetadata Metadata;
};

class TPlaybackBuffer final {
public:
    TPlaybackBuffer();
    ~TPlaybackBuffer();
    TPlaybackBuffer(const TPlaybackBuffer&) = delete;
    TPlaybackBuffer& operator=(const TPlaybackBuffer&) = delete;

    // The folder of the files to come: the player's temp buffer folder for Name (the server)
    // and Sub (the camera). Only computed here.
    void SetBufferFolder(const QString& Name, const QString& Sub);
    const QString& BufferPath() const { return bufferPath_; }
    const QString& FolderName() const { return folderName_; }
    const QString& FolderSub() const { return folderSub_; }
    std::int32_t InstanceID() const { return instanceID_; }

    // The number of places; places at N and above are dropped (a negative N counts as 0).
    void SetCount(std::int64_t N);
    std::int64_t Count() const { return count_; }
    // Keeps Data at place Metadata.FrameNum when that is a place; an old entry there is replaced
    // (its bytes stay in their file), and dropped when the new bytes cannot be written.
    void Add(const QByteArray& Data, const TPlaybackMetadata& Metadata);
    // The stored bytes and metadata; empty Data for a miss.
    TPlaybackBufferedData GetData(std::int64_t Index);
    // The stored metadata, or one with FrameNum -1.
    TPlaybackMetadata GetMetadata(std::int64_t Index) const;
    // Drops every entry and place, closes and deletes every file.
    void Clear();

    // The limits; tests shrink the file size.
    std::int32_t MaxFiles() const { return maxFiles_; }
    std::int32_t MaxFileSize() const { return maxFileSize_; }
    void SetMaxFileSize(std::int32_t Bytes) { maxFileSize_ = Bytes; }
    // Files open now, and entries held.
    int OpenFileCount() const;
    int EntryCount() const { return int(entries_.size()); }

private:
    struct TEntry {
        std::int32_t FileIndex = 0; // into files_
        std::int64_t Offset = 0;
        std::int32_t Length = 0;
        TPlaybackMetadata Metadata;
    };
    struct TFile {
        QString Path;
        std::unique_ptr<TDFSFileHandle> Handle; // null once pruned
        std::int64_t Size = 0;
    };

    bool WriteData(const QByteArray& Bytes, std::int32_t& FileIndex, std::int64_t& Offset);
    bool EnsureWritableFile();
    bool NewFile();
    void PruneFiles();
    QByteArray ReadData(std::int32_t FileIndex, std::int32_t Count, std::int64_t Offset);

    QString bufferPath_;
    QString folderName_;
    QString folderSub_;
    const std::int32_t instanceID_;
    std::int32_t maxFiles_ = 10;
    std::int32_t maxFileSize_ = 104857600;
    std::int64_t count_ = 0;
    std::vector<TFile> files_;
    std::map<std::int64_t, TEntry> entries_;
};
