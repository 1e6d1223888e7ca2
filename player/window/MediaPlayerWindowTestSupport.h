// Fixtures for tests of the main window on a fake clock.
//
// TMediaPlayerWindowTest: settings kept apart from the machine's, the window's timer engines on
// clock_ (run while the pipelines work: RunWhileWorking) and the window a test opens (window_).
// TRecordedCamerasWindowTest adds a folder of exported cameras with generated recordings, played by
// real panes.
//
// Contract: main thread; a test starts the timer engines before it makes the window. The fixture
// frees the window, lets go what the window left behind (AfterWindowDeleted), then frees the
// engines. Recording the cameras fails the test (fatally) when the folder or the encoder is missing.
#pragma once

#include "foundation/threads/FakeClock.h"
#include "platform/registry/ScopedSettingsStores.h"
#include "playback/control/PlaybackSynchronization.h"
#include "playback/drivers/DriverTestRecordings.h"
#include "player/camera/PlaybackCamera.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/window/MediaPlayerRecordedCamerasTestSupport.h"
#include "player/window/MediaPlayerTimersTestSupport.h"
#include "player/window/MediaPlayerWindow.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// What the screen shows apart from the playback's answer; empty when the date-time display is at
// the time shown and every playback camera pane has the moment its camera shows on the screen
// (picture, frame, band).
inline std::string ScreenLag(TF_MediaPlayer& Window) {
    std::string lag;
    if (Window.ScreenTime() != Window.GetCurrentTime())
        lag += " the screen's time is " + std::to_string(Window.ScreenTime()) + ", the playback's " +
               std::to_string(Window.GetCurrentTime()) + ";";
    for (int i = 0; i < Window.Matrix().GetObjectCount(); ++i) {
        auto* pane = dynamic_cast<TPlaybackCamera*>(Window.Matrix().Objects(i));
        if (!pane)
            continue;
        const TPlaybackCamera::TPresented presented = pane->Presented();
        const TPlaybackMetadata live = pane->FrameInfo();
        if (presented.Frame.FrameNum != live.FrameNum || presented.Frame.Timestamp != live.Timestamp ||
            presented.NoVideo != pane->NoVideo() || presented.Picture == pane->WaitingFirstFrame())
            lag += " " + pane->GetCameraName().toStdString() + " has frame " +
                   std::to_string(presented.Frame.FrameNum) + (presented.NoVideo ? " (band)" : "") +
                   " on the screen, its camera " + std::to_string(live.FrameNum) +
                   (pane->NoVideo() ? " (band)" : "") + ";";
    }
    return lag;
}
inline bool ScreenShowsPlayback(TF_MediaPlayer& Window) {
    return ScreenLag(Window).empty();
}

class TMediaPlayerWindowTest : public testing::Test {
protected:
    // The window's timer engines on clock_, freed by TearDown.
    void StartWindowTimers() {
        CreateWindowTimerEngines(clock_);
        timers_ = true;
    }

    void TearDown() override {
        delete window_.data();
        if (!timers_)
            return;
        AfterWindowDeleted();
        FreeWindowTimerEngines();
    }

    // Between the window's deletion and the engines' release: the deferred deletions and the
    // events the window left run.
    virtual void AfterWindowDeleted() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // Lets the events the window posts while it shows itself and places its panes run.
    static void Settle() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    // The disk or a decoder still works for the pipeline: a request outstanding, a seek, or a
    // session still opening.
    static bool PipelineWorking(const TPlaybackSynchronizationLayer& Layer) {
        return Layer.RequestPending() || Layer.Seeking() || (Layer.IsConnected() && !Layer.IsSessionOpened());
    }

    // Moves the fake clock by Ms, one millisecond at a time; at each step the owner thread's events
    // run (a closed window frees itself through a deferred deletion) and the test waits, in real
    // time, while Working holds, so that virtual time stands still while the machine works.
    void RunWhileWorking(int Ms, const std::function<bool()>& Working) {
        using namespace std::chrono_literals;
        for (int i = 0; i < Ms; ++i) {
            StepWindowTimers(clock_, elapsed_);
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (Working() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(100us);
                QCoreApplication::processEvents();
            }
        }
    }

    TScopedSettingsStores settings_;
    TFakeClock clock_;
    // The milliseconds the window's timers ran on clock_.
    std::int64_t elapsed_ = 0;
    QPointer<TF_MediaPlayer> window_;

private:
    bool timers_ = false;
};

class TRecordedCamerasWindowTest : public TMediaPlayerWindowTest {
protected:
    // Records Cameras cameras ("Cam1" and on, as AddRecordedCameras names them) into objects_, each
    // Frames numbered pictures of Picture with a key frame every Gop, or JPEG pictures when Gop is 0
    // (frames_ keeps them), from
    // Start at PerSecond. Call it under ASSERT_NO_FATAL_FAILURE.
    void RecordNumberedCameras(int Cameras, QSize Picture, int Frames, int Gop, TDateTime Start,
                               int PerSecond) {
        ASSERT_TRUE(folder_.isValid());
        frames_ = NumberedFrames(Picture.width(), Picture.height(), Frames, Gop);
        ASSERT_EQ(frames_.size(), std::size_t(Frames)) << (Gop > 0 ? "no H.264 encoder" : "no JPEG encoder");
        ASSERT_TRUE(AddRecordedCameras(objects_, folder_, Cameras, frames_, Start, PerSecond));
    }

    // Moves the fake clock by Ms as RunWindowTimers does; a test that waits for more at each step
    // says so in its own.
    virtual void Run(int Ms) { RunWindowTimers(clock_, elapsed_, Ms); }

    // The disk and the decoders finish what the window asked of them.
    void AfterWindowDeleted() override { Run(20); }

    QTemporaryDir folder_;
    TMediaPlayerLocalObjectsList objects_;
    std::vector<TTestFrame> frames_;
};
