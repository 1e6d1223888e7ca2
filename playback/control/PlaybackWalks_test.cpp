// The playback rule check: random walks of what a person does (play both ways at several speeds,
// pause, stop, frame steps, seeks, seek buttons, timeline drags, periods, speed changes) over
// random exports (PlaybackWalkTestSupport.h), each played through the control and synchronisation
// managers on a fake clock, with the rules of the time shown (PlaybackTimeShown.h) and of the
// synchronisation checked after every tick:
//  - one moment: each pane shows its camera's newest frame at or before the time the window shows,
//    never a later one, and no frame of its camera lies between the two (at speeds that show
//    every frame; a camera the synchronisation no longer waits for, Behind, is excused);
//  - the clock drawn is the time shown;
//  - playing moves the time shown within a bound unless every camera that answers is at its end;
//    playing at every frame, no frame is skipped;
//  - a step moves the time shown to the next moment recorded that way, or there is none;
//  - a seek lands where the rule says, within a bound;
//  - nothing waits for ever for a camera that answers.
// The pipelines' transport stages and drivers are the real ones over the fake driver, whose
// answers the walk releases at once, late or never; decoding is answered by the walk in its place
// (TWalkLayer), at once (also inside the request, as a cached picture is), late or never. So a walk
// takes no real time and is the same on every machine.
//
// A failing walk prints its seed, the rule it broke and a shortened walk that still breaks it, in
// the text form a fixed case holds. KESTROVA_WALK_SEED=N replays walks from seed N,
// KESTROVA_WALKS=N runs N walks (the test command runs a few thousand), KESTROVA_WALK_LOG=1 prints
// every walk, KESTROVA_WALK_FILE=F plays the walk written in F alone and KESTROVA_WALK_TRACE=1
// prints every action and every change of what the cameras show.
#include "foundation/threads/FakeClock.h"
#include "platform/base/DateTime.h"
#include "playback/control/ControlTestSupport.h"
#include "playback/control/PlaybackControlManager.h"
#include "playback/control/PlaybackSynchronization.h"
#include "playback/control/PlaybackWalkTestSupport.h"
#include "playback/pipeline/PipelineTestSupport.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace playbackwalk;

const TDateTime kWalkNoon = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);

TDateTime WalkTime(std::int64_t Ms) {
    return IncMilliSecond(kWalkNoon, Ms);
}

std::int64_t WalkMs(TDateTime Time) {
    return DateTimeToMilliseconds(Time) - DateTimeToMilliseconds(kWalkNoon);
}

// How long the synchronisation waits for a late camera before it goes on without it.
constexpr std::int64_t kWalkLateBoundMs = 500;
// How far ahead of the next frame the clock lands when it jumps a gap of every camera.
constexpr std::int64_t kWalkGapLeadMs = 1000;
constexpr std::int64_t kNever = INT64_MAX;
// Sound is played this far ahead of its pictures (the output's latency).
constexpr std::int32_t kWalkSoundLeadMs = 40;
// What a step that moves nothing expects: the time shown as it was.
constexpr std::int64_t kUnchanged = -2;

class TWalkRun;

// A camera's pipeline whose frames the walk answers in place of decoding.
class TWalkLayer final : public TPlaybackSynchronizationLayer {
public:
    TWalkRun* Run = nullptr;
    int Index = -1;
    // The frame asked for and when its answer comes (kNever: never); -1 when none is asked.
    std::int64_t PendingIndex = -1;
    std::int64_t DueMs = 0;

    void RequestFrame(TPlaybackDirection Direction, std::int64_t Index) override;
    void ClearPendingRequest() override { PendingIndex = -1; }
    // Answers the frame asked for.
    void AnswerFrame();
    using TPlaybackSynchronizationLayer::DoFrameDecoded;
};

struct TWalkFailure {
    std::string Rule;
    std::string Detail;
};

// One camera of a running walk.
struct TWalkCameraRun {
    const TWalkCamera* Spec = nullptr;
    std::unique_ptr<TWalkLayer> Layer;
    TFakePlaybackCommDriver* Driver = nullptr;
    std::mt19937_64 Random;
    // When each request the driver holds is answered, in the order of its Held list.
    std::vector<std::int64_t> HeldDue;
    // The session's frames: the recordings' First .. First + Count - 1.
    std::int64_t First = 0;
    std::int64_t Count = 0;
    TInt64List Motion;
    // What its pane shows: the frame the synchronisation said last (-1: none).
    std::int64_t PaneFrame = -1;
    // When the layer last got an answer of any kind (ms of the walk).
    std::int64_t AnsweredAtMs = 0;
    std::int64_t WaitingSinceMs = -1;
    // The frame last shown while playing at every frame, to check that none is skipped, and how
    // many frames after an action may still skip.
    std::int64_t PlayedFrame = -1;
    int Grace = 0;

    bool Pictures() const { return Spec->Pictures; }
    std::int64_t Time(std::int64_t Index) const { return Spec->Times[std::size_t(First + Index)]; }
    bool Readable(std::int64_t Index) const { return !Spec->Unreadable.count(First + Index); }
    // The next (Way 1) or prior (Way -1) readable frame from Index in recorded order; -1 when none.
    // From -1 forward: the first.
    std::int64_t NextReadable(std::int64_t Index, int Way) const {
        for (std::int64_t i = Index + Way; i >= 0 && i < Count; i += Way)
            if (Readable(i))
                return i;
        return -1;
    }
};

// An answer to the camera's pipeline is on its way (held by its driver or its decoding).
bool PendingAnswer(const TWalkCameraRun& Camera) {
    return Camera.Layer->PendingIndex >= 0 || !Camera.Driver->Held.empty();
}

class TWalkRun : public TObject {
public:
    TWalkRun(const TWalk& Walk, TFakeClock& Clock, std::uint64_t Seed) : walk_(Walk), clock_(Clock) {
        random_.seed(Seed);
        for (std::size_t i = 0; i < walk_.Cameras.size(); ++i)
            cameras_.push_back(std::make_unique<TWalkCameraRun>());
        for (std::size_t i = 0; i < walk_.Cameras.size(); ++i)
            cameras_[i]->Random.seed(Seed * 7919 + i);
        for (const TWalkCamera& camera : walk_.Cameras)
            setBack_ = setBack_ || !std::is_sorted(camera.Times.begin(), camera.Times.end());
    }

    ~TWalkRun() override {
        manager_.reset();
        cameras_.clear();
    }

    // Plays the walk; the first rule it broke, or none.
    std::optional<TWalkFailure> Play();

    std::int64_t NowMs() const { return nowMs_; }
    std::int64_t AnswerDelay(int Camera, bool MayBeAtOnce);
    bool Silent(int Camera) const {
        const int from = walk_.Cameras[std::size_t(Camera)].SilentFrom;
        return from >= 0 && action_ >= from;
    }
    TWalkCameraRun& CameraRun(int Camera) { return *cameras_[std::size_t(Camera)]; }
    void Answered(int Camera) { CameraRun(Camera).AnsweredAtMs = nowMs_; }

private:
    void Open();
    void Attach(TWalkCameraRun& Camera, int Index);
    void View(const std::optional<std::pair<std::int64_t, std::int64_t>>& Period);
    void Do(const TWalkAction& Action);
    void WindowPlay(TPlaybackDirection Direction, TPlaybackSpeed Speed);
    void WindowSeek(std::int64_t Ms, TPlaybackRecordLocateMethod Method, bool KeyOnly);
    void Tick();
    void AnswerDue();
    void Check();
    void Fail(const std::string& Rule, const std::string& Detail);
    // What the walk shows now; with Clock, the synchronisation's clock too.
    std::string State(bool Clock = true) const;
    bool Behind(const TWalkCameraRun& Camera) const { return Camera.Layer->Behind(); }
    bool Answers(int Camera) const { return !Silent(Camera); }
    // Some camera with records still answers: with none, nothing can be shown, and what waits for
    // one waits (a camera alone is never left behind).
    // (Cameras of pictures beside other cameras of pictures go on only with one of those.)
    bool AnyRecordsAnswer() const { return RecordsAnswering(PictureCameras() > 1) > 0; }
    // How many cameras of pictures have a frame that can be read, answering or not.
    int PictureCameras() const {
        int pictures = 0;
        for (const auto& camera : cameras_)
            pictures += camera->Pictures() && camera->NextReadable(-1, 1) >= 0;
        return pictures;
    }
    // How many cameras (of pictures) that still answer have a frame that can be read.
    int RecordsAnswering(bool Pictures) const {
        int answering = 0;
        for (std::size_t i = 0; i < cameras_.size(); ++i)
            answering += Answers(int(i)) && cameras_[i]->NextReadable(-1, 1) >= 0 &&
                         (!cameras_[i]->Spec->Listed || cameras_[i]->Motion.GetCount() > 0) &&
                         (!Pictures || cameras_[i]->Pictures());
        return answering;
    }
    bool EveryFrameShown() const;
    std::int64_t StillLimitMs() const;
    std::int64_t AnswerLimitMs() const;
    // The moment and frames a step or seek should give, when the walk can tell (cameras that
    // answer within the bound, none restricted to listed frames); -1 otherwise.
    std::int64_t ExpectedStep(TPlaybackDirection Direction, int Presses) const;
    std::int64_t ExpectedLanding(std::int64_t Ms, TPlaybackRecordLocateMethod Method, bool KeyOnly) const;
    bool Foreseeable() const;
    void TimeChanged(TObject*);
    void FramePresented(TObject*, const TPlaybackMetadata&);
    void SeekStarted(TObject*, TDateTime);
    void SeekEnded(TObject*, bool);
    void SyncTime(TObject* Sender, TDateTime);
    void FrameShown(TObject* Sender, TPlaybackErrorCode) { SyncTime(Sender, 0); }
    void SessionOpened(TObject* Sender);
    TWalkCameraRun* Of(TObject* Sender);

    const TWalk& walk_;
    TFakeClock& clock_;
    std::mt19937_64 random_;
    std::vector<std::unique_ptr<TWalkCameraRun>> cameras_;
    std::unique_ptr<TPlaybackControlManager> manager_;
    std::int64_t nowMs_ = 0;
    int action_ = -1;
    std::optional<TWalkFailure> failure_;
    // The date-time the window draws, read from the manager at its events.
    TDateTime drawn_ = -1.0;
    std::int64_t movedAtMs_ = 0;
    TDateTime lastTime_ = -1.0;
    std::vector<std::int64_t> lastFrames_;
    // What the cameras showed when the rules were last looked at (Check).
    std::vector<std::int64_t> signature_;
    std::vector<std::int64_t> checked_;
    // How long playing may stand still at the speed it was worked out for.
    TPlaybackSpeed limitSpeed_ = psS512x;
    std::int64_t stillLimitMs_ = 0;
    // Since when a seek has not landed (-1: none is under way).
    std::int64_t seekSinceMs_ = -1;
    // The window's period (none: the whole recordings) and its seek rule.
    std::optional<std::pair<std::int64_t, std::int64_t>> period_;
    bool seekRunning_ = false;
    bool resume_ = false;
    bool scrubbing_ = false;
    // Some camera's recorded times go back somewhere.
    bool setBack_ = false;
    // What the last action expects, checked once it is over.
    enum TExpect { exNone, exStep, exSeek } expect_ = exNone;
    std::int64_t expectedMs_ = -1;
    std::int64_t unchangedMs_ = -1;
    std::int64_t expectSinceMs_ = 0;
    // KESTROVA_WALK_TRACE: every action and every change of the state, printed.
    bool trace_ = std::getenv("KESTROVA_WALK_TRACE") != nullptr;
    std::string traced_;
};

void TWalkLayer::RequestFrame(TPlaybackDirection, std::int64_t Frame) {
    PendingIndex = Frame;
    DueMs = Run->AnswerDelay(this->Index, true);
    // A picture the decoding stage keeps is answered before the request returns.
    if (DueMs == 0)
        AnswerFrame();
    else if (DueMs != kNever)
        DueMs += Run->NowMs();
}

void TWalkLayer::AnswerFrame() {
    const std::int64_t index = PendingIndex;
    PendingIndex = -1;
    const TWalkCameraRun& camera = Run->CameraRun(Index);
    Run->Answered(Index);
    TPlaybackMetadata metadata;
    metadata.Clear();
    metadata.FrameNum = index;
    if (index < 0 || index >= camera.Count || !camera.Readable(index)) {
        DoFrameDecoded(peErrorReadingFrame, metadata);
        return;
    }
    metadata.Timestamp = WalkTime(camera.Time(index));
    metadata.FPS = camera.Spec->FPS;
    metadata.Watermark = true;
    metadata.FrameType = camera.Spec->KeyFrame(camera.First + index) ? 300 : 301;
    if (index > 0)
        metadata.PriorTimestamp = WalkTime(camera.Time(index - 1));
    if (index + 1 < camera.Count)
        metadata.NextTimestamp = WalkTime(camera.Time(index + 1));
    DoFrameDecoded(camera.Spec->Broken.count(camera.First + index) ? peDecodingError : peNone, metadata);
}

std::int64_t TWalkRun::AnswerDelay(int Camera, bool MayBeAtOnce) {
    if (Silent(Camera))
        return kNever;
    TWalkCameraRun& camera = CameraRun(Camera);
    const int late = camera.Spec->LateMs;
    if (late <= 0)
        return MayBeAtOnce && camera.Random() % 3 == 0 ? 0 : 1;
    return std::int64_t(1 + camera.Random() % std::uint64_t(late));
}

TWalkCameraRun* TWalkRun::Of(TObject* Sender) {
    for (auto& camera : cameras_)
        if (camera->Layer.get() == Sender)
            return camera.get();
    return nullptr;
}

void TWalkRun::Attach(TWalkCameraRun& Camera, int Index) {
    const TWalkCamera& spec = walk_.Cameras[std::size_t(Index)];
    Camera.Spec = &spec;
    auto pipeline = NewFakePipeline<TWalkLayer>(NumberedFrames(int(spec.Count()), spec.Gop),
                                                spec.Pictures ? mkVideo : mkAudio, false);
    Camera.Layer = std::move(pipeline.Layer);
    Camera.Driver = pipeline.Driver;
    TWalkLayer& layer = *Camera.Layer;
    layer.Run = this;
    layer.Index = Index;
    layer.Camera = QStringLiteral("Cam%1").arg(Index + 1);
    layer.MediaKind = spec.Pictures ? mkVideo : mkAudio;
    layer.PresentationLead = spec.Pictures ? 0 : kWalkSoundLeadMs;
    for (std::int64_t i = 0; i < spec.Count(); ++i) {
        pipeline.Driver->Frames[std::size_t(i)].KeyFrame = spec.KeyFrame(i);
        pipeline.Driver->Times.push_back(WalkTime(spec.Times[std::size_t(i)]));
    }
    pipeline.Driver->FramesPerSecond = spec.FPS;
    pipeline.Driver->HoldAnswers = true;
    layer.OnSyncTime = TPlaybackSyncTimeEvent::Of<&TWalkRun::SyncTime>(this);
    layer.OnPlaybackFrameDataReceived = TPlaybackFrameDataReceivedEvent::Of<&TWalkRun::FrameShown>(this);
    layer.OnPlaybackSessionOpened = TNotifyEvent::Of<&TWalkRun::SessionOpened>(this);
    manager_->AddControlLayer(&layer);
    manager_->SyncManager().AddSyncLayer(&layer);
    layer.Connect();
}

void TWalkRun::Open() {
    manager_ = std::make_unique<TPlaybackControlManager>(clock_);
    manager_->OnTimeChanged = TNotifyEvent::Of<&TWalkRun::TimeChanged>(this);
    manager_->OnFramePresented = TPlaybackFramePresentedEvent::Of<&TWalkRun::FramePresented>(this);
    manager_->OnSeekStarted = TPlaybackSeekStartedEvent::Of<&TWalkRun::SeekStarted>(this);
    manager_->OnSeekEnded = TPlaybackSeekEndedEvent::Of<&TWalkRun::SeekEnded>(this);
    for (std::size_t i = 0; i < cameras_.size(); ++i)
        Attach(*cameras_[i], int(i));
    Settle();
    View(std::nullopt);
    manager_->OpenPlaybackSession(TPlaybackTimePeriod(), psHotStorage);
    Settle();
}

// The frames each camera's session over Period holds, as the fake driver takes them; the motion
// lists as the session's frame numbers.
void TWalkRun::View(const std::optional<std::pair<std::int64_t, std::int64_t>>& Period) {
    for (auto& camera : cameras_) {
        const TWalkCamera& spec = *camera->Spec;
        camera->First = 0;
        camera->Count = spec.Count();
        if (Period) {
            camera->First = 0;
            while (camera->First < spec.Count() &&
                   !(spec.KeyFrame(camera->First) && spec.Times[std::size_t(camera->First)] >= Period->first))
                ++camera->First;
            camera->Count = 0;
            while (camera->First + camera->Count < spec.Count() &&
                   spec.Times[std::size_t(camera->First + camera->Count)] <= Period->second)
                ++camera->Count;
        }
        camera->Driver->FrameErrors.clear();
        for (const std::int64_t bad : spec.Unreadable)
            if (bad >= camera->First && bad < camera->First + camera->Count)
                camera->Driver->FrameErrors[bad - camera->First] = peErrorReadingFrame;
        camera->Layer->SetMotionFrames(nullptr);
        if (spec.Listed) {
            camera->Motion.Clear();
            for (const std::int64_t frame : spec.Motion)
                if (frame >= camera->First && frame < camera->First + camera->Count)
                    camera->Motion.Add(frame - camera->First);
            camera->Layer->SetMotionFrames(&camera->Motion);
        }
        camera->PaneFrame = -1;
        camera->PlayedFrame = -1;
    }
}

void TWalkRun::TimeChanged(TObject*) {
    drawn_ = manager_->LastTime();
}

void TWalkRun::FramePresented(TObject*, const TPlaybackMetadata&) {
    drawn_ = manager_->LastTime();
}

void TWalkRun::SeekStarted(TObject*, TDateTime) {
    drawn_ = manager_->LastTime();
    // Each seek has its own bound (one started under another gives the first up).
    seekSinceMs_ = nowMs_;
    // The window's seek rule: a seek pauses a running play, which goes on once it ended.
    const bool playing = manager_->State() == stPlaying;
    resume_ = playing || (seekRunning_ && resume_);
    seekRunning_ = true;
    if (playing)
        manager_->Pause();
}

void TWalkRun::SeekEnded(TObject*, bool) {
    seekRunning_ = false;
    // Resumed only from the pause the seek made: Stop meanwhile (which ends the seek) keeps the
    // player stopped.
    if (resume_ && manager_->State() == stPaused)
        manager_->Play(manager_->Direction());
    resume_ = false;
}

void TWalkRun::SyncTime(TObject* Sender, TDateTime) {
    TWalkCameraRun* camera = Of(Sender);
    if (!camera)
        return;
    const TPlaybackShownFrame& shown = camera->Layer->Shown();
    camera->PaneFrame = shown.Shows() ? shown.Frame.FrameNum : -1;
}

void TWalkRun::SessionOpened(TObject* Sender) {
    if (TWalkCameraRun* camera = Of(Sender))
        camera->PaneFrame = -1;
}

void TWalkRun::WindowPlay(TPlaybackDirection Direction, TPlaybackSpeed Speed) {
    manager_->SetSpeed(Speed);
    if (manager_->State() == stStopped) {
        // Stopped, only Play forward is offered: it opens the chosen period and plays it from
        // its start.
        if (Direction != pdForward)
            return;
        View(period_);
        TPlaybackTimePeriod period;
        if (period_) {
            const TDateTime from = WalkTime(period_->first);
            const TDateTime to = WalkTime(period_->second);
            period.InitialDate = std::trunc(from);
            period.InitialTime = from - std::trunc(from);
            period.FinalDate = std::trunc(to);
            period.FinalTime = to - std::trunc(to);
        }
        manager_->OpenPlaybackSession(period, psHotStorage);
        if (period_)
            manager_->Seek(WalkTime(period_->first), rlmNext, false);
    }
    manager_->Play(Direction);
}

void TWalkRun::WindowSeek(std::int64_t Ms, TPlaybackRecordLocateMethod Method, bool KeyOnly) {
    if (manager_->State() == stStopped && manager_->SessionOpened())
        manager_->Pause();
    manager_->Seek(WalkTime(Ms), Method, KeyOnly);
}

void TWalkRun::Do(const TWalkAction& Action) {
    if (trace_)
        std::printf("%6lld ms: %s\n", static_cast<long long>(nowMs_), Describe(Action).c_str());
    expect_ = exNone;
    expectSinceMs_ = nowMs_;
    const bool settled = Foreseeable();
    // A new seek is waited for afresh.
    if (Action.Kind == waSeek || Action.Kind == waButton || Action.Kind == waDrag || Action.Kind == waPeriod)
        seekSinceMs_ = -1;
    // Frames follow each other only within one run of play; a frame asked for before a change of
    // speed or direction may still come as the run starts.
    if (Action.Kind != waWait)
        for (auto& camera : cameras_) {
            camera->PlayedFrame = -1;
            camera->Grace = 2;
        }
    switch (Action.Kind) {
    case waPlay:
        WindowPlay(Action.Direction, Action.Speed);
        break;
    case waPause:
        if (manager_->State() == stPlaying)
            manager_->Pause();
        break;
    case waStop:
        manager_->Stop();
        break;
    case waWait:
        break;
    case waSpeed:
        manager_->SetSpeed(Action.Speed);
        break;
    case waStep:
        if (manager_->State() != stPaused)
            break;
        if (settled) {
            expect_ = exStep;
            expectedMs_ = ExpectedStep(Action.Direction, Action.Count);
            unchangedMs_ = manager_->LastTime() > 0 ? WalkMs(manager_->LastTime()) : -1;
        }
        for (int i = 0; i < Action.Count; ++i) {
            if (Action.Direction == pdForward)
                manager_->NextFrame();
            else
                manager_->PriorFrame();
        }
        break;
    case waSeek:
        if (!manager_->SessionOpened())
            break;
        if (settled) {
            expect_ = exSeek;
            expectedMs_ =
                ExpectedLanding(Action.Ms, Action.Direction == pdForward ? rlmNext : rlmPrior, false);
        }
        WindowSeek(Action.Ms, Action.Direction == pdForward ? rlmNext : rlmPrior, false);
        break;
    case waButton: {
        if (manager_->State() == stStopped || manager_->LastTime() <= 0)
            break;
        const std::int64_t from = WalkMs(manager_->LastTime());
        const std::int64_t to = from + (Action.Direction == pdForward ? 1 : -1) * Action.Count * 1000;
        if (settled) {
            expect_ = exSeek;
            expectedMs_ = ExpectedLanding(to, Action.Direction == pdForward ? rlmNext : rlmPrior, false);
        }
        manager_->Seek(Action.Count, Action.Direction, false);
        break;
    }
    case waDrag: {
        if (!manager_->SessionOpened())
            break;
        std::int64_t from = manager_->LastTime() > 0 ? WalkMs(manager_->LastTime()) : 0;
        for (std::size_t i = 0; i < Action.Path.size(); ++i) {
            const std::int64_t to = Action.Path[i];
            const TPlaybackRecordLocateMethod method = to >= from ? rlmNext : rlmPrior;
            const bool last = i + 1 == Action.Path.size();
            if (last && Foreseeable()) {
                expect_ = exSeek;
                expectedMs_ = ExpectedLanding(to, method, false);
            }
            // Dragging, the panes show the key frames found: one moment again once let go.
            scrubbing_ = !last;
            WindowSeek(to, method, !last);
            from = to;
            if (!last)
                for (int t = 0; t < 16 && !failure_; ++t)
                    Tick();
            // Each point dragged to is a seek of its own.
            seekSinceMs_ = -1;
        }
        expectSinceMs_ = nowMs_;
        break;
    }
    case waPeriod:
        manager_->Stop();
        period_ = std::pair{Action.Ms, Action.ToMs};
        WindowPlay(pdForward, manager_->Speed());
        break;
    }
}

bool TWalkRun::Foreseeable() const {
    if (manager_->State() != stPaused || manager_->Seeking() || manager_->StepsPending())
        return false;
    for (std::size_t i = 0; i < cameras_.size(); ++i) {
        const TWalkCameraRun& camera = *cameras_[i];
        if (camera.Spec->Listed || camera.Spec->SilentFrom >= 0 || camera.Spec->LateMs >= kWalkLateBoundMs ||
            Behind(camera) || camera.Layer->RequestPending() || camera.Layer->Seeking() ||
            camera.Layer->WaitingPresentation())
            return false;
    }
    return true;
}

std::int64_t TWalkRun::ExpectedStep(TPlaybackDirection Direction, int Presses) const {
    // The cameras that step: those of pictures with records, or every one with records when no
    // camera plays pictures.
    bool pictures = false;
    for (const auto& camera : cameras_)
        pictures = pictures || (camera->Pictures() && camera->Count > 0);
    std::vector<const TWalkCameraRun*> stepping;
    std::vector<std::int64_t> shown;
    for (const auto& camera : cameras_) {
        if (camera->Count > 0 && (!pictures || camera->Pictures())) {
            stepping.push_back(camera.get());
            shown.push_back(camera->PaneFrame);
        }
    }
    const auto timeShown = [&] {
        std::int64_t time = LLONG_MIN;
        for (std::size_t i = 0; i < stepping.size(); ++i)
            if (shown[i] >= 0)
                time = std::max(time, stepping[i]->Time(shown[i]));
        return time;
    };
    bool moved = false;
    for (int press = 0; press < Presses; ++press) {
        if (Direction == pdForward) {
            std::int64_t target = LLONG_MAX;
            std::vector<std::int64_t> next(stepping.size(), -1);
            for (std::size_t i = 0; i < stepping.size(); ++i) {
                next[i] = stepping[i]->NextReadable(shown[i], 1);
                if (next[i] >= 0)
                    target = std::min(target, stepping[i]->Time(next[i]));
            }
            if (target == LLONG_MAX)
                break;
            for (std::size_t i = 0; i < stepping.size(); ++i)
                if (next[i] >= 0 && stepping[i]->Time(next[i]) == target)
                    shown[i] = next[i];
            moved = true;
            continue;
        }
        const std::int64_t top = timeShown();
        if (top == LLONG_MIN)
            break;
        bool moves = false;
        std::vector<std::int64_t> after = shown;
        for (std::size_t i = 0; i < stepping.size(); ++i) {
            if (shown[i] < 0)
                continue;
            if (stepping[i]->Time(shown[i]) < top) {
                moves = true;
                continue;
            }
            after[i] = shown[i] > 0 ? stepping[i]->NextReadable(shown[i], -1) : -1;
            moves = moves || after[i] >= 0;
        }
        if (!moves)
            break;
        shown = after;
        moved = true;
    }
    // A step that moves nothing changes nothing (sound that played on past the pictures still
    // tells the time).
    if (!moved)
        return kUnchanged;
    const std::int64_t time = timeShown();
    return time == LLONG_MIN ? -1 : time;
}

std::int64_t TWalkRun::ExpectedLanding(std::int64_t Ms, TPlaybackRecordLocateMethod Method,
                                       bool KeyOnly) const {
    bool pictures = false;
    for (const auto& camera : cameras_)
        pictures = pictures || (camera->Pictures() && camera->Count > 0);
    std::int64_t onSide = LLONG_MIN;
    std::int64_t otherSide = LLONG_MIN;
    const bool forward = Method == rlmNext;
    for (const auto& camera : cameras_) {
        if (camera->Count == 0 || (pictures && !camera->Pictures()))
            continue;
        // What the recordings' index finds: the first frame at or after the time (the last at or
        // before it), else the nearest end.
        std::int64_t found = -1;
        for (std::int64_t i = 0; i < camera->Count; ++i) {
            if (KeyOnly && !camera->Spec->KeyFrame(camera->First + i))
                continue;
            if (forward && camera->Time(i) >= Ms) {
                found = i;
                break;
            }
            if (!forward && camera->Time(i) <= Ms)
                found = i;
        }
        if (found < 0) {
            for (std::int64_t i = 0; i < camera->Count; ++i) {
                const std::int64_t at = forward ? camera->Count - 1 - i : i;
                if (!KeyOnly || camera->Spec->KeyFrame(camera->First + at)) {
                    found = at;
                    break;
                }
            }
        }
        // A frame found that cannot be read gives the nearest one that can, the way the seek
        // goes, else the other way.
        if (found >= 0 && !camera->Readable(found)) {
            const int way = forward ? 1 : -1;
            const std::int64_t further = camera->NextReadable(found, way);
            found = further >= 0 ? further : camera->NextReadable(found, -way);
        }
        if (found < 0)
            continue;
        const std::int64_t time = camera->Time(found);
        if (forward ? time >= Ms : time <= Ms) {
            if (onSide == LLONG_MIN || (forward ? time < onSide : time > onSide))
                onSide = time;
        } else if (otherSide == LLONG_MIN || (forward ? time > otherSide : time < otherSide)) {
            otherSide = time;
        }
    }
    if (onSide != LLONG_MIN)
        return onSide;
    return otherSide == LLONG_MIN ? -1 : otherSide;
}

std::int64_t TWalkRun::AnswerLimitMs() const {
    std::int64_t late = 0;
    for (std::size_t i = 0; i < cameras_.size(); ++i)
        if (Answers(int(i)))
            late = std::max<std::int64_t>(late, walk_.Cameras[i].LateMs);
    // Every answer that comes, and the bound for one that does not, a few times over: a seek or a
    // step asks each camera a few things in turn. A camera is left behind only while another one
    // goes on (pictures beside other pictures only while one of those does): alone with frames
    // to show, it is waited for however late.
    if (RecordsAnswering(PictureCameras() > 1) > 1)
        late = std::min(late, kWalkLateBoundMs);
    return 4 * (late + walk_.TickMs) + kWalkLateBoundMs + 200;
}

std::int64_t TWalkRun::StillLimitMs() const {
    const TPlaybackSpeed speed = manager_->Speed();
    std::int64_t interval = 0;
    for (const auto& camera : cameras_) {
        const TPlaybackPace pace = PlaybackPaceOf(speed, camera->Spec->FPS);
        // A skip stretches the interval by its jump, up to a second.
        interval = std::max<std::int64_t>(interval, pace.Step > 1 ? 1000 : pace.Interval);
        if (speed <= ps1x)
            interval = std::max<std::int64_t>(interval, std::int64_t(1000 / std::max(1, camera->Spec->FPS))
                                                            << (int(ps1x) - int(speed)));
    }
    return 2 * interval + kWalkGapLeadMs + AnswerLimitMs();
}

bool TWalkRun::EveryFrameShown() const {
    for (const auto& camera : cameras_)
        if (PlaybackPaceOf(manager_->Speed(), camera->Spec->FPS).Step > 1)
            return false;
    return true;
}

void TWalkRun::Fail(const std::string& Rule, const std::string& Detail) {
    if (failure_)
        return;
    failure_ = TWalkFailure{Rule, "action " + std::to_string(action_) + " at " + std::to_string(nowMs_) +
                                      " ms: " + Detail + "\n" + State()};
}

std::string TWalkRun::State(bool Clock) const {
    std::string text = "state " + std::to_string(int(manager_->State())) +
                       (manager_->Direction() == pdForward ? " forward " : " backward ") +
                       SpeedName(manager_->Speed()) + ", time shown " +
                       (manager_->LastTime() > 0 ? std::to_string(WalkMs(manager_->LastTime())) : "none") +
                       ", drawn " + (drawn_ > 0 ? std::to_string(WalkMs(drawn_)) : "none") +
                       (!Clock ? std::string()
                        : manager_->SyncManager().BaseTime() > 0
                            ? ", clock " + std::to_string(WalkMs(manager_->SyncManager().GetClockTime()))
                            : ", clock none") +
                       (manager_->Seeking() ? ", seeking" : "") +
                       (manager_->SyncManager().Shown().SeekPending() ? ", landing" : "") +
                       (manager_->StepsPending() ? ", stepping" : "");
    for (std::size_t i = 0; i < cameras_.size(); ++i) {
        const TWalkCameraRun& camera = *cameras_[i];
        const TWalkLayer& layer = *camera.Layer;
        text +=
            "\n  cam" + std::to_string(i + 1) + ": pane " +
            (camera.PaneFrame >= 0
                 ? std::to_string(camera.PaneFrame) + "@" + std::to_string(camera.Time(camera.PaneFrame))
                 : "none") +
            ", position " + std::to_string(layer.Position()) + ", state " +
            std::to_string(int(layer.State())) + (layer.RequestPending() ? ", request" : "") +
            (layer.Seeking() ? ", seeking" : "") +
            (layer.WaitingPresentation() ? ", held " + std::to_string(layer.CurrentFrame().FrameNum) : "") +
            (layer.EndReached() ? ", at its end" : "") + (layer.Behind() ? ", behind" : "") +
            (PendingAnswer(camera) ? ", answer on its way" : "");
    }
    return text;
}

std::optional<TWalkFailure> TWalkRun::Play() {
    Open();
    for (action_ = 0; action_ < int(walk_.Actions.size()) && !failure_; ++action_) {
        const TWalkAction& action = walk_.Actions[std::size_t(action_)];
        Do(action);
        Settle();
        Check();
        for (int ms = 0; ms < action.WaitMs && !failure_;) {
            const std::int64_t before = nowMs_;
            Tick();
            ms += int(nowMs_ - before);
        }
        // What the action expects must have come by now, unless it could not be told.
        if (!failure_ && expect_ != exNone && AnyRecordsAnswer() &&
            nowMs_ - expectSinceMs_ >= AnswerLimitMs())
            Fail(expect_ == exStep ? "a step moves the time shown" : "a seek lands",
                 "it had not ended after " + std::to_string(nowMs_ - expectSinceMs_) + " ms");
    }
    // The walk ends as a person leaves it: whatever is under way ends within the bound.
    for (std::int64_t ms = 0; ms < StillLimitMs() && !failure_;)
        ms += [&] {
            const std::int64_t before = nowMs_;
            Tick();
            return nowMs_ - before;
        }();
    if (!failure_ && expect_ != exNone && AnyRecordsAnswer())
        Fail(expect_ == exStep ? "a step moves the time shown" : "a seek lands", "it never ended");
    manager_->ClosePlaybackSession();
    Settle();
    return failure_;
}

void TWalkRun::Tick() {
    if (limitSpeed_ != manager_->Speed()) {
        limitSpeed_ = manager_->Speed();
        stillLimitMs_ = StillLimitMs();
    }
    const std::int64_t step =
        walk_.TickMs <= 1 ? 1 : std::int64_t(1 + random_() % std::uint64_t(walk_.TickMs));
    clock_.Advance(std::chrono::milliseconds(step));
    nowMs_ += step;
    AnswerDue();
    QCoreApplication::sendPostedEvents();
    GetMMSharedTimerEngine()->Tick();
    QCoreApplication::sendPostedEvents();
    Check();
}

void TWalkRun::AnswerDue() {
    for (std::size_t c = 0; c < cameras_.size(); ++c) {
        TWalkCameraRun& camera = *cameras_[c];
        TFakePlaybackCommDriver& driver = *camera.Driver;
        while (camera.HeldDue.size() < driver.Held.size()) {
            const std::int64_t delay = AnswerDelay(int(c), false);
            camera.HeldDue.push_back(delay == kNever ? kNever : nowMs_ + delay - 1);
        }
        for (std::size_t i = 0; i < driver.Held.size();) {
            if (camera.HeldDue[i] > nowMs_) {
                ++i;
                continue;
            }
            camera.HeldDue.erase(camera.HeldDue.begin() + std::ptrdiff_t(i));
            camera.AnsweredAtMs = nowMs_;
            driver.Answer(i);
        }
        TWalkLayer& layer = *camera.Layer;
        if (layer.PendingIndex >= 0 && layer.DueMs != kNever && layer.DueMs <= nowMs_)
            layer.AnswerFrame();
    }
}

void TWalkRun::Check() {
    if (trace_) {
        std::string state = State(false);
        if (state != traced_) {
            std::printf("%6lld ms: %s\n", static_cast<long long>(nowMs_), State().c_str());
            traced_ = std::move(state);
        }
    }
    if (failure_ || !manager_->SessionOpened())
        return;
    const TPlaybackState state = manager_->State();
    const TDateTime time = manager_->LastTime();
    const bool seekPending = manager_->Seeking() || manager_->SyncManager().Shown().SeekPending();
    // Nothing waits for ever for an answer that comes.
    for (std::size_t c = 0; c < cameras_.size(); ++c) {
        TWalkCameraRun& camera = *cameras_[c];
        const TWalkLayer& layer = *camera.Layer;
        const bool waiting = layer.RequestPending() || layer.Seeking();
        if (!waiting || !Answers(int(c))) {
            camera.WaitingSinceMs = -1;
            continue;
        }
        if (camera.WaitingSinceMs < 0 || camera.AnsweredAtMs > camera.WaitingSinceMs)
            camera.WaitingSinceMs = nowMs_;
        if (!PendingAnswer(camera) && nowMs_ - camera.WaitingSinceMs > AnswerLimitMs())
            return Fail("nothing waits for ever",
                        "cam" + std::to_string(c + 1) + " waits for an answer nobody will give");
    }
    if (state != stPlaying)
        movedAtMs_ = nowMs_;
    // A seek lands within the bound (Stop ends it).
    if (!seekPending || state == stStopped) {
        seekSinceMs_ = -1;
    } else if (seekSinceMs_ < 0) {
        seekSinceMs_ = nowMs_;
    } else if (nowMs_ - seekSinceMs_ > AnswerLimitMs() && AnyRecordsAnswer()) {
        return Fail("a seek lands",
                    "it had not landed after " + std::to_string(nowMs_ - seekSinceMs_) + " ms");
    }
    if (state == stStopped)
        return;
    // The clock drawn is the time shown (while there is none, as after Stop and Play until the first
    // frames come, the window keeps what it drew).
    if (!seekPending && time > 0 && CompareDateTime(drawn_, time) != 0)
        return Fail("the clock drawn is the time shown", "the window was not told the time shown");
    // Playing moves the time shown unless every camera that answers is at its end (sound played
    // on through a gap of the pictures moves too, though the pictures still tell the time).
    bool framesMoved = lastFrames_.size() != cameras_.size();
    lastFrames_.resize(cameras_.size());
    for (std::size_t c = 0; c < cameras_.size(); ++c) {
        framesMoved = framesMoved || lastFrames_[c] != cameras_[c]->PaneFrame;
        lastFrames_[c] = cameras_[c]->PaneFrame;
    }
    if (CompareDateTime(time, lastTime_) != 0 || framesMoved || state != stPlaying || seekPending) {
        lastTime_ = time;
        movedAtMs_ = nowMs_;
    } else if (nowMs_ - movedAtMs_ > stillLimitMs_) {
        bool canMove = false;
        bool answering = false;
        for (std::size_t c = 0; c < cameras_.size(); ++c) {
            const TWalkCameraRun& camera = *cameras_[c];
            if (!Answers(int(c)) || camera.Count == 0)
                continue;
            answering = true;
            const int way = manager_->Direction() == pdForward ? 1 : -1;
            // A camera restricted to listed frames moves only to the next one listed.
            if (camera.Spec->Listed) {
                const std::int64_t at = camera.Layer->Position();
                canMove = canMove || (at + way >= 0 && at + way < camera.Motion.GetCount());
                continue;
            }
            canMove = canMove || camera.NextReadable(camera.PaneFrame, way) >= 0 ||
                      (way < 0 && camera.PaneFrame >= 0 && camera.PaneFrame > 0);
        }
        // With no camera answering nothing can move, and playing goes on once one answers again;
        // nor does it end while a camera that no longer answers may still bring frames.
        bool silent = false;
        for (std::size_t c = 0; c < cameras_.size(); ++c)
            silent = silent || (!Answers(int(c)) && cameras_[c]->Count > 0 && !Behind(*cameras_[c]));
        if (answering && (canMove || !silent))
            return Fail(canMove ? "playing moves the time shown" : "playing ends where the recordings end",
                        "the time shown stood for " + std::to_string(nowMs_ - movedAtMs_) + " ms");
    }
    // The rules below look at what the cameras show: a tick that changed nothing of it gives what
    // the tick before gave.
    signature_.clear();
    signature_.push_back(int(state));
    signature_.push_back(DateTimeToMilliseconds(std::max<TDateTime>(time, 0)));
    signature_.push_back(seekPending * 2 + manager_->StepsPending() + 4 * int(expect_) + 16 * scrubbing_);
    for (const auto& camera : cameras_) {
        const TWalkLayer& layer = *camera->Layer;
        signature_.push_back(camera->PaneFrame);
        signature_.push_back(layer.Behind() + 2 * layer.RequestPending() + 4 * layer.Seeking() +
                             8 * layer.WaitingPresentation() + 16 * layer.EndReached() +
                             32 * layer.IsSessionOpened());
    }
    if (signature_ == checked_)
        return;
    checked_.swap(signature_);
    if (seekPending || manager_->StepsPending() || time <= 0 || state != stPlaying)
        for (auto& camera : cameras_)
            camera->PlayedFrame = -1;
    if (seekPending || manager_->StepsPending())
        return;
    // What the last step or seek expects, once it is over. Sound alone tells the time it is heard:
    // its lead ahead of its own, in the direction the frames last moved.
    if (expect_ != exNone) {
        bool pictures = false;
        for (const auto& camera : cameras_)
            pictures = pictures || (camera->Pictures() && camera->Count > 0);
        const std::int64_t lead = pictures                                           ? 0
                                  : manager_->SyncManager().Direction() == pdForward ? -kWalkSoundLeadMs
                                                                                     : kWalkSoundLeadMs;
        // A camera that went behind meanwhile was left out of it: the others' moment is not
        // foreseen (the camera then takes the time shown again, as the one-moment rule checks).
        bool behind = false;
        for (const auto& camera : cameras_)
            behind = behind || Behind(*camera);
        const std::int64_t expected = behind                      ? -1
                                      : expectedMs_ == kUnchanged ? unchangedMs_
                                      : expectedMs_ < 0           ? -1
                                                                  : expectedMs_ + lead;
        // Sound tells the time ahead of its frames: another camera's sound frame found just after
        // the moment, heard within that lead, may tell the time too.
        const std::int64_t told = time > 0 ? WalkMs(time) : -1;
        const bool withinLead = lead != 0 && expect_ == exSeek && told >= 0 &&
                                (lead < 0 ? told >= expected && told <= expected - lead
                                          : told <= expected && told >= expected - lead);
        if (expected >= 0 && told != expected && !withinLead)
            return Fail(expect_ == exStep ? "a step moves the time shown" : "a seek lands",
                        "the time shown is " +
                            (time > 0 ? std::to_string(WalkMs(time)) : std::string("none")) + ", not " +
                            std::to_string(expected));
        expect_ = exNone;
    }
    if (time <= 0)
        return;
    // One moment: each pane against the time shown. Where a camera's clock was set back the time
    // shown goes back and forth with its frames, and the others are not held to it.
    const std::int64_t shown = WalkMs(time);
    // A camera restricted to listed frames shows them wherever they lie; where it tells the time,
    // the others are not held to it either.
    // Nor are they held to a time only cameras behind tell (every camera that tells one is).
    bool listedTells = false;
    bool toldOnTime = false;
    for (const auto& camera : cameras_) {
        const bool tells = camera->PaneFrame >= 0 && camera->PaneFrame < camera->Count &&
                           camera->Time(camera->PaneFrame) == shown;
        listedTells = listedTells || (tells && camera->Spec->Listed);
        toldOnTime = toldOnTime || (tells && !Behind(*camera));
    }
    const bool everyFrame =
        (state == stPaused || EveryFrameShown()) && !setBack_ && !listedTells && toldOnTime;
    for (std::size_t c = 0; c < cameras_.size(); ++c) {
        TWalkCameraRun& camera = *cameras_[c];
        const TWalkLayer& layer = *camera.Layer;
        if (!camera.Pictures() || camera.Count == 0 || !layer.IsSessionOpened() || layer.SessionOpening())
            continue;
        // A camera behind keeps what it shows and finds its way back by jumps.
        if (Behind(camera)) {
            camera.PlayedFrame = -1;
            continue;
        }
        const auto name = [c] { return "cam" + std::to_string(c + 1); };
        if (camera.PaneFrame >= camera.Count)
            return Fail("one moment", name() + " shows a frame its session does not hold");
        if (camera.PaneFrame >= 0 && camera.Time(camera.PaneFrame) > shown)
            return Fail("one moment", name() + " shows a frame later than the time shown");
        // Playing at every frame, the frames shown follow each other.
        if (state == stPlaying && EveryFrameShown() && !camera.Spec->Listed && !scrubbing_ &&
            camera.PaneFrame >= 0) {
            const int way = manager_->Direction() == pdForward ? 1 : -1;
            if (camera.PlayedFrame >= 0 && camera.PaneFrame != camera.PlayedFrame) {
                if (camera.PaneFrame != camera.NextReadable(camera.PlayedFrame, way) && camera.Grace == 0)
                    return Fail("no frame is skipped", name() + " went from " +
                                                           std::to_string(camera.PlayedFrame) + " to " +
                                                           std::to_string(camera.PaneFrame));
                camera.Grace = std::max(0, camera.Grace - 1);
            }
            camera.PlayedFrame = camera.PaneFrame;
        }
        // Listed frames are shown wherever they lie; a paused camera still busy settles first (its
        // frame found shown with the others' once they found theirs), and so does one still
        // seeking its frame of the time shown when play starts again, or holding the frame that
        // came on this very tick (the next synchronisation tick lets it go); playing, a camera
        // that reached its end that way stands there while sound plays on.
        if (camera.Spec->Listed || !everyFrame || scrubbing_ || (state == stPlaying && layer.EndReached()) ||
            layer.Seeking() || (layer.WaitingPresentation() && camera.AnsweredAtMs == nowMs_) ||
            (state == stPaused && (layer.RequestPending() || layer.WaitingPresentation())))
            continue;
        // A frame of the time shown itself may still be on its way (frames of one time come one
        // after the other; the others' frames of that time wait for it). Backward, frames of one
        // time are gone through from the last, so one of them after the frame shown is no lag.
        const std::int64_t next = camera.NextReadable(camera.PaneFrame, 1);
        const bool backward = manager_->SyncManager().Direction() == pdBackward;
        if (next >= 0 && camera.Time(next) < shown &&
            (camera.PaneFrame < 0 || camera.Time(next) > camera.Time(camera.PaneFrame) ||
             (!backward && camera.Time(next) == camera.Time(camera.PaneFrame))))
            return Fail("one moment", name() + " left its frame " + std::to_string(next) + " of " +
                                          std::to_string(camera.Time(next)) + " behind the time shown");
    }
}

// Plays Walk; the failure, or none.
std::optional<TWalkFailure> PlayWalk(const TWalk& Walk, TFakeClock& Clock) {
    FreeMMSharedTimerEngine();
    CreateMMSharedTimerEngine(Clock, edCaller);
    std::optional<TWalkFailure> failure;
    {
        TWalkRun run(Walk, Clock, Walk.Seed);
        failure = run.Play();
    }
    Settle();
    FreeMMSharedTimerEngine();
    return failure;
}

// A shorter walk that still breaks Rule: actions, then cameras, left out one at a time while it
// does.
TWalk Shorten(TWalk Walk, const std::string& Rule, TFakeClock& Clock) {
    const auto breaks = [&](const TWalk& Candidate) {
        const std::optional<TWalkFailure> failure = PlayWalk(Candidate, Clock);
        return failure && failure->Rule == Rule;
    };
    for (bool shorter = true; shorter;) {
        shorter = false;
        for (std::size_t i = Walk.Actions.size(); i-- > 0;) {
            TWalk candidate = Walk;
            candidate.Actions.erase(candidate.Actions.begin() + std::ptrdiff_t(i));
            for (TWalkCamera& camera : candidate.Cameras)
                if (camera.SilentFrom > int(i))
                    --camera.SilentFrom;
            if (breaks(candidate)) {
                Walk = candidate;
                shorter = true;
            }
        }
        for (std::size_t i = Walk.Cameras.size(); i-- > 0 && Walk.Cameras.size() > 1;) {
            TWalk candidate = Walk;
            candidate.Cameras.erase(candidate.Cameras.begin() + std::ptrdiff_t(i));
            if (breaks(candidate)) {
                Walk = candidate;
                shorter = true;
            }
        }
    }
    return Walk;
}

std::uint64_t EnvironmentNumber(const char* Name, std::uint64_t Default) {
    const char* value = std::getenv(Name);
    return value && *value ? std::strtoull(value, nullptr, 10) : Default;
}

class PlaybackWalks : public testing::Test {
protected:
    void TearDown() override {
        FreeMMSharedTimerEngine();
        Settle();
    }

    // Plays Text; a failure names the rule and the state.
    void PlayFixed(const char* Text) {
        TWalk walk;
        std::string error;
        ASSERT_TRUE(Parse(Text, walk, error)) << error;
        const std::optional<TWalkFailure> failure = PlayWalk(walk, clock_);
        EXPECT_FALSE(failure) << failure->Rule << ": " << failure->Detail;
    }

    TFakeClock clock_;
};

// Random walks, each from its own seed.
TEST_F(PlaybackWalks, HoldTheRulesOfTheTimeShown) {
    // A walk written out (a shortened one, say) is played alone.
    if (const char* file = std::getenv("KESTROVA_WALK_FILE")) {
        QFile text(QString::fromLocal8Bit(file));
        ASSERT_TRUE(text.open(QIODevice::ReadOnly)) << file;
        PlayFixed(text.readAll().toStdString().c_str());
        return;
    }
    const std::uint64_t first = EnvironmentNumber("KESTROVA_WALK_SEED", 20261218);
    const std::uint64_t count = EnvironmentNumber("KESTROVA_WALKS", 2000);
    const bool log = EnvironmentNumber("KESTROVA_WALK_LOG", 0) != 0;
    for (std::uint64_t seed = first; seed < first + count; ++seed) {
        const TWalk walk = RandomWalk(seed);
        if (log)
            std::printf("walk %llu\n%s\n", static_cast<unsigned long long>(seed), Describe(walk).c_str());
        const std::optional<TWalkFailure> failure = PlayWalk(walk, clock_);
        if (!failure)
            continue;
        const TWalk shortened = Shorten(walk, failure->Rule, clock_);
        const std::optional<TWalkFailure> again = PlayWalk(shortened, clock_);
        ADD_FAILURE() << "walk " << seed << " breaks \"" << failure->Rule
                      << "\" (replay: KESTROVA_WALK_SEED=" << seed << " KESTROVA_WALKS=1)\n"
                      << failure->Detail << "\nwalk:\n"
                      << Describe(walk) << "\nshortened:\n"
                      << Describe(shortened) << "\n"
                      << (again ? again->Detail : std::string("(the shortened walk passes on its own)"));
        return;
    }
}

// What the walks found, and the cases that led to them, each kept as a walk of its own.
struct TWalkCase {
    const char* Name;
    const char* Text;
};

const TWalkCase kWalkCases[] = {
    {"BackwardAtNormalSpeedGoesOnBesideLateCamerasOnABusyMachine",
     "tick 12\n"
     "cam v fps25 gop25 0+40x200 late 300\n"
     "cam v fps25 gop25 0+40x200 late 250\n"
     "cam v fps25 gop25 0+40x120 6000+40x80\n"
     "do seek<7999 100; play<1x 6000; pause 200; play<1x 3000"},
    {"ACameraThatNeverAnswersLeavesTheOthersPlaying", "cam v fps25 gop25 0+40x200\n"
                                                      "cam v fps25 gop25 0+40x200 never @1\n"
                                                      "do seek>0 100; play>1x 3000; pause 100; step>3 500; "
                                                      "seek>4000 1000; play<1x 2000; stop 100; play>1x 1000"},
    {"StepsAfterFastPlayIntoOneCamerasGapMoveTheTimeShown",
     "cam v fps25 gop25 0+40x100\n"
     "cam v fps25 gop25 0+40x30 4000+40x30\n"
     "do seek>0 50; play>16x 300; pause 300; step>3 500; play<16x 200; pause 300; step<2 400; step>2 400"},
    {"StepsPassFramesThatCannotBeRead", "cam v fps25 gop1 0+40x50 bad 24,25\n"
                                        "cam v fps25 gop1 10+40x50\n"
                                        "do seek>800 300; step>6 600; step<6 600"},
    {"BackwardStepsOverAClockSetBackMoveEveryCamera", "cam v fps25 gop1 0+40x10 200+40x10\n"
                                                      "cam v fps25 gop1 0+40x15\n"
                                                      "do seek>600 300; step<6 600; step>6 600"},
    {"APausedSeekLandsBesideAnEmptySearchAndACameraWithoutRecords",
     "cam v fps25 gop5 0+40x50\n"
     "cam v fps25 gop5 0+40x50 motion -\n"
     "cam v fps25 gop5 none\n"
     "do pause 10; seek>1000 500; step>2 300; seek<500 300; play>1x 400"},
    {"TurningRoundWhileAFrameIsOnItsWayShowsNoFrameOfTheOtherWay",
     "cam v fps25 gop5 0+40x100 late 150\n"
     "cam v fps25 gop5 20+40x100\n"
     "do seek>1000 300; play>1x 500; play<1x 800; play>1x 500; play<2x 400"},
    {"EveryCameraShowsItsLastPictureBeforeAGapOfAllOnABusyMachine",
     "tick 20\n"
     "cam v fps25 gop25 0+40x50 3000+40x50 late 60\n"
     "cam v fps25 gop25 0+40x50 3000+40x50\n"
     "do seek>1000 100; play>1x 3500; play<8x 800; pause 500; play<1x 3000"},
    {"StopThenPlayStartsThePeriodAfresh", "cam v fps25 gop25 0+40x100\n"
                                          "cam a fps50 0+20x200\n"
                                          "do seek>236 300; stop 100; play>1x 500; stop 100; play>1x 500"},
    // Shortened walks of the random search.
    {"AnExportWithoutRecordsAndAnEmptySearchPlayAndSeek",
     "cam v fps25 gop1 none\n"
     "cam v fps10 gop1 0+100x10 1000+100x35 8700+100x6 bad 48 motion 12,23,28,32,34,36,40,43,45\n"
     "do play>1x 828; stop 198; seek>3008 480; play<8x 292"},
    {"FramesOfOneTimeGoBackwardInTheirOrder",
     "cam v fps25 gop25 0+40x25 6000+40x40 broken 11\n"
     "cam v fps25 gop25 100+0x2 6100+40x40 bad 17,21,33 broken 15 never @2\n"
     "do drag 1094,1025,515,7226,2074 657; play<1x 8"},
    {"ASeekWaitsForNoCameraThatNeverAnswers",
     "cam v fps25 gop25 0+40x25 6000+40x40 broken 11\n"
     "cam v fps25 gop25 100+0x2 6100+40x40 bad 17,21,33 broken 15 never @0\n"
     "do seek<7285 636"},
    {"PauseAfterFastPlayShowsEachCamerasFrameOfTheTimeShown",
     "cam v fps10 gop25 0+100x9 bad 3 broken 8 late 213\n"
     "cam v fps10 gop1 none late 356 never @1\n"
     "cam v fps25 gop10 0+40x39 late 187\n"
     "do seek<71 372; play>8x 832; pause 429"},
    {"ALateSoundCameraOfAPeriodWithoutPicturesPlays", "cam a fps50 0+20x50 5300+20x9 5580+20x50 late 1392\n"
                                                      "do period 2433-5985 789"},
    {"ACameraWhoseRecordingsLieLongBeforeTheTimeShownHoldsNobody",
     "cam v fps25 gop25 0+40x25 6000+40x32 late 61\n"
     "cam a fps50 0+20x50 220+20x24 700+20x15 bad 2,6,84\n"
     "cam a fps50 0+20x50 6000+20x104 8080+0x3\n"
     "do seek<5272 877; play<1x 307; button<4 513; drag 5736,4915,874,5826 207; play>/2 320"},
    {"AFrameThatCannotBeReadDoesNotMakeTheClockJumpAGap",
     "cam v fps10 gop1 900+100x21 2720+100x38 bad 56\n"
     "cam v fps25 gop1 0+40x9\n"
     "do drag 3280,5714,2961,1932,284 761; button>7 3318; play<1x 748"},
    {"FramesOfOneTimeAfterTheOnesShownHoldTheOthers", "cam v fps25 gop10 100+40x21\n"
                                                      "cam v fps5 gop1 0+0x2 0+200x10 6000+0x2 late 140\n"
                                                      "do play>/2 514"},
    {"ASoundCameraSlowerThanTheClockFallsBehind", "seed 20261315\n"
                                                  "tick 8\n"
                                                  "cam a fps50 0+20x115 2300+20x35 2340+20x33 late 214\n"
                                                  "cam v fps25 gop1 0+40x31 1240+0x2 2840+40x4 late 138\n"
                                                  "do drag 1675 3534; play>1x 3442"},
    {"ASeekToADamagedFirstFrameLandsOnOneThatCanBeRead",
     "seed 20261326\n"
     "cam v fps25 gop5 0+40x38 bad 0,13 never @3\n"
     "cam v fps5 gop5 0+200x22 4400+200x11 6600+200x29 bad 27,54\n"
     "do seek>10112 721; seek>3985 734; seek<-58 645"},
    {"ACameraSlowInAPausedPlayShowsItsFrameOfTheTimeShown", "seed 20261364\n"
                                                            "cam v fps25 gop1 1400+40x12\n"
                                                            "cam v fps25 gop1 0+0x2 0+40x20 late 778\n"
                                                            "do play>/4 742; pause 670"},
    {"SoundPlaysOnPastTheLastPicturesAndBack", "seed 20261604\n"
                                               "cam v fps25 gop10 0+40x34 1360+40x12\n"
                                               "cam a fps50 2000+20x39 2780+20x11\n"
                                               "do play>16x 263; play<1x 123"},
    {"ASeekButtonFindsTheFrameExactlyThatFarAway", "seed 20261607\n"
                                                   "tick 12\n"
                                                   "cam v fps25 gop1 0+40x5 6200+40x20 10400+40x26\n"
                                                   "do drag 9205,2445,6776 402; button>4 331"},
    {"TurningRoundWhileASeekIsUnderWaySeeksAgain", "seed 20261306\n"
                                                   "cam v fps25 gop1 0+40x3 120+40x21 5360+40x20\n"
                                                   "cam a fps50 0+20x18 360+20x116 8680+20x65 bad 18,92\n"
                                                   "do seek<4146 785; play<1x 123; button>9 445"},
    {"PlayAfterAStepStillOnItsWayGoesOnFromTheFrameShown",
     "seed 20261243\n"
     "cam v fps25 gop1 1900+40x34 3260+0x3 bad 22,27 late 252\n"
     "cam v fps25 gop25 0+0x3 late 180\n"
     "do seek<2411 827; step>1 90; play<1x 3497"},
    {"ACameraAtTheEndOfAStepWhoseFrameCannotBeReadLetsTheOthersStep",
     "seed 20261459\n"
     "cam v fps25 gop25 0+40x3 4020+0x3\n"
     "cam v fps25 gop5 300+40x26 bad 9,25\n"
     "do play>512x 797; step>2 743; seek<664 686; seek<2198 1489; step>1 373"},
    {"ChangingFromFastToEveryFramePlayShowsEachCamerasFrame", "seed 20261404\n"
                                                              "tick 20\n"
                                                              "cam v fps25 gop25 0+40x25 4600+40x11\n"
                                                              "cam v fps10 gop10 1000+100x40\n"
                                                              "do seek<8126 767; play<8x 351; play>2x 299"},
    {"SlowPlayIsNoLateCamera", "seed 20261321\n"
                               "cam v fps25 gop5 0+40x31 1240+40x19 4000+0x2\n"
                               "cam a fps50 1900+20x5 bad 4\n"
                               "do play>/4 806; step>1 567; play<1x 130"},
    {"SoundFoundPastTheLandingPlayedBackwardLooksForItsFrameOfIt",
     "seed 20261306\n"
     "cam v fps25 gop1 0+40x3 120+40x21 5360+40x20\n"
     "cam a fps50 0+20x18 360+20x116 8680+20x65 bad 18,92\n"
     "cam v fps25 gop25 none never @8\n"
     "do pause 1706; seek<4146 785; play</2 794; step>4 391; speed 8x 146; play<1x 123; button>9 445"},
    {"FramesOfOneTimeBackwardAtSlowSpeedDoNotWaitForThemselves",
     "seed 20261368\n"
     "cam v fps25 gop25 2000+40x26 10000+40x32 10680+40x23 late 147\n"
     "cam a fps50 0+20x83 1660+0x3 10000+20x29 bad 113 late 181\n"
     "do seek>5202 649; play<1x 193; seek<5108 2701; speed /2 1946"},
    {"ACameraBehindThatCatchesUpTakesTheTimeShownAgain",
     "seed 20262060\n"
     "tick 7\n"
     "cam v fps5 gop1 450+200x19\n"
     "cam v fps25 gop1 none late 54 never @0\n"
     "cam v fps25 gop10 0+40x24 late 217\n"
     "cam v fps10 gop25 0+100x8 never @2\n"
     "do seek<1153 658; seek<3571 238; play<16x 216; pause 707; play>1x 379"},
    {"FramesOfOneTimeHoldTheOthersAsTheyGoOnABusyMachine", "seed 20263038\n"
                                                           "tick 23\n"
                                                           "cam v fps5 gop10 0+0x2 0+200x15\n"
                                                           "cam v fps25 gop25 0+40x32\n"
                                                           "do play>/2 733"},
    {"PausedBeforeTheFirstFramesCameTheyWaitForPlay",
     "seed 20263182\n"
     "cam v fps25 gop1 1550+0x3 6450+40x19 bad 2,19 broken 6\n"
     "cam v fps25 gop5 0+40x34 motion 5,9,10,17,18,25\n"
     "cam v fps25 gop5 0+40x37 1480+40x13 never @2\n"
     "cam v fps25 gop1 0+40x10 400+40x16 6000+40x18 late 122 never @2\n"
     "do play>1x 165; pause 675; play>1x 500"},
    {"AStepPastAFrameThatCannotBeReadTakesTheOthersOfItsTimeWithIt",
     "seed 20263538\n"
     "tick 14\n"
     "cam v fps25 gop25 0+40x23 920+40x4 400+40x3 bad 5,24\n"
     "cam v fps25 gop10 0+40x27 1080+40x14\n"
     "do seek<4882 739; play<16x 696; step>3 761; step>6 324"},
    {"WithEveryCameraOfPicturesBehindTheSoundTellsTheTime",
     "seed 20261490\n"
     "cam v fps25 gop25 none\n"
     "cam a fps50 1700+20x120 bad 51\n"
     "cam v fps25 gop1 0+0x2 0+40x13 late 1364\n"
     "cam v fps25 gop25 0+40x3 late 951\n"
     "do seek>2704 773; play>512x 835; seek<4011 587; play>1x 759"},
    {"FastPlayBackwardReachesAFirstFrameThatCannotBeReadAtTheNextOne",
     "seed 20261979\n"
     "cam v fps25 gop1 650+40x35 broken 28\n"
     "cam v fps25 gop1 0+40x37 bad 0,34 broken 15\n"
     "do play>512x 535; play<512x 689; play<1x 382"},
    {"AStepBackFromTheFirstFrameThatCanBeReadIsNone",
     "seed 20262036\n"
     "tick 13\n"
     "cam v fps25 gop5 0+40x7 bad 0,1,6\n"
     "do play>8x 858; play<16x 317; step<2 753; play>8x 858; step<2 753"},
    {"FromFastPlayToNormalSpeedEveryCameraGoesOnFromTheTimeShown",
     "seed 20262485\n"
     "tick 9\n"
     "cam v fps25 gop25 0+40x11 2140+40x23 late 151\n"
     "cam v fps25 gop10 0+40x11 1940+40x33\n"
     "do seek>2125 684; play>512x 355; play>1x 858"},
    {"FromFastPlayToTwiceNormalSpeedALateCameraHoldsTheOthers",
     "seed 20261964\n"
     "cam v fps25 gop25 0+40x7 280+40x18\n"
     "cam v fps25 gop1 0+40x5 200+40x6 440+40x14 late 85 never @3\n"
     "do drag 323 852; play>16x 148; play>2x 464"},
    {"AStopDuringASeekKeepsThePlayerStopped", "seed 20262236\n"
                                              "cam v fps25 gop10 550+40x11 690+0x3 690+40x7\n"
                                              "do play>/2 332; button>5 0; stop 570"},
    {"TurningBackwardFromSoundPlayedPastThePicturesGivesTheTimeToThePictures",
     "seed 20261400\n"
     "tick 19\n"
     "cam v fps25 gop5 0+40x23 6920+40x39 motion 2,10,11,21,22,26,39,55\n"
     "cam a fps50 0+20x75 1900+20x99 6580+20x17\n"
     "do period 5783-7200 539; play</2 505"},
    {"ACameraAloneIsWaitedForHoweverLate", "seed 20262608\n"
                                           "tick 4\n"
                                           "cam v fps25 gop10 800+40x24 5960+40x37 7100+40x11 late 292\n"
                                           "do drag 7280 578; button>3 681"},
    {"ACameraBehindWithItsAnswerInHandGoesOnWhenTheOtherFallsSilent",
     "seed 20261734\n"
     "tick 18\n"
     "cam v fps25 gop10 0+40x39 1560+40x11 5000+40x40 bad 24,70 late 956\n"
     "cam v fps25 gop5 0+40x3 1220+40x19 6980+40x13 never @1\n"
     "do seek>3632 809; drag 6947,2884,1984,1946,7 734"},
    {"ACameraAloneLaterThanTheBoundPlaysBackward",
     "seed 205\n"
     "tick 18\n"
     "cam v fps5 gop1 0+200x15 2000+200x5 9000+200x32 late 882\n"
     "do period 8204-11133 471; play<1x 449"},
    {"FromFastBackwardToSlowPlayNoSkipIsLeftOver", "seed 777503\n"
                                                   "tick 7\n"
                                                   "cam v fps25 gop25 0+40x21 840+40x23 1760+40x36\n"
                                                   "cam v fps5 gop25 0+200x22 8200+200x25 13200+200x8\n"
                                                   "do seek>9332 82; play<8x 269; speed /2 2777"},
    {"AStepPressedWhileASeekLandsGoesFromTheLanding",
     "seed 206\n"
     "tick 2\n"
     "cam v fps10 gop5 1100+100x22 late 35\n"
     "cam a fps50 0+20x50 9000+20x51 10020+20x71 late 280 never @0\n"
     "cam v fps25 gop10 0+40x25 9000+40x12 9480+40x15 bad 8,23 broken 37\n"
     "do drag 505,10389 386; step>1 858"},
    {"ACameraBehindWhenFastPlayEndsJoinsAtItsFrameOfTheTimeShown",
     "seed 372\n"
     "tick 9\n"
     "cam v fps25 gop10 0+40x24 5000+40x24 5960+40x7 bad 52 late 270\n"
     "cam a fps50 0+20x60 1180+20x41 late 484\n"
     "cam a fps50 0+20x93 1860+20x7 5000+20x19 bad 79\n"
     "cam v fps25 gop10 0+40x37 5000+40x39 6560+40x11 broken 66 late 284\n"
     "do seek>229 654; play>16x 398; button<10 254; play<8x 848; period 3807-6272 722"},
    {"TurningRoundTheClockGoesOnFromTheTimeShown", "seed 778962\n"
                                                   "tick 23\n"
                                                   "cam v fps25 gop1 0+40x40 1600+40x29 5060+0x2 broken 18\n"
                                                   "cam v fps25 gop1 0+40x40 3300+40x22 4180+40x5\n"
                                                   "do play>1x 611; step<1 1337; play<1x 590"},
    {"ACameraBehindLandsWithASeekItAnswersWhileAnotherFallsSilent",
     "seed 779176\n"
     "tick 1\n"
     "cam v fps25 gop1 0+40x3 120+40x10 late 1275\n"
     "cam v fps25 gop1 0+40x4 360+40x19 8000+0x2 never @3\n"
     "do period 4357-5220 637; period 57-2314 442; speed 16x 499; button>1 616; play>8x 856"},
    {"FramesOfOneTimeBackwardHoldTheOthersWhileTheNextIsOnItsWay",
     "seed 779539\n"
     "tick 20\n"
     "cam v fps25 gop1 950+0x3 950+0x2 6350+40x6 late 195\n"
     "cam v fps25 gop25 0+40x20 800+40x35 2200+40x33\n"
     "do step>1 2520; seek>1695 280; play<1x 874"},
    {"FramesOfOneTimeInAPeriodHoldTheOthers",
     "seed 5551578\n"
     "tick 22\n"
     "cam v fps10 gop5 0+100x15 late 37\n"
     "cam v fps10 gop5 800+100x10 1780+100x25 4280+100x21 bad 18,26,51 late 49\n"
     "cam v fps25 gop10 1450+40x14 2010+0x2 2010+40x23 bad 2,11,34 late 153\n"
     "cam v fps25 gop5 0+40x26 1040+40x27\n"
     "do step<1 359; step>1 680; button<9 62; period 1808-5692 346"},
    {"TurningRoundBeforeTheFirstFramesCameSeeksTheFirstMomentBackward",
     "seed 780449\n"
     "tick 3\n"
     "cam v fps5 gop25 0+200x13\n"
     "cam v fps25 gop1 1450+40x29 late 288\n"
     "do play>/2 240; play<1x 516"},
    {"ACameraBehindThatCatchesUpBackwardShowsItsLastFrameAtOnce",
     "seed 5552134\n"
     "tick 10\n"
     "cam v fps5 gop10 0+200x13 late 655\n"
     "cam v fps25 gop5 0+40x4 late 1112\n"
     "do seek>1799 588; play<1x 532; step<6 898; play>2x 332; play<1x 2803"},
    {"PlayPressedWhileASeekBackLandsKeepsWhatTheSeekFound",
     "seed 5554312\n"
     "tick 3\n"
     "cam v fps5 gop10 0+200x34 motion 5,7,8,18,29\n"
     "cam v fps25 gop5 350+40x7 5030+40x4 late 531\n"
     "cam v fps25 gop25 0+40x24 960+40x39 2520+40x33\n"
     "do seek<3561 190; step<1 477; seek<5144 245; play>1x 620"},
    {"PlayAtNormalSpeedAfterAPauseFromFastPlayGoesOnFromTheFrameShown",
     "seed 991870\n"
     "tick 17\n"
     "cam v fps25 gop5 0+40x37 1680+40x8\n"
     "cam v fps25 gop5 0+40x40 1600+40x10 late 277\n"
     "do period 1418-2063 70; speed 512x 473; pause 183; play>1x 457"},
    {"FromFastPlayToSlowPlayTheNextStepIsTheNextFrame",
     "seed 5554390\n"
     "tick 12\n"
     "cam v fps25 gop10 150+40x14 710+40x18 3730+0x2\n"
     "cam v fps10 gop10 0+100x20 3400+0x2 late 43\n"
     "cam v fps25 gop25 0+40x35 1400+40x16 2040+40x20 bad 57 late 1079\n"
     "do play>8x 729; speed /2 815"},
};

class PlaybackWalkCases : public PlaybackWalks, public testing::WithParamInterface<TWalkCase> {};

TEST_P(PlaybackWalkCases, HoldTheRulesOfTheTimeShown) {
    PlayFixed(GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Found, PlaybackWalkCases, testing::ValuesIn(kWalkCases),
                         [](const testing::TestParamInfo<TWalkCase>& Info) {
                             return std::string(Info.param.Name);
                         });

} // namespace
