// TAnalyticsLiveViewMetaRender: draws what an analytics engine reported for one frame over a
// TVideoRender: zones and tripwires, tracked objects (box, trail, person-feature pictures,
// property labels) and counters. Every element is one overlay of layer ovControle with the colour
// key kAnalyticsColorKey; the painter keeps its overlays in three lists (objects, counters,
// zones) and reuses them by index from call to call, so a steady scene creates no overlay after
// its first frame and a scene with fewer elements gives the surplus back.
//
// Geometry: with R the drawn image rectangle of the render (GetRectBitmap) and RW x RH the
// reference size of a list, a metadata point (x, y) lies at (R.Width x x div RW + R.Left,
// R.Height x y div RH + R.Top) in the control. While the render is zoomed, each element's picture
// is cut to the shown part of the frame and stretched with it; an element outside it is hidden.
//
// Contract:
//  1. The painter belongs to one render (not owned), which outlives it. Calls come from that
//     render's compositions (any thread), serialised by the render's BitmapLock, which the caller
//     holds; the painter has no lock of its own.
//  2. Without a render nothing is drawn. A list whose reference width or height is 0 or less
//     draws nothing and gives its kind's overlays back (recorded data can carry it). An overlay
//     the render cannot create leaves that element out.
//  3. The overlays stay the render engine's: the painter gives them back in ClearRender and when
//     a kind has fewer elements; those it still holds when destroyed are freed with the engine.
//  4. Nothing raises but std::bad_alloc.
//  5. Texts are drawn in DejaVu Sans Bold without antialiasing (the stand-in for the labels'
//     face). The counter font size is measured once per (name, value, rectangle size) and kept,
//     so a steady scene measures no text.
//  6. Each overlay remembers what its picture was drawn from (kind, size, colour, points, texts,
//     and while zoomed the shown area and place). An element asking its overlay for the picture
//     it holds only moves it: a zone, label or box that did not change is neither drawn nor
//     measured again. Drawn or kept, the overlay shows the same pixels.
#pragma once

#include "domain/analytics/AnalyticsMetaRenderTypes.h"
#include "domain/analytics/AnalyticsTypes.h"
#include "foundation/graphics/Point.h"
#include "foundation/graphics/Rect.h"
#include "presentation/render/OverlayZoom.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

class TVideoRender;
class TVideoRenderOverlay;

// The colour key of the analytics overlays and the object links.
constexpr std::uint32_t kAnalyticsColorKey = 0xFF01FF;

struct TAnalyticsLiveViewMetaRenderCounterData {
    std::int32_t ID = 0;
    QString Caption;
    bool operator==(const TAnalyticsLiveViewMetaRenderCounterData&) const = default;
};
using TAnalyticsLiveViewMetaRenderCounterDataArray = std::vector<TAnalyticsLiveViewMetaRenderCounterData>;

class TAnalyticsLiveViewMetaRender {
public:
    // All eleven options on.
    explicit TAnalyticsLiveViewMetaRender(TVideoRender* render);
    virtual ~TAnalyticsLiveViewMetaRender();
    TAnalyticsLiveViewMetaRender(const TAnalyticsLiveViewMetaRender&) = delete;
    TAnalyticsLiveViewMetaRender& operator=(const TAnalyticsLiveViewMetaRender&) = delete;

    TVideoRender* Render() const { return render_; }

    // One kind each; the lists are only read.
    void RenderZones(TAnalyticsZoneList& zones);
    void RenderObjects(TAnalyticsObjectsList& objects);
    // Keeps a copy of the counters for GetCounters and GetCountersAtPos, also with mroCounters off.
    void RenderCounters(TAnalyticsCounterList& counters);
    // Gives every overlay of the three lists back to the render.
    void ClearRender();

    void SetRenderOption(TAnalyticsMetaRenderOptionType option, bool value);
    bool GetRenderOption(TAnalyticsMetaRenderOptionType option) const { return options_.Contains(option); }
    void SetRenderOptions(const TAnalyticsMetaRenderOptionTypes& options) { options_ = options; }
    const TAnalyticsMetaRenderOptionTypes& RenderOptions() const { return options_; }

    // ID and Name of every counter of the last RenderCounters, in order.
    virtual TAnalyticsLiveViewMetaRenderCounterDataArray GetCounters();
    // The same for the counters whose rectangle, scaled to the size of the drawn image rectangle,
    // contains (x, y) given relative to that rectangle's top-left.
    virtual TAnalyticsLiveViewMetaRenderCounterDataArray GetCountersAtPos(int x, int y);

    // The overlays each list holds now.
    int ObjectOverlayCount() const { return int(objectOverlays_.size()); }
    int CounterOverlayCount() const { return int(counterOverlays_.size()); }
    int ZoneOverlayCount() const { return int(zoneOverlays_.size()); }
    // Overlays asked of the render so far.
    int OverlaysCreated() const { return overlaysCreated_; }
    // Counter font sizes measured so far (each measures up to 99 sizes).
    int CounterFontMeasurements() const { return counterFontMeasurements_; }

    // The counter font size for two lines in a rectangle: sizes 1 to 99 are tried in turn, a size
    // fitting when the wider line plus 1 is less than the width and the two line heights plus 1
    // less than the height; the first size that does not fit gives the size below it (0 when size
    // 1 does not fit), 100 when all fit.
    static int FitCounterFontSize(const QString& first, const QString& second, int width, int height);

private:
    // What an overlay's picture was drawn from; equal descriptions give equal pixels.
    struct TElementPicture {
        enum TKind : std::uint8_t { epNone, epZone, epTrail, epBox, epFeatures, epLabel, epCounter };
        TElementPicture() = default;
        TElementPicture(TKind kind, int width, int height, std::uint32_t colour = 0)
            : Kind(kind), Width(width), Height(height), Colour(colour) {}
        TKind Kind = epNone;
        int Width = 0;
        int Height = 0;
        std::uint32_t Colour = 0;
        std::uint8_t Style = 0;
        std::uint16_t Features = 0;
        // Relative to the picture's top-left.
        TPointArray Points;
        QStringList Lines;
        // The zoom the picture was cut to, and its place before the cut; all unset unzoomed,
        // where the place does not change the pixels.
        bool Zoomed = false;
        QRect Shown;
        QRect Image;
        int X = 0;
        int Y = 0;
        bool operator==(const TElementPicture&) const = default;
    };
    struct TElement {
        TVideoRenderOverlay* Overlay = nullptr;
        TElementPicture Picture;
    };
    using TOverlays = std::vector<TElement>;
    // The element at `index` of the list, its overlay created and appended when the list is
    // shorter; nullptr when the render gives none.
    TElement* Take(TOverlays& overlays, int index);
    // Places the element's overlay at (x, y) for `wanted`; true when its picture must be drawn
    // (then the caller draws it and records `wanted`), false when it holds that picture already.
    bool Place(TElement& element, TElementPicture& wanted, int x, int y, bool alphaBlend);
    // Gives back every overlay from `index` to the end, last first.
    void GiveBack(TOverlays& overlays, int index);
    // Cuts and stretches the element's picture to the zoomed view, or shows it as drawn.
    void ProjectZoom(TVideoRenderOverlay& overlay, TFastDIB& bitmap);
    QRect ImageRect() const;
    int CounterFontSize(const TAnalyticsCounter& counter, int width, int height);

    TVideoRender* render_;
    TOverlays objectOverlays_;
    TOverlays counterOverlays_;
    TOverlays zoneOverlays_;
    TAnalyticsMetaRenderOptionTypes options_;
    TAnalyticsCounterList counters_;
    TAnalyticsObjectPropertyEmojis emojis_;
    // The image rectangle and the zoomed area of the call being drawn.
    TOverlayZoom zoom_;
    std::map<std::tuple<QString, std::int32_t, int, int>, int> counterFontSizes_;
    int counterFontMeasurements_ = 0;
    int overlaysCreated_ = 0;
};
