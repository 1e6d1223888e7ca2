// TPlaybackCameraTest: a fixture for tests of playback cameras and their descendants. It sets up
// the shared and multimedia timers on the fake clock, the playback and render pools, and a shown
// parent with one camera of kCameraWidth x kCameraHeight whose three pipelines play in-memory
// frames (the video pipeline the frames given to UseFakeDrivers).
#pragma once

#include "player/camera/PlaybackCamera.h"

#include "playback/drivers/DriverTestRecordings.h"
#include "playback/pipeline/MultimediaTimers.h"
#include "playback/pipeline/PipelineTestSupport.h"
#include "presentation/render/VideoRenderEngine.h"
#include "ui/controls/ControlsTestSupport.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

inline constexpr int kCameraWidth = 320;
inline constexpr int kCameraHeight = 240;

// The colour of a pixel as 0x00RRGGBB.
inline std::uint32_t CameraPixel(const TFastDIB& picture, int x, int y) {
    const std::uint8_t* p = picture.Line(y) + x * picture.BytesPerPixel();
    return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

template <class TCamera>
class TPlaybackCameraTest : public FakeTimeTest {
protected:
    void SetUp() override {
        FakeTimeTest::SetUp();
        FreeMMSharedTimerEngine();
        CreateMMSharedTimerEngine(clock, edCaller);
        CreatePlaybackScheduler();
        CreateRenderScheduler();
        parent = std::make_unique<QWidget>();
        parent->resize(kCameraWidth, kCameraHeight);
        camera = new TCamera(parent.get());
        camera->setGeometry(0, 0, kCameraWidth, kCameraHeight);
        parent->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // As the window does: no composition runs while the camera's destructors do.
        if (camera)
            camera->Shutdown();
        parent.reset();
        Settle();
        FreeRenderScheduler();
        FreePlaybackScheduler();
        FreeMMSharedTimerEngine();
        FakeTimeTest::TearDown();
    }

    // Gives the three pipelines in-memory drivers, the video and metadata ones over their frames.
    void UseFakeDrivers(std::vector<TFakePlaybackCommDriver::TFrame> frames,
                        std::vector<TFakePlaybackCommDriver::TFrame> metadata = {}) {
        RegisterPlaybackCommDriverCreator(pdKestrovaServer,
                                          [] { return std::make_unique<TFakePlaybackCommDriver>(); });
        camera->SetDriverType(pdKestrovaServer);
        RegisterPlaybackCommDriverCreator(pdKestrovaServer, {});
        Fake(mkVideo)->Frames = std::move(frames);
        Fake(mkAudio)->MediaKind = mkAudio;
        Fake(mkMetadata)->MediaKind = mkMetadata;
        Fake(mkMetadata)->Frames = std::move(metadata);
    }
    // Connects one pipeline and opens its session.
    void Open(TMediaKind kind, const TPlaybackTimePeriod& period = {}) {
        camera->Layer(kind).Connect();
        ASSERT_TRUE(SettleUntil([&] { return camera->Layer(kind).IsConnected(); }));
        camera->Layer(kind).OpenPlaybackSession(QString(), period, psHotStorage);
        ASSERT_TRUE(SettleUntil([&] { return camera->Layer(kind).IsSessionOpened(); }));
        Settle();
    }
    void OpenAll(const TPlaybackTimePeriod& period = {}) {
        for (TMediaKind kind : {mkVideo, mkAudio, mkMetadata})
            Open(kind, period);
    }
    // UseFakeDrivers, then OpenAll.
    void PlayFakeFrames(std::vector<TFakePlaybackCommDriver::TFrame> frames,
                        std::vector<TFakePlaybackCommDriver::TFrame> metadata = {}) {
        UseFakeDrivers(std::move(frames), std::move(metadata));
        OpenAll();
    }
    // `count` frames of the camera's size, each showing `number` in DriverTestRecordings' bars.
    static std::vector<TFakePlaybackCommDriver::TFrame> NumberFrames(int count, int number) {
        const std::vector<TTestFrame> frame = NumberedFrames(kCameraWidth, kCameraHeight, 1, 0, number);
        if (frame.empty())
            return {};
        return std::vector<TFakePlaybackCommDriver::TFrame>(std::size_t(count),
                                                            {frame[0].Bytes, frame[0].FrameType, true});
    }
    TFakePlaybackCommDriver* Fake(TMediaKind kind) {
        return static_cast<TFakePlaybackCommDriver*>(camera->Layer(kind).Driver());
    }
    void ShowVideoFrame(std::int64_t index) {
        camera->Layer(mkVideo).RequestFrame(pdForward, index);
        ASSERT_TRUE(SettleUntil([&] { return camera->FrameInfo().FrameNum == index; }));
    }
    // The control-sized picture of the last composition.
    TFastDIB Composed() {
        TFastDIB picture;
        static_cast<TVideoRenderEngineGDI*>(camera->Engine())->CopyPresented(picture);
        return picture;
    }
    // Asks for a composition and waits for one that satisfies `check`.
    bool ComposedUntil(const std::function<bool(const TFastDIB&)>& check) {
        camera->RequestComposition();
        return SettleUntil([&] {
            const TFastDIB picture = Composed();
            return picture.Width() == kCameraWidth && check(picture);
        });
    }

    std::unique_ptr<QWidget> parent;
    TCamera* camera = nullptr;
};
