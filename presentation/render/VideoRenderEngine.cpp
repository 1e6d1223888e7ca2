/*
 * Turns a decoded frame into a picture of the control's size and keeps it ready for painting. A
 * composition draws the image overlays into the frame, cuts out the zoomed part, scales or centres
 * it, and draws the control overlays on top. The GDI engine composes into one bitmap and paints
 * from another; Present swaps them, so a paint shows a finished picture. The engine lock guards
 * those bitmaps and the resize settings, while a separate lock guards the overlay list, which the
 * mouse handlers read through a copy. The area of interest holds its rectangle in its own
 * proportional units, converted to frame pixels only when needed.
 */
#include "presentation/render/VideoRenderEngine.h"

#include "foundation/graphics/DIBPainter.h"
#include "foundation/graphics/GraphicsLibrary.h"
#include "platform/base/Rounding.h"
#include "presentation/render/VideoRender.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

// ---- TVideoRenderAreaOfInterest ----

void TVideoRenderAreaOfInterest::AdjustArea(int a, int b) {
    Rect = {0, 0, a, b};
    ProportionalWidth = a;
    ProportionalHeight = b;
}

// Frame pixels the area covers, truncated: Left 100 and Right 300 of a proportional width of 400
// give 704 * 200 / 400 = 352 on a 704-pixel frame. ProportionalRect truncates each edge
// separately, so the difference of its edges can be a pixel off this value.
int TVideoRenderAreaOfInterest::Width(int a) const {
    return ProportionalWidth == 0 ? 0 : a * (Rect.Right - Rect.Left) / ProportionalWidth;
}

int TVideoRenderAreaOfInterest::Height(int b) const {
    return ProportionalHeight == 0 ? 0 : b * (Rect.Bottom - Rect.Top) / ProportionalHeight;
}

// The far edges are compared after scaling to frame pixels, so the answer depends on the frame's
// size as well as on the rectangle.
bool TVideoRenderAreaOfInterest::IsFull(int a, int b) const {
    return ProportionalWidth != 0 && ProportionalHeight != 0 && Rect.Left == 0 && Rect.Top == 0 &&
           a * Rect.Right / ProportionalWidth == a && b * Rect.Bottom / ProportionalHeight == b;
}

bool TVideoRenderAreaOfInterest::IsResetted() const {
    return Rect.Left == -1 && Rect.Top == -1 && Rect.Right == -1 && Rect.Bottom == -1;
}

// Four edges of -1 are the mark IsResetted looks for. The proportional size is left as it was.
void TVideoRenderAreaOfInterest::Reset() {
    Rect = {-1, -1, -1, -1};
}

bool TVideoRenderAreaOfInterest::IsEqual(const TVideoRenderAreaOfInterest& other) const {
    return Rect == other.Rect && ProportionalWidth == other.ProportionalWidth &&
           ProportionalHeight == other.ProportionalHeight;
}

void TVideoRenderAreaOfInterest::SetNewProportional(int a, int b) {
    // The rectangle has to be converted while the old proportional size is still there, because
    // ProportionalRect divides by it. With no earlier size the rectangle is kept as it stands and
    // merely gains a scale.
    if (ProportionalWidth != 0 && ProportionalHeight != 0)
        Rect = ProportionalRect(a, b);
    ProportionalWidth = a;
    ProportionalHeight = b;
}

TRect TVideoRenderAreaOfInterest::ProportionalRect(int a, int b) const {
    if (ProportionalWidth == 0 || ProportionalHeight == 0)
        return {};
    return {a * Rect.Left / ProportionalWidth, b * Rect.Top / ProportionalHeight,
            a * Rect.Right / ProportionalWidth, b * Rect.Bottom / ProportionalHeight};
}

// Pushes the area back inside its proportional bounds by moving it, so its size survives where it
// fits. In a width of 100, edges 40 and 120 become 20 and 100. An area too wide to fit ends up
// covering the full width: -20 and 110 first become 0 and 130, then the right edge is cut to 100.
// The left and top checks already limit the opposite edge, so the later checks do not undo them.
void TVideoRenderAreaOfInterest::Adjust() {
    if (Rect.Left < 0) {
        Rect.Right -= Rect.Left;
        Rect.Left = 0;
        Rect.Right = std::min(Rect.Right, ProportionalWidth);
    }
    if (Rect.Top < 0) {
        Rect.Bottom -= Rect.Top;
        Rect.Top = 0;
        Rect.Bottom = std::min(Rect.Bottom, ProportionalHeight);
    }
    if (Rect.Right > ProportionalWidth) {
        Rect.Left -= Rect.Right - ProportionalWidth;
        Rect.Right = ProportionalWidth;
        Rect.Left = std::max(Rect.Left, 0);
    }
    if (Rect.Bottom > ProportionalHeight) {
        Rect.Top -= Rect.Bottom - ProportionalHeight;
        Rect.Bottom = ProportionalHeight;
        Rect.Top = std::max(Rect.Top, 0);
    }
}

void TVideoRenderAreaOfInterest::Offset(int x, int y) {
    Rect.Left += x;
    Rect.Right += x;
    Rect.Top += y;
    Rect.Bottom += y;
    Adjust();
}

// Grows the area by a percentage, or shrinks it when the amount is negative, and brings it to the
// proportion of the whole. The smaller side leads and the other is derived from it. Each edge
// moves by the full difference, so the size changes by twice that: 200 x 150 in 400 x 300 with
// amount 10 gives 220 x 165, hence dx 20 and dy 15, and a result of 240 x 180.
void TVideoRenderAreaOfInterest::Inflate(int amount) {
    if (ProportionalWidth == 0 || ProportionalHeight == 0)
        return;
    const int w = Rect.Width();
    const int h = Rect.Height();
    int newWidth = 0;
    int newHeight = 0;
    if (w < h) {
        newHeight = h + amount * h / 100;
        newWidth = int(Round(newHeight * (float(ProportionalWidth) / float(ProportionalHeight))));
    } else {
        newWidth = w + amount * w / 100;
        newHeight = int(Round(newWidth * (float(ProportionalHeight) / float(ProportionalWidth))));
    }
    const int dx = newWidth - w;
    const int dy = newHeight - h;
    const TRect grown{Rect.Left - dx, Rect.Top - dy, Rect.Right + dx, Rect.Bottom + dy};
    // This is the limit for zooming in: a step that would leave fewer than 10 units either way
    // changes nothing. It also catches rectangles that a large negative amount has turned inside
    // out.
    if (grown.Width() < 10 || grown.Height() < 10)
        return;
    Rect = grown;
    // Growing near a border can push an edge outside, so the area is moved or cut back into its
    // bounds.
    Adjust();
}

QRect GetRectBitmap(TTipoRedimensionamento resizeType, int controlWidth, int controlHeight, int frameWidth,
                    int frameHeight) {
    switch (resizeType) {
    case trdCenter:
        // A frame larger than the control gets a negative origin here, which means that its middle
        // is what shows.
        return {controlWidth / 2 - frameWidth / 2, controlHeight / 2 - frameHeight / 2, frameWidth,
                frameHeight};
    case trdStretch:
        return {0, 0, controlWidth, controlHeight};
    case trdResize:
        break;
    }
    // The ratios below divide by the frame's size, so an empty frame yields an empty rectangle.
    if (frameWidth <= 0 || frameHeight <= 0)
        return {};
    // The smaller ratio decides, so the whole frame fits and bars fill the rest. A 352 x 240 frame
    // in an 800 x 600 control has ratios of 2.5 for the height and about 2.27 for the width; the
    // width stays 800, the height becomes 545 and the top lies at (600 - 545) / 2 = 27.
    const float ratioH = float(controlHeight) / float(frameHeight);
    const float ratioW = float(controlWidth) / float(frameWidth);
    int width = controlWidth;
    int height = controlHeight;
    if (ratioH >= ratioW)
        height = int(Round(frameHeight * ratioW));
    else
        width = int(Round(ratioH * frameWidth));
    return {(controlWidth - width) / 2, (controlHeight - height) / 2, width, height};
}

// ---- picture helpers ----

namespace {

// Gives the bitmap that size (the sign of `height` is the row order) and depth unless it has them.
void EnsureDIB(TFastDIB& bitmap, int width, int height, int bpp) {
    if (bitmap.Width() != width || bitmap.Height() != height || bitmap.Bpp() != bpp)
        bitmap.SetSize(width, height, bpp);
}

void ClearDIB(TFastDIB& bitmap) {
    if (!bitmap.IsEmpty())
        std::memset(bitmap.Bits(), 0, bitmap.SizeImage());
}

// Copies the width x height block at (sourceX, sourceY) of Source to (destX, destY) of Dest, both
// of one depth, clipped to both pictures.
void CopyDIBBlock(const TFastDIB& source, int sourceX, int sourceY, int width, int height, TFastDIB& dest,
                  int destX, int destY) {
    // A block starting left of or above the target loses the hidden part, and the source start
    // moves by the same amount to keep pixels aligned: destX -5 with width 20 becomes sourceX 5,
    // width 15, destX 0. The source checks come second and can only increase destX and destY, so
    // both stay at zero or more.
    if (destX < 0) {
        sourceX -= destX;
        width += destX;
        destX = 0;
    }
    if (destY < 0) {
        sourceY -= destY;
        height += destY;
        destY = 0;
    }
    if (sourceX < 0) {
        destX -= sourceX;
        width += sourceX;
        sourceX = 0;
    }
    if (sourceY < 0) {
        destY -= sourceY;
        height += sourceY;
        sourceY = 0;
    }
    width = std::min({width, source.Width() - sourceX, dest.Width() - destX});
    height = std::min({height, source.AbsHeight() - sourceY, dest.AbsHeight() - destY});
    if (width <= 0 || height <= 0)
        return;
    // One pixel size serves both pictures, which is why they must share a depth.
    const int step = source.BytesPerPixel();
    for (int row = 0; row < height; ++row)
        std::memcpy(dest.Line(destY + row) + std::size_t(destX) * step,
                    source.Line(sourceY + row) + std::size_t(sourceX) * step, std::size_t(width) * step);
}

// Holds overlays open for reading (each with its lock) and gives them back in the reverse order,
// also when drawing raises.
class TOverlaysReading {
public:
    // Reserving up front means that push_back in Open needs no allocation. Were it to raise after
    // the reading had begun, that overlay would not be in the list and its reading would never be
    // ended.
    explicit TOverlaysReading(std::size_t most) { open_.reserve(most); }
    ~TOverlaysReading() {
        for (auto it = open_.rbegin(); it != open_.rend(); ++it)
            (*it)->FinalizarLeituraBitmap();
    }
    // A copy would end the same readings a second time.
    TOverlaysReading(const TOverlaysReading&) = delete;
    TOverlaysReading& operator=(const TOverlaysReading&) = delete;

    // At most `most` overlays.
    const TFastDIB& Open(TVideoRenderOverlay& overlay) {
        const TFastDIB& bitmap = overlay.IniciarLeituraBitmap();
        open_.push_back(&overlay);
        return bitmap;
    }

private:
    std::vector<TVideoRenderOverlay*> open_;
};

// Rows composed at a time when the frame is copied into the control's picture: the overlays over
// them are drawn while the rows are still in the processor's caches.
constexpr int kBandRows = 32;

} // namespace

// ---- TVideoRenderEngine ----

TVideoRenderEngine::TVideoRenderEngine(TVideoRender* control) : control_(control) {}

TVideoRenderEngine::~TVideoRenderEngine() {
    // Overlays still held by a Snapshot on another thread live until that copy is gone.
    LiberarOverlays();
}

void TVideoRenderEngine::SetBackgroundColor(std::uint32_t value) {
    std::lock_guard guard(engineLock_);
    backgroundColor_ = value;
}

void TVideoRenderEngine::SetResizeType(TTipoRedimensionamento value) {
    std::lock_guard guard(engineLock_);
    resizeType_ = value;
}

void TVideoRenderEngine::SetSmoothResize(bool value) {
    std::lock_guard guard(engineLock_);
    smoothResize_ = value;
}

// The GDI composition calls this and SmoothResize while it already holds EngineLock(), so the two
// locks must be able to nest on one thread.
TTipoRedimensionamento TVideoRenderEngine::ResizeType() {
    std::lock_guard guard(engineLock_);
    return resizeType_;
}

bool TVideoRenderEngine::SmoothResize() {
    std::lock_guard guard(engineLock_);
    return smoothResize_;
}

// The engine owns the overlay and the caller gets a plain pointer, to be given back through
// LiberarOverlay. The engine's own OnRenderUpdate is looked up when the overlay fires, so it may
// be set after overlays have been created.
TVideoRenderOverlay* TVideoRenderEngine::CriarOverlay() {
    auto overlay = std::make_shared<TVideoRenderOverlay>();
    overlay->OnRenderUpdate = [this](TVideoRenderOverlay*) {
        if (OnRenderUpdate)
            OnRenderUpdate();
    };
    std::lock_guard guard(overlaysLock_);
    // List order matters: later overlays are drawn over earlier ones within a layer, whereas mouse
    // input is offered to the earliest first.
    overlays_.push_back(overlay);
    return overlay.get();
}

void TVideoRenderEngine::LiberarOverlay(TVideoRenderOverlay*& overlay) {
    if (!overlay)
        return;
    // Declared outside the locked block so that, if this is the last reference, the overlay is
    // destroyed after overlaysLock_ has been released.
    std::shared_ptr<TVideoRenderOverlay> released;
    {
        std::lock_guard guard(overlaysLock_);
        const auto it = std::find_if(overlays_.begin(), overlays_.end(),
                                     [&](const auto& item) { return item.get() == overlay; });
        if (it != overlays_.end()) {
            released = std::move(*it);
            overlays_.erase(it);
        }
    }
    // The caller's pointer is cleared even when the overlay was not in this engine's list.
    overlay = nullptr;
}

void TVideoRenderEngine::LiberarOverlays() {
    // Declared before the guard and therefore destroyed after it, so the overlays are destroyed
    // with the list unlocked. Pointers handed out by CriarOverlay are not cleared here.
    std::vector<std::shared_ptr<TVideoRenderOverlay>> released;
    std::lock_guard guard(overlaysLock_);
    released.swap(overlays_);
}

int TVideoRenderEngine::OverlayCount() {
    std::lock_guard guard(overlaysLock_);
    return int(overlays_.size());
}

// The copied shared pointers keep each overlay alive while its handler runs, and the handler runs
// without overlaysLock_, so it can create or free overlays itself.
std::vector<std::shared_ptr<TVideoRenderOverlay>> TVideoRenderEngine::Snapshot() {
    std::lock_guard guard(overlaysLock_);
    return overlays_;
}

// A double click goes to every overlay, unlike the other mouse events, which stop at the first
// overlay that takes them.
void TVideoRenderEngine::MouseDblClick() {
    for (const auto& overlay : Snapshot())
        overlay->RenderDblClick();
}

bool TVideoRenderEngine::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    for (const auto& overlay : Snapshot())
        if (overlay->MouseDown(button, shift, x, y))
            return true;
    return false;
}

bool TVideoRenderEngine::MouseMove(Qt::KeyboardModifiers shift, int x, int y) {
    for (const auto& overlay : Snapshot())
        if (overlay->MouseMove(shift, x, y))
            return true;
    return false;
}

bool TVideoRenderEngine::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    for (const auto& overlay : Snapshot())
        if (overlay->MouseUp(button, shift, x, y))
            return true;
    return false;
}

TCursor TVideoRenderEngine::GetCursor(int x, int y) {
    // Zero means that an overlay has no cursor to offer at this point, and the next one is asked.
    for (const auto& overlay : Snapshot())
        if (const TCursor cursor = overlay->GetCursor(x, y); cursor != 0)
            return cursor;
    return 0;
}

void TVideoRenderEngine::AtualizarBitmap(TFastDIB&, const TVideoRenderAreaOfInterest&) {}

void TVideoRenderEngine::RenderizarImagem(QPainter&, const QRect&) {}

void TVideoRenderEngine::Screenshot(TFastDIB&) {}

// Draws the visible overlays of one layer onto the target. When copyFrom is given, it also fills
// the target from it, which needs both pictures to have the same size and depth. The list lock is
// held throughout, so no overlay can be added or removed between bands.
void TVideoRenderEngine::DrawOverlays(TFastDIB& target, TTipoOverlay layer, const TFastDIB* copyFrom) {
    std::lock_guard guard(overlaysLock_);
    // The overlays are opened in list order and stay open until every band is drawn.
    TOverlaysReading reading(overlays_.size());
    std::vector<TOverlaySpans::TOverlay> drawings;
    drawings.reserve(overlays_.size());
    for (const auto& overlay : overlays_) {
        // Held only while this overlay's properties are read. They are copied into drawings, so
        // all bands use the same position, key and alpha even if the owner changes them meanwhile;
        // the bitmap itself stays protected by its open reading.
        std::lock_guard overlayGuard(overlay->Lock);
        if (overlay->Layer != layer || !overlay->Visible)
            continue;
        const TFastDIB& bitmap = reading.Open(*overlay);
        // Only a keyed or per-pixel alpha bitmap has columns to pass over.
        const bool perPixelAlpha = overlay->AlphaBlend && bitmap.Bpp() == 32;
        const TOverlayRuns* runs =
            overlay->ColorKey != kNoColorKey || perPixelAlpha
                ? overlay->Runs.For(bitmap, overlay->Generation, overlay->ColorKey, perPixelAlpha)
                : nullptr;
        drawings.push_back({overlay->Generation, &bitmap, runs, overlay->X, overlay->Y, overlay->ColorKey,
                            overlay->AlphaBlend, overlay->Alpha});
    }
    const int height = target.AbsHeight();
    // A 24-bit copy blends the overlays' lone one-colour runs as it goes, reading each pixel
    // beneath them once.
    const bool spans = copyFrom && target.Bpp() == 24 && copyFrom->Bpp() == 24 && !drawings.empty();
    if (spans)
        spans_.Update(drawings, target.Width(), height);
    // The overlays drawn after each band's copy, in list order, with the target rows they cover:
    // the bands pass over the others without reading them.
    struct TBandDrawing {
        std::size_t Index;
        // 64 bits keep the position plus the bitmap's height from overflowing when an overlay lies
        // far outside the control.
        std::int64_t Top;
        std::int64_t Bottom;
    };
    std::vector<TBandDrawing> banded;
    banded.reserve(drawings.size());
    for (std::size_t i = 0; i < drawings.size(); ++i)
        if (!spans || spans_.DrawsBesides(i))
            banded.push_back(
                {i, drawings[i].Y, std::int64_t(drawings[i].Y) + drawings[i].Bitmap->AbsHeight()});
    // Without a copy the whole picture is one band. With one, 240 rows make eight bands, the last
    // covering only rows 224 to 239.
    const int bandRows = copyFrom ? kBandRows : std::max(height, 1);
    for (int top = 0; top < height; top += bandRows) {
        const int bottom = std::min(height, top + bandRows);
        if (spans) {
            for (int row = top; row < bottom; ++row) {
                std::size_t count = 0;
                const TBlendedSpan* rowSpans = spans_.Row(row, count);
                ComposeRowWithSpans(target.Line(row), copyFrom->Line(row), target.Width(), rowSpans, count);
            }
        } else if (copyFrom) {
            CopyDIBBlock(*copyFrom, 0, top, target.Width(), bottom - top, target, 0, top);
        }
        for (const TBandDrawing& band : banded) {
            // Bottom edges are exclusive. An overlay on rows 60 to 69 is drawn in both the band
            // from 32 and the band from 64, while one ending exactly at row 64 is skipped by the
            // latter.
            if (band.Top >= bottom || band.Bottom <= top)
                continue;
            const TOverlaySpans::TOverlay& drawing = drawings[band.Index];
            DrawOverlayBitmap(target, *drawing.Bitmap, drawing.X, drawing.Y, drawing.ColorKey,
                              drawing.AlphaBlend, drawing.Alpha, drawing.Runs,
                              {top, bottom, spans ? spans_.Drawn(band.Index) : nullptr});
        }
    }
}

// ---- TVideoRenderEngineGDI ----

void TVideoRenderEngineGDI::AtualizarBitmap(TFastDIB& frame, const TVideoRenderAreaOfInterest& area) {
    std::lock_guard guard(EngineLock());
    // These overlays are written into the caller's frame before cropping and scaling, so they zoom
    // and stretch with the image.
    DrawOverlays(frame, ovImagem);

    const TFastDIB* source = &frame;
    bool smooth = SmoothResize();
    const int frameWidth = frame.Width();
    const int frameHeight = frame.AbsHeight();
    // A negative height stands for top-down rows; the pictures made on the way take the frame's
    // row order.
    const int rowSign = frame.IsTopDown() ? -1 : 1;
    if (area.IsFilled(frameWidth, frameHeight) && !area.IsFull(frameWidth, frameHeight)) {
        const TRect part = area.ProportionalRect(frameWidth, frameHeight);
        // For a 704 x 480 frame and an area from (100, 60) to (300, 210) in 400 x 300, the part
        // runs from (176, 96) to (528, 336) and the crop is 352 x 240.
        EnsureDIB(cropBitmap_, area.Width(frameWidth), rowSign * area.Height(frameHeight), frame.Bpp());
        if (frame.Bpp() == 8)
            cropBitmap_.Palette() = frame.Palette();
        // An area reaching past the frame leaves black where there is no picture.
        if (part.Left < 0 || part.Top < 0 || part.Right > frameWidth || part.Bottom > frameHeight)
            ClearDIB(cropBitmap_);
        CopyDIBBlock(frame, part.Left, part.Top, cropBitmap_.Width(), cropBitmap_.AbsHeight(), cropBitmap_, 0,
                     0);
        source = &cropBitmap_;
        // A zoomed picture is always scaled smoothly: enlarged pixels would otherwise show as blocks.
        smooth = true;
    }

    const QSize size = Control()->ClientSize();
    // Leaving before composedBitmap_ is touched keeps a picture composed earlier ready for
    // Present.
    if (size.width() <= 0 || size.height() <= 0 || source->Width() <= 0 || source->AbsHeight() <= 0)
        return;
    EnsureDIB(composedBitmap_, size.width(), rowSign * size.height(), source->Bpp());
    if (source->Bpp() == 8)
        composedBitmap_.Palette() = source->Palette();

    const int width = source->Width();
    const int height = source->AbsHeight();
    const TResampleMode mode = smooth ? TResampleMode::rmSmooth : TResampleMode::rmNearest;
    // The frame at the control's size is copied band by band, each band's overlays drawn over it
    // while its rows are still in the caches.
    if (width == size.width() && height == size.height()) {
        // At equal size the resize types all give the same picture, so nothing is scaled. This
        // branch also serves a zoomed part that happens to match the control.
        DrawOverlays(composedBitmap_, ovControle, source);
        composedFresh_ = true;
        return;
    }
    switch (ResizeType()) {
    case trdCenter:
        // Borders are left only when the source is smaller in some direction; otherwise the copy
        // covers every pixel. A source 704 wide in a control 500 wide starts at -102, and
        // CopyDIBBlock turns that into columns 102 to 601.
        if (width < size.width() || height < size.height())
            ClearDIB(composedBitmap_);
        CopyDIBBlock(*source, 0, 0, width, height, composedBitmap_, (size.width() - width) / 2,
                     (size.height() - height) / 2);
        break;
    case trdStretch:
        ResizeDIB(*source, composedBitmap_, mode);
        break;
    case trdResize: {
        const QRect fitted = GetRectBitmap(trdResize, size.width(), size.height(), width, height);
        if (fitted.width() <= 0 || fitted.height() <= 0)
            return;
        EnsureDIB(scaledBitmap_, fitted.width(), rowSign * fitted.height(), source->Bpp());
        if (source->Bpp() == 8)
            scaledBitmap_.Palette() = source->Palette();
        ResizeDIB(*source, scaledBitmap_, mode);
        // After a swap this bitmap still holds an older picture, which would show in the bars
        // around the fitted image.
        ClearDIB(composedBitmap_);
        CopyDIBBlock(scaledBitmap_, 0, 0, fitted.width(), fitted.height(), composedBitmap_,
                     (size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2);
        break;
    }
    }
    // Drawn after scaling, so these overlays keep their own size and position whatever the zoom.
    DrawOverlays(composedBitmap_, ovControle);
    composedFresh_ = true;
}

bool TVideoRenderEngineGDI::Present() {
    std::lock_guard guard(EngineLock());
    // Without this check a second call with nothing new composed would swap the older picture back
    // onto the screen.
    if (!composedFresh_)
        return false;
    // The next composition writes every pixel of the picture it is given back (its size may
    // differ and is set again), so the two pictures only change places.
    std::swap(composedBitmap_, presentedBitmap_);
    composedFresh_ = false;
    return true;
}

// Paints the presented picture at its own size from the top left corner, without scaling it to the
// control. The paint rectangle matters only for the black fill used until a first picture has been
// presented.
void TVideoRenderEngineGDI::RenderizarImagem(QPainter& painter, const QRect& paintRect) {
    std::lock_guard guard(EngineLock());
    if (presentedBitmap_.IsEmpty()) {
        painter.fillRect(paintRect, Qt::black);
        return;
    }
    const QRectF whole(0, 0, presentedBitmap_.Width(), presentedBitmap_.AbsHeight());
    DrawDIB(painter, whole, presentedBitmap_, whole);
}

void TVideoRenderEngineGDI::Screenshot(TFastDIB& bitmap) {
    std::lock_guard guard(EngineLock());
    // The caller's bitmap sets the size: the picture is drawn unscaled at its top left corner. If
    // it cannot be painted on, or nothing has been presented, nothing is drawn.
    TDIBPainter painter(bitmap);
    if (!painter.isActive() || presentedBitmap_.IsEmpty())
        return;
    const QRectF whole(0, 0, presentedBitmap_.Width(), presentedBitmap_.AbsHeight());
    DrawDIB(painter, whole, presentedBitmap_, whole);
}

void TVideoRenderEngineGDI::CopyPresented(TFastDIB& dest) {
    std::lock_guard guard(EngineLock());
    CopyDIB(presentedBitmap_, dest);
}

// Width of the presented picture, which can differ from the control's until a composition at the
// new size is presented.
int TVideoRenderEngineGDI::Width() {
    std::lock_guard guard(EngineLock());
    return presentedBitmap_.Width();
}
