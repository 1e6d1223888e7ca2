#include "presentation/ptz/PTZPictures.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/util/ModuleUtils.h"

QImage LoadPTZPicture(const QString& Name) {
    QImage loaded;
    if (!LoadResourcePNG(Name, loaded, QString()))
        return {};
    QImage bitmap;
    AssignAsBitmap32(loaded, bitmap);
    return bitmap;
}

void LoadPTZPicture(const QString& Name, QImage& Picture, QImage& Mask) {
    const QImage bitmap = LoadPTZPicture(Name);
    CopyBitmapTopHalf(bitmap, Picture);
    CopyBitmapBottomHalf(bitmap, Mask);
}
