// The moment on the screen over stand-in panes that compose when the test says: one answer at a
// time, the date-time with the pictures of its answer, answers passed over while one is composed
// and none lost at the end, and a pane that leaves.
#include "player/window/MediaPlayerScreenMoment.h"

#include "player/window/MediaPlayerCamera.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A pane that shows the number its camera is at: it seals the camera's number, composes it when
// the test calls Compose, and has on the screen what it was last told to present.
class TStandInPane final : public IMediaPlayerCamera {
public:
    int Camera = 0;
    int Sealed = 0;
    int Composed = 0;
    int OnScreen = 0;

    void Compose() { Composed = Sealed; }

    QWidget* Widget() override { return nullptr; }
    const TMediaPlayerObjectData& ObjectData() const override { return data_; }
    void SetSnapshotFolder(const QString&) override {}
    void SetEvents(const TMediaPlayerCameraEvents&) override {}
    void AttachToControlManager(TPlaybackControlManager&) override {}
    void AttachToSyncManager(TPlaybackSynchronizationManager&) override {}
    void AddState(TPlaybackCameraState) override {}
    void RemoveState(TPlaybackCameraState) override {}
    bool SealMoment() override {
        Sealed = Camera;
        return Sealed != OnScreen;
    }
    bool MomentComposed() override { return Composed == Sealed; }
    void PresentMoment() override {
        if (Composed == Sealed)
            OnScreen = Composed;
    }

private:
    TMediaPlayerObjectData data_;
};

class MediaPlayerScreenMoment : public testing::Test {
protected:
    MediaPlayerScreenMoment() {
        TMediaPlayerScreenMoment::TSource source;
        source.Panes = [this] {
            std::vector<IMediaPlayerCamera*> panes;
            for (TStandInPane& pane : panes_)
                if (!gone_ || &pane != &panes_.back())
                    panes.push_back(&pane);
            return panes;
        };
        source.Settled = [this] { return settled_; };
        source.Time = [this] { return time_; };
        // What the screen shows each time the date-time moves: the time, then each pane's picture.
        source.OnShowTime = [this](TDateTime Time) {
            std::vector<int> screen{int(Time)};
            for (const TStandInPane& pane : panes_)
                if (!gone_ || &pane != &panes_.back())
                    screen.push_back(pane.OnScreen);
            shown_.push_back(screen);
        };
        screen_ = std::make_unique<TMediaPlayerScreenMoment>(std::move(source));
    }

    // The playback answers: every camera at Number, told at time Number.
    void Answer(int Number) {
        for (TStandInPane& pane : panes_)
            pane.Camera = Number;
        time_ = Number;
        screen_->Look();
    }
    void Composed(int Pane) {
        panes_[std::size_t(Pane)].Compose();
        screen_->Composed(&panes_[std::size_t(Pane)]);
    }

    std::vector<TStandInPane> panes_ = std::vector<TStandInPane>(3);
    bool gone_ = false;
    bool settled_ = true;
    TDateTime time_ = -1.0;
    std::vector<std::vector<int>> shown_;
    std::unique_ptr<TMediaPlayerScreenMoment> screen_;
};

} // namespace

TEST_F(MediaPlayerScreenMoment, TheDateTimeMovesWithThePicturesOfItsAnswerOnceEveryPaneComposedThem) {
    Answer(1);
    Composed(0);
    Composed(2);
    EXPECT_TRUE(shown_.empty()) << "shown before every pane composed its picture";
    EXPECT_EQ(panes_[0].OnScreen, 0);
    Composed(1);
    EXPECT_EQ(shown_, (std::vector<std::vector<int>>{{1, 1, 1, 1}}));
    EXPECT_EQ(screen_->Time(), 1.0);
    EXPECT_FALSE(screen_->Composing());
}

TEST_F(MediaPlayerScreenMoment, AnswersToldWhileOneIsComposedArePassedOverAndTheLastOneIsShown) {
    Answer(1);
    Composed(0);
    Composed(1);
    // Answers 2 and 3 come while pane 2 still composes answer 1: a report of a composition of
    // those (pane 0 composes again) changes nothing.
    Answer(2);
    Answer(3);
    screen_->Composed(&panes_[0]);
    EXPECT_TRUE(shown_.empty());
    Composed(2);
    // Answer 1 goes on the screen, and answer 3, the one that stands, is sealed at once: paused,
    // nothing else would ask for it.
    EXPECT_EQ(shown_, (std::vector<std::vector<int>>{{1, 1, 1, 1}}));
    EXPECT_TRUE(screen_->Composing());
    for (int pane = 0; pane < 3; ++pane)
        Composed(pane);
    EXPECT_EQ(shown_, (std::vector<std::vector<int>>{{1, 1, 1, 1}, {3, 3, 3, 3}}));
}

TEST_F(MediaPlayerScreenMoment, NothingIsSealedWhileThePlaybackIsBetweenAnswersNorWaitsForAPaneThatLeft) {
    settled_ = false;
    Answer(1);
    EXPECT_FALSE(screen_->Composing());
    EXPECT_EQ(panes_[0].Sealed, 0) << "sealed between answers";
    settled_ = true;
    screen_->Look();
    Composed(0);
    Composed(1);
    gone_ = true;
    screen_->Forget(&panes_[2]);
    EXPECT_EQ(shown_, (std::vector<std::vector<int>>{{1, 1, 1}}));

    // An answer that changes no pane moves the date-time at once.
    time_ = 2;
    screen_->Look();
    EXPECT_EQ(shown_, (std::vector<std::vector<int>>{{1, 1, 1}, {2, 1, 1}}));
}
