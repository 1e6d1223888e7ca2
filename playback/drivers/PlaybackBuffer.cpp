/*
 * Stores playback frames in temporary files and keeps an in-memory map from frame number to file,
 * offset, length and metadata. Add appends the bytes to the newest file and then records where
 * they went; GetData follows that record back to the disk. When the newest file is full, older
 * ones are deleted to make room, so a frame can keep its metadata after its bytes are gone. A
 * folder and a frame count must be set before Add can store anything, and Clear resets the count
 * to zero. Nothing here locks, so callers must not use one buffer from several threads at once.
 */
#include "playback/drivers/PlaybackBuffer.h"

#include "foundation/fs/DFSFileHandle.h"
#include "foundation/fs/FileSystem.h"
#include "foundation/util/TempFolders.h"

#include <limits>
#include <random>

namespace {

// The number becomes part of the file names, which keeps buffers sharing a folder apart.
std::int32_t DrawInstanceID() {
    std::random_device seed;
    std::mt19937 generator(seed());
    return std::uniform_int_distribution<std::int32_t>(0, 2147483646)(generator);
}

} // namespace

TPlaybackBuffer::TPlaybackBuffer() : instanceID_(DrawInstanceID()) {}

TPlaybackBuffer::~TPlaybackBuffer() {
    Clear();
}

// Creates nothing yet: the folder is made when a file is first needed. Files already open keep
// their own paths and stay in use.
void TPlaybackBuffer::SetBufferFolder(const QString& Name, const QString& Sub) {
    folderName_ = Name;
    folderSub_ = Sub;
    bufferPath_ = GetTempBufferFolder(tbkPlayer, Name, Sub);
}

void TPlaybackBuffer::SetCount(std::int64_t N) {
    count_ = std::max<std::int64_t>(0, N);
    // Lowering the count from 100 to 40 forgets frames 40 to 99; their bytes stay in the files.
    entries_.erase(entries_.lower_bound(count_), entries_.end());
}

void TPlaybackBuffer::Add(const QByteArray& Data, const TPlaybackMetadata& Metadata) {
    const std::int64_t place = Metadata.FrameNum;
    if (place < 0 || place >= count_)
        return;
    TEntry entry;
    if (!WriteData(Data, entry.FileIndex, entry.Offset)) {
        // Forgets an earlier copy of this frame too, so a failed replacement does not leave the
        // old picture in its place.
        entries_.erase(place);
        return;
    }
    entry.Length = std::int32_t(Data.size());
    entry.Metadata = Metadata;
    entries_[place] = entry;
}

TPlaybackBufferedData TPlaybackBuffer::GetData(std::int64_t Index) {
    TPlaybackBufferedData result;
    result.Metadata.Clear();
    const auto it = entries_.find(Index);
    if (it == entries_.end())
        return result;
    result.Data = ReadData(it->second.FileIndex, it->second.Length, it->second.Offset);
    // Metadata is returned only together with bytes; GetMetadata still answers for a frame whose
    // file was pruned.
    if (!result.Data.isEmpty())
        result.Metadata = it->second.Metadata;
    return result;
}

TPlaybackMetadata TPlaybackBuffer::GetMetadata(std::int64_t Index) const {
    const auto it = entries_.find(Index);
    if (it != entries_.end())
        return it->second.Metadata;
    TPlaybackMetadata none;
    none.Clear();
    return none;
}

void TPlaybackBuffer::Clear() {
    entries_.clear();
    count_ = 0;
    for (TFile& file : files_) {
        if (!file.Handle)
            continue;
        file.Handle.reset();
        DeleteFileDirect(file.Path);
    }
    files_.clear();
}

int TPlaybackBuffer::OpenFileCount() const {
    int open = 0;
    for (const TFile& file : files_)
        open += file.Handle ? 1 : 0;
    return open;
}

bool TPlaybackBuffer::WriteData(const QByteArray& Bytes, std::int32_t& FileIndex, std::int64_t& Offset) {
    // The file check comes last, so data that is refused anyway creates no file. The size limit
    // lets the length fit the 32-bit entry.
    if (Bytes.isEmpty() || Bytes.size() > std::numeric_limits<std::int32_t>::max() || !EnsureWritableFile())
        return false;
    TFile& file = files_.back();
    const auto length = std::int32_t(Bytes.size());
    try {
        if (file.Handle->WriteAt(Bytes.constData(), file.Size, length, TShortTransfer::stRaise) != length)
            return false;
    } catch (const Exception&) {
        return false;
    }
    FileIndex = std::int32_t(files_.size() - 1);
    Offset = file.Size;
    // Size grows only after a complete write, so the next frame overwrites whatever a failed one
    // left behind.
    file.Size += Bytes.size();
    return true;
}

bool TPlaybackBuffer::EnsureWritableFile() {
    if (files_.empty() || !files_.back().Handle)
        return NewFile();
    // Tested before the write, so the last frame may carry a file past the limit; frames are not
    // split.
    if (files_.back().Size < maxFileSize_)
        return true;
    PruneFiles();
    return NewFile();
}

bool TPlaybackBuffer::NewFile() {
    if (bufferPath_.isEmpty() ||
        EnsureTempBufferFolder(tbkPlayer, folderName_, folderSub_) != TTempFolderResult::tfOK)
        return false;
    TFile file;
    // Pruned files keep their slot in files_, so the number does not repeat until Clear: with two
    // slots the next file ends in _3.
    file.Path = bufferPath_ + QStringLiteral("PlaybackBuffer_%1_%2").arg(instanceID_).arg(files_.size() + 1);
    DeleteFileDirect(file.Path);
    if (!CreateFileDirect(file.Path))
        return false;
    file.Handle = OpenFileDirect(file.Path, fmOpenReadWrite | fmShareDenyNone);
    if (!file.Handle) {
        DeleteFileDirect(file.Path);
        return false;
    }
    files_.push_back(std::move(file));
    return true;
}

// Walks from newest to oldest and keeps maxFiles_ - 1 open, leaving room for the file about to be
// made. With a limit of 3 and files 1, 2 and 3 open, only file 1 is deleted. Slots are not erased,
// because entries refer to files by index.
void TPlaybackBuffer::PruneFiles() {
    int open = 0;
    for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
        if (!it->Handle)
            continue;
        if (++open < maxFiles_)
            continue;
        it->Handle.reset();
        DeleteFileDirect(it->Path);
    }
}

// Empty means the bytes are not available, whether the file was pruned or the read failed.
QByteArray TPlaybackBuffer::ReadData(std::int32_t FileIndex, std::int32_t Count, std::int64_t Offset) {
    if (FileIndex < 0 || std::size_t(FileIndex) >= files_.size() || !files_[std::size_t(FileIndex)].Handle ||
        Count <= 0)
        return {};
    QByteArray bytes(Count, Qt::Uninitialized);
    try {
        if (files_[std::size_t(FileIndex)].Handle->ReadAt(bytes.data(), Offset, Count,
                                                          TShortTransfer::stRaise) != Count)
            return {};
    } catch (const Exception&) {
        return {};
    }
    return bytes;
}
