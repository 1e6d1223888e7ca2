/*
 * Tests the toolbar without an engine or a control: the strip's pixels and hit rectangles, the
 * state and callbacks after clicks, the vendors' button sets and the packed state text. Click
 * tests first draw the strip, because clicks are judged by the last drawing, and draw again
 * wherever the next click needs buttons that the previous one brought up.
 */
#include "presentation/dewarp/DewarpToolbar.h"

#include "foundation/graphics/GraphicsLibrary.h"

#include <QImage>

#include <gtest/gtest.h>

#include <vector>

namespace {

QImage Picture(T360DewarpToolbarButton button, bool pressed) {
    const QString name =
        DewarpToolbarResourceName(button) + (pressed ? QStringLiteral("_PRESSED") : QString());
    // Same format as Drawn returns, since QImage's comparison also fails on differing formats.
    return QImage(QStringLiteral(":/") + name).convertToFormat(QImage::Format_RGB32);
}

QImage Drawn(const TFastDIB& bitmap) {
    QImage image;
    CopyDIBToBitmap(bitmap, image);
    return image.convertToFormat(QImage::Format_RGB32);
}

bool ShowsPicture(const QImage& strip, int x, const QImage& picture) {
    // A null picture counts as not shown, so a missing resource fails the test instead of matching
    // an empty copy.
    return !picture.isNull() && strip.copy(x, 4, picture.width(), picture.height()) == picture;
}

// Records the callbacks in the order they arrive. The handlers hold this object's address, so it
// must outlive the clicks on the toolbar.
struct TEvents {
    std::vector<std::pair<T360DewarpToolbarButton, int>> views;
    std::vector<bool> dewarp;
    void Attach(T360DewarpToolbar& toolbar) {
        toolbar.OnViewChange = [this](T360DewarpToolbar*, T360DewarpToolbarButton view, int camera) {
            views.emplace_back(view, camera);
        };
        toolbar.OnDewarpChange = [this](T360DewarpToolbar*, bool enabled) { dewarp.push_back(enabled); };
    }
};

TEST(DewarpToolbar, DrawsTheOfferedButtonsAtTheirPlaces) {
    T360DewarpToolbarACTi1 toolbar;
    toolbar.ViewType = ibQuad;
    // Camera 3 rather than the default 1, so that the pressed camera button proves the value is
    // used.
    toolbar.VirtualCamera = 3;
    TFastDIB bitmap;
    toolbar.GetBitmap(bitmap, 640);
    ASSERT_EQ(bitmap.Width(), 640);
    ASSERT_EQ(bitmap.AbsHeight(), 28);
    ASSERT_EQ(bitmap.Bpp(), 24);
    const QImage strip = Drawn(bitmap);

    // Eight offered buttons in steps of 24 from 8 to 176; the open/close button is at 640 - 28 =
    // 612.
    const struct {
        int x;
        T360DewarpToolbarButton button;
        bool pressed;
    } buttons[] = {
        {8, ibSingle, false},           {32, ibQuad, true},
        {56, ibHalfPanorama, false},    {80, ibPanoramaDouble, false},
        {104, ibVirtualCamera1, false}, {128, ibVirtualCamera2, false},
        {152, ibVirtualCamera3, true},  {176, ibVirtualCamera4, false},
        {612, ibOpenClose, true},
    };
    for (const auto& b : buttons) {
        EXPECT_TRUE(ShowsPicture(strip, b.x, Picture(b.button, b.pressed))) << b.x;
        EXPECT_EQ(toolbar.Bitmaps().LocateBitmap(b.button)->HitRect, QRect(b.x, 4, 20, 20)) << b.x;
    }
    // The video shows through everywhere else.
    for (const QPoint p : {QPoint(0, 0), QPoint(7, 10), QPoint(200, 10), QPoint(639, 27), QPoint(20, 26)})
        EXPECT_EQ(strip.pixel(p) & 0xFFFFFF, 0xFF00FFu) << p.x() << "," << p.y();

    // Views that have no virtual cameras draw none of them.
    const struct {
        T360DewarpToolbarButton view;
        int cameras;
    } filters[] = {{ibSingle, 0}, {ibHalfPanorama, 0}, {ibPanoramaDouble, 2}, {ibQuad, 4}, {ibNone, 0}};
    // ACTi1 at position 0 offers all four cameras, so the counts come from the view alone.
    for (const auto& f : filters) {
        toolbar.ViewType = f.view;
        toolbar.GetBitmap(bitmap, 640);
        int cameras = 0;
        for (auto c : {ibVirtualCamera1, ibVirtualCamera2, ibVirtualCamera3, ibVirtualCamera4})
            cameras += toolbar.DrawnButtons().Contains(c);
        EXPECT_EQ(cameras, f.cameras) << f.view;
    }
}

TEST(DewarpToolbar, ClickingChangesViewDewarpingAndOpenState) {
    T360DewarpToolbarACTi1 toolbar;
    TEvents events;
    events.Attach(toolbar);
    TFastDIB bitmap;
    toolbar.GetBitmap(bitmap, 640);

    // The point tested lies 4 pixels above the click.
    EXPECT_FALSE(toolbar.ToolbarClicked(10, 4));
    EXPECT_TRUE(events.views.empty());
    EXPECT_EQ(events.dewarp, std::vector<bool>{true}); // fired with the state as it stands
    // Row 26 is tested as 22, inside ibSingle. That view was active, so this click switches it off
    // and the quad steps start from ibNone.
    EXPECT_TRUE(toolbar.ToolbarClicked(10, 26));

    // Quad twice: on, then off again.
    events = {};
    events.Attach(toolbar);
    EXPECT_TRUE(toolbar.ToolbarClicked(33, 9));
    EXPECT_EQ(toolbar.ViewType, ibQuad);
    // The camera buttons join the drawn set only with this drawing in quad view; without it the
    // next click would hit nothing.
    toolbar.GetBitmap(bitmap, 640);
    EXPECT_TRUE(toolbar.ToolbarClicked(130, 9)); // virtual camera 2
    EXPECT_EQ(toolbar.VirtualCamera, 2);
    // Tested as (51, 23), the bottom right corner of the rectangle that starts at (32, 4).
    EXPECT_TRUE(toolbar.ToolbarClicked(51, 27)); // quad's last pixel
    // The third entry still names ibQuad although that click turned the view off; only the dewarp
    // event shows the change.
    EXPECT_EQ(events.views,
              (std::vector<std::pair<T360DewarpToolbarButton, int>>{{ibQuad, 1}, {ibQuad, 2}, {ibQuad, 1}}));
    EXPECT_EQ(events.dewarp, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(toolbar.ViewType, ibNone);
    // The second quad click also took the camera back from 2 to 1.
    EXPECT_EQ(toolbar.VirtualCamera, 1);
    // Column 52 is in the gap before the next button at 56.
    EXPECT_FALSE(toolbar.ToolbarClicked(52, 27)); // just past it

    // A closed toolbar shows and takes only its open/close button.
    EXPECT_TRUE(toolbar.ToolbarClicked(612, 8));
    EXPECT_EQ(toolbar.OpenCloseButtonState, bsUnpressed);
    toolbar.GetBitmap(bitmap, 640);
    const QImage strip = Drawn(bitmap);
    EXPECT_TRUE(ShowsPicture(strip, 612, Picture(ibOpenClose, false)));
    EXPECT_EQ(strip.pixel(15, 14) & 0xFFFFFF, 0xFF00FFu);
    const auto views = events.views.size();
    // The point lies in ibSingle's old rectangle, which is still recorded; the closed state alone
    // keeps it from being hit.
    EXPECT_FALSE(toolbar.ToolbarClicked(10, 14));
    EXPECT_EQ(events.views.size(), views);
    EXPECT_TRUE(toolbar.ToolbarClicked(631, 27));
    EXPECT_EQ(toolbar.OpenCloseButtonState, bsPressed);
    EXPECT_EQ(toolbar.ViewType, ibNone); // closing changes neither view nor dewarping
}

TEST(DewarpToolbar, VendorsOfferTheirButtonSets) {
    T360DewarpToolbarACTi1 acti;
    acti.CameraPosition = 2;
    // CameraPosition stays 0 here, which limits the set to ibSingle.
    T360DewarpToolbarGrandeye1 grandeye;
    const struct {
        T360DewarpToolbar* toolbar;
        T360DewarpToolbarButtons buttons;
    } cases[] = {
        {&acti, {ibSingle, ibHalfPanorama}},
        {&grandeye, {ibSingle}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.toolbar->GetAvailableButtons() == c.buttons);
    // The set is worked out at each call, so the new position counts at once.
    grandeye.CameraPosition = 1;
    EXPECT_TRUE(grandeye.GetAvailableButtons().Contains(ibPanoDoubleFixed));
    EXPECT_TRUE(grandeye.GetAvailableButtons().Contains(ibVirtualCamera4));
    EXPECT_FALSE(grandeye.GetAvailableButtons().Contains(ibPanoramaDouble));
    EXPECT_TRUE(T360DewarpToolbarAxis2().GetAvailableButtons().Contains(ibSingleOverview));
}

TEST(DewarpToolbar, StateTextRoundTripsAndOutOfRangeItemsTakeTheDefaults) {
    T360DewarpToolbarData data;
    // Each item is preceded by its length, with nothing between items: "4-VI:1" followed by
    // "4-VC:1" reads "4-VI:14-VC:1".
    EXPECT_EQ(data.SaveParamsString(), QStringLiteral("4-VI:14-VC:14-OP:1"));
    // The rows cover empty text, valid values, values just outside each range (16, 0 and 2, then
    // -1 and 5) with an unreadable "x", and last a lower-case name with OP missing.
    const struct {
        const char* text;
        T360DewarpToolbarData expected;
    } cases[] = {
        {"", {}},
        {"4-VI:34-VC:44-OP:0", {ibQuad, 4, bsPressed}},
        {"5-VI:164-VC:04-OP:2", {}},
        {"5-VI:-14-VC:54-OP:x", {}},
        {"5-vi:154-VC:2", {ibOpenClose, 2, bsUnpressed}},
    };
    for (const auto& c : cases) {
        // The same record is loaded again each time, so values from the row before would show if a
        // load did not reset them.
        data.LoadParamsString(QString::fromLatin1(c.text));
        EXPECT_EQ(data, c.expected) << c.text;
        T360DewarpToolbarData again;
        again.LoadParamsString(c.expected.SaveParamsString());
        EXPECT_EQ(again, c.expected) << c.text;
    }

    T360DewarpToolbarAxis2 toolbar;
    // Open, because a closed toolbar would not draw the view button checked below.
    toolbar.LoadToolbarData({ibSingleOverview, 1, bsPressed});
    TFastDIB bitmap;
    toolbar.GetBitmap(bitmap, 300);
    // Fifth of Axis2's buttons: 8 + 4 * 24 = 104.
    EXPECT_TRUE(ShowsPicture(Drawn(bitmap), 104, Picture(ibSingleOverview, true)));
    EXPECT_EQ(toolbar.SaveToolbarData(), (T360DewarpToolbarData{ibSingleOverview, 1, bsPressed}));
}

} // namespace
