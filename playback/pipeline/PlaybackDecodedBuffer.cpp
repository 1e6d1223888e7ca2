#include "playback/pipeline/PlaybackDecodedBuffer.h"

#include "foundation/config/Config.h"
#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/util/LibraryProcs.h"
#include "media/frames/MediaFrame.h"
#include "playback/pipeline/PlaybackDecodingLayer.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int32_t DefaultBudgetMiB = 1024;

std::atomic<std::int64_t> budgetBytes{DefaultBudgetMiB * MiB};
std::atomic<std::int64_t> heldBytes{0};
std::atomic<std::int64_t> protectedBytes{0};
std::atomic<int> liveBuffers{0};

// The bitmaps buffers gave up beyond their own spares, kept for later pictures of any buffer
// while they and every buffer's pictures fit in the budget.
class TPicturePool {
public:
    // False when the bitmap does not fit; it is then freed as the caller's bitmap goes.
    bool Put(TFastDIB&& bitmap) {
        const std::int64_t size = std::int64_t(bitmap.SizeImage());
        std::lock_guard guard(lock_);
        // Nothing is left to take it once the last buffer went (a bitmap written ahead may come
        // after that).
        if (liveBuffers.load() == 0 || heldBytes.load() + bytes_ + size > budgetBytes.load())
            return false;
        bitmaps_.push_back(std::move(bitmap));
        bytes_ += size;
        return true;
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

// Writes new bitmaps for growing caches ahead, on the playback pool (see the contract).
class TPicturePreparer {
public:
    TPicturePreparer() = default;
    ~TPicturePreparer() { Stop(); }
    TPicturePreparer(const TPicturePreparer&) = delete;
    TPicturePreparer& operator=(const TPicturePreparer&) = delete;

    // Asks for up to Count bitmaps of the picture's shape in the pool.
    void Prepare(const TFastDIB& Picture, int Count) {
        std::lock_guard guard(lock_);
        TWorkerThreadsScheduler* scheduler = PlaybackScheduler();
        if (!scheduler || Count <= 0)
            return;
        if (width_ != Picture.Width() || height_ != Picture.Height() || bpp_ != Picture.Bpp()) {
            width_ = Picture.Width();
            height_ = Picture.Height();
            bpp_ = Picture.Bpp();
            wanted_ = 0;
        }
        wanted_ = std::max(wanted_, Count);
        for (auto& job : jobs_) {
            if (!job) {
                job = std::make_unique<TWorkerThread>(scheduler);
                job->OnExecute = TNotifyEvent::Of<&TPicturePreparer::PrepareOne>(this);
            }
            job->Work();
        }
    }
    void Stop() {
        std::array<std::unique_ptr<TWorkerThread>, Jobs> jobs;
        {
            std::lock_guard guard(lock_);
            wanted_ = 0;
            jobs.swap(jobs_);
        }
        for (auto& job : jobs) {
            if (job)
                job->Terminate();
        }
    }

private:
    static constexpr std::size_t Jobs = 2;

    // A pool thread: one bitmap, then the job goes on while more are wanted.
    void PrepareOne(TObject* Sender) {
        int width = 0, height = 0, bpp = 24;
        {
            std::lock_guard guard(lock_);
            if (wanted_ <= 0)
                return;
            --wanted_;
            width = width_;
            height = height_;
            bpp = bpp_;
        }
        TFastDIB bitmap(width, height, bpp);
        if (!pool.Put(std::move(bitmap))) {
            // The budget is reached: nothing more is prepared until a cache needs memory again.
            std::lock_guard guard(lock_);
            wanted_ = 0;
            return;
        }
        std::lock_guard guard(lock_);
        if (wanted_ > 0)
            static_cast<TWorkerThread*>(Sender)->Work();
    }

    std::mutex lock_;
    std::array<std::unique_ptr<TWorkerThread>, Jobs> jobs_;
    int width_ = 0;
    int height_ = 0;
    int bpp_ = 24;
    int wanted_ = 0;
};

// Made on first use, after the playback pool, so that it goes before the pool at the end of a
// program that never freed the pool.
TPicturePreparer& Preparer() {
    static TPicturePreparer preparer;
    return preparer;
}

// Every buffer of the process, for pictures that need memory at the budget (see the contract).
std::mutex buffersLock;
std::vector<TPlaybackDecodedBuffer*> buffers;

const bool kPlaybackDecodedBufferRegistered = [] {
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

std::int64_t ProtectedPicturesBytes() {
    return protectedBytes.load();
}

void StopPreparingPictures() {
    Preparer().Stop();
}

void ReadDecodedPicturesBudget() {
    const std::int32_t megabytes =
        ReadRegistryIntegerAt(HKEY_CURRENT_USER, QStringLiteral("Software\\Kestrova\\Playback"),
                              QStringLiteral("DecodedPicturesBudget"), DefaultBudgetMiB);
    SetDecodedPicturesBudget(std::int64_t(std::max(megabytes, 1)) * MiB);
}

TPlaybackDecodedBuffer::TPlaybackDecodedBuffer() {
    ++liveBuffers;
    std::lock_guard guard(buffersLock);
    buffers.push_back(this);
}

TPlaybackDecodedBuffer::~TPlaybackDecodedBuffer() {
    {
        std::lock_guard guard(buffersLock);
        buffers.erase(std::find(buffers.begin(), buffers.end(), this));
    }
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
        record->Bitmap = TakeSpare(Bitmap, Metadata.FrameNum);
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
    UpdateProtected();
}

void TPlaybackDecodedBuffer::Clear() {
    std::lock_guard guard(lock_);
    // Counted out first, so that the pool sees the room they leave.
    heldBytes -= bytes_;
    bytes_ = 0;
    position_ = -1;
    for (const auto& record : records_)
        KeepSpare(std::move(record->Bitmap));
    records_.clear();
    UpdateProtected();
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

void TPlaybackDecodedBuffer::SetPosition(std::int64_t Index) {
    std::lock_guard guard(lock_);
    position_ = Index;
    UpdateProtected();
}

std::int64_t TPlaybackDecodedBuffer::Position() {
    std::lock_guard guard(lock_);
    return position_;
}

std::int64_t TPlaybackDecodedBuffer::RunStart(std::int64_t Index) {
    std::lock_guard guard(lock_);
    if (!Locate(Index))
        return -1;
    std::int64_t start = Index;
    while (start > 0 && Locate(start - 1))
        --start;
    return start;
}

void TPlaybackDecodedBuffer::Trim() {
    std::lock_guard guard(lock_);
    while (std::int64_t(records_.size()) > Capacity)
        DeleteAt(Victim(false));
    while (heldBytes.load() > budgetBytes.load()) {
        const std::ptrdiff_t victim = Victim(true);
        if (victim < 0)
            break;
        DeleteAt(victim);
    }
    // The pool keeps only what fits beside the pictures.
    pool.Shrink();
    UpdateProtected();
}

std::vector<bool> TPlaybackDecodedBuffer::Protection() const {
    std::vector<bool> kept(records_.size(), false);
    if (records_.empty())
        return kept;
    // The pictures from the newest key frame on are the group being decoded or played: without
    // them backward play would decode the same group again at every step.
    std::size_t from = records_.size() - 1;
    for (std::size_t i = records_.size(); i-- > 0;) {
        if (IsVideoKeyFrame(records_[i]->Data.VideoFrameType())) {
            from = i;
            break;
        }
    }
    // Pictures already shown are never kept for it.
    for (std::size_t i = from; i < records_.size(); ++i)
        kept[i] = position_ < 0 || records_[i]->Data.FrameNum <= position_;
    if (position_ < 0)
        return kept;
    // The run still to be shown, from the position down.
    std::vector<std::pair<std::int64_t, std::size_t>> frames;
    frames.reserve(records_.size());
    for (std::size_t i = 0; i < records_.size(); ++i)
        frames.emplace_back(records_[i]->Data.FrameNum, i);
    std::sort(frames.begin(), frames.end());
    auto at = std::lower_bound(frames.begin(), frames.end(), std::make_pair(position_, std::size_t(0)));
    if (at == frames.end() || at->first != position_)
        return kept;
    for (std::int64_t expected = position_;; --expected) {
        kept[at->second] = true;
        if (at == frames.begin() || std::prev(at)->first != expected - 1)
            break;
        --at;
    }
    return kept;
}

std::ptrdiff_t TPlaybackDecodedBuffer::Victim(bool Unprotected) const {
    const std::vector<bool> kept = Protection();
    const auto shownFarthest = [&](bool alsoKept) {
        std::ptrdiff_t best = -1;
        if (position_ < 0)
            return best;
        for (std::size_t i = 0; i < records_.size(); ++i) {
            const std::int64_t frame = records_[i]->Data.FrameNum;
            if (frame > position_ && (alsoKept || !kept[i]) &&
                (best < 0 || frame > records_[std::size_t(best)]->Data.FrameNum))
                best = std::ptrdiff_t(i);
        }
        return best;
    };
    if (const std::ptrdiff_t shown = shownFarthest(false); shown >= 0)
        return shown;
    const auto oldest = std::find(kept.begin(), kept.end(), false);
    if (oldest != kept.end())
        return oldest - kept.begin();
    if (Unprotected || records_.empty())
        return -1;
    // Only the count may drop protected pictures.
    const std::ptrdiff_t shown = shownFarthest(true);
    return shown >= 0 ? shown : 0;
}

void TPlaybackDecodedBuffer::DeleteAt(std::ptrdiff_t At) {
    TFastDIB bitmap = Uncount(*records_[std::size_t(At)]);
    records_.erase(records_.begin() + At);
    KeepSpare(std::move(bitmap));
}

TFastDIB TPlaybackDecodedBuffer::GiveUp(const TFastDIB& Picture) {
    const std::ptrdiff_t victim = Victim(true);
    if (victim < 0 || !TPicturePool::SameShape(records_[std::size_t(victim)]->Bitmap, Picture))
        return TFastDIB();
    TFastDIB bitmap = Uncount(*records_[std::size_t(victim)]);
    records_.erase(records_.begin() + victim);
    UpdateProtected();
    return bitmap;
}

TFastDIB TPlaybackDecodedBuffer::TakeFromOthers(const TFastDIB& Picture) {
    std::lock_guard guard(buffersLock);
    for (TPlaybackDecodedBuffer* other : buffers) {
        // A busy buffer is passed over: waiting for it while holding this one's lock could wait
        // for a buffer that waits for this one.
        if (other == this || !other->lock_.try_lock())
            continue;
        TFastDIB bitmap = other->GiveUp(Picture);
        other->lock_.unlock();
        if (!bitmap.IsEmpty())
            return bitmap;
    }
    return TFastDIB();
}

void TPlaybackDecodedBuffer::UpdateProtected() {
    const std::vector<bool> kept = Protection();
    std::int64_t bytes = 0;
    for (std::size_t i = 0; i < records_.size(); ++i)
        bytes += kept[i] ? RecordBytes(*records_[i]) : 0;
    protectedBytes += bytes - protectedBytes_;
    protectedBytes_ = bytes;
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

void TPlaybackDecodedBuffer::KeepSpare(TFastDIB&& bitmap) {
    if (bitmap.IsEmpty())
        return;
    spares_.push_back(std::move(bitmap));
    if (spares_.size() > std::size_t(SpareCapacity)) {
        pool.Put(std::move(spares_.front()));
        spares_.pop_front();
    }
}

TFastDIB TPlaybackDecodedBuffer::TakeShown(const TFastDIB& Picture, std::int64_t Frame) {
    if (position_ < 0)
        return TFastDIB();
    const std::int64_t above = std::max(position_, Frame);
    std::ptrdiff_t farthest = -1;
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const TPlaybackDecodingRecord& record = *records_[i];
        if (record.Data.FrameNum > above && TPicturePool::SameShape(record.Bitmap, Picture) &&
            (farthest < 0 || record.Data.FrameNum > records_[std::size_t(farthest)]->Data.FrameNum))
            farthest = std::ptrdiff_t(i);
    }
    if (farthest < 0)
        return TFastDIB();
    TFastDIB bitmap = Uncount(*records_[std::size_t(farthest)]);
    records_.erase(records_.begin() + farthest);
    UpdateProtected();
    return bitmap;
}

TFastDIB TPlaybackDecodedBuffer::TakeOwn(const TFastDIB& picture, std::int64_t Frame) {
    const auto spare = std::find_if(spares_.begin(), spares_.end(), [&](const TFastDIB& candidate) {
        return TPicturePool::SameShape(candidate, picture);
    });
    if (spare == spares_.end())
        return TakeShown(picture, Frame);
    TFastDIB taken = std::move(*spare);
    spares_.erase(spare);
    return taken;
}

TFastDIB TPlaybackDecodedBuffer::TakeOthers(const TFastDIB& picture) {
    TFastDIB taken = pool.Take(picture);
    if (taken.IsEmpty() && heldBytes.load() + std::int64_t(picture.SizeImage()) > budgetBytes.load())
        taken = TakeFromOthers(picture);
    return taken;
}

TFastDIB TPlaybackDecodedBuffer::TakeSpare(const TFastDIB& picture, std::int64_t Frame) {
    TFastDIB taken = TakeOwn(picture, Frame);
    return taken.IsEmpty() ? TakeOthers(picture) : std::move(taken);
}

void TPlaybackDecodedBuffer::Reserve(const TFastDIB& Picture, std::int64_t Frame) {
    if (Picture.IsEmpty())
        return;
    {
        std::lock_guard guard(lock_);
        TFastDIB bitmap = TakeOwn(Picture, Frame);
        if (!bitmap.IsEmpty()) {
            spares_.push_front(std::move(bitmap));
            return;
        }
    }
    // The cache grows: this picture takes a pooled bitmap or new memory, and the next one's bitmap
    // is written ahead on the playback pool meanwhile, without the lock (see the contract).
    TFastDIB bitmap;
    {
        std::lock_guard guard(lock_);
        bitmap = TakeOthers(Picture);
    }
    Preparer().Prepare(Picture, 1);
    if (bitmap.IsEmpty())
        bitmap = TFastDIB(Picture.Width(), Picture.Height(), Picture.Bpp());
    std::lock_guard guard(lock_);
    KeepSpare(std::move(bitmap));
}
