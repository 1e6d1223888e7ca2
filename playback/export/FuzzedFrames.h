// Support for fuzz targets of the export writers: fuzzed bytes as a sequence of frames, and the
// check that a written file reads in FFmpeg's demuxer.
//
// Contract: header-only, no state, used only by *_fuzz.cpp targets.
#pragma once

#include "media/frames/MediaFrame.h"
#include "platform/base/DateTime.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

// Codes of the codecs the writers take, and a few they refuse.
inline constexpr std::uint16_t FuzzedVideoCodes[] = {1, 100, 101, 102, 300, 301, 302, 400};
inline constexpr std::uint16_t FuzzedAudioCodes[] = {1, 101, 400, 800, 801, 100};
// The audio codes an MP4 file stores as they come. It transcodes the others into AAC, and the AAC
// encoder takes a set-up of more than a megabyte per file, which would outweigh everything else
// an input does: a target gives these only on a share of its inputs.
inline constexpr std::uint16_t FuzzedStoredAudioCodes[] = {800, 801};

// Every audio code, or only those an MP4 file stores as they come.
inline std::span<const std::uint16_t> FuzzedAudioCodeTable(bool Transcoded) {
    if (Transcoded)
        return FuzzedAudioCodes;
    return FuzzedStoredAudioCodes;
}

// Calls Write(frame) for each frame of data[At, Size), the audio frames with codes of AudioCodes.
// Each frame: kind and code (1 byte), time step in ms (2 bytes, signed), length (2 bytes), then its
// bytes.
template <typename TWrite>
void ForEachFuzzedFrame(const std::uint8_t* data, std::size_t size, std::size_t at,
                        std::span<const std::uint16_t> AudioCodes, TWrite&& Write) {
    TDateTime time = EncodeDateTime(2026, 1, 1, 0, 0, 0, 0);
    while (at + 5 <= size) {
        const std::uint8_t head = data[at];
        const auto step = static_cast<std::int16_t>((data[at + 1] << 8) | data[at + 2]);
        const std::size_t len = std::min<std::size_t>((data[at + 3] << 8) | data[at + 4], size - at - 5);
        at += 5;
        TMediaFrame frame;
        frame.MediaKind = head & 0x80 ? mkAudio : mkVideo;
        frame.RawFrameType = head & 0x80 ? AudioCodes[(head & 0x7F) % AudioCodes.size()]
                                         : FuzzedVideoCodes[head % std::size(FuzzedVideoCodes)];
        time = IncMilliSecond(time, step);
        frame.Timestamp = time;
        frame.Data = data + at;
        frame.Len = static_cast<std::int32_t>(len);
        at += len;
        Write(frame);
    }
}

// Whether FFmpeg's demuxer opens the file and reads it to its end.
inline bool FuzzedFileReads(const QString& path) {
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
