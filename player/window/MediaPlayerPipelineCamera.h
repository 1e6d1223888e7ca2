// TMediaPlayerPipelineCamera: a plain camera pane for the main window: one video pipeline over the
// camera's recordings, its decoded pictures painted scaled into the pane. It reports the camera's
// recording spans, scan progress and bookmarks to the window. It carries no overlays, filters,
// audio or metadata; the full playback camera takes its place through the same interface.
//
// Contract:
//  1. A widget of the main thread (see MediaPlayerCamera.h). It owns its pipeline and the picture
//     the pipeline decodes into; freeing the pane frees the pipeline, which detaches itself from
//     its managers.
//  2. The pipeline connects when the pane is attached to a control manager; its session is opened
//     by the manager (at once when a session is open, else with the next one).
//  3. A frame that failed leaves the last good picture on screen; nothing here raises.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "player/window/MediaPlayerCamera.h"

#include <QImage>
#include <QWidget>
#include <memory>

class TObject;
class TPlaybackSynchronizationLayer;

class TMediaPlayerPipelineCamera : public QWidget, public IMediaPlayerCamera {
public:
    TMediaPlayerPipelineCamera(const TMediaPlayerPlaybackCameraData& Data,
                               const TMediaPlayerObjectData& ObjectData, const TMediaPlayerOptions& Options);
    ~TMediaPlayerPipelineCamera() override;

    QWidget* Widget() override { return this; }
    const TMediaPlayerObjectData& ObjectData() const override { return objectData_; }
    void SetSnapshotFolder(const QString& Folder) override { snapshotFolder_ = Folder; }
    void SetEvents(const TMediaPlayerCameraEvents& Events) override { events_ = Events; }
    void AttachToControlManager(TPlaybackControlManager& Manager) override;
    void AttachToSyncManager(TPlaybackSynchronizationManager& Manager) override;

    TPlaybackSynchronizationLayer& VideoPipeline() const { return *video_; }
    // The picture last shown (a copy of the decoded frame) and its frame number; a null picture
    // and -1 before the first.
    const QImage& Picture() const { return picture_; }
    std::int64_t ShownFrame() const { return shownFrame_; }

    // A factory for the window.
    static IMediaPlayerCamera* Create(const TMediaPlayerPlaybackCameraData& Data,
                                      const TMediaPlayerObjectData& ObjectData,
                                      const TMediaPlayerOptions& Options);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void SessionOpened(TObject* Sender);
    void TimelineData(TObject* Sender, const TPlaybackTimelineData& Data);
    void TimelineProgress(TObject* Sender, std::int32_t Progress);
    void TimelineEnded(TObject* Sender);
    void Bookmarks(TObject* Sender, const TSerializableBookmarkDataList& List);
    void FrameReceived(TObject* Sender, TPlaybackErrorCode ErrorCode);

    TMediaPlayerObjectData objectData_;
    TTipoRedimensionamento resizeType_;
    bool smoothResize_;
    QString snapshotFolder_;
    TMediaPlayerCameraEvents events_;
    TLockableFastDIB output_;
    std::unique_ptr<TPlaybackSynchronizationLayer> video_;
    QImage picture_;
    std::int64_t shownFrame_ = -1;
};
