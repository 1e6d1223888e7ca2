// TAudioOutput and TAudioOutputEngine: play the decoded audio of the camera being listened to on
// the machine's sound device, after gathering a buffer time's worth of it.
//
// Contract:
//  1. `TAudioOutput` belongs to the player window and lives on the main thread; it creates its
//     engine with the first audio block and frees it with itself. Every call of both classes but
//     the engine's own pass runs on the main thread.
//  2. The engine owns its sink (the sound device) and a thread, "Audio output thread", that feeds
//     the sink in blocks of a tenth of the buffer time while the device is open and is parked
//     while it is closed. With `edCaller` no thread runs and the caller drives `Pass` (tests).
//  3. A new format (channels, rate, sample size) closes and reopens the device, dropping what was
//     gathered; so does a new buffer time while the device is open. Block size and start
//     threshold are whole sample frames, and a block holds at least one frame.
//  4. Nothing raises to the caller. A device that does not open leaves the engine closed (silent)
//     and the next block tries again; failures of the device are reported through `OnError`
//     (on the thread that met them: opening on the caller's, writing on the engine thread), and
//     playing goes on. Audio gathered beyond 5000 ms is dropped in one piece.
//  5. Lock: the buffer's own lock guards the buffer, the sink and the block being filled; the
//     pass holds it throughout, `Close` and `Flush` while they stop the device.
//  6. Latency: a block is heard one buffer time after it was handed over, provided blocks are
//     handed over that long before they are due (the synchronisation of the player releases sound
//     that much ahead of its pictures, never earlier). The engine holds itself to it: when,
//     while playing, a block is handed over behind more than one buffer time and one block of the
//     device (a late start, or the device ran dry while the engine thread was held up and playing
//     waited for a buffer time again), the excess is dropped from the front of the audio not yet
//     written, so that sound never lags its pictures by more than a block for the rest of the
//     play. What the
//     device holds is told from its last report on the engine's clock (the monotonic clock unless
//     the owner gives another: tests pass the fake device's). A `Flush` (pause, seek, mute)
//     silences the device at once and starts gathering anew.
#pragma once

#include "foundation/graphics/Buffer.h"
#include "foundation/threads/SharedTimer.h"
#include "foundation/threads/SimpleThread.h"
#include "media/codecs/AudioLibrary.h"
#include "platform/audio/AudioSink.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The ALSA "default" device.
TAudioSinkFactory DefaultAudioSinkFactory();

enum TAudioPlaybackState : std::int32_t { apsClosed, apsBuffering, apsStarting, apsPlaying };

// Microseconds of a monotonic clock; empty means the machine's.
using TAudioClock = std::function<std::int64_t()>;

class TAudioOutputEngine final : public TSimpleThread {
public:
    static constexpr std::int32_t kBlockCount = 10;
    static constexpr std::int32_t kMinBufferTime = 10;
    static constexpr std::int32_t kMaxBufferTime = 2000;
    static constexpr std::int64_t kMaxBufferedMs = 5000;

    explicit TAudioOutputEngine(TAudioSinkFactory SinkFactory, std::int32_t BufferTime = 100,
                                TEngineDrive Drive = edOwnThread, TAudioClock Clock = {});
    ~TAudioOutputEngine() override;

    std::int32_t BufferTime() const { return bufferTime_; }
    // Clamped to 10..2000 ms; a changed value reopens an open device.
    void SetBufferTime(std::int32_t Value);

    // Opens the device for the block's format when it is closed or the format differs, then
    // gathers the samples.
    void InputPCMData(const TPCMAudioData& Data);
    // Gathers bytes of the current format, dropping the gathered audio first when it is longer
    // than 5000 ms (or its length cannot be told), and the part that would make the bytes late
    // (contract item 6).
    void InputData(const void* Data, std::int32_t Len);
    // Closes, then opens the device for the current format; false when it does not open.
    bool Open();
    void Close();
    // Drops the gathered audio and what the device still holds, keeping the device open: playing
    // waits for a buffer time's worth again. Nothing while closed.
    void Flush();

    // One pass of the feeding loop (the engine thread runs it every millisecond while open).
    void Pass();

    bool Active() const { return active_; }
    TAudioPlaybackState PlaybackState() const { return state_; }
    const TPCMAudioInfo& Format() const { return format_; }
    std::int32_t StartThreshold() const { return startThreshold_; }
    std::int32_t BlockSize() const { return blockSize_; }
    std::int32_t BufferedBytes();

    std::function<void(TObject* Sender, const QString& Text)> OnError;

protected:
    void Execute() override;

private:
    void ReportError(const QString& Text);
    void SetEvent(bool Signalled);
    // Milliseconds of audio in Bytes of the current format; -1 when the format has no length.
    std::int64_t DurationMs(std::int64_t Bytes) const;
    // Buffer lock held: drops from the front of the gathered audio what would make audio handed
    // over now late (contract item 6).
    void DropLateAudio();

    TAudioSinkFactory sinkFactory_;
    const TEngineDrive drive_;
    const TAudioClock clock_;
    std::int32_t bufferTime_;
    TPCMAudioInfo format_;

    std::mutex eventLock_;
    std::condition_variable event_;
    bool signalled_ = false;

    // Guarded by the buffer's lock (see the contract).
    TBuffer buffer_;
    std::unique_ptr<TAudioSink> sink_;
    std::vector<std::uint8_t> block_;
    bool filling_ = false;
    std::int32_t fillOffset_ = 0;
    // The device's last report while playing: bytes it held after the pass wrote, and when.
    std::int64_t deviceBytes_ = 0;
    std::int64_t deviceReportUs_ = 0;

    std::atomic<bool> active_{false};
    std::atomic<TAudioPlaybackState> state_{apsClosed};
    std::int32_t startThreshold_ = 0;
    std::int32_t blockSize_ = 0;
};

class TAudioOutput {
public:
    // An empty factory plays on the ALSA "default" device; an empty clock is the machine's.
    explicit TAudioOutput(TAudioSinkFactory SinkFactory = {}, TEngineDrive Drive = edOwnThread,
                          TAudioClock Clock = {});
    ~TAudioOutput();
    TAudioOutput(const TAudioOutput&) = delete;
    TAudioOutput& operator=(const TAudioOutput&) = delete;

    std::int32_t BufferTime() const { return bufferTime_; }
    void SetBufferTime(std::int32_t Value);
    void InputPCMData(const TPCMAudioData& Data);
    // Silences the device at once (see the engine's `Flush`); nothing before the first block.
    void Flush();
    // Frees the engine; the next block creates one on this device (tests pass the fake sink and
    // its clock).
    void SetSinkFactory(TAudioSinkFactory SinkFactory, TEngineDrive Drive = edOwnThread,
                        TAudioClock Clock = {});
    // Milliseconds from handing a block over to hearing it (contract item 6): the buffer time
    // the output has, or would have with BufferTime.
    std::int32_t Latency() const { return bufferTime_; }
    static std::int32_t LatencyOf(std::int32_t BufferTime);
    // Null until the first block.
    TAudioOutputEngine* Engine() const { return engine_.get(); }

private:
    TAudioSinkFactory sinkFactory_;
    TEngineDrive drive_;
    TAudioClock clock_;
    std::int32_t bufferTime_ = 100;
    std::unique_ptr<TAudioOutputEngine> engine_;
};
