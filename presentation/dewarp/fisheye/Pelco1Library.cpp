/*
 * Draws a ceiling fisheye picture as a perspective view or a panorama, through a table of plain
 * functions that work on an opaque handle. The handle is the address of a heap instance, made by
 * the first entry and deleted by the second. The setters only store values, already wrapped or
 * clamped; the drawing call turns them into degrees, sets up the view and renders it, so a change
 * shows at the next drawing.
 */
#include "presentation/dewarp/fisheye/Pelco1Library.h"

#include "presentation/dewarp/fisheye/FisheyeView.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace {

struct TInstance {
    QString Config; // kept, not interpreted
    int ViewType = 0;
    // These draw before any position is set: straight ahead, 45° between lens axis and horizon,
    // 120° across.
    float Pan = 0, Tilt = 0.5f, Zoom = 0;
    TFisheyeView View;
};

TInstance* InstanceOf(TPelco1Handle Handle) {
    return reinterpret_cast<TInstance*>(Handle);
}

TPelco1Handle CreateInstance() {
    return reinterpret_cast<TPelco1Handle>(new TInstance);
}
void ReleaseInstance(TPelco1Handle Handle) {
    delete InstanceOf(Handle);
}
void SetDewarpConfig(TPelco1Handle Handle, const char16_t* Text) {
    // A null text leaves the earlier one in place.
    if (TInstance* instance = InstanceOf(Handle); instance && Text)
        instance->Config = QString::fromUtf16(Text);
}
void SetOptimizedMode(TPelco1Handle, int) {}
void SetViewType(TPelco1Handle Handle, int ViewType) {
    if (TInstance* instance = InstanceOf(Handle))
        instance->ViewType = ViewType;
}
void SetPTZValues(TPelco1Handle Handle, float Pan, float Tilt, float Zoom) {
    // The ceiling lens sees all round, from its axis to the horizon.
    if (TInstance* instance = InstanceOf(Handle)) {
        // Takes the pan round the turn: 1.5 becomes -0.5, the same direction.
        instance->Pan = std::remainder(Pan, 2.0f);
        instance->Tilt = std::clamp(Tilt, 0.0f, 1.0f);
        instance->Zoom = std::clamp(Zoom, 0.0f, 1.0f);
    }
}
void GetPTZPosition(TPelco1Handle Handle, float* Pan, float* Tilt, float* Zoom) {
    const TInstance* instance = InstanceOf(Handle);
    // Writes all three values or none.
    if (!instance || !Pan || !Tilt || !Zoom)
        return;
    *Pan = instance->Pan;
    *Tilt = instance->Tilt;
    *Zoom = instance->Zoom;
}

int Dewarp(TPelco1Handle Handle, const std::uint8_t* Input, int InputSize, int InputWidth, int InputHeight,
           std::uint8_t* Output, int OutputWidth, int OutputHeight) {
    TInstance* instance = InstanceOf(Handle);
    // The product is taken in 64 bits, so a large width and height cannot overflow before the
    // comparison.
    if (!instance || !Input || !Output || InputWidth <= 0 || InputHeight <= 0 || OutputWidth <= 0 ||
        OutputHeight <= 0 || std::int64_t(InputSize) < std::int64_t(InputWidth) * InputHeight * 4)
        return 0;
    // The negative height marks the top row as the first.
    const TFisheyePixels source{const_cast<std::uint8_t*>(Input), InputWidth, -InputHeight, 32,
                                InputWidth * 4};
    const TFisheyePixels target{Output, OutputWidth, -OutputHeight, 32, OutputWidth * 4};
    instance->View.SetLens(DefaultFisheyeLens(InputWidth, InputHeight), TFisheyeMount::Ceiling);
    // Every type but 1 draws the single view. Pan, tilt and zoom of 0.5 each give 90°, 45° and
    // 70°; tilt is subtracted because the view counts it from the horizon here.
    if (instance->ViewType == 1)
        instance->View.SetPanorama(
            FisheyeUprightPanorama(TFisheyeMount::Ceiling, instance->Pan * 180.0, 360));
    else
        instance->View.SetPerspective(
            {instance->Pan * 180.0, 90.0 - instance->Tilt * 90.0, 120.0 - instance->Zoom * 100.0});
    return instance->View.Render(source, target, QRect(0, 0, OutputWidth, OutputHeight)) ? 1 : 0;
}

} // namespace

const TPelco1EntryPoints& FisheyePelco1EntryPoints() {
    // The order must follow the fields of the struct, which are filled by position.
    static const TPelco1EntryPoints table{&CreateInstance,   &ReleaseInstance, &SetDewarpConfig,
                                          &SetOptimizedMode, &SetViewType,     &SetPTZValues,
                                          &GetPTZPosition,   &Dewarp};
    return table;
}
