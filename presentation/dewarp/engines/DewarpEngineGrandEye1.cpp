/*
 * Dewarps fisheye frames through the GrandEye library, either as one view over the whole frame or
 * as four views in its quarters. The API wrapper owns the library instance and its view handles,
 * and each view wrapper renders one handle. The engine sets wall angle and quality, adds four
 * views and then steers the current one from the toolbar, the joystick and saved data. ViewChanged
 * sets the view types and quad_, which decide what DewarpImage draws for the next frame.
 */
#include "presentation/dewarp/engines/DewarpEngineGrandEye1.h"

#include "foundation/util/GeneralFunctions.h"
#include "presentation/dewarp/engines/DewarpEngineCommon.h"

#include <cstring>

// ----- wrappers -----

const TGrandEye1EntryPoints*& GrandEye1Library() {
    // Handed out by reference so that another table can be put in place before an engine is built;
    // existing wrappers keep theirs.
    static const TGrandEye1EntryPoints* library = &FisheyeGrandEye1EntryPoints();
    return library;
}

bool T360DewarpInterfaceGrandEyeView1::Dewarp(const TFastDIB& Image, TFastDIB& OutputImage, bool IsQuadView,
                                              int VirtualCamera) {
    try {
        // A quad view renders the whole source into a quarter: a 1280 x 720 frame gives tiles of
        // 640 x 360.
        const int width = IsQuadView ? Image.Width() / 2 : Image.Width();
        const int height = IsQuadView ? Image.AbsHeight() / 2 : Image.AbsHeight();
        if (width <= 0 || height <= 0)
            return false;
        if (bitmap_.Width() != width || bitmap_.AbsHeight() != height || bitmap_.Bpp() != Image.Bpp()) {
            if (OutputImage.Width() != Image.Width() || OutputImage.Height() != Image.Height() ||
                OutputImage.Bpp() != Image.Bpp())
                OutputImage.SetSize(Image.Width(), Image.Height(), Image.Bpp());
            // The negative height makes the buffer top-down, the row order in which the library
            // works.
            bitmap_.SetSize(width, -height, Image.Bpp());
        }
        // The library reads rows top-down.
        const TFastDIB* input = &Image;
        if (!Image.IsTopDown()) {
            // Line(y) addresses the same picture row in both layouts, so copying row by row turns
            // the memory order round without flipping the picture.
            input_.SetSize(Image.Width(), -Image.AbsHeight(), Image.Bpp());
            for (int y = 0; y < Image.AbsHeight(); ++y)
                std::memcpy(input_.Line(y), Image.Line(y), std::size_t(Image.BytesPerLine()));
            input = &input_;
        }
        // A view of the whole frame is drawn straight into a top-down output of the frame's layout.
        const bool direct = !IsQuadView && OutputImage.IsTopDown() && OutputImage.Width() == width &&
                            OutputImage.AbsHeight() == height && OutputImage.Bpp() == Image.Bpp();
        // A quad tile or a bottom-up output cannot be drawn in place: it goes through bitmap_ and
        // is copied row by row below.
        TFastDIB& drawn = direct ? OutputImage : bitmap_;
        const int result =
            library_.ViewRenderFrame(handle_, input->Bits(), int(input->SizeImage()), input->Width(),
                                     input->AbsHeight(), 0, drawn.Bits(), width, height, quality_);
        if (direct)
            return result == 0;
        // Views of the whole frame and numbers outside 0 to 3 use tile 0, which puts left and top
        // at 0.
        if (!IsQuadView || VirtualCamera < 0 || VirtualCamera > 3)
            VirtualCamera = 0;
        // Tiles run 0 top left, 1 top right, 2 bottom left, 3 bottom right. With tiles of 640 x
        // 360, tile 3 starts at column 640, row 360.
        const int left = VirtualCamera == 1 || VirtualCamera == 3 ? width : 0;
        const int top = VirtualCamera >= 2 ? height : 0;
        for (int y = 0; y < height; ++y)
            std::memcpy(OutputImage.Line(top + y) + std::size_t(left) * Image.BytesPerPixel(),
                        bitmap_.Line(y), std::size_t(width) * Image.BytesPerPixel());
        return result == 0;
    } catch (...) {
        // Any exception, be it from a resize or from the library call, ends here as a plain
        // failure.
        return false;
    }
}

T360DewarpInterfaceGrandEyeAPI1::T360DewarpInterfaceGrandEyeAPI1(const TGrandEye1EntryPoints* Library) {
    // Without a complete table instance_ stays unset, and the other methods that would use the
    // library test it first.
    if (Library && Library->Complete()) {
        library_ = Library;
        instance_ = library_->APICreate();
    }
}

T360DewarpInterfaceGrandEyeAPI1::~T360DewarpInterfaceGrandEyeAPI1() {
    if (!instance_)
        return;
    // The order matters: all views leave the instance before their handles are freed, so it never
    // holds a freed view, and the instance itself goes last.
    for (const auto& view : views_)
        library_->APIRemoveView(instance_, view->Handle());
    for (const auto& view : views_)
        library_->ViewFree(view->Handle());
    library_->APIFree(instance_);
}

T360DewarpInterfaceGrandEyeView1* T360DewarpInterfaceGrandEyeAPI1::AddView(int Quality) {
    if (!instance_)
        return nullptr;
    // The new handle is freed by this class's destructor, which walks views_.
    auto view =
        std::make_unique<T360DewarpInterfaceGrandEyeView1>(*library_, library_->ViewCreate(), Quality);
    library_->APIAddView(instance_, view->Handle());
    // Reads the position the library gave the new view, so it has to come before the move to 50,
    // 50, 50.
    view->GetPTZPosition(view->Pan, view->Tilt, view->Zoom);
    view->SetAbsolutePosition(50, 50, 50);
    views_.push_back(std::move(view));
    // The list holds owning pointers, so a returned view stays at its address while more views are
    // added. It lives as long as this wrapper.
    return views_.back().get();
}

void T360DewarpInterfaceGrandEyeAPI1::SetWallAngle(int Value) {
    if (!instance_)
        return;
    // Kept for WallAngle(), which the engine writes into its saved data and compares on loading.
    // Without an instance the value is not taken over.
    wallAngle_ = Value;
    library_->APISetWallAngle(instance_, Value);
}

void T360DewarpInterfaceGrandEyeAPI1::SetQuality(int Value) {
    if (instance_)
        library_->APISetQuality(instance_, Value);
}

// ----- engine -----

const T360DewarpEngineClass T360DewarpEngineGrandEyeV1::Class =
    DewarpEngineClassOf<T360DewarpEngineGrandEyeV1>("T360DewarpEngineGrandEyeV1");

T360DewarpEngineGrandEyeV1::T360DewarpEngineGrandEyeV1(const QByteArray& RawData)
    : T360VendorDewarpEngine(RawData, [](const T360DewarpEngineConfigGrandEye1&) {
          return T360DewarpInterfaceGrandEyeAPI1(GrandEye1Library());
      }) {
    ClearsErrorEachCall = true;
    interface_.SetWallAngle(Config().CameraPosition);
    interface_.SetQuality(Config().DewarpMode);
    // All four views exist from the start, so switching to quad creates nothing; the other view
    // types use view 0. Without a library AddView adds none.
    for (int i = 0; i < 4; ++i)
        interface_.AddView(Config().DewarpMode);
    auto toolbar = std::make_unique<T360DewarpToolbarGrandeye1>();
    toolbar->CameraPosition = Config().CameraPosition;
    SetViewToolbar(std::move(toolbar));
}

void T360DewarpEngineGrandEyeV1::ApplyPosition(const TDewarpPosition& Position) {
    if (auto* view = CurrentView())
        view->SetAbsolutePosition(float(Position.Pan), float(Position.Tilt), float(Position.Zoom));
}

void T360DewarpEngineGrandEyeV1::ApplyStep(const TDewarpPosition& Step) {
    if (auto* view = CurrentView())
        view->SetRelativePosition(float(Step.Pan), float(Step.Tilt), float(Step.Zoom));
}

void T360DewarpEngineGrandEyeV1::ViewChanged(T360DewarpToolbarButton ViewType, int VirtualCamera) {
    {
        std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
        // The toolbar counts cameras from 1, the views from 0: camera 3 becomes 2, while 0 becomes
        // 0 and 9 becomes 3.
        virtualCamera_ = std::clamp(VirtualCamera - 1, 0, 3);
        const auto type = [this](int index, int viewType) {
            if (auto* view = interface_.View(index))
                view->SetViewType(viewType);
        };
        switch (ViewType) {
        case ibSingle:
            type(0, 1);
            break;
        case ibQuad:
            // View 0 may still carry a panorama type, such as 5 from ibHalfPanorama, so it is set
            // back along with the others.
            for (int i = 0; i < 4; ++i)
                type(i, 1);
            break;
        case ibHalfPanorama:
            type(0, 5);
            break;
        case ibFullPanorama:
            type(0, 4);
            break;
        case ibPanoDoubleFixed:
            type(0, 2);
            break;
        default:
            break;
        }
        // Also set for buttons the switch does not know: quad_ is then off, and view 0 is drawn
        // with the type it last had.
        quad_ = ViewType == ibQuad;
        single_ = ViewType == ibSingle;
    }
    Changed();
}

void T360DewarpEngineGrandEyeV1::StartMove(const TDewarpPosition& Request, bool, int Speed) {
    {
        std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
        auto* view = CurrentView();
        if (!view)
            return;
        float pan, tilt, zoom;
        view->GetPTZPosition(pan, tilt, zoom);
        // The target stops at the limits and does not wrap: pan 350 plus 20 gives 360, not 10, and
        // zoom 160 plus 20 gives 170.
        target_ = {std::clamp(pan + Request.Pan, 0.0, 360.0), std::clamp(tilt + Request.Tilt, 0.0, 180.0),
                   std::clamp(zoom + Request.Zoom, 20.0, 170.0)};
        // The fields take the target at once, but no call here moves the library's view; that is
        // left to the motion started below.
        view->Pan = float(target_.Pan);
        view->Tilt = float(target_.Tilt);
        view->Zoom = float(target_.Zoom);
    }
    motion_.StartMove(target_, MoveTime(Speed));
}

TDewarpPosition T360DewarpEngineGrandEyeV1::JoystickDrift(const TDewarpJoystick& Joystick) {
    const auto step = [](const TDewarpJoystickAxis& axis) {
        const double value = DewarpJoystickStep(axis, 0.1, 1);
        // A positive axis position turns the sign of the step round; zero and negative positions
        // use it as returned.
        return axis.Position > 0 ? -value : value;
    };
    double pan = step(Joystick.Pan);
    // At a negative camera position, pan runs the other way in single and quad views; panoramas
    // keep their direction.
    if (Config().CameraPosition < 0 && (single_ || quad_))
        pan = -pan;
    return {pan, step(Joystick.Tilt), step(Joystick.Zoom)};
}

QString T360DewarpEngineGrandEyeV1::SaveEngineData() {
    std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
    // No views means the library was not available, so there is no position worth saving.
    if (interface_.ViewCount() == 0)
        return {};
    TDewarpDataWriter writer;
    WriteCommonEngineData(writer, interface_.WallAngle());
    writer.AddToolbar(u"TO", Toolbar()->SaveToolbarData());
    // Writes all four positions whatever the view type, zeros for a missing view, because
    // LoadEngineData reads them back by index.
    for (int i = 0; i < 4; ++i) {
        float pan = 0, tilt = 0, zoom = 0;
        if (auto* view = interface_.View(i))
            view->GetPTZPosition(pan, tilt, zoom);
        writer.AddPosition(u"PTZ", {pan, tilt, zoom}, i);
    }
    return writer.Text();
}

void T360DewarpEngineGrandEyeV1::LoadEngineData(const QString& Data) {
    const TDewarpDataReader reader(Data);
    SetDewarpEnabled(reader.Text(QStringLiteral("EN")).trimmed() == QLatin1String("1"));
    // A text without "CA" counts as 90. On a mismatch only the on/off state has been taken over,
    // as the positions belong to another mount.
    if (reader.Integer(QStringLiteral("CA"), 90) != interface_.WallAngle())
        return;
    T360DewarpToolbarData toolbar;
    toolbar.LoadParamsString(reader.Text(QStringLiteral("TO")));
    // Called before this method takes the lock, so the Changed call inside it does not run under
    // the guard below.
    ViewChanged(toolbar.ViewType, toolbar.VirtualCamera);
    std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
    for (int i = 0; i < 4; ++i)
        if (auto* view = interface_.View(i)) {
            const TDewarpPosition p = reader.Position(QStringLiteral("PTZ%1").arg(i), {}, dpSingle);
            view->SetAbsolutePosition(float(p.Pan), float(p.Tilt), float(p.Zoom));
        }
    Toolbar()->LoadToolbarData(toolbar);
    // Set once more after LoadToolbarData, so the saved camera stands whatever that call did to
    // it.
    virtualCamera_ = std::clamp(toolbar.VirtualCamera - 1, 0, 3);
}

bool T360DewarpEngineGrandEyeV1::DewarpImage(const TVideoFrame&, const TFastDIB& Source, TFastDIB& Target,
                                             int, int) {
    if (quad_) {
        bool result = false;
        // Each view draws into its own quarter of the same target, so all four have to run to fill
        // the picture.
        for (int i = 0; i < 4; ++i)
            if (auto* view = interface_.View(i))
                result = view->Dewarp(Source, Target, true, i);
        return result;
    }
    // Null when the library gave no views; the frame then counts as not dewarped.
    auto* view = interface_.View(0);
    return view && view->Dewarp(Source, Target, false, 0);
}
