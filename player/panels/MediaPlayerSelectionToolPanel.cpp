/*
 * Gives a tool panel a checkable camera list and a start and end time. BuildCameraList and
 * BuildPeriod must run before the other methods, which use the objects made there without a null
 * check. Camera calls are then passed to cameras_ and period calls to period_, and the user's
 * changes come back out through OnCameraSelection and OnTimeSelectionChange.
 */
#include "player/panels/MediaPlayerSelectionToolPanel.h"

#include "player/panels/ToolPanelPeriodGroup.h"
#include "ui/controls/PanelImage.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

TF_MediaPlayerSelectionToolPanel::TF_MediaPlayerSelectionToolPanel(QWidget* AOwner,
                                                                   const QStringList& ClassChain,
                                                                   TTranslationDispatcher* Dispatcher)
    : TF_MediaPlayerToolPanel(AOwner, ClassChain, Dispatcher) {}

TF_MediaPlayerSelectionToolPanel::~TF_MediaPlayerSelectionToolPanel() = default;

void TF_MediaPlayerSelectionToolPanel::BuildCameraList() {
    grpCameras = new QGroupBox(pnlBackground);
    clbCameras = new QListWidget(grpCameras);
    auto* camerasLayout = new QVBoxLayout(grpCameras);
    camerasLayout->addWidget(clbCameras);
    // Needs the list widget, so it comes after the widget is created.
    cameras_ = std::make_unique<TToolPanelCameraChecks>(*clbCameras);
    cameras_->OnUserCheck = [this](const TCameraData& Camera) {
        // Tested at each call, so the handler may be set or replaced after the list is built.
        if (OnCameraSelection)
            OnCameraSelection(Camera.DUID, Camera.Name, Camera.ServerID, Camera.Selected);
    };
}

void TF_MediaPlayerSelectionToolPanel::BuildPeriod(bool RoundFinalUp) {
    period_ = new TToolPanelPeriodGroup(*pnlBackground, RoundFinalUp);
    period_->OnChange = [this] { TimeSelectionChanged(); };
    // These are copies of the group's own pointers, so that the panel can reach the controls
    // directly; they must be taken again if period_ is ever replaced.
    grpTime = period_->grpTime;
    lblInitial = period_->lblInitial;
    lblFinal = period_->lblFinal;
    deInitialDate = period_->deInitialDate;
    deFinalDate = period_->deFinalDate;
    tpInitialTime = period_->tpInitialTime;
    tpFinalTime = period_->tpFinalTime;
    // Read once, so both ends get the same day even if midnight passes between the two calls.
    const TDateTime today = Date();
    SetInitialTime(today);
    SetFinalTime(today);
}

// Touches controls from both build methods, so both must have run. It only sets texts and can be
// repeated.
void TF_MediaPlayerSelectionToolPanel::ApplySelectionTexts() {
    grpCameras->setTitle(ControlCaption(QStringLiteral("grpCameras.title")));
    grpTime->setTitle(ControlCaption(QStringLiteral("grpTime.title")));
    lblInitial->setText(ControlCaption(QStringLiteral("lblInitial.text")));
    lblFinal->setText(ControlCaption(QStringLiteral("lblFinal.text")));
}

void TF_MediaPlayerSelectionToolPanel::LayoutPeriod(int Left, int Top) {
    period_->Layout(Left, Top);
}

void TF_MediaPlayerSelectionToolPanel::LayoutCameraList(int Left) {
    constexpr int Margin = 8;
    // Fills the space right of Left, less the margin: a width of 300 with Left 100 gives 192. With
    // a width of 200 the result would be 92, so the minimum of 120 applies and the group runs past
    // the panel's edge. Top 4 and height() - 10 leave 6 pixels below.
    grpCameras->setGeometry(Left, 4, std::max(120, width() - Left - Margin), height() - 10);
}

void TF_MediaPlayerSelectionToolPanel::resizeEvent(QResizeEvent* Event) {
    TF_MediaPlayerToolPanel::resizeEvent(Event);
    // The widget already has its new size during a resize event, so the layout can use width() and
    // height().
    LayoutControls();
}

// ---- Cameras ------------------------------------------------------------------------------------

void TF_MediaPlayerSelectionToolPanel::AddCamera(const TDUID& DUID, const QString& Name,
                                                 const QString& ServerID, const QString& Description) {
    // The description serves only to build the displayed text, at the time of adding. A camera is
    // found again by DUID, name and server, the three values that locating, selecting and deleting
    // take.
    cameras_->Add(DUID, Name, ServerID, FormatObjectDescription(ObjectDescriptionType, Name, Description));
}

int TF_MediaPlayerSelectionToolPanel::LocateCamera(const TDUID& DUID, const QString& Name,
                                                   const QString& ServerID) const {
    return cameras_->Locate(DUID, Name, ServerID);
}

void TF_MediaPlayerSelectionToolPanel::CameraSelection(const TDUID& DUID, const QString& Name,
                                                       const QString& ServerID, bool Selected) {
    // The way in for a selection made by the program; the user's own checks go out through
    // OnCameraSelection.
    cameras_->Select(DUID, Name, ServerID, Selected);
}

void TF_MediaPlayerSelectionToolPanel::DeleteCamera(const TDUID& DUID, const QString& Name,
                                                    const QString& ServerID) {
    cameras_->Delete(DUID, Name, ServerID);
}

void TF_MediaPlayerSelectionToolPanel::ClearCameras() {
    cameras_->Clear();
}

// ---- Period -------------------------------------------------------------------------------------

void TF_MediaPlayerSelectionToolPanel::SetInitialTime(TDateTime Value) {
    period_->SetInitialTime(Value);
}

void TF_MediaPlayerSelectionToolPanel::SetFinalTime(TDateTime Value) {
    period_->SetFinalTime(Value);
}

TDateTime TF_MediaPlayerSelectionToolPanel::GetInitialTime() const {
    // Read from the period group each time; the panel keeps no copy that could go stale.
    return period_->InitialTime();
}

TDateTime TF_MediaPlayerSelectionToolPanel::GetFinalTime() const {
    return period_->FinalTime();
}

void TF_MediaPlayerSelectionToolPanel::TimeSelectionChanged() {
    if (OnTimeSelectionChange)
        OnTimeSelectionChange(GetInitialTime(), GetFinalTime());
}
