/*
 * Checks the painter by composing real frames and reading back pixels, overlay counts and query
 * results. The fixture puts a plain grey frame in a render and keeps one list each of objects,
 * zones and counters. A test fills these lists, calls Draw, changes an option or a list and draws
 * again with the same painter, so overlay reuse is exercised as well. Expected places come from
 * the letterbox: a frame point (x, y) lands at (x / 3, y / 3 + 60) unless a test changes the
 * resize type or zooms. Colours read from a picture have red in the high byte, whereas zone
 * colours have it in the low byte.
 */
#include "presentation/analytics/AnalyticsLiveViewMetaRender.h"

#include "presentation/render/RenderTestSupport.h"
#include "presentation/render/VideoRenderEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A 640 x 480 control showing a 1920 x 1080 frame letterboxed: the image lies at (0, 60) and is
// 640 x 360, one control pixel for three frame pixels.
constexpr int kControlWidth = 640;
constexpr int kControlHeight = 480;
constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;
// Grey has equal channels, so byte order does not matter, and at 0x40 = 64 it stays outside the
// tolerance of IsRed and IsYellow.
constexpr std::uint32_t kBackground = 0x404040;

// Compares the three low bytes one by one and ignores the top one. The tolerance is inclusive.
bool Near(std::uint32_t colour, std::uint32_t expected, int tolerance = 2) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((colour >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}
// Accepts red from 215 up with green and blue up to 40, so neither yellow nor the colour key
// 0xFF01FF counts as red.
bool IsRed(std::uint32_t c) {
    return Near(c, 0xFF0000, 40);
}
bool IsYellow(std::uint32_t c) {
    return Near(c, 0xFFFF00, 40);
}
// Pixels of `colour` in the control rectangle.
template <typename F>
int Count(const TFastDIB& picture, const QRect& area, F colour) {
    // QRect's bottom and right are the last row and column inside it, hence the <= in both loops.
    // The area is clipped to the picture, and one wholly outside counts 0.
    int count = 0;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), picture.AbsHeight() - 1); ++y)
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), picture.Width() - 1); ++x)
            count += colour(PixelAt(picture, x, y)) ? 1 : 0;
    return count;
}

// The default customColor of -1 leaves the colour to the alarm state, red when alarmed and yellow
// when not. The returned pointer lets a test add a trail or properties after the object has joined
// the list.
TAnalyticsObject* AddObject(TAnalyticsObjectsList& objects, int id, TRect position, bool alarmed,
                            std::int32_t customColor = -1) {
    auto* object = new TAnalyticsObject;
    object->ID = id;
    object->Position = position;
    object->Alarmed = alarmed;
    object->CustomColor = customColor;
    objects.Add(object);
    return object;
}

class AnalyticsMetaRenderTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        MakeRender(kControlWidth, kControlHeight);
        render->SetResizeType(trdResize);
        // Without an animation, the single composition after a zoom change is expected to show the
        // final area.
        render->SetAOIAnimationTime(0);
        SetFrame(kFrameWidth, kFrameHeight, [](int, int) { return kBackground; });
        painter = std::make_unique<TAnalyticsLiveViewMetaRender>(render);
        objects.Width = zones.Width = counters.Width = kFrameWidth;
        objects.Height = zones.Height = counters.Height = kFrameHeight;
    }
    void TearDown() override {
        // The painter goes before the base class tears down, because its render must outlive it.
        painter.reset();
        RenderTest::TearDown();
    }
    // One composition's drawing, as a camera does it: under the render's BitmapLock.
    TFastDIB Draw() {
        // All three kinds are drawn every time, so a list the test left empty also passes through
        // the painter.
        render->BloquearBitmap();
        painter->RenderZones(zones);
        painter->RenderObjects(objects);
        painter->RenderCounters(counters);
        render->DesbloquearBitmap();
        return Composed();
    }

    std::unique_ptr<TAnalyticsLiveViewMetaRender> painter;
    TAnalyticsObjectsList objects;
    TAnalyticsZoneList zones;
    TAnalyticsCounterList counters;
};

TEST_F(AnalyticsMetaRenderTest, ObjectColoursFollowAlarmAndOptions) {
    // Control boxes (100, 160)-(200, 260), (300, 160)-(400, 260) and (500, 160)-(600, 260).
    AddObject(objects, 1, {300, 300, 600, 600}, true);
    AddObject(objects, 2, {900, 300, 1200, 600}, false);
    // Alarmed as well, yet expected in its own green: a custom colour takes precedence over the
    // alarm's red.
    AddObject(objects, 3, {1500, 300, 1800, 600}, true, 0x00FF00);
    painter->SetRenderOption(mroObjectNonAlarmedObjects, false);
    TFastDIB picture = Draw();
    // A 2-pixel frame in the object colour, the inside and the outside left alone.
    EXPECT_TRUE(IsRed(PixelAt(picture, 100, 200)));
    EXPECT_TRUE(IsRed(PixelAt(picture, 101, 200)));
    EXPECT_TRUE(Near(PixelAt(picture, 102, 200), kBackground));
    EXPECT_TRUE(Near(PixelAt(picture, 99, 200), kBackground));
    EXPECT_TRUE(IsRed(PixelAt(picture, 150, 161)));
    // The right edge is exclusive: a box from 100 to 200 has its last frame column at 199.
    EXPECT_TRUE(IsRed(PixelAt(picture, 199, 200)));
    EXPECT_TRUE(Near(PixelAt(picture, 150, 162), kBackground));
    // Covers the second box with a margin of 10 pixels, so a frame drawn slightly out of place
    // would be found too.
    EXPECT_EQ(Count(picture, QRect(290, 150, 120, 120), IsYellow), 0);
    EXPECT_TRUE(Near(PixelAt(picture, 500, 200), 0x00FF00));

    painter->SetRenderOption(mroObjectNonAlarmedObjects, true);
    picture = Draw();
    EXPECT_TRUE(IsYellow(PixelAt(picture, 300, 200)));
    EXPECT_TRUE(IsYellow(PixelAt(picture, 301, 200)));
    EXPECT_TRUE(Near(PixelAt(picture, 302, 200), kBackground));

    painter->SetRenderOption(mroObjectBox, false);
    picture = Draw();
    EXPECT_EQ(Count(picture, QRect(0, 0, kControlWidth, kControlHeight), IsRed), 0);
}

TEST_F(AnalyticsMetaRenderTest, LabelSitsAboveTheBoxOrInsideItAtTheTop) {
    // The image fills the control, so that a box can touch its top: x' = x / 3,
    // y' = y * 480 / 1080. Boxes at (100, 160) and at (400, 0).
    render->SetResizeType(trdStretch);
    AddObject(objects, 1, {300, 360, 600, 720}, true)
        ->Properties.Add(new TAnalyticsObjectPropertyClassification(1, QStringLiteral("PESSOA")));
    AddObject(objects, 2, {1200, 0, 1500, 360}, true)
        ->Properties.Add(new TAnalyticsObjectPropertyClassification(1, QStringLiteral("PESSOA")));
    const TFastDIB picture = Draw();
    // First box: top at y 160; the label's text lies in the rows above it, starting at x 103.
    EXPECT_GT(Count(picture, QRect(103, 130, 80, 29), IsRed), 10);
    // Nothing red to the left of the box: the label starts at the box and is not centred over it.
    EXPECT_EQ(Count(picture, QRect(0, 130, 102, 29), IsRed), 0);
    // Second box: top at 0, label from y 3 inside the box.
    EXPECT_GT(Count(picture, QRect(403, 3, 80, 16), IsRed), 10);

    // The counted areas avoid the 2-pixel box frames, so with the label off they must hold no red
    // at all. This shows that the pixels counted before were text.
    painter->SetRenderOption(mroObjectClassification, false);
    const TFastDIB plain = Draw();
    EXPECT_EQ(Count(plain, QRect(103, 130, 80, 29), IsRed), 0);
    EXPECT_EQ(Count(plain, QRect(403, 3, 80, 16), IsRed), 0);
}

TEST_F(AnalyticsMetaRenderTest, ZonesBlendOverTheImageAndFollowTheirOptions) {
    auto* polygon = new TAnalyticsZone;
    polygon->ZoneStyle = azsPolygon;
    polygon->Color = 0x0000FF; // red
    // In the control this is (0, 60)-(320, 240), so (100, 150) lies inside and (400, 150) outside.
    // The tripwire below runs from (400, 360) to (600, 360).
    polygon->Position = {{0, 0}, {960, 0}, {960, 540}, {0, 540}};
    zones.Add(polygon);
    auto* tripwire = new TAnalyticsZone;
    tripwire->ZoneStyle = azsTripwire;
    tripwire->Color = 0xFF0000; // blue
    tripwire->Position = {{1200, 900}, {1800, 900}};
    zones.Add(tripwire);
    TFastDIB picture = Draw();
    // Alpha 80 of 255: the zone colour premultiplied, the background keeping 175 / 255.
    const int kept = 0x40 * 175 / 255;
    EXPECT_TRUE(Near(PixelAt(picture, 100, 150), std::uint32_t((80 + kept) << 16 | kept << 8 | kept)));
    EXPECT_TRUE(Near(PixelAt(picture, 500, 360), std::uint32_t(kept << 16 | kept << 8 | (80 + kept))));
    EXPECT_TRUE(Near(PixelAt(picture, 500, 350), kBackground));
    EXPECT_TRUE(Near(PixelAt(picture, 400, 150), kBackground));
    EXPECT_EQ(painter->ZoneOverlayCount(), 2);

    // Only the polygon disappears. A skipped zone takes no overlay, so the tripwire moves to the
    // first one and the surplus overlay goes back.
    painter->SetRenderOption(mroZones, false);
    picture = Draw();
    EXPECT_TRUE(Near(PixelAt(picture, 100, 150), kBackground));
    EXPECT_EQ(painter->ZoneOverlayCount(), 1);
    painter->SetRenderOption(mroLines, false);
    picture = Draw();
    EXPECT_TRUE(Near(PixelAt(picture, 500, 360), kBackground));
    EXPECT_EQ(painter->ZoneOverlayCount(), 0);
}

TEST_F(AnalyticsMetaRenderTest, ZoomedIntoACornerHidesOutsideObjectsAndCropsHalfInsideOnes) {
    // The top-left quarter of the frame fills the image: control = 60 + 2 x unzoomed offset.
    render->SetAreaOfInterest({TRect{0, 0, 960, 540}, kFrameWidth, kFrameHeight});
    AddObject(objects, 1, {1200, 700, 1400, 900}, true); // outside
    AddObject(objects, 2, {810, 210, 1110, 420}, true);  // crosses the right edge at 960
    const TFastDIB picture = Draw();
    // Unzoomed the outside object would sit at (400, 293)-(466, 360).
    EXPECT_EQ(Count(picture, QRect(380, 280, 100, 100), IsRed), 0);
    // The half inside: left edge at 2 x 270 = 540, frame 4 pixels wide, running to the control's
    // right edge without a right edge of its own.
    // Its rows run from 60 + 2 x (130 - 60) = 200 to 340.
    const int middle = 270;
    EXPECT_TRUE(IsRed(PixelAt(picture, 540, middle)));
    EXPECT_TRUE(IsRed(PixelAt(picture, 543, middle)));
    EXPECT_TRUE(Near(PixelAt(picture, 545, middle), kBackground));
    // Red here would mean that the box had been redrawn to fit the shown area instead of being
    // cut.
    EXPECT_TRUE(Near(PixelAt(picture, 639, middle), kBackground));
    EXPECT_GT(Count(picture, QRect(600, 200, 39, 4), IsRed), 100);
    EXPECT_EQ(Count(picture, QRect(600, 190, 39, 9), IsRed), 0);

    // Back at the whole frame, the object that was hidden while zoomed must show again.
    render->CloseAreaOfInterest();
    const TFastDIB whole = Draw();
    EXPECT_GT(Count(whole, QRect(400, 293, 67, 68), IsRed), 100);
}

TEST_F(AnalyticsMetaRenderTest, SteadySceneReusesItsOverlaysAndFewerObjectsGiveThemBack) {
    for (int i = 0; i < 3; ++i) {
        TAnalyticsObject* object = AddObject(objects, i, {100 + 300 * i, 300, 300 + 300 * i, 600}, true);
        object->Trail = {{100, 100}, {200, 150}, {250, 300}};
        object->Properties.Add(new TAnalyticsObjectPropertyClassification(1, QStringLiteral("CARRO")));
    }
    Draw();
    const int created = painter->OverlaysCreated();
    // Three overlays for each object: box, trail and label.
    EXPECT_EQ(painter->ObjectOverlayCount(), 9);
    const int inEngine = render->Engine()->OverlayCount();
    for (int frame = 0; frame < 5; ++frame) {
        // Only the left edge moves, by one control pixel a frame, so each box gets narrower. Its
        // picture has to be drawn anew, but in the overlay it already has.
        for (TAnalyticsObject* object : objects)
            object->Position.Left += 3;
        Draw();
    }
    EXPECT_EQ(painter->OverlaysCreated(), created);

    // Deleted from the back, so that the index of the second deletion is still valid.
    objects.Delete(2);
    objects.Delete(1);
    Draw();
    EXPECT_EQ(painter->ObjectOverlayCount(), 3);
    // Compared as a difference, since the engine's count may include overlays that are not the
    // painter's.
    EXPECT_EQ(render->Engine()->OverlayCount(), inEngine - 6);
    painter->ClearRender();
    EXPECT_EQ(render->Engine()->OverlayCount(), inEngine - 9);
}

TEST_F(AnalyticsMetaRenderTest, ListWithoutReferenceSizeDrawsNothingAndGivesItsOverlaysBack) {
    AddObject(objects, 1, {300, 300, 600, 600}, true);
    Draw();
    // The box, and the trail's overlay, taken even without trail points.
    EXPECT_EQ(painter->ObjectOverlayCount(), 2);
    // One bad dimension is enough, so each pass spoils just one. The first pass has two overlays
    // to give back; the second starts with none and checks that none are taken.
    for (auto [width, height] : {std::pair{0, kFrameHeight}, std::pair{kFrameWidth, -1}}) {
        objects.Width = width;
        objects.Height = height;
        const TFastDIB picture = Draw();
        EXPECT_EQ(painter->ObjectOverlayCount(), 0);
        EXPECT_EQ(Count(picture, QRect(0, 0, kControlWidth, kControlHeight), IsRed), 0);
    }
}

TEST_F(AnalyticsMetaRenderTest, CountersFitTheirFontOnceAndAnswerQueries) {
    auto* counter = new TAnalyticsCounter;
    counter->ID = 9;
    counter->Name = QStringLiteral("Entradas");
    counter->Value = 12;
    counter->Color = 0x00FF00;
    counter->Position = {0, 0, 960, 540};
    counters.Add(counter);
    TFastDIB picture = Draw();
    EXPECT_GT(Count(picture, QRect(0, 60, 320, 180), [](std::uint32_t c) { return Near(c, 0x00FF00, 40); }),
              100);
    // Name, value and rectangle size stay the same over these four draws, so the font size
    // measured in the first is found again in the others.
    for (int i = 0; i < 3; ++i)
        Draw();
    EXPECT_EQ(painter->CounterFontMeasurements(), 1);

    // Relative to the image rectangle, which starts 60 pixels down.
    EXPECT_EQ(painter->GetCountersAtPos(10, 10),
              (TAnalyticsLiveViewMetaRenderCounterDataArray{{9, QStringLiteral("Entradas")}}));
    // The counter is 960 / 3 = 320 wide in the image, so x = 330 lies just past its right edge.
    EXPECT_TRUE(painter->GetCountersAtPos(330, 10).empty());
    EXPECT_EQ(painter->GetCounters().size(), 1u);

    // The option stops the drawing and gives the overlay back, but the counters are still copied
    // for the queries.
    painter->SetRenderOption(mroCounters, false);
    Draw();
    EXPECT_EQ(painter->CounterOverlayCount(), 0);
    EXPECT_EQ(painter->GetCounters().size(), 1u);

    // The two ends of the range: 0 when even size 1 does not fit, and 100, one above the largest
    // size tried, when all 99 fit.
    EXPECT_EQ(TAnalyticsLiveViewMetaRender::FitCounterFontSize(QStringLiteral("Entradas"), "12", 6, 6), 0);
    EXPECT_EQ(TAnalyticsLiveViewMetaRender::FitCounterFontSize(QStringLiteral("A"), "1", 100000, 100000),
              100);
    // The exact size depends on the font's metrics, so only loose limits are checked.
    const int size =
        TAnalyticsLiveViewMetaRender::FitCounterFontSize(QStringLiteral("Entradas"), "12", 200, 100);
    EXPECT_GT(size, 5);
    EXPECT_LT(size, 99);
}

} // namespace
