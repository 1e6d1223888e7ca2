/*
 * Draws a text into a report page as a background fill, one text item per character, and frame
 * lines. GetData must run before Draw, because it evaluates the highlight condition whose result
 * picks the font and the background.
 */
#include "player/reports/LicensePlateTextView.h"

#include <QFontMetricsF>

#include <cmath>

QString TfrxLicensePlateTextView::GetDescription() {
    return QStringLiteral("Use this component to show license plates text");
}

void TfrxLicensePlateTextView::GetData() {
    HighlightActive = Highlight && Highlight->Condition && Highlight->Condition();
}

void TfrxLicensePlateTextView::Draw(TReportPage& Page, TReportBandType Band) const {
    TReportFont font = HighlightActive ? Highlight->Font : Font;
    // Converts points to pixels: 12 points at 96 pixels per inch give 16. A highlight font keeps
    // its own height.
    if (!HighlightActive)
        font.Height = int(std::lround(FontSize * ReportPixelsPerInch / 72.0));
    // The highlight's colour comes first, then the view's own, then white; an invalid colour
    // counts as not set.
    const QColor background = HighlightActive && Highlight->Color.isValid() ? Highlight->Color
                              : Color.isValid()                             ? Color
                                                                            : QColor(Qt::white);
    Page.Items.push_back({rkFill, Band, Name, Rect, {}, {}, 0, background, 1.0, {}});

    const QFontMetricsF metrics(font.ToQFont());
    const double textHeight = metrics.height();
    double x = Rect.left() + std::round(GapX) + FrameLeftWidth;
    double y = Rect.top() + FrameTopWidth;
    if (VerticalAlignment & Qt::AlignBottom)
        y = Rect.bottom() - textHeight - FrameTopWidth;
    else if (VerticalAlignment & Qt::AlignVCenter)
        y = Rect.center().y() - textHeight / 2;
    // The gap is added after alignment, so it moves bottom-aligned text down as well: a bottom of
    // 140, text height 16, frame 1 and gap 2 give 140 - 16 - 1 + 2 = 125.
    y += std::round(GapY);
    for (const QChar c : Text) {
        // Each character is measured alone, so no kerning applies. Advances of 10 and 8 put the
        // second character at x + 10 and the third at x + 18.
        const double width = metrics.horizontalAdvance(c);
        Page.Items.push_back({rkText,
                              Band,
                              Name,
                              QRectF(x, y, width, textHeight),
                              QString(c),
                              font,
                              int(Qt::AlignLeft | Qt::AlignTop) | Qt::TextDontClip,
                              Qt::black,
                              1.0,
                              {}});
        x += width;
    }

    // A frame width of zero adds no line item.
    const auto line = [&](QPointF From, QPointF To, double Width) {
        if (Width > 0)
            Page.Items.push_back({rkLine, Band, Name, QRectF(From, To), {}, {}, 0, FrameColor, Width, {}});
    };
    line(Rect.topLeft(), Rect.bottomLeft(), FrameLeftWidth);
    line(Rect.topLeft(), Rect.topRight(), FrameTopWidth);
}
