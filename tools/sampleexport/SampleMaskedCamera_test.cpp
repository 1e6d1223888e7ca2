// The sample export's masked camera as a person meets it: listed once its folder is there, its
// pane covered where the mask lies, and every export of it, native (the mask travels in the
// export's record), MP4, AVI and JPEG (the mask burnt into each picture), covered there too.
#include "tools/sampleexport/SampleMaskedCamera.h"

#include "playback/export/ExportReadBackTestSupport.h"
#include "playback/pipeline/PlaybackExportManager.h"
#include "playback/pipeline/PlaybackExportingLayer.h"
#include "player/exporting/MediaPlayerExportingControl.h"
#include "tools/sampleexport/SampleExportWindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// The size the window test's pictures are made in and the size FirstPicture reads exported videos
// back in, so both uses must stay the same.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Registered while globals are initialised, before the tests run. GoogleTest owns the environment
// from then on; the pointer must not be deleted here.
const testing::Environment* const kExportPool =
    testing::AddGlobalTestEnvironment(new TPlaybackPoolsEnvironment({.Export = true}));

// The part of Area (in parts of the picture) inside a picture of Size, less a margin for scaling
// and coding at its edges.
QRect Inside(const QRectF& Area, const QSize& Size) {
    const QRectF pixels(Area.x() * Size.width(), Area.y() * Size.height(), Area.width() * Size.width(),
                        Area.height() * Size.height());
    // For a 320 x 240 picture the mask area is 160 x 120 at (80, 90); the margin is a tenth of the
    // shorter side, 12, which leaves 136 x 96 at (92, 102).
    const double margin = 0.1 * std::min(pixels.width(), pixels.height());
    return pixels.adjusted(margin, margin, -margin, -margin).toRect();
}

// The mean and the largest grey level of Area in Picture.
std::pair<double, int> Grey(const QImage& Picture, const QRect& Area) {
    // One byte for each pixel, so that a scan line can be indexed by x.
    const QImage grey = Picture.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    int largest = 0;
    // QRect's bottom and right are the last row and column inside it, hence <=: a top of 102 and a
    // height of 96 give 197. Area must not be empty and must lie inside Picture.
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x) {
            sum += grey.constScanLine(y)[x];
            largest = std::max<int>(largest, grey.constScanLine(y)[x]);
        }
    return {sum / (Area.width() * Area.height()), largest};
}

// The mask covers its area, and the picture shows beside it (right of it, below the bars).
void ExpectMasked(const QImage& Picture, const char* What) {
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_FALSE(Picture.isNull()) << What;
    const auto [maskedMean, maskedLargest] = Grey(Picture, Inside(kSampleMaskArea, Picture.size()));
    // The mean alone would miss a small leak: one pixel of 200 among 136 x 96 raises it by about
    // 0.015. The largest level catches that, with room up to 39 for coding noise.
    EXPECT_LT(maskedLargest, 40) << What << ": a pixel of the masked area shows through";
    EXPECT_LT(maskedMean, 8.0) << What;
    // The mask ends at 0.75 of the width and this area starts at 0.78. Without this check a
    // picture that is black all over would pass as masked.
    EXPECT_GT(Grey(Picture, Inside(QRectF(0.78, 0.58, 0.2, 0.37), Picture.size())).first, 20.0)
        << What << ": the picture beside the mask is dark";
}

// The first picture of a video file.
QImage FirstPicture(const QString& Path) {
    return FirstGreyPicture(Path, kWidth, kHeight);
}

} // namespace

TEST(SampleMaskedCamera, IsListedWithItsMaskOnceWritten) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const THarnessExport e = SampleTestExport(out.path(), 96, 64);
    QString error;
    ASSERT_TRUE(WriteSampleRecordings(e, error)) << error.toStdString();
    // The masked camera's folder is not made yet, so only the recorded camera may be listed.
    EXPECT_EQ(SampleExportInformation(e).Cameras.size(), 1);
    ASSERT_TRUE(WriteSampleMaskedCamera(e, error)) << error.toStdString();
    const TMediaPlayerPlaybackLocalCameraDataList cameras =
        BuildLocalCameraList(SampleExportInformation(e), out.path() + u'/');
    // The checks below index the second camera, so the test must stop here when it is not there.
    ASSERT_EQ(cameras.size(), 2);
    EXPECT_EQ(cameras[1].Name, QStringLiteral("Masked"));
    EXPECT_EQ(cameras[1].PrivacyMask.Mask, kSampleMask);
    EXPECT_EQ(cameras[1].PrivacyMask.MaskType, pmOpaque);
    // The canonical path resolves the link, so equal paths show that the masked camera has no
    // recordings of its own.
    EXPECT_EQ(QFileInfo(cameras[1].Path).canonicalFilePath(), QFileInfo(cameras[0].Path).canonicalFilePath());
}

class SampleMaskedCameraWindow : public TSampleExportWindowTest {
protected:
    void SetUp() override {
        Open(SampleTestExport(folder_.path(), kWidth, kHeight), &WriteSampleMaskedCamera, 900, 700,
             {&MakeMediaPlayerExportingControl});
    }
};

// Checks the mask on screen first, then exports the masked camera once in each format from the
// same window and reads the written files back, so that screen and exports are held to the same
// limits.
TEST_F(SampleMaskedCameraWindow, PaneAndEveryExportShowTheMaskOpaque) {
    TPlaybackCamera* pane = PaneOf(QStringLiteral("Masked"));
    TPlaybackCamera* plain = PaneOf(QStringLiteral("Cam1"));
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(plain, nullptr);
    // Playing until both panes show a picture.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    // Both panes need a picture: the masked one must be bright beside its mask, and the plain one
    // bright where the mask would lie.
    while ((pane->FrameInfo().FrameNum < 1 || plain->FrameInfo().FrameNum < 1) &&
           std::chrono::steady_clock::now() < deadline)
        Run(20);
    // Paused, so that the panes stand still while their pictures are taken.
    window_->HandleOnPlaybackControlClick(window_->btnPause);
    Run(200);
    ExpectMasked(PaneOnScreen(*pane), "pane");
    // The same pictures without the mask are not dark there.
    EXPECT_GT(Grey(PaneOnScreen(*plain), Inside(kSampleMaskArea, plain->size())).first, 20.0);

    TMediaPlayerExportingControl* control = MediaPlayerExportingControl(*window_);
    ASSERT_NE(control, nullptr);
    QTemporaryDir target;
    ASSERT_TRUE(target.isValid());
    QStringList errors;
    // The dialogs answer at once in place of a person, so that no window waits for a click. errors
    // and target are captured by reference and must outlive the exports.
    control->Dialogs.ShowError = [&errors](QWidget*, const QString& Text) { errors.append(Text); };
    control->Dialogs.AskYesNo = [](QWidget*, const QString&) { return false; };
    control->Dialogs.BrowseForFolder = [&target](QWidget*, const QString&) { return target.path(); };
    control->Dialogs.ExportInformation = [](QWidget*, const TMediaPlayerExportInformationFormOptions&,
                                            const TMediaPlayerExportInformation& Information) {
        return Information;
    };
    // The player files a native export copies: a stand-in "Player.exe".
    QTemporaryDir player;
    QFile copy(player.filePath(QStringLiteral("Player.exe")));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // the E of "ELF" would become part of the escape.
    copy.write("\x7f"
               "ELF stand-in");
    // Closed before the export needs the file, so that its bytes are on disk and not in the
    // buffer.
    copy.close();
    window_->SetProgramFolder(player.path());
    const TDateTime start = objects_.StartTime;
    for (const TPlaybackExportFormat format : {efNative, efMP4, efAvi, efJPEG}) {
        // Names the format by its number in a failure, as all four rounds run the same lines.
        SCOPED_TRACE(int(format));
        TPlaybackExportConfigData config;
        config.SetDefaults();
        config.InitialTime = start;
        config.FinalTime = IncMilliSecond(start, 2000);
        config.MediaFormat = format;
        control->StartExporting({{TDUID(), QStringLiteral("Masked"), QString()}}, config);
        ASSERT_TRUE(control->IsExporting());
        const QString folder = control->ExportManager().GetExportRoot() + QStringLiteral("Media 1/");
        // StartExporting returns while the export is still running. The limit ends a wait that
        // would not end by itself, and the ASSERT after the loop reports it.
        const auto end = std::chrono::steady_clock::now() + 300s;
        while (control->IsExporting() && std::chrono::steady_clock::now() < end)
            Run(20);
        ASSERT_FALSE(control->IsExporting());
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        switch (format) {
        case efNative: {
            TMediaPlayerExportInformation written;
            ASSERT_TRUE(written.Load(ReadExportInformationResource(folder + QStringLiteral("Player.exe"))));
            // Only "Masked" was asked for, so the written record holds one camera although the
            // source lists "Cam1" too.
            ASSERT_EQ(written.Cameras.size(), 1);
            EXPECT_EQ(written.Cameras.first().PrivacyMask.Mask, kSampleMask);
            EXPECT_EQ(written.Cameras.first().PrivacyMask.MaskType, pmOpaque);
            EXPECT_FALSE(QDir(folder + QStringLiteral("Masked")).isEmpty());
            break;
        }
        case efMP4:
            ExpectMasked(FirstPicture(folder + QStringLiteral("Masked/Video_1.mp4")), "MP4");
            break;
        case efAvi:
            ExpectMasked(FirstPicture(folder + QStringLiteral("Masked/Video_1.avi")), "AVI");
            break;
        default: {
            // The number of pictures is not fixed here, so the first and the last by name are
            // looked at to show the mask at both ends of the list.
            const QStringList pictures = QDir(folder + QStringLiteral("Masked"))
                                             .entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
            ASSERT_FALSE(pictures.isEmpty());
            ExpectMasked(QImage(folder + QStringLiteral("Masked/") + pictures.first()), "JPEG");
            ExpectMasked(QImage(folder + QStringLiteral("Masked/") + pictures.last()), "JPEG");
            break;
        }
        }
        // Removed after each round, so that the next format is not checked against files of this
        // one.
        QDir(control->ExportManager().GetExportRoot()).removeRecursively();
    }
}
