#include "ui/screens/ScreenStyleMiniature.h"

#include "ui/screens/ScreenStylePositioning.h"

#include "ui/controls/ControlsTestSupport.h"

namespace {

// A synthetic base picture whose channels tell every pixel apart: red grows with x, green with y.
QImage Base() {
    QImage base(50, 37, QImage::Format_RGB32);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 50; ++x)
            base.setPixel(x, y, qRgb(60 + 2 * x, 40 + 3 * y, 200));
    return base;
}

// c + (b - c) * m / 256 for each colour byte of a frame colour c and a base pixel b, m taken from
// the mask colour of the same byte.
QRgb Blend(QRgb c, QRgb b, QRgb m) {
    QRgb out = 0;
    for (int shift : {0, 8, 16}) {
        const int cc = int(c >> shift) & 0xFF, bb = int(b >> shift) & 0xFF, mm = int(m >> shift) & 0xFF;
        out |= QRgb(cc + (bb - cc) * mm / 256) << shift;
    }
    return out;
}

constexpr QRgb kWhite = 0xFFFFFF, kGrey = 0xDCDCDC;

// The gap column and row of the 2 x 2 layout inside the 50 x 37 base picture.
struct Gaps {
    int x, y;
};
Gaps GapsOfFourPanes() {
    TScreenStylePositioning positioning;
    positioning.SetBoundsRect(TRect{0, 0, 50, 37});
    EXPECT_TRUE(positioning.Load(QStringLiteral("2,1,2,3,4")));
    const TRect first = positioning.GetPosition(0)->Area;
    return {first.Right, first.Bottom};
}

TEST(ScreenStyleMiniature, FourPanesShowTheBaseBetweenGapsAndFrameOfTheFrameColour) {
    const QImage base = Base();
    const Gaps gap = GapsOfFourPanes();
    for (const std::uint32_t colour : {0x000000u, 0x0000FFu}) {
        SCOPED_TRACE(colour);
        const QRgb c = colour == 0 ? 0x000000 : 0xFF0000; // $000000FF is pure red
        QImage picture;
        ASSERT_TRUE(DrawScreenStyleMiniature(picture, QStringLiteral("2,1,2,3,4"), smkLayout, colour, base));
        ASSERT_EQ(picture.size(), QSize(52, 39));
        // The one-pixel frame.
        for (QPoint p : {QPoint(0, 0), QPoint(51, 20), QPoint(25, 38), QPoint(0, 38)})
            EXPECT_EQ(Colour(picture, p.x(), p.y()), c) << p.x() << "," << p.y();
        const auto at = [&](int x, int y) { return Colour(picture, x + 1, y + 1); };
        const auto b = [&](int x, int y) { return Colour(base, x, y); };
        // A pane pixel, the gap pixels, the darker edge right of and below the gaps.
        EXPECT_EQ(at(5, 5), Blend(c, b(5, 5), kWhite));
        EXPECT_EQ(at(gap.x, 5), Blend(c, b(gap.x, 5), c));
        EXPECT_EQ(at(5, gap.y), Blend(c, b(5, gap.y), c));
        EXPECT_EQ(at(gap.x + 1, 5), Blend(c, b(gap.x + 1, 5), kGrey));
        EXPECT_EQ(at(5, gap.y + 1), Blend(c, b(5, gap.y + 1), kGrey));
        EXPECT_EQ(at(gap.x + 2, 5), Blend(c, b(gap.x + 2, 5), kWhite));
        // The pane's first column has no gap before it: no edge there.
        EXPECT_EQ(at(0, 5), Blend(c, b(0, 5), kWhite));
    }
    // Black gaps are exactly black; red gaps keep nearly the base's red and nothing else.
    QImage red;
    ASSERT_TRUE(DrawScreenStyleMiniature(red, QStringLiteral("2,1,2,3,4"), smkLayout, 0x0000FF, base));
    const QRgb redGap = Colour(red, gap.x + 1, 6);
    EXPECT_NEAR(qRed(redGap), qRed(base.pixel(gap.x, 5)), 1);
    EXPECT_EQ(qGreen(redGap), 0);
    EXPECT_EQ(qBlue(redGap), 0);
}

TEST(ScreenStyleMiniature, AutomaticAndTimerShowABandWithTheirCaptionAndNoPanes) {
    const QImage base = Base();
    QImage automatic, timer;
    ASSERT_TRUE(DrawScreenStyleMiniature(automatic, QStringLiteral("2,1,2,3,4"), smkAutomatic, 0, base));
    ASSERT_TRUE(DrawScreenStyleMiniature(timer, QString(), smkTimer, 0, base));
    for (const QImage* picture : {&automatic, &timer}) {
        const auto at = [&](int x, int y) { return Colour(*picture, x + 1, y + 1); };
        // Rows 12 to 24 are the band, black at its ends; row 25 is the edge below it.
        EXPECT_EQ(at(1, 12), 0x000000u);
        EXPECT_EQ(at(48, 24), 0x000000u);
        EXPECT_EQ(at(5, 11), Blend(0, base.pixel(5, 11), kWhite));
        EXPECT_EQ(at(5, 25), Blend(0, base.pixel(5, 25), kGrey));
        EXPECT_EQ(at(0, 25), Blend(0, base.pixel(0, 25), kWhite));
        // No pane gaps: the middle column of the four-pane layout is a pane pixel.
        EXPECT_EQ(at(GapsOfFourPanes().x, 5), Blend(0, base.pixel(GapsOfFourPanes().x, 5), kWhite));
        // The white caption lies on the band's middle.
        int white = 0;
        for (int y = 12; y < 25; ++y)
            for (int x = 10; x < 40; ++x)
                white += qRed(at(x, y)) > 160 ? 1 : 0;
        EXPECT_GT(white, 10);
    }
    EXPECT_NE(automatic, timer); // "Auto" and "Timer"
}

TEST(ScreenStyleMiniature, ARefusedLayoutLeavesThePictureAsItWas) {
    for (const char* text : {"2,1,x,3,4", "2,1,2,3", "65,1", "2,1,2,2,1"}) {
        QImage picture(3, 3, QImage::Format_RGB32);
        picture.fill(Qt::green);
        const QImage before = picture;
        EXPECT_FALSE(DrawScreenStyleMiniature(picture, QLatin1String(text), smkLayout, 0, Base())) << text;
        EXPECT_EQ(picture, before) << text;
    }

    TScreenStyleMiniature miniature;
    miniature.SetScale(0.84f);
    miniature.SetLayoutData(QStringLiteral("2,1,2,3,4"));
    const QImage four = miniature.MiniaturePicture();
    for (const char* text : {"2,1,x,3,4", "a,b", "65,1"}) {
        EXPECT_NO_THROW(miniature.SetLayoutData(QLatin1String(text))) << text;
        EXPECT_EQ(miniature.MiniaturePicture(), four) << text;
    }
    miniature.SetLayoutData(QStringLiteral("1,1"));
    EXPECT_NE(miniature.MiniaturePicture(), four);
}

TEST(ScreenStyleMiniature, TakesTheScaledShadowsSizeAndRebuildsOnlyForNewValues) {
    TScreenStyleMiniature miniature;
    EXPECT_EQ(miniature.size(), QSize(57, 44));
    EXPECT_EQ(miniature.MiniaturePicture().size(), QSize(52, 39));
    miniature.SetScale(0.84f);
    EXPECT_EQ(miniature.size(), QSize(48, 37)); // Round(57 x 0.84) = 48, Round(44 x 0.84) = 37
    EXPECT_EQ(miniature.MiniaturePicture().size(), QSize(44, 33));
    EXPECT_EQ(miniature.ShadowMask().size(), QSize(48, 37));
    miniature.show(); // a shown control is resized at once
    miniature.resize(100, 100);
    EXPECT_EQ(miniature.size(), QSize(48, 37));

    const qint64 drawn = miniature.MiniaturePicture().cacheKey();
    miniature.SetLayoutData(QStringLiteral("1,1"));
    miniature.SetKind(smkLayout);
    miniature.SetFrameColor(0);
    miniature.SetScale(0.84f);
    EXPECT_EQ(miniature.MiniaturePicture().cacheKey(), drawn);
    miniature.SetFrameColor(255);
    EXPECT_NE(miniature.MiniaturePicture().cacheKey(), drawn);
}

TEST(ScreenStyleMiniature, ShowsThroughItsShadowMaskOverTheBackground) {
    QWidget parent;
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(0x3070B0));
    parent.setPalette(palette);
    auto* miniature = new TScreenStyleMiniature(&parent);
    miniature->SetFrameColor(255);
    miniature->RenderBuffer();
    const QImage& buffer = miniature->Buffer();
    const QImage& mask = miniature->ShadowMask();
    const QImage& picture = miniature->MiniaturePicture();
    int shown = 0, background = 0, shadow = 0;
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            const QRgb m = Colour(mask, x, y);
            const QRgb work = x < picture.width() && y < picture.height() ? Colour(picture, x, y) : 0;
            EXPECT_EQ(Colour(buffer, x, y), Blend(work, 0x3070B0, m)) << x << "," << y;
            shown += m == 0 ? 1 : 0;
            background += m == kWhite ? 1 : 0;
            shadow += m != 0 && m != kWhite ? 1 : 0;
        }
    }
    // The picture's own shadow mask has all three kinds of pixel.
    EXPECT_EQ(shown, 52 * 39);
    EXPECT_GT(background, 0);
    EXPECT_GT(shadow, 0);
    EXPECT_EQ(Colour(buffer, 0, 0), 0xFF0000u);
}

} // namespace
