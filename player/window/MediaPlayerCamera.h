// The calls the main window makes on a camera pane of its matrix, and the events it hears from
// one. The window creates panes through a factory (TMediaPlayerCameraFactory) and remembers which
// widget is which pane, so any widget class that implements this interface can be a pane.
//
// Contract:
//  1. Main thread only. The pane is a widget created without a parent; the matrix parents it while
//     placed and the window frees it when the matrix releases it, calling Shutdown first. Freeing
//     it detaches its pipelines from the control and synchronisation managers.
//  2. The events are set by the window before it attaches the pane; each runs on the main thread
//     and the pane names itself as Camera.
//  3. A factory answers nullptr when it cannot make a pane; the window then places nothing.
#pragma once

#include "playback/types/BookmarkLibrary.h"
#include "playback/types/PlaybackLibrary.h"
#include "player/window/MediaPlayerOptions.h"

#include <QString>
#include <cstdint>
#include <functional>

class IScreenObjectInputSource;
class QWidget;
class TPlaybackControlManager;
class TPlaybackSynchronizationManager;
class IMediaPlayerCamera;
// The states of a playback camera (player/camera/PlaybackCamera.h).
enum TPlaybackCameraState : std::uint8_t;
struct TPCMAudioData;

struct TMediaPlayerCameraEvents {
    // A span of recording of one media kind found by the camera's timeline scan.
    std::function<void(IMediaPlayerCamera* Camera, TMediaKind MediaKind,
                       const TPlaybackTimelineRecordingData& Data)>
        OnRecording;
    std::function<void(IMediaPlayerCamera* Camera, int Percent)> OnTimelineProgress;
    std::function<void(IMediaPlayerCamera* Camera)> OnTimelineDataEnded;
    // Decoded sound of the camera, as decoded (the samples are the caller's, valid for the call).
    std::function<void(IMediaPlayerCamera* Camera, const TPCMAudioData& PCM)> OnAudioData;
    std::function<void(IMediaPlayerCamera* Camera, const TSerializableBookmarkDataList& List)> OnBookmarks;
    // The pane's composition of the moment it sealed last is done (SealMoment).
    std::function<void(IMediaPlayerCamera* Camera)> OnMomentComposed;
    // The pane's sessions opened: what it shows may have become a moment to show (MomentSettled).
    std::function<void(IMediaPlayerCamera* Camera)> OnSessionOpened;
};

class IMediaPlayerCamera {
public:
    virtual ~IMediaPlayerCamera() = default;

    virtual QWidget* Widget() = 0;
    virtual const TMediaPlayerObjectData& ObjectData() const = 0;
    virtual void SetSnapshotFolder(const QString& Folder) = 0;
    virtual void SetEvents(const TMediaPlayerCameraEvents& Events) = 0;
    // Attaches every pipeline of the pane (once each).
    virtual void AttachToControlManager(TPlaybackControlManager& Manager) = 0;
    virtual void AttachToSyncManager(TPlaybackSynchronizationManager& Manager) = 0;
    virtual void AddState(TPlaybackCameraState State) = 0;
    virtual void RemoveState(TPlaybackCameraState State) = 0;
    // Where a pane with input handling of its own (a video render's digital zoom) passes on the
    // pointer input it leaves, for the matrix; nullptr: the matrix watches the pane's mouse
    // events.
    virtual IScreenObjectInputSource* InputSource() { return nullptr; }
    // Stops every worker that calls back into the pane and waits for those running, before the
    // first destructor of the pane runs; nothing for a pane without workers.
    virtual void Shutdown() {}

    // The moment on the screen (TMediaPlayerScreenMoment). A pane that shows what its camera shows
    // as it comes keeps the defaults: nothing to seal, compose or present.
    // The pane's pipelines stand on what the playback answered last: no session opening, no seek
    // and no first answer of a new session still on its way.
    virtual bool MomentSettled() { return true; }
    // Takes what the camera shows now as the moment to show next; true while that moment is not
    // on the screen yet (OnMomentComposed tells when its composition is done).
    virtual bool SealMoment() { return false; }
    // The moment sealed last is composed.
    virtual bool MomentComposed() { return true; }
    // Puts the moment sealed last on the screen.
    virtual void PresentMoment() {}
};

// Makes the pane of one camera with the window's options; nullptr when it cannot.
using TMediaPlayerCameraFactory = std::function<IMediaPlayerCamera*(
    const TMediaPlayerPlaybackCameraData& Data, const TMediaPlayerObjectData& ObjectData,
    const TMediaPlayerOptions& Options)>;
