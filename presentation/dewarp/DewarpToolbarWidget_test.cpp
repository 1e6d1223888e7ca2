/*
 * Drives a test engine's toolbar through a real render control with simulated mouse clicks and
 * compares the composed pixels with the button pictures. Attach connects the two: the control
 * supplies the overlays, and its mouse handler passes clicks to the engine and has the overlays
 * updated when a button takes one. Each click therefore works on the strip drawn after the one
 * before.
 */
#include "presentation/dewarp/DewarpTestSupport.h"
#include "presentation/render/RenderTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

QImage ButtonPicture(T360DewarpToolbarButton button, bool pressed) {
    const QString name =
        DewarpToolbarResourceName(button) + (pressed ? QStringLiteral("_PRESSED") : QString());
    return QImage(QStringLiteral(":/") + name).convertToFormat(QImage::Format_RGB32);
}

// The engine's toolbar on a real render control: clicks reach it as the playback camera passes
// them on, and what it draws is what the control composes.
class DewarpToolbarOnRender : public RenderTest {
protected:
    static constexpr int kYOffset = 10;

    // The handler keeps a reference to the engine, so the engine must outlive the clicks sent to
    // the control.
    void Attach(TTestDewarpEngine& engine) {
        engine.OnCreateOverlay = [this](T360DewarpEngine*, TVideoRenderOverlay*& overlay) {
            overlay = render->CriarOverlay();
        };
        engine.OnReleaseOverlay = [this](T360DewarpEngine*, TVideoRenderOverlay*& overlay) {
            render->LiberarOverlay(overlay);
        };
        render->OnMouseDown = [this, &engine](TVideoRender*, Qt::MouseButton button, Qt::KeyboardModifiers,
                                              int x, int y) {
            // Control coordinates become strip coordinates by taking off the overlay's offset; a
            // click no button took needs no redraw.
            if (button == Qt::LeftButton && engine.ToolbarClicked(x, y - kYOffset))
                engine.UpdateOverlays(kYOffset, render->width(), render->height());
        };
        // Draws the first strip, which gives the buttons the rectangles that clicks are tested
        // against.
        engine.UpdateOverlays(kYOffset, render->width(), render->height());
    }

    // Whether the composed control shows the picture with its top left at (x, y).
    bool Shows(int x, int y, const QImage& picture) {
        const TFastDIB composed = Composed();
        for (int py = 0; py < picture.height(); ++py)
            for (int px = 0; px < picture.width(); ++px)
                if (PixelAt(composed, x + px, y + py) != (picture.pixel(px, py) & 0xFFFFFF))
                    return false;
        return true;
    }
};

TEST_F(DewarpToolbarOnRender, ClicksOnTheDrawnButtonsSwitchViewAndDewarping) {
    MakeRender(320, 240);
    SetFrame(320, 240, [](int, int) { return 0x204060u; });
    TTestDewarpEngine engine;
    int changes = 0;
    engine.OnChange = [&](T360DewarpEngine*) { ++changes; };
    Attach(engine);

    // Overlay offset 10 plus the 4 pixels above the buttons: row 14 of the control.
    const int top = kYOffset + 4;
    EXPECT_TRUE(Shows(8, top, ButtonPicture(ibSingle, true)));
    EXPECT_TRUE(Shows(32, top, ButtonPicture(ibQuad, false)));
    // 320 - 28 = 292.
    EXPECT_TRUE(Shows(292, top, ButtonPicture(ibOpenClose, true)));
    EXPECT_EQ(PixelAt(Composed(), 200, top + 5), 0x204060u); // the video through the colour key

    // Row 24 of the control is row 14 of the strip and is tested as row 10, inside 4 to 23.
    QTest::mouseClick(render, Qt::LeftButton, {}, QPoint(40, top + 10));
    EXPECT_EQ(engine.Toolbar()->ViewType, ibQuad);
    EXPECT_TRUE(Shows(32, top, ButtonPicture(ibQuad, true)));
    // Choosing a view resets the camera to 1, so its button appears already pressed.
    EXPECT_TRUE(Shows(104, top, ButtonPicture(ibVirtualCamera1, true)));
    EXPECT_TRUE(engine.DewarpEnabled());

    QTest::mouseClick(render, Qt::LeftButton, {}, QPoint(40, top + 10));
    EXPECT_FALSE(engine.DewarpEnabled());
    EXPECT_TRUE(Shows(32, top, ButtonPicture(ibQuad, false)));
    // One notification per view click; attaching and redrawing add none.
    EXPECT_EQ(changes, 2);

    // Closing hides every button but its own.
    QTest::mouseClick(render, Qt::LeftButton, {}, QPoint(300, top + 10));
    EXPECT_TRUE(Shows(292, top, ButtonPicture(ibOpenClose, false)));
    // Column 15 lay inside the ibSingle button (8 to 27) while the toolbar was open.
    EXPECT_EQ(PixelAt(Composed(), 15, top + 5), 0x204060u);
}

} // namespace
