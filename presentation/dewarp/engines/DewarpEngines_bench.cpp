// Cost of each built-in dewarp engine's steady view of a 1080p frame at its default scale, beside
// the bare library view the engines build on (one 960 x 540 perspective view of the same frame),
// in the same run, one thread: goal at least 0.9 of the bare view's frame rate. The ACTi quad
// stands beside four bare views of a quarter each. Each figure is the best of three runs of 30
// frames; the range shows the load.
#include "presentation/dewarp/engines/DewarpEngineACTi1.h"
#include "presentation/dewarp/engines/DewarpEngineAxis1.h"
#include "presentation/dewarp/engines/DewarpEngineAxis2.h"
#include "presentation/dewarp/engines/DewarpEngineDynacolor1.h"
#include "presentation/dewarp/engines/DewarpEngineGrandEye1.h"
#include "presentation/dewarp/fisheye/FisheyeView.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int Frames = 30;

TFastDIB Picture() {
    TFastDIB picture(1920, -1080, 24);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920 * 3; ++x)
            picture.Line(y)[x] = std::uint8_t((x * 7 + y * 13) & 0xFF);
    return picture;
}

// Best and worst frames a second of three runs.
std::pair<double, double> Measure(const std::function<void()>& frame) {
    std::vector<double> fps;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Frames; ++i)
            frame();
        fps.push_back(Frames /
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return {*std::max_element(fps.begin(), fps.end()), *std::min_element(fps.begin(), fps.end())};
}

void Report(const char* name, std::pair<double, double> figure, double reference) {
    std::printf("  %-28s best %7.1f fps (%6.2f ms; range %.1f to %.1f), %.3f of the bare view\n", name,
                figure.first, 1000 / figure.first, figure.second, figure.first, figure.first / reference);
}

void BM_DewarpEngines_1080p(benchmark::State& state) {
    const TFastDIB source = Picture();
    for (auto _ : state) {
        TFisheyeView bare;
        bare.SetLens(DefaultFisheyeLens(1920, 1080), TFisheyeMount::Ceiling);
        bare.SetPerspective({20, 45, 90});
        TFastDIB out(960, -540, 24);
        const auto reference = Measure([&] { bare.Render(source, out, QRect(0, 0, 960, 540)); });
        TFisheyeView quarters[4];
        for (int k = 0; k < 4; ++k) {
            quarters[k].SetLens(DefaultFisheyeLens(1920, 1080), TFisheyeMount::Ceiling);
            quarters[k].SetPerspective({90.0 * k, 45, 90});
        }
        const auto four = Measure([&] {
            for (int k = 0; k < 4; ++k)
                quarters[k].Render(source, out, QRect(k % 2 * 480, k / 2 * 270, 480, 270));
        });
        std::printf("bare view %.1f fps (%.2f ms), four quarter views %.1f fps\n", reference.first,
                    1000 / reference.first, four.first);

        const auto engine = [&](const char* name, std::unique_ptr<T360DewarpEngine> dewarp,
                                const std::function<void(T360DewarpEngine&)>& setup, double against) {
            if (setup)
                setup(*dewarp);
            TFastDIB frame(1920, -1080, 24);
            const auto reload = [&] {
                frame.SetSize(1920, -1080, 24);
                std::memcpy(frame.Bits(), source.Bits(), source.SizeImage());
            };
            reload();
            Report(name, Measure([&] {
                       if (frame.Width() != 1920) // a view of its own size
                           reload();
                       dewarp->Dewarp({}, frame, 1920, 1080);
                   }),
                   against);
        };
        T360DewarpEngineConfigACTi1 acti;
        engine("ACTi single", std::make_unique<T360DewarpEngineACTi1>(acti.Save()), nullptr, reference.first);
        engine(
            "ACTi quad (beside 4 views)", std::make_unique<T360DewarpEngineACTi1>(acti.Save()),
            [](T360DewarpEngine& e) { e.Toolbar()->OnViewChange(e.Toolbar(), ibQuad, 1); }, four.first);
        T360DewarpEngineConfigAxis1 axis1;
        engine("Axis first generation", std::make_unique<T360DewarpEngineAxis1>(axis1.Save()), nullptr,
               reference.first);
        T360DewarpEngineConfigAxis2 axis2;
        engine("Axis second generation", std::make_unique<T360DewarpEngineAxis2>(axis2.Save()), nullptr,
               reference.first);
        T360DewarpEngineConfigDynacolor1 dynacolor;
        dynacolor.Resolution = 1;
        engine("Dynacolor (800 x 600)", std::make_unique<T360DewarpEngineDynacolor1>(dynacolor.Save()),
               nullptr, reference.first);
        T360DewarpEngineConfigGrandEye1 grandEye;
        engine("GrandEye", std::make_unique<T360DewarpEngineGrandEyeV1>(grandEye.Save()), nullptr,
               reference.first);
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
