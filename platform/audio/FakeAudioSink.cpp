/*
 * Simulates a playback device by arithmetic on the supplied clock: the bytes played follow from
 * the time since the start, and the bytes queued are those written less those played. Write runs
 * Status first, so both share one underrun check. Open, Close and Drop reset or end the stream,
 * while counts and written data go to the shared records under their mutex.
 */
#include "platform/audio/AudioSink.h"

#include <algorithm>

TFakeAudioSink::TFakeAudioSink(std::shared_ptr<TRecords> Records, std::function<std::int64_t()> ClockUs)
    : records_(std::move(Records)), clockUs_(std::move(ClockUs)) {}

TFakeAudioSink::~TFakeAudioSink() {
    Close();
}

bool TFakeAudioSink::Open(const TAudioSinkFormat& Format, std::int32_t PeriodBytes, std::int32_t Periods,
                          QString& Error) {
    // Must come before the lock: Close takes the same non-recursive mutex when a stream is open.
    Close();
    std::lock_guard guard(records_->Lock);
    ++records_->OpenAttempts;
    if (records_->FailOpen) {
        Error = QStringLiteral("No such device");
        return false;
    }
    if (!Format.Valid() || PeriodBytes <= 0 || Periods <= 0) {
        Error = QStringLiteral("Invalid argument");
        return false;
    }
    records_->Opens.push_back({Format, PeriodBytes, Periods});
    format_ = Format;
    ringBytes_ = std::int64_t(PeriodBytes) * Periods;
    started_ = false;
    written_ = 0;
    open_ = true;
    return true;
}

void TFakeAudioSink::Close() {
    if (!open_)
        return;
    open_ = false;
    std::lock_guard guard(records_->Lock);
    ++records_->Closes;
}

void TFakeAudioSink::Drop() {
    if (!open_)
        return;
    started_ = false;
    written_ = 0;
    std::lock_guard guard(records_->Lock);
    ++records_->Drops;
}

// Counts whole frames only: at 8000 Hz with 2-byte frames, 1000 us gives 8 frames, or 16 bytes.
// The result never exceeds what was written, and a clock behind the start counts as zero.
std::int64_t TFakeAudioSink::Played(std::int64_t nowUs) const {
    const std::int64_t frames =
        std::max<std::int64_t>(0, nowUs - startUs_) * format_.SamplesPerSecond / 1000000;
    return std::min(written_, frames * format_.FrameBytes());
}

TAudioSinkStatus TFakeAudioSink::Status(QString& Error) {
    TAudioSinkStatus status;
    if (!open_) {
        Error = QStringLiteral("Device not open");
        status.Ok = false;
        return status;
    }
    // Playing exactly the last byte already counts as an underrun. The stream then restarts from
    // zero at the next write.
    if (started_ && Played(clockUs_()) >= written_) {
        started_ = false;
        written_ = 0;
        status.Underrun = true;
        std::lock_guard guard(records_->Lock);
        ++records_->Underruns;
    }
    const std::int64_t queued = started_ ? written_ - Played(clockUs_()) : written_;
    status.FreeBytes = std::int32_t(ringBytes_ - queued);
    return status;
}

bool TFakeAudioSink::Write(const void* Data, std::int32_t Len, QString& Error) {
    QString statusError;
    // An underrun found here is counted in the records, but its flag is not passed on, and the
    // next Status will not repeat it.
    const TAudioSinkStatus status = Status(statusError);
    if (!status.Ok) {
        Error = statusError;
        return false;
    }
    if (Len > status.FreeBytes || Len % format_.FrameBytes() != 0) {
        Error = QStringLiteral("Write of %1 bytes does not fit the device").arg(Len);
        return false;
    }
    const std::int64_t now = clockUs_();
    if (!started_) {
        started_ = true;
        startUs_ = now;
    }
    const std::int64_t bytesPerSecond = std::int64_t(format_.FrameBytes()) * format_.SamplesPerSecond;
    TWriteRecord record;
    record.Len = Len;
    record.TimeUs = now;
    // With 16000 bytes per second and 1600 bytes already written, this block starts playing 100000
    // us after the start.
    record.PlayTimeUs = startUs_ + written_ * 1000000 / bytesPerSecond;
    const auto* bytes = static_cast<const std::uint8_t*>(Data);
    record.Data.assign(bytes, bytes + Len);
    written_ += Len;
    std::lock_guard guard(records_->Lock);
    records_->Writes.push_back(std::move(record));
    return true;
}
