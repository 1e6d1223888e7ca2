/*
 * Builds the modal dialog, loads it from a preset and hands back the edited choice only after OK.
 * The constructor copies the compressor list and the preset, fills the controls, applies the
 * enabling rule once and only then connects the signals that reapply it. OK reads the controls
 * into the dialog's own copy and sets a flag, which ChooseAVICompressor tests before it overwrites
 * the caller's choice. The export reaches that function once InstallAVICompressorChoice has
 * registered it.
 */
#include "player/exportpanel/AVICompressorChoiceForm.h"

#include "foundation/util/Dialogs.h"
#include "ui/controls/KestSpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

namespace {

// The dialog shows the quality in percent; the choice keeps it on the 0 to 10000 scale.
constexpr int QualityStep = 100;

} // namespace

TF_AVICompressorChoice::TF_AVICompressorChoice(QWidget* AOwner,
                                               const std::vector<TAVICompressorEntry>& Compressors,
                                               const TAVICompressorChoice& Choice)
    : QDialog(DialogOwner(AOwner)), compressors_(Compressors), choice_(Choice) {
    setWindowTitle(QStringLiteral("Compactação de vídeo"));
    setModal(true);
    auto* grid = new QGridLayout(this);
    lblCompressor = new QLabel(QStringLiteral("Compactador:"), this);
    cbCompressor = new QComboBox(this);
    // The rows keep the order of compressors_, so a row index is also an index into that list;
    // sorting only one of them would pair a description with another handler.
    for (const TAVICompressorEntry& entry : compressors_)
        cbCompressor->addItem(entry.Description);
    lblQuality = new QLabel(QStringLiteral("Qualidade da compactação:"), this);
    trkQuality = new QSlider(Qt::Horizontal, this);
    trkQuality->setRange(0, 10000 / QualityStep);
    chkKeyFrame = new QCheckBox(QStringLiteral("Quadro-chave a cada (quadros)"), this);
    speKeyFrame = new TKestSpinEdit(this);
    speKeyFrame->setRange(1, 9999);
    chkDataRate = new QCheckBox(QStringLiteral("Taxa de dados (KB/s)"), this);
    speDataRate = new TKestSpinEdit(this);
    speDataRate->setRange(1, 999999);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    grid->addWidget(lblCompressor, 0, 0);
    grid->addWidget(cbCompressor, 0, 1);
    grid->addWidget(lblQuality, 1, 0);
    grid->addWidget(trkQuality, 1, 1);
    grid->addWidget(chkKeyFrame, 2, 0);
    grid->addWidget(speKeyFrame, 2, 1);
    grid->addWidget(chkDataRate, 3, 0);
    grid->addWidget(speDataRate, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 4, 0, 1, 2);

    const auto found =
        std::find_if(compressors_.begin(), compressors_.end(),
                     [&](const TAVICompressorEntry& entry) { return entry.Handler == Choice.Handler; });
    // With an empty list there is no row to select, so the index stays at -1 and the enabling rule
    // greys OK.
    cbCompressor->setCurrentIndex(found == compressors_.end() ? 0 : int(found - compressors_.begin()));
    // Integer division drops anything below one percent: 5050 opens at 50, and OK then gives 5000.
    // The clamp keeps a preset outside the scale within the slider's range.
    trkQuality->setValue(std::clamp(Choice.Quality, 0, 10000) / QualityStep);
    chkKeyFrame->setChecked(Choice.KeyFrameInterval > 0);
    // The spin box starts at 1, so an interval of 0 is carried by the cleared box while the spin
    // box shows 1.
    speKeyFrame->setValue(std::max(Choice.KeyFrameInterval, 1));
    chkDataRate->setChecked(Choice.DataRate > 0);
    speDataRate->setValue(std::max(Choice.DataRate, 1));
    // Called by hand because the signals are connected below, so loading the controls has not
    // triggered it.
    ApplyEnablingRule();
    connect(cbCompressor, &QComboBox::currentIndexChanged, this, [this] { ApplyEnablingRule(); });
    connect(chkKeyFrame, &QCheckBox::toggled, this, [this] { ApplyEnablingRule(); });
    connect(chkDataRate, &QCheckBox::toggled, this, [this] { ApplyEnablingRule(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TF_AVICompressorChoice::ApplyEnablingRule() {
    const int index = cbCompressor->currentIndex();
    // The index is tested first, since an empty combo gives -1, which must not reach the
    // subscript.
    const bool encoded =
        index >= 0 && index < int(compressors_.size()) && !compressors_[size_t(index)].Encoder.isEmpty();
    lblQuality->setEnabled(encoded);
    trkQuality->setEnabled(encoded);
    chkKeyFrame->setEnabled(encoded);
    speKeyFrame->setEnabled(encoded && chkKeyFrame->isChecked());
    chkDataRate->setEnabled(encoded);
    speDataRate->setEnabled(encoded && chkDataRate->isChecked());
    btnOK->setEnabled(index >= 0);
}

void TF_AVICompressorChoice::btnOKClick() {
    const int index = cbCompressor->currentIndex();
    if (index < 0 || index >= int(compressors_.size()))
        return;
    choice_.Handler = compressors_[size_t(index)].Handler;
    choice_.Quality = trkQuality->value() * QualityStep;
    choice_.KeyFrameInterval = chkKeyFrame->isChecked() ? speKeyFrame->value() : 0;
    choice_.DataRate = chkDataRate->isChecked() ? speDataRate->value() : 0;
    // The caller goes by this flag, not by the result of exec, so closing the dialog in another
    // way counts as a cancel.
    confirmed_ = true;
    accept();
}

bool ChooseAVICompressor(const std::vector<TAVICompressorEntry>& Compressors, TAVICompressorChoice& Choice) {
    // The export asks from no window of its own: the dialog belongs to the main window.
    TF_AVICompressorChoice dialog(nullptr, Compressors, Choice);
    dialog.exec();
    if (!dialog.Confirmed())
        return false;
    // Reached only after OK, which keeps the caller's record unchanged on a cancel.
    Choice = dialog.Choice();
    return true;
}

TAVICompressorChooser InstallAVICompressorChoice() {
    return TGlobalAVIVideoOptions::SetChooser(ChooseAVICompressor);
}
