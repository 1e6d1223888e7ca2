// The references the benchmarks time in their own process through the media libraries, so that a
// reference counts only its work (no command start-up, no probing, no reading of the input unless
// our side reads it too), and the load the machine showed while they ran. Header only: each
// benchmark is one executable.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// The load average over 1, 5 and 15 minutes, as /proc/loadavg gives it.
inline std::string MachineLoad() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(file >> one >> five >> fifteen))
        return "?";
    return one + " " + five + " " + fifteen;
}

// Runs `command`, an ffmpeg command given "-benchmark -loglevel info", and reads its own figures
// (the work alone, without its start-up and the probing of its input): the elapsed and the
// processor seconds. False when it failed or printed none.
inline bool FFmpegBenchmarked(const std::string& command, double& wall, double& processor) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return false;
    char line[1024];
    bool found = false;
    while (std::fgets(line, sizeof line, pipe)) {
        double user = 0, system = 0, real = 0;
        if (std::sscanf(line, "bench: utime=%lfs stime=%lfs rtime=%lfs", &user, &system, &real) == 3) {
            wall = real;
            processor = user + system;
            found = true;
        }
    }
    return pclose(pipe) == 0 && found;
}

// The packets of a raw H.264 file as the library's own reader and parser split them, with the
// stream's parameters (extradata included). Empty on any failure.
struct TLibavPackets {
    std::vector<AVPacket*> Packets;
    AVCodecParameters* Parameters = nullptr;
    TLibavPackets() = default;
    TLibavPackets(const TLibavPackets&) = delete;
    TLibavPackets& operator=(const TLibavPackets&) = delete;
    ~TLibavPackets() {
        for (AVPacket*& packet : Packets)
            av_packet_free(&packet);
        avcodec_parameters_free(&Parameters);
    }
};

inline bool ReadLibavPackets(const std::string& path, TLibavPackets& out) {
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return false;
    bool ok = avformat_find_stream_info(input, nullptr) >= 0 && input->nb_streams == 1;
    if (ok) {
        out.Parameters = avcodec_parameters_alloc();
        ok = avcodec_parameters_copy(out.Parameters, input->streams[0]->codecpar) >= 0;
    }
    while (ok) {
        AVPacket* packet = av_packet_alloc();
        if (av_read_frame(input, packet) < 0) {
            av_packet_free(&packet);
            break;
        }
        out.Packets.push_back(packet);
    }
    avformat_close_input(&input);
    return ok && !out.Packets.empty();
}

// Writes `packets` into the MP4 file `path` (stream copy, 25 frames a second, one frame each 40
// ms), as the library's MP4 writer does it; false on any failure.
inline bool WriteLibavMP4(const TLibavPackets& packets, const std::string& path) {
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, "mp4", path.c_str()) < 0)
        return false;
    AVStream* stream = avformat_new_stream(output, nullptr);
    bool ok = stream && avcodec_parameters_copy(stream->codecpar, packets.Parameters) >= 0;
    if (ok) {
        stream->codecpar->codec_tag = 0;
        stream->time_base = AVRational{1, 25};
        ok = avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
             avformat_write_header(output, nullptr) >= 0;
    }
    AVPacket* packet = av_packet_alloc();
    for (std::size_t i = 0; ok && i < packets.Packets.size(); ++i) {
        ok = av_packet_ref(packet, packets.Packets[i]) >= 0;
        packet->pts = packet->dts = std::int64_t(i);
        packet->duration = 1;
        packet->stream_index = 0;
        av_packet_rescale_ts(packet, AVRational{1, 25}, stream->time_base);
        ok = ok && av_write_frame(output, packet) >= 0;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    ok = ok && av_write_trailer(output) >= 0;
    avio_closep(&output->pb);
    avformat_free_context(output);
    return ok;
}

// Decodes `packets` with the library's H.264 decoder on `threads` threads and converts every
// picture to packed 24-bit BGR of the same size (bicubic, as the decoder's own conversion);
// returns the number of pictures, or -1 on a failure.
inline int DecodeLibavToBGR24(const TLibavPackets& packets, int threads) {
    const AVCodec* codec = avcodec_find_decoder(packets.Parameters->codec_id);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!context)
        return -1;
    avcodec_parameters_to_context(context, packets.Parameters);
    context->thread_count = threads;
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return -1;
    }
    AVFrame* frame = av_frame_alloc();
    SwsContext* scale = nullptr;
    std::vector<std::uint8_t> bgr;
    int pictures = 0;
    const auto drain = [&] {
        while (avcodec_receive_frame(context, frame) >= 0) {
            scale = sws_getCachedContext(scale, frame->width, frame->height, AVPixelFormat(frame->format),
                                         frame->width, frame->height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr,
                                         nullptr, nullptr);
            bgr.resize(std::size_t(frame->width) * std::size_t(frame->height) * 3);
            std::uint8_t* planes[4] = {bgr.data(), nullptr, nullptr, nullptr};
            int strides[4] = {frame->width * 3, 0, 0, 0};
            sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
            ++pictures;
        }
    };
    for (AVPacket* packet : packets.Packets) {
        if (avcodec_send_packet(context, packet) < 0) {
            pictures = -1;
            break;
        }
        drain();
    }
    if (pictures >= 0) {
        avcodec_send_packet(context, nullptr);
        drain();
    }
    sws_freeContext(scale);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return pictures;
}
