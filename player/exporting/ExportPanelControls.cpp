/*
 * Keeps the shared controls of an export panel in step with whether an export is running.
 * SetExporting stores the state, has the panel grey or restore its controls, informs the progress
 * display and renames the button. ApplyEnablingRule then settles the exceptions to that greying.
 */
#include "player/exporting/ExportPanelControls.h"

#include "player/exporting/MediaPlayerExportProgress.h"
#include "ui/controls/FormTexts.h"
#include "ui/controls/KestSpinEdit.h"
#include "ui/controls/MediaPlayerToolPanel.h"
#include "ui/controls/PanelImage.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

TExportPanelControls::TExportPanelControls(TF_MediaPlayerToolPanel& Panel)
    : btnExport(new QPushButton(Panel.pnlBackground)), cbkLimitMediaSize(new QCheckBox(Panel.pnlBackground)),
      lblMediaSize(new QLabel(Panel.pnlBackground)), edtMediaSize(new TKestSpinEdit(Panel.pnlBackground)),
      panel_(Panel), progress_(std::make_unique<TMediaPlayerExportProgress>(Panel.pnlBackground)) {
    edtMediaSize->setRange(1, 99999999);
    edtMediaSize->setValue(700);
}

// Defined here because the header only declares TMediaPlayerExportProgress, and the unique_ptr
// needs the complete type to delete it.
TExportPanelControls::~TExportPanelControls() = default;

void TExportPanelControls::SetExporting(bool Value) {
    // Taken before the state is overwritten, so SetExporting(false) without a running export does
    // not report an end.
    const bool ended = exporting_ && !Value;
    exporting_ = Value;
    // The new state is stored first, because this call runs the panel's enabling rule, which may
    // ask Exporting().
    panel_.SetControlsEnabled(!Value);
    if (exporting_)
        progress_->Start();
    if (ended)
        progress_->ExportEnded();
    UpdateExportCaption();
}

void TExportPanelControls::ApplyTexts() {
    cbkLimitMediaSize->setText(panel_.ControlCaption(QStringLiteral("cbkLimitMediaSize.text")));
    lblMediaSize->setText(panel_.ControlCaption(QStringLiteral("lblMediaSize.text")));
    UpdateExportCaption();
}

void TExportPanelControls::ApplyEnablingRule(bool ExportEnabled) {
    btnExport->setEnabled(ExportEnabled);
    panel_.pnlBackground->setEnabled(true);
    // Also after SetControlsEnabled greyed every control of the panel: the progress is read while
    // the export runs.
    progress_->SetEnabled(true);
    // Unticking the box greys the size but keeps its value, which ReadMediaSize still passes on
    // beside LimitMediaSize = false.
    edtMediaSize->setEnabled(cbkLimitMediaSize->isChecked() && panel_.ControlsEnabled());
}

void TExportPanelControls::ReadMediaSize(TPlaybackExportConfigData& Config) const {
    Config.LimitMediaSize = cbkLimitMediaSize->isChecked();
    Config.MediaSize = edtMediaSize->value();
}

void TExportPanelControls::UpdateExportCaption() {
    btnExport->setText(panel_.tsiLang().Text(exporting_ ? QStringLiteral("IDS_2") : QStringLiteral("IDS_3")));
}
