/*
 * Keeps the scale and positions of a level bar and paints them as a row of cells. The scale and
 * position setters share one routine that stores the value, clamps the positions and repaints;
 * painting then turns the clamped values into pixel ends and colours. The VU meter adds a timer: a
 * block sets the level and restarts the timer, and the tick sets the level back to zero.
 */
#include "player/audio/MeterBar.h"

#include "foundation/threads/SharedTimer.h"
#include "foundation/util/GeneralFunctions.h"
#include "media/codecs/AudioLibrary.h"
#include "platform/base/Rounding.h"

#include <QPainter>

// The colours stand in the order of TMeterBarColor, because that enum indexes colors_.
TMeterBar::TMeterBar(QWidget* parent)
    : TKestCustomControl(parent), colors_{QColor(64, 64, 64),   QColor(218, 17, 17),  QColor(218, 17, 17),
                                          QColor(17, 134, 218), QColor(218, 174, 17), QColor(218, 17, 17)} {
    resize(8, 120);
}

TMeterBar::~TMeterBar() = default;

void TMeterBar::SetScaleValue(int& Field, int Value) {
    if (Field == Value)
        return;
    Field = Value;
    // Field may itself be one of these positions, so the value is stored first and cut here: 150
    // on a scale of 0 to 100 ends as 100. The lower bound is tested first. A position once pulled
    // in does not go back when the scale widens again.
    for (int* position : {&position_, &referencePosition_, &warningPosition_, &criticalPosition_}) {
        if (*position < min_)
            *position = min_;
        else if (*position > max_)
            *position = max_;
    }
    RepaintControl();
}

void TMeterBar::SetMin(int Value) {
    SetScaleValue(min_, Value);
}
void TMeterBar::SetMax(int Value) {
    SetScaleValue(max_, Value);
}
void TMeterBar::SetPosition(int Value) {
    SetScaleValue(position_, Value);
}
void TMeterBar::SetReferencePosition(int Value) {
    SetScaleValue(referencePosition_, Value);
}
void TMeterBar::SetWarningPosition(int Value) {
    SetScaleValue(warningPosition_, Value);
}
void TMeterBar::SetCriticalPosition(int Value) {
    SetScaleValue(criticalPosition_, Value);
}

void TMeterBar::SetChangeOverReferenceColor(bool Value) {
    if (changeOverReferenceColor_ == Value)
        return;
    changeOverReferenceColor_ = Value;
    RepaintControl();
}

void TMeterBar::SetGaugeSize(int Value) {
    if (gaugeSize_ == Value)
        return;
    gaugeSize_ = Value;
    RepaintControl();
}

void TMeterBar::SetGaugeSpacing(int Value) {
    if (gaugeSpacing_ == Value)
        return;
    gaugeSpacing_ = Value;
    RepaintControl();
}

void TMeterBar::SetColor(TMeterBarColor Index, const QColor& Value) {
    colors_[Index] = Value;
    RepaintControl();
}

int TMeterBar::ToPixels(int Value) const {
    return int(Round(MapValueToRange(rcCheck, min_, max_, Value, 0, width())));
}

int TMeterBar::LitEnd() const {
    return ToPixels(position_);
}

int TMeterBar::ReferenceEnd() const {
    return ToPixels(referencePosition_);
}

QColor TMeterBar::LitColor() const {
    // Critical is tested before warning, because a level that reaches both must show as critical.
    // Both limits are inclusive.
    if (position_ >= criticalPosition_)
        return colors_[mbcGaugeCriticalColor];
    if (position_ >= warningPosition_)
        return colors_[mbcGaugeWarningColor];
    return colors_[mbcGaugeColor];
}

void TMeterBar::DrawBuffer(QImage& buffer) {
    const int step = gaugeSize_ + gaugeSpacing_;
    // A step of no width would never leave the loop.
    if (step <= 0)
        return;
    const int lit = LitEnd();
    const int reference = ReferenceEnd();
    const QColor litColor = LitColor();
    QPainter painter(&buffer);
    // A cell needs its whole step to end before the right edge: 30 pixels in steps of 3 give cells
    // at 0 to 24 and none at 27. The left edge alone decides the colour, so no cell is lit in
    // part.
    for (int x = 0; x + step < width(); x += step) {
        const QRect cell(x, 0, gaugeSize_, height());
        painter.fillRect(cell, x < reference ? colors_[mbcReferenceColor] : colors_[mbcColor]);
        if (x < lit)
            painter.fillRect(cell, x >= reference && changeOverReferenceColor_
                                       ? colors_[mbcOverReferenceColor]
                                       : litColor);
    }
}

TVUMeter::TVUMeter(QWidget* parent) : TMeterBar(parent), timer_(NewSharedTimer()) {
    SetWarningPosition(75);
    SetCriticalPosition(90);
    timer_->SetInterval(1000);
    timer_->SetOnTimer(TNotifyEvent::Of<&TVUMeter::TimerTick>(this));
}

TVUMeter::~TVUMeter() {
    // The timer's handler is bound to this meter, so the timer is given back before the meter
    // goes.
    ReleaseSharedTimer(timer_);
}

void TVUMeter::InputPCMData(const TPCMAudioData& PCMData) {
    SetPosition(PCMData.GetPeakVolumeValue());
    // Stopping first restarts the second: enabling a running timer leaves its interval running.
    timer_->Stop();
    timer_->Start();
}

void TVUMeter::TimerTick(TObject*) {
    SetPosition(0);
    // Stopping here makes the fall happen once; the next block starts the timer again.
    timer_->Stop();
}
