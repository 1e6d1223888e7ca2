#include "presentation/dewarp/fisheye/GrandEye1Library.h"

#include "presentation/dewarp/fisheye/FisheyeView.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace {

struct TView;

struct TInstance {
    int WallAngle = 90;
    int Quality = 1;
    std::set<TView*> Views;
};

struct TView {
    TInstance* Instance = nullptr;
    int Index = 0; // how many views its instance held when it joined
    int Type = 1;
    float Pan = 0, Tilt = 90, Zoom = 90;
    TFisheyeView Upper; // the view, or the upper band of a double panorama
    TFisheyeView Lower;
};

TInstance* InstanceOf(TGrandEyeInstance Handle) {
    return reinterpret_cast<TInstance*>(Handle);
}
TView* ViewOf(TGrandEyeView Handle) {
    return reinterpret_cast<TView*>(Handle);
}

TGrandEyeInstance APICreate() {
    return reinterpret_cast<TGrandEyeInstance>(new TInstance);
}

void APIFree(TGrandEyeInstance Handle) {
    if (TInstance* instance = InstanceOf(Handle)) {
        for (TView* view : instance->Views)
            view->Instance = nullptr;
        delete instance;
    }
}

void APIAddView(TGrandEyeInstance Handle, TGrandEyeView View) {
    TInstance* instance = InstanceOf(Handle);
    TView* view = ViewOf(View);
    if (!instance || !view)
        return;
    view->Instance = instance;
    view->Index = int(instance->Views.size());
    instance->Views.insert(view);
}

void APIRemoveView(TGrandEyeInstance Handle, TGrandEyeView View) {
    TInstance* instance = InstanceOf(Handle);
    TView* view = ViewOf(View);
    if (!instance || !view)
        return;
    instance->Views.erase(view);
    view->Instance = nullptr;
}

void APISetWallAngle(TGrandEyeInstance Handle, int Angle) {
    if (TInstance* instance = InstanceOf(Handle))
        instance->WallAngle = Angle;
}

void APISetQuality(TGrandEyeInstance Handle, int Quality) {
    if (TInstance* instance = InstanceOf(Handle))
        instance->Quality = Quality;
}

TGrandEyeView ViewCreate() {
    return reinterpret_cast<TGrandEyeView>(new TView);
}

void ViewFree(TGrandEyeView Handle) {
    if (TView* view = ViewOf(Handle)) {
        if (view->Instance)
            view->Instance->Views.erase(view);
        delete view;
    }
}

void ViewSetViewType(TGrandEyeView Handle, int ViewType) {
    if (TView* view = ViewOf(Handle))
        view->Type = ViewType;
}

TFisheyeMount MountOf(const TView& View) {
    const int wallAngle = View.Instance ? View.Instance->WallAngle : 90;
    return std::abs(wallAngle) <= 45 ? TFisheyeMount::Ceiling : TFisheyeMount::Wall;
}

// How far a view turns right of where its pan says: the views of an instance spread out from the
// first, so that the four views of a quad view set to one position look four ways.
double SpreadOf(const TView& View) {
    const TFisheyeMount mount = MountOf(View);
    return FisheyeSpreadPan(mount, View.Index % 4, 4) - FisheyeSpreadPan(mount, 0, 4);
}

// The highest pan of a view: on a wall, a view turned right of its pan stops where its centre
// reaches the right edge of what the lens sees.
float PanMax(const TView& View) {
    return MountOf(View) == TFisheyeMount::Wall ? float(360 - 2 * SpreadOf(View)) : 360.0f;
}

void ViewAbsolutePTZ(TGrandEyeView Handle, float Pan, float Tilt, float Zoom) {
    if (TView* view = ViewOf(Handle)) {
        view->Pan = std::clamp(Pan, 0.0f, PanMax(*view));
        view->Tilt = std::clamp(Tilt, 0.0f, 180.0f);
        view->Zoom = std::clamp(Zoom, 20.0f, 170.0f);
    }
}

// A single view whose relative pan the instance's negative wall angle turns round.
bool PanTurnedRound(const TView& View) {
    return View.Instance && View.Instance->WallAngle < 0 && View.Type == 1;
}

// The relative pan turns the lens's own way, left as it grows, and right in a single view that a
// negative wall angle turns round.
void ViewRelativePTZ(TGrandEyeView Handle, float Pan, float Tilt, float Zoom) {
    if (TView* view = ViewOf(Handle))
        ViewAbsolutePTZ(Handle, view->Pan + (PanTurnedRound(*view) ? Pan : -Pan), view->Tilt + Tilt,
                        view->Zoom + Zoom);
}

void ViewGetPTZ(TGrandEyeView Handle, float* Pan, float* Tilt, float* Zoom) {
    const TView* view = ViewOf(Handle);
    if (!view || !Pan || !Tilt || !Zoom)
        return;
    *Pan = view->Pan;
    *Tilt = view->Tilt;
    *Zoom = view->Zoom;
}

int ViewRenderFrame(TGrandEyeView Handle, const std::uint8_t* Input, int InputSize, int InputWidth,
                    int InputHeight, int, std::uint8_t* Output, int OutputWidth, int OutputHeight,
                    int Quality) {
    TView* view = ViewOf(Handle);
    if (!view || !Input || !Output || InputWidth <= 0 || InputHeight <= 0 || OutputWidth <= 0 ||
        OutputHeight <= 0)
        return -1;
    const auto stride = [](int width, int bpp) { return (width * bpp + 31) / 32 * 4; };
    int bpp = 0;
    for (const int depth : {32, 24})
        if (std::int64_t(stride(InputWidth, depth)) * InputHeight == InputSize)
            bpp = depth;
    if (!bpp)
        return -1;
    const TFisheyeMount mount = MountOf(*view);
    const bool wall = mount == TFisheyeMount::Wall;
    const TFisheyeLens lens = DefaultFisheyeLens(InputWidth, InputHeight);
    const auto interpolation =
        Quality == 0 ? TFisheyeInterpolation::Nearest : TFisheyeInterpolation::Bilinear;
    for (TFisheyeView* part : {&view->Upper, &view->Lower}) {
        part->SetLens(lens, mount);
        part->SetInterpolation(interpolation);
    }
    const TFisheyePixels source{const_cast<std::uint8_t*>(Input), InputWidth, -InputHeight, bpp,
                                stride(InputWidth, bpp)};
    const TFisheyePixels target{Output, OutputWidth, -OutputHeight, bpp, stride(OutputWidth, bpp)};
    // Bands run from the horizon to the lens axis under a ceiling, 45° either side of ahead on a
    // wall. On a wall the pan's whole range spans what the lens sees, 90° either way of ahead.
    const double pan =
        wall ? std::min((view->Pan - 180) / 2 + SpreadOf(*view), 90.0) : view->Pan + SpreadOf(*view);
    bool drawn = false;
    switch (view->Type) {
    case 5:
        view->Upper.SetPanorama(FisheyeUprightPanorama(mount, pan, 180));
        drawn = view->Upper.Render(source, target, QRect(0, 0, OutputWidth, OutputHeight));
        break;
    case 4:
        view->Upper.SetPanorama(FisheyeUprightPanorama(mount, pan, wall ? 180 : 360));
        drawn = view->Upper.Render(source, target, QRect(0, 0, OutputWidth, OutputHeight));
        break;
    case 2:
        if (OutputHeight < 2)
            return -1;
        drawn = RenderFisheyeDoublePanorama(view->Upper, view->Lower, pan, source, target,
                                            QRect(0, 0, OutputWidth, OutputHeight));
        break;
    default:
        view->Upper.SetPerspective(
            {pan, wall ? view->Tilt - 90.0 : 90.0 - view->Tilt / 2.0, double(view->Zoom)});
        drawn = view->Upper.Render(source, target, QRect(0, 0, OutputWidth, OutputHeight));
        break;
    }
    return drawn ? 0 : -1;
}

void Unused() {}

} // namespace

const TGrandEye1EntryPoints& FisheyeGrandEye1EntryPoints() {
    static const TGrandEye1EntryPoints table = [] {
        TGrandEye1EntryPoints t;
        t.APICreate = &APICreate;
        t.APIFree = &APIFree;
        t.APIAddView = &APIAddView;
        t.APIRemoveView = &APIRemoveView;
        t.APISetWallAngle = &APISetWallAngle;
        t.APISetQuality = &APISetQuality;
        t.ViewCreate = &ViewCreate;
        t.ViewFree = &ViewFree;
        t.ViewSetViewType = &ViewSetViewType;
        t.ViewAbsolutePTZ = &ViewAbsolutePTZ;
        t.ViewRelativePTZ = &ViewRelativePTZ;
        t.ViewGetPTZ = &ViewGetPTZ;
        t.ViewRenderFrame = &ViewRenderFrame;
        t.Required.fill(&Unused);
        return t;
    }();
    return table;
}
