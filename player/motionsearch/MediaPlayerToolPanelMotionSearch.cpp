/*
 * Builds the panel's controls, turns clicks into the three callbacks and shows how far a search
 * has come. A start click hands the checked cameras and the settings to OnStartSearch and begins
 * timing; the receiver answers through SetSearching, SetTotalFrames and SetAnalysedFrames. Counts,
 * state and estimate are shared fields that the setters, the timer and the state changes redraw
 * through RefreshProgress. At the end SetSearching(false) has to come before SearchFinished,
 * because leaving the searching state marks the search as stopped.
 */
#include "player/motionsearch/MediaPlayerToolPanelMotionSearch.h"

#include "foundation/threads/SharedTimer.h"
#include "foundation/util/Dialogs.h"
#include "foundation/util/DurationText.h"
#include "platform/base/Format.h"
#include "ui/controls/FormTexts.h"
#include "ui/controls/PanelImage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

namespace {

constexpr int kBarMaximum = 100;
constexpr int kDefaultSensitivity = 80;

} // namespace

// The signals are connected after the controls have their starting values, so none of the three
// handlers runs half-way through construction; the closing ApplyTexts call writes the first
// captions and does the first layout.
TF_MediaPlayerToolPanelMotionSearch::TF_MediaPlayerToolPanelMotionSearch(QWidget* AOwner, TClock& Clock)
    : TF_MediaPlayerSelectionToolPanel(AOwner, {QStringLiteral("TF_MediaPlayerToolPanelMotionSearch"),
                                                QStringLiteral("TF_MediaPlayerToolPanel")}),
      clock_(Clock), timer_(NewSharedTimer()) {
    setObjectName(QStringLiteral("TF_MediaPlayerToolPanelMotionSearch"));
    BuildCameraList();
    BuildPeriod(false);

    grpConfig = new QGroupBox(pnlBackground);
    tbrSensitivity = new QSlider(Qt::Horizontal, grpConfig);
    tbrSensitivity->setRange(0, 100);
    tbrSensitivity->setValue(kDefaultSensitivity);
    tbrSensitivity->setTickPosition(QSlider::NoTicks);
    lblSensitivity = new QLabel(grpConfig);
    chkKeyFrameOnly = new QCheckBox(grpConfig);

    prbMotionSearchProgress = new QProgressBar(pnlBackground);
    prbMotionSearchProgress->setRange(0, kBarMaximum);
    prbMotionSearchProgress->setValue(0);
    prbMotionSearchProgress->setTextVisible(false);
    lblStatus = new QLabel(pnlBackground);
    btnStartSearch = new QPushButton(pnlBackground);
    btnClearData = new QPushButton(pnlBackground);

    timer_->SetInterval(1000);
    timer_->SetOnTimer(TNotifyEvent::Of<&TF_MediaPlayerToolPanelMotionSearch::TimerEvent>(this));

    connect(tbrSensitivity, &QSlider::valueChanged, this, [this] { UpdateSensitivityCaption(); });
    connect(btnStartSearch, &QPushButton::clicked, this, [this] { btnStartSearchClick(); });
    connect(btnClearData, &QPushButton::clicked, this, [this] { btnClearDataClick(); });

    tsiLang().SetOnApply([this] { ApplyTexts(); });
    ApplyTexts();
}

// The timer holds a callback bound to this panel, so it is stopped and given back before the
// panel's members go.
TF_MediaPlayerToolPanelMotionSearch::~TF_MediaPlayerToolPanelMotionSearch() {
    timer_->Stop();
    ReleaseSharedTimer(timer_);
}

// Captions that depend on state are rebuilt from the current fields, so a language change during a
// search keeps its counts. The layout comes last because it measures the new texts.
void TF_MediaPlayerToolPanelMotionSearch::ApplyTexts() {
    ApplySelectionTexts();
    grpConfig->setTitle(ControlCaption(QStringLiteral("grpConfig.title")));
    chkKeyFrameOnly->setText(ControlCaption(QStringLiteral("chkKeyFrameOnly.text")));
    chkKeyFrameOnly->setToolTip(ControlCaption(QStringLiteral("chkKeyFrameOnly.hint")));
    btnClearData->setText(ControlCaption(QStringLiteral("btnClearData.text")));
    UpdateSensitivityCaption();
    UpdateStartCaption();
    RefreshProgress();
    LayoutControls();
}

void TF_MediaPlayerToolPanelMotionSearch::LayoutControls() {
    // Every text gets the room its font needs: the period with the progress and the status under
    // it, the settings with the two buttons under them, and the cameras in what is left on the
    // right, so that the panel fits the width the player window leaves its tool panels at its
    // smallest size.
    constexpr int Margin = 8;
    constexpr int Gap = 4;
    constexpr int ButtonWidth = 135;
    constexpr int ButtonHeight = 24;
    const auto textWidth = [](const QWidget* Widget) { return Widget->sizeHint().width(); };
    LayoutPeriod(Margin, 4);

    // QRect::bottom() is top + height - 1, so the 1 gives the first free pixel: a box at 4 with a
    // height of 66 ends at 69, and the row starts at 74.
    const int rowTop = grpTime->geometry().bottom() + 1 + Gap;
    const int progressWidth = grpTime->width();
    prbMotionSearchProgress->setGeometry(Margin, rowTop, progressWidth, 16);
    lblStatus->setGeometry(Margin, rowTop + 18, progressWidth, std::max(16, height() - rowTop - 22));
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblStatus->setWordWrap(true);

    const int configLeft = grpTime->geometry().right() + 1 + Margin;
    const int buttonWidth = std::max({ButtonWidth, textWidth(btnStartSearch), textWidth(btnClearData)});
    // Taking off both margins makes the settings box at least as wide as the buttons under it:
    // 200-pixel buttons give an inner width of at least 184 and a box of at least 200.
    const int configInner =
        std::max({160, textWidth(lblSensitivity), textWidth(chkKeyFrameOnly), buttonWidth - 2 * Margin});
    grpConfig->setGeometry(configLeft, 4, configInner + 2 * Margin, 66);
    lblSensitivity->setGeometry(Margin, 16, configInner, 16);
    tbrSensitivity->setGeometry(Margin, 31, configInner, 16);
    chkKeyFrameOnly->setGeometry(Margin, 46, configInner, 18);
    btnStartSearch->setGeometry(configLeft, rowTop, buttonWidth, ButtonHeight);
    btnClearData->setGeometry(configLeft, rowTop + ButtonHeight + Gap, buttonWidth, ButtonHeight);

    LayoutCameraList(grpConfig->geometry().right() + 1 + Margin);
}

// ---- Search -------------------------------------------------------------------------------------

void TF_MediaPlayerToolPanelMotionSearch::UpdateSensitivityCaption() {
    lblSensitivity->setText(Format(tsiLang().Text(QStringLiteral("IDS_4")), {tbrSensitivity->value()}));
}

void TF_MediaPlayerToolPanelMotionSearch::UpdateStartCaption() {
    btnStartSearch->setText(tsiLang().Text(searching_ ? QStringLiteral("IDS_2") : QStringLiteral("IDS_3")));
}

// Compares the new value with the old one before storing it, so that only a real change resets or
// ends the progress; repeating the same value leaves counts and timer alone.
void TF_MediaPlayerToolPanelMotionSearch::SetSearching(bool Value) {
    const bool started = Value && !searching_;
    const bool ended = !Value && searching_;
    searching_ = Value;
    SetControlsEnabled(!Value);
    // The background is the parent of the other three, and a Qt child cannot be enabled under a
    // disabled parent, so without it in this list the search could not be stopped by the button.
    for (QWidget* control :
         std::initializer_list<QWidget*>{btnStartSearch, pnlBackground, prbMotionSearchProgress, lblStatus})
        control->setEnabled(true);
    UpdateStartCaption();
    if (started) {
        // Nothing of the last search belongs to this one.
        ResetProgress(TProgressState::psSearching);
    } else if (ended) {
        timer_->Stop();
        // The end counts as stopped short until SearchFinished says otherwise; the counts stay for
        // the status line.
        progressState_ = TProgressState::psStopped;
        RefreshProgress();
    }
}

void TF_MediaPlayerToolPanelMotionSearch::SearchFinished() {
    progressState_ = TProgressState::psFinished;
    RefreshProgress();
}

void TF_MediaPlayerToolPanelMotionSearch::ClearProgress() {
    ResetProgress(TProgressState::psNone);
}

// Leaves searching_, the timer and startTick_ alone, so it can run inside OnStartSearch, before
// the click has set the tick.
void TF_MediaPlayerToolPanelMotionSearch::ResetProgress(TProgressState State) {
    totalFrames_ = 0;
    analysedFrames_ = 0;
    remainingSeconds_ = -1;
    progressState_ = State;
    RefreshProgress();
}

// One button does both jobs, chosen by searching_, which this method does not set itself: the
// caption and the enabled controls wait for SetSearching.
void TF_MediaPlayerToolPanelMotionSearch::btnStartSearchClick() {
    if (searching_) {
        if (OnStopSearch)
            OnStopSearch();
        timer_->Stop();
        return;
    }
    TMotionSearchConfigData data;
    data.Cameras = CheckedCameras();
    data.Config.InitialTime = GetInitialTime();
    data.Config.FinalTime = GetFinalTime();
    data.Config.Sensitivity = tbrSensitivity->value();
    data.Config.KeyFrameOnly = chkKeyFrameOnly->isChecked();
    if (data.Cameras.empty()) {
        ShowMessageBox(this, tsiLang().Text(QStringLiteral("IDS_1")), mbError, mbbOK);
        return;
    }
    if (OnStartSearch)
        OnStartSearch(data);
    startTick_ = clock_.Now();
    remainingSeconds_ = -1;
    timer_->Start();
}

void TF_MediaPlayerToolPanelMotionSearch::btnClearDataClick() {
    const TCameraDataList selected = CheckedCameras();
    if (selected.empty()) {
        ShowMessageBox(this, tsiLang().Text(QStringLiteral("IDS_6")), mbError, mbbOK);
        return;
    }
    if (OnClearData)
        OnClearData(selected);
}

bool TF_MediaPlayerToolPanelMotionSearch::TimerRunning() const {
    return timer_->Enabled();
}

void TF_MediaPlayerToolPanelMotionSearch::TimerEvent(TObject*) {
    TimerTick();
}

void TF_MediaPlayerToolPanelMotionSearch::TimerTick() {
    const std::int64_t elapsed = clock_.ElapsedMs(startTick_);
    // The time per analysed frame so far, applied to the frames left: 1000 frames with 250
    // analysed in 10000 ms give 750 x 10000 / 250 / 1000 = 30 seconds. Multiplying first keeps the
    // fraction an early division would lose, and the test for 0 guards the division.
    remainingSeconds_ =
        analysedFrames_ > 0 ? (totalFrames_ - analysedFrames_) * elapsed / analysedFrames_ / 1000 : -1;
    RefreshProgress();
}

void TF_MediaPlayerToolPanelMotionSearch::SetTotalFrames(std::int64_t Value) {
    totalFrames_ = Value;
    RefreshProgress();
}

void TF_MediaPlayerToolPanelMotionSearch::SetAnalysedFrames(std::int64_t Value) {
    analysedFrames_ = Value;
    RefreshProgress();
}

void TF_MediaPlayerToolPanelMotionSearch::RefreshProgress() {
    // The cast comes first so that the product is made in 64 bits; 250 of 1000 frames give 25.
    prbMotionSearchProgress->setValue(
        totalFrames_ > 0
            ? int(std::int64_t(prbMotionSearchProgress->maximum()) * analysedFrames_ / totalFrames_)
            : 0);
    QString status;
    switch (progressState_) {
    case TProgressState::psNone:
        break;
    case TProgressState::psSearching: {
        // The counts follow each setter at once, while the estimate is that of the last tick and
        // may lag behind them by about a second.
        const QString remaining =
            remainingSeconds_ == -1
                ? tsiLang().Text(QStringLiteral("IDS_8"))
                : SecondsToDurationText(TDurationTextStyle::dsSentence, remainingSeconds_);
        status = Format(tsiLang().Text(QStringLiteral("IDS_7")), {analysedFrames_, totalFrames_, remaining});
        break;
    }
    case TProgressState::psStopped:
        status = Format(tsiLang().Text(QStringLiteral("IDS_10")), {analysedFrames_, totalFrames_});
        break;
    case TProgressState::psFinished:
        status = Format(tsiLang().Text(QStringLiteral("IDS_9")), {analysedFrames_, totalFrames_});
        break;
    }
    lblStatus->setText(status);
}
