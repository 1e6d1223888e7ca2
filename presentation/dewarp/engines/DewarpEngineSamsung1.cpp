/*
 * Draws fisheye frames in one of several view layouts through a library that works on registered
 * buffers. The wrapper gives the library the addresses of its input and output images, then for
 * each frame copies the pixels in, asks for an update and resizes the result into the caller's
 * frame. The current view ties the parts together: it sets the output size, the number of
 * sub-views that are saved, and which positions the library reads or changes. A new view or frame
 * format makes the next draw register the buffers again. The engine maps toolbar buttons to views
 * and saves or restores the whole state as text.
 */
#include "presentation/dewarp/engines/DewarpEngineSamsung1.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "presentation/dewarp/engines/DewarpEngineCommon.h"

#include <cstring>

// ----- configuration, toolbar and sizes -----

void T360DewarpEngineConfigSamsung1::Load(const QByteArray& Data) {
    *this = T360DewarpEngineConfigSamsung1();
    // The object has just been reset, so bytes that are no blob leave it with the values of a new
    // configuration.
    TCommParams params;
    if (!ReadParams(Data, params))
        return;
    // A missing or mistyped value falls back to its default instead of throwing, so a blob without
    // these names still loads, as a ceiling camera with mode 1.
    CameraPosition = params.ReadIntegerParam(u"CameraPosition", rmUseDefaultOnException, dpCeiling);
    DewarpMode = params.ReadIntegerParam(u"DewarpMode", rmUseDefaultOnException, 1);
}

QByteArray T360DewarpEngineConfigSamsung1::Save() const {
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("CameraPosition"), CameraPosition);
    params.CreateIntegerParam(QStringLiteral("DewarpMode"), DewarpMode);
    return params.Serialize();
}

T360DewarpToolbarButtons T360DewarpToolbarSamsung1::GetAvailableButtons() const {
    // Any position other than wall gets the second list, with four virtual cameras instead of two.
    if (CameraPosition == dpWall)
        return {ibSingle, ibHalfPanorama, ibHalfPanorama2R, ibVirtualCamera1, ibVirtualCamera2};
    return {ibSingle,         ibQuad,           ibPanoDoubleFixed, ibOverView3R,
            ibVirtualCamera1, ibVirtualCamera2, ibVirtualCamera3,  ibVirtualCamera4};
}

// Takes the first row whose width the frame reaches, then the column for the view. A frame 1500
// wide falls to the 1280 row, so a single rectangle is drawn at 640 by 480 and a quad at 1024 by
// 768.
QSize Samsung1OutputSize(int FrameWidth, int FrameHeight, int View) {
    struct TRow {
        int Width;
        QSize Rectangle, Panorama, Other;
    };
    // Rows must stay in descending width, because the search stops at the first one that fits; a
    // narrow row placed early would catch all wider frames.
    static const TRow rows[] = {
        {2560, {1024, 768}, {2048, 768}, {2048, 1536}}, {2048, {800, 600}, {1600, 600}, {1600, 1200}},
        {1920, {640, 480}, {1280, 480}, {1024, 768}},   {1600, {640, 480}, {1280, 960}, {1280, 960}},
        {1280, {640, 480}, {1024, 768}, {1024, 768}},   {1024, {320, 240}, {800, 600}, {800, 600}},
        {800, {320, 240}, {640, 480}, {640, 480}},      {320, {160, 120}, {320, 240}, {320, 240}},
    };
    static const TRow hd720{1280, {320, 240}, {800, 600}, {800, 600}};
    // Starting at the last row gives frames narrower than 320 the smallest sizes instead of no
    // row.
    const TRow* row = &rows[std::size(rows) - 1];
    for (const TRow& candidate : rows)
        if (FrameWidth >= candidate.Width) {
            row = &candidate;
            break;
        }
    // Only an exact 1280 by 720 frame takes the smaller sizes. One of 1280 by 960 or 1300 by 720
    // keeps the ordinary row.
    if (row->Width == 1280 && FrameWidth == 1280 && FrameHeight == 720)
        row = &hd720;
    // The panorama column serves the single panorama alone; the double panorama and the mixed
    // views use the last column.
    return View == dvSingleRectangle ? row->Rectangle : View == dvSinglePanorama ? row->Panorama : row->Other;
}

// One size shared by all wrappers. While it is empty, as it is at the start, the table above
// decides. Dewarp reads it when it sets up its buffers, so a change shows no earlier than the next
// set-up.
QSize& Samsung1ViewSize() {
    static QSize size;
    return size;
}

// Tells SaveEngineData how many positions to write. The double panorama counts as one, and an
// unknown view gives 0, so no position is saved for it. The highest count, 4, is also the limit
// LoadEngineData puts on what it reads.
int Samsung1SubViewCount(int View) {
    switch (View) {
    case dvSinglePanorama:
    case dvDoublePanorama:
    case dvSingleRectangle:
        return 1;
    case dvQuad:
        return 4;
    case dvOverview3Rectangle:
        return 3;
    case dvSinglePanorama2Rectangle:
        return 2;
    default:
        return 0;
    }
}

// ----- wrapper -----

const TSamsung1EntryPoints*& Samsung1Library() {
    static const TSamsung1EntryPoints* library = &FisheyeSamsung1EntryPoints();
    return library;
}

T360DewarpInterfaceSamsung1::T360DewarpInterfaceSamsung1(const TSamsung1EntryPoints* Library)
    : library_(Library) {
    if (library_ && library_->APICreate) {
        handle_ = library_->APICreate();
        if (handle_ && library_->Initialize)
            library_->Initialize(handle_);
    }
    // Has to follow the creation of the handle, since SetView returns at once without one.
    SetView(dvSingleRectangle);
}

T360DewarpInterfaceSamsung1::~T360DewarpInterfaceSamsung1() {
    if (!IsInitialized())
        return;
    // Undoes the constructor in reverse: Release answers Initialize and needs the handle that
    // APIFree then gives up.
    if (library_->Release)
        library_->Release(handle_);
    if (library_->APIFree)
        library_->APIFree(handle_);
}

void T360DewarpInterfaceSamsung1::SetCameraPosition(int Value) {
    // Calls with the value already stored are dropped here, so the library hears of changes only.
    // The same holds for quality and view.
    if (!IsInitialized() || Value == cameraPosition_)
        return;
    cameraPosition_ = Value;
    if (library_->SetCameraPosition)
        library_->SetCameraPosition(handle_, Value);
}

void T360DewarpInterfaceSamsung1::SetViewQuality(int Value) {
    if (!IsInitialized() || Value == viewQuality_)
        return;
    viewQuality_ = Value;
    if (library_->SetViewQuality)
        library_->SetViewQuality(handle_, Value);
}

void T360DewarpInterfaceSamsung1::SetView(int Value) {
    if (!IsInitialized() || Value == view_)
        return;
    view_ = Value;
    // The output size depends on the view, so the next Dewarp must build and register its buffers
    // again even if the frame format is the same.
    reinitialize_ = true;
    if (library_->SetViewType)
        library_->SetViewType(handle_, Value);
}

void T360DewarpInterfaceSamsung1::GetPTZPosition(int ViewIndex, double& Pan, double& Tilt, double& Zoom) {
    // Zeroed first, so callers may pass uninitialised variables and get 0 when there is no library
    // to ask.
    Pan = Tilt = Zoom = 0;
    if (!IsInitialized() || !library_->GetPtzPosition)
        return;
    TSamsung1PositionRecord record;
    library_->GetPtzPosition(handle_, view_, ViewIndex, &record);
    Pan = record.Pan;
    Tilt = record.Tilt;
    Zoom = record.Zoom;
}

void T360DewarpInterfaceSamsung1::AbsolutePTZ(int ViewIndex, double Pan, double Tilt, double Zoom) {
    if (!IsInitialized() || !library_->SetPtzPosition)
        return;
    // A wall camera stops at the ends of the pan range, while other positions turn round through
    // it. Pan 1.03 becomes 1 on a wall but 0 elsewhere, and -0.02 becomes 0 on a wall but 1
    // elsewhere.
    if (cameraPosition_ == dpWall)
        Pan = std::clamp(Pan, 0.0, 1.0);
    else if (Pan < 0)
        Pan = 1;
    else if (Pan > 1)
        Pan = 0;
    // Tilt is held to 0..1 and zoom to 1..10, so a zoom of 0 is sent as 1. The last two values are
    // the middle of the input image, 640 and 480 for a frame of 1280 by 960.
    const TSamsung1PositionRecord record{Pan, std::clamp(Tilt, 0.0, 1.0), std::clamp(Zoom, 1.0, 10.0),
                                         input_.Width() / 2, input_.AbsHeight() / 2};
    library_->SetPtzPosition(handle_, view_, ViewIndex, &record);
}

void T360DewarpInterfaceSamsung1::RelativePTZ(double Pan, double Tilt, double Zoom) {
    double pan, tilt, zoom;
    GetPTZPosition(pan, tilt, zoom);
    AbsolutePTZ(pan + Pan, tilt + Tilt, zoom + Zoom);
}

bool T360DewarpInterfaceSamsung1::Dewarp(const TFastDIB& Source, TFastDIB& Target) {
    if (!IsInitialized())
        return false;
    const int bytes = Source.BytesPerPixel();
    // Set-up is repeated for a new view, size or colour depth; otherwise the library goes on using
    // the buffers it already knows.
    if (reinitialize_ || Source.Width() != input_.Width() || Source.AbsHeight() != input_.AbsHeight() ||
        Source.Bpp() != input_.Bpp()) {
        input_.SetSize(Source.Width(), -Source.AbsHeight(), Source.Bpp());
        // The record carries the raw address of the pixels, so it must be filled after SetSize and
        // handed over again whenever the image is resized.
        inputParams_ = {
            {reinterpret_cast<std::intptr_t>(input_.Bits()), input_.Width(), input_.AbsHeight(), bytes, 0}};
        if (!library_->SetInputParams || library_->SetInputParams(handle_, &inputParams_) != 1)
            return false;
        // A forced size replaces the table's choice for every view.
        const QSize forced = Samsung1ViewSize();
        const QSize size =
            forced.isEmpty() ? Samsung1OutputSize(Source.Width(), Source.AbsHeight(), view_) : forced;
        output_.SetSize(size.width(), -size.height(), Source.Bpp());
        outputParams_ = {
            {reinterpret_cast<std::intptr_t>(output_.Bits()), size.width(), size.height(), bytes, 0}};
        if (!library_->SetOutputParams || library_->SetOutputParams(handle_, &outputParams_) != 1)
            return false;
        reinitialize_ = false;
    }
    // The pixels go into the registered buffer, which is why Update takes nothing but the handle.
    // Both images have the same depth by now, so whole rows can be copied.
    for (int y = 0; y < Source.AbsHeight(); ++y)
        std::memcpy(input_.Line(y), Source.Line(y), std::size_t(Source.Width()) * std::size_t(bytes));
    if (!library_->Update || library_->Update(handle_) != 1)
        return false;
    // Target is first written here, so each failure above leaves the caller's frame as it came.
    ResizeDIB(output_, Target, TResampleMode::rmSmooth);
    return true;
}

// ----- engine -----

const T360DewarpEngineClass T360DewarpEngineSamsung1::Class =
    DewarpEngineClassOf<T360DewarpEngineSamsung1>("T360DewarpEngineSamsung1");

T360DewarpEngineSamsung1::T360DewarpEngineSamsung1(const QByteArray& RawData)
    : T360VendorDewarpEngine(RawData, [](const T360DewarpEngineConfigSamsung1&) {
          return T360DewarpInterfaceSamsung1(Samsung1Library());
      }) {
    ClearsErrorEachCall = true;
    interface_.SetCameraPosition(Config().CameraPosition);
    interface_.SetViewQuality(Config().DewarpMode);
    auto toolbar = std::make_unique<T360DewarpToolbarSamsung1>();
    // The toolbar chooses its buttons by this value, so it must match the position given to the
    // wrapper; otherwise it would offer views meant for the other mounting.
    toolbar->CameraPosition = Config().CameraPosition;
    SetViewToolbar(std::move(toolbar));
}

TDewarpPosition T360DewarpEngineSamsung1::ReadPosition() {
    TDewarpPosition position;
    interface_.GetPTZPosition(position.Pan, position.Tilt, position.Zoom);
    return position;
}

void T360DewarpEngineSamsung1::ApplyPosition(const TDewarpPosition& Position) {
    interface_.AbsolutePTZ(Position.Pan, Position.Tilt, Position.Zoom);
}

void T360DewarpEngineSamsung1::ApplyStep(const TDewarpPosition& Step) {
    interface_.RelativePTZ(Step.Pan, Step.Tilt, Step.Zoom);
}

void T360DewarpEngineSamsung1::ViewChanged(T360DewarpToolbarButton ViewType, int VirtualCamera) {
    {
        std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
        const auto view = DewarpLibraryView(ViewType, {{ibSingle, dvSingleRectangle},
                                                       {ibQuad, dvQuad},
                                                       {ibHalfPanorama, dvSinglePanorama},
                                                       {ibPanoDoubleFixed, dvDoublePanorama},
                                                       {ibOverView3R, dvOverview3Rectangle},
                                                       {ibHalfPanorama2R, dvSinglePanorama2Rectangle}});
        // A button with no entry in the list gives no value and keeps the current view, so
        // choosing a virtual camera changes the sub-view alone.
        if (view)
            interface_.SetView(*view);
        // Virtual cameras count from 1 and sub-views from 0, so camera 3 is sub-view 2.
        interface_.SetSubView(VirtualCamera - 1);
    }
    Changed();
}

QString T360DewarpEngineSamsung1::SaveEngineData() {
    std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
    TDewarpDataWriter writer;
    WriteCommonEngineData(writer, interface_.CameraPosition());
    writer.Add(QStringLiteral("VI"), interface_.View());
    writer.AddToolbar(u"TO", Toolbar()->SaveToolbarData());
    const int count = Samsung1SubViewCount(interface_.View());
    writer.Add(QStringLiteral("VC"), count);
    // Writes one position for each sub-view of the current view, so a quad stores four and a
    // single rectangle one. The count goes in first because LoadEngineData uses it to know how
    // many to look for.
    for (int n = 0; n < count; ++n) {
        double pan, tilt, zoom;
        interface_.GetPTZPosition(n, pan, tilt, zoom);
        writer.AddView(u"PTZ", n, n, pan, tilt, zoom);
    }
    return writer.Text();
}

void T360DewarpEngineSamsung1::LoadEngineData(const QString& Data) {
    std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
    const TDewarpDataReader reader(Data);
    SetDewarpEnabled(reader.Text(QStringLiteral("EN")).trimmed() == QLatin1String("1"));
    // Data saved for another camera position is dropped from here on, as its views and pan range
    // need not suit this one. The enabled state above has been applied by then.
    if (reader.Integer(QStringLiteral("CA"), 0) != interface_.CameraPosition())
        return;
    // The view must be set before the positions, because AbsolutePTZ passes the current view to
    // the library along with each index.
    interface_.SetView(reader.Integer(QStringLiteral("VI"), 0));
    const int count = std::clamp(reader.Integer(QStringLiteral("VC"), 0), 0, 4);
    for (int n = 0; n < count; ++n) {
        // Each position is a text of its own inside the data, so its VI, the sub-view index, does
        // not clash with the outer VI, the view. A missing zoom reads as 0 and AbsolutePTZ raises
        // it to 1.
        const TDewarpDataReader nested(reader.Text(QStringLiteral("PTZ%1").arg(n)));
        interface_.AbsolutePTZ(nested.Integer(QStringLiteral("VI"), 0), nested.Float(QStringLiteral("PA"), 0),
                               nested.Float(QStringLiteral("TI"), 0), nested.Float(QStringLiteral("ZO"), 0));
    }
    T360DewarpToolbarData toolbar;
    toolbar.LoadParamsString(reader.Text(QStringLiteral("TO")));
    Toolbar()->LoadToolbarData(toolbar);
    // Chosen last, from the restored toolbar, so that later PTZ commands act on the virtual camera
    // the toolbar shows.
    interface_.SetSubView(toolbar.VirtualCamera - 1);
}

// The control's size is not used: the wrapper draws at the table's size or the forced one.
bool T360DewarpEngineSamsung1::DewarpImage(const TVideoFrame&, const TFastDIB& Source, TFastDIB& Target, int,
                                           int) {
    return interface_.Dewarp(Source, Target);
}
