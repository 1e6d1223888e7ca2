/*
 * Turns a count of seconds into one of three user texts. The seconds are first split into hours,
 * minutes and seconds, and that single split then feeds the chosen style, so the styles cannot
 * disagree. The exported function wraps this work and turns an Exception into an empty text.
 */
#include "foundation/util/DurationText.h"

#include "foundation/util/UtilTexts.h"
#include "platform/base/Exception.h"
#include "platform/base/Format.h"
#include "platform/base/Rounding.h"

#include <QStringList>

namespace {

QString DurationText(TDurationTextStyle style, std::int64_t seconds) {
    const double totalMinutes = double(seconds) / 60.0;
    const std::int64_t m = Trunc(totalMinutes);
    // The fraction times 60 is merely close to a whole number, so it is rounded: 3725 s is 62.0833
    // minutes, giving m = 62 and s = 5, then h = 1 and mm = 2.
    const std::int64_t s = Round(Frac(totalMinutes) * 60.0);
    std::int64_t h = 0;
    std::int64_t mm = m;
    if (m >= 60) {
        const double totalHours = double(m) / 60.0;
        h = Trunc(totalHours);
        mm = Round(Frac(totalHours) * 60.0);
    }
    switch (style) {
    case TDurationTextStyle::dsSentence:
        return Format(UtilText(QStringLiteral("IDS_11000")), {h, mm, s});
    case TDurationTextStyle::dsNonZeroParts: {
        QStringList parts;
        // For 0 seconds no part is added and the join gives an empty text.
        if (h != 0)
            parts << Format(UtilText(QStringLiteral("IDS_11029")), {h});
        if (mm != 0)
            parts << Format(UtilText(QStringLiteral("IDS_11030")), {mm});
        if (s != 0)
            parts << Format(UtilText(QStringLiteral("IDS_11031")), {s});
        return parts.join(QStringLiteral(", "));
    }
    case TDurationTextStyle::dsClock:
        // Two digits are a minimum width, so 100 hours show as "100:00:00".
        return QStringLiteral("%1:%2:%3")
            .arg(h, 2, 10, QLatin1Char('0'))
            .arg(mm, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    }
    return QString();
}

} // namespace

QString SecondsToDurationText(TDurationTextStyle style, std::int64_t seconds) {
    try {
        return DurationText(style, seconds);
    } catch (const Exception&) {
        // A translated pattern that does not fit its numbers shows nothing rather than failing
        // the caller.
        return QString();
    }
}
