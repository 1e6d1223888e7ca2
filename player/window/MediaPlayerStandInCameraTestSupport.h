// TMediaPlayerStandInCamera: the lightest camera pane the main window's tests place: no pipelines,
// it only names its camera and keeps the events the window gives it, so that a test can raise them
// as the pane would.
//
// Contract: a widget of the main thread (see MediaPlayerCamera.h); it reads nothing and raises
// nothing by itself.
#pragma once

#include "player/window/MediaPlayerCamera.h"

#include <QWidget>

class TMediaPlayerStandInCamera : public QWidget, public IMediaPlayerCamera {
public:
    explicit TMediaPlayerStandInCamera(const TMediaPlayerObjectData& Data) : data_(Data) {}

    // The window's camera factory for such panes (a TMediaPlayerCameraFactory).
    static IMediaPlayerCamera* Create(const TMediaPlayerPlaybackCameraData&,
                                      const TMediaPlayerObjectData& Data, const TMediaPlayerOptions&) {
        return new TMediaPlayerStandInCamera(Data);
    }

    QWidget* Widget() override { return this; }
    const TMediaPlayerObjectData& ObjectData() const override { return data_; }
    void SetSnapshotFolder(const QString&) override {}
    void SetEvents(const TMediaPlayerCameraEvents& Events) override { events_ = Events; }
    void AttachToControlManager(TPlaybackControlManager&) override {}
    void AttachToSyncManager(TPlaybackSynchronizationManager&) override {}
    void AddState(TPlaybackCameraState) override {}
    void RemoveState(TPlaybackCameraState) override {}

protected:
    const TMediaPlayerCameraEvents& Events() const { return events_; }

private:
    TMediaPlayerObjectData data_;
    TMediaPlayerCameraEvents events_;
};
