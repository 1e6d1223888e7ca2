/*
 * Replays the items of a prepared report: PaintPage draws a page with the caller's painter,
 * RenderPage draws it into a new picture, and DataRows turns the texts back into a table. Both
 * ways of drawing go through PaintItems, which keeps the stored order, joins runs of bars and
 * hands the other items to PaintReportItem. The document itself is only read.
 */
#include "player/reports/ReportDocument.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Paints the items that Take accepts, each run of bars of one component as one shape.
template <typename F>
void PaintItems(QPainter& Painter, const std::vector<TReportItem>& Items, F Take) {
    // With a text at 0, bars of one component at 1 to 3 and a text at 4, the inner loop stops at 4
    // and the step back to 3 lets the outer loop arrive at 4; without it that text would be
    // skipped. Take is asked only about the first bar of a run, so it has to treat a component's
    // bars alike.
    for (std::size_t index = 0; index < Items.size(); ++index) {
        const TReportItem& item = Items[index];
        if (!Take(item))
            continue;
        if (item.Kind != rkBar) {
            PaintReportItem(Painter, item);
            continue;
        }
        QPainterPath bars;
        for (; index < Items.size() && Items[index].Kind == rkBar && Items[index].Name == item.Name; ++index)
            bars.addRect(Items[index].Rect);
        --index;
        // The path fills by Qt's odd-even rule, so the bars of a run must not overlap: an area
        // covered twice would stay unpainted.
        Painter.fillPath(bars, item.Color);
    }
}

} // namespace

bool IsReportDecorationBand(TReportBandType Band) {
    return Band == rbPageHeader || Band == rbPageFooter || Band == rbGroupHeader || Band == rbReportSummary;
}

// A Height below 1 becomes 1, since Qt refuses smaller pixel sizes.
QFont TReportFont::ToQFont() const {
    QFont font(Family);
    // Pixel sizes follow the painter's scale; point sizes would follow the device's resolution and
    // print at the wrong size on a printer.
    font.setPixelSize(std::max(1, Height));
    font.setBold(Bold);
    // Text is laid out the same on every device: the preview, the PDF and the printer agree on
    // where lines break.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void PaintReportItem(QPainter& Painter, const TReportItem& Item) {
    switch (Item.Kind) {
    case rkText:
        Painter.setFont(Item.Font.ToQFont());
        Painter.setPen(Item.Font.Color);
        Painter.drawText(Item.Rect, Item.Flags, Item.Text);
        break;
    case rkLine:
        // LineWidth grows with the painter's scale, except 0, which Qt draws one device pixel
        // wide.
        Painter.setPen(QPen(Item.Color, Item.LineWidth));
        Painter.drawLine(Item.Rect.topLeft(), Item.Rect.bottomRight());
        break;
    case rkFrame:
        Painter.setPen(QPen(Item.Color, Item.LineWidth));
        Painter.setBrush(Qt::NoBrush);
        Painter.drawRect(Item.Rect);
        break;
    case rkFill:
    case rkBar:
        Painter.fillRect(Item.Rect, Item.Color);
        break;
    case rkPicture:
        if (!Item.Picture.isNull())
            Painter.drawImage(Item.Rect, Item.Picture);
        break;
    }
}

void TReportDocument::PaintPage(QPainter& Painter, int Index) const {
    if (Index < 0 || Index >= PageCount())
        return;
    // Saved so that the hints, pen and font set here do not leak into the caller's later drawing.
    Painter.save();
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setRenderHint(QPainter::TextAntialiasing);
    PaintItems(Painter, Pages[std::size_t(Index)].Items, [](const TReportItem&) { return true; });
    Painter.restore();
}

QImage TReportDocument::RenderPage(int Index, double Scale, bool Texts) const {
    // Rounded up so that no part of the page is cut off: A4 at Scale 2 measures 1587.4 by 2245.04
    // and gives 1588 by 2246 pixels.
    QImage image(int(std::ceil(PageSize.width() * Scale)), int(std::ceil(PageSize.height() * Scale)),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    if (Index < 0 || Index >= PageCount())
        return image;
    QPainter painter(&image);
    painter.scale(Scale, Scale);
    if (Texts) {
        PaintPage(painter, Index);
        return image;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    PaintItems(painter, Pages[std::size_t(Index)].Items,
               [](const TReportItem& Item) { return Item.Kind != rkText; });
    return image;
}

std::vector<QStringList> TReportDocument::DataRows(bool DataOnly) const {
    std::vector<QStringList> rows;
    for (const TReportPage& page : Pages) {
        // Items of one line share their top (to a tenth of a pixel); the map orders the lines.
        std::map<long long, std::vector<const TReportItem*>> lines;
        for (const TReportItem& item : page.Items) {
            if (item.Kind != rkText || (DataOnly && item.Band != rbMasterData && item.Band != rbChild))
                continue;
            // Tops of 99.98 and 100.02 both give the key 1000 and so share a row. An empty text
            // still becomes a cell.
            lines[std::llround(item.Rect.top() * 10)].push_back(&item);
        }
        for (auto& [top, items] : lines) {
            // The stable sort keeps items with the same left edge in the order they were added.
            std::stable_sort(items.begin(), items.end(), [](const TReportItem* A, const TReportItem* B) {
                return A->Rect.left() < B->Rect.left();
            });
            QStringList row;
            for (const TReportItem* item : items)
                row.append(item->Text);
            rows.push_back(row);
        }
    }
    return rows;
}
