#include "media/camera/ImageEffects.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

using TTable = std::array<std::uint8_t, 256>;

std::uint8_t Clamp255(int v) {
    return std::uint8_t(std::clamp(v, 0, 255));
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

TChannelTables IdentityChannelTables() {
    TChannelTables tables;
    for (auto& table : tables)
        for (int i = 0; i < 256; ++i)
            table[std::size_t(i)] = std::uint8_t(i);
    return tables;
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

void ApplyChannelTables(TFastDIB& dib, const TChannelTables& tables) {
    if (dib.Bpp() == 8) {
        for (auto& colour : dib.Palette())
            colour = std::uint32_t(tables[0][PaletteChannel(colour, 0)]) |
                     std::uint32_t(tables[1][PaletteChannel(colour, 1)]) << 8 |
                     std::uint32_t(tables[2][PaletteChannel(colour, 2)]) << 16;
        return;
    }
    const int bpp = dib.BytesPerPixel();
    for (int y = 0; y < dib.AbsHeight(); ++y) {
        std::uint8_t* p = dib.ScanLine(y);
        for (int x = 0; x < dib.Width(); ++x, p += bpp) {
            p[0] = tables[0][p[0]];
            p[1] = tables[1][p[1]];
            p[2] = tables[2][p[2]];
        }
    }
}

void AdjustSaturation(TFastDIB& dib, int saturation) {
    // The grey of a pixel is (B + G + R) / 3; the mix is taken in fixed point over 256.
    std::array<int, 766> greyPart;
    for (int sum = 0; sum < 766; ++sum)
        greyPart[std::size_t(sum)] = sum / 3 * (256 - saturation);
    auto mix = [&](int grey, int channel) { return Clamp255((grey + channel * saturation) >> 8); };
    if (dib.Bpp() == 8) {
        for (auto& colour : dib.Palette()) {
            const int b = int(PaletteChannel(colour, 0)), g = int(PaletteChannel(colour, 1)),
                      r = int(PaletteChannel(colour, 2));
            const int grey = greyPart[std::size_t(b + g + r)];
            colour = std::uint32_t(mix(grey, b)) | std::uint32_t(mix(grey, g)) << 8 |
                     std::uint32_t(mix(grey, r)) << 16;
        }
        return;
    }
    const int bpp = dib.BytesPerPixel();
    for (int y = 0; y < dib.AbsHeight(); ++y) {
        std::uint8_t* p = dib.ScanLine(y);
        for (int x = 0; x < dib.Width(); ++x, p += bpp) {
            const int grey = greyPart[std::size_t(p[0] + p[1] + p[2])];
            p[0] = mix(grey, p[0]);
            p[1] = mix(grey, p[1]);
            p[2] = mix(grey, p[2]);
        }
    }
}

void InvertImage(TFastDIB& dib) {
    if (dib.Bpp() == 8) {
        for (auto& colour : dib.Palette())
            colour = ~colour & 0xFFFFFFu;
        return;
    }
    const std::size_t rowBytes = std::size_t(dib.Width()) * std::size_t(dib.BytesPerPixel());
    for (int y = 0; y < dib.AbsHeight(); ++y) {
        std::uint8_t* p = dib.ScanLine(y);
        for (std::size_t i = 0; i < rowBytes; ++i)
            p[i] = std::uint8_t(255 - p[i]);
    }
}

void MirrorImage(TFastDIB& dib) {
    const int bpp = dib.BytesPerPixel();
    for (int y = 0; y < dib.AbsHeight(); ++y) {
        std::uint8_t* row = dib.ScanLine(y);
        for (int l = 0, r = dib.Width() - 1; l < r; ++l, --r)
            std::swap_ranges(row + l * bpp, row + (l + 1) * bpp, row + r * bpp);
    }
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
    const int f = distance < 0 ? -distance : distance;
    const std::size_t stride = std::size_t(dib.BytesPerLine());
    scratch.assign(dib.Bits(), dib.Bits() + dib.SizeImage());
    // The diagonal neighbours sit `f` rows up and down whatever the orientation, so memory rows
    // serve as well as picture rows.
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* up = scratch.data() + std::size_t(std::max(y - f, 0)) * stride;
        const std::uint8_t* down = scratch.data() + std::size_t(std::min(y + f, height - 1)) * stride;
        const std::uint8_t* here = scratch.data() + std::size_t(y) * stride;
        std::uint8_t* out = dib.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            const int l = std::max(x - f, 0) * bpp;
            const int r = std::min(x + f, width - 1) * bpp;
            const int i = x * bpp;
            for (int c = 0; c < 3; ++c) {
                const int v = 10 * here[i + c] - up[l + c] - up[r + c] - down[l + c] - down[r + c];
                out[i + c] = Clamp255(v / 6);
            }
        }
    }
}
