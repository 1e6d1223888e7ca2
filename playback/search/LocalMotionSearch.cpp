/*
 * Runs a motion search on its own thread and hands the thread's reports to a set of callbacks. The
 * registered creator builds a search object, whose constructor binds the thread's events to
 * forwarding methods; nothing runs until Start is called. Each forwarding method drops the sender
 * and skips a callback that is not set.
 */
#include "playback/search/LocalMotionSearch.h"

#include "playback/drivers/PlaybackCommDriverLocal.h"
#include "playback/search/PlaybackMotionSearchThread.h"

#include <memory>

namespace {

class TLocalMotionSearch final : public TObject, public TPlaybackLocalMotionSearch {
public:
    TLocalMotionSearch(TMediaVault& Vault, const QString& Areas, const TPlaybackMotionSearchConfigData& Data,
                       TPlaybackMotionSearchHandlers Handlers)
        : handlers_(std::move(Handlers)), thread_(Vault, Areas, Data) {
        // Bound before Start can be called, so the running thread never sees a half-filled set of
        // handlers.
        thread_.OnMotionData = TMotionSearchDataEvent::Of<&TLocalMotionSearch::MotionData>(this);
        thread_.OnProgress = TMotionSearchProgressEvent::Of<&TLocalMotionSearch::Progress>(this);
        thread_.OnError = TMotionSearchErrorEvent::Of<&TLocalMotionSearch::Error>(this);
        thread_.OnEnded = TNotifyEvent::Of<&TLocalMotionSearch::Ended>(this);
    }

    void Start() override { thread_.Start(); }

private:
    void MotionData(TObject*, const TPlaybackMotionSearchData& Data) {
        if (handlers_.OnData)
            handlers_.OnData(Data);
    }
    void Progress(TObject*, const TPlaybackMotionSearchProgress& Progress) {
        if (handlers_.OnProgress)
            handlers_.OnProgress(Progress);
    }
    void Error(TObject*, std::int32_t Code) {
        // The narrowing loses nothing for the codes in use, 1 and 2; a code above 255 would be cut
        // to its low 8 bits.
        if (handlers_.OnError)
            handlers_.OnError(std::uint8_t(Code));
    }
    void Ended(TObject*) {
        if (handlers_.OnEnded)
            handlers_.OnEnded();
    }

    // Declared before the thread, so the thread stops before the handlers it calls go.
    TPlaybackMotionSearchHandlers handlers_;
    TPlaybackMotionSearchThread thread_;
};

} // namespace

void RegisterLocalMotionSearch() {
    RegisterPlaybackLocalMotionSearchCreator(
        [](TMediaVault& Vault, const QString& Areas, const TPlaybackMotionSearchConfigData& Data,
           TPlaybackMotionSearchHandlers Handlers) -> std::unique_ptr<TPlaybackLocalMotionSearch> {
            return std::make_unique<TLocalMotionSearch>(Vault, Areas, Data, std::move(Handlers));
        });
}
