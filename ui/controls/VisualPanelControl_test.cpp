#include "ui/controls/VisualPanelControl.h"

#include "ui/controls/ControlsTestSupport.h"

namespace {

// A 25 x 1 picture whose column x has red level x, to see which columns end up where.
QImage Columns() {
    QImage image(25, 1, QImage::Format_RGB32);
    for (int x = 0; x < 25; ++x)
        image.setPixel(x, 0, qRgb(x, 0, 0));
    return image;
}

TEST(VisualPanelControl, ThreeSliceStretchKeepsBothCapsAndStretchesTheMiddleColumn) {
    const QImage wide = ThreeSliceStretch(Columns(), 400);
    ASSERT_EQ(wide.size(), QSize(400, 1));
    for (int x = 0; x < 12; ++x) {
        EXPECT_EQ(qRed(wide.pixel(x, 0)), x);
        EXPECT_EQ(qRed(wide.pixel(388 + x, 0)), 12 + x); // columns 12 .. 23; 24 is not used
    }
    for (int x : {12, 200, 387})
        EXPECT_EQ(qRed(wide.pixel(x, 0)), 12);

    // Narrower than both caps: both drawn, the right one over the left one.
    const QImage narrow = ThreeSliceStretch(Columns(), 20);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(qRed(narrow.pixel(x, 0)), x);
    for (int x = 8; x < 20; ++x)
        EXPECT_EQ(qRed(narrow.pixel(x, 0)), x + 4);
}

TEST(VisualPanelControl, BarCoversWhereTheMaskIsBlackAndShowsTheBackgroundWhereWhite) {
    QWidget parent;
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(0xFFFFFF));
    parent.setPalette(palette);
    TVisualPanelControl panel(&parent);
    const QImage& picture = panel.BackgroundPicture();
    ASSERT_EQ(picture.size(), QSize(25, 92));
    panel.resize(400, 46);
    panel.RenderBuffer();
    const QImage& buffer = panel.Buffer();
    // The corners of the bar are white in the mask: the background stays (up to 255/256).
    for (QPoint at : {QPoint(0, 0), QPoint(399, 45)}) {
        const QRgb corner = buffer.pixel(at);
        EXPECT_GE(qRed(corner), 250);
        EXPECT_GE(qGreen(corner), 250);
        EXPECT_GE(qBlue(corner), 250);
    }
    // The middle is black in the mask: the picture's middle column covers the background.
    EXPECT_EQ(Colour(buffer, 200, 20), Colour(picture, 12, 20));
    EXPECT_EQ(Colour(buffer, 5, 20), Colour(picture, 5, 20));
}

} // namespace
