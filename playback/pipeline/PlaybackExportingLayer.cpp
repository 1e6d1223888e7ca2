#include "playback/pipeline/PlaybackExportingLayer.h"

#include "foundation/fs/SafePath.h"
#include "foundation/threads/DeferredExecute.h"
#include "foundation/util/LibraryProcs.h"
#include "media/frames/MediaFrame.h"
#include "playback/export/PlaybackExportingEngineNative.h"
#include "playback/pipeline/PlaybackExportManager.h"
#include "playback/pipeline/PlaybackExportReading.h"
#include "playback/vault/MediaVault.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

namespace {

std::unique_ptr<TWorkerThreadsScheduler> exportScheduler;

// The engine's view of a queued frame; it points into the frame's bytes, which must outlive it.
TMediaFrame MediaFrameOf(const TPlaybackExportData& Item) {
    TMediaFrame frame;
    frame.Data = reinterpret_cast<const std::uint8_t*>(Item.Data.constData());
    frame.Len = std::int32_t(Item.Data.size());
    frame.Timestamp = Item.Metadata.Timestamp;
    frame.MediaKind = Item.MediaKind;
    frame.RawFrameType = Item.Metadata.FrameType;
    return frame;
}

const bool kPlaybackExportingLayerRegistered = [] {
    RegisterLibraryInitProc(&CreateExportScheduler);
    RegisterLibraryFinalizeProc(&FreeExportScheduler);
    return true;
}();

// The failure code of the engine a format would have had, reported when it has none.
std::uint8_t MissingEngineCode(TPlaybackExportFormat Format) {
    switch (Format) {
    case efMP4:
        return ExportEventMP4Failure;
    case efAvi:
        return ExportEventAVIFailure;
    case efJPEG:
        return ExportEventJPEGWriteFailure;
    default:
        return ExportEventNativeWriteFailure;
    }
}

// Whether a frame is written: one that carries an error, or failed its watermark check, is not
// (written again, a tampered frame would carry a valid watermark of the export's own).
bool ToBeWritten(const TPlaybackExportData& Item) {
    return Item.ErrorCode == peNone && Item.Metadata.Watermark;
}

// Whether a part may start with the frame: a video key frame, or any sound or metadata frame.
bool StartsPart(TMediaKind Kind, const TPlaybackMetadata& Metadata) {
    return Kind != mkVideo || IsVideoKeyFrame(std::uint16_t(Metadata.FrameType & 0xFFFF));
}

} // namespace

void CreateExportScheduler() {
    if (exportScheduler)
        return;
    const int processors = int(std::max(1u, std::thread::hardware_concurrency()));
    // Below the decoding pool, whose threads run at normal priority, so that playback keeps
    // precedence; but not idle: an idle thread gets nothing while any other work is ready, and on a
    // busy machine an export would wait for playback, and for every other program, to pause.
    exportScheduler =
        std::make_unique<TWorkerThreadsScheduler>(processors, tpLower, QStringLiteral("Export Scheduler"));
}

void FreeExportScheduler() {
    exportScheduler.reset();
}

TWorkerThreadsScheduler* ExportScheduler() {
    return exportScheduler.get();
}

TPlaybackExportingLayer::TPlaybackExportingLayer()
    : exportChannel_(NewChannel()),
      resultsHandle_(std::make_unique<TSharedHandle>(
          TMessageArray{&resultsMsg_}, TMessageEvent::Of<&TPlaybackExportingLayer::ResultsMessage>(this))) {
    exportChannel_->OnFrame = [this](TPlaybackSequencedChannel*, TPlaybackErrorCode ErrorCode,
                                     const TPlaybackMetadata& Metadata, const QByteArray& Data) {
        ExportChannelFrameReceived(ErrorCode, Data, Metadata);
    };
}

TPlaybackExportingLayer::~TPlaybackExportingLayer() {
    // Waits out running passes, the prepare job's first (it queues the export job); the engine goes
    // after them.
    if (prepareJob_)
        prepareJob_->Terminate();
    prepareJob_.reset();
    if (exportJob_)
        exportJob_->Terminate();
    exportJob_.reset();
    resultsHandle_.reset();
    deferred_.reset();
    readingChannel_ = nullptr;
    reading_.reset();
    retiredReadings_.clear();
    ReleaseChannel(exportChannel_);
    std::lock_guard engine(engineLock_);
    engine_.reset();
}

void TPlaybackExportingLayer::ConfigureEngines() {
    for (TPlaybackExportingEngine* engine : {engine_.get(), nextEngine_.get()})
        if (engine)
            ConfigureEngine(*engine);
}

void TPlaybackExportingLayer::SetExportEncryptionKey(const QString& Key) {
    std::lock_guard engine(engineLock_);
    exportEncryptionKey_ = Key;
    ConfigureEngines();
}

void TPlaybackExportingLayer::SetUserWatermark(const TCameraWatermarkData& Value) {
    std::lock_guard engine(engineLock_);
    userWatermark_ = Value;
    ConfigureEngines();
}

void TPlaybackExportingLayer::SetExportWatermark(const TCameraWatermarkData& Value) {
    std::lock_guard engine(engineLock_);
    exportWatermark_ = Value;
    ConfigureEngines();
}

void TPlaybackExportingLayer::SetImageSettings(const TCameraDataImage& Image) {
    std::lock_guard engine(engineLock_);
    image_ = Image;
    ConfigureEngines();
}

void TPlaybackExportingLayer::SetPrivacyMask(const TCameraDataPrivacyMask& PrivacyMask) {
    std::lock_guard engine(engineLock_);
    privacyMask_ = PrivacyMask;
    ConfigureEngines();
}

void TPlaybackExportingLayer::PrepareExport(const TPlaybackExportConfigData& Config,
                                            const QString& Directory) {
    if (!exportJob_) {
        if (!ExportScheduler())
            throw Exception(QStringLiteral("Export scheduler not created"));
        exportJob_ = std::make_unique<TWorkerThread>(ExportScheduler());
        exportJob_->OnExecute = TNotifyEvent::Of<&TPlaybackExportingLayer::ExportNext>(this);
        blockMaker_ = std::make_unique<TMediaVaultBlockMaker>();
        prepareJob_ = std::make_unique<TWorkerThread>(ExportScheduler());
        prepareJob_->OnExecute = TNotifyEvent::Of<&TPlaybackExportingLayer::PrepareNext>(this);
    }
    {
        std::lock_guard engine(engineLock_);
        ++serial_;
        config_ = Config;
        exportDir_ = Directory.endsWith(QLatin1Char('/')) ? Directory : Directory + QLatin1Char('/');
        firstExportedTime_.store(0);
        lastExportedTime_.store(0);
        maxFrameBytes_.store(0);
        lastWrittenFrame_.store(-1);
        lastWrittenTime_.store(0);
        lastWrittenNext_.store(-1);
        framesInFiles_.store(0);
        framesNotWritten_.store(0);
        countFrom_.store(0);
        countTo_.store(-1);
        unconfirmed_.clear();
        writers_.clear();
        checkpoints_.clear();
    }
    {
        std::lock_guard queue(queueLock_);
        takenUntil_ = std::numeric_limits<std::int64_t>::min();
    }
    held_.clear();
    // A layer exported without a manager writes every frame as it comes; a manager sets the
    // moment before the first frame is read.
    writeBefore_.store(std::numeric_limits<std::int64_t>::max());
    RetireReading();
    waitingForSession_ = false;
    // The export before may have ended right before this one's first frame: read straight on, that
    // frame would start the export without its key frame.
    CancelExportRequests();
    exportChannel_->ForgetLastFrame();
    pendingPart_ = 0;
    NewEngine(1);
}

void TPlaybackExportingLayer::CancelExportRequests() {
    exportChannel_->CancelCurrentRequests();
    if (readingChannel_)
        readingChannel_->CancelCurrentRequests();
    locateRequests_.CancelRequests();
    keyFrameRequests_.CancelRequests();
}

TPlaybackSequencedChannel* TPlaybackExportingLayer::ExportChannel() const {
    return readingChannel_ ? readingChannel_ : exportChannel_;
}

TPlaybackTransportLayer& TPlaybackExportingLayer::Source() {
    if (reading_)
        return *reading_;
    return *this;
}

bool TPlaybackExportingLayer::OpenExportReading(TDateTime InitialTime, TDateTime FinalTime) {
    RetireReading();
    readingFrom_ = InitialTime;
    readingTo_ = FinalTime;
    // A camera whose session is still opening (the window has just opened, the disk is slow) is
    // not a camera without recordings: its export begins once the session has opened.
    waitingForSession_ = Driver() != nullptr && !IsSessionOpened();
    return waitingForSession_ || StartExportReading();
}

bool TPlaybackExportingLayer::StartExportReading() {
    // Only a camera on disk can be read twice at once; a server's camera exports what it plays.
    // The reading is opened like the session the layer plays (its camera and media kind).
    if (GetDriverType() != pdLocal || !Driver() || !IsSessionOpened())
        return false;
    reading_ = MakeExportReading();
    TPlaybackExportReading* reading = reading_.get();
    reading->CameraID = CameraID;
    reading->Camera = Camera;
    reading->Description = Description;
    readingChannel_ = reading->NewChannel();
    readingChannel_->OnFrame = [this](TPlaybackSequencedChannel*, TPlaybackErrorCode ErrorCode,
                                      const TPlaybackMetadata& Metadata, const QByteArray& Data) {
        ExportChannelFrameReceived(ErrorCode, Data, Metadata);
    };
    // A retired reading waits to be freed; what it still says is no longer this export's.
    reading->OnIndexAnswer = [this, reading](TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                             const TPlaybackMetadata& Metadata) {
        return reading_.get() == reading && TakeLocateAnswer(ErrorCode, RequestID, Metadata);
    };
    reading->OnKeyFrameAnswer = [this, reading](TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                                std::int64_t KeyFrameIndex) {
        return reading_.get() == reading && TakeKeyFrameAnswer(ErrorCode, RequestID, KeyFrameIndex);
    };
    reading->OnOpened = [this, reading](bool Opened, std::int32_t RecordCount) {
        if (reading_.get() == reading && ExportManager)
            ExportManager->ExportReadingOpened(this, Opened, RecordCount);
    };
    reading->OnLost = [this, reading] {
        if (reading_.get() == reading && ExportManager)
            ExportManager->ExportSourceLost(this);
    };
    TPlaybackSessionData data = GetPlaybackSessionInfo().Data;
    data.TimePeriod = TPlaybackExportReading::PeriodFor(readingFrom_, readingTo_);
    // The password the playing session was opened with, typed in or given, reads the export too.
    reading->Open(GetDriverType(), GetConnectionData(), GetServer(), Driver()->EncryptionKey(), data);
    return true;
}

void TPlaybackExportingLayer::SessionAwaited(bool Opened) {
    if (!std::exchange(waitingForSession_, false) || !ExportManager)
        return;
    // The camera's folder is known now; a camera on disk opens its own reading, any other is read
    // through its session.
    if (Opened)
        NewEngine(1);
    if (Opened && StartExportReading())
        return;
    ExportManager->ExportReadingOpened(this, Opened, Opened ? GetPlaybackSessionInfo().RecordCount : 0);
}

void TPlaybackExportingLayer::DoPlaybackSessionOpened() {
    TPlaybackSequencedTransportLayer::DoPlaybackSessionOpened();
    SessionAwaited(true);
}

void TPlaybackExportingLayer::DoPlaybackSessionClosed() {
    TPlaybackSequencedTransportLayer::DoPlaybackSessionClosed();
    PlayingSessionLost();
}

void TPlaybackExportingLayer::DoDisconnect() {
    TPlaybackSequencedTransportLayer::DoDisconnect();
    PlayingSessionLost();
}

void TPlaybackExportingLayer::PlayingSessionLost() {
    if (waitingForSession_) {
        SessionAwaited(false);
        return;
    }
    // A camera on disk is read through its own reading, whatever its pane does.
    if (!reading_ && ExportManager && ExportManager->IsExporting())
        ExportManager->ExportSourceLost(this);
}

void TPlaybackExportingLayer::DoPlaybackMsg(TPlaybackMsgType MsgType, const QString& Msg) {
    TPlaybackSequencedTransportLayer::DoPlaybackMsg(MsgType, Msg);
    // A driver says why a session cannot open instead of opening it.
    if (MsgType == pmError)
        SessionAwaited(false);
}

void TPlaybackExportingLayer::DoConnectionError(std::int32_t ErrorCode, const QString& ErrorText) {
    TPlaybackSequencedTransportLayer::DoConnectionError(ErrorCode, ErrorText);
    SessionAwaited(false);
}

void TPlaybackExportingLayer::DoLoginError(std::uint8_t Code) {
    TPlaybackSequencedTransportLayer::DoLoginError(Code);
    SessionAwaited(false);
}

std::unique_ptr<TPlaybackExportReading> TPlaybackExportingLayer::MakeExportReading() {
    return NewSharedWndObject<TPlaybackExportReading>();
}

void TPlaybackExportingLayer::RetireReading() {
    if (!reading_)
        return;
    readingChannel_->CancelCurrentRequests();
    readingChannel_ = nullptr;
    retiredReadings_.push_back(std::move(reading_));
    if (!deferred_)
        deferred_ = std::make_unique<TDeferredExecute>();
    deferred_->Execute([this] { retiredReadings_.clear(); });
}

void TPlaybackExportingLayer::StopReading() {
    CancelExportRequests();
    waitingForSession_ = false;
}

void TPlaybackExportingLayer::StopWriting() {
    StopReading();
    std::lock_guard queue(queueLock_);
    exportQueue_.clear();
    held_.clear();
}

std::int64_t TPlaybackExportingLayer::HoldWriting() {
    StopReading();
    std::lock_guard queue(queueLock_);
    // The job takes frames from the queue only: what it has not taken stays where EndExport, and
    // nothing else, writes it.
    std::move(exportQueue_.begin(), exportQueue_.end(), std::back_inserter(held_));
    exportQueue_.clear();
    return takenUntil_;
}

void TPlaybackExportingLayer::KeepHeldThrough(std::int64_t Moment) {
    const auto dropped = std::find_if(held_.begin(), held_.end(), [Moment](const TQueuedFrame& Frame) {
        return Frame.SwitchToPart > 0 || !ToBeWritten(Frame.Item) ||
               DateTimeToMilliseconds(Frame.Item.Metadata.Timestamp) > Moment;
    });
    held_.erase(dropped, held_.end());
}

void TPlaybackExportingLayer::WriteFramesBefore(std::int64_t Moment) {
    if (writeBefore_.exchange(Moment) == Moment)
        return;
    // Set before the queue is looked at: a job that finds the queue's first frame waiting for the
    // moment has either seen the new one or left the queue for this call to hand on.
    std::lock_guard queue(queueLock_);
    if (exportJob_ && !jobQueued_ && !exportQueue_.empty()) {
        jobQueued_ = true;
        exportJob_->Work();
    }
}

bool TPlaybackExportingLayer::MayTakeNext() const {
    // A switch to the next part goes with the frame after it.
    const TQueuedFrame& next = exportQueue_.front().SwitchToPart > 0 && exportQueue_.size() > 1
                                   ? exportQueue_[1]
                                   : exportQueue_.front();
    return !ToBeWritten(next.Item) ||
           DateTimeToMilliseconds(next.Item.Metadata.Timestamp) < writeBefore_.load();
}

std::uint8_t TPlaybackExportingLayer::EndExport() {
    StopReading();
    std::lock_guard engine(engineLock_);
    pendingPart_ = 0;
    RetireReading();
    // The frames a graceful stop kept are written here, in their order, after the one the export
    // job may have been writing. A frame the prepare job has not made its block for is stored by
    // the engine as it comes. Nothing queued after the stop is the export's.
    for (const TQueuedFrame& frame : held_) {
        if (frame.SwitchToPart == 0)
            WriteFrame(frame);
    }
    held_.clear();
    {
        std::lock_guard queue(queueLock_);
        exportQueue_.clear();
    }
    // A failure the export job met counts even when the stop came before its report did: still
    // on its way, or after the result a handler stopped the export from.
    const auto failed = [this](const TExportResult& Result) {
        return Result.Kind == rkEngineEvent && Result.Serial == serial_.load();
    };
    std::uint8_t failure = 0;
    if (const auto met = std::find_if(handing_.begin(), handing_.end(), failed); met != handing_.end())
        failure = met->Code;
    {
        std::lock_guard queue(queueLock_);
        const auto met = std::find_if(results_.begin(), results_.end(), failed);
        if (failure == 0 && met != results_.end())
            failure = met->Code;
    }
    // Results of this export still on their way are dropped by their serial.
    ++serial_;
    const std::uint8_t code = FinishEngine();
    engine_.reset();
    nextEngine_.reset();
    return failure != 0 ? failure : code;
}

void TPlaybackExportingLayer::RequestLocate(TDateTime Time) {
    CancelExportRequests();
    TPlaybackTransportLayer& source = Source();
    const std::int32_t id = source.GetNewRequestID();
    locateRequests_.AddRequest(id);
    source.GetFrameIndexMetadata(id, Time, rlmNext, false);
}

void TPlaybackExportingLayer::RequestNextKeyFrame(std::int64_t Index) {
    CancelExportRequests();
    TPlaybackTransportLayer& source = Source();
    const std::int32_t id = source.GetNewRequestID();
    keyFrameRequests_.AddRequest(id);
    source.GetNextKeyFrameIndex(id, Index, rlmNext);
}

void TPlaybackExportingLayer::ExportBookmarks(std::int32_t MediaNum, TDateTime FirstTime,
                                              TDateTime LastTime) {
    if (config_.MediaFormat != efNative)
        return;
    const QString dir = GetMediaDir(MediaNum);
    if (!dir.isEmpty())
        TPlaybackBookmarkLayer::ExportBookmarks(dir, FirstTime, LastTime);
}

QString TPlaybackExportingLayer::GetMediaDir(std::int32_t MediaNum) const {
    const QString camera = GetPlaybackSessionInfo().Data.Camera;
    const QString server = GetServer();
    const QString name = server.isEmpty() ? camera : server + QLatin1Char('_') + camera;
    const QString part = exportDir_ + QStringLiteral("Media ") + QString::number(MediaNum);
    const QString dir = PathInsideRoot(part, name);
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/');
}

void TPlaybackExportingLayer::NewEngine(std::int32_t MediaNum) {
    // The folder is named on the main thread: the session and the server belong to it.
    std::unique_ptr<TPlaybackExportingEngine> made = MakeEngine(MediaNum);
    pendingPart_ = 0;
    std::lock_guard engine(engineLock_);
    if (MediaNum == 1)
        exportedBytes_.store(0);
    nextEngine_.reset();
    if (const std::uint8_t code = ReplaceEngine(MediaNum, std::move(made)))
        AddResult({rkEngineEvent, code, {}, serial_.load()}, rpNow);
}

bool TPlaybackExportingLayer::OwnsEngine() const {
    return !MasterLayer || config_.MediaFormat == efNative;
}

std::unique_ptr<TPlaybackExportingEngine> TPlaybackExportingLayer::MakeEngine(std::int32_t MediaNum) {
    // Until its session has opened the camera's folder is not known: the engine is made once it
    // has (contract 8).
    if (!OwnsEngine() || GetPlaybackSessionInfo().Data.Camera.isEmpty())
        return nullptr;
    std::unique_ptr<TPlaybackExportingEngine> made =
        TPlaybackExportingEngineFactory::CreateEngine(config_, GetMediaDir(MediaNum), MediaNum);
    if (!made) {
        AddResult({rkEngineEvent, MissingEngineCode(config_.MediaFormat), {}, serial_.load()}, rpNow);
        return nullptr;
    }
    made->OnEvent = [this](TPlaybackExportingEngine*, std::uint8_t Code) {
        // Raised inside a write, under the engine lock.
        engineFailed_ = true;
        AddResult({rkEngineEvent, std::uint8_t(Code & 0x7F), {}, serial_.load()}, rpNow);
    };
    made->CaptionText = Description;
    std::lock_guard engine(engineLock_);
    ConfigureEngine(*made);
    return made;
}

std::uint8_t TPlaybackExportingLayer::FinishEngine() {
    const std::uint8_t code = engine_ ? engine_->Finish() : 0;
    // Completing its files may show that they hold less of a kind than the engine said (a file
    // whose index found no room is unreadable): each layer goes back to what it had accounted for
    // when the files held no more than that.
    for (TPlaybackExportingLayer* owner : writers_) {
        const std::optional<TDateTime> through =
            engine_ ? engine_->FramesInFiles(owner->writtenKind_) : std::nullopt;
        if (!through || owner->checkpoints_.back().first <= DateTimeToMilliseconds(*through))
            continue;
        const std::int64_t last = DateTimeToMilliseconds(*through);
        const auto held = std::find_if(owner->checkpoints_.rbegin(), owner->checkpoints_.rend(),
                                       [last](const auto& Checkpoint) { return Checkpoint.first <= last; });
        if (held != owner->checkpoints_.rend())
            owner->SetWritten(held->second);
    }
    // What the files do not hold once they are complete never reaches them.
    ConfirmFrames();
    for (TPlaybackExportingLayer* owner : writers_) {
        owner->unconfirmed_.clear();
        owner->checkpoints_.clear();
    }
    writers_.clear();
    return code;
}

TPlaybackExportingLayer::TWritten TPlaybackExportingLayer::Written() const {
    return {lastWrittenFrame_.load(), lastWrittenTime_.load(), lastWrittenNext_.load(),
            framesInFiles_.load()};
}

void TPlaybackExportingLayer::SetWritten(const TWritten& Value) {
    lastWrittenFrame_.store(Value.Frame);
    lastWrittenTime_.store(Value.Time);
    lastWrittenNext_.store(Value.Next);
    framesInFiles_.store(Value.Counted);
}

void TPlaybackExportingLayer::ConfirmFrames() {
    if (!engine_)
        return;
    for (TPlaybackExportingLayer* owner : writers_) {
        // Each layer's frames are of one kind, which the files hold as far as they hold that kind.
        const std::optional<TDateTime> through = engine_->FramesInFiles(owner->writtenKind_);
        const std::int64_t last = through ? DateTimeToMilliseconds(*through) : 0;
        bool moved = false;
        while (!owner->unconfirmed_.empty()) {
            const TTakenFrame& frame = owner->unconfirmed_.front();
            // A frame the engine took waits until its files hold it; one it did not take is
            // accounted for in its turn.
            if (frame.Result == frTaken && through && DateTimeToMilliseconds(frame.Timestamp) > last)
                break;
            owner->Account(frame);
            owner->unconfirmed_.pop_front();
            moved = true;
        }
        // An engine that keeps frames back may yet go back on what it said (FinishEngine): what
        // the layer had accounted for is kept for every time its files reached, not per frame.
        if (!through || !moved)
            continue;
        if (owner->checkpoints_.back().first == last)
            owner->checkpoints_.back().second = owner->Written();
        else
            owner->checkpoints_.emplace_back(last, owner->Written());
    }
}

void TPlaybackExportingLayer::Account(const TTakenFrame& Frame) {
    // Each frame of the period counts once, also should a part repeat it.
    const bool counted = Frame.FrameNum > lastWrittenFrame_.load() && Frame.FrameNum >= countFrom_.load() &&
                         Frame.FrameNum <= countTo_.load();
    if (counted && Frame.Result == frTaken)
        framesInFiles_.fetch_add(1);
    // A picture or a block of sound of the period that could not be written is lost; analytics
    // metadata is written only where its failure stops the export.
    if (counted && Frame.Result == frNotWritten && Frame.Kind != mkMetadata)
        framesNotWritten_.fetch_add(1);
    lastWrittenFrame_.store(std::max(lastWrittenFrame_.load(), Frame.FrameNum));
    lastWrittenTime_.store(Frame.Timestamp);
    lastWrittenNext_.store(Frame.NextTimestamp);
}

std::uint8_t TPlaybackExportingLayer::ReplaceEngine(std::int32_t MediaNum,
                                                    std::unique_ptr<TPlaybackExportingEngine> Engine) {
    mediaNum_.store(MediaNum);
    const std::uint8_t finished = FinishEngine();
    engine_ = std::move(Engine);
    engineFailed_ = false;
    engineBytes_.store(0);
    return finished;
}

void TPlaybackExportingLayer::SplitAtKeyFrame(std::int32_t MediaNum) {
    // Every layer makes its engine of the new part now, together with the camera's other layers:
    // a native engine empties its folder of old vault files when it is made, which must not
    // happen once another layer of the camera writes there.
    std::unique_ptr<TPlaybackExportingEngine> made = MakeEngine(MediaNum);
    std::lock_guard engine(engineLock_);
    nextEngine_ = std::move(made);
    pendingPart_ = MediaNum;
}

std::uint8_t TPlaybackExportingLayer::MoveToPendingPart() {
    std::lock_guard engine(engineLock_);
    if (pendingPart_ == 0)
        return 0;
    const std::int32_t part = pendingPart_;
    pendingPart_ = 0;
    firstExportedTime_.store(0);
    return ReplaceEngine(part, std::move(nextEngine_));
}

void TPlaybackExportingLayer::SwitchPart(const TQueuedFrame& Item) {
    const std::int32_t left = mediaNum_.load();
    const TDateTime first = firstExportedTime_.load();
    const TDateTime last = lastExportedTime_.load();
    if (const std::uint8_t code = ReplaceEngine(Item.SwitchToPart, std::move(nextEngine_)))
        AddResult({rkEngineEvent, code, {}, serial_.load()}, rpNow);
    firstExportedTime_.store(0);
    AddResult({rkPartSwitched, 0, {}, serial_.load(), left, first, last}, rpWithPass);
}

void TPlaybackExportingLayer::ConfigureEngine(TPlaybackExportingEngine& Engine) {
    Engine.DrawCaption = DrawCaption;
    Engine.FiltersEngine().SetSettings(image_, privacyMask_);
    Engine.UserWatermark = userWatermark_;
    Engine.ExportWatermark = exportWatermark_;
    Engine.SetEncryption(!exportEncryptionKey_.isEmpty(), exportEncryptionKey_);
}

void TPlaybackExportingLayer::ContinueAfter(std::int64_t Index) {
    TPlaybackSequencedChannel* channel = ExportChannel();
    channel->LastIndex = Index;
    channel->LastDirection = pdForward;
}

void TPlaybackExportingLayer::CountFramesOf(std::int64_t First, std::int64_t Last) {
    countFrom_.store(First);
    countTo_.store(Last);
}

std::int64_t TPlaybackExportingLayer::GetEngineExportedBytes() const {
    return engineBytes_.load();
}

int TPlaybackExportingLayer::QueuedFrameCount() {
    std::lock_guard queue(queueLock_);
    return int(exportQueue_.size());
}

void TPlaybackExportingLayer::ExportChannelFrameReceived(TPlaybackErrorCode ErrorCode, const QByteArray& Data,
                                                         const TPlaybackMetadata& Metadata) {
    // Audio and metadata go into the video layer's file; a native export keeps a vault per kind.
    const bool queued = MasterLayer && config_.MediaFormat != efNative
                            ? MasterLayer->QueueFrame(this, ErrorCode, Data, Metadata)
                            : QueueFrame(nullptr, ErrorCode, Data, Metadata);
    // Only once the frame holds its place in the queue: the manager may ask for the next frame at
    // once, and the answer may come before this call returns.
    if (queued && ExportManager)
        ExportManager->FrameArrived(this, ErrorCode, Metadata, Data.size());
}

bool TPlaybackExportingLayer::QueueFrame(TPlaybackExportingLayer* Forwarder, TPlaybackErrorCode ErrorCode,
                                         const QByteArray& Data, const TPlaybackMetadata& Metadata) {
    if (!exportJob_)
        return false;
    const TMediaKind kind = (Forwarder ? Forwarder : this)->GetPlaybackSessionInfo().Data.MediaKind;
    // Only a native export stores blocks of its own; frames that are not written need none.
    const bool prepare =
        config_.MediaFormat == efNative && !Forwarder && ErrorCode == peNone && Metadata.Watermark;
    // A part moves on at a frame it may start with.
    const bool switching = pendingPart_ > 0 && !Forwarder && ErrorCode == peNone && Metadata.Watermark &&
                           StartsPart(kind, Metadata);
    // A plain block whose digest the read handed on with these very bytes is that digest: it
    // is ready as it is queued, without a turn of the prepare job.
    std::shared_ptr<const TMediaVaultStoredBlock> ready;
    if (prepare && exportEncryptionKey_.isEmpty()) {
        if (AnsiString digest = Metadata.StoredDigest.For(Data); !digest.isEmpty())
            ready = std::make_shared<const TMediaVaultStoredBlock>(
                TPlaybackExportingEngineNative::PlainStoredBlock(std::move(digest)));
    }
    std::lock_guard queue(queueLock_);
    if (switching) {
        TQueuedFrame marker;
        marker.Number = ++queuedFrames_;
        marker.SwitchToPart = pendingPart_;
        exportQueue_.push_back(std::move(marker));
        pendingPart_ = 0;
    }
    const bool waiting = prepare && !ready;
    exportQueue_.push_back({{ErrorCode, kind, Forwarder, Metadata, Data},
                            0,
                            ++queuedFrames_,
                            !waiting,
                            exportEncryptionKey_,
                            std::move(ready)});
    // A job already queued or running handles this frame too, before its pass ends.
    if (waiting) {
        if (!prepareQueued_) {
            prepareQueued_ = true;
            prepareJob_->Work();
        }
    } else if (!jobQueued_) {
        jobQueued_ = true;
        exportJob_->Work();
    }
    return true;
}

void TPlaybackExportingLayer::PrepareNext(TObject*) {
    for (int done = 0;; ++done) {
        std::uint64_t number = 0;
        TPlaybackExportData item;
        QString key;
        {
            std::lock_guard queue(queueLock_);
            // Blocks are made in queue order: the frames before the first one waiting are done.
            const auto waiting = std::find_if(exportQueue_.begin(), exportQueue_.end(),
                                              [](const TQueuedFrame& Frame) { return !Frame.Prepared; });
            if (waiting == exportQueue_.end()) {
                prepareQueued_ = false;
                return;
            }
            if (done == FramesPerPass) {
                prepareJob_->Work();
                return;
            }
            number = waiting->Number;
            // The bytes are shared, not copied.
            item = waiting->Item;
            key = waiting->Key;
        }
        // A plain block with the read's digest was made as it was queued; this one is hashed or
        // enciphered here.
        auto block = std::make_shared<const TMediaVaultStoredBlock>(
            TPlaybackExportingEngineNative::MakeStoredBlock(*blockMaker_, MediaFrameOf(item), key));
        std::lock_guard queue(queueLock_);
        // The export may have ended meanwhile and taken the frame away.
        const auto made =
            std::find_if(exportQueue_.begin(), exportQueue_.end(),
                         [number](const TQueuedFrame& Frame) { return Frame.Number == number; });
        if (made == exportQueue_.end())
            continue;
        made->Block = std::move(block);
        made->Prepared = true;
        if (!jobQueued_) {
            jobQueued_ = true;
            exportJob_->Work();
        }
    }
}

void TPlaybackExportingLayer::ExportNext(TObject*) {
    // A pass writes what the queue holds, a bounded number of frames so that the other layers'
    // jobs get their turn on the pool; the engine lock is taken per frame, so the main thread
    // waits at most for one frame's write. What the pass wrote goes back in one message when it
    // ends: a message per frame would wake the main thread for every frame.
    for (int done = 0;; ++done) {
        std::lock_guard engine(engineLock_);
        TQueuedFrame frame;
        {
            std::lock_guard queue(queueLock_);
            // A frame whose block is still being made is written once the prepare job has made it:
            // that job queues this one again.
            // A frame every camera has not read up to yet waits: WriteFramesBefore queues the job
            // again once they have.
            const bool ready = !exportQueue_.empty() && exportQueue_.front().Prepared && MayTakeNext();
            if (!ready || done == FramesPerPass) {
                if (!ready)
                    jobQueued_ = false;
                else
                    exportJob_->Work();
                if (!resultsPosted_ && !results_.empty())
                    PostResults();
                return;
            }
            frame = std::move(exportQueue_.front());
            exportQueue_.pop_front();
            // Taken, whether it is written now or goes on being written as a stop comes.
            if (frame.SwitchToPart == 0 && ToBeWritten(frame.Item))
                takenUntil_ = std::max(takenUntil_, DateTimeToMilliseconds(frame.Item.Metadata.Timestamp));
        }
        if (frame.SwitchToPart > 0) {
            SwitchPart(frame);
            continue;
        }
        const TExportFrameResult written = WriteFrame(frame);
        TExportResult result{rkFrame, 0, std::move(frame.Item), serial_.load()};
        result.Result = written;
        AddResult(std::move(result), rpWithPass);
    }
}

TExportFrameResult TPlaybackExportingLayer::WriteFrame(const TQueuedFrame& Frame) {
    const TPlaybackExportData& Item = Frame.Item;
    // A frame that failed its watermark check is not written: the export would give it a valid
    // watermark of its own. The manager stops the export when it hears of it.
    if (!ToBeWritten(Item))
        return frNotWritten;
    const TMediaFrame frame = MediaFrameOf(Item);
    // A forwarded frame is the forwarding layer's.
    TPlaybackExportingLayer* owner = Item.Layer ? Item.Layer : this;
    // Read only because the period's first picture needs it (engine contract 5).
    const bool leading = Item.Metadata.FrameNum < owner->countFrom_.load();
    std::int32_t written = 0;
    TExportFrameResult result = frNotWritten;
    if (engine_) {
        const std::int64_t before = engine_->ExportedBytes();
        // A native engine's prepared block is written whether the frame leads or not.
        result = leading && !Frame.Block ? engine_->ExportLeading(frame, written)
                                         : engine_->Export(frame, Frame.Block.get(), written);
        if (result == frTaken)
            exportedBytes_.fetch_add(written, std::memory_order_relaxed);
        const std::int64_t after = engine_->ExportedBytes();
        engineBytes_.store(after);
        if (after - before > maxFrameBytes_.load())
            maxFrameBytes_.store(after - before);
    }
    if (firstExportedTime_.load() <= 0)
        firstExportedTime_.store(Item.Metadata.Timestamp);
    lastExportedTime_.store(Item.Metadata.Timestamp);
    // A frame counts as written once the engine took it and says that its files hold it; one it
    // left out (a leading frame it only decoded among them) is accounted for as held, one it could
    // not write as lost. After the engine failed nothing more is accounted for.
    if (!engine_ || engineFailed_) {
        ConfirmFrames();
        return frNotWritten;
    }
    if (std::find(writers_.begin(), writers_.end(), owner) == writers_.end()) {
        writers_.push_back(owner);
        owner->writtenKind_ = Item.MediaKind;
        owner->unconfirmed_.clear();
        owner->checkpoints_.assign(1, {std::numeric_limits<std::int64_t>::min(), owner->Written()});
    }
    owner->unconfirmed_.push_back({Item.Metadata.FrameNum, Item.Metadata.Timestamp,
                                   Item.Metadata.NextTimestamp, Item.MediaKind, result});
    ConfirmFrames();
    return result;
}

void TPlaybackExportingLayer::AddResult(TExportResult Result, TResultPost Post) {
    std::lock_guard queue(queueLock_);
    results_.push_back(std::move(Result));
    if (Post == rpNow && !resultsPosted_)
        PostResults();
}

void TPlaybackExportingLayer::PostResults() {
    resultsPosted_ = resultsHandle_->PostMessage(resultsMsg_);
    // The owner thread holds too many posts: the job tries again shortly.
    if (!resultsPosted_ && exportJob_) {
        jobQueued_ = true;
        exportJob_->Work(1);
    }
}

bool TPlaybackExportingLayer::ResultsMessage(TObject*, TMessage&) {
    {
        std::lock_guard queue(queueLock_);
        // Behind what an outer call (whose handler runs the event loop) has yet to hand on.
        std::move(results_.begin(), results_.end(), std::back_inserter(handing_));
        results_.clear();
        resultsPosted_ = false;
    }
    while (!handing_.empty()) {
        TExportResult result = std::move(handing_.front());
        handing_.pop_front();
        // A handler may have ended the export (and started another) meanwhile.
        if (result.Serial != serial_.load())
            continue;
        if (result.Kind == rkEngineEvent) {
            if (ExportManager)
                ExportManager->EngineEvent(this, result.Code);
            continue;
        }
        if (result.Kind == rkPartSwitched) {
            if (ExportManager && ExportManager->IsExporting())
                ExportManager->LayerSwitchedPart(this, result.Part, result.First, result.Last);
            continue;
        }
        if (!ExportManager || !ExportManager->IsExporting())
            continue;
        TPlaybackExportData& item = result.Item;
        TPlaybackExportingLayer* layer = item.Layer ? item.Layer : this;
        if (layer->OnFrameExported)
            layer->OnFrameExported(layer, item.ErrorCode, item.Data, item.Metadata);
        ExportManager->FrameExported(layer, item.ErrorCode, item.Data, item.Metadata, result.Result);
    }
    return true;
}

bool TPlaybackExportingLayer::TakeLocateAnswer(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                               const TPlaybackMetadata& Metadata) {
    TProcessRequestResult result = prOK;
    if (!locateRequests_.ProcessRequest(RequestID, result))
        return false;
    if (result == prOK && ExportManager)
        ExportManager->FrameLocated(this, ErrorCode, Metadata);
    return true;
}

bool TPlaybackExportingLayer::TakeKeyFrameAnswer(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                                 std::int64_t KeyFrameIndex) {
    TProcessRequestResult result = prOK;
    if (!keyFrameRequests_.ProcessRequest(RequestID, result))
        return false;
    if (result == prOK && ExportManager)
        ExportManager->KeyFrameLocated(this, ErrorCode, KeyFrameIndex);
    return true;
}

void TPlaybackExportingLayer::DoPlaybackFrameIndexMetadataReceived(TPlaybackErrorCode ErrorCode,
                                                                   std::int32_t RequestID,
                                                                   const TPlaybackMetadata& Metadata) {
    if (!TakeLocateAnswer(ErrorCode, RequestID, Metadata))
        TPlaybackSequencedTransportLayer::DoPlaybackFrameIndexMetadataReceived(ErrorCode, RequestID,
                                                                               Metadata);
}

void TPlaybackExportingLayer::DoPlaybackKeyFrameIndexReceived(TPlaybackErrorCode ErrorCode,
                                                              std::int32_t RequestID,
                                                              std::int64_t KeyFrameIndex) {
    if (!TakeKeyFrameAnswer(ErrorCode, RequestID, KeyFrameIndex))
        TPlaybackSequencedTransportLayer::DoPlaybackKeyFrameIndexReceived(ErrorCode, RequestID,
                                                                          KeyFrameIndex);
}

void TPlaybackExportingLayer::DoPlaybackImageFilters(const TCameraDataImage& Image) {
    SetImageSettings(Image);
    TPlaybackSequencedTransportLayer::DoPlaybackImageFilters(Image);
}

void TPlaybackExportingLayer::DoPlaybackPrivacyMask(const TCameraDataPrivacyMask& PrivacyMask) {
    SetPrivacyMask(PrivacyMask);
    TPlaybackSequencedTransportLayer::DoPlaybackPrivacyMask(PrivacyMask);
}
