// TKestSearchEdit: a one-line edit with a magnifier picture as its left button that reports a
// search once the user stops typing.
//
// Contract:
//  1. A widget of the main thread. It owns its image list and its search timer, a shared timer
//     (interval 500 ms) timed on the shared timers' clock, so a test moving that clock drives it.
//  2. Every change of the text, typed or set, restarts the timer; OnSearch fires once, 500 ms
//     after the last change, on the main thread. ClearFilter reports its search at once instead.
//  3. The magnifier follows the edit's height (at SetBounds, and at every resize event): the picture
//  "KEST_SEARCH_EDIT_MAG" (JPEG) scaled
//     smoothly to max(height - 5, 16) pixels square at 24 bits, or with TransparentMag the white
//     16 x 16 picture "KEST_SEARCH_EDIT_MAG_WHITE" (PNG) at 32 bits. A picture that does not load
//     leaves the image list as it was.
#pragma once

#include "ui/controls/ImageList.h"

#include <QLineEdit>

#include <functional>

class TObject;
class TSharedTimer;

class TKestSearchEdit : public QLineEdit {
public:
    explicit TKestSearchEdit(QWidget* parent = nullptr);
    ~TKestSearchEdit() override;

    bool TransparentMag() const { return transparentMag_; }
    void SetTransparentMag(bool Value);
    // The edit's pictures; its left button shows image 0.
    const TImageList& Images() const { return images_; }
    // Moves and sizes the edit at once, shown or not, and fits the magnifier to the new height.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    // The left button, which shows the magnifier.
    QWidget* LeftButton() const { return leftButton_; }
    // Empties the text and reports the search at once (the pending one is dropped): whoever
    // filters by the edit shows everything again without waiting.
    void ClearFilter();

    std::function<void(TKestSearchEdit*)> OnSearch;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LoadMagnifier();
    void PlaceLeftButton();
    void TextChanged();
    void SearchTimer(TObject*);

    TImageList images_;
    bool transparentMag_ = false;
    TSharedTimer* timer_;
    QWidget* leftButton_;
};
