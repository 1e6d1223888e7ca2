// TF_MediaPlayerToolPanelFilters: the tool panel that edits the image filters of the camera in the
// selected pane: colour levels, contrast, brightness, saturation, mirroring, grey scale, inversion,
// sharpening and deinterlacing. The window loads the selected camera's settings into it; every
// change the user makes raises one event, on which the panel's handler writes the settings into
// that camera.
//
// Contract:
//  1. A widget of the main thread, owned by its Qt parent; it holds one copy of the settings.
//  2. SetFiltersData shows the settings without raising OnFiltersChange. Every later change of a
//     control raises it once. The crop has no control: the loaded crop is kept as it is.
//  3. "Padrão" loads the defaults, keeping the held crop, and raises OnFiltersChange once.
//  4. The controls' texts come from the translation table ("control.property" keys). Nothing
//     raises.
#pragma once

#include "player/models/MediaPlayerTypes.h"
#include "ui/controls/MediaPlayerToolPanel.h"

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QSlider;

class TF_MediaPlayerToolPanelFilters : public TF_MediaPlayerToolPanel {
public:
    explicit TF_MediaPlayerToolPanelFilters(QWidget* AOwner = nullptr);
    ~TF_MediaPlayerToolPanelFilters() override;

    // The held settings with every field that has a control replaced by the control's value.
    void GetFiltersData(TMediaPlayerFiltersData& Data) const;
    void SetFiltersData(const TMediaPlayerFiltersData& Data);

    std::function<void()> OnFiltersChange;

    // The colour levels, contrast, brightness and saturation.
    QLabel* lblRed = nullptr;
    QLabel* lblGreen = nullptr;
    QLabel* lblBlue = nullptr;
    QLabel* lblContrast = nullptr;
    QLabel* lblLightness = nullptr;
    QLabel* lblSaturation = nullptr;
    QScrollBar* scbRed = nullptr;
    QScrollBar* scbGreen = nullptr;
    QScrollBar* scbBlue = nullptr;
    QScrollBar* scbContrast = nullptr;
    QScrollBar* scbLightness = nullptr;
    QScrollBar* scbSaturation = nullptr;

    // The switches, with the sharpening distance.
    QCheckBox* cbkFlip = nullptr;
    QCheckBox* cbkFlop = nullptr;
    QCheckBox* cbkGrayscale = nullptr;
    QCheckBox* cbkInvert = nullptr;
    QCheckBox* cbkSharpen = nullptr;
    QSlider* tbrSharpen = nullptr;
    QCheckBox* cbkDeinterlacing = nullptr;

    QPushButton* btnReset = nullptr;
    void btnResetClick();

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void ApplyTexts();
    void LayoutControls();
    void ControlChanged();

    TMediaPlayerFiltersData data_;
    bool loading_ = false;
};
