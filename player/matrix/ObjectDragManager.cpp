/*
 * Runs one drag of a widget at a time by filtering the whole application's input. BeginDrag
 * installs the filter and sets an override cursor, and from then on eventFilter turns pointer
 * moves into MoveTo, a left release into Drop, and Escape or a button press into Cancel. MoveTo
 * finds the target under the pointer, asks it through DragOver and keeps the answer in accepted_,
 * which Drop relies on. Drop and Cancel both finish in End, which undoes what BeginDrag set up.
 */
#include "player/matrix/ObjectDragManager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace {

// The nearest TObjectDragTarget from Hit up through its parents.
QWidget* TargetWidgetOf(QWidget* Hit) {
    for (QWidget* w = Hit; w; w = w->parentWidget())
        if (dynamic_cast<TObjectDragTarget*>(w))
            return w;
    return nullptr;
}

TObjectDragTarget* AsTarget(QWidget* Widget) {
    return dynamic_cast<TObjectDragTarget*>(Widget);
}

} // namespace

TObjectDragManager::~TObjectDragManager() {
    if (dragging_)
        End();
}

TObjectDragManager& ObjectDragManager() {
    static TObjectDragManager manager;
    return manager;
}

bool TObjectDragManager::BeginDrag(QWidget* Source, QPoint GlobalPos) {
    if (!Source || dragging_)
        return false;
    dragging_ = true;
    accepted_ = false;
    source_ = Source;
    target_ = nullptr;
    qApp->installEventFilter(this);
    // Pushes one entry on Qt's cursor stack. MoveTo only changes that entry, so the single restore
    // in End leaves the stack as it was.
    QApplication::setOverrideCursor(Qt::ForbiddenCursor);
    MoveTo(GlobalPos);
    return true;
}

void TObjectDragManager::Leave(QPoint GlobalPos) {
    // The fields are cleared before the call, so a handler that looks at the manager or re-enters
    // it finds no current target.
    QWidget* old = target_.data();
    target_ = nullptr;
    accepted_ = false;
    if (TObjectDragTarget* target = AsTarget(old)) {
        bool ignored = false;
        // Source arrives null when the drag is cancelled because the source was destroyed, so
        // targets must cope with that.
        target->DragOver(source_.data(), nullptr, GlobalPos, dsDragLeave, ignored);
    }
}

void TObjectDragManager::MoveTo(QPoint GlobalPos) {
    if (!dragging_)
        return;
    if (!source_) {
        Cancel();
        return;
    }
    QWidget* hit = QApplication::widgetAt(GlobalPos);
    QWidget* targetWidget = TargetWidgetOf(hit);
    TDragState state = dsDragMove;
    if (targetWidget != target_.data()) {
        Leave(GlobalPos);
        target_ = targetWidget;
        state = dsDragEnter;
    }
    accepted_ = false;
    // A target may end the drag or free itself from its handler: read everything again after.
    if (TObjectDragTarget* target = AsTarget(target_.data())) {
        bool accept = true;
        target->DragOver(source_.data(), hit, GlobalPos, state, accept);
        accepted_ = accept && dragging_ && target_;
    }
    if (dragging_)
        QApplication::changeOverrideCursor(accepted_ ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
}

void TObjectDragManager::Drop(QPoint GlobalPos) {
    if (!dragging_)
        return;
    // Refreshes the target and accepted_ for the exact drop point; the handler it calls may itself
    // cancel the drag, hence the second check.
    MoveTo(GlobalPos);
    if (!dragging_)
        return;
    QPointer<QWidget> source = source_;
    QWidget* hit = QApplication::widgetAt(GlobalPos);
    TObjectDragTarget* target = accepted_ ? AsTarget(target_.data()) : nullptr;
    // The state is reset before DragDrop runs, so the target's handler sees no drag and may start
    // a new one. What the drop needs was copied above.
    End();
    if (target && source)
        target->DragDrop(source.data(), hit, GlobalPos);
}

void TObjectDragManager::Cancel() {
    if (!dragging_)
        return;
    Leave(QCursor::pos());
    End();
}

void TObjectDragManager::End() {
    dragging_ = false;
    accepted_ = false;
    source_ = nullptr;
    target_ = nullptr;
    // The program's manager may outlive the application object.
    if (!qApp)
        return;
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
}

bool TObjectDragManager::eventFilter(QObject* watched, QEvent* event) {
    if (!dragging_ || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
        MoveTo(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            Drop(mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        Cancel();
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            Cancel();
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}
