#include "presentation/render/RenderTestSupport.h"

#include <QString>

namespace {

using Overlays = RenderTest;

TEST_F(Overlays, StartEmptyWithoutKeyOrAlphaAndDrawNothingUntilSized) {
    MakeRender(8, 8);
    TVideoRenderOverlay* overlay = render->CriarOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->ColorKey, kNoColorKey);
    EXPECT_FALSE(overlay->AlphaBlend);
    EXPECT_EQ(overlay->Alpha, 255);
    EXPECT_EQ(overlay->Layer, ovControle);
    EXPECT_TRUE(overlay->Visible);
    EXPECT_EQ(overlay->GetBoundsRect(), (TRect{0, 0, 0, 0}));
    SetFrame(8, 8, [](int, int) { return 0x102030u; });
    EXPECT_EQ(PixelAt(Composed(), 0, 0), 0x102030u);

    render->LiberarOverlay(overlay);
    EXPECT_EQ(overlay, nullptr);
    render->LiberarOverlay(overlay);
    EXPECT_EQ(render->Engine()->OverlayCount(), 0);

    // Without an engine there are no overlays to give.
    TVideoRender none(nullptr, rvNone);
    EXPECT_EQ(none.CriarOverlay(), nullptr);
}

TEST_F(Overlays, MouseDispatchAsksInCreationOrderVisibleOrNotAndStopsAtTheFirstTaker) {
    MakeRender(8, 8);
    QString calls;
    TVideoRenderOverlay* first = render->CriarOverlay();
    TVideoRenderOverlay* second = render->CriarOverlay();
    TVideoRenderOverlay* third = render->CriarOverlay();
    first->SetVisible(false);
    auto down = [&](QChar name, bool takes) {
        return [&calls, name, takes](TVideoRenderOverlay*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
            calls += name;
            return takes;
        };
    };
    first->OnMouseDown = down('1', false);
    second->OnMouseDown = down('2', true);
    third->OnMouseDown = down('3', true);
    EXPECT_TRUE(render->Engine()->MouseDown(Qt::LeftButton, {}, 1, 1));
    EXPECT_EQ(calls, "12");

    calls.clear();
    second->OnMouseDown = down('2', false);
    third->OnMouseDown = down('3', false);
    EXPECT_FALSE(render->Engine()->MouseDown(Qt::LeftButton, {}, 1, 1));
    EXPECT_EQ(calls, "123");
    // No handler: not taken.
    EXPECT_FALSE(render->Engine()->MouseUp(Qt::LeftButton, {}, 1, 1));
    EXPECT_FALSE(render->Engine()->MouseMove({}, 1, 1));

    second->OnGetCursor = [](TVideoRenderOverlay*, int, int) { return TCursor(0); };
    third->OnGetCursor = [](TVideoRenderOverlay*, int, int) { return TCursor(Qt::CrossCursor); };
    EXPECT_EQ(render->Engine()->GetCursor(1, 1), Qt::CrossCursor);

    // Every overlay hears a double click, and a handler may free its own overlay meanwhile.
    calls.clear();
    first->OnDblClick = [&](TVideoRenderOverlay*) {
        calls += 'a';
        render->LiberarOverlay(first);
    };
    third->OnDblClick = [&](TVideoRenderOverlay*) { calls += 'c'; };
    render->Engine()->MouseDblClick();
    EXPECT_EQ(calls, "ac");
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(render->Engine()->OverlayCount(), 2);
}

TEST_F(Overlays, DrawInCreationOrderWithKeyAlphaAndLayerRules) {
    MakeRender(10, 4);
    SetFrame(10, 4, [](int, int) { return 0x000000u; });
    // Later overlays cover earlier ones; the key colour lets the one below show through.
    TVideoRenderOverlay* below = render->CriarOverlay();
    FillOverlay(*below, 4, 4, 0x0000FF);
    TVideoRenderOverlay* above = render->CriarOverlay();
    FillOverlay(*above, 2, 4, 0x00FF00);
    above->SetPos(1, 0);
    TVideoRenderOverlay* keyed = render->CriarOverlay();
    FillOverlay(*keyed, 4, 4, 0xFF00FF);
    keyed->SetDados(0, 0, ovControle, kRenderColorKey, false, 255);
    // 24 bits with alpha: the constant alpha applies and the key colour still stays out.
    TVideoRenderOverlay* half = render->CriarOverlay();
    {
        TFastDIB& bitmap = half->IniciarAtualizacaoBitmap();
        bitmap.SetSize(2, -1, 24);
        std::uint8_t* p = bitmap.Line(0);
        p[0] = 0xFF, p[1] = 0xFF, p[2] = 0xFF; // white
        p[3] = 0xFF, p[4] = 0x00, p[5] = 0xFF; // magenta: the key
        half->FinalizarAtualizacaoBitmap();
    }
    half->SetDados(4, 0, ovControle, kRenderColorKey, true, 128);
    // 32 bits with alpha: per-pixel alpha (premultiplied colours) times the constant alpha.
    TVideoRenderOverlay* perPixel = render->CriarOverlay();
    FillOverlay(*perPixel, 1, 1, 0x80800000u, 32); // red 128 premultiplied at alpha 128
    perPixel->SetDados(6, 0, ovControle, kNoColorKey, true, 255);
    // Hidden overlays are not drawn; frame-layer overlays are burnt into the frame.
    TVideoRenderOverlay* hidden = render->CriarOverlay();
    FillOverlay(*hidden, 1, 1, 0xFFFFFF);
    hidden->SetDados(7, 0, ovControle, kNoColorKey, false, 255);
    hidden->SetVisible(false);
    TVideoRenderOverlay* onFrame = render->CriarOverlay();
    FillOverlay(*onFrame, 1, 1, 0x123456);
    onFrame->SetDados(9, 3, ovImagem, kNoColorKey, false, 255);

    EXPECT_TRUE(above->Updated);
    const TFastDIB picture = Composed();
    EXPECT_FALSE(above->Updated);
    struct Case {
        int X, Y;
        std::uint32_t Colour;
    };
    const Case cases[] = {
        {0, 0, 0x0000FF}, {1, 0, 0x00FF00}, {2, 3, 0x00FF00}, {3, 0, 0x0000FF}, {4, 0, 0x808080},
        {5, 0, 0x000000}, {6, 0, 0x800000}, {7, 0, 0x000000}, {9, 3, 0x123456}, {8, 3, 0x000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PixelAt(picture, c.X, c.Y), c.Colour) << c.X << "," << c.Y;
    render->BloquearBitmap();
    EXPECT_EQ(PixelAt(render->Bitmap, 9, 3), 0x123456u);
    render->DesbloquearBitmap();
}

} // namespace
