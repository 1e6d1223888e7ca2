#include "player/exportpanel/MediaPlayerToolPanelExport.h"

#include "foundation/util/Dialogs.h"
#include "player/exporting/MediaPlayerExportProgress.h"
#include "player/exportpanel/PlaybackExportOptions.h"
#include "player/panels/ToolPanelPeriodGroup.h"
#include "ui/controls/FormTexts.h"
#include "ui/controls/KestDateTimePicker.h"
#include "ui/controls/KestSpinEdit.h"
#include "ui/controls/KestTimeEdit.h"
#include "ui/controls/PanelImage.h"
#include "ui/timeline/TimelineTimeSelection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

TF_MediaPlayerToolPanelExport::TF_MediaPlayerToolPanelExport(QWidget* AOwner,
                                                             TTranslationDispatcher* Dispatcher)
    : TF_MediaPlayerToolPanel(
          AOwner,
          {QStringLiteral("TF_MediaPlayerToolPanelExport"), QStringLiteral("TF_MediaPlayerToolPanel")},
          Dispatcher) {
    setObjectName(QStringLiteral("TF_MediaPlayerToolPanelExport"));

    period_ = new TToolPanelPeriodGroup(*pnlBackground, true);
    period_->OnChange = [this] { TimeSelectionChanged(); };
    grpTime = period_->grpTime;
    lblInitial = period_->lblInitial;
    lblFinal = period_->lblFinal;
    deInitialDate = period_->deInitialDate;
    deFinalDate = period_->deFinalDate;
    tpInitialTime = period_->tpInitialTime;
    tpFinalTime = period_->tpFinalTime;

    lblExportFormat = new QLabel(pnlBackground);
    cbExportFormat = new QComboBox(pnlBackground);
    btnExport = new QPushButton(pnlBackground);

    cbkLimitMediaSize = new QCheckBox(pnlBackground);
    lblMediaSize = new QLabel(pnlBackground);
    edtMediaSize = new TKestSpinEdit(pnlBackground);
    edtMediaSize->setRange(1, 99999999);
    edtMediaSize->setValue(700);
    edtMediaSize->setEnabled(false);

    grpCameras = new QGroupBox(pnlBackground);
    clbCameras = new QListWidget(grpCameras);
    auto* camerasLayout = new QVBoxLayout(grpCameras);
    camerasLayout->addWidget(clbCameras);
    cameras_ = std::make_unique<TToolPanelCameraChecks>(*clbCameras);
    cameras_->OnUserCheck = [this](const TCameraData& Camera) {
        if (OnCameraSelection)
            OnCameraSelection(Camera.DUID, Camera.Name, Camera.ServerID, Camera.Selected);
    };

    exportOptions_ = std::make_unique<TPlaybackExportOptions>(this);
    progress_ = std::make_unique<TMediaPlayerExportProgress>(pnlBackground);

    const TDateTime today = Date();
    SetInitialTime(today);
    SetFinalTime(today);

    connect(cbkLimitMediaSize, &QCheckBox::toggled, this, [this] { ApplyEnablingRule(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });

    tsiLang().SetOnApply([this] { ApplyTexts(); });
    ApplyTexts();
    SetNativeOffered(false);
}

QString TF_MediaPlayerToolPanelExport::Caption(const QString& Key) {
    // A language pack carries the controls' texts in its captions; the built-in table with the
    // form's own texts.
    const QString text = tsiLang().Translations().GetText(tlCaptions, Key);
    return text.isEmpty() ? tsiLang().Text(Key) : text;
}

void TF_MediaPlayerToolPanelExport::ApplyTexts() {
    grpTime->setTitle(Caption(QStringLiteral("grpTime.title")));
    lblInitial->setText(Caption(QStringLiteral("lblInitial.text")));
    lblFinal->setText(Caption(QStringLiteral("lblFinal.text")));
    lblExportFormat->setText(Caption(QStringLiteral("lblExportFormat.text")));
    cbkLimitMediaSize->setText(Caption(QStringLiteral("cbkLimitMediaSize.text")));
    lblMediaSize->setText(Caption(QStringLiteral("lblMediaSize.text")));
    grpCameras->setTitle(Caption(QStringLiteral("grpCameras.title")));
    UpdateExportCaption();
    LayoutControls();
}

void TF_MediaPlayerToolPanelExport::LayoutControls() {
    // Every text gets the room its font needs, so that no language cuts one; the cameras take what
    // is left on the right.
    constexpr int Margin = 8;
    constexpr int Gap = 4;
    constexpr int RowHeight = 20;
    constexpr int ColumnWidth = 135;
    const auto textWidth = [](const QWidget* Widget) { return Widget->sizeHint().width(); };
    period_->Layout(Margin, 4);

    const int columnLeft = grpTime->geometry().right() + 1 + Margin;
    const int columnWidth = std::max(ColumnWidth, textWidth(lblExportFormat));
    lblExportFormat->setGeometry(columnLeft, 4, columnWidth, 16);
    cbExportFormat->setGeometry(columnLeft, 22, columnWidth, 22);
    btnExport->setGeometry(columnLeft, 48, columnWidth, 24);

    const int limitTop = grpTime->geometry().bottom() + 1 + Gap;
    const int limitWidth = textWidth(cbkLimitMediaSize);
    cbkLimitMediaSize->setGeometry(Margin, limitTop, limitWidth, RowHeight);
    const int sizeLeft = Margin + limitWidth + Gap;
    lblMediaSize->setGeometry(sizeLeft, limitTop + 2, textWidth(lblMediaSize), 16);
    const int spinLeft = sizeLeft + textWidth(lblMediaSize) + Gap;
    const int left = std::max(columnLeft + columnWidth, spinLeft + 91);
    edtMediaSize->setGeometry(spinLeft, limitTop, left - spinLeft, RowHeight);

    // The progress where the panels show it, raised as far as its two status lines need room
    // below it, but never onto the row above.
    const int progressWidth = std::max(393, left - Margin);
    const int progressTop =
        std::max(limitTop + RowHeight + 2, std::min(100, height() - progress_->Height() - 1));
    progress_->SetPosition(progressTop, Margin, progressWidth);
    const int camerasLeft = Margin + progressWidth + Margin;
    grpCameras->setGeometry(camerasLeft, 4, std::max(120, width() - camerasLeft - Margin), height() - 10);
}

TF_MediaPlayerToolPanelExport::~TF_MediaPlayerToolPanelExport() = default;

void TF_MediaPlayerToolPanelExport::SetNativeOffered(bool Value) {
    nativeOffered_ = Value;
    ApplyEnablingRule();
    silent_ = true;
    cbExportFormat->clear();
    if (nativeOffered_)
        cbExportFormat->addItem(GetPlaybackExportFormatText(efNative));
    for (TPlaybackExportFormat format : {efMP4, efAvi, efJPEG})
        cbExportFormat->addItem(GetPlaybackExportFormatText(format));
    cbExportFormat->setCurrentIndex(0);
    silent_ = false;
}

void TF_MediaPlayerToolPanelExport::SetExporting(bool Value) {
    exporting_ = Value;
    SetControlsEnabled(!Value);
    if (exporting_)
        progress_->Start();
    UpdateExportCaption();
}

void TF_MediaPlayerToolPanelExport::SetControlsEnabled(bool Value) {
    TF_MediaPlayerToolPanel::SetControlsEnabled(Value);
    ApplyEnablingRule();
}

void TF_MediaPlayerToolPanelExport::ApplyEnablingRule() {
    btnExport->setEnabled(true);
    pnlBackground->setEnabled(true);
    // Also after SetControlsEnabled greyed every control of the frame: the progress is read while
    // the export runs.
    progress_->SetEnabled(true);
    edtMediaSize->setEnabled(cbkLimitMediaSize->isChecked() && ControlsEnabled());
}

void TF_MediaPlayerToolPanelExport::UpdateExportCaption() {
    btnExport->setText(tsiLang().Text(exporting_ ? QStringLiteral("IDS_2") : QStringLiteral("IDS_3")));
}

void TF_MediaPlayerToolPanelExport::AddCamera(const TDUID& DUID, const QString& Name, const QString& ServerID,
                                              const QString& Description) {
    cameras_->Add(DUID, Name, ServerID, FormatObjectDescription(ObjectDescriptionType, Name, Description));
}

int TF_MediaPlayerToolPanelExport::LocateCamera(const TDUID& DUID, const QString& Name,
                                                const QString& ServerID) const {
    return cameras_->Locate(DUID, Name, ServerID);
}

void TF_MediaPlayerToolPanelExport::CameraSelection(const TDUID& DUID, const QString& Name,
                                                    const QString& ServerID, bool Selected) {
    cameras_->Select(DUID, Name, ServerID, Selected);
}

void TF_MediaPlayerToolPanelExport::DeleteCamera(const TDUID& DUID, const QString& Name,
                                                 const QString& ServerID) {
    cameras_->Delete(DUID, Name, ServerID);
}

void TF_MediaPlayerToolPanelExport::ClearCameras() {
    cameras_->Clear();
}

void TF_MediaPlayerToolPanelExport::SetInitialTime(TDateTime Value) {
    period_->SetInitialTime(Value);
}

void TF_MediaPlayerToolPanelExport::SetFinalTime(TDateTime Value) {
    period_->SetFinalTime(Value);
}

TDateTime TF_MediaPlayerToolPanelExport::GetInitialTime() const {
    return period_->InitialTime();
}

TDateTime TF_MediaPlayerToolPanelExport::GetFinalTime() const {
    return period_->FinalTime();
}

void TF_MediaPlayerToolPanelExport::TimeSelectionChanged() {
    if (OnTimeSelectionChange)
        OnTimeSelectionChange(GetInitialTime(), GetFinalTime());
}

TPlaybackExportFormat TF_MediaPlayerToolPanelExport::GetExportFormat() const {
    // The list holds only format texts; the fallback never offers native by mistake.
    TPlaybackExportFormat format = efMP4;
    return FindPlaybackExportFormatByText(format, cbExportFormat->currentText());
}

void TF_MediaPlayerToolPanelExport::btnExportClick() {
    if (exporting_) {
        if (OnStopExport)
            OnStopExport();
        return;
    }
    const TPlaybackExportFormat format = GetExportFormat();
    if (!exportOptions_->QueryExportOptions(format))
        return;
    TExportConfigData data;
    data.Cameras = cameras_->Checked();
    data.Config.SetDefaults();
    data.Config.InitialTime = GetInitialTime();
    data.Config.FinalTime = GetFinalTime();
    data.Config.MediaFormat = format;
    data.Config.SaveScript = false;
    data.Config.AVIOptions = exportOptions_->AVIOptions;
    data.Config.MP4Options = exportOptions_->MP4Options;
    data.Config.JPEGOptions = exportOptions_->JPEGOptions;
    data.Config.LimitMediaSize = cbkLimitMediaSize->isChecked();
    data.Config.MediaSize = edtMediaSize->value();
    if (data.Cameras.empty()) {
        ShowMessageBox(this, tsiLang().Text(QStringLiteral("IDS_1")), mbError, mbbOK);
        return;
    }
    if (OnStartExport)
        OnStartExport(data);
}

void TF_MediaPlayerToolPanelExport::resizeEvent(QResizeEvent* Event) {
    TF_MediaPlayerToolPanel::resizeEvent(Event);
    LayoutControls();
}
