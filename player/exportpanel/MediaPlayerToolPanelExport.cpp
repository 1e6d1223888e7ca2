#include "player/exportpanel/MediaPlayerToolPanelExport.h"

#include "foundation/util/Dialogs.h"
#include "player/exporting/MediaPlayerExportProgress.h"
#include "player/exportpanel/PlaybackExportOptions.h"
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

namespace {

bool SameCamera(const TF_MediaPlayerToolPanelExport::TCameraData& Camera, const TDUID& DUID,
                const QString& Name, const QString& ServerID) {
    return Camera.DUID == DUID && Camera.Name.compare(Name, Qt::CaseInsensitive) == 0 &&
           Camera.ServerID.compare(ServerID, Qt::CaseInsensitive) == 0;
}

// The space the cameras group leaves on its left for the other controls.
constexpr int CamerasLeft = 410;

} // namespace

TF_MediaPlayerToolPanelExport::TF_MediaPlayerToolPanelExport(QWidget* AOwner,
                                                             TTranslationDispatcher* Dispatcher)
    : TF_MediaPlayerToolPanel(
          AOwner,
          {QStringLiteral("TF_MediaPlayerToolPanelExport"), QStringLiteral("TF_MediaPlayerToolPanel")},
          Dispatcher) {
    setObjectName(QStringLiteral("TF_MediaPlayerToolPanelExport"));

    grpTime = new QGroupBox(QStringLiteral("Horário"), pnlBackground);
    grpTime->setGeometry(8, 4, 250, 66);
    // One row of the period: its label, day and time of day.
    const auto timeRow = [this](const QString& Caption, int Top, QLabel*& Label, TKestDateTimePicker*& Day,
                                TKestTimeEdit*& Time) {
        Label = new QLabel(Caption, grpTime);
        Label->setGeometry(8, Top + 2, 34, 18);
        Day = new TKestDateTimePicker(grpTime);
        Day->setGeometry(44, Top, 110, 20);
        Day->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
        Time = new TKestTimeEdit(grpTime);
        Time->setGeometry(158, Top, 84, 20);
    };
    timeRow(QStringLiteral("Início"), 18, lblInitial, deInitialDate, tpInitialTime);
    timeRow(QStringLiteral("Fim"), 40, lblFinal, deFinalDate, tpFinalTime);

    lblExportFormat = new QLabel(QStringLiteral("Formato do vídeo exportado"), pnlBackground);
    lblExportFormat->setGeometry(266, 4, 140, 16);
    cbExportFormat = new QComboBox(pnlBackground);
    cbExportFormat->setGeometry(266, 22, 135, 22);
    btnExport = new QPushButton(pnlBackground);
    btnExport->setGeometry(266, 48, 135, 24);

    cbkLimitMediaSize = new QCheckBox(QStringLiteral("Limitar o tamanho da mídia"), pnlBackground);
    cbkLimitMediaSize->setGeometry(8, 76, 172, 20);
    lblMediaSize = new QLabel(QStringLiteral("Tamanho da mídia (MB):"), pnlBackground);
    lblMediaSize->setGeometry(182, 78, 126, 16);
    edtMediaSize = new TKestSpinEdit(pnlBackground);
    edtMediaSize->setGeometry(310, 76, 91, 20);
    edtMediaSize->setRange(1, 99999999);
    edtMediaSize->setValue(700);
    edtMediaSize->setEnabled(false);

    grpCameras = new QGroupBox(QStringLiteral("Câmeras"), pnlBackground);
    grpCameras->setGeometry(CamerasLeft, 4, width() - CamerasLeft - 8, 130);
    clbCameras = new QListWidget(grpCameras);
    auto* camerasLayout = new QVBoxLayout(grpCameras);
    camerasLayout->addWidget(clbCameras);

    exportOptions_ = std::make_unique<TPlaybackExportOptions>(this);
    progress_ = std::make_unique<TMediaPlayerExportProgress>(pnlBackground);
    progress_->SetPosition(100, 8, 393);

    const TDateTime today = Date();
    SetInitialTime(today);
    SetFinalTime(today);

    connect(clbCameras, &QListWidget::itemChanged, this, [this] {
        if (!silent_)
            clbCamerasClickCheck();
    });
    for (TKestDateTimePicker* picker : {deInitialDate, deFinalDate}) {
        connect(picker, &QDateTimeEdit::dateChanged, this, [this] {
            if (!silent_)
                TimeSelectionChanged();
        });
        picker->installEventFilter(this);
    }
    for (TKestTimeEdit* edit : {tpInitialTime, tpFinalTime}) {
        connect(edit, &QLineEdit::textEdited, this, [this] { TimeSelectionChanged(); });
        edit->installEventFilter(this);
    }
    connect(cbkLimitMediaSize, &QCheckBox::toggled, this, [this] { ApplyEnablingRule(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });

    UpdateExportCaption();
    SetNativeOffered(false);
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
    progress_->SetEnabled(true);
    edtMediaSize->setEnabled(cbkLimitMediaSize->isChecked() && ControlsEnabled());
}

void TF_MediaPlayerToolPanelExport::UpdateExportCaption() {
    btnExport->setText(tsiLang().Text(exporting_ ? QStringLiteral("IDS_2") : QStringLiteral("IDS_3")));
}

void TF_MediaPlayerToolPanelExport::AddCamera(const TDUID& DUID, const QString& Name, const QString& ServerID,
                                              const QString& Description) {
    if (LocateCamera(DUID, Name, ServerID) >= 0)
        return;
    cameras_.push_back(std::make_unique<TCameraData>(TCameraData{DUID, Name, ServerID, false}));
    silent_ = true;
    auto* item = new QListWidgetItem(FormatObjectDescription(ObjectDescriptionType, Name, Description));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    clbCameras->addItem(item);
    silent_ = false;
}

int TF_MediaPlayerToolPanelExport::LocateCamera(const TDUID& DUID, const QString& Name,
                                                const QString& ServerID) const {
    for (size_t i = 0; i < cameras_.size(); ++i) {
        if (SameCamera(*cameras_[i], DUID, Name, ServerID))
            return int(i);
    }
    return -1;
}

void TF_MediaPlayerToolPanelExport::CameraSelection(const TDUID& DUID, const QString& Name,
                                                    const QString& ServerID, bool Selected) {
    const int index = LocateCamera(DUID, Name, ServerID);
    if (index < 0)
        return;
    cameras_[size_t(index)]->Selected = Selected;
    silent_ = true;
    clbCameras->item(index)->setCheckState(Selected ? Qt::Checked : Qt::Unchecked);
    silent_ = false;
}

void TF_MediaPlayerToolPanelExport::DeleteCamera(const TDUID& DUID, const QString& Name,
                                                 const QString& ServerID) {
    const int index = LocateCamera(DUID, Name, ServerID);
    if (index < 0)
        return;
    silent_ = true;
    delete clbCameras->takeItem(index);
    silent_ = false;
    cameras_.erase(cameras_.begin() + index);
}

void TF_MediaPlayerToolPanelExport::ClearCameras() {
    silent_ = true;
    clbCameras->clear();
    silent_ = false;
    cameras_.clear();
}

void TF_MediaPlayerToolPanelExport::clbCamerasClickCheck() {
    for (size_t i = 0; i < cameras_.size(); ++i) {
        TCameraData& camera = *cameras_[i];
        const bool checked = clbCameras->item(int(i))->checkState() == Qt::Checked;
        if (checked == camera.Selected)
            continue;
        camera.Selected = checked;
        if (OnCameraSelection)
            OnCameraSelection(camera.DUID, camera.Name, camera.ServerID, checked);
    }
}

void TF_MediaPlayerToolPanelExport::SetInitialTime(TDateTime Value) {
    silent_ = true;
    deInitialDate->SetDateValue(Value);
    tpInitialTime->SetTime(Value);
    silent_ = false;
}

void TF_MediaPlayerToolPanelExport::SetFinalTime(TDateTime Value) {
    silent_ = true;
    deFinalDate->SetDateValue(Value);
    tpFinalTime->SetTime(Value);
    silent_ = false;
}

TDateTime TF_MediaPlayerToolPanelExport::GetInitialTime() const {
    return CombineDateAndTime(deInitialDate->DateValue(), tpInitialTime->Time());
}

TDateTime TF_MediaPlayerToolPanelExport::GetFinalTime() const {
    return CombineDateAndTime(deFinalDate->DateValue(), tpFinalTime->Time());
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
    for (const auto& camera : cameras_) {
        if (camera->Selected)
            data.Cameras.push_back(*camera);
    }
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

bool TF_MediaPlayerToolPanelExport::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::FocusIn || Event->type() == QEvent::FocusOut)
        TimeSelectionChanged();
    return TF_MediaPlayerToolPanel::eventFilter(Watched, Event);
}

void TF_MediaPlayerToolPanelExport::resizeEvent(QResizeEvent* Event) {
    TF_MediaPlayerToolPanel::resizeEvent(Event);
    grpCameras->setGeometry(CamerasLeft, 4, std::max(120, width() - CamerasLeft - 8), 130);
}
