/*
 * Tests the object links end to end on a control: a link list is serialised and loaded, mouse
 * events are sent to the control, and the outcome is read as composed pixels, link events and
 * object states. The fixture lays a grey 320 x 240 frame under a render that draws from the
 * control's composition hook, and gathers the link events in a list. Links stay hidden until the
 * mouse moves, so tests bring them up with ShowLinks before looking for drawn ones. Expected
 * colours are blended from the link's colour, the grey ground and the alpha of the expected
 * transparency; Run passes the time that fades, hints and double clicks take.
 */
#include "presentation/objectlinks/VisualObjectLinksRender.h"

#include "presentation/objectlinks/ObjectLinksTestSupport.h"
#include "presentation/render/RenderTestSupport.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// The frame colour under all links. Its three channels are equal, so a pixel that still reads as
// this grey shows that no link was drawn there.
constexpr std::uint32_t kGrey = 0x808080;
// lcRed as 0xRRGGBB.
constexpr std::uint32_t kRed = 0xE51A16;

// The reference size equals the frame and control size of the fixture, so without zoom a link's
// points are control pixels and the tests can click at the coordinates they loaded.
TVisualObjectLink Polygon(TPointArray points, TVisualObjectLinkColor colour = lcRed,
                          TVisualObjectLinkObjectType type = otCamera,
                          const QString& name = QStringLiteral("Gate")) {
    TVisualObjectLink link;
    link.LinkType = vlPolygon;
    link.Position = std::move(points);
    link.Color = colour;
    link.ObjectLinkID.ObjectID = {type, {}, name, {}};
    link.RefWidth = 320;
    link.RefHeight = 240;
    return link;
}

// A square of side 40 with its top-left at (x, y).
TVisualObjectLink Square(int x, int y, TVisualObjectLinkColor colour = lcRed) {
    return Polygon({{x, y}, {x + 40, y}, {x + 40, y + 40}, {x, y + 40}}, colour);
}

// An icon uses its two points differently from a polygon: the first is its centre, the second its
// size in percent of the picture's width and height. Type, colour and the name "Gate" come from
// the polygon helper.
TVisualObjectLink Icon(TPoint centre, TPoint size, const QString& file) {
    TVisualObjectLink link = Polygon({centre, size});
    link.LinkType = vlIcon;
    link.ImgFilename = file;
    return link;
}

// Load takes only the serialised form, so the tests pass through the same reading code as stored
// lists do.
QByteArray ListOf(const std::vector<TVisualObjectLink>& links) {
    TVisualObjectLinkList list;
    for (const TVisualObjectLink& link : links)
        list.Add(link);
    return list.Serialize();
}

// The colour of a link drawn with `alpha` over `ground`, channel by channel.
std::uint32_t Blend(std::uint32_t link, std::uint32_t ground, int alpha) {
    std::uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int l = int(link >> shift & 0xFF);
        const int g = int(ground >> shift & 0xFF);
        // The division truncates. Red channel 229 over grey 128 at alpha 37 gives (8473 + 27904) /
        // 255 = 142.
        result |= std::uint32_t((l * alpha + g * (255 - alpha)) / 255) << shift;
    }
    return result;
}

// Compares channel by channel with a tolerance of 2, so that a different rounding in the drawing
// code does not fail a test. A link at transparency 100 has alpha 1, which moves a channel by at
// most one step and therefore still counts as the bare ground.
testing::AssertionResult Near(std::uint32_t actual, std::uint32_t expected) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int(actual >> shift & 0xFF) - int(expected >> shift & 0xFF)) > 2)
            return testing::AssertionFailure() << QString::number(actual, 16).toStdString() << " is not near "
                                               << QString::number(expected, 16).toStdString();
    return testing::AssertionSuccess();
}

struct TLinkCall {
    Qt::KeyboardModifiers Shift;
    QString Name;
};

// Holds a control with a grey frame and the links render over it. The links object is a separate
// member that the composition hook dereferences, so it must exist before the first composition
// that runs the hook.
class ObjectLinksRenderTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        MakeRender(320, 240);
        SetFrame(320, 240, [](int, int) { return kGrey; });
        links = std::make_unique<TVisualObjectLinksRender>(render);
        links->Events.Subscribe(TVisualObjectLinkEvent::Of<&ObjectLinksRenderTest::LinkEvent>(this));
        render->OnBeforeUpdateBitmap = [this](TVideoRender*) { links->Render(); };
        // Counts the clicks the control itself reports, which lets a test tell a click taken by a
        // link from one left to the control.
        render->OnClick = [this](TVideoRender*) { ++clicks; };
    }
    void TearDown() override {
        // The links go first because their objects hand their overlays back to the control, which
        // must still exist then.
        links.reset();
        parent.reset();
        RenderTest::TearDown();
    }
    void LinkEvent(TObject* sender, Qt::KeyboardModifiers shift, const TVisualObjectLink& link) {
        // Subscribers get the whole render as sender, not the single object that was clicked; the
        // clicked link is known from the copy passed along.
        EXPECT_EQ(sender, links.get());
        calls.push_back({shift, link.ObjectLinkID.ObjectID.Name});
    }
    bool Load(const std::vector<TVisualObjectLink>& list) { return links->Load(ListOf(list)); }
    void Move(int x, int y) { QTest::mouseMove(render, QPoint(x, y)); }
    // Moves over the video away from the links and lets the fade in end.
    void ShowLinks() {
        // Two moves: a move to where the pointer already is reaches nobody.
        Move(3, 3);
        Move(2, 2);
        // The fade in takes 200 ms; the extra 50 ms make sure the idle level has been reached.
        Run(250);
    }
    std::uint32_t Pixel(int x, int y) { return PixelAt(Composed(), x, y); }

    std::unique_ptr<TVisualObjectLinksRender> links;
    std::vector<TLinkCall> calls;
    int clicks = 0;
};

} // namespace

TEST(ObjectLinksAlpha, TransparencyMapsToAlphaAndIdleLevel) {
    // At 15 the formula gives 1 + 253 x 14 / 99 = 36.8, rounded to 37, so alpha 218. At 100 it
    // gives 254, so alpha 1 and not 0: this keeps uncoloured polygons clickable, since a hit needs
    // a non-zero alpha. Values outside 1..100 are drawn opaque.
    const std::pair<int, int> alphas[] = {{0, 255}, {1, 254}, {15, 218}, {65, 90},
                                          {86, 37}, {100, 1}, {101, 255}};
    for (const auto& [transparency, alpha] : alphas)
        EXPECT_EQ(TransparencyToAlpha(transparency), alpha) << transparency;
    // 30 + 0.7 x 80 = 86 and 30 + 0.7 x 50 = 65. A resting level of 100 maps to itself, so a link
    // that rests invisible is not made visible by the idle state.
    EXPECT_EQ(IdleTransparency(PolygonTransparency), 86);
    EXPECT_EQ(IdleTransparency(IconTransparency), 65);
    EXPECT_EQ(IdleTransparency(100), 100);
}

TEST_F(ObjectLinksRenderTest, WithoutAControlNothingIsMade) {
    EXPECT_THROW(TVisualObjectLinksRender(nullptr), Exception);
    EXPECT_THROW(TVisualObjectLinksRenderObjectPolygon(nullptr, Square(0, 0)), Exception);
}

TEST_F(ObjectLinksRenderTest, LinksFadeInOnMovementLightUpUnderTheMouseAndHideAfterAPause) {
    ASSERT_TRUE(Load({Square(100, 100), Icon({250, 60}, {100, 100}, QStringLiteral("missing.png"))}));
    TVisualObjectLinksRenderObject& polygon = links->Object(0);
    TVisualObjectLinksRenderObject& icon = links->Object(1);
    EXPECT_EQ(polygon.Transparency(), 100);
    // No mouse movement has reached the video yet, so the loaded links must leave the frame as it
    // is.
    EXPECT_TRUE(Near(Pixel(120, 120), kGrey));

    ShowLinks();
    EXPECT_EQ(polygon.State(), lsIdle);
    EXPECT_EQ(polygon.Transparency(), 86);
    EXPECT_EQ(icon.Transparency(), 65);
    EXPECT_TRUE(Near(Pixel(120, 120), Blend(kRed, kGrey, 37)));
    // What the control paints is what it composed.
    EXPECT_TRUE(Near(render->grab().toImage().pixel(120, 120) & 0xFFFFFF, Blend(kRed, kGrey, 37)));

    Move(120, 120);
    // Half of the 200 ms fade: the level must lie strictly between idle 86 and hover 15, which
    // shows that it moves gradually and does not jump.
    Run(100);
    EXPECT_LT(polygon.Transparency(), 86);
    EXPECT_GT(polygon.Transparency(), 15);
    Run(150);
    EXPECT_EQ(polygon.State(), lsHovered);
    EXPECT_EQ(polygon.Transparency(), 15);
    // The hover level belongs to the one link under the mouse; the other stays idle.
    EXPECT_EQ(icon.Transparency(), 65);
    EXPECT_TRUE(Near(Pixel(120, 120), Blend(kRed, kGrey, 218)));

    Move(250, 60);
    Run(250);
    EXPECT_EQ(polygon.Transparency(), 86);
    EXPECT_EQ(icon.Transparency(), 0);

    // The last movement was 250 ms ago, so this ends at 9750 ms, just before the delay of 10 s is
    // over. The next 800 ms lead to 10550 ms, past the delay and the 200 ms fade out. The icon
    // must hide too, although the mouse still rests on it.
    Run(AutoHideDelay * 1000 - 500);
    EXPECT_EQ(polygon.State(), lsIdle);
    Run(800);
    EXPECT_EQ(polygon.State(), lsHidden);
    EXPECT_EQ(polygon.Transparency(), 100);
    EXPECT_EQ(icon.Transparency(), 100);
    EXPECT_TRUE(Near(Pixel(120, 120), kGrey));
}

TEST_F(ObjectLinksRenderTest, ClicksFireOnReleaseShiftOnPressAndADoubleClickOnce) {
    ASSERT_TRUE(Load({Square(100, 100)}));
    ShowLinks();

    QTest::mousePress(render, Qt::LeftButton, {}, QPoint(120, 120));
    EXPECT_TRUE(calls.empty());
    // The pressed object is set at the press, before any event fires, because a drag reads it
    // while the button is still down.
    EXPECT_EQ(links->PressedObject(), &links->Object(0));
    QTest::mouseRelease(render, Qt::LeftButton, {}, QPoint(120, 120));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Shift, Qt::NoModifier);
    EXPECT_EQ(calls[0].Name, "Gate");
    // The release sent ahead of the event ended the press: the control reports no click.
    EXPECT_EQ(clicks, 0);

    QTest::mousePress(render, Qt::LeftButton, Qt::ShiftModifier, QPoint(120, 120));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].Shift, Qt::ShiftModifier);
    QTest::mouseRelease(render, Qt::LeftButton, Qt::ShiftModifier, QPoint(120, 120));
    // Still two calls: with Shift the event came at the press, and the release must not fire a
    // second one.
    EXPECT_EQ(calls.size(), 2u);

    // Without area selection the right button reaches the links.
    render->AreaSelectionEnabled = false;
    QTest::mousePress(render, Qt::LeftButton, {}, QPoint(120, 120));
    QTest::mousePress(render, Qt::RightButton, {}, QPoint(120, 120));
    EXPECT_EQ(links->PressedObject(), nullptr);
    QTest::mouseRelease(render, Qt::RightButton, {}, QPoint(120, 120));
    QTest::mouseRelease(render, Qt::LeftButton, {}, QPoint(120, 120));
    // Drops whatever events the mixed button sequence gave, as only the pressed object was of
    // interest there.
    calls.clear();

    // A click beside the link goes to the control, which also proves that the click counter works
    // and that its earlier zero meant something.
    QTest::mouseClick(render, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(clicks, 1);

    // A double click as the window system delivers it: a click, then the second press as a double
    // click, then its release.
    QTest::mouseClick(render, Qt::LeftButton, {}, QPoint(120, 120));
    QTest::mouseDClick(render, Qt::LeftButton, {}, QPoint(120, 120));
    QTest::mouseRelease(render, Qt::LeftButton, {}, QPoint(120, 120));
    // The one event is that of the first click; the double click and the release after it add
    // none.
    EXPECT_EQ(calls.size(), 1u);
    // Clicks within 500 ms of a double click are ignored; later ones count again.
    QTest::mouseClick(render, Qt::LeftButton, {}, QPoint(120, 120));
    EXPECT_EQ(calls.size(), 1u);
    Run(600);
    QTest::mouseClick(render, Qt::LeftButton, {}, QPoint(120, 120));
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(ObjectLinksRenderTest, LinksAreHitWhereTheirPixelsAre) {
    // A triangle, and an uncoloured square that never shows but can be clicked.
    TVisualObjectLink invisible = Square(200, 100, lcNone);
    invisible.ObjectLinkID.ObjectID.Name = QStringLiteral("Hidden door");
    ASSERT_TRUE(Load({Polygon({{100, 100}, {160, 100}, {100, 160}}), invisible}));
    ShowLinks();
    EXPECT_EQ(links->Object(1).State(), lsHidden);
    EXPECT_TRUE(Near(Pixel(220, 120), kGrey));

    // The triangle covers the points with x + y up to 260. (150, 150) adds up to 300: it lies
    // inside the bounding box but outside the shape, so a test of the box alone would fail here. A
    // null name means that no event may come.
    const std::pair<QPoint, const char*> clicks[] = {
        {{150, 150}, nullptr}, {{110, 110}, "Gate"}, {{220, 120}, "Hidden door"}, {{60, 60}, nullptr}};
    for (const auto& [point, name] : clicks) {
        calls.clear();
        QTest::mouseClick(render, Qt::LeftButton, {}, point);
        if (!name) {
            EXPECT_TRUE(calls.empty()) << point.x() << "," << point.y();
            continue;
        }
        ASSERT_EQ(calls.size(), 1u) << name;
        EXPECT_EQ(calls[0].Name, name);
    }
    Move(120, 120);
    EXPECT_EQ(render->cursor().shape(), Qt::PointingHandCursor);
    Move(150, 150);
    EXPECT_NE(render->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(ObjectLinksRenderTest, LoadKeepsTheWantedTypesAndDrawsNothingOfBadData) {
    // The filter is applied while loading, so it has to be set before Load; changing it later
    // leaves the loaded objects as they are.
    links->ObjectTypes = {otCamera, otPublicView};
    TVisualObjectLink view = Icon({60, 60}, {50, 50}, QStringLiteral("none.png"));
    view.ObjectLinkID.ObjectID.ObjectType = otPublicView;
    TVisualObjectLink map = Square(10, 10);
    map.ObjectLinkID.ObjectID.ObjectType = otMap;
    TVisualObjectLink noType = Square(10, 10);
    noType.LinkType = vlNone;
    // Cannot be scaled: never drawn, never hit.
    TVisualObjectLink unscaled = Square(100, 100);
    unscaled.RefWidth = 0;
    ASSERT_TRUE(Load({Square(200, 150), view, map, noType, unscaled}));
    // Five links become three objects: the map is not among the wanted types and a link of type
    // vlNone has no render class. List order is kept, so index 1 is the public view and index 2
    // the link that cannot be scaled.
    ASSERT_EQ(links->Count(), 3);
    EXPECT_EQ(links->Object(1).Link().ObjectLinkID.ObjectID.ObjectType, otPublicView);
    ShowLinks();
    Move(120, 120);
    Run(250);
    EXPECT_TRUE(Near(Pixel(120, 120), kGrey));
    EXPECT_FALSE(links->Object(2).Overlay()->Visible);
    QTest::mouseClick(render, Qt::LeftButton, {}, QPoint(120, 120));
    EXPECT_TRUE(calls.empty());

    // A failed load still drops the objects of the previous list.
    EXPECT_FALSE(links->Load({}));
    EXPECT_EQ(links->Count(), 0);

    // A list whose second link does not read: objects exist but nothing is drawn or hit.
    TCommParams broken;
    // The list form written by hand: a count, then one blob per link under a numbered name. The
    // first record reads and gets its object although Load answers false, so the object count
    // alone does not tell whether links are drawn.
    broken.CreateIntegerParam("CO", 2);
    broken.CreateBytesParam("REC0", Square(100, 100).Serialize());
    broken.CreateBytesParam("REC1", QByteArray("junk"));
    EXPECT_FALSE(links->Load(broken.Serialize()));
    EXPECT_EQ(links->Count(), 1);
    ShowLinks();
    EXPECT_TRUE(Near(Pixel(120, 120), kGrey));
    QTest::mouseClick(render, Qt::LeftButton, {}, QPoint(120, 120));
    EXPECT_TRUE(calls.empty());
}

TEST_F(ObjectLinksRenderTest, ZoomHidesLinksOutsideTheShownAreaAndCropsThoseAcrossIt) {
    TVisualObjectLink across = Square(140, 100);
    across.ObjectLinkID.ObjectID.Name = QStringLiteral("Across");
    ASSERT_TRUE(Load({Square(200, 100), across}));
    // Zooms without an animation, so that the positions checked below are those of the final area.
    render->SetAOIAnimationTime(0);
    TVideoRenderAreaOfInterest left;
    // The left 160 columns fill the 320 of the control, so a frame column x is shown at 2x: the
    // link from 140 to 180 starts at 280 and is cut at the right edge, while the one starting at
    // 200 lies wholly outside.
    left.Rect = {0, 0, 160, 240};
    left.ProportionalWidth = 320;
    left.ProportionalHeight = 240;
    render->SetAreaOfInterest(left);
    ShowLinks();

    const TFastDIB composed = Composed();
    EXPECT_FALSE(links->Object(0).Overlay()->Visible);
    // The 20 pixels of "Across" inside the left half are stretched to the right 40 of the control.
    EXPECT_TRUE(Near(PixelAt(composed, 285, 120), Blend(kRed, kGrey, 37)));
    EXPECT_TRUE(Near(PixelAt(composed, 318, 120), Blend(kRed, kGrey, 37)));
    EXPECT_TRUE(Near(PixelAt(composed, 275, 120), kGrey));
    EXPECT_TRUE(Near(PixelAt(composed, 220, 120), kGrey));

    // Without zoom this point would be inside the first link; hidden by the zoom, that link must
    // not take the click.
    QTest::mouseClick(render, Qt::LeftButton, {}, QPoint(220, 120));
    EXPECT_TRUE(calls.empty());
    QTest::mouseClick(render, Qt::LeftButton, {}, QPoint(300, 120));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Name, "Across");
}

TEST_F(ObjectLinksRenderTest, IconsAreScaledByTheirSizePointAndCentredOnTheirPosition) {
    TTemporaryIconFolder folder;
    WriteTestIcon(folder.Folder() + "Sign_Exit_Green.png", 20, 10, QColor(0, 200, 0));
    // The icon file was written just now, so the manager has to read its folder again before links
    // ask for it. The link names the file in other letter case and must still find it.
    GetVisualObjectLinkIconFileManager().Reload();
    ASSERT_TRUE(Load({Icon({160, 120}, {50, 100}, QStringLiteral("sign_exit_green.PNG")),
                      Icon({40, 40}, {5, 300}, QStringLiteral("not_there.png"))}));
    // The casts hold because both links are of type vlIcon, which decides the class of their
    // objects.
    auto& sign = static_cast<TVisualObjectLinksRenderObjectIcon&>(links->Object(0));
    auto& broken = static_cast<TVisualObjectLinksRenderObjectIcon&>(links->Object(1));
    EXPECT_EQ(sign.Picture().Width(), 10);
    EXPECT_EQ(sign.Picture().AbsHeight(), 10);
    // The broken picture (48 x 48) at 10 % of its width and its whole height.
    EXPECT_EQ(broken.Picture().Width(), 4);
    EXPECT_EQ(broken.Picture().AbsHeight(), 48);

    ShowLinks();
    const TFastDIB composed = Composed();
    EXPECT_TRUE(Near(PixelAt(composed, 160, 120), Blend(0x00C800, kGrey, 90)));
    // Ten pixels centred on (160, 120) run from 155 to 164 across and from 115 to 124 down. This
    // is the first corner, and column 165 below is the first one outside.
    EXPECT_TRUE(Near(PixelAt(composed, 155, 115), Blend(0x00C800, kGrey, 90)));
    EXPECT_TRUE(Near(PixelAt(composed, 165, 120), kGrey));
    Move(160, 120);
    Run(250);
    // Icons hover at transparency 0, which is alpha 255, so the picture's own colour shows
    // unblended.
    EXPECT_TRUE(Near(Pixel(160, 120), 0x00C800));
}

TEST_F(ObjectLinksRenderTest, DescriptionShowsAfterASecondUnderTheMouseForFiveSeconds) {
    ASSERT_TRUE(Load({Square(100, 100)}));
    ShowLinks();
    TVisualObjectLinksRenderObject& polygon = links->Object(0);
    Move(120, 120);
    Run(900);
    EXPECT_EQ(polygon.HintWindow(), nullptr);
    Run(200);
    ASSERT_NE(polygon.HintWindow(), nullptr);
    EXPECT_EQ(static_cast<QLabel*>(polygon.HintWindow())->text(),
              polygon.Link().ObjectLinkID.LinkDescription());
    EXPECT_TRUE(polygon.HintWindow()->isVisible());
    // The hint opened about 1000 ms after the move and stays 5 s; this wait ends at about 6200 ms,
    // before the links hide themselves.
    Run(5100);
    EXPECT_EQ(polygon.HintWindow(), nullptr);
    // Leaving the link before the second has passed shows nothing.
    Move(10, 10);
    Move(120, 120);
    Run(500);
    Move(10, 10);
    Run(1000);
    EXPECT_EQ(polygon.HintWindow(), nullptr);
}

// A link keeps its picture between compositions: each change of level, zoom or link list must
// still show in what the next composition paints.
TEST_F(ObjectLinksRenderTest, AKeptPictureFollowsLevelZoomAndReload) {
    ASSERT_TRUE(Load({Square(140, 100)}));
    render->SetAOIAnimationTime(0);
    ShowLinks();
    // The first composition draws the picture and the next ones may reuse it, so each state is
    // checked several times in a row.
    for (int composition = 0; composition < 3; ++composition)
        EXPECT_TRUE(Near(Pixel(160, 120), Blend(kRed, kGrey, 37))) << composition;

    TVideoRenderAreaOfInterest left;
    left.Rect = {0, 0, 160, 240};
    left.ProportionalWidth = 320;
    left.ProportionalHeight = 240;
    render->SetAreaOfInterest(left);
    for (int composition = 0; composition < 3; ++composition) {
        const TFastDIB composed = Composed();
        // Column 160 now shows frame column 80, beside the link, and column 300 shows column 150,
        // inside it.
        EXPECT_TRUE(Near(PixelAt(composed, 160, 120), kGrey)) << composition;
        EXPECT_TRUE(Near(PixelAt(composed, 300, 120), Blend(kRed, kGrey, 37))) << composition;
    }

    // Lit under the mouse while zoomed: the cut picture is drawn again at the new level.
    Move(300, 120);
    Run(250);
    EXPECT_TRUE(Near(Pixel(300, 120), Blend(kRed, kGrey, 218)));

    TVideoRenderAreaOfInterest whole;
    whole.Rect = {0, 0, 320, 240};
    whole.ProportionalWidth = 320;
    whole.ProportionalHeight = 240;
    render->SetAreaOfInterest(whole);
    const TFastDIB unzoomed = Composed();
    // No mouse movement follows the change of zoom, so the link keeps its hover level even though
    // the pointer at (300, 120) is no longer over it.
    EXPECT_TRUE(Near(PixelAt(unzoomed, 160, 120), Blend(kRed, kGrey, 218)));
    EXPECT_TRUE(Near(PixelAt(unzoomed, 300, 120), kGrey));

    // The same place, now without colour: nothing of the red square is left.
    ASSERT_TRUE(Load({Square(140, 100, lcNone)}));
    ShowLinks();
    EXPECT_TRUE(Near(Pixel(160, 120), kGrey));
}
