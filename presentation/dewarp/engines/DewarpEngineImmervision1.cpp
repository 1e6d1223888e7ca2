/*
 * Dewarps frames through the Immervision entry points and moves the views inside that library. The
 * engine turns toolbar, PTZ and saved-data requests into calls on a wrapper, which owns the
 * library handle and makes its library calls under its own lock. A frame is copied into a top-down
 * input buffer, rendered by the library into a smaller or equal output bitmap and resized into the
 * target. The buffers are set up again when the frame size changes. The size of the latest frame
 * is kept, because point and area requests are converted with it, and loaded positions wait until
 * a frame has been rendered.
 */
#include "presentation/dewarp/engines/DewarpEngineImmervision1.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/l10n/DTraducao.h"
#include "foundation/util/GeneralFunctions.h"
#include "platform/base/Rounding.h"
#include "presentation/dewarp/engines/DewarpEngineCommon.h"

#include <algorithm>
#include <cstring>

// ----- configuration, toolbar and ranges -----

void T360DewarpEngineConfigImmervision1::Load(const QByteArray& Data) {
    *this = T360DewarpEngineConfigImmervision1();
    TCommParams params;
    // The object was already reset to its defaults, so unreadable data leaves a default
    // configuration and no mixture of old and new values.
    if (!ReadParams(Data, params))
        return;
    LensType = params.ReadStringParam(u"LensType", rmUseDefaultOnException, QString());
    // A missing value becomes 1, the same position that LoadEngineData assumes for text without
    // "CA".
    CameraPosition = params.ReadIntegerParam(u"CameraPosition", rmUseDefaultOnException, 1);
    Filter = params.ReadIntegerParam(u"Filter", rmUseDefaultOnException, ifFilterNone);
    Projection = params.ReadIntegerParam(u"Projection", rmUseDefaultOnException, ipLinear);
    DewarpMode = params.ReadIntegerParam(u"DewarpMode", rmUseDefaultOnException, dmNormal);
}

QByteArray T360DewarpEngineConfigImmervision1::Save() const {
    TCommParams params;
    params.CreateStringParam(QStringLiteral("LensType"), LensType);
    params.CreateIntegerParam(QStringLiteral("CameraPosition"), CameraPosition);
    params.CreateIntegerParam(QStringLiteral("Filter"), Filter);
    params.CreateIntegerParam(QStringLiteral("Projection"), Projection);
    params.CreateIntegerParam(QStringLiteral("DewarpMode"), DewarpMode);
    return params.Serialize();
}

T360DewarpToolbarButtons T360DewarpToolbarImmervision1::GetAvailableButtons() const {
    return {ibSingle,         ibQuad,           ibHalfPanorama,  ibVirtualCamera1,
            ibVirtualCamera2, ibVirtualCamera3, ibVirtualCamera4};
}

// The limits in degrees for a camera position. Position 0 looks to both sides and up and down by
// 90, position 2 has only tilts from -90 to 0, and any other value is treated like 1, with tilts
// from 0 to 90. The zoom limits must match those InitializeCameraPosition gives to the library.
TImmervision1Ranges Immervision1Ranges(int CameraPosition) {
    switch (CameraPosition) {
    case 0:
        return {-90, 90, -90, 90, 23, 180};
    case 2:
        return {-180, 180, -90, 0, 23, 180};
    default:
        return {-180, 180, 0, 90, 23, 180};
    }
}

// ----- wrapper -----

const TImmervision1EntryPoints*& Immervision1Library() {
    static const TImmervision1EntryPoints* library = &FisheyeImmervision1EntryPoints();
    return library;
}

T360DewarpInterfaceImmervision1::T360DewarpInterfaceImmervision1(const TImmervision1EntryPoints* Library)
    : library_(Library) {
    // Without a table or a handle the object stays uninitialised, and its methods then return
    // early or report failure.
    if (library_ && library_->NewInterface)
        lock_.Execute([this] { handle_ = library_->NewInterface(); });
    InitializeCameraPosition();
}

// IsInitialized has to imply a table, because library_ is followed right after it here and in the
// other methods.
T360DewarpInterfaceImmervision1::~T360DewarpInterfaceImmervision1() {
    if (IsInitialized() && library_->DeleteInterface)
        lock_.Execute([this] { library_->DeleteInterface(handle_); });
}

// The divisor between frame and library output: a 1920x1080 frame is rendered at 960x540 in normal
// mode, at 480x270 in high performance mode and at full size otherwise. Buffers and coordinates
// must use the same divisor, or a point picked in the picture would land elsewhere.
int T360DewarpInterfaceImmervision1::Scale() const {
    return dewarpMode_ == dmNormal ? 2 : dewarpMode_ == dmHighPerformance ? 4 : 1;
}

// Takes the library's view numbers, where 1 is the quad view. An unknown type has no views, so
// SaveEngineData writes no positions for it.
int T360DewarpInterfaceImmervision1::ViewCount(int ViewType) {
    return ViewType == 0 || ViewType == 2 ? 1 : ViewType == 1 ? 4 : 0;
}

void T360DewarpInterfaceImmervision1::SetLens(const QString& Lens) {
    if (!IsInitialized())
        return;
    lens_ = Lens;
    // The UTF-8 copy needs a name of its own: the pointer handed to the library must stay valid
    // during the call. An empty lens name is remembered but not passed on.
    const QByteArray text = Lens.toUtf8();
    if (!text.isEmpty() && library_->SetLens)
        lock_.Execute([&] { library_->SetLens(handle_, text.constData()); });
}

void T360DewarpInterfaceImmervision1::SetCameraPosition(int Value) {
    // Setting the same position again must do nothing, since a change sends the views back to
    // their start positions.
    if (!IsInitialized() || Value == cameraPosition_)
        return;
    // Stored before InitializeCameraPosition, which chooses the start tilt from it.
    cameraPosition_ = Value;
    InitializeCameraPosition();
    if (library_->SetCameraPosition)
        lock_.Execute([&] { library_->SetCameraPosition(handle_, Value); });
}

void T360DewarpInterfaceImmervision1::SetViewType(int Value) {
    if (!IsInitialized() || Value == viewType_)
        return;
    viewType_ = Value;
    // A new layout starts at view 1. Callers that want another view must therefore call
    // SetViewIndex after this method, as ViewChanged and LoadEngineData do.
    viewIndex_ = 1;
    InitializeCameraPosition();
    if (library_->SetViewType)
        lock_.Execute([&] { library_->SetViewType(handle_, std::uint8_t(Value)); });
}

void T360DewarpInterfaceImmervision1::SetFilter(int Value) {
    if (!IsInitialized())
        return;
    filter_ = Value;
    if (library_->SetFiltering)
        lock_.Execute([&] { library_->SetFiltering(handle_, Value); });
}

void T360DewarpInterfaceImmervision1::SetProjection(int Value) {
    if (!IsInitialized())
        return;
    projection_ = Value;
    const float one = 1.0f;
    if (library_->SetProjectionType)
        lock_.Execute([&] { library_->SetProjectionType(handle_, Value, &one); });
}

// Sends the views of the current layout to their start positions, discarding where they were. In
// the single and quad views that is zoom 115 and a tilt of 45 for position 1, -45 for position 2
// and 0 for position 0, the middle of each tilt range. In the quad view this is done for the four
// views, otherwise for view 1.
void T360DewarpInterfaceImmervision1::InitializeCameraPosition() {
    if (!IsInitialized())
        return;
    if (library_->SetZoomLimits)
        lock_.Execute([&] { library_->SetZoomLimits(handle_, 23.0f, 180.0f); });
    float pan = 0, tilt = 0, zoom = 0;
    if ((viewType_ == 0 || viewType_ == 1) && cameraPosition_ >= 0 && cameraPosition_ <= 2) {
        zoom = 115;
        tilt = cameraPosition_ == 1 ? 45.0f : cameraPosition_ == 2 ? -45.0f : 0.0f;
    }
    const int views = viewType_ == 1 ? 4 : 1;
    for (int view = 1; view <= views; ++view)
        AbsolutePTZ(view, pan, tilt, zoom);
}

// Leaves the arguments untouched when the library cannot be asked, so callers set them to 0 first.
void T360DewarpInterfaceImmervision1::GetPosition(int ViewIndex, float& Pan, float& Tilt, float& Zoom) {
    if (IsInitialized() && library_->GetPosition)
        lock_.Execute([&] { library_->GetPosition(handle_, &Pan, &Tilt, &Zoom, ViewIndex); });
}

void T360DewarpInterfaceImmervision1::AbsolutePTZ(int ViewIndex, float Pan, float Tilt, float Zoom) {
    // The 0 before the view index makes the values absolute; RelativePTZ passes 1 there and adds
    // to the current view's position.
    if (IsInitialized() && library_->SetPosition)
        lock_.Execute([&] { library_->SetPosition(handle_, &Pan, &Tilt, &Zoom, 0, ViewIndex); });
}

void T360DewarpInterfaceImmervision1::RelativePTZ(float Pan, float Tilt, float Zoom) {
    if (IsInitialized() && library_->SetPosition)
        lock_.Execute([&] { library_->SetPosition(handle_, &Pan, &Tilt, &Zoom, 1, viewIndex_); });
}

// Asks the library which direction lies under a point given in frame pixels. The point is divided
// down to the output bitmap first: in normal mode x 800 becomes 400. Pan and Tilt change only on
// success, and the zoom is not touched.
bool T360DewarpInterfaceImmervision1::SimultaneousPT(int X, int Y, float& Pan, float& Tilt, float&) {
    if (!IsInitialized() || !library_->GetPositionFromOutputVideoPoint)
        return false;
    const int s = Scale();
    float pan = 0, tilt = 0;
    // The library reports success as 0, so starting at -1 counts as a failure until it has
    // answered.
    int result = -1;
    lock_.Execute(
        [&] { result = library_->GetPositionFromOutputVideoPoint(handle_, X / s, Y / s, &pan, &tilt); });
    if (result != 0)
        return false;
    Pan = pan;
    Tilt = tilt;
    return true;
}

bool T360DewarpInterfaceImmervision1::AreaZoom(const QRect& Rect, float& Pan, float& Tilt, float& Zoom) {
    if (!IsInitialized() || !library_->GetPositionFromOutputVideoPolygon_1)
        return false;
    const int s = Scale();
    // Left, top, right and bottom as the edges of the area (right and bottom outside it).
    const int left = Rect.left() / s, top = Rect.top() / s;
    // QRect::right() is the last column inside the rectangle, hence left plus width: with left
    // 100, width 200 and divisor 2 the edges are 50 and 150.
    const int right = (Rect.left() + Rect.width()) / s, bottom = (Rect.top() + Rect.height()) / s;
    // The corners run around the area from top left over top right and bottom right to bottom
    // left; another order could make the polygon cross itself.
    const int xs[4] = {left, right, right, left};
    const int ys[4] = {top, top, bottom, bottom};
    float pan = 0, tilt = 0, zoom = 0;
    int result = -1;
    lock_.Execute([&] {
        result = library_->GetPositionFromOutputVideoPolygon_1(handle_, 4, xs, ys, &pan, &tilt, &zoom);
    });
    if (result != 0)
        return false;
    Pan = pan;
    Tilt = tilt;
    Zoom = zoom;
    return true;
}

QString T360DewarpInterfaceImmervision1::GetErrorString(int ErrorCode) {
    if (!IsInitialized() || !library_->GetErrorString)
        return {};
    const char* text = nullptr;
    lock_.Execute([&] { text = library_->GetErrorString(handle_, ErrorCode); });
    return text ? QString::fromUtf8(text) : QString();
}

void T360DewarpInterfaceImmervision1::CopyInput(const TFastDIB& Image) {
    // The copy needs a buffer of exactly the image's byte size. AdjustBuffers allocates it.
    if (inputBuffer_.size() != Image.SizeImage())
        return;
    if (Image.IsTopDown()) {
        std::memcpy(inputBuffer_.data(), Image.Bits(), inputBuffer_.size());
        return;
    }
    // A bottom-up image is copied line by line, so that the buffer holds its rows from the top
    // down.
    const std::size_t row = std::size_t(Image.BytesPerLine());
    for (int y = 0; y < Image.AbsHeight(); ++y)
        std::memcpy(inputBuffer_.data() + std::size_t(y) * row, Image.Line(y), row);
}

// Prepares input, output and library for the frame size, and returns at once if that size is
// already set up. After a failure buffersReady_ stays false, so the next frame tries again.
int T360DewarpInterfaceImmervision1::AdjustBuffers(const TFastDIB& Image) {
    if (!IsInitialized())
        return ecNotInitialized;
    const int width = Image.Width(), height = Image.AbsHeight();
    if (buffersReady_ && width == input_.Words[0] && height == input_.Words[1])
        return ecOK;
    const int s = Scale();
    inputBuffer_.assign(Image.SizeImage(), 0);
    // The library is given the raw addresses of the input buffer and the output bitmap. Neither
    // may be reallocated without passing the new addresses to SetVideoParams.
    input_ = {{width, height, 0, 0, width, height, reinterpret_cast<std::intptr_t>(inputBuffer_.data())}};
    // The negative height makes the bitmap top-down, like the input buffer.
    outputBitmap_.SetSize(std::max(width / s, 0), -std::max(height / s, 0), 24);
    output_ = {{width / s, height / s, 0, 0, width / s, height / s,
                reinterpret_cast<std::intptr_t>(outputBitmap_.IsEmpty() ? nullptr : outputBitmap_.Bits())}};
    const int color = Image.Bpp() == 16 ? 259 : Image.Bpp() == 24 ? 260 : Image.Bpp() == 32 ? 261 : 4;
    CopyInput(Image);
    // Stays the answer if the table has no SetVideoParams, so that case is reported like a library
    // that never started.
    int result = ecNotInitialized;
    if (library_->SetVideoParams)
        lock_.Execute([&] {
            result = library_->SetVideoParams(handle_, &input_, &output_, color, std::uint8_t(viewType_),
                                              cameraPosition_) &
                     0xFF;
        });
    buffersReady_ = result == ecOK;
    // The remembered projection is sent again after the video parameters. The engine's constructor
    // only stores it, so this is where it reaches the library.
    SetProjection(projection_);
    return result;
}

// Renders one frame and resizes the result into Target. ErrorCode names the step that failed, but
// the return value decides: an exception also gives false and leaves the code at its last value.
bool T360DewarpInterfaceImmervision1::Dewarp(const TFastDIB& Source, TFastDIB& Target, int& ErrorCode) {
    if (!IsInitialized()) {
        ErrorCode = ecNotInitialized;
        return false;
    }
    try {
        ErrorCode = AdjustBuffers(Source);
        if (ErrorCode != ecOK)
            return false;
        // Needed for frames of an unchanged size, for which AdjustBuffers returns before copying
        // anything.
        CopyInput(Source);
        ErrorCode = ecNotInitialized;
        // Only the low byte of the answer is used as the code, as with SetVideoParams.
        if (library_->Update)
            lock_.Execute([&] { ErrorCode = library_->Update(handle_) & 0xFF; });
        if (ErrorCode != ecOK)
            return false;
        ResizeDIB(outputBitmap_, Target, TResampleMode::rmSmooth);
        return true;
    } catch (...) {
        return false;
    }
}

// ----- engine -----

const T360DewarpEngineClass T360DewarpEngineImmervision1::Class =
    DewarpEngineClassOf<T360DewarpEngineImmervision1>("T360DewarpEngineImmervision1");

T360DewarpEngineImmervision1::T360DewarpEngineImmervision1(const QByteArray& RawData)
    : T360VendorDewarpEngine(RawData, [](const T360DewarpEngineConfigImmervision1&) {
          return T360DewarpInterfaceImmervision1(Immervision1Library());
      }) {
    ClearsErrorEachCall = true;
    interface_.SetLens(Config().LensType);
    // A position other than the wrapper's current one moves the views to the start tilt of that
    // position.
    interface_.SetCameraPosition(Config().CameraPosition);
    interface_.SetFilter(Config().Filter);
    interface_.StoreProjection(Config().Projection);
    interface_.SetDewarpMode(Config().DewarpMode);
    auto toolbar = std::make_unique<T360DewarpToolbarImmervision1>();
    SetViewToolbar(std::move(toolbar));
}

T360DewarpEngineImmervision1::~T360DewarpEngineImmervision1() = default;

TPTZSupportList T360DewarpEngineImmervision1::GetPTZSupportList() const {
    return {psSimplePTZ, psRelativePTZ, psSimultaneousPT, psAbsolutePTZ, psAreaZoom, psJoystickPTZ};
}

int T360DewarpEngineImmervision1::MoveDuration(int Speed) {
    return DewarpMoveDuration(Speed, 250, 800);
}

TDewarpPosition T360DewarpEngineImmervision1::ReadPosition() {
    // The mutex is recursive, so this may also be called by code that already holds the lock.
    std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
    float pan = 0, tilt = 0, zoom = 0;
    interface_.GetPosition(pan, tilt, zoom);
    return {pan, tilt, zoom};
}

void T360DewarpEngineImmervision1::ApplyPosition(const TDewarpPosition& Position) {
    interface_.AbsolutePTZ(float(Position.Pan), float(Position.Tilt), float(Position.Zoom));
}

void T360DewarpEngineImmervision1::ApplyStep(const TDewarpPosition& Step) {
    interface_.RelativePTZ(float(Step.Pan), float(Step.Tilt), float(Step.Zoom));
}

void T360DewarpEngineImmervision1::ViewChanged(T360DewarpToolbarButton ViewType, int VirtualCamera) {
    {
        std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
        // A view outside these three gives no library view, and the layout then stays as it is
        // while the view index still changes.
        if (const auto view = DewarpLibraryView(ViewType, {{ibSingle, 0}, {ibQuad, 1}, {ibHalfPanorama, 2}}))
            interface_.SetViewType(*view);
        // Must follow SetViewType, which puts the index back to 1. If the layout is unchanged,
        // only the index switches and the views keep their positions.
        interface_.SetViewIndex(VirtualCamera);
    }
    Changed();
}

// Turns a request into a target for the motion. An axis of 0 means "leave it", in absolute
// requests too, and a request of zeros starts nothing. Other axes are clamped: at position 1, tilt
// 45 with a relative 60 would be 105 and stops at 90.
void T360DewarpEngineImmervision1::StartMove(const TDewarpPosition& Request, bool Relative, int Speed) {
    if (Request == TDewarpPosition{})
        return;
    const TDewarpPosition current = ReadPosition();
    const TImmervision1Ranges r = Immervision1Ranges(Config().CameraPosition);
    const auto axis = [Relative](double request, double now, double min, double max) {
        if (request == 0)
            return now;
        return std::clamp(Relative ? now + request : request, min, max);
    };
    motion_.StartMove({axis(Request.Pan, current.Pan, r.PanMin, r.PanMax),
                       axis(Request.Tilt, current.Tilt, r.TiltMin, r.TiltMax),
                       axis(Request.Zoom, current.Zoom, r.ZoomMin, r.ZoomMax)},
                      MoveDuration(Speed));
}

std::optional<TDewarpAxisRanges> T360DewarpEngineImmervision1::AxisRanges() {
    const TImmervision1Ranges r = Immervision1Ranges(Config().CameraPosition);
    return TDewarpAxisRanges{r.PanMin, r.PanMax, r.TiltMin, r.TiltMax, r.ZoomMin, r.ZoomMax};
}

// Converts a point of the control into pixels of the latest frame: x 400 in a control 800 wide
// becomes 960 in a frame of 1920. The product is formed in 64 bits so it cannot overflow an int.
// Width and Height must not be 0, which the callers check.
QPoint T360DewarpEngineImmervision1::FramePoint(int X, int Y, int Width, int Height) const {
    return {int(std::int64_t(X) * frameWidth_ / Width), int(std::int64_t(Y) * frameHeight_ / Height)};
}

void T360DewarpEngineImmervision1::SimultaneousPT(int XPos, int YPos, int Width, int Height, int Speed) {
    if (Width <= 0 || Height <= 0)
        return;
    float pan = 0, tilt = 0, zoom = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
        const QPoint point = FramePoint(XPos, YPos, Width, Height);
        if (!interface_.SimultaneousPT(point.x(), point.y(), pan, tilt, zoom))
            return;
    }
    // The place found is the target on both axes, 0 included; the zoom stays.
    const TDewarpPosition current = ReadPosition();
    const TImmervision1Ranges r = Immervision1Ranges(Config().CameraPosition);
    // The direction is rounded to whole degrees before it is clamped, so a pan of 12.4 becomes 12.
    motion_.StartMove({std::clamp(double(Round(pan)), double(r.PanMin), double(r.PanMax)),
                       std::clamp(double(Round(tilt)), double(r.TiltMin), double(r.TiltMax)), current.Zoom},
                      MoveDuration(Speed));
}

void T360DewarpEngineImmervision1::AreaZoom(const QRect& Rect, int Width, int Height, int Speed) {
    if (Width <= 0 || Height <= 0)
        return;
    float pan = 0, tilt = 0, zoom = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
        const QPoint topLeft = FramePoint(Rect.left(), Rect.top(), Width, Height);
        // The far corner is converted on its own and the size taken as the difference, so both
        // edges are rounded like any other point. In a control 640 wide and a frame of 1920, left
        // 100 and width 50 give 300 to 450.
        const QPoint bottomRight =
            FramePoint(Rect.left() + Rect.width(), Rect.top() + Rect.height(), Width, Height);
        const QRect area(topLeft.x(), topLeft.y(), bottomRight.x() - topLeft.x(),
                         bottomRight.y() - topLeft.y());
        if (!interface_.AreaZoom(area, pan, tilt, zoom))
            return;
    }
    const TImmervision1Ranges r = Immervision1Ranges(Config().CameraPosition);
    motion_.StartMove({std::clamp(double(Round(pan)), double(r.PanMin), double(r.PanMax)),
                       std::clamp(double(Round(tilt)), double(r.TiltMin), double(r.TiltMax)),
                       std::clamp(double(Round(zoom)), double(r.ZoomMin), double(r.ZoomMax))},
                      MoveDuration(Speed));
}

QString T360DewarpEngineImmervision1::SaveEngineData() {
    std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
    // Fixed separators keep the text independent of the system's locale, so it can be read back on
    // another machine.
    const auto number = [](float value) { return FloatToStrWithSeparators(u'.', u',', double(value)); };
    TDewarpDataWriter writer;
    WriteCommonEngineData(writer, interface_.CameraPosition());
    writer.Add(QStringLiteral("VI"), interface_.ViewType());
    writer.AddToolbar(u"TO", Toolbar()->SaveToolbarData());
    const int count = T360DewarpInterfaceImmervision1::ViewCount(interface_.ViewType());
    writer.Add(QStringLiteral("CO"), count);
    writer.Add(QStringLiteral("DM"), interface_.DewarpMode());
    writer.Add(QStringLiteral("PT"), interface_.Projection());
    for (int n = 0; n < count; ++n) {
        float pan = 0, tilt = 0, zoom = 0;
        interface_.GetPosition(n + 1, pan, tilt, zoom);
        // Entries are numbered from 0 while the library's views start at 1; the view number is
        // stored inside the entry.
        writer.AddView(u"PTZ", n, n + 1, number(pan), number(tilt), number(zoom));
    }
    return writer.Text();
}

void T360DewarpEngineImmervision1::LoadEngineData(const QString& Data) {
    std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
    const TDewarpDataReader reader(Data);
    // Taken over even if the camera position differs and the rest of the text is ignored.
    SetDewarpEnabled(reader.Boolean(QStringLiteral("EN"), false));
    const int position = reader.Integer(QStringLiteral("CA"), 1);
    if (position != interface_.CameraPosition())
        return;
    T360DewarpToolbarData toolbar;
    toolbar.LoadParamsString(reader.Text(QStringLiteral("TO")));
    Toolbar()->LoadToolbarData(toolbar);
    interface_.SetCameraPosition(position);
    // A change of layout resets the views and the view index, so the index is set at the end of
    // this method and the positions are kept for later.
    interface_.SetViewType(reader.Integer(QStringLiteral("VI"), 0));
    // Views are numbered 1 to 4: a larger count holds no more positions.
    const int count = std::clamp(reader.Integer(QStringLiteral("CO"), 0), 0, 4);
    // Positions left from an earlier load that no frame has consumed must not mix with the new
    // ones.
    pending_.clear();
    for (int n = 0; n < count; ++n) {
        const TDewarpDataReader nested(reader.Text(QStringLiteral("PTZ%1").arg(n)));
        // A value single precision cannot hold is unreadable, as one that is no number.
        const auto number = [&](const QString& tag) {
            const double value = StrToFloatDefPoint(nested.Text(tag), 0);
            return DewarpPrecisionHolds(dpSingle, value) ? float(value) : 0.0f;
        };
        pending_.push_back({nested.Integer(QStringLiteral("VI"), 0), number(QStringLiteral("PA")),
                            number(QStringLiteral("TI")), number(QStringLiteral("ZO"))});
    }
    interface_.SetViewIndex(Toolbar()->VirtualCamera);
}

bool T360DewarpEngineImmervision1::DewarpImage(const TVideoFrame&, const TFastDIB& Source, TFastDIB& Target,
                                               int, int) {
    // Recorded before rendering, so that FramePoint converts with the size of the newest frame
    // even if that frame fails.
    frameWidth_ = Source.Width();
    frameHeight_ = Source.AbsHeight();
    int code = ecOK;
    if (interface_.Dewarp(Source, Target, code)) {
        // Loaded positions are applied after a successful render, so this frame still shows the
        // old ones and the next shows the restored ones. If rendering fails they stay in the list
        // for a later frame.
        for (const TPendingPosition& p : pending_)
            interface_.AbsolutePTZ(p.ViewIndex, p.Pan, p.Tilt, p.Zoom);
        pending_.clear();
        return true;
    }
    // Two codes have localized messages of their own. For the rest the library is asked, which may
    // give an empty text.
    if (code == ecNotInitialized)
        SetErrorMessage(GetLocalizedText(QStringLiteral("IDS_104000")));
    else if (code == ecNotPanomorph)
        SetErrorMessage(GetLocalizedText(QStringLiteral("IDS_104001")));
    else
        SetErrorMessage(interface_.GetErrorString(code));
    return false;
}
