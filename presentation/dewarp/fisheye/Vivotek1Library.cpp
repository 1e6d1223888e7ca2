/*
 * Backs a table of plain functions with TFisheyeView rendering. A handle is the address of a heap
 * instance that keeps the option block, the mount, the dewarp type, the viewing position and two
 * views. SetOption and SetPanTiltZoom only change that stored state, and OneFrame turns it into a
 * lens, a projection and a drawn picture, so pictures must have been set before a frame can
 * succeed. The count of live handles is shared between instances and serves only to spread their
 * starting pans.
 */
#include "presentation/dewarp/fisheye/Vivotek1Library.h"

#include "presentation/dewarp/fisheye/FisheyeView.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

struct TInstance {
    // All zero at first, which Usable rejects, so OneFrame answers -1 until SetOption has stored
    // the picture words.
    TVivotek1OptionBlock Block;
    int Mount = 0;
    int DewarpType = 0;
    float Pan = 0, Tilt = 0, Zoom = 1;
    float StartPan = 0;    // where the instance looks off a wall
    TFisheyeView Views[2]; // the second draws the lower half of a double panorama
};

TInstance* InstanceOf(TVivotek1Handle Handle) {
    return reinterpret_cast<TInstance*>(Handle);
}

// Any number other than 0 and 2 counts as a ceiling.
TFisheyeMount MountOf(int Mount) {
    return Mount == 0 ? TFisheyeMount::Wall : Mount == 2 ? TFisheyeMount::Desk : TFisheyeMount::Ceiling;
}

void Clamp(TInstance& Instance) {
    Instance.Zoom = std::clamp(Instance.Zoom, 0.7f, 12.0f);
    const float tiltMin = Instance.Mount == 1 ? 0.0f : -90.0f;
    const float tiltMax = Instance.Mount == 2 ? 0.0f : 90.0f;
    Instance.Tilt = std::clamp(Instance.Tilt, tiltMin, tiltMax);
    // A wall's pan stops at its ends, the others wrap. fmod keeps the sign of its dividend, hence
    // the added turn and second remainder: -90 stays -90, becomes 270 and stays 270, while 450
    // becomes 90, 450 and 90.
    if (Instance.Mount == 0)
        Instance.Pan = std::clamp(Instance.Pan, -90.0f, 90.0f);
    else
        Instance.Pan = std::fmod(std::fmod(Instance.Pan, 360.0f) + 360.0f, 360.0f);
}

// Our tilt (from the horizon, see FisheyeLens.h) of the library's tilt.
double OurTilt(int Mount, double Tilt) {
    // A ceiling's 90 and a desk's -90 are both the horizon and give 0; their starting tilts, 45
    // and -45, both give 45.
    return Mount == 1 ? 90 - Tilt : Mount == 2 ? 90 + Tilt : Tilt;
}

// The handles alive: each new one starts a quarter turn on from the one before, so that four made
// in a row (the quarters of a quad view) look four ways.
std::atomic<int> liveHandles{0};

int Initial(TVivotek1Handle* Handle, std::uint32_t Version) {
    if (!Handle)
        return -1;
    *Handle = 0;
    // The handle is already 0 here, so after a refused version the functions that take a handle by
    // value answer -1.
    if (Version != Vivotek1InterfaceVersion)
        return -1;
    auto* instance = new TInstance;
    instance->StartPan = float(FisheyeSpreadPan(TFisheyeMount::Ceiling, liveHandles++ % 4, 4));
    *Handle = reinterpret_cast<TVivotek1Handle>(instance);
    return 0;
}

int Release(TVivotek1Handle* Handle) {
    if (!Handle)
        return -1;
    // Release zeroes the caller's variable, so a second call with it skips the count, deletes null
    // and answers 0.
    if (*Handle)
        --liveHandles;
    delete InstanceOf(*Handle);
    *Handle = 0;
    return 0;
}

// Words 1, 2, 3 and 5 are the source's width, height, row length in bytes and address, words 6, 7,
// 8 and 10 the target's, and word 13 the lens radius. A pixel takes 4 bytes, so a picture 640 wide
// needs rows of at least 2560.
bool Usable(const TVivotek1OptionBlock& Block) {
    const auto* w = Block.Words;
    return w[1] > 0 && w[2] > 0 && w[3] >= w[1] * 4 && w[5] != 0 && w[6] > 0 && w[7] > 0 &&
           w[8] >= w[6] * 4 && w[10] != 0 && w[13] > 0;
}

// The mount and dewarp type are applied before the pictures are checked, so they stay changed even
// when unusable pictures make the answer -1.
int SetOption(TVivotek1Handle Handle, const TVivotek1OptionBlock* Block) {
    TInstance* instance = InstanceOf(Handle);
    if (!instance || !Block)
        return -1;
    const std::intptr_t mask = Block->Words[0];
    if (mask & TVivotek1OptionBlock::MountOnly) {
        const int mount = int(Block->Words[14]);
        instance->Block.Words[14] = Block->Words[14];
        // Sending the same mount again keeps the current pan and tilt; a change resets both but
        // leaves the zoom.
        if (mount != instance->Mount) {
            // A new mount starts looking at its natural place.
            instance->Mount = mount;
            instance->Pan = mount == 0 ? 0.0f : instance->StartPan;
            instance->Tilt = mount == 0 ? 0.0f : mount == 1 ? 45.0f : -45.0f;
            Clamp(*instance);
        }
    }
    if (mask & TVivotek1OptionBlock::DewarpOnly) {
        instance->DewarpType = int(Block->Words[15]);
        instance->Block.Words[15] = Block->Words[15];
    }
    // FullSetup, 8447, is 64 + 128 + 8255, so bits remain after the two are taken out and the
    // pictures are copied; MountOnly or DewarpOnly alone leaves 0.
    if (mask & ~std::intptr_t(TVivotek1OptionBlock::MountOnly | TVivotek1OptionBlock::DewarpOnly)) {
        // The incoming block is checked before anything is copied, so a rejected one leaves the
        // earlier pictures in use.
        if (!Usable(*Block))
            return -1;
        for (int word = 1; word < 25; ++word)
            if (word != 14 && word != 15)
                instance->Block.Words[word] = Block->Words[word];
    }
    return 0;
}

int OneFrame(TVivotek1Handle Handle) {
    TInstance* instance = InstanceOf(Handle);
    if (!instance || !Usable(instance->Block))
        return -1;
    const auto* w = instance->Block.Words;
    // The block holds addresses, not pixels: the caller's buffers must still be there at each
    // OneFrame.
    const TFisheyePixels source{reinterpret_cast<std::uint8_t*>(w[5]), int(w[1]), -int(w[2]), 32, int(w[3])};
    const TFisheyePixels target{reinterpret_cast<std::uint8_t*>(w[10]), int(w[6]), -int(w[7]), 32, int(w[8])};
    const TFisheyeLens lens{double(w[11]), double(w[12]), double(w[13]), 180};
    const TFisheyeMount mount = MountOf(instance->Mount);
    const bool wall = mount == TFisheyeMount::Wall;
    const double pan = instance->Pan;
    const int width = int(w[6]), height = int(w[7]);
    for (TFisheyeView& view : instance->Views)
        view.SetLens(lens, mount);
    switch (instance->DewarpType) {
    case 1:
        instance->Views[0].SetPanorama(FisheyeUprightPanorama(mount, pan, wall ? 180 : 360));
        return instance->Views[0].Render(source, target, QRect(0, 0, width, height)) ? 0 : -1;
    case 2:
        // Each half needs at least one row.
        if (height < 2)
            return -1;
        return RenderFisheyeDoublePanorama(instance->Views[0], instance->Views[1], pan, source, target,
                                           QRect(0, 0, width, height))
                   ? 0
                   : -1;
    // Types 0, 4, 5 and unknown ones draw a single view. Zoom 1 spans 90 degrees, 2 spans 45 and
    // 12 spans 7.5.
    default:
        instance->Views[0].SetPerspective(
            {pan, OurTilt(instance->Mount, instance->Tilt), std::clamp(90.0 / instance->Zoom, 1.0, 170.0)});
        return instance->Views[0].Render(source, target, QRect(0, 0, width, height)) ? 0 : -1;
    }
}

int SetPanTiltZoom(TVivotek1Handle Handle, int Relative, float Pan, float Tilt, float Zoom) {
    TInstance* instance = InstanceOf(Handle);
    if (!instance)
        return -1;
    // Relative zoom is added, not multiplied: 2 with a step of 0.5 gives 2.5. Clamp then drops any
    // overshoot, so a wall tilt of 80 moved by 30 and back by 30 ends at 60.
    if (Relative) {
        instance->Pan += Pan;
        instance->Tilt += Tilt;
        instance->Zoom += Zoom;
    } else {
        instance->Pan = Pan;
        instance->Tilt = Tilt;
        instance->Zoom = Zoom;
    }
    Clamp(*instance);
    return 0;
}

int GetPanTiltZoom(TVivotek1Handle Handle, float* Pan, float* Tilt, float* Zoom) {
    const TInstance* instance = InstanceOf(Handle);
    if (!instance || !Pan || !Tilt || !Zoom)
        return -1;
    *Pan = instance->Pan;
    *Tilt = instance->Tilt;
    *Zoom = instance->Zoom;
    return 0;
}

int SetFilterType(TVivotek1Handle Handle, int Filter) {
    TInstance* instance = InstanceOf(Handle);
    if (!instance)
        return -1;
    for (TFisheyeView& view : instance->Views)
        view.SetInterpolation(Filter == 0 ? TFisheyeInterpolation::Bilinear : TFisheyeInterpolation::Nearest);
    return 0;
}

} // namespace

const TVivotek1EntryPoints& FisheyeVivotek1EntryPoints() {
    // Filled by position, so the order must follow the members of TVivotek1EntryPoints.
    static const TVivotek1EntryPoints table{&Initial,        &Release,        &SetOption,    &OneFrame,
                                            &SetPanTiltZoom, &GetPanTiltZoom, &SetFilterType};
    return table;
}
