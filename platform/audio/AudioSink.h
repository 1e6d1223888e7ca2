// TAudioSink: the sound output device that the audio output engine feeds, one PCM stream at a
// time, in blocks of a fixed size (periods) over a ring of a fixed number of them.
//
// Contract:
//  1. A sink is owned by one engine and used by one thread at a time (the engine's thread, with
//     open and close from the owner's thread under the engine's own lock).
//  2. `Open` closes what was open and opens the device for the format; the device never blocks the
//     open (a busy or missing device fails at once). It fails, with the reason in `Error`, for a
//     format the device does not take (only 8-bit unsigned and 16-bit little-endian samples,
//     at least one channel and a positive rate) and when the device cannot be opened.
//  3. `Status` tells how many bytes of the ring are free, counted against the ring asked for at
//     `Open` (a device that gave a larger ring counts only the requested part), and whether the
//     device ran dry since the last call. A device that ran dry is made ready again by that call:
//     its ring is empty and the next write starts it anew.
//  4. `Write` queues whole sample frames and blocks while the device has no room; it fails, with
//     the reason, when the device refuses the data.
//  5. `Close` stops the device at once, dropping what is queued. Closing a closed sink does
//     nothing; the destructor closes.
//  6. `Drop` stops an open device at once and empties its ring, leaving it open and ready for the
//     next write, which starts it anew; on a closed sink it does nothing.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct TAudioSinkFormat {
    std::int32_t Channels = 0;
    std::int32_t SamplesPerSecond = 0;
    std::int32_t BitsPerSample = 0;

    // Bytes of one sample frame (all channels); 0 for the sample sizes no sink takes.
    std::int32_t FrameBytes() const {
        return BitsPerSample == 8 || BitsPerSample == 16 ? Channels * (BitsPerSample / 8) : 0;
    }
    bool Valid() const { return Channels > 0 && SamplesPerSecond > 0 && FrameBytes() > 0; }
    bool operator==(const TAudioSinkFormat&) const = default;
};

struct TAudioSinkStatus {
    std::int32_t FreeBytes = 0;
    bool Underrun = false;
    // False when the device failed to report; `Error` of `Status` then says why.
    bool Ok = true;
};

class TAudioSink {
public:
    virtual ~TAudioSink() = default;

    virtual bool Open(const TAudioSinkFormat& Format, std::int32_t PeriodBytes, std::int32_t Periods,
                      QString& Error) = 0;
    virtual void Close() = 0;
    virtual void Drop() = 0;
    virtual bool IsOpen() const = 0;
    virtual TAudioSinkStatus Status(QString& Error) = 0;
    virtual bool Write(const void* Data, std::int32_t Len, QString& Error) = 0;
};

using TAudioSinkFactory = std::function<std::unique_ptr<TAudioSink>()>;

// The ALSA playback device of that name ("default": the machine's default output; "null":
// ALSA's device that takes everything at once and plays nothing).
std::unique_ptr<TAudioSink> CreateAlsaAudioSink(const QString& Device = QStringLiteral("default"));

// TFakeAudioSink: a device for tests that plays at the format's rate on a clock the test moves,
// and records every open, write and close.
//
//  - The clock is a function giving microseconds; the device starts playing at its first write
//    after an open or an underrun and consumes bytes at the format's rate from then on.
//  - When the clock passes the end of what was written, the next `Status` reports the underrun
//    and empties the ring, as a real device does.
//  - `FailOpen` makes every `Open` fail (a device that is missing or busy).
//  - A write larger than the free room fails instead of blocking: the fake clock would never
//    make room, and an engine that writes without room is at fault.
//  - The records are kept in a block shared with the test, so they outlive the sink (the engine
//    owns and frees the sink). All members of the records are guarded by its mutex.
class TFakeAudioSink final : public TAudioSink {
public:
    struct TOpenRecord {
        TAudioSinkFormat Format;
        std::int32_t PeriodBytes = 0;
        std::int32_t Periods = 0;
    };
    struct TWriteRecord {
        std::int32_t Len = 0;
        std::int64_t TimeUs = 0;     // clock when written
        std::int64_t PlayTimeUs = 0; // clock when its first byte plays
        std::vector<std::uint8_t> Data;
    };
    struct TRecords {
        std::mutex Lock;
        bool FailOpen = false;
        std::vector<TOpenRecord> Opens;
        std::vector<TWriteRecord> Writes;
        int OpenAttempts = 0;
        int Closes = 0;
        int Drops = 0;
        int Underruns = 0;
    };

    TFakeAudioSink(std::shared_ptr<TRecords> Records, std::function<std::int64_t()> ClockUs);
    ~TFakeAudioSink() override;

    bool Open(const TAudioSinkFormat& Format, std::int32_t PeriodBytes, std::int32_t Periods,
              QString& Error) override;
    void Close() override;
    void Drop() override;
    bool IsOpen() const override { return open_; }
    TAudioSinkStatus Status(QString& Error) override;
    bool Write(const void* Data, std::int32_t Len, QString& Error) override;

private:
    // Bytes the device has played since it started; requires a started device.
    std::int64_t Played(std::int64_t nowUs) const;

    std::shared_ptr<TRecords> records_;
    std::function<std::int64_t()> clockUs_;
    bool open_ = false;
    TAudioSinkFormat format_;
    std::int64_t ringBytes_ = 0;
    bool started_ = false;
    std::int64_t startUs_ = 0;
    std::int64_t written_ = 0; // since the start
};
