/*
 * Sets up a playback camera from the export's record and the window's options and joins it to the
 * window's camera interface. The constructor applies the settings and then installs handlers that
 * look up events_ when they run, so events set or replaced after construction take effect.
 * Attaching to the control manager registers the camera's layers and then connects all three.
 * Pointer input takes a separate path, through a handler that exists only while an input object is
 * set.
 */
#include "player/window/MediaPlayerPlaybackCamera.h"

#include "playback/control/PlaybackControlManager.h"
#include "playback/control/PlaybackSynchronization.h"
#include "player/audio/AudioOutput.h"

TMediaPlayerPlaybackCamera::TMediaPlayerPlaybackCamera(const TMediaPlayerPlaybackCameraData& Data,
                                                       const TMediaPlayerObjectData& ObjectData,
                                                       const TMediaPlayerOptions& Options)
    : objectData_(ObjectData) {
    SetCameraID(Data.DUID);
    SetCameraName(Data.Name);
    SetCameraDescription(Data.Description);
    SetDriverType(Data.DriverType);
    SetConnectionData(Data.ConnectionData);
    SetServer(Data.Server);
    SetResizeType(Options.ResizeType);
    SetSmoothResize(Options.SmoothResize);
    SetOpaqueBars(Options.ShowTitleBar);
    // Both bits are cleared before the options set them again, so an option that is off really
    // hides its text, while the other flags of the bar keep their values.
    std::uint8_t flags = NameBarFlags() & ~std::uint8_t(nbName | nbDescription);
    if (Options.ShowCameraName)
        flags |= nbName;
    if (Options.ShowCameraDescription)
        flags |= nbDescription;
    SetNameBarFlags(flags);
    SetStampCameraInfo(Options.DrawCameraInfoOnExport);
    // The pane shows the exported camera's privacy mask and image settings, and its re-exports
    // burn them: each pipeline's exporting stage starts with them too.
    SetFilterSettings(Data.Filters, Data.PrivacyMask);
    for (TMediaKind kind : {mkVideo, mkAudio, mkMetadata}) {
        Layer(kind).SetPrivacyMask(Data.PrivacyMask);
        Layer(kind).SetImageSettings(Data.Filters);
    }
    SetUserWatermark(Data.UserWatermark);
    SetExportWatermark(Data.ExportWatermark);
    Encryption().SetEncryptionKey(Data.EncryptionKey);
    // The window's sound output is heard its latency after a block reaches it: the sound is
    // released that much ahead of the pictures of its time.
    Layer(mkAudio).PresentationLead = TAudioOutput::LatencyOf(Options.AudioPlayBufferTime);

    OnTimelineData = [this](TPlaybackCamera*, TMediaKind Kind, const TPlaybackTimelineData& Timeline) {
        // The scan reports recording spans; other timeline data are not the window's.
        const auto* recording = dynamic_cast<const TPlaybackTimelineRecordingData*>(&Timeline);
        // The cast gives null for any other kind of timeline data. Kind is passed along so that
        // the receiver can tell which of the three pipelines a span belongs to.
        if (recording && events_.OnRecording)
            events_.OnRecording(this, Kind, *recording);
    };
    OnTimelineProgress = [this](TPlaybackCamera*, std::int32_t Percent) {
        if (events_.OnTimelineProgress)
            events_.OnTimelineProgress(this, Percent);
    };
    OnTimelineDataEnded = [this](TPlaybackCamera*) {
        if (events_.OnTimelineDataEnded)
            events_.OnTimelineDataEnded(this);
    };
    OnAudioData = [this](TPlaybackCamera*, const TPCMAudioData& PCM) {
        // Blocks without samples or channels stop here, so the receiver can read Data and divide
        // by the channel count without checking them again.
        if (events_.OnAudioData && PCM.Data && PCM.Len > 0 && PCM.Info.Channels > 0)
            events_.OnAudioData(this, PCM);
    };
    OnBookmarks = [this](TPlaybackCamera*, const TSerializableBookmarkDataList& List) {
        if (events_.OnBookmarks)
            events_.OnBookmarks(this, List);
    };
    // From here on a composed moment waits until the window calls PresentMoment; the handler below
    // is how the window learns that one is ready.
    SetMomentsPresentedByOwner(true);
    OnMomentComposed = [this](TPlaybackCamera*) {
        if (events_.OnMomentComposed)
            events_.OnMomentComposed(this);
    };
    OnSessionsOpened = [this](TPlaybackCamera*) {
        if (events_.OnSessionOpened)
            events_.OnSessionOpened(this);
    };
}

// Both bases declare this method. The qualified call reaches the camera's own version; without the
// qualifier the override would call itself without end.
bool TMediaPlayerPlaybackCamera::MomentSettled() {
    return TPlaybackCamera::MomentSettled();
}

IMediaPlayerCamera* TMediaPlayerPlaybackCamera::Create(const TMediaPlayerPlaybackCameraData& Data,
                                                       const TMediaPlayerObjectData& ObjectData,
                                                       const TMediaPlayerOptions& Options) {
    // The pane is created without a parent widget, so the caller owns it until it is placed in
    // one.
    return new TMediaPlayerPlaybackCamera(Data, ObjectData, Options);
}

void TMediaPlayerPlaybackCamera::AttachToControlManager(TPlaybackControlManager& Manager) {
    // The layers join the manager before any of them connects, so each is already under its
    // control when its connection starts.
    TPlaybackCamera::AttachToControlManager(&Manager);
    for (TMediaKind kind : {mkVideo, mkAudio, mkMetadata})
        Layer(kind).Connect();
}

void TMediaPlayerPlaybackCamera::AttachToSyncManager(TPlaybackSynchronizationManager& Manager) {
    TPlaybackCamera::AttachToSyncManager(&Manager);
}

void TMediaPlayerPlaybackCamera::SetScreenObjectInput(IScreenObjectInput* Input) {
    // A null Input removes the handler, and another Input replaces it. The handler keeps the bare
    // pointer, so the input object must outlive it or be taken away first with a null call.
    if (!Input) {
        OnPassOn = nullptr;
        return;
    }
    OnPassOn = [this, Input](TVideoRender*, const TVideoRenderMouse& Mouse) {
        // The fields are filled by position, so this order must follow the one in
        // TScreenObjectMouse.
        const TScreenObjectMouse mouse{Mouse.Button, Mouse.Buttons,   Mouse.Modifiers,
                                       Mouse.Pos,    Mouse.GlobalPos, Mouse.Double};
        // Kinds other than these four are dropped. The pane passes itself along so that one input
        // object can serve several panes.
        switch (Mouse.Kind) {
        case rmDown:
            Input->ObjectMouseDown(this, mouse);
            break;
        case rmMove:
            Input->ObjectMouseMove(this, mouse);
            break;
        case rmUp:
            Input->ObjectMouseUp(this, mouse);
            break;
        case rmDblClick:
            Input->ObjectDblClick(this, mouse);
            break;
        }
    };
}
