// TPlaybackCamera: one pane of the player's screen matrix. A video render that plays one exported
// camera through three pipelines (video, audio, metadata) and shows the decoded frame after image
// filters and privacy masks, with its name bar, information bar (frame rate, resolution, frame
// counter, compression, integrity verdict), status bar, the no-video band, the user's motion-search
// areas and the watermark texts burnt into the frame.
//
// Contract:
//  1. The camera is a widget of the main thread and is destroyed there. Its pipelines belong to the
//     main thread too; every pipeline event, setter and mouse handler runs there.
//  2. Composition (copy of the decoded frame, filters and privacy mask, motion areas, watermarks,
//     bars, no-video band) runs as the camera's job on the "Render Schedule" pool, one composition
//     at a time per camera: a request while one is pending is merged with it, a request while one
//     runs gives one more afterwards. The pool must exist (CreateRenderScheduler) before the first
//     camera and outlive the last. The owner calls Shutdown before freeing the camera: it waits
//     for a running composition and runs none afterwards, so that no composition calls into a
//     descendant whose destructor has begun. Destruction does the same for an owner that did not.
//  3. What the composition shows (frame information, texts, flags, areas, watermarks) is kept under
//     the camera's own state lock and copied at the start of each drawing step, so setters never
//     wait for a composition. Lock order: the render's BitmapLock, then the state lock, then a
//     picture's lock.
//  4. Pipeline errors never raise here: they become status texts. A failed overlay creation
//     (nullptr) leaves that overlay out.
//  5. The video pipeline decodes into four pictures in turn (PlaybackCameraPictures.h, which
//     holds the lock order). When it delivers a good frame, the picture holding it (the
//     pipeline's output) becomes the shown one, together with the frame's description, and the
//     next frame is delivered into a picture that is neither shown, nor sealed (8), nor the one
//     the pipeline decodes the frame after into ahead. So a composition always draws the picture
//     of the moment it composes: never one still held until its time by the synchronisation, and
//     never one the decoder is writing, however late the composition runs.
//  6. The pane shows what the time shown says its camera shows (TPlaybackTimeShown, asked through
//     the video pipeline's Shown() whenever the synchronisation tells the time): its picture, or
//     none. It decides nothing of its own: it shows the no-video band where it has no picture, and
//     where its picture is ten seconds (rounded) or more away from the time shown, but never while
//     its play is restricted to the motion search's frames. While the person drags the timeline
//     the band stays as it is. A new session (a period chosen) starts
//     without a picture, frame number, time, status or analytics drawing of the one before; one
//     without records shows the band. While the synchronisation goes on without the camera (its
//     video pipeline is Behind), the pane keeps its picture and its status bar says that the
//     camera is late ("IDS_25033") whenever it shows no other status, until the camera takes the
//     time shown again.
//  7. The integrity verdict is the conjunction of the watermark flags of every frame the video
//     pipeline delivered with a time: once one frame fails, "Inválido" stays for the camera's life,
//     also when that frame was superseded before any composition showed it.
//  8. Moments. What the pipelines show (picture, frame description, record count, band) is the
//     pane's moment. By itself the pane seals each moment as it comes and puts each composition on
//     the screen as it is done. An owner that shows several panes' moments together with a clock
//     (the main window) calls SetMomentsPresentedByOwner: the pane then composes only the moment
//     sealed last (SealMoment), keeps that composition off the screen until PresentMoment, and
//     tells OnMomentComposed once it is done. Name bar, information bar, analytics and picture of
//     one composition are always of one moment; the status and the settings are the latest.
//
// The class is written in four files by what it does: PlaybackCamera.cpp (creation, settings and
// state), PlaybackCameraPipelineEvents.cpp (the three pipelines' events), PlaybackCameraComposition.cpp
// (the composition on the render pool and the bars) and PlaybackCameraInput.cpp (mouse and
// wheel). The hooks its later parts fill live in the section of the file that calls them.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "foundation/util/DUID.h"
#include "media/camera/CameraData.h"
#include "media/camera/CameraFiltersEngine.h"
#include "media/camera/CameraWatermark.h"
#include "media/camera/ImageAreasSelection.h"
#include "media/frames/MediaFrame.h"
#include "playback/control/PlaybackControlManager.h"
#include "playback/types/Int64List.h"
#include "player/camera/PlaybackCameraBars.h"
#include "player/camera/PlaybackCameraEncryption.h"
#include "player/camera/PlaybackCameraPictures.h"
#include "player/camera/PlaybackCameraPipeline.h"
#include "player/camera/PlaybackCameraRecordingMetadata.h"
#include "presentation/render/VideoRender.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

class QMenu;
class TPlaybackExportManager;
class TWorkerThread;
class TWorkerThreadsScheduler;
struct TPCMAudioData;

// The "Render Schedule" pool: one thread per processor, normal priority. The library start and
// stop create and free it; RenderScheduler() is null outside that time.
void CreateRenderScheduler();
void FreeRenderScheduler();
TWorkerThreadsScheduler* RenderScheduler();

enum TPlaybackCameraState : std::uint8_t { psTimelineData, psMotionSearch, psTimelineScrubbing };

class TPlaybackCamera : public TVideoRender {
public:
    explicit TPlaybackCamera(QWidget* parent = nullptr);
    ~TPlaybackCamera() override;

    // Waits for a running composition and runs none afterwards (main thread; once is enough, more
    // calls do nothing). The owner calls it before freeing the camera.
    virtual void Shutdown();

    // The pipeline of one media kind (owned).
    TPlaybackCameraLayer& Layer(TMediaKind kind) const { return *layers_[std::size_t(kind)]; }

    // Applied to all three pipelines.
    void SetCameraID(const TDUID& id);
    void SetCameraName(const QString& name);
    void SetCameraDescription(const QString& description);
    void SetServer(const QString& server);
    void SetDriverType(TPlaybackCommDriverType type);
    // For local playback the address is the camera's recording folder.
    void SetConnectionData(const TServerConnectionData& data);
    TDUID GetCameraID() const;
    QString GetCameraName() const;
    QString GetCameraDescription() const;
    QString GetServer() const;

    // Ignored when empty; kept with a trailing "/".
    void SetSnapshotFolder(const QString& path);
    QString SnapshotFolder() const { return snapshotFolder_; }
    // Both watermarks are drawn on the panes and handed to the video pipeline's exporting stage,
    // which burns them into re-encoded exports; so is the camera-information stamp.
    void SetUserWatermark(const TCameraWatermarkData& value);
    void SetExportWatermark(const TCameraWatermarkData& value);
    TCameraWatermarkData UserWatermark() const;
    TCameraWatermarkData ExportWatermark() const;
    void SetStampCameraInfo(bool value);
    bool StampCameraInfo() const { return stampCameraInfo_; }

    bool OpaqueBars() const;
    void SetOpaqueBars(bool value);
    std::uint8_t NameBarFlags() const;
    void SetNameBarFlags(std::uint8_t value);
    bool ShowMotionAreas() const;
    void SetShowMotionAreas(bool value);

    void ShowStatus(const QString& text, std::uint8_t level);
    void ClearStatus();
    QString StatusText() const;
    std::uint8_t StatusLevel() const;
    void SetNoVideo(bool value, bool refresh);
    bool NoVideo() const;
    // The moment the pipelines show now (contract 8): whether it has a picture, its description
    // and the band.
    bool WaitingFirstFrame() const;
    bool CertificateValid() const;
    TPlaybackMetadata FrameInfo() const;
    // What the pane has on the screen: a picture (or none), its frame's description (FrameNum -1
    // for none), the records of its session and whether the band is over it.
    struct TPresented {
        bool Picture = false;
        TPlaybackMetadata Frame;
        std::int64_t RecordCount = 0;
        bool NoVideo = false;
    };
    TPresented Presented();

    // Contract 8, main thread. Before the pipelines play.
    void SetMomentsPresentedByOwner(bool value);
    // Takes what the pipelines show now as the moment to show next, and asks for its composition
    // when it changed; true while that moment is not yet on the screen.
    bool SealMoment();
    // The moment sealed last is composed (and waits for PresentMoment when not on the screen).
    bool MomentComposed() const;
    // Puts the moment sealed last on the screen, once it is composed (MomentComposed).
    void PresentMoment();
    // The pipelines stand on what the synchronisation answered last: every connected one's
    // session open and the pictures not seeking; since the sessions opened, a time told, or no
    // frame on its way (the pictures' seek found none to show, or their session has no records);
    // while frames pass unsynchronised, no picture still on its way through. A camera behind the
    // others (the synchronisation went on without it) stands on what it shows. Main thread.
    bool MomentSettled() const;
    // A composition of the moment sealed last is done and waits for PresentMoment (main thread).
    std::function<void(TPlaybackCamera*)> OnMomentComposed;
    // All three sessions opened (main thread).
    std::function<void(TPlaybackCamera*)> OnSessionsOpened;
    const QByteArray& LastFrameData() const { return lastFrameData_; }

    // Queues the composition job.
    void RequestComposition();
    // Asks for a composition of a changed moment (contract 8): at once by itself; when the owner
    // presents the moments, the seal of the moment asks for it.
    void RequestMomentComposition();

    void AddState(TPlaybackCameraState state) { states_.insert(state); }
    void RemoveState(TPlaybackCameraState state) { states_.erase(state); }
    bool HasState(TPlaybackCameraState state) const { return states_.count(state) != 0; }
    // The smallest timeline progress of the three media kinds.
    std::int32_t TimelineProgress() const;

    // Motion search over the video pipeline, with the user's areas. From its start until its data
    // are cleared the video pipeline plays only the frames it found: the status bar says so
    // ("IDS_25032") whenever it shows no other status, and no band says that there is no video
    // (the camera records where it shows no picture).
    void StartMotionSearch(const TPlaybackMotionSearchConfigData& config);
    void StopMotionSearch();
    void ClearMotionSearchData();
    bool RestrictedToMotion() const;
    // The user's motion-search areas (a copy) and their replacement.
    TImageAreasSelection MotionAreas() const;
    void SetMotionAreas(const TImageAreasSelection& areas);
    TInt64List& MotionResults() { return motionResults_; }

    // The image settings and privacy mask the composition applies: the camera record's at first,
    // replaced by the pipeline's image-filter and privacy-mask events. While the mask text is
    // damaged the whole picture is covered and the status bar says so whenever no other status
    // is shown.
    void SetFilterSettings(const TCameraDataImage& image, const TCameraDataPrivacyMask& mask);
    const TCameraDataImage& ImageSettings() const { return image_; }
    const TCameraDataPrivacyMask& PrivacyMask() const { return privacyMask_; }

    // Nothing for a null manager; else adds the three pipelines to it (the control manager also
    // tells each pipeline that it was attached).
    void AttachToSyncManager(TPlaybackSynchronizationManager* manager);
    void AttachToControlManager(TPlaybackControlManager* manager);
    void AttachToExportManager(TPlaybackExportManager* manager);

    // The passwords of the camera's recordings and of its exports (owned).
    TPlaybackCameraEncryption& Encryption() { return encryption_; }
    // The analytics metadata recorded with the camera and its overlay (owned).
    TPlaybackCameraRecordingMetadata& RecordingMetadata() { return recordingMetadata_; }

    // The context menu as it was last opened (owned; null before the first right click). Each
    // opening rebuilds it: "Salvar Imagem" once a frame was shown, then the analytics options
    // once analytics were drawn (PlaybackCameraMenu.cpp).
    QMenu* ContextMenu() const { return contextMenu_; }
    // Offers the shown frame, with its filters, privacy mask, information stamp and watermarks but
    // none of the overlays, in a save dialog and writes it in the format of the chosen extension
    // (JPEG quality 70); nothing before a frame was shown. A file that cannot be written shows an
    // error box and leaves no partial file behind.
    void SaveSnapshot();
    // "<name>_<yyyy>.<MM>.<dd>_<hh>.<mm>.<ss>.jpg" of the frame time.
    static QString SnapshotFileName(const QString& cameraName, TDateTime time);

    // Handlers of the control and synchronisation stages' events (PlaybackCameraPipeline.h binds
    // them): a frame result, whose description is the pipeline's current frame; a change of the
    // play state; the synchronised time.
    void PipelineFrameDataReceived(TObject* sender, TPlaybackErrorCode code);
    void PipelineControlStateChange(TObject* sender);
    void PipelineSyncTime(TObject* sender, TDateTime time);

    // Events for the main window and the motion-search manager; empty until assigned.
    std::function<void(TPlaybackCamera*, TMediaKind, const TPlaybackTimelineData&)> OnTimelineData;
    std::function<void(TPlaybackCamera*, std::int32_t)> OnTimelineProgress;
    std::function<void(TPlaybackCamera*)> OnTimelineDataEnded;
    std::function<void(TPlaybackCamera*, const TPlaybackMotionSearchData&)> OnMotionSearchData;
    std::function<void(TPlaybackCamera*, const TPlaybackMotionSearchProgress&)> OnMotionSearchProgress;
    std::function<void(TPlaybackCamera*, std::uint8_t)> OnMotionSearchError;
    std::function<void(TPlaybackCamera*)> OnMotionSearchEnded;
    std::function<void(TPlaybackCamera*, const TPCMAudioData&)> OnAudioData;
    std::function<void(TPlaybackCamera*, const TSerializableBookmarkDataList&)> OnBookmarks;

protected:
    // Hooks of the camera's later parts (recorded analytics metadata, context menu, dewarp, object
    // links and PTZ); each does nothing here.

    // -- Pipeline events (PlaybackCameraPipelineEvents.cpp), main thread.
    // A good frame of the metadata pipeline, with its description and bytes.
    virtual void MetadataFrameReceived(const TPlaybackMetadata& info, const QByteArray& data);
    // Each synchronised time of the metadata pipeline.
    virtual void MetadataSyncTime(TDateTime time);

    // -- Composition (PlaybackCameraComposition.cpp).
    void DoBeforeUpdateBitmap() override;
    // Inside the composition, between the motion areas and the watermarks (render worker), with
    // the compressed bytes and description of the frame the composition shows (empty before the
    // first frame, valid for the call).
    virtual void ComposeDewarp(TFastDIB& frame, bool waitingFirstFrame, const TVideoFrame& compressed);
    // Inside DoBeforeUpdateBitmap: right after the inherited hook, and after the no-video band.
    virtual void DrawOverlaysBeforeBars();
    virtual void DrawOverlaysAfterBand();

    // -- Input (PlaybackCameraInput.cpp), main thread. The wheel comes through the render's
    // DoWheelDown and DoWheelUp, which the dewarp and PTZ parts override there.
    void DoMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void DoMouseMove(Qt::KeyboardModifiers shift, int x, int y) override;
    void DoMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    // The first steps of a button press; true when they took it.
    virtual bool MouseDownBeforeMotionAreas(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                            int y);
    // A right click with the motion areas hidden, delivered after the click's own handling ends.
    virtual void PopupContextMenu(QPoint screenPosition);

    // For the later parts: the summed height of the bars shown over the video (name, information
    // and status bar); any thread.
    int BarsHeight() const;

private:
    // A moment (contract 8).
    struct TMoment {
        bool WaitingFirstFrame = true;
        // The picture of the frame delivered last (an index into pictures_).
        std::size_t ShownPicture = TPlaybackCameraPictures::FirstShown;
        // The compressed bytes of the shown picture's frame.
        QByteArray ShownFrameData;
        TPlaybackMetadata FrameInfo;
        std::int64_t RecordCount = 0;
        bool NoVideo = false;
    };
    // The moment with the settings and status it is drawn with.
    struct TView : TMoment {
        bool CertificateValid = true;
        bool OpaqueBars = true;
        std::uint8_t NameBarFlags = nbDescription | nbDateTime;
        QString Name;
        QString Description;
        QString StatusText;
        std::uint8_t StatusLevel = slNone;
        // The status of a damaged privacy mask; empty while the mask reads completely.
        QString MaskStatus;
        // The video pipeline plays the motion search's frames only.
        bool RestrictedToMotion = false;
        // The synchronisation went on without the video pipeline (it is behind): the pane keeps
        // its picture and its status bar says so until the camera takes the time shown again.
        bool Behind = false;
        bool ShowMotionAreas = false;
        bool DrawingArea = false;
        bool DeletingArea = false;
        TRect DrawnArea;
        std::array<TCameraWatermarkData, 2> Watermarks;
    };

    // A recording time: a frame description with a time of 0 or below was never filled by a frame.
    static bool HasFrameTime(const TPlaybackMetadata& metadata);
    // The live view: the moment the pipelines show now.
    TView View() const;
    // The view of the moment sealed last (a composition's and a snapshot's).
    TView SealedView() const;
    // The view of the moment whose picture the render's Bitmap holds (under BitmapLock): what
    // the bars drawn over it show.
    TView ComposedView() const;
    // A change of the moment the pipelines show; sealed at once unless the owner presents them.
    template <typename F>
    void ChangeMoment(F change) {
        std::lock_guard guard(stateLock_);
        change(view_);
        ++liveSerial_;
        if (!momentsByOwner_)
            SealLocked();
    }
    // Under the state lock.
    void SealLocked();
    // The status the bar shows: the camera's own, else the damaged mask's, else that the camera is
    // behind the others, else the motion search's restriction.
    static std::pair<QString, std::uint8_t> ShownStatus(const TView& view);
    // Follows whether the video pipeline is behind the others (main thread).
    void FollowBehind();
    // Hands image_ and privacyMask_ to the filters engine and shows whether the mask is damaged.
    void ApplyFilterSettings();
    void SetRestrictedToMotion(bool value);
    template <typename F>
    void ChangeView(F change) {
        std::lock_guard guard(stateLock_);
        change(view_);
    }

    // -- Composition (PlaybackCameraComposition.cpp).
    void Compose(TObject* sender);
    // Draws the moment sealed last into Bitmap, its serial in Serial (set first). Under BitmapLock.
    void ComposeMoment(std::uint64_t& Serial);
    void DrawMotionAreas(TFastDIB& frame, const TView& view);
    void UpdateBar(TVideoRenderOverlay*& overlay, bool wanted, int y,
                   const std::function<void(TFastDIB&)>& draw);
    void UpdateNoVideoBand(const TView& view);
    // Where the name and information bars end, from the pane's top (control pixels), with an
    // information bar informationHeight high.
    static int InformationBarBottom(const TView& view, int informationHeight);
    // The top margin of the watermarks in the frame (frame pixels) for bars that end at barsBottom
    // (control pixels). Under the render's BitmapLock.
    int WatermarksTop(int barsBottom) const;
    // What the information bar shows for the view. Under the render's BitmapLock.
    TPlaybackCameraInformation Information(const TView& view) const;

    // -- Input (PlaybackCameraInput.cpp).
    // The shown picture's width and height (main thread).
    QSize ShownPictureSize();
    QPoint GridPoint(QPoint point, bool keepInside);

    // -- Pipeline events (PlaybackCameraPipelineEvents.cpp), main thread.
    void WireLayer(TMediaKind kind);
    TMediaKind KindOf(TObject* sender) const;
    // A picture that is neither Shown, nor the sealed moment's, nor the video pipeline's ahead
    // bitmap.
    TLockableFastDIB& FreePicture(const TLockableFastDIB* Shown);
    // A video frame decoded, before it waits for its time.
    void PipelineFrameDecoded(TObject* sender, TPlaybackErrorCode code, const TPlaybackMetadata& metadata);
    void HandleConnecting(TObject* sender);
    void HandleConnect(TObject* sender);
    void HandleDisconnect(TObject* sender);
    void HandleLoginOK(TObject* sender);
    void HandleLoginError(TObject* sender, std::uint8_t code);
    void HandleSessionOpened(TObject* sender);
    void HandleSessionClosed(TObject* sender);
    void HandleTimelineData(TObject* sender, const TPlaybackTimelineData& data);
    void HandleTimelineProgress(TObject* sender, std::int32_t percent);
    void HandleTimelineEnded(TObject* sender);
    void HandleMsg(TObject* sender, TPlaybackMsgType type, const QString& text);
    void HandleMotionSearchData(TObject* sender, const TPlaybackMotionSearchData& data);
    void HandleMotionSearchProgress(TObject* sender, const TPlaybackMotionSearchProgress& progress);
    void HandleMotionSearchError(TObject* sender, std::uint8_t code);
    void HandleMotionSearchEnded(TObject* sender);
    void HandleImageFilters(TObject* sender, const TCameraDataImage& image);
    void HandlePrivacyMask(TObject* sender, const TCameraDataPrivacyMask& mask);
    void HandleBookmark(TObject* sender, const TSerializableBookmarkDataList& list);

    // The three pictures the video pipeline decodes into in turn (PlaybackCameraPictures.h).
    TPlaybackCameraPictures pictures_;
    std::array<std::unique_ptr<TPlaybackCameraLayer>, 3> layers_;
    QByteArray lastFrameData_;
    TInt64List motionResults_;
    TCameraFiltersEngine filtersEngine_;
    TCameraDataImage image_;
    TCameraDataPrivacyMask privacyMask_;
    bool stampCameraInfo_ = true;
    QString snapshotFolder_;
    std::set<TPlaybackCameraState> states_;
    struct TProgress {
        std::int32_t Percent = 0;
        bool Done = false;
    };
    std::array<TProgress, 3> timelineProgress_;
    // Main thread: the area being drawn (grid units).
    QPoint areaStart_;
    // Main thread: the synchronisation told the pictures a time since their session opened.
    bool toldSinceOpened_ = false;

    mutable std::mutex stateLock_;
    // The following fields are protected by stateLock_.
    TView view_;
    TImageAreasSelection motionAreas_;
    // The moment sealed last and the serials of the live and the sealed moment (each change of
    // the live one counts one).
    TMoment sealed_;
    std::uint64_t liveSerial_ = 0;
    std::uint64_t sealedSerial_ = 0;
    // Set on the main thread before play, read by compositions.
    std::atomic<bool> momentsByOwner_{false};
    // The serial of the moment composed last (its composition done) and of the one on the screen.
    std::atomic<std::uint64_t> composedSerial_{0};
    std::atomic<std::uint64_t> presentedSerial_{0};

    // Guarded by the render's BitmapLock.
    // The moment whose picture Bitmap holds, and the one on the screen.
    TMoment bitmapMoment_;
    TMoment presentedMoment_;
    TVideoRenderOverlay* nameBar_ = nullptr;
    TVideoRenderOverlay* informationBar_ = nullptr;
    TVideoRenderOverlay* statusBar_ = nullptr;
    TVideoRenderOverlay* noVideoBand_ = nullptr;
    // The decoded frame's size at the last composition, for the information bar.
    QSize composedFrameSize_{0, 0};
    // Where the last composition burnt the watermarks (the top margin in frame pixels), or -1 when
    // it drew none.
    int watermarksTop_ = -1;
    // The information bar's height as last drawn (one line or more), read by any thread.
    std::atomic<int> informationBarHeight_{kInformationBarHeight};

    std::unique_ptr<TWorkerThread> renderWorker_;
    TPlaybackCameraEncryption encryption_{this};
    TPlaybackCameraRecordingMetadata recordingMetadata_{this};
    // Main thread.
    QMenu* contextMenu_ = nullptr;
    void PopupCameraMenu(QPoint screenPosition);
};
