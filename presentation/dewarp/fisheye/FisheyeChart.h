// The fisheye chart of this folder's tests: a 180° lens picture whose every pixel says where it
// lies on the lens. Blue tells the sector of the picture angle (eight sectors of 45°, counted
// clockwise from the picture's right), green the ring of the angle off the lens axis (three rings
// of 30°), red stays 128. Outside the circle the chart is white.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "presentation/dewarp/fisheye/FisheyeLens.h"
#include "presentation/dewarp/fisheye/FisheyeView.h"

#include <cmath>
#include <cstdint>
#include <numbers>

struct TChartPlace {
    int Sector = -1; // -1: not a chart colour
    int Ring = -1;
};

inline std::uint8_t ChartBlue(int Sector) {
    return std::uint8_t(Sector * 32 + 16);
}
inline std::uint8_t ChartGreen(int Ring) {
    return std::uint8_t(Ring * 80 + 40);
}

// Draws the chart of a lens centred in a Width x Height picture whose radius is half its shorter
// side.
inline void DrawFisheyeChart(TFastDIB& Chart, int Width, int Height, int Bpp = 24) {
    Chart.SetSize(Width, -Height, Bpp);
    const double cx = Width / 2.0, cy = Height / 2.0, radius = std::min(Width, Height) / 2.0;
    for (int y = 0; y < Height; ++y) {
        std::uint8_t* p = Chart.Line(y);
        for (int x = 0; x < Width; ++x, p += Bpp / 8) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double rho = std::hypot(dx, dy) / radius;
            if (Bpp == 32)
                p[3] = 0xFF;
            if (rho > 1) {
                p[0] = p[1] = p[2] = 0xFF;
                continue;
            }
            double angle = std::atan2(dy, dx) * 180 / std::numbers::pi;
            if (angle < 0)
                angle += 360;
            p[0] = ChartBlue(std::min(int(angle / 45), 7));
            p[1] = ChartGreen(std::min(int(rho * 90 / 30), 2));
            p[2] = 128;
        }
    }
}

// The sector and ring a direction of pan and tilt lies in on the chart, worked out from the
// mount's own description rather than from the library.
inline TChartPlace ExpectedPlace(TFisheyeMount Mount, double Pan, double Tilt) {
    constexpr double Radians = std::numbers::pi / 180;
    double imageAngle = 0, offAxis = 0;
    const double p = Pan * Radians, t = Tilt * Radians;
    switch (Mount) {
    case TFisheyeMount::Ceiling: // pan clockwise on the picture from its right, tilt 90 at the centre
        imageAngle = Pan;
        offAxis = 90 - Tilt;
        break;
    case TFisheyeMount::Desk: // looking up: pan turns the other way round the picture
        imageAngle = -Pan;
        offAxis = 90 - Tilt;
        break;
    case TFisheyeMount::Wall: // the lens axis is pan 0, tilt 0; up is the picture's top
        imageAngle = std::atan2(-std::sin(t), std::cos(t) * std::sin(p)) / Radians;
        offAxis = std::acos(std::cos(t) * std::cos(p)) / Radians;
        break;
    }
    imageAngle = std::fmod(imageAngle + 720, 360);
    return {int(imageAngle / 45), int(offAxis / 30)};
}

// Reads a chart pixel back (exact colours only).
inline TChartPlace ReadChartPlace(const std::uint8_t* Pixel) {
    if (Pixel[2] != 128 || (Pixel[0] - 16) % 32 != 0 || (Pixel[1] - 40) % 80 != 0)
        return {};
    return {(Pixel[0] - 16) / 32, (Pixel[1] - 40) / 80};
}

// The bilinear view of a chart of the default lens drawn by one view, into a top-down 24-bit
// picture of Width x Height (empty when the view cannot draw).
inline TFastDIB DrawBareChartView(const TFastDIB& Chart, TFisheyeMount Mount, const TFisheyePerspective& View,
                                  int Width, int Height) {
    TFisheyeView view;
    view.SetLens(DefaultFisheyeLens(Chart.Width(), Chart.AbsHeight()), Mount);
    view.SetPerspective(View);
    TFastDIB picture(Width, -Height, 24);
    if (!view.Render(Chart, picture, QRect(0, 0, Width, Height)))
        picture.SetSize(0, 0, 24);
    return picture;
}

// The direction chart: the picture a 180° lens on a ceiling, wall or desk takes of a scene whose
// every direction has a colour of its own. Blue, green and red are the east, north and up parts of
// the direction (-1..1 over 0..255), so a picture drawn from the chart tells at every pixel which
// direction it shows, and how high it lies. Outside the circle the chart is black, as a lens
// picture is. The scene is worked out from the mount's own description (the lens axis straight
// down, straight up or level), not from the library.
inline TFisheyeVector ChartSceneDirection(TFisheyeMount Mount, double Dx, double Dy) {
    constexpr double Radians = std::numbers::pi / 180;
    const double theta = std::hypot(Dx, Dy) * 90 * Radians; // off the lens axis
    const double phi = std::atan2(Dy, Dx);                  // clockwise on the picture from its right
    switch (Mount) {
    case TFisheyeMount::Ceiling: {
        const double elevation = theta - 90 * Radians;
        return {std::cos(elevation) * std::cos(phi), std::cos(elevation) * std::sin(phi),
                std::sin(elevation)};
    }
    case TFisheyeMount::Desk: {
        const double elevation = 90 * Radians - theta;
        return {std::cos(elevation) * std::cos(-phi), std::cos(elevation) * std::sin(-phi),
                std::sin(elevation)};
    }
    case TFisheyeMount::Wall: // the picture's right is east, its top up, the lens looks north
        return {std::sin(theta) * std::cos(phi), std::cos(theta), -std::sin(theta) * std::sin(phi)};
    }
    return {};
}

inline void DrawDirectionChart(TFastDIB& Chart, TFisheyeMount Mount, int Width, int Height) {
    Chart.SetSize(Width, -Height, 24);
    const double cx = Width / 2.0, cy = Height / 2.0, radius = std::min(Width, Height) / 2.0;
    const auto level = [](double v) { return std::uint8_t(std::lround((v + 1) * 127.5)); };
    for (int y = 0; y < Height; ++y) {
        std::uint8_t* p = Chart.Line(y);
        for (int x = 0; x < Width; ++x, p += 3) {
            const double dx = (x + 0.5 - cx) / radius, dy = (y + 0.5 - cy) / radius;
            if (std::hypot(dx, dy) > 1) {
                p[0] = p[1] = p[2] = 0;
                continue;
            }
            const TFisheyeVector d = ChartSceneDirection(Mount, dx, dy);
            p[0] = level(d[0]);
            p[1] = level(d[1]);
            p[2] = level(d[2]);
        }
    }
}

// The direction a pixel of a picture drawn from the direction chart shows; False where it shows
// none (black, or a blend of the circle's edge).
inline bool ReadChartDirection(const std::uint8_t* Pixel, TFisheyeVector& Direction) {
    for (int n = 0; n < 3; ++n)
        Direction[n] = Pixel[n] / 127.5 - 1;
    const double length = std::hypot(Direction[0], Direction[1], Direction[2]);
    if (length < 0.9 || length > 1.1)
        return false;
    for (double& part : Direction)
        part /= length;
    return true;
}
