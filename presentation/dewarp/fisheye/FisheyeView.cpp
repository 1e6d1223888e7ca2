/*
 * Draws a fisheye view in two stages: the geometry is worked out once into a table with one tap
 * per output pixel, and each frame then only reads source pixels through it. The setters mark the
 * view dirty when a value changes; Render checks the pictures, takes a table from SharedTable if
 * the view is dirty or the layout differs, and hands it to a drawing loop. Build depends on its
 * settings alone, which is what lets views share its result. The loops check no bounds, so Build
 * has to keep each offset and its 2 x 2 block inside the source.
 */
#include "presentation/dewarp/fisheye/FisheyeView.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <numbers>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

void TFisheyeView::SetLens(const TFisheyeLens& Lens, TFisheyeMount Mount) {
    if (Lens == lens_ && Mount == mount_)
        return;
    lens_ = Lens;
    mount_ = Mount;
    dirty_ = true;
}

void TFisheyeView::SetPerspective(const TFisheyePerspective& View) {
    // get_if gives null while a panorama is set, so changing the kind of view counts as a change
    // whatever the values are.
    if (const auto* current = std::get_if<TFisheyePerspective>(&view_); current && *current == View)
        return;
    view_ = View;
    dirty_ = true;
}

void TFisheyeView::SetPanorama(const TFisheyePanorama& View) {
    if (const auto* current = std::get_if<TFisheyePanorama>(&view_); current && *current == View)
        return;
    view_ = View;
    dirty_ = true;
}

void TFisheyeView::SetInterpolation(TFisheyeInterpolation Value) {
    if (Value == interpolation_)
        return;
    interpolation_ = Value;
    dirty_ = true;
}

// While a panorama is set this gives a default perspective, not the last one set: view_ holds one
// kind at a time.
TFisheyePerspective TFisheyeView::Perspective() const {
    const auto* view = std::get_if<TFisheyePerspective>(&view_);
    return view ? *view : TFisheyePerspective{};
}

TFisheyePanorama TFisheyeView::Panorama() const {
    const auto* view = std::get_if<TFisheyePanorama>(&view_);
    return view ? *view : TFisheyePanorama{};
}

// Uses the lens and view as set now, without a table, so no Render is needed first. X and Y are
// positions, not pixel numbers: the middle of pixel (x, y) is (x + 0.5, y + 0.5).
bool TFisheyeView::MapToAngles(double X, double Y, int Width, int Height, TFisheyeAngles& Angles) const {
    if (Width <= 0 || Height <= 0 || !(X >= 0 && X <= Width && Y >= 0 && Y <= Height))
        return false;
    const TFisheyeGeometry geometry(lens_, mount_);
    const TFisheyeVector ray = IsPanorama() ? geometry.PanoramaRay(Panorama(), Width, Height, X, Y)
                                            : geometry.PerspectiveRay(Perspective(), Width, Height, X, Y);
    Angles = geometry.Angles(ray);
    return true;
}

namespace {

// Tables kept after their views are gone: the last few built, up to this many bytes.
constexpr std::size_t KeptTables = 64;
// A tap takes 8 bytes, so a 960 x 540 table takes 4147200; eight of them fit in these 33554432
// bytes and a ninth does not.
constexpr std::size_t KeptTableBytes = 32 << 20;

std::atomic<int> tablesBuilt{0};

} // namespace

int TFisheyeView::TablesBuilt() {
    return tablesBuilt.load();
}

// Records a new table twice: weakly in Known, where it can be found while anyone holds it, and
// strongly in Kept, which keeps it alive without a view.
std::shared_ptr<const TFisheyeView::TTable> TFisheyeView::SharedTable(const TSettings& Settings) {
    struct TShared {
        std::mutex Lock;
        // Every table a view may still hold, and the last ones built, newest first.
        std::vector<std::pair<TSettings, std::weak_ptr<const TTable>>> Known;
        std::deque<std::shared_ptr<const TTable>> Kept;
    };
    static TShared shared;
    {
        std::lock_guard<std::mutex> guard(shared.Lock);
        std::erase_if(shared.Known, [](const auto& known) { return known.second.expired(); });
        // Views let go of tables without this lock, so one may expire right after the sweep;
        // lock() then gives null and the search goes on.
        for (const auto& [settings, table] : shared.Known)
            if (settings == Settings)
                if (std::shared_ptr<const TTable> held = table.lock())
                    return held;
    }
    // Built outside the lock: another view may build the same table meanwhile, and both are alike.
    auto built = std::make_shared<const TTable>(Build(Settings));
    ++tablesBuilt;
    std::lock_guard<std::mutex> guard(shared.Lock);
    shared.Known.emplace_back(Settings, built);
    shared.Kept.push_front(built);
    std::size_t bytes = 0;
    std::size_t kept = 0;
    // Counts how many of the newest tables fit both limits. The order is that of building: finding
    // a table again does not move it forward. A new table above the byte limit by itself gives
    // kept = 0 and empties Kept, and then lives only while a view holds it.
    for (; kept < shared.Kept.size() && kept < KeptTables; ++kept) {
        bytes += shared.Kept[kept]->Taps.size() * sizeof(TTap);
        if (bytes > KeptTableBytes)
            break;
    }
    shared.Kept.resize(kept);
    return built;
}

// Follows each output pixel's ray back through the lens to its place in the source. The lens is
// taken as equidistant: the distance from the circle's centre grows evenly with the angle from the
// axis.
TFisheyeView::TTable TFisheyeView::Build(const TSettings& Settings) {
    const TKey& Key = Settings.Key;
    const TFisheyeLens& lens = Settings.Lens;
    const TFisheyeGeometry geometry(lens, Settings.Mount);
    const auto* perspectiveView = std::get_if<TFisheyePerspective>(&Settings.View);
    const bool panorama = perspectiveView == nullptr;
    const TFisheyePerspective perspective = panorama ? TFisheyePerspective{} : *perspectiveView;
    const TFisheyePanorama band = panorama ? std::get<TFisheyePanorama>(Settings.View) : TFisheyePanorama{};
    TTable table;
    const int bytes = Key.SourceBpp / 8;
    const bool topDown = Key.SourceHeight < 0;
    const int rows = std::abs(Key.SourceHeight);
    // Negative for a bottom-up source, where the next row down lies earlier in memory: of 480 such
    // rows, picture row 0 is memory row 479 and row 1 is 478.
    table.RowStep = topDown ? Key.SourceBytesPerLine : -Key.SourceBytesPerLine;
    const auto offset = [&](int x, int y) {
        const int memoryRow = topDown ? y : rows - 1 - y;
        return std::int32_t(memoryRow * Key.SourceBytesPerLine + x * bytes);
    };
    const bool nearest =
        Settings.Interpolation == TFisheyeInterpolation::Nearest || Key.SourceWidth < 2 || rows < 2;
    table.Nearest = nearest;
    // Half the field of view in radians, then source pixels per radian. With 180° and a radius of
    // 240, scale is 152.8, so a ray 45° off the axis lands 120 pixels from the centre.
    const double half = lens.FieldOfView * std::numbers::pi / 360;
    const double scale = lens.Radius / half;

    // A perspective ray is linear in the output position: origin + X * stepX + Y * stepY.
    TFisheyeVector origin{}, stepX{}, stepY{};
    if (!panorama) {
        // Three rays are enough for the whole output and spare a PerspectiveRay call per pixel.
        // This holds only while PerspectiveRay does not scale its rays to unit length.
        origin = geometry.PerspectiveRay(perspective, Key.Width, Key.Height, 0, 0);
        const TFisheyeVector right = geometry.PerspectiveRay(perspective, Key.Width, Key.Height, 1, 0);
        const TFisheyeVector down = geometry.PerspectiveRay(perspective, Key.Width, Key.Height, 0, 1);
        for (int i = 0; i < 3; ++i) {
            stepX[i] = right[i] - origin[i];
            stepY[i] = down[i] - origin[i];
        }
    }

    table.Taps.resize(std::size_t(Key.Width) * std::size_t(Key.Height));
    TTap* tap = table.Taps.data();
    for (int j = 0; j < Key.Height; ++j) {
        // The tap moves on in the loop header, so that each continue below still leaves its entry,
        // set to black beforehand, in the right place.
        for (int i = 0; i < Key.Width; ++i, ++tap) {
            TFisheyeVector d;
            if (panorama) {
                d = geometry.PanoramaRay(band, Key.Width, Key.Height, i + 0.5, j + 0.5);
            } else {
                for (int k = 0; k < 3; ++k)
                    d[k] = origin[k] + (i + 0.5) * stepX[k] + (j + 0.5) * stepY[k];
            }
            *tap = {-1, 0, 0};
            const double side = std::sqrt(d[0] * d[0] + d[1] * d[1]);
            const double angle = std::atan2(float(side), float(d[2])); // float: a thousandth of a pixel
            if (angle > half + 1e-9)
                continue;
            // Distance on the picture over distance from the axis, so that d[0] * rho and d[1] *
            // rho keep the ray's direction. A ray on the axis has side 0 and goes to the circle's
            // centre.
            const double rho = side > 0 ? angle * scale / side : 0;
            // Continuous source position, pixel centres at whole numbers.
            const double sx = lens.CenterX + d[0] * rho - 0.5;
            const double sy = lens.CenterY + d[1] * rho - 0.5;
            // The picture reaches half a pixel beyond its outer pixel centres. The negated form
            // also turns a NaN position black.
            if (!(sx >= -0.5 && sx <= Key.SourceWidth - 0.5 && sy >= -0.5 && sy <= rows - 0.5))
                continue;
            if (nearest) {
                // lround takes halves away from zero, so -0.5 gives -1 and SourceWidth - 0.5 gives
                // SourceWidth; the clamp brings both back to the edge column.
                const int x = std::clamp(int(std::lround(sx)), 0, Key.SourceWidth - 1);
                const int y = std::clamp(int(std::lround(sy)), 0, rows - 1);
                *tap = {offset(x, y), 0, 0};
                continue;
            }
            // The 2 x 2 block stays inside the picture: at the last column or row the block moves
            // one back and the weight goes wholly to its far side.
            const auto split = [](double s, int size, int& whole, int& weight) {
                // For size 640, s = 319.5 gives whole 319 and weight 128; s = 639.2 is clamped to
                // 639 and gives whole 638 and weight 256.
                const double clamped = std::clamp(s, 0.0, double(size - 1));
                whole = std::min(int(clamped), std::max(size - 2, 0));
                weight = size > 1 ? int(std::lround((clamped - whole) * 256)) : 0;
            };
            int x, y, fx, fy;
            split(sx, Key.SourceWidth, x, fx);
            split(sy, rows, y, fy);
            *tap = {offset(x, y), std::uint16_t(fx), std::uint16_t(fy)};
        }
    }
    return table;
}

namespace {

// Reads In-byte source pixels and writes Out-byte ones: a 32-bit target of a 24-bit source gets
// an opaque fourth byte, a 24-bit target of a 32-bit source drops it.
template <int In, int Out>
void Draw(const std::uint8_t* source, std::int32_t rowStep, const auto* tap, const TFisheyePixels& Target,
          const QRect& Rect, bool nearest) {
    constexpr int Channels = In < Out ? In : Out;
    for (int j = 0; j < Rect.height(); ++j) {
        std::uint8_t* out = Target.Line(Rect.top() + j) + std::size_t(Rect.left()) * Out;
        for (int i = 0; i < Rect.width(); ++i, ++tap, out += Out) {
            // Set before the tap is looked at, so that a black pixel is opaque too.
            if constexpr (Out == 4)
                out[3] = 0xFF;
            if (tap->Offset < 0) {
                std::memset(out, 0, 3);
                continue;
            }
            const std::uint8_t* p = source + tap->Offset;
            if (nearest) {
                std::memcpy(out, p, Channels);
                continue;
            }
            const int fx = tap->FX, fy = tap->FY;
            // This row is read even when fy is 0, so the whole block must lie in the source.
            const std::uint8_t* q = p + rowStep;
            for (int c = 0; c < Channels; ++c) {
                const int top = p[c] * (256 - fx) + p[c + In] * fx;
                const int bottom = q[c] * (256 - fx) + q[c + In] * fx;
                // The weights add up to 65536, hence the shift, with 32768 added to round. Values
                // 100 and 200 with fx = 64 give 100 * 192 + 200 * 64 = 32000; with the same row
                // below, the result is 125.
                out[c] = std::uint8_t((top * (256 - fy) + bottom * fy + 32768) >> 16);
            }
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
#define KESTROVA_HAS_SSE41_PATH 1

// Only DrawBilinear32 is compiled for SSE4.1, so Render must not call it when this is false.
const bool hasSse41 = __builtin_cpu_supports("sse4.1");

// Draw's bilinear pixels of a 32-bit source, all four bytes of a pixel at once: each 2 x 2 block
// is read as two 8-byte rows, its columns blended across as 16-bit pairs and its rows down in 32
// bits, top * 256 + (bottom - top) * fy being top * (256 - fy) + bottom * fy. The same bytes as
// Draw; the source's fourth byte is blended and dropped.
__attribute__((target("sse4.1"))) void DrawBilinear32(const std::uint8_t* source, std::int32_t rowStep,
                                                      const auto* tap, const TFisheyePixels& Target,
                                                      const QRect& Rect) {
    // Each row's left and right pixels, channel by channel: B0 B1 G0 G1 R0 R1 A0 A1.
    const __m128i pairs = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(32768);
    const int out = Target.Bpp / 8;
    for (int j = 0; j < Rect.height(); ++j) {
        std::uint8_t* pixel = Target.Line(Rect.top() + j) + std::size_t(Rect.left()) * out;
        for (int i = 0; i < Rect.width(); ++i, ++tap, pixel += out) {
            std::uint32_t word = 0;
            if (tap->Offset >= 0) {
                const std::uint8_t* p = source + tap->Offset;
                const __m128i block = _mm_shuffle_epi8(
                    _mm_castpd_si128(
                        _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))),
                                     reinterpret_cast<const double*>(p + rowStep))),
                    pairs);
                // Each 32-bit lane holds 256 - FX low and FX high, matching the left and right
                // bytes of pairs; madd multiplies both and adds them, giving at most 255 * 256 =
                // 65280.
                const __m128i across = _mm_set1_epi32(int((std::uint32_t(tap->FX) << 16) | (256u - tap->FX)));
                const __m128i top = _mm_madd_epi16(_mm_unpacklo_epi8(block, zero), across);
                const __m128i bottom = _mm_madd_epi16(_mm_unpackhi_epi8(block, zero), across);
                const __m128i down = _mm_add_epi32(
                    _mm_add_epi32(_mm_slli_epi32(top, 8),
                                  _mm_mullo_epi32(_mm_sub_epi32(bottom, top), _mm_set1_epi32(tap->FY))),
                    half);
                const __m128i words = _mm_packus_epi32(_mm_srli_epi32(down, 16), zero);
                word = std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, zero)));
            }
            if (out == 4) {
                word |= 0xFF000000u;
                std::memcpy(pixel, &word, 4);
            } else {
                // A fourth byte would spill into the next pixel, or past the rectangle at a row's
                // end.
                std::memcpy(pixel, &word, 3);
            }
        }
    }
}
#endif

} // namespace

TFisheyePixels TFisheyePixels::Of(const TFastDIB& Picture) {
    // One struct serves source and target, so const is cast away here; Render only reads through
    // Source.
    return {const_cast<std::uint8_t*>(Picture.Bits()), Picture.Width(), Picture.Height(), Picture.Bpp(),
            Picture.BytesPerLine()};
}

bool TFisheyeView::Render(const TFastDIB& Source, TFastDIB& Target, const QRect& Rect) {
    return Render(TFisheyePixels::Of(Source), TFisheyePixels::Of(Target), Rect);
}

bool TFisheyeView::Render(const TFisheyePixels& Source, const TFisheyePixels& Target, const QRect& Rect) {
    // Checked before a table is taken, so a refused call leaves view and target as they were.
    // QRect's right() is the last column inside: 160 columns from left 1 give 160, which leaves a
    // target 160 wide.
    if (!lens_.IsValid() || !Source.Bits || !Target.Bits || Source.Width <= 0 || Source.Height == 0 ||
        (Source.Bpp != 24 && Source.Bpp != 32) || (Target.Bpp != 24 && Target.Bpp != 32) || Rect.isEmpty() ||
        Rect.left() < 0 || Rect.top() < 0 || Rect.right() >= Target.Width ||
        Rect.bottom() >= Target.AbsHeight())
        return false;
    // Offsets are kept in 32 bits.
    if (std::int64_t(Source.BytesPerLine) * Source.AbsHeight() > INT32_MAX)
        return false;
    const TKey key{Source.Width, Source.Height, Source.BytesPerLine, Source.Bpp, Rect.width(), Rect.height()};
    // The key holds the rectangle's size but not its place, so moving it keeps the table. dirty_
    // starts true, so table_ is filled before its first use.
    if (dirty_ || !(key == key_)) {
        table_ = SharedTable({lens_, mount_, view_, interpolation_, key});
        ++builds_;
        key_ = key;
        dirty_ = false;
    }
    const auto* table = table_->Taps.data();
    const std::int32_t rowStep = table_->RowStep;
    const bool nearest = table_->Nearest;
#ifdef KESTROVA_HAS_SSE41_PATH
    // DrawBilinear32 reads 8 bytes a row as two 4-byte pixels, so 24-bit sources and nearest
    // tables go to Draw.
    if (Source.Bpp == 32 && !nearest && hasSse41) {
        DrawBilinear32(Source.Bits, rowStep, table, Target, Rect);
        return true;
    }
#endif
    if (Source.Bpp == 24 && Target.Bpp == 24)
        Draw<3, 3>(Source.Bits, rowStep, table, Target, Rect, nearest);
    else if (Source.Bpp == 24)
        Draw<3, 4>(Source.Bits, rowStep, table, Target, Rect, nearest);
    else if (Target.Bpp == 24)
        Draw<4, 3>(Source.Bits, rowStep, table, Target, Rect, nearest);
    else
        Draw<4, 4>(Source.Bits, rowStep, table, Target, Rect, nearest);
    return true;
}

bool RenderFisheyeDoublePanorama(TFisheyeView& Upper, TFisheyeView& Lower, double Pan,
                                 const TFisheyePixels& Source, const TFisheyePixels& Target,
                                 const QRect& Rect) {
    const auto bands = FisheyeDoublePanorama(Upper.Mount(), Pan);
    Upper.SetPanorama(bands[0]);
    Lower.SetPanorama(bands[1]);
    // A height of 241 gives 120 and 121 rows. A height of 1 leaves the upper band empty, so Upper
    // refuses and Lower is not run.
    const int half = Rect.height() / 2;
    return Upper.Render(Source, Target, QRect(Rect.left(), Rect.top(), Rect.width(), half)) &&
           Lower.Render(Source, Target,
                        QRect(Rect.left(), Rect.top() + half, Rect.width(), Rect.height() - half));
}
