#include "platform/audio/AudioSink.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>

namespace {

QString AlsaText(int code) {
    return QString::fromLocal8Bit(snd_strerror(code));
}

class TAlsaAudioSink final : public TAudioSink {
public:
    explicit TAlsaAudioSink(QString device) : device_(std::move(device)) {}
    ~TAlsaAudioSink() override { Close(); }

    bool Open(const TAudioSinkFormat& Format, std::int32_t PeriodBytes, std::int32_t Periods,
              QString& Error) override {
        Close();
        if (!Format.Valid() || PeriodBytes < Format.FrameBytes() || Periods <= 0) {
            Error = QStringLiteral("Unsupported audio format");
            return false;
        }
        // Opened without blocking, so a device held by another program fails here instead of
        // stalling the caller; writes block afterwards.
        int rc =
            snd_pcm_open(&pcm_, device_.toLocal8Bit().constData(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (rc < 0) {
            pcm_ = nullptr;
            Error = AlsaText(rc);
            return false;
        }
        rc = Configure(Format, PeriodBytes / Format.FrameBytes(), Periods);
        if (rc >= 0)
            rc = snd_pcm_nonblock(pcm_, 0);
        if (rc < 0) {
            Error = AlsaText(rc);
            Close();
            return false;
        }
        frameBytes_ = Format.FrameBytes();
        ringBytes_ = PeriodBytes / frameBytes_ * frameBytes_ * std::int64_t(Periods);
        return true;
    }

    void Close() override {
        if (!pcm_)
            return;
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
    }

    void Drop() override {
        if (!pcm_)
            return;
        snd_pcm_drop(pcm_);
        // Dropping leaves the device set up; preparing it lets the next write start it again.
        snd_pcm_prepare(pcm_);
    }

    bool IsOpen() const override { return pcm_ != nullptr; }

    TAudioSinkStatus Status(QString& Error) override {
        TAudioSinkStatus status;
        if (!pcm_) {
            Error = QStringLiteral("Device not open");
            status.Ok = false;
            return status;
        }
        snd_pcm_sframes_t avail = snd_pcm_avail(pcm_);
        if (avail == -EPIPE || snd_pcm_state(pcm_) == SND_PCM_STATE_XRUN) {
            status.Underrun = true;
            const int rc = snd_pcm_prepare(pcm_);
            if (rc < 0) {
                Error = AlsaText(rc);
                status.Ok = false;
                return status;
            }
            avail = snd_pcm_avail(pcm_);
        }
        if (avail < 0) {
            Error = AlsaText(int(avail));
            status.Ok = false;
            return status;
        }
        const std::int64_t queued =
            std::max<std::int64_t>(0, std::int64_t(bufferFrames_) - avail) * frameBytes_;
        status.FreeBytes = std::int32_t(std::max<std::int64_t>(0, ringBytes_ - queued));
        return status;
    }

    bool Write(const void* Data, std::int32_t Len, QString& Error) override {
        if (!pcm_) {
            Error = QStringLiteral("Device not open");
            return false;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(Data);
        snd_pcm_uframes_t frames = snd_pcm_uframes_t(Len / frameBytes_);
        while (frames > 0) {
            snd_pcm_sframes_t done = snd_pcm_writei(pcm_, bytes, frames);
            // A device that ran dry between the status and the write is made ready and written
            // again; the engine sees the underrun at its next status.
            if (done == -EPIPE || done == -EINTR || done == -ESTRPIPE)
                done = snd_pcm_recover(pcm_, int(done), 1) < 0 ? done : 0;
            if (done < 0) {
                Error = AlsaText(int(done));
                return false;
            }
            bytes += done * frameBytes_;
            frames -= snd_pcm_uframes_t(done);
        }
        return true;
    }

private:
    int Configure(const TAudioSinkFormat& Format, snd_pcm_uframes_t periodFrames, std::int32_t periods) {
        snd_pcm_hw_params_t* hw = nullptr;
        snd_pcm_hw_params_alloca(&hw);
        int rc = snd_pcm_hw_params_any(pcm_, hw);
        if (rc >= 0)
            rc = snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
        if (rc >= 0)
            rc = snd_pcm_hw_params_set_format(
                pcm_, hw, Format.BitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE);
        if (rc >= 0)
            rc = snd_pcm_hw_params_set_channels(pcm_, hw, unsigned(Format.Channels));
        if (rc >= 0)
            rc = snd_pcm_hw_params_set_rate_resample(pcm_, hw, 1);
        if (rc >= 0)
            rc = snd_pcm_hw_params_set_rate(pcm_, hw, unsigned(Format.SamplesPerSecond), 0);
        if (rc < 0)
            return rc;
        // Period and ring sizes are wishes: a device that cannot give them exactly picks the
        // nearest, and the status counts against the ring the engine asked for.
        snd_pcm_hw_params_set_period_size_near(pcm_, hw, &periodFrames, nullptr);
        snd_pcm_uframes_t bufferFrames = periodFrames * snd_pcm_uframes_t(periods);
        snd_pcm_hw_params_set_buffer_size_near(pcm_, hw, &bufferFrames);
        rc = snd_pcm_hw_params(pcm_, hw);
        if (rc < 0)
            return rc;
        snd_pcm_hw_params_get_buffer_size(hw, &bufferFrames);
        snd_pcm_hw_params_get_period_size(hw, &periodFrames, nullptr);
        bufferFrames_ = bufferFrames;

        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        rc = snd_pcm_sw_params_current(pcm_, sw);
        // Playing starts with the first period written, as a queued block starts a wave device;
        // the engine itself holds playback back until its start threshold has gathered.
        if (rc >= 0)
            rc = snd_pcm_sw_params_set_start_threshold(pcm_, sw, periodFrames);
        if (rc >= 0)
            rc = snd_pcm_sw_params_set_avail_min(pcm_, sw, periodFrames);
        if (rc >= 0)
            rc = snd_pcm_sw_params(pcm_, sw);
        return rc;
    }

    QString device_;
    snd_pcm_t* pcm_ = nullptr;
    std::int32_t frameBytes_ = 0;
    std::int64_t ringBytes_ = 0;
    snd_pcm_uframes_t bufferFrames_ = 0;
};

} // namespace

std::unique_ptr<TAudioSink> CreateAlsaAudioSink(const QString& Device) {
    return std::make_unique<TAlsaAudioSink>(Device);
}
