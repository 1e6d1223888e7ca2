/*
 * Shows one camera through a single video pipeline. The constructor configures the pipeline and
 * binds its events; attaching to a control manager connects it, and an opened session triggers the
 * requests for timeline and bookmarks. Decoded frames arrive in output_, are copied to picture_
 * and painted from there, so painting never touches the buffer the decoder writes. The resize
 * options are copied at construction, so a later change of them does not reach an existing pane.
 */
#include "player/window/MediaPlayerPipelineCamera.h"

#include "foundation/threads/SharedHandle.h"
#include "playback/control/PlaybackControlManager.h"
#include "playback/control/PlaybackSynchronization.h"

#include <QPainter>

TMediaPlayerPipelineCamera::TMediaPlayerPipelineCamera(const TMediaPlayerPlaybackCameraData& Data,
                                                       const TMediaPlayerObjectData& ObjectData,
                                                       const TMediaPlayerOptions& Options)
    : objectData_(ObjectData), resizeType_(Options.ResizeType), smoothResize_(Options.SmoothResize),
      video_(NewSharedWndObject<TPlaybackSynchronizationLayer>()) {
    // Qt then skips erasing the background, which obliges paintEvent to cover the whole pane
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    video_->MediaKind = mkVideo;
    video_->CameraID = Data.DUID;
    video_->Camera = Data.Name;
    video_->SetDriverType(Data.DriverType);
    video_->SetConnectionData(Data.ConnectionData);
    video_->SetServer(Data.Server);
    video_->SetEncryptionKey(Data.EncryptionKey);
    video_->SetOutputBitmap(&output_);
    // The handlers are bound to this pane, so the pipeline must not outlive it.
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

TMediaPlayerPipelineCamera::~TMediaPlayerPipelineCamera() {
    // The pipeline goes first: its decode job may still write into the picture until it is freed.
    video_.reset();
}

IMediaPlayerCamera* TMediaPlayerPipelineCamera::Create(const TMediaPlayerPlaybackCameraData& Data,
                                                       const TMediaPlayerObjectData& ObjectData,
                                                       const TMediaPlayerOptions& Options) {
    return new TMediaPlayerPipelineCamera(Data, ObjectData, Options);
}

void TMediaPlayerPipelineCamera::AttachToControlManager(TPlaybackControlManager& Manager) {
    // The pipeline joins the manager before it connects, because it is the manager that opens its
    // session.
    Manager.AddControlLayer(video_.get());
    video_->Connect();
}

void TMediaPlayerPipelineCamera::AttachToSyncManager(TPlaybackSynchronizationManager& Manager) {
    Manager.AddSyncLayer(video_.get());
}

// Runs for each session that opens, so the timeline and the bookmarks are asked for again after a
// reopening.
void TMediaPlayerPipelineCamera::SessionOpened(TObject*) {
    video_->GetPlaybackTimelineData(false);
    video_->GetPlaybackBookmarkData();
}

void TMediaPlayerPipelineCamera::TimelineData(TObject*, const TPlaybackTimelineData& Data) {
    if (events_.OnTimelineData)
        events_.OnTimelineData(this, mkVideo, Data);
}

void TMediaPlayerPipelineCamera::TimelineProgress(TObject*, std::int32_t Progress) {
    if (events_.OnTimelineProgress)
        events_.OnTimelineProgress(this, Progress);
}

void TMediaPlayerPipelineCamera::TimelineEnded(TObject*) {
    if (events_.OnTimelineDataEnded)
        events_.OnTimelineDataEnded(this);
}

void TMediaPlayerPipelineCamera::Bookmarks(TObject*, const TSerializableBookmarkDataList& List) {
    if (events_.OnBookmarks)
        events_.OnBookmarks(this, List);
}

void TMediaPlayerPipelineCamera::FrameReceived(TObject*, TPlaybackErrorCode ErrorCode) {
    // A failed frame changes neither picture_ nor shownFrame_, so the two keep describing the same
    // frame.
    if (ErrorCode != peNone)
        return;
    {
        // The lock covers just the deep copy; it is released before the repaint is requested,
        // leaving the decoder free to write the next frame.
        TLockableFastDIB::TGuard guard(output_);
        picture_ = output_.View().copy();
    }
    shownFrame_ = video_->CurrentFrame().FrameNum;
    // Only schedules a paint, so several frames arriving before it runs show as the latest one.
    update();
}

void TMediaPlayerPipelineCamera::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (picture_.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smoothResize_);
    // The whole pane is the default target, so trdStretch fills it without regard to the picture's
    // proportions.
    QRect target = rect();
    if (resizeType_ == trdCenter) {
        // Keeps the picture's own size: one of 640 x 480 in a pane of 320 x 240 shows only its
        // middle part.
        target = QRect(QPoint(0, 0), picture_.size());
        target.moveCenter(rect().center());
    } else if (resizeType_ == trdResize) {
        // Fits the picture inside the pane with its proportions kept: 640 x 480 in 400 x 400
        // becomes 400 x 300, with black bands of 50 pixels above and below.
        const QSize scaled = picture_.size().scaled(size(), Qt::KeepAspectRatio);
        target = QRect(QPoint(0, 0), scaled);
        target.moveCenter(rect().center());
    }
    painter.drawImage(target, picture_);
}
