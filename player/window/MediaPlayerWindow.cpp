#include "player/window/MediaPlayerWindow.h"

#include "domain/objects/SystemObjects.h"
#include "foundation/threads/DeferredExecute.h"
#include "foundation/util/PackedStrings.h"
#include "media/codecs/AudioLibrary.h"
#include "platform/base/Format.h"
#include "playback/control/PlaybackControlManager.h"
#include "playback/control/PlaybackSynchronization.h"
#include "player/audio/AudioOutput.h"
#include "player/audio/VisualAudioControl.h"
#include "player/camera/PlaybackCamera.h"
#include "player/camera/ReversedAudio.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/panels/KestSeekTimeLabel.h"
#include "player/panels/MediaPlayerToolPanelTime.h"
#include "player/panels/MediaPlayerToolPanels.h"
#include "player/start/PlayerStartUp.h"
#include "player/toolbox/MediaPlayerToolBox.h"
#include "player/window/MediaPlayerSelectionPanel.h"
#include "ui/controls/AnimationLibrary.h"
#include "ui/controls/FadeButton.h"
#include "ui/controls/FormTexts.h"
#include "ui/controls/ShadowLabel.h"
#include "ui/timeline/TimelineToolPanel.h"

#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QSlider>

#include <algorithm>

namespace {

constexpr int kSideWidth = 220;
constexpr int kControlsHeight = 140;
constexpr int kToolPanelHeight = 140;
constexpr int kToolPanelSlideMs = 400;
constexpr int kButtonSize = 32;
const QString kSearchDataProgress = QStringLiteral("SearchDataProgress");
// The screen style whose cameras are listened to as they are placed rather than when selected.
constexpr int kListenOnAttachStyleID = 1399;

QPointer<TF_MediaPlayer>& CurrentWindow() {
    static QPointer<TF_MediaPlayer> window;
    return window;
}

enum TButtonGlyph { bgPlayForward, bgPlayBackward, bgPause, bgStop, bgSeekForward, bgSeekBackward };

// The three-state strip (normal, hot, pressed) of a playback button, drawn rather than loaded: the
// glyph in grey, white and pale blue on the panel's dark background.
QImage PlaybackButtonStrip(TButtonGlyph Glyph) {
    QImage strip(kButtonSize * 3, kButtonSize, QImage::Format_RGB32);
    strip.fill(QColor(21, 21, 21));
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor colours[3] = {QColor(170, 170, 170), Qt::white, QColor(150, 200, 255)};
    for (int state = 0; state < 3; ++state) {
        painter.save();
        painter.translate(state * kButtonSize, 0);
        painter.setBrush(colours[state]);
        const qreal s = kButtonSize;
        auto triangle = [&](qreal x0, qreal x1) {
            QPainterPath path;
            path.moveTo(x0, s * 0.25);
            path.lineTo(x1, s * 0.5);
            path.lineTo(x0, s * 0.75);
            path.closeSubpath();
            painter.drawPath(path);
        };
        switch (Glyph) {
        case bgPlayForward:
            triangle(s * 0.3, s * 0.75);
            break;
        case bgPlayBackward:
            triangle(s * 0.7, s * 0.25);
            break;
        case bgPause:
            painter.drawRect(QRectF(s * 0.28, s * 0.25, s * 0.16, s * 0.5));
            painter.drawRect(QRectF(s * 0.56, s * 0.25, s * 0.16, s * 0.5));
            break;
        case bgStop:
            painter.drawRect(QRectF(s * 0.28, s * 0.28, s * 0.44, s * 0.44));
            break;
        case bgSeekForward:
            triangle(s * 0.2, s * 0.5);
            triangle(s * 0.5, s * 0.8);
            break;
        case bgSeekBackward:
            triangle(s * 0.5, s * 0.2);
            triangle(s * 0.8, s * 0.5);
            break;
        }
        painter.restore();
    }
    return strip;
}

TFadeButton* NewPlaybackButton(QWidget* Parent, TButtonGlyph Glyph) {
    auto* button = new TFadeButton(Parent);
    button->SetMasked(false);
    button->FocusOnClick = false;
    button->SetButtons(PlaybackButtonStrip(Glyph));
    return button;
}

} // namespace

TF_MediaPlayer* CurrentMediaPlayer() {
    return CurrentWindow().data();
}

namespace {

std::vector<TMediaPlayerWindowPartMaker>& WindowPartMakers() {
    static std::vector<TMediaPlayerWindowPartMaker> makers;
    return makers;
}

} // namespace

void RegisterMediaPlayerWindowPart(TMediaPlayerWindowPartMaker Maker) {
    auto& makers = WindowPartMakers();
    if (Maker && std::find(makers.begin(), makers.end(), Maker) == makers.end())
        makers.push_back(Maker);
}

TF_MediaPlayer::TF_MediaPlayer(const TMediaPlayerOptions& Options,
                               const TMediaPlayerLocalObjectsList& Objects,
                               TMediaPlayerCameraFactory CameraFactory, TClock& Clock, QWidget* Parent)
    : QWidget(Parent, Qt::Window), options_(Options), localObjects_(Objects),
      cameraFactory_(std::move(CameraFactory)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Kestrova Media Player"));
    setWindowFlags((windowFlags() | Qt::WindowMaximizeButtonHint) & ~Qt::WindowMinimizeButtonHint);
    setMinimumSize(860, 680);
    resize(1000, 700);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(21, 21, 21));
    setPalette(palette);

    deferredExecute_ = std::make_unique<TDeferredExecute>();
    audioOutput_ = std::make_unique<TAudioOutput>();
    audioOutput_->SetBufferTime(options_.AudioPlayBufferTime);
    BuildControls();

    controlManager_ = std::make_unique<TPlaybackControlManager>(Clock);
    controlManager_->OnSessionOpened = TNotifyEvent::Of<&TF_MediaPlayer::ControlSessionOpened>(this);
    controlManager_->OnSessionClosed = TNotifyEvent::Of<&TF_MediaPlayer::ControlSessionChanged>(this);
    controlManager_->OnStateChanged = TNotifyEvent::Of<&TF_MediaPlayer::ControlSessionChanged>(this);
    controlManager_->OnFramePresented =
        TPlaybackFramePresentedEvent::Of<&TF_MediaPlayer::ControlFramePresented>(this);
    controlManager_->OnSeekStarted = TPlaybackSeekStartedEvent::Of<&TF_MediaPlayer::ControlSeekStarted>(this);
    controlManager_->OnSeekEnded = TPlaybackSeekEndedEvent::Of<&TF_MediaPlayer::ControlSeekEnded>(this);
    controlManager_->Connect();

    lblSeekTime->SetSeekTime(60);
    UpdatePlaybackButtons();
    UpdateToolPanelsState();
    toolBox_->SelectButton(mtTime);

    // The stand-alone player offers no choice of cameras.
    toolBox_->SetButtonVisible(mtScreen, false);
    TPlaybackTimePeriod unset;
    unset.SetDefaults();
    OpenPlaybackSession(unset);
    for (TMediaPlayerWindowPartMaker maker : WindowPartMakers())
        parts_.push_back(maker(*this));
    deferredExecute_->Execute([this] { DeferredStart(); }, etPost);
}

TF_MediaPlayer::~TF_MediaPlayer() {
    if (CurrentWindow() == this)
        CurrentWindow().clear();
    if (Collaborators.StopExporting)
        Collaborators.StopExporting();
    if (Collaborators.StopMotionSearch)
        Collaborators.StopMotionSearch();
    // Every camera leaves through the release handler and is freed while the managers still exist.
    destroying_ = true;
    matrix_->RemoveObjects();
    while (!parts_.empty())
        parts_.pop_back();
    delete matrix_;
    matrix_ = nullptr;
    controlManager_.reset();
    toolPanels_.reset();
    audioOutput_.reset();
    deferredExecute_.reset();
}

void TF_MediaPlayer::BuildControls() {
    ppsPlayerPaneSelection = new TPlayerPaneSelection(this);
    ppsPlayerPaneSelection->OnChangeSelection = [this](TPlayerPaneSelection*, TPlayerPaneType Pane) {
        ppsPlayerPaneSelectionChangeSelection(Pane);
    };
    VisualAudioControl = new TVisualAudioControl(this);
    VisualAudioControl->hide();
    VisualAudioControl->SetAutoSelect(true);
    // Muting silences at once what the output still holds, not a buffer time later.
    VisualAudioControl->OnMuteChanged = [this](TVisualAudioControl*, bool Muted) {
        if (Muted)
            audioOutput_->Flush();
    };

    pnlPlaybackControls = new QWidget(this);
    pnlPlaybackControls->setFixedSize(kSideWidth, kControlsHeight);
    lblDateTime = new TShadowLabel(pnlPlaybackControls);
    lblDateTime->SetColor(Qt::white);
    lblDateTime->SetAlignment(Qt::AlignCenter);
    lblDateTime->setGeometry(4, 4, kSideWidth - 8, 20);
    tbrSpeed = new QSlider(Qt::Horizontal, pnlPlaybackControls);
    tbrSpeed->setRange(psS512x, psF512x);
    tbrSpeed->setValue(ps1x);
    tbrSpeed->setTickPosition(QSlider::NoTicks);
    tbrSpeed->setGeometry(8, 28, kSideWidth - 16, 20);
    QObject::connect(tbrSpeed, &QSlider::valueChanged, this, [this] { tbrSpeedChange(); });

    btnPlayBackward = NewPlaybackButton(pnlPlaybackControls, bgPlayBackward);
    btnPause = NewPlaybackButton(pnlPlaybackControls, bgPause);
    btnStop = NewPlaybackButton(pnlPlaybackControls, bgStop);
    btnPlayForward = NewPlaybackButton(pnlPlaybackControls, bgPlayForward);
    int x = (kSideWidth - 4 * kButtonSize - 3 * 8) / 2;
    for (TFadeButton* button : {btnPlayBackward, btnPause, btnStop, btnPlayForward}) {
        button->move(x, 56);
        x += kButtonSize + 8;
    }
    btnSeekBackward = NewPlaybackButton(pnlPlaybackControls, bgSeekBackward);
    btnSeekForward = NewPlaybackButton(pnlPlaybackControls, bgSeekForward);
    lblSeekTime = new TKestSeekTimeLabel(pnlPlaybackControls);
    lblSeekTime->SetColor(Qt::white);
    lblSeekTime->SetAlignment(Qt::AlignCenter);
    lblSeekTime->SetAutoSize(false);
    lblSeekTime->OnChange = [this](TKestSeekTimeLabel*) { lblSeekTimeChange(); };
    btnSeekBackward->move(16, 98);
    lblSeekTime->setGeometry(16 + kButtonSize, 104, kSideWidth - 32 - 2 * kButtonSize, 20);
    btnSeekForward->move(kSideWidth - 16 - kButtonSize, 98);
    for (TFadeButton* button :
         {btnPause, btnPlayBackward, btnPlayForward, btnStop, btnSeekBackward, btnSeekForward})
        button->OnClick = [this](TFadeButton* sender) { HandleOnPlaybackControlClick(sender); };

    pnlBackground = new QWidget(this);
    pnlBackground->setAutoFillBackground(true);
    QPalette black = pnlBackground->palette();
    black.setColor(QPalette::Window, Qt::black);
    pnlBackground->setPalette(black);
    pnlBackground->installEventFilter(this);

    toolBox_ = new TMediaPlayerToolBox(this);
    toolBox_->OnButtonSelected = [this](TMediaPlayerToolBox*, int Index) { OpenToolPanel(Index); };
    toolPanels_ = std::make_unique<TMediaPlayerToolPanels>(this);
    // The timeline panel hears of every camera and recording from the start.
    timelinePanel_ = &toolPanels_->Timeline().GetPanel();

    matrix_ = new TScreenObjectsMatrix(pnlBackground);
    matrix_->DragGroup = 1;
    matrix_->KeepObjectsOnStyleChange = options_.KeepObjectsOnStyleChange;
    BindMatrix();
    matrix_->LoadScreenStyle(0);
    LayoutControls();
}

void TF_MediaPlayer::LayoutControls() {
    if (!matrix_ || !toolBox_)
        return;
    pnlPlaybackControls->move(0, height() - kControlsHeight);
    pnlBackground->setGeometry(kSideWidth, 0, std::max(0, width() - kSideWidth), height());
    ppsPlayerPaneSelection->move(0, 0);
    ppsPlayerPaneSelection->resize(kSideWidth, ppsPlayerPaneSelection->height());
    VisualAudioControl->move(0, ppsPlayerPaneSelection->geometry().bottom() + 1 + 6);
    ppsPlayerPaneSelectionChangeSelection(shownPane_);
    // The tool panels slide into the space under the matrix.
    matrix_->setGeometry(8, 8, std::max(0, pnlBackground->width() - 16),
                         std::max(0, pnlBackground->height() - kToolPanelHeight - 16));
    if (QWidget* panel = GetToolPanel(activeToolPanel_))
        panel->setGeometry(0, pnlBackground->height() - panel->height(), pnlBackground->width(),
                           panel->height());
}

void TF_MediaPlayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutControls();
    toolBox_->Loaded();
}

bool TF_MediaPlayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pnlBackground && event->type() == QEvent::Resize && !destroying_)
        LayoutControls();
    return QWidget::eventFilter(watched, event);
}

// ---- Playback -----------------------------------------------------------------------------------

void TF_MediaPlayer::OpenPlaybackSession(const TPlaybackTimePeriod& Period) {
    controlManager_->OpenPlaybackSession(Period, sourceStorage_);
    controlManager_->SetAutoExtendSession(Period.SecondsAgo > 0 || sourceStorage_ == psEdgeStorage);
    toolPanels_->Time().GetPanel().SetTimePeriod(Period);
    followRecordings_ = true;
    earliestRecording_ = -1;
    latestRecording_ = -1;
}

void TF_MediaPlayer::DeferredStart() {
    // The sequenced start replays a recorded script, which is not part of this window yet: it
    // falls back to the normal start, as when the script cannot be loaded.
    toolBox_->SetButtonVisible(mtSequenceExport, false);
    for (const TMediaPlayerPlaybackLocalCameraData& camera : localObjects_.Cameras)
        matrix_->AddObject(soCamera, EncodeObjectReference(camera.DUID, camera.Name, camera.ServerID), {}, {},
                           -1);
    toolBox_->SelectButton(mtTimeline);
    if (controlManager_->SessionOpened())
        controlManager_->Play(pdForward);
}

void TF_MediaPlayer::Play(TPlaybackDirection Direction) {
    if (Direction == pdForward && controlManager_->State() == stStopped) {
        toolBox_->SelectButton(mtTimeline);
        OpenPlaybackSession(toolPanels_->Time().GetPanel().GetTimePeriod());
    }
    if (controlManager_->SessionOpened())
        controlManager_->Play(Direction);
}

void TF_MediaPlayer::Pause() {
    controlManager_->Pause();
}

void TF_MediaPlayer::Stop() {
    controlManager_->Stop();
}

void TF_MediaPlayer::NextFrame() {
    controlManager_->NextFrame();
}

void TF_MediaPlayer::PriorFrame() {
    controlManager_->PriorFrame();
}

void TF_MediaPlayer::Seek(TDateTime Datetime, TPlaybackRecordLocateMethod Method, bool KeyFrameOnly) {
    controlManager_->Seek(Datetime, Method, KeyFrameOnly);
}

void TF_MediaPlayer::Seek(int Seconds, TPlaybackDirection Direction, bool KeyFrameOnly) {
    controlManager_->Seek(Seconds, Direction, KeyFrameOnly);
}

void TF_MediaPlayer::ChangeSpeed(TPlaybackSpeed Speed) {
    tbrSpeed->blockSignals(true);
    tbrSpeed->setValue(Speed);
    tbrSpeed->blockSignals(false);
    if (Speed == controlManager_->Speed())
        return;
    controlManager_->SetSpeed(Speed);
    if (GetCurrentTime() > 0)
        ShowDateTime();
}

void TF_MediaPlayer::TimelineZoomIn() {
    timelinePanel_->SetZoom(TimelineZoomInOf(timelinePanel_->GetZoom()));
}

void TF_MediaPlayer::TimelineZoomOut() {
    timelinePanel_->SetZoom(TimelineZoomOutOf(timelinePanel_->GetZoom()));
}

TPlaybackDirection TF_MediaPlayer::GetPlaybackDirection() const {
    return controlManager_->Direction();
}

TDateTime TF_MediaPlayer::GetCurrentTime() const {
    return controlManager_->LastTime();
}

void TF_MediaPlayer::ShowDateTime() {
    lblDateTime->SetText(PlaybackDateTimeText(GetCurrentTime(), controlManager_->Speed()));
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
    const TFormTexts texts({QStringLiteral("TF_MediaPlayer")});
    const QString step = lblSeekTime->Text().toLower();
    btnSeekBackward->setToolTip(Format(texts.Text(QStringLiteral("IDS_43")), {step}));
    btnSeekForward->setToolTip(Format(texts.Text(QStringLiteral("IDS_42")), {step}));
}

void TF_MediaPlayer::tbrSpeedChange() {
    ChangeSpeed(PlaybackSpeedOfPosition(tbrSpeed->value()));
}

void TF_MediaPlayer::UpdatePlaybackButtons() {
    TPlaybackButtonsInput input;
    input.SessionOpen = controlManager_->SessionOpened();
    input.State = controlManager_->State();
    input.Direction = controlManager_->Direction();
    input.ScriptReplaying = Collaborators.ScriptReplaying && Collaborators.ScriptReplaying();
    input.Exporting = Collaborators.IsExporting && Collaborators.IsExporting();
    input.MotionSearching = Collaborators.MotionSearching && Collaborators.MotionSearching();
    const TPlaybackButtonsState state = PlaybackButtonsState(input);
    btnPause->setEnabled(state.Pause);
    btnPlayBackward->setEnabled(state.PlayBackward);
    btnPlayForward->setEnabled(state.PlayForward);
    btnStop->setEnabled(state.Stop);
    btnSeekBackward->setEnabled(state.SeekBackward);
    btnSeekForward->setEnabled(state.SeekForward);
}

void TF_MediaPlayer::UpdateToolPanelsState() {
    if (destroying_)
        return;
    TToolPanelsInput input;
    input.Stopped = controlManager_->State() == stStopped;
    input.Exporting = Collaborators.IsExporting && Collaborators.IsExporting();
    input.MotionSearching = Collaborators.MotionSearching && Collaborators.MotionSearching();
    input.CameraSelected = GetSelectedCamera() != nullptr;
    const TToolPanelsState state = ToolPanelsState(input);
    toolPanels_->Time().GetPanel().SetEnabled(state.Time);
    if (QWidget* screen = GetToolPanel(mtScreen))
        screen->setEnabled(state.Screen);
    if (QWidget* filters = GetToolPanel(mtFilters))
        filters->setEnabled(state.Filters);
    if (auto* sequenceExport = dynamic_cast<TF_MediaPlayerToolPanel*>(GetToolPanel(mtSequenceExport)))
        sequenceExport->SetControlsEnabled(state.SequenceExportControls);
}

void TF_MediaPlayer::ControlSessionOpened(TObject* Sender) {
    ControlSessionChanged(Sender);
    timelinePanel_->ClearAllRecordingData();
}

void TF_MediaPlayer::ControlSessionChanged(TObject*) {
    // What the output holds was queued for the playing before: after a pause, a stop or a change
    // of direction it must not be heard.
    if (controlManager_->State() != stPlaying || controlManager_->Direction() != soundDirection_) {
        audioOutput_->Flush();
        soundDirection_ = controlManager_->Direction();
    }
    UpdatePlaybackButtons();
    UpdateToolPanelsState();
}

void TF_MediaPlayer::ControlFramePresented(TObject*, const TPlaybackMetadata&) {
    if (!timelinePanel_->Moving())
        timelinePanel_->SetCurrentTime(GetCurrentTime());
    ShowDateTime();
}

void TF_MediaPlayer::ControlSeekStarted(TObject*, TDateTime) {
    audioOutput_->Flush();
    if (controlManager_->State() == stPlaying || (seekRunning_ && resumeAfterSeek_)) {
        if (controlManager_->State() == stPlaying)
            controlManager_->Pause();
        resumeAfterSeek_ = true;
    } else {
        resumeAfterSeek_ = false;
    }
    seekRunning_ = true;
}

void TF_MediaPlayer::ControlSeekEnded(TObject*, bool) {
    seekRunning_ = false;
    if (resumeAfterSeek_)
        controlManager_->Play(controlManager_->Direction());
}

// ---- Tool panels --------------------------------------------------------------------------------

QWidget* TF_MediaPlayer::GetToolPanel(int Index) const {
    if (QWidget* panel = toolPanels_->GetToolPanel(Index))
        return panel;
    if (Index < mtTime || Index > mtFilters || !Collaborators.ToolPanel)
        return nullptr;
    return Collaborators.ToolPanel(Index);
}

void TF_MediaPlayer::OpenToolPanel(int Index) {
    if (Index == activeToolPanel_)
        return;
    CloseToolPanel();
    QWidget* panel = GetToolPanel(Index);
    if (!panel)
        return;
    activeToolPanel_ = Index;
    toolBox_->SelectButton(Index);
    if (panel->parentWidget() != pnlBackground)
        panel->setParent(pnlBackground);
    const int width = pnlBackground->width();
    const int top = pnlBackground->height() - panel->height();
    panel->raise();
    panel->setGeometry(-width, top, width, panel->height());
    panel->show();
    if (Collaborators.ToolPanelOpened)
        Collaborators.ToolPanelOpened(Index);
    if (auto* toolPanel = dynamic_cast<TF_MediaPlayerToolPanel*>(panel)) {
        toolPanel->ToolPanelOpened();
        toolPanel->Animator().SetDuration(kToolPanelSlideMs);
        toolPanel->Animator().AnimatedMove(QRect(0, top, width, panel->height()));
    } else {
        panel->move(0, top);
    }
}

void TF_MediaPlayer::CloseToolPanel() {
    QWidget* panel = GetToolPanel(activeToolPanel_);
    if (!panel)
        return;
    const int index = activeToolPanel_;
    activeToolPanel_ = mtNone;
    if (Collaborators.ToolPanelClosed)
        Collaborators.ToolPanelClosed(index);
    const QRect away(-pnlBackground->width(), panel->y(), panel->width(), panel->height());
    if (auto* toolPanel = dynamic_cast<TF_MediaPlayerToolPanel*>(panel)) {
        toolPanel->ToolPanelClosed();
        toolPanel->Animator().SetDuration(kToolPanelSlideMs);
        toolPanel->Animator().AnimatedMove(away);
    } else {
        panel->setGeometry(away);
    }
}

void TF_MediaPlayer::ppsPlayerPaneSelectionChangeSelection(TPlayerPaneType Pane) {
    shownPane_ = Pane;
    if (Collaborators.PTZPane)
        Collaborators.PTZPane->setVisible(Pane == cpPTZ);
    VisualAudioControl->setVisible(Pane == cpAudio);
    QWidget* above = ppsPlayerPaneSelection;
    if (Pane == cpPTZ && Collaborators.PTZPane)
        above = Collaborators.PTZPane;
    else if (Pane == cpAudio)
        above = VisualAudioControl;
    const int top = above->geometry().bottom() + 1 + 2;
    toolBox_->setGeometry(0, top, kSideWidth, std::max(0, pnlPlaybackControls->y() - top - 1));
}

// ---- Keys ---------------------------------------------------------------------------------------

void TF_MediaPlayer::keyPressEvent(QKeyEvent* event) {
    switch (MediaPlayerKeyAction(event->key(), event->text(), activeToolPanel_)) {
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

QString TF_MediaPlayer::CameraReference(const IMediaPlayerCamera* Camera) const {
    const TMediaPlayerObjectData& data = Camera->ObjectData();
    return EncodeObjectReference(data.DUID, data.Name, data.Server);
}

IMediaPlayerCamera* TF_MediaPlayer::GetSelectedCamera() const {
    return dynamic_cast<IMediaPlayerCamera*>(matrix_->Objects(matrix_->SelectedIndex()));
}

int TF_MediaPlayer::IndexOfCamera(const TDUID& DUID, const QString& Name, const QString& Server) const {
    for (int i = 0; i < matrix_->CellCount(); ++i) {
        auto* camera = dynamic_cast<IMediaPlayerCamera*>(matrix_->Objects(i));
        if (!camera)
            continue;
        const TMediaPlayerObjectData& data = camera->ObjectData();
        if (data.DUID == DUID && data.Name.compare(Name, Qt::CaseInsensitive) == 0 &&
            data.Server.compare(Server, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void TF_MediaPlayer::SetProgramFolder(const QString& Folder) {
    programFolder_ = Folder.trimmed();
    if (!programFolder_.isEmpty() && !programFolder_.endsWith(u'/'))
        programFolder_ += u'/';
    if (Collaborators.ProgramFolderSet)
        Collaborators.ProgramFolderSet(programFolder_);
}

void TF_MediaPlayer::SetSnapshotFolder(const QString& Folder) {
    if (Folder.isNull())
        return;
    snapshotFolder_ = Folder.trimmed();
    if (!snapshotFolder_.isEmpty() && !snapshotFolder_.endsWith(u'/'))
        snapshotFolder_ += u'/';
    for (int i = 0; i < matrix_->CellCount(); ++i) {
        if (auto* camera = dynamic_cast<IMediaPlayerCamera*>(matrix_->Objects(i)))
            camera->SetSnapshotFolder(snapshotFolder_);
    }
}

void TF_MediaPlayer::ChangeCameraSelection(const TDUID& DUID, const QString& Name, const QString& Server,
                                           bool Selected) {
    timelinePanel_->CameraSelection(EncodeObjectReference(DUID, Name, Server), Selected);
    for (IMediaPlayerSelectionPanel* panel : SelectionPanels({mtMotionSearch, mtExport}))
        panel->CameraSelection(DUID, Name, Server, Selected);
}

std::vector<IMediaPlayerSelectionPanel*>
TF_MediaPlayer::SelectionPanels(std::initializer_list<int> Indexes) const {
    std::vector<IMediaPlayerSelectionPanel*> panels;
    // Panels are not created for a window that is going away.
    if (destroying_)
        return panels;
    for (int index : Indexes) {
        if (auto* panel = dynamic_cast<IMediaPlayerSelectionPanel*>(GetToolPanel(index)))
            panels.push_back(panel);
    }
    return panels;
}

void TF_MediaPlayer::SetCamerasState(TPlaybackCameraState State, bool Add) {
    for (int i = 0; i < matrix_->CellCount(); ++i) {
        auto* camera = dynamic_cast<IMediaPlayerCamera*>(matrix_->Objects(i));
        if (!camera)
            continue;
        if (Add)
            camera->AddState(State);
        else
            camera->RemoveState(State);
    }
}

void TF_MediaPlayer::ChangeTimeSelection(bool UserChange, TDateTime StartTime, TDateTime EndTime) {
    if (UserChange)
        followRecordings_ = false;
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
    matrix_->OnGetObjectEvents = [](TScreenObjectsMatrix*, QWidget* Obj) {
        return dynamic_cast<IMediaPlayerCamera*>(Obj) != nullptr;
    };
    matrix_->OnGetScreenStyleData = [](TScreenObjectsMatrix*, int StyleID, QString& Data) {
        TDadosEstiloMosaico style;
        if (!MediaPlayerScreenStylesList().Locate(StyleID, style))
            return false;
        Data = style.Dados;
        return true;
    };
    matrix_->OnAttachObject = [this](TScreenObjectsMatrix*, QWidget* Obj) { MatrixAttachObject(Obj); };
    matrix_->OnReleaseObject = [this](TScreenObjectsMatrix*, QWidget* Obj) { MatrixReleaseObject(Obj); };
    matrix_->OnObjectSelected = [this](TScreenObjectsMatrix*, int Index) { MatrixObjectSelected(Index); };
    matrix_->OnObjectUnselected = [this](TScreenObjectsMatrix*, int) { MatrixObjectUnselected(); };
    matrix_->OnObjectDragOver = [this](TScreenObjectsMatrix*, QWidget* Obj, QWidget* Source, TDragState,
                                       int X, int Y, bool& Accept) {
        return Collaborators.DragOver && Collaborators.DragOver(Obj, Source, X, Y, Accept);
    };
    matrix_->OnObjectDragDrop = [this](TScreenObjectsMatrix*, QWidget* Obj, QWidget* Source, int X, int Y) {
        return Collaborators.DragDrop && Collaborators.DragDrop(Obj, Source, X, Y);
    };
}

bool TF_MediaPlayer::HandleOnCreateObject(const TScreenViewObjectData& ObjData, QWidget*& Obj) {
    if (ObjData.ObjectType != soCamera || !cameraFactory_)
        return false;
    TMediaPlayerObjectData objectData;
    DecodeObjectReference(ObjData.ID, objectData.DUID, objectData.Name, objectData.Server);
    TMediaPlayerPlaybackCameraData data;
    const int local =
        IndexOfLocalCamera(localObjects_.Cameras, objectData.DUID, objectData.Name, objectData.Server);
    if (local >= 0) {
        const TMediaPlayerPlaybackLocalCameraData& entry = localObjects_.Cameras.at(local);
        data.DUID = objectData.DUID;
        data.Name = objectData.Name;
        data.Server = objectData.Server;
        data.DriverType = pdLocal;
        data.ConnectionData.Address = entry.Path;
        data.Description = entry.Description;
        data.Lens = entry.Lens;
        data.DewarpEngine = entry.DewarpEngine;
        data.PrivacyMask = entry.PrivacyMask;
        data.Filters = entry.Filters;
        data.UserWatermark = entry.UserWatermark;
        data.ExportWatermark = entry.ExportWatermark;
        data.EncryptionKey = entry.EncryptionKey;
    } else if (!MediaPlayerCamerasList().Locate(objectData.DUID, objectData.Name, objectData.Server, data)) {
        return false;
    }
    const int shown = IndexOfCamera(objectData.DUID, objectData.Name, objectData.Server);
    if (shown >= 0) {
        if (matrix_->SelectedIndex() != shown)
            matrix_->SetSelectedIndex(shown);
        return false;
    }
    IMediaPlayerCamera* camera = cameraFactory_(data, objectData, options_);
    if (!camera)
        return false;
    camera->SetSnapshotFolder(snapshotFolder_);
    camera->SetEvents(CameraEvents());
    camera->AttachToControlManager(*controlManager_);
    camera->AttachToSyncManager(controlManager_->SyncManager());
    Obj = camera->Widget();
    return true;
}

TMediaPlayerCameraEvents TF_MediaPlayer::CameraEvents() {
    TMediaPlayerCameraEvents events;
    events.OnTimelineData = [this](IMediaPlayerCamera* Camera, TMediaKind Kind,
                                   const TPlaybackTimelineData& Data) {
        CameraTimelineData(Camera, Kind, Data);
    };
    events.OnTimelineProgress = [this](IMediaPlayerCamera* Camera, int Percent) {
        CameraTimelineProgress(Camera, Percent);
    };
    events.OnTimelineDataEnded = [this](IMediaPlayerCamera* Camera) { CameraTimelineDataEnded(Camera); };
    events.OnAudioData = [this](IMediaPlayerCamera* Camera, const TPCMAudioData& PCM) {
        CameraAudioData(Camera, PCM);
    };
    events.OnBookmarks = [this](IMediaPlayerCamera* Camera, const TSerializableBookmarkDataList& List) {
        timelinePanel_->AddBookmarkData(CameraReference(Camera), List);
    };
    return events;
}

void TF_MediaPlayer::MatrixAttachObject(QWidget* Obj) {
    auto* camera = dynamic_cast<IMediaPlayerCamera*>(Obj);
    if (!camera)
        return;
    const int local = IndexOfLocalCamera(localObjects_.Cameras, camera->ObjectData().DUID,
                                         camera->ObjectData().Name, camera->ObjectData().Server);
    const QString description = local >= 0 ? localObjects_.Cameras.at(local).Description : QString();
    const TMediaPlayerObjectData& data = camera->ObjectData();
    VisualAudioControl->AddDevice(data.Name, description, data.Server, true, false);
    VisualAudioControl->UpdateVisualLists(false);
    if (matrix_->ScreenStyleID() == kListenOnAttachStyleID)
        VisualAudioControl->SelectInputDevice(data.Name, data.Server);
    timelinePanel_->AddCamera(CameraReference(camera), description);
    for (IMediaPlayerSelectionPanel* panel : SelectionPanels({mtMotionSearch, mtSnapshots, mtExport}))
        panel->AddCamera(data.DUID, data.Name, data.Server, description);
    if (Collaborators.CameraAttached)
        Collaborators.CameraAttached(camera);
}

void TF_MediaPlayer::MatrixReleaseObject(QWidget* Obj) {
    if (auto* camera = dynamic_cast<IMediaPlayerCamera*>(Obj)) {
        VisualAudioControl->RemoveDevice(camera->ObjectData().Name, camera->ObjectData().Server);
        timelinePanel_->RemoveCamera(CameraReference(camera));
        const TMediaPlayerObjectData& data = camera->ObjectData();
        for (IMediaPlayerSelectionPanel* panel : SelectionPanels({mtMotionSearch, mtSnapshots, mtExport}))
            panel->DeleteCamera(data.DUID, data.Name, data.Server);
        if (Collaborators.CameraReleased)
            Collaborators.CameraReleased(camera);
    }
    delete Obj;
}

void TF_MediaPlayer::MatrixObjectSelected(int Index) {
    if (destroying_)
        return;
    if (auto* camera = dynamic_cast<IMediaPlayerCamera*>(matrix_->Objects(Index))) {
        if (matrix_->ScreenStyleID() != kListenOnAttachStyleID)
            VisualAudioControl->SelectInputDevice(camera->ObjectData().Name, camera->ObjectData().Server);
        if (Collaborators.CameraSelected)
            Collaborators.CameraSelected(camera);
    }
    UpdateToolPanelsState();
}

void TF_MediaPlayer::MatrixObjectUnselected() {
    if (destroying_)
        return;
    if (matrix_->ScreenStyleID() != kListenOnAttachStyleID)
        VisualAudioControl->SelectInputDevice(QString(), QString());
    if (Collaborators.CameraUnselected)
        Collaborators.CameraUnselected();
    UpdateToolPanelsState();
}

void TF_MediaPlayer::CameraTimelineData(IMediaPlayerCamera* Camera, TMediaKind MediaKind,
                                        const TPlaybackTimelineData& Data) {
    const auto* recording = dynamic_cast<const TPlaybackTimelineRecordingData*>(&Data);
    if (!recording)
        return;
    timelinePanel_->AddRecordingData(CameraReference(Camera), MediaKind, *recording);
    if (earliestRecording_ == -1 || earliestRecording_ > recording->StartTime)
        earliestRecording_ = recording->StartTime;
    if (latestRecording_ == -1 || latestRecording_ < recording->EndTime)
        latestRecording_ = recording->EndTime;
}

void TF_MediaPlayer::CameraTimelineProgress(IMediaPlayerCamera* Camera, int Percent) {
    const QString reference = CameraReference(Camera);
    // Blue to black ($00BBGGRR).
    timelinePanel_->AddCameraProgressBar(reference, kSearchDataProgress, {}, 0, 100, TColor(0xFF0000),
                                         TColor(0x000000));
    timelinePanel_->AdjustCameraProgressBar(reference, kSearchDataProgress, Percent);
}

void TF_MediaPlayer::CameraTimelineDataEnded(IMediaPlayerCamera* Camera) {
    timelinePanel_->RemoveCameraProgressBar(CameraReference(Camera), kSearchDataProgress);
    if (followRecordings_)
        ChangeTimeSelection(false, earliestRecording_, latestRecording_);
}

void TF_MediaPlayer::CameraAudioData(IMediaPlayerCamera* Camera, const TPCMAudioData& PCM) {
    const TMediaPlayerObjectData& data = Camera->ObjectData();
    // Frame steps and seeks while paused deliver sound too: it is only heard while playing.
    if (controlManager_->State() != stPlaying || !VisualAudioControl->PlaysAudioOf(data.Name, data.Server))
        return;
    if (controlManager_->Direction() == pdForward) {
        PlayAudio(PCM);
        return;
    }
    const QByteArray reversed = ReversePCMSampleFrames(PCM);
    TPCMAudioData block = PCM;
    block.Data = reinterpret_cast<const std::uint8_t*>(reversed.constData());
    block.Len = std::int32_t(reversed.size());
    PlayAudio(block);
}

void TF_MediaPlayer::PlayAudio(const TPCMAudioData& PCM) {
    audioOutput_->InputPCMData(PCM);
    VisualAudioControl->VUMeterListenAddPCM(PCM);
}

// ---- Opening ------------------------------------------------------------------------------------

TF_MediaPlayer* ShowMediaPlayer(QWidget* Owner, const TMediaPlayerOptions& Options,
                                const TMediaPlayerLocalObjectsList& Cameras, const QString& ProgramFolder,
                                const QString& SnapshotFolder, int Monitor,
                                TMediaPlayerCameraFactory CameraFactory) {
    if (TF_MediaPlayer* open = CurrentWindow().data()) {
        open->raise();
        open->activateWindow();
        return open;
    }
    auto* window = new TF_MediaPlayer(Options, Cameras, std::move(CameraFactory));
    CurrentWindow() = window;
    window->SetProgramFolder(ProgramFolder);
    window->SetSnapshotFolder(SnapshotFolder);
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (Monitor >= 0 && !screens.isEmpty()) {
        const QRect bounds = screens.at(std::min<int>(Monitor, int(screens.size()) - 1))->geometry();
        window->move(bounds.left() + (bounds.width() - window->width()) / 2,
                     bounds.top() + (bounds.height() - window->height()) / 2);
    } else if (Owner) {
        const QRect bounds = Owner->frameGeometry();
        window->move(bounds.left() + (bounds.width() - window->width()) / 2,
                     bounds.top() + (bounds.height() - window->height()) / 2);
    }
    window->show();
    return window;
}
