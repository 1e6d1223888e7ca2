/*
 * Keeps the latest metadata frame of a recording and draws its analytics zones, objects and
 * counters over the camera's picture. Updates replace or clear the stored tokens, and a later
 * RenderMetadata draws what is left. The frame description, the tokens and the renderer share one
 * lock, that of metadata_.
 */
#include "player/camera/PlaybackCameraRecordingMetadata.h"

#include "domain/analytics/AnalyticsMetaRenderTypes.h"
#include "platform/base/Exception.h"
#include "platform/base/Rounding.h"
#include "player/camera/PlaybackCamera.h"

#include <QMenu>

#include <cmath>

namespace {

constexpr double kSecondsPerDay = 86400.0;

// The display options in menu order.
constexpr TAnalyticsMetaRenderOptionType kMenuOptions[] = {
    mroZones,         mroLines,
    mroCounters,      mroObjectBox,
    mroObjectTrail,   mroObjectClassification,
    mroObjectArea,    mroObjectSpeed,
    mroObjectHeight,  mroObjectNonAlarmedObjects,
    mroObjectFaceBio,
};

} // namespace

TPlaybackCameraRecordingMetadata::TPlaybackCameraRecordingMetadata(TPlaybackCamera* camera)
    : camera_(camera) {
    // The other methods use camera_ without testing it, so a null one is refused here.
    if (camera == nullptr)
        throw Exception(QStringLiteral("Owner not provided"));
}

TPlaybackCameraRecordingMetadata::~TPlaybackCameraRecordingMetadata() = default;

void TPlaybackCameraRecordingMetadata::UpdateMetadata(const TPlaybackMetadata& info, const QByteArray& data) {
    {
        // Description and tokens change under one lock, so a render never pairs one frame's type
        // with another's tokens.
        TRecordingMetadataLock guard(metadata_);
        info_ = info;
        metadata_.Deserialize(data);
    }
    camera_->RequestComposition();
}

void TPlaybackCameraRecordingMetadata::UpdateSyncTime(TDateTime syncTime) {
    TRecordingMetadataLock guard(metadata_);
    if (info_.FrameNum < 0)
        return;
    // Times are in days: a gap of 0.0001 is 8.64 seconds and counts as 9, in either direction.
    // Only the tokens go; info_ stays, so the next render still takes the analytics path, finds
    // nothing and clears the overlay.
    if (Round(std::fabs(syncTime - info_.Timestamp) * kSecondsPerDay) >= kMetadataStaleSeconds)
        metadata_.ClearTokens();
}

TPlaybackMetadata TPlaybackCameraRecordingMetadata::Info() {
    TRecordingMetadataLock guard(metadata_);
    return info_;
}

void TPlaybackCameraRecordingMetadata::RenderMetadata(bool PictureShown) {
    TRecordingMetadataLock guard(metadata_);
    // Without a picture the overlay is cleared but the tokens stay, ready to be drawn when a
    // picture is back.
    if (PictureShown && info_.FrameNum >= 0 && info_.MetadataFrameType() == kAnalyticsMetadataFrameType) {
        RenderAnalyticsMetadata(metadata_);
        return;
    }
    if (metaRender_)
        metaRender_->ClearRender();
}

void TPlaybackCameraRecordingMetadata::Forget() {
    {
        TRecordingMetadataLock guard(metadata_);
        info_.Clear();
        metadata_.ClearTokens();
    }
    camera_->RequestComposition();
}

void TPlaybackCameraRecordingMetadata::RenderAnalyticsMetadata(TRecordingMetadata& metadata) {
    // RenderMetadata already holds this lock and passes metadata_ itself, so one thread takes it
    // three times: it must stay re-entrant.
    TRecordingMetadataLock guard(metadata);
    TRecordingMetadataLock own(metadata_);
    // The renderer is created at the first analytics render, and the saved options are read only
    // then.
    if (!metaRender_) {
        metaRender_ = std::make_unique<TAnalyticsLiveViewMetaRender>(camera_);
        metaRender_->SetRenderOptions(ReadMetaRenderOptions());
    }
    auto* zones = metadata.Locate<TRecordingMetadataTokenAnalyticsZones>(rmtAnalyticsZones);
    auto* objects = metadata.Locate<TRecordingMetadataTokenAnalyticsObjects>(rmtAnalyticsObjects);
    auto* counters = metadata.Locate<TRecordingMetadataTokenAnalyticsCounters>(rmtAnalyticsCounters);
    if (zones)
        metaRender_->RenderZones(zones->Items);
    if (objects)
        metaRender_->RenderObjects(objects->Items);
    if (counters)
        metaRender_->RenderCounters(counters->Items);
    if (!zones && !objects && !counters)
        metaRender_->ClearRender();
}

void TPlaybackCameraRecordingMetadata::CreateMenuItemsMetadataRender(QMenu& menu) {
    CreateMenuItemsMetadataRenderAnalytics(menu);
}

void TPlaybackCameraRecordingMetadata::CreateMenuItemsMetadataRenderAnalytics(QMenu& menu) {
    TRecordingMetadataLock guard(metadata_);
    // The options appear only once a render has created the renderer.
    if (!metaRender_)
        return;
    if (!menu.actions().isEmpty())
        menu.addSeparator();
    for (TAnalyticsMetaRenderOptionType option : kMenuOptions) {
        QAction* item = menu.addAction(GetMetaRenderOptionDisplayName(option));
        item->setData(int(option));
        item->setCheckable(true);
        item->setChecked(metaRender_->GetRenderOption(option));
        // The handler runs after the guard above is gone, so it takes the lock itself. With the
        // item as context, the connection ends when the menu deletes it.
        QObject::connect(item, &QAction::triggered, item, [this, option](bool checked) {
            {
                TRecordingMetadataLock lock(metadata_);
                metaRender_->SetRenderOption(option, checked);
            }
            camera_->RequestComposition();
        });
    }
}

bool TPlaybackCameraRecordingMetadata::HasMetaRender() {
    TRecordingMetadataLock guard(metadata_);
    return metaRender_ != nullptr;
}

int TPlaybackCameraRecordingMetadata::MetaRenderOverlayCount() {
    TRecordingMetadataLock guard(metadata_);
    if (!metaRender_)
        return 0;
    return metaRender_->ObjectOverlayCount() + metaRender_->CounterOverlayCount() +
           metaRender_->ZoneOverlayCount();
}
