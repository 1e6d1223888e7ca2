// TMediaPlayerPlaybackCamera: the playback camera as a pane of the main window. It is the full
// camera (three pipelines, filters, privacy mask, bars, watermarks, the no-video band, the
// integrity verdict, its PTZ control and dewarp engine) set up from the export's camera record (its privacy
// mask and image settings reach both the composition and the pipelines' exporting stages), and it reports the
// camera's recording spans, scan progress, bookmarks and sound to the window through the window's camera
// interface.
//
// Contract:
//  1. A widget of the main thread, created by the window through Create and freed by the window
//     with the matrix cell; freeing it frees its pipelines, which detach themselves from the
//     managers.
//  2. Attaching to the control manager also connects the three pipelines; the manager then opens
//     their sessions (at once when a session is open, else with the next one).
//  3. Sound goes to the window as it was decoded; reversing it for backward play is the window's
//     job. The sound pipeline is released ahead of the pictures by the latency of a sound output
//     with the options' buffer time ("AudioPlayBufferTime"), so that the window's output sounds
//     each block when its pictures are shown. Failures show as the camera's status texts; nothing
//     here raises.
//  4. The matrix hears the pointer input the render passes on (what the digital zoom, its
//     navigator and the motion areas leave), never the pane's raw mouse events.
//  5. The window presents the pane's moments (TPlaybackCamera contract 8) together with its
//     date-time: the pane seals, composes and shows them when the window asks.
#pragma once

#include "player/cameraptz/PlaybackCameraPTZ.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/window/MediaPlayerCamera.h"

class TMediaPlayerPlaybackCamera final : public TPlaybackCameraPTZ,
                                         public IMediaPlayerCamera,
                                         public IScreenObjectInputSource {
public:
    TMediaPlayerPlaybackCamera(const TMediaPlayerPlaybackCameraData& Data,
                               const TMediaPlayerObjectData& ObjectData, const TMediaPlayerOptions& Options);

    // The window's camera factory.
    static IMediaPlayerCamera* Create(const TMediaPlayerPlaybackCameraData& Data,
                                      const TMediaPlayerObjectData& ObjectData,
                                      const TMediaPlayerOptions& Options);

    QWidget* Widget() override { return this; }
    const TMediaPlayerObjectData& ObjectData() const override { return objectData_; }
    void SetSnapshotFolder(const QString& Folder) override { TPlaybackCamera::SetSnapshotFolder(Folder); }
    void SetEvents(const TMediaPlayerCameraEvents& Events) override { events_ = Events; }
    void AttachToControlManager(TPlaybackControlManager& Manager) override;
    void AttachToSyncManager(TPlaybackSynchronizationManager& Manager) override;
    void AddState(TPlaybackCameraState State) override { TPlaybackCamera::AddState(State); }
    void RemoveState(TPlaybackCameraState State) override { TPlaybackCamera::RemoveState(State); }
    IScreenObjectInputSource* InputSource() override { return this; }
    void SetScreenObjectInput(IScreenObjectInput* Input) override;
    void Shutdown() override { TPlaybackCameraPTZ::Shutdown(); }
    bool MomentSettled() override;
    bool SealMoment() override { return TPlaybackCamera::SealMoment(); }
    bool MomentComposed() override { return TPlaybackCamera::MomentComposed(); }
    void PresentMoment() override { TPlaybackCamera::PresentMoment(); }

private:
    TMediaPlayerObjectData objectData_;
    TMediaPlayerCameraEvents events_;
};
