#include "player/camera/PlaybackCamera.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/l10n/DTraducao.h"
#include "foundation/threads/WorkerThreadsScheduler.h"
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/LibraryProcs.h"
#include "media/frames/MediaFrame.h"
#include "media/watermark/WatermarkTexts.h"
#include "platform/base/DateTimeFormat.h"
#include "platform/base/Format.h"
#include "platform/base/Rounding.h"
#include "playback/pipeline/PlaybackExportManager.h"

#include <QCursor>

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

std::unique_ptr<TWorkerThreadsScheduler> renderScheduler;

const bool registered = [] {
    RegisterLibraryInitProc(&CreateRenderScheduler);
    RegisterLibraryFinalizeProc(&FreeRenderScheduler);
    return true;
}();

constexpr std::uint8_t kConstantAlpha = 100;
// A left-button point of a motion area is kept this far inside the image, so an area never sits
// on the image's edge where the pointer cannot grab it again.
constexpr int kAreaInset = 5;

// A recording time: a frame description with a time of 0 or below was never filled by a frame.
bool HasFrameTime(const TPlaybackMetadata& metadata) {
    return metadata.Timestamp > 0;
}

// Blends `colour` (0x00BBGGRR) over the rectangle with a constant alpha of `alpha` / 255.
void BlendRect(TFastDIB& frame, const TRect& rect, std::uint32_t colour, std::uint8_t alpha) {
    if (frame.Bpp() < 24)
        return;
    const int left = std::max(rect.Left, 0);
    const int right = std::min(rect.Right, frame.Width());
    const int top = std::max(rect.Top, 0);
    const int bottom = std::min(rect.Bottom, frame.AbsHeight());
    const std::uint8_t bgr[3] = {std::uint8_t(colour >> 16), std::uint8_t(colour >> 8), std::uint8_t(colour)};
    const int step = frame.BytesPerPixel();
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* pixel = frame.Line(y) + std::size_t(left) * step;
        for (int x = left; x < right; ++x, pixel += step)
            for (int c = 0; c < 3; ++c)
                pixel[c] = std::uint8_t((bgr[c] * alpha + pixel[c] * (255 - alpha)) / 255);
    }
}

// Holds an overlay's bitmap open for drawing for one scope; the update is finished also when
// drawing raises.
class TOverlayUpdate {
public:
    explicit TOverlayUpdate(TVideoRenderOverlay& overlay)
        : overlay_(overlay), bitmap_(overlay.IniciarAtualizacaoBitmap()) {}
    ~TOverlayUpdate() { overlay_.FinalizarAtualizacaoBitmap(); }
    TOverlayUpdate(const TOverlayUpdate&) = delete;
    TOverlayUpdate& operator=(const TOverlayUpdate&) = delete;
    TFastDIB& Bitmap() { return bitmap_; }

private:
    TVideoRenderOverlay& overlay_;
    TFastDIB& bitmap_;
};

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

void CreateRenderScheduler() {
    if (renderScheduler)
        return;
    const int processors = int(std::max(1u, std::thread::hardware_concurrency()));
    renderScheduler =
        std::make_unique<TWorkerThreadsScheduler>(processors, tpNormal, QStringLiteral("Render Schedule"));
}

void FreeRenderScheduler() {
    renderScheduler.reset();
}

TWorkerThreadsScheduler* RenderScheduler() {
    return renderScheduler.get();
}

void BindPlaybackCameraFrames(TPlaybackCameraLayer& layer, TPlaybackCamera& camera) {
    layer.OnPlaybackFrameDataReceived =
        TPlaybackFrameDataReceivedEvent::Of<&TPlaybackCamera::PipelineFrameDataReceived>(&camera);
    layer.OnPlaybackStateChanged = TNotifyEvent::Of<&TPlaybackCamera::PipelineControlStateChange>(&camera);
    layer.OnSyncTime = TPlaybackSyncTimeEvent::Of<&TPlaybackCamera::PipelineSyncTime>(&camera);
}

TPlaybackCamera::TPlaybackCamera(QWidget* parent) : TVideoRender(parent, rvGDI) {
    for (TMediaKind kind : {mkVideo, mkAudio, mkMetadata}) {
        layers_[std::size_t(kind)] = NewSharedWndObject<TPlaybackCameraLayer>();
        layers_[std::size_t(kind)]->MediaKind = kind;
        WireLayer(kind);
    }
    Layer(mkVideo).SetOutputBitmap(&pictures_[0]);
    Layer(mkVideo).SetAheadBitmap(&pictures_[2]);
    // Sound and metadata of a re-encoded export go into the video pipeline's file.
    Layer(mkAudio).MasterLayer = &Layer(mkVideo);
    Layer(mkMetadata).MasterLayer = &Layer(mkVideo);
    renderWorker_ = std::make_unique<TWorkerThread>(RenderScheduler());
    renderWorker_->OnExecute = TNotifyEvent::Of<&TPlaybackCamera::Compose>(this);
}

TPlaybackCamera::~TPlaybackCamera() {
    // A running composition ends before anything it reads goes away.
    renderWorker_->Terminate();
    renderWorker_.reset();
    {
        BloquearBitmap();
        LiberarOverlay(nameBar_);
        LiberarOverlay(informationBar_);
        LiberarOverlay(statusBar_);
        LiberarOverlay(noVideoBand_);
        DesbloquearBitmap();
    }
    // The video pipeline's decode job writes the decoded frame: the pipelines go first.
    for (auto& layer : layers_)
        layer.reset();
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

TPlaybackCamera::TView TPlaybackCamera::View() const {
    std::lock_guard guard(stateLock_);
    return view_;
}

template <typename F>
void TPlaybackCamera::ChangeView(F change) {
    std::lock_guard guard(stateLock_);
    change(view_);
}

// ---- Identity and settings ----

void TPlaybackCamera::SetCameraID(const TDUID& id) {
    for (auto& layer : layers_)
        layer->CameraID = id;
}

void TPlaybackCamera::SetCameraName(const QString& name) {
    for (auto& layer : layers_)
        layer->Camera = name;
    ChangeView([&](TView& view) { view.Name = name; });
}

void TPlaybackCamera::SetCameraDescription(const QString& description) {
    for (auto& layer : layers_)
        layer->Description = description;
    ChangeView([&](TView& view) { view.Description = description; });
}

void TPlaybackCamera::SetServer(const QString& server) {
    for (auto& layer : layers_)
        layer->SetServer(server);
}

void TPlaybackCamera::SetDriverType(TPlaybackCommDriverType type) {
    for (auto& layer : layers_)
        layer->SetDriverType(type);
}

void TPlaybackCamera::SetConnectionData(const TServerConnectionData& data) {
    for (auto& layer : layers_)
        layer->SetConnectionData(data);
}

TDUID TPlaybackCamera::GetCameraID() const {
    return Layer(mkVideo).CameraID;
}

QString TPlaybackCamera::GetCameraName() const {
    return Layer(mkVideo).Camera;
}

QString TPlaybackCamera::GetCameraDescription() const {
    return Layer(mkVideo).Description;
}

QString TPlaybackCamera::GetServer() const {
    return Layer(mkVideo).GetServer();
}

void TPlaybackCamera::SetSnapshotFolder(const QString& path) {
    if (path.isEmpty())
        return;
    snapshotFolder_ = path.endsWith(u'/') ? path : path + u'/';
}

void TPlaybackCamera::SetUserWatermark(const TCameraWatermarkData& value) {
    ChangeView([&](TView& view) { view.Watermarks[0] = value; });
    Layer(mkVideo).SetUserWatermark(value);
}

void TPlaybackCamera::SetExportWatermark(const TCameraWatermarkData& value) {
    ChangeView([&](TView& view) { view.Watermarks[1] = value; });
    Layer(mkVideo).SetExportWatermark(value);
}

TCameraWatermarkData TPlaybackCamera::UserWatermark() const {
    return View().Watermarks[0];
}

TCameraWatermarkData TPlaybackCamera::ExportWatermark() const {
    return View().Watermarks[1];
}

void TPlaybackCamera::SetStampCameraInfo(bool value) {
    stampCameraInfo_ = value;
    Layer(mkVideo).DrawCaption = value;
}

bool TPlaybackCamera::OpaqueBars() const {
    return View().OpaqueBars;
}

void TPlaybackCamera::SetOpaqueBars(bool value) {
    if (OpaqueBars() == value)
        return;
    ChangeView([&](TView& view) { view.OpaqueBars = value; });
    RequestComposition();
}

std::uint8_t TPlaybackCamera::NameBarFlags() const {
    return View().NameBarFlags;
}

void TPlaybackCamera::SetNameBarFlags(std::uint8_t value) {
    if (NameBarFlags() == value)
        return;
    ChangeView([&](TView& view) { view.NameBarFlags = value; });
    RequestComposition();
}

bool TPlaybackCamera::ShowMotionAreas() const {
    return View().ShowMotionAreas;
}

void TPlaybackCamera::SetShowMotionAreas(bool value) {
    if (ShowMotionAreas() == value)
        return;
    ChangeView([&](TView& view) { view.ShowMotionAreas = value; });
    RequestComposition();
}

TImageAreasSelection TPlaybackCamera::MotionAreas() const {
    std::lock_guard guard(stateLock_);
    return motionAreas_;
}

void TPlaybackCamera::SetMotionAreas(const TImageAreasSelection& areas) {
    {
        std::lock_guard guard(stateLock_);
        motionAreas_ = areas;
    }
    RequestComposition();
}

void TPlaybackCamera::ShowStatus(const QString& text, std::uint8_t level) {
    ChangeView([&](TView& view) {
        view.StatusText = text;
        view.StatusLevel = level;
    });
    RequestComposition();
}

void TPlaybackCamera::ClearStatus() {
    ShowStatus({}, slNone);
}

QString TPlaybackCamera::StatusText() const {
    return View().StatusText;
}

std::uint8_t TPlaybackCamera::StatusLevel() const {
    return View().StatusLevel;
}

void TPlaybackCamera::SetNoVideo(bool value, bool refresh) {
    ChangeView([&](TView& view) { view.NoVideo = value; });
    if (refresh)
        RequestComposition();
}

bool TPlaybackCamera::NoVideo() const {
    return View().NoVideo;
}

bool TPlaybackCamera::WaitingFirstFrame() const {
    return View().WaitingFirstFrame;
}

bool TPlaybackCamera::CertificateValid() const {
    return View().CertificateValid;
}

TPlaybackMetadata TPlaybackCamera::FrameInfo() const {
    return View().FrameInfo;
}

void TPlaybackCamera::RequestComposition() {
    renderWorker_->Work();
}

std::int32_t TPlaybackCamera::TimelineProgress() const {
    std::int32_t smallest = timelineProgress_[0].Percent;
    for (const TProgress& progress : timelineProgress_)
        smallest = std::min(smallest, progress.Percent);
    return smallest;
}

// ---- Motion search ----

void TPlaybackCamera::StartMotionSearch(const TPlaybackMotionSearchConfigData& config) {
    AddState(psMotionSearch);
    ClearMotionSearchData();
    Layer(mkVideo).SetMotionFrames(&motionResults_);
    Layer(mkVideo).StartMotionSearch(MotionAreas().SaveAreas(), config);
}

void TPlaybackCamera::StopMotionSearch() {
    RemoveState(psMotionSearch);
    Layer(mkVideo).StopMotionSearch();
}

void TPlaybackCamera::ClearMotionSearchData() {
    motionResults_.Clear();
    Layer(mkVideo).SetMotionFrames(nullptr);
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
    const std::int64_t records = Layer(mkVideo).GetPlaybackSessionInfo().RecordCount;
    ChangeView([&](TView& view) { view.RecordCount = std::max<std::int64_t>(records, 0); });
    if (records <= 0) {
        SetNoVideo(true, true);
        return;
    }
    SetNoVideo(false, true);
    AddState(psTimelineData);
    timelineProgress_ = {};
    for (TMediaKind kind : {mkVideo, mkAudio, mkMetadata})
        Layer(kind).GetPlaybackTimelineData(kind == mkMetadata);
    Layer(mkVideo).GetPlaybackBookmarkData();
}

void TPlaybackCamera::HandleSessionClosed(TObject*) {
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
    filtersEngine_.SetSettings(image_, privacyMask_);
    RequestComposition();
}

void TPlaybackCamera::HandlePrivacyMask(TObject*, const TCameraDataPrivacyMask& mask) {
    privacyMask_ = mask;
    filtersEngine_.SetSettings(image_, privacyMask_);
    RequestComposition();
}

void TPlaybackCamera::HandleBookmark(TObject*, const TSerializableBookmarkDataList& list) {
    if (OnBookmarks)
        OnBookmarks(this, list);
}

void TPlaybackCamera::AttachToSyncManager(TPlaybackSynchronizationManager* manager) {
    if (!manager)
        return;
    for (auto& layer : layers_)
        manager->AddSyncLayer(layer.get());
}

void TPlaybackCamera::AttachToControlManager(TPlaybackControlManager* manager) {
    if (!manager)
        return;
    for (auto& layer : layers_)
        manager->AddControlLayer(layer.get());
}

void TPlaybackCamera::AttachToExportManager(TPlaybackExportManager* manager) {
    if (!manager)
        return;
    for (auto& layer : layers_)
        manager->AddExportingLayer(layer.get());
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
        ChangeView([&](TView& view) {
            view.FrameInfo = metadata;
            // Every delivered frame with a time counts toward the verdict, whether or not a
            // composition shows it before the next one arrives.
            if (HasFrameTime(metadata))
                view.CertificateValid = view.CertificateValid && metadata.Watermark;
            if (!good)
                return;
            // The description and the picture change together, and the status clears with them:
            // one composition shows the new frame.
            view.ShownPicture = PictureIndex(Layer(mkVideo).OutputBitmap());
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
    if (!good)
        return;
    // The next frame may be delivered as soon as this handler returns, and held until its time:
    // it goes into the picture that is neither shown nor the one decoded into ahead.
    Layer(mkVideo).SetOutputBitmap(&ThirdPicture(Layer(mkVideo).OutputBitmap()));
    lastFrameData_ = Layer(mkVideo).FrameData();
    RequestComposition();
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
    // third picture, and the composition, take the memory of that size now, before the clock
    // starts, rather than when every camera's third frame and first composition are due at once.
    const TLockableFastDIB* decoded = Layer(mkVideo).OutputBitmap();
    TLockableFastDIB& third = ThirdPicture(decoded);
    TLockableFastDIB::TGuard guard(third);
    if (third.Width() != decoded->Width() || third.Height() != decoded->Height() ||
        third.Bpp() != decoded->Bpp()) {
        third.SetSize(decoded->Width(), decoded->Height(), decoded->Bpp());
        RequestComposition();
    }
}

void TPlaybackCamera::PipelineControlStateChange(TObject* sender) {
    if (KindOf(sender) == mkVideo)
        ClearStatus();
}

void TPlaybackCamera::PipelineSyncTime(TObject* sender, TDateTime time) {
    const TMediaKind kind = KindOf(sender);
    if (kind == mkMetadata) {
        MetadataSyncTime(time);
        return;
    }
    if (kind != mkVideo || HasState(psTimelineScrubbing))
        return;
    const TPlaybackMetadata shown = FrameInfo();
    if (shown.FrameNum == -1)
        return;
    if (Round(std::fabs(time - shown.Timestamp) * 86400.0) >= 10)
        SetNoVideo(true, true);
}

// ---- Composition ----

void TPlaybackCamera::Compose(TObject*) {
    BloquearBitmap();
    struct TUnlock {
        TPlaybackCamera* Camera;
        ~TUnlock() { Camera->DesbloquearBitmap(); }
    } unlock{this};
    TView view;
    {
        // The description and the picture it belongs to are taken together. Once the state lock
        // is left a newer frame may become the shown one and the decoder may start on this
        // picture, but it waits for the picture's lock until the copy is done.
        std::unique_lock state(stateLock_);
        view = view_;
        TLockableFastDIB& picture = pictures_[view.ShownPicture];
        TLockableFastDIB::TGuard guard(picture);
        state.unlock();
        if (view.WaitingFirstFrame)
            Bitmap.SetSize(picture.Width(), picture.Height(), picture.Bpp());
        else
            CopyDIB(picture, Bitmap);
        composedFrameSize_ = QSize(picture.Width(), picture.AbsHeight());
    }
    if (!view.WaitingFirstFrame)
        filtersEngine_.ApplyFilters(&Bitmap);
    if (view.ShowMotionAreas)
        DrawMotionAreas(Bitmap, view);
    ComposeDewarp(Bitmap);
    if (!view.WaitingFirstFrame) {
        // The texts start below the bars, which are drawn in control pixels over the scaled frame.
        const int bars = (view.NameBarFlags != 0 ? kNameBarHeight : 0) + kInformationBarHeight;
        const int controlHeight = ClientSize().height();
        const int top = controlHeight > 0 ? bars * Bitmap.AbsHeight() / controlHeight : bars;
        DrawWatermarkTexts(Bitmap, view.Watermarks, TRect{0, top, 0, 0});
    }
    AtualizarBitmap(true, true);
}

void TPlaybackCamera::DrawMotionAreas(TFastDIB& frame, const TView& view) {
    TImageAreasSelection areas = MotionAreas();
    areas.ImageWidth = frame.Width();
    areas.ImageHeight = frame.AbsHeight();
    for (std::int32_t i = 0; i < areas.GetAreaCount(); ++i)
        BlendRect(frame, areas.GetArea(i), 0xFF0000, kConstantAlpha);
    if (!view.DrawingArea || areas.Columns <= 0 || areas.Rows <= 0)
        return;
    const TRect& drawn = view.DrawnArea;
    const auto x = [&](int value) { return int(std::int64_t(value) * frame.Width() / areas.Columns); };
    const auto y = [&](int value) { return int(std::int64_t(value) * frame.AbsHeight() / areas.Rows); };
    BlendRect(frame, TRect{x(drawn.Left), y(drawn.Top), x(drawn.Right), y(drawn.Bottom)},
              view.DeletingArea ? 0x0000FF : 0x008000, kConstantAlpha);
}

void TPlaybackCamera::UpdateBar(TVideoRenderOverlay*& overlay, bool wanted, int y,
                                const std::function<void(TFastDIB&)>& draw) {
    if (!wanted) {
        LiberarOverlay(overlay);
        return;
    }
    if (!overlay) {
        overlay = CriarOverlay();
        if (!overlay)
            return;
        overlay->SetDados(0, y, ovControle, kRenderColorKey, false, 255);
    }
    {
        TOverlayUpdate update(*overlay);
        draw(update.Bitmap());
    }
    overlay->SetPos(0, y);
}

void TPlaybackCamera::UpdateNoVideoBand(const TView& view) {
    if (!noVideoBand_) {
        noVideoBand_ = CriarOverlay();
        if (!noVideoBand_)
            return;
        noVideoBand_->SetDados(0, 0, ovControle, kNoColorKey, false, 255);
        noVideoBand_->SetVisible(false);
    }
    if (!view.NoVideo) {
        noVideoBand_->SetVisible(false);
        return;
    }
    const QSize control = ClientSize();
    {
        TOverlayUpdate update(*noVideoBand_);
        DrawNoVideoBand(update.Bitmap(), control.width());
    }
    noVideoBand_->SetPos(0, control.height() / 2 - kNoVideoBandHeight / 2);
    noVideoBand_->SetVisible(true);
}

void TPlaybackCamera::DoBeforeUpdateBitmap() {
    TVideoRender::DoBeforeUpdateBitmap();
    DrawOverlaysBeforeBars();
    const TView view = View();
    const int width = ClientSize().width();
    const bool nameBar = view.NameBarFlags != 0;
    UpdateBar(nameBar_, nameBar, 0, [&](TFastDIB& bar) {
        const bool withTime = (view.NameBarFlags & nbDateTime) && HasFrameTime(view.FrameInfo);
        DrawNameBar(bar, width, view.OpaqueBars,
                    NameBarCaption(view.NameBarFlags, view.Name, view.Description),
                    withTime ? DateTimeToStr(view.FrameInfo.Timestamp) : QString());
    });
    UpdateBar(informationBar_, true, nameBar ? kNameBarHeight : 0, [&](TFastDIB& bar) {
        TPlaybackCameraInformation information;
        information.HasFrame = HasFrameTime(view.FrameInfo);
        information.FPS = view.FrameInfo.FPS;
        information.Width = composedFrameSize_.width();
        information.Height = composedFrameSize_.height();
        information.FrameNum = view.FrameInfo.FrameNum;
        information.RecordCount = view.RecordCount;
        information.Compression =
            VideoCompressionTypeToText(VideoFrameTypeToCompressionType(view.FrameInfo.VideoFrameType()));
        information.CertificateValid = view.CertificateValid;
        DrawInformationBar(bar, width, view.OpaqueBars, information);
    });
    UpdateBar(statusBar_, !view.StatusText.isEmpty() && view.StatusLevel != slNone, kStatusBarTop,
              [&](TFastDIB& bar) {
                  DrawStatusBar(bar, width, view.OpaqueBars, view.StatusText, view.StatusLevel);
              });
    UpdateNoVideoBand(view);
    DrawOverlaysAfterBand();
}

// ---- Mouse ----

std::size_t TPlaybackCamera::PictureIndex(const TLockableFastDIB* Bitmap) const {
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
        if (&pictures_[i] == Bitmap)
            return i;
    }
    return pictures_.size();
}

TLockableFastDIB& TPlaybackCamera::ThirdPicture(const TLockableFastDIB* Taken) {
    const TLockableFastDIB* ahead = Layer(mkVideo).AheadBitmap();
    for (TLockableFastDIB& picture : pictures_) {
        if (&picture != Taken && &picture != ahead)
            return picture;
    }
    return pictures_.front(); // never: three pictures, two taken at most
}

QSize TPlaybackCamera::ShownPictureSize() {
    std::lock_guard state(stateLock_);
    TLockableFastDIB& picture = pictures_[view_.ShownPicture];
    TLockableFastDIB::TGuard guard(picture);
    return {picture.Width(), picture.AbsHeight()};
}

QPoint TPlaybackCamera::GridPoint(QPoint point, bool keepInside) {
    const QRect image = GetRectBitmap();
    const int left = image.left();
    const int right = image.left() + image.width();
    const int top = image.top();
    const int bottom = image.top() + image.height();
    int x = point.x();
    int y = point.y();
    if (keepInside) {
        x = std::clamp(x, left + kAreaInset, std::max(left + kAreaInset, right - kAreaInset));
        y = std::clamp(y, top + kAreaInset, std::max(top + kAreaInset, bottom - kAreaInset));
    }
    std::lock_guard guard(stateLock_);
    return {int(Round(MapValueToRange(rcCheck, left, right, x, 0, motionAreas_.Columns))),
            int(Round(MapValueToRange(rcCheck, top, bottom, y, 0, motionAreas_.Rows)))};
}

void TPlaybackCamera::DoMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    if (MouseDownBeforeMotionAreas(button, shift, x, y))
        return;
    const bool plainButton =
        (button == Qt::LeftButton || button == Qt::RightButton) && shift == Qt::NoModifier;
    if (ShowMotionAreas() && plainButton) {
        {
            const QSize size = ShownPictureSize();
            std::lock_guard guard(stateLock_);
            if (motionAreas_.Columns == -1 || motionAreas_.Rows == -1) {
                motionAreas_.Columns = size.width();
                motionAreas_.Rows = size.height();
            }
        }
        if (GetRectBitmap().contains(x, y)) {
            areaStart_ = GridPoint({x, y}, button == Qt::LeftButton);
            ChangeView([&](TView& view) {
                view.DrawingArea = true;
                view.DeletingArea = button == Qt::RightButton;
                view.DrawnArea = TRect{areaStart_.x(), areaStart_.y(), areaStart_.x(), areaStart_.y()};
            });
            return;
        }
    }
    TVideoRender::DoMouseDown(button, shift, x, y);
}

void TPlaybackCamera::DoMouseMove(Qt::KeyboardModifiers shift, int x, int y) {
    const TView view = View();
    if (!view.DrawingArea || !GetRectBitmap().contains(x, y)) {
        TVideoRender::DoMouseMove(shift, x, y);
        return;
    }
    const QPoint point = GridPoint({x, y}, !view.DeletingArea);
    const TRect ordered{std::min(areaStart_.x(), point.x()), std::min(areaStart_.y(), point.y()),
                        std::max(areaStart_.x(), point.x()), std::max(areaStart_.y(), point.y())};
    // An area drawn on a zoomed view covers what was seen: the grid spans the shown part.
    const QSize frameSize = ShownPictureSize();
    TVideoRenderAreaOfInterest shown = GetTargetAreaOfInterest();
    if (shown.IsFilled(frameSize.width(), frameSize.height()))
        shown.SetNewProportional(frameSize.width(), frameSize.height());
    else
        shown.AdjustArea(frameSize.width(), frameSize.height());
    TImageAreasSelection grid = MotionAreas();
    const auto mapX = [&](int value) {
        return int(
            Round(MapValueToRange(rcNoCheck, 0, grid.Columns, value, shown.Rect.Left, shown.Rect.Right)));
    };
    const auto mapY = [&](int value) {
        return int(Round(MapValueToRange(rcNoCheck, 0, grid.Rows, value, shown.Rect.Top, shown.Rect.Bottom)));
    };
    ChangeView([&](TView& changed) {
        changed.DrawnArea =
            TRect{mapX(ordered.Left), mapY(ordered.Top), mapX(ordered.Right), mapY(ordered.Bottom)};
    });
    RequestComposition();
}

void TPlaybackCamera::DoMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    const TView view = View();
    if (view.ShowMotionAreas && (button == Qt::LeftButton || button == Qt::RightButton)) {
        if (view.DrawingArea) {
            ChangeView([](TView& changed) { changed.DrawingArea = false; });
            {
                std::lock_guard guard(stateLock_);
                if (view.DeletingArea)
                    motionAreas_.DeleteAreas(view.DrawnArea);
                else
                    motionAreas_.AddArea(view.DrawnArea);
            }
            RequestComposition();
            return;
        }
    } else if (!view.ShowMotionAreas && button == Qt::RightButton) {
        // The menu opens after this click's handling has ended, as a posted message would.
        const QPoint position = QCursor::pos();
        QMetaObject::invokeMethod(
            this, [this, position] { PopupContextMenu(position); }, Qt::QueuedConnection);
    }
    TVideoRender::DoMouseUp(button, shift, x, y);
}

// ---- Hooks ----

void TPlaybackCamera::MetadataFrameReceived(const TPlaybackMetadata&, const QByteArray&) {}
void TPlaybackCamera::MetadataSyncTime(TDateTime) {}
void TPlaybackCamera::ComposeDewarp(TFastDIB&) {}
void TPlaybackCamera::DrawOverlaysBeforeBars() {}
void TPlaybackCamera::DrawOverlaysAfterBand() {}
bool TPlaybackCamera::MouseDownBeforeMotionAreas(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    return false;
}
void TPlaybackCamera::PopupContextMenu(QPoint) {}
