#include "playback/drivers/PlaybackSessionSnapshot.h"

#include "foundation/config/Config.h"
#include "foundation/graphics/FastDIB.h"
#include "media/codecs/VideoDecoder.h"
#include "media/imaging/JPEGPictures.h"
#include "playback/vault/MediaVault.h"

#include <algorithm>
#include <cmath>

int ClampSnapshotThreads(std::int32_t SystemThreads) {
    return std::clamp(SystemThreads, 1, 16);
}

TPlaybackSessionSnapshotThread::TPlaybackSessionSnapshotThread(TWorkerThreadsScheduler* Scheduler,
                                                               TMediaVault* AMediaVault, std::int32_t AID,
                                                               TDateTime ATimestamp, std::int32_t AWidth,
                                                               std::int32_t AHeight)
    : TWorkerThread(Scheduler), parentReader_(nullptr), Reader(nullptr), ID(AID), Timestamp(ATimestamp),
      Width(AWidth), Height(AHeight) {
    if (!AMediaVault)
        throw Exception(QStringLiteral("Media vault not provided"));
    parentReader_ = &AMediaVault->Reader();
    Reader = parentReader_->NewSubReader(DefaultIndexCacheSize, DefaultDataCacheSize);
    SetFreeOnFinish();
}

TPlaybackSessionSnapshotThread::~TPlaybackSessionSnapshotThread() {
    // The sub-reader goes first: once OnDone has told the service, the vault may be freed.
    parentReader_->ReleaseSubReader(Reader);
    if (OnDone)
        OnDone(this);
}

void TPlaybackSessionSnapshotThread::Execute() {
    if (!Stopped)
        TakeSnapshot();
}

void TPlaybackSessionSnapshotThread::Answer(TPlaybackSessionSnapshotErrorCode ErrorCode, TDateTime Time,
                                            const QByteArray& Data) {
    if (OnResult)
        OnResult(ErrorCode, ID, Time, Data);
}

void TPlaybackSessionSnapshotThread::TakeSnapshot() {
    auto read = [this](std::int64_t Index, TMediaVaultRecord& Record,
                       TMediaVaultReaderRetrieveMethod Method) {
        return Reader->RetrieveRecord(Index, TCountFPS::cfNo, TReadNeighbors::rnNo, TCheckWatermark::cwNo,
                                      Record, Method);
    };
    const std::int64_t Index = Reader->LocateRecord(Timestamp, rlmNext);
    if (Index < 0)
        return Answer(srSnapshotNotFound, Timestamp);
    TMediaVaultRecord Located;
    if (read(Index, Located, rmRecordOnly) != rrOK)
        return Answer(srError, Timestamp);
    if (std::llabs(SecondsBetween(Located.Timestamp, Timestamp)) > 2)
        return Answer(srSnapshotNotFound, Timestamp);

    // Back to the key frame the picture depends on. Past record 0 the read fails: a frame with no
    // key frame before it cannot be shown.
    std::int64_t K = Index;
    TMediaVaultRecord Record;
    for (;;) {
        if (read(K, Record, rmRecordOnly) != rrOK)
            return Answer(srError, Timestamp);
        if (Stopped || IsVideoKeyFrame(Record.VideoFrameType()))
            break;
        --K;
    }
    if (Stopped)
        return;

    // Pictures come out in display order, so the one a frame gives may be an earlier frame's and
    // frame Index's may come only when the decoder is drained, followed by pictures of frames
    // decoded before it but shown after it. Each frame goes in tagged with its index, and the
    // snapshot is the picture tagged Index.
    TDynamicVideoDecoder Decoder;
    TFastDIB Bitmap;
    bool Shown = false;
    for (std::int64_t J = K; J <= Index; ++J) {
        if (read(J, Record, rmRecordAndData) != rrOK)
            return Answer(srError, Timestamp);
        TVideoFrame Frame;
        Frame.Data = reinterpret_cast<const std::uint8_t*>(Record.DataStream.constData());
        Frame.Len = std::int32_t(Record.DataStream.size());
        Frame.Timestamp = Record.Timestamp;
        Frame.FrameType = Record.VideoFrameType();
        const TDecodeResult Result = Decoder.DecodeVideoFrame(Frame, &Bitmap, J);
        if (Result == drFailed)
            return Answer(srError, Record.Timestamp);
        Shown = Result == drOK && Decoder.PictureTag() == Index;
        if (Stopped)
            return;
    }
    while (!Shown && Decoder.DrainVideoFrame(&Bitmap) == drOK)
        Shown = Decoder.PictureTag() == Index;
    // Another frame's picture is no snapshot of this one.
    if (!Shown || Bitmap.Width() <= 0 || Bitmap.AbsHeight() <= 0)
        return Answer(srError, Located.Timestamp);

    std::int32_t TargetHeight = Height;
    if (Height < 0 && Width > 0)
        TargetHeight = std::int32_t(std::nearbyint(double(Width) * Bitmap.AbsHeight() / Bitmap.Width()));
    filtersEngine_.ApplyFilters(&Bitmap);
    QByteArray Jpeg;
    if (!EncodeDIBToJPEG(Bitmap, Jpeg, Width, TargetHeight, false, SnapshotJpegQuality))
        return Answer(srError, Located.Timestamp);
    Answer(srNone, Located.Timestamp, Jpeg);
}

TPlaybackSessionSnapshot::TPlaybackSessionSnapshot()
    : scheduler_(std::make_unique<TWorkerThreadsScheduler>(
          ClampSnapshotThreads(ReadRegistryInteger(QString::fromLatin1(PlaybackSnapshotRegistryKey),
                                                   QStringLiteral("SystemThreads"), 2)),
          tpLower, QStringLiteral("Playback Session Snapshot Thread"))) {}

TPlaybackSessionSnapshot::~TPlaybackSessionSnapshot() {
    ClearPendingSnapshots();
    scheduler_.reset();
}

void TPlaybackSessionSnapshot::GetSnapshot(TMediaVault* MediaVault, std::int32_t ID, TDateTime Timestamp,
                                           std::int32_t Width, std::int32_t Height) {
    if (!(Timestamp >= 0)) {
        ClearPendingSnapshots();
        return;
    }
    auto* Job =
        new TPlaybackSessionSnapshotThread(scheduler_.get(), MediaVault, ID, Timestamp, Width, Height);
    Job->OnResult = [this](TPlaybackSessionSnapshotErrorCode ErrorCode, std::int32_t JobID, TDateTime Time,
                           const QByteArray& Data) {
        if (OnSnapshot)
            OnSnapshot(ErrorCode, JobID, Time, Data);
    };
    Job->OnDone = [this](TPlaybackSessionSnapshotThread* Done) { JobDone(Done); };
    Job->FiltersEngine().LoadFrom(FiltersEngine);
    {
        std::lock_guard guard(jobsLock_);
        Jobs.push_back(Job);
    }
    Job->Work(0);
}

void TPlaybackSessionSnapshot::ClearPendingSnapshots() {
    std::unique_lock guard(jobsLock_);
    for (TPlaybackSessionSnapshotThread* Job : Jobs)
        Job->StopProcess();
    // Queued jobs still pass through the pool (they end at once); each removes itself when freed.
    jobsEnded_.wait(guard, [this] { return Jobs.empty(); });
}

int TPlaybackSessionSnapshot::PendingJobCount() {
    std::lock_guard guard(jobsLock_);
    return int(Jobs.size());
}

void TPlaybackSessionSnapshot::JobDone(TPlaybackSessionSnapshotThread* Job) {
    std::lock_guard guard(jobsLock_);
    std::erase(Jobs, Job);
    jobsEnded_.notify_all();
}
