/*
 * Builds the option dialog of an MP4 export, where transcoding governs the quality and the resize.
 * The constructor fills the controls from the caller's record and then keeps their enabled state
 * in step with the two check boxes. On OK the base class calls ReadAnswer, and
 * ShowExportMP4Options returns the answer with the confirmed flag.
 */
#include "player/exportpanel/MediaPlayerExportMP4Options.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

TF_MediaPlayerExportMP4Options::TF_MediaPlayerExportMP4Options(QWidget* AOwner,
                                                               const TPlaybackExportMP4Options& Data)
    : TF_MediaPlayerExportOptionsDialog(AOwner, QStringLiteral("Opções para exportação em MP4")) {
    auto* format = new QGroupBox(QStringLiteral("Formato de mídia"), this);
    auto* layout = new QVBoxLayout(format);
    lblFormatExplanation = new QLabel(
        QStringLiteral(
            "Para que o vídeo exportado possa ser reproduzido pela maior parte dos reprodutores de "
            "vídeo, recomendamos transcodificar o vídeo para H.264."),
        format);
    lblFormatExplanation->setWordWrap(true);
    chkTranscoding = new QCheckBox(QStringLiteral("Transcodificar vídeo para H.264"), format);
    lblTranscodingQuality = new QLabel(QStringLiteral("Qualidade"), format);
    trkTranscodingQuality = new QSlider(Qt::Horizontal, format);
    // The slider clamps what it is given, so a stored quality of 0 is shown, and read back after
    // OK, as 1.
    trkTranscodingQuality->setRange(1, 100);
    layout->addWidget(lblFormatExplanation);
    layout->addWidget(chkTranscoding);
    layout->addWidget(lblTranscodingQuality);
    layout->addWidget(trkTranscodingQuality);
    Body()->addWidget(format);
    Body()->addWidget(ResizeGroup(QStringLiteral("Redimensionamento de vídeo")));
    lblMessage = new QLabel(
        QStringLiteral(
            "A exportação sem transcodificação será mais rápida, porém não irá incluir filtros, nome "
            "da câmera, data e hora ou qualquer outra informação que precise ser renderizada na "
            "imagem"),
        this);
    lblMessage->setWordWrap(true);
    Body()->addWidget(lblMessage);

    chkTranscoding->setChecked(Data.Transcode.Active);
    trkTranscodingQuality->setValue(Data.Transcode.Quality);
    LoadResize(Data.Transcode.Resize);
    // The first call sets the state for the loaded values, and the connections below repeat it
    // whenever either box changes.
    ApplyEnablingRule();
    connect(chkTranscoding, &QCheckBox::toggled, this, [this] { ApplyEnablingRule(); });
    connect(chkResizeVideo, &QCheckBox::toggled, this, [this] { ApplyEnablingRule(); });
}

void TF_MediaPlayerExportMP4Options::ApplyEnablingRule() {
    const bool transcoding = chkTranscoding->isChecked();
    trkTranscodingQuality->setEnabled(transcoding);
    chkResizeVideo->setEnabled(transcoding);
    // Both conditions are needed because disabling the resize box does not uncheck it. With
    // transcoding off and resize still checked, the size controls stay disabled, and they come
    // back as soon as transcoding is checked again.
    SetResizeSizeEnabled(transcoding && chkResizeVideo->isChecked());
}

void TF_MediaPlayerExportMP4Options::ReadAnswer() {
    answer_.SetDefaults();
    answer_.Transcode.Active = chkTranscoding->isChecked();
    answer_.Transcode.Quality = trkTranscodingQuality->value();
    // Disabled controls are read as well, so the answer can hold Resize true while Active is
    // false. The resize thus survives switching transcoding off.
    answer_.Transcode.Resize = ReadResize();
}

TResultExportMP4Options ShowExportMP4Options(QWidget* Owner, const TPlaybackExportMP4Options& Data) {
    TF_MediaPlayerExportMP4Options dialog(Owner, Data);
    dialog.exec();
    return dialog.Result();
}
