/*
 * Draws views of a fisheye picture behind two tables of entry points, one for each generation of
 * the interface, over one shared instance type. A handle is the address of an instance: the
 * setters store position, mount and view type there and clamp the position, and a dewarp call
 * wraps the caller's buffers as pixel descriptions and hands them to the common drawing routine,
 * which reads that state afresh. The first generation puts the view back over its input, while the
 * second answers pixels that the instance owns.
 */
#include "presentation/dewarp/fisheye/AxisLibrary.h"

#include "presentation/dewarp/fisheye/FisheyeView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The defaults are those of a first-generation instance. Tilt is held as the caller counts it and
// turned round only for drawing; the third value is held as a field of view in both generations,
// never as a zoom.
struct TInstance {
    int Generation = 1;
    int Orientation = 0;
    int ViewType = 0;
    double Pan = 0, Tilt = 45, FieldOfView = 90;
    int OutputWidth = 0, OutputHeight = 0; // 0: the input's
    TFisheyeView Views[4];
    std::vector<std::uint8_t> Work;   // first generation: the view before it goes back
    std::vector<std::uint8_t> Output; // second generation: the answered pixels
};

TInstance* InstanceOf(TAxisHandle Handle) {
    return reinterpret_cast<TInstance*>(Handle);
}

// Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, so 16 bytes for 15 of pixels.
int Stride(int Width, int Bpp) {
    return (Width * Bpp + 31) / 32 * 4;
}

// The generations number the desk differently, 2 in the first and 3 in the second. Any number that
// is neither wall nor desk counts as a ceiling, so 2 is a ceiling in the second.
TFisheyeMount MountOf(const TInstance& Instance) {
    const int wall = 1;
    const int desk = Instance.Generation == 1 ? 2 : 3;
    return Instance.Orientation == wall   ? TFisheyeMount::Wall
           : Instance.Orientation == desk ? TFisheyeMount::Desk
                                          : TFisheyeMount::Ceiling;
}

bool Quad(const TInstance& Instance) {
    return Instance.Generation == 2 && Instance.ViewType == 1;
}

// How far quarter k of the quad view looks right of the position: the quarters spread round the
// lens, or across what it sees on a wall.
double QuarterSpread(const TInstance& Instance, int Quarter) {
    return FisheyeSpreadPan(MountOf(Instance), Quarter, 4);
}

// Keeps the view where the lens sees: a wall lens 90° either way of ahead (the quad view only as
// far as its outer quarters' centres stay there), a ceiling or desk lens from its axis to the
// horizon all round.
void Clamp(TInstance& Instance) {
    if (MountOf(Instance) == TFisheyeMount::Wall) {
        // If the last quarter looked 60° off the position, the pan would stop at 30° either way.
        // That offset must not exceed 90°, as std::clamp needs its lower bound no greater than its
        // upper.
        const double reach = Quad(Instance) ? 90 - QuarterSpread(Instance, 3) : 90;
        Instance.Pan = std::clamp(Instance.Pan, -reach, reach);
        Instance.Tilt = std::clamp(Instance.Tilt, -90.0, 90.0);
    } else {
        // The remainder lies within -180 to 180, so 270 becomes -90 and repeated relative turns do
        // not add up without end.
        Instance.Pan = std::remainder(Instance.Pan, 360.0);
        Instance.Tilt = std::clamp(Instance.Tilt, 0.0, 90.0);
    }
    Instance.FieldOfView = std::clamp(Instance.FieldOfView, 10.0, 170.0);
}

// Our tilt (from the horizon, growing downwards on a ceiling) of the library's (upwards on every
// mount).
double OurTilt(const TInstance& Instance) {
    return MountOf(Instance) == TFisheyeMount::Ceiling ? 90 - Instance.Tilt : Instance.Tilt;
}

// The first generation's third value is a zoom that narrows the view as it grows (180 less the
// field of view) where a position is set or read; a relative change is one of the field of view.
double ZoomOf(const TInstance& Instance, double Value) {
    // The conversion is its own inverse, so it serves both setting and reading: a zoom of 60 is
    // stored as 120° and read back as 60.
    return Instance.Generation == 1 ? 180 - Value : Value;
}

// Draws the instance's view of Source into Target.
bool Draw(TInstance& Instance, const TFisheyePixels& Source, const TFisheyePixels& Target) {
    const TFisheyeMount mount = MountOf(Instance);
    const bool wall = mount == TFisheyeMount::Wall;
    const TFisheyeLens lens = DefaultFisheyeLens(Source.Width, Source.AbsHeight());
    // The lens and mount are set again on each draw, so a new picture size or orientation takes
    // effect with the next picture.
    for (TFisheyeView& view : Instance.Views)
        view.SetLens(lens, mount);
    const int w = Target.Width, h = Target.AbsHeight();
    const double tilt = OurTilt(Instance);
    const TFisheyePerspective single{Instance.Pan, tilt, Instance.FieldOfView};
    // A first-generation instance takes the single view whatever its view type, as does a view
    // type without a case of its own.
    switch (Instance.Generation == 1 ? 0 : Instance.ViewType) {
    case 1: {
        if (w < 2 || h < 2)
            return false;
        bool drawn = true;
        for (int k = 0; k < 4; ++k) {
            Instance.Views[k].SetPerspective(
                {Instance.Pan + QuarterSpread(Instance, k), tilt, Instance.FieldOfView});
            // Bit 0 of k picks the right column and bit 1 the lower row. The right and lower parts
            // take the odd pixel: in a 5 x 7 target, quarter 3 starts at (2, 3) and is 3 x 4, so
            // no pixel is left out.
            const QRect part(k % 2 ? w / 2 : 0, k / 2 ? h / 2 : 0, k % 2 ? w - w / 2 : w / 2,
                             k / 2 ? h - h / 2 : h / 2);
            // Render stands before the && so that the remaining quarters are still drawn after one
            // fails.
            drawn = Instance.Views[k].Render(Source, Target, part) && drawn;
        }
        return drawn;
    }
    case 2:
        Instance.Views[0].SetPanorama(FisheyeUprightPanorama(mount, Instance.Pan, wall ? 180 : 360));
        return Instance.Views[0].Render(Source, Target, QRect(0, 0, w, h));
    case 3:
        if (h < 2)
            return false;
        return RenderFisheyeDoublePanorama(Instance.Views[0], Instance.Views[1], Instance.Pan, Source, Target,
                                           QRect(0, 0, w, h));
    case 4: {
        if (w < 2)
            return false;
        // The lens picture, squeezed into the left half by nearest pixel.
        const int half = w / 2, bytes = Source.Bpp / 8, out = Target.Bpp / 8;
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row =
                Source.Line(std::min(y * Source.AbsHeight() / h, Source.AbsHeight() - 1));
            std::uint8_t* p = Target.Line(y);
            for (int x = 0; x < half; ++x, p += out) {
                // With a source 640 wide and a half of 160, x = 10 reads column 40. Three bytes
                // are copied because both depths hold their colours in them; a fourth target byte
                // is made opaque below.
                std::memcpy(p, row + std::size_t(x * Source.Width / half) * bytes, 3);
                if (out == 4)
                    p[3] = 0xFF;
            }
        }
        Instance.Views[0].SetPerspective(single);
        return Instance.Views[0].Render(Source, Target, QRect(half, 0, w - half, h));
    }
    default:
        Instance.Views[0].SetPerspective(single);
        return Instance.Views[0].Render(Source, Target, QRect(0, 0, w, h));
    }
}

TAxisHandle CreateFirst() {
    return reinterpret_cast<TAxisHandle>(new TInstance);
}
TAxisHandle CreateSecond() {
    auto* instance = new TInstance;
    instance->Generation = 2;
    instance->Orientation = 2; // a ceiling
    return reinterpret_cast<TAxisHandle>(instance);
}

// Frees the instance's buffers too, so pixels answered by DewarpSecond end with the handle.
void ReleaseInstance(TAxisHandle Handle) {
    delete InstanceOf(Handle);
}

template <typename T>
void SetAbsolute(TAxisHandle Handle, T Pan, T Tilt, T Zoom) {
    if (TInstance* instance = InstanceOf(Handle)) {
        instance->Pan = Pan;
        instance->Tilt = Tilt;
        // The zoom is converted before clamping, since the limits are those of a field of view: a
        // first-generation zoom of 5 gives 175°, is held at 170° and reads back as 10.
        instance->FieldOfView = ZoomOf(*instance, Zoom);
        Clamp(*instance);
    }
}

template <typename T>
void SetRelative(TAxisHandle Handle, T Pan, T Tilt, T FieldOfView) {
    if (TInstance* instance = InstanceOf(Handle)) {
        instance->Pan += Pan;
        instance->Tilt += Tilt;
        // Added without conversion, so in the first generation +10 widens the view and lowers the
        // zoom that GetPosition reports by 10.
        instance->FieldOfView += FieldOfView;
        Clamp(*instance);
    }
}

template <typename T>
void GetPosition(TAxisHandle Handle, T* Pan, T* Tilt, T* Zoom) {
    const TInstance* instance = InstanceOf(Handle);
    // The three results are written together or not at all.
    if (!instance || !Pan || !Tilt || !Zoom)
        return;
    *Pan = T(instance->Pan);
    *Tilt = T(instance->Tilt);
    *Zoom = T(ZoomOf(*instance, instance->FieldOfView));
}

void SetTiltOrientation(TAxisHandle Handle, int Orientation) {
    if (TInstance* instance = InstanceOf(Handle)) {
        // Must be read before the orientation changes. Tilt 0 is straight ahead on a wall but an
        // end of the range on the other mounts, so crossing between them restarts the tilt, while
        // a change between ceiling and desk keeps it.
        const bool wasWall = MountOf(*instance) == TFisheyeMount::Wall;
        instance->Orientation = Orientation;
        const bool wall = MountOf(*instance) == TFisheyeMount::Wall;
        if (wall != wasWall)
            instance->Tilt = wall ? 0 : 45;
        // A pan that was fine on a ceiling may be out of a wall's reach: 150° comes back to 90°.
        Clamp(*instance);
    }
}

int GetTiltOrientation(TAxisHandle Handle) {
    const TInstance* instance = InstanceOf(Handle);
    return instance ? instance->Orientation : 0;
}

// Takes 32-bit pictures only, and the byte count must match exactly: 640 x 480 needs 1,228,800.
// The product is formed in 64 bits so that large sizes cannot overflow it.
int DewarpFirst(TAxisHandle Handle, std::uint8_t* Pixels, int ByteSize, int Width, int Height) {
    TInstance* instance = InstanceOf(Handle);
    if (!instance || !Pixels || Width <= 0 || Height <= 0 || std::int64_t(Width) * 4 * Height != ByteSize)
        return 0;
    // The view is drawn aside because its pixels come from elsewhere in the same picture, which
    // drawing in place would overwrite before they were read. Copying back only after success
    // leaves the caller's picture untouched on failure.
    instance->Work.resize(std::size_t(ByteSize));
    const TFisheyePixels source{Pixels, Width, -Height, 32, Width * 4};
    const TFisheyePixels target{instance->Work.data(), Width, -Height, 32, Width * 4};
    if (!Draw(*instance, source, target))
        return 0;
    std::memcpy(Pixels, instance->Work.data(), std::size_t(ByteSize));
    return 1;
}

void SetViewType(TAxisHandle Handle, int ViewType) {
    if (TInstance* instance = InstanceOf(Handle)) {
        instance->ViewType = ViewType;
        // The quad view on a wall has a narrower pan range than the others, so a switch to it may
        // move the position; switching back does not restore it.
        Clamp(*instance);
    }
}
int GetViewType(TAxisHandle Handle) {
    const TInstance* instance = InstanceOf(Handle);
    return instance ? instance->ViewType : 0;
}
int CheckDewarpCapabilities(TAxisHandle Handle) {
    return InstanceOf(Handle) ? 1 : 0;
}
// Width and height fall back to the input's separately when 0 or negative, and the setting lasts
// until the next call.
void AdjustOutputBuffer(TAxisHandle Handle, int Width, int Height) {
    if (TInstance* instance = InstanceOf(Handle)) {
        instance->OutputWidth = std::max(Width, 0);
        instance->OutputHeight = std::max(Height, 0);
    }
}

// The answered pixels belong to the instance: the next dewarp on the handle may overwrite or move
// them, so the caller copies what it wants to keep and does not free them. The output arguments
// are written only on success.
int DewarpSecond(TAxisHandle Handle, const std::uint8_t* Input, int ByteSize, int Width, int Height,
                 std::uint8_t** Output, int* OutputSize, TBitmapInfoHeader* OutputHeader) {
    TInstance* instance = InstanceOf(Handle);
    if (!instance || !Input || !Output || !OutputSize || !OutputHeader || Width <= 0 || Height == 0)
        return 0;
    const int rows = Height < 0 ? -Height : Height;
    int bpp = 0;
    // The depth is worked out from the byte count: at 640 x 480, 1,228,800 bytes mean 32 bits and
    // 921,600 mean 24. A size that fits neither is refused.
    for (const int depth : {32, 24})
        if (std::int64_t(Stride(Width, depth)) * rows == ByteSize)
            bpp = depth;
    if (!bpp)
        return 0;
    const int w = instance->OutputWidth > 0 ? instance->OutputWidth : Width;
    const int h = instance->OutputHeight > 0 ? instance->OutputHeight : rows;
    instance->Output.resize(std::size_t(w) * 4 * std::size_t(h)); // every pixel is drawn
    const TFisheyePixels source{const_cast<std::uint8_t*>(Input), Width, Height, bpp, Stride(Width, bpp)};
    // The output is 32-bit whatever the input's depth, and keeps the input's row order through the
    // sign of the height, which the header passes on.
    const TFisheyePixels target{instance->Output.data(), w, Height < 0 ? -h : h, 32, w * 4};
    if (!Draw(*instance, source, target))
        return 0;
    *Output = instance->Output.data();
    *OutputSize = int(instance->Output.size());
    *OutputHeader = {};
    OutputHeader->Width = w;
    OutputHeader->Height = target.Height;
    OutputHeader->BitCount = 32;
    OutputHeader->SizeImage = std::uint32_t(instance->Output.size());
    return 1;
}

} // namespace

const TAxis1EntryPoints& FisheyeAxis1EntryPoints() {
    // The entries are matched to the table's fields by position, so their order must follow the
    // declaration. The seventh accepts its call and does nothing.
    static const TAxis1EntryPoints table{&CreateFirst,
                                         &ReleaseInstance,
                                         &SetAbsolute<float>,
                                         &SetRelative<float>,
                                         &GetPosition<float>,
                                         &DewarpFirst,
                                         [](TAxisHandle, const float*) {},
                                         &SetTiltOrientation,
                                         &GetTiltOrientation};
    return table;
}

const TAxis2EntryPoints& FisheyeAxis2EntryPoints() {
    // The same position templates serve this table in double, where the first takes float.
    static const TAxis2EntryPoints table{&CreateSecond,        &ReleaseInstance,         &SetAbsolute<double>,
                                         &SetRelative<double>, &GetPosition<double>,     &DewarpSecond,
                                         &SetTiltOrientation,  &GetTiltOrientation,      &SetViewType,
                                         &GetViewType,         &CheckDewarpCapabilities, &AdjustOutputBuffer};
    return table;
}
