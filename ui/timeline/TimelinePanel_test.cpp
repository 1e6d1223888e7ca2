#include "ui/timeline/TimelinePanel.h"

#include "ui/controls/DrawingHelpers.h"
#include "ui/timeline/TimelinePainter.h"
#include "ui/timeline/TimelineTestSupport.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

// A panel of 800 x 200 on a fake clock, in a settings store of its own.
class TPanelTest : public TTimelineTest {
protected:
    void SetUp() override {
        TTimelineTest::SetUp();
        QLocale::setDefault(QLocale::c());
        panel = std::make_unique<TTimelinePanel>();
        panel->resize(800, 200);
        panel->SetCurrentTime(At(10, 0, 0));
        panel->ShowPopupMenu = [this](QPoint) { ++menus; };
        panel->OnTimelineStartMoving = [this] { ++starts; };
        panel->OnTimelineMove = [this] { ++moves; };
        panel->OnTimelineEndMoving = [this] { ++ends; };
    }
    void TearDown() override {
        panel.reset();
        TTimelineTest::TearDown();
    }
    // Lets a zoom animation finish.
    void SetZoomAtOnce(TTimelineZoomType z) {
        panel->Zoom().SetZoomType(z);
        Run(400);
    }

    std::unique_ptr<TTimelinePanel> panel;
    int menus = 0, starts = 0, moves = 0, ends = 0;
};

TEST_F(TPanelTest, CentreSnapsToWholePixelsAndMapsBothWays) {
    const int cx = panel->CentreX();
    // (150 + 787) / 2 = 468.5 rounds to even.
    ASSERT_EQ(cx, 468);
    struct Case {
        TTimelineZoomType zoom;
        TDateTime current, drawnAt;
    };
    const Case cases[] = {
        {zt1Hour, At(10, 0, 50), At(10, 0, 36)},
        {zt1Minute, At(10, 0, 50), At(10, 0, 50)},
        {zt10Seconds, At(10, 0, 1), At(10, 0, 1)},
        {zt7Minutes, At(10, 0, 50), At(10, 0, 48)},
    };
    for (const Case& c : cases) {
        SetZoomAtOnce(c.zoom);
        panel->SetCurrentTime(c.current);
        EXPECT_EQ(WholeSecond(panel->XToTime(cx)), WholeSecond(c.drawnAt)) << c.zoom;
        EXPECT_GE(panel->TimeToX(c.current), cx - 1) << c.zoom;
        EXPECT_LE(panel->TimeToX(c.current), cx) << c.zoom;
    }
    // Left of the centre the quotients round towards minus infinity, not towards zero.
    SetZoomAtOnce(zt1Hour);
    panel->SetCurrentTime(At(10, 0, 0));
    EXPECT_EQ(panel->TimeToX(At(9, 59, 59)), cx - 1);
    EXPECT_EQ(WholeSecond(panel->XToTime(cx - 1)), WholeSecond(At(9, 59, 24)));
    EXPECT_EQ(panel->TimeToX(At(9, 0, 0)), cx - 100);
    EXPECT_EQ(WholeSecond(panel->XToTime(cx + 100)), WholeSecond(At(11, 0, 0)));
}

TEST_F(TPanelTest, LayoutFollowsTheSelectionAndSections) {
    EXPECT_EQ(panel->DataRect(), (TRect{150, 40, 787, 200}));
    EXPECT_EQ(panel->TopIndex(), 0);
    EXPECT_TRUE(panel->ThumbRect().IsEmpty());
    panel->SetTimeSelectionActive(true);
    EXPECT_EQ(panel->DataRect(), (TRect{150, 45, 787, 200}));
    EXPECT_EQ(panel->ScrollButtonRect(true), (TRect{787, 45, 800, 60}));
    EXPECT_EQ(panel->SelectionBandRect(), (TRect{150, 40, 800, 45}));
    for (int i = 0; i < 4; ++i)
        panel->AddSection(QStringLiteral("cam%1").arg(i), QString());
    panel->AddSection(QStringLiteral("CAM0"), QString());
    ASSERT_EQ(panel->SectionCount(), 4);
    // Empty sections are 16 pixels high.
    EXPECT_EQ(panel->SectionLabelRect(1), (TRect{0, 61, 150, 77}));
    panel->SetTopIndex(9);
    EXPECT_EQ(panel->TopIndex(), 3);
    EXPECT_EQ(panel->SectionLabelRect(3), (TRect{0, 45, 150, 61}));
    EXPECT_EQ(panel->ThumbRect().Bottom, panel->ScrollTrackRect().Bottom);
    panel->DeleteSection(QStringLiteral("cam3"));
    EXPECT_EQ(panel->TopIndex(), 2);
}

TEST_F(TPanelTest, ZoomAnimatesTheSpanAndReportsOnlyRoundedChanges) {
    std::vector<int> spans;
    struct TListener : TObject {
        std::vector<int>* spans;
        TTimelineZoom* zoom;
        void Changed(TObject*) { spans->push_back(zoom->Span()); }
    } listener;
    listener.spans = &spans;
    listener.zoom = &panel->Zoom();
    panel->Zoom().OnChange = TNotifyEvent::Of<&TListener::Changed>(&listener);
    panel->Zoom().SetZoomType(zt30Minutes);
    EXPECT_EQ(panel->Zoom().ZoomType(), zt30Minutes);
    EXPECT_EQ(panel->Zoom().Span(), 3600);
    Run(150);
    EXPECT_LT(panel->Zoom().Span(), 3600);
    EXPECT_GT(panel->Zoom().Span(), 1800);
    Run(200);
    EXPECT_EQ(panel->Zoom().Span(), 1800);
    EXPECT_FALSE(panel->Zoom().Animating());
    ASSERT_FALSE(spans.empty());
    EXPECT_EQ(spans.back(), 1800);
    for (std::size_t i = 1; i < spans.size(); ++i)
        EXPECT_LT(spans[i], spans[i - 1]);
    EXPECT_EQ(ZoomSpan(zt7Minutes), 420);
    EXPECT_EQ(ZoomSpan(zt16Hours), 57600);
    EXPECT_EQ(ZoomSpan(13), -1);
}

TEST_F(TPanelTest, SettingTheSameSecondChangesNothing) {
    panel->SetCurrentTime(EncodeDateTime(2024, 5, 10, 10, 0, 0, 700));
    EXPECT_EQ(panel->CurrentTime(), At(10, 0, 0));
    panel->SetCurrentTime(At(10, 0, 1));
    EXPECT_EQ(panel->CurrentTime(), At(10, 0, 1));
}

TEST_F(TPanelTest, DragWithoutInstantMovesReportsAfterRest) {
    const int cx = panel->CentreX();
    panel->MouseDown(Qt::LeftButton, cx, 100);
    EXPECT_EQ(starts, 1);
    panel->MouseMove(cx - 100, 100);
    // Dragging to the left shows later times.
    EXPECT_EQ(panel->CurrentTime(), At(11, 0, 0));
    Run(300);
    panel->MouseMove(cx + 50, 100);
    EXPECT_EQ(panel->CurrentTime(), At(9, 30, 0));
    Run(400);
    EXPECT_EQ(moves, 0);
    Run(200);
    EXPECT_EQ(moves, 1);
    panel->MouseMove(cx + 60, 100);
    panel->MouseUp(Qt::LeftButton, cx + 60, 100);
    EXPECT_EQ(ends, 1);
    Run(1000);
    EXPECT_EQ(moves, 1);
}

TEST_F(TPanelTest, InstantMovesReportEvery100msAndGlide) {
    panel->Options().SetMoveInstant(true);
    const int x = 300;
    panel->MouseDown(Qt::LeftButton, x, 100);
    for (int i = 1; i <= 10; ++i) {
        Run(20);
        panel->MouseMove(x + i, 100);
    }
    // Ten moves over 200 ms: reported at 100 and 200 ms only.
    EXPECT_EQ(moves, 2);

    // A fling of 981 pixels per second glides 490 pixels and stops after one second.
    panel->MouseDown(Qt::LeftButton, x, 100);
    Run(1000);
    panel->MouseMove(x + 981, 100);
    EXPECT_FLOAT_EQ(panel->Move().Velocity(), 981.0f);
    panel->MouseUp(Qt::LeftButton, x + 981, 100);
    EXPECT_EQ(ends, 0);
    Run(990);
    EXPECT_EQ(ends, 0);
    Run(10);
    EXPECT_EQ(ends, 1);
    const std::int64_t travelled = WholeSecond(At(10, 0, 0)) - WholeSecond(panel->CurrentTime());
    // The first drag moved 10 pixels right (360 s back); the fling then 981 + 490 pixels.
    EXPECT_EQ(travelled, 360 + (981 + 490) * 36);

    // A release without speed ends the glide at its first timer event.
    panel->MouseDown(Qt::LeftButton, x, 100);
    Run(100);
    panel->MouseUp(Qt::LeftButton, x, 100);
    EXPECT_FLOAT_EQ(panel->Move().Velocity(), 0.0f);
    Run(20);
    EXPECT_EQ(ends, 2);
    EXPECT_FALSE(panel->Move().Gliding());
}

// A click right after a fling, through the panel's own mouse handlers: the press stops the glide
// and the click does not start it again at the fling's speed; the time shown stays where the press
// found it.
TEST_F(TPanelTest, APressAfterAFlingClearsItsSpeed) {
    panel->Options().SetMoveInstant(true);
    const auto mouse = [&](QEvent::Type type, int x) {
        QMouseEvent event(type, QPointF(x, 100), QPointF(x, 100), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(panel.get(), &event);
    };
    mouse(QEvent::MouseButtonPress, 300);
    Run(100);
    mouse(QEvent::MouseMove, 500);
    mouse(QEvent::MouseButtonRelease, 500);
    Run(100);
    ASSERT_TRUE(panel->Move().Gliding());

    mouse(QEvent::MouseButtonPress, 400);
    EXPECT_FALSE(panel->Move().Gliding());
    const TDateTime pressed = panel->CurrentTime();
    mouse(QEvent::MouseButtonRelease, 400);
    Run(1000);
    EXPECT_EQ(panel->CurrentTime(), pressed);
    EXPECT_FALSE(panel->Move().Gliding());
}

TEST_F(TPanelTest, OptionIsPersistedPerUser) {
    EXPECT_FALSE(panel->Options().MoveInstant());
    panel->Options().SetMoveInstant(true);
    EXPECT_TRUE(TTimelineOptions().MoveInstant());
    EXPECT_TRUE(QFileInfo::exists(SettingsPath() + QStringLiteral("/user")));
    panel->Options().SetMoveInstant(false);
    EXPECT_FALSE(TTimelineOptions().MoveInstant());
}

TEST_F(TPanelTest, RightDragSelectsAndRightClickOpensTheMenu) {
    std::vector<std::pair<TDateTime, TDateTime>> selections;
    panel->OnTimeSelection = [&](TTimelinePanel*, TDateTime a, TDateTime b) {
        selections.emplace_back(a, b);
    };
    const int cx = panel->CentreX();
    panel->MouseDown(Qt::RightButton, cx + 100, 100);
    panel->MouseUp(Qt::RightButton, cx + 100, 100);
    EXPECT_EQ(menus, 1);
    EXPECT_TRUE(selections.empty());
    // Labels do not react.
    panel->MouseDown(Qt::RightButton, 20, 100);
    panel->MouseUp(Qt::RightButton, 20, 100);
    EXPECT_EQ(menus, 1);

    panel->MouseDown(Qt::RightButton, cx + 100, 100);
    panel->MouseMove(cx - 100, 100);
    panel->MouseUp(Qt::RightButton, cx - 100, 100);
    EXPECT_EQ(menus, 1);
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].first, At(9, 0, 0));
    EXPECT_EQ(selections[0].second, At(11, 0, 0));
    EXPECT_TRUE(panel->TimeSelectionActive());
}

TEST_F(TPanelTest, WheelZoomsOneLevelAtATimeWithinTheLevels) {
    const auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(400, 100), QPointF(400, 100), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(panel.get(), &event);
        EXPECT_TRUE(event.isAccepted());
    };
    wheel(120);
    EXPECT_EQ(panel->Zoom().ZoomType(), zt30Minutes);
    wheel(-120);
    wheel(-120);
    EXPECT_EQ(panel->Zoom().ZoomType(), zt2Hour);
    for (int i = 0; i < 20; ++i)
        wheel(-120);
    EXPECT_EQ(panel->Zoom().ZoomType(), zt1Day);
    for (int i = 0; i < 20; ++i)
        wheel(120);
    EXPECT_EQ(panel->Zoom().ZoomType(), zt10Seconds);
}

TEST_F(TPanelTest, ScrollButtonsAndLabelsClicks) {
    TTimelineSection* selected = nullptr;
    panel->OnSectionSelection = [&](TTimelinePanel*, TTimelineSection* s) { selected = s; };
    panel->AddSection(QStringLiteral("a"), QStringLiteral("A"));
    panel->AddSection(QStringLiteral("b"), QStringLiteral("B"));
    panel->MouseDown(Qt::LeftButton, 795, 45);
    EXPECT_EQ(panel->TopIndex(), 0);
    panel->MouseDown(Qt::LeftButton, 795, 195);
    panel->MouseDown(Qt::LeftButton, 795, 195);
    EXPECT_EQ(panel->TopIndex(), 1);
    panel->MouseDown(Qt::LeftButton, 20, 45);
    ASSERT_EQ(selected, panel->GetSection(1));
    EXPECT_TRUE(selected->Selected());
    EXPECT_THROW(TTimelineMove(nullptr), Exception);
}

// ---- painting: solid areas only

// Each channel of a gradient's edge row lies within Tolerance of the gradient's end colour: a band
// row blends the several steps that fall on it.
testing::AssertionResult Near(QRgb actual, QRgb expected, int tolerance) {
    for (int shift : {0, 8, 16}) {
        const int a = int((actual >> shift) & 0xFF);
        const int e = int((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance)
            return testing::AssertionFailure() << std::hex << actual << " is not near " << expected;
    }
    return testing::AssertionSuccess();
}

class TPaintTest : public TPanelTest {
protected:
    const QImage& Render() {
        panel->RenderBuffer();
        return panel->Buffer();
    }
};

TEST_F(TPaintTest, EmptyPanelDrawsBackgroundMarkerAndScrollParts) {
    const QImage& image = Render();
    const int cx = panel->CentreX();
    EXPECT_EQ(Colour(image, cx, 150), 0xFF0000u);
    EXPECT_EQ(Colour(image, cx + 30, 150), 0x313131u);
    EXPECT_EQ(Colour(image, 100, 150), 0x313131u);
    EXPECT_EQ(Colour(image, 790, 100), 0x151515u);
    EXPECT_EQ(Colour(image, 788, 41), 0x252525u);
    EXPECT_EQ(Colour(image, 788, 199), 0x252525u);
}

TEST_F(TPaintTest, SectionCellsProgressBarsAndSelectionBand) {
    panel->AddSection(QStringLiteral("a"), QString());
    panel->AddSection(QStringLiteral("b"), QString());
    panel->GetSection(1)->SetSelected(true);
    TTimelineSection* a = panel->GetSection(0);
    a->AddProgressBar(QStringLiteral("p"), QString());
    a->LocateProgressBar(QStringLiteral("p"))->SetData(0, 100, 100, 0x00FF00, 0x00FF00);
    panel->SetTimeSelectionStart(At(9, 0, 0));
    panel->SetTimeSelectionEnd(At(10, 0, 0));
    panel->SetTimeSelectionActive(true);
    const QImage& image = Render();
    const TRect la = panel->SectionLabelRect(0);
    const TRect lb = panel->SectionLabelRect(1);
    // Gradients: first and last rows (stored as 0xRRGGBB).
    EXPECT_TRUE(Near(Colour(image, 140, lb.Top), 0xAB5252u, 4));
    EXPECT_TRUE(Near(Colour(image, 140, lb.Bottom - 1), 0x820000u, 4));
    EXPECT_TRUE(Near(Colour(image, 300, lb.Top), 0x303030u, 1));
    EXPECT_TRUE(Near(Colour(image, 300, lb.Bottom - 1), 0x2A2A2Au, 1));
    // The full bar fills its slot from left + 2 to right - 2.
    EXPECT_EQ(Colour(image, la.Left + 2, la.Bottom - 5), 0x00FF00u);
    EXPECT_EQ(Colour(image, la.Right - 3, la.Bottom - 5), 0x00FF00u);
    EXPECT_NE(Colour(image, la.Right - 2, la.Bottom - 5), 0x00FF00u);
    // The band runs from TimeToX(start) to TimeToX(end).
    const int x1 = panel->TimeToX(At(9, 0, 0));
    const int x2 = panel->TimeToX(At(10, 0, 0));
    // Five rows of a blue-to-aqua gradient: the first mostly blue, the last mostly aqua.
    EXPECT_TRUE(Near(Colour(image, x1, 40), 0x0000FFu, 0x30));
    EXPECT_FALSE(Near(Colour(image, x1 - 1, 40), 0x0000FFu, 0x30));
    EXPECT_TRUE(Near(Colour(image, x2 - 1, 44), 0x00FFFFu, 0x30));
    EXPECT_FALSE(Near(Colour(image, x2, 44), 0x00FFFFu, 0x30));
    EXPECT_EQ(Colour(image, 790, panel->ThumbRect().Top), 0x505050u);
}

// A bookmark label runs from its light colour at the top to its colour at the bottom, the same
// across its width.
TEST_F(TPaintTest, BookmarkLabelsAreShadedFromTopToBottom) {
    panel->AddSection(QStringLiteral("a"), QString());
    TTimelineSubSection* row = panel->GetSection(0)->AddSubSection(QStringLiteral("b"), QString());
    TTimelineLabelData label;
    label.Color = 0x000080;
    label.GradientColor = 0x8080FF;
    label.StartDate = At(9, 0, 0);
    label.EndDate = At(11, 0, 0);
    ASSERT_TRUE(row->AddItem(label.StartDate, label.EndDate, itLabel, label.Color, label));
    const QImage& image = Render();
    const int top = panel->SectionDataRect(0).Top + 4;
    const int left = panel->TimeToX(At(9, 30, 0));
    const int right = panel->TimeToX(At(10, 30, 0));
    EXPECT_TRUE(Near(Colour(image, left, top), 0xFF8080u, 12));
    // Halfway down the 24-pixel row (the box and its pin), halfway between the two colours.
    EXPECT_TRUE(Near(Colour(image, left, top + 12), 0xBF4040u, 8));
    EXPECT_EQ(Colour(image, left, top + 6), Colour(image, right, top + 6));
}

TEST_F(TPaintTest, ItemsDrawAtTheirColumnsAndAnimatedTicksStayBounded) {
    panel->AddSection(QStringLiteral("a"), QString());
    TTimelineSubSection* row = panel->GetSection(0)->AddSubSection(QStringLiteral("v"), QString());
    ASSERT_TRUE(row->AddItem(At(9, 0, 0), At(9, 59, 59), itBar, 0x80FF80));
    const QImage& image = Render();
    const int y = panel->SectionDataRect(0).Top + 4;
    EXPECT_EQ(Colour(image, panel->TimeToX(At(9, 0, 0)), y), 0x80FF80u);
    EXPECT_EQ(Colour(image, panel->TimeToX(At(9, 59, 59)), y + 7), 0x80FF80u);
    EXPECT_NE(Colour(image, panel->TimeToX(At(9, 0, 0)) - 1, y), 0x80FF80u);
    EXPECT_NE(Colour(image, panel->CentreX() + 1, y), 0x80FF80u);

    // From one day to ten seconds per 100 pixels in quick steps: the first paints walk at most one
    // tick per column.
    SetZoomAtOnce(zt1Day);
    for (int i = 0; i < 12; ++i)
        panel->ZoomIn();
    Run(10);
    Render();
    EXPECT_EQ(panel->Zoom().ZoomType(), zt10Seconds);
    EXPECT_GT(panel->Zoom().Span(), 10000);
}

} // namespace

// Every date and time the timeline writes is in the program's own short formats, whatever the
// host's locale, and names no time zone.
TEST(TimelineTexts, DatesAndTimesUseTheProgramsFormats) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::int64_t second = WholeSecond(EncodeDateTime(2026, 3, 2, 12, 1, 25, 0));
    const std::int64_t minute = WholeSecond(EncodeDateTime(2026, 3, 2, 12, 1, 0, 0));
    EXPECT_EQ(TimelineDayText(second), QStringLiteral("02/03/2026"));
    EXPECT_EQ(TimelineCornerDate(second), QStringLiteral("02/03/2026"));
    EXPECT_EQ(TimelineCornerTime(second), QStringLiteral("12:01:25"));
    EXPECT_EQ(TimelineTickText(second), QStringLiteral("12:01:25"));
    EXPECT_EQ(TimelineTickText(minute), QStringLiteral("12:01"));
    // A day before the epoch counts its seconds downwards.
    EXPECT_EQ(TimelineTickText(WholeSecond(EncodeDateTime(1899, 12, 29, 23, 59, 30, 0))),
              QStringLiteral("23:59:30"));
    QLocale::setDefault(previous);
}

TEST(TimelineTexts, ANameCutShortIsDrawnOnOneLine) {
    const QImage device(1, 1, QImage::Format_RGB32);
    const QFontMetrics metrics(TimelineLabelFont(), &device);
    const QString name = QStringLiteral("Camera do estacionamento norte junto ao portão de serviço");
    // Cells one line high, from a few letters wide to nearly the whole name.
    for (int width = 30; width < metrics.horizontalAdvance(name); ++width) {
        const TRect area{0, 0, width, metrics.height() + 2};
        const QString shown = TimelineLabelText(name, area);
        ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << width;
        EXPECT_EQ(WrapText(metrics, shown, width), QStringList{shown}) << width;
    }
}
