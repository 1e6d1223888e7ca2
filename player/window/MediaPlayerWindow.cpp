/*
 * Joins the player's parts into one top-level window and carries events between them. Cameras
 * enter and leave through the matrix's create, attach and release handlers, which keep the sound,
 * the timeline, the selection panels and the collaborators in step. Playback commands go to the
 * control manager, and their effects return through the handlers set in BindPlayback, which
 * refresh the buttons and panels and ask for a look at the screen. The date-time and the timeline
 * follow the moment of the pictures shown, not the playback time directly. Construction, the
 * posted start and the teardown each depend on their order.
 */
#include "player/window/MediaPlayerWindow.h"

#include "domain/objects/SystemObjects.h"
#include "foundation/threads/DeferredExecute.h"
#include "foundation/threads/SharedTimer.h"
#include "foundation/util/Dialogs.h"
#include "foundation/util/PackedStrings.h"
#include "platform/base/ProcessMemory.h"
#include "playback/control/PlaybackControlManager.h"
#include "playback/control/PlaybackSynchronization.h"
#include "player/audio/VisualAudioControl.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/panels/KestSeekTimeLabel.h"
#include "player/panels/MediaPlayerToolPanelTime.h"
#include "player/panels/MediaPlayerToolPanels.h"
#include "player/start/PlayerStartUp.h"
#include "player/toolbox/MediaPlayerToolBox.h"
#include "player/window/MediaPlayerCameras.h"
#include "player/window/MediaPlayerControls.h"
#include "player/window/MediaPlayerPlayback.h"
#include "player/window/MediaPlayerScreenMoment.h"
#include "player/window/MediaPlayerSelectionPanel.h"
#include "player/window/MediaPlayerSound.h"
#include "player/window/MediaPlayerToolPanelDock.h"
#include "ui/controls/FadeButton.h"
#include "ui/controls/FormTexts.h"
#include "ui/screens/ScreenViews.h"
#include "ui/timeline/TimelineToolPanel.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QSlider>

#include <algorithm>

namespace {

constexpr int kSideWidth = TMediaPlayerControls::Width;
// Space kept free under the matrix. The dock places a panel by the panel's own height, so one
// higher than this plus the 8 pixel gap would cover the lower edge of the matrix.
constexpr int kToolPanelHeight = 140;
const QString kSearchDataProgress = QStringLiteral("SearchDataProgress");

// A QPointer turns null by itself when its widget is destroyed, so callers get either a living
// window or nullptr. It is returned by reference because ShowMediaPlayer assigns it.
QPointer<TF_MediaPlayer>& CurrentWindow() {
    static QPointer<TF_MediaPlayer> window;
    return window;
}

} // namespace

TF_MediaPlayer* CurrentMediaPlayer() {
    return CurrentWindow().data();
}

// ---- Creation -----------------------------------------------------------------------------------

TF_MediaPlayer::TF_MediaPlayer(const TMediaPlayerOptions& Options,
                               const TMediaPlayerLocalObjectsList& Objects,
                               TMediaPlayerCameraFactory CameraFactory, TClock& Clock,
                               const TMediaPlayerWindowPartMakers& Parts, QWidget* Parent)
    : QWidget(Parent, Qt::Window), options_(Options), localObjects_(Objects) {
    // An accepted close deletes the window, so a pointer to it must not be kept past its closing;
    // CurrentMediaPlayer gives the one that still exists.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Kestrova Media Player"));
    setWindowFlags((windowFlags() | Qt::WindowMaximizeButtonHint) & ~Qt::WindowMinimizeButtonHint);
    setMinimumSize(860, 680);
    resize(1000, 700);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(21, 21, 21));
    setPalette(palette);

    // The parts, in the order they depend on each other.
    deferredExecute_ = std::make_unique<TDeferredExecute>();
    // The cameras come before the controls, because the matrix handlers bound in BuildControls
    // look every widget up in them. Playback is bound after the controls, because its handlers
    // reach the sound, the buttons, the dock and the timeline.
    cameras_ = std::make_unique<TMediaPlayerCameras>(localObjects_, std::move(CameraFactory), options_);
    BuildControls();
    playback_ = std::make_unique<TMediaPlayerPlayback>(Clock);
    BindPlayback();
    TMediaPlayerScreenMoment::TSource screen;
    screen.Panes = [this] { return cameras_->Panes(); };
    screen.Settled = [this] { return PlaybackSettled(); };
    screen.Time = [this] { return GetCurrentTime(); };
    screen.OnShowTime = [this](TDateTime Time) { ShowScreenTime(Time); };
    screen_ = std::make_unique<TMediaPlayerScreenMoment>(std::move(screen));
    lookTimer_ = NewSharedTimer();
    // The timer runs only while the screen is between answers: LookAtScreenNow and the
    // OnMomentComposed handler switch it on and off.
    lookTimer_->SetInterval(10);
    lookTimer_->SetOnTimer(TNotifyEvent::Of<&TF_MediaPlayer::LookTimerTick>(this));

    lblSeekTime->SetSeekTime(60);
    UpdatePlaybackButtons();
    UpdateToolPanelsState();
    // Selecting a button raises OnButtonSelected, which opens the panel of that tool; this is how
    // the first panel appears.
    toolBox_->SelectButton(mtTime);

    // The stand-alone player offers no choice of cameras.
    toolBox_->SetButtonVisible(mtScreen, false);
    TPlaybackTimePeriod unset;
    unset.SetDefaults();
    OpenPlaybackSession(unset);
    // The parts are made last, so a maker finds the controls, the playback and an open session
    // ready. Null makers are skipped. Every function in Collaborators is tested before it is
    // called, as a window may run without the part that would set it.
    for (TMediaPlayerWindowPartMaker maker : Parts)
        if (maker)
            parts_.push_back(maker(*this));
    // Posted rather than called: ShowMediaPlayer sets the program folder only after the
    // constructor has returned, and the start needs that folder to find its script.
    deferredExecute_->Execute([this] { DeferredStart(); }, etPost);
}

TF_MediaPlayer::~TF_MediaPlayer() {
    // Only the window that is registered clears the pointer; one constructed directly, without
    // ShowMediaPlayer, must leave another window's entry alone.
    if (CurrentWindow() == this)
        CurrentWindow().clear();
    // Export and motion search are stopped before anything is taken apart, while the cameras and
    // the playback still exist.
    if (Collaborators.StopExporting)
        Collaborators.StopExporting();
    if (Collaborators.StopMotionSearch)
        Collaborators.StopMotionSearch();
    // Every camera leaves through the release handler and is freed while the managers still exist.
    destroying_ = true;
    // The removal runs MatrixReleaseObject for the cameras. With destroying_ set already, the
    // handlers skip refreshing buttons and panels, and SelectionPanels returns an empty list.
    matrix_->RemoveObjects();
    // Taken from the back one by one, so that the parts go in the reverse order of their making
    // and a later part may rely on an earlier one to its end.
    while (!parts_.empty())
        parts_.pop_back();
    // The matrix is a child widget that Qt would free only after this destructor, when the
    // playback is gone. It is deleted here instead and set to null, which LayoutControls tests.
    delete matrix_;
    matrix_ = nullptr;
    playback_.reset();
    // The dock goes before the tool panels because it holds a reference to them.
    dock_.reset();
    toolPanels_.reset();
    sound_.reset();
    lookTimer_->Stop();
    ReleaseSharedTimer(lookTimer_);
    deferredExecute_.reset();
    // The cameras' pictures, decoders and caches were freed just now by several threads: their
    // memory goes back to the system rather than waiting in the allocator for a window that may
    // not open again.
    ReturnFreedMemory();
}

void TF_MediaPlayer::BuildControls() {
    ppsPlayerPaneSelection = new TPlayerPaneSelection(this);
    ppsPlayerPaneSelection->OnChangeSelection = [this](TPlayerPaneSelection*, TPlayerPaneType Pane) {
        ppsPlayerPaneSelectionChangeSelection(Pane);
    };
    // The sound part must exist before LayoutControls runs, which moves and shows its audio pane.
    sound_ = std::make_unique<TMediaPlayerSound>(this, options_.AudioPlayBufferTime);
    VisualAudioControl = &sound_->Pane();

    controls_ = new TMediaPlayerControls(this);
    controls_->OnButtonClick = [this](TFadeButton* Sender) { HandleOnPlaybackControlClick(Sender); };
    controls_->OnSpeedChange = [this](TPlaybackSpeed) { tbrSpeedChange(); };
    controls_->OnSeekStepChange = [this] { lblSeekTimeChange(); };
    // The pointers from here to lblSeekTime are second names for children of controls_ and own
    // nothing. HandleOnPlaybackControlClick compares the sender with them, so each has to point to
    // the very widget that controls_ raises the click for.
    pnlPlaybackControls = controls_;
    lblDateTime = controls_->lblDateTime;
    tbrSpeed = controls_->tbrSpeed;
    btnPause = controls_->btnPause;
    btnPlayBackward = controls_->btnPlayBackward;
    btnPlayForward = controls_->btnPlayForward;
    btnStop = controls_->btnStop;
    btnSeekBackward = controls_->btnSeekBackward;
    btnSeekForward = controls_->btnSeekForward;
    lblSeekTime = controls_->lblSeekTime;

    pnlBackground = new QWidget(this);
    pnlBackground->setAutoFillBackground(true);
    QPalette black = pnlBackground->palette();
    black.setColor(QPalette::Window, Qt::black);
    pnlBackground->setPalette(black);
    // The matrix is laid out from the background's size, so a resize of the background alone must
    // reach LayoutControls too, through eventFilter.
    pnlBackground->installEventFilter(this);

    toolBox_ = new TMediaPlayerToolBox(this);
    toolBox_->OnButtonSelected = [this](TMediaPlayerToolBox*, int Index) { OpenToolPanel(Index); };
    toolPanels_ = std::make_unique<TMediaPlayerToolPanels>(this);
    dock_ = std::make_unique<TMediaPlayerToolPanelDock>(*pnlBackground, *toolPanels_, Collaborators);
    // Selecting and opening call each other: a click opens the panel, the dock selects the button,
    // and if that raises the selection event again, Open returns at once because the index is
    // active already.
    dock_->OnSelectTool = [this](int Index) { toolBox_->SelectButton(Index); };
    // The timeline panel hears of every camera and recording from the start.
    timelinePanel_ = &toolPanels_->Timeline().GetPanel();

    matrix_ = new TScreenObjectsMatrix(pnlBackground);
    matrix_->DragGroup = 1;
    matrix_->KeepObjectsOnStyleChange = options_.KeepObjectsOnStyleChange;
    // The matrix obtains style layouts and camera widgets through these handlers, so they are
    // bound before the first style is loaded.
    BindMatrix();
    matrix_->LoadScreenStyle(0);
    LayoutControls();
}

// Places everything from the window's current size. In a window 700 high the matrix gets 700 - 140
// - 16 = 544 pixels from y 8, so it ends at 552 and leaves 148: the gap of 8 and the strip of 140
// for the tool panels. Sizes are held at zero or more, as a small window would otherwise give
// negative ones.
void TF_MediaPlayer::LayoutControls() {
    // The matrix is built last and set to null in the destructor before the dock is freed, so
    // while it exists the other widgets and the dock used below exist as well.
    if (!matrix_ || !toolBox_)
        return;
    pnlPlaybackControls->move(0, height() - TMediaPlayerControls::Height);
    pnlBackground->setGeometry(kSideWidth, 0, std::max(0, width() - kSideWidth), height());
    ppsPlayerPaneSelection->move(0, 0);
    ppsPlayerPaneSelection->resize(kSideWidth, ppsPlayerPaneSelection->height());
    // QRect's bottom is the last row inside, so 1 is added to reach the first free row, then a gap
    // of 6. Below a selector 30 high at y 0 the pane starts at 29 + 1 + 6 = 36. The PTZ pane takes
    // the same place, as the two are not shown together.
    VisualAudioControl->move(0, ppsPlayerPaneSelection->geometry().bottom() + 1 + 6);
    if (Collaborators.PTZPane)
        Collaborators.PTZPane->move(0, ppsPlayerPaneSelection->geometry().bottom() + 1 + 6);
    // Run again with the pane shown already, because the tool box's place and height depend on the
    // positions just set.
    ppsPlayerPaneSelectionChangeSelection(shownPane_);
    // The tool panels slide into the space under the matrix.
    matrix_->setGeometry(8, 8, std::max(0, pnlBackground->width() - 16),
                         std::max(0, pnlBackground->height() - kToolPanelHeight - 16));
    dock_->Relayout();
}

void TF_MediaPlayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutControls();
    toolBox_->Loaded();
}

bool TF_MediaPlayer::eventFilter(QObject* watched, QEvent* event) {
    // LayoutControls itself resizes the background, which can lead back here. The nested call sets
    // the same size again, for which Qt sends no further resize event, so the recursion ends.
    if (watched == pnlBackground && event->type() == QEvent::Resize && !destroying_)
        LayoutControls();
    return QWidget::eventFilter(watched, event);
}

void TF_MediaPlayer::ppsPlayerPaneSelectionChangeSelection(TPlayerPaneType Pane) {
    shownPane_ = Pane;
    if (Collaborators.PTZPane)
        Collaborators.PTZPane->setVisible(Pane == cpPTZ);
    VisualAudioControl->setVisible(Pane == cpAudio);
    // The tool box starts under whichever pane is visible and fills the space down to the playback
    // controls. When PTZ is chosen but there is no PTZ pane, it starts right under the selector.
    QWidget* above = ppsPlayerPaneSelection;
    if (Pane == cpPTZ && Collaborators.PTZPane)
        above = Collaborators.PTZPane;
    else if (Pane == cpAudio)
        above = VisualAudioControl;
    const int top = above->geometry().bottom() + 1 + 2;
    toolBox_->setGeometry(0, top, kSideWidth, std::max(0, pnlPlaybackControls->y() - top - 1));
}

void TF_MediaPlayer::DeferredStart() {
    // The sequenced start replays the recorded script of the program folder, which places the
    // cameras itself; a script that cannot be loaded falls back to the normal start.
    if (PlayerSequencedStart() && Collaborators.StartScript &&
        Collaborators.StartScript(programFolder_ + QString::fromUtf16(PlaybackScriptFileName))) {
        // While a script replays, only the timeline, print and filters tools stay on offer.
        for (int tool = mtTime; tool <= mtFilters; ++tool)
            toolBox_->SetButtonVisible(tool, tool == mtTimeline || tool == mtPrint || tool == mtFilters);
        // The script decides which camera stands where, so dragging is switched off.
        matrix_->DragDropEnabled = false;
    } else {
        if (Collaborators.NormalStart)
            Collaborators.NormalStart();
        // Sequence export is not offered after a normal start. The cameras are then placed one by
        // one through AddObject, which leads to HandleOnCreateObject for the pane itself.
        toolBox_->SetButtonVisible(mtSequenceExport, false);
        for (const TMediaPlayerPlaybackLocalCameraData& camera : localObjects_.Cameras)
            matrix_->AddObject(soCamera, EncodeObjectReference(camera.DUID, camera.Name, camera.ServerID), {},
                               {}, -1);
    }
    toolBox_->SelectButton(mtTimeline);
    // This calls the playback directly and not the window's Play, which in the stopped state would
    // open a second session from the time panel's period. The session opened by the constructor is
    // the one to be played.
    if (HasCameras())
        playback_->Play(pdForward);
}

// ---- Playback -----------------------------------------------------------------------------------

void TF_MediaPlayer::BindPlayback() {
    playback_->OnSessionOpened = [this] { PlaybackSessionOpened(); };
    playback_->OnStateChanged = [this] { PlaybackStateChanged(); };
    playback_->OnFramePresented = [this] { PlaybackFramePresented(); };
    // The screen keeps the moment it shows until the seek's own is there, pictures and date-time
    // together; where no camera has a picture (a period without recordings) that is the time
    // sought, once the seek is over.
    playback_->OnSeekStarted = [this] {
        sound_->SeekStarted();
        LookAtScreen();
    };
    playback_->OnSeekEnded = [this] { LookAtScreen(); };
}

// True as soon as the list given at creation has a camera, even before any is placed. The second
// test covers an empty list with cameras placed on the matrix later.
bool TF_MediaPlayer::HasCameras() const {
    return !localObjects_.Cameras.isEmpty() || cameras_->Count() > 0;
}

TPlaybackControlManager& TF_MediaPlayer::ControlManager() const {
    return playback_->Manager();
}

bool TF_MediaPlayer::FollowRecordings() const {
    return playback_->Recordings().Following();
}

TDateTime TF_MediaPlayer::EarliestRecording() const {
    return playback_->Recordings().Earliest();
}

TDateTime TF_MediaPlayer::LatestRecording() const {
    return playback_->Recordings().Latest();
}

bool TF_MediaPlayer::SeekRunning() const {
    return playback_->SeekRule().Running();
}

void TF_MediaPlayer::OpenPlaybackSession(const TPlaybackTimePeriod& Period) {
    playback_->OpenSession(Period);
    // The whole recordings, opened first, show as the exported period.
    toolPanels_->Time().GetPanel().SetTimePeriod(
        TimePanelPeriod(Period, localObjects_.StartTime, localObjects_.EndTime));
}

void TF_MediaPlayer::Play(TPlaybackDirection Direction) {
    // Without a camera there is nothing to play.
    if (!HasCameras())
        return;
    // Only playing forward from the stopped state opens a new session with the period of the time
    // panel. Playing backward, or on from a pause, keeps the session that is open and goes
    // straight to the last line.
    if (Direction == pdForward && playback_->State() == stStopped) {
        const TPlaybackTimePeriod period = toolPanels_->Time().GetPanel().GetTimePeriod();
        // A period that ends before it starts would open a session of nothing: it is refused with
        // the message the other period choices give, and the person may correct it.
        if (!PeriodEndsAfterStart(period)) {
            ShowMessageBox(this,
                           TFormTexts({QStringLiteral("TF_MediaPlayer")}).Text(QStringLiteral("IDS_35")),
                           mbError, mbbOK);
            return;
        }
        toolBox_->SelectButton(mtTimeline);
        OpenPlaybackSession(period);
        // The new session plays from the start of its period, not from the time shown last.
        playback_->StartAt(PeriodPlayStart(period, Now()));
    }
    playback_->Play(Direction);
}

void TF_MediaPlayer::Pause() {
    playback_->Manager().Pause();
}

void TF_MediaPlayer::Stop() {
    playback_->Manager().Stop();
}

void TF_MediaPlayer::NextFrame() {
    playback_->Manager().NextFrame();
}

void TF_MediaPlayer::PriorFrame() {
    playback_->Manager().PriorFrame();
}

void TF_MediaPlayer::Seek(TDateTime Datetime, TPlaybackRecordLocateMethod Method, bool KeyFrameOnly) {
    // Stopped, the cameras still hold the session: a moment dragged to on the timeline (or a
    // snapshot's) is shown, paused there, rather than moving the time shown alone.
    if (playback_->State() == stStopped && playback_->SessionOpened())
        playback_->Manager().Pause();
    playback_->Manager().Seek(Datetime, Method, KeyFrameOnly);
}

void TF_MediaPlayer::Seek(int Seconds, TPlaybackDirection Direction, bool KeyFrameOnly) {
    playback_->Manager().Seek(Seconds, Direction, KeyFrameOnly);
}

void TF_MediaPlayer::ChangeSpeed(TPlaybackSpeed Speed) {
    controls_->ShowSpeed(Speed);
    // The date-time text contains the speed and must be written anew when the speed changes. A
    // screen time of 0 means that no moment has been shown yet, so there is no text to renew.
    if (playback_->ChangeSpeed(Speed) && ScreenTime() > 0)
        ShowDateTime();
}

void TF_MediaPlayer::TimelineZoomIn() {
    timelinePanel_->SetZoom(TimelineZoomInOf(timelinePanel_->GetZoom()));
}

void TF_MediaPlayer::TimelineZoomOut() {
    timelinePanel_->SetZoom(TimelineZoomOutOf(timelinePanel_->GetZoom()));
}

TPlaybackDirection TF_MediaPlayer::GetPlaybackDirection() const {
    return playback_->Direction();
}

TDateTime TF_MediaPlayer::GetCurrentTime() const {
    return playback_->CurrentTime();
}

// The moment of the pictures on the screen, which can lag behind GetCurrentTime, the time of the
// playback, for instance until the pictures of a seek are there.
TDateTime TF_MediaPlayer::ScreenTime() const {
    return screen_->Time();
}

// Gathers requests: however many state changes, frames and seeks ask before the posted call runs,
// lookPosted_ lets only one be posted. Being posted, the look also runs after the handler that
// asked for it has finished.
void TF_MediaPlayer::LookAtScreen() {
    if (lookPosted_ || destroying_)
        return;
    lookPosted_ = true;
    deferredExecute_->Execute(
        [this] {
            // Cleared before the look, so that a request raised during the look posts another
            // instead of being lost.
            lookPosted_ = false;
            LookAtScreenNow();
        },
        etPost);
}

void TF_MediaPlayer::LookAtScreenNow() {
    if (destroying_)
        return;
    screen_->Look();
    // Without an answer outstanding the timer rests, and the next look comes from an event through
    // LookAtScreen.
    lookTimer_->SetEnabled(screen_->BetweenAnswers());
}

void TF_MediaPlayer::LookTimerTick(TObject*) {
    LookAtScreenNow();
}

// Tells whether the pictures on the screen belong to the playback's present moment. A single
// unsettled camera makes the answer false for the whole screen; without any pane the loop has
// nothing to wait for, and the seek tests alone decide.
bool TF_MediaPlayer::PlaybackSettled() const {
    if (destroying_)
        return false;
    const TPlaybackControlManager& manager = playback_->Manager();
    if (manager.Seeking())
        return false;
    // A seek that has not landed shows the time sought, not yet the pictures of its frames.
    if (manager.SyncManager().Shown().SeekPending())
        return false;
    for (IMediaPlayerCamera* camera : cameras_->Panes())
        if (!camera->MomentSettled())
            return false;
    return true;
}

void TF_MediaPlayer::ShowScreenTime(TDateTime Time) {
    if (destroying_)
        return;
    // The timeline stays where the person drags it.
    if (!timelinePanel_->Moving())
        timelinePanel_->SetCurrentTime(Time);
    ShowDateTime();
}

void TF_MediaPlayer::ShowDateTime() {
    controls_->ShowDateTime(PlaybackDateTimeText(ScreenTime(), playback_->Speed()));
}

void TF_MediaPlayer::HandleOnPlaybackControlClick(TFadeButton* Sender) {
    if (Sender == btnPause)
        Pause();
    else if (Sender == btnPlayBackward)
        Play(pdBackward);
    else if (Sender == btnPlayForward)
        Play(pdForward);
    else if (Sender == btnStop)
        Stop();
    else if (Sender == btnSeekBackward || Sender == btnSeekForward)
        SeekByStep(Sender == btnSeekForward ? pdForward : pdBackward);
}

// The step label decides what a click on a seek button means. In smTime mode, with the 60 set at
// creation, the forward button seeks 60 seconds forward; the number stays positive and the
// direction is passed beside it. Frame and bookmark modes ignore the number and move by one.
void TF_MediaPlayer::SeekByStep(TPlaybackDirection Direction) {
    switch (lblSeekTime->SeekMode()) {
    case smTime:
        Seek(lblSeekTime->SeekTime(), Direction, false);
        return;
    case smFrame:
        if (Direction == pdForward)
            NextFrame();
        else
            PriorFrame();
        return;
    case smBookmark:
        if (Direction == pdForward)
            timelinePanel_->JumpToNextBookmark();
        else
            timelinePanel_->JumpToPriorBookmark();
        return;
    }
}

void TF_MediaPlayer::lblSeekTimeChange() {
    controls_->ShowSeekHints();
}

void TF_MediaPlayer::tbrSpeedChange() {
    ChangeSpeed(PlaybackSpeedOfPosition(tbrSpeed->value()));
}

void TF_MediaPlayer::UpdatePlaybackButtons() {
    TPlaybackButtonsInput input = playback_->ButtonsInput();
    // A function that is not set counts as false, so without an export or search part the buttons
    // depend on the playback and the cameras alone.
    input.ScriptReplaying = Collaborators.ScriptReplaying && Collaborators.ScriptReplaying();
    input.Exporting = Collaborators.IsExporting && Collaborators.IsExporting();
    input.MotionSearching = Collaborators.MotionSearching && Collaborators.MotionSearching();
    input.HasCameras = HasCameras();
    controls_->ShowButtons(PlaybackButtonsState(input));
}

void TF_MediaPlayer::UpdateToolPanelsState() {
    if (destroying_)
        return;
    TToolPanelsInput input;
    input.Stopped = playback_->State() == stStopped;
    input.Exporting = Collaborators.IsExporting && Collaborators.IsExporting();
    input.MotionSearching = Collaborators.MotionSearching && Collaborators.MotionSearching();
    input.CameraSelected = GetSelectedCamera() != nullptr;
    // Called at every update made while stopped, not just at the moment of stopping: a change of
    // the camera selection leads here as well. The handler must therefore bear being called
    // repeatedly.
    if (input.Stopped && Collaborators.PlaybackStopped)
        Collaborators.PlaybackStopped();
    dock_->ApplyStates(ToolPanelsState(input));
}

void TF_MediaPlayer::PlaybackSessionOpened() {
    PlaybackStateChanged();
    // The recordings on the timeline belong to the previous session; those of the new one arrive
    // through CameraRecording.
    timelinePanel_->ClearAllRecordingData();
}

void TF_MediaPlayer::PlaybackStateChanged() {
    // The sound comes first, so that a pause or stop is heard at once and does not wait for the
    // buttons and panels to be redrawn.
    sound_->PlaybackChanged(playback_->State(), playback_->Direction());
    UpdatePlaybackButtons();
    UpdateToolPanelsState();
    LookAtScreen();
}

void TF_MediaPlayer::PlaybackFramePresented() {
    LookAtScreen();
    // The collaborators receive the playback time of the frame just presented, not the screen's
    // time, whose look has only been posted.
    if (Collaborators.TimeChanged)
        Collaborators.TimeChanged(GetCurrentTime());
}

// ---- Tool panels --------------------------------------------------------------------------------

QWidget* TF_MediaPlayer::GetToolPanel(int Index) const {
    return dock_->Panel(Index);
}

int TF_MediaPlayer::ActiveToolPanel() const {
    return dock_->Active();
}

void TF_MediaPlayer::OpenToolPanel(int Index) {
    dock_->Open(Index);
}

void TF_MediaPlayer::CloseToolPanel() {
    dock_->Close();
}

std::vector<IMediaPlayerSelectionPanel*>
TF_MediaPlayer::SelectionPanels(std::initializer_list<int> Indexes) const {
    // Panels are not created for a window that is going away.
    if (destroying_)
        return {};
    return dock_->SelectionPanels(Indexes);
}

// ---- Closing ------------------------------------------------------------------------------------

void TF_MediaPlayer::closeEvent(QCloseEvent* event) {
    // A part may keep the window open: an export still running that the person chose to finish.
    if (Collaborators.MayClose && !Collaborators.MayClose()) {
        // Ignoring the event keeps the window open and also alive, since an accepted close would
        // delete it.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// ---- Keys ---------------------------------------------------------------------------------------

void TF_MediaPlayer::keyPressEvent(QKeyEvent* event) {
    // The open tool panel takes part in the choice, so the same key can act differently under
    // different panels. A key with an action ends here; kaNone falls through to the base class,
    // which lets the parent have it.
    switch (MediaPlayerKeyAction(event->key(), event->text(), dock_->Active())) {
    case kaClose:
        close();
        return;
    case kaZoomIn:
        TimelineZoomIn();
        return;
    case kaZoomOut:
        TimelineZoomOut();
        return;
    case kaNextFrame:
        NextFrame();
        return;
    case kaPriorFrame:
        PriorFrame();
        return;
    case kaNone:
        break;
    }
    QWidget::keyPressEvent(event);
}

// ---- Cameras ------------------------------------------------------------------------------------

IMediaPlayerCamera* TF_MediaPlayer::GetSelectedCamera() const {
    return cameras_->Find(matrix_->Objects(matrix_->SelectedIndex()));
}

// Searches the cells rather than the camera list, because callers need a cell index that the
// matrix can select. A camera that is not on the screen gives -1.
int TF_MediaPlayer::IndexOfCamera(const TDUID& DUID, const QString& Name, const QString& Server) const {
    for (int i = 0; i < matrix_->CellCount(); ++i) {
        const IMediaPlayerCamera* camera = cameras_->Find(matrix_->Objects(i));
        if (camera && TMediaPlayerCameras::SameCamera(camera->ObjectData(), DUID, Name, Server))
            return i;
    }
    return -1;
}

void TF_MediaPlayer::SetProgramFolder(const QString& Folder) {
    programFolder_ = Folder.trimmed();
    // File names are appended directly to the folder, so it must end in a slash: " D:/Rec "
    // becomes "D:/Rec/". An empty folder stays empty, since a lone slash would mean the root.
    if (!programFolder_.isEmpty() && !programFolder_.endsWith(u'/'))
        programFolder_ += u'/';
    if (Collaborators.ProgramFolderSet)
        Collaborators.ProgramFolderSet(programFolder_);
}

void TF_MediaPlayer::SetSnapshotFolder(const QString& Folder) {
    // A null string leaves the present folder as it is, while an empty one that is not null
    // replaces it.
    if (Folder.isNull())
        return;
    snapshotFolder_ = Folder.trimmed();
    if (!snapshotFolder_.isEmpty() && !snapshotFolder_.endsWith(u'/'))
        snapshotFolder_ += u'/';
    // The cameras on the screen take the new folder at once; those placed later get it from
    // snapshotFolder_ in HandleOnCreateObject.
    for (int i = 0; i < matrix_->CellCount(); ++i) {
        if (IMediaPlayerCamera* camera = cameras_->Find(matrix_->Objects(i)))
            camera->SetSnapshotFolder(snapshotFolder_);
    }
}

void TF_MediaPlayer::ChangeCameraSelection(const TDUID& DUID, const QString& Name, const QString& Server,
                                           bool Selected) {
    timelinePanel_->CameraSelection(EncodeObjectReference(DUID, Name, Server), Selected);
    // The snapshot panel is left out here and in ChangeTimeSelection, as it takes no selection or
    // period; it does hear of cameras being added and removed.
    for (IMediaPlayerSelectionPanel* panel : SelectionPanels({mtMotionSearch, mtExport}))
        panel->CameraSelection(DUID, Name, Server, Selected);
}

// Reaches the cameras that are on the screen at this moment. The state is not remembered here for
// a camera placed later.
void TF_MediaPlayer::SetCamerasState(TPlaybackCameraState State, bool Add) {
    for (int i = 0; i < matrix_->CellCount(); ++i) {
        IMediaPlayerCamera* camera = cameras_->Find(matrix_->Objects(i));
        if (!camera)
            continue;
        if (Add)
            camera->AddState(State);
        else
            camera->RemoveState(State);
    }
}

void TF_MediaPlayer::ChangeTimeSelection(bool UserChange, TDateTime StartTime, TDateTime EndTime) {
    // A choice made by the user ends the following of the recordings; otherwise
    // CameraTimelineDataEnded would replace it with the whole span when the next camera finishes
    // its search.
    if (UserChange)
        playback_->Recordings().StopFollowing();
    timelinePanel_->SetTimeSelectionStart(StartTime);
    timelinePanel_->SetTimeSelectionEnd(EndTime);
    timelinePanel_->SetTimeSelectionActive(true);
    for (IMediaPlayerSelectionPanel* panel : SelectionPanels({mtMotionSearch, mtExport})) {
        panel->SetInitialTime(StartTime);
        panel->SetFinalTime(EndTime);
    }
}

void TF_MediaPlayer::BindMatrix() {
    matrix_->OnCreateObject = [this](TScreenObjectsMatrix*, const TScreenViewObjectData& ObjData,
                                     const QString&,
                                     QWidget*& Obj) { return HandleOnCreateObject(ObjData, Obj); };
    matrix_->OnGetObjectEvents = [this](TScreenObjectsMatrix*, QWidget* Obj) {
        return cameras_->Find(Obj) != nullptr;
    };
    matrix_->OnGetObjectInputSource = [this](TScreenObjectsMatrix*,
                                             QWidget* Obj) -> IScreenObjectInputSource* {
        IMediaPlayerCamera* camera = cameras_->Find(Obj);
        return camera ? camera->InputSource() : nullptr;
    };
    matrix_->OnGetScreenStyleData = [](TScreenObjectsMatrix*, int StyleID, QString& Data) {
        TDadosEstiloMosaico style;
        if (!MediaPlayerScreenStylesList().Locate(StyleID, style))
            return false;
        Data = style.Dados;
        return true;
    };
    matrix_->OnGetViewData = [](TScreenObjectsMatrix*, int ScreenStyle, const QString& ID,
                                TScreenViewData& Data) {
        TMediaPlayerViewData view;
        // The view's text is parsed into Data only when a view with this ID exists for the style;
        // an unknown view and an unreadable one both give false.
        return MediaPlayerViewsList().Locate(ID, ScreenStyle, view) && ParseScreenViewData(view.Data, Data);
    };
    matrix_->OnAttachObject = [this](TScreenObjectsMatrix*, QWidget* Obj) { MatrixAttachObject(Obj); };
    matrix_->OnReleaseObject = [this](TScreenObjectsMatrix*, QWidget* Obj) { MatrixReleaseObject(Obj); };
    matrix_->OnObjectSelected = [this](TScreenObjectsMatrix*, int Index) { MatrixObjectSelected(Index); };
    matrix_->OnObjectUnselected = [this](TScreenObjectsMatrix*, int) { MatrixObjectUnselected(); };
    matrix_->OnCanSelectObject = [this](TScreenObjectsMatrix*, QWidget* Obj, bool& Allow) {
        // Without a collaborator Allow keeps the value the matrix passed in.
        if (Collaborators.CanSelectObject)
            Allow = Collaborators.CanSelectObject(Obj);
    };
    matrix_->OnObjectDragOver = [this](TScreenObjectsMatrix*, QWidget* Obj, QWidget* Source, TDragState,
                                       int X, int Y, bool& Accept) {
        // Without a collaborator the answer is false and Accept is left untouched.
        return Collaborators.DragOver && Collaborators.DragOver(Obj, Source, X, Y, Accept);
    };
    matrix_->OnObjectDragDrop = [this](TScreenObjectsMatrix*, QWidget* Obj, QWidget* Source, int X, int Y) {
        return Collaborators.DragDrop && Collaborators.DragDrop(Obj, Source, X, Y);
    };
}

// Makes the pane of a camera for the matrix. It returns false, leaving Obj as it was, when the
// data describes no camera, when the camera is on the screen already or when the factory makes
// none. On success the widget goes to the matrix and is freed in MatrixReleaseObject.
bool TF_MediaPlayer::HandleOnCreateObject(const TScreenViewObjectData& ObjData, QWidget*& Obj) {
    TMediaPlayerPlaybackCameraData data;
    TMediaPlayerObjectData objectData;
    if (!cameras_->Describe(ObjData, data, objectData))
        return false;
    const int shown = IndexOfCamera(objectData.DUID, objectData.Name, objectData.Server);
    if (shown >= 0) {
        // A camera appears only once: asking for it again selects the cell it already has. The
        // test avoids selecting a cell that is selected now.
        if (matrix_->SelectedIndex() != shown)
            matrix_->SetSelectedIndex(shown);
        return false;
    }
    IMediaPlayerCamera* camera = cameras_->Make(data, objectData);
    if (!camera)
        return false;
    // The folder, the events and the collaborators' preparation come before the camera joins the
    // managers, so whatever it raises while joining already finds its handlers.
    camera->SetSnapshotFolder(snapshotFolder_);
    camera->SetEvents(CameraEvents());
    if (Collaborators.CameraCreated)
        Collaborators.CameraCreated(camera, data);
    camera->AttachToControlManager(playback_->Manager());
    camera->AttachToSyncManager(playback_->Manager().SyncManager());
    Obj = camera->Widget();
    return true;
}

// The handlers capture the window, so no camera may raise them after the window has gone; the
// destructor therefore removes the cameras first.
TMediaPlayerCameraEvents TF_MediaPlayer::CameraEvents() {
    TMediaPlayerCameraEvents events;
    events.OnRecording = [this](IMediaPlayerCamera* Camera, TMediaKind Kind,
                                const TPlaybackTimelineRecordingData& Data) {
        CameraRecording(Camera, Kind, Data);
    };
    events.OnTimelineProgress = [this](IMediaPlayerCamera* Camera, int Percent) {
        CameraTimelineProgress(Camera, Percent);
    };
    events.OnTimelineDataEnded = [this](IMediaPlayerCamera* Camera) { CameraTimelineDataEnded(Camera); };
    events.OnAudioData = [this](IMediaPlayerCamera* Camera, const TPCMAudioData& PCM) {
        const TMediaPlayerObjectData& data = Camera->ObjectData();
        // State and direction are read when the block arrives, so sound decoded before a pause but
        // delivered after it is judged as paused.
        sound_->Sound(data.Name, data.Server, PCM, playback_->State(), playback_->Direction());
    };
    events.OnBookmarks = [this](IMediaPlayerCamera* Camera, const TSerializableBookmarkDataList& List) {
        timelinePanel_->AddBookmarkData(TMediaPlayerCameras::Reference(*Camera), List);
    };
    events.OnMomentComposed = [this](IMediaPlayerCamera* Camera) {
        screen_->Composed(Camera);
        // A finished composition may be the answer awaited or leave others open, so the timer is
        // set anew each time.
        lookTimer_->SetEnabled(screen_->BetweenAnswers());
    };
    events.OnSessionOpened = [this](IMediaPlayerCamera*) { LookAtScreen(); };
    return events;
}

void TF_MediaPlayer::MatrixAttachObject(QWidget* Obj) {
    IMediaPlayerCamera* camera = cameras_->Find(Obj);
    if (!camera)
        return;
    const TMediaPlayerObjectData& data = camera->ObjectData();
    const QString description = cameras_->Description(data);
    sound_->CameraPlaced(data.Name, description, data.Server, matrix_->ScreenStyleID());
    timelinePanel_->AddCamera(TMediaPlayerCameras::Reference(*camera), description);
    for (IMediaPlayerSelectionPanel* panel : SelectionPanels({mtMotionSearch, mtSnapshots, mtExport}))
        panel->AddCamera(data.DUID, data.Name, data.Server, description);
    if (Collaborators.CameraAttached)
        Collaborators.CameraAttached(camera);
    // The first camera on the screen can turn HasCameras true, which the buttons depend on.
    UpdatePlaybackButtons();
}

void TF_MediaPlayer::MatrixReleaseObject(QWidget* Obj) {
    if (IMediaPlayerCamera* camera = cameras_->Find(Obj)) {
        // The camera is shut down first, while the sound, the timeline and the panels still know
        // it, and is only then taken out of each of them.
        camera->Shutdown();
        screen_->Forget(camera);
        // A reference into the camera itself, which is why deleting the widget has to remain the
        // last step.
        const TMediaPlayerObjectData& data = camera->ObjectData();
        sound_->CameraRemoved(data.Name, data.Server);
        timelinePanel_->RemoveCamera(TMediaPlayerCameras::Reference(*camera));
        for (IMediaPlayerSelectionPanel* panel : SelectionPanels({mtMotionSearch, mtSnapshots, mtExport}))
            panel->DeleteCamera(data.DUID, data.Name, data.Server);
        if (Collaborators.CameraReleased)
            Collaborators.CameraReleased(camera);
        // Forgotten before the buttons are updated, because HasCameras counts what cameras_ holds;
        // the other way round, the camera leaving would still be counted.
        cameras_->Forget(Obj);
        if (!destroying_)
            UpdatePlaybackButtons();
    }
    delete Obj;
}

void TF_MediaPlayer::MatrixObjectSelected(int Index) {
    if (destroying_)
        return;
    if (IMediaPlayerCamera* camera = cameras_->Find(matrix_->Objects(Index))) {
        sound_->CameraSelected(camera->ObjectData().Name, camera->ObjectData().Server,
                               matrix_->ScreenStyleID());
        if (Collaborators.CameraSelected)
            Collaborators.CameraSelected(camera);
    }
    // Also run when the chosen cell holds no camera, since the panels' state depends on whether a
    // camera is selected.
    UpdateToolPanelsState();
}

void TF_MediaPlayer::MatrixObjectUnselected() {
    if (destroying_)
        return;
    sound_->SelectionCleared(matrix_->ScreenStyleID());
    if (Collaborators.CameraUnselected)
        Collaborators.CameraUnselected();
    UpdateToolPanelsState();
}

void TF_MediaPlayer::CameraRecording(IMediaPlayerCamera* Camera, TMediaKind MediaKind,
                                     const TPlaybackTimelineRecordingData& Data) {
    timelinePanel_->AddRecordingData(TMediaPlayerCameras::Reference(*Camera), MediaKind, Data);
    // Widens the span that CameraTimelineDataEnded later reads as the earliest and latest
    // recording.
    playback_->Recordings().Add(Data.StartTime, Data.EndTime);
}

void TF_MediaPlayer::CameraTimelineProgress(IMediaPlayerCamera* Camera, int Percent) {
    const QString reference = TMediaPlayerCameras::Reference(*Camera);
    // Blue to black ($00BBGGRR).
    timelinePanel_->AddCameraProgressBar(reference, kSearchDataProgress, {}, 0, 100, TColor(0xFF0000),
                                         TColor(0x000000));
    // Every report adds the bar under the same key and then sets its value, so the first report of
    // a camera needs no separate start.
    timelinePanel_->AdjustCameraProgressBar(reference, kSearchDataProgress, Percent);
}

void TF_MediaPlayer::CameraTimelineDataEnded(IMediaPlayerCamera* Camera) {
    timelinePanel_->RemoveCameraProgressBar(TMediaPlayerCameras::Reference(*Camera), kSearchDataProgress);
    const TRecordingsSpan& recordings = playback_->Recordings();
    if (!recordings.Following())
        return;
    // Runs for each camera that finishes, so the selection can grow: with 10:00 to 11:00 known at
    // first and 09:30 to 10:30 added by the next camera, it becomes 09:30 to 11:00. Passing false
    // keeps the following on for the cameras still to finish.
    ChangeTimeSelection(false, recordings.Earliest(), recordings.Latest());
    // Without an exported period the whole recordings show as their span once it is known.
    if (localObjects_.StartTime <= 0 || localObjects_.EndTime <= 0)
        toolPanels_->Time().GetPanel().SetTimePeriod(TimePanelPeriod(
            playback_->Manager().GetSessionPeriod(), recordings.Earliest(), recordings.Latest()));
}

TAudioOutput& TF_MediaPlayer::AudioOutput() const {
    return sound_->Output();
}

// ---- Opening ------------------------------------------------------------------------------------

TF_MediaPlayer* ShowMediaPlayer(QWidget* Owner, const TMediaPlayerOptions& Options,
                                const TMediaPlayerLocalObjectsList& Cameras, const QString& ProgramFolder,
                                const QString& SnapshotFolder, int Monitor,
                                TMediaPlayerCameraFactory CameraFactory,
                                const TMediaPlayerWindowPartMakers& Parts) {
    // One window at a time: while it is open, a second call only brings it to the front, and the
    // other arguments of that call have no effect.
    if (TF_MediaPlayer* open = CurrentWindow().data()) {
        open->raise();
        open->activateWindow();
        return open;
    }
    auto* window = new TF_MediaPlayer(Options, Cameras, std::move(CameraFactory), MonotonicClock(), Parts);
    CurrentWindow() = window;
    // Dialogs asked for by parts without a window of their own (playback's password prompt, the
    // export's compressor choice) belong to this window.
    SetMainDialogOwner(window);
    // Both folders are set before the event loop runs the posted DeferredStart, which builds the
    // script's path and places the first cameras.
    window->SetProgramFolder(ProgramFolder);
    window->SetSnapshotFolder(SnapshotFolder);
    const QList<QScreen*> screens = QGuiApplication::screens();
    // A negative monitor means that none was chosen, and a number too high takes the last one: 5
    // with two screens gives index 1. On a 1920 by 1080 screen whose left edge is at 1920, a
    // window of 1000 by 700 goes to x 1920 + 460 = 2380, y 190.
    if (Monitor >= 0 && !screens.isEmpty()) {
        const QRect bounds = screens.at(std::min<int>(Monitor, int(screens.size()) - 1))->geometry();
        window->move(bounds.left() + (bounds.width() - window->width()) / 2,
                     bounds.top() + (bounds.height() - window->height()) / 2);
    } else if (Owner) {
        // Without a monitor the window is centred over its owner, frame included; with neither,
        // the position is left to the system.
        const QRect bounds = Owner->frameGeometry();
        window->move(bounds.left() + (bounds.width() - window->width()) / 2,
                     bounds.top() + (bounds.height() - window->height()) / 2);
    }
    window->show();
    return window;
}
