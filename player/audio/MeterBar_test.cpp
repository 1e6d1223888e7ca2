/*
 * Checks the level bars through their getters, their painted pixels and the passing of simulated
 * time. The painting test renders a small bar and reads back one pixel per cell, so its expected
 * lists follow from the bar's width and cell step. The VU meter test moves the clock with Run
 * instead of waiting.
 */
#include "player/audio/MeterBar.h"

#include "player/audio/AudioTestSupport.h"
#include "ui/controls/ControlsTestSupport.h"

#include <vector>

namespace {

using MeterBarTest = FakeTimeTest;

// SetMax(60) pulls down the level and the reference, and also the default warning and critical
// positions of 85 and 95. SetMin(65) then puts Min above Max for a moment, which shows that the
// lower bound is tested first.
TEST_F(MeterBarTest, ScaleChangesPullEveryPositionIntoTheScale) {
    TMeterBar bar;
    bar.SetPosition(80);
    bar.SetReferencePosition(70);
    bar.SetMax(60);
    EXPECT_EQ(bar.Position(), 60);
    EXPECT_EQ(bar.ReferencePosition(), 60);
    EXPECT_EQ(bar.WarningPosition(), 60);
    EXPECT_EQ(bar.CriticalPosition(), 60);
    bar.SetMin(65);
    EXPECT_EQ(bar.Position(), 65) << "a position below Min rises to Min";
    bar.SetMax(100);
    bar.SetPosition(150);
    EXPECT_EQ(bar.Position(), 100);
    bar.SetPosition(-5);
    EXPECT_EQ(bar.Position(), 65);
}

// The same level of 80 is plain on the bar, whose warning starts at 85, but a warning on the
// meter, where it starts at 75. The cases at 85, 90 and 95 sit exactly on a limit and show that it
// is inclusive.
TEST_F(MeterBarTest, LevelColourFollowsTheWarningAndCriticalPositions) {
    TMeterBar bar;
    TVUMeter meter;
    const struct {
        TMeterBar* bar;
        int position;
        TMeterBarColor expected;
    } cases[] = {
        {&bar, 80, mbcGaugeColor},   {&bar, 85, mbcGaugeWarningColor},   {&bar, 95, mbcGaugeCriticalColor},
        {&meter, 74, mbcGaugeColor}, {&meter, 80, mbcGaugeWarningColor}, {&meter, 90, mbcGaugeCriticalColor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        c.bar->SetPosition(c.position);
        EXPECT_EQ(c.bar->LitColor(), c.bar->Color(c.expected));
    }
}

// The colour of the cell starting at each x of the step, as painted.
std::vector<QRgb> Cells(TMeterBar& bar) {
    bar.RenderBuffer();
    std::vector<QRgb> cells;
    const int step = bar.GaugeSize() + bar.GaugeSpacing();
    // The bound must match the loop in DrawBuffer, or the list would hold more or fewer entries
    // than there are painted cells.
    for (int x = 0; x + step < bar.width(); x += step)
        cells.push_back(Colour(bar.Buffer(), x, bar.height() / 2));
    return cells;
}

TEST_F(MeterBarTest, PaintsCellsUpToTheLevelAndMarksTheReference) {
    // qRgb sets the alpha byte to 255; the mask drops it, so that just red, green and blue are
    // compared.
    const QRgb unlit = qRgb(64, 64, 64) & 0xFFFFFF, red = qRgb(218, 17, 17) & 0xFFFFFF,
               blue = qRgb(17, 134, 218) & 0xFFFFFF, amber = qRgb(218, 174, 17) & 0xFFFFFF;
    // By default the reference, over-reference and critical colours are the same red, so the test
    // sets a green of its own to tell the over-reference cells apart.
    const QRgb over = qRgb(0, 200, 0) & 0xFFFFFF;
    const struct {
        int position;
        int reference;
        bool changeOver;
        std::vector<QRgb> cells; // 30 pixels in steps of 3: cells at 0, 3, ... 24
    } cases[] = {
        // 50 of 100 lights x < 15: five cells.
        {50, 0, false, {blue, blue, blue, blue, blue, unlit, unlit, unlit, unlit}},
        {0, 0, false, {unlit, unlit, unlit, unlit, unlit, unlit, unlit, unlit, unlit}},
        // The reference at 60 (x 18) paints the unlit cells left of it in the reference colour.
        {30, 60, false, {blue, blue, blue, red, red, red, unlit, unlit, unlit}},
        // Beyond the reference (x 6) the lit cells take the over-reference colour.
        {50, 20, true, {blue, blue, over, over, over, unlit, unlit, unlit, unlit}},
        // 90 lights x < 27, every cell, in the warning colour.
        {90, 0, false, {amber, amber, amber, amber, amber, amber, amber, amber, amber}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " ref " << c.reference);
        TMeterBar bar;
        bar.resize(30, 4);
        bar.SetColor(mbcOverReferenceColor, QColor(0, 200, 0));
        bar.SetPosition(c.position);
        bar.SetReferencePosition(c.reference);
        bar.SetChangeOverReferenceColor(c.changeOver);
        EXPECT_EQ(Cells(bar), c.cells);
        // The gaps keep the background.
        EXPECT_NE(Colour(bar.Buffer(), 2, 1), blue);
    }
}

// With Min and Max both 0 there is no range to map, and the lit end must still come out as 0. With
// size and spacing both 0 the step is 0, which DrawBuffer has to refuse before its loop.
TEST_F(MeterBarTest, AnEmptyScaleOrAStepOfNoWidthPaintsNothingLit) {
    TMeterBar bar;
    bar.resize(30, 4);
    bar.SetMax(0);
    EXPECT_EQ(bar.LitEnd(), 0);
    bar.SetGaugeSize(0);
    bar.SetGaugeSpacing(0);
    bar.RenderBuffer(); // must return rather than loop
    SUCCEED();
}

TEST_F(MeterBarTest, VUMeterShowsTheBlockPeakAndFallsToZeroOneSecondAfterTheLastBlock) {
    TVUMeter meter;
    // The expected peak of 50 comes from 16384, half of 32768, and not from -30000, although that
    // lies further from zero.
    const std::vector<std::int16_t> samples = {0, 16384, -30000, 1000};
    const TPCMAudioData block = PCMBlock(samples);
    meter.InputPCMData(block);
    EXPECT_EQ(meter.Position(), block.GetPeakVolumeValue());
    EXPECT_EQ(meter.Position(), 50);
    Run(600);
    meter.InputPCMData(block); // a new block restarts the second
    // This is 1500 ms after the first block but 900 ms after the second, so the level would
    // already be gone had the second block not restarted the timer. The next 200 ms pass the new
    // end at 1600 ms.
    Run(900);
    EXPECT_EQ(meter.Position(), 50);
    Run(200);
    EXPECT_EQ(meter.Position(), 0);
}

} // namespace
