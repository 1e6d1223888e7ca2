// TBuffer: the growable byte buffer that gathers stream bytes, encoder output, cipher input and
// output, listing caches, audio sample queues and bit-level codec headers.
//
// Contract:
//  1. The storage grows to exactly the size an operation needs (no spare room but what MakeRoom
//     asks for, new bytes zeroed) and keeps its capacity for later, smaller contents; a
//     growth-checking call that comes more than 60 s after the last reallocation trims it to the
//     data size.
//  2. Every operation that changes bytes (AddBuffer, AppendBuffer, AppendFromBuffer, ClearBuffer,
//     DeleteBuffer, RewriteBuffer, RewriteFromBuffer) runs entirely under the buffer's reentrant
//     lock and closes a partial byte left by PutBits.
//  3. GetSize, GetCapacity, Data, ToBytes, SetSize, MakeRoom and PutBits do not lock: a caller
//     that shares a buffer between threads holds Lock/Unlock around them.
//  4. Non-positive lengths make the adding and rewriting operations do nothing; DeleteBuffer clamps
//     its length. A position outside 0..Size given to AddBuffer raises EArgumentError
//     "Buffer position out of range" and changes nothing; PutBits raises EArgumentError "Bit count
//     out of range" for a count outside 1..32. Running out of memory raises std::bad_alloc.
//  5. The buffer owns its storage and lock; it may be created on any thread and used by one
//     thread at a time unless the caller locks it.
#pragma once

#include "foundation/util/GeneralFunctions.h"
#include "platform/base/Object.h"

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <mutex>

// Millisecond tick source of the storage policy; tests replace it to cross the trimming delay.
using TTickSource = std::uint32_t (*)();

enum TReleaseMemory { rmKeepMemory, rmReleaseMemory };

class TBuffer : public TObject {
public:
    explicit TBuffer(TTickSource Ticks = &GetTicks);
    ~TBuffer() override;
    TBuffer(const TBuffer&) = delete;
    TBuffer& operator=(const TBuffer&) = delete;

    // Inserts Len bytes of Data at Pos (0..Size).
    virtual void AddBuffer(const void* Data, int Pos, int Len);
    virtual void AppendBuffer(const void* Data, int Len);
    virtual void AppendBuffer(const QByteArray& Data);
    // Appends Buffer's data bytes; the other buffer is not locked.
    virtual void AppendFromBuffer(const TBuffer& Buffer);
    virtual void ClearBuffer(TReleaseMemory ReleaseMemory);
    // Drops the first Len bytes.
    virtual void DeleteBuffer(int Len);
    // Replaces the contents with Len bytes of Data; nothing for Len <= 0.
    virtual void RewriteBuffer(const void* Data, int Len);
    virtual void RewriteFromBuffer(const TBuffer& Buffer);
    // Writes the BitCount low bits of Value, most significant first, behind the last bit written.
    virtual void PutBits(std::uint32_t Value, int BitCount);

    int GetSize() const { return size_; }
    int GetCapacity() const { return capacity_; }
    // The storage; only the first GetSize() bytes are data. Valid until the next change.
    std::uint8_t* Data() { return data_.get(); }
    const std::uint8_t* Data() const { return data_.get(); }
    // Bits of the last data byte already used by PutBits; 0 when the data ends on a byte.
    int BitPosition() const { return bitPosition_; }
    QByteArray ToBytes() const;

    // Sets the data size without touching the bits or the trimming clock, growing the storage when
    // needed, so that a codec can write straight into Data(); a negative size empties the buffer.
    void SetSize(int NewSize);
    void IncreasePhysicalBufferMemory(int Amount);
    // Gives room for Len more bytes ahead of appends; the room at least doubles when it grows, so
    // that contents gathered piece by piece are not copied once per piece.
    void MakeRoom(int Len);
    void AdjustSize(int NewSize);
    void ReleaseUnusedMemory();

    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }

protected:
    using TGuard = std::lock_guard<std::recursive_mutex>;
    std::recursive_mutex& Mutex() { return lock_; }

private:
    void Reallocate(int NewCapacity);
    // Appends Len bytes that may lie inside this buffer's own storage.
    void AppendUnlocked(const void* Data, int Len);

    TTickSource ticks_;
    std::unique_ptr<std::uint8_t[]> data_;
    int capacity_ = 0;
    int size_ = 0;
    int bitPosition_ = 0;
    std::uint32_t lastReallocation_;
    std::recursive_mutex lock_;
};
