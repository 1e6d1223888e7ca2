/*
 * Builds the option page for an AVI export on top of the shared options dialog, and returns the
 * user's choices by value. The constructor adds three groups to the dialog body, fills them from
 * the passed options and then ties the enabled state of the controls to their check boxes.
 * ReadAnswer copies the controls into answer_, which Result pairs with the confirmation flag.
 * ShowExportAVIOptions runs the whole cycle for a caller.
 */
#include "player/exportpanel/MediaPlayerExportAVIOptions.h"

#include "ui/controls/KestSpinEdit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TF_MediaPlayerExportAVIOptions::TF_MediaPlayerExportAVIOptions(QWidget* AOwner,
                                                               const TPlaybackExportAVIOptions& Data)
    : TF_MediaPlayerExportOptionsDialog(AOwner, QStringLiteral("Opções para exportação em AVI")) {
    QGroupBox* resize = ResizeGroup(QStringLiteral("Redimensionamento de vídeo"));
    lblResizeExplanation = new QLabel(
        QStringLiteral("Os codecs de AVI aceitam apenas algumas resoluções de vídeo. Larguras e alturas "
                       "divisíveis por 8 geralmente são aceitas."),
        resize);
    lblResizeExplanation->setWordWrap(true);
    // Index 0 puts the explanation above the controls already in the group. The cast is unchecked,
    // so the layout of ResizeGroup must stay a QVBoxLayout.
    static_cast<QVBoxLayout*>(resize->layout())->insertWidget(0, lblResizeExplanation);
    Body()->addWidget(resize);

    auto* sync = new QGroupBox(QStringLiteral("Sincronização de horário"), this);
    auto* syncLayout = new QVBoxLayout(sync);
    lblTimeSynchronizerExplanation = new QLabel(
        QStringLiteral("O sincronizador de horário mantém o áudio e o vídeo em sincronia na taxa de quadros "
                       "gravada, porém não consegue exportar vídeos com menos de 1 quadro por segundo. "
                       "Desabilitar o sincronizador também desabilita o áudio."),
        sync);
    lblTimeSynchronizerExplanation->setWordWrap(true);
    chkDisableTimeSynchronizer = new QCheckBox(QStringLiteral("Desabilitar sincronizador de horário"), sync);
    lblDisableTimeSynchronizerVideoFrameRate = new QLabel(QStringLiteral("Taxa de quadros do AVI"), sync);
    speDisableTimeSynchronizerVideoFrameRate = new TKestSpinEdit(sync);
    // setValue clamps to this range: a stored rate of 0 shows as 1 and 90 as 60, and the clamped
    // number is what ReadAnswer returns.
    speDisableTimeSynchronizerVideoFrameRate->setRange(1, 60);
    auto* rate = new QHBoxLayout;
    rate->addWidget(lblDisableTimeSynchronizerVideoFrameRate);
    rate->addWidget(speDisableTimeSynchronizerVideoFrameRate);
    rate->addStretch();
    syncLayout->addWidget(lblTimeSynchronizerExplanation);
    syncLayout->addWidget(chkDisableTimeSynchronizer);
    syncLayout->addLayout(rate);
    Body()->addWidget(sync);

    auto* audio = new QGroupBox(QStringLiteral("Audio"), this);
    auto* audioLayout = new QVBoxLayout(audio);
    chkAudioEnable = new QCheckBox(QStringLiteral("Habilitar exportação de áudio"), audio);
    audioLayout->addWidget(chkAudioEnable);
    Body()->addWidget(audio);

    // Connected before loading, so a stored rate of 30 already triggers SizeChanged, while a rate
    // of 1 equals the value left by setRange and emits nothing.
    connect(speDisableTimeSynchronizerVideoFrameRate, &QSpinBox::valueChanged, this,
            [this] { SizeChanged(); });
    LoadResize(Data.Resize);
    chkDisableTimeSynchronizer->setChecked(Data.TimeSynchronizer.Disable);
    speDisableTimeSynchronizerVideoFrameRate->setValue(Data.TimeSynchronizer.VideoFrameRate);
    chkAudioEnable->setChecked(Data.Audio.Enable);
    // Needed explicitly because setChecked emits toggled only on a change; a box loaded as
    // unchecked would leave its dependent controls enabled.
    ApplyEnablingRule();
    connect(chkResizeVideo, &QCheckBox::toggled, this, [this] { ApplyEnablingRule(); });
    connect(chkDisableTimeSynchronizer, &QCheckBox::toggled, this, [this] { ApplyEnablingRule(); });
}

void TF_MediaPlayerExportAVIOptions::ApplyEnablingRule() {
    SetResizeSizeEnabled(chkResizeVideo->isChecked());
    speDisableTimeSynchronizerVideoFrameRate->setEnabled(chkDisableTimeSynchronizer->isChecked());
}

void TF_MediaPlayerExportAVIOptions::ReadAnswer() {
    // Starts from defaults, so any option without a control here gets its default, not the value
    // passed to the constructor.
    answer_.SetDefaults();
    answer_.Resize = ReadResize();
    answer_.TimeSynchronizer.Disable = chkDisableTimeSynchronizer->isChecked();
    // Read even when the field is disabled, so the chosen rate is kept while the synchroniser is
    // on.
    answer_.TimeSynchronizer.VideoFrameRate = speDisableTimeSynchronizerVideoFrameRate->value();
    answer_.Audio.Enable = chkAudioEnable->isChecked();
}

TResultExportAVIOptions ShowExportAVIOptions(QWidget* Owner, const TPlaybackExportAVIOptions& Data) {
    TF_MediaPlayerExportAVIOptions dialog(Owner, Data);
    // Blocks until the dialog closes. The return value is not used, because Result carries the
    // confirmation in OK; check it before using Options.
    dialog.exec();
    return dialog.Result();
}
