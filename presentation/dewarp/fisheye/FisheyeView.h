// One view of a fisheye picture drawn by our library: a perspective view or a panorama band of a
// lens on its mount, drawn into a rectangle of a picture through a table that says, for every
// output pixel, which source pixels it is made of.
//
// Contract:
//  1. A view is used by one thread at a time (an engine calls it under its lock); views share
//     nothing, so each virtual camera owns one.
//  2. `Render` builds its table the first time and again only when the lens, the mount, the view,
//     the interpolation, the rectangle's size or the source's size, depth or row layout changed;
//     a steady view costs only the table's reading.
//  3. `Render` fails (False, nothing written) when the lens is not valid, a picture is not of 24
//     or 32 bits, or the rectangle is empty or leaves the target. A 32-bit target gets an opaque
//     fourth byte from a 24-bit source; a 24-bit target takes three bytes of a 32-bit source. Output
//     pixels that see nothing of the lens (outside its circle or its picture) are black.
//  4. Bilinear interpolation weighs the four nearest source pixels in steps of 1/256; nearest takes
//     the one whose centre is closest, as does every view of a source one pixel wide or high.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "presentation/dewarp/fisheye/FisheyeLens.h"

#include <QRect>

#include <cstdint>
#include <variant>
#include <vector>

enum class TFisheyeInterpolation { Nearest, Bilinear };

// Pixels the view reads or writes without owning them, laid out as a TFastDIB lays them: rows
// of BytesPerLine bytes, a negative Height for rows stored top-down.
struct TFisheyePixels {
    std::uint8_t* Bits = nullptr;
    int Width = 0;
    int Height = 0;
    int Bpp = 24;
    int BytesPerLine = 0;

    static TFisheyePixels Of(const TFastDIB& Picture);
    int AbsHeight() const { return Height < 0 ? -Height : Height; }
    std::uint8_t* Line(int Y) const {
        return Bits + std::ptrdiff_t(Height < 0 ? Y : AbsHeight() - 1 - Y) * BytesPerLine;
    }
};

class TFisheyeView {
public:
    void SetLens(const TFisheyeLens& Lens, TFisheyeMount Mount);
    void SetPerspective(const TFisheyePerspective& View);
    void SetPanorama(const TFisheyePanorama& View);
    void SetInterpolation(TFisheyeInterpolation Value);

    const TFisheyeLens& Lens() const { return lens_; }
    TFisheyeMount Mount() const { return mount_; }
    bool IsPanorama() const { return std::holds_alternative<TFisheyePanorama>(view_); }
    TFisheyePerspective Perspective() const;
    TFisheyePanorama Panorama() const;

    // Source and Target are two different pictures.
    bool Render(const TFastDIB& Source, TFastDIB& Target, const QRect& Rect);
    bool Render(const TFisheyePixels& Source, const TFisheyePixels& Target, const QRect& Rect);

    // The pan and tilt shown at (X, Y) of a Width x Height output of this view; False when the
    // point lies outside the output.
    bool MapToAngles(double X, double Y, int Width, int Height, TFisheyeAngles& Angles) const;

    // How many times the table was built (for tests of the steady path).
    int TableBuilds() const { return builds_; }

private:
    struct TTap {
        std::int32_t Offset; // of the top-left source pixel from the picture's first byte; -1: black
        std::uint16_t FX;    // weight of the right column, 0..256
        std::uint16_t FY;    // weight of the lower row, 0..256
    };
    struct TKey {
        int SourceWidth = 0, SourceHeight = 0, SourceBytesPerLine = 0, SourceBpp = 0;
        int Width = 0, Height = 0;
        bool operator==(const TKey&) const = default;
    };

    void Build(const TKey& Key);

    TFisheyeLens lens_;
    TFisheyeMount mount_ = TFisheyeMount::Ceiling;
    std::variant<TFisheyePerspective, TFisheyePanorama> view_;
    TFisheyeInterpolation interpolation_ = TFisheyeInterpolation::Bilinear;
    bool dirty_ = true;
    TKey key_;
    std::int32_t rowStep_ = 0; // from a source row to the next one down
    bool nearest_ = false;     // the table holds single pixels
    std::vector<TTap> table_;
    int builds_ = 0;
};
