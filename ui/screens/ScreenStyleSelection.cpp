/*
 * Shows a horizontal strip of screen style miniatures with two scroll buttons and marks the
 * selected one with a red frame. A press on a button starts an animation; its changing value
 * becomes the strip's offset, which LayoutMiniatures clamps and applies to the miniatures, and a
 * timer repeats the scroll until the button is released. Adding a miniature and resizing go
 * through the same layout step, so the offset is limited again for the new content or width.
 */
#include "ui/screens/ScreenStyleSelection.h"

#include "ui/controls/AnimationLibrary.h"
#include "ui/controls/FadeButton.h"

#include "foundation/threads/SharedTimer.h"
#include "foundation/util/ModuleUtils.h"

#include <QEvent>
#include <QImage>

#include <algorithm>

namespace {

constexpr int kFirstOffset = 24;
constexpr int kMiniatureTop = 6;
constexpr int kMiniatureGap = 4;
constexpr std::uint32_t kFrameBlack = 0;
// The low byte is the red part, so 255 is pure red.
constexpr std::uint32_t kFrameRed = 255;
constexpr int kScrollButtonWidth = 20;

TFadeButton* NewScrollButton(QWidget* parent, const QString& picture) {
    auto* button = new TFadeButton(parent);
    button->setCursor(Qt::PointingHandCursor);
    // Clicking a scroll button must not take the keyboard focus from the control that has it.
    button->setFocusPolicy(Qt::NoFocus);
    button->FocusOnClick = false;
    QImage strip;
    if (LoadResourcePNG(picture, strip, QString()))
        button->SetButtons(strip);
    return button;
}

} // namespace

TScreenStyleSelection::TScreenStyleSelection(QWidget* parent)
    : TVisualPanelControl(parent), animator_(std::make_unique<TIntegerAnimator>()),
      repeatTimer_(NewSharedTimer()),
      btnScrollLeft_(NewScrollButton(this, QStringLiteral("SCREEN_STYLE_SELECTION_LEFT_BUTTON"))),
      btnScrollRight_(NewScrollButton(this, QStringLiteral("SCREEN_STYLE_SELECTION_RIGHT_BUTTON"))) {
    resize(400, 55);
    animator_->SetDuration(100);
    animator_->Exponential = true;
    animator_->AnimationType = atIn;
    // The start value is set before OnChange is assigned, so it cannot call AnimatorChange.
    animator_->SetValue(scrollOffset_);
    animator_->OnChange = TNotifyEvent::Of<&TScreenStyleSelection::AnimatorChange>(this);
    repeatTimer_->SetInterval(200);
    repeatTimer_->SetOnTimer(TNotifyEvent::Of<&TScreenStyleSelection::RepeatTimer>(this));
    btnScrollLeft_->move(0, 1);
    btnScrollRight_->move(width() - kScrollButtonWidth, 1);
    for (TFadeButton* button : {btnScrollLeft_, btnScrollRight_}) {
        ForwardDragEvents(button);
        // The strip watches the buttons' presses and releases (the scroll and its repeat).
        button->installEventFilter(this);
    }
}

TScreenStyleSelection::~TScreenStyleSelection() {
    miniatures_.Clear();
    ReleaseSharedTimer(repeatTimer_);
}

// An ID that is already present is ignored, even when Data differs.
void TScreenStyleSelection::Add(int ID, const QString& Data) {
    for (TScreenStyleMiniature* miniature : miniatures_) {
        if (miniature->ScreenStyleID == ID)
            return;
    }
    auto* miniature = new TScreenStyleMiniature(this);
    miniature->ScreenStyleID = ID;
    miniature->SetLayoutData(Data);
    miniature->SetScale(0.84f);
    miniature->setCursor(Qt::PointingHandCursor);
    miniature->OnClick = [this](TScreenStyleMiniature* sender) {
        SelectScreenStyle(sender->ScreenStyleID, true);
    };
    // A new child widget lies above its older siblings; lowering it lets scrolled miniatures pass
    // beneath the two buttons.
    miniature->lower();
    ForwardDragEvents(miniature);
    miniature->SetKind(ID == 0 ? smkAutomatic : ID == 1 ? smkTimer : smkLayout);
    miniatures_.Add(miniature);
    miniatures_.Sort();
    miniature->show();
    LayoutMiniatures();
    RepaintControl();
}

// The old frame is reset and the selection cleared before the search, so an unknown ID ends with
// nothing selected. With TriggerEvent set, OnSelect is called in that case too, and also when ID
// was selected already.
void TScreenStyleSelection::SelectScreenStyle(int ID, bool TriggerEvent) {
    for (TScreenStyleMiniature* miniature : miniatures_) {
        if (miniature->ScreenStyleID == selected_)
            miniature->SetFrameColor(kFrameBlack);
    }
    selected_ = -1;
    for (TScreenStyleMiniature* miniature : miniatures_) {
        if (miniature->ScreenStyleID == ID) {
            miniature->SetFrameColor(kFrameRed);
            selected_ = ID;
            break;
        }
    }
    if (TriggerEvent && OnSelect)
        OnSelect(this);
}

void TScreenStyleSelection::LayoutMiniatures() {
    if (miniatures_.Count() == 0)
        return;
    const int step = miniatures_.GetItem(0)->width() + kMiniatureGap;
    const int content = miniatures_.Count() * step + kFirstOffset;
    // The strip may move left until its end, gap included, meets the right button; content that
    // fits keeps the offset at 24. Ten miniatures of width 48 give content 10 * 52 + 24 = 544, and
    // with the button at 380 the lowest offset is 24 - 164 = -140.
    const int lowest = kFirstOffset + std::min(0, btnScrollRight_->x() - content);
    scrollOffset_ = std::clamp(scrollOffset_, lowest, kFirstOffset);
    // The clamped offset goes back to the animator because Scroll computes its next target from
    // the animator's value.
    animator_->SetValue(scrollOffset_);
    int x = scrollOffset_;
    for (TScreenStyleMiniature* miniature : miniatures_) {
        miniature->move(x, kMiniatureTop);
        x += miniature->width() + kMiniatureGap;
    }
}

void TScreenStyleSelection::Scroll(std::uint8_t Direction) {
    if (miniatures_.Count() == 0)
        return;
    scrollDirection_ = Direction;
    if (width() < 93)
        return;
    const int step = miniatures_.GetItem(0)->width() + kMiniatureGap;
    // Direction 0 moves the strip one miniature to the left and so reveals later ones; another
    // value moves it right. The target may lie outside the limits, as LayoutMiniatures clamps what
    // is applied.
    animator_->Animate(Direction == 0 ? animator_->Value() - step : animator_->Value() + step);
}

void TScreenStyleSelection::AnimatorChange(TObject*) {
    scrollOffset_ = animator_->Value();
    LayoutMiniatures();
}

void TScreenStyleSelection::RepeatTimer(TObject*) {
    Scroll(scrollDirection_);
}

void TScreenStyleSelection::resizeEvent(QResizeEvent* event) {
    // The right button keeps to the right edge, as anchored there.
    btnScrollRight_->move(width() - kScrollButtonWidth, 1);
    // The scroll limit is read from the right button's x, so the button has to be moved first.
    LayoutMiniatures();
    TVisualPanelControl::resizeEvent(event);
}

bool TScreenStyleSelection::eventFilter(QObject* watched, QEvent* event) {
    if (watched == btnScrollLeft_ || watched == btnScrollRight_) {
        // Qt reports the second press of a quick pair as a double click; without that type every
        // other fast click would not scroll.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            Scroll(watched == btnScrollLeft_ ? 1 : 0);
            repeatTimer_->Start();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            repeatTimer_->Stop();
        }
    }
    return TVisualPanelControl::eventFilter(watched, event);
}
