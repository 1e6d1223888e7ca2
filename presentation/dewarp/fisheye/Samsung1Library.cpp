/*
 * Draws a fisheye picture as the lens circle, panoramas, perspective sub-views or mixtures of
 * them, through a table of functions that work on an opaque handle. The handle is the address of
 * an instance that holds the two picture blocks, the mount, the chosen view and a position for
 * every sub-view of every view. The setters only store; the update call checks both blocks,
 * derives the lens from the input size and the last centre, and draws the chosen layout. Both
 * picture blocks must therefore be set before an update can succeed.
 */
#include "presentation/dewarp/fisheye/Samsung1Library.h"

#include "presentation/dewarp/fisheye/FisheyeView.h"

#include <algorithm>
#include <cmath>

namespace {

TFisheyeMount MountOf(int Position) {
    // Every value other than 1 and 2 counts as a ceiling.
    return Position == 2 ? TFisheyeMount::Wall : Position == 1 ? TFisheyeMount::Desk : TFisheyeMount::Ceiling;
}

// The number of sub-views each view draws.
int SubViews(int View) {
    // Views without sub-views also answer 1, so their first slot is spread like a single view's.
    return View == 3 ? 4 : View == 5 ? 3 : View == 6 ? 2 : 1;
}

struct TInstance {
    int Position = 0;
    int View = 4;
    // Zero words until set, which Usable refuses.
    TSamsung1PictureParams Input, Output;
    int CenterX = -1, CenterY = -1; // from the last position record; -1: the input's centre
    // Indexed by view, then sub-view; the bounds match the clamp in SetViewType and the checks in
    // the two position calls.
    TSamsung1PositionRecord Positions[7][4];
    TFisheyeView Views[5]; // the panorama or circle, then one per sub-view
    TInstance() { StartPositions(); }

    // Where every sub-view starts on the mount: halfway up, at the widest, the sub-views of a view
    // spread out round the lens (across what it sees on a wall) from straight ahead or pan 0.5.
    void StartPositions() {
        const TFisheyeMount mount = MountOf(Position);
        for (int view = 0; view < 7; ++view)
            for (int n = 0; n < 4; ++n) {
                const int count = SubViews(view);
                // Slots past the view's count get no spread and start at pan 0.5.
                const double spread = n < count ? FisheyeSpreadPan(mount, n, count) : 0;
                // A wall's pan range covers 180°, so a spread of -45° gives 0.25. Elsewhere it is
                // one turn, so a spread of 270° gives 1.25, taken back to 0.25.
                const double pan =
                    mount == TFisheyeMount::Wall ? 0.5 + spread / 180 : std::fmod(0.5 + spread / 360, 1.0);
                Positions[view][n] = {pan, 0.5, 1, 0, 0};
            }
    }
};

TInstance* InstanceOf(TSamsung1Handle Handle) {
    return reinterpret_cast<TInstance*>(Handle);
}

TSamsung1Handle APICreate() {
    return reinterpret_cast<TSamsung1Handle>(new TInstance);
}
void Initialize(TSamsung1Handle) {}
// The instance lives on after this call; APIFree deletes it.
void Release(TSamsung1Handle) {}
void APIFree(TSamsung1Handle Handle) {
    delete InstanceOf(Handle);
}

void SetCameraPosition(TSamsung1Handle Handle, int Position) {
    TInstance* instance = InstanceOf(Handle);
    if (!instance || Position == instance->Position)
        return;
    // Compared before the position is overwritten, and by mount instead of by number: going from 0
    // to 7 stays on the ceiling and keeps the positions.
    const bool newMount = MountOf(Position) != MountOf(instance->Position);
    instance->Position = Position;
    if (newMount)
        instance->StartPositions();
}
void SetViewType(TSamsung1Handle Handle, int View) {
    // Update indexes the positions with this value, so it must stay within 0..6.
    if (TInstance* instance = InstanceOf(Handle))
        instance->View = std::clamp(View, 0, 6);
}
void SetViewQuality(TSamsung1Handle, int) {}

bool Usable(const TSamsung1PictureParams& Params) {
    return Params.Words[0] != 0 && Params.Words[1] > 0 && Params.Words[2] > 0 &&
           (Params.Words[3] == 3 || Params.Words[3] == 4);
}

// A refused block leaves the previous one in place. Only the block is copied, not the pixels, so
// their address must stay valid through each Update that uses it.
int SetParams(TSamsung1Handle Handle, const TSamsung1PictureParams* Params, bool Input) {
    TInstance* instance = InstanceOf(Handle);
    if (!instance || !Params || !Usable(*Params))
        return 0;
    (Input ? instance->Input : instance->Output) = *Params;
    return 1;
}
int SetInputParams(TSamsung1Handle Handle, const TSamsung1PictureParams* Params) {
    return SetParams(Handle, Params, true);
}
int SetOutputParams(TSamsung1Handle Handle, const TSamsung1PictureParams* Params) {
    return SetParams(Handle, Params, false);
}

// Call only with a block that passed Usable. Rows are rounded up to 4 bytes: 5 pixels of 3 bytes
// are 120 bits, giving a row of 16 bytes.
TFisheyePixels Pixels(const TSamsung1PictureParams& Params) {
    const int width = int(Params.Words[1]), bpp = int(Params.Words[3]) * 8;
    return {reinterpret_cast<std::uint8_t*>(Params.Words[0]), width, -int(Params.Words[2]), bpp,
            (width * bpp + 31) / 32 * 4};
}

// Draws the lens circle scaled into Rect by the nearest pixel.
void DrawCircle(const TFisheyePixels& Source, const TFisheyeLens& Lens, const TFisheyePixels& Target,
                const QRect& Rect) {
    // Source and target may differ in depth, so each has its own step.
    const int bytes = Target.Bpp / 8, sourceBytes = Source.Bpp / 8;
    const double left = Lens.CenterX - Lens.Radius, top = Lens.CenterY - Lens.Radius, side = 2 * Lens.Radius;
    for (int y = 0; y < Rect.height(); ++y) {
        // Samples at the middle of the output pixel: with a side of 100 and 50 rows, row 0 reads 1
        // below the top of the circle's square.
        const int sy = int(top + (y + 0.5) * side / Rect.height());
        std::uint8_t* out = Target.Line(Rect.top() + y) + Rect.left() * bytes;
        for (int x = 0; x < Rect.width(); ++x, out += bytes) {
            const int sx = int(left + (x + 0.5) * side / Rect.width());
            // Filled first, so a pixel whose sample lies outside the source still gets a value.
            // The copy below writes three bytes, which leaves a fourth at 0xFF.
            std::fill(out, out + bytes, std::uint8_t(bytes == 4 ? 0xFF : 0));
            if (sx < 0 || sy < 0 || sx >= Source.Width || sy >= Source.AbsHeight())
                continue;
            std::copy_n(Source.Line(sy) + sx * sourceBytes, 3, out);
        }
    }
}

int Update(TSamsung1Handle Handle) {
    TInstance* instance = InstanceOf(Handle);
    if (!instance || !Usable(instance->Input) || !Usable(instance->Output))
        return 0;
    const TFisheyePixels source = Pixels(instance->Input), target = Pixels(instance->Output);
    // A 640 by 480 input without a centre gives 320, 240 and a radius of 240. A centre that was
    // set moves the circle but does not change its radius.
    const int cx = instance->CenterX >= 0 ? instance->CenterX : source.Width / 2;
    const int cy = instance->CenterY >= 0 ? instance->CenterY : source.AbsHeight() / 2;
    const TFisheyeLens lens{double(cx), double(cy), std::min(source.Width, source.AbsHeight()) / 2.0, 180};
    const TFisheyeMount mount = MountOf(instance->Position);
    const bool wall = mount == TFisheyeMount::Wall;
    for (TFisheyeView& view : instance->Views)
        view.SetLens(lens, mount);
    const int w = target.Width, h = target.AbsHeight();
    const auto& positions = instance->Positions[instance->View];
    // Draws sub-view n with its own view object, leaving the first one to the panorama.
    const auto sub = [&](int n, const QRect& rect) {
        const TSamsung1PositionRecord& p = positions[n];
        // Pan 0.25 is -45° on a wall and 90° elsewhere.
        const double pan = wall ? (p.Pan - 0.5) * 180 : p.Pan * 360;
        // Our tilt grows downwards on a ceiling, the library's upwards on every mount.
        const double tilt = wall                              ? (p.Tilt - 0.5) * 90
                            : mount == TFisheyeMount::Ceiling ? 90 - p.Tilt * 90
                                                              : p.Tilt * 90;
        // Zoom 2 shows 45°. Anything below 1 counts as 1, which also keeps a zoom of 0 from
        // dividing; the view never narrows below 1°.
        instance->Views[1 + n].SetPerspective(
            {pan, tilt, std::clamp(90.0 / std::max(p.Zoom, 1.0), 1.0, 90.0)});
        return instance->Views[1 + n].Render(source, target, rect);
    };
    const auto band = [&](TFisheyeView& view, double pan, double span, const QRect& rect) {
        view.SetPanorama(FisheyeUprightPanorama(mount, pan, span));
        return view.Render(source, target, rect);
    };
    // The right and lower parts take the odd pixel: a width of 5 splits into 2 and 3, leaving no
    // gap.
    const QRect quarters[4] = {QRect(0, 0, w / 2, h / 2), QRect(w / 2, 0, w - w / 2, h / 2),
                               QRect(0, h / 2, w / 2, h - h / 2), QRect(w / 2, h / 2, w - w / 2, h - h / 2)};
    bool ok = true;
    switch (instance->View) {
    case 0:
        DrawCircle(source, lens, target, QRect(0, 0, w, h));
        break;
    case 1:
        // Centred on pan 0.5, which is 0° on a wall and 180° elsewhere.
        ok = band(instance->Views[0], wall ? 0 : 180, wall ? 180 : 360, QRect(0, 0, w, h));
        break;
    case 2:
        // Borrows the view object of sub-view 0, which is set anew whenever a sub-view is drawn.
        ok = RenderFisheyeDoublePanorama(instance->Views[0], instance->Views[1], 90, source, target,
                                         QRect(0, 0, w, h));
        break;
    case 3:
        // The sub-view is called ahead of the test of ok, so one failure does not keep the others
        // from being drawn.
        for (int n = 0; n < 4; ++n)
            ok = sub(n, quarters[n]) && ok;
        break;
    case 5:
        DrawCircle(source, lens, target, quarters[0]);
        for (int n = 0; n < 3; ++n)
            ok = sub(n, quarters[n + 1]) && ok;
        break;
    case 6:
        // Here the first failure skips the parts after it.
        ok = band(instance->Views[0], wall ? 0 : 180, wall ? 180 : 360, QRect(0, 0, w, h / 2)) &&
             sub(0, quarters[2]) && sub(1, quarters[3]);
        break;
    default:
        ok = sub(0, QRect(0, 0, w, h));
        break;
    }
    return ok ? 1 : 0;
}

void SetPtzPosition(TSamsung1Handle Handle, int View, int SubView, const TSamsung1PositionRecord* Position) {
    TInstance* instance = InstanceOf(Handle);
    if (!instance || !Position || View < 0 || View > 6 || SubView < 0 || SubView > 3)
        return;
    // Stored as given; the limits on zoom are applied when drawing. The centre is shared by the
    // whole instance, so the last record sent decides it for every view.
    instance->Positions[View][SubView] = *Position;
    // A record sent before the input is known carries no centre.
    instance->CenterX = Position->CenterX > 0 ? Position->CenterX : -1;
    instance->CenterY = Position->CenterY > 0 ? Position->CenterY : -1;
}

// Gives back the record as stored; a start position carries a centre of 0, 0.
void GetPtzPosition(TSamsung1Handle Handle, int View, int SubView, TSamsung1PositionRecord* Position) {
    const TInstance* instance = InstanceOf(Handle);
    if (!instance || !Position || View < 0 || View > 6 || SubView < 0 || SubView > 3)
        return;
    *Position = instance->Positions[View][SubView];
}

} // namespace

const TSamsung1EntryPoints& FisheyeSamsung1EntryPoints() {
    // The order must follow the fields of the struct, which are filled by position.
    static const TSamsung1EntryPoints table{
        &APICreate,      &Initialize,     &Release,         &APIFree, &SetCameraPosition, &SetViewType,
        &SetViewQuality, &SetInputParams, &SetOutputParams, &Update,  &SetPtzPosition,    &GetPtzPosition};
    return table;
}
