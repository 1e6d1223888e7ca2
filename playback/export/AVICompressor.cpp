#include "playback/export/AVICompressor.h"

#include "playback/export/AVICompressorChoice.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// The DIB rows of a picture: 3 bytes a pixel, each row padded to 4 bytes.
int DIBStride(int width) {
    return (width * 3 + 3) & ~3;
}

std::uint32_t FourCC(const QByteArray& handler) {
    const QByteArray code = handler.leftJustified(4, ' ', true);
    return MKTAG(code[0], code[1], code[2], code[3]);
}

// Quality 0 to 10000 (below 0: 7500, a good picture) onto a codec scale running from `worst` to
// `best`.
int ScaleQuality(std::int32_t quality, int worst, int best) {
    const std::int64_t q = quality < 0 ? 7500 : std::min<std::int32_t>(quality, 10000);
    return int(worst + (best - worst) * q / 10000);
}

// The file under the muxer. The muxer's bytes pass through a small buffer of its own and gather
// here until `WriteChunk` bytes go to the disk in one write (as libavformat's own file output,
// which would take a buffer of that size for every file), so that a short file (a clip, or one of
// many split files) asks for no more memory than it holds. A seek first writes what is gathered.
// The first failure is kept: every later call fails with it. `Reached` tells how far from its
// start the file holds the muxer's bytes: the muxer writes them in order, going back only to
// complete what it wrote before.
class TFileOutput {
public:
    static constexpr int BufferSize = 32 * 1024;
    static constexpr std::size_t WriteChunk = 256 * 1024;

    ~TFileOutput() {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // 0, or the error of creating the file.
    int Open(const char* Path) {
        fd_ = ::open(Path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        return fd_ < 0 ? AVERROR(errno) : 0;
    }

    // Writes what is gathered; 0, or the first failure met.
    int Flush() {
        std::size_t done = 0;
        while (error_ == 0 && done < pending_.size()) {
            const ssize_t written = ::write(fd_, pending_.data() + done, pending_.size() - done);
            if (written > 0) {
                done += std::size_t(written);
                position_ += written;
                reached_ = std::max(reached_, position_);
            } else if (written == 0) {
                error_ = AVERROR(EIO);
            } else if (errno != EINTR) {
                error_ = AVERROR(errno);
            }
        }
        pending_.clear();
        return error_;
    }

    // Closes the file; 0, or the first failure met. What is still gathered is not written.
    int Close() {
        if (fd_ >= 0 && ::close(fd_) != 0 && error_ == 0)
            error_ = AVERROR(errno);
        fd_ = -1;
        return error_;
    }

    // Ends the file at Size bytes, leaving out what a failed write left half there.
    void Cut(std::int64_t Size) {
        if (fd_ >= 0 && ::ftruncate(fd_, off_t(Size)) == 0)
            reached_ = std::min(reached_, Size);
    }

    bool Failed() const { return error_ != 0; }
    std::int64_t Reached() const { return reached_; }

    static int Write(void* Opaque, std::uint8_t* Data, int Size) {
        auto* output = static_cast<TFileOutput*>(Opaque);
        if (output->error_ != 0)
            return output->error_;
        output->pending_.insert(output->pending_.end(), Data, Data + Size);
        if (output->pending_.size() >= WriteChunk && output->Flush() != 0)
            return output->error_;
        return Size;
    }

    static std::int64_t Seek(void* Opaque, std::int64_t Offset, int Whence) {
        auto* output = static_cast<TFileOutput*>(Opaque);
        if (output->Flush() != 0)
            return output->error_;
        Whence &= ~AVSEEK_FORCE;
        if (Whence == AVSEEK_SIZE) {
            struct stat status {};
            return ::fstat(output->fd_, &status) == 0 ? std::int64_t(status.st_size) : AVERROR(errno);
        }
        if (Whence != SEEK_SET && Whence != SEEK_CUR && Whence != SEEK_END)
            return AVERROR(EINVAL);
        const off_t position = ::lseek(output->fd_, off_t(Offset), Whence);
        if (position < 0)
            return AVERROR(errno);
        output->position_ = position;
        return std::int64_t(position);
    }

private:
    int fd_ = -1;
    int error_ = 0;
    std::vector<std::uint8_t> pending_;
    // Where the next write goes, and the end of the bytes written so far.
    std::int64_t position_ = 0;
    std::int64_t reached_ = 0;
};

} // namespace

struct TAVICompressor::TState {
    struct THeld {
        int Stream = 0;
        QByteArray Data;
        std::int64_t Position = 0;
        bool Key = false;
    };

    TFileOutput Output;
    AVFormatContext* Format = nullptr;
    AVStream* Video = nullptr;
    AVStream* Audio = nullptr;
    AVCodecContext* Encoder = nullptr;
    SwsContext* Scaler = nullptr;
    // The caller's BGR picture, top-down, in a picture laid out as FFmpeg's own: the scaler reads
    // whole blocks past the end of a row and of the last row, which the caller's memory may not
    // have.
    AVFrame* Source = nullptr;
    AVFrame* Picture = nullptr;
    AVPacket* Packet = nullptr;
    bool HeaderWritten = false;
    bool VideoStarted = false;
    std::deque<THeld> Held;
    std::int64_t HeldBytes = 0;
    // What the muxer wrote (the header, each packet) and the file does not hold whole yet: where
    // it ends in the file, one past the grid position of the picture it holds, and one past the
    // last sample position of the sound it holds (0 for none).
    struct TWritten {
        std::int64_t End = 0;
        std::int64_t Mark = 0;
        std::int64_t SoundMark = 0;
    };
    std::deque<TWritten> Unconfirmed;
    // The end of the last header or packet the file holds whole.
    std::int64_t CompleteEnd = 0;

    ~TState() {
        sws_freeContext(Scaler);
        av_frame_free(&Source);
        av_frame_free(&Picture);
        av_packet_free(&Packet);
        avcodec_free_context(&Encoder);
        if (Format) {
            if (Format->pb)
                av_freep(&Format->pb->buffer);
            avio_context_free(&Format->pb);
            avformat_free_context(Format);
        }
    }

    // Gives the muxer the file as its output.
    std::int32_t OpenOutput(const char* Path) {
        std::int32_t result = Output.Open(Path);
        if (result < 0)
            return result;
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(TFileOutput::BufferSize));
        Format->pb = buffer ? avio_alloc_context(buffer, TFileOutput::BufferSize, 1, &Output, nullptr,
                                                 &TFileOutput::Write, &TFileOutput::Seek)
                            : nullptr;
        if (!Format->pb) {
            av_free(buffer);
            return AVERROR(ENOMEM);
        }
        Format->flags |= AVFMT_FLAG_CUSTOM_IO;
        return 0;
    }
};

TAVICompressor::TAVICompressor() = default;

TAVICompressor::~TAVICompressor() {
    Close();
}

bool TAVICompressor::IsOpen() const {
    return state_ != nullptr;
}

bool TAVICompressor::IsVideoStreamInitialized() const {
    return state_ && state_->Video;
}

bool TAVICompressor::IsAudioStreamInitialized() const {
    return state_ && state_->Audio;
}

std::int32_t TAVICompressor::Open(const QString& Name) {
    Close();
    QFile::remove(Name);
    fileName_ = Name;
    auto state = std::make_unique<TState>();
    const QByteArray path = QFile::encodeName(Name);
    std::int32_t result = avformat_alloc_output_context2(&state->Format, nullptr, "avi", path.constData());
    if (result >= 0)
        result = state->OpenOutput(path.constData());
    if (result < 0)
        return result;
    state->Packet = av_packet_alloc();
    if (!state->Packet)
        return AVERROR(ENOMEM);
    state_ = std::move(state);
    videoFrameNumber_ = audioPosition_ = 0;
    videoBytesWritten_ = audioBytesWritten_ = 0;
    videoPositionsInFile_ = 0;
    audioPositionsInFile_ = 0;
    return 0;
}

std::int32_t TAVICompressor::Close() {
    if (!state_)
        return 0;
    std::int32_t result = 0;
    if ((state_->Video || state_->Audio) && !state_->HeaderWritten)
        result |= WriteHeader();
    if (state_->HeaderWritten) {
        // Pictures the encoder still holds; with the options used here it holds none.
        if (state_->Encoder && avcodec_send_frame(state_->Encoder, nullptr) >= 0)
            while (avcodec_receive_packet(state_->Encoder, state_->Packet) >= 0) {
                const QByteArray bytes(reinterpret_cast<const char*>(state_->Packet->data),
                                       state_->Packet->size);
                const bool key = state_->Packet->flags & AV_PKT_FLAG_KEY;
                const std::int64_t at = state_->Packet->pts;
                av_packet_unref(state_->Packet);
                if (at != AV_NOPTS_VALUE)
                    result |= WritePacket(state_->Video->index, bytes, at, key);
            }
        result |= av_write_trailer(state_->Format);
    }
    result |= state_->Output.Flush();
    Confirm();
    // After a failed write the file ends with its last whole packet: readers find the packets
    // without the index, and a packet cut short would show as a damaged picture.
    if (state_->Output.Failed())
        state_->Output.Cut(state_->CompleteEnd);
    result |= state_->Output.Close();
    state_.reset();
    return result;
}

void TAVICompressor::Wrote(std::int64_t Mark, std::int64_t SoundMark) {
    state_->Unconfirmed.push_back({avio_tell(state_->Format->pb), Mark, SoundMark});
    Confirm();
}

void TAVICompressor::Confirm() {
    const std::int64_t reached = state_->Output.Reached();
    while (!state_->Unconfirmed.empty() && state_->Unconfirmed.front().End <= reached) {
        const TState::TWritten& written = state_->Unconfirmed.front();
        state_->CompleteEnd = written.End;
        if (written.Mark > 0)
            videoPositionsInFile_ = std::int32_t(written.Mark);
        if (written.SoundMark > 0)
            audioPositionsInFile_ = std::int32_t(written.SoundMark);
        state_->Unconfirmed.pop_front();
    }
}

std::int32_t TAVICompressor::InitializeVideoStream(const TAVIFileVideoOptions& Options) {
    if (!state_ || state_->Video || Options.Width < 1 || Options.Height < 1 || Options.FrameRate < 1)
        return -1;
    if (state_->HeaderWritten)
        return AVIStreamTooLate;
    const TAVICompressorEntry* entry = FindAVICompressor(Options.Handler);
    if (!entry) {
        Close();
        return AVERROR_ENCODER_NOT_FOUND;
    }
    AVStream* stream = avformat_new_stream(state_->Format, nullptr);
    if (!stream) {
        Close();
        return AVERROR(ENOMEM);
    }
    stream->time_base = AVRational{1, Options.FrameRate};
    AVCodecParameters* par = stream->codecpar;
    std::int32_t result = 0;
    if (entry->Encoder.isEmpty() || !Options.Compress) {
        // The pictures as they come: 24-bit BI_RGB, stored top-down by the muxer.
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = AV_CODEC_ID_RAWVIDEO;
        par->format = AV_PIX_FMT_BGR24;
        par->bits_per_coded_sample = 24;
        par->width = Options.Width;
        par->height = Options.Height;
        par->codec_tag = 0;
    } else {
        const AVCodec* codec = avcodec_find_encoder_by_name(entry->Encoder.constData());
        AVCodecContext* encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!encoder) {
            Close();
            return AVERROR_ENCODER_NOT_FOUND;
        }
        state_->Encoder = encoder;
        // The 4:2:0 encoders take even sides only: an odd side is stretched by one pixel.
        encoder->width = (Options.Width + 1) & ~1;
        encoder->height = (Options.Height + 1) & ~1;
        encoder->time_base = stream->time_base;
        encoder->framerate = AVRational{Options.FrameRate, 1};
        encoder->pix_fmt = codec->id == AV_CODEC_ID_MJPEG ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
        encoder->max_b_frames = 0;
        if ((Options.Flags & AVICompressKeyFrames) && Options.KeyFrameInterval > 0)
            encoder->gop_size = Options.KeyFrameInterval;
        const bool dataRate = (Options.Flags & AVICompressDataRate) && Options.BytesPerSecond > 0;
        if (dataRate)
            encoder->bit_rate = std::int64_t(Options.BytesPerSecond) * 8;
        if (codec->id == AV_CODEC_ID_H264) {
            // One compressed picture for every picture given, as the grid needs, and no chatter.
            av_opt_set(encoder->priv_data, "tune", "zerolatency", 0);
            av_opt_set(encoder->priv_data, "x264-params", "log=-1", 0);
            if (!dataRate)
                av_opt_set_double(encoder->priv_data, "crf", ScaleQuality(Options.Quality, 51, 0), 0);
        } else if (!dataRate) {
            encoder->flags |= AV_CODEC_FLAG_QSCALE;
            encoder->global_quality = FF_QP2LAMBDA * ScaleQuality(Options.Quality, 31, 1);
        }
        result = avcodec_open2(encoder, codec, nullptr);
        if (result >= 0)
            result = avcodec_parameters_from_context(par, encoder);
        if (result >= 0) {
            par->codec_tag = FourCC(Options.Handler);
            state_->Source = av_frame_alloc();
            state_->Picture = av_frame_alloc();
            state_->Scaler =
                sws_getContext(Options.Width, Options.Height, AV_PIX_FMT_BGR24, encoder->width,
                               encoder->height, encoder->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!state_->Source || !state_->Picture || !state_->Scaler)
                result = AVERROR(ENOMEM);
        }
        if (result >= 0) {
            state_->Source->format = AV_PIX_FMT_BGR24;
            state_->Source->width = Options.Width;
            state_->Source->height = Options.Height;
            result = av_frame_get_buffer(state_->Source, 0);
        }
        if (result >= 0) {
            state_->Picture->format = encoder->pix_fmt;
            state_->Picture->width = encoder->width;
            state_->Picture->height = encoder->height;
            result = av_frame_get_buffer(state_->Picture, 0);
        }
    }
    if (result < 0) {
        Close();
        return result;
    }
    state_->Video = stream;
    videoOptions_ = Options;
    videoFrameNumber_ = 0;
    return 0;
}

std::int32_t TAVICompressor::InitializeAudioStream(const TPCMAudioInfo& Format) {
    if (!state_ || state_->Audio || Format.Channels < 1 || Format.SamplesPerSecond < 1)
        return -1;
    if (state_->HeaderWritten)
        return AVIStreamTooLate;
    AVStream* stream = avformat_new_stream(state_->Format, nullptr);
    if (!stream) {
        Close();
        return AVERROR(ENOMEM);
    }
    const bool eightBit = Format.BitsPerSample == 8;
    stream->time_base = AVRational{1, Format.SamplesPerSecond};
    AVCodecParameters* par = stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = eightBit ? AV_CODEC_ID_PCM_U8 : AV_CODEC_ID_PCM_S16LE;
    av_channel_layout_default(&par->ch_layout, Format.Channels);
    par->sample_rate = Format.SamplesPerSecond;
    par->bits_per_coded_sample = eightBit ? 8 : 16;
    par->block_align = Format.BlockAlign();
    par->bit_rate = std::int64_t(Format.AvgBytesPerSec()) * 8;
    state_->Audio = stream;
    audioFormat_ = Format;
    audioFormat_.BitsPerSample = eightBit ? 8 : 16;
    audioPosition_ = 0;
    return 0;
}

bool TAVICompressor::HeaderDue() const {
    if (!state_->Video)
        return state_->Audio && audioPosition_ >= std::int64_t(audioFormat_.SamplesPerSecond) * 3;
    if (state_->Audio || !audioExpected_)
        return true;
    return videoFrameNumber_ >= HeaderHoldFrames || state_->HeldBytes >= HeaderHoldBytes;
}

std::int32_t TAVICompressor::WriteHeader() {
    const std::int32_t result = avformat_write_header(state_->Format, nullptr);
    if (result < 0)
        return result;
    state_->HeaderWritten = true;
    Wrote(0, 0);
    return WriteHeldPackets();
}

std::int32_t TAVICompressor::WriteHeldPackets() {
    while (!state_->Held.empty()) {
        TState::THeld held = std::move(state_->Held.front());
        state_->Held.pop_front();
        state_->HeldBytes -= held.Data.size();
        const std::int32_t result = WritePacket(held.Stream, std::move(held.Data), held.Position, held.Key);
        if (result < 0)
            return result;
    }
    return 0;
}

std::int32_t TAVICompressor::WritePacket(int Stream, QByteArray Data, std::int64_t Position, bool Key) {
    if (state_->Video && Stream == state_->Video->index && !state_->VideoStarted) {
        state_->VideoStarted = true;
        // The muxer fills skipped positions with empty frames only after a first frame: a file
        // whose first picture lies beyond position 0 starts with an empty one.
        if (Position > 0) {
            const std::int32_t result = WritePacket(Stream, QByteArray(), 0, false);
            if (result < 0)
                return result;
        }
    }
    if (!state_->HeaderWritten) {
        state_->HeldBytes += Data.size();
        state_->Held.push_back({Stream, std::move(Data), Position, Key});
        return HeaderDue() ? WriteHeader() : 0;
    }
    AVStream* stream = state_->Format->streams[Stream];
    AVPacket* packet = state_->Packet;
    av_packet_unref(packet);
    // An empty packet marks a grid position without a picture of its own.
    if (!Data.isEmpty()) {
        const std::int32_t result = av_new_packet(packet, int(Data.size()));
        if (result < 0)
            return result;
        std::memcpy(packet->data, Data.constData(), std::size_t(Data.size()));
    }
    packet->stream_index = Stream;
    // A file may hold sound alone, when the export had no picture it could write.
    const bool video = state_->Video && Stream == state_->Video->index;
    const AVRational base =
        video ? AVRational{1, videoOptions_.FrameRate} : AVRational{1, audioFormat_.SamplesPerSecond};
    packet->pts = packet->dts = av_rescale_q(Position, base, stream->time_base);
    if (Key)
        packet->flags |= AV_PKT_FLAG_KEY;
    const std::int32_t result = av_write_frame(state_->Format, packet);
    av_packet_unref(packet);
    if (result < 0) {
        // The write that failed may have put part of what it gathered into the file.
        Confirm();
        return result;
    }
    if (video)
        Wrote(Data.isEmpty() ? 0 : Position + 1, 0);
    else
        Wrote(0, Position + Data.size() / audioFormat_.BlockAlign());
    return 0;
}

std::int32_t TAVICompressor::WriteVideoFrame(const std::uint8_t* Data, std::int32_t Len) {
    if (!state_ || !state_->Video)
        return -1;
    videoBytesWritten_ = 0;
    const std::int32_t position = videoFrameNumber_++;
    const int width = videoOptions_.Width;
    const int height = videoOptions_.Height;
    const int stride = DIBStride(width);
    if (!Data || Len < stride * height)
        return -1;
    // The first memory row is the picture's bottom one: read upwards from the last.
    const std::uint8_t* top = Data + std::ptrdiff_t(stride) * (height - 1);
    if (!state_->Encoder) {
        QByteArray picture(stride * height, Qt::Uninitialized);
        for (int y = 0; y < height; ++y)
            std::memcpy(picture.data() + std::ptrdiff_t(y) * stride, top - std::ptrdiff_t(y) * stride,
                        std::size_t(stride));
        videoBytesWritten_ = std::int32_t(picture.size());
        return WritePacket(state_->Video->index, std::move(picture), position, true);
    }
    std::int32_t result = av_frame_make_writable(state_->Picture);
    if (result < 0)
        return result;
    AVFrame* const source = state_->Source;
    for (int y = 0; y < height; ++y)
        std::memcpy(source->data[0] + std::ptrdiff_t(y) * source->linesize[0],
                    top - std::ptrdiff_t(y) * stride, std::size_t(width) * 3);
    sws_scale(state_->Scaler, source->data, source->linesize, 0, height, state_->Picture->data,
              state_->Picture->linesize);
    state_->Picture->pts = position;
    result = avcodec_send_frame(state_->Encoder, state_->Picture);
    if (result < 0)
        return result;
    for (;;) {
        result = avcodec_receive_packet(state_->Encoder, state_->Packet);
        if (result == AVERROR(EAGAIN))
            return 0;
        if (result < 0)
            return result;
        const QByteArray bytes(reinterpret_cast<const char*>(state_->Packet->data), state_->Packet->size);
        const bool key = state_->Packet->flags & AV_PKT_FLAG_KEY;
        const std::int64_t at = state_->Packet->pts == AV_NOPTS_VALUE ? position : state_->Packet->pts;
        av_packet_unref(state_->Packet);
        videoBytesWritten_ += std::int32_t(bytes.size());
        result = WritePacket(state_->Video->index, bytes, at, key);
        if (result < 0)
            return result;
    }
}

std::int32_t TAVICompressor::WriteAudioFrame(const std::uint8_t* Data, std::int32_t Len) {
    if (!state_ || !state_->Audio)
        return -1;
    audioBytesWritten_ = 0;
    const std::int32_t samples = Len / audioFormat_.BlockAlign();
    if (samples <= 0 || !Data)
        return samples == 0 ? 0 : -1;
    const std::int32_t position = audioPosition_;
    audioPosition_ += samples;
    const std::int32_t bytes = samples * audioFormat_.BlockAlign();
    audioBytesWritten_ = bytes;
    return WritePacket(state_->Audio->index, QByteArray(reinterpret_cast<const char*>(Data), bytes), position,
                       true);
}

void TAVICompressor::IncVideoFrameNumber(std::int32_t Frames) {
    videoFrameNumber_ = std::max(0, videoFrameNumber_ + Frames);
}

std::int32_t TAVICompressor::IncAudioSamples(std::int32_t Samples) {
    if (Samples < 0 || !state_ || !state_->Audio)
        return Samples < 0 ? 0 : -1;
    const QByteArray silence(std::int64_t(Samples) * audioFormat_.BlockAlign(),
                             audioFormat_.BitsPerSample == 8 ? char(0x80) : char(0));
    return WriteAudioFrame(reinterpret_cast<const std::uint8_t*>(silence.constData()),
                           std::int32_t(silence.size()));
}
