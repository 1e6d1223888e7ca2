/*
 * Asks for the data that goes with an export: company details, a watermark and a password, each in
 * a group shown only when the options ask for it. The constructor builds all the widgets, fills
 * the requested groups and greys what an unticked box makes meaningless. The answer begins as a
 * copy of the information passed in and is overwritten only when btnOKClick accepts the input.
 * That method also sets the flag without which closeEvent and reject refuse to let the form go, so
 * a caller of ShowExportInformationForm waits until OK succeeds.
 */
#include "player/exporting/MediaPlayerExportInformationForm.h"

#include "foundation/util/Dialogs.h"
#include "ui/controls/FormTexts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString FormText(const char* Key) {
    const TFormTexts texts({QStringLiteral("TF_MediaPlayerExportInformation")});
    return texts.Text(QString::fromLatin1(Key));
}

// 0x00BBGGRR, the order the watermark stores.
QColor ToQColor(std::int32_t Color) {
    // Red sits in the lowest byte: 0x000080FF gives red 255, green 128, blue 0.
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

// The inverse of ToQColor; red 255, green 128, blue 0 gives 0x000080FF again. Alpha is dropped,
// and the top byte stays zero.
std::int32_t FromQColor(const QColor& Color) {
    return std::int32_t(Color.red() | (Color.green() << 8) | (Color.blue() << 16));
}

} // namespace

// answer_ starts as a copy of Information, so fields that the form has no control for come back
// unchanged.
TF_MediaPlayerExportInformation::TF_MediaPlayerExportInformation(
    QWidget* AOwner, const TMediaPlayerExportInformationFormOptions& Options,
    const TMediaPlayerExportInformation& Information)
    : QDialog(DialogOwner(AOwner), Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      answer_(Information), options_(Options) {
    setWindowTitle(QStringLiteral("Dados da exportação de mídia"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    gbExportData = new QGroupBox(QStringLiteral("Dados"), this);
    auto* data = new QFormLayout(gbExportData);
    edtCompanyName = new QLineEdit(gbExportData);
    edtResponsible = new QLineEdit(gbExportData);
    memDescription = new QPlainTextEdit(gbExportData);
    memDescription->setFixedHeight(80);
    data->addRow(QStringLiteral("Nome da empresa"), edtCompanyName);
    data->addRow(QStringLiteral("Responsável pela exportação"), edtResponsible);
    data->addRow(QStringLiteral("Descrição"), memDescription);
    layout->addWidget(gbExportData);

    gbWatermark = new QGroupBox(QStringLiteral("Marca d´água"), this);
    auto* watermark = new QFormLayout(gbWatermark);
    chkWatermark =
        new QCheckBox(QStringLiteral("Adicionar marca d´água nas imagens exportadas"), gbWatermark);
    watermark->addRow(chkWatermark);
    lblWatermarkText = new QLabel(QStringLiteral("Texto"), gbWatermark);
    edtWatermarkText = new QLineEdit(gbWatermark);
    watermark->addRow(lblWatermarkText, edtWatermarkText);
    lblWatermarkTextColor = new QLabel(QStringLiteral("Cor"), gbWatermark);
    shpWatermarkTextColor = new QFrame(gbWatermark);
    shpWatermarkTextColor->setFrameShape(QFrame::Box);
    shpWatermarkTextColor->setFixedSize(40, 20);
    // Without this the frame would not paint the palette's Window colour, which is how
    // SetWatermarkTextColor shows the chosen colour.
    shpWatermarkTextColor->setAutoFillBackground(true);
    shpWatermarkTextColor->setCursor(Qt::PointingHandCursor);
    // A QFrame has no clicked signal, so eventFilter watches for the mouse press that opens the
    // colour dialog.
    shpWatermarkTextColor->installEventFilter(this);
    watermark->addRow(lblWatermarkTextColor, shpWatermarkTextColor);
    lblWatermarkTextSize = new QLabel(QStringLiteral("Tamanho"), gbWatermark);
    speWatermarkTextSize = new QSpinBox(gbWatermark);
    // The text routine draws sizes of this range only; a stored size beyond it is clamped here.
    speWatermarkTextSize->setRange(WatermarkTextSizeMin, WatermarkTextSizeMax);
    watermark->addRow(lblWatermarkTextSize, speWatermarkTextSize);
    lblWatermarkTextPosition = new QLabel(QStringLiteral("Posição"), gbWatermark);
    cbWatermarkTextPosition = new QComboBox(gbWatermark);
    watermark->addRow(lblWatermarkTextPosition, cbWatermarkTextPosition);
    layout->addWidget(gbWatermark);

    gbEncryption = new QGroupBox(QStringLiteral("Criptografia"), this);
    auto* encryption = new QFormLayout(gbEncryption);
    chkEncryption =
        new QCheckBox(QStringLiteral("Proteger os dados exportados com criptografia"), gbEncryption);
    encryption->addRow(chkEncryption);
    lblEncryptionKey = new QLabel(QStringLiteral("Senha"), gbEncryption);
    edtEncryptionKey = new QLineEdit(gbEncryption);
    edtEncryptionKey->setEchoMode(QLineEdit::Password);
    encryption->addRow(lblEncryptionKey, edtEncryptionKey);
    lblEncryptionKeyConfirm = new QLabel(QStringLiteral("Confirmar senha"), gbEncryption);
    edtEncryptionKeyConfirm = new QLineEdit(gbEncryption);
    edtEncryptionKeyConfirm->setEchoMode(QLineEdit::Password);
    encryption->addRow(lblEncryptionKeyConfirm, edtEncryptionKeyConfirm);
    layout->addWidget(gbEncryption);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    buttons->addWidget(btnOK);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });

    // The order of these entries matters: the index is set from the stored position and cast back
    // to TCameraWatermarkPosition in btnOKClick. They must be added before a position can be
    // selected.
    for (const char* key : {"IDS_0", "IDS_1", "IDS_2", "IDS_3", "IDS_4"})
        cbWatermarkTextPosition->addItem(FormText(key));

    // Only the groups asked for are filled from Information. The widgets of the others exist all
    // the same, so btnOKClick can read every one without checking for null.
    if (Options.Contains(esExportData)) {
        edtCompanyName->setText(Information.CompanyName);
        edtResponsible->setText(Information.Responsible);
        memDescription->setPlainText(Information.Description);
    }
    if (Options.Contains(esEncryption)) {
        // A forced encryption ticks the box and greys it, so the user cannot untick it and OK
        // insists on a password.
        if (Options.Contains(esForceEncryption)) {
            chkEncryption->setChecked(true);
            chkEncryption->setEnabled(false);
        } else {
            chkEncryption->setChecked(Information.Encryption.Encrypted);
        }
        // The confirmation stays empty on purpose of the check in btnOKClick: even a password that
        // was passed in has to be typed once more before OK accepts it.
        edtEncryptionKey->setText(Information.Encryption.EncryptionKey);
    }
    if (Options.Contains(esWatermark)) {
        // The form shows one watermark, that of the first camera; with no cameras it shows the
        // defaults of TCameraWatermarkData.
        const TCameraWatermarkData mark = Information.Cameras.isEmpty()
                                              ? TCameraWatermarkData()
                                              : Information.Cameras.first().ExportWatermark;
        chkWatermark->setChecked(mark.UseWatermark);
        edtWatermarkText->setText(mark.Text.Text);
        SetWatermarkTextColor(mark.Text.Color);
        speWatermarkTextSize->setValue(mark.Text.Size);
        // Five entries allow 0 to 4, so a stored 9 selects 4 and a negative one selects 0. An
        // index out of range would leave the box without a selection, and OK would then cast -1 to
        // a position.
        cbWatermarkTextPosition->setCurrentIndex(
            std::clamp(int(mark.Text.Position), 0, cbWatermarkTextPosition->count() - 1));
    }
    // clicked comes only from the user, not from setChecked, so the state filled in above needs
    // the explicit call that follows the two connections.
    connect(chkWatermark, &QCheckBox::clicked, this, [this] { ApplyEnablingRule(); });
    connect(chkEncryption, &QCheckBox::clicked, this, [this] { ApplyEnablingRule(); });
    ApplyEnablingRule();

    gbExportData->setVisible(Options.Contains(esExportData));
    gbEncryption->setVisible(Options.Contains(esEncryption));
    gbWatermark->setVisible(Options.Contains(esWatermark));
    // Runs after the groups are hidden, so that they take no room, and before the move, which
    // needs the final size.
    adjustSize();
    // Centres the form over its parent: with the parent's centre at (960, 540) and a form of 400
    // by 300, whose own centre is (199, 149), the corner goes to (761, 391). Without a parent the
    // position is left to the window system.
    if (QWidget* main = parentWidget())
        move(main->frameGeometry().center() - rect().center());
}

// watermarkColor_ is the value that OK returns, and the frame only displays it. A stored colour
// the user does not change therefore comes back bit for bit, without a trip through QColor.
void TF_MediaPlayerExportInformation::SetWatermarkTextColor(std::int32_t Color) {
    watermarkColor_ = Color;
    QPalette palette = shpWatermarkTextColor->palette();
    palette.setColor(QPalette::Window, ToQColor(Color));
    shpWatermarkTextColor->setPalette(palette);
}

// Greying does not clear anything: text typed before a box was unticked reappears when it is
// ticked again.
void TF_MediaPlayerExportInformation::ApplyEnablingRule() {
    const bool protect = chkEncryption->isChecked();
    for (QWidget* control :
         {static_cast<QWidget*>(lblEncryptionKey), static_cast<QWidget*>(edtEncryptionKey),
          static_cast<QWidget*>(lblEncryptionKeyConfirm), static_cast<QWidget*>(edtEncryptionKeyConfirm)})
        control->setEnabled(protect);
    const bool mark = chkWatermark->isChecked();
    for (QWidget* control :
         {static_cast<QWidget*>(lblWatermarkText), static_cast<QWidget*>(edtWatermarkText),
          static_cast<QWidget*>(lblWatermarkTextColor), static_cast<QWidget*>(shpWatermarkTextColor),
          static_cast<QWidget*>(lblWatermarkTextSize), static_cast<QWidget*>(speWatermarkTextSize),
          static_cast<QWidget*>(lblWatermarkTextPosition), static_cast<QWidget*>(cbWatermarkTextPosition)})
        control->setEnabled(mark);
}

// Both password checks come before the first write to answer_, so a refused OK leaves the form
// open and the answer as it was.
void TF_MediaPlayerExportInformation::btnOKClick() {
    const bool protect = chkEncryption->isChecked();
    if (protect) {
        if (edtEncryptionKey->text().isEmpty()) {
            ShowMessageBox(this, FormText("IDS_6"), mbError, mbbOK);
            return;
        }
        // The two entries are compared exactly, case and blanks included; neither is trimmed,
        // unlike the watermark text below.
        if (edtEncryptionKeyConfirm->text() != edtEncryptionKey->text()) {
            ShowMessageBox(this, FormText("IDS_5"), mbError, mbbOK);
            return;
        }
    }
    answer_.CompanyName = edtCompanyName->text();
    answer_.Responsible = edtResponsible->text();
    answer_.Description = memDescription->toPlainText();
    answer_.Encryption.Encrypted = protect;
    // Without protection the export carries no key at all.
    answer_.Encryption.EncryptionKey = protect ? edtEncryptionKey->text() : QString();
    TMediaPlayerExportInformationCamera camera;
    camera.ExportWatermark.UseWatermark = chkWatermark->isChecked();
    camera.ExportWatermark.Text.Text = edtWatermarkText->text().trimmed();
    camera.ExportWatermark.Text.Color = watermarkColor_;
    camera.ExportWatermark.Text.Size =
        std::clamp(speWatermarkTextSize->value(), WatermarkTextSizeMin, WatermarkTextSizeMax);
    camera.ExportWatermark.Text.Position = TCameraWatermarkPosition(cbWatermarkTextPosition->currentIndex());
    // Replaces the whole list: whether Information held no camera or three, the answer holds
    // exactly one, with the watermark from the form.
    answer_.Cameras = {camera};
    answer_.Options.ForceEncryptedExport = options_.Contains(esForceEncryption);
    // Must be set before accept(), so that neither closeEvent nor reject holds the form back any
    // longer.
    mayClose_ = true;
    accept();
}

// An ignored close event keeps the window open, so closing it from the window system has no effect
// until OK has succeeded.
void TF_MediaPlayerExportInformation::closeEvent(QCloseEvent* event) {
    if (!mayClose_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TF_MediaPlayerExportInformation::reject() {
    // Esc and the window's close end here: the form is left only with OK.
    if (mayClose_)
        QDialog::reject();
}

bool TF_MediaPlayerExportInformation::eventFilter(QObject* watched, QEvent* event) {
    // The enabled state is checked here because a filter sees the press before the widget itself
    // can discard it; otherwise the colour could be changed while the watermark is off.
    if (watched == shpWatermarkTextColor && event->type() == QEvent::MouseButtonPress &&
        shpWatermarkTextColor->isEnabled()) {
        const QColor chosen = QColorDialog::getColor(ToQColor(watermarkColor_), this);
        // Cancelling the colour dialog returns an invalid colour, and the present one stays.
        if (chosen.isValid())
            SetWatermarkTextColor(FromQColor(chosen));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

TMediaPlayerExportInformation
ShowExportInformationForm(QWidget* Owner, const TMediaPlayerExportInformationFormOptions& Options,
                          const TMediaPlayerExportInformation& Information) {
    TF_MediaPlayerExportInformation form(Owner, Options, Information);
    // The result code is not needed, because the form ends through OK. Should the loop end in
    // another way, the answer is still the information passed in.
    form.exec();
    return form.Answer();
}
