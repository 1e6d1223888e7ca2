// TPlaybackCameraRecordingMetadata: keeps the analytics metadata recorded with a playback camera
// and draws it over the camera's video in step with playback; and the camera's context menu
// items that switch its display options.
//
// Contract:
//  1. Owned by its camera, which outlives it. The constructor raises Exception "Owner not
//     provided" without a camera.
//  2. UpdateMetadata, UpdateSyncTime and the menu run on the main thread; RenderMetadata runs
//     inside the camera's compositions (its render worker or the main thread), with the render's
//     BitmapLock held. The token holder's re-entrant lock guards the tokens, the last frame's
//     description and the painter, so rendering and replacing the tokens never overlap.
//  3. The painter exists from the first analytics metadata drawn (frame type 100) until the
//     holder goes; its options are read from the user's settings then (a missing value is on).
//     Menu changes last for the camera's life and are never written to the settings.
//  4. Nothing raises but the constructor; a payload that does not read leaves the tokens it read.
#pragma once

#include "playback/types/PlaybackLibrary.h"
#include "presentation/analytics/AnalyticsLiveViewMetaRender.h"
#include "presentation/analytics/RecordingMetadata.h"

#include <QByteArray>
#include <memory>

class QMenu;
class TPlaybackCamera;

// The metadata frame type of analytics metadata.
inline constexpr std::uint8_t kAnalyticsMetadataFrameType = 100;
// Metadata this many seconds or more away from the synchronised time is dropped.
inline constexpr int kMetadataStaleSeconds = 10;

class TPlaybackCameraRecordingMetadata {
public:
    explicit TPlaybackCameraRecordingMetadata(TPlaybackCamera* camera);
    ~TPlaybackCameraRecordingMetadata();
    TPlaybackCameraRecordingMetadata(const TPlaybackCameraRecordingMetadata&) = delete;
    TPlaybackCameraRecordingMetadata& operator=(const TPlaybackCameraRecordingMetadata&) = delete;

    // Keeps the frame's description, replaces the tokens with the frame's and asks the camera for
    // a composition. Every good frame of the metadata pipeline.
    void UpdateMetadata(const TPlaybackMetadata& info, const QByteArray& data);
    // Drops the tokens when a frame was received and the synchronised time lies, rounded to the
    // second, kMetadataStaleSeconds or more away from its time.
    void UpdateSyncTime(TDateTime syncTime);
    // Last in every composition: draws the analytics tokens when the last frame is analytics
    // metadata and the camera shows a picture (PictureShown); without a picture nothing of them is
    // drawn.
    void RenderMetadata(bool PictureShown);
    // Forgets the metadata received (main thread): a new session, or the camera showing no
    // picture. The next composition draws none of it.
    void Forget();
    void RenderAnalyticsMetadata(TRecordingMetadata& metadata);

    // Nothing before the painter exists. Otherwise a separator when the menu has items, then one
    // checkable item per display option, its data the option's ordinal; a click switches the
    // option and asks the camera for a composition.
    void CreateMenuItemsMetadataRender(QMenu& menu);
    void CreateMenuItemsMetadataRenderAnalytics(QMenu& menu);

    TRecordingMetadata& Metadata() { return metadata_; }
    TPlaybackMetadata Info();
    // Whether the painter exists, and its overlay lists' sizes (objects, counters, zones) for
    // tests; all 0 before it exists.
    bool HasMetaRender();
    int MetaRenderOverlayCount();

private:
    TPlaybackCamera* camera_;
    TRecordingMetadata metadata_;
    // The following fields are protected by metadata_'s lock.
    TPlaybackMetadata info_;
    std::unique_ptr<TAnalyticsLiveViewMetaRender> metaRender_;
};
