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

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <strings.h>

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

// Whether an input brings sound for an MP4 file to transcode with the real codecs: one input in
// eight, by bits 29 to 31 of its hash (foundation/fs/FuzzedInputHash.h).
inline bool FuzzedSoundTranscoded(std::uint32_t Hash) {
    return Hash >> 29 == 0;
}

// The code of a frame whose head picked Code, after a frame of the same kind coded Last (0 for
// none): a frame whose head does not ask for a change of codec (bits 4 to 6 all set, one frame in
// eight) and whose pick has another codec than Last takes Last again. A recording is one stream that
// rarely changes codec, and each change costs the writers a new decoder or a new file, which would
// outweigh the rest of an input; the changes still come often enough to be exercised.
template <typename TCompression>
std::uint16_t FuzzedCodeKeepingCodec(std::uint16_t Code, std::uint16_t Last, std::uint8_t Head,
                                     TCompression Compression) {
    const bool change = (Head & 0x70) == 0x70;
    return Last == 0 || change || Compression(Code) == Compression(Last) ? Code : Last;
}

// Calls Write(frame) for each frame of data[At, Size), the audio frames with codes of AudioCodes.
// Each frame: kind and code (1 byte), time step in ms (2 bytes, signed), length (2 bytes), then its
// bytes. The codes keep their codec as FuzzedCodeKeepingCodec says.
template <typename TWrite>
void ForEachFuzzedFrame(const std::uint8_t* data, std::size_t size, std::size_t at,
                        std::span<const std::uint16_t> AudioCodes, TWrite&& Write) {
    TDateTime time = EncodeDateTime(2026, 1, 1, 0, 0, 0, 0);
    std::uint16_t lastVideo = 0;
    std::uint16_t lastAudio = 0;
    while (at + 5 <= size) {
        const std::uint8_t head = data[at];
        const auto step = static_cast<std::int16_t>((data[at + 1] << 8) | data[at + 2]);
        const std::size_t len = std::min<std::size_t>((data[at + 3] << 8) | data[at + 4], size - at - 5);
        at += 5;
        TMediaFrame frame;
        if (head & 0x80) {
            frame.MediaKind = mkAudio;
            lastAudio = FuzzedCodeKeepingCodec(AudioCodes[(head & 0x7F) % AudioCodes.size()], lastAudio, head,
                                               AudioFrameTypeToCompressionType);
            frame.RawFrameType = lastAudio;
        } else {
            frame.MediaKind = mkVideo;
            lastVideo = FuzzedCodeKeepingCodec(FuzzedVideoCodes[head % std::size(FuzzedVideoCodes)],
                                               lastVideo, head, VideoFrameTypeToCompressionType);
            frame.RawFrameType = lastVideo;
        }
        time = IncMilliSecond(time, step);
        frame.Timestamp = time;
        frame.Data = data + at;
        frame.Len = static_cast<std::int32_t>(len);
        at += len;
        Write(frame);
    }
}

// The demuxer of a file the writers make, by its extension (".mp4" or ".avi"); none for another.
inline const AVInputFormat* FuzzedFileFormat(const char* path) {
    static const AVInputFormat* const mp4 = av_find_input_format("mp4");
    static const AVInputFormat* const avi = av_find_input_format("avi");
    const std::size_t length = std::strlen(path);
    const char* extension = path + (length < 4 ? length : length - 4);
    if (::strcasecmp(extension, ".mp4") == 0)
        return mp4;
    if (::strcasecmp(extension, ".avi") == 0)
        return avi;
    return nullptr;
}

// Whether FFmpeg's demuxer opens the file (its path in the file system's encoding) and reads it to
// its end. With `Probe` the demuxer is found by probing the file's first bytes, and the streams are
// also probed first, which opens a decoder of each stream's codec and decodes its first packets,
// and the packets read go through the codec's parser: the demuxer itself takes every stream's
// parameters and packets from the file's own headers and sample tables, so probe and parser add a
// look at the coded data (a parser never fails a read), which only the real codecs write. Each
// starts with a context of its own of many kilobytes. Without `Probe` the demuxer of the file's
// extension reads it: the writers put the same first bytes into every file of a format, so the
// format probe, which asks every demuxer FFmpeg has, would find the same one each time.
inline bool FuzzedFileReads(const char* path, bool Probe) {
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return false;
    if (!Probe)
        context->flags |= AVFMT_FLAG_NOPARSE;
    if (avformat_open_input(&context, path, Probe ? nullptr : FuzzedFileFormat(path), nullptr) < 0)
        return false;
    bool ok = !Probe || avformat_find_stream_info(context, nullptr) >= 0;
    AVPacket* packet = av_packet_alloc();
    int result = 0;
    while (ok && (result = av_read_frame(context, packet)) >= 0)
        av_packet_unref(packet);
    ok = ok && result == AVERROR_EOF;
    av_packet_free(&packet);
    avformat_close_input(&context);
    return ok;
}
