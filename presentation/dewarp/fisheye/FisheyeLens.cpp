/*
 * Turns view settings into directions and directions into points of the lens picture. To draw, an
 * output position goes through PerspectiveRay or PanoramaRay to a direction in the lens's frame,
 * and ToImage then finds the picture point showing it; Angles leads back from a direction to pan
 * and tilt. The mount matters only through the three axes and the sign the constructor picks, so
 * the later arithmetic is the same for ceiling, wall and desk. The free functions choose default
 * lenses, spread sub-views and lay out panorama bands.
 */
#include "presentation/dewarp/fisheye/FisheyeLens.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double Radians = std::numbers::pi / 180.0;

TFisheyeVector Scaled(const TFisheyeVector& v, double s) {
    return {v[0] * s, v[1] * s, v[2] * s};
}
TFisheyeVector Sum(const TFisheyeVector& a, const TFisheyeVector& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
double Dot(const TFisheyeVector& a, const TFisheyeVector& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
TFisheyeVector Cross(const TFisheyeVector& a, const TFisheyeVector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

} // namespace

bool TFisheyeLens::IsValid() const {
    // FieldOfView needs no finite test of its own: NaN and infinity already fail its range
    // comparisons.
    return std::isfinite(CenterX) && std::isfinite(CenterY) && std::isfinite(Radius) && Radius >= 1 &&
           Radius < 1e6 && std::abs(CenterX) < 1e6 && std::abs(CenterY) < 1e6 && FieldOfView >= 10 &&
           FieldOfView <= 360;
}

TFisheyeLens DefaultFisheyeLens(int Width, int Height) {
    return {Width / 2.0, Height / 2.0, std::min(Width, Height) / 2.0, 180};
}

double FisheyeSpreadPan(TFisheyeMount Mount, int Index, int Count) {
    if (Count <= 0)
        return 0;
    // The half step centres each sub-view in its share of the 180°: four of them look at -67.5,
    // -22.5, 22.5 and 67.5.
    if (Mount == TFisheyeMount::Wall)
        return -90 + 180 * (Index + 0.5) / Count;
    return 360.0 * Index / Count;
}

TFisheyePanorama FisheyeUprightPanorama(TFisheyeMount Mount, double Pan, double Span) {
    // Our tilt grows downwards on a ceiling and upwards on a desk and a wall.
    switch (Mount) {
    case TFisheyeMount::Ceiling:
        return {Pan, Span, 0, 90};
    case TFisheyeMount::Desk:
        return {Pan, Span, 90, 0};
    case TFisheyeMount::Wall:
        return {Pan, Span, 45, -45};
    }
    return {Pan, Span};
}

std::array<TFisheyePanorama, 2> FisheyeDoublePanorama(TFisheyeMount Mount, double Pan) {
    // On a wall the centres come out at -45 and 45, so the bands cover -90 to 0 and 0 to 90.
    // Elsewhere Pan + 180 may pass 180, which does no harm as pan is used through sine and cosine.
    if (Mount == TFisheyeMount::Wall)
        return {FisheyeUprightPanorama(Mount, FisheyeSpreadPan(Mount, 0, 2), 90),
                FisheyeUprightPanorama(Mount, FisheyeSpreadPan(Mount, 1, 2), 90)};
    return {FisheyeUprightPanorama(Mount, Pan, 180), FisheyeUprightPanorama(Mount, Pan + 180, 180)};
}

TFisheyeGeometry::TFisheyeGeometry(const TFisheyeLens& Lens, TFisheyeMount Mount)
    : lens_(Lens), mount_(Mount) {
    // The tilt axis and the horizontal axes are chosen so that the view's right, its down and its
    // forward make the same right-handed frame as the picture's x, y and the lens axis: no view
    // is mirrored.
    switch (Mount) {
    // Pan 0 points to the picture's right and pan 90 down the picture. Tilt grows towards the
    // ground, so screen-up is the direction of falling tilt.
    case TFisheyeMount::Ceiling:
        e1_ = {1, 0, 0};
        e2_ = {0, 1, 0};
        e3_ = {0, 0, 1};
        up_ = -1;
        break;
    // Seen from below, pan runs the other way round the picture, so the pan 90 axis is flipped
    // against the ceiling's.
    case TFisheyeMount::Desk:
        e1_ = {1, 0, 0};
        e2_ = {0, -1, 0};
        e3_ = {0, 0, 1};
        up_ = 1;
        break;
    // Here pan 0, tilt 0 is the lens axis itself, and tilt 90 points to the picture's top, which
    // is negative y.
    case TFisheyeMount::Wall:
        e1_ = {0, 0, 1};
        e2_ = {1, 0, 0};
        e3_ = {0, -1, 0};
        up_ = 1;
        break;
    }
}

// The axes are perpendicular and of unit length, so the result has length 1. Under a ceiling, pan
// 0 and tilt 45 give about (0.707, 0, 0.707).
TFisheyeVector TFisheyeGeometry::Direction(double Pan, double Tilt) const {
    const double p = Pan * Radians, t = Tilt * Radians;
    const TFisheyeVector h = Sum(Scaled(e1_, std::cos(p)), Scaled(e2_, std::sin(p)));
    return Sum(Scaled(h, std::cos(t)), Scaled(e3_, std::sin(t)));
}

TFisheyeAngles TFisheyeGeometry::Angles(const TFisheyeVector& Direction) const {
    const double length = std::sqrt(Dot(Direction, Direction));
    // Written as a negation so that a NaN length is caught along with zero.
    if (!(length > 0))
        return {};
    // Rounding can push the quotient just past 1, where asin would give NaN. Pan comes back within
    // -180 to 180, so 270 returns as -90.
    const double s = std::clamp(Dot(Direction, e3_) / length, -1.0, 1.0);
    return {std::atan2(Dot(Direction, e2_), Dot(Direction, e1_)) / Radians, std::asin(s) / Radians};
}

bool TFisheyeGeometry::ToImage(const TFisheyeVector& Direction, QPointF& Point) const {
    const double length = std::sqrt(Dot(Direction, Direction));
    if (!(length > 0))
        return false;
    const double angle = std::acos(std::clamp(Direction[2] / length, -1.0, 1.0));
    const double half = lens_.FieldOfView * Radians / 2;
    // The small tolerance, in radians, keeps directions exactly on the rim from being lost to
    // rounding.
    if (angle > half + 1e-9)
        return false;
    // With a 180° lens of radius 540, a direction 45° off the axis lands 45 / 90 * 540 = 270
    // pixels from the centre.
    const double rho = angle / half * lens_.Radius;
    const double side = std::hypot(Direction[0], Direction[1]);
    // On the axis there is no sideways part to divide by.
    if (side <= 0) {
        Point = {lens_.CenterX, lens_.CenterY};
        return true;
    }
    Point = {lens_.CenterX + rho * Direction[0] / side, lens_.CenterY + rho * Direction[1] / side};
    return true;
}

bool TFisheyeGeometry::ToImage(double Pan, double Tilt, QPointF& Point) const {
    return ToImage(Direction(Pan, Tilt), Point);
}

TFisheyeVector TFisheyeGeometry::PerspectiveRay(const TFisheyePerspective& View, int Width, int Height,
                                                double X, double Y) const {
    const double p = View.Pan * Radians, t = View.Tilt * Radians;
    const TFisheyeVector h = Sum(Scaled(e1_, std::cos(p)), Scaled(e2_, std::sin(p)));
    const TFisheyeVector forward = Sum(Scaled(h, std::cos(t)), Scaled(e3_, std::sin(t)));
    // This is the direction in which tilt grows, turned round on a ceiling so that it points up
    // the screen. Right is then built from down and forward, which keeps the view unmirrored on
    // each mount.
    const TFisheyeVector up = Scaled(Sum(Scaled(h, -std::sin(t)), Scaled(e3_, std::cos(t))), up_);
    const TFisheyeVector right = Cross(Scaled(up, -1), forward);
    // The tangent grows without bound towards 180°, so the angle is kept below it.
    const double fov = std::clamp(View.FieldOfView, 1.0, 179.0);
    const double tanH = std::tan(fov * Radians / 2);
    // Scaling by the aspect keeps pixels square: 800 x 600 at 90° gives tangents 1 and 0.75, about
    // 73.7° from top to bottom.
    const double tanV = Width > 0 ? tanH * Height / Width : tanH;
    const double a = Width > 0 ? (2 * X / Width - 1) * tanH : 0;
    // Y grows downwards, so the sign is reversed against the horizontal term. The summed ray is
    // not of unit length, which ToImage and Angles allow for by dividing by its length.
    const double b = Height > 0 ? (1 - 2 * Y / Height) * tanV : 0;
    return Sum(forward, Sum(Scaled(right, a), Scaled(up, b)));
}

TFisheyeVector TFisheyeGeometry::PanoramaRay(const TFisheyePanorama& View, int Width, int Height, double X,
                                             double Y) const {
    // The middle of the width shows View.Pan. For a 360° band 800 wide around pan 0, the centre of
    // the first pixel lies at (0.5 / 800 - 0.5) * 360 = -179.775.
    const double pan = View.Pan + (Width > 0 ? X / Width - 0.5 : 0) * View.Span;
    // TiltBottom may be smaller than TiltTop, as on a desk or wall; the difference is then
    // negative and tilt falls down the rows.
    const double tilt = View.TiltTop + (Height > 0 ? Y / Height : 0) * (View.TiltBottom - View.TiltTop);
    return Direction(pan, tilt);
}
