/*
 * Checks the pixels that TPanelImage draws with stretched, masked, repeated and unstretched
 * pictures. Solid colours make each area recognisable, and a grey parent background shows where
 * nothing was drawn.
 */
#include "ui/controls/PanelImage.h"

#include "ui/controls/ControlsTestSupport.h"

namespace {

QImage SolidImage(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class PanelImage : public FakeTimeTest {
protected:
    void SetUp() override {
        FakeTimeTest::SetUp();
        QPalette palette = parent.palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(0x808080));
        parent.setPalette(palette);
        panel = new TPanelImage(&parent);
    }
    // Renders anew at each call, so a check sees the settings made just before it without a paint
    // event.
    QRgb At(int x, int y) {
        panel->RenderBuffer();
        return Colour(panel->Buffer(), x, y);
    }

    QWidget parent;
    TPanelImage* panel = nullptr;
};

TEST_F(PanelImage, ToolPanelSettingStretchesCentreAndSideBordersAtEverySize) {
    panel->SetStretch(true);
    panel->SetPicture(ppCenter, SolidImage(4, 4, 0xFF0000));
    panel->SetPicture(ppLeftBorder, SolidImage(3, 2, 0x00FF00));
    panel->SetPicture(ppRightBorder, SolidImage(2, 2, 0x0000FF));
    // The second size shows that the areas are worked out again. At width 50 the left border takes
    // columns 0 to 2, the centre 3 to 47 and the right border 48 and 49.
    for (QSize size : {QSize(50, 20), QSize(80, 30)}) {
        panel->resize(size);
        const int w = size.width(), h = size.height();
        for (int y : {0, h / 2, h - 1}) {
            EXPECT_EQ(At(0, y), 0x00FF00u);
            EXPECT_EQ(At(2, y), 0x00FF00u);
            EXPECT_EQ(At(3, y), 0xFF0000u);
            EXPECT_EQ(At(w - 3, y), 0xFF0000u);
            EXPECT_EQ(At(w - 2, y), 0x0000FFu);
            EXPECT_EQ(At(w - 1, y), 0x0000FFu);
        }
    }
}

TEST_F(PanelImage, MaskedPictureIsBlendedAtItsSizeAndAutoSizesToItsUpperHalf) {
    // 100 x 60: the image above, a black mask below (the picture covers the background).
    QImage picture = SolidImage(100, 60, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x)
            picture.setPixel(x, y, 0xFFFF0000u);
    // Set before the picture, so that auto-sizing measures 30 rows and not 60.
    panel->SetMasked(true);
    panel->SetStretch(true);
    panel->SetCenter(true);
    panel->SetAutoSize(true);
    panel->SetPicture(ppCenter, picture);
    EXPECT_EQ(panel->size(), QSize(100, 30));

    // Neither stretched nor centred: drawn once at (0, 0), the rest stays background.
    panel->SetAutoSize(false);
    panel->resize(150, 40);
    EXPECT_EQ(At(99, 29), 0xFF0000u);
    EXPECT_EQ(At(100, 10), 0x808080u);
    EXPECT_EQ(At(10, 30), 0x808080u);

    panel->SetRepeatX(true);
    // The second copy covers columns 100 to 199, so the panel's last column, 149, is now red.
    EXPECT_EQ(At(149, 29), 0xFF0000u);
}

TEST_F(PanelImage, EmptyBordersDrawNothingAndUnstretchedBordersKeepTheirSize) {
    panel->resize(20, 10);
    EXPECT_EQ(At(0, 0), 0x808080u);
    EXPECT_EQ(At(19, 9), 0x808080u);
    // Needed because stretching is the default and would spread the 4 pixel picture over the full
    // width of 20.
    panel->SetStretchBorderPictures(false);
    panel->SetPicture(ppBottomBorder, SolidImage(4, 2, 0x00FF00));
    EXPECT_EQ(At(0, 8), 0x00FF00u);
    EXPECT_EQ(At(3, 9), 0x00FF00u);
    EXPECT_EQ(At(4, 9), 0x808080u);
    EXPECT_EQ(At(0, 7), 0x808080u);
}

} // namespace
