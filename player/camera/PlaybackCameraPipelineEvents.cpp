#include "player/camera/PlaybackCamera.h"

#include "foundation/l10n/DTraducao.h"
#include "media/frames/MediaFrame.h"
#include "platform/base/DateTime.h"
#include "platform/base/Format.h"
#include "platform/base/Rounding.h"

#include <algorithm>
#include <cmath>

namespace {

const char* LoginErrorText(std::uint8_t code) {
    switch (code) {
    case 1:
        return "IDS_25005";
    case 2:
        return "IDS_25007";
    case 3:
        return "IDS_25008";
    case 4:
        return "IDS_25009";
    case 5:
        return "IDS_25010";
    case 6:
        return "IDS_25011";
    case 7:
        return "IDS_25028";
    default:
        return nullptr;
    }
}

const char* FrameErrorText(TPlaybackErrorCode code) {
    switch (code) {
    case peSessionNotOpened:
        return "IDS_25015";
    case peErrorReadingFrame:
        return "IDS_25016";
    case peInternalDatabaseError:
        return "IDS_25017";
    case peDecodingError:
        return "IDS_25018";
    case peDecryptionError:
        return "IDS_25029";
    default:
        return nullptr;
    }
}

QString Text(const char* key) {
    return GetLocalizedText(QString::fromLatin1(key));
}

} // namespace

void BindPlaybackCameraFrames(TPlaybackCameraLayer& layer, TPlaybackCamera& camera) {
    layer.OnPlaybackFrameDataReceived =
        TPlaybackFrameDataReceivedEvent::Of<&TPlaybackCamera::PipelineFrameDataReceived>(&camera);
    layer.OnPlaybackStateChanged = TNotifyEvent::Of<&TPlaybackCamera::PipelineControlStateChange>(&camera);
    layer.OnSyncTime = TPlaybackSyncTimeEvent::Of<&TPlaybackCamera::PipelineSyncTime>(&camera);
}

void TPlaybackCamera::WireLayer(TMediaKind kind) {
    TPlaybackCameraLayer& layer = Layer(kind);
    using TNotify = TPlaybackCommDriverNotifyEvent;
    layer.OnConnecting = TNotify::Of<&TPlaybackCamera::HandleConnecting>(this);
    layer.OnConnect = TNotify::Of<&TPlaybackCamera::HandleConnect>(this);
    layer.OnDisconnect = TNotify::Of<&TPlaybackCamera::HandleDisconnect>(this);
    layer.OnLoginOK = TNotify::Of<&TPlaybackCamera::HandleLoginOK>(this);
    layer.OnLoginError = TPlaybackLoginErrorEvent::Of<&TPlaybackCamera::HandleLoginError>(this);
    layer.OnPlaybackSessionOpened = TNotify::Of<&TPlaybackCamera::HandleSessionOpened>(this);
    layer.OnPlaybackSessionClosed = TNotify::Of<&TPlaybackCamera::HandleSessionClosed>(this);
    layer.OnPlaybackTimelineData = TPlaybackTimelineDataEvent::Of<&TPlaybackCamera::HandleTimelineData>(this);
    layer.OnPlaybackTimelineDataSearchProgress =
        TPlaybackProgressEvent::Of<&TPlaybackCamera::HandleTimelineProgress>(this);
    layer.OnPlaybackTimelineDataSearchEnded = TNotify::Of<&TPlaybackCamera::HandleTimelineEnded>(this);
    layer.OnPlaybackMsg = TPlaybackMsgEvent::Of<&TPlaybackCamera::HandleMsg>(this);
    if (kind == mkVideo) {
        layer.OnPlaybackMotionSearchData =
            TPlaybackMotionSearchDataEvent::Of<&TPlaybackCamera::HandleMotionSearchData>(this);
        layer.OnPlaybackMotionSearchProgress =
            TPlaybackMotionSearchProgressEvent::Of<&TPlaybackCamera::HandleMotionSearchProgress>(this);
        layer.OnPlaybackMotionSearchError =
            TPlaybackMotionSearchErrorEvent::Of<&TPlaybackCamera::HandleMotionSearchError>(this);
        layer.OnPlaybackMotionSearchEnded = TNotify::Of<&TPlaybackCamera::HandleMotionSearchEnded>(this);
        layer.OnPlaybackImageFilters =
            TPlaybackImageFiltersEvent::Of<&TPlaybackCamera::HandleImageFilters>(this);
        layer.OnPlaybackPrivacyMask =
            TPlaybackPrivacyMaskEvent::Of<&TPlaybackCamera::HandlePrivacyMask>(this);
        layer.OnPlaybackBookmark = TPlaybackBookmarkEvent::Of<&TPlaybackCamera::HandleBookmark>(this);
    }
    BindPlaybackCameraFrames(layer, *this);
    if (kind == mkVideo)
        layer.OnFrameDecoded = TPlaybackFrameDecodedEvent::Of<&TPlaybackCamera::PipelineFrameDecoded>(this);
}

TMediaKind TPlaybackCamera::KindOf(TObject* sender) const {
    for (TMediaKind kind : {mkVideo, mkAudio, mkMetadata})
        if (static_cast<TObject*>(layers_[std::size_t(kind)].get()) == sender)
            return kind;
    return mkVideo;
}

// ---- Pipeline handlers ----

void TPlaybackCamera::HandleConnecting(TObject* sender) {
    const TMediaKind kind = KindOf(sender);
    ShowStatus(Format(Text("IDS_25000"), {Layer(kind).GetConnectionData().Address}), slInformation);
}

void TPlaybackCamera::HandleConnect(TObject*) {
    ShowStatus(Text("IDS_25001"), slInformation);
}

void TPlaybackCamera::HandleDisconnect(TObject*) {
    ShowStatus(Text("IDS_25002"), slError);
}

void TPlaybackCamera::HandleLoginOK(TObject*) {
    ShowStatus(Text("IDS_25003"), slInformation);
}

void TPlaybackCamera::HandleLoginError(TObject*, std::uint8_t code) {
    if (const char* key = LoginErrorText(code))
        ShowStatus(Text(key), slError);
}

void TPlaybackCamera::HandleSessionOpened(TObject*) {
    for (const auto& layer : layers_)
        if (!layer->IsSessionOpened())
            return;
    toldSinceOpened_ = false;
    const std::int64_t records = Layer(mkVideo).GetPlaybackSessionInfo().RecordCount;
    // A new session (a period chosen) shows nothing of the one before: no picture, frame number or
    // time of it, and its opening is over.
    ChangeMoment([&](TView& view) {
        view.RecordCount = std::max<std::int64_t>(records, 0);
        view.WaitingFirstFrame = true;
        view.FrameInfo.Clear();
        view.ShownFrameData.clear();
        view.StatusText.clear();
        view.StatusLevel = slNone;
    });
    recordingMetadata_.Forget();
    FollowBehind();
    SetNoVideo(records <= 0, true);
    if (records > 0) {
        AddState(psTimelineData);
        timelineProgress_ = {};
        for (TMediaKind kind : {mkVideo, mkAudio, mkMetadata})
            Layer(kind).GetPlaybackTimelineData(kind == mkMetadata);
        Layer(mkVideo).GetPlaybackBookmarkData();
    }
    if (OnSessionsOpened)
        OnSessionsOpened(this);
}

void TPlaybackCamera::HandleSessionClosed(TObject*) {
    toldSinceOpened_ = false;
    FollowBehind();
    ShowStatus(Text("IDS_25014"), slError);
}

void TPlaybackCamera::HandleTimelineData(TObject* sender, const TPlaybackTimelineData& data) {
    if (OnTimelineData)
        OnTimelineData(this, KindOf(sender), data);
}

void TPlaybackCamera::HandleTimelineProgress(TObject* sender, std::int32_t percent) {
    timelineProgress_[std::size_t(KindOf(sender))].Percent = percent;
    if (OnTimelineProgress)
        OnTimelineProgress(this, TimelineProgress());
}

void TPlaybackCamera::HandleTimelineEnded(TObject* sender) {
    timelineProgress_[std::size_t(KindOf(sender))] = {100, true};
    if (!std::all_of(timelineProgress_.begin(), timelineProgress_.end(),
                     [](const TProgress& progress) { return progress.Done; }))
        return;
    RemoveState(psTimelineData);
    if (OnTimelineDataEnded)
        OnTimelineDataEnded(this);
}

void TPlaybackCamera::HandleMsg(TObject*, TPlaybackMsgType type, const QString& text) {
    switch (type) {
    case pmInfo:
        ShowStatus(text, slInformation);
        break;
    case pmWarning:
        ShowStatus(text, slWarning);
        break;
    case pmError:
        ShowStatus(text, slError);
        break;
    default:
        break;
    }
}

void TPlaybackCamera::HandleMotionSearchData(TObject*, const TPlaybackMotionSearchData& data) {
    // A part that is not a frame number is skipped rather than taken as frame 0.
    for (const QString& part : data.MotionFrames.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const std::int64_t frame = part.trimmed().toLongLong(&ok);
        if (ok)
            motionResults_.Add(frame);
    }
    if (OnMotionSearchData)
        OnMotionSearchData(this, data);
}

void TPlaybackCamera::HandleMotionSearchProgress(TObject*, const TPlaybackMotionSearchProgress& progress) {
    if (OnMotionSearchProgress)
        OnMotionSearchProgress(this, progress);
}

void TPlaybackCamera::HandleMotionSearchError(TObject*, std::uint8_t code) {
    if (OnMotionSearchError)
        OnMotionSearchError(this, code);
}

void TPlaybackCamera::HandleMotionSearchEnded(TObject*) {
    RemoveState(psMotionSearch);
    if (OnMotionSearchEnded)
        OnMotionSearchEnded(this);
}

void TPlaybackCamera::HandleImageFilters(TObject*, const TCameraDataImage& image) {
    image_.Attributes = image.Attributes;
    image_.Filters = image.Filters;
    ApplyFilterSettings();
}

void TPlaybackCamera::HandlePrivacyMask(TObject*, const TCameraDataPrivacyMask& mask) {
    privacyMask_ = mask;
    ApplyFilterSettings();
}

void TPlaybackCamera::HandleBookmark(TObject*, const TSerializableBookmarkDataList& list) {
    if (OnBookmarks)
        OnBookmarks(this, list);
}

void TPlaybackCamera::PipelineFrameDataReceived(TObject* sender, TPlaybackErrorCode code) {
    const TMediaKind kind = KindOf(sender);
    const TPlaybackMetadata metadata = Layer(kind).CurrentFrame();
    if (kind == mkAudio) {
        if (code == peNone && OnAudioData)
            OnAudioData(this, Layer(mkAudio).AudioOutput());
        return;
    }
    if (kind == mkMetadata) {
        if (code == peNone)
            MetadataFrameReceived(metadata, Layer(mkMetadata).MetadataFrameData());
        return;
    }
    const bool good = code == peNone;
    if (ClassifyPlaybackErrorCode(code) != 1) {
        ChangeMoment([&](TView& view) {
            view.FrameInfo = metadata;
            // Every delivered frame with a time counts toward the verdict, whether or not a
            // composition shows it before the next one arrives.
            if (HasFrameTime(metadata))
                view.CertificateValid = view.CertificateValid && metadata.Watermark;
            if (!good)
                return;
            // The description and the picture change together, and the status clears with them:
            // one composition shows the new frame.
            view.ShownPicture = pictures_.IndexOf(Layer(mkVideo).OutputBitmap());
            view.ShownFrameData = Layer(mkVideo).FrameData();
            view.WaitingFirstFrame = false;
            view.StatusText.clear();
            view.StatusLevel = slNone;
            view.NoVideo = false;
        });
    }
    // The error text comes after the frame description, so the composition it asks for already
    // shows the failed frame's information.
    if (const char* key = FrameErrorText(code))
        ShowStatus(Text(key), slError);
    // A frame that came on time ends the camera's lag before any time is told.
    FollowBehind();
    if (!good)
        return;
    // The next frame may be delivered as soon as this handler returns, and held until its time:
    // it goes into a picture that is neither shown, nor sealed, nor the one decoded into ahead.
    Layer(mkVideo).SetOutputBitmap(&FreePicture(Layer(mkVideo).OutputBitmap()));
    lastFrameData_ = Layer(mkVideo).FrameData();
    RequestMomentComposition();
}

void TPlaybackCamera::PipelineFrameDecoded(TObject*, TPlaybackErrorCode code, const TPlaybackMetadata&) {
    if (code != peNone)
        return;
    {
        std::lock_guard state(stateLock_);
        if (!view_.WaitingFirstFrame)
            return;
    }
    // The first picture waits for its time while the next is decoded ahead into another. The
    // pictures free meanwhile (not the sealed one, which a moment on the screen may still show),
    // and the composition, take the memory of that size now, before the clock starts, rather than
    // when every camera's third frame and first composition are due at once.
    const TLockableFastDIB* decoded = Layer(mkVideo).OutputBitmap();
    const TLockableFastDIB* ahead = Layer(mkVideo).AheadBitmap();
    std::size_t sealed = 0;
    {
        std::lock_guard state(stateLock_);
        sealed = sealed_.ShownPicture;
    }
    bool changed = false;
    for (std::size_t i = 0; i < TPlaybackCameraPictures::Count; ++i) {
        TLockableFastDIB& picture = pictures_[i];
        if (&picture != decoded && &picture != ahead && i != sealed)
            changed = TPlaybackCameraPictures::Match(picture, *decoded) || changed;
    }
    if (changed)
        RequestComposition();
}

void TPlaybackCamera::PipelineControlStateChange(TObject* sender) {
    if (KindOf(sender) != mkVideo)
        return;
    ClearStatus();
    // A stop ends the wait for a camera behind without telling a time.
    FollowBehind();
}

void TPlaybackCamera::PipelineSyncTime(TObject* sender, TDateTime time) {
    const TMediaKind kind = KindOf(sender);
    if (kind == mkMetadata) {
        MetadataSyncTime(time);
        return;
    }
    if (kind != mkVideo)
        return;
    toldSinceOpened_ = true;
    // The synchronisation tells the time when a camera falls behind or takes the time again.
    FollowBehind();
    if (HasState(psTimelineScrubbing))
        return;
    // The pane shows what the time shown says its camera shows (TPlaybackTimeShown): a picture at
    // or before that time, or none. The band says when there is no video for it: no picture, or
    // one ten seconds or more away.
    const TPlaybackShownFrame& shown = Layer(mkVideo).Shown();
    const TView view = View();
    // Restricted to the motion search's frames, the camera records where it shows none.
    const bool restricted = view.RestrictedToMotion;
    if (!shown.Shows()) {
        if (view.WaitingFirstFrame && view.NoVideo == !restricted)
            return;
        ChangeMoment([restricted](TView& view) {
            view.WaitingFirstFrame = true;
            view.FrameInfo.Clear();
            view.ShownFrameData.clear();
            view.NoVideo = !restricted;
        });
        // Whatever was drawn over the picture goes with it.
        recordingMetadata_.Forget();
        RequestMomentComposition();
        return;
    }
    // A composition only when the band comes or goes: the panes of cameras that show the same
    // picture while the others play are not composed again at every frame.
    const bool band = !restricted && Round(std::fabs(time - shown.Frame.Timestamp) * 86400.0) >= 10;
    if (band != view.NoVideo)
        SetNoVideo(band, true);
}

TLockableFastDIB& TPlaybackCamera::FreePicture(const TLockableFastDIB* Shown) {
    std::size_t sealed = 0;
    {
        std::lock_guard state(stateLock_);
        sealed = sealed_.ShownPicture;
    }
    return pictures_.Free(Shown, &pictures_[sealed], Layer(mkVideo).AheadBitmap());
}

// ---- Hooks ----

void TPlaybackCamera::MetadataFrameReceived(const TPlaybackMetadata& info, const QByteArray& data) {
    recordingMetadata_.UpdateMetadata(info, data);
}
void TPlaybackCamera::MetadataSyncTime(TDateTime time) {
    recordingMetadata_.UpdateSyncTime(time);
}
