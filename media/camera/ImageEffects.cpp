#include "media/camera/ImageEffects.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

namespace {

using TTable = std::array<std::uint8_t, 256>;

std::uint8_t Clamp255(std::int64_t v) {
    return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

void Compose(TChannelTables& tables, const TTable& step) {
    for (auto& table : tables)
        for (auto& v : table)
            v = step[v];
}

std::uint32_t PaletteChannel(std::uint32_t colour, int channel) {
    return colour >> (8 * channel) & 0xFFu;
}

} // namespace

const TChannelTables& IdentityChannelTables() {
    // Built once: every change of a camera's settings starts from it and compares with it.
    static const TChannelTables identity = [] {
        TChannelTables tables;
        for (auto& table : tables)
            for (int i = 0; i < 256; ++i)
                table[std::size_t(i)] = std::uint8_t(i);
        return tables;
    }();
    return identity;
}

void ComposeColorBalance(TChannelTables& tables, int red, int green, int blue) {
    const int offsets[3] = {blue, green, red};
    for (int c = 0; c < 3; ++c) {
        const int offset = std::clamp(offsets[c], -255, 255);
        for (auto& v : tables[std::size_t(c)])
            v = Clamp255(v + offset);
    }
}

void ComposeContrast(TChannelTables& tables, int amount) {
    const int c = std::clamp(amount, -255, 255);
    TTable step;
    for (int v = 0; v < 256; ++v) {
        int out = v;
        if (c > 0) {
            if (v <= c)
                out = 0;
            else if (v >= 255 - c)
                out = 255;
            else
                out = (v - c) * 255 / (255 - 2 * c);
        } else if (c < 0) {
            out = -c + v * (255 + 2 * c) / 255;
        }
        step[std::size_t(v)] = Clamp255(out);
    }
    Compose(tables, step);
}

void ComposeBrightness(TChannelTables& tables, int amount) {
    const int b = std::clamp(amount, -255, 255);
    TTable step;
    for (int v = 0; v < 256; ++v)
        step[std::size_t(v)] = Clamp255(b > 0 ? b + v * (255 - b) / 255 : v * (255 + b) / 255);
    Compose(tables, step);
}

namespace {

// The row steps below take one memory row of `width` pixels of `bpp` bytes (3 or 4).

void TablesRow(std::uint8_t* p, int width, int bpp, const TChannelTables& tables) {
    const std::uint8_t* b = tables[0].data();
    const std::uint8_t* g = tables[1].data();
    const std::uint8_t* r = tables[2].data();
    for (int x = 0; x < width; ++x, p += bpp) {
        p[0] = b[p[0]];
        p[1] = g[p[1]];
        p[2] = r[p[2]];
    }
}

// The mix of AdjustSaturation: the grey of a pixel is (B + G + R) / 3, each channel becomes
// (grey x (256 - s) + channel x s) / 256 in fixed point, clamped. In 64 bits, with s within
// +-kSaturationLimit, nothing overflows whatever a record holds. The grey part is worked out per
// pixel, so a mix builds no table: a small frame costs no set-up.
class TSaturationMix {
public:
    explicit TSaturationMix(int saturation)
        : saturation_(std::clamp(saturation, -kSaturationLimit, kSaturationLimit)),
          greyWeight_(256 - saturation_) {}
    std::int64_t GreyPart(int b, int g, int r) const { return std::int64_t((b + g + r) / 3) * greyWeight_; }
    // With s from 0 to 256 both weights are at least 0 and add up to 256, so every mix of two
    // levels is a level: only a saturation outside that range needs its mixes clamped, which is
    // decided once per picture rather than per channel.
    bool Clamps() const { return saturation_ < 0 || saturation_ > 256; }
    template <bool Clamp>
    std::uint8_t Mix(std::int64_t greyPart, int channel) const {
        const std::int64_t mixed = (greyPart + std::int64_t(channel) * saturation_) >> 8;
        return Clamp ? Clamp255(mixed) : std::uint8_t(mixed);
    }
    // Each palette entry (B, G, R in its low bytes) mixed.
    void Palette(std::array<std::uint32_t, 256>& palette) const {
        if (Clamps())
            PaletteMixed<true>(palette);
        else
            PaletteMixed<false>(palette);
    }
    void Row(std::uint8_t* p, int width, int bpp) const {
        if (saturation_ == 0) {
            // The mix of 0 is the grey itself: (sum / 3 x 256) / 256.
            for (int x = 0; x < width; ++x, p += bpp)
                p[0] = p[1] = p[2] = std::uint8_t((p[0] + p[1] + p[2]) / 3);
            return;
        }
        if (Clamps())
            RowMixed<true>(p, width, bpp);
        else
            RowMixed<false>(p, width, bpp);
    }

private:
    template <bool Clamp>
    void PaletteMixed(std::array<std::uint32_t, 256>& palette) const {
        for (auto& colour : palette) {
            const int b = int(PaletteChannel(colour, 0)), g = int(PaletteChannel(colour, 1)),
                      r = int(PaletteChannel(colour, 2));
            const std::int64_t grey = GreyPart(b, g, r);
            colour = std::uint32_t(Mix<Clamp>(grey, b)) | std::uint32_t(Mix<Clamp>(grey, g)) << 8 |
                     std::uint32_t(Mix<Clamp>(grey, r)) << 16;
        }
    }
    template <bool Clamp>
    void RowMixed(std::uint8_t* p, int width, int bpp) const {
        for (int x = 0; x < width; ++x, p += bpp) {
            const std::int64_t grey = GreyPart(p[0], p[1], p[2]);
            p[0] = Mix<Clamp>(grey, p[0]);
            p[1] = Mix<Clamp>(grey, p[1]);
            p[2] = Mix<Clamp>(grey, p[2]);
        }
    }

    std::int64_t saturation_;
    std::int64_t greyWeight_;
};

void InvertRow(std::uint8_t* p, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i)
        p[i] = std::uint8_t(255 - p[i]);
}

void MirrorRow(std::uint8_t* row, int width, int bpp) {
    std::uint8_t* l = row;
    std::uint8_t* r = row + std::ptrdiff_t(width - 1) * bpp;
    for (; l < r; l += bpp, r -= bpp)
        for (int c = 0; c < bpp; ++c)
            std::swap(l[c], r[c]);
}

template <typename Step>
void ForEachRow(TFastDIB& dib, Step step) {
    for (int y = 0; y < dib.AbsHeight(); ++y)
        step(dib.ScanLine(y));
}

} // namespace

void ApplyChannelTables(TFastDIB& dib, const TChannelTables& tables) {
    if (dib.Bpp() == 8) {
        const std::uint8_t* b = tables[0].data();
        const std::uint8_t* g = tables[1].data();
        const std::uint8_t* r = tables[2].data();
        for (auto& colour : dib.Palette())
            colour = std::uint32_t(b[PaletteChannel(colour, 0)]) |
                     std::uint32_t(g[PaletteChannel(colour, 1)]) << 8 |
                     std::uint32_t(r[PaletteChannel(colour, 2)]) << 16;
        return;
    }
    ForEachRow(dib, [&](std::uint8_t* row) { TablesRow(row, dib.Width(), dib.BytesPerPixel(), tables); });
}

void AdjustSaturation(TFastDIB& dib, int saturation) {
    const TSaturationMix mix(saturation);
    if (dib.Bpp() == 8) {
        mix.Palette(dib.Palette());
        return;
    }
    ForEachRow(dib, [&](std::uint8_t* row) { mix.Row(row, dib.Width(), dib.BytesPerPixel()); });
}

void InvertImage(TFastDIB& dib) {
    if (dib.Bpp() == 8) {
        for (auto& colour : dib.Palette())
            colour = ~colour & 0xFFFFFFu;
        return;
    }
    const std::size_t rowBytes = std::size_t(dib.Width()) * std::size_t(dib.BytesPerPixel());
    ForEachRow(dib, [&](std::uint8_t* row) { InvertRow(row, rowBytes); });
}

void MirrorImage(TFastDIB& dib) {
    ForEachRow(dib, [&](std::uint8_t* row) { MirrorRow(row, dib.Width(), dib.BytesPerPixel()); });
}

void ApplyPixelSteps(TFastDIB& dib, const TPixelSteps& steps) {
    if (!steps.Tables && steps.Saturation == 255 && !steps.Grayscale && !steps.Invert && !steps.Mirror)
        return;
    if (dib.Bpp() == 8) {
        // The colour steps change the palette only: nothing to gain from taking rows together.
        if (steps.Tables)
            ApplyChannelTables(dib, *steps.Tables);
        if (steps.Saturation != 255)
            AdjustSaturation(dib, steps.Saturation);
        if (steps.Grayscale)
            AdjustSaturation(dib, 0);
        if (steps.Invert)
            InvertImage(dib);
        if (steps.Mirror)
            MirrorImage(dib);
        return;
    }
    const int width = dib.Width();
    const int bpp = dib.BytesPerPixel();
    const std::size_t rowBytes = std::size_t(width) * std::size_t(bpp);
    std::optional<TSaturationMix> saturation;
    if (steps.Saturation != 255)
        saturation.emplace(steps.Saturation);
    std::optional<TSaturationMix> grey;
    if (steps.Grayscale)
        grey.emplace(0);
    ForEachRow(dib, [&](std::uint8_t* row) {
        if (steps.Tables)
            TablesRow(row, width, bpp, *steps.Tables);
        if (saturation)
            saturation->Row(row, width, bpp);
        if (grey)
            grey->Row(row, width, bpp);
        if (steps.Invert)
            InvertRow(row, rowBytes);
        if (steps.Mirror)
            MirrorRow(row, width, bpp);
    });
}

void FlipImageVertically(TFastDIB& dib) {
    const std::size_t rowBytes = std::size_t(dib.BytesPerLine());
    for (int t = 0, b = dib.AbsHeight() - 1; t < b; ++t, --b)
        std::swap_ranges(dib.ScanLine(t), dib.ScanLine(t) + rowBytes, dib.ScanLine(b));
}

void SharpenImage(TFastDIB& dib, int distance, std::vector<std::uint8_t>& scratch) {
    if (dib.Bpp() == 8 || dib.IsEmpty())
        return;
    const int width = dib.Width();
    const int height = dib.AbsHeight();
    const int bpp = dib.BytesPerPixel();
    // Neighbours beyond the border are edge pixels: a distance beyond the larger side reaches the
    // same ones as that side does. So the distance is at most a side, and no sum of it with a
    // coordinate overflows, whatever a record holds (its magnitude is taken in 64 bits).
    const int f = int(std::min<std::int64_t>(std::abs(std::int64_t(distance)), std::max(width, height)));
    const std::size_t stride = std::size_t(dib.BytesPerLine());
    scratch.assign(dib.Bits(), dib.Bits() + dib.SizeImage());
    // (10 x the pixel - the four neighbours) / 6, clamped: a negative sum gives 0 whatever the
    // rounding, and for sums from 0 to 2550 the quotient is (sum x 10923) >> 16, exactly.
    auto sharpen = [](int here, int neighbours) {
        const int v = std::max(10 * here - neighbours, 0);
        return std::uint8_t(std::min((v * 10923) >> 16, 255));
    };
    // Columns whose neighbours lie inside the row, and the byte distance to them.
    const int innerLeft = std::min(f, width);
    const int innerRight = std::max(width - f, innerLeft);
    const std::ptrdiff_t reach = std::ptrdiff_t(f) * bpp;
    // The diagonal neighbours sit `f` rows up and down whatever the orientation, so memory rows
    // serve as well as picture rows.
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* up = scratch.data() + std::size_t(std::max(y - f, 0)) * stride;
        const std::uint8_t* down = scratch.data() + std::size_t(std::min(y + f, height - 1)) * stride;
        const std::uint8_t* here = scratch.data() + std::size_t(y) * stride;
        std::uint8_t* out = dib.ScanLine(y);
        auto edgePixel = [&](int x) {
            const int l = std::max(x - f, 0) * bpp;
            const int r = std::min(x + f, width - 1) * bpp;
            const int i = x * bpp;
            for (int c = 0; c < 3; ++c)
                out[i + c] = sharpen(here[i + c], up[l + c] + up[r + c] + down[l + c] + down[r + c]);
        };
        for (int x = 0; x < innerLeft; ++x)
            edgePixel(x);
        if (bpp == 3) {
            // Every byte is a channel: one run over the inner bytes.
            for (std::ptrdiff_t i = std::ptrdiff_t(innerLeft) * 3; i < std::ptrdiff_t(innerRight) * 3; ++i)
                out[i] = sharpen(here[i], up[i - reach] + up[i + reach] + down[i - reach] + down[i + reach]);
        } else {
            for (int x = innerLeft; x < innerRight; ++x) {
                const std::ptrdiff_t i = std::ptrdiff_t(x) * bpp;
                for (int c = 0; c < 3; ++c)
                    out[i + c] = sharpen(here[i + c], up[i + c - reach] + up[i + c + reach] +
                                                          down[i + c - reach] + down[i + c + reach]);
            }
        }
        for (int x = innerRight; x < width; ++x)
            edgePixel(x);
    }
}
