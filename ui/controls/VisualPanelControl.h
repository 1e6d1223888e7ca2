// TCustomVisualPanelControl: a rounded, shaded bar across the control's whole width, stretched
// from one small picture by the three-slice rule (both ends kept, the middle column stretched)
// and blended over what lies behind it. TVisualPanelControl is the same control for forms.
//
// Contract:
//  1. A widget of the main thread (see TKestCustomControl).
//  2. The picture is the resource "VISUAL_PANEL_BACKGROUND": the bar in its upper half, its blend
//     mask in the lower half (white lets the background show, black shows the bar). When it does
//     not load, the bar is not drawn.
#pragma once

#include "ui/controls/KestCustomControl.h"

// Stretches Source to `width` keeping its left (w div 2) and right (w div 2 from column w div 2)
// columns and stretching its middle column over the rest; a result narrower than both ends
// shows both, overlapping.
QImage ThreeSliceStretch(const QImage& Source, int width);

class TCustomVisualPanelControl : public TKestCustomControl {
public:
    explicit TCustomVisualPanelControl(QWidget* parent = nullptr);
    ~TCustomVisualPanelControl() override;

    const QImage& BackgroundPicture() const { return backgroundPicture_; }

protected:
    void DrawBuffer(QImage& buffer) override;

private:
    QImage backgroundPicture_;
    QImage picture_;
    QImage mask_;
};

class TVisualPanelControl : public TCustomVisualPanelControl {
public:
    using TCustomVisualPanelControl::TCustomVisualPanelControl;
};
