// Cost of each built-in dewarp engine's steady view of a 1080p frame at its default scale, in the
// same run, one thread, beside the bare library view of the same view: the same lens, mount,
// angles, interpolation and output size, drawn by one FisheyeView (four for a quad) from the same
// 24-bit frame into a 24-bit picture. Goal: at least 0.9 of that view's frame rate. The engines
// whose contract stretches a view of half size back over the frame (ACTi, Axis second generation)
// are also shown beside the bare view followed by the same stretch, the least work such an engine
// can do; each engine's frame is compared byte for byte with its reference's picture, so that a
// reference that drew another view would show. The Axis engines, whose libraries work on 32-bit
// pixels, are also shown beside the same bare view drawn from and into 32-bit pictures. The Immervision
// single view and the Vivotek quad (four views of 480 x 270, stretched back over the frame; goal at most 1.2
// times the frame time of the bare 960 x 540 view and of the bare full-size view) keep a generic bare view as
// their reference. Each figure is the best of three runs of 30 frames, taken in turn with its reference's;
// the range shows the load, and the figures by this thread's processor time show less of it. An engine whose
// view replaces the frame gets a new copy of the frame before each frame, outside the timing.
#include "presentation/dewarp/engines/DewarpEngineACTi1.h"
#include "presentation/dewarp/engines/DewarpEngineAxis1.h"
#include "presentation/dewarp/engines/DewarpEngineAxis2.h"
#include "presentation/dewarp/engines/DewarpEngineDynacolor1.h"
#include "presentation/dewarp/engines/DewarpEngineGrandEye1.h"
#include "presentation/dewarp/engines/DewarpEngineImmervision1.h"
#include "presentation/dewarp/engines/DewarpEngineVivotek1.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "presentation/dewarp/fisheye/FisheyeView.h"
#include "tools/bench/BenchSummary.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <time.h>

namespace {

constexpr int Frames = 30;

TFastDIB Picture() {
    TFastDIB picture(1920, -1080, 24);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920 * 3; ++x)
            picture.Line(y)[x] = std::uint8_t((x * 7 + y * 13) & 0xFF);
    return picture;
}

struct TFigure {
    double Best = 0;      // frames a second, the best of the three runs by the wall clock
    double Worst = 0;     // the worst of them
    double Processor = 0; // the best by this thread's processor time (less swayed by the load)
};

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Time of work that is no part of the measured frames (a new copy of the frame for an engine whose
// view replaced it), left out of the figures.
double untimedWall = 0, untimedProcessor = 0;

class TUntimed {
public:
    TUntimed() : wall_(WallSeconds()), processor_(ThreadSeconds()) {}
    ~TUntimed() {
        untimedWall += WallSeconds() - wall_;
        untimedProcessor += ThreadSeconds() - processor_;
    }
    TUntimed(const TUntimed&) = delete;
    TUntimed& operator=(const TUntimed&) = delete;

private:
    double wall_, processor_;
};

// Three runs of `Frames` frames of each, taken in turn so that both see the same load.
std::pair<TFigure, TFigure> Measure(const std::function<void()>& first, const std::function<void()>& second) {
    std::vector<double> fps[2], processor[2];
    for (int run = 0; run < 3; ++run)
        for (int k = 0; k < 2; ++k) {
            const std::function<void()>& frame = k == 0 ? first : second;
            untimedWall = untimedProcessor = 0;
            const double start = WallSeconds();
            const double startProcessor = ThreadSeconds();
            for (int i = 0; i < Frames; ++i)
                frame();
            processor[k].push_back(Frames / (ThreadSeconds() - startProcessor - untimedProcessor));
            fps[k].push_back(Frames / (WallSeconds() - start - untimedWall));
        }
    const auto figure = [&](int k) {
        return TFigure{*std::max_element(fps[k].begin(), fps[k].end()),
                       *std::min_element(fps[k].begin(), fps[k].end()),
                       *std::max_element(processor[k].begin(), processor[k].end())};
    };
    return {figure(0), figure(1)};
}

// The figure's frame rate against the reference's, or with `AsTime` its frame time against the
// reference's; by the wall clock, then by processor time.
void Report(const char* name, const TFigure& figure, const TFigure& reference, bool AsTime) {
    const auto ratio = [AsTime](double ours, double against) {
        return AsTime ? against / ours : ours / against;
    };
    std::printf("  %-28s best %7.1f fps (%6.2f ms; range %.1f to %.1f), %.3f %s; by processor time %.1f fps, "
                "%.3f\n",
                name, figure.Best, 1000 / figure.Best, figure.Worst, figure.Best,
                ratio(figure.Best, reference.Best),
                AsTime ? "times the reference's frame time" : "of the reference's frame rate",
                figure.Processor, ratio(figure.Processor, reference.Processor));
}

// The bare library view of one engine's view: the same lens, mount, angles, interpolation and
// output size, drawn from the same 24-bit frame into a 24-bit picture.
struct TBareView {
    TFisheyeMount Mount = TFisheyeMount::Ceiling;
    TFisheyePerspective View;
    int Width = 960, Height = 540;
    TFisheyeInterpolation Interpolation = TFisheyeInterpolation::Bilinear;
    int Bpp = 24; // of the frame it reads and of its picture
};

// Draws one or four (a quad: one per quarter) bare views into `Out`, which has the views' size.
class TBareDrawing {
public:
    TBareDrawing(const TBareView& View, bool Quad) : quad_(Quad), out_(View.Width, -View.Height, View.Bpp) {
        for (TFisheyeView& view : views_) {
            view.SetLens(DefaultFisheyeLens(1920, 1080), View.Mount);
            view.SetPerspective(View.View);
            view.SetInterpolation(View.Interpolation);
        }
    }
    void Draw(const TFastDIB& Source) {
        if (!quad_) {
            views_[0].Render(Source, out_, QRect(0, 0, out_.Width(), out_.AbsHeight()));
            return;
        }
        const int w = out_.Width() / 2, h = out_.AbsHeight() / 2;
        for (int k = 0; k < 4; ++k)
            views_[k].Render(Source, out_, QRect(k % 2 * w, k / 2 * h, w, h));
    }
    const TFastDIB& Out() const { return out_; }

private:
    bool quad_;
    TFisheyeView views_[4];
    TFastDIB out_;
};

// How many bytes of two pictures of one size differ (-1: the sizes differ).
long Differences(const TFastDIB& A, const TFastDIB& B) {
    if (A.Width() != B.Width() || A.AbsHeight() != B.AbsHeight() || A.Bpp() != B.Bpp())
        return -1;
    long count = 0;
    for (int y = 0; y < A.AbsHeight(); ++y)
        for (int x = 0; x < A.Width() * A.BytesPerPixel(); ++x)
            count += A.Line(y)[x] != B.Line(y)[x];
    return count;
}

// One engine dewarping copies of the 1080p frame; a view of its own size gets a new copy.
class TEngineFrames {
public:
    TEngineFrames(const TFastDIB& Source, std::unique_ptr<T360DewarpEngine> Engine,
                  const std::function<void(T360DewarpEngine&)>& Setup)
        : source_(Source), engine_(std::move(Engine)) {
        if (Setup)
            Setup(*engine_);
        Reload();
    }
    void Dewarp() {
        if (frame_.Width() != 1920) {
            const TUntimed untimed;
            Reload();
        }
        engine_->Dewarp({}, frame_, 1920, 1080);
    }
    const TFastDIB& Frame() const { return frame_; }

private:
    void Reload() {
        frame_.SetSize(1920, -1080, 24);
        std::memcpy(frame_.Bits(), source_.Bits(), source_.SizeImage());
    }
    const TFastDIB& source_;
    std::unique_ptr<T360DewarpEngine> engine_;
    TFastDIB frame_;
};

void BM_DewarpEngines_1080p(benchmark::State& state) {
    const TFastDIB source = Picture();
    for (auto _ : state) {
        TFisheyeView bare;
        bare.SetLens(DefaultFisheyeLens(1920, 1080), TFisheyeMount::Ceiling);
        bare.SetPerspective({20, 45, 90});
        TFastDIB out(960, -540, 24);
        const std::function<void()> reference = [&] { bare.Render(source, out, QRect(0, 0, 960, 540)); };
        TFisheyeView whole;
        whole.SetLens(DefaultFisheyeLens(1920, 1080), TFisheyeMount::Ceiling);
        whole.SetPerspective({20, 45, 90});
        TFastDIB wholeOut(1920, -1080, 24);
        const std::function<void()> fullSize = [&] {
            whole.Render(source, wholeOut, QRect(0, 0, 1920, 1080));
        };
        std::printf("Each engine beside the bare library view of its own view (same lens, mount, angles, "
                    "interpolation and output size, 24-bit frame to a 24-bit picture), measured in turn "
                    "with it. Engines whose contract stretches a smaller view back over the frame are "
                    "also shown beside the bare view followed by the same stretch (ResizeDIB), which is "
                    "the least such an engine can do; \"same bytes\" compares the engine's frame with "
                    "that reference's picture.\n");

        // The engine's steady view of the frame beside its bare view; `stretch` (bilinear or
        // nearest) when the contract stretches the view back over the frame.
        const auto engine = [&](const char* name, std::unique_ptr<T360DewarpEngine> dewarp,
                                const std::function<void(T360DewarpEngine&)>& setup, const TBareView& view,
                                bool quad, const TResampleMode* stretch, bool thirtyTwo = false) {
            TEngineFrames frames(source, std::move(dewarp), setup);
            const std::function<void()> dewarpFrame = [&] { frames.Dewarp(); };
            TBareDrawing drawing(view, quad);
            const std::function<void()> bareView = [&] { drawing.Draw(source); };
            // A library that works on 32-bit pixels is also shown beside its view of them.
            TBareView wide = view;
            wide.Bpp = 32;
            TBareDrawing wideDrawing(wide, quad);
            TFastDIB wideSource;
            ConvertDIBDepth(source, wideSource, 32);
            TFastDIB stretched(1920, -1080, 24);
            const std::function<void()> bareAndStretch = [&] {
                drawing.Draw(source);
                ResizeDIB(drawing.Out(), stretched, *stretch);
            };
            dewarpFrame();
            if (stretch)
                bareAndStretch();
            else
                bareView();
            const long differences = Differences(frames.Frame(), stretch ? stretched : drawing.Out());
            std::printf(
                "%s: same bytes as its reference: %s\n", name,
                differences == 0
                    ? "yes"
                    : (differences < 0
                           ? "no (size)"
                           : QByteArray::number(qlonglong(differences)).append(" bytes differ").constData()));
            const auto [figure, against] = Measure(dewarpFrame, bareView);
            Report("  beside its bare view", figure, against, false);
            PrintBenchSummary(std::string(name) + " beside its bare view", figure.Best, against.Best, "fps",
                              TBenchGoal::Min(0.9));
            if (thirtyTwo) {
                const auto [again, wideFigure] = Measure(dewarpFrame, [&] { wideDrawing.Draw(wideSource); });
                Report("  beside it in 32 bits", again, wideFigure, false);
            }
            if (!stretch)
                return;
            const auto [again, floor] = Measure(dewarpFrame, bareAndStretch);
            Report("  beside bare view + stretch", again, floor, false);
        };
        const TResampleMode smooth = TResampleMode::rmSmooth, nearest = TResampleMode::rmNearest;
        T360DewarpEngineConfigACTi1 acti;
        // Mode 2 (a ceiling), every virtual camera at pan 0, tilt 0 (down the lens axis), zoom 128
        // (90°), at half size.
        const TBareView actiView{TFisheyeMount::Ceiling, {0, 90, 90}, 960, 540};
        engine("ACTi single (960 x 540)", std::make_unique<T360DewarpEngineACTi1>(acti.Save()), nullptr,
               actiView, false, &smooth);
        engine(
            "ACTi quad (4 x 480 x 270)", std::make_unique<T360DewarpEngineACTi1>(acti.Save()),
            [](T360DewarpEngine& e) { e.Toolbar()->OnViewChange(e.Toolbar(), ibQuad, 1); }, actiView, true,
            &smooth);
        T360DewarpEngineConfigAxis1 axis1;
        // A new instance on a ceiling: pan 0, tilt 45, 90° wide, at the frame's size.
        engine("Axis first generation (1920 x 1080)", std::make_unique<T360DewarpEngineAxis1>(axis1.Save()),
               nullptr, {TFisheyeMount::Ceiling, {0, 45, 90}, 1920, 1080}, false, nullptr, true);
        T360DewarpEngineConfigAxis2 axis2;
        // Camera position 0 is a wall: pan 0, tilt 0, 90° wide, at half size.
        engine("Axis second generation (960 x 540)", std::make_unique<T360DewarpEngineAxis2>(axis2.Save()),
               nullptr, {TFisheyeMount::Wall, {0, 0, 90}, 960, 540}, false, &nearest, true);
        T360DewarpEngineConfigDynacolor1 dynacolor;
        dynacolor.Resolution = 1;
        // The fixed circle does not fit a 1080p frame: the default circle, looked at 45° down.
        engine("Dynacolor (800 x 600)", std::make_unique<T360DewarpEngineDynacolor1>(dynacolor.Save()),
               nullptr, {TFisheyeMount::Ceiling, {0, 45, 90}, 800, 600}, false, nullptr);
        T360DewarpEngineConfigGrandEye1 grandEye;
        // Wall angle 0 is a ceiling; the first view at pan 50, tilt 50 (65° down), 50° wide,
        // medium quality (bilinear), at the frame's size.
        engine("GrandEye (1920 x 1080)", std::make_unique<T360DewarpEngineGrandEyeV1>(grandEye.Save()),
               nullptr, {TFisheyeMount::Ceiling, {50, 65, 50}, 1920, 1080}, false, nullptr);

        // The engines that keep their earlier references.
        const auto [bareFigure, fullFigure] = Measure(reference, fullSize);
        std::printf("bare view (960 x 540, pan 20, tilt 45, 90°) %.1f fps (%.2f ms; range %.1f to %.1f; by "
                    "processor time %.1f), the same at 1920 x 1080 %.1f fps (by processor time %.1f)\n",
                    bareFigure.Best, 1000 / bareFigure.Best, bareFigure.Worst, bareFigure.Best,
                    bareFigure.Processor, fullFigure.Best, fullFigure.Processor);
        const auto other = [&](const char* name, std::unique_ptr<T360DewarpEngine> dewarp,
                               const std::function<void(T360DewarpEngine&)>& setup,
                               const std::function<void()>& against, bool asTime) {
            TEngineFrames frames(source, std::move(dewarp), setup);
            const auto [figure, reference] = Measure([&] { frames.Dewarp(); }, against);
            Report(name, figure, reference, asTime);
            // A frame time of at most 1.2 times the reference's is a frame rate of at least 1 / 1.2 of it.
            PrintBenchSummary(name, figure.Best, reference.Best, "fps",
                              TBenchGoal::Min(asTime ? 1 / 1.2 : 0.9));
        };
        T360DewarpEngineConfigImmervision1 immervision;
        other("Immervision single", std::make_unique<T360DewarpEngineImmervision1>(immervision.Save()),
              nullptr, reference, false);
        T360DewarpEngineConfigVivotek1 vivotek;
        vivotek.CameraPosition = 1;
        other(
            "Vivotek quad (beside 1 view)", std::make_unique<T360DewarpEngineVivotek1>(vivotek.Save()),
            [](T360DewarpEngine& e) { e.Toolbar()->OnViewChange(e.Toolbar(), ibQuad, 1); }, reference, true);
        other(
            "Vivotek quad (beside 1 full)", std::make_unique<T360DewarpEngineVivotek1>(vivotek.Save()),
            [](T360DewarpEngine& e) { e.Toolbar()->OnViewChange(e.Toolbar(), ibQuad, 1); }, fullSize, true);
    }
}

BENCHMARK(BM_DewarpEngines_1080p)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
