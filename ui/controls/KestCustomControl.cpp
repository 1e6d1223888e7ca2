#include "ui/controls/KestCustomControl.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QPainter>

#include <cstring>

namespace {

// Clears the painting flag on every way out of a rendering.
class TPaintingScope {
public:
    explicit TPaintingScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~TPaintingScope() { flag_ = false; }
    TPaintingScope(const TPaintingScope&) = delete;
    TPaintingScope& operator=(const TPaintingScope&) = delete;

private:
    bool& flag_;
};

} // namespace

TKestCustomControl::TKestCustomControl(QWidget* parent) : QWidget(parent) {
    // The control covers its whole area with its buffer: Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

TKestCustomControl::~TKestCustomControl() = default;

void TKestCustomControl::DrawBuffer(QImage&) {}

void TKestCustomControl::FillBackground() {
    QWidget* parent = parentWidget();
    if (auto* control = dynamic_cast<TKestCustomControl*>(parent)) {
        // The parent's buffer as it drew it last, children not included.
        const QImage& source = control->buffer_;
        const QRect own(pos(), size());
        const QRect copied = own.intersected(source.rect());
        if (copied != own)
            buffer_.fill(0xFF000000u);
        for (int y = copied.top(); y <= copied.bottom(); ++y)
            std::memcpy(buffer_.scanLine(y - own.top()) + (copied.left() - own.left()) * 4,
                        source.constScanLine(y) + copied.left() * 4, std::size_t(copied.width()) * 4);
        return;
    }
    if (parent && parentBackground_)
        buffer_.fill(parent->palette().color(parent->backgroundRole()).rgb());
}

void TKestCustomControl::RenderBuffer() {
    TPaintingScope scope(painting_);
    if (buffer_.size() != size()) {
        buffer_ = width() > 0 && height() > 0 ? QImage(size(), QImage::Format_RGB32) : QImage();
        // A new buffer starts black rather than with whatever the memory held.
        buffer_.fill(0xFF000000u);
    }
    if (!buffer_.isNull())
        FillBackground();
    DrawBuffer(buffer_);
}

void TKestCustomControl::RepaintControl() {
    // The parent first, so that its fresh buffer is what the child copies. Qt does not repaint a
    // child that covers its parent opaquely when only the parent is updated: the child asks too.
    if (auto* control = dynamic_cast<TKestCustomControl*>(parentWidget());
        control && control->paintsChildren_ && !control->painting_)
        control->update();
    update();
}

void TKestCustomControl::paintEvent(QPaintEvent*) {
    try {
        RenderBuffer();
    } catch (...) {
        // Shown as far as it was drawn; the next paint starts over.
    }
    if (buffer_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, buffer_);
}

void TKestCustomControl::DragOver(QObject* source, QPoint pos, bool& accept) {
    if (OnDragOver)
        OnDragOver(this, source, pos, accept);
}

void TKestCustomControl::DragDrop(QObject* source, QPoint pos) {
    if (OnDragDrop)
        OnDragDrop(this, source, pos);
}

void TKestCustomControl::ForwardDragEvents(QWidget* control) {
    control->setAcceptDrops(true);
    control->installEventFilter(this);
}

bool TKestCustomControl::HandleDragEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        bool accept = false;
        DragOver(drag->source(), drag->position().toPoint(), accept);
        drag->setAccepted(accept);
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        DragDrop(drop->source(), drop->position().toPoint());
        drop->acceptProposedAction();
        return true;
    }
    default:
        return false;
    }
}

void TKestCustomControl::dragEnterEvent(QDragEnterEvent* event) {
    HandleDragEvent(event);
}

void TKestCustomControl::dragMoveEvent(QDragMoveEvent* event) {
    HandleDragEvent(event);
}

void TKestCustomControl::dropEvent(QDropEvent* event) {
    HandleDragEvent(event);
}

bool TKestCustomControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched != this && watched->isWidgetType() && HandleDragEvent(event))
        return true;
    return QWidget::eventFilter(watched, event);
}
