// A sequence as a person makes and replays it: a player window over three generated cameras, the
// recording started and stopped and the export pressed on the Sequence-export panel's buttons
// while camera 2 leaves the screen at 2 s and comes back at 4 s; then the exported player, read
// from the export folder and started sequenced, plays the recorded screen. Each camera masks
// another quarter of its picture, so what a pane paints tells which camera it shows.
#include "player/sequence/MediaPlayerPlaybackScript.h"
#include "player/sequence/MediaPlayerToolPanelHandlerSequenceExport.h"

#include "domain/objects/SystemObjects.h"
#include "foundation/util/PackedStrings.h"
#include "media/codecs/NumberedPicturesTestSupport.h"
#include "platform/base/DateTimeFormat.h"
#include "playback/export/ExportTestSupport.h"
#include "playback/pipeline/PlaybackExportManager.h"
#include "player/camera/PlaybackCamera.h"
#include "player/exporting/ExportingWindowTestSupport.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/panels/MediaPlayerToolPanels.h"
#include "player/sequence/PaneNamesTestSupport.h"
#include "player/start/ExportInformation.h"
#include "player/start/PlayerStartUp.h"
#include "player/toolbox/MediaPlayerToolBox.h"
#include "player/window/MediaPlayerCameras.h"
#include "player/window/MediaPlayerPlaybackCamera.h"
#include "player/window/MediaPlayerWindow.h"
#include "player/window/MediaPlayerWindowTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

const TDateTime ExportT0 = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);
// Eight seconds at 25 pictures a second.
constexpr int kFrames = 200;
constexpr int kWidth = 160;
constexpr int kHeight = 120;
// The quarter each camera masks: Cam1 top left, Cam2 top right, Cam3 bottom left.
const QString kMasks[] = {QStringLiteral("4x4,0,2,0,2-"), QStringLiteral("4x4,2,4,0,2-"),
                          QStringLiteral("4x4,0,2,2,4-")};

const testing::Environment* const kExportEnvironment =
    testing::AddGlobalTestEnvironment(new TExportingWindowEnvironment);

TDateTime ExportAt(double Seconds) {
    return IncMilliSecond(ExportT0, std::int64_t(Seconds * 1000));
}

// The mean grey level of the middle of one quarter (0 top left, 1 top right, 2 bottom left,
// 3 bottom right) of a painted pane.
double QuarterGrey(const QImage& Picture, int Quarter) {
    const QImage grey = Picture.convertToFormat(QImage::Format_Grayscale8);
    const int w = grey.width() / 2;
    const int h = grey.height() / 2;
    const QRect area(Quarter % 2 * w + w / 4, Quarter / 2 * h + h / 4, w / 2, h / 2);
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += grey.constScanLine(y)[x];
    return sum / (area.width() * area.height());
}

// The camera whose mask a painted pane shows: the one dark quarter among lit ones, -1 otherwise.
int PaintedCamera(const QImage& Picture) {
    int dark = -1;
    for (int quarter = 0; quarter < 3; ++quarter) {
        if (QuarterGrey(Picture, quarter) < 16) {
            if (dark >= 0)
                return -1;
            dark = quarter;
        }
    }
    return dark >= 0 && QuarterGrey(Picture, 3) > 30 ? dark + 1 : -1;
}

class SequenceExportEndToEnd : public TMediaPlayerWindowTest {
protected:
    void SetUp() override {
        const std::vector<TElementaryFrame> stream =
            NumberedElementaryStream(work_, kWidth, kHeight, kFrames, 25, true);
        ASSERT_EQ(stream.size(), std::size_t(kFrames)) << "no H.264 encoder";
        std::vector<TExportTestFrame> frames;
        for (int i = 0; i < kFrames; ++i)
            frames.push_back({IncMilliSecond(ExportT0, std::int64_t(i) * 40),
                              stream[std::size_t(i)].FrameType, stream[std::size_t(i)].Data});
        for (int i = 0; i < 3; ++i) {
            TMediaPlayerPlaybackLocalCameraData camera;
            camera.Name = QStringLiteral("Cam%1").arg(i + 1);
            camera.ServerID = QStringLiteral("S1");
            camera.Path = source_.filePath(camera.Name);
            camera.PrivacyMask.Mask = kMasks[i];
            camera.PrivacyMask.MaskType = pmOpaque;
            ASSERT_TRUE(WriteTestVault(camera.Path, mkVideo, frames));
            objects_.Cameras.append(camera);
        }
        QFile player(player_.filePath(QStringLiteral("Player.exe")));
        ASSERT_TRUE(player.open(QIODevice::WriteOnly));
        player.write(QByteArray(1000, 'P'));
        player.close();
        StartWindowTimers();
    }

    void TearDown() override {
        TMediaPlayerWindowTest::TearDown();
        SetPlayerSequencedStart(false);
    }

    TF_MediaPlayer* Open(const TMediaPlayerLocalObjectsList& Objects, const QString& ProgramFolder) {
        window_ =
            new TF_MediaPlayer(TMediaPlayerOptions(), Objects, &TMediaPlayerPlaybackCamera::Create, clock_,
                               {&MakeMediaPlayerExportingControl, &MakeMediaPlayerSequenceExport});
        window_->SetProgramFolder(ProgramFolder);
        window_->show();
        return window_.data();
    }

    // Moves the fake clock a millisecond at a time, with the window's timers and events, until
    // Done (or a generous safety limit of real time).
    template <typename F>
    bool Until(F Done) {
        const auto deadline = std::chrono::steady_clock::now() + 300s;
        int step = 0;
        while (!Done() && std::chrono::steady_clock::now() < deadline) {
            clock_.Advance(1ms);
            GetMMSharedTimerEngine()->Tick();
            if (++step % 10 == 0) {
                SharedTimerEngine()->Tick();
                // Decoding and composition run on their pools.
                std::this_thread::sleep_for(200us);
            }
            QCoreApplication::processEvents();
        }
        return Done();
    }

    // The paused window shows the frame of that time.
    bool SeekTo(TDateTime Time) {
        window_->Pause();
        window_->Seek(Time, rlmNext, false);
        return Until([&] {
            return DateTimeToMilliseconds(window_->GetCurrentTime()) == DateTimeToMilliseconds(Time);
        });
    }

    // The names of the panes' cameras, in cell order.
    QStringList Names() const { return PaneCameraNames(*window_); }

    // The camera each pane paints, told by its mask (1 to 3, -1 when none shows).
    QList<int> Painted() const {
        QList<int> painted;
        for (int cell = 0; cell < window_->Matrix().CellCount(); ++cell)
            painted.append(PaintedCamera(window_->Matrix().Objects(cell)->grab().toImage()));
        return painted;
    }

    // The quarters' grey levels of every pane, for a failure's message.
    QString Greys() const {
        QStringList panes;
        for (int cell = 0; cell < window_->Matrix().CellCount(); ++cell) {
            const QImage picture = window_->Matrix().Objects(cell)->grab().toImage();
            QStringList quarters;
            for (int quarter = 0; quarter < 4; ++quarter)
                quarters.append(QString::number(QuarterGrey(picture, quarter), 'f', 0));
            panes.append(quarters.join(u'/'));
        }
        return panes.join(QStringLiteral("  "));
    }

    QTemporaryDir work_;
    QTemporaryDir source_;
    QTemporaryDir player_;
    QTemporaryDir target_;
    TMediaPlayerLocalObjectsList objects_;
};

} // namespace

TEST_F(SequenceExportEndToEnd, TheExportedPlayerReplaysTheRecordedScreen) {
    // Recording: the cameras in the automatic grid, paused at each moment of a change.
    TF_MediaPlayer* window = Open(objects_, player_.path());
    TMediaPlayerExportingControl* control = MediaPlayerExportingControl(*window);
    ASSERT_NE(control, nullptr);
    QStringList errors;
    QStringList questions;
    control->Dialogs.ShowError = [&errors](QWidget*, const QString& Text) { errors.append(Text); };
    control->Dialogs.AskYesNo = [&questions](QWidget*, const QString& Text) {
        questions.append(Text);
        return false;
    };
    control->Dialogs.BrowseForFolder = [this](QWidget*, const QString&) { return target_.path(); };
    control->Dialogs.ExportInformation = [](QWidget*, const TMediaPlayerExportInformationFormOptions&,
                                            const TMediaPlayerExportInformation& Information) {
        return Information;
    };
    ASSERT_TRUE(Until([&] { return window->Matrix().GetObjectCount() == 3; }));
    auto* handler = dynamic_cast<TMediaPlayerToolPanelHandlerSequenceExport*>(
        window->ToolPanels().Handler(mtSequenceExport));
    ASSERT_NE(handler, nullptr);
    window->OpenToolPanel(mtSequenceExport);
    TF_MediaPlayerToolPanelSequenceExport& panel = handler->GetPanel();

    ASSERT_TRUE(SeekTo(ExportT0));
    ASSERT_TRUE(panel.btnStartStop->isEnabled());
    QTest::mouseClick(panel.btnStartStop, Qt::LeftButton);
    ASSERT_TRUE(panel.Recording());
    ASSERT_TRUE(SeekTo(ExportAt(2)));
    window->Matrix().RemoveObject(1);
    ASSERT_TRUE(SeekTo(ExportAt(4)));
    window->Matrix().AddObject(
        soCamera, EncodeObjectReference(TDUID(), QStringLiteral("Cam2"), QStringLiteral("S1")), {}, {}, -1);
    EXPECT_EQ(Names(), (QStringList{"Cam1", "Cam3", "Cam2"}));
    ASSERT_TRUE(SeekTo(ExportAt(6)));
    EXPECT_FALSE(panel.btnExport->isEnabled());
    QTest::mouseClick(panel.btnStartStop, Qt::LeftButton);
    ASSERT_EQ(panel.LogCount(), 6);
    EXPECT_EQ(panel.LogLine(4).mid(1), (QStringList{"Câmera removida", "Cam2"}));
    EXPECT_EQ(panel.LogLine(5).first(), DateTimeToStr(ExportAt(4)));

    // Export: the recorded cameras back in place, the recorded period, the script beside the player.
    ASSERT_TRUE(panel.btnExport->isEnabled());
    QTest::mouseClick(panel.btnExport, Qt::LeftButton);
    // The export starts once the cameras put back have opened their recordings, and ends with
    // the question to open its folder.
    ASSERT_TRUE(Until([&] { return !questions.isEmpty() || !errors.isEmpty(); }));
    ASSERT_TRUE(Until([&] { return !control->IsExporting(); }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(Names(), (QStringList{"Cam1", "Cam2", "Cam3"}));
    const QString media = target_.path() + u'/' +
                          TPlaybackExportManager::PeriodFolderName(ExportT0, ExportAt(6)) +
                          QStringLiteral("/Media 1/");
    ASSERT_TRUE(QFileInfo(media + QString::fromUtf16(PlaybackScriptFileName)).isFile());
    TMediaPlayerExportInformation information;
    ASSERT_TRUE(information.Load(ReadExportInformationResource(media + QStringLiteral("Player.exe"))));
    delete window_.data();
    QCoreApplication::processEvents();

    // The exported player, started sequenced from its media folder, plays forward.
    TMediaPlayerLocalObjectsList exported;
    exported.Cameras = BuildLocalCameraList(information, media);
    ASSERT_EQ(exported.Cameras.size(), 3);
    exported.StartTime = information.StartTime;
    exported.EndTime = information.EndTime;
    SetPlayerSequencedStart(true);
    window = Open(exported, media);
    ASSERT_TRUE(Until([&] { return MediaPlayerPlaybackScript(*window)->Playing(); }));
    EXPECT_FALSE(window->ToolBox().IsButtonVisible(mtSequenceExport));
    const struct {
        double seconds;
        QStringList names;
        QList<int> painted;
    } moments[] = {
        {1, {"Cam1", "Cam2", "Cam3"}, {1, 2, 3}},
        {3, {"Cam1", "Cam3"}, {1, 3}},
        {5, {"Cam1", "Cam3", "Cam2"}, {1, 3, 2}},
    };
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.seconds);
        ASSERT_TRUE(Until([&] { return window->GetCurrentTime() >= ExportAt(moment.seconds); }));
        window->Pause();
        // Grabbing the panes is slow: they are looked at every 50 steps.
        int steps = 0;
        bool shown = false;
        Until([&] {
            if (++steps % 50 == 0)
                shown = Names() == moment.names && Painted() == moment.painted;
            return shown;
        });
        EXPECT_EQ(Names(), moment.names);
        EXPECT_EQ(Painted(), moment.painted) << Greys().toStdString();
        window->Play(pdForward);
    }
}
