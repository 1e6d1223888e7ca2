// The window's sound: three cameras that deliver sound blocks of their own sample value by hand,
// the audio pane following the matrix, and the sound output on the fake device, driven by the test
// one pass at a time on a fake clock. What reaches the device shows which camera was heard.
#include "player/window/MediaPlayerWindow.h"

#include "foundation/threads/SharedTimer.h"
#include "media/codecs/AudioLibrary.h"
#include "platform/audio/AudioSink.h"
#include "platform/base/DateTime.h"
#include "playback/control/PlaybackControlManager.h"
#include "playback/pipeline/MultimediaTimers.h"
#include "player/audio/AudioDeviceInfo.h"
#include "player/audio/AudioOutput.h"
#include "player/audio/VisualAudioControl.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/window/MediaPlayerStandInCameraTestSupport.h"
#include "player/window/MediaPlayerWindowTestSupport.h"
#include "ui/controls/FadeButton.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kRate = 8000;

// A pane without pipelines whose sound the test delivers.
class TSoundCamera final : public TMediaPlayerStandInCamera {
public:
    using TMediaPlayerStandInCamera::TMediaPlayerStandInCamera;

    // A block of interleaved 16-bit samples.
    void Sound(const std::vector<std::int16_t>& Samples, int Channels) {
        TPCMAudioData pcm;
        pcm.Info = {Channels, kRate, 16};
        pcm.Data = reinterpret_cast<const std::uint8_t*>(Samples.data());
        pcm.Len = std::int32_t(Samples.size() * sizeof(std::int16_t));
        if (Events().OnAudioData)
            Events().OnAudioData(this, pcm);
    }
    // 100 ms of mono sound, every sample Value: one start threshold at the default buffer time.
    void Tone(std::int16_t Value) { Sound(std::vector<std::int16_t>(kRate / 10, Value), 1); }
};

class MediaPlayerWindowSound : public TMediaPlayerWindowTest {
protected:
    void SetUp() override {
        objects_ = ExportedCameras(3, QStringLiteral("Camera %1"), QStringLiteral("/nonexistent"));
        StartWindowTimers();

        window_ = new TF_MediaPlayer(
            TMediaPlayerOptions(), objects_,
            [](const TMediaPlayerPlaybackCameraData&, const TMediaPlayerObjectData& ObjectData,
               const TMediaPlayerOptions&) -> IMediaPlayerCamera* { return new TSoundCamera(ObjectData); },
            clock_);
        window_->AudioOutput().SetSinkFactory(
            [records = records_, this] {
                return std::make_unique<TFakeAudioSink>(records, [this] {
                    return std::chrono::duration_cast<std::chrono::microseconds>(clock_.Now()).count();
                });
            },
            edCaller);
        window_->show();
        Run(1);
    }

    void AfterWindowDeleted() override { Run(1); }

    void Run(int ms) {
        for (int i = 0; i < ms; ++i) {
            clock_.Advance(1ms);
            GetMMSharedTimerEngine()->Tick();
            SharedTimerEngine()->Tick();
            if (TAudioOutputEngine* engine = window_ ? window_->AudioOutput().Engine() : nullptr)
                engine->Pass();
            QCoreApplication::processEvents();
        }
    }

    TSoundCamera& Camera(int Index) { return *dynamic_cast<TSoundCamera*>(window_->Matrix().Objects(Index)); }

    // The sample values the device was given since the last call, in order of writing.
    std::vector<std::int16_t> Heard() {
        std::vector<std::int16_t> samples;
        std::lock_guard guard(records_->Lock);
        for (std::size_t w = heard_; w < records_->Writes.size(); ++w) {
            const auto& data = records_->Writes[w].Data;
            for (std::size_t i = 0; i + 1 < data.size(); i += 2)
                samples.push_back(std::int16_t(data[i] | (data[i + 1] << 8)));
        }
        heard_ = records_->Writes.size();
        return samples;
    }
    std::set<std::int16_t> HeardValues() {
        const std::vector<std::int16_t> samples = Heard();
        return {samples.begin(), samples.end()};
    }
    int Drops() {
        std::lock_guard guard(records_->Lock);
        return records_->Drops;
    }
    void ClickMute() {
        TFadeButton* mute = window_->VisualAudioControl->MuteButton();
        mute->OnClick(mute);
    }

    TMediaPlayerLocalObjectsList objects_;
    std::shared_ptr<TFakeAudioSink::TRecords> records_ = std::make_shared<TFakeAudioSink::TRecords>();
    std::size_t heard_ = 0;
};

QStringList ListenNames(const TVisualAudioControl& Pane) {
    QStringList names;
    for (int i = 0; i < Pane.ListenList().Count(); ++i)
        names << Pane.ListenList().GetItem(i).Name;
    return names;
}

} // namespace

// The pane lists the cameras placed, listens to the selected one and to none without a
// selection, and drops a camera that leaves (the list a second later); it shows only while the
// pane selection asks for it, also over a new layout.
TEST_F(MediaPlayerWindowSound, ThePaneFollowsTheCamerasPlacedAndTheSelectedPane) {
    TVisualAudioControl& pane = *window_->VisualAudioControl;
    EXPECT_TRUE(pane.AutoSelect());
    EXPECT_FALSE(pane.isVisible());
    ASSERT_EQ(window_->Matrix().GetObjectCount(), 3);
    EXPECT_EQ(ListenNames(pane), (QStringList{"Cam1", "Cam2", "Cam3"}));
    EXPECT_EQ(pane.Devices().GetItem(1).Description, QStringLiteral("Camera 2"));
    EXPECT_TRUE(pane.SelectedListenDevice().Name.isEmpty());

    window_->Matrix().SetSelectedIndex(1);
    EXPECT_EQ(pane.SelectedListenDevice().Name, QStringLiteral("Cam2"));
    window_->Matrix().SetSelectedIndex(-1);
    EXPECT_TRUE(pane.SelectedListenDevice().Name.isEmpty());

    window_->Matrix().SetSelectedIndex(2);
    window_->Matrix().RemoveObject(0);
    EXPECT_EQ(pane.Devices().Count(), 2);
    EXPECT_EQ(ListenNames(pane).size(), 3);
    Run(1000);
    EXPECT_EQ(ListenNames(pane), (QStringList{"Cam2", "Cam3"}));
    EXPECT_EQ(pane.SelectedListenDevice().Name, QStringLiteral("Cam3"));

    window_->ppsPlayerPaneSelectionChangeSelection(cpAudio);
    EXPECT_TRUE(pane.isVisible());
    window_->resize(window_->width() + 40, window_->height() + 40);
    EXPECT_TRUE(pane.isVisible());
    window_->ppsPlayerPaneSelectionChangeSelection(cpPTZ);
    EXPECT_FALSE(pane.isVisible());
}

// Only the camera chosen in the pane is heard, and none while muted: muting also silences what
// the device still held.
TEST_F(MediaPlayerWindowSound, OnlyTheListenedCameraIsHeardAndMutingSilencesAll) {
    ASSERT_EQ(window_->ControlManager().State(), stPlaying);
    window_->Matrix().SetSelectedIndex(1);
    auto toneOfEach = [this] {
        for (int i = 0; i < 3; ++i)
            Camera(i).Tone(std::int16_t(1000 * (i + 1)));
        Run(20);
    };
    toneOfEach();
    EXPECT_EQ(HeardValues(), (std::set<std::int16_t>{2000}));
    toneOfEach();
    EXPECT_EQ(HeardValues(), (std::set<std::int16_t>{2000}));

    const int drops = Drops();
    ClickMute();
    EXPECT_GT(Drops(), drops);
    EXPECT_EQ(window_->AudioOutput().Engine()->BufferedBytes(), 0);
    toneOfEach();
    EXPECT_TRUE(Heard().empty());

    ClickMute();
    window_->Matrix().SetSelectedIndex(-1);
    toneOfEach();
    EXPECT_TRUE(Heard().empty());
    window_->Matrix().SetSelectedIndex(2);
    toneOfEach();
    EXPECT_EQ(HeardValues(), (std::set<std::int16_t>{3000}));
}

// A pause, a seek or a change of direction silences what the device still held; paused, sound
// (of frame steps) is not heard. Playing backward, the block's sample frames come last first with
// each frame's channels in place.
TEST_F(MediaPlayerWindowSound, PauseSeekAndDirectionSilenceTheOutputAndBackwardReversesSampleFrames) {
    window_->Matrix().SetSelectedIndex(0);
    TSoundCamera& camera = Camera(0);
    auto audible = [&] {
        camera.Tone(500);
        Run(20);
        return !Heard().empty();
    };
    struct TCase {
        const char* Name;
        std::function<void()> Act;
    };
    const TCase cases[] = {
        {"pause", [&] { window_->Pause(); }},
        {"seek", [&] { window_->Seek(EncodeDateTime(2026, 3, 2, 12, 0, 10, 0), rlmNext, false); }},
        {"backward", [&] { window_->Play(pdBackward); }},
        {"forward", [&] { window_->Play(pdForward); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        window_->Play(window_->GetPlaybackDirection());
        ASSERT_TRUE(audible());
        const int drops = Drops();
        c.Act();
        EXPECT_GT(Drops(), drops);
        EXPECT_EQ(window_->AudioOutput().Engine()->PlaybackState(), apsBuffering);
    }
    window_->Pause();
    EXPECT_FALSE(audible());

    // Stereo: frame n is (n, -n); 800 frames are one start threshold.
    window_->Play(pdBackward);
    std::vector<std::int16_t> samples;
    for (int n = 0; n < 800; ++n) {
        samples.push_back(std::int16_t(n));
        samples.push_back(std::int16_t(-n));
    }
    camera.Sound(samples, 2);
    Run(20);
    const std::vector<std::int16_t> heard = Heard();
    ASSERT_GE(heard.size(), 6u);
    EXPECT_EQ(std::vector<std::int16_t>(heard.begin(), heard.begin() + 6),
              (std::vector<std::int16_t>{799, -799, 798, -798, 797, -797}));
}
