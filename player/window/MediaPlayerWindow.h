// TF_MediaPlayer: the player's main window. It shows the exported cameras in the screen matrix,
// plays them together through one control manager (forward, backward, pause, stop, frame steps,
// seeks and the 19 speeds), keeps the playback buttons, the date-time and speed display and the
// timeline panel under the panes in step with the playback, plays the sound of the camera chosen
// in its audio pane, and reports the span of the recordings as the time selection until the user
// chooses one.
//
// Contract:
//  1. A top-level widget of the main thread; it is freed when closed (Esc or its close button).
//     It owns the matrix, the control manager, the tool box, the pane selection, the audio pane
//     and the audio output, the tool-panel handlers (with the Time and timeline panels) and,
//     through the matrix, the camera panes; the camera panes are freed when the matrix releases
//     them, before the control manager and the tool panels.
//  2. Camera panes come from the factory given at creation (MediaPlayerCamera.h); a camera the
//     factory refuses, or one that is not an exported camera, is not placed.
//  3. The work of later collaborators (motion search, snapshots, exports, reports, the other tool
//     panels, PTZ, dewarp, object links) reaches the window only through the hooks of
//     TMediaPlayerCollaborators; a hook left empty means "no such collaborator" (nothing running,
//     no panel).
//  4. The playback session opened at creation covers the whole recordings (an unset period); the
//     deferred start places the cameras and plays forward once the event loop runs.
//  5. Nothing raises out of the window's handlers: playing without a session does nothing.
//  6. Sound: the audio pane lists the cameras on screen and follows the selected pane ("Auto
//     selecionar"); only the sound of the camera chosen there is played, unless muted, and only
//     while playing (backward with its sample frames in reverse order). A pause, a stop, a seek, a
//     change of direction and muting silence what the output still holds. A sound device that
//     cannot be opened leaves the window silent (see TAudioOutput).
#pragma once

#include "foundation/threads/Clock.h"
#include "playback/types/PlaybackLibrary.h"
#include "player/panes/PlayerPaneSelection.h"
#include "player/window/MediaPlayerCamera.h"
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
class TMediaPlayerToolBox;
class TMediaPlayerToolPanels;
class TObject;
class TPlaybackControlManager;
class TPlayerPaneSelection;
class TScreenObjectsMatrix;
class TShadowLabel;
class TVisualAudioControl;
struct TPCMAudioData;
struct TScreenViewObjectData;

// Slots for the collaborators that later work plugs into the window.
struct TMediaPlayerCollaborators {
    // Exports: an export is running; stop it (not gracefully) when the window closes; the
    // program folder (with a trailing "/"), from which exports copy the player's files, was set.
    std::function<bool()> IsExporting;
    std::function<void()> StopExporting;
    std::function<void(const QString& Folder)> ProgramFolderSet;
    // Motion search: a search is running; stop it when the window closes.
    std::function<bool()> MotionSearching;
    std::function<void()> StopMotionSearch;
    // Sequenced start: a recorded playback script is replaying.
    std::function<bool()> ScriptReplaying;
    // The tool panels that no tool-panel handler holds (the snapshot explorer's), each a widget
    // the window slides in under the panes; nullptr: none.
    std::function<QWidget*(int Index)> ToolPanel;
    std::function<void(int Index)> ToolPanelOpened;
    std::function<void(int Index)> ToolPanelClosed;
    // Cameras entering and leaving the matrix (motion-search, snapshot and export panels, object
    // links) and the selected camera (filters, PTZ and dewarp).
    std::function<void(IMediaPlayerCamera* Camera)> CameraAttached;
    std::function<void(IMediaPlayerCamera* Camera)> CameraReleased;
    std::function<void(IMediaPlayerCamera* Camera)> CameraSelected;
    std::function<void()> CameraUnselected;
    // Drags over and drops on the matrix (object links, external drag and drop); true: decided.
    std::function<bool(QWidget* Obj, QWidget* Source, int X, int Y, bool& Accept)> DragOver;
    std::function<bool(QWidget* Obj, QWidget* Source, int X, int Y)> DragDrop;
    // The PTZ pane shown by the pane selection's PTZ button; nullptr: none.
    QWidget* PTZPane = nullptr;
};

// A part of the window that a library above the window builds (the exporting control). The
// registered makers run at the end of the window's construction, after the matrix and the tool
// panels, in registration order; the window owns the parts and frees them after the cameras left
// the matrix, before the control manager.
class TMediaPlayerWindowPart {
public:
    virtual ~TMediaPlayerWindowPart() = default;
};
using TMediaPlayerWindowPartMaker = std::unique_ptr<TMediaPlayerWindowPart> (*)(TF_MediaPlayer& Window);
// Main thread, before the window opens; a maker registered twice runs once.
void RegisterMediaPlayerWindowPart(TMediaPlayerWindowPartMaker Maker);

class TF_MediaPlayer : public QWidget {
public:
    // Clock: what the synchronisation of the cameras reads (tests pass the fake clock that also
    // drives the timer engines).
    TF_MediaPlayer(const TMediaPlayerOptions& Options, const TMediaPlayerLocalObjectsList& Objects,
                   TMediaPlayerCameraFactory CameraFactory, TClock& Clock = MonotonicClock(),
                   QWidget* Parent = nullptr);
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
    TDateTime GetCurrentTime() const;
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
    TPlaybackControlManager& ControlManager() const { return *controlManager_; }
    TMediaPlayerToolBox& ToolBox() const { return *toolBox_; }
    TF_MediaPlayerToolPanelTimeline& TimelinePanel() const { return *timelinePanel_; }
    TMediaPlayerToolPanels& ToolPanels() const { return *toolPanels_; }
    const TMediaPlayerOptions& Options() const { return options_; }
    TAudioOutput& AudioOutput() const { return *audioOutput_; }
    int ActiveToolPanel() const { return activeToolPanel_; }
    bool FollowRecordings() const { return followRecordings_; }
    TDateTime EarliestRecording() const { return earliestRecording_; }
    TDateTime LatestRecording() const { return latestRecording_; }
    bool SeekRunning() const { return seekRunning_; }
    const QString& ProgramFolder() const { return programFolder_; }
    const TMediaPlayerLocalObjectsList& LocalObjects() const { return localObjects_; }
    const std::vector<std::unique_ptr<TMediaPlayerWindowPart>>& Parts() const { return parts_; }
    const QString& SnapshotFolder() const { return snapshotFolder_; }

    // The handlers of the window's own controls.
    void HandleOnPlaybackControlClick(TFadeButton* Sender);
    void tbrSpeedChange();
    void lblSeekTimeChange();
    void ppsPlayerPaneSelectionChangeSelection(TPlayerPaneType Pane);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void LayoutControls();
    void BindMatrix();
    void DeferredStart();
    void OpenPlaybackSession(const TPlaybackTimePeriod& Period);
    // The seek buttons' step by the seek label's mode: its seconds, one frame or one bookmark.
    void SeekByStep(TPlaybackDirection Direction);
    void ShowDateTime();
    QString CameraReference(const IMediaPlayerCamera* Camera) const;
    // The tool panels of these indexes that list the screen's cameras and a period.
    std::vector<IMediaPlayerSelectionPanel*> SelectionPanels(std::initializer_list<int> Indexes) const;
    TMediaPlayerCameraEvents CameraEvents();

    bool HandleOnCreateObject(const TScreenViewObjectData& ObjData, QWidget*& Obj);
    void MatrixAttachObject(QWidget* Obj);
    void MatrixReleaseObject(QWidget* Obj);
    void MatrixObjectSelected(int Index);
    void MatrixObjectUnselected();

    void ControlSessionOpened(TObject* Sender);
    void ControlSessionChanged(TObject* Sender);
    void ControlFramePresented(TObject* Sender, const TPlaybackMetadata& Metadata);
    void ControlSeekStarted(TObject* Sender, TDateTime SeekTime);
    void ControlSeekEnded(TObject* Sender, bool Success);

    void CameraTimelineData(IMediaPlayerCamera* Camera, TMediaKind MediaKind,
                            const TPlaybackTimelineData& Data);
    void CameraTimelineProgress(IMediaPlayerCamera* Camera, int Percent);
    void CameraTimelineDataEnded(IMediaPlayerCamera* Camera);
    void CameraAudioData(IMediaPlayerCamera* Camera, const TPCMAudioData& PCM);
    void PlayAudio(const TPCMAudioData& PCM);

    TMediaPlayerOptions options_;
    TMediaPlayerLocalObjectsList localObjects_;
    TMediaPlayerCameraFactory cameraFactory_;
    std::unique_ptr<TDeferredExecute> deferredExecute_;
    TMediaPlayerToolBox* toolBox_ = nullptr;
    TScreenObjectsMatrix* matrix_ = nullptr;
    std::unique_ptr<TMediaPlayerToolPanels> toolPanels_;
    TF_MediaPlayerToolPanelTimeline* timelinePanel_ = nullptr;
    std::unique_ptr<TAudioOutput> audioOutput_;
    std::unique_ptr<TPlaybackControlManager> controlManager_;
    int activeToolPanel_ = mtNone;
    TPlaybackSourceStorage sourceStorage_ = psHotStorage;
    bool followRecordings_ = true;
    TDateTime earliestRecording_ = -1;
    TDateTime latestRecording_ = -1;
    bool seekRunning_ = false;
    bool resumeAfterSeek_ = false;
    QString programFolder_;
    QString snapshotFolder_;
    // The pane the pane selection shows, kept over layouts.
    TPlayerPaneType shownPane_ = cpNone;
    // The direction of the sound the output holds.
    TPlaybackDirection soundDirection_ = pdForward;
    // Set while the window frees its parts: selection events of the matrix are then ignored.
    bool destroying_ = false;
    std::vector<std::unique_ptr<TMediaPlayerWindowPart>> parts_;
};

// The window that is open, or nullptr.
TF_MediaPlayer* CurrentMediaPlayer();

// Opens the main window (or brings the open one to the front) with the exported cameras, shown
// modeless; Monitor (>= 0) centres it on that screen, clamped to the screens present, else it is
// centred on Owner (when given).
TF_MediaPlayer* ShowMediaPlayer(QWidget* Owner, const TMediaPlayerOptions& Options,
                                const TMediaPlayerLocalObjectsList& Cameras, const QString& ProgramFolder,
                                const QString& SnapshotFolder, int Monitor,
                                TMediaPlayerCameraFactory CameraFactory);
