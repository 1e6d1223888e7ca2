/*
 * Keeps bytes in one block whose capacity_ may exceed the size_ in use, and packs bit fields
 * behind the last byte. Adding and rewriting go through AdjustSize, which grows the block to the
 * exact size or, after a delay, trims what is unused. The byte edits take lock_ themselves, while
 * helpers such as AdjustSize and AppendUnlocked do not. An edit that changes the bytes also sets
 * bitPosition_ to 0, so that the next PutBits starts a new byte.
 */
#include "foundation/graphics/Buffer.h"

#include "platform/base/Exception.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t kTrimDelayMs = 60000;

// The bytes to copy when a source may be this buffer's own storage, which a reallocation frees.
QByteArray CopyIfInside(const void* data, int len, const std::uint8_t* storage, int capacity) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (storage && p >= storage && p < storage + capacity)
        return QByteArray(reinterpret_cast<const char*>(p), len);
    // Empty means that the source lies elsewhere and can be read directly. Callers rule out a
    // length of zero first, so a real copy is never empty.
    return {};
}

} // namespace

TBuffer::TBuffer(TTickSource Ticks) : ticks_(Ticks), lastReallocation_(Ticks()) {}

TBuffer::~TBuffer() = default;

QByteArray TBuffer::ToBytes() const {
    return QByteArray(reinterpret_cast<const char*>(data_.get()), size_);
}

// The new block is complete before the old one is released, so a failed allocation leaves the old
// one in place.
void TBuffer::Reallocate(int NewCapacity) {
    std::unique_ptr<std::uint8_t[]> fresh;
    if (NewCapacity > 0) {
        fresh.reset(new std::uint8_t[static_cast<std::size_t>(NewCapacity)]);
        // The count kept comes from capacity_, because AdjustSize has already changed size_ by now
        // and a larger size_ would read past the old block.
        const int kept = std::min(capacity_, NewCapacity);
        if (kept > 0)
            std::memcpy(fresh.get(), data_.get(), static_cast<std::size_t>(kept));
        if (NewCapacity > kept)
            std::memset(fresh.get() + kept, 0, static_cast<std::size_t>(NewCapacity - kept));
    }
    data_ = std::move(fresh);
    capacity_ = NewCapacity;
}

void TBuffer::SetSize(int NewSize) {
    if (NewSize < 0) {
        size_ = 0;
        return;
    }
    // The block only grows here; a smaller size leaves the memory for later use.
    if (capacity_ < NewSize)
        IncreasePhysicalBufferMemory(NewSize - capacity_);
    size_ = NewSize;
}

void TBuffer::IncreasePhysicalBufferMemory(int Amount) {
    if (Amount > 0)
        Reallocate(capacity_ + Amount);
}

void TBuffer::MakeRoom(int Len) {
    const int needed = size_ + Len;
    // Growing by at least the present capacity doubles the block: with 10 of 10 bytes used, room
    // for 1 more makes it 20.
    if (needed > capacity_)
        IncreasePhysicalBufferMemory(std::max(needed - capacity_, capacity_));
}

void TBuffer::AdjustSize(int NewSize) {
    NewSize = std::max(NewSize, 0);
    // The size is set first because ReleaseUnusedMemory trims to size_, and the old value could
    // cut off room the caller is about to fill.
    size_ = NewSize;
    if (NewSize > capacity_) {
        Reallocate(NewSize);
        lastReallocation_ = ticks_();
        return;
    }
    ReleaseUnusedMemory();
}

void TBuffer::ReleaseUnusedMemory() {
    const std::uint32_t now = ticks_();
    // Unsigned subtraction measures the time across the wrap of the 32-bit tick count.
    if (now - lastReallocation_ <= kTrimDelayMs)
        return;
    if (capacity_ != size_)
        Reallocate(size_);
    // The delay starts anew even when there was nothing to trim.
    lastReallocation_ = now;
}

void TBuffer::AddBuffer(const void* Data, int Pos, int Len) {
    if (Len <= 0)
        return;
    const TGuard guard(lock_);
    if (Pos < 0 || Pos > size_)
        throw EArgumentError(QStringLiteral("Buffer position out of range"));
    // The copy is needed even without a reallocation, since opening the gap may shift the source
    // bytes.
    const QByteArray own = CopyIfInside(Data, Len, data_.get(), capacity_);
    const void* source = own.isEmpty() ? Data : own.constData();
    const int oldSize = size_;
    AdjustSize(oldSize + Len);
    // With 5 bytes, Pos 2 and Len 3, bytes 2 to 4 move to 5 to 7. The ranges may overlap, hence
    // memmove.
    std::memmove(data_.get() + Pos + Len, data_.get() + Pos, static_cast<std::size_t>(oldSize - Pos));
    std::memcpy(data_.get() + Pos, source, static_cast<std::size_t>(Len));
    bitPosition_ = 0;
}

// The caller holds lock_ and passes a positive Len.
void TBuffer::AppendUnlocked(const void* Data, int Len) {
    const QByteArray own = CopyIfInside(Data, Len, data_.get(), capacity_);
    const void* source = own.isEmpty() ? Data : own.constData();
    const int oldSize = size_;
    AdjustSize(oldSize + Len);
    std::memcpy(data_.get() + oldSize, source, static_cast<std::size_t>(Len));
    bitPosition_ = 0;
}

void TBuffer::AppendBuffer(const void* Data, int Len) {
    if (Len <= 0)
        return;
    const TGuard guard(lock_);
    AppendUnlocked(Data, Len);
}

void TBuffer::AppendBuffer(const QByteArray& Data) {
    AppendBuffer(Data.constData(), static_cast<int>(Data.size()));
}

void TBuffer::AppendFromBuffer(const TBuffer& Buffer) {
    AppendBuffer(Buffer.Data(), Buffer.GetSize());
}

void TBuffer::ClearBuffer(TReleaseMemory ReleaseMemory) {
    const TGuard guard(lock_);
    size_ = 0;
    bitPosition_ = 0;
    if (ReleaseMemory == rmReleaseMemory)
        Reallocate(0);
}

// Removes bytes from the front and moves the rest down; a Len beyond the content empties the
// buffer. The capacity stays.
void TBuffer::DeleteBuffer(int Len) {
    const TGuard guard(lock_);
    Len = std::clamp(Len, 0, size_);
    if (Len > 0)
        std::memmove(data_.get(), data_.get() + Len, static_cast<std::size_t>(size_ - Len));
    size_ -= Len;
    bitPosition_ = 0;
}

void TBuffer::RewriteBuffer(const void* Data, int Len) {
    if (Len <= 0)
        return;
    const TGuard guard(lock_);
    const QByteArray own = CopyIfInside(Data, Len, data_.get(), capacity_);
    const void* source = own.isEmpty() ? Data : own.constData();
    AdjustSize(Len);
    std::memmove(data_.get(), source, static_cast<std::size_t>(Len));
    bitPosition_ = 0;
}

void TBuffer::RewriteFromBuffer(const TBuffer& Buffer) {
    RewriteBuffer(Buffer.Data(), Buffer.GetSize());
}

// Appends the low BitCount bits of Value, highest first. The range check also keeps the shift by
// 64 - BitCount below the word's width.
void TBuffer::PutBits(std::uint32_t Value, int BitCount) {
    if (BitCount < 1 || BitCount > 32)
        throw EArgumentError(QStringLiteral("Bit count out of range"));
    const int b = bitPosition_;
    // A partly used last byte takes 8 - b bits before new bytes are needed: with b = 5, 6 bits
    // need (6 + 5 - 8 + 7) / 8 = 1 new byte, while with b = 3, 2 bits need none.
    const int newBytes = b == 0 ? (BitCount + 7) / 8 : std::max(0, (BitCount + b - 8 + 7) / 8);
    const int oldSize = size_;
    AdjustSize(oldSize + newBytes);
    // The value's bits stand at the top of a 64-bit word, behind the b bits already used in the
    // last byte; the word is then written out byte by byte from that byte on.
    std::uint64_t bits = static_cast<std::uint64_t>(Value) << (64 - BitCount) >> b;
    int pos = b == 0 ? oldSize : oldSize - 1;
    if (b > 0) {
        // For b = 3 the mask is 0xE0, which keeps the three bits already written and clears the
        // rest.
        const auto keepMask = static_cast<std::uint8_t>(0xFF << (8 - b));
        data_[pos] = static_cast<std::uint8_t>((data_[pos] & keepMask) | (bits >> 56));
        bits <<= 8;
        ++pos;
    }
    for (; pos < size_; ++pos, bits <<= 8)
        data_[pos] = static_cast<std::uint8_t>(bits >> 56);
    // With b = 5 and 6 bits added, 3 bits of the new last byte are in use; 0 means that the last
    // byte is full.
    bitPosition_ = (b + BitCount) % 8;
}
