#include "playback/control/PlaybackTimeShown.h"

#include <algorithm>
#include <utility>

namespace {

const TPlaybackShownFrame kShowsNothing;

// Whether Time comes after Other in Direction (later forward, earlier backward); times less than a
// millisecond apart are equal.
bool After(TDateTime Time, TDateTime Other, TPlaybackDirection Direction) {
    const int order = CompareDateTime(Time, Other);
    return Direction == pdForward ? order > 0 : order < 0;
}

// The end of the span a frame of Time covers, followed by a frame of Next (-1 when none) and
// recorded at FPS frames a second (below 1 counts as 1): the next frame, at most one frame
// interval on, so that a frame before a gap in the recordings covers no more than its interval.
TDateTime CoveredUntil(TDateTime Time, TDateTime Next, std::int32_t FPS) {
    const TDateTime interval = IncMilliSecond(Time, 1000 / std::max<std::int32_t>(1, FPS));
    return Next > Time && Next < interval ? Next : interval;
}

} // namespace

const TPlaybackTimeShown::TEntry* TPlaybackTimeShown::Find(const TPlaybackControlLayer* Layer) const {
    for (const TEntry& entry : entries_)
        if (entry.Layer == Layer)
            return &entry;
    return nullptr;
}

TPlaybackTimeShown::TEntry* TPlaybackTimeShown::Find(const TPlaybackControlLayer* Layer) {
    return const_cast<TEntry*>(std::as_const(*this).Find(Layer));
}

void TPlaybackTimeShown::Attach(TPlaybackControlLayer* Layer) {
    if (!Layer || Find(Layer))
        return;
    entries_.push_back({Layer, {}});
}

void TPlaybackTimeShown::Detach(const TPlaybackControlLayer* Layer) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [Layer](const TEntry& entry) { return entry.Layer == Layer; }),
                   entries_.end());
    Recount();
}

bool TPlaybackTimeShown::Attached(const TPlaybackControlLayer* Layer) const {
    return Find(Layer) != nullptr;
}

const TPlaybackShownFrame& TPlaybackTimeShown::ShownBy(const TPlaybackControlLayer* Layer) const {
    const TEntry* entry = Find(Layer);
    return entry ? entry->Shown : kShowsNothing;
}

bool TPlaybackTimeShown::AnyPlaysPictures() const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const TEntry& entry) { return entry.Layer->PlaysPictures(); });
}

void TPlaybackTimeShown::SetPicturesOver(bool Over) {
    if (Over == picturesOver_)
        return;
    picturesOver_ = Over;
    Recount();
}

bool TPlaybackTimeShown::SetsTime(const TPlaybackControlLayer& Layer) const {
    return Layer.MediaKind == mkVideo || !AnyPlaysPictures();
}

TDateTime TPlaybackTimeShown::LeadTime(const TPlaybackControlLayer& Layer, TDateTime Time) const {
    if (Layer.PresentationLead == 0)
        return Time;
    return IncMilliSecond(Time, direction_ == pdForward ? -Layer.PresentationLead : Layer.PresentationLead);
}

TDateTime TPlaybackTimeShown::CountedTime(const TEntry& Entry) const {
    return LeadTime(*Entry.Layer, Entry.Shown.Frame.Timestamp);
}

void TPlaybackTimeShown::Shown(TPlaybackControlLayer* Layer, const TPlaybackMetadata& Frame,
                               TDateTime RecordedPrior, TDateTime RecordedNext, std::int64_t Position) {
    TEntry* entry = Find(Layer);
    if (!entry)
        return;
    entry->Shown = {Frame, RecordedPrior, RecordedNext, Position};
    Recount();
}

void TPlaybackTimeShown::ShowsNothing(const TPlaybackControlLayer* Layer) {
    if (TEntry* entry = Find(Layer)) {
        entry->Shown = {};
        Recount();
    }
}

void TPlaybackTimeShown::ForgetAll() {
    for (TEntry& entry : entries_)
        entry.Shown = {};
    time_ = -1.0;
}

void TPlaybackTimeShown::ForgetSought() {
    sought_ = asked_ = -1.0;
}

void TPlaybackTimeShown::SeekOver() {
    sought_ = -1.0;
    Recount();
}

bool TPlaybackTimeShown::Counts(const TEntry& Entry, bool Pictures, bool Behind) {
    return Entry.Shown.Shows() && (!Pictures || Entry.Layer->MediaKind == mkVideo) &&
           (Behind || !Entry.Behind);
}

bool TPlaybackTimeShown::OnlyBehindCount(bool Pictures) const {
    return std::none_of(entries_.begin(), entries_.end(),
                        [&](const TEntry& entry) { return Counts(entry, Pictures); });
}

void TPlaybackTimeShown::SetBehind(const TPlaybackControlLayer* Layer, bool Behind) {
    if (TEntry* entry = Find(Layer); entry && entry->Behind != Behind) {
        entry->Behind = Behind;
        Recount();
    }
}

void TPlaybackTimeShown::Recount() {
    const bool pictures = AnyPlaysPictures();
    const bool behind = OnlyBehindCount(pictures);
    time_ = -1.0;
    for (const TEntry& entry : entries_)
        if (Counts(entry, pictures, behind))
            time_ = std::max(time_, CountedTime(entry));
    if (!picturesOver_)
        return;
    // The pictures ended: sound or metadata that played on further tells the time.
    TDateTime further = -1.0;
    for (const TEntry& entry : entries_)
        if (Counts(entry, false, behind) && !Counts(entry, true, behind))
            further = std::max(further, CountedTime(entry));
    if (further > 0 && (time_ <= 0 || After(further, time_, direction_)))
        time_ = further;
}

TDateTime TPlaybackTimeShown::DueTime(const TPlaybackControlLayer& Layer,
                                      const TPlaybackMetadata& Frame) const {
    if (direction_ == pdForward)
        return LeadTime(Layer, Frame.Timestamp);
    // Backward the frame becomes the camera's picture as soon as the clock leaves the one it shows:
    // until then that one is its newest at or before the clock.
    // A frame of the same time as the one shown (frames of one time) comes with it, as the clock
    // leaves that time. The frame a camera behind shows tells nothing of when its next is due.
    const TEntry* entry = Find(&Layer);
    if (entry && !entry->Behind && entry->Shown.Shows() &&
        CompareDateTime(entry->Shown.Frame.Timestamp, Frame.Timestamp) >= 0)
        return LeadTime(Layer, IncMilliSecond(entry->Shown.Frame.Timestamp, -1));
    // Showing none: from the last whole millisecond of the span the frame covers (the last frame of
    // the recordings covers its own interval).
    const TDateTime until = Frame.NextTimestamp > Frame.Timestamp
                                ? Frame.NextTimestamp
                                : CoveredUntil(Frame.Timestamp, -1, Frame.FPS);
    return LeadTime(Layer, IncMilliSecond(until, -1));
}

TDateTime TPlaybackTimeShown::FollowingDueTime(const TPlaybackControlLayer& Layer,
                                               const TPlaybackMetadata& Frame, bool Shown) const {
    const TDateTime following = direction_ == pdForward ? Frame.NextTimestamp : Frame.PriorTimestamp;
    if (following <= -1)
        return -1.0;
    if (!After(following, Frame.Timestamp, direction_)) {
        // Recorded with the same time or a clock set back, it is due as soon as this one is shown:
        // after a frame shown, the others wait for it; after one held, it would wait for itself.
        if (!Shown)
            return -1.0;
        return LeadTime(Layer,
                        direction_ == pdForward ? Frame.Timestamp : IncMilliSecond(Frame.Timestamp, -1));
    }
    if (direction_ == pdForward)
        return LeadTime(Layer, following);
    // The frame before is due as soon as the clock leaves this one.
    return LeadTime(Layer, IncMilliSecond(Frame.Timestamp, -1));
}

std::vector<TPlaybackControlLayer*> TPlaybackTimeShown::Settle(TDateTime Clock) {
    std::vector<TPlaybackControlLayer*> leaving;
    if (direction_ == pdBackward) {
        const bool pictures = AnyPlaysPictures();
        // A camera standing on its first frame above the clock (or on its first that can be read:
        // it reached its end that way) has nothing more to show below it.
        const auto leftBehind = [&](const TEntry& entry) {
            return Counts(entry, pictures) && (entry.Shown.Position == 0 || entry.Layer->EndReached()) &&
                   CompareDateTime(entry.Shown.Frame.Timestamp, Clock) > 0;
        };
        TDateTime others = -1.0;
        for (const TEntry& entry : entries_)
            if (Counts(entry, pictures) && !leftBehind(entry))
                others = std::max(others, CountedTime(entry));
        if (others > 0) {
            for (TEntry& entry : entries_) {
                if (!leftBehind(entry) || CompareDateTime(CountedTime(entry), others) <= 0)
                    continue;
                entry.Shown = {};
                leaving.push_back(entry.Layer);
            }
        }
    }
    Recount();
    return leaving;
}

TPlaybackStepPlan TPlaybackTimeShown::PlanStep(TPlaybackDirection Direction,
                                               const std::vector<TPlaybackControlLayer*>& Layers) const {
    TPlaybackStepPlan plan;
    plan.Direction = Direction;
    const auto listedMover = [&](const TPlaybackControlLayer* layer, const TPlaybackShownFrame& shown) {
        const std::int64_t next = shown.Position + (Direction == pdForward ? 1 : -1);
        return next >= 0 && next < layer->MotionFrames()->GetCount();
    };
    if (Direction == pdForward) {
        // Each camera's next frame by recorded order; its first when it shows none.
        std::vector<std::pair<TPlaybackControlLayer*, TDateTime>> next;
        for (TPlaybackControlLayer* layer : Layers) {
            const TEntry* entry = Find(layer);
            if (!entry)
                continue;
            if (layer->MotionFrames()) {
                if (listedMover(layer, entry->Shown))
                    plan.Movers.push_back(layer);
                continue;
            }
            TDateTime time = -1.0;
            if (entry->Shown.Shows())
                time = entry->Shown.RecordedNext;
            else if (const TPlaybackSessionInfo session = layer->GetPlaybackSessionInfo();
                     session.RecordCount > 0)
                time = session.FirstTimestamp;
            if (time <= 0)
                continue;
            next.emplace_back(layer, time);
            if (plan.Target <= 0 || CompareDateTime(time, plan.Target) < 0)
                plan.Target = time;
        }
        for (const auto& [layer, time] : next)
            if (CompareDateTime(time, plan.Target) == 0)
                plan.Movers.push_back(layer);
        return plan;
    }
    // Backward: the cameras showing the latest frame go back one; the others keep theirs.
    TDateTime top = -1.0;
    for (TPlaybackControlLayer* layer : Layers) {
        const TEntry* entry = Find(layer);
        if (entry && !layer->MotionFrames() && entry->Shown.Shows())
            top = std::max(top, entry->Shown.Frame.Timestamp);
    }
    std::vector<const TEntry*> atTop;
    for (TPlaybackControlLayer* layer : Layers) {
        const TEntry* entry = Find(layer);
        if (!entry)
            continue;
        if (layer->MotionFrames()) {
            if (entry->Shown.Shows() && listedMover(layer, entry->Shown))
                plan.Movers.push_back(layer);
            continue;
        }
        if (!entry->Shown.Shows())
            continue;
        const TPlaybackShownFrame& shown = entry->Shown;
        if (CompareDateTime(shown.Frame.Timestamp, top) < 0) {
            plan.Target = std::max(plan.Target, shown.Frame.Timestamp);
            continue;
        }
        atTop.push_back(entry);
        if (shown.Position > 0 && shown.RecordedPrior > 0) {
            plan.Movers.push_back(layer);
            plan.Target = std::max(plan.Target, shown.RecordedPrior);
        }
    }
    // A camera on its first frame goes when the time goes below it; at the start of every camera's
    // recordings nothing moves.
    if (plan.Target > 0) {
        for (const TEntry* entry : atTop)
            if (entry->Shown.Position == 0 && CompareDateTime(entry->Shown.Frame.Timestamp, plan.Target) > 0)
                plan.Leaving.push_back(entry->Layer);
    }
    return plan;
}

TPlaybackSeekLanding TPlaybackTimeShown::Land(TDateTime Sought, bool Forward,
                                              const std::vector<TPlaybackSeekFound>& Found) {
    TPlaybackSeekLanding landing;
    // The pictures found place the time; sound and metadata only when no camera found a picture.
    for (const bool pictures : {true, false}) {
        TDateTime onSide = -1.0;
        TDateTime otherSide = -1.0;
        for (const TPlaybackSeekFound& found : Found) {
            if (!found.HasFrame || !Attached(found.Layer) || (pictures && found.Layer->MediaKind != mkVideo))
                continue;
            const TDateTime time = found.Frame.Timestamp;
            const int order = CompareDateTime(time, Sought);
            if (Forward ? order >= 0 : order <= 0) {
                if (onSide <= 0 || (Forward ? time < onSide : time > onSide))
                    onSide = time;
            } else if (otherSide <= 0 || (Forward ? time > otherSide : time < otherSide)) {
                otherSide = time;
            }
        }
        landing.Time = onSide > 0 ? onSide : otherSide;
        if (landing.Time > 0)
            break;
    }
    if (landing.Time <= 0)
        return landing;
    sought_ = landing.Time;
    for (const TPlaybackSeekFound& found : Found) {
        // Sound or metadata found after the landing waits for its time going forward; played
        // backward it would come from a time already left, so it is replaced like a picture.
        if (!found.HasFrame || !Attached(found.Layer) ||
            (!found.Layer->PlaysPictures() && direction_ == pdForward) ||
            CompareDateTime(found.Frame.Timestamp, landing.Time) <= 0)
            continue;
        // Not placed by the pictures, it may lie well past the landing: it looks for its frame of it.
        if (!found.Layer->PlaysPictures()) {
            landing.SeekAgain.push_back(found.Layer);
            continue;
        }
        if (found.Layer->Position() > 0) {
            landing.FrameBefore.push_back(found.Layer);
        } else {
            landing.Nothing.push_back(found.Layer);
            ShowsNothing(found.Layer);
        }
    }
    return landing;
}

TPlaybackTimeShown::TJoin TPlaybackTimeShown::Join(const TPlaybackControlLayer& Layer,
                                                   const TPlaybackMetadata& Frame) const {
    const TDateTime time = Time();
    if (time <= 0)
        return jnShow;
    if (CompareDateTime(Frame.Timestamp, time) <= 0) {
        // Found for a time long gone (the time shown moved on while it was on its way): the frame
        // after it is due too, so it looks again.
        if (Frame.NextTimestamp > -1 && CompareDateTime(Frame.NextTimestamp, time) <= 0)
            return jnSeek;
        return jnShow;
    }
    return Layer.Position() > 0 ? jnFrameBefore : jnNothing;
}

bool TPlaybackTimeShown::FollowerDue(const TPlaybackControlLayer& Layer,
                                     const TPlaybackMetadata& Frame) const {
    if (time_ <= 0)
        return false;
    const TDateTime following = FollowingDueTime(Layer, Frame);
    return following > 0 && !After(following, time_, direction_);
}
