/*
 * Implements the entry points of a panoramic dewarp library on top of TFisheyeView, drawing a
 * fisheye picture as a single view, a quad view or a panorama. A handle is a heap-allocated
 * TInstance; the setters only store state in it, and Update draws once SetVideoParams has
 * succeeded. Update and the two point queries first run Configure, which works out the settings of
 * the fisheye views anew from the stored state. Positions are stored as given and limited by
 * Clamped when read. Tilt is kept in the library's units and converted where it meets the fisheye
 * classes.
 */
#include "presentation/dewarp/fisheye/Immervision1Library.h"

#include "presentation/dewarp/fisheye/FisheyeView.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace {

// Angles in degrees, in the library's tilt and before the spread of a quad view is added.
struct TPosition {
    float Pan = 0, Tilt = 0, Zoom = 90;
};

// The picture blocks are held as copies, but the pixels they point to stay the caller's and must
// remain valid for as long as Update may run.
struct TInstance {
    std::string Lens;
    int ViewType = 0;
    int CameraPosition = 0;
    int Filter = 0;
    int Projection = 0;
    float ZoomMin = 23, ZoomMax = 180;
    TIMVBlock Input, Output;
    int ColorFormat = 0;
    bool Ready = false;
    bool Moved = false; // a position changed since the last update
    // As set: kept within the ranges of the camera position and the zoom limits when read, so
    // that positions set before the camera position hold for it.
    TPosition Positions[4];
    // Only the first ViewCount entries are configured and drawn; the position with the same index
    // belongs to each.
    TFisheyeView Views[4];
};

TInstance* InstanceOf(TIMVHandle Handle) {
    return reinterpret_cast<TInstance*>(Handle);
}

// The setters let only 0 to 2 through, so the last case stands for position 1.
TFisheyeMount MountOf(int Position) {
    return Position == 0 ? TFisheyeMount::Wall : Position == 2 ? TFisheyeMount::Desk : TFisheyeMount::Ceiling;
}

// Our tilt (from the horizon, see FisheyeLens.h) of the library's tilt, and back.
double OurTilt(int Position, double Tilt) {
    // Ceiling tilts 0..90 become 90..0 and desk tilts -90..0 become 0..90: 30 on a ceiling and -30
    // on a desk both give 60. Wall tilts pass unchanged.
    return Position == 1 ? 90 - Tilt : Position == 2 ? 90 + Tilt : Tilt;
}
double LibraryTilt(int Position, double Tilt) {
    // Must stay the exact inverse of OurTilt, or a position read from a picture point would not
    // lead back to that point when set. The ceiling formula is its own inverse.
    return Position == 1 ? 90 - Tilt : Position == 2 ? Tilt - 90 : Tilt;
}

int ViewCount(int ViewType) {
    return ViewType == 1 ? 4 : 1;
}

// How far view `View` (from 0) looks right of where its pan says: the four views of the quad view
// spread out, so that four views set to one position look four ways.
double SpreadOf(const TInstance& Instance, int View) {
    return Instance.ViewType == 1 ? FisheyeSpreadPan(MountOf(Instance.CameraPosition), View, 4) : 0;
}

// The position of view `View` kept within the camera position's ranges and the zoom limits; on a
// wall, a view of the quad view stops turning where its centre reaches the edge of what the lens
// sees.
TPosition Clamped(const TInstance& Instance, int View, TPosition Position) {
    // std::clamp needs a lower bound no greater than the upper one, hence the inner max.
    Position.Zoom = std::clamp(Position.Zoom, Instance.ZoomMin, std::max(Instance.ZoomMin, Instance.ZoomMax));
    // The tilt runs 0..90 on a ceiling, -90..0 on a desk and -90..90 on a wall.
    const float tiltMin = Instance.CameraPosition == 1 ? 0.0f : -90.0f;
    const float tiltMax = Instance.CameraPosition == 2 ? 0.0f : 90.0f;
    Position.Tilt = std::clamp(Position.Tilt, tiltMin, tiltMax);
    if (Instance.CameraPosition == 0) {
        // The limits hold both for the pan and for the pan plus spread. A spread of 45 allows pans
        // from -90 to 45, so the centre stays within -45..90; a spread of -45 allows -45 to 90.
        const float spread = float(SpreadOf(Instance, View));
        Position.Pan =
            std::clamp(Position.Pan, std::max(-90.0f, -90.0f - spread), std::min(90.0f, 90.0f - spread));
    } else if (Position.Pan < -180 || Position.Pan > 180) {
        // Off the wall the pan wraps instead of stopping. fmod keeps the sign of its first
        // operand, so a negative rest needs another turn: 190 gives 10 and then -170, while -190
        // gives -10, 350 and then 170.
        const float turned = std::fmod(Position.Pan + 180.0f, 360.0f);
        Position.Pan = (turned < 0 ? turned + 360.0f : turned) - 180.0f;
    }
    return Position;
}

// Word 0 is the width, word 1 the height and word 6 the address of the pixels. The negative height
// marks top-down rows, and each row is padded to 4 bytes: 5 pixels of 24 bits take 15 bytes, so
// the stride is 16.
TFisheyePixels Pixels(const TIMVBlock& Block, int Bpp) {
    const int width = int(Block.Words[0]);
    return {reinterpret_cast<std::uint8_t*>(Block.Words[6]), width, -int(Block.Words[1]), Bpp,
            (width * (Bpp / 8) + 3) / 4 * 4};
}

// The rectangle of the output each view is drawn in.
QRect ViewRect(const TInstance& Instance, int View) {
    const int w = int(Instance.Output.Words[0]), h = int(Instance.Output.Words[1]);
    if (Instance.ViewType != 1)
        return QRect(0, 0, w, h);
    // Views 0 and 1 fill the top row, 2 and 3 the bottom one. The right and lower views take the
    // odd pixel, so a width of 641 splits into 320 and 321 with no gap.
    const int left = View % 2 == 0 ? 0 : w / 2, top = View < 2 ? 0 : h / 2;
    return QRect(left, top, View % 2 == 0 ? w / 2 : w - w / 2, View < 2 ? h / 2 : h - h / 2);
}

// Gives the views the lens, mount, view and interpolation of the instance's state.
void Configure(TInstance& Instance) {
    // Needs the input size, so callers check Ready before they come here.
    const TFisheyeLens lens = DefaultFisheyeLens(int(Instance.Input.Words[0]), int(Instance.Input.Words[1]));
    const TFisheyeMount mount = MountOf(Instance.CameraPosition);
    const bool wall = mount == TFisheyeMount::Wall;
    // Filter 2 samples the nearest pixel while positions change and blends once they rest, so this
    // must be read before Update clears Moved.
    const bool bilinear = Instance.Filter == 1 || (Instance.Filter == 2 && !Instance.Moved);
    for (int n = 0; n < ViewCount(Instance.ViewType); ++n) {
        TFisheyeView& view = Instance.Views[n];
        // Works on a copy, so the stored position stays as set. The spread is added after clamping
        // because Clamped already allows for it; the other order would count it twice.
        TPosition p = Clamped(Instance, n, Instance.Positions[n]);
        p.Pan += float(SpreadOf(Instance, n));
        view.SetLens(lens, mount);
        view.SetInterpolation(bilinear ? TFisheyeInterpolation::Bilinear : TFisheyeInterpolation::Nearest);
        const double tilt = OurTilt(Instance.CameraPosition, p.Tilt);
        // A panorama takes only the pan from the position; tilt, zoom and the projection have no
        // effect on it.
        if (Instance.ViewType == 2) {
            view.SetPanorama(FisheyeUprightPanorama(mount, p.Pan, wall ? 180 : 360));
        } else if (Instance.Projection == 1) {
            // The zoom is the width of the band in degrees, and its height follows from the shape
            // of the rectangle: zoom 90 in 640 by 480 gives 67.5 degrees, 33.75 either side of the
            // tilt. SetZoomLimits sets no ceiling, hence the cap at a full turn. A quad view of a
            // very narrow output can have width 0, which must not be divided by.
            const QRect rect = ViewRect(Instance, n);
            const double across = std::min<double>(p.Zoom, 360);
            const double down = rect.width() > 0 ? across * rect.height() / rect.width() : across;
            // Our tilt grows downwards on a ceiling.
            const double up = mount == TFisheyeMount::Ceiling ? -1 : 1;
            view.SetPanorama({p.Pan, across, tilt + up * down / 2, tilt - up * down / 2});
        } else {
            view.SetPerspective({p.Pan, tilt, double(p.Zoom)});
        }
    }
}

// The caller owns the instance until it passes the handle to DeleteInterface.
TIMVHandle NewInterface() {
    return reinterpret_cast<TIMVHandle>(new TInstance);
}

// Deleting a null pointer does nothing, so a handle of 0 is accepted.
void DeleteInterface(TIMVHandle Handle) {
    delete InstanceOf(Handle);
}

// Checks everything before storing anything, so a refused call leaves the earlier settings and
// buffers in use. The first check that fails decides the error code.
int SetVideoParams(TIMVHandle Handle, const TIMVBlock* Input, const TIMVBlock* Output, int ColorFormat,
                   std::uint8_t ViewType, int CameraPosition) {
    TInstance* instance = InstanceOf(Handle);
    if (!instance)
        return ecNotInitialized;
    // The upper bound of 65535 keeps the later casts to int and the row size within range.
    const auto usable = [](const TIMVBlock* block) {
        return block && block->Words[0] > 0 && block->Words[1] > 0 && block->Words[6] != 0 &&
               block->Words[0] < 65536 && block->Words[1] < 65536;
    };
    if (!usable(Input))
        return ecInputBufInvalid;
    if (!usable(Output))
        return ecOutputBufInvalid;
    // 261 is read as 32-bit input and 260 as 24-bit; the output is 24-bit either way.
    if (ColorFormat != 260 && ColorFormat != 261)
        return ecColorInvalid;
    if (ViewType > 2)
        return ecVTypeInvalid;
    if (CameraPosition < 0 || CameraPosition > 2)
        return ecCPosInvalid;
    instance->Input = *Input;
    instance->Output = *Output;
    instance->ColorFormat = ColorFormat;
    instance->ViewType = ViewType;
    instance->CameraPosition = CameraPosition;
    instance->Ready = true;
    return ecOK;
}

void SetViewType(TIMVHandle Handle, std::uint8_t ViewType) {
    if (TInstance* instance = InstanceOf(Handle); instance && ViewType <= 2)
        instance->ViewType = ViewType;
}

void SetCameraPosition(TIMVHandle Handle, int CameraPosition) {
    if (TInstance* instance = InstanceOf(Handle); instance && CameraPosition >= 0 && CameraPosition <= 2)
        instance->CameraPosition = CameraPosition;
}

void SetZoomLimits(TIMVHandle Handle, float Minimum, float Maximum) {
    TInstance* instance = InstanceOf(Handle);
    // The negated comparisons also turn away NaN, which "Minimum <= 0" would let through.
    if (!instance || !(Minimum > 0) || !(Maximum >= Minimum))
        return;
    instance->ZoomMin = Minimum;
    instance->ZoomMax = Maximum;
}

// The three pointers are only read here. View indices count from 1, the arrays from 0.
void SetPosition(TIMVHandle Handle, float* Pan, float* Tilt, float* Zoom, int Relative, int ViewIndex) {
    TInstance* instance = InstanceOf(Handle);
    if (!instance || !Pan || !Tilt || !Zoom || ViewIndex < 1 || ViewIndex > 4)
        return;
    // A NaN or infinity would survive in the stored position and spoil every relative move after
    // it.
    if (!std::isfinite(*Pan) || !std::isfinite(*Tilt) || !std::isfinite(*Zoom))
        return;
    TPosition& position = instance->Positions[ViewIndex - 1];
    if (Relative) {
        // A relative move starts from the position in effect, not from the stored one. With a
        // stored zoom of 300 and a limit of 180, a step of -10 gives 170 at once; from 300 it
        // would give 290 and show no change.
        const TPosition from = Clamped(*instance, ViewIndex - 1, position);
        position = {from.Pan + *Pan, from.Tilt + *Tilt, from.Zoom + *Zoom};
    } else {
        position = {*Pan, *Tilt, *Zoom};
    }
    instance->Moved = true;
}

void GetPosition(TIMVHandle Handle, float* Pan, float* Tilt, float* Zoom, int ViewIndex) {
    const TInstance* instance = InstanceOf(Handle);
    if (!instance || !Pan || !Tilt || !Zoom || ViewIndex < 1 || ViewIndex > 4)
        return;
    // Reports the position in effect, which can differ from the one set and changes with the
    // camera position, the view type and the zoom limits. The spread is not included.
    const TPosition position = Clamped(*instance, ViewIndex - 1, instance->Positions[ViewIndex - 1]);
    *Pan = position.Pan;
    *Tilt = position.Tilt;
    *Zoom = position.Zoom;
}

int Update(TIMVHandle Handle) {
    TInstance* instance = InstanceOf(Handle);
    if (!instance)
        return ecNotInitialized;
    if (!instance->Ready)
        return ecNoBuffer;
    // Has to come before drawing, since the setters do not touch the views themselves.
    Configure(*instance);
    const TFisheyePixels source = Pixels(instance->Input, instance->ColorFormat == 261 ? 32 : 24);
    const TFisheyePixels target = Pixels(instance->Output, 24);
    bool ok = true;
    // Render stands left of "&& ok" so that the remaining views are still drawn after one fails.
    for (int n = 0; n < ViewCount(instance->ViewType); ++n)
        ok = instance->Views[n].Render(source, target, ViewRect(*instance, n)) && ok;
    // Cleared only after Configure has used it: with filter 2, the next Update without a move in
    // between blends the pixels.
    instance->Moved = false;
    return ok ? ecOK : ecOutputBufInvalid;
}

void SetLens(TIMVHandle Handle, const char* Lens) {
    if (TInstance* instance = InstanceOf(Handle); instance && Lens)
        instance->Lens = Lens;
}

// Stored unchecked: Configure blends for 1, blends at rest for 2 and samples the nearest pixel for
// any other value.
void SetFiltering(TIMVHandle Handle, int Filter) {
    if (TInstance* instance = InstanceOf(Handle))
        instance->Filter = Filter;
}

void SetProjectionType(TIMVHandle Handle, int Projection, const float*) {
    if (TInstance* instance = InstanceOf(Handle))
        instance->Projection = Projection;
}

const char* GetErrorString(TIMVHandle, int ErrorCode) {
    // Indexed by the error code, so the order of the texts must follow the codes. The strings are
    // static and must not be freed.
    static const char* const texts[] = {"Sem erro",
                                        "Memória insuficiente",
                                        "Imagens não preparadas",
                                        "Tipo de visão inválido",
                                        "Posição da câmera inválida",
                                        "Formato de cor inválido",
                                        "Imagem de entrada inválida",
                                        "Imagem de saída inválida",
                                        "Índice de visão inválido",
                                        "Biblioteca não inicializada",
                                        "A lente não é panomórfica",
                                        "Parâmetro inválido",
                                        "Operação não permitida",
                                        "Versão inválida"};
    if (ErrorCode < 0 || ErrorCode >= int(std::size(texts)))
        return "Erro desconhecido";
    return texts[ErrorCode];
}

// The view an output point lies in; -1 outside the output.
int ViewAt(const TInstance& Instance, double X, double Y) {
    for (int n = 0; n < ViewCount(Instance.ViewType); ++n) {
        const QRect rect = ViewRect(Instance, n);
        // QRect::right() is left + width - 1, so comparing with it would lose fractional points in
        // the last column, such as 319.5 in a view 320 wide.
        if (X >= rect.left() && X < rect.left() + rect.width() && Y >= rect.top() &&
            Y < rect.top() + rect.height())
            return n;
    }
    return -1;
}

// The pan and tilt (our units) shown at (X, Y) of the output, as seen by view `View`.
bool AnglesAt(const TInstance& Instance, int View, double X, double Y, TFisheyeAngles& Angles) {
    // Points outside the view are moved to its edge, since a polygon can reach beyond the view
    // that holds its centre. Configure must have run, as the view maps with its current settings.
    const QRect rect = ViewRect(Instance, View);
    const double x = std::clamp(X - rect.left(), 0.0, double(rect.width()));
    const double y = std::clamp(Y - rect.top(), 0.0, double(rect.height()));
    return Instance.Views[View].MapToAngles(x, y, rect.width(), rect.height(), Angles);
}

// Taking off the spread undoes what Configure added, and the remainder brings the pan into
// -180..180: 170 with a spread of -45 gives 215, returned as -145. The result is not clamped here.
int GetPositionFromOutputVideoPoint(TIMVHandle Handle, int X, int Y, float* Pan, float* Tilt) {
    TInstance* instance = InstanceOf(Handle);
    if (!instance || !instance->Ready || !Pan || !Tilt)
        return ecParamInvalid;
    const int view = ViewAt(*instance, X, Y);
    if (view < 0)
        return ecParamInvalid;
    Configure(*instance);
    TFisheyeAngles angles;
    // The half moves from the pixel's corner to its centre.
    if (!AnglesAt(*instance, view, X + 0.5, Y + 0.5, angles))
        return ecParamInvalid;
    // The pan that shows the point in the view it lies in.
    *Pan = float(std::remainder(angles.Pan - SpreadOf(*instance, view), 360.0));
    *Tilt = float(LibraryTilt(instance->CameraPosition, angles.Tilt));
    return ecOK;
}

// Finds the position that frames a four-cornered area: its centre gives pan and tilt, and the
// angle between the middles of its left and right sides gives the zoom.
int GetPositionFromOutputVideoPolygon_1(TIMVHandle Handle, int Count, const int* X, const int* Y, float* Pan,
                                        float* Tilt, float* Zoom) {
    TInstance* instance = InstanceOf(Handle);
    if (!instance || !instance->Ready || Count != 4 || !X || !Y || !Pan || !Tilt || !Zoom)
        return ecParamInvalid;
    // Corners in the order top left, top right, bottom right, bottom left.
    const double cx = (X[0] + X[1] + X[2] + X[3]) / 4.0, cy = (Y[0] + Y[1] + Y[2] + Y[3]) / 4.0;
    const double leftX = (X[0] + X[3]) / 2.0, leftY = (Y[0] + Y[3]) / 2.0;
    const double rightX = (X[1] + X[2]) / 2.0, rightY = (Y[1] + Y[2]) / 2.0;
    const int view = ViewAt(*instance, cx, cy);
    // Sides with the same middle span no angle, so there is no zoom to derive.
    if (view < 0 || (leftX == rightX && leftY == rightY))
        return ecParamInvalid;
    Configure(*instance);
    TFisheyeAngles centre, left, right;
    if (!AnglesAt(*instance, view, cx, cy, centre) || !AnglesAt(*instance, view, leftX, leftY, left) ||
        !AnglesAt(*instance, view, rightX, rightY, right))
        return ecParamInvalid;
    // The angle is measured between directions in space, because a difference of pans wraps at a
    // full turn and overstates the width close to the vertical.
    const TFisheyeGeometry geometry(instance->Views[view].Lens(), MountOf(instance->CameraPosition));
    const TFisheyeVector a = geometry.Direction(left.Pan, left.Tilt);
    const TFisheyeVector b = geometry.Direction(right.Pan, right.Tilt);
    // Rounding can push the dot product just past 1, where acos would give NaN.
    const double cosine = std::clamp(a[0] * b[0] + a[1] * b[1] + a[2] * b[2], -1.0, 1.0);
    // Clamped as SetPosition's values are when read, so a small area spanning 10 degrees comes
    // back with the minimum zoom, 23 by default.
    const TPosition position = Clamped(*instance, view,
                                       {float(std::remainder(centre.Pan - SpreadOf(*instance, view), 360.0)),
                                        float(LibraryTilt(instance->CameraPosition, centre.Tilt)),
                                        float(std::acos(cosine) * 180 / std::numbers::pi)});
    *Pan = position.Pan;
    *Tilt = position.Tilt;
    *Zoom = position.Zoom;
    return ecOK;
}

int GetLensDescriptionCount(TIMVHandle) {
    return 1;
}

// Index 0 is the only one, in step with GetLensDescriptionCount; others get an empty string, not
// null.
const char* GetLensDescription(TIMVHandle, int Index) {
    return Index == 0 ? "Fisheye equidistante de 180 graus" : "";
}

} // namespace

const TImmervision1EntryPoints& FisheyeImmervision1EntryPoints() {
    // Filled by position, so the order must match the fields of TImmervision1EntryPoints. The
    // static is built once, on the first call, and the returned reference stays valid until the
    // program ends.
    static const TImmervision1EntryPoints table{&NewInterface,
                                                &DeleteInterface,
                                                &SetVideoParams,
                                                &SetViewType,
                                                &SetCameraPosition,
                                                &SetZoomLimits,
                                                &SetPosition,
                                                &GetPosition,
                                                &Update,
                                                &SetLens,
                                                &SetFiltering,
                                                &SetProjectionType,
                                                &GetErrorString,
                                                &GetPositionFromOutputVideoPoint,
                                                &GetPositionFromOutputVideoPolygon_1,
                                                &GetLensDescriptionCount,
                                                &GetLensDescription};
    return table;
}
