// TPlayerPaneSelection: the pair of toggle buttons at the top of the player window's side column
// that shows the PTZ pane, the audio pane, or neither. At most one button is pressed; pressing the
// pressed one releases it.
//
// Contract:
//  1. A widget of the main thread, owned by its Qt parent; it takes the size of its two buttons
//     (PTZ at the left, audio right of it).
//  2. A click on a button fires OnChangeSelection with the pane now chosen (cpNone when the click
//     released it). Nothing raises; a picture that cannot be loaded leaves its button empty.
#pragma once

#include "ui/controls/KestCustomControl.h"

#include <functional>

class TFadeButton;

enum TPlayerPaneType { cpNone, cpPTZ, cpAudio };

class TPlayerPaneSelection : public TKestCustomControl {
public:
    explicit TPlayerPaneSelection(QWidget* parent = nullptr);
    ~TPlayerPaneSelection() override;

    TFadeButton* PTZButton() const { return ptzButton_; }
    TFadeButton* AudioButton() const { return audioButton_; }

    std::function<void(TPlayerPaneSelection* Sender, TPlayerPaneType Pane)> OnChangeSelection;

private:
    void ButtonClick(TFadeButton* Button);
    void FitButtons();

    TFadeButton* ptzButton_;
    TFadeButton* audioButton_;
};
