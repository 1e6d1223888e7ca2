// TMediaPlayerToolBox: the scrollable column of the nine tool buttons in the player window's
// side area, each with its caption plate. One tool at a time shows pressed; selecting another
// releases the first. Arrows at the top and the bottom (held down) and the mouse wheel scroll the
// column; a tool button that takes the focus is scrolled into view.
//
// Tool indexes: 1 Time, 2 Screen, 3 Timeline, 4 Motion search, 5 Snapshots, 6 Export, 7 Sequence
// export, 8 Print, 9 Filters; 0 is no tool.
//
// Contract:
//  1. A widget of the main thread, owned by its Qt parent. The scroll timer is a shared timer
//     (SharedTimer.h) that ticks every engine tick while an arrow is held, 10 pixels a tick.
//  2. SelectButton fires OnButtonUnselected (old index) and then OnButtonSelected (new index),
//     each only for an index that has a button; selecting the selected tool does nothing.
//  3. ScrollOffset is never above 0 nor below the visible height minus the height of the visible
//     rows; hidden tools take no room.
//  4. A picture that cannot be loaded leaves its control empty. Nothing raises.
#pragma once

#include "ui/controls/KestCustomControl.h"

#include <array>
#include <functional>

class TFadeButton;
class TMediaPlayerToolBoxButtonInfo;
class TObject;
class TPanelImage;
class TSharedTimer;

// The number of tools; indexes run 1..ToolBoxButtonCount.
inline constexpr int ToolBoxButtonCount = 9;

class TMediaPlayerToolBox : public TKestCustomControl {
public:
    explicit TMediaPlayerToolBox(QWidget* parent = nullptr);
    ~TMediaPlayerToolBox() override;

    void SelectButton(int Index);
    int SelectedButton() const { return selectedButton_; }
    void SetButtonVisible(int Index, bool Value);
    bool IsButtonVisible(int Index) const;
    // Direction 0 scrolls up (the offset grows), 1 down; other directions do nothing.
    void ScrollBy(int Direction, int Pixels);
    int ScrollOffset() const { return scrollOffset_; }
    // Lays the controls out again (the window calls it once its size is set).
    void Loaded();

    // The parts, for the window's layout and for tests; Index 1..9, nullptr otherwise.
    TFadeButton* Button(int Index) const;
    TMediaPlayerToolBoxButtonInfo* ButtonInfo(int Index) const;
    TPanelImage* ScrollArea() const { return scrollArea_; }
    TFadeButton* TopUpArrow() const { return topUp_; }
    TFadeButton* TopDownArrow() const { return topDown_; }
    TFadeButton* BottomUpArrow() const { return bottomUp_; }
    TFadeButton* BottomDownArrow() const { return bottomDown_; }
    bool Scrolling() const;

    std::function<void(TMediaPlayerToolBox* Sender, int Index)> OnButtonSelected;
    std::function<void(TMediaPlayerToolBox* Sender, int Index)> OnButtonUnselected;

protected:
    void DrawBuffer(QImage& buffer) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ArrangeControls();
    // Clamps ScrollOffset for rows whose content spans ContentTop..ContentBottom at offset 0.
    void ClampOffset(int ContentTop, int ContentBottom);
    int IndexOfControl(const QObject* Control) const;
    void ButtonFocused(TFadeButton* Button);
    void ScrollTick(TObject* Sender);

    QImage background_;
    TPanelImage* scrollArea_;
    TFadeButton* topUp_;
    TFadeButton* topDown_;
    TPanelImage* topPicture_;
    TFadeButton* bottomUp_;
    TFadeButton* bottomDown_;
    TPanelImage* bottomPicture_;
    std::array<TFadeButton*, ToolBoxButtonCount> buttons_{};
    std::array<TMediaPlayerToolBoxButtonInfo*, ToolBoxButtonCount> infos_{};
    int scrollOffset_ = 0;
    int scrollDirection_ = 0;
    TSharedTimer* scrollTimer_;
    int selectedButton_ = 0;
};
