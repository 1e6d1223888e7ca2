// The in-application drag of a widget onto drop targets of the same program: a drag started with
// TObjectDragManager::BeginDrag follows the pointer until the left button is released (drop) or
// Escape or another button is pressed (cancel). No platform drag and drop is involved: nothing
// leaves the program and nothing from outside can be dropped.
//
// Contract:
//  1. Main thread only. One drag at a time (ObjectDragManager() is the program's one manager).
//  2. The target of a point is the nearest widget, from the widget under the point up through its
//     parents, that is a TObjectDragTarget. A target gets DragOver with dsDragEnter when the
//     pointer enters it, dsDragMove while it moves inside, dsDragLeave (Hit nullptr) when it
//     leaves it or the drag is cancelled; Accept arrives true and the target says whether a drop
//     there would be taken. DragDrop follows only when the last DragOver of that target at the
//     drop point accepted.
//  3. While a drag runs the manager filters the application's input: pointer moves, button
//     presses and releases and key presses go to the drag only. The source and the targets are
//     held as guarded pointers: a source destroyed during the drag cancels it, a target
//     destroyed meanwhile gets no further call.
//  4. Nothing raises; BeginDrag refuses (false) a null source or a second drag.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

class TObjectDragTarget {
public:
    virtual ~TObjectDragTarget() = default;
    // Hit: the widget under the pointer (this target or one of its descendants); GlobalPos in
    // screen coordinates.
    virtual void DragOver(QWidget* Source, QWidget* Hit, QPoint GlobalPos, TDragState State,
                          bool& Accept) = 0;
    virtual void DragDrop(QWidget* Source, QWidget* Hit, QPoint GlobalPos) = 0;
};

class TObjectDragManager final : public QObject {
public:
    TObjectDragManager() = default;
    ~TObjectDragManager() override;

    // Starts a drag of Source at GlobalPos (the first DragOver runs at once).
    bool BeginDrag(QWidget* Source, QPoint GlobalPos);
    // What the input filter calls; tests drive a drag through them too.
    void MoveTo(QPoint GlobalPos);
    void Drop(QPoint GlobalPos);
    void Cancel();

    bool Dragging() const { return dragging_; }
    QWidget* Source() const { return source_.data(); }
    // Whether the target under the pointer would take a drop there.
    bool Accepted() const { return accepted_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Leave(QPoint GlobalPos);
    void End();

    bool dragging_ = false;
    bool accepted_ = false;
    QPointer<QWidget> source_;
    // The widget that is the current target (a TObjectDragTarget).
    QPointer<QWidget> target_;
};

TObjectDragManager& ObjectDragManager();
