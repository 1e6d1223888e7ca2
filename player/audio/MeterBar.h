// TMeterBar and TVUMeter: the level bars of the audio pane, a row of cells lit from the left up to
// the level, in warning and critical colours near the top of the scale.
//
// Contract:
//  1. Widgets of the main thread (see TKestCustomControl); the meter's timer ticks there too.
//  2. Every setter repaints; all but the colour setter ignore an unchanged value. Changing the
//     scale or one of the positions pulls the four positions (level, reference, warning,
//     critical) into [Min, Max].
//  3. A VU meter shows the peak of the last audio block it was given and falls to zero one second
//     after the last block.
#pragma once

#include "ui/controls/KestCustomControl.h"

#include <QColor>

#include <array>
#include <cstdint>

class TSharedTimer;
class TObject;
struct TPCMAudioData;

enum TMeterBarColor {
    mbcColor,
    mbcReferenceColor,
    mbcOverReferenceColor,
    mbcGaugeColor,
    mbcGaugeWarningColor,
    mbcGaugeCriticalColor
};

class TMeterBar : public TKestCustomControl {
public:
    explicit TMeterBar(QWidget* parent = nullptr);
    ~TMeterBar() override;

    int Min() const { return min_; }
    void SetMin(int Value);
    int Max() const { return max_; }
    void SetMax(int Value);
    int Position() const { return position_; }
    void SetPosition(int Value);
    int ReferencePosition() const { return referencePosition_; }
    void SetReferencePosition(int Value);
    bool ChangeOverReferenceColor() const { return changeOverReferenceColor_; }
    void SetChangeOverReferenceColor(bool Value);
    int WarningPosition() const { return warningPosition_; }
    void SetWarningPosition(int Value);
    int CriticalPosition() const { return criticalPosition_; }
    void SetCriticalPosition(int Value);
    int GaugeSize() const { return gaugeSize_; }
    void SetGaugeSize(int Value);
    int GaugeSpacing() const { return gaugeSpacing_; }
    void SetGaugeSpacing(int Value);
    QColor Color(TMeterBarColor Index) const { return colors_[Index]; }
    void SetColor(TMeterBarColor Index, const QColor& Value);

    // The end of the lit cells and the reference mark, in pixels from the left.
    int LitEnd() const;
    int ReferenceEnd() const;
    // The colour of lit cells at the current level.
    QColor LitColor() const;

protected:
    void DrawBuffer(QImage& buffer) override;

private:
    // Stores Value in Field when it differs, pulls the positions into the scale and repaints.
    void SetScaleValue(int& Field, int Value);
    int ToPixels(int Value) const;

    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int referencePosition_ = 0;
    bool changeOverReferenceColor_ = false;
    int warningPosition_ = 85;
    int criticalPosition_ = 95;
    int gaugeSize_ = 2;
    int gaugeSpacing_ = 1;
    std::array<QColor, 6> colors_;
};

class TVUMeter : public TMeterBar {
public:
    explicit TVUMeter(QWidget* parent = nullptr);
    ~TVUMeter() override;

    // Shows the block's peak (0..100) and restarts the one-second fall to zero.
    void InputPCMData(const TPCMAudioData& PCMData);

private:
    void TimerTick(TObject* Sender);

    TSharedTimer* timer_;
};
