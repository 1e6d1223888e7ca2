// TF_MediaPlayer: the player's main window. It shows the exported cameras in the screen matrix,
// plays them together (forward, backward, pause, stop, frame steps, seeks and the 19 speeds),
// keeps the playback buttons, the date-time and speed display and the timeline panel under the
// panes in step with the playback (the date-time and every pane showing one moment together,
// MediaPlayerScreenMoment.h), plays the sound of the camera chosen in its audio pane, and
// reports the span of the recordings as the time selection until the user chooses one.
//
// The window is a frame: it creates its parts in one place (the constructor, in the order below)
// and passes events between them; each part decides within its own field:
//  - the playback (MediaPlayerPlayback.h): the control manager, sessions, seeks and their
//    pause-and-resume, speeds, the span of the recordings;
//  - the controls (MediaPlayerControls.h): the playback buttons, speed bar, seek step and the
//    date-time display;
//  - the tool box and the tool-panel dock (MediaPlayerToolPanelDock.h) with the tool-panel
//    handlers (player/panels), the timeline panel among them;
//  - the camera panes (MediaPlayerCameras.h) in the screen matrix;
//  - the sound (MediaPlayerSound.h): the audio pane and the sound output;
//  - the parts that live above the window (the exporting control, the Export, Sequence-export,
//    Print, Snapshots, Screen, Motion-search and Filters tools, the PTZ pane with the cameras'
//    dewarp and PTZ modes, drops from outside and the object links' actions), made by the makers
//    handed to the constructor (the program's
//    list is ComposeMediaPlayerWindow in player/app) and attached through Collaborators and
//    ToolPanels().SetHandler (MediaPlayerCollaborators.h).
// What the parts decide is kept in plain rules (MediaPlayerRules.h), tested without a window.
//
// Contract:
//  1. A top-level widget of the main thread; it is freed when closed (Esc or its close button),
//     unless a part keeps it open (Collaborators.MayClose).
//     It owns its parts and, through the matrix, the camera panes; the panes are freed when the
//     matrix releases them, before the playback, the tool panels and the sound.
//  2. Camera panes come from the factory given at creation (MediaPlayerCamera.h); a camera the
//     factory refuses, or one that is not an exported camera, is not placed.
//  3. A collaborator left empty means "no such part" (nothing running, no panel).
//  4. The playback session opened at creation covers the whole recordings (an unset period); the
//     deferred start places the cameras and plays forward once the event loop runs. The
//     sequenced start (chosen on the start form) leaves the cameras to the recorded playback
//     script of the program folder (Collaborators.StartScript) and offers only the Timeline,
//     Print and Filters tools; without a script it can load, the window starts normally: the
//     Screen tool first selects screen style 0 (Collaborators.NormalStart), then the exported
//     cameras take their panes.
//  5. Nothing raises out of the window's handlers: playing without a session does nothing. Playing
//     forward from the stopped state refuses a period of the Time panel whose end does not come
//     after its start with an error box ("IDS_35"), and stays stopped.
#pragma once

#include "foundation/threads/Clock.h"
#include "playback/types/PlaybackLibrary.h"
#include "player/panes/PlayerPaneSelection.h"
#include "player/window/MediaPlayerCamera.h"
#include "player/window/MediaPlayerCollaborators.h"
#include "player/window/MediaPlayerRules.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QSlider;
class TDeferredExecute;
class TAudioOutput;
class TF_MediaPlayer;
class TF_MediaPlayerToolPanelTimeline;
class TFadeButton;
class IMediaPlayerSelectionPanel;
class TKestSeekTimeLabel;
class TMediaPlayerCameras;
class TMediaPlayerControls;
class TMediaPlayerPlayback;
class TMediaPlayerScreenMoment;
class TMediaPlayerSound;
class TMediaPlayerToolBox;
class TMediaPlayerToolPanelDock;
class TMediaPlayerToolPanels;
class TPlaybackControlManager;
class TPlayerPaneSelection;
class TScreenObjectsMatrix;
class TShadowLabel;
class TObject;
class TSharedTimer;
class TVisualAudioControl;
struct TPCMAudioData;
struct TScreenViewObjectData;

// A part of the window that a library above the window builds (the exporting control, the Export,
// Print and Snapshots tools). The window is handed the makers of its parts when it is created and
// runs them at the end of its construction, after the matrix and the tool panels, in the order
// given; each fills the Collaborators it serves or hands a handler to ToolPanels().SetHandler. The
// window owns the parts and frees them after the cameras left the matrix, before the playback.
class TMediaPlayerWindowPart {
public:
    virtual ~TMediaPlayerWindowPart() = default;
};
using TMediaPlayerWindowPartMaker = std::unique_ptr<TMediaPlayerWindowPart> (*)(TF_MediaPlayer& Window);
using TMediaPlayerWindowPartMakers = std::vector<TMediaPlayerWindowPartMaker>;

class TF_MediaPlayer : public QWidget {
public:
    // Clock: what the synchronisation of the cameras reads (tests pass the fake clock that also
    // drives the timer engines). Parts: the makers of the parts from above the window, run in
    // this order (a null maker is skipped); none: the window's own parts only.
    TF_MediaPlayer(const TMediaPlayerOptions& Options, const TMediaPlayerLocalObjectsList& Objects,
                   TMediaPlayerCameraFactory CameraFactory, TClock& Clock = MonotonicClock(),
                   const TMediaPlayerWindowPartMakers& Parts = {}, QWidget* Parent = nullptr);
    ~TF_MediaPlayer() override;

    // The collaborators; set before the deferred start runs.
    TMediaPlayerCollaborators Collaborators;

    void Play(TPlaybackDirection Direction);
    void Pause();
    void Stop();
    void NextFrame();
    void PriorFrame();
    void Seek(TDateTime Datetime, TPlaybackRecordLocateMethod Method, bool KeyFrameOnly);
    void Seek(int Seconds, TPlaybackDirection Direction, bool KeyFrameOnly);
    void ChangeSpeed(TPlaybackSpeed Speed);
    void TimelineZoomIn();
    void TimelineZoomOut();
    TPlaybackDirection GetPlaybackDirection() const;
    // The time the playback shows (its pictures may still be on their way to the screen).
    TDateTime GetCurrentTime() const;
    // The time of the moment on the screen: what the date-time display shows, with the pictures
    // and bars of every pane of that moment (MediaPlayerScreenMoment.h); -1.0 before any.
    TDateTime ScreenTime() const;
    void OpenToolPanel(int Index);
    void CloseToolPanel();
    void UpdatePlaybackButtons();
    void UpdateToolPanelsState();
    void ChangeCameraSelection(const TDUID& DUID, const QString& Name, const QString& Server, bool Selected);
    void ChangeTimeSelection(bool UserChange, TDateTime StartTime, TDateTime EndTime);
    // Adds the state to (or removes it from) every camera of the matrix.
    void SetCamerasState(TPlaybackCameraState State, bool Add);
    IMediaPlayerCamera* GetSelectedCamera() const;
    int IndexOfCamera(const TDUID& DUID, const QString& Name, const QString& Server) const;
    void SetProgramFolder(const QString& Folder);
    void SetSnapshotFolder(const QString& Folder);
    // The tool panel of an index (Time 1 to Filters 9), or nullptr.
    QWidget* GetToolPanel(int Index) const;

    // The controls, for the layout and for tests.
    QWidget* pnlPlaybackControls = nullptr;
    TShadowLabel* lblDateTime = nullptr;
    QSlider* tbrSpeed = nullptr;
    TFadeButton* btnPause = nullptr;
    TFadeButton* btnPlayBackward = nullptr;
    TFadeButton* btnPlayForward = nullptr;
    TFadeButton* btnStop = nullptr;
    TFadeButton* btnSeekBackward = nullptr;
    TFadeButton* btnSeekForward = nullptr;
    TKestSeekTimeLabel* lblSeekTime = nullptr;
    QWidget* pnlBackground = nullptr;
    TPlayerPaneSelection* ppsPlayerPaneSelection = nullptr;
    TVisualAudioControl* VisualAudioControl = nullptr;

    TScreenObjectsMatrix& Matrix() const { return *matrix_; }
    TPlaybackControlManager& ControlManager() const;
    TMediaPlayerToolBox& ToolBox() const { return *toolBox_; }
    TF_MediaPlayerToolPanelTimeline& TimelinePanel() const { return *timelinePanel_; }
    TMediaPlayerToolPanels& ToolPanels() const { return *toolPanels_; }
    const TMediaPlayerOptions& Options() const { return options_; }
    TAudioOutput& AudioOutput() const;
    int ActiveToolPanel() const;
    bool FollowRecordings() const;
    TDateTime EarliestRecording() const;
    TDateTime LatestRecording() const;
    bool SeekRunning() const;
    // The parts.
    TMediaPlayerPlayback& Playback() const { return *playback_; }
    TMediaPlayerControls& Controls() const { return *controls_; }
    TMediaPlayerSound& Sound() const { return *sound_; }
    TMediaPlayerCameras& Cameras() const { return *cameras_; }
    const QString& ProgramFolder() const { return programFolder_; }
    const TMediaPlayerLocalObjectsList& LocalObjects() const { return localObjects_; }
    // The local cameras the window may place: the exported ones, and the folders of recordings
    // that the Screen panel adds and forgets. A pane keeps the record it was made with.
    TMediaPlayerPlaybackLocalCameraDataList& LocalCameras() { return localObjects_.Cameras; }
    const std::vector<std::unique_ptr<TMediaPlayerWindowPart>>& Parts() const { return parts_; }
    const QString& SnapshotFolder() const { return snapshotFolder_; }

    // The handlers of the window's own controls.
    void HandleOnPlaybackControlClick(TFadeButton* Sender);
    void tbrSpeedChange();
    void lblSeekTimeChange();
    void ppsPlayerPaneSelectionChangeSelection(TPlayerPaneType Pane);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void LayoutControls();
    void BindPlayback();
    void BindMatrix();
    void DeferredStart();
    void OpenPlaybackSession(const TPlaybackTimePeriod& Period);
    // An exported camera, or a pane of another camera: something to play.
    bool HasCameras() const;
    // The seek buttons' step by the seek label's mode: its seconds, one frame or one bookmark.
    void SeekByStep(TPlaybackDirection Direction);
    // The moment on the screen: looked at again once the call that told the playback's events is
    // over, so that it sees whole answers.
    void LookAtScreen();
    // Looks at it now, and again on the look timer while the playback is between answers.
    void LookAtScreenNow();
    void LookTimerTick(TObject* Sender);
    // The playback stands on an answer the screen may show (TMediaPlayerScreenMoment::Settled).
    bool PlaybackSettled() const;
    // A moment's time on the timeline (unless the person drags it) and in the date-time display.
    void ShowScreenTime(TDateTime Time);
    void ShowDateTime();
    // The tool panels of these indexes that list the screen's cameras and a period.
    std::vector<IMediaPlayerSelectionPanel*> SelectionPanels(std::initializer_list<int> Indexes) const;
    TMediaPlayerCameraEvents CameraEvents();

    bool HandleOnCreateObject(const TScreenViewObjectData& ObjData, QWidget*& Obj);
    void MatrixAttachObject(QWidget* Obj);
    void MatrixReleaseObject(QWidget* Obj);
    void MatrixObjectSelected(int Index);
    void MatrixObjectUnselected();

    void PlaybackSessionOpened();
    void PlaybackStateChanged();
    void PlaybackFramePresented();

    void CameraRecording(IMediaPlayerCamera* Camera, TMediaKind MediaKind,
                         const TPlaybackTimelineRecordingData& Data);
    void CameraTimelineProgress(IMediaPlayerCamera* Camera, int Percent);
    void CameraTimelineDataEnded(IMediaPlayerCamera* Camera);

    TMediaPlayerOptions options_;
    TMediaPlayerLocalObjectsList localObjects_;
    std::unique_ptr<TDeferredExecute> deferredExecute_;
    std::unique_ptr<TMediaPlayerCameras> cameras_;
    std::unique_ptr<TMediaPlayerSound> sound_;
    TMediaPlayerControls* controls_ = nullptr;
    TMediaPlayerToolBox* toolBox_ = nullptr;
    TScreenObjectsMatrix* matrix_ = nullptr;
    std::unique_ptr<TMediaPlayerToolPanels> toolPanels_;
    std::unique_ptr<TMediaPlayerToolPanelDock> dock_;
    TF_MediaPlayerToolPanelTimeline* timelinePanel_ = nullptr;
    std::unique_ptr<TMediaPlayerPlayback> playback_;
    std::unique_ptr<TMediaPlayerScreenMoment> screen_;
    bool lookPosted_ = false;
    TSharedTimer* lookTimer_ = nullptr;
    QString programFolder_;
    QString snapshotFolder_;
    // The pane the pane selection shows, kept over layouts.
    TPlayerPaneType shownPane_ = cpNone;
    // Set while the window frees its parts: selection events of the matrix are then ignored.
    bool destroying_ = false;
    std::vector<std::unique_ptr<TMediaPlayerWindowPart>> parts_;
};

// The window that is open, or nullptr.
TF_MediaPlayer* CurrentMediaPlayer();

// Opens the main window (or brings the open one to the front) with the exported cameras and the
// parts of those makers, shown modeless; Monitor (>= 0) centres it on that screen, clamped to the
// screens present, else it is centred on Owner (when given).
TF_MediaPlayer* ShowMediaPlayer(QWidget* Owner, const TMediaPlayerOptions& Options,
                                const TMediaPlayerLocalObjectsList& Cameras, const QString& ProgramFolder,
                                const QString& SnapshotFolder, int Monitor,
                                TMediaPlayerCameraFactory CameraFactory,
                                const TMediaPlayerWindowPartMakers& Parts = {});
