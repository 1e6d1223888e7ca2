// TF_Player: the start form. It shows the export's details (company, responsible, period,
// description, version, logo), takes the picture and decoding choices, and starts the main
// window in normal or sequenced mode ("Iniciar Sequência" only when "PlaybackScript.dps" lies in
// the program folder). It is the application's main form: closing it ("Fechar", Esc or the
// window) ends the program.
//
// Contract:
//  1. Main thread only; owned by its creator (the program's entry).
//  2. Built from a finished start-up (PlayerStartUp.h); it asks nothing and reads no file but the
//     compiled-in logo, which is stored plainly and loaded without a password.
//  3. A start button sets the sequenced-start flag, writes the decoder settings from the form and
//     hands a `TPlayerStartRequest` to `OnStart`. The hardware decoding choices count only while
//     offered (the graphics-card query answered OK) and checked.
#pragma once

#include "media/frames/Types.h"
#include "player/start/PlayerStartUp.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class TFormTexts;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// What the main window is started with.
struct TPlayerStartRequest {
    bool Normal = true;
    QString CompanyName;
    QString OperatorName;
    bool SmoothResize = true;
    TTipoRedimensionamento ResizeType = trdResize;
    bool ForceEncryptedExport = false;
    TMediaPlayerLocalObjectsList Objects;
    QString ProgramFolder;
};

// The decoder choices of the form, as the decoders read them.
struct TPlayerDecoderChoices {
    bool MultiThread = true;
    bool HardwareDecoding = false;
    bool HardwareH264 = true;
    bool HardwareH265 = true;
    bool ParallelDecoding = true;
};

// Writes the process-wide decoder settings (media/codecs/DecodingSettings.h).
void ApplyDecoderChoices(const TPlayerDecoderChoices& Choices);

// "Ver. <version> SOLVERANTE <release type>".
QString PlayerVersionText();

class TF_Player : public QDialog {
public:
    explicit TF_Player(const TPlayerStartUp& StartUp, QWidget* Parent = nullptr);
    ~TF_Player() override;

    std::function<void(const TPlayerStartRequest&)> OnStart;

    // The form's texts: the translation table's, or a language pack's.
    TFormTexts& tsiLang() { return *texts_; }

    // The export's details.
    QLabel* lblCompanyNameTitle = nullptr;
    QLabel* lblCompanyName = nullptr;
    QLabel* lblResponsibleTitle = nullptr;
    QLabel* lblResponsible = nullptr;
    QLabel* lblMediaTimeTitle = nullptr;
    QLabel* lblMediaTime = nullptr;
    QLabel* lblDescriptionTitle = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* imgLogo = nullptr;

    // The start buttons.
    QWidget* gpControls = nullptr;
    QPushButton* btnStartSequence = nullptr;
    QPushButton* btnStartNormal = nullptr;
    QPushButton* btnClose = nullptr;
    void btnStartNormalClick() { Start(true); }
    void btnStartSequenceClick() { Start(false); }
    void btnCloseClick() { close(); }

    // The picture and decoding choices.
    QGroupBox* gbResizing = nullptr;
    QRadioButton* rbResizingProportion = nullptr;
    QRadioButton* rbResizingFull = nullptr;
    QCheckBox* chkResizingBilinear = nullptr;
    QGroupBox* gbDecoding = nullptr;
    QCheckBox* chkUseMultiThread = nullptr;
    QCheckBox* chkCUDAActivate = nullptr;
    QCheckBox* chkCUDAH264 = nullptr;
    QCheckBox* chkCUDAH265 = nullptr;
    QCheckBox* chkCUDAParallelDecoding = nullptr;
    void chkCUDAActivateClick();
    TPlayerDecoderChoices DecoderChoices() const;

private:
    void BuildControls();
    // The controls' texts from the translation table, again whenever the language changes.
    void ApplyTexts();
    void ShowExportDetails();
    void ArrangeStartButtons(bool SequenceAvailable);
    void Start(bool Normal);

    TMediaPlayerExportInformation info_;
    TMediaPlayerPlaybackLocalCameraDataList cameras_;
    QString programFolder_;
    std::unique_ptr<TFormTexts> texts_;
};
