// The sample export's analytics camera: listed in the export information once its folder is
// there, and in the player window its pane shows the recorded zone and the person's box over the
// pictures, and its right-click menu offers to save the image and the analytics display options.
#include "tools/sampleexport/SampleAnalyticsCamera.h"

#include "foundation/l10n/DTraducao.h"
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "platform/base/DateTime.h"
#include "platform/registry/ScopedSettingsStores.h"
#include "playback/drivers/PlaybackTimelineDataThread.h"
#include "playback/pipeline/PlaybackDecodingLayer.h"
#include "player/camera/PlaybackCamera.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/start/PlayerStartUp.h"
#include "player/window/MediaPlayerPlaybackCamera.h"
#include "player/window/MediaPlayerTimersTestSupport.h"
#include "player/window/MediaPlayerWindow.h"
#include "tools/sampleexport/SampleExport.h"
#include "tools/sampleexport/SampleExportWindowTestSupport.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

THarnessExport AnalyticsExport(const QString& Folder) {
    return SampleTestExport(Folder, 320, 240);
}

QStringList CameraNames(const TMediaPlayerPlaybackLocalCameraDataList& Cameras) {
    QStringList names;
    for (const auto& camera : Cameras)
        names << camera.Name;
    return names;
}

// Zone blue at alpha 80 over the dark picture, and the alarmed object's red.
bool IsZoneBlue(QRgb Pixel) {
    return qBlue(Pixel) >= 60 && qBlue(Pixel) <= 120 && qRed(Pixel) < 40 && qGreen(Pixel) < 40;
}
bool IsRed(QRgb Pixel) {
    return qRed(Pixel) > 180 && qGreen(Pixel) < 70 && qBlue(Pixel) < 70;
}

} // namespace

// The camera has a folder of its own, with pictures and a metadata track, and the export
// information names it next to the other cameras only when that folder is there.
TEST(SampleAnalyticsCamera, IsListedWithItsOwnFolderOnceWritten) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const THarnessExport e = AnalyticsExport(out.path());
    QString error;
    ASSERT_TRUE(WriteSampleRecordings(e, error)) << error.toStdString();
    EXPECT_EQ(CameraNames(BuildLocalCameraList(SampleExportInformation(e), out.path() + u'/')),
              QStringList{QStringLiteral("Cam1")});

    ASSERT_TRUE(WriteSampleAnalyticsCamera(e, error)) << error.toStdString();
    const TMediaPlayerPlaybackLocalCameraDataList cameras =
        BuildLocalCameraList(SampleExportInformation(e), out.path() + u'/');
    ASSERT_EQ(CameraNames(cameras), (QStringList{QStringLiteral("Cam1"), QStringLiteral("Analytics")}));
    EXPECT_NE(QFileInfo(cameras[1].Path).canonicalFilePath(), QFileInfo(cameras[0].Path).canonicalFilePath());
    EXPECT_FALSE(QDir(cameras[1].Path + QStringLiteral("/Metadata")).isEmpty());
}

// The window over the sample export on a fake clock, as a person meets it.
class SampleAnalyticsCameraWindow : public TSampleExportWindowTest {
protected:
    void SetUp() override { Open(AnalyticsExport(folder_.path()), &WriteSampleAnalyticsCamera, 800, 600); }

    TPlaybackCamera* AnalyticsPane() const { return PaneOf(QStringLiteral("Analytics")); }
};

TEST_F(SampleAnalyticsCameraWindow, PaneShowsZoneAndBoxAndItsMenuSavesTheImage) {
    TPlaybackCamera* pane = AnalyticsPane();
    ASSERT_NE(pane, nullptr);
    // Playing from the window's start until the pane shows a picture with the analytics drawn
    // over it: a good share of the zone's blue and the person's red box.
    int blue = 0;
    int red = 0;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
        Run(20);
        if (pane->FrameInfo().FrameNum < 0)
            continue;
        const QImage shown = PaneOnScreen(*pane);
        blue = red = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                blue += IsZoneBlue(shown.pixel(x, y)) ? 1 : 0;
                red += IsRed(shown.pixel(x, y)) ? 1 : 0;
            }
        if (blue > shown.width() * shown.height() / 20 && red > 100)
            break;
    }
    const int area = pane->width() * pane->height();
    EXPECT_GT(blue, area / 20) << "zone pixels of " << area;
    EXPECT_GT(red, 100) << "box pixels";

    window_->HandleOnPlaybackControlClick(window_->btnPause);
    Run(100);
    QTest::mouseClick(pane, Qt::RightButton, Qt::NoModifier, QPoint(pane->width() / 2, pane->height() / 2));
    // The menu opens from a queued call, once the click's handling has ended.
    QCoreApplication::processEvents();
    ASSERT_NE(pane->ContextMenu(), nullptr);
    ASSERT_TRUE(pane->ContextMenu()->isVisible());
    QStringList captions;
    int options = 0;
    for (QAction* action : pane->ContextMenu()->actions()) {
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
        options += action->isCheckable() && action->isChecked() ? 1 : 0;
    }
    ASSERT_GE(captions.size(), 2);
    EXPECT_EQ(captions[0], QStringLiteral("Salvar Imagem"));
    EXPECT_EQ(captions[1], QStringLiteral("-"));
    EXPECT_TRUE(captions.contains(GetLocalizedText(QStringLiteral("IDS_240000"))));
    // The eleven display options, all on.
    EXPECT_EQ(options, 11);
    pane->ContextMenu()->hide();
}
