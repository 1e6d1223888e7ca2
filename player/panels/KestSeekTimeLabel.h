// TKestSeekTimeLabel: the label between the window's seek buttons that holds their step: a number
// of seconds (shown in seconds below a minute, in whole minutes from a minute on), one frame or
// one bookmark. Dragging it sideways with the left button changes the seconds, three pixels a
// step; its pop-up menu chooses the kind of step.
//
// Contract:
//  1. A widget of the main thread, owned by its Qt parent; it owns its pop-up menu.
//  2. Created with SeekTime 0 in smTime, the "Tempo" item checked and the horizontal-split cursor.
//  3. SetSeekTime raises OnChange when the value changes; SetSeekMode never does. Dragging works
//     in smTime only: a drag that starts below a minute counts seconds (1..60), above a minute
//     minutes (60 seconds up to the largest 32-bit value); from exactly a minute the first move
//     decides, to the right minutes, to the left seconds.
#pragma once

#include "ui/controls/ShadowLabel.h"

#include <functional>

class QAction;
class QMenu;

enum TSeekMode { smTime, smFrame, smBookmark };

class TKestSeekTimeLabel final : public TShadowLabel {
public:
    explicit TKestSeekTimeLabel(QWidget* Parent = nullptr);
    ~TKestSeekTimeLabel() override;

    int SeekTime() const { return seekTime_; }
    void SetSeekTime(int Value);
    TSeekMode SeekMode() const { return seekMode_; }
    void SetSeekMode(TSeekMode Value);
    QMenu* PopupMenu() const { return menu_; }
    // The menu's items in menu order: time, frame by frame, bookmark.
    QAction* MenuItem(TSeekMode Mode) const { return items_[Mode]; }

    // The left-button drag as the label sees it (X in the label's coordinates).
    void DragMouseDown(Qt::MouseButton Button, int X);
    void DragMouseMove(int X);
    void DragMouseUp(Qt::MouseButton Button);

    std::function<void(TKestSeekTimeLabel* Sender)> OnChange;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    enum TUnitClass { ucUndecided, ucSeconds, ucMinutes };

    void UpdateText();

    int seekTime_ = 0;
    TSeekMode seekMode_ = smTime;
    QMenu* menu_;
    QAction* items_[3];
    bool dragging_ = false;
    int startValue_ = 0;
    int startX_ = 0;
    TUnitClass unitClass_ = ucUndecided;
};

// The label's text for a seek step: "<n> Segundo(s)" below 60 seconds, "<whole minutes>
// Minuto(s)" from 60 on, "Frame a frame" and "Bookmark" for the other modes.
QString SeekTimeLabelText(TSeekMode Mode, int SeekTime);
