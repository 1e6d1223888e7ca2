/*
 * Provides the common frame of the export option dialogs: a body for their own groups, a resize
 * section with a guide of known sizes, and the closing buttons. The size boxes and the guide drive
 * each other through signals, and a flag keeps the guide from reacting to its own writes. A
 * derived constructor places the section with ResizeGroup and fills it with LoadResize. Clicking
 * OK calls the derived ReadAnswer before the dialog closes.
 */
#include "player/exportpanel/MediaPlayerExportOptionsDialog.h"

#include "foundation/util/Dialogs.h"
#include "ui/controls/KestSpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TF_MediaPlayerExportOptionsDialog::TF_MediaPlayerExportOptionsDialog(QWidget* AOwner, const QString& Caption)
    : QDialog(DialogOwner(AOwner)) {
    setWindowTitle(Caption);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    body_ = new QVBoxLayout;
    layout->addLayout(body_);

    // The section is a plain child of the dialog until ResizeGroup moves it into a titled group.
    resizeSection_ = new QWidget(this);
    auto* grid = new QGridLayout(resizeSection_);
    grid->setContentsMargins(0, 0, 0, 0);
    chkResizeVideo = new QCheckBox(QStringLiteral("Redimensionar vídeo"), resizeSection_);
    lblResizeWidth = new QLabel(QStringLiteral("Largura"), resizeSection_);
    speResizeWidth = new TKestSpinEdit(resizeSection_);
    lblResizeHeight = new QLabel(QStringLiteral("Altura"), resizeSection_);
    speResizeHeight = new TKestSpinEdit(resizeSection_);
    lblResizeGuide = new QLabel(QStringLiteral("Guia (Apenas para referência)"), resizeSection_);
    cbResizeGuide = new QComboBox(resizeSection_);
    chkResizeKeepAspectRatio = new QCheckBox(QStringLiteral("Manter proporções originais"), resizeSection_);
    // The range has to be set before the first size is written, because a Qt spin box otherwise
    // holds 0 to 99 and would cut a width of 640 to 99.
    for (TKestSpinEdit* edit : {speResizeWidth, speResizeHeight})
        edit->setRange(8, 20000);
    grid->addWidget(chkResizeVideo, 0, 0, 1, 3);
    grid->addWidget(lblResizeWidth, 1, 0);
    grid->addWidget(lblResizeHeight, 1, 1);
    grid->addWidget(lblResizeGuide, 1, 2);
    grid->addWidget(speResizeWidth, 2, 0);
    grid->addWidget(speResizeHeight, 2, 1);
    grid->addWidget(cbResizeGuide, 2, 2);
    grid->addWidget(chkResizeKeepAspectRatio, 3, 0, 1, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    guide_.LoadGeneralRecords();
    // The items follow the order of guide_, because cbResizeGuideChange uses the list index to
    // look up the entry. Sorting or filtering the list alone would pair names with wrong sizes.
    for (const TResolutionData& item : guide_)
        cbResizeGuide->addItem(item.Resolution);
    // Connected after the list is filled and before the selection below. Adding the first item
    // already made index 0 current, so the step to 1 raises the change that writes the first size
    // into the boxes.
    connect(cbResizeGuide, &QComboBox::currentIndexChanged, this, [this](int i) { cbResizeGuideChange(i); });
    cbResizeGuide->setCurrentIndex(1);
    for (TKestSpinEdit* edit : {speResizeWidth, speResizeHeight})
        connect(edit, &QSpinBox::valueChanged, this, [this] { SizeChanged(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QGroupBox* TF_MediaPlayerExportOptionsDialog::ResizeGroup(const QString& Title) {
    auto* group = new QGroupBox(Title, this);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(resizeSection_);
    return group;
}

void TF_MediaPlayerExportOptionsDialog::LoadResize(const TPlaybackExportOptionsResize& Data) {
    chkResizeVideo->setChecked(Data.Resize);
    // Each new value passes through SizeChanged, so the guide may show no entry between the two
    // calls. After the second it matches the full size.
    speResizeWidth->setValue(Data.Width);
    speResizeHeight->setValue(Data.Height);
    chkResizeKeepAspectRatio->setChecked(Data.KeepAspectRatio);
}

TPlaybackExportOptionsResize TF_MediaPlayerExportOptionsDialog::ReadResize() const {
    TPlaybackExportOptionsResize data;
    data.Resize = chkResizeVideo->isChecked();
    data.Width = speResizeWidth->value();
    data.Height = speResizeHeight->value();
    data.KeepAspectRatio = chkResizeKeepAspectRatio->isChecked();
    return data;
}

void TF_MediaPlayerExportOptionsDialog::SetResizeSizeEnabled(bool Value) {
    speResizeWidth->setEnabled(Value);
    speResizeHeight->setEnabled(Value);
    cbResizeGuide->setEnabled(Value);
    chkResizeKeepAspectRatio->setEnabled(Value);
}

void TF_MediaPlayerExportOptionsDialog::SizeChanged() {
    if (!guideSync_)
        return;
    // A match changes the index and runs cbResizeGuideChange, which writes the same width and
    // height back. Unchanged values raise no signal, so the exchange ends there.
    cbResizeGuide->setCurrentIndex(guide_.Locate(speResizeWidth->value(), speResizeHeight->value()));
}

void TF_MediaPlayerExportOptionsDialog::cbResizeGuideChange(int Index) {
    // None selected: the size was typed, and the guide only shows that it matches no entry.
    if (Index < 0 || Index >= guide_.Count())
        return;
    const TResolutionData& entry = guide_.GetItem(Index);
    // Going from 640x480 to 1280x720 passes through 1280x480. With the flag still set, that
    // halfway size would be looked up and would move the guide away from the chosen entry.
    guideSync_ = false;
    speResizeWidth->setValue(entry.Width);
    speResizeHeight->setValue(entry.Height);
    guideSync_ = true;
}

void TF_MediaPlayerExportOptionsDialog::btnOKClick() {
    ReadAnswer();
    // Set only here, so closing by Cancel, Escape or the window's close button leaves it false.
    confirmed_ = true;
    accept();
}
