// TVideoRenderOverlay: a small bitmap that a render engine draws over the video of a TVideoRender
// (the zoom navigator, the area being selected, camera bars, analytics marks, dewarp toolbars).
//
// Contract:
//  1. Overlays are created and freed only by their engine (TVideoRender::CriarOverlay and
//     LiberarOverlay); the requester holds a plain reference until it gives the overlay back.
//  2. `Lock` guards every field. The setters take it for their whole body; the owner draws between
//     IniciarAtualizacaoBitmap and FinalizarAtualizacaoBitmap, the engine reads between
//     IniciarLeituraBitmap and FinalizarLeituraBitmap, each pair holding the lock across the two
//     calls (the finishing call must be made even when drawing raises). The lock may be taken
//     again by the thread that holds it.
//  3. The owner may draw from any thread (a camera's render worker or the main thread); the engine
//     reads from whichever thread composes. The handlers run on the main thread, take no lock and
//     get client coordinates of the render control, not overlay-relative ones.
//  4. A 32-bit bitmap with AlphaBlend is drawn with its per-pixel alpha (colours premultiplied, as
//     TDIBPainter in amPremultiplied mode draws them) times the constant Alpha; a 24-bit one with
//     the constant Alpha, skipping the key colour when one is set. Without AlphaBlend the key
//     colour is transparent when set, else the bitmap is opaque.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "foundation/graphics/Rect.h"

#include <QPoint>
#include <Qt>

#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

enum TTipoOverlay : std::uint8_t {
    // Drawn on the control-sized picture after crop and scale: stays put in control pixels.
    ovControle = 0,
    // Drawn into the frame before crop and scale: moves and scales with the image.
    ovImagem = 1,
};

// A ColorKey of this value makes no colour transparent.
constexpr std::uint32_t kNoColorKey = 0x1FFFFFFF;
// The key of the render's own overlays, the camera bars and the dewarp toolbars (magenta).
constexpr std::uint32_t kRenderColorKey = 0xFF00FF;

// A cursor shape as Qt numbers them; 0 means that the overlay does not choose the cursor.
using TCursor = int;

// The columns of each row of an overlay bitmap that draw something (those not of the key colour,
// or of a per-pixel alpha bitmap those not all four bytes zero) with a copy of their pixels, one
// after the other. A composition draws from the copy and passes over the rest without reading the
// bitmap. Found at the second composition of the same bitmap update, so that a bitmap drawn anew
// for every composition is not scanned twice.
class TOverlayRuns {
public:
    struct TRun {
        // Columns [Begin, End) of the row; their pixels start at Pixels[Offset]. A run whose
        // pixels are all the same (Uniform) keeps one of them.
        std::int32_t Begin;
        std::int32_t End;
        std::uint32_t Offset;
        bool Uniform;
    };
    // The runs of `bitmap` for that update generation and drawing mode; nullptr while unknown.
    const TOverlayRuns* For(const TFastDIB& bitmap, std::uint64_t generation, std::uint32_t colorKey,
                            bool perPixelAlpha);
    // Whether these runs have one row list for each row of `bitmap`.
    bool Fits(const TFastDIB& bitmap) const {
        return RowStarts.size() == std::size_t(bitmap.AbsHeight()) + 1;
    }
    // The runs of row r are Runs[RowStarts[r]] up to Runs[RowStarts[r + 1]].
    std::vector<std::size_t> RowStarts;
    std::vector<TRun> Runs;
    std::vector<std::uint8_t> Pixels;

private:
    void Find(const TFastDIB& bitmap, std::uint32_t colorKey, bool perPixelAlpha);
    std::uint64_t generation_ = 0;
    std::uint32_t colorKey_ = 0;
    bool perPixelAlpha_ = false;
    // 0: generation never composed, 1: composed once, 2: runs found.
    int seen_ = 0;
};

class TVideoRenderOverlay {
public:
    using TMouseButtonHandler =
        std::function<bool(TVideoRenderOverlay*, Qt::MouseButton, Qt::KeyboardModifiers, int, int)>;
    using TMouseMoveHandler = std::function<bool(TVideoRenderOverlay*, Qt::KeyboardModifiers, int, int)>;

    TVideoRenderOverlay() = default;
    virtual ~TVideoRenderOverlay() = default;
    TVideoRenderOverlay(const TVideoRenderOverlay&) = delete;
    TVideoRenderOverlay& operator=(const TVideoRenderOverlay&) = delete;

    // Fields; read them under Lock. Width and Height follow the bitmap at each finished update.
    TFastDIB Bitmap;
    bool Visible = true;
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    TTipoOverlay Layer = ovControle;
    std::uint32_t ColorKey = kNoColorKey;
    bool AlphaBlend = false;
    std::uint8_t Alpha = 255;
    // True from a finished update until the engine has read the bitmap once.
    bool Updated = false;
    // Numbers the finished updates, no two alike among all overlays; the engine's runs of the
    // bitmap and its plan of a composition belong to one of them.
    std::uint64_t Generation = 0;
    TOverlayRuns Runs;
    std::recursive_mutex Lock;

    std::function<void(TVideoRenderOverlay*)> OnDblClick;
    TMouseButtonHandler OnMouseDown;
    TMouseMoveHandler OnMouseMove;
    TMouseButtonHandler OnMouseUp;
    std::function<TCursor(TVideoRenderOverlay*, int, int)> OnGetCursor;
    // Set by the engine: asks the render to compose and repaint.
    std::function<void(TVideoRenderOverlay*)> OnRenderUpdate;

    virtual void SetDados(int x, int y, TTipoOverlay layer, std::uint32_t colorKey, bool alphaBlend,
                          std::uint8_t alpha);
    virtual void SetPos(int x, int y);
    virtual void SetPos(QPoint position) { SetPos(position.x(), position.y()); }
    void SetVisible(bool value);
    TRect GetBoundsRect();

    virtual TFastDIB& IniciarAtualizacaoBitmap();
    virtual void FinalizarAtualizacaoBitmap();
    virtual TFastDIB& IniciarLeituraBitmap();
    virtual void FinalizarLeituraBitmap();

    // Dispatchers used by the engine: false (or 0) when no handler is assigned.
    void RenderDblClick();
    bool MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    bool MouseMove(Qt::KeyboardModifiers shift, int x, int y);
    bool MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    TCursor GetCursor(int x, int y);
    void ForceRenderUpdate();
};

// Holds an overlay's bitmap open for drawing for one scope; the update is finished also when
// drawing raises.
class TOverlayBitmapUpdate {
public:
    explicit TOverlayBitmapUpdate(TVideoRenderOverlay& overlay)
        : overlay_(overlay), bitmap_(overlay.IniciarAtualizacaoBitmap()) {}
    ~TOverlayBitmapUpdate() { overlay_.FinalizarAtualizacaoBitmap(); }
    TOverlayBitmapUpdate(const TOverlayBitmapUpdate&) = delete;
    TOverlayBitmapUpdate& operator=(const TOverlayBitmapUpdate&) = delete;
    TFastDIB& Bitmap() { return bitmap_; }

private:
    TVideoRenderOverlay& overlay_;
    TFastDIB& bitmap_;
};

// Target rows [First, End) that a drawing touches; the default is every row. With runs, the runs
// whose index has a non-zero byte in Drawn are passed over: the caller drew them already.
struct TOverlayRowBand {
    int First = 0;
    int End = std::numeric_limits<int>::max();
    const std::uint8_t* Drawn = nullptr;
};

// Draws one overlay bitmap into a 24- or 32-bit target with its top-left at (x, y), clipped to the
// target and to `band`, by the rules of contract point 4. 8-bit targets and bitmaps are left alone.
// With `runs` (of this bitmap and drawing mode) only the columns they name are read. Drawing the
// bands of a target one after the other gives the pixels of one drawing of the whole.
void DrawOverlayBitmap(TFastDIB& target, const TFastDIB& overlay, int x, int y, std::uint32_t colorKey,
                       bool alphaBlend, std::uint8_t alpha, const TOverlayRuns* runs = nullptr,
                       TOverlayRowBand band = {});

// The colour bytes of a 32-bit pixel repeated over 96 bytes, as blending a run of that pixel reads
// them.
struct TRunColours {
    // Bytes not set.
    TRunColours() = default;
    explicit TRunColours(std::uint32_t pixel);
    alignas(32) std::uint8_t Bytes[96];
};

// A run of one premultiplied 32-bit pixel (alpha 1..255) drawn at overlay Alpha 255 over a 24-bit
// row, columns [Begin, End); Colours, when given, are those of Pixel.
struct TBlendedSpan {
    std::int32_t Begin;
    std::int32_t End;
    std::uint32_t Pixel;
    const TRunColours* Colours = nullptr;
};

// Fills the 24-bit row `row` of `width` pixels from the row `under` of the picture beneath it:
// its pixels, but those of the spans (in column order, apart from each other, within the row)
// blended as DrawOverlayBitmap blends a run of one pixel over them. Each byte of `under` is read
// once.
void ComposeRowWithSpans(std::uint8_t* row, const std::uint8_t* under, int width, const TBlendedSpan* spans,
                         std::size_t count);

// The one-colour runs of a composition's overlays over a 24-bit picture that no other run or
// overlay draws over in their row and that are drawn at overlay Alpha 255: ComposeRowWithSpans
// blends them while it copies the picture beneath, and drawing the overlays passes over them.
// Found again only when the overlays' pictures, places or modes or the target's size change. Owned
// by an engine and used under its OverlaysLock. Update raises only std::bad_alloc, and then
// searches again at its next call.
class TOverlaySpans {
public:
    // One overlay of the composition, in list order, as the engine reads it under its lock.
    struct TOverlay {
        std::uint64_t Generation;
        const TFastDIB* Bitmap;
        const TOverlayRuns* Runs;
        int X;
        int Y;
        std::uint32_t ColorKey;
        bool AlphaBlend;
        std::uint8_t Alpha;
        bool operator==(const TOverlay&) const = default;
    };
    void Update(const std::vector<TOverlay>& overlays, int width, int height);
    // The spans of a target row, in column order.
    const TBlendedSpan* Row(int row, std::size_t& count) const {
        count = rowStarts_[std::size_t(row) + 1] - rowStarts_[std::size_t(row)];
        return spans_.data() + rowStarts_[std::size_t(row)];
    }
    // For overlay i of the last Update, its runs blended as spans (TOverlayRowBand::Drawn).
    const std::uint8_t* Drawn(std::size_t i) const { return drawn_[i].empty() ? nullptr : drawn_[i].data(); }
    // Whether overlay i of the last Update draws anything over the target besides its spans.
    bool DrawsBesides(std::size_t i) const { return besides_[i]; }

private:
    // The overlays of the last complete Update.
    std::vector<TOverlay> keys_;
    int width_ = -1;
    int height_ = -1;
    std::vector<std::size_t> rowStarts_;
    std::vector<TBlendedSpan> spans_;
    std::vector<TRunColours> colours_;
    std::vector<std::vector<std::uint8_t>> drawn_;
    std::vector<bool> besides_;
};

// The widest vector instructions that drawing overlays uses: the widest the processor has, unless
// narrowed. Every path draws the same pixels; tests narrow it to compare them.
enum class TOverlayBlendPath : std::uint8_t { Scalar, Sse2, Avx2, Avx512 };
TOverlayBlendPath WidestOverlayBlendPath();
TOverlayBlendPath OverlayBlendPath();
// Takes the narrower of `path` and the widest the processor has; for all threads at once.
void SetOverlayBlendPath(TOverlayBlendPath path);
