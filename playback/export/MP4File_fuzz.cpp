// Random frame sequences (kinds, codes, times, bytes) through the MP4 writer: it must never crash,
// and a file that received samples must open and read to its end in FFmpeg's demuxer.
#include "playback/export/MP4File.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// Codes of the codecs the writer takes, and a few it refuses.
constexpr std::uint16_t VideoCodes[] = {1, 100, 101, 102, 300, 301, 302, 400};
constexpr std::uint16_t AudioCodes[] = {1, 101, 400, 800, 801, 100};

bool FileReads(const QString& path) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return false;
    bool ok = avformat_find_stream_info(context, nullptr) >= 0;
    AVPacket* packet = av_packet_alloc();
    int result = 0;
    while (ok && (result = av_read_frame(context, packet)) >= 0)
        av_packet_unref(packet);
    ok = ok && result == AVERROR_EOF;
    av_packet_free(&packet);
    avformat_close_input(&context);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    av_log_set_level(AV_LOG_QUIET);
    static QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("Video.mp4"));
    std::int64_t written = 0;
    std::uint32_t files = 0;
    {
        TMP4File file;
        if (!file.New(base, 1))
            std::abort();
        TDateTime time = EncodeDateTime(2026, 1, 1, 0, 0, 0, 0);
        std::size_t at = 0;
        // Each frame: kind and code (1 byte), time step in ms (2 bytes, signed), length (2 bytes).
        while (at + 5 <= size) {
            const std::uint8_t head = data[at];
            const auto step = static_cast<std::int16_t>((data[at + 1] << 8) | data[at + 2]);
            const std::size_t len = std::min<std::size_t>((data[at + 3] << 8) | data[at + 4], size - at - 5);
            at += 5;
            TMediaFrame frame;
            frame.MediaKind = head & 0x80 ? mkAudio : mkVideo;
            frame.RawFrameType = head & 0x80 ? AudioCodes[(head & 0x7F) % std::size(AudioCodes)]
                                             : VideoCodes[head % std::size(VideoCodes)];
            time = IncMilliSecond(time, step);
            frame.Timestamp = time;
            frame.Data = data + at;
            frame.Len = static_cast<std::int32_t>(len);
            at += len;
            std::int32_t bytes = 0;
            if (file.WriteMediaFrame(frame, bytes) == wrOK)
                written += bytes;
        }
        files = file.FileNumber();
        file.Close();
    }
    for (std::uint32_t n = 1; n <= files; ++n) {
        const QString name = dir.filePath(QStringLiteral("Video_%1.mp4").arg(n));
        if (written > 0 && !FileReads(name))
            std::abort();
        QFile::remove(name);
    }
    return 0;
}
