/*
 * Builds the option dialog of a JPEG export, loads the caller's record into its controls and hands
 * back an edited copy. ShowExportJPEGOptions blocks in exec() until the dialog closes. The base
 * class calls ReadAnswer when OK is clicked, and Result then pairs the confirmed flag with the
 * collected answer. The caller's record is only read, so the caller decides what to do with the
 * result.
 */
#include "player/exportpanel/MediaPlayerExportJPEGOptions.h"

#include "media/camera/MediaProfiles.h"
#include "ui/controls/KestSpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <limits>

TF_MediaPlayerExportJPEGOptions::TF_MediaPlayerExportJPEGOptions(QWidget* AOwner,
                                                                 const TPlaybackExportJPEGOptions& Data)
    : TF_MediaPlayerExportOptionsDialog(AOwner, QStringLiteral("Opções para exportação em JPEG")) {
    auto* options = new QGroupBox(QStringLiteral("Opções"), this);
    auto* grid = new QGridLayout(options);
    lblQuality = new QLabel(QStringLiteral("Qualidade"), options);
    trkQuality = new QSlider(Qt::Horizontal, options);
    trkQuality->setRange(1, 100);
    chkFrameRate = new QCheckBox(QStringLiteral("Limitar frequência de imagens exportadas"), options);
    lblFrameRate = new QLabel(QStringLiteral("Taxa de Quadros"), options);
    speFrameRate = new TKestSpinEdit(options);
    // The minimum of 1 keeps a rate of zero out of the answer, and a stored 0 would be shown as 1.
    speFrameRate->setRange(1, std::numeric_limits<int>::max());
    lblFrameRateMetric = new QLabel(QStringLiteral("Métrica"), options);
    cbFrameRateMetric = new QComboBox(options);
    // The position of a name in this list is stored as a TFrameRateMetric value, so the names have
    // to come in the order of the enumeration.
    QStringList metrics;
    FillFrameRateMetricNames(metrics);
    cbFrameRateMetric->addItems(metrics);
    grid->addWidget(lblQuality, 0, 0, 1, 2);
    grid->addWidget(trkQuality, 1, 0, 1, 2);
    grid->addWidget(chkFrameRate, 2, 0, 1, 2);
    grid->addWidget(lblFrameRate, 3, 0);
    grid->addWidget(lblFrameRateMetric, 3, 1);
    grid->addWidget(speFrameRate, 4, 0);
    grid->addWidget(cbFrameRateMetric, 4, 1);
    Body()->addWidget(options);
    Body()->addWidget(ResizeGroup(QStringLiteral("Redimensionamento de vídeo")));

    trkQuality->setValue(Data.Quality);
    LoadResize(Data.Resize);
    chkFrameRate->setChecked(Data.FrameRateLimit.LimitFrameRate);
    speFrameRate->setValue(Data.FrameRateLimit.FrameRate);
    cbFrameRateMetric->setCurrentIndex(Data.FrameRateLimit.FrameRateMetric);
    // Called directly because the toggled signals are not connected yet, and a box whose loaded
    // state equals its initial one would emit none anyway.
    ApplyEnablingRule();
    connect(chkResizeVideo, &QCheckBox::toggled, this, [this] { ApplyEnablingRule(); });
    connect(chkFrameRate, &QCheckBox::toggled, this, [this] { ApplyEnablingRule(); });
}

void TF_MediaPlayerExportJPEGOptions::ApplyEnablingRule() {
    SetResizeSizeEnabled(chkResizeVideo->isChecked());
    speFrameRate->setEnabled(chkFrameRate->isChecked());
    cbFrameRateMetric->setEnabled(chkFrameRate->isChecked());
}

void TF_MediaPlayerExportJPEGOptions::ReadAnswer() {
    answer_.SetDefaults();
    answer_.Quality = trkQuality->value();
    answer_.Resize = ReadResize();
    answer_.FrameRateLimit.LimitFrameRate = chkFrameRate->isChecked();
    answer_.FrameRateLimit.FrameRate = speFrameRate->value();
    const int metric = cbFrameRateMetric->currentIndex();
    // An empty selection has index -1, which fails this check and leaves the unit that SetDefaults
    // gave.
    if (metric >= frmSecond && metric <= frmDay)
        answer_.FrameRateLimit.FrameRateMetric = static_cast<TFrameRateMetric>(metric);
}

TResultExportJPEGOptions ShowExportJPEGOptions(QWidget* Owner, const TPlaybackExportJPEGOptions& Data) {
    TF_MediaPlayerExportJPEGOptions dialog(Owner, Data);
    // The return value of exec() is not needed, since Result carries the confirmed flag. After a
    // cancel ReadAnswer has not run, so Options holds none of the edits.
    dialog.exec();
    return dialog.Result();
}
