#include "player/panes/PictureButton.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/util/ModuleUtils.h"
#include "ui/controls/FadeButton.h"

TFadeButton* NewPictureButton(QWidget* Parent, const QString& Picture) {
    auto* button = new TFadeButton(Parent);
    QImage loaded;
    QImage bitmap;
    if (LoadResourcePNG(Picture, loaded, QString()))
        AssignAsBitmap32(loaded, bitmap);
    button->SetMasked(true);
    button->SetButtons(bitmap);
    button->setCursor(Qt::PointingHandCursor);
    button->FocusOnClick = false;
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
