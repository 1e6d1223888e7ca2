/*
 * Lays out, scrolls and selects a column of tools whose buttons and captions are children of the
 * scroll area, so a negative y lies above its visible part. Wheel, held arrows and focus changes
 * end in ScrollBy, which moves the offset unchecked and leaves the limits to ArrangeControls; that
 * measures the rows, clamps the offset and places them. Clicks reach SelectButton by two routes:
 * the button's callback and the event filter on its caption. The same filter starts and stops the
 * shared timer that scrolls while an arrow is held.
 */
#include "player/toolbox/MediaPlayerToolBox.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/l10n/DTraducao.h"
#include "foundation/threads/SharedTimer.h"
#include "player/toolbox/MediaPlayerToolBoxButtonInfo.h"
#include "ui/controls/FadeButton.h"
#include "ui/controls/PanelImage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <climits>

namespace {

struct TToolDefinition {
    const char* Picture;
    const char* Caption;
};

// In index order 1..9.
constexpr std::array<TToolDefinition, ToolBoxButtonCount> kTools{{
    {"MEDIA_PLAYER_TOOLBOX_BUTTON_TIME", "IDS_26000"},
    {"MEDIA_PLAYER_TOOLBOX_BUTTON_SCREEN", "IDS_26001"},
    {"MEDIA_PLAYER_TOOLBOX_BUTTON_TIMELINE", "IDS_26002"},
    {"MEDIA_PLAYER_TOOLBOX_BUTTON_MOTION_SEARCH", "IDS_26003"},
    {"MEDIA_PLAYER_TOOLBOX_BUTTON_SNAPSHOT_SEARCH", "IDS_26007"},
    {"MEDIA_PLAYER_TOOLBOX_BUTTON_EXPORT", "IDS_26004"},
    {"MEDIA_PLAYER_TOOLBOX_BUTTON_SEQUENCE_EXPORT", "IDS_26008"},
    {"MEDIA_PLAYER_TOOLBOX_BUTTON_PRINT", "IDS_26005"},
    {"MEDIA_PLAYER_TOOLBOX_BUTTON_FILTERS", "IDS_26006"},
}};

constexpr int kScrollStep = 10;
constexpr int kWheelStep = 40;

QImage LoadPicture(const char* Name) {
    return LoadResourceBitmap32(QString::fromLatin1(Name));
}

TFadeButton* NewArrow(QWidget* parent, const char* Picture) {
    auto* arrow = new TFadeButton(parent);
    arrow->setCursor(Qt::PointingHandCursor);
    arrow->SetButtons(LoadPicture(Picture));
    return arrow;
}

TPanelImage* NewDecoration(QWidget* parent, const char* Picture) {
    auto* picture = new TPanelImage(parent);
    picture->SetAutoSize(true);
    picture->SetMasked(true);
    picture->SetPicture(ppCenter, LoadPicture(Picture));
    return picture;
}

int Bottom(const QWidget* w) {
    return w->y() + w->height();
}

} // namespace

TMediaPlayerToolBox::TMediaPlayerToolBox(QWidget* parent)
    : TKestCustomControl(parent), background_(LoadPicture("MEDIA_PLAYER_TOOLBOX_BACKGROUND")),
      scrollArea_(new TPanelImage(this)), topUp_(NewArrow(this, "MEDIA_PLAYER_TOOLBOX_MOVECTRL_UP")),
      topDown_(NewArrow(this, "MEDIA_PLAYER_TOOLBOX_MOVECTRL_DOWN")),
      topPicture_(NewDecoration(this, "MEDIA_PLAYER_TOOLBOX_MOVECTRL_BACKGROUND_TOP")),
      bottomUp_(NewArrow(this, "MEDIA_PLAYER_TOOLBOX_MOVECTRL_UP")),
      bottomDown_(NewArrow(this, "MEDIA_PLAYER_TOOLBOX_MOVECTRL_DOWN")),
      bottomPicture_(NewDecoration(this, "MEDIA_PLAYER_TOOLBOX_MOVECTRL_BACKGROUND_BOTTOM")),
      scrollTimer_(NewSharedTimer()) {
    scrollArea_->SetPicture(ppCenter, background_);
    scrollArea_->SetStretch(true);
    for (TFadeButton* arrow : {topUp_, topDown_, bottomUp_, bottomDown_})
        arrow->installEventFilter(this);
    for (int i = 0; i < ToolBoxButtonCount; ++i) {
        auto* button = new TFadeButton(scrollArea_);
        button->setCursor(Qt::PointingHandCursor);
        button->SetButtons(LoadPicture(kTools[std::size_t(i)].Picture));
        // The button is looked up by pointer at click time, so the callback needs no index of its
        // own.
        button->OnClick = [this](TFadeButton* sender) { SelectButton(IndexOfControl(sender)); };
        button->OnFocus = [this](TFadeButton* sender) { ButtonFocused(sender); };
        auto* info = new TMediaPlayerToolBoxButtonInfo(scrollArea_);
        info->setCursor(Qt::PointingHandCursor);
        info->SetText(GetLocalizedText(QString::fromLatin1(kTools[std::size_t(i)].Caption)));
        // Captions are filtered and tool buttons are not: a button already reports its click
        // through OnClick.
        info->installEventFilter(this);
        buttons_[std::size_t(i)] = button;
        infos_[std::size_t(i)] = info;
    }
    // Interval 1 ms: the timer is due at every tick of the shared timer engine.
    scrollTimer_->SetInterval(1);
    scrollTimer_->SetOnTimer(TNotifyEvent::Of<&TMediaPlayerToolBox::ScrollTick>(this));
    // The layout dereferences each button and caption, so it can run only after the loop has
    // filled both arrays.
    ArrangeControls();
}

TMediaPlayerToolBox::~TMediaPlayerToolBox() {
    // The tick handler is bound to this object, so the timer is stopped and handed back before the
    // object goes.
    scrollTimer_->Stop();
    ReleaseSharedTimer(scrollTimer_);
}

TFadeButton* TMediaPlayerToolBox::Button(int Index) const {
    return Index >= 1 && Index <= ToolBoxButtonCount ? buttons_[std::size_t(Index - 1)] : nullptr;
}

TMediaPlayerToolBoxButtonInfo* TMediaPlayerToolBox::ButtonInfo(int Index) const {
    return Index >= 1 && Index <= ToolBoxButtonCount ? infos_[std::size_t(Index - 1)] : nullptr;
}

// Matches a button or its caption by address and gives the 1-based tool index, or 0 for a
// stranger, which callers treat as no tool.
int TMediaPlayerToolBox::IndexOfControl(const QObject* Control) const {
    for (int i = 0; i < ToolBoxButtonCount; ++i)
        if (buttons_[std::size_t(i)] == Control || infos_[std::size_t(i)] == Control)
            return i + 1;
    return 0;
}

void TMediaPlayerToolBox::SelectButton(int Index) {
    if (Index == selectedButton_)
        return;
    if (TFadeButton* old = Button(selectedButton_)) {
        const int oldIndex = selectedButton_;
        old->SetPressed(false);
        // Cleared before the callback, so a handler that asks for SelectedButton during the change
        // sees 0 and not the released tool.
        selectedButton_ = 0;
        if (OnButtonUnselected)
            OnButtonUnselected(this, oldIndex);
    }
    // An index without a button ends here with nothing selected: going from 4 to 10 releases 4 and
    // fires no selection.
    if (TFadeButton* button = Button(Index)) {
        button->SetPressed(true);
        selectedButton_ = Index;
        if (OnButtonSelected)
            OnButtonSelected(this, Index);
    }
}

void TMediaPlayerToolBox::SetButtonVisible(int Index, bool Value) {
    TFadeButton* button = Button(Index);
    TMediaPlayerToolBoxButtonInfo* info = ButtonInfo(Index);
    if (button && info) {
        button->setVisible(Value);
        info->setVisible(Value);
    }
    // Hiding a row shortens the content, so the offset has to be clamped again and the rows below
    // moved up.
    ArrangeControls();
}

bool TMediaPlayerToolBox::IsButtonVisible(int Index) const {
    const TFadeButton* button = Button(Index);
    // isHidden reports the widget's own hidden state, so a row still counts as visible while the
    // tool box itself is not yet shown.
    return button && !button->isHidden();
}

void TMediaPlayerToolBox::ScrollBy(int Direction, int Pixels) {
    if (Direction == 0)
        scrollOffset_ += Pixels;
    else if (Direction == 1)
        scrollOffset_ -= Pixels;
    else
        return;
    // The new offset may be far out of range here; the layout clamps it, so callers can pass any
    // large distance to reach an end.
    ArrangeControls();
}

bool TMediaPlayerToolBox::Scrolling() const {
    return scrollTimer_->Enabled();
}

void TMediaPlayerToolBox::Loaded() {
    ArrangeControls();
}

// The lower limit comes first and the ceiling of 0 last, so the ceiling wins when the rows are
// shorter than the area. With an area of 200 and rows from 0 to 360 the limit is -160, and an
// offset of -200 becomes -160. With rows from 0 to 150 the limit is 50, which the last step turns
// into 0.
void TMediaPlayerToolBox::ClampOffset(int ContentTop, int ContentBottom) {
    const int limit = scrollArea_->height() + ContentTop - ContentBottom;
    scrollOffset_ = std::max(scrollOffset_, limit);
    if (scrollOffset_ >= 0)
        scrollOffset_ = 0;
}

// The arrows are anchored to the two ends first, each decoration is placed from its arrow, and the
// scroll area takes what is left between them. The rows are then walked twice, because the offset
// can be clamped only once their whole extent is known.
void TMediaPlayerToolBox::ArrangeControls() {
    const int w = width();
    const int h = height();
    topUp_->move(w / 2 - topUp_->width() - 4, 4);
    topDown_->move(w / 2 + 4, 4);
    topPicture_->move((w - topPicture_->width()) / 2, Bottom(topUp_) + 4);
    bottomUp_->move(w / 2 - bottomUp_->width() - 4, h - bottomUp_->height() - 4);
    bottomDown_->move(w / 2 + 4, bottomUp_->y());
    bottomPicture_->move((w - bottomPicture_->width()) / 2, bottomUp_->y() - 4 - bottomPicture_->height());
    const int areaTop = Bottom(topPicture_) + 4;
    // In a very low tool box the two ends meet or overlap, and the height is held at 0 instead of
    // going negative.
    scrollArea_->setGeometry(0, areaTop, w, std::max(0, bottomPicture_->y() - 4 - areaTop));

    // The rows as they stand at offset 0 give the content's extent; hidden rows take no room.
    int contentTop = INT_MAX;
    int contentBottom = INT_MIN;
    int y = 0;
    for (int i = 0; i < ToolBoxButtonCount; ++i) {
        const TFadeButton* button = buttons_[std::size_t(i)];
        if (button->isHidden())
            continue;
        // Centres the caption on its button. A button of 36 and a caption of 40 give 18 - 20 = -2,
        // so a tall caption sticks out of its row, which is why the extent takes in both.
        const int infoTop = y + button->height() / 2 - infos_[std::size_t(i)]->height() / 2;
        contentTop = std::min({contentTop, y, infoTop});
        contentBottom =
            std::max({contentBottom, y + button->height(), infoTop + infos_[std::size_t(i)]->height()});
        y += button->height();
    }
    // With no visible row the extents still hold their start values, and the subtraction in
    // ClampOffset would overflow.
    if (contentTop == INT_MAX)
        scrollOffset_ = 0;
    else
        ClampOffset(contentTop, contentBottom);

    y = scrollOffset_;
    for (int i = 0; i < ToolBoxButtonCount; ++i) {
        TFadeButton* button = buttons_[std::size_t(i)];
        if (button->isHidden())
            continue;
        TMediaPlayerToolBoxButtonInfo* info = infos_[std::size_t(i)];
        // Buttons are centred on x = 30 whatever their width. Captions start at 60 and leave 8
        // pixels at the right: at a width of 220 they are 152 wide and end at 212.
        button->move(30 - button->width() / 2, y);
        info->setGeometry(60, y + button->height() / 2 - info->height() / 2, std::max(0, w - 68),
                          info->height());
        y += button->height();
    }
    RepaintControl();
}

void TMediaPlayerToolBox::ButtonFocused(TFadeButton* Button) {
    const int index = IndexOfControl(Button);
    if (index == 0)
        return;
    // A button 35 pixels above the area's top scrolls up by exactly 35 and lands at y = 0. A row
    // cut off at the top is not checked against the bottom as well.
    if (Button->y() < 0) {
        ScrollBy(0, -Button->y());
        return;
    }
    // The caption's bottom is the measure here: at 330 in an area 200 high, the column scrolls
    // down by 130.
    const int infoBottom = Bottom(ButtonInfo(index));
    if (infoBottom > scrollArea_->height())
        ScrollBy(1, infoBottom - scrollArea_->height());
}

void TMediaPlayerToolBox::ScrollTick(TObject*) {
    // The direction is the one eventFilter stored when the arrow was pressed.
    ScrollBy(scrollDirection_, kScrollStep);
}

void TMediaPlayerToolBox::DrawBuffer(QImage& buffer) {
    if (buffer.isNull() || background_.isNull())
        return;
    QPainter painter(&buffer);
    painter.drawImage(buffer.rect(), background_);
}

void TMediaPlayerToolBox::resizeEvent(QResizeEvent* event) {
    TKestCustomControl::resizeEvent(event);
    ArrangeControls();
}

void TMediaPlayerToolBox::wheelEvent(QWheelEvent* event) {
    // Only the sign of the delta counts, so a fast turn that reports 240 moves the same 40 pixels
    // as one that reports 120.
    const int delta = event->angleDelta().y();
    if (delta < 0)
        ScrollBy(1, kWheelStep);
    else if (delta > 0)
        ScrollBy(0, kWheelStep);
    // Accepted even at either end of the column, so the wheel does not go on to scroll a parent.
    event->accept();
}

bool TMediaPlayerToolBox::eventFilter(QObject* watched, QEvent* event) {
    const bool arrow =
        watched == topUp_ || watched == topDown_ || watched == bottomUp_ || watched == bottomDown_;
    if (arrow && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The direction is set before the timer starts, so the first tick already uses it.
        scrollDirection_ = watched == topUp_ || watched == bottomUp_ ? 0 : 1;
        scrollTimer_->Start();
    } else if (arrow && event->type() == QEvent::MouseButtonRelease) {
        // The release of any mouse button on any of the arrows stops the scrolling, while only the
        // left button starts it.
        scrollTimer_->Stop();
    } else if (const int index = IndexOfControl(watched);
               index > 0 && event->type() == QEvent::MouseButtonRelease) {
        // Qt delivers the release to the caption that was pressed even when the pointer has left
        // it, so the position test lets the user cancel a click by dragging away.
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint()))
            SelectButton(index);
    }
    return TKestCustomControl::eventFilter(watched, event);
}
