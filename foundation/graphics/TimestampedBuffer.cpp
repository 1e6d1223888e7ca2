#include "foundation/graphics/TimestampedBuffer.h"

#include "platform/base/Exception.h"

#include <algorithm>
#include <iterator>

namespace {

bool PositionBefore(int position, const TBufferTimestampData& mark) {
    return position < mark.Position;
}

bool MarkBefore(const TBufferTimestampData& mark, int position) {
    return mark.Position < position;
}

} // namespace

void TBufferTimestampDataList::Add(int Position, double Timestamp) {
    // Bytes are mostly appended: their mark goes behind every other one, found without a search.
    if (items_.empty() || items_.back().Position < Position) {
        items_.push_back(TBufferTimestampData{Position, Timestamp});
        return;
    }
    items_.insert(std::lower_bound(items_.begin(), items_.end(), Position, MarkBefore),
                  TBufferTimestampData{Position, Timestamp});
}

void TBufferTimestampDataList::MovePosition(int Origin, int Amount) {
    for (TBufferTimestampData& mark : items_) {
        if (mark.Position >= Origin)
            mark.Position += Amount;
    }
}

void TBufferTimestampDataList::DeleteTimestamps(int Origin, int Amount) {
    std::erase_if(items_, [&](const TBufferTimestampData& mark) {
        return mark.Position >= Origin && mark.Position - Origin < Amount;
    });
}

double TBufferTimestampDataList::GetTimestamp(int Origin) const {
    const auto it = std::upper_bound(items_.begin(), items_.end(), Origin, PositionBefore);
    return it == items_.begin() ? 0 : std::prev(it)->Timestamp;
}

TTimestampedBuffer::TTimestampedBuffer(TTickSource Ticks) : TBuffer(Ticks) {}

double TTimestampedBuffer::GetTimestamp(int Pos) const {
    return Pos < 0 ? 0 : marks_.GetTimestamp(Pos);
}

void TTimestampedBuffer::AppendBuffer(const void* Data, int Len, double Timestamp) {
    if (Len <= 0)
        return;
    const TGuard guard(Mutex());
    // Bytes of the time already in force at the end need no mark of their own: a stream fed piece
    // by piece with one time would otherwise leave a mark per piece, each passed over by later
    // searches. A time of 0 or less is marked as given, as are bytes behind a mark that lies at or
    // past the end (one a rewrite cut off).
    const int size = GetSize();
    const int count = marks_.Count();
    if (!(Timestamp > 0 && count > 0 && marks_.Item(count - 1).Position < size &&
          marks_.Item(count - 1).Timestamp == Timestamp))
        marks_.Add(size, Timestamp);
    TBuffer::AppendBuffer(Data, Len);
}

void TTimestampedBuffer::AddBuffer(const void* Data, int Pos, int Len, double Timestamp) {
    if (Len <= 0)
        return;
    const TGuard guard(Mutex());
    if (Pos < 0 || Pos > GetSize())
        throw EArgumentError(QStringLiteral("Buffer position out of range"));
    const double previous = GetTimestamp(Pos);
    marks_.MovePosition(Pos, Len);
    marks_.Add(Pos, Timestamp);
    // The bytes behind the insertion keep the time they had.
    if (previous > 0 && GetTimestamp(Pos + Len) != previous)
        marks_.Add(Pos + Len, previous);
    TBuffer::AddBuffer(Data, Pos, Len);
}

void TTimestampedBuffer::DeleteBuffer(int Len) {
    const TGuard guard(Mutex());
    Len = std::clamp(Len, 0, GetSize());
    const double firstKept = GetTimestamp(Len);
    marks_.DeleteTimestamps(0, Len);
    marks_.MovePosition(Len, -Len);
    if (GetTimestamp(0) <= 0 && firstKept > 0 && GetSize() - Len > 0)
        marks_.Add(0, firstKept);
    TBuffer::DeleteBuffer(Len);
}

void TTimestampedBuffer::ClearBuffer(TReleaseMemory ReleaseMemory) {
    const TGuard guard(Mutex());
    marks_.Clear();
    TBuffer::ClearBuffer(ReleaseMemory);
}

void TTimestampedBuffer::PutBits(std::uint32_t, int) {
    throw Exception(QStringLiteral("PutBits is not supported in TTimestampedBuffer"));
}
