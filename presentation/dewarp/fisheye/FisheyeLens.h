// The geometry of our fisheye library: a lens (its image circle and field of view) on a ceiling,
// wall or desk mount, the directions it sees, and the views drawn from it.
//
// Contract:
//  1. The lens is equidistant: a direction at angle a from the lens axis lies at a * Radius /
//     (FieldOfView / 2) from the circle's centre. Coordinates are those of the picture, in pixels,
//     with (0, 0) the top-left corner of the top-left pixel, so the centre of pixel (i, j) is
//     (i + 0.5, j + 0.5).
//  2. Angles are in degrees. Pan turns the view to the right as it grows. Tilt is measured from
//     the horizon: on a ceiling it grows downwards (90 looks straight down the lens axis), on a
//     desk and a wall upwards (90 is the zenith). A ceiling or desk lens sees tilts 90 - FieldOfView
//     / 2 to 90; a wall lens pans and tilts up to FieldOfView / 2 either way.
//  3. Everything here is pure arithmetic: any thread, no failure; a lens that `IsValid` refuses
//     sees nothing.
#pragma once

#include <QPointF>

#include <array>

enum class TFisheyeMount { Ceiling, Wall, Desk };

struct TFisheyeLens {
    double CenterX = 0;
    double CenterY = 0;
    double Radius = 0;
    double FieldOfView = 180;

    bool IsValid() const;
    bool operator==(const TFisheyeLens&) const = default;
};

// The lens a picture of Width x Height holds when nothing else is known: a 180° circle centred in
// the picture whose radius is half the shorter side.
TFisheyeLens DefaultFisheyeLens(int Width, int Height);

// Where sub-view Index (0 to Count - 1) of a view made of Count sub-views looks when the library
// spreads them, as a pan in degrees: evenly all round under a ceiling or over a desk (a quarter
// turn apart for four), evenly across the half of the world a wall lens sees on a wall (for four,
// 67.5° and 22.5° either side of ahead), so that no two sub-views of a new view show one place.
double FisheyeSpreadPan(TFisheyeMount Mount, int Index, int Count);

struct TFisheyeAngles {
    double Pan = 0;
    double Tilt = 0;
};

// A perspective view: the direction at its centre and its horizontal field of view (the vertical
// one follows from the output's aspect, pixels being square).
struct TFisheyePerspective {
    double Pan = 0;
    double Tilt = 45;
    double FieldOfView = 90;
    bool operator==(const TFisheyePerspective&) const = default;
};

// A panorama band: azimuths Pan - Span / 2 to Pan + Span / 2 from left to right, tilts TiltTop at
// the top row to TiltBottom at the bottom row, both spread linearly.
struct TFisheyePanorama {
    double Pan = 0;
    double Span = 360;
    double TiltTop = 0;
    double TiltBottom = 90;
    bool operator==(const TFisheyePanorama&) const = default;
};

// The band of Span degrees centred at Pan that shows, the sky up, the height a lens on Mount sees:
// under a ceiling from the horizon at its top row down to the lens axis, over a desk from the
// zenith down to the horizon, on a wall from 45° above the horizon to 45° below.
TFisheyePanorama FisheyeUprightPanorama(TFisheyeMount Mount, double Pan, double Span);

// The two upright bands (`FisheyeUprightPanorama`) of a double panorama, the first drawn above the
// second: under a ceiling or over a desk half a turn each, the second from where the first ends,
// the first centred at Pan; on a wall the two halves of what the lens sees, the left one first,
// whatever Pan says (there is nothing beside them to turn to).
std::array<TFisheyePanorama, 2> FisheyeDoublePanorama(TFisheyeMount Mount, double Pan);

using TFisheyeVector = std::array<double, 3>;

// Directions in the lens's own frame: x to the picture's right, y down the picture, z along the
// lens axis.
class TFisheyeGeometry {
public:
    TFisheyeGeometry(const TFisheyeLens& Lens, TFisheyeMount Mount);

    // The unit direction of pan and tilt.
    TFisheyeVector Direction(double Pan, double Tilt) const;
    TFisheyeAngles Angles(const TFisheyeVector& Direction) const;
    // The picture point that shows Direction (any length); False outside the lens's field of view.
    bool ToImage(const TFisheyeVector& Direction, QPointF& Point) const;
    bool ToImage(double Pan, double Tilt, QPointF& Point) const;

    // The direction shown at (X, Y) of a Width x Height output of a view (X and Y continuous, so
    // that the centre of output pixel (i, j) is (i + 0.5, j + 0.5)).
    TFisheyeVector PerspectiveRay(const TFisheyePerspective& View, int Width, int Height, double X,
                                  double Y) const;
    TFisheyeVector PanoramaRay(const TFisheyePanorama& View, int Width, int Height, double X, double Y) const;

    const TFisheyeLens& Lens() const { return lens_; }
    TFisheyeMount Mount() const { return mount_; }

private:
    TFisheyeLens lens_;
    TFisheyeMount mount_;
    // The horizontal plane's axes (pan 0 and pan 90) and the axis tilt 90 points along.
    TFisheyeVector e1_{}, e2_{}, e3_{};
    // +1 where screen-up is the direction of growing tilt, -1 on a ceiling.
    double up_ = 1;
};
