// Writing speed of the MP4 writer: a 10-minute 1080p H.264 camera stream (25 frames a second, a
// key frame every 2 s, about 4 Mbit/s) written into an MP4 file, beside the media library's own MP4
// writer copying the same frames into an MP4 file in this process (the work of a stream copy
// alone: no command start-up, no probing). Both sides get the frames split and in memory before
// the clock starts (ours split by our parser, as the recording store hands them out whole; the
// library's by its own reader), write the same 15,000 frames at 25 frames a second into a file in
// the same folder, on one thread, and close it. The stream is made with the ffmpeg command in the
// benchmark's own folder the first time it runs. Each side runs three times, in turns; the best
// (the shortest time) and the range are printed with the load and their ratio, for the elapsed
// time and for the processor time (which other work on a shared machine disturbs less).
#include "media/codecs/ElementaryStream.h"
#include "playback/export/MP4File.h"
#include "tools/bench/BenchSummary.h"
#include "tools/bench/BenchTimes.h"
#include "tools/bench/CameraClip.h"
#include "tools/bench/LibavReference.h"

#include <QFile>

#include <algorithm>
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
    TLibavPackets packets;
    if (!ReadLibavPackets(stream, packets) || packets.Packets.size() != std::size_t(Frames)) {
        std::fprintf(stderr, "the media library read %zu frames, not %d\n", packets.Packets.size(), Frames);
        return 1;
    }
    const std::string load = MachineLoad();

    TBenchFigure writer;
    TBenchFigure reference;
    TBenchFigure writerProcessor;
    TBenchFigure referenceProcessor;
    const TDateTime start = EncodeDateTime(2026, 3, 1, 10, 0, 0, 0);
    const QString base = QString::fromStdString((folder / "mp4_bench_writer.mp4").string());
    for (int run = 0; run < 3; ++run) {
        bool ok = true;
        const TTimes ours = Timed(RUSAGE_SELF, [&] {
            TMP4File mp4;
            ok = mp4.New(base, 1);
            for (std::size_t i = 0; ok && i < frames.size(); ++i) {
                TMediaFrame frame;
                frame.Data = reinterpret_cast<const std::uint8_t*>(frames[i].Data.constData());
                frame.Len = static_cast<std::int32_t>(frames[i].Data.size());
                frame.Timestamp = IncMilliSecond(start, std::int64_t(i) * 40);
                frame.MediaKind = mkVideo;
                frame.RawFrameType = frames[i].FrameType;
                std::int32_t bytes = 0;
                if (mp4.WriteMediaFrame(frame, bytes) != wrOK) {
                    std::fprintf(stderr, "frame %zu was not written\n", i);
                    ok = false;
                }
            }
            ok = mp4.Close() && ok;
        });
        if (!ok)
            return 1;
        writer.Add(ours.Wall);
        writerProcessor.Add(ours.Processor);

        const TTimes theirs = Timed(RUSAGE_SELF, [&] { ok = WriteLibavMP4(packets, copy); });
        if (!ok) {
            std::fprintf(stderr, "the media library's MP4 writer failed\n");
            return 1;
        }
        reference.Add(theirs.Wall);
        referenceProcessor.Add(theirs.Processor);
    }
    std::printf("10-minute 1080p H.264 (%d frames, %.0f MB) from memory into an MP4 file, one thread, three "
                "runs each, best = shortest; load before %s, after %s\n",
                Frames, megabytes, load.c_str(), MachineLoad().c_str());
    std::printf("  TMP4File:                        best %.3f s (range %.3f to %.3f s), %.1f us a frame\n",
                writer.Best, writer.Best, writer.Worst, writer.Best / Frames * 1e6);
    std::printf("  media library's MP4 stream copy: best %.3f s (range %.3f to %.3f s), %.1f us a frame\n",
                reference.Best, reference.Best, reference.Worst, reference.Best / Frames * 1e6);
    std::printf("  speed of the writer beside the library's: %.2fx (goal at least 0.80x)\n",
                reference.Best / writer.Best);
    PrintBenchSummary("MP4 writer, 10-minute 1080p camera, beside the media library's MP4 writer",
                      Frames / writer.Best, Frames / reference.Best, "fps", TBenchGoal::Min(0.8));
    std::printf(
        "  processor time: writer best %.3f s (range %.3f to %.3f s), library best %.3f s (range %.3f "
        "to %.3f s), ratio %.2fx\n",
        writerProcessor.Best, writerProcessor.Best, writerProcessor.Worst, referenceProcessor.Best,
        referenceProcessor.Best, referenceProcessor.Worst, referenceProcessor.Best / writerProcessor.Best);
    std::filesystem::remove(copy);
    std::filesystem::remove((folder / "mp4_bench_writer_1.mp4").string());
    return 0;
}
