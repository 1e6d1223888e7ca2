/*
 * Draws flat views from fisheye frames for numbered objects, each holding a lens circle and a
 * view, and offers this as a table of plain functions. NewObj has to come first, since its number
 * is what the other calls look up; SetParameters may be left out, as a new object's circle is
 * refused and the frame's default one is used. The drawing functions differ in mount and view
 * only: each finds its object and hands Draw a small function that sets the view. Draw checks the
 * input, picks the lens, describes both pictures and renders. The object map is shared by all
 * threads behind one lock.
 */
#include "presentation/dewarp/fisheye/Dynacolor1Library.h"

#include "presentation/dewarp/fisheye/FisheyeView.h"

#include <map>
#include <memory>
#include <mutex>

namespace {

struct TObject {
    TFisheyeLens Circle; // as given; used when it lies inside the frame
    TFisheyeView View;
};

std::mutex& ObjectsLock() {
    static std::mutex lock;
    return lock;
}
std::map<int, std::unique_ptr<TObject>>& Objects() {
    static std::map<int, std::unique_ptr<TObject>> objects;
    return objects;
}

// The lock covers the lookup only, and the pointer is used after it is released. Making or freeing
// other objects leaves it valid, but this object must not be freed while a call is still using it.
TObject* Find(int Object) {
    std::lock_guard<std::mutex> guard(ObjectsLock());
    const auto found = Objects().find(Object);
    return found == Objects().end() ? nullptr : found->second.get();
}

int NewObj() {
    std::lock_guard<std::mutex> guard(ObjectsLock());
    static int next = 0;
    // Numbers count up under the lock, so a freed number is not handed out again and a stale one
    // finds nothing.
    const int object = next++;
    Objects()[object] = std::make_unique<TObject>();
    return object;
}

void Free(int Object) {
    std::lock_guard<std::mutex> guard(ObjectsLock());
    Objects().erase(Object);
}

void SetParameters(int Object, int, int, float CenterX, float CenterY, float Diameter, float, int, int,
                   const TDynacolorBitmapHeader*) {
    // The circle is stored unchecked because the frame it must fit is known only when drawing.
    if (TObject* object = Find(Object))
        object->Circle = {CenterX, CenterY, Diameter / 2.0, 180};
}

// Draws the object's view of the frame into Width x Height 24-bit rows of the frame's row order.
int Draw(TObject* Object, TFisheyeMount Mount, int Width, int Height, std::uint8_t* Output,
         const std::uint8_t* Pixels, const TDynacolorBitmapHeader* Header, const auto& SetView) {
    if (!Object || !Output || !Pixels || !Header || Header->Width <= 0 || Header->Height == 0 || Width <= 0 ||
        Height <= 0 || (Header->BitCount != 24 && Header->BitCount != 32))
        return -1;
    const int rows = Header->Height < 0 ? -Header->Height : Header->Height;
    const TFisheyeLens& circle = Object->Circle;
    // In a 1920 x 1080 frame a circle at (960, 540) with radius 540 just fits; radius 541 would
    // reach row -1, so the default circle is taken.
    const bool inside =
        circle.IsValid() && circle.CenterX - circle.Radius >= 0 && circle.CenterY - circle.Radius >= 0 &&
        circle.CenterX + circle.Radius <= Header->Width && circle.CenterY + circle.Radius <= rows;
    // Lens and mount are set anew for each draw, so one object can serve frames of changing size
    // and both ceiling and wall calls.
    Object->View.SetLens(inside ? circle : DefaultFisheyeLens(Header->Width, rows), Mount);
    SetView(Object->View);
    // The stride rounds each row up to 4 bytes: 801 pixels of 24 bits take 2403 bytes and get
    // 2404.
    const TFisheyePixels source{const_cast<std::uint8_t*>(Pixels), Header->Width, Header->Height,
                                Header->BitCount, (Header->Width * Header->BitCount + 31) / 32 * 4};
    // The target takes the sign of the frame's height, which keeps the row order the same on both
    // sides.
    const TFisheyePixels target{Output, Width, Header->Height < 0 ? -Height : Height, 24,
                                (Width * 24 + 31) / 32 * 4};
    return Object->View.Render(source, target, QRect(0, 0, Width, Height)) ? 0 : -1;
}

// Height comes before Width here, as in the entry points, while Draw takes Width first; both are
// ints, so a mix-up would compile.
int SingleView(int Object, TFisheyeMount Mount, int Height, int Width, std::uint8_t* Output,
               const std::uint8_t* Pixels, const TDynacolorBitmapHeader* Header) {
    return Draw(Find(Object), Mount, Width, Height, Output, Pixels, Header, [&](TFisheyeView& view) {
        view.SetPerspective({0, Mount == TFisheyeMount::Wall ? 0.0 : 45.0, 90});
    });
}

int Dewarp(int Object, int, int Height, int Width, std::uint8_t* Output, std::uint8_t*,
           const std::uint8_t* Pixels, const TDynacolorBitmapHeader* Header, float, int) {
    return SingleView(Object, TFisheyeMount::Ceiling, Height, Width, Output, Pixels, Header);
}

int FWallDewarp(int Object, int, int Height, int Width, std::uint8_t* Output, std::uint8_t*,
                const std::uint8_t* Pixels, const TDynacolorBitmapHeader* Header, float, int) {
    return SingleView(Object, TFisheyeMount::Wall, Height, Width, Output, Pixels, Header);
}

// For 800 pixels across 360° the height is 800 * 90 / 360 = 200, or 0.45° per pixel both ways. The
// division rounds down, hence the minimum of one row.
int F360StandardGetOutImgH(int Object, int Degrees, int* Height, int Width, int, int) {
    if (!Find(Object) || !Height || Degrees <= 0 || Width <= 0)
        return -1;
    // A band 90° high at the same degrees per pixel as across.
    *Height = std::max(Width * 90 / Degrees, 1);
    return 0;
}

int F360Standard(int Object, int, int Height, int Width, std::uint8_t* Output, std::uint8_t*,
                 const std::uint8_t* Pixels, const TDynacolorBitmapHeader* Header, int, int, int,
                 int Degrees) {
    return Draw(Find(Object), TFisheyeMount::Ceiling, Width, Height, Output, Pixels, Header,
                [&](TFisheyeView& view) {
                    view.SetPanorama(FisheyeUprightPanorama(TFisheyeMount::Ceiling, 0, Degrees));
                });
}

int FWall180Panorama(int Object, const TDynacolorBitmapHeader* Header, int Height, int Width,
                     std::uint8_t* Output, std::uint8_t*, const std::uint8_t* Pixels) {
    return Draw(
        Find(Object), TFisheyeMount::Wall, Width, Height, Output, Pixels, Header,
        [&](TFisheyeView& view) { view.SetPanorama(FisheyeUprightPanorama(TFisheyeMount::Wall, 0, 180)); });
}

// This and the next two functions answer -1 and leave their outputs untouched; they fill places in
// the table that Complete() requires.
int GetPTFromOutImg(int, int, int, float*, float*) {
    return -1;
}
int GetPTValue(int, float*, float*) {
    return -1;
}
int F360StandardGetOutImgW(int, int, int*, int, int, int) {
    return -1;
}

} // namespace

const TDynacolor1EntryPoints& FisheyeDynacolor1EntryPoints() {
    // The table is filled by position, so the order must follow the struct's fields. Dewarp and
    // FWallDewarp share a signature, so swapping them would go unnoticed by the compiler.
    static const TDynacolor1EntryPoints table{&NewObj,
                                              &Free,
                                              &SetParameters,
                                              &Dewarp,
                                              &FWallDewarp,
                                              &F360StandardGetOutImgH,
                                              &F360Standard,
                                              &FWall180Panorama,
                                              &GetPTFromOutImg,
                                              &GetPTValue,
                                              &F360StandardGetOutImgW};
    return table;
}
