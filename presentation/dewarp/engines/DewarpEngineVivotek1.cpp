/*
 * Dewarps frames with four instances of a vendor library: a frame is copied into one shared 32-bit
 * input picture, the library draws from it into output pictures reduced by the quality mode, and
 * these are stretched over the target. Instance 0 draws the views other than quad; quad takes one
 * single view from each instance. The option blocks hold raw pointers to the pictures, so the
 * pictures are sized before the blocks are filled and sent. The engine turns toolbar, PTZ and
 * saved data into wrapper calls, and holds loaded positions back until a frame has been drawn.
 */
#include "presentation/dewarp/engines/DewarpEngineVivotek1.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/util/GeneralFunctions.h"
#include "platform/base/Rounding.h"
#include "presentation/dewarp/engines/DewarpEngineCommon.h"

#include <cstring>

// ----- configuration and toolbar -----

void T360DewarpEngineConfigVivotek1::Load(const QByteArray& Data) {
    *this = T360DewarpEngineConfigVivotek1();
    // The object went back to its defaults above, so unreadable data leaves those and not the
    // settings of an earlier load.
    TCommParams params;
    if (!ReadParams(Data, params))
        return;
    CameraPosition = params.ReadIntegerParam(u"CameraPosition", rmUseDefaultOnException, 0);
    DewarpMode = params.ReadIntegerParam(u"DewarpMode", rmUseDefaultOnException, 0);
    Filter = params.ReadIntegerParam(u"Filter", rmUseDefaultOnException, 0);
}

QByteArray T360DewarpEngineConfigVivotek1::Save() const {
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("CameraPosition"), CameraPosition);
    params.CreateIntegerParam(QStringLiteral("DewarpMode"), DewarpMode);
    params.CreateIntegerParam(QStringLiteral("Filter"), Filter);
    return params.Serialize();
}

T360DewarpToolbarButtons T360DewarpToolbarVivotek1::GetAvailableButtons() const {
    if (CameraPosition == 0)
        return {ibSingle, ibHalfPanorama};
    return {ibSingle,         ibAerial,         ibQuad,           ibHalfPanorama,  ibPanoDoubleFixed,
            ibVirtualCamera1, ibVirtualCamera2, ibVirtualCamera3, ibVirtualCamera4};
}

// ----- wrapper -----

namespace {

// Stretches a 32-bit top-down picture over `Rect` of `Target` (of `Bytes` bytes a pixel) by the
// nearest pixel.
template <int Bytes>
void StretchNearestOf(const TFastDIB& From, TFastDIB& Target, const QRect& Rect) {
    // Byte offsets into a source row, worked out once for all rows; the factor 4 is the 32-bit
    // source. From 480 to 960 columns, x = 5 gives 5 * 480 / 960 = 2, offset 8. The product is
    // 64-bit so that wide pictures can't overflow it.
    std::vector<int> columns(std::size_t(Rect.width()));
    for (int x = 0; x < Rect.width(); ++x)
        columns[std::size_t(x)] = int(std::int64_t(x) * From.Width() / Rect.width()) * 4;
    int lastRow = -1;
    for (int y = 0; y < Rect.height(); ++y) {
        const int row = int(std::int64_t(y) * From.AbsHeight() / Rect.height());
        std::uint8_t* target = Target.Line(Rect.top() + y) + std::ptrdiff_t(Rect.left()) * Bytes;
        // Enlarging repeats source rows: from 480 to 1080 rows, target rows 0, 1 and 2 take source
        // row 0 and row 3 takes row 1. The -1 start keeps the first row from matching, so there is
        // always a drawn row to copy.
        if (row == lastRow) {
            // The row above took the same source row.
            std::memcpy(target, Target.Line(Rect.top() + y - 1) + std::ptrdiff_t(Rect.left()) * Bytes,
                        std::size_t(Rect.width()) * Bytes);
            continue;
        }
        lastRow = row;
        const std::uint8_t* source = From.Line(row);
        for (const int column : columns) {
            std::memcpy(target, source + column, Bytes);
            target += Bytes;
        }
    }
}

void StretchNearest(const TFastDIB& From, TFastDIB& Target, const QRect& Rect) {
    if (From.IsEmpty() || Rect.isEmpty())
        return;
    if (Target.BytesPerPixel() == 3)
        StretchNearestOf<3>(From, Target, Rect);
    else
        StretchNearestOf<4>(From, Target, Rect);
}

} // namespace

// Returned by reference so that another table can be put in its place; an engine reads it when it
// is made and its wrapper keeps that pointer, so a change reaches only later engines.
const TVivotek1EntryPoints*& Vivotek1Library() {
    static const TVivotek1EntryPoints* library = &FisheyeVivotek1EntryPoints();
    return library;
}

// Mode 0 draws at half the width and height, mode 2 at a quarter and every other mode at full
// size: a 1920 wide frame gives 960, 480 or 1920 columns. `Initial` fills the handles through
// their addresses.
T360DewarpInterfaceVivotek1::T360DewarpInterfaceVivotek1(const TVivotek1EntryPoints* Library, int DewarpMode)
    : library_(Library), scale_(DewarpMode == 0   ? 2
                                : DewarpMode == 2 ? 4
                                                  : 1) {
    if (!library_ || !library_->Initial)
        return;
    lock_.Execute([this] {
        for (TVivotek1Handle& handle : handles_)
            library_->Initial(&handle, Vivotek1InterfaceVersion);
    });
}

T360DewarpInterfaceVivotek1::~T360DewarpInterfaceVivotek1() {
    if (!IsInitialized() || !library_->Release)
        return;
    lock_.Execute([this] {
        for (TVivotek1Handle& handle : handles_)
            if (handle)
                library_->Release(&handle);
    });
}

// Sends the instance's block as it stands; word 0 tells which part the library is to take. 0 is
// success, and -1 stands when the entry point is missing, so that counts as a failure.
bool T360DewarpInterfaceVivotek1::SyncSetOption(int Instance) {
    int result = -1;
    if (library_->SetOption)
        lock_.Execute([&] {
            result = library_->SetOption(handles_[std::size_t(Instance)], &blocks_[std::size_t(Instance)]);
        });
    return result == 0;
}

int T360DewarpInterfaceVivotek1::SyncOneFrame(int Instance) {
    int result = -1;
    if (library_->OneFrame)
        lock_.Execute([&] { result = library_->OneFrame(handles_[std::size_t(Instance)]); });
    return result;
}

// Writes the mount into each block and sends just that part. `mountType_` is kept beside it
// because `FillBlock` clears the block and puts the mount back from there.
void T360DewarpInterfaceVivotek1::SetMountType(int Value) {
    if (!IsInitialized())
        return;
    mountType_ = Value;
    for (int n = 0; n < 4; ++n) {
        blocks_[std::size_t(n)].Words[14] = Value;
        blocks_[std::size_t(n)].Words[0] = TVivotek1OptionBlock::MountOnly;
        SyncSetOption(n);
    }
}

// Also changes word 15 of the blocks, which `DewarpMultiview` compares with `dtSingle`: choosing
// another type here makes the next quad frame run its set-up again.
void T360DewarpInterfaceVivotek1::SetDewarpType(int Value) {
    if (!IsInitialized())
        return;
    dewarpType_ = Value;
    for (int n = 0; n < 4; ++n) {
        blocks_[std::size_t(n)].Words[15] = Value;
        blocks_[std::size_t(n)].Words[0] = TVivotek1OptionBlock::DewarpOnly;
        SyncSetOption(n);
    }
}

void T360DewarpInterfaceVivotek1::SetFilterType(int Value) {
    if (!IsInitialized())
        return;
    filterType_ = Value;
    if (library_->SetFilterType)
        lock_.Execute([&] { library_->SetFilterType(handles_[0], Value); });
}

void T360DewarpInterfaceVivotek1::SetCurrentInstance(int Value) {
    current_ = std::clamp(Value, 0, 3);
}

// Leaves the arguments untouched when the library can't be asked, so callers set them to the value
// they want in that case.
void T360DewarpInterfaceVivotek1::GetPosition(int VirtualCamera, float& Pan, float& Tilt, float& Zoom) {
    if (!IsInitialized() || !library_->GetPanTiltZoom)
        return;
    const TVivotek1Handle handle = handles_[std::size_t(std::clamp(VirtualCamera, 0, 3))];
    lock_.Execute([&] { library_->GetPanTiltZoom(handle, &Pan, &Tilt, &Zoom); });
}

void T360DewarpInterfaceVivotek1::AbsolutePTZ(float Pan, float Tilt, float Zoom) {
    if (IsInitialized() && library_->SetPanTiltZoom)
        lock_.Execute([&] { library_->SetPanTiltZoom(handles_[std::size_t(current_)], 0, Pan, Tilt, Zoom); });
}

void T360DewarpInterfaceVivotek1::RelativePTZ(float Pan, float Tilt, float Zoom) {
    if (IsInitialized() && library_->SetPanTiltZoom)
        lock_.Execute([&] { library_->SetPanTiltZoom(handles_[std::size_t(current_)], 1, Pan, Tilt, Zoom); });
}

namespace {
// The views that pan only across the front half and tilt both ways.
bool HalfTurn(int Mount, int Dewarp) {
    // With type 0, mount 0 pans -90..90 while mounts 1 and 2 pan 0..360; types 4 and 5 pan -90..90
    // on any mount.
    return (Mount == 0 && Dewarp == 0) || Dewarp == 4 || Dewarp == 5;
}
} // namespace

double T360DewarpInterfaceVivotek1::GetPanMinValue() const {
    return HalfTurn(mountType_, dewarpType_) ? -90 : 0;
}
double T360DewarpInterfaceVivotek1::GetPanMaxValue() const {
    return HalfTurn(mountType_, dewarpType_) ? 90 : 360;
}
// With type 0 the tilt runs -90..90 on mount 0, 0..90 on mount 1 and -90..0 on mount 2. Types 1
// and 2 start at 0 on any mount, and mount 2 still ends them at 90, so the range is never empty.
double T360DewarpInterfaceVivotek1::GetTiltMinValue() const {
    return mountType_ == 1 || dewarpType_ == 1 || dewarpType_ == 2 ? 0 : -90;
}
double T360DewarpInterfaceVivotek1::GetTiltMaxValue() const {
    return mountType_ == 2 && (dewarpType_ == 0 || dewarpType_ == 4 || dewarpType_ == 5) ? 0 : 90;
}
double T360DewarpInterfaceVivotek1::GetZoomMinValue() const {
    return dewarpType_ == 0 ? 0.7 : 1;
}
double T360DewarpInterfaceVivotek1::GetZoomMaxValue() const {
    return dewarpType_ == 0 || dewarpType_ == 4 ? 12 : 1;
}

// Builds the full option block from scratch. Both pictures must have their final size first,
// because words 5 and 10 are the addresses of their pixels; a later resize needs a new block. Row
// lengths are width times 4, as both are 32-bit.
void T360DewarpInterfaceVivotek1::FillBlock(int Instance, int Width, int Height, int DewarpType) {
    TFastDIB& output = outputs_[std::size_t(Instance)];
    TVivotek1OptionBlock& block = blocks_[std::size_t(Instance)];
    block = TVivotek1OptionBlock();
    auto* w = block.Words;
    w[0] = TVivotek1OptionBlock::FullSetup;
    w[1] = Width;
    w[2] = Height;
    w[3] = std::intptr_t(Width) * 4;
    w[4] = 1;
    w[5] = reinterpret_cast<std::intptr_t>(input_.Bits());
    w[6] = output.Width();
    w[7] = output.AbsHeight();
    w[8] = std::intptr_t(output.Width()) * 4;
    w[9] = 1;
    w[10] = reinterpret_cast<std::intptr_t>(output.Bits());
    w[11] = Width / 2;
    w[12] = Height / 2;
    w[13] = Height / 2;
    w[14] = mountType_;
    w[15] = DewarpType;
    w[19] = 100;
    w[23] = output.Width();
    w[24] = output.AbsHeight();
}

void T360DewarpInterfaceVivotek1::DrawInput(const TFastDIB& Source) {
    // The same size: a copy of each row, 24-bit pixels made opaque 32-bit ones.
    ResizeDIB(Source, input_, TResampleMode::rmNearest);
}

// Draws with instance 0. `Target` is written only after the library has succeeded, so a false
// answer leaves its pixels alone.
bool T360DewarpInterfaceVivotek1::Dewarp(const TFastDIB& Source, TFastDIB& Target) {
    if (!IsInitialized())
        return false;
    const int width = Source.Width(), height = Source.AbsHeight();
    TFastDIB& output = outputs_[0];
    if (output.Width() != width / scale_ || output.AbsHeight() != height / scale_ ||
        blocks_[0].Words[15] != dewarpType_ || input_.Width() != width || input_.AbsHeight() != height) {
        // The division can reach 0: a frame 3 pixels wide at scale 4 has no output column.
        if (width / scale_ <= 0 || height / scale_ <= 0)
            return false;
        input_.SetSize(width, -height, 32);
        output.SetSize(width / scale_, -(height / scale_), 32);
        FillBlock(0, width, height, dewarpType_);
        if (!SyncSetOption(0))
            return false;
    }
    DrawInput(Source);
    if (SyncOneFrame(0) != 0)
        return false;
    StretchNearest(output, Target, QRect(0, 0, Target.Width(), Target.AbsHeight()));
    return true;
}

// Each quarter is a single view of the whole frame. For 1920x1080 at scale 2 the quarters are
// 960x540 and the library draws 480x270, stretched by 2. All four instances read the same
// `input_`.
bool T360DewarpInterfaceVivotek1::DewarpMultiview(const TFastDIB& Source, TFastDIB& Target) {
    if (!IsInitialized())
        return false;
    const int width = Source.Width(), height = Source.AbsHeight();
    const int quarterWidth = width / 2, quarterHeight = height / 2;
    const int outWidth = quarterWidth / scale_, outHeight = quarterHeight / scale_;
    if (outputs_[0].Width() != outWidth || outputs_[0].AbsHeight() != outHeight || input_.Width() != width ||
        input_.AbsHeight() != height || blocks_[0].Words[15] != dtSingle) {
        if (outWidth <= 0 || outHeight <= 0)
            return false;
        input_.SetSize(width, -height, 32);
        bool ready = true;
        for (int n = 0; n < 4; ++n) {
            outputs_[std::size_t(n)].SetSize(outWidth, -outHeight, 32);
            FillBlock(n, width, height, dtSingle);
            // The call stands before `&& ready`, so an instance that fails doesn't keep the later
            // ones from being set up.
            ready = SyncSetOption(n) && ready;
        }
        if (!ready) {
            outputs_[0] = TFastDIB(); // set up again with the next frame
            return false;
        }
    }
    DrawInput(Source);
    // All four are drawn before the first is stretched, so a failure in the last still leaves
    // `Target` whole.
    for (int n = 0; n < 4; ++n)
        if (SyncOneFrame(n) != 0)
            return false;
    for (int n = 0; n < 4; ++n)
        StretchNearest(outputs_[std::size_t(n)], Target,
                       QRect(n % 2 * quarterWidth, n / 2 * quarterHeight, quarterWidth, quarterHeight));
    return true;
}

// ----- engine -----

const T360DewarpEngineClass T360DewarpEngineVivotek1::Class =
    DewarpEngineClassOf<T360DewarpEngineVivotek1>("T360DewarpEngineVivotek1");

T360DewarpEngineVivotek1::T360DewarpEngineVivotek1(const QByteArray& RawData)
    : T360VendorDewarpEngine(RawData, [](const T360DewarpEngineConfigVivotek1& Settings) {
          return T360DewarpInterfaceVivotek1(Vivotek1Library(), Settings.DewarpMode);
      }) {
    interface_.SetMountType(Config().CameraPosition);
    interface_.SetFilterType(Config().Filter);
    auto toolbar = std::make_unique<T360DewarpToolbarVivotek1>();
    toolbar->CameraPosition = Config().CameraPosition;
    SetViewToolbar(std::move(toolbar));
}

T360DewarpEngineVivotek1::~T360DewarpEngineVivotek1() = default;

TPTZSupportList T360DewarpEngineVivotek1::GetPTZSupportList() const {
    // Presets are offered as the camera always did; a preset request changes nothing.
    return {psSimplePTZ, psRelativePTZ, psAbsolutePTZ, psJoystickPTZ, psSetPreset};
}

TDewarpPosition T360DewarpEngineVivotek1::ReadPosition() {
    std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
    const int current = interface_.CurrentInstance();
    // The last known position goes in first because `GetPosition` may leave its arguments alone;
    // without an answer the old position comes back.
    float pan = float(positions_[std::size_t(current)].Pan),
          tilt = float(positions_[std::size_t(current)].Tilt),
          zoom = float(positions_[std::size_t(current)].Zoom);
    interface_.GetPosition(pan, tilt, zoom);
    positions_[std::size_t(current)] = {pan, tilt, zoom};
    return positions_[std::size_t(current)];
}

void T360DewarpEngineVivotek1::ApplyPosition(const TDewarpPosition& Position) {
    interface_.AbsolutePTZ(float(Position.Pan), float(Position.Tilt), float(Position.Zoom));
}

void T360DewarpEngineVivotek1::ApplyStep(const TDewarpPosition& Step) {
    interface_.RelativePTZ(float(Step.Pan), float(Step.Tilt), float(Step.Zoom));
}

int T360DewarpEngineVivotek1::MoveDuration(int Speed) {
    return DewarpMoveDuration(Speed, 250, 800);
}

void T360DewarpEngineVivotek1::ViewChanged(T360DewarpToolbarButton ViewType, int VirtualCamera) {
    {
        std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
        using TInterface = T360DewarpInterfaceVivotek1;
        const auto dewarpType =
            DewarpLibraryView(ViewType, {{ibSingle, TInterface::dtSingle},
                                         {ibAerial, TInterface::dtAerial},
                                         {ibQuad, TInterface::dtQuad},
                                         {ibHalfPanorama, TInterface::dtPanorama},
                                         {ibPanoDoubleFixed, TInterface::dtDoublePanorama}});
        // A button that is no view in this list leaves type and view as they are; only the current
        // instance below follows the call.
        if (dewarpType) {
            interface_.SetDewarpType(*dewarpType);
            toolbarData_.ViewType = ViewType;
        }
        interface_.SetCurrentInstance(VirtualCamera - 1);
    }
    // Called after the inner scope has released its guard.
    Changed();
}

QString T360DewarpEngineVivotek1::SaveEngineData() {
    std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
    TDewarpDataWriter writer;
    writer.Add(QStringLiteral("EN"), DewarpEnabled());
    writer.Add(QStringLiteral("MO"), interface_.MountType());
    writer.Add(QStringLiteral("DE"), interface_.DewarpType());
    writer.AddToolbar(u"TO", Toolbar()->SaveToolbarData());
    for (int n = 0; n < 4; ++n) {
        float pan = 0, tilt = 0, zoom = 0;
        interface_.GetPosition(n, pan, tilt, zoom);
        writer.AddPosition(u"PTZ", {pan, tilt, zoom}, n);
    }
    return writer.Text();
}

void T360DewarpEngineVivotek1::LoadEngineData(const QString& Data) {
    std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
    const TDewarpDataReader reader(Data);
    SetDewarpEnabled(reader.Boolean(QStringLiteral("EN"), false));
    // A text without `MO` counts as mount 1 and one without `EN` as switched off. The enabled flag
    // is taken before the mounts are compared, so it applies even when the rest is turned down.
    if (reader.Integer(QStringLiteral("MO"), 1) != interface_.MountType()) {
        // A text of another mount: the frames take the single view, the toolbar keeps its state.
        toolbarData_.SetDefaults();
        return;
    }
    interface_.SetMountType(reader.Integer(QStringLiteral("MO"), 1));
    interface_.SetDewarpType(reader.Integer(QStringLiteral("DE"), 0));
    // Kept here and sent by `DewarpImage`, because the library's full set-up may only come with
    // the next frame.
    for (int n = 0; n < 4; ++n)
        positions_[std::size_t(n)] = reader.Position(QStringLiteral("PTZ%1").arg(n), {}, dpSingle);
    toolbarData_.LoadParamsString(reader.Text(QStringLiteral("TO")));
    Toolbar()->LoadToolbarData(toolbarData_);
    interface_.SetCurrentInstance(toolbarData_.VirtualCamera - 1);
    positionsPending_ = true;
}

bool T360DewarpEngineVivotek1::DewarpImage(const TVideoFrame&, const TFastDIB& Source, TFastDIB& Target, int,
                                           int) {
    if (toolbarData_.ViewType == ibQuad) {
        if (!interface_.DewarpMultiview(Source, Target))
            return false;
        // Reached only after a drawn frame; a failed one leaves the flag set and the positions
        // wait for the next. They go out after the drawing, so they can show from the following
        // frame on.
        if (positionsPending_) {
            for (int n = 0; n < 4; ++n) {
                interface_.SetCurrentInstance(n);
                const TDewarpPosition& p = positions_[std::size_t(n)];
                interface_.AbsolutePTZ(float(p.Pan), float(p.Tilt), float(p.Zoom));
            }
            // The loop left instance 3 current; PTZ has to go back to the camera chosen in the
            // toolbar.
            interface_.SetCurrentInstance(Toolbar()->VirtualCamera - 1);
            positionsPending_ = false;
        }
        return true;
    }
    if (!interface_.Dewarp(Source, Target))
        return false;
    if (positionsPending_) {
        // Views other than quad are drawn by instance 0, so it becomes the current one and PTZ
        // reaches the picture shown; the positions of the other three are not sent here.
        interface_.SetCurrentInstance(0);
        const TDewarpPosition& p = positions_[0];
        interface_.AbsolutePTZ(float(p.Pan), float(p.Tilt), float(p.Zoom));
        positionsPending_ = false;
    }
    return true;
}
