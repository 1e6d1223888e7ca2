#include "presentation/render/VideoRenderOverlay.h"

#include <algorithm>

void TVideoRenderOverlay::SetDados(int x, int y, TTipoOverlay layer, std::uint32_t colorKey, bool alphaBlend,
                                   std::uint8_t alpha) {
    std::lock_guard guard(Lock);
    X = x;
    Y = y;
    Layer = layer;
    ColorKey = colorKey;
    AlphaBlend = alphaBlend;
    Alpha = alpha;
}

void TVideoRenderOverlay::SetPos(int x, int y) {
    std::lock_guard guard(Lock);
    X = x;
    Y = y;
}

void TVideoRenderOverlay::SetVisible(bool value) {
    std::lock_guard guard(Lock);
    Visible = value;
}

TRect TVideoRenderOverlay::GetBoundsRect() {
    std::lock_guard guard(Lock);
    return {X, Y, X + Width, Y + Height};
}

TFastDIB& TVideoRenderOverlay::IniciarAtualizacaoBitmap() {
    Lock.lock();
    return Bitmap;
}

void TVideoRenderOverlay::FinalizarAtualizacaoBitmap() {
    Width = Bitmap.Width();
    Height = Bitmap.AbsHeight();
    Updated = true;
    Lock.unlock();
}

TFastDIB& TVideoRenderOverlay::IniciarLeituraBitmap() {
    Lock.lock();
    return Bitmap;
}

void TVideoRenderOverlay::FinalizarLeituraBitmap() {
    Updated = false;
    Lock.unlock();
}

void TVideoRenderOverlay::RenderDblClick() {
    if (OnDblClick)
        OnDblClick(this);
}

bool TVideoRenderOverlay::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    return OnMouseDown && OnMouseDown(this, button, shift, x, y);
}

bool TVideoRenderOverlay::MouseMove(Qt::KeyboardModifiers shift, int x, int y) {
    return OnMouseMove && OnMouseMove(this, shift, x, y);
}

bool TVideoRenderOverlay::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    return OnMouseUp && OnMouseUp(this, button, shift, x, y);
}

TCursor TVideoRenderOverlay::GetCursor(int x, int y) {
    return OnGetCursor ? OnGetCursor(this, x, y) : 0;
}

void TVideoRenderOverlay::ForceRenderUpdate() {
    if (OnRenderUpdate)
        OnRenderUpdate(this);
}

void DrawOverlayBitmap(TFastDIB& target, const TFastDIB& overlay, int x, int y, std::uint32_t colorKey,
                       bool alphaBlend, std::uint8_t alpha) {
    if (target.IsEmpty() || overlay.IsEmpty() || target.Bpp() == 8 || overlay.Bpp() == 8)
        return;
    const int sourceX = std::max(0, -x);
    const int sourceY = std::max(0, -y);
    const int destX = std::max(0, x);
    const int destY = std::max(0, y);
    const int width = std::min(overlay.Width() - sourceX, target.Width() - destX);
    const int height = std::min(overlay.AbsHeight() - sourceY, target.AbsHeight() - destY);
    if (width <= 0 || height <= 0)
        return;
    const int sourceStep = overlay.BytesPerPixel();
    const int destStep = target.BytesPerPixel();
    // 0x00BBGGRR against pixel bytes B, G, R.
    const bool keyed = colorKey != kNoColorKey;
    const std::uint8_t keyB = std::uint8_t(colorKey >> 16), keyG = std::uint8_t(colorKey >> 8),
                       keyR = std::uint8_t(colorKey);
    const bool perPixelAlpha = alphaBlend && sourceStep == 4;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = overlay.Line(sourceY + row) + std::size_t(sourceX) * sourceStep;
        std::uint8_t* d = target.Line(destY + row) + std::size_t(destX) * destStep;
        for (int column = 0; column < width; ++column, s += sourceStep, d += destStep) {
            if (perPixelAlpha) {
                // Premultiplied colours: d = s * Alpha + d * (1 - a * Alpha).
                const unsigned a = unsigned(s[3]) * alpha / 255;
                for (int c = 0; c < 3; ++c)
                    d[c] = std::uint8_t((unsigned(s[c]) * alpha + unsigned(d[c]) * (255 - a)) / 255);
                continue;
            }
            if (keyed && s[0] == keyB && s[1] == keyG && s[2] == keyR)
                continue;
            if (alphaBlend) {
                for (int c = 0; c < 3; ++c)
                    d[c] = std::uint8_t((unsigned(s[c]) * alpha + unsigned(d[c]) * (255u - alpha)) / 255);
                continue;
            }
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
}
