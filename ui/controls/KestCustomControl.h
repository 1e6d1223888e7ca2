// TKestCustomControl: the double-buffered base of the program's own controls.
//
// Contract:
//  1. A widget of the main thread, owned by its Qt parent (or by whoever created it without one).
//  2. Every paint renders the whole control into `Buffer` (32 bits, bytes B, G, R and 255): the
//     background first (the parent control's last buffer when the parent is a TKestCustomControl,
//     else the parent's palette colour while ParentBackground is on, else the previous frame),
//     then the descendant's `DrawBuffer`; the buffer is then shown as it is. Descendants override
//     `DrawBuffer` only.
//  3. `RenderBuffer` runs that rendering without showing it (tests and composite controls read the
//     buffer directly). It clears `Painting` on every way out and lets a `DrawBuffer` exception
//     through. `paintEvent` catches everything `RenderBuffer` raises: an exception leaving a Qt
//     event handler is undefined, so the buffer is then shown as far as it was drawn.
//  4. Qt repaints, after a parent, the children that lie in the parent's repainted area, parent
//     first; a child therefore copies the parent's fresh buffer. `RepaintControl` is the one way
//     to ask for a repaint: a child of a parent with PaintsChildren repaints the parent too
//     (unless the parent is painting right now), then itself, since Qt leaves a child that covers
//     its parent opaquely as it was when only the parent is updated.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class QDragMoveEvent;
class QDropEvent;

class TKestCustomControl : public QWidget {
public:
    explicit TKestCustomControl(QWidget* parent = nullptr);
    ~TKestCustomControl() override;

    // Renders background and DrawBuffer into Buffer (see the contract).
    void RenderBuffer();
    void RepaintControl();

    const QImage& Buffer() const { return buffer_; }
    bool Painting() const { return painting_; }
    bool PaintsChildren() const { return paintsChildren_; }
    void SetPaintsChildren(bool value) { paintsChildren_ = value; }
    bool ParentBackground() const { return parentBackground_; }
    void SetParentBackground(bool value) { parentBackground_ = value; }

    // Drag events of this control and of inner controls forwarded to it: the source object of
    // the drag, the position in the coordinates of the control that received it and, for drag
    // over, whether the drop would be accepted.
    std::function<void(TKestCustomControl* sender, QObject* source, QPoint pos, bool& accept)> OnDragOver;
    std::function<void(TKestCustomControl* sender, QObject* source, QPoint pos)> OnDragDrop;

protected:
    virtual void DrawBuffer(QImage& buffer);
    // The drag operations of this control; the defaults fire OnDragOver and OnDragDrop.
    virtual void DragOver(QObject* source, QPoint pos, bool& accept);
    virtual void DragDrop(QObject* source, QPoint pos);
    // Routes the drag events of an inner control to DragOver and DragDrop of this control.
    void ForwardDragEvents(QWidget* control);

    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool HandleDragEvent(QEvent* event);
    void FillBackground();

    QImage buffer_;
    bool painting_ = false;
    bool paintsChildren_ = false;
    bool parentBackground_ = true;
};
