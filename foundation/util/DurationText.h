// Duration texts: a number of seconds as hours, minutes and seconds for the user.
//
// Contract:
//  1. The texts of dsSentence and dsNonZeroParts come from the translation table in the current
//     language ("IDS_11000", "IDS_11029", "IDS_11030", "IDS_11031"); dsClock is "hh:mm:ss".
//  2. Minutes and seconds are rounded half to even from the fractional parts, so every text
//     shows the same split of a duration.
//  3. Never raises; callable from any thread on which translations may be read.
#pragma once

#include <QString>
#include <cstdint>

enum class TDurationTextStyle {
    dsSentence = 0,     // "1 Hora(s), 2 Minuto(s) e 5 Segundo(s)"
    dsNonZeroParts = 1, // "1 Hora(s), 2 Minuto(s), 5 Segundo(s)" without the zero parts; empty for 0
    dsClock = 2,        // "01:02:05"
};

QString SecondsToDurationText(TDurationTextStyle style, std::int64_t seconds);
