/*
 * Draws flat views of fisheye frames by filling parameter blocks for a C-style table of entry
 * points, and ties that to the toolbar, PTZ requests and saved engine data. Toolbar and PTZ calls
 * only change the wrapper's mode and the positions stored per virtual camera. The next frame picks
 * them up: blocks are rebuilt if the mode or frame format changed, the position words are
 * refreshed, the transforms draw into a work image, and that is stretched to the target. The mode
 * fixes the PTZ ranges, the layout and the transforms, so it has to be set before positions are
 * stored.
 */
#include "presentation/dewarp/engines/DewarpEngineACTi1.h"

#include "presentation/dewarp/engines/DewarpEngineCommon.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/util/GeneralFunctions.h"

#include <cmath>
#include <cstring>

namespace {

int Round(double Value) {
    return int(std::nearbyint(Value)); // halves to the even neighbour
}

// The starting mode of a camera position, and the mode of each toolbar view per position.
int StartMode(int Position) {
    switch (Position) {
    case 0:
        return 2;
    case 1:
        return 5;
    default:
        return 0;
    }
}

// The word of a view block that holds its number: 0 for a whole or upper view, 1 for a lower band,
// 1 to 4 for the quarters.
constexpr int ViewBlockIndex = 152;

} // namespace

// ----- wrapper -----

const TACTi1EntryPoints*& ACTi1Library() {
    // Returned by reference so that an assignment through it redirects engines made later; an
    // engine already made keeps the pointer it copied into library_.
    static const TACTi1EntryPoints* library = &FisheyeACTi1EntryPoints();
    return library;
}

T360DewarpInterfaceACTi1::T360DewarpInterfaceACTi1(const TACTi1EntryPoints* Library)
    : buffer1_(10800), buffer2_(10800) {
    // When this test fails handle_ stays 0, which is what IsInitialized reads, so a non-zero
    // handle also guarantees that library_ is set.
    if (Library && Library->Complete()) {
        library_ = Library;
        handle_ = library_->OpenInterface();
        if (handle_)
            library_->Initial(handle_, 999, 1);
    }
}

T360DewarpInterfaceACTi1::~T360DewarpInterfaceACTi1() {
    // Only the low byte of the result counts: 0x100 is taken as zero, and the interface is then
    // not closed here.
    if (handle_ && (library_->Release(handle_) & 0xFF) != 0)
        library_->CloseInterface(handle_);
}

// Replaces the current mode too, so a SetMode meant to last has to come afterwards. The stored
// positions are not clamped again.
void T360DewarpInterfaceACTi1::SetCameraPosition(int Value) {
    cameraPosition_ = Value;
    mode_ = StartMode(Value);
}

int T360DewarpInterfaceACTi1::GetPanMinValue() const {
    // A full turn is 65536 units, so mode 0 reaches 90 degrees to either side and the modes other
    // than 0 and 1 a whole turn each way.
    return mode_ == 0 ? -16384 : mode_ == 1 ? 0 : -65536;
}
int T360DewarpInterfaceACTi1::GetPanMaxValue() const {
    return mode_ == 0 ? 16384 : mode_ == 1 ? 0 : 65536;
}
int T360DewarpInterfaceACTi1::GetTiltMinValue() const {
    switch (mode_) {
    case 0:
        return -16384;
    case 1:
        return -8192;
    default:
        return 0;
    }
}
int T360DewarpInterfaceACTi1::GetTiltMaxValue() const {
    switch (mode_) {
    case 0:
    case 2:
    case 5:
    case 8:
    case 9:
        return 16384;
    case 1:
        return 8192;
    default:
        return 0;
    }
}

void T360DewarpInterfaceACTi1::GetPTZPosition(int VirtualCamera, int& Pan, int& Tilt, int& Zoom) const {
    const int vc = std::clamp(VirtualCamera, 0, 3);
    if (!IsInitialized()) {
        Pan = Tilt = Zoom = 0;
        return;
    }
    Pan = pan_[vc];
    Tilt = tilt_[vc];
    Zoom = zoom_[vc];
}

// Clamps with the ranges of the mode in force now: a pan of 20000 is stored as 16384 in mode 0 but
// unchanged in mode 2.
void T360DewarpInterfaceACTi1::AbsolutePTZ(int Pan, int Tilt, int Zoom) {
    if (!IsInitialized())
        return;
    // The minimum first, then the maximum, as the ranges of modes 1, 3, 4, 6 and 7 are a point.
    const auto clamp = [](int value, int min, int max) { return std::min(std::max(value, min), max); };
    pan_[virtualCamera_] = clamp(Pan, GetPanMinValue(), GetPanMaxValue());
    tilt_[virtualCamera_] = clamp(Tilt, GetTiltMinValue(), GetTiltMaxValue());
    zoom_[virtualCamera_] = clamp(Zoom, GetZoomMinValue(), GetZoomMaxValue());
}

void T360DewarpInterfaceACTi1::RelativePTZ(int Pan, int Tilt, int Zoom) {
    AbsolutePTZ(pan_[virtualCamera_] + Pan, tilt_[virtualCamera_] + Tilt, zoom_[virtualCamera_] + Zoom);
}

// Rebuilds everything that depends on the frame format and the mode. The scale is not among the
// values Dewarp compares, so a new dewarpMode_ takes effect only at the next rebuild.
void T360DewarpInterfaceACTi1::Prepare(const TFastDIB& Source) {
    preparedMode_ = mode_;
    preparedWidth_ = Source.Width();
    preparedHeight_ = Source.AbsHeight();
    preparedBpp_ = Source.Bpp();
    // Each side is capped on its own and then divided: 2560 x 1440 at mode 0 becomes 1920 x 1080,
    // then 960 x 540. A cap that alters the proportions is undone by the final stretch.
    const int s = dewarpMode_ == 0 ? 2 : dewarpMode_ == 2 ? 4 : 1;
    const int w = std::min(Source.Width(), 1920);
    const int h = std::min(Source.AbsHeight(), 1080);
    // Our own output is top-down whatever the frame's row order, as the library writes it. The
    // input is set for every frame (Dewarp).
    output_.SetSize(std::max(w / s, 1), -std::max(h / s, 1), Source.Bpp());
    // Filled after SetSize so that the output pointer belongs to the resized image; the null input
    // is replaced in Dewarp before any transform.
    image_ = {nullptr,         output_.Bits(),      Source.Width(), Source.AbsHeight(),
              output_.Width(), output_.AbsHeight(), Source.Bpp(),   0};
    work_ = {};
    // The pointers stay valid because both vectors get their size in the constructor and are not
    // resized afterwards.
    work_.Buffer1 = buffer1_.data();
    work_.Buffer2 = buffer2_.data();
    work_.Count = 2000;

    // Clears words left by the previous mode, since each mode writes a different set.
    for (TACTi1ViewBlock& view : views_)
        view = {};
    const int halfH = Round(h / 2.0) / s;
    const auto part = [](TACTi1ViewBlock& view, int index, int left, int top, int width, int height) {
        view.SetInteger(ViewBlockIndex, index);
        view.SetInteger(156, left);
        view.SetInteger(160, top);
        view.SetInteger(164, width);
        view.SetInteger(168, height);
    };
    part(views_[0], 0, 0, 0, w / s, mode_ == 4 || mode_ == 7 ? halfH : h / s);
    // The lower band is drawn only in modes 4 and 7. In the quad modes the loop below overwrites
    // this block with the first quarter, so it has to run later.
    part(views_[1], 1, 0, halfH, w / s, halfH);
    if (mode_ == 8 || mode_ == 9) {
        const int left = Round(w / 2.0) / s;
        for (int n = 1; n <= 4; ++n) {
            // Views 2 and 4 are on the right, 3 and 4 at the bottom. For 1280 x 720 at full size,
            // view 4 starts at 640, 360 and measures 640 x 360.
            part(views_[n], n, n == 2 || n == 4 ? left : 0, n >= 3 ? halfH : 0, (w / 2) / s, (h / 2) / s);
            // SetPositionWords refreshes only the current virtual camera's quarter, so the other
            // three get their positions here, after the blocks were cleared.
            for (const int base : {40, 96}) {
                views_[n].SetInteger(base, pan_[n - 1]);
                views_[n].SetInteger(base + 4, tilt_[n - 1]);
                views_[n].SetInteger(base + 8, zoom_[n - 1]);
            }
        }
    }
}

// Runs for every frame, so a PTZ move shows without a rebuild of the blocks.
void T360DewarpInterfaceACTi1::SetPositionWords() {
    const auto position = [](TACTi1ViewBlock& view, int base, int pan, int tilt, int zoom) {
        view.SetInteger(base, pan);
        view.SetInteger(base + 4, tilt);
        view.SetInteger(base + 8, zoom);
    };
    switch (mode_) {
    case 8:
    case 9: {
        // Quarters occupy blocks 1 to 4, hence the offset; virtualCamera_ is clamped to 0..3,
        // which keeps the index inside views_.
        TACTi1ViewBlock& view = views_[virtualCamera_ + 1];
        for (const int base : {40, 96})
            position(view, base, pan_[virtualCamera_], tilt_[virtualCamera_], zoom_[virtualCamera_]);
        break;
    }
    case 0:
    case 2:
    case 5:
        // The single view reads virtual camera 0 whichever is current, which is why ViewChanged
        // selects camera 0 for it.
        for (const int base : {0, 40, 96})
            position(views_[0], base, pan_[0], tilt_[0], zoom_[0]);
        break;
    case 1:
    case 3:
    case 6:
        // The half panorama takes pan and tilt from camera 0 and ignores zoom.
        views_[0].SetFloat(16, 0.5);
        views_[0].SetFloat(24, 0.5);
        views_[0].SetInteger(32, tilt_[0]);
        views_[0].SetFloat(56, 0.75);
        views_[0].SetInteger(64, pan_[0]);
        views_[0].SetFloat(112, 0.7);
        views_[0].SetInteger(120, pan_[0]);
        break;
    case 4:
    case 7: {
        const auto band = [](TACTi1ViewBlock& view, int first, int second) {
            view.SetInteger(72, first);
            view.SetFloat(80, 0.5);
            view.SetInteger(88, 90);
            view.SetInteger(128, second);
            view.SetFloat(136, 0.5);
            view.SetInteger(144, 90);
        };
        band(views_[0], pan_[0], pan_[0]);
        // The lower band carries its own camera's pan in the second word. With pans 0 and 1000 the
        // words become 32858 and 33858.
        band(views_[1], pan_[0] + 32858, pan_[1] + 32858);
        break;
    }
    default:
        break;
    }
}

bool T360DewarpInterfaceACTi1::Dewarp(const TFastDIB& Source, TFastDIB& Target) {
    if (!IsInitialized())
        return false;
    // preparedMode_ starts at -1, so the first frame in any regular mode builds the blocks.
    if (Source.Width() != preparedWidth_ || Source.AbsHeight() != preparedHeight_ ||
        Source.Bpp() != preparedBpp_ || mode_ != preparedMode_)
        Prepare(Source);
    SetPositionWords();
    // The library reads top-down rows padded as ours and never writes them: a top-down frame is
    // read where it lies, one stored bottom-up through a top-down copy.
    if (Source.IsTopDown()) {
        image_.Input = const_cast<std::uint8_t*>(Source.Bits());
    } else {
        // A negative height makes the copy top-down. Line(y) names the same picture row in either
        // order, so copying line by line reverses only the memory layout.
        input_.SetSize(Source.Width(), -Source.AbsHeight(), Source.Bpp());
        for (int y = 0; y < Source.AbsHeight(); ++y)
            std::memcpy(input_.Line(y), Source.Line(y), std::size_t(Source.BytesPerLine()));
        image_.Input = input_.Bits();
    }
    switch (mode_) {
    case 4:
    case 7:
        library_->Transform(handle_, mode_, image_, views_[0], &work_);
        library_->Transform(handle_, mode_, image_, views_[1], &work_);
        break;
    case 8:
    case 9:
        // Modes 8 and 9 exist only on this side: each quarter is drawn with the single-view mode
        // of a desk (5) or a ceiling (2).
        for (int n = 1; n <= 4; ++n)
            library_->Transform(handle_, mode_ == 8 ? 5 : 2, image_, views_[n], &work_);
        break;
    default:
        library_->Transform(handle_, mode_, image_, views_[0], &work_);
        break;
    }
    ResizeDIB(output_, Target, TResampleMode::rmSmooth);
    return true;
}

// ----- engine -----

const T360DewarpEngineClass T360DewarpEngineACTi1::Class =
    DewarpEngineClassOf<T360DewarpEngineACTi1>("T360DewarpEngineACTi1");

T360DewarpEngineACTi1::T360DewarpEngineACTi1(const QByteArray& RawData)
    : T360VendorDewarpEngine(RawData, [](const T360DewarpEngineConfigACTi1&) {
          // The wrapper can be neither copied nor moved; returning it as a temporary constructs it
          // directly in its final place.
          return T360DewarpInterfaceACTi1(ACTi1Library());
      }) {
    interface_.SetCameraPosition(Config().CameraPosition);
    interface_.SetDewarpMode(Config().DewarpMode);
    auto toolbar = std::make_unique<T360DewarpToolbarACTi1>();
    toolbar->CameraPosition = Config().CameraPosition;
    SetViewToolbar(std::move(toolbar));
}

T360DewarpEngineACTi1::~T360DewarpEngineACTi1() = default;

// Reads the virtual camera selected now, so the answer changes with the toolbar's choice.
TDewarpPosition T360DewarpEngineACTi1::ReadPosition() {
    std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
    int pan, tilt, zoom;
    interface_.GetPTZPosition(interface_.VirtualCamera(), pan, tilt, zoom);
    return {double(pan), double(tilt), double(zoom)};
}

// Takes no lock itself, so the caller has to hold the engine's lock that the contract asks for.
void T360DewarpEngineACTi1::ApplyPosition(const TDewarpPosition& Position) {
    interface_.AbsolutePTZ(Round(Position.Pan), Round(Position.Tilt), Round(Position.Zoom));
}

// Each step is rounded by itself and the remainder is dropped: repeated steps of 0.4 would never
// move the view.
void T360DewarpEngineACTi1::ApplyStep(const TDewarpPosition& Step) {
    interface_.RelativePTZ(Round(Step.Pan), Round(Step.Tilt), Round(Step.Zoom));
}

void T360DewarpEngineACTi1::ViewChanged(T360DewarpToolbarButton ViewType, int VirtualCamera) {
    {
        std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
        const int position = interface_.CameraPosition();
        // A camera position outside 0..2 keeps the mode it has.
        const auto byPosition = [&](int p0, int p1, int p2) {
            return position == 0 ? p0 : position == 1 ? p1 : position == 2 ? p2 : interface_.Mode();
        };
        switch (ViewType) {
        case ibSingle:
            interface_.SetMode(byPosition(2, 5, 0));
            interface_.SetVirtualCamera(0);
            break;
        case ibHalfPanorama:
            interface_.SetMode(byPosition(3, 6, 1));
            interface_.SetVirtualCamera(0);
            break;
        case ibPanoramaDouble:
            // A wall camera has no double panorama: its mode stays, though the virtual camera is
            // still switched.
            interface_.SetMode(byPosition(4, 7, interface_.Mode()));
            // The toolbar counts cameras from 1, the wrapper from 0.
            interface_.SetVirtualCamera(VirtualCamera - 1);
            break;
        case ibQuad:
            interface_.SetMode(byPosition(9, 8, 9));
            interface_.SetVirtualCamera(VirtualCamera - 1);
            break;
        default:
            break;
        }
    }
    // Called once the guard's scope has ended, so this method no longer holds the lock.
    Changed();
}

TDewarpSimpleSteps T360DewarpEngineACTi1::SimpleSteps() {
    // On a desk the tilt sign is reversed: from tilt 0, up asks for -1000 and is clamped back to
    // 0, while down reaches 1000. The -10 is the zoom-in step, taking 128 to 118.
    const double up = Config().CameraPosition == 1 ? -1000 : 1000;
    return {1000, up, -up, 1000, -10};
}

TDewarpPosition T360DewarpEngineACTi1::JoystickDrift(const TDewarpJoystick& Joystick) {
    const auto bound = [](int speed, int toMin, int toMax) {
        return Round(MapValueToRange(rcCheck, 1, 100, speed, toMin, toMax));
    };
    const auto step = [&](const TDewarpJoystickAxis& axis, int from, int to) {
        // Rest lies outside the mapped range 1..Scale, so it is answered before the mapping.
        if (axis.Position == 0)
            return 0;
        return Round(MapValueToRange(rcCheck, 1, axis.Scale, std::abs(axis.Position),
                                     bound(axis.SpeedMin, from, to), bound(axis.SpeedMax, from, to)));
    };
    const int pan = step(Joystick.Pan, 30, 100);
    const int tilt = step(Joystick.Tilt, 30, 100);
    const int zoom = step(Joystick.Zoom, 1, 100);
    const int position = Config().CameraPosition;
    const int tiltPosition = Joystick.Tilt.Position;
    // Pushing the tilt axis to -100 gives +100 on a ceiling or wall and -100 on a desk, in line
    // with SimpleSteps.
    const bool tiltNegative =
        (tiltPosition > 0 && (position == 0 || position == 2)) || (tiltPosition < 0 && position == 1);
    // A positive zoom deflection lowers the value, because smaller zoom units mean a narrower
    // view.
    return {double(Joystick.Pan.Position < 0 ? -pan : pan), double(tiltNegative ? -tilt : tilt),
            double(Joystick.Zoom.Position > 0 ? -zoom : zoom)};
}

QString T360DewarpEngineACTi1::SaveEngineData() {
    std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
    TDewarpDataWriter writer;
    WriteCommonEngineData(writer, interface_.CameraPosition());
    writer.Add(QStringLiteral("VI"), interface_.Mode());
    writer.AddToolbar(u"TO", Toolbar()->SaveToolbarData());
    // Reads by index, so saving leaves the current virtual camera selected.
    for (int vc = 0; vc < 4; ++vc) {
        int pan, tilt, zoom;
        interface_.GetPTZPosition(vc, pan, tilt, zoom);
        writer.AddView(u"PTZ", vc, vc, pan, tilt, zoom);
    }
    return writer.Text();
}

void T360DewarpEngineACTi1::LoadEngineData(const QString& Data) {
    std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
    const TDewarpDataReader reader(Data);
    // "EN" is on only as "1"; a text without "CA" was made at camera position 0.
    SetDewarpEnabled(reader.Text(QStringLiteral("EN")).trimmed() == QLatin1String("1"));
    // Positions from another mounting are skipped, but the enabled state above has been applied by
    // then.
    if (reader.Integer(QStringLiteral("CA"), 0) != interface_.CameraPosition())
        return;
    // Has to precede the positions, which AbsolutePTZ clamps to the range of the mode in force.
    interface_.SetMode(reader.Integer(QStringLiteral("VI"), 2));
    for (int vc = 0; vc < 4; ++vc) {
        const TDewarpDataReader nested(reader.Text(QStringLiteral("PTZ%1").arg(vc)));
        // AbsolutePTZ writes to the current camera only, so each one is selected in turn. An
        // absent zoom reads as 0 and is stored as 32, the minimum.
        interface_.SetVirtualCamera(vc);
        interface_.AbsolutePTZ(nested.Integer(QStringLiteral("PA"), 0),
                               nested.Integer(QStringLiteral("TI"), 0),
                               nested.Integer(QStringLiteral("ZO"), 0));
    }
    T360DewarpToolbarData toolbar;
    toolbar.LoadParamsString(reader.Text(QStringLiteral("TO")));
    Toolbar()->LoadToolbarData(toolbar);
    // Comes last because the loop above leaves camera 3 selected; the toolbar's number counts from
    // 1.
    interface_.SetVirtualCamera(toolbar.VirtualCamera - 1);
}

// The control's size is ignored: the result takes the size of Target.
bool T360DewarpEngineACTi1::DewarpImage(const TVideoFrame&, const TFastDIB& Source, TFastDIB& Target, int,
                                        int) {
    return interface_.Dewarp(Source, Target);
}
