/*
 * Checks the label's geometry by numbers and its painting by counting pixels of a rendered
 * picture. The expected figures come from the default shadow, blur 4 at distance 1, which reaches
 * 3 pixels up and left and 5 down and right. Text colours are picked so that glyph and shadow can
 * be told apart in the picture.
 */
#include "ui/controls/ShadowLabel.h"

#include "ui/controls/ControlsTestSupport.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

// The bare size of the text, without mnemonic handling or the blank used for an empty text. It
// matches the label only for non-empty texts without "&".
QSize TextSize(const TShadowLabel& label) {
    return QFontMetrics(label.font())
        .boundingRect(QRect(), Qt::AlignLeft | Qt::AlignTop, label.Text())
        .size();
}

// The label drawn over a white picture, as a transparent label over a white panel.
QImage OverWhite(TShadowLabel& label) {
    QImage image(label.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // Empty render flags leave out the window background, which would otherwise be painted over
    // the white.
    label.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// White counts 0 and black 255 per pixel, so a sum of 0 means the area is untouched. Only red is
// read, so red text would not count.
int Darkness(const QImage& image, const QRect& area) {
    int sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += 255 - qRed(image.pixel(x, y));
    return sum;
}

TEST(ShadowLabel, AutoSizeLeavesRoomForTheShadowOnly) {
    TShadowLabel label;
    label.SetText(QStringLiteral("Camera"));
    EXPECT_EQ(label.ExtentMin(), -3);
    EXPECT_EQ(label.ExtentMax(), 5);
    EXPECT_EQ(label.size(), TextSize(label) + QSize(8, 8));

    // Without blur there is no shadow, so the room goes even though the distance is still 1.
    label.Shadow().SetBlurCount(0);
    EXPECT_EQ(label.size(), TextSize(label));
    label.Shadow().SetBlurCount(4);
    // An invalid colour removes the room too, with the blur back at 4.
    label.Shadow().SetColor(QColor());
    EXPECT_EQ(label.size(), TextSize(label));
}

// White is excluded as background. Blends of the red text have unequal components and drop out as
// well.
bool IsGrey(QRgb c) {
    return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && qRed(c) < 255;
}

TEST(ShadowLabel, DrawsAGreyHaloStrongestBelowAndRightOfTheText) {
    TShadowLabel label;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    label.setFont(font);
    // Pure red text over a black shadow lets the colour alone separate the two.
    label.SetColor(QColor(255, 0, 0));
    label.SetText(QStringLiteral("I"));
    const QImage image = OverWhite(label);
    const int w = label.width(), h = label.height();
    // The glyph (pure red) and the halo (grey levels) around it.
    QRect glyph;
    // Grows the box around the pure red pixels; uniting with a null rectangle yields the other
    // one.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (image.pixel(x, y) == qRgb(255, 0, 0))
                glyph |= QRect(x, y, 1, 1);
    ASSERT_FALSE(glyph.isNull());
    int left = 0, right = 0, above = 0, below = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!IsGrey(image.pixel(x, y)))
                continue;
            const int weight = 255 - qRed(image.pixel(x, y));
            // A pixel off a corner of the glyph counts for both a horizontal and a vertical side.
            left += x < glyph.left() ? weight : 0;
            right += x > glyph.right() ? weight : 0;
            above += y < glyph.top() ? weight : 0;
            below += y > glyph.bottom() ? weight : 0;
        }
    }
    EXPECT_GT(left, 0);
    EXPECT_GT(above, 0);
    // The shadow text sits one pixel right and down, so those sides must weigh more.
    EXPECT_GT(right, left);
    EXPECT_GT(below, above);

    // Alpha 0: no shadow, yet the text stays inset by the shadow's reach.
    label.Shadow().SetAlphaValue(0);
    // Black, because Darkness would read red text on white as 0.
    label.SetColor(Qt::black);
    const QImage plain = OverWhite(label);
    // The top and left strips are 3 pixels deep, the reach on that side. The size hasn't changed,
    // so w and h still hold.
    EXPECT_EQ(Darkness(plain, QRect(0, 0, w, 3)), 0);
    EXPECT_EQ(Darkness(plain, QRect(0, 0, 3, h)), 0);
    EXPECT_GT(Darkness(plain, QRect(3, 3, w - 8, h - 8)), 0);
}

TEST(ShadowLabel, SmallerBlurMovesTheLabelSoTheTextStaysInPlace) {
    QWidget parent;
    TShadowLabel* label = new TShadowLabel(&parent);
    label->SetText(QStringLiteral("Camera"));
    label->move(20, 30);
    const QSize before = label->size();
    // The extents go from -3 and 5 to -1 and 3. The room shrinks from 8 to 4, and the label moves
    // by 2.
    label->Shadow().SetBlurCount(2);
    EXPECT_EQ(label->pos(), QPoint(22, 32));
    EXPECT_EQ(label->size(), before - QSize(4, 4));

    // A right-aligned label keeps its text in place from the other side.
    TShadowLabel* right = new TShadowLabel(&parent);
    // The parent owns both labels and has no layout, so their positions change only through move
    // and the label itself.
    right->SetAlignment(Qt::AlignRight);
    right->SetText(QStringLiteral("Camera"));
    right->move(100, 30);
    const int rightEdge = right->x() + right->width();
    right->Shadow().SetBlurCount(2);
    EXPECT_EQ(right->y(), 32);
    // The room on the right falls from 5 to 3, so the edge comes in by 2 and the text stays.
    EXPECT_EQ(right->x() + right->width(), rightEdge - 2);
}

TEST(ShadowLabel, DisabledLabelDrawsEmbossedTextWithoutShadow) {
    TShadowLabel label;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    label.setFont(font);
    label.SetText(QStringLiteral("I"));
    QPalette palette = label.palette();
    // The light copy vanishes against the white picture, which leaves the dark one to be measured.
    // Text of level 100 blended with white can't go below 100, whereas a black halo could.
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Dark, QColor(100, 100, 100));
    label.setPalette(palette);
    label.setEnabled(false);
    const QImage image = OverWhite(label);
    // Only the dark text shows on white; no soft halo levels between.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_GE(qRed(image.pixel(x, y)), 100) << x << ", " << y;
}

} // namespace
