// TTimestampedBuffer: a TBuffer that remembers, by byte position, the capture time of the bytes
// added, so that a stream splitter can tell the time of every frame it cuts out of the bytes.
//
// Contract:
//  1. A mark (P, T) means: the bytes from position P up to the next mark were captured at T.
//     Bytes added without a time take the time in force at their position. Bytes appended with
//     the time already in force at the end (above 0) add no mark.
//  2. Inserting, deleting and clearing move, drop and restore marks so that every byte that stays
//     keeps its time; bytes inserted inside a stretch leave the rest of the stretch its time.
//  3. Every operation that changes bytes or marks runs under the buffer's lock, as in TBuffer;
//     GetTimestamp does not lock.
//  4. PutBits raises Exception "PutBits is not supported in TTimestampedBuffer".
#pragma once

#include "foundation/graphics/Buffer.h"

#include <vector>

struct TBufferTimestampData {
    int Position;
    double Timestamp;
};

// Marks kept sorted by position.
class TBufferTimestampDataList {
public:
    // A mark at a position already marked goes in front of it, so the older one stays in force:
    // bytes already stored keep the time they were captured at.
    void Add(int Position, double Timestamp);
    // Every mark at or behind Origin moves by Amount.
    void MovePosition(int Origin, int Amount);
    // Drops every mark with Origin <= Position < Origin + Amount.
    void DeleteTimestamps(int Origin, int Amount);
    // The time of the last mark at or before Origin; 0 when there is none.
    double GetTimestamp(int Origin) const;
    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }
    const TBufferTimestampData& Item(int Index) const { return items_.at(static_cast<std::size_t>(Index)); }

private:
    std::vector<TBufferTimestampData> items_;
};

class TTimestampedBuffer : public TBuffer {
public:
    explicit TTimestampedBuffer(TTickSource Ticks = &GetTicks);

    using TBuffer::AddBuffer;
    using TBuffer::AppendBuffer;

    void AddBuffer(const void* Data, int Pos, int Len, double Timestamp);
    void AppendBuffer(const void* Data, int Len, double Timestamp);
    void ClearBuffer(TReleaseMemory ReleaseMemory) override;
    void DeleteBuffer(int Len) override;
    void PutBits(std::uint32_t Value, int BitCount) override;

    // The time in force at byte position Pos; 0 for a negative position or one before every mark.
    double GetTimestamp(int Pos) const;
    const TBufferTimestampDataList& Marks() const { return marks_; }

private:
    TBufferTimestampDataList marks_;
};
