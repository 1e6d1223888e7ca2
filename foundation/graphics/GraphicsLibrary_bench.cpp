// Frames per second of the conversions every displayed frame may go through, ours beside
// libswscale doing the same work on the same machine: bilinear resizing of a 1920 x 1080 BGR24
// frame to 480 x 270, the stretch of a 960 x 540 dewarped view back over a 1920 x 1080 frame
// (bilinear), and BGR24 to 32-bit conversion of a 1920 x 1080 frame.
// Each pair prints one row for ours and one for libswscale; compare their items_per_second.
#include "foundation/graphics/GraphicsLibrary.h"
#include "tools/bench/BenchSummary.h"

#include <benchmark/benchmark.h>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Each byte is x * 7 + y * 13 cut to eight bits, with x counting bytes rather than pixels, so
// neighbouring bytes and rows differ: byte 40 of row 0 holds 280 - 256 = 24.
void FillFrame(TFastDIB& dib) {
    for (int y = 0; y < dib.AbsHeight(); ++y)
        for (int x = 0; x < dib.Width() * dib.BytesPerPixel(); ++x)
            dib.Line(y)[x] = std::uint8_t(x * 7 + y * 13);
}

// Both bitmaps are made and Source is filled before the loop, so the loop times only the
// conversion. The negative heights make them top-down.
void Ours(benchmark::State& state, int width, int height, int bpp, TResampleMode mode,
          int sourceWidth = kWidth, int sourceHeight = kHeight) {
    TFastDIB source(sourceWidth, -sourceHeight, 24);
    FillFrame(source);
    TFastDIB dest(width, -height, bpp);
    for (auto _ : state) {
        // Only Convert24To32Ours comes this way, 1920 wide on both sides with 32 bits out, and
        // `mode` is not used there. The stretch back has 24 bits out from a 960 wide source, so it
        // resamples.
        if (width == sourceWidth && bpp != 24)
            ConvertDIBDepth(source, dest, bpp);
        else
            ResizeDIB(source, dest, mode);
        // The pixels are not read afterwards, so this keeps the compiler from dropping the work.
        benchmark::DoNotOptimize(dest.Bits());
    }
    // One iteration makes one frame, so items_per_second is frames per second.
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("frames");
}

// Starts from the same filled source as Ours, so that the two rows of a pair differ in the library
// called and not in the picture.
void Swscale(benchmark::State& state, int width, int height, AVPixelFormat format, int flags,
             int sourceWidth = kWidth, int sourceHeight = kHeight) {
    TFastDIB source(sourceWidth, -sourceHeight, 24);
    FillFrame(source);
    TFastDIB dest(width, -height, format == AV_PIX_FMT_BGR24 ? 24 : 32);
    // Made once outside the loop, so setting up the scaler is not timed; it is freed after the
    // last frame.
    SwsContext* context = sws_getContext(sourceWidth, sourceHeight, AV_PIX_FMT_BGR24, width, height, format,
                                         flags, nullptr, nullptr, nullptr);
    const std::uint8_t* sourcePlanes[1] = {source.Bits()};
    const int sourceStrides[1] = {source.BytesPerLine()};
    std::uint8_t* destPlanes[1] = {dest.Bits()};
    const int destStrides[1] = {dest.BytesPerLine()};
    for (auto _ : state) {
        // The slice starts at row 0 and spans the full source height, so one call yields a whole
        // frame.
        sws_scale(context, sourcePlanes, sourceStrides, 0, sourceHeight, destPlanes, destStrides);
        benchmark::DoNotOptimize(dest.Bits());
    }
    sws_freeContext(context);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("frames");
}

void ResizeBilinearOurs(benchmark::State& state) {
    Ours(state, 480, 270, 24, TResampleMode::rmSmooth);
}
void ResizeBilinearSwscale(benchmark::State& state) {
    Swscale(state, 480, 270, AV_PIX_FMT_BGR24, SWS_BILINEAR);
}
void StretchBackBilinearOurs(benchmark::State& state) {
    Ours(state, kWidth, kHeight, 24, TResampleMode::rmSmooth, kWidth / 2, kHeight / 2);
}
void StretchBackBilinearSwscale(benchmark::State& state) {
    Swscale(state, kWidth, kHeight, AV_PIX_FMT_BGR24, SWS_BILINEAR, kWidth / 2, kHeight / 2);
}
void ResizeNearestOurs(benchmark::State& state) {
    Ours(state, 480, 270, 24, TResampleMode::rmNearest);
}
void ResizeNearestSwscale(benchmark::State& state) {
    Swscale(state, 480, 270, AV_PIX_FMT_BGR24, SWS_POINT);
}
void Convert24To32Ours(benchmark::State& state) {
    Ours(state, kWidth, kHeight, 32, TResampleMode::rmNearest);
}
// Both sizes are equal, so SWS_POINT has nothing to resample; BGRA matches the byte order of a
// 32-bit DIB.
void Convert24To32Swscale(benchmark::State& state) {
    Swscale(state, kWidth, kHeight, AV_PIX_FMT_BGRA, SWS_POINT);
}

} // namespace

BENCHMARK(ResizeBilinearOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(ResizeBilinearSwscale)->Unit(benchmark::kMillisecond);
BENCHMARK(StretchBackBilinearOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(StretchBackBilinearSwscale)->Unit(benchmark::kMillisecond);
BENCHMARK(ResizeNearestOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(ResizeNearestSwscale)->Unit(benchmark::kMillisecond);
BENCHMARK(Convert24To32Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Convert24To32Swscale)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return RunBenchmarksWithSummary(argc, argv, [](const TBenchSummaryReporter& rows) {
        // Each prefix plus Ours or Swscale has to spell a function registered above, so a new pair
        // needs both its BENCHMARK lines and its prefix here.
        for (const char* name : {"ResizeBilinear", "StretchBackBilinear", "ResizeNearest", "Convert24To32"})
            rows.PrintRates(std::string(name) + " beside libswscale", std::string(name) + "Ours",
                            std::string(name) + "Swscale", "items_per_second", "fps", 1,
                            TBenchGoal::NoGoal());
    });
}
