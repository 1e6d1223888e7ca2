/*
 * Runs a table of durations through the three styles and compares each text with the expected one.
 * The sentence and parts texts are Portuguese, so the test needs the translation table to supply
 * that language.
 */
#include "foundation/util/DurationText.h"

#include <gtest/gtest.h>

TEST(DurationText, GivesEveryStyleOfADurationAndOfZero) {
    struct Case {
        std::int64_t seconds;
        const char* sentence;
        const char* nonZero;
        const char* clock;
    };
    // The rows cover a full split (3725 = 3600 + 2 * 60 + 5), zero, the values just below a minute
    // and an hour, and hours of three digits.
    for (const Case& c : {
             Case{3725, "1 Hora(s), 2 Minuto(s) e 5 Segundo(s)", "1 Hora(s), 2 Minuto(s), 5 Segundo(s)",
                  "01:02:05"},
             Case{0, "0 Hora(s), 0 Minuto(s) e 0 Segundo(s)", "", "00:00:00"},
             Case{3600, "1 Hora(s), 0 Minuto(s) e 0 Segundo(s)", "1 Hora(s)", "01:00:00"},
             Case{59, "0 Hora(s), 0 Minuto(s) e 59 Segundo(s)", "59 Segundo(s)", "00:00:59"},
             Case{3599, "0 Hora(s), 59 Minuto(s) e 59 Segundo(s)", "59 Minuto(s), 59 Segundo(s)", "00:59:59"},
             Case{360000, "100 Hora(s), 0 Minuto(s) e 0 Segundo(s)", "100 Hora(s)", "100:00:00"},
         }) {
        // Names the failing duration, since the rows share the same three expectations.
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(SecondsToDurationText(TDurationTextStyle::dsSentence, c.seconds),
                  QString::fromUtf8(c.sentence));
        EXPECT_EQ(SecondsToDurationText(TDurationTextStyle::dsNonZeroParts, c.seconds),
                  QString::fromUtf8(c.nonZero));
        EXPECT_EQ(SecondsToDurationText(TDurationTextStyle::dsClock, c.seconds), QString::fromUtf8(c.clock));
    }
}
