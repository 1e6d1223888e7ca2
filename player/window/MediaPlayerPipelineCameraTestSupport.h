// TMediaPlayerPipelineCamera: a plain camera pane the main window's tests use in place of the full
// playback camera: one video pipeline over the camera's recordings, its decoded pictures painted
// scaled into the pane, and the frame number it shows readable at once. It reports the camera's
// recording spans, scan progress and bookmarks to the window. It carries no overlays, filters,
// audio or metadata.
//
// Contract:
//  1. A widget of the main thread (see MediaPlayerCamera.h). It owns its pipeline and the picture
//     the pipeline decodes into; freeing the pane frees the pipeline, which detaches itself from
//     its managers.
//  2. The pipeline connects when the pane is attached to a control manager; its session is opened
//     by the manager (at once when a session is open, else with the next one).
//  3. A frame that failed leaves the last good picture on screen; nothing here raises.
//  4. Freeing a pane that was not shut down first (MediaPlayerCamera.h) fails the running test.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "foundation/threads/SharedHandle.h"
#include "playback/control/PlaybackControlManager.h"
#include "playback/control/PlaybackSynchronization.h"
#include "player/window/MediaPlayerCamera.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <set>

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
    void AddState(TPlaybackCameraState State) override { states_.insert(State); }
    void RemoveState(TPlaybackCameraState State) override { states_.erase(State); }
    void Shutdown() override { shutDown_ = true; }

    TPlaybackSynchronizationLayer& VideoPipeline() const { return *video_; }
    const std::set<TPlaybackCameraState>& States() const { return states_; }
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
    std::set<TPlaybackCameraState> states_;
    bool shutDown_ = false;
};

inline TMediaPlayerPipelineCamera::TMediaPlayerPipelineCamera(const TMediaPlayerPlaybackCameraData& Data,
                                                              const TMediaPlayerObjectData& ObjectData,
                                                              const TMediaPlayerOptions& Options)
    : objectData_(ObjectData), resizeType_(Options.ResizeType), smoothResize_(Options.SmoothResize),
      video_(NewSharedWndObject<TPlaybackSynchronizationLayer>()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    video_->MediaKind = mkVideo;
    video_->CameraID = Data.DUID;
    video_->Camera = Data.Name;
    video_->SetDriverType(Data.DriverType);
    video_->SetConnectionData(Data.ConnectionData);
    video_->SetServer(Data.Server);
    video_->SetEncryptionKey(Data.EncryptionKey);
    video_->SetOutputBitmap(&output_);
    video_->OnPlaybackSessionOpened =
        TPlaybackCommDriverNotifyEvent::Of<&TMediaPlayerPipelineCamera::SessionOpened>(this);
    video_->OnPlaybackTimelineData =
        TPlaybackTimelineDataEvent::Of<&TMediaPlayerPipelineCamera::TimelineData>(this);
    video_->OnPlaybackTimelineDataSearchProgress =
        TPlaybackProgressEvent::Of<&TMediaPlayerPipelineCamera::TimelineProgress>(this);
    video_->OnPlaybackTimelineDataSearchEnded =
        TPlaybackCommDriverNotifyEvent::Of<&TMediaPlayerPipelineCamera::TimelineEnded>(this);
    video_->OnPlaybackBookmark = TPlaybackBookmarkEvent::Of<&TMediaPlayerPipelineCamera::Bookmarks>(this);
    video_->OnPlaybackFrameDataReceived =
        TPlaybackFrameDataReceivedEvent::Of<&TMediaPlayerPipelineCamera::FrameReceived>(this);
}

inline TMediaPlayerPipelineCamera::~TMediaPlayerPipelineCamera() {
    EXPECT_TRUE(shutDown_) << "a pane freed without Shutdown";
    // The pipeline goes first: its decode job may still write into the picture until it is freed.
    video_.reset();
}

inline IMediaPlayerCamera* TMediaPlayerPipelineCamera::Create(const TMediaPlayerPlaybackCameraData& Data,
                                                              const TMediaPlayerObjectData& ObjectData,
                                                              const TMediaPlayerOptions& Options) {
    return new TMediaPlayerPipelineCamera(Data, ObjectData, Options);
}

inline void TMediaPlayerPipelineCamera::AttachToControlManager(TPlaybackControlManager& Manager) {
    Manager.AddControlLayer(video_.get());
    video_->Connect();
}

inline void TMediaPlayerPipelineCamera::AttachToSyncManager(TPlaybackSynchronizationManager& Manager) {
    Manager.AddSyncLayer(video_.get());
}

inline void TMediaPlayerPipelineCamera::SessionOpened(TObject*) {
    video_->GetPlaybackTimelineData(false);
    video_->GetPlaybackBookmarkData();
}

inline void TMediaPlayerPipelineCamera::TimelineData(TObject*, const TPlaybackTimelineData& Data) {
    const auto* recording = dynamic_cast<const TPlaybackTimelineRecordingData*>(&Data);
    if (recording && events_.OnRecording)
        events_.OnRecording(this, mkVideo, *recording);
}

inline void TMediaPlayerPipelineCamera::TimelineProgress(TObject*, std::int32_t Progress) {
    if (events_.OnTimelineProgress)
        events_.OnTimelineProgress(this, Progress);
}

inline void TMediaPlayerPipelineCamera::TimelineEnded(TObject*) {
    if (events_.OnTimelineDataEnded)
        events_.OnTimelineDataEnded(this);
}

inline void TMediaPlayerPipelineCamera::Bookmarks(TObject*, const TSerializableBookmarkDataList& List) {
    if (events_.OnBookmarks)
        events_.OnBookmarks(this, List);
}

inline void TMediaPlayerPipelineCamera::FrameReceived(TObject*, TPlaybackErrorCode ErrorCode) {
    if (ErrorCode != peNone)
        return;
    {
        TLockableFastDIB::TGuard guard(output_);
        picture_ = output_.View().copy();
    }
    shownFrame_ = video_->CurrentFrame().FrameNum;
    update();
}

inline void TMediaPlayerPipelineCamera::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (picture_.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smoothResize_);
    QRect target = rect();
    if (resizeType_ == trdCenter) {
        target = QRect(QPoint(0, 0), picture_.size());
        target.moveCenter(rect().center());
    } else if (resizeType_ == trdResize) {
        const QSize scaled = picture_.size().scaled(size(), Qt::KeepAspectRatio);
        target = QRect(QPoint(0, 0), scaled);
        target.moveCenter(rect().center());
    }
    painter.drawImage(target, picture_);
}
