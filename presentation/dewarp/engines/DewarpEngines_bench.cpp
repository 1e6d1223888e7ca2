// Cost of each built-in dewarp engine's steady view of a 1080p frame at its default scale, beside
// the bare library view the engines build on (one 960 x 540 perspective view of the same frame),
// in the same run, one thread: goal at least 0.9 of the bare view's frame rate. The ACTi quad
// stands beside four bare views of a quarter each. The Vivotek quad (four views of 480 x 270,
// stretched back over the frame) stands beside the one bare view of the same area and beside one
// bare view of the frame's full size: goal at most 1.2 times the frame time. Each figure is the best
// of three runs of 30 frames, taken in turn with its reference's; the range shows the load, and
// the figures by this thread's processor time show less of it.
#include "presentation/dewarp/engines/DewarpEngineACTi1.h"
#include "presentation/dewarp/engines/DewarpEngineAxis1.h"
#include "presentation/dewarp/engines/DewarpEngineAxis2.h"
#include "presentation/dewarp/engines/DewarpEngineDynacolor1.h"
#include "presentation/dewarp/engines/DewarpEngineGrandEye1.h"
#include "presentation/dewarp/engines/DewarpEngineImmervision1.h"
#include "presentation/dewarp/engines/DewarpEngineVivotek1.h"
#include "presentation/dewarp/fisheye/FisheyeView.h"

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

// Three runs of `Frames` frames of each, taken in turn so that both see the same load.
std::pair<TFigure, TFigure> Measure(const std::function<void()>& first, const std::function<void()>& second) {
    std::vector<double> fps[2], processor[2];
    for (int run = 0; run < 3; ++run)
        for (int k = 0; k < 2; ++k) {
            const std::function<void()>& frame = k == 0 ? first : second;
            const auto start = std::chrono::steady_clock::now();
            const double startProcessor = ThreadSeconds();
            for (int i = 0; i < Frames; ++i)
                frame();
            processor[k].push_back(Frames / (ThreadSeconds() - startProcessor));
            fps[k].push_back(Frames /
                             std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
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

void BM_DewarpEngines_1080p(benchmark::State& state) {
    const TFastDIB source = Picture();
    for (auto _ : state) {
        TFisheyeView bare;
        bare.SetLens(DefaultFisheyeLens(1920, 1080), TFisheyeMount::Ceiling);
        bare.SetPerspective({20, 45, 90});
        TFastDIB out(960, -540, 24);
        const std::function<void()> reference = [&] { bare.Render(source, out, QRect(0, 0, 960, 540)); };
        TFisheyeView quarters[4];
        for (int k = 0; k < 4; ++k) {
            quarters[k].SetLens(DefaultFisheyeLens(1920, 1080), TFisheyeMount::Ceiling);
            quarters[k].SetPerspective({90.0 * k, 45, 90});
        }
        const std::function<void()> four = [&] {
            for (int k = 0; k < 4; ++k)
                quarters[k].Render(source, out, QRect(k % 2 * 480, k / 2 * 270, 480, 270));
        };
        TFisheyeView whole;
        whole.SetLens(DefaultFisheyeLens(1920, 1080), TFisheyeMount::Ceiling);
        whole.SetPerspective({20, 45, 90});
        TFastDIB wholeOut(1920, -1080, 24);
        const std::function<void()> fullSize = [&] {
            whole.Render(source, wholeOut, QRect(0, 0, 1920, 1080));
        };
        const auto [bareFigure, fourFigure] = Measure(reference, four);
        std::printf("bare view %.1f fps (%.2f ms; range %.1f to %.1f; by processor time %.1f), four quarter "
                    "views %.1f fps (by processor time %.1f); each engine's reference is measured again "
                    "in turn with it\n",
                    bareFigure.Best, 1000 / bareFigure.Best, bareFigure.Worst, bareFigure.Best,
                    bareFigure.Processor, fourFigure.Best, fourFigure.Processor);

        const auto engine = [&](const char* name, std::unique_ptr<T360DewarpEngine> dewarp,
                                const std::function<void(T360DewarpEngine&)>& setup,
                                const std::function<void()>& against, bool asTime = false) {
            if (setup)
                setup(*dewarp);
            TFastDIB frame(1920, -1080, 24);
            const auto reload = [&] {
                frame.SetSize(1920, -1080, 24);
                std::memcpy(frame.Bits(), source.Bits(), source.SizeImage());
            };
            reload();
            const auto [figure, reference] = Measure(
                [&] {
                    if (frame.Width() != 1920) // a view of its own size
                        reload();
                    dewarp->Dewarp({}, frame, 1920, 1080);
                },
                against);
            Report(name, figure, reference, asTime);
        };
        T360DewarpEngineConfigACTi1 acti;
        engine("ACTi single", std::make_unique<T360DewarpEngineACTi1>(acti.Save()), nullptr, reference);
        engine(
            "ACTi quad (beside 4 views)", std::make_unique<T360DewarpEngineACTi1>(acti.Save()),
            [](T360DewarpEngine& e) { e.Toolbar()->OnViewChange(e.Toolbar(), ibQuad, 1); }, four);
        T360DewarpEngineConfigAxis1 axis1;
        engine("Axis first generation", std::make_unique<T360DewarpEngineAxis1>(axis1.Save()), nullptr,
               reference);
        T360DewarpEngineConfigAxis2 axis2;
        engine("Axis second generation", std::make_unique<T360DewarpEngineAxis2>(axis2.Save()), nullptr,
               reference);
        T360DewarpEngineConfigDynacolor1 dynacolor;
        dynacolor.Resolution = 1;
        engine("Dynacolor (800 x 600)", std::make_unique<T360DewarpEngineDynacolor1>(dynacolor.Save()),
               nullptr, reference);
        T360DewarpEngineConfigGrandEye1 grandEye;
        engine("GrandEye", std::make_unique<T360DewarpEngineGrandEyeV1>(grandEye.Save()), nullptr, reference);
        T360DewarpEngineConfigImmervision1 immervision;
        engine("Immervision single", std::make_unique<T360DewarpEngineImmervision1>(immervision.Save()),
               nullptr, reference);
        T360DewarpEngineConfigVivotek1 vivotek;
        vivotek.CameraPosition = 1;
        engine(
            "Vivotek quad (beside 1 view)", std::make_unique<T360DewarpEngineVivotek1>(vivotek.Save()),
            [](T360DewarpEngine& e) { e.Toolbar()->OnViewChange(e.Toolbar(), ibQuad, 1); }, reference, true);
        engine(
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
