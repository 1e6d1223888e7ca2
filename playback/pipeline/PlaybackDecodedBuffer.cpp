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

void ReadDecodedPicturesBudget() {
    const std::int32_t megabytes =
        ReadRegistryIntegerAt(HKEY_CURRENT_USER, QStringLiteral("Software\\Kestrova\\Playback"),
                              QStringLiteral("DecodedPicturesBudget"), DefaultBudgetMiB);
    SetDecodedPicturesBudget(std::int64_t(std::max(megabytes, 1)) * MiB);
}

TPlaybackDecodedBuffer::~TPlaybackDecodedBuffer() {
    Release();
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

void TPlaybackDecodedBuffer::Clear() {
    std::lock_guard guard(lock_);
    for (const auto& record : records_)
        KeepSpare(std::move(record->Bitmap));
    records_.clear();
    heldBytes -= bytes_;
    bytes_ = 0;
}

void TPlaybackDecodedBuffer::Release() {
    std::lock_guard guard(lock_);
    Clear();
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
}

std::int64_t TPlaybackDecodedBuffer::RecordBytes(const TPlaybackDecodingRecord& record) {
    return std::int64_t(record.Bitmap.SizeImage()) + record.FrameData.size();
}

void TPlaybackDecodedBuffer::DeleteOldest() {
    const std::int64_t size = RecordBytes(*records_.front());
    KeepSpare(std::move(records_.front()->Bitmap));
    records_.pop_front();
    bytes_ -= size;
    heldBytes -= size;
}

void TPlaybackDecodedBuffer::KeepSpare(TFastDIB&& bitmap) {
    if (bitmap.IsEmpty())
        return;
    spares_.push_back(std::move(bitmap));
    if (spares_.size() > std::size_t(SpareCapacity))
        spares_.pop_front();
}

TFastDIB TPlaybackDecodedBuffer::TakeSpare(const TFastDIB& picture) {
    // An exact match only: a larger bitmap would also take the picture, but would keep its
    // larger memory for as long as the picture stays.
    const auto spare = std::find_if(spares_.begin(), spares_.end(), [&](const TFastDIB& candidate) {
        return candidate.Width() == picture.Width() && candidate.Height() == picture.Height() &&
               candidate.Bpp() == picture.Bpp();
    });
    if (spare == spares_.end())
        return TFastDIB();
    TFastDIB taken = std::move(*spare);
    spares_.erase(spare);
    return taken;
}
