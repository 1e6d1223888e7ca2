// A main window over recorded cameras "Cam1".."CamN" of server "S1" with real playback camera panes
// and the parts a test gives it, driven on a fake clock. The test program creates the playback,
// timeline and render pools (one environment per program).
#pragma once

#include "player/cameraptz/PlaybackCameraPTZ.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/window/MediaPlayerPlaybackCamera.h"
#include "player/window/MediaPlayerWindow.h"
#include "player/window/MediaPlayerWindowTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

struct TTestLens {
    TCameraLensType Lens = ltNormal;
    T360DewarpEngineType Engine = deNone;
};

class TWindowPartsTest : public TRecordedCamerasWindowTest {
protected:
    // One camera per lens, placed by the window's deferred start.
    void Open(const std::vector<TTestLens>& Lenses, const TMediaPlayerWindowPartMakers& Parts) {
        ASSERT_NO_FATAL_FAILURE(RecordNumberedCameras(int(Lenses.size()), QSize(320, 240), 10, 0,
                                                      EncodeDateTime(2026, 3, 2, 12, 0, 0, 0), 10));
        for (std::size_t i = 0; i < Lenses.size(); ++i) {
            objects_.Cameras[int(i)].Lens.LensType = Lenses[i].Lens;
            objects_.Cameras[int(i)].DewarpEngine = Lenses[i].Engine;
        }
        StartWindowTimers();
        window_ = new TF_MediaPlayer(TMediaPlayerOptions(), objects_, &TMediaPlayerPlaybackCamera::Create,
                                     clock_, Parts);
        window_->show();
        Run(1);
        ASSERT_EQ(window_->Matrix().GetObjectCount(), int(Lenses.size()));
    }
    // Moves the fake clock by ms, a millisecond at a time, letting the window work meanwhile.
    void Run(int ms) override {
        using namespace std::chrono_literals;
        for (int i = 0; i < ms; ++i) {
            clock_.Advance(1ms);
            GetMMSharedTimerEngine()->Tick();
            SharedTimerEngine()->Tick();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        std::this_thread::sleep_for(1ms);
        QCoreApplication::processEvents();
    }
    TPlaybackCameraPTZ& Pane(int Index) const {
        return *dynamic_cast<TPlaybackCameraPTZ*>(window_->Matrix().Objects(Index));
    }
    // The cell of the camera of that name; -1 when it is not placed.
    int CellOf(const QString& Name) const {
        const TScreenObjectsMatrix& matrix = window_->Matrix();
        for (int i = 0; i < matrix.CellCount(); ++i)
            if (auto* camera = dynamic_cast<TPlaybackCamera*>(matrix.Objects(i));
                camera && camera->GetCameraName() == Name)
                return i;
        return -1;
    }
    void Select(int Index) {
        window_->Matrix().SetSelectedIndex(Index);
        Run(1);
    }
};
