// Test support of this folder: the player window over a generated sample export of one recorded
// camera and the extra camera a test writes, or over any export folder, on a fake clock, as a
// person meets it. The test program creates nothing itself: the fixture sets up and frees the
// playback, timeline and render pools and the window's timer engines.
#pragma once

#include "platform/base/DateTime.h"
#include "player/camera/PlaybackCamera.h"
#include "player/camera/PlaybackPoolsTestSupport.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/start/PlayerStartUp.h"
#include "player/window/MediaPlayerPlaybackCamera.h"
#include "player/window/MediaPlayerWindow.h"
#include "player/window/MediaPlayerWindowTestSupport.h"
#include "tools/sampleexport/SampleExport.h"

#include <QScreen>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

// A sample export of Width x Height pictures, ten seconds long, in Folder.
inline THarnessExport SampleTestExport(const QString& Folder, int Width, int Height) {
    THarnessExport e;
    e.Folder = Folder;
    e.Cameras = 1;
    e.Width = Width;
    e.Height = Height;
    e.Frames = 10 * e.FramesPerSecond;
    e.Start = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);
    return e;
}

class TSampleExportWindowTest : public TRecordedCamerasWindowTest {
protected:
    using TCameraWriter = std::function<bool(const THarnessExport&, QString&)>;

    // Writes the export with the extra camera and opens a window of Width x Height with Parts over
    // it, once both cameras are placed.
    void Open(const THarnessExport& Export, const TCameraWriter& WriteCamera, int Width, int Height,
              const TMediaPlayerWindowPartMakers& Parts = {}) {
        ASSERT_TRUE(folder_.isValid());
        QString error;
        ASSERT_TRUE(WriteSampleRecordings(Export, error)) << error.toStdString();
        ASSERT_TRUE(WriteCamera(Export, error)) << error.toStdString();
        ASSERT_NO_FATAL_FAILURE(
            OpenExport(SampleExportInformation(Export), folder_.path(), Width, Height, Parts));
        ASSERT_EQ(objects_.Cameras.size(), 2);
    }

    // Opens a window of Width x Height with Parts and Options over the cameras of Info whose folders
    // are in Folder, as the player's start-up lists them, once every one of them is placed.
    void OpenExport(const TMediaPlayerExportInformation& Info, const QString& Folder, int Width, int Height,
                    const TMediaPlayerWindowPartMakers& Parts = {},
                    const TMediaPlayerOptions& Options = TMediaPlayerOptions()) {
        using namespace std::chrono_literals;
        pools_.SetUp();
        poolsMade_ = true;
        objects_.Cameras = BuildLocalCameraList(Info, Folder + u'/');
        objects_.StartTime = Info.StartTime;
        objects_.EndTime = Info.EndTime;

        StartWindowTimers();
        window_ = new TF_MediaPlayer(Options, objects_, &TMediaPlayerPlaybackCamera::Create, clock_, Parts);
        window_->resize(Width, Height);
        window_->show();
        const int cameras = int(objects_.Cameras.size());
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (window_->Matrix().GetObjectCount() < cameras && std::chrono::steady_clock::now() < deadline)
            Run(10);
        ASSERT_EQ(window_->Matrix().GetObjectCount(), cameras);
    }

    void TearDown() override {
        TRecordedCamerasWindowTest::TearDown();
        if (poolsMade_)
            pools_.TearDown();
    }

    // The pane of the camera of that name; nullptr when it is not placed.
    TPlaybackCamera* PaneOf(const QString& Name) const {
        for (int i = 0; i < window_->Matrix().GetObjectCount(); ++i)
            if (auto* pane = dynamic_cast<TPlaybackCamera*>(window_->Matrix().Objects(i));
                pane && pane->GetCameraName() == Name)
                return pane;
        return nullptr;
    }

    // What the window put on the screen inside the pane.
    QImage PaneOnScreen(const TPlaybackCamera& Pane) const {
        const QImage screen =
            window_->screen()->grabWindow(window_->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        return screen.copy(QRect(Pane.mapTo(window_.data(), QPoint(0, 0)), Pane.size()));
    }

    // The pools of decoding, the timeline scan and composition, made by Open.
    TPlaybackPoolsEnvironment pools_{{.Codecs = true, .Decoding = true, .Timeline = true, .Render = true}};
    bool poolsMade_ = false;
};
