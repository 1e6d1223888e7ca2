// The sample export's fisheye camera: listed with its lens once its folder is there, and in the
// player window its pane plays the chart dewarped, with the engine's toolbar, and shows the
// camera's object links when the mouse moves over it, lit under the pointer.
#include "tools/sampleexport/SampleFisheyeCamera.h"

#include "player/cameraptz/CameraPTZServices.h"
#include "player/cameraptz/PlaybackCameraPTZ.h"
#include "player/start/PlayerStartUp.h"
#include "player/windowptz/MediaPlayerObjectLinks.h"
#include "player/windowptz/MediaPlayerPTZ.h"
#include "presentation/dewarp/DewarpEngine.h"
#include "presentation/dewarp/DewarpToolbar.h"
#include "presentation/objectlinks/VisualObjectLinks.h"
#include "presentation/objectlinks/VisualObjectLinksRender.h"
#include "presentation/render/VideoRenderOverlay.h"
#include "tools/sampleexport/SampleExport.h"
#include "tools/sampleexport/SampleExportWindowTestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace std::chrono_literals;

THarnessExport FisheyeExport(const QString& Folder) {
    return SampleTestExport(Folder, 480, 360);
}

int ColourDistance(QRgb A, QRgb B) {
    return std::abs(qRed(A) - qRed(B)) + std::abs(qGreen(A) - qGreen(B)) + std::abs(qBlue(A) - qBlue(B));
}

// The chart sector whose colour Pixel shows after coding and scaling; -1 for none.
int ChartSectorOf(QRgb Pixel) {
    int nearest = -1;
    for (int sector = 0; sector < 8; ++sector)
        if (ColourDistance(Pixel, SampleFisheyeSectorColor(sector)) < 90 &&
            (nearest < 0 || ColourDistance(Pixel, SampleFisheyeSectorColor(sector)) <
                                ColourDistance(Pixel, SampleFisheyeSectorColor(nearest))))
            nearest = sector;
    return nearest;
}

} // namespace

// The chart itself: each sector in its own colour, ring borders black, white outside the circle.
TEST(SampleFisheyeCamera, TheChartColoursEverySectorAndPartsTheRings) {
    const QImage chart = SampleFisheyeChart(400, 400);
    const auto at = [&](int x, int y) { return chart.pixel(x, y); };
    // Halfway out, in the middle of each sector (clockwise from the right on the picture).
    for (int sector = 0; sector < 8; ++sector) {
        const double angle = sector * 45 * 3.14159265 / 180;
        const int x = 200 + int(100 * std::cos(angle)), y = 200 + int(100 * std::sin(angle));
        EXPECT_EQ(at(x, y), SampleFisheyeSectorColor(sector)) << sector;
        EXPECT_EQ(ChartSectorOf(at(x, y)), sector);
    }
    EXPECT_EQ(at(200 + 200 / 3, 200), qRgb(0, 0, 0));
    // Sector 0 reaches 22.5° either side of the right.
    EXPECT_EQ(at(300, 200 - 35), SampleFisheyeSectorColor(0));
    EXPECT_EQ(at(300, 200 + 35), SampleFisheyeSectorColor(0));
    EXPECT_EQ(at(200 + 400 / 3, 201), qRgb(0, 0, 0));
    EXPECT_EQ(at(2, 2), qRgb(255, 255, 255));
}

// The camera has a folder of its own, and its entry carries the fisheye lens and its engine only
// when that folder is there.
TEST(SampleFisheyeCamera, IsListedWithItsLensOnceWritten) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const THarnessExport e = FisheyeExport(out.path());
    QString error;
    ASSERT_TRUE(WriteSampleRecordings(e, error)) << error.toStdString();
    EXPECT_EQ(SampleExportInformation(e).Cameras.size(), 1);

    ASSERT_TRUE(WriteSampleFisheyeCamera(e, error)) << error.toStdString();
    const TMediaPlayerExportInformation info = SampleExportInformation(e);
    ASSERT_EQ(info.Cameras.size(), 2);
    EXPECT_EQ(info.Cameras[1].Name, QStringLiteral("Fisheye"));
    EXPECT_EQ(info.Cameras[1].Lens.LensType, ltFisheye);
    EXPECT_EQ(info.Cameras[1].DewarpEngine, deVivotek1);
    // The record keeps them through the copy of the player.
    TMediaPlayerExportInformationCamera read;
    ASSERT_TRUE(read.Load(info.Cameras[1].Save()));
    EXPECT_EQ(read.Lens.LensData, SampleFisheyeLens().LensData);
    const TMediaPlayerPlaybackLocalCameraDataList cameras = BuildLocalCameraList(info, out.path() + u'/');
    ASSERT_EQ(cameras.size(), 2);
    EXPECT_FALSE(QDir(cameras[1].Path).isEmpty());
}

// The window over the sample export with the PTZ and object-link parts, on a fake clock.
class SampleFisheyeCameraWindow : public TSampleExportWindowTest {
protected:
    void SetUp() override {
        // The engines the fisheye lens asks for.
        RegisterCameraPTZServices();
        Open(FisheyeExport(folder_.path()), &WriteSampleFisheyeCamera, 1000, 600,
             {&MakeMediaPlayerPTZ, &MakeMediaPlayerObjectLinks});
    }

    TPlaybackCameraPTZ* FisheyePane() const {
        return dynamic_cast<TPlaybackCameraPTZ*>(PaneOf(QStringLiteral("Fisheye")));
    }
};

TEST_F(SampleFisheyeCameraWindow, PaneShowsTheToolbarAndTheCentreSectorThenTheLinkIdleAndLitUnderThePointer) {
    TPlaybackCameraPTZ* pane = FisheyePane();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->DewarpEngine(), nullptr) << "the lens made no engine";
    ASSERT_NE(pane->DewarpEngine()->Toolbar(), nullptr);

    // Played until the pane's centre shows the chart: on the ceiling the view starts on the
    // picture's right at half tilt, inside sector 0.
    QImage shown;
    const auto centre = [&] { return shown.pixel(shown.width() / 2, shown.height() / 2); };
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
        Run(20);
        if (pane->FrameInfo().FrameNum < 0)
            continue;
        shown = PaneOnScreen(*pane);
        if (ChartSectorOf(centre()) == 0)
            break;
    }
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(ChartSectorOf(centre()), 0) << std::hex << centre();

    // The toolbar's open-close button is painted over the picture, where the toolbar's overlay
    // lies: its pixels are no chart colour.
    TVideoRenderOverlay* toolbar = pane->DewarpEngine()->ToolbarOverlay();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_TRUE(toolbar->Visible);
    const TRect bounds = toolbar->GetBoundsRect();
    const T360DewarpToolbarBitmap* button =
        pane->DewarpEngine()->Toolbar()->Bitmaps().LocateBitmap(ibOpenClose);
    ASSERT_NE(button, nullptr);
    const QRect onPane = button->HitRect.translated(bounds.Left, bounds.Top).intersected(shown.rect());
    ASSERT_FALSE(onPane.isEmpty());
    int foreign = 0;
    for (int y = onPane.top(); y <= onPane.bottom(); ++y)
        for (int x = onPane.left(); x <= onPane.right(); ++x)
            foreign += ChartSectorOf(shown.pixel(x, y)) < 0 ? 1 : 0;
    EXPECT_GT(foreign, onPane.width() * onPane.height() / 4) << "of " << onPane.width() * onPane.height();

    // Exported cameras carry no links: the camera's links render is given a blue polygon over
    // the picture's middle, which stays hidden until the mouse moves over the pane. The links are
    // loaded while the camera stands paused, so nothing has drawn them yet.
    window_->HandleOnPlaybackControlClick(window_->btnPause);
    Run(100);
    TVisualObjectLink link;
    link.LinkType = vlPolygon;
    link.Color = lcBlue;
    link.Position = {{80, 60}, {240, 60}, {240, 180}, {80, 180}};
    link.RefWidth = 320;
    link.RefHeight = 240;
    link.ObjectLinkID.ObjectID.ObjectType = otCamera;
    link.ObjectLinkID.ObjectID.Name = QStringLiteral("Cam1");
    TVisualObjectLinkList links;
    links.Add(link);
    ASSERT_TRUE(pane->ObjectLinksRender().Load(links.Serialize()));
    ASSERT_EQ(pane->ObjectLinksRender().Count(), 1);
    Run(300);
    const QImage before = PaneOnScreen(*pane);
    // The pointer comes onto the pane outside the polygon: the links show at their idle level.
    // Then it moves to a place inside the polygon's middle half: the polygon is lit.
    QTest::mouseMove(pane, QPoint(pane->width() / 20, pane->height() / 2));
    Run(300);
    const QImage idle = PaneOnScreen(*pane);
    QTest::mouseMove(pane, pane->rect().center() + QPoint(-pane->width() / 10, pane->height() / 20));
    Run(300);
    const QImage lit = PaneOnScreen(*pane);
    EXPECT_TRUE(pane->ObjectLinksRender().Object(0).Hovered());
    // The polygon is blended over the picture with the link's colour at the idle alpha, then at
    // the lit one, around a place away from the pointer's own place.
    const QPoint probe = pane->rect().center() + QPoint(pane->width() / 10, 0);
    const QRgb blue = qRgb(8, 91, 140);
    const auto blended = [&](QRgb under, int transparency) {
        const int alpha = TransparencyToAlpha(transparency);
        const auto mix = [&](int link, int picture) {
            return (link * alpha + picture * (255 - alpha)) / 255;
        };
        return qRgb(mix(qRed(blue), qRed(under)), mix(qGreen(blue), qGreen(under)),
                    mix(qBlue(blue), qBlue(under)));
    };
    int idleMatches = 0;
    int litMatches = 0;
    for (int y = probe.y() - 5; y <= probe.y() + 5; ++y)
        for (int x = probe.x() - 5; x <= probe.x() + 5; ++x) {
            idleMatches += ColourDistance(idle.pixel(x, y), blended(before.pixel(x, y), 86)) <= 6 ? 1 : 0;
            litMatches += ColourDistance(lit.pixel(x, y), blended(before.pixel(x, y), 15)) <= 6 ? 1 : 0;
        }
    EXPECT_GT(idleMatches, 11 * 11 * 3 / 4) << std::hex << before.pixel(probe) << " -> " << idle.pixel(probe);
    EXPECT_GT(litMatches, 11 * 11 * 3 / 4) << std::hex << before.pixel(probe) << " -> " << lit.pixel(probe);
    // Outside the polygon the picture is left as it was.
    const QPoint outside(pane->width() / 20, pane->height() - 4);
    EXPECT_LT(ColourDistance(lit.pixel(outside), before.pixel(outside)), 30);
}
