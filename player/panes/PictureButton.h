// NewPictureButton: the picture buttons of the player's side column and snapshot pages: a masked
// fade button drawn from one of the program's compiled-in pictures, with the pointing-hand cursor,
// that never takes the keyboard focus.
//
// Contract: main thread only; the button is owned by Parent. Nothing raises: a picture that cannot
// be loaded leaves the button empty.
#pragma once

#include <QString>

class QWidget;
class TFadeButton;

TFadeButton* NewPictureButton(QWidget* Parent, const QString& Picture);
