// Speed of the audio decoders and of the AAC encoder, one thread: one minute of each codec
// through our decoders (frames of 20 ms for the speech codecs, one ADTS frame each for AAC), and
// one minute of 44100 Hz stereo PCM through the AAC encoder, each beside the ffmpeg command
// decoding or encoding the same stream in the same run ("-threads 1 ... -f null -"). The ffmpeg
// figure is the time its own "-benchmark" report gives for the work, without the start of the
// process. Each side runs three times; the best (the shortest time) and the range are printed
// with the load, for the elapsed time and for the processor time (user and system, which other
// work on a shared machine disturbs less). The clips are made with the ffmpeg command in the benchmark's own
// folder the first time the benchmark runs.
#include "media/codecs/AudioDecoder.h"
#include "media/codecs/AudioEncoder.h"
#include "media/codecs/BuiltInCodecLibraries.h"
#include "media/parsers/AACFraming.h"
#include "tools/bench/BenchSummary.h"
#include "tools/bench/BenchTimes.h"
#include "tools/bench/LibavReference.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Folder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

bool Run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// The shortest and the longest of the runs of one side, in seconds.
struct TRange {
    double Best = 0;
    double Worst = 0;
    void Add(double seconds) {
        Best = Best == 0 ? seconds : std::min(Best, seconds);
        Worst = std::max(Worst, seconds);
    }
};

// The elapsed ("rtime") and processor ("utime" + "stime") seconds of three runs of the ffmpeg
// command with "-benchmark"; Best 0 when it fails.
struct TRanges {
    TRange Wall;
    TRange Processor;
};

// One run of the ffmpeg command added to `range`; false when it fails.
bool AddFFmpegRun(const std::string& arguments, TRanges& range) {
    const std::string command =
        "ffmpeg -hide_banner -nostats -benchmark -loglevel info -threads 1 " + arguments + " -f null -";
    double seconds = 0, processor = 0;
    if (!FFmpegBenchmarked(command, seconds, processor) || seconds <= 0)
        return false;
    range.Wall.Add(seconds);
    range.Processor.Add(processor);
    return true;
}

TRanges FFmpegSeconds(const std::string& arguments) {
    TRanges range;
    for (int run = 0; run < 3; ++run)
        if (!AddFFmpegRun(arguments, range))
            return {};
    return range;
}

QByteArray ReadFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct TCodecCase {
    const char* name;
    const char* encode; // ffmpeg options making the clip from a minute of tone
    const char* extension;
    const char* input; // ffmpeg options reading the clip
    std::uint16_t code;
    int frameLen; // 0: ADTS frames
};

const std::array<TCodecCase, 12> Cases = {{
    {"G.711 A-law", "-c:a pcm_alaw -f alaw", "alaw", "-f alaw -ar 8000 -ac 1", 100, 160},
    {"G.711 mu-law", "-c:a pcm_mulaw -f mulaw", "mulaw", "-f mulaw -ar 8000 -ac 1", 101, 160},
    {"G.726 16k BE", "-c:a g726 -b:a 16k -f g726", "g726_2", "-f g726 -code_size 2 -sample_rate 8000", 400,
     40},
    {"G.726 24k BE", "-c:a g726 -b:a 24k -f g726", "g726_3", "-f g726 -code_size 3 -sample_rate 8000", 401,
     60},
    {"G.726 32k BE", "-c:a g726 -b:a 32k -f g726", "g726_4", "-f g726 -code_size 4 -sample_rate 8000", 402,
     80},
    {"G.726 40k BE", "-c:a g726 -b:a 40k -f g726", "g726_5", "-f g726 -code_size 5 -sample_rate 8000", 403,
     100},
    {"G.726 16k LE", "-c:a g726le -b:a 16k -f g726le", "g726le_2", "-f g726le -code_size 2 -sample_rate 8000",
     404, 40},
    {"G.726 24k LE", "-c:a g726le -b:a 24k -f g726le", "g726le_3", "-f g726le -code_size 3 -sample_rate 8000",
     405, 60},
    {"G.726 32k LE", "-c:a g726le -b:a 32k -f g726le", "g726le_4", "-f g726le -code_size 4 -sample_rate 8000",
     406, 80},
    {"G.726 40k LE", "-c:a g726le -b:a 40k -f g726le", "g726le_5", "-f g726le -code_size 5 -sample_rate 8000",
     407, 100},
    {"AAC 8000 Hz mono", "-c:a aac -b:a 32k -f adts", "8000.adts", "", 801, 0},
    {"AAC 44100 Hz stereo", "-c:a aac -b:a 128k -f adts", "44100.adts", "", 801, 0},
}};

std::string ClipPath(const TCodecCase& c) {
    return Folder() + "/audio_minute." + c.extension;
}

bool MakeClip(const TCodecCase& c) {
    const std::string path = ClipPath(c);
    if (std::filesystem::exists(path))
        return true;
    const bool stereo = std::string(c.extension) == "44100.adts";
    const std::string source = stereo ? "sine=frequency=440:sample_rate=44100:duration=60 -ac 2"
                                      : "sine=frequency=440:sample_rate=8000:duration=60";
    return Run("ffmpeg -hide_banner -loglevel error -y -f lavfi -i " + source + " " + c.encode + " '" + path +
               "'");
}

std::vector<QByteArray> Frames(const TCodecCase& c, const QByteArray& clip) {
    std::vector<QByteArray> frames;
    for (qsizetype p = 0; p < clip.size();) {
        int len = c.frameLen;
        if (len == 0)
            len = ADTSFrameLength(reinterpret_cast<const std::uint8_t*>(clip.constData()) + p,
                                  int(clip.size() - p));
        if (len <= 0)
            break;
        frames.push_back(clip.mid(p, len));
        p += len;
    }
    return frames;
}

void BindLibraries() {
    RegisterBuiltInCodecLibraries();
    CodecLibraries().BindAll();
}

void Report(benchmark::State& state, const char* name, const TRanges& ours, const TRanges& reference) {
    state.counters["ms"] = ours.Wall.Best * 1000;
    state.counters["ffmpeg_ms"] = reference.Wall.Best * 1000;
    state.counters["ratio"] = reference.Wall.Best / ours.Wall.Best;
    state.counters["processor_ratio"] = reference.Processor.Best / ours.Processor.Best;
    const auto line = [&](const char* measure, const TRange& a, const TRange& b) {
        std::printf(
            "%-22s %-9s ours best %8.2f ms (range %.2f to %.2f)   ffmpeg best %8.2f ms (range %.2f to "
            "%.2f)   speed ratio %.2f (goal: at least 0.90); load %s\n",
            name, measure, a.Best * 1000, a.Best * 1000, a.Worst * 1000, b.Best * 1000, b.Best * 1000,
            b.Worst * 1000, b.Best / a.Best, MachineLoad().c_str());
    };
    line("elapsed", ours.Wall, reference.Wall);
    line("processor", ours.Processor, reference.Processor);
    // A minute of sound each: minutes a second is the speed.
    PrintBenchSummary(std::string(name) + ", one minute, beside ffmpeg", 1 / ours.Wall.Best,
                      1 / reference.Wall.Best, "min/s", TBenchGoal::Min(0.9));
}

// The share of the decoding that goes to reading the decoder's on/off switch, which the decoder
// does at every frame: as many reads as the minute has frames, three times, best and range of the
// processor time.
void ReportSwitchReads(const TCodecCase& c, const std::vector<QByteArray>& clip) {
    // The decoder is chosen by its first frame.
    TDynamicAudioDecoder decoder;
    TAudioFrame first;
    first.Data = reinterpret_cast<const std::uint8_t*>(clip.front().constData());
    first.Len = int(clip.front().size());
    first.FrameType = c.code;
    TPCMAudioData output;
    if (!decoder.DecodeAudioFrame(first, output) || !decoder.Decoder())
        return;
    const std::size_t frames = clip.size();
    TRange reads;
    for (int run = 0; run < 3; ++run) {
        bool activated = true;
        const TTimes times = Timed(RUSAGE_SELF, [&] {
            for (std::size_t i = 0; i < frames; ++i)
                activated = decoder.Decoder()->GetDecoderActivated() && activated;
        });
        benchmark::DoNotOptimize(activated);
        reads.Add(times.Processor);
    }
    std::printf("%-22s switch    %zu reads best %8.2f ms (range %.2f to %.2f) of processor time; load %s\n",
                c.name, frames, reads.Best * 1000, reads.Best * 1000, reads.Worst * 1000,
                MachineLoad().c_str());
}

void DecodeMinute(benchmark::State& state, const TCodecCase& c) {
    if (!MakeClip(c)) {
        state.SkipWithError("the clip could not be made");
        return;
    }
    const std::vector<QByteArray> frames = Frames(c, ReadFile(ClipPath(c)));
    const TRanges reference = FFmpegSeconds(std::string(c.input) + " -i '" + ClipPath(c) + "'");
    if (frames.empty() || reference.Wall.Best <= 0) {
        state.SkipWithError("the clip could not be read or decoded by the ffmpeg command");
        return;
    }
    BindLibraries();
    TRanges best;
    for (auto _ : state) {
        TDynamicAudioDecoder decoder;
        std::int64_t bytes = 0;
        bool decoded = true;
        const TTimes times = Timed(RUSAGE_SELF, [&] {
            for (const QByteArray& data : frames) {
                TAudioFrame frame;
                frame.Data = reinterpret_cast<const std::uint8_t*>(data.constData());
                frame.Len = int(data.size());
                frame.FrameType = c.code;
                TPCMAudioData output;
                decoded = decoder.DecodeAudioFrame(frame, output);
                if (!decoded)
                    return;
                bytes += output.Len;
            }
        });
        if (!decoded) {
            state.SkipWithError("a frame failed to decode");
            return;
        }
        best.Wall.Add(times.Wall);
        best.Processor.Add(times.Processor);
        benchmark::DoNotOptimize(bytes);
    }
    Report(state, c.name, best, reference);
    ReportSwitchReads(c, frames);
}

// Both sides encode the same minute of 16-bit interleaved stereo PCM into AAC LC at 128 kbit/s,
// one thread each, to the end of the stream (what the codec holds back included), turning the
// samples into the codec's planar float with libswresample on the way. Ours takes the samples
// from memory in 20 ms blocks and packages every unit; the command reads them from the file
// (from the page cache after the first run) and hands the units to the null muxer; neither
// counts the start of its encoder. Each of our
// runs is followed by one of the command, so that the load of a shared machine falls alike on
// both sides.
void EncodeAACMinute(benchmark::State& state) {
    const std::string path = Folder() + "/audio_minute_44100_stereo.s16";
    if (!std::filesystem::exists(path) && !Run("ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                                               "sine=frequency=440:sample_rate=44100:duration=60 "
                                               "-ac 2 -f s16le '" +
                                               path + "'")) {
        state.SkipWithError("the clip could not be made");
        return;
    }
    const QByteArray pcm = ReadFile(path);
    // "-threads 1" before the input sets the reading side; this one the encoder's.
    const std::string arguments = "-f s16le -ar 44100 -ac 2 -i '" + path + "' -threads 1 -c:a aac -b:a 128k";
    if (pcm.isEmpty()) {
        state.SkipWithError("the clip could not be read");
        return;
    }
    // The first pass over the samples just read faults their pages in; that is no work of the
    // encoder (the command's own reading of the file is in its figure), so it is done untimed.
    std::int64_t touched = 0;
    for (qsizetype p = 0; p < pcm.size(); p += 4096)
        touched += pcm[p];
    benchmark::DoNotOptimize(touched);
    BindLibraries();
    const TPCMAudioInfo info{2, 44100, 16};
    constexpr int BlockBytes = 44100 / 50 * 4; // 20 ms blocks
    TRanges best;
    TRanges reference;
    for (auto _ : state) {
        const std::unique_ptr<TAudioEncoder> encoder = CreateAudioEncoder(actAAC);
        encoder->Initialize(info, {alNone, 128000});
        if (!encoder->Initialized()) {
            state.SkipWithError("the encoder did not initialise");
            return;
        }
        std::int64_t bytes = 0;
        const TTimes times = Timed(RUSAGE_SELF, [&] {
            TAudioFrame frame;
            for (qsizetype p = 0; p < pcm.size(); p += BlockBytes) {
                TPCMAudioData block;
                block.Info = info;
                block.Data = reinterpret_cast<const std::uint8_t*>(pcm.constData()) + p;
                block.Len = int(std::min<qsizetype>(BlockBytes, pcm.size() - p));
                if (encoder->EncodePCMData(block, frame))
                    bytes += frame.Len;
            }
            while (encoder->Flush(frame))
                bytes += frame.Len;
        });
        best.Wall.Add(times.Wall);
        best.Processor.Add(times.Processor);
        benchmark::DoNotOptimize(bytes);
        state.PauseTiming();
        const bool referenced = AddFFmpegRun(arguments, reference);
        state.ResumeTiming();
        if (!referenced) {
            state.SkipWithError("the clip could not be encoded by the ffmpeg command");
            return;
        }
    }
    Report(state, "AAC encoding 44100 Hz", best, reference);
}

const bool kAudioCodecBenchRegistered = [] {
    for (const TCodecCase& c : Cases)
        benchmark::RegisterBenchmark((std::string("Decode/") + c.name).c_str(),
                                     [&c](benchmark::State& state) { DecodeMinute(state, c); })
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RegisterBenchmark("Encode/AAC 44100 Hz stereo", &EncodeAACMinute)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

} // namespace

BENCHMARK_MAIN();
