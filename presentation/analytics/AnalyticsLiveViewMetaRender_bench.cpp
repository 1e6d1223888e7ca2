// Milliseconds per composition of a 1920 x 1080 frame in a 1280 x 720 render with the analytics
// of a busy scene drawn over it (50 moving objects with 30-point trails and three labels each,
// 8 zones, 4 counters), beside the same composition without metadata, in one run: compare the
// "WithMetadata" row with the "WithoutMetadata" one (goal: at most 1.25 times). The
// overlays_created_per_frame counter of the scene's steady frames should be 0.
#include "presentation/analytics/AnalyticsLiveViewMetaRender.h"
#include "presentation/render/VideoRender.h"
#include "tools/bench/BenchSummary.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;

// Everything lies within the 1920 x 1080 frame except the tails of the leftmost trails. Object 49
// has its box at (1680, 880)-(1770, 1030), while object 0, with x = 60, ends its trail at 60 + 45
// - 29 x 4 = -11.
struct TScene {
    TAnalyticsObjectsList Objects;
    TAnalyticsZoneList Zones;
    TAnalyticsCounterList Counters;

    TScene() {
        Objects.Width = Zones.Width = Counters.Width = kFrameWidth;
        Objects.Height = Zones.Height = Counters.Height = kFrameHeight;
        for (int i = 0; i < 50; ++i) {
            auto* object = new TAnalyticsObject;
            object->ID = i;
            // 17 of the 50 objects are alarmed. The others are drawn too, because a new painter
            // starts with every option on.
            object->Alarmed = i % 3 == 0;
            const int x = 60 + (i % 10) * 180;
            const int y = 120 + (i / 10) * 190;
            object->Position = {x, y, x + 90, y + 150};
            for (int p = 0; p < 30; ++p)
                object->Trail.push_back({x + 45 - p * 4, y + 150 + (p % 5) * 3});
            object->Properties.Add(new TAnalyticsObjectPropertyClassification(1, QStringLiteral("PESSOA")));
            object->Properties.Add(new TAnalyticsObjectPropertySpeed(QStringLiteral("4 km/h")));
            object->Properties.Add(new TAnalyticsObjectPropertyArea(QStringLiteral("1,2 m²")));
            Objects.Add(object);
        }
        for (int i = 0; i < 8; ++i) {
            auto* zone = new TAnalyticsZone;
            zone->ID = i;
            // The low byte of a zone colour is red, so even zones get 0x00FF00 (green) and odd
            // ones 0xFF0000 (blue), alternating with the polygon and tripwire styles.
            zone->Color = 0x00FF00 << (i % 2 * 8);
            zone->ZoneStyle = i % 2 ? azsTripwire : azsPolygon;
            const int x = (i % 4) * 480;
            const int y = (i / 4) * 540;
            zone->Position = {{x + 20, y + 20}, {x + 440, y + 40}, {x + 400, y + 500}, {x + 40, y + 480}};
            Zones.Add(zone);
        }
        for (int i = 0; i < 4; ++i) {
            auto* counter = new TAnalyticsCounter;
            counter->ID = i;
            counter->Name = QStringLiteral("Contador %1").arg(i + 1);
            counter->Value = 100 + i;
            counter->Color = 0xFFFFFF;
            counter->Position = {20 + i * 470, 960, 300 + i * 470, 1060};
            Counters.Add(counter);
        }
    }
    // The objects walk a pixel each frame.
    void Step(int frame) {
        // Odd frames add 1 and even ones subtract 1, so a box alternates between two places and
        // never drifts. Object 0 goes from 60..150 to 59..149, in the control from 40..100 to
        // 39..99: it moves by one control pixel but stays 60 wide. The trails keep their points.
        for (TAnalyticsObject* object : Objects) {
            const int dx = frame % 2 ? 1 : -1;
            object->Position.Left += dx;
            object->Position.Right += dx;
        }
    }
};

void Compose(benchmark::State& state, bool withMetadata) {
    // Declared before the painter and so destroyed after it. The render is a child of this widget
    // and is deleted with it, which keeps the rule that a render outlives its painter.
    QWidget parent;
    parent.resize(1280, 720);
    auto* render = new TVideoRender(&parent);
    render->setGeometry(0, 0, 1280, 720);
    render->SetResizeType(trdResize);
    parent.show();
    QCoreApplication::processEvents();
    render->BloquearBitmap();
    render->Bitmap.SetSize(kFrameWidth, -kFrameHeight, 24);
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth * 3; ++x)
            render->Bitmap.Line(y)[x] = std::uint8_t(x * 7 + y * 13);
    render->DesbloquearBitmap();

    TScene scene;
    TAnalyticsLiveViewMetaRender painter(render);
    // Both variants take the lock and compose the frame, so their times differ by the painter's
    // three calls and the small cost of Step.
    const auto draw = [&](int frame) {
        render->BloquearBitmap();
        if (withMetadata) {
            scene.Step(frame);
            painter.RenderZones(scene.Zones);
            painter.RenderObjects(scene.Objects);
            painter.RenderCounters(scene.Counters);
        }
        render->DesbloquearBitmap();
        render->AtualizarBitmap(false, false);
    };
    // The first frame creates the overlays, so it runs before the timed loop and before the count
    // that the steady frames are compared with.
    draw(0);
    const int created = painter.OverlaysCreated();
    int frame = 1;
    for (auto _ : state)
        draw(frame++);
    // Overlays created after the first frame, averaged over the timed frames. The lower limit of 1
    // keeps the divisor from being zero.
    state.counters["overlays_created_per_frame"] =
        double(painter.OverlaysCreated() - created) / double(std::max<std::int64_t>(state.iterations(), 1));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("frames");
}

void WithoutMetadata(benchmark::State& state) {
    Compose(state, false);
}
void WithMetadata(benchmark::State& state) {
    Compose(state, true);
}
BENCHMARK(WithoutMetadata)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(WithMetadata)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so this must be set first.
    // It lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarksWithSummary(argc, argv, [](const TBenchSummaryReporter& rows) {
        rows.PrintTimes("composition with a busy scene's analytics beside without", "WithMetadata",
                        "WithoutMetadata", "ms", TBenchGoal::Max(1.25));
    });
}
