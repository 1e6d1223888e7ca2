/*
 * A line edit that turns bursts of text changes into one search callback and keeps a magnifier
 * button fitted to its height. Each text change restarts a timer, whose tick stops it and calls
 * OnSearch. The picture is loaded again whenever size or style changes; the button paints from the
 * edit's image list by reference, so a reload only has to place and repaint it.
 */
#include "ui/controls/KestSearchEdit.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/threads/SharedTimer.h"
#include "foundation/util/ModuleUtils.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr int kSearchDelay = 500;
constexpr int kButtonLeft = 2;

// The left button: it paints image 0 of its edit's list at its natural size.
class TSearchEditButton final : public QWidget {
public:
    TSearchEditButton(QWidget* parent, const TImageList& images) : QWidget(parent), images_(images) {
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QImage image = images_.Image(0);
        if (image.isNull())
            return;
        QPainter painter(this);
        painter.drawImage(0, 0, image);
    }

private:
    const TImageList& images_;
};

} // namespace

TKestSearchEdit::TKestSearchEdit(QWidget* parent)
    : QLineEdit(parent), timer_(NewSharedTimer()), leftButton_(new TSearchEditButton(this, images_)) {
    timer_->SetInterval(kSearchDelay);
    timer_->SetOnTimer(TNotifyEvent::Of<&TKestSearchEdit::SearchTimer>(this));
    connect(this, &QLineEdit::textChanged, this, [this] { TextChanged(); });
    LoadMagnifier();
}

TKestSearchEdit::~TKestSearchEdit() {
    ReleaseSharedTimer(timer_);
}

void TKestSearchEdit::SetTransparentMag(bool Value) {
    if (transparentMag_ == Value)
        return;
    transparentMag_ = Value;
    LoadMagnifier();
}

// Qt holds back the resize event of a hidden widget until it is shown, so the magnifier is fitted
// here as well.
void TKestSearchEdit::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    setGeometry(ALeft, ATop, AWidth, AHeight);
    LoadMagnifier();
}

void TKestSearchEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    LoadMagnifier();
}

// The list is reset only after the picture has loaded, so a failed load returns with the old image
// and the old button position intact.
void TKestSearchEdit::LoadMagnifier() {
    if (transparentMag_) {
        QImage picture;
        if (!LoadResourcePNG(QStringLiteral("KEST_SEARCH_EDIT_MAG_WHITE"), picture, QString()))
            return;
        images_.Reset(QSize(16, 16), 32);
        images_.Add(picture.convertToFormat(QImage::Format_ARGB32));
    } else {
        QImage picture;
        if (!LoadResourceJPEGToBitmap(QStringLiteral("KEST_SEARCH_EDIT_MAG"), picture, QString()))
            return;
        // A height of 30 gives 25 pixels; a height of 12 would give 7 and is raised to 16.
        const int size = std::max(height() - 5, 16);
        QImage scaled(size, size, QImage::Format_RGB888);
        ResizeBitmap(picture, scaled, TResampleMode::rmSmooth);
        images_.Reset(QSize(size, size), 24);
        images_.Add(scaled);
    }
    PlaceLeftButton();
}

void TKestSearchEdit::PlaceLeftButton() {
    // Centres the picture: at height 30 with 25 pixels the top is 5 / 2 = 2. The text then starts
    // after a margin of 2 + 25 = 27.
    leftButton_->setGeometry(kButtonLeft, (height() - images_.Height()) / 2, images_.Width(),
                             images_.Height());
    setTextMargins(kButtonLeft + images_.Width(), 0, 0, 0);
    leftButton_->update();
}

void TKestSearchEdit::ClearFilter() {
    clear();
    // Must come after clear, which emits textChanged and so starts the timer again. An edit that
    // was already empty still reports its search.
    timer_->Stop();
    if (OnSearch)
        OnSearch(this);
}

void TKestSearchEdit::TextChanged() {
    // Restarted, so that the interval counts from the last change.
    timer_->Stop();
    timer_->Start();
}

void TKestSearchEdit::SearchTimer(TObject*) {
    // Stopped before the callback, so that a text change made by the handler can start a new delay
    // that stays running.
    timer_->Stop();
    if (OnSearch)
        OnSearch(this);
}
