#include "player/camera/PlaybackCameraBars.h"

#include "foundation/graphics/DIBPainter.h"
#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/l10n/DTraducao.h"
#include "platform/base/Format.h"

#include <QFontMetrics>

namespace {

const QString kBarFace = QStringLiteral("Verdana");
// Bars carry no antialiasing: their text sits on a transparent key colour, which antialiased
// edges would blend into a magenta fringe.
constexpr int kBarPointSize = 8;
constexpr int kBandPointSize = 14;
// Pixels kept free at either end of the no-video band's text.
constexpr int kBandTextMargin = 2;
constexpr int kInset = 2;
constexpr int kItemGap = 15;
// The gap of a bar too narrow for the full one.
constexpr int kNarrowItemGap = 8;
constexpr int kVerdictGap = 3;
// The least space between the name bar's caption and its time.
constexpr int kNameTimeGap = 8;

// The bar's background: black when opaque, else the overlay's key colour (magenta).
void PrepareBar(TFastDIB& bar, int width, int height, bool opaque) {
    bar.SetSize(std::max(width, 0), -height, 24);
    TDIBPainter painter(bar);
    if (painter.isActive())
        painter.fillRect(0, 0, bar.Width(), height, opaque ? QColor(Qt::black) : QColor(255, 0, 255));
    SetDIBFont(bar, kBarFace, kBarPointSize, 0, TDIBFontQuality::fqNonAntialiased);
}

// Gives the bitmap the bars' face at PointSize, or at the largest smaller size at which Text fits
// Room pixels (then with ShrunkQuality), so that a pane narrower than the text reads it whole.
void FitFont(TFastDIB& bitmap, const QString& text, int room, int pointSize, TDIBFontQuality quality,
             TDIBFontQuality shrunkQuality) {
    SetDIBFont(bitmap, kBarFace, pointSize, 0, quality);
    const int wide = QFontMetrics(bitmap.Font()).horizontalAdvance(text);
    if (wide <= room || room <= 0)
        return;
    // In proportion first; a font's widths do not scale exactly, so down from there until it fits.
    int size = std::max(1, pointSize * room / wide);
    SetDIBFont(bitmap, kBarFace, size, 0, shrunkQuality);
    while (size > 1 && QFontMetrics(bitmap.Font()).horizontalAdvance(text) > room)
        SetDIBFont(bitmap, kBarFace, --size, 0, shrunkQuality);
}

// Draws one line of text in the bar, inside its insets, from Left and on the bar's line Line.
void DrawBarText(TFastDIB& bar, const QString& text, int flags, const QColor& colour, int left = kInset,
                 int line = 0, int lineHeight = 0) {
    const int height = lineHeight > 0 ? lineHeight : bar.AbsHeight();
    DrawShadowedText(bar, text, TRect{left, line * height, bar.Width() - kInset, (line + 1) * height},
                     flags | Qt::AlignVCenter | Qt::TextSingleLine, QColor(Qt::black), colour);
}

} // namespace

QString NameBarCaption(std::uint8_t flags, const QString& name, const QString& description) {
    const bool withName = flags & nbName;
    const bool withDescription = flags & nbDescription;
    if (withName && withDescription)
        return Format(QStringLiteral("%s (%s)"), {name, description});
    if (withName)
        return name;
    if (withDescription)
        return description;
    return {};
}

QString NameBarShownCaption(const TFastDIB& bar, const QString& caption, const QString& dateTime) {
    const QFontMetrics metrics(bar.Font());
    int room = bar.Width() - 2 * kInset;
    if (!dateTime.isEmpty())
        room -= metrics.horizontalAdvance(dateTime) + kNameTimeGap;
    if (room <= 0)
        return {};
    return metrics.elidedText(caption, Qt::ElideRight, room);
}

void DrawNameBar(TFastDIB& bar, int width, bool opaque, const QString& caption, const QString& dateTime) {
    PrepareBar(bar, width, kNameBarHeight, opaque);
    DrawBarText(bar, NameBarShownCaption(bar, caption, dateTime), Qt::AlignLeft, QColor(Qt::white));
    if (!dateTime.isEmpty())
        DrawBarText(bar, dateTime, Qt::AlignRight, QColor(Qt::white));
}

std::vector<TInformationBarItem> InformationBarItems(const TFastDIB& bar,
                                                     const TPlaybackCameraInformation& information) {
    const bool frame = information.HasFrame;
    const QString label = GetLocalizedText(QStringLiteral("IDS_25022"));
    const QString verdict = GetLocalizedText(information.CertificateValid ? QStringLiteral("IDS_25023")
                                                                          : QStringLiteral("IDS_25024"));
    const QColor white(Qt::white);
    const std::vector<TInformationBarItem> items = {
        {Format(GetLocalizedText(QStringLiteral("IDS_25019")), {frame ? information.FPS : 0}), white},
        {Format(GetLocalizedText(QStringLiteral("IDS_25020")),
                {frame ? information.Width : 0, frame ? information.Height : 0}),
         white},
        {Format(GetLocalizedText(QStringLiteral("IDS_25021")),
                {frame ? information.FrameNum : std::int64_t(0),
                 frame ? information.RecordCount : std::int64_t(0)}),
         white},
        {Format(GetLocalizedText(QStringLiteral("IDS_25027")),
                {frame ? information.Compression : QStringLiteral("...")}),
         white},
        {label, white},
        {verdict, information.CertificateValid ? white : QColor(Qt::red)},
    };
    const QFontMetrics metrics(bar.Font());
    const int room = bar.Width() - kInset;
    const auto width = [&](std::size_t Index) { return metrics.horizontalAdvance(items[Index].Text); };
    const std::size_t verdictIndex = items.size() - 1;
    // "Certificado:" and the verdict stay together, the verdict close behind, unless the bar is
    // too narrow even for the two of them.
    const int verdictUnit = width(verdictIndex - 1) + kVerdictGap + width(verdictIndex);
    const bool verdictApart = kInset + verdictUnit > room;

    // Every item, line after line: on one line with the full gap when they all fit; else with a
    // narrow gap, each item that would cross the bar's end starting a new line.
    const auto layout = [&](int Gap, bool Wrap) {
        std::vector<TInformationBarItem> laid = items;
        int x = kInset;
        int line = 0;
        for (std::size_t i = 0; i < laid.size(); ++i) {
            const bool verdictFollows = i == verdictIndex && !verdictApart;
            const int unit = i + 1 == verdictIndex && !verdictApart ? verdictUnit : width(i);
            if (Wrap && !verdictFollows && x > kInset && x + unit > room) {
                ++line;
                x = kInset;
            }
            laid[i].X = x;
            laid[i].Line = line;
            x += width(i) + (i + 1 == verdictIndex && !verdictApart ? kVerdictGap : Gap);
        }
        return std::make_pair(laid, x - kItemGap);
    };
    auto [oneLine, end] = layout(kItemGap, false);
    if (end <= room)
        return oneLine;
    return layout(kNarrowItemGap, true).first;
}

int InformationBarLines(const std::vector<TInformationBarItem>& items) {
    int lines = 1;
    for (const TInformationBarItem& item : items)
        lines = std::max(lines, item.Line + 1);
    return lines;
}

int InformationBarHeight(int width, const TPlaybackCameraInformation& information) {
    // The items are measured in the bar's font at the bar's width; one row is enough for that.
    TFastDIB measure;
    measure.SetSize(std::max(width, 0), -1, 24);
    SetDIBFont(measure, kBarFace, kBarPointSize, 0, TDIBFontQuality::fqNonAntialiased);
    return InformationBarLines(InformationBarItems(measure, information)) * kInformationBarHeight;
}

void DrawInformationBar(TFastDIB& bar, int width, bool opaque,
                        const TPlaybackCameraInformation& information) {
    PrepareBar(bar, width, InformationBarHeight(width, information), opaque);
    const std::vector<TInformationBarItem> items = InformationBarItems(bar, information);
    for (const TInformationBarItem& item : items)
        DrawBarText(bar, item.Text, Qt::AlignLeft, item.Colour, item.X, item.Line, kInformationBarHeight);
}

QColor StatusLevelColour(std::uint8_t level) {
    switch (level) {
    case slWarning:
        return QColor(Qt::yellow);
    case slError:
        return QColor(Qt::red);
    default:
        return QColor(Qt::white);
    }
}

void DrawStatusBar(TFastDIB& bar, int width, bool opaque, const QString& text, std::uint8_t level) {
    PrepareBar(bar, width, kStatusBarHeight, opaque);
    // Smaller than the bars' size, the text reads only antialiased; on a transparent bar its edges
    // would blend into the key colour, so there it stays sharp.
    FitFont(bar, text, bar.Width() - 2 * kInset, kBarPointSize, TDIBFontQuality::fqNonAntialiased,
            opaque ? TDIBFontQuality::fqAntialiased : TDIBFontQuality::fqNonAntialiased);
    DrawBarText(bar, text, Qt::AlignLeft, StatusLevelColour(level));
}

void DrawNoVideoBand(TFastDIB& band, int width) {
    band.SetSize(std::max(width, 0), -kNoVideoBandHeight, 24);
    {
        TDIBPainter painter(band);
        if (painter.isActive())
            painter.fillRect(0, 0, band.Width(), kNoVideoBandHeight, QColor(Qt::black));
    }
    const QString text = GetLocalizedText(QStringLiteral("IDS_25012"));
    FitFont(band, text, band.Width() - 2 * kBandTextMargin, kBandPointSize, TDIBFontQuality::fqAntialiased,
            TDIBFontQuality::fqAntialiased);
    TDIBPainter painter(band);
    if (!painter.isActive())
        return;
    painter.setFont(band.Font());
    painter.setPen(QColor(Qt::white));
    painter.drawText(QRect(0, 0, band.Width(), kNoVideoBandHeight), Qt::AlignCenter | Qt::TextSingleLine,
                     text);
}
