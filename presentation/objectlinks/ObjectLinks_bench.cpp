// Milliseconds per composition of a 1920 x 1080 frame in a 1920 x 1080 render with 20 polygon and
// 10 icon object links shown over it at their idle level, beside the same composition without
// links, in one run: compare the "WithLinks" row with the "WithoutLinks" one (goal: at most 1.2
// times). The links stand still at one level, as they do between mouse movements: each keeps the
// picture it drew (a polygon about 250 x 160 pixels here, an icon), and the composition blends the
// pixels the engine kept of it, while the composition without links is a plain copy of the frame.
#include "foundation/threads/FakeClock.h"
#include "foundation/threads/SharedTimer.h"
#include "presentation/objectlinks/VisualObjectLinksRender.h"
#include "presentation/render/VideoRender.h"
#include "tools/bench/BenchSummary.h"

#include <QApplication>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

QByteArray Links() {
    TVisualObjectLinkList list;
    for (int i = 0; i < 30; ++i) {
        TVisualObjectLink link;
        link.ObjectLinkID.ObjectID = {otCamera, {}, QStringLiteral("Camera %1").arg(i), {}};
        link.RefWidth = kWidth;
        link.RefHeight = kHeight;
        const int x = 40 + (i % 6) * 310;
        const int y = 40 + (i / 6) * 200;
        if (i < 20) {
            link.LinkType = vlPolygon;
            link.Color = TVisualObjectLinkColor(lcWhite + i % 9);
            link.Position = {
                {x, y}, {x + 240, y + 20}, {x + 200, y + 150}, {x + 30, y + 130}, {x + 90, y + 60}};
        } else {
            link.LinkType = vlIcon;
            link.ImgFilename = QStringLiteral("Camera_Dome_Red.png");
            link.Position = {{x + 100, y + 80}, {100, 100}};
        }
        list.Add(link);
    }
    return list.Serialize();
}

void Compose(benchmark::State& state, bool withLinks) {
    TFakeClock clock;
    CreateSharedTimerEngine(clock, edCaller);
    {
        QWidget parent;
        parent.resize(kWidth, kHeight);
        auto* render = new TVideoRender(&parent);
        render->setGeometry(0, 0, kWidth, kHeight);
        parent.show();
        QCoreApplication::processEvents();
        render->BloquearBitmap();
        render->Bitmap.SetSize(kWidth, -kHeight, 24);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth * 3; ++x)
                render->Bitmap.Line(y)[x] = std::uint8_t(x * 7 + y * 13);
        render->DesbloquearBitmap();

        TVisualObjectLinksRender links(render);
        if (withLinks) {
            links.Load(Links());
            render->OnBeforeUpdateBitmap = [&](TVideoRender*) { links.Render(); };
            // A movement over the video shows the links at their idle level.
            QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(render, &move);
            for (int i = 0; i < 30; ++i) {
                clock.Advance(std::chrono::milliseconds(10));
                SharedTimerEngine()->Tick();
                QCoreApplication::processEvents();
            }
        }
        for (auto _ : state)
            render->AtualizarBitmap(false, false);
        state.SetItemsProcessed(state.iterations());
        state.SetLabel("frames");
        render->OnBeforeUpdateBitmap = nullptr;
    }
    FreeSharedTimerEngine();
}

void WithoutLinks(benchmark::State& state) {
    Compose(state, false);
}
void WithLinks(benchmark::State& state) {
    Compose(state, true);
}
BENCHMARK(WithoutLinks)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(WithLinks)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarksWithSummary(argc, argv, [](const TBenchSummaryReporter& rows) {
        rows.PrintTimes("composition with 30 object links beside without", "WithLinks", "WithoutLinks", "ms",
                        TBenchGoal::Max(1.2));
    });
}
