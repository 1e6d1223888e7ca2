/*
 * Gathers PCM audio in a buffer and feeds it to a sound device in equal blocks once a buffer
 * time's worth is there. `InputPCMData` opens the device for the format and appends the bytes;
 * `Pass`, run by the engine thread or by the caller, moves them through `block_` into the sink.
 * The two sides share the buffer, the sink and the play state under the buffer's lock, while a
 * separate event parks the thread when the device is closed. `Pass` also records how much the
 * device holds, from which `DropLateAudio` works out what would be heard too late.
 */
#include "player/audio/AudioOutput.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

std::int32_t ClampBufferTime(std::int32_t Value) {
    return std::clamp(Value, TAudioOutputEngine::kMinBufferTime, TAudioOutputEngine::kMaxBufferTime);
}

std::int64_t MachineClockUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TAudioSinkFormat SinkFormat(const TPCMAudioInfo& Info) {
    return {Info.Channels, Info.SamplesPerSecond, Info.BitsPerSample};
}

// Holds a buffer's lock for a scope.
class TBufferLock {
public:
    explicit TBufferLock(TBuffer& Buffer) : buffer_(Buffer) { buffer_.Lock(); }
    ~TBufferLock() { buffer_.Unlock(); }
    TBufferLock(const TBufferLock&) = delete;
    TBufferLock& operator=(const TBufferLock&) = delete;

private:
    TBuffer& buffer_;
};

} // namespace

TAudioSinkFactory DefaultAudioSinkFactory() {
    return [] { return CreateAlsaAudioSink(QStringLiteral("default")); };
}

TAudioOutputEngine::TAudioOutputEngine(TAudioSinkFactory SinkFactory, std::int32_t BufferTime,
                                       TEngineDrive Drive, TAudioClock Clock)
    : TSimpleThread(QStringLiteral("Audio output thread")),
      sinkFactory_(SinkFactory ? std::move(SinkFactory) : DefaultAudioSinkFactory()), drive_(Drive),
      clock_(Clock ? std::move(Clock) : TAudioClock(&MachineClockUs)),
      bufferTime_(ClampBufferTime(BufferTime)) {
    if (drive_ == edOwnThread)
        Start();
}

TAudioOutputEngine::~TAudioOutputEngine() {
    Terminate();
    // Wakes a parked thread so that it sees the termination; it must have ended before `Close` and
    // before the members it uses go away.
    SetEvent(true);
    WaitFor();
    Close();
}

void TAudioOutputEngine::SetBufferTime(std::int32_t Value) {
    Value = ClampBufferTime(Value);
    // Compared after clamping: 5000 on top of 2000 changes nothing and does not interrupt the
    // sound.
    if (Value == bufferTime_)
        return;
    bufferTime_ = Value;
    if (active_)
        Open();
}

void TAudioOutputEngine::InputPCMData(const TPCMAudioData& Data) {
    if (!active_ || Data.Info.Channels != format_.Channels ||
        Data.Info.SamplesPerSecond != format_.SamplesPerSecond ||
        Data.Info.BitsPerSample != format_.BitsPerSample) {
        Close();
        format_ = Data.Info;
        Open();
    }
    // Runs even when `Open` failed; what gathers meanwhile is cleared by the next `Open` that
    // succeeds.
    InputData(Data.Data, Data.Len);
}

std::int64_t TAudioOutputEngine::DurationMs(std::int64_t Bytes) const {
    const std::int64_t bitsPerSecond =
        std::int64_t(format_.BitsPerSample) * format_.SamplesPerSecond * format_.Channels;
    // Bytes times 8 bits times 1000 ms: 16000 bytes of 8 kHz mono 16-bit give 128000000 / 128000 =
    // 1000 ms.
    return bitsPerSecond == 0 ? -1 : Bytes * 8000 / bitsPerSecond;
}

void TAudioOutputEngine::InputData(const void* Data, std::int32_t Len) {
    TBufferLock guard(buffer_);
    const std::int64_t buffered = DurationMs(buffer_.GetSize());
    // Measured before the new bytes are added, so the buffer can pass the limit by one block:
    // 80000 bytes are exactly 5000 ms and stay, 16000 more make 96000, and the next call clears
    // them.
    if (buffered < 0 || buffered > kMaxBufferedMs)
        buffer_.ClearBuffer(rmKeepMemory);
    else
        DropLateAudio();
    buffer_.AppendBuffer(Data, Len);
}

void TAudioOutputEngine::DropLateAudio() {
    const TAudioSinkFormat format = SinkFormat(format_);
    const std::int64_t frame = format.FrameBytes();
    // Only while playing: what is gathered before playing starts waits for its start.
    if (!active_ || state_ != apsPlaying || frame <= 0 || blockSize_ <= 0)
        return;
    const std::int64_t bytesPerSecond = frame * format.SamplesPerSecond;
    // What the device still holds: its last report less what it played since.
    const std::int64_t played =
        std::max<std::int64_t>(0, clock_() - deviceReportUs_) * bytesPerSecond / 1000000;
    const std::int64_t device = std::max<std::int64_t>(0, deviceBytes_ - played);
    // The bytes handed over now are heard after everything ahead of them; one buffer time is the
    // promise, and within one block of it nothing is dropped (the device's report may be a block
    // out).
    const std::int64_t ahead = device + (filling_ ? fillOffset_ : 0) + buffer_.GetSize();
    // With 8 kHz mono 16-bit and 100 ms the promise is 1600 bytes and a block 160. If the device
    // holds 1120, the block being filled 50 and the buffer 1000, then 2170 are ahead and 570 late,
    // so 570 bytes go.
    const std::int64_t late = ahead - bytesPerSecond * bufferTime_ / 1000;
    if (late <= blockSize_)
        return;
    // Only the buffer can give bytes up, not the device or the block being filled; whole frames
    // keep samples and channels aligned.
    const std::int64_t drop = std::min<std::int64_t>(late, buffer_.GetSize()) / frame * frame;
    if (drop > 0)
        buffer_.DeleteBuffer(std::int32_t(drop));
}

bool TAudioOutputEngine::Open() {
    Close();
    const TAudioSinkFormat format = SinkFormat(format_);
    // Both sizes are cut to whole sample frames: a block that ends inside a sample would shift
    // every later sample by a byte and play noise.
    const std::int64_t frame = std::max(1, format.FrameBytes());
    const std::int64_t bytesPerSecond = std::int64_t(format.FrameBytes()) * format.SamplesPerSecond;
    const std::int64_t threshold = bytesPerSecond * bufferTime_ / 1000 / frame * frame;
    // The tenth is taken in whole milliseconds, so 15 ms gives blocks of 1 ms. At 500 Hz 8-bit
    // mono and 10 ms the product rounds to 0 and is raised to one frame.
    const std::int64_t block = std::max(frame, bytesPerSecond * (bufferTime_ / 10) / 1000 / frame * frame);

    buffer_.Lock();
    // Made at the first opening and reused by every later one.
    if (!sink_)
        sink_ = sinkFactory_();
    QString error;
    const bool opened = sink_->Open(format, std::int32_t(block), kBlockCount, error);
    if (opened) {
        startThreshold_ = std::int32_t(threshold);
        blockSize_ = std::int32_t(block);
        block_.assign(std::size_t(blockSize_), 0);
        filling_ = false;
        fillOffset_ = 0;
        buffer_.ClearBuffer(rmKeepMemory);
        state_ = apsBuffering;
        active_ = true;
    }
    buffer_.Unlock();
    if (!opened) {
        ReportError(error);
        return false;
    }
    SetEvent(true);
    return true;
}

void TAudioOutputEngine::Close() {
    if (!active_)
        return;
    SetEvent(false);
    // Cleared before the lock is taken: a pass already under way finishes first, and one still
    // waiting for the lock then returns without touching the closed sink.
    active_ = false;
    buffer_.Lock();
    sink_->Close();
    block_.clear();
    block_.shrink_to_fit();
    filling_ = false;
    buffer_.Unlock();
}

void TAudioOutputEngine::Flush() {
    if (!active_)
        return;
    TBufferLock guard(buffer_);
    sink_->Drop();
    buffer_.ClearBuffer(rmKeepMemory);
    // Forgets the part of a block already copied out of the buffer, which would otherwise be heard
    // ahead of the new audio.
    filling_ = false;
    fillOffset_ = 0;
    state_ = apsBuffering;
}

std::int32_t TAudioOutputEngine::BufferedBytes() {
    buffer_.Lock();
    // Bytes already moved into the block being filled are not counted.
    const std::int32_t size = buffer_.GetSize();
    buffer_.Unlock();
    return size;
}

void TAudioOutputEngine::SetEvent(bool Signalled) {
    {
        // The flag changes under the lock so that the thread cannot miss it between testing and
        // waiting. It stays set until `Close`, so the loop keeps running.
        std::lock_guard guard(eventLock_);
        signalled_ = Signalled;
    }
    if (Signalled)
        event_.notify_all();
}

// `Open` calls this after releasing the buffer's lock, `Pass` while holding it, so a slow handler
// there holds up `InputData` and `Flush`.
void TAudioOutputEngine::ReportError(const QString& Text) {
    if (OnError)
        OnError(this, Text);
}

void TAudioOutputEngine::Execute() {
    ApplyCurrentThreadPriority(tpTimeCritical);
    while (!Terminated()) {
        {
            std::unique_lock lock(eventLock_);
            event_.wait(lock, [this] { return signalled_ || Terminated(); });
        }
        if (Terminated())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Pass();
    }
}

void TAudioOutputEngine::Pass() {
    TBufferLock guard(buffer_);
    if (!active_)
        return;
    // Relies on the order of the enum values. Reaching the threshold only changes the state; the
    // first write comes with the next pass.
    if (state_ < apsStarting) {
        if (buffer_.GetSize() >= startThreshold_)
            state_ = apsStarting;
        return;
    }
    QString error;
    TAudioSinkStatus status = sink_->Status(error);
    const std::int64_t reportUs = clock_();
    if (!status.Ok) {
        ReportError(error);
        return;
    }
    const std::int32_t ringBytes = blockSize_ * kBlockCount;
    // An empty ring counts as running dry only while playing; in `apsStarting` it is empty because
    // nothing has been written yet.
    if ((status.Underrun || status.FreeBytes >= ringBytes) && state_ == apsPlaying) {
        // The device ran dry: wait until a whole buffer time has gathered again.
        state_ = apsBuffering;
        return;
    }
    state_ = apsPlaying;
    // Every whole block that fits is written in this pass, keeping one block of room: with short
    // buffer times a block holds 1 ms of audio, less than one pass lasts.
    while (buffer_.GetSize() > 0 && status.FreeBytes / blockSize_ >= 2) {
        if (!filling_) {
            filling_ = true;
            fillOffset_ = 0;
        }
        const std::int32_t rest = blockSize_ - fillOffset_;
        // Too little for a whole block: the bytes wait in `block_` and later passes complete it.
        // After 50 of 160 bytes the next copy starts at offset 50 and needs 110.
        if (buffer_.GetSize() < rest) {
            const std::int32_t size = buffer_.GetSize();
            std::memcpy(block_.data() + fillOffset_, buffer_.Data(), std::size_t(size));
            fillOffset_ += size;
            buffer_.ClearBuffer(rmKeepMemory);
            break;
        }
        std::memcpy(block_.data() + fillOffset_, buffer_.Data(), std::size_t(rest));
        buffer_.DeleteBuffer(rest);
        filling_ = false;
        // The block has left the buffer already, so a failed write is reported and not repeated.
        if (!sink_->Write(block_.data(), blockSize_, error))
            ReportError(error);
        status.FreeBytes -= blockSize_;
    }
    // Counts this pass's writes, while the time is that of the status call: nine blocks into an
    // empty ring give 1600 - 160 = 1440 bytes.
    deviceBytes_ = ringBytes - status.FreeBytes;
    deviceReportUs_ = reportUs;
}

TAudioOutput::TAudioOutput(TAudioSinkFactory SinkFactory, TEngineDrive Drive, TAudioClock Clock)
    : sinkFactory_(std::move(SinkFactory)), drive_(Drive), clock_(std::move(Clock)) {}

TAudioOutput::~TAudioOutput() = default;

void TAudioOutput::SetBufferTime(std::int32_t Value) {
    // Kept here as well, so a value set before the first block reaches the engine when it is
    // created.
    bufferTime_ = ClampBufferTime(Value);
    if (engine_)
        engine_->SetBufferTime(bufferTime_);
}

void TAudioOutput::Flush() {
    if (engine_)
        engine_->Flush();
}

void TAudioOutput::SetSinkFactory(TAudioSinkFactory SinkFactory, TEngineDrive Drive, TAudioClock Clock) {
    // Ends the old engine's thread and closes its device before the factory changes; its `OnError`
    // handler goes with it.
    engine_.reset();
    sinkFactory_ = std::move(SinkFactory);
    drive_ = Drive;
    clock_ = std::move(Clock);
}

std::int32_t TAudioOutput::LatencyOf(std::int32_t BufferTime) {
    return ClampBufferTime(BufferTime);
}

void TAudioOutput::InputPCMData(const TPCMAudioData& Data) {
    if (!engine_)
        engine_ = std::make_unique<TAudioOutputEngine>(sinkFactory_, bufferTime_, drive_, clock_);
    engine_->InputPCMData(Data);
}
