// One view of a fisheye picture drawn by our library: a perspective view or a panorama band of a
// lens on its mount, drawn into a rectangle of a picture through a table that says, for every
// output pixel, which source pixels it is made of.
//
// Contract:
//  1. A view is used by one thread at a time (an engine calls it under its lock); each virtual
//     camera owns one. Views share only their read-only tables, found and kept under a lock of
//     their own.
//  2. `Render` takes its table the first time and again only when the lens, the mount, the view,
//     the interpolation, the rectangle's size or the source's size, depth or row layout changed;
//     a steady view costs only the table's reading. A table is built once for the same settings
//     and shared, read-only, by every view that asks for them while one of them holds it; the last
//     few built (32 MB at most) are also kept after their views are gone, so that a view made
//     again for a camera it was made for before costs no new table.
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
#include <memory>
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

    // How many times this view took a new table, built or shared (for tests of the steady path).
    int TableBuilds() const { return builds_; }
    // How many tables every view of the process has built (for tests of the sharing).
    static int TablesBuilt();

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

    struct TTable {
        std::vector<TTap> Taps;
        std::int32_t RowStep = 0; // from a source row to the next one down
        bool Nearest = false;     // the table holds single pixels
    };
    // All that a table depends on.
    struct TSettings {
        TFisheyeLens Lens;
        TFisheyeMount Mount = TFisheyeMount::Ceiling;
        std::variant<TFisheyePerspective, TFisheyePanorama> View;
        TFisheyeInterpolation Interpolation = TFisheyeInterpolation::Bilinear;
        TKey Key;
        bool operator==(const TSettings&) const = default;
    };

    // The table of Settings: shared when a view holds it or it was built lately, built otherwise.
    static std::shared_ptr<const TTable> SharedTable(const TSettings& Settings);
    static TTable Build(const TSettings& Settings);

    TFisheyeLens lens_;
    TFisheyeMount mount_ = TFisheyeMount::Ceiling;
    std::variant<TFisheyePerspective, TFisheyePanorama> view_;
    TFisheyeInterpolation interpolation_ = TFisheyeInterpolation::Bilinear;
    bool dirty_ = true;
    TKey key_;
    std::shared_ptr<const TTable> table_;
    int builds_ = 0;
};

// Draws the double panorama FisheyeDoublePanorama gives for the views' mount into Rect: Upper the
// first band into the upper half, Lower the second into the lower half, which takes the odd row. Both
// views have the same lens and mount set. False as soon as one band fails to draw (see `Render`).
bool RenderFisheyeDoublePanorama(TFisheyeView& Upper, TFisheyeView& Lower, double Pan,
                                 const TFisheyePixels& Source, const TFisheyePixels& Target,
                                 const QRect& Rect);
