// TScreenStyleSelection: the strip of screen-style miniatures on the player's screen tool panel:
// one miniature per screen style, ordered by style ID, scrolled sideways with two arrow buttons
// that repeat while held, exactly one style marked as selected (red frame, the others black).
//
// Layout (after every Add, resize and scroll step): with step = first miniature's width + 4 and
// content = n * step + 24, the offset of the first miniature is clamped to lowest .. 24, where
// lowest = 24 + min(0, left of the right button - content); the miniatures follow each other 4
// pixels apart from the offset, at top 6. A scroll moves the offset one step, animated over
// 100 ms; holding a button scrolls once at once and once more every 200 ms. A strip of 92 pixels
// or less never scrolls.
//
// Contract:
//  1. A widget of the main thread (see TKestCustomControl). Its animation and the repeat run on
//     shared timers, timed on the shared timers' clock, so a test moving that clock drives them.
//  2. The strip owns its miniatures; they live until it is destroyed. Adding a known ID is
//     ignored (the first layout text stays).
//  3. Selecting an ID that no miniature has clears the selection; `OnSelect` fires whenever a
//     selection is made with the event asked for, also then and also for the ID already selected.
//  4. The scroll buttons' pictures are the resources "SCREEN_STYLE_SELECTION_LEFT_BUTTON" and
//     "SCREEN_STYLE_SELECTION_RIGHT_BUTTON" (three 20 x 44 states over their masks); a picture
//     that does not load leaves its button without one.
#pragma once

#include "ui/controls/VisualPanelControl.h"
#include "ui/screens/ScreenStyleMiniature.h"

#include "foundation/params/SimpleDataList.h"

#include <cstdint>
#include <functional>
#include <memory>

class TFadeButton;
class TIntegerAnimator;
class TObject;
class TSharedTimer;

// Owns its miniatures and sorts them by screen-style ID.
class TScreenStyleMiniatureList final : public TSimpleObjectOwnerList<TScreenStyleMiniature> {
public:
    int Compare(TScreenStyleMiniature* const& a, TScreenStyleMiniature* const& b) const override {
        return (a->ScreenStyleID > b->ScreenStyleID) - (a->ScreenStyleID < b->ScreenStyleID);
    }
};

class TScreenStyleSelection : public TVisualPanelControl {
public:
    explicit TScreenStyleSelection(QWidget* parent = nullptr);
    ~TScreenStyleSelection() override;

    // A miniature for a new ID: automatic for ID 0, timer for ID 1, the layout text otherwise.
    void Add(int ID, const QString& Data);
    // Marks the miniature of ID (or none) as selected; fires OnSelect when TriggerEvent is set.
    void SelectScreenStyle(int ID, bool TriggerEvent);

    // The selected style ID, -1 for none.
    int Selected() const { return selected_; }
    void SetSelected(int Value) { SelectScreenStyle(Value, true); }

    std::function<void(TScreenStyleSelection*)> OnSelect;

    int ScrollOffset() const { return scrollOffset_; }
    const TScreenStyleMiniatureList& Miniatures() const { return miniatures_; }
    TFadeButton* ScrollLeftButton() const { return btnScrollLeft_; }
    TFadeButton* ScrollRightButton() const { return btnScrollRight_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // 0: towards later styles (the content moves left); 1: towards earlier ones.
    void Scroll(std::uint8_t Direction);
    void LayoutMiniatures();
    void AnimatorChange(TObject*);
    void RepeatTimer(TObject*);

    int scrollOffset_ = 24;
    std::unique_ptr<TIntegerAnimator> animator_;
    TSharedTimer* repeatTimer_;
    std::uint8_t scrollDirection_ = 0;
    TFadeButton* btnScrollLeft_;
    TFadeButton* btnScrollRight_;
    TScreenStyleMiniatureList miniatures_;
    int selected_ = -1;
};
