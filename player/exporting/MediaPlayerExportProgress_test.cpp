/*
 * Checks the export progress display against a fake clock, so that time passes only where a test
 * advances it. The tests feed modes and counts through the setters and read back the bar's value,
 * the status text and the estimated seconds. They cover the pacing of the estimate, the final
 * lines, the arithmetic of the bar, the layout and the loss of the owner. The expected lines are
 * written out in Portuguese and so depend on that language being the active one.
 */
#include "player/exporting/MediaPlayerExportProgress.h"

#include "foundation/threads/FakeClock.h"
#include "foundation/util/DurationText.h"
#include "platform/base/Exception.h"

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

QString Exporting(std::int64_t Current, std::int64_t Total, const QString& Remaining) {
    return QStringLiteral("%1 Frames exportadas. Total: %2. Tempo restante: %3")
        .arg(Current)
        .arg(Total)
        .arg(Remaining);
}

// Uses the same formatter as the display, so the tests check which number of seconds is shown and
// not how it is worded.
QString Seconds(int Value) {
    return SecondsToDurationText(TDurationTextStyle::dsSentence, Value);
}

// The member order matters: progress_ is built last and destroyed first, while the owner and the
// clock it refers to still exist.
class MediaPlayerExportProgressTest : public testing::Test {
protected:
    QString Status() const { return progress_.StatusLabel()->text(); }

    QWidget owner_;
    TFakeClock clock_;
    TMediaPlayerExportProgress progress_{&owner_, clock_};
};

} // namespace

TEST(MediaPlayerExportProgress, RefusesAMissingOwner) {
    // Caught by hand because the message is checked as well as the type.
    try {
        TMediaPlayerExportProgress progress(nullptr);
        FAIL() << "created without an owner";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Owner not provided"));
    }
}

TEST_F(MediaPlayerExportProgressTest, EstimatesTheRemainingTimeAtMostOncePerSecond) {
    progress_.Start();
    progress_.SetMode(epExportingFrames);
    progress_.SetTotal(100);
    // Half a second is below the one-second interval, so the ten frames change the bar and the
    // counts but give no estimate yet.
    clock_.Advance(500ms);
    progress_.SetCurrent(10);
    EXPECT_EQ(Status(), Exporting(10, 100, QStringLiteral("Calculando...")));
    EXPECT_EQ(progress_.Bar()->value(), 10);

    // One second after the start: 20 frames took 1 s, 80 remain.
    clock_.Advance(500ms);
    progress_.SetCurrent(20);
    // 80 frames remain at 1000 ms per 20 frames: 80 * 1000 / 20 = 4000 ms.
    EXPECT_EQ(progress_.RemainingSeconds(), 4);
    EXPECT_EQ(Status(), Exporting(20, 100, Seconds(4)));

    // Faster events keep the last estimate but show the new counts.
    clock_.Advance(300ms);
    progress_.SetCurrent(50);
    EXPECT_EQ(progress_.RemainingSeconds(), 4);
    EXPECT_EQ(Status(), Exporting(50, 100, Seconds(4)));

    // The same count again refreshes nothing, however late.
    clock_.Advance(5000ms);
    progress_.SetCurrent(50);
    EXPECT_EQ(progress_.RemainingSeconds(), 4);

    // The next change estimates from the whole time since the start: 60 frames in 6.3 s.
    progress_.SetCurrent(60);
    // The clock has moved 500 + 500 + 300 + 5000 = 6300 ms since Start, so 40 * 6300 / 60 = 4200
    // ms, cut to 4 whole seconds.
    EXPECT_EQ(progress_.RemainingSeconds(), 40 * 6300 / 60 / 1000);

    // A new export forgets the old estimate, its counts and its line.
    progress_.Start();
    EXPECT_EQ(progress_.RemainingSeconds(), -1);
    EXPECT_EQ(Status(), QString());
    EXPECT_EQ(progress_.Bar()->value(), 0);
    progress_.SetMode(epExportingFrames);
    progress_.SetTotal(100);
    EXPECT_EQ(Status(), Exporting(0, 100, QStringLiteral("Calculando...")));
}

// The end of an export leaves a line that is true afterwards: finished, or stopped with how far
// it got, never a remaining time.
TEST_F(MediaPlayerExportProgressTest, AnExportThatEndsUnfinishedSaysThatItStopped) {
    struct TCase {
        const char* Name;
        TMediaPlayerExportProgressMode Mode;
        QString Line;
    };
    const TCase cases[] = {
        {"while exporting frames", epExportingFrames,
         QStringLiteral("40 Frames exportadas. Total: 90. Exportação interrompida")},
        {"while copying the player", epCopyingPlayerFiles, QStringLiteral("Exportação interrompida")},
        {"before the first frame", epNone, QStringLiteral("Exportação interrompida")},
        {"finished", epFinished, QStringLiteral("Exportação concluída")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The display is shared by all rows, so Start has to clear the stopped or finished mode
        // the previous row left behind.
        progress_.Start();
        progress_.SetMode(c.Mode);
        progress_.SetTotal(90);
        progress_.SetCurrent(40);
        progress_.ExportEnded();
        EXPECT_EQ(Status(), c.Line);
        // 100 * 40 / 90 is 44 after integer division, and ending the export does not touch the
        // counts behind it.
        EXPECT_EQ(progress_.Bar()->value(), 44) << "the bar keeps how far it got";
        // A later end changes nothing; the next export starts afresh.
        progress_.ExportEnded();
        EXPECT_EQ(Status(), c.Line);
    }
    progress_.Start();
    EXPECT_EQ(Status(), QString());
    EXPECT_EQ(progress_.Bar()->value(), 0);
}

TEST_F(MediaPlayerExportProgressTest, ModesShowTheirLineAndTheBarFollowsItsTotal) {
    struct TCase {
        TMediaPlayerExportProgressMode Mode;
        std::int64_t Total;
        std::int64_t Current;
        int Bar;
        QString Line;
    };
    // The rows with a total of 0 would divide by zero if the bar did not treat that case apart.
    // The last row uses counts above the 32-bit range: half of 3000000000 must still give 50. The
    // clock never advances here, so the exporting lines keep the text for an unknown time.
    const TCase cases[] = {
        {epCopyingPlayerFiles, 4, 1, 25, QStringLiteral("Copiando os arquivos do reprodutor de mídia...")},
        {epCopyingPlayerFiles, 4, 4, 100, QStringLiteral("Copiando os arquivos do reprodutor de mídia...")},
        {epFinished, 0, 7, 0, QStringLiteral("Exportação concluída")},
        {epExportingFrames, 0, 3, 0, Exporting(3, 0, QStringLiteral("Calculando..."))},
        {epNone, 0, 5, 0, QString()},
        {epExportingFrames, 3000000000LL, 1500000000LL, 50,
         Exporting(1500000000, 3000000000LL, QStringLiteral("Calculando..."))},
    };
    for (const TCase& c : cases) {
        // The rows run on one display without Start, so each one sets all three values and is
        // checked only after the last setter.
        progress_.SetMode(c.Mode);
        progress_.SetTotal(c.Total);
        progress_.SetCurrent(c.Current);
        EXPECT_EQ(progress_.Bar()->value(), c.Bar) << int(c.Mode) << " " << c.Current;
        EXPECT_EQ(Status(), c.Line) << int(c.Mode) << " " << c.Current;
    }
}

TEST_F(MediaPlayerExportProgressTest, PlacesTheLineUnderTheBarAndOutlivesItsOwnersControls) {
    progress_.SetPosition(100, 8, 393);
    EXPECT_EQ(progress_.Bar()->geometry(), QRect(8, 100, 393, 13));
    const int lines = 2 * progress_.StatusLabel()->fontMetrics().lineSpacing();
    // The line starts at 100 + 13 + 2 = 115: the top of the bar, its height and the gap. Its own
    // height follows the font, so it is computed and not written as a number.
    EXPECT_EQ(progress_.StatusLabel()->geometry(), QRect(8, 115, 393, lines));
    EXPECT_EQ(progress_.Height(), 15 + lines);
    progress_.SetEnabled(false);
    EXPECT_FALSE(progress_.Bar()->isEnabled());
    EXPECT_FALSE(progress_.StatusLabel()->isEnabled());

    auto owner = std::make_unique<QWidget>();
    TMediaPlayerExportProgress display(owner.get(), clock_);
    // Destroying the owner deletes its child widgets while the display lives on. The calls below,
    // and the display's destructor at the end of the test, must then cope with null pointers.
    owner.reset();
    EXPECT_EQ(display.Bar(), nullptr);
    display.SetMode(epFinished);
    display.SetPosition(0, 0, 10);
}
