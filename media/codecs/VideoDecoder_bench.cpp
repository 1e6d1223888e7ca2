// Decoding speed of a 1080p H.264 clip of 300 frames into 24-bit BGR pictures of the same size
// through the dynamic decoder on one decoding thread, beside the media library decoding the same
// clip on one thread and converting each picture to BGR24 (bicubic, as ours does) in this process.
// Both sides get the clip's frames in memory before the clock starts (ours split by our parser, the
// library's by its own reader) and take every picture out. Each side runs three times, in turns;
// the best (the most frames a second) and the range are printed with the load and their ratio.
// The clip is made with the ffmpeg command in the benchmark's own folder the first time it runs.
#include "foundation/graphics/FastDIB.h"
#include "media/codecs/BuiltInCodecLibraries.h"
#include "media/codecs/CodecLibraries.h"
#include "media/codecs/DecodingSettings.h"
#include "media/codecs/ElementaryStream.h"
#include "media/codecs/VideoDecoder.h"
#include "tools/bench/BenchSummary.h"
#include "tools/bench/LibavReference.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int ClipFrames = 300;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string ClipPath() {
    const std::string path =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "h264_1920x1080_300.h264").string();
    if (std::filesystem::exists(path))
        return path;
    const std::string make =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 "
        "-frames:v " +
        std::to_string(ClipFrames) +
        " -pix_fmt yuv420p -c:v libx264 -preset veryfast -bf 0 -g 50 "
        "-x264-params slices=1:aud=0 -f h264 '" +
        path + "'";
    return std::system(make.c_str()) == 0 ? path : std::string();
}

// Frames a second of our decoder over the clip, or -1 when a frame failed.
double DecodeOurs(const std::vector<TElementaryFrame>& frames) {
    TFastDIB picture;
    TDynamicVideoDecoder decoder;
    const auto start = std::chrono::steady_clock::now();
    for (const TElementaryFrame& frame : frames)
        if (decoder.DecodeVideoFrame(frame.VideoFrame(), &picture) != drOK)
            return -1;
    return double(frames.size()) / SecondsSince(start);
}

struct TFigure {
    double Best = 0;
    double Worst = 1e300;
    void Add(double fps) {
        Best = std::max(Best, fps);
        Worst = std::min(Worst, fps);
    }
};

} // namespace

int main() {
    const std::string path = ClipPath();
    QFile file(QString::fromStdString(path));
    if (path.empty() || !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the clip could not be made with the ffmpeg command\n");
        return 1;
    }
    const std::vector<TElementaryFrame> frames = SplitElementaryStream(vcH264, file.readAll());
    TLibavPackets packets;
    if (frames.size() != std::size_t(ClipFrames) || !ReadLibavPackets(path, packets)) {
        std::fprintf(stderr, "the clip could not be read\n");
        return 1;
    }
    SoftwareDecodingThreads = 1;
    RegisterBuiltInCodecLibraries();
    CodecLibraries().BindAll();
    CodecLibraries().SelectDecoderLibraries();
    const std::string load = MachineLoad();
    TFigure ours, library;
    for (int run = 0; run < 3; ++run) {
        const double fps = DecodeOurs(frames);
        if (fps < 0) {
            std::fprintf(stderr, "a frame failed to decode\n");
            return 1;
        }
        ours.Add(fps);
        const auto start = std::chrono::steady_clock::now();
        const int pictures = DecodeLibavToBGR24(packets, 1);
        const double seconds = SecondsSince(start);
        if (pictures != ClipFrames) {
            std::fprintf(stderr, "the media library decoded %d pictures, not %d\n", pictures, ClipFrames);
            return 1;
        }
        library.Add(pictures / seconds);
    }
    std::printf(
        "1080p H.264, %d frames from memory to BGR24 1920x1080, one thread, three runs each, best = most "
        "frames a second; load before %s, after %s\n",
        ClipFrames, load.c_str(), MachineLoad().c_str());
    std::printf("  dynamic decoder:                         best %.1f fps (range %.1f to %.1f)\n", ours.Best,
                ours.Worst, ours.Best);
    std::printf("  media library decoder + BGR24 conversion: best %.1f fps (range %.1f to %.1f)\n",
                library.Best, library.Worst, library.Best);
    std::printf("  ratio %.2fx (goal at least 0.90x)\n", ours.Best / library.Best);
    PrintBenchSummary("1080p H.264 to BGR24, one thread, beside the media library's decoder", ours.Best,
                      library.Best, "fps", TBenchGoal::Min(0.9));
    CodecLibraries().ReleaseAll();
    return 0;
}
