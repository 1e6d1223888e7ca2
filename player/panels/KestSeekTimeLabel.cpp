/*
 * Lets the user change a seek step by dragging sideways or through a pop-up menu, and shows it as
 * text. The mouse handlers only pass the button and x on to the DragMouse methods, which work from
 * the value and position stored at the press. Their result goes through SetSeekTime, the one place
 * that raises OnChange, while the menu goes through SetSeekMode; both redraw the text.
 */
#include "player/panels/KestSeekTimeLabel.h"

#include "foundation/l10n/DTraducao.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <limits>

namespace {

constexpr int kPixelsPerStep = 3;

} // namespace

QString SeekTimeLabelText(TSeekMode Mode, int SeekTime) {
    switch (Mode) {
    case smFrame:
        return GetLocalizedText(QStringLiteral("IDS_105002"));
    case smBookmark:
        return GetLocalizedText(QStringLiteral("IDS_105003"));
    case smTime:
        break;
    }
    if (SeekTime < 60)
        return QString::number(SeekTime) + u' ' + GetLocalizedText(QStringLiteral("IDS_105001"));
    // Integer division drops the rest: 119 seconds shows as 1 minute.
    return QString::number(SeekTime / 60) + u' ' + GetLocalizedText(QStringLiteral("IDS_105000"));
}

TKestSeekTimeLabel::TKestSeekTimeLabel(QWidget* Parent) : TShadowLabel(Parent), menu_(new QMenu(this)) {
    auto* group = new QActionGroup(menu_);
    const struct {
        TSeekMode Mode;
        const char* Key;
    } items[] = {{smTime, "IDS_105004"}, {smFrame, "IDS_105002"}, {smBookmark, "IDS_105003"}};
    for (const auto& item : items) {
        QAction* action = menu_->addAction(GetLocalizedText(QString::fromLatin1(item.Key)));
        action->setCheckable(true);
        // The group is exclusive by default, so checking one item unchecks the others.
        group->addAction(action);
        const TSeekMode mode = item.Mode;
        // Uses triggered, which setChecked does not emit, so the setChecked call in SetSeekMode
        // cannot come back here.
        QObject::connect(action, &QAction::triggered, this, [this, mode] { SetSeekMode(mode); });
        items_[item.Mode] = action;
    }
    // Set directly, because seekMode_ already is smTime and SetSeekMode would return early.
    items_[smTime]->setChecked(true);
    setCursor(Qt::SplitHCursor);
    UpdateText();
}

TKestSeekTimeLabel::~TKestSeekTimeLabel() = default;

// Does no range check; only dragging clamps. Equal values return early, so moves within one step
// raise no OnChange.
void TKestSeekTimeLabel::SetSeekTime(int Value) {
    if (Value == seekTime_)
        return;
    seekTime_ = Value;
    UpdateText();
    if (OnChange)
        OnChange(this);
}

void TKestSeekTimeLabel::SetSeekMode(TSeekMode Value) {
    if (Value == seekMode_)
        return;
    seekMode_ = Value;
    if (Value == smTime)
        setCursor(Qt::SplitHCursor);
    else
        unsetCursor();
    items_[Value]->setChecked(true);
    UpdateText();
}

void TKestSeekTimeLabel::UpdateText() {
    SetText(SeekTimeLabelText(seekMode_, seekTime_));
}

void TKestSeekTimeLabel::DragMouseDown(Qt::MouseButton Button, int X) {
    if (Button != Qt::LeftButton || seekMode_ != smTime)
        return;
    dragging_ = true;
    startValue_ = seekTime_;
    startX_ = X;
    // 59 counts seconds, 61 counts minutes, and exactly 60 waits for the first sideways move.
    unitClass_ = startValue_ < 60 ? ucSeconds : startValue_ == 60 ? ucUndecided : ucMinutes;
}

void TKestSeekTimeLabel::DragMouseMove(int X) {
    if (!dragging_ || seekMode_ != smTime)
        return;
    const int dx = X - startX_;
    if (unitClass_ == ucUndecided) {
        if (dx == 0)
            return;
        // Holds until the next press: from 60, one pixel right selects minutes, and going left
        // afterwards stays at 60.
        unitClass_ = dx > 0 ? ucMinutes : ucSeconds;
    }
    const bool seconds = unitClass_ == ucSeconds;
    const std::int64_t step = seconds ? 1 : 60;
    const std::int64_t low = seconds ? 1 : 60;
    const std::int64_t high = seconds ? 60 : std::numeric_limits<std::int32_t>::max();
    // Division truncates toward zero, so the first step takes three whole pixels either way.
    const std::int64_t value = std::int64_t(startValue_) + step * (dx / kPixelsPerStep);
    SetSeekTime(int(std::clamp(value, low, high)));
}

// Releasing another button does not end a left-button drag.
void TKestSeekTimeLabel::DragMouseUp(Qt::MouseButton Button) {
    if (Button == Qt::LeftButton)
        dragging_ = false;
}

void TKestSeekTimeLabel::mousePressEvent(QMouseEvent* event) {
    DragMouseDown(event->button(), event->position().toPoint().x());
    TShadowLabel::mousePressEvent(event);
}

void TKestSeekTimeLabel::mouseMoveEvent(QMouseEvent* event) {
    DragMouseMove(event->position().toPoint().x());
    TShadowLabel::mouseMoveEvent(event);
}

void TKestSeekTimeLabel::mouseReleaseEvent(QMouseEvent* event) {
    DragMouseUp(event->button());
    TShadowLabel::mouseReleaseEvent(event);
}

void TKestSeekTimeLabel::contextMenuEvent(QContextMenuEvent* event) {
    // popup returns at once; the choice arrives later through the triggered connections.
    menu_->popup(event->globalPos());
}
