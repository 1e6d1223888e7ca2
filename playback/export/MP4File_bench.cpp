// Writing speed of the MP4 writer: a 10-minute 1080p H.264 camera stream (25 frames a second, a
// key frame every 2 s, about 4 Mbit/s) written into an MP4 file, beside the ffmpeg command copying
// the same stream into an MP4 file (`ffmpeg -i same.h264 -c copy out.mp4`) in the same run. The
// stream is made with the ffmpeg command in the benchmark's own folder the first time it runs and
// split into frames before the clock starts, as the recording store hands them out whole. Each
// side runs three times; the best and the range are printed with their ratio.
#include "media/codecs/ElementaryStream.h"
#include "playback/export/MP4File.h"
#include "tools/bench/CameraClip.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int Frames = 10 * 60 * 25;

} // namespace

int main() {
    const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const std::string stream = H264CameraClip(Frames);
    if (stream.empty()) {
        std::fprintf(stderr, "the stream could not be made with the ffmpeg command\n");
        return 1;
    }
    const std::string copy = (folder / "mp4_bench_ffmpeg.mp4").string();
    QFile file(QString::fromStdString(stream));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const std::vector<TElementaryFrame> frames = SplitElementaryStream(vcH264, file.readAll());
    if (frames.size() != std::size_t(Frames)) {
        std::fprintf(stderr, "the stream split into %zu frames, not %d\n", frames.size(), Frames);
        return 1;
    }
    const double megabytes = std::filesystem::file_size(stream) / 1e6;

    TBenchFigure writer;
    TBenchFigure reference;
    const TDateTime start = EncodeDateTime(2026, 3, 1, 10, 0, 0, 0);
    const QString base = QString::fromStdString((folder / "mp4_bench_writer.mp4").string());
    for (int run = 0; run < 3; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        {
            TMP4File mp4;
            if (!mp4.New(base, 1))
                return 1;
            for (std::size_t i = 0; i < frames.size(); ++i) {
                TMediaFrame frame;
                frame.Data = reinterpret_cast<const std::uint8_t*>(frames[i].Data.constData());
                frame.Len = static_cast<std::int32_t>(frames[i].Data.size());
                frame.Timestamp = IncMilliSecond(start, std::int64_t(i) * 40);
                frame.MediaKind = mkVideo;
                frame.RawFrameType = frames[i].FrameType;
                std::int32_t bytes = 0;
                if (mp4.WriteMediaFrame(frame, bytes) != wrOK) {
                    std::fprintf(stderr, "frame %zu was not written\n", i);
                    return 1;
                }
            }
            if (!mp4.Close())
                return 1;
        }
        writer.Add(SecondsSince(t0));

        const std::string command =
            "ffmpeg -hide_banner -loglevel error -y -i '" + stream + "' -c copy '" + copy + "'";
        const auto t1 = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            return 1;
        reference.Add(SecondsSince(t1));
    }
    std::printf("10-minute 1080p H.264 (%d frames, %.0f MB) into MP4, three runs each\n", Frames, megabytes);
    std::printf("  TMP4File:                  best %.3f s (range %.3f to %.3f s), %.0f frames/s\n",
                writer.Best, writer.Best, writer.Worst, Frames / writer.Best);
    std::printf("  ffmpeg -c copy out.mp4:    best %.3f s (range %.3f to %.3f s), %.0f frames/s\n",
                reference.Best, reference.Best, reference.Worst, Frames / reference.Best);
    std::printf("  speed of the writer beside ffmpeg: %.2fx\n", reference.Best / writer.Best);
    std::filesystem::remove(copy);
    std::filesystem::remove((folder / "mp4_bench_writer_1.mp4").string());
    return 0;
}
