/*
 * Builds the base frame of the tool panels: a painted background that carries the controls, with a
 * scroll bar and a position animator. The event filter hears when controls on the background are
 * added, moved, resized, shown or hidden, and ScheduleContentUpdate folds a burst of such events
 * into one queued UpdateContentScroll. That method compares the controls' furthest right edge with
 * the frame's width, then either hides the bar or widens the background and shifts it by the bar's
 * value.
 */
#include "ui/controls/MediaPlayerToolPanel.h"

#include "foundation/util/ModuleUtils.h"
#include "ui/controls/AnimationLibrary.h"
#include "ui/controls/FormTexts.h"
#include "ui/controls/PanelImage.h"

#include <QChildEvent>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int kContentScrollHeight = 12;

QImage LoadPicture(const char* name) {
    QImage picture;
    LoadResourcePNG(QString::fromLatin1(name), picture, QString());
    return picture;
}

} // namespace

TF_MediaPlayerToolPanel::TF_MediaPlayerToolPanel(QWidget* AOwner, const QStringList& ClassChain,
                                                 TTranslationDispatcher* Dispatcher)
    : QFrame(AOwner), pnlBackground(new TPanelImage(this)),
      tsiLang_(std::make_unique<TFormTexts>(ClassChain,
                                            Dispatcher ? Dispatcher : ProgramTranslationDispatcher())) {
    setObjectName(QStringLiteral("TF_MediaPlayerToolPanel"));
    setMinimumHeight(140);
    resize(630, 140);
    pnlBackground->setObjectName(QStringLiteral("pnlBackground"));
    pnlBackground->SetStretch(true);
    pnlBackground->SetStretchBorderPictures(true);
    pnlBackground->SetPicture(ppCenter, LoadPicture("TOOL_PANEL_BACKGROUND"));
    pnlBackground->SetPicture(ppLeftBorder, LoadPicture("TOOL_PANEL_LEFT_BORDER"));
    pnlBackground->SetPicture(ppRightBorder, LoadPicture("TOOL_PANEL_RIGHT_BORDER"));
    // A hidden widget gets its resize event when it is shown, so the background is sized here by
    // hand.
    pnlBackground->setGeometry(rect());
    // Installed before a descendant's constructor places its controls, so that their ChildAdded
    // events are seen.
    pnlBackground->installEventFilter(this);
    contentScroll_ = new QScrollBar(Qt::Horizontal, this);
    contentScroll_->setObjectName(QStringLiteral("sbContent"));
    contentScroll_->hide();
    connect(contentScroll_, &QScrollBar::valueChanged, this,
            [this](int Value) { pnlBackground->move(-Value, 0); });
    animator_ = std::make_unique<TControlPositionAnimator>(this);
    animator_->SetDuration(400);
}

// The animator goes while the frame it moves is still whole; the child widgets are deleted later,
// by the base destructor.
TF_MediaPlayerToolPanel::~TF_MediaPlayerToolPanel() {
    animator_.reset();
}

void TF_MediaPlayerToolPanel::SetControlsEnabled(bool Value) {
    controlsEnabled_ = Value;
    for (QWidget* control : findChildren<QWidget*>())
        control->setEnabled(Value);
    // Scrolling only shows controls: it stays possible while they are greyed.
    contentScroll_->setEnabled(true);
}

void TF_MediaPlayerToolPanel::resizeEvent(QResizeEvent* event) {
    pnlBackground->setGeometry(rect());
    QFrame::resizeEvent(event);
    ScheduleContentUpdate();
}

void TF_MediaPlayerToolPanel::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    UpdateContentScroll();
}

bool TF_MediaPlayerToolPanel::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (watched == pnlBackground) {
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                child->installEventFilter(this);
            // The control may still be under construction at this point, so it is measured later,
            // from the event queue.
            ScheduleContentUpdate();
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        // The background's own moves and resizes are left out, because UpdateContentScroll causes
        // them itself and would keep rescheduling.
        if (watched != pnlBackground)
            ScheduleContentUpdate();
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void TF_MediaPlayerToolPanel::ScheduleContentUpdate() {
    if (contentUpdatePending_)
        return;
    contentUpdatePending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { UpdateContentScroll(); }, Qt::QueuedConnection);
}

void TF_MediaPlayerToolPanel::UpdateContentScroll() {
    // Cleared first, so that a change made during this pass can queue another one.
    contentUpdatePending_ = false;
    int right = 0;
    for (QObject* object : pnlBackground->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        // isHidden tells the control's own state, so controls count even before the frame is
        // shown. Windows parented to the background take no room on it.
        if (child && !child->isHidden() && !child->isWindow())
            right = std::max(right, child->geometry().x() + child->geometry().width());
    }
    if (right <= width()) {
        contentScroll_->hide();
        contentScroll_->setValue(0);
        pnlBackground->setGeometry(rect());
        return;
    }
    // With controls reaching 800 in a frame 630 wide the range is 0 to 170, and value 170 puts the
    // background at x -170. A smaller range clamps the value, so it is set before the value is
    // read below.
    contentScroll_->setRange(0, right - width());
    contentScroll_->setPageStep(width());
    contentScroll_->setSingleStep(20);
    contentScroll_->setGeometry(0, height() - kContentScrollHeight, width(), kContentScrollHeight);
    pnlBackground->setGeometry(-contentScroll_->value(), 0, right, height());
    contentScroll_->show();
    contentScroll_->raise();
}

QString TF_MediaPlayerToolPanel::ControlCaption(const QString& Key) {
    return tsiLang_->Caption(Key);
}
