// The pictures of the PTZ pane's controls: program resources, each with its image in the upper
// half and its blend mask in the lower half (the preset panel's has no mask).
//
// Contract: main thread (pictures are loaded by the widgets); nothing raises. A resource that is
// missing or does not decode gives null images, which the controls leave undrawn.
#pragma once

#include <QImage>
#include <QString>

// The resource as a 32-bit bitmap, both halves.
QImage LoadPTZPicture(const QString& Name);
// The resource's image half and mask half.
void LoadPTZPicture(const QString& Name, QImage& Picture, QImage& Mask);
