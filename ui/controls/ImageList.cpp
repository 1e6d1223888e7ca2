/*
 * Makes pictures uniform once, in Add, so that Image only has to check the index.
 */
#include "ui/controls/ImageList.h"

void TImageList::Reset(QSize Size, int ColorDepth) {
    images_.clear();
    size_ = Size;
    depth_ = ColorDepth;
}

int TImageList::Add(const QImage& Picture) {
    // Each depth other than 24, not just 32, gives ARGB32.
    QImage image = Picture.convertToFormat(depth_ == 24 ? QImage::Format_RGB888 : QImage::Format_ARGB32);
    if (image.size() != size_)
        image = image.scaled(size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    images_.append(image);
    return Count() - 1;
}

QImage TImageList::Image(int Index) const {
    if (Index < 0 || Index >= Count())
        return {};
    return images_.at(Index);
}
