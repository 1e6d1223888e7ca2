// TPlaybackTimeShown: the time the player shows, and the frame each camera shows at it.
//
// Cameras played on one clock show one moment. This object alone decides what that moment is and
// what each camera's layers show at it: when a frame held for presentation is due, the time shown
// once frames went, which camera shows nothing, where a frame step moves the time and which
// layers move with it, and where a seek lands. The synchronisation manager owns one and applies
// its answers when it lets frames go; the control manager asks it for the current time, for steps
// and for what the sound and metadata follow; the layers and the panes ask it what they show
// (TPlaybackSynchronizationLayer::Shown). A change of which picture a pane shows is made here.
//
// The rule:
//  1. Each camera shows its newest frame at or before the time shown, never a later one: the time
//     shown is the latest frame any camera shows. Of pictures: while any layer plays pictures,
//     sound and metadata neither set nor hold it, unless every picture reached its end playing
//     forward and they went on further. Of
//     cameras not behind (SetBehind) while any is not: a camera the others went on without keeps
//     its frame, which tells no time. Recorded times that do not follow each other (two frames of
//     one time, a clock set back) keep the frames in their recorded order.
//  2. A frame held for presentation is due when the clock, moving in the play direction, reaches
//     the moment it becomes its camera's picture: forward its own time; backward the moment the
//     clock leaves the frame the camera shows (however far above it lies: at high speeds a camera
//     skips from key frame to key frame), or, while it shows none, the end of the span the frame
//     covers. A layer with a presentation lead (sound) has each of its frames due that much
//     earlier in the play direction.
//  3. A camera's frame is never left behind while its next is on its way: the frames of the others
//     due at or after the time its next one is due wait for it, and the clock waits for it too
//     (TPlaybackSynchronizationManager). So a late camera makes the time shown wait, never its
//     pane go dark or show a moment the others left.
//  4. Going backward, a camera whose first frame is left behind by the clock (it has nothing
//     before it) shows nothing once another camera shows a frame below it; so does a camera that
//     a step or a seek leaves before its first frame.
//  5. A step (PlanStep) moves the time shown to the next moment any camera recorded in its
//     direction, one frame of the cameras whose frame changes there: forward the earliest frame
//     that follows, by recorded order, the one a camera shows (its first frame when it shows
//     none); backward every camera showing the time shown goes back one frame (or shows nothing
//     when it has none before), and the others keep theirs. Frames of one time, or of a clock set
//     back, so step one frame a press. Layers restricted to listed frames (motion-search results)
//     step to their next listed frame, wherever it lies: the nearest of those sets the moment when
//     it comes first (StepTarget). A step that moves nothing is none: nothing changes.
//  6. A seek (Land) goes to the first moment recorded at or after the time sought going forward,
//     to the last one at or before it going backward; when no camera recorded on that side, to the
//     nearest moment recorded on the other. A camera whose frame found lies after that moment
//     shows the frame before it, or none when it has none before (going forward its first frame
//     then waits for its time); so does sound or metadata found after it while playing backward
//     (forward it waits for its time). The time sought is the time shown until the seek lands, and while
//     no camera shows a frame (a period without recordings shows its start). A camera that joins
//     again while the others stand still takes its frame of the time shown (Join).
//  7. Paused, sound and metadata follow the pictures: each is stepped until it stands on its frame
//     of the time shown (FollowerDue).
//
// Contract:
//  1. Main thread only, like the synchronisation manager that owns it. Nothing is locked and
//     nothing raises.
//  2. Layers are never owned: the owner attaches and detaches them; a detached layer shows nothing
//     and counts for nothing. Every answer names only attached layers.
#pragma once

#include "platform/base/DateTime.h"
#include "playback/control/PlaybackControlLayer.h"
#include "playback/types/PlaybackSystemTypes.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Whether Layers names Layer (the layers of a step plan or of a seek's landing).
inline bool NamesLayer(const std::vector<TPlaybackControlLayer*>& Layers,
                       const TPlaybackControlLayer* Layer) {
    return std::find(Layers.begin(), Layers.end(), Layer) != Layers.end();
}

// What a layer shows: the frame it let go last as shown and its position (in its list of motion
// frames, when it has one). Frame carries the neighbours it was shown with (a skip's next key
// frame); RecordedPrior and RecordedNext are its neighbours as recorded (-1.0 for none).
struct TPlaybackShownFrame {
    TPlaybackMetadata Frame;
    TDateTime RecordedPrior = -1.0;
    TDateTime RecordedNext = -1.0;
    std::int64_t Position = -1;

    bool Shows() const { return Position >= 0; }
};

// A frame step as planned: the layers that move one frame in Direction, those that show nothing
// once it is shown, and the time it moves to (-1.0 when only layers restricted to listed frames
// move, whose frames set it).
struct TPlaybackStepPlan {
    TPlaybackDirection Direction = pdForward;
    std::vector<TPlaybackControlLayer*> Movers;
    std::vector<TPlaybackControlLayer*> Leaving;
    TDateTime Target = -1.0;

    bool Empty() const { return Movers.empty() && Leaving.empty(); }
};

// What a seek found for one layer: its frame, or none (an answer without a frame).
struct TPlaybackSeekFound {
    TPlaybackControlLayer* Layer = nullptr;
    bool HasFrame = false;
    TPlaybackMetadata Frame;
};

// Where a seek lands, and what each layer that found a frame after that moment does instead.
struct TPlaybackSeekLanding {
    // -1.0 when no layer found a frame: the seek shows nothing new.
    TDateTime Time = -1.0;
    // Show the frame before the one found.
    std::vector<TPlaybackControlLayer*> FrameBefore;
    // Show nothing: the frame found is the layer's first.
    std::vector<TPlaybackControlLayer*> Nothing;
    // Seek the landing itself (sound or metadata found past it, played backward).
    std::vector<TPlaybackControlLayer*> SeekAgain;
};

class TPlaybackTimeShown {
public:
    void Attach(TPlaybackControlLayer* Layer);
    void Detach(const TPlaybackControlLayer* Layer);
    bool Attached(const TPlaybackControlLayer* Layer) const;

    // The time shown (rule 1), or the time sought while a seek has not landed; while no camera
    // shows a frame, the time last sought (a period without recordings shows its start); -1.0
    // before any.
    TDateTime Time() const { return sought_ > 0 ? sought_ : time_ > 0 ? time_ : asked_; }
    // The time the frames show, whatever a seek asks for.
    TDateTime FramesTime() const { return time_; }
    // A seek has not landed yet: the time shown is the time sought.
    bool SeekPending() const { return sought_ > 0; }
    TPlaybackDirection Direction() const { return direction_; }
    void SetDirection(TPlaybackDirection Direction) { direction_ = Direction; }

    // What Layer shows; a record that shows nothing for a layer not attached.
    const TPlaybackShownFrame& ShownBy(const TPlaybackControlLayer* Layer) const;
    // The layers that set the time shown: those of pictures while any layer plays pictures, else
    // every one.
    bool SetsTime(const TPlaybackControlLayer& Layer) const;

    // Layer let Frame go as shown, at Position, with its neighbours as recorded.
    void Shown(TPlaybackControlLayer* Layer, const TPlaybackMetadata& Frame, TDateTime RecordedPrior,
               TDateTime RecordedNext, std::int64_t Position);
    // Layer shows nothing (a new session, the time gone before its first frame).
    void ShowsNothing(const TPlaybackControlLayer* Layer);
    // Every layer shows nothing (play from the stopped state starts afresh).
    void ForgetAll();
    // Nothing was sought: a new session starts from its period's start (or from what is sought in
    // it), not from a time sought in the session before.
    void ForgetSought();
    // Layer is behind: the others went on without it (rule 1).
    void SetBehind(const TPlaybackControlLayer* Layer, bool Behind);
    // Every layer of pictures reached its end forward while sound or metadata played on: these tell
    // the time from then on (rule 1), until the pictures move again.
    void SetPicturesOver(bool Over);
    // A seek to Time started: until it lands (Land) or ends without a frame (SeekOver), the time
    // shown is the time sought.
    void SeekStarted(TDateTime Time) { sought_ = asked_ = Time; }
    // The seek's frames went, or it found none: the time shown is the frames' again, recomputed.
    void SeekOver();

    // Rule 2: the clock time at which Frame, held by Layer, is due in the current direction.
    TDateTime DueTime(const TPlaybackControlLayer& Layer, const TPlaybackMetadata& Frame) const;
    // The clock time at which the frame that follows Frame (as Layer was shown or holds it, with
    // its pace's neighbours) is due in the current direction; -1.0 when none follows. What follows
    // but does not lie after Frame in that direction (frames of one time, a clock set back) is due
    // with Frame when Frame is Shown, and counts for nothing after a frame held (a layer never
    // waits for itself).
    TDateTime FollowingDueTime(const TPlaybackControlLayer& Layer, const TPlaybackMetadata& Frame,
                               bool Shown = false) const;
    // Time moved earlier by Layer's presentation lead in the current direction.
    TDateTime LeadTime(const TPlaybackControlLayer& Layer, TDateTime Time) const;

    // Rules 1 and 4, after frames went on a clock at Clock: the layers whose first frame the clock
    // left behind and that now show nothing (each already recorded as showing nothing, to be told
    // by the caller), then the time shown recomputed. Returns those layers.
    std::vector<TPlaybackControlLayer*> Settle(TDateTime Clock);
    // The time shown recomputed from what the layers show (rule 1).
    void Recount();

    // Rule 5, over the layers that step (the caller's choice: open, with records, of pictures
    // while any layer plays pictures). Empty when every one stands at its end that way.
    TPlaybackStepPlan PlanStep(TPlaybackDirection Direction,
                               const std::vector<TPlaybackControlLayer*>& Layers) const;
    // The moment a step lands on, once its frames came: Plan.Target, or the frame of a layer
    // restricted to listed frames that comes first. Held gives each layer's held frame (null when
    // it holds none).
    template <typename THeld>
    TDateTime StepTarget(const TPlaybackStepPlan& Plan, THeld Held) const;

    // Rule 6, once every layer answered: Forward is the direction of the seek (its locate method).
    // Applied to the records: the time shown is the landing, the layers left before their first
    // frame show nothing.
    TPlaybackSeekLanding Land(TDateTime Sought, bool Forward, const std::vector<TPlaybackSeekFound>& Found);

    // What a layer whose session opened again while the others stand still (paused) does with the
    // frame it found at the time shown: show it, show the frame before it (it lies after that
    // time), show nothing (it is the layer's first, after that time), or seek the time shown
    // again (it was found for a time the time shown has left).
    enum TJoin { jnShow, jnFrameBefore, jnNothing, jnSeek };
    TJoin Join(const TPlaybackControlLayer& Layer, const TPlaybackMetadata& Frame) const;

    // Rule 7: whether a sound or metadata layer, paused, still has to step towards the time shown
    // (its next frame, after Frame, is due by then).
    bool FollowerDue(const TPlaybackControlLayer& Layer, const TPlaybackMetadata& Frame) const;

private:
    struct TEntry {
        TPlaybackControlLayer* Layer = nullptr;
        TPlaybackShownFrame Shown;
        bool Behind = false;
    };
    TEntry* Find(const TPlaybackControlLayer* Layer);
    const TEntry* Find(const TPlaybackControlLayer* Layer) const;
    bool AnyPlaysPictures() const;
    // Whether Entry's frame counts in the time shown (rule 1); Pictures: any layer plays pictures,
    // Behind: count the layers behind too (every one that shows a frame is).
    static bool Counts(const TEntry& Entry, bool Pictures, bool Behind = false);
    // Whether only layers behind show frames that count (rule 1).
    bool OnlyBehindCount(bool Pictures) const;
    // The time a shown frame counts for in the time shown: its own, less a presentation lead.
    TDateTime CountedTime(const TEntry& Entry) const;

    std::vector<TEntry> entries_;
    TPlaybackDirection direction_ = pdForward;
    TDateTime time_ = -1.0;
    bool picturesOver_ = false;
    TDateTime sought_ = -1.0;
    TDateTime asked_ = -1.0;
};

template <typename THeld>
TDateTime TPlaybackTimeShown::StepTarget(const TPlaybackStepPlan& Plan, THeld Held) const {
    TDateTime target = Plan.Target;
    for (TPlaybackControlLayer* layer : Plan.Movers) {
        const TPlaybackMetadata* held = Attached(layer) && layer->MotionFrames() ? Held(layer) : nullptr;
        if (!held || held->FrameNum < 0)
            continue;
        const TDateTime time = held->Timestamp;
        if (target <= 0 || (Plan.Direction == pdForward ? time < target : time > target))
            target = time;
    }
    return target;
}
