/*
 * Runs the search manager against fake cameras instead of real video. The fakes and the manager's
 * callbacks all append to one string list, so a test can compare a single ordered log of the calls
 * going down to the cameras and the events coming back up. A test adds fakes, starts the search,
 * then fires camera events by hand and checks the log, the states and the totals. The manager owns
 * the fakes once they are added; a test keeps only a plain reference, valid until the manager
 * drops that camera.
 */
#include "player/motionsearch/PlaybackMotionSearchManager.h"

#include "platform/base/Exception.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <limits>

namespace {

// A camera that records what the manager asks of it and fires its four events on demand.
class TFakeCamera final : public IPlaybackMotionSearchCamera {
public:
    TFakeCamera(QString Name, QStringList& Log) : name_(std::move(Name)), log_(Log) {}

    QString Name() const override { return name_; }
    QString Reference() const override { return QStringLiteral("ref:") + name_; }
    // With identity_ left null this matches only a null pointer, so fakes without an identity are
    // never taken for a real QObject.
    bool Refers(const QObject* Camera) const override { return Camera == identity_; }
    void StartMotionSearch(const TPlaybackMotionSearchConfigData& Config) override {
        log_ << name_ + QStringLiteral(".start");
        config_ = Config;
        // Fires the end from inside the manager's own start call, before the manager can go on to
        // the next camera.
        if (endOnStart_)
            Ended();
    }
    void StopMotionSearch() override { log_ << name_ + QStringLiteral(".stop"); }
    void SetMotionSearchEvents(const TPlaybackMotionSearchCameraEvents& Events) override {
        // Logs only the change from hooked to unhooked, judged by OnEnded alone; the first hooking
        // and a repeated unhooking leave no entry.
        if (!Events.OnEnded && events_.OnEnded)
            log_ << name_ + QStringLiteral(".unhook");
        events_ = Events;
    }
    void Data(TDateTime Start) {
        TPlaybackMotionSearchData data;
        data.StartTime = Start;
        // The guard matters after unhooking: calling an empty std::function would throw
        // std::bad_function_call.
        if (events_.OnData)
            events_.OnData(data);
    }
    void Progress(std::int64_t Analyzed, std::int64_t Total) {
        if (events_.OnProgress)
            events_.OnProgress({Analyzed, Total});
    }
    void Error(std::uint8_t Result) {
        if (events_.OnError)
            events_.OnError(Result);
    }
    void Ended() {
        if (events_.OnEnded)
            events_.OnEnded();
    }

    const QObject* identity_ = nullptr;
    bool endOnStart_ = false;
    TPlaybackMotionSearchConfigData config_;

private:
    QString name_;
    QStringList& log_;
    TPlaybackMotionSearchCameraEvents events_;
};

class PlaybackMotionSearchManager : public testing::Test {
protected:
    PlaybackMotionSearchManager() {
        manager_.OnStart = [this] { log_ << QStringLiteral("OnStart"); };
        manager_.OnStop = [this] { log_ << QStringLiteral("OnStop"); };
        manager_.OnMotionData = [this](IPlaybackMotionSearchCamera& Camera,
                                       const TPlaybackMotionSearchData&) {
            log_ << QStringLiteral("OnMotionData ") + Camera.Name();
        };
        manager_.OnProgress = [this](IPlaybackMotionSearchCamera& Camera, std::int64_t Position,
                                     std::int64_t Size) {
            log_ << QStringLiteral("OnProgress %1 %2/%3").arg(Camera.Name()).arg(Position).arg(Size);
        };
        manager_.OnError = [this](IPlaybackMotionSearchCamera& Camera, std::uint8_t Result) {
            log_ << QStringLiteral("OnError %1 %2").arg(Camera.Name()).arg(Result);
        };
        manager_.OnCameraFinished = [this](IPlaybackMotionSearchCamera& Camera) {
            log_ << QStringLiteral("OnCameraFinished ") + Camera.Name();
        };
        manager_.OnFinished = [this] { log_ << QStringLiteral("OnFinished"); };
    }

    TFakeCamera& Add(const QString& Name) {
        auto camera = std::make_unique<TFakeCamera>(Name, log_);
        // Taken before the move. Only the unique_ptr changes hands, so the fake stays at the same
        // address even when the manager's vector grows.
        TFakeCamera& added = *camera;
        manager_.AddCamera(std::move(camera));
        return added;
    }

    // Declared before manager_ and so destroyed after it: whatever the fakes log while the manager
    // is being destroyed still finds a live list.
    QStringList log_;
    TPlaybackMotionSearchManager manager_;
};

TEST_F(PlaybackMotionSearchManager, WithoutCamerasStartsStopsAndFinishesAtOnce) {
    manager_.StartMotionSearch({});
    EXPECT_EQ(log_, (QStringList{"OnStart", "OnStop", "OnFinished"}));
    EXPECT_FALSE(manager_.Searching());
}

TEST_F(PlaybackMotionSearchManager, FinishesOnceAfterTheLastCameraAndIgnoresLateEvents) {
    TFakeCamera& a = Add(QStringLiteral("A"));
    TFakeCamera& b = Add(QStringLiteral("B"));
    TPlaybackMotionSearchConfigData config;
    config.Sensitivity = 80;
    config.KeyFrameOnly = true;
    manager_.StartMotionSearch(config);
    // Checked on the second camera, to show that the settings reach more than the first one.
    EXPECT_EQ(b.config_.Sensitivity, 80);
    EXPECT_TRUE(b.config_.KeyFrameOnly);
    a.Data(1);
    a.Progress(5, 10);
    a.Ended();
    EXPECT_EQ(manager_.State(0), msFinished);
    EXPECT_EQ(manager_.State(1), msSearching);
    EXPECT_TRUE(manager_.Searching());
    // A is already msFinished, so this second end must add no further OnCameraFinished entry and
    // must not count in place of B's end.
    a.Ended();
    b.Ended();
    // A.stop appears although A had already finished, because the stop goes to every camera. No
    // unhook entry appears: the cameras stay hooked after the search, so the manager itself has to
    // ignore the late events fired below.
    EXPECT_EQ(log_, (QStringList{"A.start", "B.start", "OnStart", "OnMotionData A", "OnProgress A 5/10",
                                 "OnCameraFinished A", "OnCameraFinished B", "A.stop", "B.stop", "OnStop",
                                 "OnFinished"}));
    log_.clear();
    // What a camera still reports after the end belongs to no search.
    b.Ended();
    b.Progress(1, 2);
    b.Data(2);
    b.Error(1);
    EXPECT_TRUE(log_.isEmpty()) << log_.join(u',').toStdString();
    EXPECT_EQ(manager_.State(0), msNotStarted) << "reset by the stop";
}

TEST_F(PlaybackMotionSearchManager, ARestartStopsTheRunningSearchFirst) {
    Add(QStringLiteral("A"));
    manager_.StartMotionSearch({});
    log_.clear();
    manager_.StartMotionSearch({});
    // The old search is closed completely, OnStop included, before A is started again.
    EXPECT_EQ(log_, (QStringList{"A.stop", "OnStop", "A.start", "OnStart"}));
    EXPECT_TRUE(manager_.Searching());
}

TEST_F(PlaybackMotionSearchManager, OneErrorStopsEveryCameraResetsProgressThenReports) {
    TFakeCamera& a = Add(QStringLiteral("A"));
    TFakeCamera& b = Add(QStringLiteral("B"));
    manager_.StartMotionSearch({});
    a.Progress(3, 4);
    b.Progress(7, 9);
    // The sums of the last reports: 3 + 7 = 10 analyzed, 4 + 9 = 13 in total.
    EXPECT_EQ(manager_.TotalPosition(), 10);
    EXPECT_EQ(manager_.TotalSize(), 13);
    log_.clear();
    b.Error(2);
    // B is stopped too, although it reported the error itself. OnError comes last, so its handler
    // already sees an idle manager.
    EXPECT_EQ(log_, (QStringList{"A.stop", "B.stop", "OnStop", "OnError B 2"}));
    EXPECT_FALSE(manager_.Searching());
    EXPECT_EQ(manager_.TotalPosition(), 0);
    EXPECT_EQ(manager_.TotalSize(), 0);
    EXPECT_EQ(manager_.Position(1), 0);
}

TEST_F(PlaybackMotionSearchManager, TotalsAddLargeRecordingsIn64Bits) {
    TFakeCamera& a = Add(QStringLiteral("A"));
    TFakeCamera& b = Add(QStringLiteral("B"));
    TFakeCamera& c = Add(QStringLiteral("C"));
    manager_.StartMotionSearch({});
    // 2147483647 + 5 = 2147483652, so even one camera's position does not fit a signed 32-bit
    // integer. The position total, 4294967305, exceeds the unsigned 32-bit range as well.
    const std::int64_t big = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 5;
    a.Progress(big, big * 2);
    b.Progress(big, big * 2);
    c.Progress(1, big);
    EXPECT_EQ(manager_.TotalPosition(), 2 * big + 1);
    EXPECT_EQ(manager_.TotalSize(), 5 * big);
}

TEST_F(PlaybackMotionSearchManager, AddingOrClearingDuringASearchRaisesAndKeepsTheSearch) {
    Add(QStringLiteral("A"));
    manager_.StartMotionSearch({});
    // Returns the text of the raised exception, or an empty string when nothing is raised, so a
    // missing exception fails the comparison.
    const auto message = [](const std::function<void()>& Call) {
        try {
            Call();
        } catch (const Exception& error) {
            return error.Message();
        }
        return QString();
    };
    EXPECT_EQ(message([&] { manager_.AddCamera(std::make_unique<TFakeCamera>(QStringLiteral("B"), log_)); }),
              QStringLiteral("You must stop the current motion search before adding a new camera"));
    EXPECT_EQ(message([&] { manager_.ClearCameras(); }),
              QStringLiteral("You must stop the current motion search before clearing the cameras"));
    EXPECT_TRUE(manager_.Searching());
    EXPECT_EQ(manager_.CameraCount(), 1);
    // The search is still running here, so a null camera has to be ignored without raising; an
    // exception would escape and fail the test.
    manager_.AddCamera(nullptr);
    manager_.StopMotionSearch();
    log_.clear();
    manager_.ClearCameras();
    EXPECT_EQ(manager_.CameraCount(), 0);
    // Clearing unhooks the events before the link goes, and does not stop the camera a second
    // time.
    EXPECT_EQ(log_, QStringList{QStringLiteral("A.unhook")});
}

// A's end arrives while the manager is still starting cameras. It must not complete the search, as
// B is then left to run.
TEST_F(PlaybackMotionSearchManager, ACameraEndingWhileTheOthersStartDoesNotFinishEarly) {
    TFakeCamera& a = Add(QStringLiteral("A"));
    a.endOnStart_ = true;
    Add(QStringLiteral("B"));
    manager_.StartMotionSearch({});
    EXPECT_TRUE(manager_.Searching());
    EXPECT_FALSE(log_.contains(QStringLiteral("OnFinished")));
}

TEST_F(PlaybackMotionSearchManager, ForgettingACameraStopsTheSearchThatHoldsIt) {
    QObject gone;
    QObject other;
    TFakeCamera& a = Add(QStringLiteral("A"));
    a.identity_ = &gone;
    Add(QStringLiteral("B"));
    // No camera refers to this object, so the list stays as it was.
    manager_.ForgetCamera(&other);
    EXPECT_EQ(manager_.CameraCount(), 2);
    manager_.StartMotionSearch({});
    log_.clear();
    manager_.ForgetCamera(&gone);
    // Both cameras are stopped, but only A is unhooked and dropped. The reference a dangles from
    // here on, and B moves up to index 0.
    EXPECT_EQ(log_, (QStringList{"A.stop", "B.stop", "OnStop", "A.unhook"}));
    ASSERT_EQ(manager_.CameraCount(), 1);
    EXPECT_EQ(manager_.Camera(0).Name(), QStringLiteral("B"));
}

} // namespace
