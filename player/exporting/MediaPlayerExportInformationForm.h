// TF_MediaPlayerExportInformation: the modal form in which the user fills in, before an export
// starts, what goes into the export information record: the company, the person responsible and a
// description, an optional protection password, and the watermark drawn on the exported images.
// Which groups appear depends on the export: a native export asks all three, other formats only the
// watermark.
//
// Contract:
//  1. Main thread only, inside a QApplication. The form can only be left with OK: closing it by
//     any other way (the window's close, Esc) is refused until OK accepted the answer.
//  2. OK with protection on refuses an empty password ("IDS_6") and a confirmation that differs
//     from it ("IDS_5") in an error box and keeps the form open.
//  3. With protection off the answer carries an empty key: a password typed and then unticked is
//     dropped, so nothing derived from it reaches the export.
//  4. The answer always holds exactly one camera entry, which only carries the export watermark
//     (trimmed text, size within 1..200, the text routine's range); everything else of the input
//     record passes through, and `Options.ForceEncryptedExport` tells whether protection was forced.
#pragma once

#include "player/exporting/MediaPlayerExportInformationOptions.h"
#include "player/start/ExportInformation.h"

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// The limits of the watermark text size the drawing routine accepts.
inline constexpr int WatermarkTextSizeMin = 1;
inline constexpr int WatermarkTextSizeMax = 200;

class TF_MediaPlayerExportInformation : public QDialog {
public:
    TF_MediaPlayerExportInformation(QWidget* AOwner, const TMediaPlayerExportInformationFormOptions& Options,
                                    const TMediaPlayerExportInformation& Information);

    // The answer accepted by OK (the input record until then).
    const TMediaPlayerExportInformation& Answer() const { return answer_; }

    // Refused until OK accepted the answer.
    void reject() override;

    // What goes into the export information.
    QGroupBox* gbExportData = nullptr;
    QLineEdit* edtCompanyName = nullptr;
    QLineEdit* edtResponsible = nullptr;
    QPlainTextEdit* memDescription = nullptr;

    // The watermark.
    QGroupBox* gbWatermark = nullptr;
    QCheckBox* chkWatermark = nullptr;
    QLabel* lblWatermarkText = nullptr;
    QLineEdit* edtWatermarkText = nullptr;
    QLabel* lblWatermarkTextColor = nullptr;
    QFrame* shpWatermarkTextColor = nullptr;
    QLabel* lblWatermarkTextSize = nullptr;
    QSpinBox* speWatermarkTextSize = nullptr;
    QLabel* lblWatermarkTextPosition = nullptr;
    QComboBox* cbWatermarkTextPosition = nullptr;
    // The swatch's colour (0x00BBGGRR, as the watermark stores it).
    std::int32_t WatermarkTextColor() const { return watermarkColor_; }
    void SetWatermarkTextColor(std::int32_t Color);

    // The protection.
    QGroupBox* gbEncryption = nullptr;
    QCheckBox* chkEncryption = nullptr;
    QLabel* lblEncryptionKey = nullptr;
    QLineEdit* edtEncryptionKey = nullptr;
    QLabel* lblEncryptionKeyConfirm = nullptr;
    QLineEdit* edtEncryptionKeyConfirm = nullptr;

    QPushButton* btnOK = nullptr;
    void btnOKClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyEnablingRule();

    TMediaPlayerExportInformation answer_;
    TMediaPlayerExportInformationFormOptions options_;
    std::int32_t watermarkColor_ = 0xFFFFFF;
    bool mayClose_ = false;
};

// Shows the form modally, owned by `Owner`, and gives its answer.
TMediaPlayerExportInformation
ShowExportInformationForm(QWidget* Owner, const TMediaPlayerExportInformationFormOptions& Options,
                          const TMediaPlayerExportInformation& Information);
