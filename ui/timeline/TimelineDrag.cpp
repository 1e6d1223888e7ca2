/*
 * Turns mouse positions on the time axis into times and, when the option is on, lets the axis
 * glide on after the release. A press fixes the reference from which each later position is
 * computed, so it must come before moves and releases. While gliding, the timer feeds computed
 * positions through the same path as the mouse, and the end is reported once the speed is used up.
 */
#include "ui/timeline/TimelineDrag.h"

#include "foundation/config/Config.h"
#include "foundation/threads/SharedTimer.h"
#include "foundation/util/WholeSeconds.h"
#include "platform/base/Exception.h"
#include "platform/base/Rounding.h"
#include "ui/timeline/TimelinePanel.h"

#include <cmath>
#include <cstdlib>

namespace {

const QString kTimelineKey = QStringLiteral("Software\\Kestrova\\MediaPlayer\\Timeline");

} // namespace

// ---- options

TTimelineOptions::TTimelineOptions() {
    // The default comes first, so it stands when the settings cannot be opened.
    SetDefaults();
    Load();
}

void TTimelineOptions::SetDefaults() {
    moveInstant_ = false;
}

void TTimelineOptions::SetMoveInstant(bool Value) {
    if (Value == moveInstant_)
        return;
    moveInstant_ = Value;
    Save();
}

void TTimelineOptions::Load() {
    TConfig config(ctRegistry);
    config.SetRootKey(HKEY_CURRENT_USER);
    if (config.Open(kTimelineKey, TConfigCreation::ccCreate) &&
        config.OpenSection(QStringLiteral("Options"), TConfigCreation::ccCreate))
        moveInstant_ = config.ReadBoolean(QStringLiteral("MoveInstant"), false);
}

void TTimelineOptions::Save() const {
    TConfig config(ctRegistry);
    config.SetRootKey(HKEY_CURRENT_USER);
    if (config.Open(kTimelineKey, TConfigCreation::ccCreate) &&
        config.OpenSection(QStringLiteral("Options"), TConfigCreation::ccCreate))
        config.WriteBoolean(QStringLiteral("MoveInstant"), moveInstant_);
}

// ---- drag object

TTimelineMove::TTimelineMove(TTimelinePanel* ATimeline) : panel_(ATimeline), timer_(nullptr) {
    // Checked before the timer is taken: the destructor does not run after a throwing constructor,
    // so a timer taken earlier would not be released.
    if (ATimeline == nullptr)
        throw Exception(QStringLiteral("Timeline not provided"));
    timer_ = NewSharedTimer();
    timer_->SetInterval(1);
    timer_->SetOnTimer(TNotifyEvent::Of<&TTimelineMove::TimerEvent>(this));
}

TTimelineMove::~TTimelineMove() {
    ReleaseSharedTimer(timer_);
}

bool TTimelineMove::Gliding() const {
    return timer_->Enabled();
}

void TTimelineMove::MouseDown(int X, TDateTime Reference) {
    downX_ = X;
    reference_ = Reference;
    timer_->Stop();
    // The drag before is over: a release without a new sample must not glide at its speed.
    velocity_ = 0;
    sampleTick_ = SharedTimerClock().Now();
    sampleX_ = X;
    if (OnStartMoving)
        OnStartMoving();
}

void TTimelineMove::Sample(int X) {
    // Short intervals are skipped without moving the sample point, so distance adds up until 50 ms
    // have passed. From 100 to 130 in 60 ms gives 500 pixels per second.
    const std::int64_t elapsed = SharedTimerClock().ElapsedMs(sampleTick_);
    if (elapsed < 50)
        return;
    velocity_ = float(X - sampleX_) / (float(elapsed) / 1000.0f);
    sampleX_ = X;
    sampleTick_ = SharedTimerClock().Now();
}

void TTimelineMove::MouseMove(int X) {
    // Glide steps arrive here too; sampling them would change the velocity from which the glide is
    // computed.
    if (panel_->Options().MoveInstant() && !timer_->Enabled())
        Sample(X);
    // Pixels become whole seconds: with a span of 3600 over 600 pixels, 10 pixels are 60 seconds.
    const std::int64_t n = Round(double(std::abs(std::int64_t(X) - downX_)) * panel_->Zoom().Span() /
                                 TTimelinePanel::PixelsPerSpan);
    const std::int64_t reference = WholeSecond(reference_);
    const std::int64_t t = X < downX_ ? reference + n : reference - n;
    if (OnMove)
        OnMove(SecondToDateTime(t));
}

void TTimelineMove::MouseUp(int X) {
    if (!panel_->Options().MoveInstant()) {
        if (OnEndMoving)
            OnEndMoving();
        return;
    }
    Sample(X);
    releaseTick_ = SharedTimerClock().Now();
    releaseX_ = X;
    timer_->Start();
}

void TTimelineMove::TimerEvent(TObject*) {
    const double t = double(SharedTimerClock().ElapsedMs(releaseTick_)) / 1000.0;
    const double v = std::fabs(double(velocity_));
    // Computed from the total time since release, so late ticks add no error. At 981 pixels per
    // second, half a second gives 368 pixels, and the speed reaches zero after one second.
    const int d = int(Round(v * t - 490.5 * t * t));
    const double s = v - 981.0 * t;
    MouseMove(velocity_ >= 0 ? releaseX_ + d : releaseX_ - d);
    if (s <= 0) {
        timer_->Stop();
        if (OnEndMoving)
            OnEndMoving();
    }
}
