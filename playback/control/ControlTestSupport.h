// Helpers of the control tests: pipelines over the fake driver playing a generated H.264 stream
// whose pictures show their frame number, on a virtual clock. The multimedia-timer engine is ticked
// by the test one millisecond at a time; after each tick the test waits (in real time) until every
// layer's request has been answered and decoded, so decoding takes no virtual time and what is
// shown, and when, is exact.
#pragma once

#include "foundation/threads/FakeClock.h"
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "platform/base/DateTime.h"
#include "playback/control/PlaybackControlLayer.h"
#include "playback/pipeline/PipelineTestEnvironment.h"
#include "playback/pipeline/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// What a layer handed up for presentation.
struct TPresented {
    int Camera;
    std::int64_t Frame; // CurrentFrame().FrameNum
    int Picture;        // the number the output picture showed; -1 for an error
    TPlaybackErrorCode ErrorCode;
    std::int64_t AtMs; // virtual time since the test began
};

// Every test of the control folder runs with the pipelines' application and pool.
inline const testing::Environment* const kControlEnvironment =
    testing::AddGlobalTestEnvironment(new TPipelineEnvironment);

class ControlTest : public testing::Test {
protected:
    // 100 frames of 96x64 at 25 fps, a key frame every 25.
    static constexpr int kFrames = 100;
    static constexpr int kGop = 25;
    static constexpr int kFPS = 25;

    static void SetUpTestSuite() {
        RebindCodecLibraries();
        folder_ = new QTemporaryDir;
        stream_ =
            new std::vector<TFakePlaybackCommDriver::TFrame>(NumberedStream(*folder_, 96, 64, kFrames, kGop));
    }
    static void TearDownTestSuite() {
        delete stream_;
        delete folder_;
    }

    void SetUp() override {
        ASSERT_EQ(stream_->size(), std::size_t(kFrames)) << "the ffmpeg command could not encode the stream";
        FreeMMSharedTimerEngine();
        CreateMMSharedTimerEngine(clock_, edCaller);
    }
    void TearDown() override {
        cameras_.clear();
        Tick(2);
        FreeMMSharedTimerEngine();
    }

    // Noon of a day in 2026: frame N of every camera was recorded N/25 s later (computed as the
    // fake driver does, so that a time names its frame exactly).
    static TDateTime T0() { return EncodeDateTime(2026, 3, 2, 12, 0, 0, 0); }
    static TDateTime FrameTime(std::int64_t frame) { return T0() + double(frame) / kFPS / 86400.0; }

    // A camera's pipeline of type TLayer over the stream, its session open unless `open` is false.
    template <typename TLayer>
    TLayer& NewCamera(bool open = true, const QString& camera = QString()) {
        auto pipeline = NewFakePipeline<TLayer>(*stream_, mkVideo, false);
        pipeline.Driver->FramesPerSecond = kFPS;
        pipeline.Driver->FirstTime = T0();
        TLayer& layer = *pipeline.Layer;
        layer.Camera = camera.isEmpty() ? QStringLiteral("Camera %1").arg(cameras_.size() + 1) : camera;
        auto entry = std::make_unique<TCamera>();
        entry->Layer = std::move(pipeline.Layer);
        entry->Driver = pipeline.Driver;
        layer.SetOutputBitmap(&entry->Bitmap);
        layer.OnPlaybackFrameDataReceived =
            TPlaybackFrameDataReceivedEvent::Of<&ControlTest::Presented>(this);
        cameras_.push_back(std::move(entry));
        if (open) {
            layer.Connect();
            Settle();
            layer.OpenPlaybackSession(layer.Camera, TPlaybackTimePeriod(), psHotStorage);
            Settle();
        }
        return layer;
    }

    TFakePlaybackCommDriver& DriverOf(int camera) const { return *cameras_[std::size_t(camera)]->Driver; }

    void Presented(TObject* sender, TPlaybackErrorCode errorCode) {
        for (std::size_t i = 0; i < cameras_.size(); ++i) {
            TCamera& camera = *cameras_[i];
            if (camera.Layer.get() != sender)
                continue;
            // The output bitmap of the moment: a frame decoded ahead changes it.
            const int picture = errorCode == peNone ? PictureNumber(*camera.Layer->OutputBitmap()) : -1;
            presented_.push_back(
                {int(i), camera.Layer->CurrentFrame().FrameNum, picture, errorCode, elapsed_});
        }
    }

    // Waits until no layer waits for an answer it will get, nor decodes its next frame ahead
    // (held answers are the test's to give).
    void AwaitIdle() {
        EXPECT_TRUE(SettleUntil([&] {
            for (const auto& camera : cameras_) {
                const TPlaybackControlLayer& layer = *camera->Layer;
                const bool busy = layer.RequestPending() || layer.DecodingNextAheadNow();
                if (busy && camera->Driver->Held.empty())
                    return false;
            }
            return true;
        })) << "a request was not answered";
    }

    // `ms` milliseconds of virtual time, one engine tick each.
    void Tick(int ms) {
        for (int i = 0; i < ms; ++i) {
            clock_.Advance(std::chrono::milliseconds(1));
            ++elapsed_;
            GetMMSharedTimerEngine()->Tick();
            QCoreApplication::processEvents();
            AwaitIdle();
        }
    }

    // One field of camera's presentations, in order: the frames handed up, the pictures they
    // showed, the virtual times.
    template <typename TField>
    std::vector<std::int64_t> Column(int camera, TField TPresented::*field) const {
        std::vector<std::int64_t> values;
        for (const TPresented& shown : presented_) {
            if (shown.Camera == camera)
                values.push_back(std::int64_t(shown.*field));
        }
        return values;
    }
    std::vector<std::int64_t> FramesOf(int camera) const { return Column(camera, &TPresented::Frame); }
    std::vector<std::int64_t> PicturesOf(int camera) const { return Column(camera, &TPresented::Picture); }
    std::vector<std::int64_t> TimesOf(int camera) const { return Column(camera, &TPresented::AtMs); }

    // Lets camera's pipeline decode its next frame ahead (into a second bitmap).
    void DecodeAhead(int camera) {
        TCamera& entry = *cameras_[std::size_t(camera)];
        entry.Layer->SetAheadBitmap(&entry.AheadBitmap);
    }

    struct TCamera {
        // Declared before the layer, so that they outlive the layer's decode job.
        TLockableFastDIB Bitmap;
        TLockableFastDIB AheadBitmap;
        std::unique_ptr<TPlaybackControlLayer> Layer;
        TFakePlaybackCommDriver* Driver = nullptr;
    };

    static inline QTemporaryDir* folder_ = nullptr;
    static inline std::vector<TFakePlaybackCommDriver::TFrame>* stream_ = nullptr;
    TFakeClock clock_;
    std::int64_t elapsed_ = 0;
    std::vector<std::unique_ptr<TCamera>> cameras_;
    std::vector<TPresented> presented_;
};

inline std::vector<std::int64_t> Range(std::int64_t from, std::int64_t to, std::int64_t by = 1) {
    std::vector<std::int64_t> values;
    for (std::int64_t i = from; by > 0 ? i <= to : i >= to; i += by)
        values.push_back(i);
    return values;
}
