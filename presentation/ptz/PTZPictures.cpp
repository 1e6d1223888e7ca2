/*
 * Loads a picture resource once and splits that bitmap into its upper image half and lower mask
 * half.
 */
#include "presentation/ptz/PTZPictures.h"

#include "foundation/graphics/GraphicsLibrary.h"

QImage LoadPTZPicture(const QString& Name) {
    return LoadResourceBitmap32(Name);
}

void LoadPTZPicture(const QString& Name, QImage& Picture, QImage& Mask) {
    const QImage bitmap = LoadPTZPicture(Name);
    CopyBitmapTopHalf(bitmap, Picture);
    CopyBitmapBottomHalf(bitmap, Mask);
}
