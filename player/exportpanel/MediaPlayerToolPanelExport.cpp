/*
 * Assembles the export panel and turns a click on its button into a start or stop event. The
 * period and the camera list come from the base class, while the button, the size limit, the
 * progress and the exporting state live in controls_, to which several methods simply delegate. A
 * start gathers the format, its options, the period and the checked cameras into one record for
 * OnStartExport. Text changes lead to a new layout, since widths are derived from the texts.
 */
#include "player/exportpanel/MediaPlayerToolPanelExport.h"

#include "foundation/util/Dialogs.h"
#include "player/exporting/ExportPanelControls.h"
#include "player/exporting/MediaPlayerExportProgress.h"
#include "player/exportpanel/PlaybackExportOptions.h"
#include "ui/controls/FormTexts.h"
#include "ui/controls/KestSpinEdit.h"
#include "ui/controls/PanelImage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

TF_MediaPlayerToolPanelExport::TF_MediaPlayerToolPanelExport(QWidget* AOwner,
                                                             TTranslationDispatcher* Dispatcher)
    : TF_MediaPlayerSelectionToolPanel(
          AOwner,
          {QStringLiteral("TF_MediaPlayerToolPanelExport"), QStringLiteral("TF_MediaPlayerToolPanel")},
          Dispatcher) {
    setObjectName(QStringLiteral("TF_MediaPlayerToolPanelExport"));
    BuildPeriod(true);

    lblExportFormat = new QLabel(pnlBackground);
    cbExportFormat = new QComboBox(pnlBackground);
    controls_ = std::make_unique<TExportPanelControls>(*this);
    // These public pointers refer to the same widgets as controls_, so they have to be renewed if
    // controls_ is ever replaced.
    btnExport = controls_->btnExport;
    cbkLimitMediaSize = controls_->cbkLimitMediaSize;
    lblMediaSize = controls_->lblMediaSize;
    edtMediaSize = controls_->edtMediaSize;

    BuildCameraList();

    exportOptions_ = std::make_unique<TPlaybackExportOptions>(this);

    connect(cbkLimitMediaSize, &QCheckBox::toggled, this, [this] { ApplyEnablingRule(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });

    // A later change of the translation table runs ApplyTexts again. The first call below needs
    // the period, the camera list and controls_, so it comes after they are built.
    tsiLang().SetOnApply([this] { ApplyTexts(); });
    ApplyTexts();
    SetNativeOffered(false);
}

void TF_MediaPlayerToolPanelExport::ApplyTexts() {
    ApplySelectionTexts();
    lblExportFormat->setText(ControlCaption(QStringLiteral("lblExportFormat.text")));
    controls_->ApplyTexts();
    // Comes last because the layout measures the size hints of the texts just set.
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
    LayoutPeriod(Margin, 4);

    // right() is the last column inside a QRect, hence the + 1. A group at 8 with a width of 200
    // has right() 207, so the column starts at 216.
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
    // The size box reaches the right edge of the format column but keeps at least 91 pixels. With
    // a column ending at 351, a box starting at 240 gets 111 pixels; one starting at 300 gets 91
    // and ends at 391.
    const int left = std::max(columnLeft + columnWidth, spinLeft + 91);
    edtMediaSize->setGeometry(spinLeft, limitTop, left - spinLeft, RowHeight);

    // The progress where the panels show it, raised as far as its two status lines need room
    // below it, but never onto the row above.
    const int progressWidth = std::max(393, left - Margin);
    // With a panel height of 140, a progress height of 45 and limitTop 70, the inner minimum gives
    // 94 and the row above ends at 92, so 94 is used. A progress height of 50 gives 89, and 92
    // wins.
    const int progressTop =
        std::max(limitTop + RowHeight + 2, std::min(100, height() - Progress().Height() - 1));
    Progress().SetPosition(progressTop, Margin, progressWidth);
    LayoutCameraList(Margin + progressWidth + Margin);
}

// Defined here, where the types held by the two unique_ptr members are complete. The header only
// forward-declares them, and deleting them needs the full definitions.
TF_MediaPlayerToolPanelExport::~TF_MediaPlayerToolPanelExport() = default;

void TF_MediaPlayerToolPanelExport::SetNativeOffered(bool Value) {
    nativeOffered_ = Value;
    ApplyEnablingRule();
    silent_ = true;
    // The list is rebuilt because native has to come first. Each call therefore drops the user's
    // choice and selects the first entry, even when Value has not changed.
    cbExportFormat->clear();
    if (nativeOffered_)
        cbExportFormat->addItem(GetPlaybackExportFormatText(efNative));
    for (TPlaybackExportFormat format : {efMP4, efAvi, efJPEG})
        cbExportFormat->addItem(GetPlaybackExportFormatText(format));
    cbExportFormat->setCurrentIndex(0);
    silent_ = false;
}

void TF_MediaPlayerToolPanelExport::SetExporting(bool Value) {
    controls_->SetExporting(Value);
}

bool TF_MediaPlayerToolPanelExport::Exporting() const {
    return controls_->Exporting();
}

TMediaPlayerExportProgress& TF_MediaPlayerToolPanelExport::Progress() const {
    return controls_->Progress();
}

void TF_MediaPlayerToolPanelExport::SetControlsEnabled(bool Value) {
    TF_MediaPlayerToolPanel::SetControlsEnabled(Value);
    // Runs after the base class so that this panel's rule has the last word, for instance keeping
    // the size box disabled while the limit is unchecked.
    ApplyEnablingRule();
}

void TF_MediaPlayerToolPanelExport::ApplyEnablingRule() {
    // The running export can always be stopped.
    controls_->ApplyEnablingRule(true);
}

TPlaybackExportFormat TF_MediaPlayerToolPanelExport::GetExportFormat() const {
    // The list holds only format texts; the fallback never offers native by mistake.
    TPlaybackExportFormat format = efMP4;
    // The text is looked up instead of the index because positions shift: index 1 is AVI without
    // native and MP4 with it.
    return FindPlaybackExportFormatByText(format, cbExportFormat->currentText());
}

void TF_MediaPlayerToolPanelExport::btnExportClick() {
    // One button serves both commands, so the running state is tested before anything is asked.
    // Stopping only notifies the handler; the panel leaves the exporting state when
    // SetExporting(false) is called.
    if (Exporting()) {
        if (OnStopExport)
            OnStopExport();
        return;
    }
    const TPlaybackExportFormat format = GetExportFormat();
    if (!exportOptions_->QueryExportOptions(format))
        return;
    TExportConfigData data;
    data.Cameras = CheckedCameras();
    data.Config.SetDefaults();
    data.Config.InitialTime = GetInitialTime();
    data.Config.FinalTime = GetFinalTime();
    data.Config.MediaFormat = format;
    data.Config.SaveScript = false;
    // All three option records are passed along whatever the format is, and MediaFormat tells the
    // handler which one applies.
    data.Config.AVIOptions = exportOptions_->AVIOptions;
    data.Config.MP4Options = exportOptions_->MP4Options;
    data.Config.JPEGOptions = exportOptions_->JPEGOptions;
    controls_->ReadMediaSize(data.Config);
    if (data.Cameras.empty()) {
        ShowMessageBox(this, tsiLang().Text(QStringLiteral("IDS_1")), mbError, mbbOK);
        return;
    }
    // Calling an empty std::function would throw, hence the test. The record is a local passed by
    // reference, so a handler has to copy what it wants to keep after returning.
    if (OnStartExport)
        OnStartExport(data);
}
