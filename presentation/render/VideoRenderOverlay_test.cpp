#include "presentation/render/RenderTestSupport.h"

#include "foundation/graphics/GraphicsLibrary.h"

#include <QString>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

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

// The blending rules of one pixel, written out plainly.
void ReferencePixel(std::uint8_t* d, const std::uint8_t* s, int sourceStep, std::uint32_t key,
                    bool alphaBlend, unsigned alpha) {
    if (alphaBlend && sourceStep == 4) {
        const unsigned a = unsigned(s[3]) * alpha / 255;
        for (int c = 0; c < 3; ++c)
            d[c] = std::uint8_t((s[c] * alpha + d[c] * (255 - a)) / 255);
        return;
    }
    if (key != kNoColorKey && s[0] == std::uint8_t(key >> 16) && s[1] == std::uint8_t(key >> 8) &&
        s[2] == std::uint8_t(key))
        return;
    for (int c = 0; c < 3; ++c)
        d[c] = alphaBlend ? std::uint8_t((s[c] * alpha + d[c] * (255 - alpha)) / 255) : s[c];
}

// Draws an overlay as DrawOverlayBitmap does, whole (bandRows 0) or band by band.
void DrawInBands(TFastDIB& target, const TFastDIB& overlay, int x, int y, std::uint32_t key, bool alphaBlend,
                 std::uint8_t alpha, const TOverlayRuns* runs, int bandRows) {
    if (bandRows == 0) {
        DrawOverlayBitmap(target, overlay, x, y, key, alphaBlend, alpha, runs);
        return;
    }
    for (int top = 0; top < target.AbsHeight(); top += bandRows)
        DrawOverlayBitmap(target, overlay, x, y, key, alphaBlend, alpha, runs, {top, top + bandRows});
}

// Overlays of every mode, partly outside the target, drawn pixel by pixel, through their runs
// (as a steady overlay is drawn from its second composition on) and by the engine give the same
// pixels; an overlay updated after its runs were found shows its new picture.
TEST_F(Overlays, EveryWayOfDrawingFollowsTheBlendingRulesAtTheEdgesToo) {
    std::mt19937 random(7);
    const auto byte = [&] { return std::uint8_t(random() & 0xFF); };
    struct TMode {
        int Bpp;
        std::uint32_t Key;
        bool AlphaBlend;
        std::uint8_t Alpha;
    };
    const TMode modes[] = {{24, kRenderColorKey, false, 255}, {24, 0xFF01FF, true, 100},
                           {32, kNoColorKey, true, 255},      {32, 0xFF01FF, true, 200},
                           {32, kRenderColorKey, false, 255}, {24, kNoColorKey, false, 255}};
    for (int round = 0; round < 200; ++round) {
        const TMode& mode = modes[round % std::size(modes)];
        const int targetBpp = round % 5 == 4 ? 32 : 24;
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << mode.Bpp << " over " << targetBpp);
        TFastDIB overlay(1 + int(random() % 40), -(1 + int(random() % 6)), mode.Bpp);
        const std::uint8_t plain[4] = {byte(), byte(), byte(), byte()};
        for (int y = 0; y < overlay.AbsHeight(); ++y)
            for (int x = 0; x < overlay.Width(); ++x) {
                std::uint8_t* p = overlay.Line(y) + x * overlay.BytesPerPixel();
                // Long runs of the key or of nothing, with pixels in between; every third row
                // draws one colour throughout.
                const bool empty = y % 3 != 2 && (x / 9 + y) % 2 == 0 && random() % 8 != 0;
                std::uint8_t pixel[4] = {byte(), byte(), byte(), byte()};
                if (y % 3 == 2)
                    std::memcpy(pixel, plain, 4);
                std::memcpy(p, pixel, std::size_t(overlay.BytesPerPixel()));
                if (empty && mode.Bpp == 32 && mode.AlphaBlend)
                    std::memset(p, 0, 4);
                else if (empty)
                    p[0] = std::uint8_t(mode.Key >> 16), p[1] = std::uint8_t(mode.Key >> 8),
                    p[2] = std::uint8_t(mode.Key);
            }
        TFastDIB background(30, -5, targetBpp);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 30 * background.BytesPerPixel(); ++x)
                background.Line(y)[x] = byte();
        const int x = int(random() % 50) - 20;
        const int y = int(random() % 9) - 3;

        TFastDIB expected;
        CopyDIB(background, expected);
        for (int row = std::max(0, -y); row < overlay.AbsHeight() && y + row < 5; ++row)
            for (int column = std::max(0, -x); column < overlay.Width() && x + column < 30; ++column)
                ReferencePixel(expected.Line(y + row) + (x + column) * expected.BytesPerPixel(),
                               overlay.Line(row) + column * overlay.BytesPerPixel(), overlay.BytesPerPixel(),
                               mode.Key, mode.AlphaBlend, mode.Alpha);
        TOverlayRuns runs;
        const bool perPixelAlpha = mode.AlphaBlend && mode.Bpp == 32;
        EXPECT_EQ(runs.For(overlay, 1, mode.Key, perPixelAlpha), nullptr);
        for (const TOverlayRuns* with :
             {static_cast<const TOverlayRuns*>(nullptr), runs.For(overlay, 1, mode.Key, perPixelAlpha)})
            for (const int bandRows : {0, 1, 2}) {
                TFastDIB drawn;
                CopyDIB(background, drawn);
                DrawInBands(drawn, overlay, x, y, mode.Key, mode.AlphaBlend, mode.Alpha, with, bandRows);
                for (int row = 0; row < 5; ++row)
                    ASSERT_EQ(
                        std::memcmp(drawn.Line(row), expected.Line(row), 30 * std::size_t(targetBpp / 8)), 0)
                        << "row " << row << (with ? " through runs" : "") << ", bands of " << bandRows;
            }
    }

    // Composed three times (its runs are found at the second), then drawn anew with other holes.
    MakeRender(8, 1);
    SetFrame(8, 1, [](int, int) { return 0x000000u; });
    TVideoRenderOverlay* keyed = render->CriarOverlay();
    keyed->SetDados(0, 0, ovControle, kRenderColorKey, false, 255);
    const auto fill = [&](int hole) {
        TFastDIB& bitmap = keyed->IniciarAtualizacaoBitmap();
        bitmap.SetSize(8, -1, 24);
        for (int x = 0; x < 8; ++x) {
            std::uint8_t* p = bitmap.Line(0) + 3 * x;
            const bool key = x / 2 == hole;
            p[0] = key ? 0xFF : 0x00, p[1] = key ? 0x00 : 0xFF, p[2] = key ? 0xFF : 0x00;
        }
        keyed->FinalizarAtualizacaoBitmap();
    };
    fill(0);
    for (int i = 0; i < 3; ++i) {
        const TFastDIB picture = Composed();
        EXPECT_EQ(PixelAt(picture, 1, 0), 0x000000u);
        EXPECT_EQ(PixelAt(picture, 2, 0), 0x00FF00u);
    }
    fill(3);
    const TFastDIB picture = Composed();
    EXPECT_EQ(PixelAt(picture, 1, 0), 0x00FF00u);
    EXPECT_EQ(PixelAt(picture, 7, 0), 0x000000u);
}

// A frame as tall as several of the bands the composition copies at a time, under overlapping
// overlays of each mode that cross the bands' edges and the picture's: every composition (the runs
// are found at the second) gives the pixels of the plain rules applied in list order.
TEST_F(Overlays, OverlappingOverlaysOverATallFrameComposeInListOrder) {
    std::mt19937 random(5);
    const auto byte = [&](unsigned most) { return std::uint8_t(random() % (most + 1)); };
    constexpr int kWidth = 70;
    constexpr int kHeight = 150;
    MakeRender(kWidth, kHeight);
    SetFrame(kWidth, kHeight, [&](int, int) { return std::uint32_t(random() & 0xFFFFFF); });
    struct TPlaced {
        TVideoRenderOverlay* Overlay;
        std::uint32_t Key;
        bool AlphaBlend;
        std::uint8_t Alpha;
    };
    std::vector<TPlaced> placed;
    for (int i = 0; i < 12; ++i) {
        const int bpp = i % 3 == 2 ? 24 : 32;
        const TPlaced p{render->CriarOverlay(), bpp == 24 ? kRenderColorKey : kNoColorKey,
                        bpp == 32 || i == 5, std::uint8_t(i % 4 == 1 ? 140 : 255)};
        TFastDIB& bitmap = p.Overlay->IniciarAtualizacaoBitmap();
        bitmap.SetSize(10 + int(random() % 50), -(10 + int(random() % 70)), bpp);
        // A one-colour shape with holes and a rim of other pixels, as links and marks draw.
        const std::uint8_t a = byte(255);
        const std::uint8_t fill[4] = {byte(a), byte(a), byte(a), a};
        for (int y = 0; y < bitmap.AbsHeight(); ++y)
            for (int x = 0; x < bitmap.Width(); ++x) {
                std::uint8_t* q = bitmap.Line(y) + x * (bpp / 8);
                const int edge = std::min({x, y, bitmap.Width() - 1 - x, bitmap.AbsHeight() - 1 - y});
                const std::uint8_t rim = byte(255);
                const std::uint8_t other[4] = {byte(rim), byte(rim), byte(rim), rim};
                std::memcpy(q, edge < 2 ? other : fill, std::size_t(bpp / 8));
                if ((x + 2 * y) % 13 == 0 && bpp == 32)
                    std::memset(q, 0, 4);
                else if ((x + 2 * y) % 13 == 0)
                    q[0] = 0xFF, q[1] = 0x00, q[2] = 0xFF;
            }
        p.Overlay->FinalizarAtualizacaoBitmap();
        p.Overlay->SetDados(int(random() % (kWidth + 20)) - 20, int(random() % (kHeight + 40)) - 40,
                            ovControle, p.Key, p.AlphaBlend, p.Alpha);
        placed.push_back(p);
    }
    placed[3].Overlay->SetVisible(false);

    const auto expected = [&] {
        render->BloquearBitmap();
        TFastDIB picture;
        CopyDIB(render->Bitmap, picture);
        render->DesbloquearBitmap();
        for (const TPlaced& p : placed) {
            if (!p.Overlay->Visible)
                continue;
            const TFastDIB& bitmap = p.Overlay->Bitmap;
            for (int y = 0; y < bitmap.AbsHeight(); ++y)
                for (int x = 0; x < bitmap.Width(); ++x) {
                    const int tx = p.Overlay->X + x;
                    const int ty = p.Overlay->Y + y;
                    if (tx >= 0 && ty >= 0 && tx < kWidth && ty < kHeight)
                        ReferencePixel(picture.Line(ty) + tx * 3, bitmap.Line(y) + x * bitmap.BytesPerPixel(),
                                       bitmap.BytesPerPixel(), p.Key, p.AlphaBlend, p.Overlay->Alpha);
                }
        }
        return picture;
    };
    const auto compare = [&](const char* when) {
        const TFastDIB wanted = expected();
        const TFastDIB picture = Composed();
        for (int row = 0; row < kHeight; ++row)
            ASSERT_EQ(std::memcmp(picture.Line(row), wanted.Line(row), kWidth * 3), 0)
                << when << ", row " << row;
    };
    compare("first composition");
    compare("second composition");
    compare("third composition");
    // Moved across, moved down, shown, hidden and drawn anew, one at a time: the compositions after
    // each change show it.
    const std::function<void()> changes[] = {
        [&] { placed[0].Overlay->SetPos(placed[0].Overlay->X + 7, placed[0].Overlay->Y); },
        [&] { placed[0].Overlay->SetPos(placed[0].Overlay->X, placed[0].Overlay->Y - 9); },
        [&] { placed[3].Overlay->SetVisible(true); },
        [&] { placed[4].Overlay->SetVisible(false); },
        [&] { FillOverlay(*placed[6].Overlay, 30, 40, 0xC0402010u, 32); },
        // Another Alpha for the same picture.
        [&] {
            TVideoRenderOverlay& overlay = *placed[1].Overlay;
            overlay.SetDados(overlay.X, overlay.Y, ovControle, placed[1].Key, placed[1].AlphaBlend, 60);
        },
    };
    for (const auto& change : changes) {
        change();
        compare("after a change");
        compare("again after a change");
    }
}

// Premultiplied 32-bit overlays (no colour byte above its alpha, as links and marks are drawn)
// over 24-bit pictures through every vector path the processor has, and without vectors, give
// the pixels of the plain rule: a picture whose rows are one colour at each alpha 1..255 over
// every target value at overlay alpha 255 (as steady links are composed), every pixel alpha over
// every target value at several overlay alphas, and random pictures with pixels of nothing, a
// few that are not premultiplied, at random places and overlay alphas.
TEST(OverlayBlending, EveryVectorPathDrawsThePixelsOfThePlainRule) {
    constexpr TOverlayBlendPath kEveryPath[] = {TOverlayBlendPath::Scalar, TOverlayBlendPath::Sse2,
                                                TOverlayBlendPath::Avx2, TOverlayBlendPath::Avx512};
    struct TRestore {
        TOverlayBlendPath Path = OverlayBlendPath();
        ~TRestore() { SetOverlayBlendPath(Path); }
    } restore;
    std::mt19937 random(11);
    const auto byte = [&](unsigned most) { return std::uint8_t(random() % (most + 1)); };
    // Draws `overlay` at (x, y) over `background` through each path, pixel by pixel and through its
    // runs, and compares with the plain rule.
    const auto check = [&](const TFastDIB& overlay, const TFastDIB& background, int x, int y,
                           std::uint8_t alpha) {
        TFastDIB expected;
        CopyDIB(background, expected);
        for (int row = std::max(0, -y); row < overlay.AbsHeight() && y + row < background.AbsHeight(); ++row)
            for (int column = std::max(0, -x); column < overlay.Width() && x + column < background.Width();
                 ++column)
                ReferencePixel(expected.Line(y + row) + (x + column) * 3, overlay.Line(row) + column * 4, 4,
                               kNoColorKey, true, alpha);
        TOverlayRuns runs;
        runs.For(overlay, 1, kNoColorKey, true);
        const TOverlayRuns* found = runs.For(overlay, 1, kNoColorKey, true);
        for (const TOverlayBlendPath path : kEveryPath) {
            SetOverlayBlendPath(path);
            for (const TOverlayRuns* with : {static_cast<const TOverlayRuns*>(nullptr), found}) {
                TFastDIB drawn;
                CopyDIB(background, drawn);
                DrawInBands(drawn, overlay, x, y, kNoColorKey, true, alpha, with, with ? 3 : 0);
                for (int row = 0; row < drawn.AbsHeight(); ++row)
                    if (std::memcmp(drawn.Line(row), expected.Line(row), std::size_t(drawn.Width()) * 3) !=
                        0) {
                        int column = 0;
                        while (std::memcmp(drawn.Line(row) + column * 3, expected.Line(row) + column * 3,
                                           3) == 0)
                            ++column;
                        ADD_FAILURE() << "path " << int(OverlayBlendPath()) << (with ? " through runs" : "")
                                      << ", alpha " << int(alpha) << ", pixel " << column << "," << row;
                        return;
                    }
            }
        }
    };

    // One colour per row, its alpha the row's number, over the target values 0..255 in every
    // colour byte.
    TFastDIB rows(300, -256, 32);
    for (int row = 0; row < 256; ++row) {
        const std::uint8_t a = std::uint8_t(row);
        const std::uint8_t pixel[4] = {a, byte(a), std::uint8_t(a / 3), a};
        for (int column = 0; column < 300; ++column)
            std::memcpy(rows.Line(row) + column * 4, pixel, 4);
    }
    TFastDIB values(300, -256, 24);
    for (int row = 0; row < 256; ++row)
        for (int i = 0; i < 900; ++i)
            values.Line(row)[i] = std::uint8_t(i / 3 + row + i % 3 * 85);
    check(rows, values, 0, 0, 255);
    check(rows, values, -3, 0, 90);

    // The same rows as spans blended while the row beneath is copied, as a still composition
    // draws its overlays' lone one-colour runs: lengths about the vectors' widths and their multiples, side
    // by side and at both ends, with the colours made beforehand or not.
    const TBlendedSpan places[] = {{0, 1, 0},     {2, 33, 0},    {40, 72, 0},  {75, 108, 0},
                                   {110, 174, 0}, {174, 205, 0}, {205, 300, 0}};
    for (const TOverlayBlendPath path : kEveryPath) {
        SetOverlayBlendPath(path);
        for (int row = 1; row < 256; ++row) {
            std::uint32_t pixel;
            std::memcpy(&pixel, rows.Line(row), 4);
            const TRunColours colours(pixel);
            std::vector<TBlendedSpan> spans;
            for (TBlendedSpan span : places) {
                span.Pixel = pixel;
                span.Colours = row % 2 == 0 ? &colours : nullptr;
                spans.push_back(span);
            }
            std::vector<std::uint8_t> wanted(values.Line(row), values.Line(row) + 900);
            for (const TBlendedSpan& span : spans)
                for (int column = span.Begin; column < span.End; ++column)
                    ReferencePixel(wanted.data() + column * 3, rows.Line(row), 4, kNoColorKey, true, 255);
            std::vector<std::uint8_t> composed(900);
            ComposeRowWithSpans(composed.data(), values.Line(row), 300, spans.data(), spans.size());
            ASSERT_EQ(composed, wanted) << "path " << int(OverlayBlendPath()) << ", spans of alpha " << row;
        }
    }

    // Each pixel alpha (row) over each target value (column) at the overlay alphas of the edges,
    // the middle, the links' icons and a few others.
    TFastDIB ramps(256, -256, 32);
    for (int row = 0; row < 256; ++row)
        for (int column = 0; column < 256; ++column) {
            std::uint8_t* p = ramps.Line(row) + column * 4;
            p[0] = std::uint8_t(row), p[1] = byte(std::uint8_t(row)), p[2] = std::uint8_t(row / 2),
            p[3] = std::uint8_t(row);
        }
    TFastDIB ramp(256, -256, 24);
    for (int row = 0; row < 256; ++row)
        for (int i = 0; i < 768; ++i)
            ramp.Line(row)[i] = std::uint8_t(i / 3 + i % 3 * 101);
    for (const int alpha : {0, 1, 2, 37, 90, 127, 128, 218, 254, 255})
        check(ramps, ramp, 0, 0, std::uint8_t(alpha));

    // Random pictures.
    for (int round = 0; round < 300; ++round) {
        TFastDIB overlay(1 + int(random() % 70), -(1 + int(random() % 4)), 32);
        for (int row = 0; row < overlay.AbsHeight(); ++row)
            for (int column = 0; column < overlay.Width(); ++column) {
                std::uint8_t* p = overlay.Line(row) + column * 4;
                const std::uint8_t a = byte(255);
                p[0] = byte(a), p[1] = byte(a), p[2] = byte(a), p[3] = a;
                if ((column / 11 + row) % 3 == 0)
                    std::memset(p, 0, 4);
                else if (random() % 97 == 0)
                    p[1] = std::uint8_t(a + 1 + byte(254 - std::min<unsigned>(a, 254)));
            }
        TFastDIB background(80, -5, 24);
        for (int row = 0; row < 5; ++row)
            for (int i = 0; i < 240; ++i)
                background.Line(row)[i] = byte(255);
        const std::uint8_t alpha = random() % 3 == 0 ? 255 : byte(255);
        check(overlay, background, int(random() % 40) - 20, int(random() % 7) - 3, alpha);
    }
}

} // namespace
