/*
 * Creates a masked fade button from a named picture resource and shuts off focus both on a click
 * and through the widget's focus policy.
 */
#include "player/panes/PictureButton.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "ui/controls/FadeButton.h"

TFadeButton* NewPictureButton(QWidget* Parent, const QString& Picture) {
    auto* button = new TFadeButton(Parent);
    button->SetMasked(true);
    button->SetButtons(LoadResourceBitmap32(Picture));
    button->setCursor(Qt::PointingHandCursor);
    button->FocusOnClick = false;
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
