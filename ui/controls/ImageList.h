// TImageList: a list of equally sized pictures, picked by index, such as the pictures of a tree's
// nodes or an edit's buttons.
//
// Contract:
//  1. A plain value of the main thread. Every picture added is taken at the list's size and depth
//     (24 bits: RGB888, 32 bits: ARGB32); a picture of another size is scaled to it.
//  2. `Image` of an index outside the list gives a null picture; nothing here raises.
#pragma once

#include <QImage>
#include <QList>
#include <QSize>

class TImageList {
public:
    int Width() const { return size_.width(); }
    int Height() const { return size_.height(); }
    // 24 or 32.
    int ColorDepth() const { return depth_; }
    // Empties the list and sets the size and depth of the pictures to come.
    void Reset(QSize Size, int ColorDepth);
    void Clear() { images_.clear(); }
    // Gives the new picture's index.
    int Add(const QImage& Picture);
    int Count() const { return int(images_.size()); }
    QImage Image(int Index) const;

private:
    QSize size_{16, 16};
    int depth_ = 32;
    QList<QImage> images_;
};
