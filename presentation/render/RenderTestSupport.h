// Helpers of this folder's tests: a shown render of a given size on the fake-clock timer engine,
// frames filled from a function, and pixel reads of 24-bit pictures.
#pragma once

#include "presentation/render/VideoRender.h"
#include "ui/controls/ControlsTestSupport.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class RenderTest : public FakeTimeTest {
protected:
    void MakeRender(int width, int height, TTipoRenderizadorVideo type = rvGDI) {
        parent = std::make_unique<QWidget>();
        parent->resize(width, height);
        render = new TVideoRender(parent.get(), type);
        render->setGeometry(0, 0, width, height);
        parent->show();
        QCoreApplication::processEvents();
    }

    // Gives the frame that size and fills it with colour(x, y) (0xRRGGBB).
    template <typename F>
    void SetFrame(int width, int height, F colour) {
        render->BloquearBitmap();
        render->Bitmap.SetSize(width, height, 24);
        for (int y = 0; y < render->Bitmap.AbsHeight(); ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint32_t c = colour(x, y);
                std::uint8_t* p = render->Bitmap.Line(y) + x * 3;
                p[0] = std::uint8_t(c);
                p[1] = std::uint8_t(c >> 8);
                p[2] = std::uint8_t(c >> 16);
            }
        render->DesbloquearBitmap();
    }

    TFastDIB Composed() {
        render->AtualizarBitmap(false, false);
        TFastDIB picture;
        static_cast<TVideoRenderEngineGDI*>(render->Engine())->CopyPresented(picture);
        return picture;
    }

    std::unique_ptr<QWidget> parent;
    TVideoRender* render = nullptr;
};

// The 0xRRGGBB colour of a pixel of a 24- or 32-bit picture.
inline std::uint32_t PixelAt(const TFastDIB& picture, int x, int y) {
    const std::uint8_t* p = picture.Line(y) + x * picture.BytesPerPixel();
    return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// Fills a 24-bit overlay bitmap of that size with one colour (0xRRGGBB).
inline void FillOverlay(TVideoRenderOverlay& overlay, int width, int height, std::uint32_t colour,
                        int bpp = 24) {
    TFastDIB& bitmap = overlay.IniciarAtualizacaoBitmap();
    bitmap.SetSize(width, -height, bpp);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = bitmap.Line(y) + x * bpp / 8;
            p[0] = std::uint8_t(colour);
            p[1] = std::uint8_t(colour >> 8);
            p[2] = std::uint8_t(colour >> 16);
            if (bpp == 32)
                p[3] = std::uint8_t(colour >> 24);
        }
    overlay.FinalizarAtualizacaoBitmap();
}
