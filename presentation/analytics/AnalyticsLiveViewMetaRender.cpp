/*
 * Draws analytics metadata (zones, tracked objects and counters) over a video render, as small
 * overlay pictures in control coordinates. A render call maps the reference size of its list onto
 * the picture's place, then walks the list with a running index that says which overlay of its own
 * kind comes next. Every element describes the picture it wants; an overlay already holding that
 * picture is kept, otherwise it is drawn again and the description stored. Overlays beyond the
 * final index go back to the render. The zoom state is shared by the three render calls and set
 * afresh at the start of the drawing part of each, before any element is placed.
 */
#include "presentation/analytics/AnalyticsLiveViewMetaRender.h"

#include "domain/analytics/PointArrays.h"
#include "foundation/graphics/DIBPainter.h"
#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/util/GeneralFunctions.h"
#include "platform/base/Rounding.h"
#include "presentation/render/OverlayZoom.h"
#include "presentation/render/VideoRender.h"
#include "ui/controls/DrawingHelpers.h"

#include <QFontMetrics>
#include <QPolygon>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

const QString kLabelFace = QStringLiteral("DejaVu Sans");
constexpr int kLabelSize = 10;
constexpr int kZoneMargin = 6;
constexpr int kZoneAlpha = 80;
constexpr int kTripwireWidth = 6;
constexpr int kBoxFrame = 2;
// Both the row height of a feature emoji and the width of the column kept for the emojis left of
// the box: the emoji plus a gap of 4 pixels.
constexpr int kEmojiStep = TAnalyticsObjectPropertyEmojis::EmojiSize + 4;
// Counter font sizes kept before the cache starts again.
constexpr std::size_t kMaxCachedFontSizes = 1024;

// Colours here carry red in the lowest byte (0x00BBGGRR), so this is red and the next one,
// 0x00FFFF, is yellow.
constexpr std::uint32_t kAlarmedColor = 0x0000FF;
constexpr std::uint32_t kObjectColor = 0x00FFFF;

// Takes red from the lowest byte, so 0x00FFFF becomes red 255, green 255, blue 0. Bits above the
// lowest 24 are ignored.
QColor ToQColor(std::uint32_t colour) {
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

// Asked for every element before an overlay is taken, so an element with a refused size uses up no
// place in its list.
bool Drawable(int width, int height) {
    return OverlaySizeDrawable(width, height);
}

// Every pixel of the rows [top, bottom) and columns [left, right) becomes `colour` (0x00BBGGRR),
// the fourth byte of a 32-bit picture `fourth`.
void FillRect(TFastDIB& dib, int left, int top, int right, int bottom, std::uint32_t colour,
              std::uint8_t fourth = 0) {
    // Clips to the bitmap, so callers may pass edges outside it. A rectangle left empty or turned
    // inside out draws nothing, which RenderObjects relies on for very small boxes.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, dib.Width());
    bottom = std::min(bottom, dib.AbsHeight());
    if (left >= right || top >= bottom)
        return;
    const int step = dib.BytesPerPixel();
    // Bytes in memory order: blue, green, red, fourth. The copies take BytesPerPixel of them, so a
    // 24-bit bitmap drops the fourth byte; the format must have 3 or 4 bytes per pixel.
    const std::uint8_t pixel[4] = {std::uint8_t(colour >> 16), std::uint8_t(colour >> 8),
                                   std::uint8_t(colour), fourth};
    // The top row is written pixel by pixel, then copied as a block to the rows below. Row
    // addresses come from Line, so the code does not depend on the row stride or direction.
    std::uint8_t* first = dib.Line(top) + std::size_t(left) * step;
    for (int x = left; x < right; ++x)
        std::memcpy(first + std::size_t(x - left) * step, pixel, std::size_t(step));
    const std::size_t bytes = std::size_t(right - left) * step;
    for (int y = top + 1; y < bottom; ++y)
        std::memcpy(dib.Line(y) + std::size_t(left) * step, first, bytes);
}

void Fill(TFastDIB& dib, std::uint32_t colour, std::uint8_t fourth = 0) {
    FillRect(dib, 0, 0, dib.Width(), dib.AbsHeight(), colour, fourth);
}

// Not antialiased on purpose of the colour key: smoothed edges would mix the text colour with the
// key and leave a fringe that no longer equals the key. The scratch bitmap serves just to build
// the font the way SetDIBFont does.
QFont LabelFont(int size) {
    TFastDIB scratch;
    SetDIBFont(scratch, kLabelFace, size, fsBold, TDIBFontQuality::fqNonAntialiased);
    return scratch.Font();
}

// Each line in black one pixel down and right, then in `colour`, line under line from the top.
void DrawLines(TFastDIB& dib, const QStringList& lines, const QColor& colour) {
    // The font comes from the bitmap, so the caller must set it before calling. The shadow needs
    // one pixel more to the right and below, which the label and counter sizes allow for.
    TDIBPainter painter(dib);
    const QFontMetrics metrics(painter.font());
    int y = 0;
    for (const QString& line : lines) {
        const int height = metrics.height();
        const QRect area(0, y, dib.Width(), height);
        painter.setPen(Qt::black);
        painter.drawText(area.translated(1, 1), Qt::AlignLeft | Qt::AlignTop, line);
        painter.setPen(colour);
        painter.drawText(area, Qt::AlignLeft | Qt::AlignTop, line);
        y += height;
    }
}

QList<QPoint> ToQPoints(const TPointArray& points) {
    QList<QPoint> result;
    result.reserve(qsizetype(points.size()));
    for (const TPoint& point : points)
        result.append(QPoint(point.X, point.Y));
    return result;
}

} // namespace

TAnalyticsLiveViewMetaRender::TAnalyticsLiveViewMetaRender(TVideoRender* render)
    : render_(render), options_(GetAllMetaRenderOptions()) {}

TAnalyticsLiveViewMetaRender::~TAnalyticsLiveViewMetaRender() = default;

// Changes the set alone; what is on screen follows at the next render call.
void TAnalyticsLiveViewMetaRender::SetRenderOption(TAnalyticsMetaRenderOptionType option, bool value) {
    if (value)
        options_.Include(option);
    else
        options_.Exclude(option);
}

// Gives the overlay at this index, or makes a new one at the end of the list. It relies on index
// never exceeding the list size, which holds because callers advance it by one, and just after a
// successful Take. Null means the render gave no overlay; the list is then unchanged.
TAnalyticsLiveViewMetaRender::TElement* TAnalyticsLiveViewMetaRender::Take(TOverlays& overlays, int index) {
    if (index < int(overlays.size()))
        return &overlays[std::size_t(index)];
    TVideoRenderOverlay* overlay = render_->CriarOverlay();
    ++overlaysCreated_;
    if (!overlay)
        return nullptr;
    overlays.push_back({overlay, {}});
    return &overlays.back();
}

// Decides whether an element must be drawn. False means the overlay already shows the wanted
// picture and the caller is done. True means the caller must draw the bitmap, call ProjectZoom and
// then store `wanted` in the element.
bool TAnalyticsLiveViewMetaRender::Place(TElement& element, TElementPicture& wanted, int x, int y,
                                         bool alphaBlend) {
    wanted.Zoomed = zoom_.Zoomed;
    // The position joins the comparison only while zoomed. Unzoomed, a box of 40 by 80 moving from
    // x 100 to 110 still compares equal and its overlay is just moved; zoomed, the changed X
    // forces a new drawing.
    if (zoom_.Zoomed) {
        wanted.Shown = zoom_.Shown;
        wanted.Image = zoom_.Image;
        wanted.X = x;
        wanted.Y = y;
    }
    if (element.Picture.Kind != TElementPicture::epNone && element.Picture == wanted) {
        // Zoomed, the picture was cut for this very place and the overlay stands where the cut
        // put it.
        if (!zoom_.Zoomed) {
            element.Overlay->SetDados(x, y, ovControle, kAnalyticsColorKey, alphaBlend, 255);
            element.Overlay->SetVisible(true);
        }
        return false;
    }
    // Unknown until the caller has drawn it.
    element.Picture = {};
    element.Overlay->SetDados(x, y, ovControle, kAnalyticsColorKey, alphaBlend, 255);
    return true;
}

// Shortens the list to `index` entries from the end, so the overlays in use keep their places; 0
// empties it. The entry leaves the list before its overlay is released, and without a render it is
// simply dropped.
void TAnalyticsLiveViewMetaRender::GiveBack(TOverlays& overlays, int index) {
    while (int(overlays.size()) > index) {
        TVideoRenderOverlay* overlay = overlays.back().Overlay;
        overlays.pop_back();
        if (render_)
            render_->LiberarOverlay(overlay);
    }
}

// Takes everything off the picture but keeps the counter list, so GetCounters still answers
// afterwards, and the cached font sizes.
void TAnalyticsLiveViewMetaRender::ClearRender() {
    GiveBack(objectOverlays_, 0);
    GiveBack(counterOverlays_, 0);
    GiveBack(zoneOverlays_, 0);
}

// Needs a render: callers check render_ first.
QRect TAnalyticsLiveViewMetaRender::ImageRect() const {
    return render_->GetRectBitmap();
}

namespace {

// Maps metadata coordinates of a reference size into the control.
struct TMapping {
    // Where the picture stands in the control. Width and Height are the reference size and must be
    // positive, since the methods divide by them; callers check this before building a mapping.
    QRect Image;
    std::int32_t Width;
    std::int32_t Height;
    int X(std::int32_t value) const {
        // Multiplied in 64 bits before dividing, so large coordinates do not overflow. With an
        // image 640 wide at left 10 and a reference width of 1000, the value 500 gives 640 * 500 /
        // 1000 + 10 = 330.
        return int(std::int64_t(Image.width()) * value / Width + Image.left());
    }
    int Y(std::int32_t value) const {
        return int(std::int64_t(Image.height()) * value / Height + Image.top());
    }
    // Edges are mapped one by one rather than as position plus size, so rectangles that touch in
    // the metadata still touch in the control.
    TRect Map(const TRect& rect) const { return {X(rect.Left), Y(rect.Top), X(rect.Right), Y(rect.Bottom)}; }
    // Scaled to the image size, not yet moved by its top-left.
    TPointArray Scale(const TPointArray& points) const {
        return ScalePointArray(points, Width, Height, Image.width(), Image.height());
    }
};

} // namespace

// Called once the whole picture is drawn and before its description is stored; it uses the zoom
// state set at the start of the running render call.
void TAnalyticsLiveViewMetaRender::ProjectZoom(TVideoRenderOverlay& overlay, TFastDIB& bitmap) {
    zoom_.Project(overlay, bitmap);
}

// Zones that are switched off, not drawable or left without an overlay do not advance the index,
// so the overlays in use stay packed at the front. A list without a positive reference size ends
// with index 0 and removes all zones.
void TAnalyticsLiveViewMetaRender::RenderZones(TAnalyticsZoneList& zones) {
    if (!render_)
        return;
    int index = 0;
    if (zones.Width > 0 && zones.Height > 0) {
        const TMapping map{ImageRect(), zones.Width, zones.Height};
        zoom_ = TOverlayZoom::Of(*render_, map.Image);
        for (TAnalyticsZone* zone : zones) {
            if ((zone->ZoneStyle == azsPolygon && !options_.Contains(mroZones)) ||
                (zone->ZoneStyle == azsTripwire && !options_.Contains(mroLines)))
                continue;
            TPointArray points = map.Scale(zone->Position);
            const TRect bounds = GetPointArrayBounds(points);
            // A margin on both sides: bounds 80 wide give a picture of 92.
            const int width = bounds.Width() + 2 * kZoneMargin;
            const int height = bounds.Height() + 2 * kZoneMargin;
            if (!Drawable(width, height))
                continue;
            TElement* element = Take(zoneOverlays_, index);
            if (!element)
                continue;
            ++index;
            TElementPicture wanted(TElementPicture::epZone, width, height, std::uint32_t(zone->Color));
            wanted.Style = std::uint8_t(zone->ZoneStyle);
            // Points are kept relative to the picture, so a zone of the same shape elsewhere
            // compares equal. With bounds.Left 100 the leftmost point lands in column 6, and the
            // overlay placed 6 pixels further left puts it back at 100 plus the image's left.
            wanted.Points = OffsetPointArray(points, kZoneMargin - bounds.Left, kZoneMargin - bounds.Top);
            if (!Place(*element, wanted, bounds.Left + map.Image.left() - kZoneMargin,
                       bounds.Top + map.Image.top() - kZoneMargin, true))
                continue;
            TVideoRenderOverlay& overlay = *element->Overlay;
            TOverlayBitmapUpdate update(overlay);
            TFastDIB& bitmap = update.Bitmap();
            // A negative height asks for rows stored from the top down. Zones need 32 bits because
            // SetDIBAlpha below works with an alpha for each pixel.
            bitmap.SetSize(width, -height, 32);
            Fill(bitmap, kAnalyticsColorKey);
            const QColor colour = ToQColor(wanted.Colour);
            if (zone->ZoneStyle == azsTripwire) {
                DrawPolyline(bitmap, ToQPoints(wanted.Points), QPen(colour, kTripwireWidth));
            } else if (zone->ZoneStyle == azsPolygon) {
                TDIBPainter painter(bitmap);
                painter.setPen(QPen(colour, 1));
                // Outline and inside are painted solid; the see-through look comes from the alpha
                // set at the end.
                painter.setBrush(colour);
                painter.drawPolygon(QPolygon(ToQPoints(wanted.Points)));
            }
            ProjectZoom(overlay, bitmap);
            // Must follow the projection, so that the alpha is set on the pixels finally shown. It
            // finds the background by the key colour, which is why the bitmap was filled with it
            // first.
            SetDIBAlpha(bitmap, kZoneAlpha, TColorKeyMode::ckTransparentKey, kAnalyticsColorKey);
            // Stored last: until here the element's description is empty, so a drawing that did
            // not finish is never taken for a valid one.
            element->Picture = std::move(wanted);
        }
    }
    GiveBack(zoneOverlays_, index);
}

// An object takes up to four overlays, in the order trail, box, features, label, all from one
// list. When an element disappears, later ones move to other overlays; the kind in the description
// then keeps, for instance, a box from being taken for a trail, and what differs is redrawn.
void TAnalyticsLiveViewMetaRender::RenderObjects(TAnalyticsObjectsList& objects) {
    if (!render_)
        return;
    int index = 0;
    // Advances the index only when there is an overlay, as Take requires.
    const auto next = [&]() {
        TElement* element = Take(objectOverlays_, index);
        if (element)
            ++index;
        return element;
    };
    if (objects.Width > 0 && objects.Height > 0) {
        const TMapping map{ImageRect(), objects.Width, objects.Height};
        zoom_ = TOverlayZoom::Of(*render_, map.Image);
        // Made when a label is first measured or drawn: a steady scene needs neither.
        std::optional<QFont> labelFont;
        std::optional<QFontMetrics> labelMetrics;
        const auto makeLabelFont = [&] {
            if (labelFont)
                return;
            labelFont = LabelFont(kLabelSize);
            labelMetrics.emplace(*labelFont);
        };
        for (TAnalyticsObject* object : objects) {
            // The option hides objects without alarm; alarmed ones are drawn whatever it says.
            if (!object->Alarmed && !options_.Contains(mroObjectNonAlarmedObjects))
                continue;
            // -1 stands for no custom colour; any other value wins even over the alarm colour.
            const std::uint32_t colourValue = object->CustomColor != -1
                                                  ? std::uint32_t(object->CustomColor)
                                                  : (object->Alarmed ? kAlarmedColor : kObjectColor);
            const QColor colour = ToQColor(colourValue);
            const TRect box = map.Map(object->Position);

            if (options_.Contains(mroObjectTrail)) {
                TPointArray points = map.Scale(object->Trail);
                const TRect bounds = GetPointArrayBounds(points);
                // One pixel of border on each side, so a straight vertical trail with bounds of
                // width 0 still gets a picture 2 wide, with its points in column 1.
                TElement* element = Drawable(bounds.Width() + 2, bounds.Height() + 2) ? next() : nullptr;
                if (element) {
                    TElementPicture wanted(TElementPicture::epTrail, bounds.Width() + 2, bounds.Height() + 2,
                                           colourValue);
                    wanted.Points = OffsetPointArray(points, 1 - bounds.Left, 1 - bounds.Top);
                    if (Place(*element, wanted, bounds.Left + map.Image.left() - 1,
                              bounds.Top + map.Image.top() - 1, false)) {
                        TOverlayBitmapUpdate update(*element->Overlay);
                        TFastDIB& bitmap = update.Bitmap();
                        bitmap.SetSize(wanted.Width, -wanted.Height, 24);
                        Fill(bitmap, kAnalyticsColorKey);
                        DrawPolyline(bitmap, ToQPoints(wanted.Points), QPen(colour, 1));
                        ProjectZoom(*element->Overlay, bitmap);
                        element->Picture = std::move(wanted);
                    }
                }
            }

            if (options_.Contains(mroObjectBox) && Drawable(box.Width(), box.Height())) {
                if (TElement* element = next()) {
                    TElementPicture wanted(TElementPicture::epBox, box.Width(), box.Height(), colourValue);
                    if (Place(*element, wanted, box.Left, box.Top, false)) {
                        TOverlayBitmapUpdate update(*element->Overlay);
                        TFastDIB& bitmap = update.Bitmap();
                        bitmap.SetSize(box.Width(), -box.Height(), 24);
                        Fill(bitmap, colourValue);
                        // The whole picture was filled with the colour, and this cuts out the
                        // inside, leaving a frame of 2 pixels. For a box 40 wide, columns 2 to 37
                        // become the key. A box up to 4 pixels wide or high has no inside and
                        // stays solid.
                        FillRect(bitmap, kBoxFrame, kBoxFrame, box.Width() - kBoxFrame,
                                 box.Height() - kBoxFrame, kAnalyticsColorKey);
                        ProjectZoom(*element->Overlay, bitmap);
                        element->Picture = std::move(wanted);
                    }
                }
            }

            // The same option governs these emojis and the age line of the label. An object
            // without the property, or with one of another type, gives null and is skipped.
            const auto* features = options_.Contains(mroObjectFaceBio)
                                       ? dynamic_cast<TAnalyticsObjectPropertyPersonFeatures*>(
                                             object->Properties.GetProperty(aopPersonFeatures))
                                       : nullptr;
            if (features) {
                int count = 0;
                // One bit for each feature, used to compare pictures, while the count gives the
                // height. Features 0 and 3 give 1 + 8 = 9 and two rows.
                std::uint16_t set = 0;
                for (int feature = 0; feature < 16; ++feature)
                    if (features->Features.Contains(TAnalyticsObjectPropertyPersonFeatureType(feature))) {
                        ++count;
                        set |= std::uint16_t(1u << feature);
                    }
                // The picture starts one emoji column left of the box and ends at its right edge.
                // Emojis are drawn at x 0, so they stand beside the box, not on it.
                const int left = box.Left - kEmojiStep;
                TElement* element = Drawable(box.Right - left, count * kEmojiStep) ? next() : nullptr;
                TElementPicture wanted(TElementPicture::epFeatures, box.Right - left, count * kEmojiStep);
                wanted.Features = set;
                if (element && Place(*element, wanted, left, box.Top, true)) {
                    TOverlayBitmapUpdate update(*element->Overlay);
                    TFastDIB& bitmap = update.Bitmap();
                    bitmap.SetSize(wanted.Width, -wanted.Height, 32);
                    // Transparent: the key of a per-pixel alpha picture.
                    Fill(bitmap, 0);
                    {
                        // The painter lives in a block of its own so that it has finished with the
                        // bitmap before ProjectZoom works on it.
                        TDIBPainter painter(bitmap, TDIBAlphaMode::amPremultiplied);
                        int y = 0;
                        for (int feature = 0; feature < 16; ++feature) {
                            const auto type = TAnalyticsObjectPropertyPersonFeatureType(feature);
                            if (!features->Features.Contains(type))
                                continue;
                            TFastDIB* emoji = emojis_.GetEmoji(GetPersonFeatureEmojiResourceName(type));
                            // A feature without an emoji takes no row: the next one moves up, and
                            // the height already counted for it stays transparent at the bottom.
                            if (!emoji)
                                continue;
                            constexpr int size = TAnalyticsObjectPropertyEmojis::EmojiSize;
                            // Scales the emoji from its own size to EmojiSize. One of 32 bits is
                            // blended with its alpha; others are drawn opaque.
                            DrawDIB(painter, QRectF(0, y, size, size), *emoji,
                                    QRectF(0, 0, emoji->Width(), emoji->AbsHeight()),
                                    emoji->Bpp() == 32 ? TDIBAlphaMode::amPremultiplied
                                                       : TDIBAlphaMode::amOpaque);
                            y += kEmojiStep;
                        }
                    }
                    ProjectZoom(*element->Overlay, bitmap);
                    element->Picture = std::move(wanted);
                }
            }

            QStringList lines;
            // Adds a line only when its option is on and the object has text for it, so the label
            // has no blank rows. The order of the calls below is the order of the lines.
            const auto addLine = [&](TAnalyticsMetaRenderOptionType option,
                                     TAnalyticsObjectPropertyType type) {
                if (!options_.Contains(option))
                    return;
                QString text = object->Properties.GetValue(type);
                if (!text.isEmpty())
                    lines.append(std::move(text));
            };
            addLine(mroObjectClassification, aopClassification);
            addLine(mroObjectArea, aopArea);
            addLine(mroObjectSpeed, aopSpeed);
            addLine(mroObjectHeight, aopHeight);
            addLine(mroObjectFaceBio, aopAge);
            // The label is the last element of an object, so skipping the rest of the loop loses
            // nothing; an element added after it would have to change this.
            if (lines.isEmpty())
                continue;
            // The overlay this label would take holds its lines already: their size is known.
            int width = 0;
            int height = 0;
            const TElementPicture* held =
                index < int(objectOverlays_.size()) ? &objectOverlays_[std::size_t(index)].Picture : nullptr;
            // A label with the same lines in this place spares measuring the text. The entry is
            // read before next() can make the list grow.
            if (held && held->Kind == TElementPicture::epLabel && held->Lines == lines) {
                width = held->Width;
                height = held->Height;
            } else {
                makeLabelFont();
                for (const QString& line : lines)
                    width = std::max(width, labelMetrics->horizontalAdvance(line));
                // The extra pixel in width and height is for the shadow: two lines of height 12
                // need 25 rows.
                ++width;
                height = int(lines.size()) * labelMetrics->height() + 1;
            }
            TElement* element = Drawable(width, height) ? next() : nullptr;
            if (!element)
                continue;
            // The label stands above the box, unless it would reach over the control's top. With
            // box.Top 40 and height 25 it starts at 15; with box.Top 20 it would start at -5, so
            // it goes inside the box at 23.
            int top = box.Top - height;
            if (top < 0)
                top = box.Top + 3;
            TElementPicture wanted(TElementPicture::epLabel, width, height, colourValue);
            wanted.Lines = std::move(lines);
            if (!Place(*element, wanted, box.Left + 3, top, false))
                continue;
            // Still needed here: when the size came from the held label, no font has been made
            // yet, though a new colour alone can require drawing.
            makeLabelFont();
            TOverlayBitmapUpdate update(*element->Overlay);
            TFastDIB& bitmap = update.Bitmap();
            bitmap.SetSize(width, -height, 24);
            bitmap.SetFont(*labelFont);
            Fill(bitmap, kAnalyticsColorKey);
            DrawLines(bitmap, wanted.Lines, colour);
            ProjectZoom(*element->Overlay, bitmap);
            element->Picture = std::move(wanted);
        }
    }
    GiveBack(objectOverlays_, index);
}

// Tries sizes upwards and returns the last one before the first that does not fit: 0 when even
// size 1 is too big, 100 when 99 still fits. Name and value stand on two lines, so the wider text
// and twice the line height count. The limits are strict: a width of 100 takes text up to 98 wide.
int TAnalyticsLiveViewMetaRender::FitCounterFontSize(const QString& first, const QString& second, int width,
                                                     int height) {
    for (int size = 1; size <= 99; ++size) {
        const QFontMetrics metrics(LabelFont(size));
        const int wider = std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
        if (!(wider + 1 < width && 2 * metrics.height() + 1 < height))
            return size - 1;
    }
    return 100;
}

// Fitting builds a font for every size it tries, so results are kept by name, value and place
// size, the inputs that decide them.
int TAnalyticsLiveViewMetaRender::CounterFontSize(const TAnalyticsCounter& counter, int width, int height) {
    const auto key = std::make_tuple(counter.Name, counter.Value, width, height);
    const auto found = counterFontSizes_.find(key);
    if (found != counterFontSizes_.end())
        return found->second;
    // A counter's changing value makes a new key each time, so the cache is emptied when full
    // instead of growing without end.
    if (counterFontSizes_.size() >= kMaxCachedFontSizes)
        counterFontSizes_.clear();
    ++counterFontMeasurements_;
    const int size = FitCounterFontSize(counter.Name, QString::number(counter.Value), width, height);
    counterFontSizes_.emplace(key, size);
    return size;
}

// The list is taken over before the render is checked, so GetCounters answers even without a
// render, and also for counters whose drawing is switched off.
void TAnalyticsLiveViewMetaRender::RenderCounters(TAnalyticsCounterList& counters) {
    counters_.Assign(counters);
    if (!render_)
        return;
    int index = 0;
    if (counters.Width > 0 && counters.Height > 0 && options_.Contains(mroCounters)) {
        const TMapping map{ImageRect(), counters.Width, counters.Height};
        zoom_ = TOverlayZoom::Of(*render_, map.Image);
        for (TAnalyticsCounter* counter : counters) {
            const TRect place = map.Map(counter->Position);
            if (!Drawable(place.Width(), place.Height()))
                continue;
            TElement* element = Take(counterOverlays_, index);
            if (!element)
                continue;
            ++index;
            TElementPicture wanted(TElementPicture::epCounter, place.Width(), place.Height(),
                                   std::uint32_t(counter->Color));
            // Both texts belong to the description, so a new value causes a redraw. The font size
            // need not: it follows from the texts and the picture size.
            wanted.Lines = {counter->Name, QString::number(counter->Value)};
            if (!Place(*element, wanted, place.Left, place.Top, false))
                continue;
            // Looked up only after Place has asked for a drawing, so an unchanged counter costs no
            // measuring.
            const int size = CounterFontSize(*counter, place.Width(), place.Height());
            TOverlayBitmapUpdate update(*element->Overlay);
            TFastDIB& bitmap = update.Bitmap();
            bitmap.SetSize(place.Width(), -place.Height(), 24);
            Fill(bitmap, kAnalyticsColorKey);
            bitmap.SetFont(LabelFont(size));
            DrawLines(bitmap, wanted.Lines, ToQColor(wanted.Colour));
            ProjectZoom(*element->Overlay, bitmap);
            element->Picture = std::move(wanted);
        }
    }
    GiveBack(counterOverlays_, index);
}

TAnalyticsLiveViewMetaRenderCounterDataArray TAnalyticsLiveViewMetaRender::GetCounters() {
    TAnalyticsLiveViewMetaRenderCounterDataArray result;
    for (TAnalyticsCounter* counter : counters_)
        result.push_back({counter->ID, counter->Name});
    return result;
}

// x and y count from the top-left of the picture, not of the control, which is why the mapping
// below starts at 0, 0. Where counters overlap, all that cover the point are returned, in list
// order.
TAnalyticsLiveViewMetaRenderCounterDataArray TAnalyticsLiveViewMetaRender::GetCountersAtPos(int x, int y) {
    TAnalyticsLiveViewMetaRenderCounterDataArray result;
    // Without a positive reference size the mapping would divide by zero.
    if (!render_ || counters_.Width <= 0 || counters_.Height <= 0)
        return result;
    const QRect image = ImageRect();
    const TMapping map{QRect(0, 0, image.width(), image.height()), counters_.Width, counters_.Height};
    for (TAnalyticsCounter* counter : counters_) {
        const TRect place = map.Map(counter->Position);
        // Left and top belong to the counter, right and bottom do not: one from 10 to 20 is hit at
        // 10 to 19, so neighbours sharing an edge are not both hit there.
        if (x >= place.Left && x < place.Right && y >= place.Top && y < place.Bottom)
            result.push_back({counter->ID, counter->Name});
    }
    return result;
}
