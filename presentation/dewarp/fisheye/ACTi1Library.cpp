#include "presentation/dewarp/fisheye/ACTi1Library.h"

#include "presentation/dewarp/fisheye/FisheyeView.h"

#include <algorithm>

namespace {

constexpr double PanDegrees = 360.0 / 65536;
constexpr double TiltDegrees = 90.0 / 16384;
constexpr int ViewBlockIndex = 152;

struct TInstance {
    TFisheyeView Views[5]; // one per view block index
};

TInstance* InstanceOf(TACTi1Handle Handle) {
    return reinterpret_cast<TInstance*>(Handle);
}

TFisheyeMount MountOf(int Mode) {
    switch (Mode) {
    case 0:
    case 1:
        return TFisheyeMount::Wall;
    case 5:
    case 6:
    case 7:
    case 8:
        return TFisheyeMount::Desk;
    default:
        return TFisheyeMount::Ceiling;
    }
}

// Our tilt (from the horizon) of the library's tilt (off the lens axis, or above the horizon on a
// wall).
double Tilt(TFisheyeMount Mount, std::int32_t Value) {
    return Mount == TFisheyeMount::Wall ? Value * TiltDegrees : 90 - Value * TiltDegrees;
}

TACTi1Handle OpenInterface() {
    return reinterpret_cast<TACTi1Handle>(new TInstance);
}

int Initial(TACTi1Handle, int, int) {
    return 0;
}

int Transform(TACTi1Handle Handle, int Mode, TACTi1ImageBlock Image, TACTi1ViewBlock View, TACTi1WorkBlock*) {
    TInstance* instance = InstanceOf(Handle);
    if (!instance || !Image.Input || !Image.Output || Image.InputWidth <= 0 || Image.InputHeight <= 0 ||
        Image.OutputWidth <= 0 || Image.OutputHeight <= 0 ||
        (Image.BitsPerPixel != 24 && Image.BitsPerPixel != 32))
        return -1;
    const auto rowBytes = [&](int width) { return (width * Image.BitsPerPixel + 31) / 32 * 4; };
    const TFisheyePixels source{static_cast<std::uint8_t*>(Image.Input), Image.InputWidth, -Image.InputHeight,
                                Image.BitsPerPixel, rowBytes(Image.InputWidth)};
    const TFisheyePixels target{static_cast<std::uint8_t*>(Image.Output), Image.OutputWidth,
                                -Image.OutputHeight, Image.BitsPerPixel, rowBytes(Image.OutputWidth)};
    const QRect part(View.Integer(156), View.Integer(160), View.Integer(164), View.Integer(168));
    TFisheyeView& view = instance->Views[std::clamp(View.Integer(ViewBlockIndex), 0, 4)];
    const TFisheyeMount mount = MountOf(Mode);
    view.SetLens(DefaultFisheyeLens(Image.InputWidth, Image.InputHeight), mount);
    const bool flat = mount != TFisheyeMount::Wall;
    switch (Mode) {
    case 1:
    case 3:
    case 6: {
        const double tilt = View.Integer(32) * TiltDegrees;
        if (flat)
            view.SetPanorama(FisheyeUprightPanorama(mount, View.Integer(64) * PanDegrees, 180));
        else
            view.SetPanorama({View.Integer(64) * PanDegrees, 180, tilt + 45, tilt - 45});
        break;
    }
    case 4:
    case 7: {
        // The upper band (view block 0) turns with the block's first part, the lower band (view
        // block 1) with its second, which holds the second virtual camera's pan.
        const int pan = View.Integer(View.Integer(ViewBlockIndex) == 1 ? 128 : 72);
        view.SetPanorama(FisheyeUprightPanorama(mount, pan * PanDegrees, 180));
        break;
    }
    default: {
        // Blocks 1 to 4 of a single-view mode are the quarters of a quad view: each looks a quarter
        // turn on from the one before, its tilt running from 45° off the lens axis to the horizon,
        // so that no quarter looks down the axis, where every quarter would show the same spot.
        const int index = View.Integer(ViewBlockIndex);
        const bool quarter = (Mode == 2 || Mode == 5) && index >= 1 && index <= 4;
        const double pan =
            View.Integer(40) * PanDegrees + (quarter ? FisheyeSpreadPan(mount, index - 1, 4) : 0);
        const double tilt = quarter ? 45 - View.Integer(44) * TiltDegrees / 2 : Tilt(mount, View.Integer(44));
        view.SetPerspective({pan, tilt, FisheyeACTi1FieldOfView(View.Integer(48))});
        break;
    }
    }
    return view.Render(source, target, part) ? 0 : -1;
}

int Release(TACTi1Handle) {
    return 1;
}

void CloseInterface(TACTi1Handle Handle) {
    delete InstanceOf(Handle);
}

int GetCoordinate(TACTi1Handle, int, int, int*, int*) {
    return -1;
}
int GetCircle(TACTi1Handle, int*, int*, int*) {
    return -1;
}
int UserSetCircle(TACTi1Handle, int, int, int) {
    return -1;
}

} // namespace

double FisheyeACTi1FieldOfView(std::int32_t Zoom) {
    const double zoom = std::clamp(Zoom, 32, 1024);
    // Below the engine's first zoom of 128 the view narrows by 90° per 128 units, to 22.5° at 32;
    // above it the remaining 80° up to the lens's widest are spread over the rest of the range, so
    // that no part of it shows one view (a +10 step widens the view by 0.89°).
    return zoom <= 128 ? zoom * 90 / 128 : 90 + (zoom - 128) * 80 / (1024 - 128);
}

const TACTi1EntryPoints& FisheyeACTi1EntryPoints() {
    static const TACTi1EntryPoints table{&OpenInterface,  &Initial,       &Transform, &Release,
                                         &CloseInterface, &GetCoordinate, &GetCircle, &UserSetCircle};
    return table;
}
