/*
 * Builds the camera's three pipelines and its render job, and keeps the state a composition draws
 * from. Changes on the main thread go into view_ under stateLock_; a change of the moment also
 * raises liveSerial_. Sealing copies the moment and its serial, the render worker composes the
 * sealed copy, and PresentMoment puts the result on the screen. Comparing the live, sealed,
 * composed and presented serials tells how far a moment has come, so a new path that alters the
 * moment has to go through ChangeMoment or it will not be noticed. Settings and status go through
 * ChangeView and are drawn with whatever moment is sealed.
 */
#include "player/camera/PlaybackCamera.h"

#include "foundation/l10n/DTraducao.h"
#include "foundation/threads/WorkerThreadsScheduler.h"
#include "foundation/util/LibraryProcs.h"
#include "playback/pipeline/PlaybackExportManager.h"

#include <algorithm>
#include <thread>

namespace {

std::unique_ptr<TWorkerThreadsScheduler> renderScheduler;

// The constant is there for its initialiser, which registers both procedures before the library
// start runs them.
const bool kPlaybackCameraRegistered = [] {
    RegisterLibraryInitProc(&CreateRenderScheduler);
    RegisterLibraryFinalizeProc(&FreeRenderScheduler);
    return true;
}();

} // namespace

// A second call keeps the existing pool, since cameras may hold workers on it.
void CreateRenderScheduler() {
    if (renderScheduler)
        return;
    // hardware_concurrency may return 0 when the number is not known; the pool then gets one
    // thread.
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

TPlaybackCamera::TPlaybackCamera(QWidget* parent) : TVideoRender(parent, rvGDI) {
    for (TMediaKind kind : {mkVideo, mkAudio, mkMetadata}) {
        layers_[std::size_t(kind)] = NewSharedWndObject<TPlaybackCameraLayer>();
        layers_[std::size_t(kind)]->MediaKind = kind;
        WireLayer(kind);
    }
    // The output and the ahead picture must differ from each other and from the one shown first,
    // or the decoder would write into a picture being drawn.
    Layer(mkVideo).SetOutputBitmap(&pictures_[TPlaybackCameraPictures::FirstOutput]);
    Layer(mkVideo).SetAheadBitmap(&pictures_[TPlaybackCameraPictures::FirstAhead]);
    // Sound and metadata of a re-encoded export go into the video pipeline's file.
    Layer(mkAudio).MasterLayer = &Layer(mkVideo);
    Layer(mkMetadata).MasterLayer = &Layer(mkVideo);
    // Created last. Until here nothing may ask for a composition, because RequestComposition uses
    // renderWorker_ without a check.
    renderWorker_ = std::make_unique<TWorkerThread>(RenderScheduler());
    renderWorker_->OnExecute = TNotifyEvent::Of<&TPlaybackCamera::Compose>(this);
}

TPlaybackCamera::~TPlaybackCamera() {
    // A running composition ends before anything it reads goes away; the owner's Shutdown has
    // normally done so before any destructor of a descendant ran.
    Shutdown();
    renderWorker_.reset();
    {
        // The overlays belong to the drawn bitmap's state, so they are released under its lock,
        // while the render base still exists.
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

void TPlaybackCamera::Shutdown() {
    renderWorker_->Terminate();
}

TPlaybackCamera::TView TPlaybackCamera::View() const {
    std::lock_guard guard(stateLock_);
    return view_;
}

TPlaybackCamera::TView TPlaybackCamera::SealedView() const {
    std::lock_guard guard(stateLock_);
    TView view = view_;
    // Assigns only the TMoment part: picture, frame data and band come from the seal, while names,
    // status and settings stay the latest ones.
    static_cast<TMoment&>(view) = sealed_;
    return view;
}

// The caller holds BitmapLock, which guards bitmapMoment_. View takes the state lock inside it, as
// the lock order asks.
TPlaybackCamera::TView TPlaybackCamera::ComposedView() const {
    TView view = View();
    static_cast<TMoment&>(view) = bitmapMoment_;
    return view;
}

// ---- Moments ----

void TPlaybackCamera::SealLocked() {
    // Copies only the TMoment part of the view. The serial must be copied under the same lock, or
    // it would name another moment than the one sealed.
    sealed_ = view_;
    sealedSerial_ = liveSerial_;
}

// Turning it off seals the live moment at once, because a change made while the owner presented
// may still be waiting for a seal that no longer comes.
void TPlaybackCamera::SetMomentsPresentedByOwner(bool value) {
    momentsByOwner_ = value;
    if (value)
        return;
    {
        std::lock_guard guard(stateLock_);
        SealLocked();
    }
    RequestComposition();
}

// With live serial 7, sealed 5 and composed 5, the call seals 7, asks for its composition and
// returns true until 7 is presented. Called again before the composition is done, it seals nothing
// new but asks once more, which merges with a pending request.
bool TPlaybackCamera::SealMoment() {
    bool changed = false;
    std::uint64_t serial = 0;
    {
        std::lock_guard guard(stateLock_);
        changed = sealedSerial_ != liveSerial_;
        if (changed)
            SealLocked();
        serial = sealedSerial_;
    }
    if (composedSerial_ != serial)
        RequestComposition();
    return presentedSerial_ != serial;
}

bool TPlaybackCamera::MomentSettled() const {
    for (const auto& layer : layers_) {
        // A pipeline that is not connected is passed over, so one missing connection does not hold
        // the answer back.
        if (layer->IsConnected() && (!layer->IsSessionOpened() || layer->SessionOpening()))
            return false;
    }
    const TPlaybackCameraLayer& pictures = Layer(mkVideo);
    // A camera the others went on without keeps what it shows; the screen goes on too.
    if (!pictures.IsSessionOpened() || pictures.Behind())
        return true;
    if (pictures.Seeking())
        return false;
    // Unsynchronised (the person drags the timeline), a frame found passes at the next tick.
    const TPlaybackSynchronizationManager* sync = pictures.SyncManager();
    // Held means that the frame waits for its time and has not been let through yet.
    const bool held = pictures.FrameHeld() && !pictures.HeldFrameReleased();
    if (sync && !sync->Active && held)
        return false;
    if (toldSinceOpened_ || pictures.GetPlaybackSessionInfo().RecordCount <= 0)
        return true;
    // A new session's first moment is there once nothing more is on its way for it: its frame
    // went with a time told, or its seek found none to show.
    return !held && !pictures.RequestPending();
}

bool TPlaybackCamera::MomentComposed() const {
    // composedSerial_ is atomic, but sealedSerial_ is not and needs the lock.
    std::lock_guard guard(stateLock_);
    return composedSerial_ == sealedSerial_;
}

void TPlaybackCamera::PresentMoment() {
    BloquearBitmap();
    // Unlocks on each way out, the early return included.
    struct TUnlock {
        TPlaybackCamera* Camera;
        ~TUnlock() { Camera->DesbloquearBitmap(); }
    } unlock{this};
    // Read once, under the bitmap lock, so that the serial recorded below belongs to the bitmap
    // presented.
    const std::uint64_t composed = composedSerial_;
    // Leaves the screen alone when this moment is already on it, or when a newer one is sealed but
    // not composed: with composed 5 and sealed 6 the bitmap still holds an older moment.
    if (presentedSerial_ == composed || !MomentComposed())
        return;
    Present();
    presentedMoment_ = bitmapMoment_;
    presentedSerial_ = composed;
    SetPresentationHeld(false);
}

// Reads the copy made by PresentMoment, not the live view, which may be several frames ahead of
// the screen.
TPlaybackCamera::TPresented TPlaybackCamera::Presented() {
    BloquearBitmap();
    TPresented presented;
    presented.Picture = !presentedMoment_.WaitingFirstFrame;
    presented.Frame = presentedMoment_.FrameInfo;
    presented.RecordCount = presentedMoment_.RecordCount;
    presented.NoVideo = presentedMoment_.NoVideo;
    DesbloquearBitmap();
    return presented;
}

// ---- Identity and settings ----

void TPlaybackCamera::SetCameraID(const TDUID& id) {
    for (auto& layer : layers_)
        layer->CameraID = id;
}

// The name is kept twice: the pipelines' copy answers GetCameraName, and the view's copy is what
// the render worker reads under the state lock. No composition is asked for here, so the bar takes
// the name with the next one.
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

// The getters of the identity read the video pipeline alone, which stands for all three as long as
// changes go through the setters above.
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
    // Slot 0 is the user's watermark and slot 1 the export's; the getters below rely on the same
    // indexes.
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
    // The comparison and the change lock separately, since a std::mutex cannot be taken twice by
    // one thread. Setters run on the main thread, so no other setter comes between them.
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
        // The lock ends before the request, so a composition that starts at once need not wait for
        // it.
        std::lock_guard guard(stateLock_);
        motionAreas_ = areas;
    }
    RequestComposition();
}

void TPlaybackCamera::ShowStatus(const QString& text, std::uint8_t level) {
    // Text and level change under one lock, so a composition cannot pair a new text with an old
    // level.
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
    return ShownStatus(View()).first;
}

std::uint8_t TPlaybackCamera::StatusLevel() const {
    return ShownStatus(View()).second;
}

// The first match wins. A camera that is behind during a motion search shows the warning, and the
// search's text returns once it has caught up. A text given with slNone counts as no status and
// lets the next case through.
std::pair<QString, std::uint8_t> TPlaybackCamera::ShownStatus(const TView& view) {
    if (!view.StatusText.isEmpty() && view.StatusLevel != slNone)
        return {view.StatusText, view.StatusLevel};
    if (!view.MaskStatus.isEmpty())
        return {view.MaskStatus, slError};
    if (view.Behind)
        return {GetLocalizedText(QStringLiteral("IDS_25033")), slWarning};
    if (view.RestrictedToMotion)
        return {GetLocalizedText(QStringLiteral("IDS_25032")), slInformation};
    return {QString(), slNone};
}

void TPlaybackCamera::SetFilterSettings(const TCameraDataImage& image, const TCameraDataPrivacyMask& mask) {
    image_ = image;
    privacyMask_ = mask;
    ApplyFilterSettings();
}

void TPlaybackCamera::ApplyFilterSettings() {
    // The engine must have the new mask before MaskDamaged is asked, or the status would speak of
    // the previous one.
    filtersEngine_.SetSettings(image_, privacyMask_);
    const QString maskStatus =
        filtersEngine_.MaskDamaged() ? GetLocalizedText(QStringLiteral("IDS_25030")) : QString();
    ChangeView([&](TView& view) { view.MaskStatus = maskStatus; });
    RequestComposition();
}

void TPlaybackCamera::SetNoVideo(bool value, bool refresh) {
    // Counts as a new moment even when the value is the same. With refresh false the caller has to
    // see to the composition.
    ChangeMoment([&](TView& view) { view.NoVideo = value; });
    if (refresh)
        RequestMomentComposition();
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

void TPlaybackCamera::RequestMomentComposition() {
    if (!momentsByOwner_)
        RequestComposition();
}

// The slowest pipeline decides: 100, 40 and 70 give 40, so 100 is reached only when all three are
// there.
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
    SetRestrictedToMotion(true);
    Layer(mkVideo).StartMotionSearch(MotionAreas().SaveAreas(), config);
}

// Ends the search but keeps its results and the restriction to them; ClearMotionSearchData lifts
// those.
void TPlaybackCamera::StopMotionSearch() {
    RemoveState(psMotionSearch);
    Layer(mkVideo).StopMotionSearch();
}

void TPlaybackCamera::ClearMotionSearchData() {
    motionResults_.Clear();
    Layer(mkVideo).SetMotionFrames(nullptr);
    SetRestrictedToMotion(false);
}

void TPlaybackCamera::SetRestrictedToMotion(bool value) {
    bool changed = false;
    // Goes through ChangeMoment because NoVideo is part of the moment, although the restriction
    // itself is a setting. Lifting the restriction does not bring the band back; that takes a new
    // SetNoVideo.
    ChangeMoment([&](TView& view) {
        changed = view.RestrictedToMotion != value;
        view.RestrictedToMotion = value;
        // Restricted, the camera records where it shows nothing: no band says otherwise.
        if (value)
            view.NoVideo = false;
    });
    // Asks directly, not through RequestMomentComposition, because the status bar has to follow
    // even when the owner presents the moments.
    if (changed)
        RequestComposition();
}

void TPlaybackCamera::FollowBehind() {
    const bool behind = Layer(mkVideo).Behind();
    bool changed = false;
    // ChangeView leaves the serials alone, so the owner does not take this for a new moment to
    // seal.
    ChangeView([&](TView& view) {
        changed = view.Behind != behind;
        view.Behind = behind;
    });
    // Only the status bar changes: the moment on the screen is composed again with it.
    if (changed)
        RequestComposition();
}

bool TPlaybackCamera::RestrictedToMotion() const {
    return View().RestrictedToMotion;
}

// The managers receive plain pointers; layers_ remains the owner of the pipelines. The same holds
// for the two methods below.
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

bool TPlaybackCamera::HasFrameTime(const TPlaybackMetadata& metadata) {
    return metadata.Timestamp > 0;
}
