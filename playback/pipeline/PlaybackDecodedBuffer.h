// TPlaybackDecodedBuffer: pictures a decoding stage keeps decoded. Its cache holds those decoded
// while playing backward, so that the following backward steps are shown without decoding from
// the key frame again; a second buffer holds the pictures a decoder gave out ahead of their frames
// in forward play, until those frames are asked for.
//
// Contract:
//  1. A buffer belongs to one decoding stage. The stage's pool job adds to it and its owner thread
//     looks pictures up and clears it; every operation takes the buffer's lock, which is
//     re-entrant, and callers hold `Lock` for as long as they use a record from `Locate`.
//  2. Two limits apply after every `Add`, dropping pictures in the order of 5: at most
//     `Capacity` (90) pictures per buffer, and together with every other buffer of the process at
//     most the bytes of the process-wide budget (`DecodedPicturesBudget`). The byte budget never
//     drops the pictures from the newest key frame on, so each pipeline keeps at least its current
//     group of pictures whatever the budget; 16 cameras playing backward therefore stay within
//     the budget plus one group of pictures each (a stage decodes a second group ahead only
//     where it fits in the budget beside the protected pictures of every buffer).
//  3. The memory of a dropped picture is not freed at once: the buffer keeps up to
//     `SpareCapacity` (2) such bitmaps and gives one to the next picture of the same width,
//     height and depth, which is then copied over it. Backward play at the limits therefore
//     copies each picture into memory already in use instead of allocating (and zeroing and
//     faulting in) several MiB per frame. A bitmap serves one picture at a time and never one of
//     another size. These spares lie outside the byte budget: each buffer holds at most two
//     pictures more than it counts (12 MiB for 1080p at 24 bits).
//     A picture that finds no spare takes, before any other memory, the bitmap of a picture of
//     its shape that backward play showed already (a frame above the position of 5, and above
//     the new picture's own frame, so never one of the run being decoded), the farthest from the
//     position first. So backward play holds about the group being shown and the group decoded
//     ahead, and after its first groups copies every picture into memory it used before instead
//     of growing the cache to its count into new memory.
//  4. Bitmaps beyond a buffer's two spares go to one pool of the process, which keeps them while
//     the pictures of every buffer and the pool together stay within the byte budget, and frees
//     the oldest as soon as they would not. Any buffer takes a bitmap of its picture's size from
//     the pool when it has no spare of its own. So a forward step, which empties the cache, or a
//     new session no longer hands the cache's memory back to the system only for the next
//     backward run to fault it in again; the process holds at most the budget, plus one group of
//     pictures and two spares per buffer. The pool is freed when the last buffer of the process
//     is destroyed.
//  5. Playing backward, the stage tells the buffer which frame it showed last (`SetPosition`).
//     Pictures of frames above it were shown already; the run of consecutive frames from it down
//     is still to be shown. Both limits drop shown pictures first, farthest from the position
//     first, then the oldest; the byte budget never drops the run still to be shown, nor, as in
//     2, the pictures from the newest key frame on that were not shown yet. Without a position
//     the oldest go first.
//  6. A picture that needs new memory while the pictures of the process are at the budget takes
//     the bitmap of a picture another buffer may drop (one already shown there, or one the
//     budget would drop next), instead of allocating while that buffer frees one later: the
//     memory of the process is reused, not handed back to the system and faulted in again.
//     Buffers that are busy at that moment are passed over, never waited for.
//  7. New memory is written for the first time ahead where the caller lets it: `Reserve` gets
//     the bitmap for the next picture as `Add` would, and when the cache grows (no spare and no
//     shown picture of that shape) it asks a job on the "Playback Scheduler" pool to write one
//     bitmap of that shape into the process's pool for the picture after it, while the pool and
//     every picture fit in the budget. So the cost of first touching new memory (several ms per
//     6 MB picture, far more on a virtual machine) is paid beside decoding instead of by it, and
//     since later groups take the memory of pictures shown (3), no more is written than the
//     cache comes to hold and one picture: the first group's pictures and the group decoded
//     ahead, not the cache's whole count.
//  8. Running out of memory while copying a picture raises std::bad_alloc to the caller of `Add`;
//     the buffer keeps what it held. Nothing else raises.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "playback/types/PlaybackLibrary.h"

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

// One cached picture.
struct TPlaybackDecodingRecord {
    TFastDIB Bitmap;      // a copy of the decoded picture
    QByteArray FrameData; // the compressed bytes of that frame
    TPlaybackMetadata Data;
};
using PPlaybackDecodingRecord = TPlaybackDecodingRecord*;

// The bytes all decoded-picture buffers of the process may hold together (see the contract).
std::int64_t DecodedPicturesBudget();
void SetDecodedPicturesBudget(std::int64_t bytes);
// The bytes the buffers of the process hold at this moment.
std::int64_t DecodedPicturesBytes();
// The bytes of the bitmaps the process's pool keeps for later pictures (see the contract).
std::int64_t PooledPicturesBytes();
// The bytes of the pictures the buffers of the process keep whatever the budget: each one's run
// still to be shown and its pictures from the newest key frame on (see the contract).
std::int64_t ProtectedPicturesBytes();
// Ends the preparing of bitmaps ahead (see the contract), waiting out a running one; the
// "Playback Scheduler" pool calls it before it goes.
void StopPreparingPictures();
// Reads the budget in MiB from the user setting "DecodedPicturesBudget" under
// "Software\Kestrova\Playback" (1024 when missing; below 1 becomes 1); the library start runs it.
void ReadDecodedPicturesBudget();

class TPlaybackDecodedBuffer {
public:
    TPlaybackDecodedBuffer();
    ~TPlaybackDecodedBuffer();
    TPlaybackDecodedBuffer(const TPlaybackDecodedBuffer&) = delete;
    TPlaybackDecodedBuffer& operator=(const TPlaybackDecodedBuffer&) = delete;

    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }
    // Holds the lock for one scope.
    class TGuard {
    public:
        explicit TGuard(TPlaybackDecodedBuffer& buffer) : buffer_(buffer) { buffer_.Lock(); }
        ~TGuard() { buffer_.Unlock(); }
        TGuard(const TGuard&) = delete;
        TGuard& operator=(const TGuard&) = delete;

    private:
        TPlaybackDecodedBuffer& buffer_;
    };
    int GetCount();
    // Stores a copy of the picture under the metadata's frame number, replacing an earlier one of
    // the same number, then trims (see the contract).
    void Add(const TFastDIB& Bitmap, const QByteArray& FrameData, const TPlaybackMetadata& Metadata);
    // The record of frame Index, or none.
    PPlaybackDecodingRecord Locate(std::int64_t Index);
    // Drops the records of frame Index and every frame before it.
    void DropUpTo(std::int64_t Index);
    // Empties the list; the spare bitmaps stay (see the contract).
    void Clear();
    // Empties the list and hands every bitmap to the process's pool: nothing stays in the buffer.
    void Release();
    // Applies both limits.
    void Trim();
    // The dropped pictures' bitmaps kept for reuse.
    int SpareCount();
    // The frame shown last in backward play; -1 (the default, and after Clear or Release) when
    // none is known.
    void SetPosition(std::int64_t Index);
    std::int64_t Position();
    // The lowest frame of the run of consecutive frames held from Index down; -1 when Index is
    // not held.
    std::int64_t RunStart(std::int64_t Index);
    // Makes sure a bitmap of the picture's shape is at hand for the next `Add` of a frame up to
    // Frame, taking it like `Add` would or else allocating it while the buffer is not locked (see
    // the contract).
    void Reserve(const TFastDIB& Picture, std::int64_t Frame);

    static constexpr std::int32_t Capacity = 90;
    static constexpr std::int32_t SpareCapacity = 2;

private:
    static std::int64_t RecordBytes(const TPlaybackDecodingRecord& record);
    // Takes a record's picture out of the counts, giving its bitmap to the caller.
    TFastDIB Uncount(TPlaybackDecodingRecord& record);
    // Which records the byte budget leaves (see the contract), by position in records_.
    std::vector<bool> Protection() const;
    // The record to drop next, by position in records_; with Unprotected only one the byte
    // budget may drop, and -1 when there is none.
    std::ptrdiff_t Victim(bool Unprotected) const;
    // Drops the record at At, keeping its bitmap as a spare.
    void DeleteAt(std::ptrdiff_t At);
    // Takes the bitmap of a picture of the shape given that the byte budget may drop, the caller
    // being the buffer that needs it; an empty bitmap when it cannot (see the contract).
    TFastDIB GiveUp(const TFastDIB& Picture);
    // A bitmap of the picture's shape from another buffer of the process (see the contract).
    TFastDIB TakeFromOthers(const TFastDIB& Picture);
    // Counts the protected bytes afresh into the process's total.
    void UpdateProtected();
    // Keeps the bitmap of a dropped picture as a spare, handing the oldest spare beyond the limit
    // to the process's pool.
    void KeepSpare(TFastDIB&& bitmap);
    // The bitmap of a shown picture of the shape given above Frame, taken out of the list; an
    // empty bitmap when there is none (see the contract).
    TFastDIB TakeShown(const TFastDIB& Picture, std::int64_t Frame);
    // A bitmap of the picture's width, height and depth for a picture of a frame up to Frame: the
    // buffer's own spare, else a shown picture's (see the contract); or an empty bitmap.
    TFastDIB TakeOwn(const TFastDIB& picture, std::int64_t Frame);
    // The pool's bitmap of the picture's shape, else at the budget another buffer's; or an empty
    // bitmap.
    TFastDIB TakeOthers(const TFastDIB& picture);
    // TakeOwn, else TakeOthers.
    TFastDIB TakeSpare(const TFastDIB& picture, std::int64_t Frame);

    // The following fields are protected by lock_.
    std::recursive_mutex lock_;
    std::deque<std::unique_ptr<TPlaybackDecodingRecord>> records_; // oldest first
    std::int64_t bytes_ = 0;
    std::int64_t protectedBytes_ = 0;
    std::int64_t position_ = -1;
    std::deque<TFastDIB> spares_; // oldest first, at most SpareCapacity
};
