/*
 * Places and draws watermark texts on a bitmap. DrawWatermarkTexts hands the bitmap's size to
 * LayoutWatermarkTexts, which turns the enabled entries into positions and final point sizes, and
 * then draws each placement in turn. The layout touches no pixels and learns text extents only
 * through the measurer it is given. Measuring and drawing set their font through the same helper,
 * so the extents match what is drawn.
 */
#include "media/watermark/WatermarkTexts.h"

#include "foundation/graphics/GraphicsLibrary.h"

#include <QColor>
#include <QFontMetrics>

#include <cmath>

namespace {

const QString kFaceName = QStringLiteral("Verdana");

void SetWatermarkFont(TFastDIB& bitmap, int pointSize) {
    SetDIBFont(bitmap, kFaceName, pointSize, 0, TDIBFontQuality::fqAntialiased);
}

class TFontMeasurer final : public TWatermarkTextMeasurer {
public:
    QSize Measure(const QString& text, int pointSize) const override {
        // An empty bitmap carries the font without pixels, so the font is made in one place.
        TFastDIB carrier;
        SetWatermarkFont(carrier, pointSize);
        const QFontMetrics metrics(carrier.Font());
        return {metrics.horizontalAdvance(text), metrics.height()};
    }
};

// Red sits in the lowest byte: 0x000080FF gives red 255, green 128, blue 0. The top byte is
// ignored.
QColor ColourOf(std::uint32_t value) {
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

} // namespace

const TWatermarkTextMeasurer& FontWatermarkTextMeasurer() {
    // One instance serves all callers; its construction is thread-safe and it has no members to
    // share.
    static const TFontMeasurer measurer;
    return measurer;
}

// Uses each entry's own size, before any reduction to the area's width; with no match the sum is
// 0.
int MeasureWatermarkTexts(std::span<const TCameraWatermarkData> entries, std::int32_t position,
                          const TWatermarkTextMeasurer& measurer) {
    int sum = 0;
    for (const TCameraWatermarkData& entry : entries)
        if (entry.UseWatermark && entry.Text.Position == position)
            sum += measurer.Measure(entry.Text.Text, entry.Text.Size).height();
    return sum;
}

std::vector<TWatermarkPlacement> LayoutWatermarkTexts(int width, int height,
                                                      std::span<const TCameraWatermarkData> entries,
                                                      const TRect& margins,
                                                      const TWatermarkTextMeasurer& measurer) {
    const TRect area{margins.Left + 4, margins.Top + 4, width - margins.Right - 4,
                     height - margins.Bottom - 4};
    // Left and right corners share these edges, so a text at the top right also pushes the next
    // top-left one down.
    int runningTop = area.Top;
    int runningBottom = area.Bottom;
    // The centre line is measured inside the area, so that margins kept for bars or borders push
    // the centred block along with the corners instead of letting it slide into them.
    int centre = area.Top + (area.Bottom - area.Top) / 2;
    const int centred = MeasureWatermarkTexts(entries, cwCenter, measurer);
    // Moves the line from the middle of the block to its bottom, since centred texts stack
    // upwards. With a middle of 116 and heights 8 and 6 it becomes 123; the texts then start at
    // 115 and 109.
    if (centred > 0)
        centre += centred / 2;

    std::vector<TWatermarkPlacement> placements;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TCameraWatermarkData& entry = entries[i];
        if (!entry.UseWatermark)
            continue;
        int pointSize = entry.Text.Size;
        QSize text = measurer.Measure(entry.Text.Text, pointSize);
        if (text.width() > area.Width()) {
            // Scales by the ratio of the widths and rounds down: 26 points at 600 pixels in a
            // 300-pixel area become 13. The text is measured again because both its width and
            // height are needed at the new size.
            pointSize = int(std::floor(double(entry.Text.Size) * area.Width() / text.width()));
            text = measurer.Measure(entry.Text.Text, pointSize);
        }
        // The index counts disabled entries too, so it still finds the right entry when drawing.
        TWatermarkPlacement placement{int(i), pointSize, 0, 0};
        switch (entry.Text.Position) {
        case cwTopLeft:
            placement.X = area.Left;
            placement.Y = runningTop;
            runningTop += text.height();
            break;
        case cwTopRight:
            placement.X = area.Right - text.width();
            placement.Y = runningTop;
            runningTop += text.height();
            break;
        case cwCenter:
            placement.Y = centre - text.height();
            centre = placement.Y;
            placement.X = area.Left + (area.Right - area.Left) / 2 - text.width() / 2;
            break;
        case cwBottomLeft:
            // Y is a text's top, so the edge moves up before it is used; the first bottom entry
            // ends up lowest.
            runningBottom -= text.height();
            placement.X = area.Left;
            placement.Y = runningBottom;
            break;
        case cwBottomRight:
            runningBottom -= text.height();
            placement.X = area.Right - text.width();
            placement.Y = runningBottom;
            break;
        default:
            // Later entries are dropped as well, even those with a valid position.
            return placements;
        }
        placements.push_back(placement);
    }
    return placements;
}

void DrawWatermarkTexts(TFastDIB& bitmap, std::span<const TCameraWatermarkData> entries,
                        const TRect& margins) {
    if (bitmap.IsEmpty() || bitmap.Bpp() == 8)
        return;
    // The height is taken without its sign, as a bitmap may be created with a negative one.
    const auto placements = LayoutWatermarkTexts(bitmap.Width(), bitmap.AbsHeight(), entries, margins,
                                                 FontWatermarkTextMeasurer());
    for (const TWatermarkPlacement& placement : placements) {
        const TCameraWatermarkText& text = entries[std::size_t(placement.Index)].Text;
        // Set for each text, because sizes differ between entries and may have been reduced by the
        // layout.
        SetWatermarkFont(bitmap, placement.PointSize);
        // The rectangle only anchors the text's top-left; the text is never wrapped or clipped.
        const TRect anchor{placement.X, placement.Y, placement.X + bitmap.Width() * 2,
                           placement.Y + bitmap.AbsHeight() * 2};
        DrawShadowedText(bitmap, text.Text, anchor, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         QColor(Qt::black), ColourOf(text.Color));
    }
}
