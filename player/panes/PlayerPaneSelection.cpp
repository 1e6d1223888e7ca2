/*
 * Holds two toggle buttons of which at most one stays pressed. Both clicks go to ButtonClick,
 * which settles the pressed states first and then reports the resulting pane through
 * OnChangeSelection.
 */
#include "player/panes/PlayerPaneSelection.h"

#include "foundation/l10n/DTraducao.h"
#include "player/panes/PictureButton.h"
#include "ui/controls/FadeButton.h"

namespace {

TFadeButton* NewPaneButton(QWidget* parent, const QString& Picture, const QString& Hint) {
    TFadeButton* button = NewPictureButton(parent, Picture);
    button->setToolTip(Hint);
    return button;
}

} // namespace

TPlayerPaneSelection::TPlayerPaneSelection(QWidget* parent)
    : TKestCustomControl(parent), ptzButton_(NewPaneButton(this, QStringLiteral("PLAYER_PANE_SELECTION_PTZ"),
                                                           GetLocalizedText(QStringLiteral("IDS_106000")))),
      audioButton_(NewPaneButton(this, QStringLiteral("PLAYER_PANE_SELECTION_AUDIO"),
                                 GetLocalizedText(QStringLiteral("IDS_106001")))) {
    ptzButton_->OnClick = [this](TFadeButton* sender) { ButtonClick(sender); };
    audioButton_->OnClick = [this](TFadeButton* sender) { ButtonClick(sender); };
    FitButtons();
}

TPlayerPaneSelection::~TPlayerPaneSelection() = default;

// Runs once, from the constructor, after the pictures are set; a later change of a button's size
// needs another call.
void TPlayerPaneSelection::FitButtons() {
    ptzButton_->move(0, 0);
    audioButton_->move(ptzButton_->width(), 0);
    resize(ptzButton_->width() + audioButton_->width(),
           std::max(ptzButton_->height(), audioButton_->height()));
}

void TPlayerPaneSelection::ButtonClick(TFadeButton* Button) {
    // Flips the clicked button and releases the other. With PTZ pressed, a click on audio gives
    // PTZ false and audio true, so cpAudio is reported; a second click on audio leaves both
    // released and reports cpNone. The pane is read only after this loop, since it depends on the
    // new state.
    for (TFadeButton* button : {ptzButton_, audioButton_})
        button->SetPressed(button == Button ? !button->Pressed() : false);
    TPlayerPaneType pane = cpNone;
    if (Button->Pressed())
        pane = Button == ptzButton_ ? cpPTZ : cpAudio;
    if (OnChangeSelection)
        OnChangeSelection(this, pane);
}
