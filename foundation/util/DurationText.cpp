#include "foundation/util/DurationText.h"

#include <QStringList>
#include <cmath>

namespace {

// The translated text of an "IDS_" key. Translations are not wired in yet: until they are, the
// built-in texts of the default language stand in.
QString LocalizedText(const QString& key) {
    if (key == QLatin1String("IDS_11000"))
        return QStringLiteral("%d Hora(s), %d Minuto(s) e %d Segundo(s)");
    if (key == QLatin1String("IDS_11029"))
        return QStringLiteral("%d Hora(s)");
    if (key == QLatin1String("IDS_11030"))
        return QStringLiteral("%d Minuto(s)");
    if (key == QLatin1String("IDS_11031"))
        return QStringLiteral("%d Segundo(s)");
    return QString();
}

// Fills the "%d" placeholders of a translated pattern in order. Translations are data: nothing of
// them reaches a printf-style formatter.
QString FillNumbers(const QString& pattern, std::initializer_list<std::int64_t> numbers) {
    QString result;
    auto next = numbers.begin();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u'd' && next != numbers.end()) {
            result += QString::number(*next++);
            ++i;
            continue;
        }
        result += pattern[i];
    }
    return result;
}

std::int64_t RoundHalfEven(double value) {
    return std::int64_t(std::nearbyint(value));
}

} // namespace

QString SecondsToDurationText(TDurationTextStyle style, std::int64_t seconds) {
    const double totalMinutes = double(seconds) / 60.0;
    const std::int64_t m = std::int64_t(std::trunc(totalMinutes));
    const std::int64_t s = RoundHalfEven((totalMinutes - std::trunc(totalMinutes)) * 60.0);
    std::int64_t h = 0;
    std::int64_t mm = m;
    if (m >= 60) {
        const double totalHours = double(m) / 60.0;
        h = std::int64_t(std::trunc(totalHours));
        mm = RoundHalfEven((totalHours - std::trunc(totalHours)) * 60.0);
    }
    switch (style) {
    case TDurationTextStyle::dsSentence:
        return FillNumbers(LocalizedText(QStringLiteral("IDS_11000")), {h, mm, s});
    case TDurationTextStyle::dsNonZeroParts: {
        QStringList parts;
        if (h != 0)
            parts << FillNumbers(LocalizedText(QStringLiteral("IDS_11029")), {h});
        if (mm != 0)
            parts << FillNumbers(LocalizedText(QStringLiteral("IDS_11030")), {mm});
        if (s != 0)
            parts << FillNumbers(LocalizedText(QStringLiteral("IDS_11031")), {s});
        return parts.join(QStringLiteral(", "));
    }
    case TDurationTextStyle::dsClock:
        return QStringLiteral("%1:%2:%3")
            .arg(h, 2, 10, QLatin1Char('0'))
            .arg(mm, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    }
    return QString();
}
