// The control manager over recorded camera folders read by the local driver, as the player plays
// an export: camera "Cam1" recorded at 10 pictures a second with sound in 20 ms blocks and one
// metadata frame a second, camera "Cam2" at 5 pictures a second, both without recordings from
// 14:00:10 to 14:05:00. The multimedia timers and the synchronisation clock run on a fake clock
// moved one millisecond at a time; after each millisecond the test waits until no pipeline waits
// for the disk or a decoder, so reading and decoding take no virtual time.
#include "playback/control/PlaybackControlManager.h"

#include "platform/base/DateTime.h"
#include "playback/control/ControlTestSupport.h"
#include "playback/control/PlaybackSynchronization.h"
#include "playback/drivers/DriverTestRecordings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

class PlaybackControlRecordings : public testing::Test {
protected:
    struct TLayer {
        TLockableFastDIB Bitmap;
        std::unique_ptr<TPlaybackSynchronizationLayer> Pipeline;
        // The recorded time of the frame shown last (ms of GapSpanAt); -1 before the first.
        std::int64_t Shown = -1;
    };

    static void SetUpTestSuite() {
        RebindCodecLibraries();
        folder_ = new QTemporaryDir;
        written_ = WriteGapSoundCameras(folder_->path(), 64, 16, true);
    }
    static void TearDownTestSuite() { delete folder_; }
    static QString CameraFolder(const char* Camera) { return folder_->filePath(QLatin1String(Camera)); }

    void SetUp() override {
        ASSERT_TRUE(written_) << "the recordings could not be written";
        FreeMMSharedTimerEngine();
        CreateMMSharedTimerEngine(clock_, edCaller);
        manager_ = std::make_unique<TPlaybackControlManager>(clock_);
        for (const auto& [camera, kind] : {std::pair{"Cam1", mkVideo}, std::pair{"Cam1", mkAudio},
                                           std::pair{"Cam1", mkMetadata}, std::pair{"Cam2", mkVideo}}) {
            auto layer = std::make_unique<TLayer>();
            layer->Pipeline = NewSharedWndObject<TPlaybackSynchronizationLayer>();
            TPlaybackSynchronizationLayer& pipeline = *layer->Pipeline;
            pipeline.MediaKind = kind;
            pipeline.Camera = QLatin1String(camera);
            pipeline.SetDriverType(pdLocal);
            TServerConnectionData connection;
            connection.Address = CameraFolder(camera);
            pipeline.SetConnectionData(connection);
            if (kind == mkVideo)
                pipeline.SetOutputBitmap(&layer->Bitmap);
            pipeline.OnSyncTime = TPlaybackSyncTimeEvent::Of<&PlaybackControlRecordings::Told>(this);
            pipeline.OnPlaybackFrameDataReceived =
                TPlaybackFrameDataReceivedEvent::Of<&PlaybackControlRecordings::FrameShown>(this);
            manager_->AddControlLayer(&pipeline);
            manager_->SyncManager().AddSyncLayer(&pipeline);
            layers_.push_back(std::move(layer));
        }
        manager_->Connect();
        ASSERT_TRUE(SettleUntil([&] { return AllLayers([](auto& layer) { return layer.IsConnected(); }); }));
        manager_->OpenPlaybackSession(PeriodOf(GapSpanAt(-60000), GapSpanAt(360000)), psHotStorage);
        ASSERT_TRUE(
            SettleUntil([&] { return AllLayers([](auto& layer) { return layer.IsSessionOpened(); }); }));
        manager_->Pause();
    }
    void TearDown() override {
        manager_.reset();
        layers_.clear();
        FreeSharedTimerEngine();
        FreeMMSharedTimerEngine();
    }

    template <typename F>
    bool AllLayers(F Check) const {
        for (const auto& layer : layers_) {
            if (!Check(*layer->Pipeline))
                return false;
        }
        return true;
    }
    TPlaybackSynchronizationLayer& Layer(std::size_t Index) const { return *layers_[Index]->Pipeline; }
    TPlaybackSynchronizationLayer& Pictures1() const { return Layer(0); }
    TPlaybackSynchronizationLayer& Sound() const { return Layer(1); }
    TPlaybackSynchronizationLayer& Metadata() const { return Layer(2); }
    TPlaybackSynchronizationLayer& Pictures2() const { return Layer(3); }

    // Ms of virtual time; at each millisecond the disk and the decoders finish what was asked.
    void Tick(int Ms) {
        for (int i = 0; i < Ms; ++i) {
            clock_.Advance(std::chrono::milliseconds(1));
            GetMMSharedTimerEngine()->Tick();
            QCoreApplication::processEvents();
            ASSERT_TRUE(SettleUntil([&] {
                return AllLayers([](auto& layer) {
                    return !layer.RequestPending() && !layer.Seeking() && !layer.DecodingNextAheadNow();
                });
            })) << "a pipeline's request was not answered";
        }
    }

    void Seek(std::int64_t Ms) {
        manager_->Seek(GapSpanAt(Ms), rlmNext, false);
        ASSERT_TRUE(SettleUntil([&] { return !manager_->Seeking(); }));
        Tick(5);
    }

    std::int64_t Shown(const TPlaybackSynchronizationLayer& Layer) const {
        for (const auto& layer : layers_) {
            if (layer->Pipeline.get() == &Layer)
                return layer->Shown;
        }
        return -1;
    }
    void FrameShown(TObject* Sender, TPlaybackErrorCode ErrorCode) {
        for (const auto& layer : layers_) {
            if (layer->Pipeline.get() == Sender && ErrorCode == peNone)
                layer->Shown = GapSpanMs(layer->Pipeline->CurrentFrame().Timestamp);
        }
    }

    // At each time the synchronisation tells, the time each camera's picture shows then.
    void Told(TObject*, TDateTime Time) {
        told_.push_back({GapSpanMs(Time), Shown(Pictures1()), Shown(Pictures2())});
    }

    struct TTold {
        std::int64_t Time;
        std::int64_t Camera1;
        std::int64_t Camera2;
    };

    static inline QTemporaryDir* folder_ = nullptr;
    static inline bool written_ = false;
    TFakeClock clock_;
    std::unique_ptr<TPlaybackControlManager> manager_;
    std::vector<std::unique_ptr<TLayer>> layers_;
    std::vector<TTold> told_;
};

// The latest frame time of PerSecond frames a second at or before Ms (ms of GapSpanAt).
std::int64_t FrameAtOrBefore(std::int64_t Ms, int PerSecond) {
    const std::int64_t interval = 1000 / PerSecond;
    return Ms >= 300000 ? 300000 + (Ms - 300000) / interval * interval
                        : std::min<std::int64_t>(Ms / interval * interval, 10000 - interval);
}

// From..To every 100 ms, then Then1 and Then2.
std::vector<std::int64_t> Times(std::int64_t From, std::int64_t To, std::int64_t Then1, std::int64_t Then2) {
    std::vector<std::int64_t> times;
    for (std::int64_t ms = From; ms <= To; ms += 100)
        times.push_back(ms);
    times.push_back(Then1);
    times.push_back(Then2);
    return times;
}

// Paused, each press moves the pictures of both cameras to the next (or prior) moment either of
// them recorded, over the gap both ways, whether or not the sound is released ahead of its
// pictures; the current time is the pictures', and the sound and the metadata follow them: each
// shows its frame of that moment. Presses made before the last step was shown are each taken.
TEST_F(PlaybackControlRecordings, EachStepMovesThePicturesAndTheSoundAndMetadataFollowThem) {
    struct TCase {
        std::int64_t Start;
        std::string Presses;
        std::vector<std::int64_t> Times; // the current time after each press (each burst)
        bool Burst = false;              // the presses of one key made at once
    };
    const TCase cases[] = {
        {9000, ">>>>>>>>>>>", Times(9100, 9900, 300000, 300100)},
        {300000, "<<<", {9900, 9800, 9700}},
        {9000, "<<<>>>>>>>>>>>>>>>", {8700, 300200}, true},
        {304000, ">>>>>>>>>>>", Times(304100, 304900, 304900, 304900)},
    };
    for (const std::int32_t lead : {0, 100}) {
        Sound().PresentationLead = lead;
        for (const TCase& test : cases) {
            SCOPED_TRACE(test.Presses + " from " + std::to_string(test.Start) + ", lead " +
                         std::to_string(lead));
            Seek(test.Start);
            ASSERT_EQ(GapSpanMs(manager_->LastTime()), test.Start);
            std::size_t step = 0;
            for (std::size_t i = 0; i < test.Presses.size(); ++i) {
                const bool forward = test.Presses[i] == '>';
                if (forward)
                    manager_->NextFrame();
                else
                    manager_->PriorFrame();
                if (test.Burst && i + 1 < test.Presses.size() && test.Presses[i + 1] == test.Presses[i])
                    continue;
                Tick(test.Burst ? 500 : 60);
                const std::int64_t now = test.Times[step++];
                SCOPED_TRACE("after press " + std::to_string(i + 1));
                EXPECT_EQ(GapSpanMs(manager_->LastTime()), now);
                EXPECT_EQ(Shown(Pictures1()), now);
                EXPECT_EQ(Shown(Pictures2()), FrameAtOrBefore(now, 5));
                EXPECT_EQ(Shown(Metadata()), FrameAtOrBefore(now, 1));
                // The sound block of that moment, released its lead ahead in the step direction:
                // within one picture of the pictures' time.
                const std::int64_t sound = Shown(Sound()) + (forward ? -lead : lead);
                EXPECT_LT(std::abs(sound - now), 100) << Shown(Sound());
                EXPECT_FALSE(Sound().WaitingPresentation());
            }
            ASSERT_EQ(step, test.Times.size());
        }
    }
}

// Whenever the synchronisation tells the time, each camera shows its newest frame at or before it,
// playing forward and backward at 1x over the gap: backward, as soon as the time goes below
// 14:05:00 the cameras show 14:00:09.9 and 14:00:09.8, not the pictures of 14:05:00 (later than the
// time) until the clock reaches 09.8; and the sound, released ahead of its pictures, tells no time
// in the gap before them.
TEST_F(PlaybackControlRecordings, EveryTimeToldFindsEachCamerasFrameAtOrBeforeItWithinItsInterval) {
    Sound().PresentationLead = 100;
    for (const auto& [start, direction] :
         {std::pair{std::int64_t(8000), pdForward}, std::pair{std::int64_t(302000), pdBackward}}) {
        SCOPED_TRACE(direction == pdForward ? "forward" : "backward");
        Seek(start);
        told_.clear();
        manager_->Play(direction);
        Tick(5000);
        manager_->Pause();
        ASSERT_FALSE(told_.empty());
        const std::int64_t last = direction == pdForward ? 301000 : 9000;
        EXPECT_TRUE(direction == pdForward ? told_.back().Time >= last : told_.back().Time <= last)
            << "the gap was crossed: " << told_.back().Time;
        for (const TTold& told : told_) {
            SCOPED_TRACE("told " + std::to_string(told.Time));
            EXPECT_EQ(told.Camera1, FrameAtOrBefore(told.Time, 10));
            EXPECT_EQ(told.Camera2, FrameAtOrBefore(told.Time, 5));
        }
    }
}

} // namespace
