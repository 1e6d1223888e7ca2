// TF_AVICompressorChoice: the dialog in which the user picks the compressor of an AVI export,
// once for all its cameras, with its quality, key-frame interval and data rate. The export asks
// for it through the chooser that `InstallAVICompressorChoice` puts in place.
//
// Contract:
//  1. A modal dialog of the main thread; `ChooseAVICompressor` shows it over the program's main
//     window (DialogOwner) and frees it before returning.
//  2. The dialog opens on the preset it is given; a compressor that is not offered leaves the
//     first one selected. OK writes the choice back; a cleared key-frame or data-rate box gives 0
//     (the compressor's own setting). Cancel leaves the choice untouched and answers false.
//  3. Quality, key frames and data rate are greyed for a compressor without an encoder (full
//     uncompressed frames), which has none of them; the values are still written back.
#pragma once

#include "playback/export/AVICompressorChoice.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class TKestSpinEdit;

class TF_AVICompressorChoice : public QDialog {
public:
    TF_AVICompressorChoice(QWidget* AOwner, const std::vector<TAVICompressorEntry>& Compressors,
                           const TAVICompressorChoice& Choice);

    bool Confirmed() const { return confirmed_; }
    const TAVICompressorChoice& Choice() const { return choice_; }

    QLabel* lblCompressor = nullptr;
    QComboBox* cbCompressor = nullptr;
    QLabel* lblQuality = nullptr;
    QSlider* trkQuality = nullptr;
    QCheckBox* chkKeyFrame = nullptr;
    TKestSpinEdit* speKeyFrame = nullptr;
    QCheckBox* chkDataRate = nullptr;
    TKestSpinEdit* speDataRate = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void ApplyEnablingRule();
    void btnOKClick();

    std::vector<TAVICompressorEntry> compressors_;
    TAVICompressorChoice choice_;
    bool confirmed_ = false;
};

// The chooser of TGlobalAVIVideoOptions: shows the dialog and answers whether it was confirmed.
bool ChooseAVICompressor(const std::vector<TAVICompressorEntry>& Compressors, TAVICompressorChoice& Choice);
// Puts ChooseAVICompressor in place of the export's chooser; gives the one it replaced.
TAVICompressorChooser InstallAVICompressorChoice();
