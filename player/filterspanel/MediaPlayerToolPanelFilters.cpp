/*
 * Builds the filter controls, lays them out by hand and moves settings between them and a held
 * TMediaPlayerFiltersData. Signals from the bars, the slider and the check boxes all end in
 * ControlChanged, which raises OnFiltersChange unless loading_ is set. SetFiltersData sets that
 * flag while it fills the controls, and a reset goes through it and then raises the event itself.
 * Reading starts from the held copy and overlays the control values, so fields without a control
 * survive. Texts decide the widths, so applying them ends in a new layout.
 */
#include "player/filterspanel/MediaPlayerToolPanelFilters.h"

#include "ui/controls/FormTexts.h"
#include "ui/controls/PanelImage.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>
#include <utility>

namespace {

// The page step of the scroll bars: one page moves red from -40 to -30.
constexpr int kLargeChange = 10;

} // namespace

// Creates the controls first, since the defaults and the texts loaded at the end write into them.
TF_MediaPlayerToolPanelFilters::TF_MediaPlayerToolPanelFilters(QWidget* AOwner)
    : TF_MediaPlayerToolPanel(AOwner, {QStringLiteral("TF_MediaPlayerToolPanelFilters"),
                                       QStringLiteral("TF_MediaPlayerToolPanel")}) {
    setObjectName(QStringLiteral("TF_MediaPlayerToolPanelFilters"));
    // Label and Bar are references to the member pointers, so each call fills in two members. The
    // signal is connected last, after the range is set.
    const auto scrollBar = [this](QLabel*& Label, QScrollBar*& Bar, int Min, int Max) {
        Label = new QLabel(pnlBackground);
        Bar = new QScrollBar(Qt::Horizontal, pnlBackground);
        Bar->setRange(Min, Max);
        Bar->setPageStep(kLargeChange);
        connect(Bar, &QScrollBar::valueChanged, this, [this] { ControlChanged(); });
    };
    scrollBar(lblRed, scbRed, -255, 255);
    scrollBar(lblGreen, scbGreen, -255, 255);
    scrollBar(lblBlue, scbBlue, -255, 255);
    scrollBar(lblContrast, scbContrast, -100, 100);
    scrollBar(lblLightness, scbLightness, -255, 255);
    // Saturation runs from 0 rather than around zero; its default of 255 is the middle of the
    // range.
    scrollBar(lblSaturation, scbSaturation, 0, 510);
    // The list holds the addresses of the member pointers, because the loop has to store the new
    // boxes in them.
    for (QCheckBox** box : {&cbkFlip, &cbkFlop, &cbkGrayscale, &cbkInvert, &cbkSharpen, &cbkDeinterlacing}) {
        *box = new QCheckBox(pnlBackground);
        connect(*box, &QCheckBox::toggled, this, [this] { ControlChanged(); });
    }
    tbrSharpen = new QSlider(Qt::Horizontal, pnlBackground);
    tbrSharpen->setRange(0, 10);
    tbrSharpen->setTickPosition(QSlider::NoTicks);
    connect(tbrSharpen, &QSlider::valueChanged, this, [this] { ControlChanged(); });
    btnReset = new QPushButton(pnlBackground);
    connect(btnReset, &QPushButton::clicked, this, [this] { btnResetClick(); });

    TMediaPlayerFiltersData defaults;
    defaults.SetDefaults();
    SetFiltersData(defaults);
    // The callback renews the texts whenever the translation is applied later; the direct call
    // fills them in now.
    tsiLang().SetOnApply([this] { ApplyTexts(); });
    ApplyTexts();
}

TF_MediaPlayerToolPanelFilters::~TF_MediaPlayerToolPanelFilters() = default;

// Looks up each control's caption by its key and sets it, then lays the panel out again because
// the label and box widths follow the texts.
void TF_MediaPlayerToolPanelFilters::ApplyTexts() {
    const std::pair<QWidget*, const char*> texts[] = {
        {lblRed, "lblRed.text"},
        {lblGreen, "lblGreen.text"},
        {lblBlue, "lblBlue.text"},
        {lblContrast, "lblContrast.text"},
        {lblLightness, "lblLightness.text"},
        {lblSaturation, "lblSaturation.text"},
        {cbkFlip, "cbkFlip.text"},
        {cbkFlop, "cbkFlop.text"},
        {cbkGrayscale, "cbkGrayscale.text"},
        {cbkInvert, "cbkInvert.text"},
        {cbkSharpen, "cbkSharpen.text"},
        {cbkDeinterlacing, "cbkDeinterlacing.text"},
        {btnReset, "btnReset.text"},
    };
    for (const auto& [control, key] : texts) {
        const QString text = ControlCaption(QString::fromLatin1(key));
        // Labels and buttons have no common setText in QWidget, so the type is found by cast.
        // Check boxes and the push button both pass as QAbstractButton.
        if (auto* label = qobject_cast<QLabel*>(control))
            label->setText(text);
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setText(text);
    }
    LayoutControls();
}

void TF_MediaPlayerToolPanelFilters::LayoutControls() {
    // Two columns of labelled scroll bars with the reset beside them, and under them the switches
    // in three columns of two, the sharpening distance beside its switch: the whole panel fits the
    // width the player window leaves its tool panels at the window's smallest size.
    constexpr int Margin = 8;
    constexpr int Gap = 6;
    constexpr int RowHeight = 18;
    constexpr int RowStep = 24;
    constexpr int BarWidth = 150;
    const auto textWidth = [](const QWidget* Widget) { return Widget->sizeHint().width(); };
    int left = Margin;
    const std::pair<QLabel*, QScrollBar*> columns[2][3] = {
        {{lblRed, scbRed}, {lblGreen, scbGreen}, {lblBlue, scbBlue}},
        {{lblContrast, scbContrast}, {lblLightness, scbLightness}, {lblSaturation, scbSaturation}},
    };
    for (const auto& column : columns) {
        // The widest label of the column sets where its bars start, so they line up.
        int labelWidth = 0;
        for (const auto& [label, bar] : column)
            labelWidth = std::max(labelWidth, textWidth(label));
        int top = Margin;
        for (const auto& [label, bar] : column) {
            label->setGeometry(left, top, labelWidth, RowHeight);
            bar->setGeometry(left + labelWidth + Gap, top, BarWidth, RowHeight);
            top += RowStep;
        }
        // With labels 60 wide the first column has its bars at 8 + 60 + 6 = 74, and the next
        // column starts at 8 + 60 + 6 + 150 + 16 = 240.
        left += labelWidth + Gap + BarWidth + 2 * Margin;
    }
    btnReset->setGeometry(left, Margin, std::max(100, textWidth(btnReset)), 24);

    // cbkSharpen must stay in the last column and the second row: the slider is placed to its
    // right at the height of that row, where no further box follows.
    QCheckBox* const switches[3][2] = {
        {cbkFlip, cbkInvert}, {cbkFlop, cbkDeinterlacing}, {cbkGrayscale, cbkSharpen}};
    left = Margin;
    for (const auto& column : switches) {
        int width = 0;
        for (QCheckBox* box : column)
            width = std::max(width, textWidth(box));
        // The boxes start below the three bar rows, at 8 + 3 * 24 = 80, with the second row at
        // 104.
        int top = Margin + 3 * RowStep;
        for (QCheckBox* box : column) {
            box->setGeometry(left, top, width, RowHeight);
            top += RowStep;
        }
        left += width + 2 * Margin;
    }
    // The sharpening distance sits beside its switch.
    tbrSharpen->setGeometry(cbkSharpen->geometry().right() + 1 + Gap, Margin + 4 * RowStep, 100, RowHeight);
}

// The positions depend on the text widths, not on the new size.
void TF_MediaPlayerToolPanelFilters::resizeEvent(QResizeEvent* Event) {
    TF_MediaPlayerToolPanel::resizeEvent(Event);
    LayoutControls();
}

void TF_MediaPlayerToolPanelFilters::GetFiltersData(TMediaPlayerFiltersData& Data) const {
    // The held copy supplies what no control shows, such as the crop. It still has the values of
    // the last load, so every field with a control must be overwritten below.
    Data = data_;
    Data.Attributes.Red = scbRed->value();
    Data.Attributes.Green = scbGreen->value();
    Data.Attributes.Blue = scbBlue->value();
    Data.Attributes.Contrast = scbContrast->value();
    Data.Attributes.Brightness = scbLightness->value();
    Data.Attributes.Saturation = scbSaturation->value();
    Data.Filters.Flip = cbkFlip->isChecked();
    Data.Filters.Flop = cbkFlop->isChecked();
    Data.Filters.Grayscale = cbkGrayscale->isChecked();
    Data.Filters.Invert = cbkInvert->isChecked();
    Data.Filters.Sharpen = cbkSharpen->isChecked();
    // Read whether or not sharpening is switched on, so the distance is kept while the switch is
    // off.
    Data.Filters.SharpenFactor = tbrSharpen->value();
    Data.Filters.Deinterlacing = cbkDeinterlacing->isChecked();
}

// Qt limits a value to the control's range: a red of 300 shows as 255 and is read back as 255.
void TF_MediaPlayerToolPanelFilters::SetFiltersData(const TMediaPlayerFiltersData& Data) {
    // Each setter below may signal a change. Without the flag a listener would read a mix of new
    // values and old ones from controls not yet filled.
    loading_ = true;
    data_ = Data;
    scbRed->setValue(Data.Attributes.Red);
    scbGreen->setValue(Data.Attributes.Green);
    scbBlue->setValue(Data.Attributes.Blue);
    scbContrast->setValue(Data.Attributes.Contrast);
    scbLightness->setValue(Data.Attributes.Brightness);
    scbSaturation->setValue(Data.Attributes.Saturation);
    cbkFlip->setChecked(Data.Filters.Flip);
    cbkFlop->setChecked(Data.Filters.Flop);
    cbkGrayscale->setChecked(Data.Filters.Grayscale);
    cbkInvert->setChecked(Data.Filters.Invert);
    cbkSharpen->setChecked(Data.Filters.Sharpen);
    tbrSharpen->setValue(Data.Filters.SharpenFactor);
    cbkDeinterlacing->setChecked(Data.Filters.Deinterlacing);
    loading_ = false;
}

// The silent load is followed by one explicit event, so a listener hears a single change however
// many controls moved, and hears it even if none did.
void TF_MediaPlayerToolPanelFilters::btnResetClick() {
    TMediaPlayerFiltersData defaults;
    defaults.SetDefaults();
    // Must come before the load, which replaces data_ and with it the held crop.
    defaults.Filters.Crop = data_.Filters.Crop;
    SetFiltersData(defaults);
    if (OnFiltersChange)
        OnFiltersChange();
}

// Qt signals only real changes, so setting a control to the value it already has does not get
// here.
void TF_MediaPlayerToolPanelFilters::ControlChanged() {
    if (!loading_ && OnFiltersChange)
        OnFiltersChange();
}
