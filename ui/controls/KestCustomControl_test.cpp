#include "ui/controls/KestCustomControl.h"

#include "ui/controls/ControlsTestSupport.h"
#include "ui/controls/TmpObjBuffers.h"

#include <QDragMoveEvent>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <stdexcept>

namespace {

// Draws a horizontal ramp (red = x, green = y) so that any copied area shows where it came from.
class TRampControl : public TKestCustomControl {
public:
    using TKestCustomControl::TKestCustomControl;

protected:
    void DrawBuffer(QImage& buffer) override {
        for (int y = 0; y < buffer.height(); ++y)
            for (int x = 0; x < buffer.width(); ++x)
                buffer.setPixel(x, y, qRgb(x, y, 0));
    }
};

// Fills itself with one colour that a test changes.
class TColourControl : public TKestCustomControl {
public:
    using TKestCustomControl::TKestCustomControl;
    QColor Fill = Qt::blue;

protected:
    void DrawBuffer(QImage& buffer) override { buffer.fill(Fill); }
};

// Draws nothing of its own: what its buffer holds is the background.
class TEmptyControl : public TKestCustomControl {
public:
    using TKestCustomControl::eventFilter;
    using TKestCustomControl::ForwardDragEvents;
    using TKestCustomControl::TKestCustomControl;
};

class TThrowingControl : public TKestCustomControl {
public:
    using TKestCustomControl::TKestCustomControl;
    bool PaintingDuringDraw = false;

protected:
    void DrawBuffer(QImage& buffer) override {
        PaintingDuringDraw = Painting();
        QPainter(&buffer).fillRect(0, 0, buffer.width(), 2, Qt::red);
        throw std::runtime_error("drawing failed");
    }
};

TEST(KestCustomControl, ChildTakesItsBoundsFromTheParentsLastBuffer) {
    TRampControl parent;
    parent.resize(100, 60);
    TEmptyControl child(&parent);
    child.setGeometry(30, 20, 10, 5);
    parent.RenderBuffer();
    child.RenderBuffer();
    ASSERT_EQ(child.Buffer().size(), QSize(10, 5));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(Colour(child.Buffer(), x, y), qRgb(30 + x, 20 + y, 0) & 0xFFFFFF) << x << ", " << y;

    // A child reaching beyond its parent gets black where the parent has nothing.
    child.setGeometry(95, 58, 10, 5);
    child.RenderBuffer();
    EXPECT_EQ(Colour(child.Buffer(), 4, 1), qRgb(99, 59, 0) & 0xFFFFFF);
    EXPECT_EQ(Colour(child.Buffer(), 5, 1), 0u);
    EXPECT_EQ(Colour(child.Buffer(), 4, 2), 0u);
}

// What reached the screen, not what a fresh rendering would draw: the window's flushed picture.
QImage OnScreen(QWidget& Window) {
    return Window.screen()->grabWindow(Window.winId()).toImage();
}

// A control that fills a parent which paints its children (a timeline on its tool panel's
// background) shows each change at once, though Qt does not repaint an opaque child of an updated
// parent by itself.
TEST(KestCustomControl, AChildOfAParentThatPaintsItsChildrenShowsItsChangesAtOnce) {
    QWidget window;
    window.resize(60, 40);
    TRampControl parent(&window);
    parent.SetPaintsChildren(true);
    parent.setGeometry(0, 0, 60, 40);
    TColourControl child(&parent);
    child.setGeometry(0, 0, 60, 40);
    window.show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(OnScreen(window).pixelColor(30, 20), QColor(Qt::blue));

    child.Fill = Qt::green;
    child.RepaintControl();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(OnScreen(window).pixelColor(30, 20), QColor(Qt::green));
}

TEST(KestCustomControl, PlainParentGivesItsPaletteOrThePreviousFrame) {
    QWidget parent;
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(10, 20, 30));
    parent.setPalette(palette);
    TRampControl ramp(&parent);
    ramp.resize(8, 8);
    ramp.RenderBuffer();
    TEmptyControl control(&parent);
    control.resize(8, 8);
    control.RenderBuffer();
    EXPECT_EQ(Colour(control.Buffer(), 3, 3), qRgb(10, 20, 30) & 0xFFFFFF);

    // Without the parent's background the buffer keeps what the last paint left.
    control.SetParentBackground(false);
    palette.setColor(QPalette::Window, QColor(200, 200, 200));
    parent.setPalette(palette);
    control.RenderBuffer();
    EXPECT_EQ(Colour(control.Buffer(), 3, 3), qRgb(10, 20, 30) & 0xFFFFFF);
}

TEST(KestCustomControl, ExceptionWhilePaintingStaysInsideThePaintAndClearsPainting) {
    TThrowingControl control;
    control.resize(6, 4);
    EXPECT_THROW(control.RenderBuffer(), std::runtime_error);
    EXPECT_TRUE(control.PaintingDuringDraw);
    EXPECT_FALSE(control.Painting());

    // Through Qt's paint event: nothing escapes and the buffer is shown as far as it was drawn.
    const QImage shown = control.grab().toImage();
    EXPECT_FALSE(control.Painting());
    EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
}

TEST(KestCustomControl, InnerControlsForwardTheirDragsWithTheirOwnCoordinates) {
    TEmptyControl control;
    QWidget inner(&control);
    inner.setGeometry(10, 10, 20, 20);
    QPoint overAt, droppedAt;
    control.OnDragOver = [&](TKestCustomControl*, QObject*, QPoint pos, bool& accept) {
        overAt = pos;
        accept = true;
    };
    control.OnDragDrop = [&](TKestCustomControl*, QObject*, QPoint pos) { droppedAt = pos; };
    control.ForwardDragEvents(&inner);

    QMimeData data;
    QDragMoveEvent move(QPoint(3, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    move.setAccepted(false);
    // Qt hands drag events over only during a real drag; the filter is what routes them.
    EXPECT_TRUE(control.eventFilter(&inner, &move));
    EXPECT_EQ(overAt, QPoint(3, 4));
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(5, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(control.eventFilter(&inner, &drop));
    EXPECT_EQ(droppedAt, QPoint(5, 6));
}

enum TTestBuffer { tbFirst, tbSecond };
using TTestBuffers = TUIBitmapBuffers<TTestBuffer, tbSecond>;

class TmpObjBuffers : public FakeTimeTest {};

TEST_F(TmpObjBuffers, SlotsLiveUntilASecondWithoutUse) {
    TTestBuffers pool;
    bool buffered = true;
    QImage* first = &pool.GetTmpObj(tbFirst, buffered);
    EXPECT_FALSE(buffered);
    *first = QImage(4, 4, QImage::Format_RGB32);
    Run(600);
    EXPECT_EQ(&pool.GetTmpObj(tbFirst, buffered), first);
    EXPECT_TRUE(buffered);
    EXPECT_FALSE(pool.GetTmpObj(tbFirst).isNull());
    // Each use restarts the lifespan: 600 ms after the last use the slot is still there.
    Run(600);
    EXPECT_EQ(&pool.GetTmpObj(tbFirst, buffered), first);
    EXPECT_TRUE(buffered);
    Run(1100);
    QImage& again = pool.GetTmpObj(tbFirst, buffered);
    EXPECT_FALSE(buffered);
    EXPECT_TRUE(again.isNull());
}

} // namespace
