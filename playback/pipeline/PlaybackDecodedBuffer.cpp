#include "playback/pipeline/PlaybackDecodedBuffer.h"

#include "foundation/config/Config.h"
#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/util/LibraryProcs.h"
#include "media/frames/MediaFrame.h"

#include <algorithm>

namespace {

constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int32_t DefaultBudgetMiB = 1024;

std::atomic<std::int64_t> budgetBytes{DefaultBudgetMiB * MiB};
std::atomic<std::int64_t> heldBytes{0};

// The bitmaps buffers gave up beyond their own spares, kept for later pictures of any buffer
// while they and every buffer's pictures fit in the budget.
class TPicturePool {
public:
    void Put(TFastDIB&& bitmap) {
        const std::int64_t size = std::int64_t(bitmap.SizeImage());
        std::lock_guard guard(lock_);
        if (heldBytes.load() + bytes_ + size > budgetBytes.load())
            return; // freed as the caller's bitmap goes
        bitmaps_.push_back(std::move(bitmap));
        bytes_ += size;
    }
    TFastDIB Take(const TFastDIB& picture) {
        std::lock_guard guard(lock_);
        const auto found = std::find_if(bitmaps_.begin(), bitmaps_.end(), [&](const TFastDIB& candidate) {
            return SameShape(candidate, picture);
        });
        if (found == bitmaps_.end())
            return TFastDIB();
        TFastDIB taken = std::move(*found);
        bitmaps_.erase(found);
        bytes_ -= std::int64_t(taken.SizeImage());
        return taken;
    }
    // Frees the oldest bitmaps while the pool and the buffers' pictures exceed the budget.
    void Shrink() {
        std::deque<TFastDIB> freed;
        std::lock_guard guard(lock_);
        while (!bitmaps_.empty() && heldBytes.load() + bytes_ > budgetBytes.load()) {
            bytes_ -= std::int64_t(bitmaps_.front().SizeImage());
            freed.push_back(std::move(bitmaps_.front()));
            bitmaps_.pop_front();
        }
    }
    void Free() {
        std::lock_guard guard(lock_);
        bitmaps_.clear();
        bytes_ = 0;
    }
    std::int64_t Bytes() {
        std::lock_guard guard(lock_);
        return bytes_;
    }
    // An exact match only: a larger bitmap would also take the picture, but would keep its
    // larger memory for as long as the picture stays.
    static bool SameShape(const TFastDIB& a, const TFastDIB& b) {
        return a.Width() == b.Width() && a.Height() == b.Height() && a.Bpp() == b.Bpp();
    }

private:
    std::mutex lock_;
    std::deque<TFastDIB> bitmaps_; // oldest first
    std::int64_t bytes_ = 0;
};

TPicturePool pool;
std::atomic<int> liveBuffers{0};

const bool registered = [] {
    RegisterLibraryInitProc(&ReadDecodedPicturesBudget);
    return true;
}();

} // namespace

std::int64_t DecodedPicturesBudget() {
    return budgetBytes.load();
}

void SetDecodedPicturesBudget(std::int64_t bytes) {
    budgetBytes.store(std::max<std::int64_t>(bytes, 0));
}

std::int64_t DecodedPicturesBytes() {
    return heldBytes.load();
}

std::int64_t PooledPicturesBytes() {
    return pool.Bytes();
}

void ReadDecodedPicturesBudget() {
    const std::int32_t megabytes =
        ReadRegistryIntegerAt(HKEY_CURRENT_USER, QStringLiteral("Software\\Kestrova\\Playback"),
                              QStringLiteral("DecodedPicturesBudget"), DefaultBudgetMiB);
    SetDecodedPicturesBudget(std::int64_t(std::max(megabytes, 1)) * MiB);
}

TPlaybackDecodedBuffer::TPlaybackDecodedBuffer() {
    ++liveBuffers;
}

TPlaybackDecodedBuffer::~TPlaybackDecodedBuffer() {
    Release();
    // Nothing is left to take the pool's bitmaps.
    if (--liveBuffers == 0)
        pool.Free();
}

int TPlaybackDecodedBuffer::GetCount() {
    std::lock_guard guard(lock_);
    return int(records_.size());
}

void TPlaybackDecodedBuffer::Add(const TFastDIB& Bitmap, const QByteArray& FrameData,
                                 const TPlaybackMetadata& Metadata) {
    std::lock_guard guard(lock_);
    if (PPlaybackDecodingRecord found = Locate(Metadata.FrameNum)) {
        const std::int64_t before = RecordBytes(*found);
        CopyDIB(Bitmap, found->Bitmap);
        found->FrameData = FrameData;
        found->Data = Metadata;
        const std::int64_t change = RecordBytes(*found) - before;
        bytes_ += change;
        heldBytes += change;
    } else {
        auto record = std::make_unique<TPlaybackDecodingRecord>();
        record->Bitmap = TakeSpare(Bitmap);
        CopyDIB(Bitmap, record->Bitmap);
        record->FrameData = FrameData;
        record->Data = Metadata;
        const std::int64_t size = RecordBytes(*record);
        records_.push_back(std::move(record));
        bytes_ += size;
        heldBytes += size;
    }
    Trim();
}

PPlaybackDecodingRecord TPlaybackDecodedBuffer::Locate(std::int64_t Index) {
    std::lock_guard guard(lock_);
    for (const auto& record : records_) {
        if (record->Data.FrameNum == Index)
            return record.get();
    }
    return nullptr;
}

void TPlaybackDecodedBuffer::DropUpTo(std::int64_t Index) {
    std::lock_guard guard(lock_);
    for (auto it = records_.begin(); it != records_.end();) {
        if ((*it)->Data.FrameNum > Index) {
            ++it;
            continue;
        }
        TFastDIB bitmap = Uncount(**it);
        it = records_.erase(it);
        KeepSpare(std::move(bitmap));
    }
}

void TPlaybackDecodedBuffer::Clear() {
    std::lock_guard guard(lock_);
    // Counted out first, so that the pool sees the room they leave.
    heldBytes -= bytes_;
    bytes_ = 0;
    for (const auto& record : records_)
        KeepSpare(std::move(record->Bitmap));
    records_.clear();
}

void TPlaybackDecodedBuffer::Release() {
    std::lock_guard guard(lock_);
    Clear();
    for (TFastDIB& spare : spares_)
        pool.Put(std::move(spare));
    spares_.clear();
}

int TPlaybackDecodedBuffer::SpareCount() {
    std::lock_guard guard(lock_);
    return int(spares_.size());
}

void TPlaybackDecodedBuffer::Trim() {
    std::lock_guard guard(lock_);
    while (std::int64_t(records_.size()) > Capacity)
        DeleteOldest();
    // The pictures from the newest key frame on are the group being played: the byte budget
    // leaves them, or backward play would decode the same group again at every step.
    std::size_t keep = records_.empty() ? 0 : 1;
    for (std::size_t i = records_.size(); i-- > 0;) {
        if (IsVideoKeyFrame(records_[i]->Data.VideoFrameType())) {
            keep = records_.size() - i;
            break;
        }
    }
    while (records_.size() > keep && heldBytes.load() > budgetBytes.load())
        DeleteOldest();
    // The pool keeps only what fits beside the pictures.
    pool.Shrink();
}

std::int64_t TPlaybackDecodedBuffer::RecordBytes(const TPlaybackDecodingRecord& record) {
    return std::int64_t(record.Bitmap.SizeImage()) + record.FrameData.size();
}

TFastDIB TPlaybackDecodedBuffer::Uncount(TPlaybackDecodingRecord& record) {
    const std::int64_t size = RecordBytes(record);
    bytes_ -= size;
    heldBytes -= size;
    return std::move(record.Bitmap);
}

void TPlaybackDecodedBuffer::DeleteOldest() {
    TFastDIB bitmap = Uncount(*records_.front());
    records_.pop_front();
    KeepSpare(std::move(bitmap));
}

void TPlaybackDecodedBuffer::KeepSpare(TFastDIB&& bitmap) {
    if (bitmap.IsEmpty())
        return;
    spares_.push_back(std::move(bitmap));
    if (spares_.size() > std::size_t(SpareCapacity)) {
        pool.Put(std::move(spares_.front()));
        spares_.pop_front();
    }
}

TFastDIB TPlaybackDecodedBuffer::TakeSpare(const TFastDIB& picture) {
    const auto spare = std::find_if(spares_.begin(), spares_.end(), [&](const TFastDIB& candidate) {
        return TPicturePool::SameShape(candidate, picture);
    });
    if (spare == spares_.end())
        return pool.Take(picture);
    TFastDIB taken = std::move(*spare);
    spares_.erase(spare);
    return taken;
}
