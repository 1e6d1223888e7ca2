/*
 * Drives the video control the way a user and its owner would, by sending synthetic mouse and
 * wheel events and calling its zoom functions, then checks the resulting area of interest, the
 * composed pixels and the number of compositions. A test first makes a control of a known size,
 * usually gives it a frame, and then acts on it. Areas are measured in frame pixels and mouse
 * points in control pixels, so many expected values come from the scale between the two. Where a
 * change is animated, time has to run before the current area reaches the target area.
 */
#include "presentation/render/RenderTestSupport.h"

#include <QMouseEvent>
#include <QString>
#include <QWheelEvent>

#include <thread>

namespace {

class Zoom : public RenderTest {
protected:
    // Sends the event synchronously, so its direct effects can be checked as soon as this returns.
    // `held` is the button state after the event, as Qt reports it: a press includes its own
    // button, a release no longer does, and a move names no button as its cause.
    void Mouse(QEvent::Type type, QPoint point, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(point), render->mapToGlobal(QPointF(point)), button, held,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(render, &event);
    }
    void Press(QPoint point, Qt::MouseButton button) {
        Mouse(QEvent::MouseButtonPress, point, button, button);
    }
    void MoveHeld(QPoint point, Qt::MouseButton button) {
        Mouse(QEvent::MouseMove, point, Qt::NoButton, button);
    }
    void Release(QPoint point, Qt::MouseButton button) {
        Mouse(QEvent::MouseButtonRelease, point, button, {});
    }
    void Drag(QPoint from, QPoint to, Qt::MouseButton button) {
        Press(from, button);
        MoveHeld(to, button);
        Release(to, button);
    }
    // One wheel notch: up (positive) zooms in, down zooms out; the move runs to its end.
    void Wheel(int notches) {
        // Qt counts the wheel angle in eighths of a degree, so 120 is one 15-degree notch. The
        // pixel delta stays null, which leaves the angle as the only movement given.
        QWheelEvent event(QPointF(5, 5), render->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(render, &event);
        Run(300);
    }
    void ShowFrame(int width, int height) {
        SetFrame(width, height, [](int, int) { return 0x406080u; });
        // The area keeps the reference of the first frame shown; start from this frame's.
        render->CloseAreaOfInterest();
    }
};

TEST_F(Zoom, FreshControlShowsABlackFrameStretched) {
    MakeRender(40, 30);
    const TFastDIB picture = Composed();
    EXPECT_EQ(picture.Width(), 40);
    EXPECT_EQ(picture.AbsHeight(), 30);
    EXPECT_EQ(PixelAt(picture, 39, 29), 0u);
    // With no frame set yet, the area is already a non-empty 352 x 240 rectangle, independent of
    // the 40 x 30 control.
    EXPECT_EQ(render->GetAreaOfInterest().Rect, (TRect{0, 0, 352, 240}));
}

TEST_F(Zoom, WheelUpShowsTheNavigatorWhereTheLayoutPutsItAndItsDoubleClickCloses) {
    MakeRender(800, 600);
    ShowFrame(1920, 1080);
    EXPECT_TRUE(render->NavigatorThumbnailRect().isEmpty());
    Wheel(1);
    // One notch takes a tenth of the frame off each side: 1920 / 10 = 192 and 1080 / 10 = 108,
    // leaving 1536 x 864. The area stays centred although the wheel event is at (5, 5).
    EXPECT_EQ(render->GetTargetAreaOfInterest().Rect, (TRect{192, 108, 1728, 972}));
    EXPECT_EQ(render->GetAreaOfInterest().Rect, (TRect{192, 108, 1728, 972}));

    // A 1920 x 1080 frame in an 800 x 600 control: the navigator is 160 x 90 at (632, 486).
    const TFastDIB picture = Composed();
    // QRect built from two points includes both, so this is 157 x 87: the 160 x 90 navigator less
    // one pixel at the left and top and two at the right and bottom.
    EXPECT_EQ(render->NavigatorThumbnailRect(), QRect(QPoint(633, 487), QPoint(789, 573)));
    EXPECT_EQ(PixelAt(picture, 632, 486), 0xFFFFFFu);                  // white frame, top-left
    EXPECT_EQ(PixelAt(picture, 632 + 159, 486 + 89), 0u);              // black frame, bottom-right
    EXPECT_EQ(PixelAt(picture, 631, 486), PixelAt(picture, 100, 100)); // video left of it

    int compositions = 0;
    render->OnBeforeUpdateBitmap = [&](TVideoRender*) { ++compositions; };
    Mouse(QEvent::MouseButtonDblClick, QPoint(700, 530), Qt::LeftButton, Qt::LeftButton);
    Release(QPoint(700, 530), Qt::LeftButton);
    // The whole frame comes back in one step: one composition, navigator gone at once.
    EXPECT_GE(compositions, 1);
    EXPECT_EQ(render->GetAreaOfInterest().Rect, (TRect{0, 0, 1920, 1080}));
    EXPECT_TRUE(render->NavigatorThumbnailRect().isEmpty());
    // The navigator must also leave the engine's overlay list, not merely report an empty
    // rectangle.
    EXPECT_EQ(render->Engine()->OverlayCount(), 0);
}

TEST_F(Zoom, WheelStopsAtTenPixelsAndZoomingOutEndsAtTheWholeFrame) {
    MakeRender(200, 100);
    ShowFrame(200, 100);
    for (int i = 0; i < 40; ++i)
        Wheel(1);
    const TRect smallest = render->GetTargetAreaOfInterest().Rect;
    EXPECT_GE(smallest.Width(), 10);
    EXPECT_GE(smallest.Height(), 10);
    // The frame is twice as wide as high, so the height reaches the ten-pixel limit first. The
    // upper bound shows that zooming really came close to that limit instead of stopping early.
    EXPECT_LT(smallest.Height(), 20);
    Wheel(1);
    EXPECT_EQ(render->GetTargetAreaOfInterest().Rect, smallest);
    // More notches out than were made in, so the last ones push against the whole frame and must
    // not grow the area beyond it.
    for (int i = 0; i < 60; ++i)
        Wheel(-1);
    EXPECT_EQ(render->GetTargetAreaOfInterest().Rect, (TRect{0, 0, 200, 100}));

    // A wheel slot that takes the wheel stops the zoom.
    render->OnMouseWheelUp = [](TVideoRender*, Qt::KeyboardModifiers, QPoint, bool& handled) {
        handled = true;
    };
    Wheel(1);
    EXPECT_EQ(render->GetTargetAreaOfInterest().Rect, (TRect{0, 0, 200, 100}));
}

TEST_F(Zoom, AnimationMovesInStepsAndTimeZeroJumpsWithOneChange) {
    MakeRender(200, 100);
    ShowFrame(200, 100);
    render->SetAOIAnimationTime(500);
    render->SetAreaOfInterest({{0, 0, 100, 50}, 200, 100});
    Run(250);
    const TRect halfway = render->GetAreaOfInterest().Rect;
    // Halfway through 500 the right edge has gone from 200 towards 100 by half, to 150, and the
    // bottom from 100 towards 50, to 75. The tolerances allow for the animation moving in steps.
    EXPECT_NEAR(halfway.Right, 150, 3);
    EXPECT_NEAR(halfway.Bottom, 75, 2);
    Run(300);
    EXPECT_EQ(render->GetAreaOfInterest().Rect, (TRect{0, 0, 100, 50}));

    int compositions = 0;
    render->OnBeforeUpdateBitmap = [&](TVideoRender*) { ++compositions; };
    render->SetAOIAnimationTime(0);
    render->SetAreaOfInterest({{50, 25, 150, 75}, 200, 100});
    // With time zero the composition happens inside SetAreaOfInterest, before any events run. The
    // later Run shows that no leftover animation step composes again.
    EXPECT_EQ(compositions, 1);
    EXPECT_EQ(render->GetAreaOfInterest().Rect, (TRect{50, 25, 150, 75}));
    Run(100);
    EXPECT_EQ(compositions, 1);
}

TEST_F(Zoom, RightDragZoomsOrReportsAndAShortDragIsAPlainRightClick) {
    MakeRender(800, 600);
    render->SetResizeType(trdResize); // the 1920 x 1080 image lies at (0, 75) - (800, 525)
    ShowFrame(1920, 1080);
    QString calls;
    render->OnMouseDown = [&](TVideoRender*, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
        calls += b == Qt::RightButton ? "down;" : "other;";
    };
    render->OnMouseUp = [&](TVideoRender*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        calls += "up;";
    };
    // Only 5 pixels wide but 200 high: being short in one direction is enough to make the drag a
    // click.
    Drag(QPoint(100, 100), QPoint(105, 300), Qt::RightButton);
    EXPECT_EQ(calls, "down;up;");
    EXPECT_EQ(render->Engine()->OverlayCount(), 0);

    // Without the automatic zoom the area is reported relative to the drawn image; the pointer is
    // held inside the image.
    render->AutoAreaZoom = false;
    TRect reported;
    render->OnAreaSelected = [&](TVideoRender*, const TRect& rect) { reported = rect; };
    Drag(QPoint(100, 100), QPoint(300, 590), Qt::RightButton);
    // The image starts at y = 75, so the top is 100 - 75 = 25. The pointer at y = 590 is held at
    // the image's last row, 524, which gives 524 - 75 = 449.
    EXPECT_EQ(reported, (TRect{100, 25, 300, 449}));
    EXPECT_EQ(render->GetTargetAreaOfInterest().Rect, (TRect{0, 0, 1920, 1080}));

    render->AutoAreaZoom = true;
    Drag(QPoint(0, 75), QPoint(400, 300), Qt::RightButton);
    Run(300);
    // The image is drawn at 800 / 1920, so each control pixel covers 2.4 frame pixels: the 400 x
    // 225 selection becomes 960 x 540.
    EXPECT_EQ(render->GetTargetAreaOfInterest().Rect, (TRect{0, 0, 960, 540}));
}

TEST_F(Zoom, PanningInTheNavigatorCentresTheAreaAndStaysInsideTheFrame) {
    MakeRender(800, 600);
    ShowFrame(1920, 1080);
    render->AreaZoom({0, 0, 960, 540});
    Run(300);
    // Composes the zoomed picture before the thumbnail rectangle is read, since the presses below
    // are aimed by it.
    render->AtualizarBitmap(false, false);
    const QRect thumb = render->NavigatorThumbnailRect();
    ASSERT_FALSE(thumb.isEmpty());

    int clicks = 0;
    render->OnClick = [&](TVideoRender*) { ++clicks; };
    Press(thumb.center(), Qt::LeftButton);
    const TRect centred = render->GetAreaOfInterest().Rect;
    // One thumbnail pixel stands for about 1920 / 157 = 12 frame pixels, so the centre can only be
    // hit to within that.
    EXPECT_NEAR((centred.Left + centred.Right) / 2, 960, 12);
    EXPECT_NEAR((centred.Top + centred.Bottom) / 2, 540, 12);
    EXPECT_EQ(centred.Width(), 960);
    // Dragged far outside, the pointer is held at the thumbnail's corner: the area ends at the
    // frame's bottom-right corner, whole.
    MoveHeld(QPoint(2000, 2000), Qt::LeftButton);
    EXPECT_EQ(render->GetAreaOfInterest().Rect, (TRect{960, 540, 1920, 1080}));
    Release(QPoint(2000, 2000), Qt::LeftButton);
    // The click belongs to the navigator, not to the control's users.
    Press(thumb.center(), Qt::LeftButton);
    Release(thumb.center(), Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    // A click outside the navigator does count, which shows that the zero above was not just a
    // slot that never fires.
    Press(QPoint(10, 10), Qt::LeftButton);
    Release(QPoint(10, 10), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Zoom, PaintShowsTheLastPictureAndComposesOnlyForANewSizeOrAnOverlaysRequest) {
    MakeRender(40, 30);
    // Painted once before the counter is installed, so that a first composition would not be
    // counted.
    render->repaint();
    int compositions = 0;
    render->OnBeforeUpdateBitmap = [&](TVideoRender*) { ++compositions; };
    render->repaint();
    EXPECT_EQ(compositions, 0);
    TVideoRenderOverlay* overlay = render->CriarOverlay();
    overlay->ForceRenderUpdate();
    QCoreApplication::processEvents();
    render->repaint();
    // The overlay's request may already be served while events are processed; the repaint after it
    // must not compose a second time.
    EXPECT_EQ(compositions, 1);
    render->resize(50, 30);
    render->repaint();
    EXPECT_EQ(compositions, 2);
    EXPECT_EQ(static_cast<TVideoRenderEngineGDI*>(render->Engine())->Width(), 50);

    // Composition may run on another thread; its repaint request is queued to the main thread.
    std::thread worker([&] { render->AtualizarBitmap(true, true); });
    // Joining makes the worker's increment of the plain counter visible here. Events are not
    // processed before the check, so the count shows that the composition ran on the worker
    // itself.
    worker.join();
    EXPECT_EQ(compositions, 3);
}

// An owner that shows the picture together with other controls holds the presentation: a
// composition stays off the screen, which keeps the picture presented before, until Present.
TEST_F(Zoom, AHeldPresentationKeepsThePicturePresentedUntilPresentPutsTheNextThere) {
    MakeRender(40, 30);
    // Reads the centre pixel of what the control paints, with the alpha byte masked off to compare
    // plain colours.
    const auto painted = [&] { return render->grab().toImage().pixel(20, 15) & 0xFFFFFFu; };
    SetFrame(40, 30, [](int, int) { return 0xFF0000u; });
    render->AtualizarBitmap(false, false);
    EXPECT_EQ(painted(), 0xFF0000u);

    render->SetPresentationHeld(true);
    SetFrame(40, 30, [](int, int) { return 0x00FF00u; });
    std::thread worker([&] { render->AtualizarBitmap(true, false); });
    worker.join();
    EXPECT_EQ(painted(), 0xFF0000u) << "a held composition went on the screen";
    render->Present();
    EXPECT_EQ(painted(), 0x00FF00u);
    // Nothing composed since: nothing changes places.
    render->Present();
    // If Present exchanged pictures unconditionally, the earlier red one would come back here.
    EXPECT_EQ(painted(), 0x00FF00u);

    render->SetPresentationHeld(false);
    SetFrame(40, 30, [](int, int) { return 0x0000FFu; });
    render->AtualizarBitmap(false, false);
    EXPECT_EQ(painted(), 0x0000FFu);
}

TEST_F(Zoom, SnapshotTakesTheZoomedPartOrTheWholeFrame) {
    MakeRender(100, 100);
    // Each pixel encodes its own position, x in the second byte and y in the lowest, so a snapshot
    // pixel tells which frame pixel it came from.
    SetFrame(100, 100, [](int x, int y) { return std::uint32_t(x << 8 | y); });
    render->AtualizarBitmap(false, false);
    // Without animation the area is in place at once, and the snapshot below needs no waiting.
    render->SetAOIAnimationTime(0);
    render->SetAreaOfInterest({{20, 30, 60, 70}, 100, 100});
    TFastDIB snapshot;
    render->GetSnapshot(snapshot, true);
    ASSERT_EQ(snapshot.Width(), 40);
    ASSERT_EQ(snapshot.AbsHeight(), 40);
    EXPECT_EQ(PixelAt(snapshot, 0, 0), std::uint32_t(20 << 8 | 30));
    // The right and bottom edges are exclusive: the area from (20, 30) to (60, 70) is 40 x 40 and
    // its last pixel is (59, 69). The snapshot keeps frame pixels one to one instead of stretching
    // them to the control.
    EXPECT_EQ(PixelAt(snapshot, 39, 39), std::uint32_t(59 << 8 | 69));
    // Reuses the same bitmap, which must grow from 40 back to 100 pixels wide even though the
    // control is still zoomed.
    render->GetSnapshot(snapshot, false);
    EXPECT_EQ(snapshot.Width(), 100);
}

} // namespace
