/*
 * Draws fisheye frames as a single view or a panorama through a table of library functions.
 * FrameArrived hands the lens text found in a frame's metadata to the wrapper, and DewarpImage has
 * the wrapper copy the pixels into a 32-bit buffer, let the library draw into a second one and
 * pack that into the caller's frame. All of this hangs on one library handle made in the wrapper's
 * constructor; without it the wrapper's calls do nothing. A position loaded from saved data waits
 * in the engine until the next draw has been made.
 */
#include "presentation/dewarp/engines/DewarpEnginePelco1.h"

#include "media/frames/VideoFrameMetadata.h"
#include "presentation/dewarp/engines/DewarpEngineCommon.h"

#include <algorithm>
#include <cstring>

// ----- configuration -----

void T360DewarpEngineConfigPelco1::Load(const QByteArray& Data) {
    // Reset before parsing, so that bytes that are no blob do not leave the mode of an earlier
    // Load behind.
    DewarpMode = 0;
    TCommParams params;
    if (!ReadParams(Data, params))
        return;
    DewarpMode = params.ReadIntegerParam(u"DewarpMode", rmStrict, 0);
}

QByteArray T360DewarpEngineConfigPelco1::Save() const {
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("DewarpMode"), DewarpMode);
    return params.Serialize();
}

// ----- wrapper -----

const TPelco1EntryPoints*& Pelco1Library() {
    // Handed out by reference so that a caller can put another table in its place. Wrappers copy
    // the pointer when they are built, so a swap reaches later engines and not those already
    // running.
    static const TPelco1EntryPoints* library = &FisheyePelco1EntryPoints();
    return library;
}

T360DewarpPelcoInterface::T360DewarpPelcoInterface(const TPelco1EntryPoints* Library) : library_(Library) {
    if (library_ && library_->CreateInstance)
        handle_ = library_->CreateInstance();
}

T360DewarpPelcoInterface::~T360DewarpPelcoInterface() {
    // A non-zero handle can only have come from library_, so IsInitialized() also proves that the
    // table pointer is not null. The other methods rely on this when they test the handle and then
    // use library_ directly.
    if (IsInitialized() && library_->ReleaseInstance)
        library_->ReleaseInstance(handle_);
}

void T360DewarpPelcoInterface::SetDewarpInfo(const QString& Text) {
    if (!handle_ || Text == dewarpInfo_)
        return;
    dewarpInfo_ = Text;
    // The pointer leads into the member's own buffer rather than the argument's, so it stays valid
    // after this call until a different text replaces it.
    if (library_->SetDewarpConfig)
        library_->SetDewarpConfig(handle_, reinterpret_cast<const char16_t*>(dewarpInfo_.utf16()));
}

void T360DewarpPelcoInterface::SetOptimizedMode(int Mode) {
    if (handle_ && library_->SetOptimizedMode)
        library_->SetOptimizedMode(handle_, Mode);
}

void T360DewarpPelcoInterface::SetViewType(int Value) {
    if (!handle_)
        return;
    // Remembered even if the table has no SetViewType, because SaveEngineData stores this value
    // and not one read from the library.
    viewType_ = Value;
    if (library_->SetViewType)
        library_->SetViewType(handle_, Value);
}

// Leaves the arguments untouched when there is no library, so callers must fill them beforehand.
// ReadPosition and RelativePTZ both depend on this to fall back to a remembered position.
void T360DewarpPelcoInterface::GetPTZPosition(float& Pan, float& Tilt, float& Zoom) {
    if (IsInitialized() && library_->GetPTZPosition)
        library_->GetPTZPosition(handle_, &Pan, &Tilt, &Zoom);
}

void T360DewarpPelcoInterface::PTZ(float Pan, float Tilt, float Zoom) {
    if (!IsInitialized())
        return;
    pan_ = Pan;
    tilt_ = Tilt;
    // Zoom alone is limited here; pan and tilt go on as given. A step of 0.1 from zoom 0.95 gives
    // 1.05 and is sent as 1.0.
    zoom_ = std::clamp(Zoom, 0.0f, 1.0f);
    if (library_->SetPTZValues)
        library_->SetPTZValues(handle_, pan_, tilt_, zoom_);
}

void T360DewarpPelcoInterface::RelativePTZ(double Pan, double Tilt, double Zoom) {
    // Refreshes the members from the library first, so the step starts where the view really is.
    // If the table cannot report a position, the step is added to the last one sent through PTZ.
    GetPTZPosition(pan_, tilt_, zoom_);
    PTZ(float(pan_ + Pan), float(tilt_ + Tilt), float(zoom_ + Zoom));
}

bool T360DewarpPelcoInterface::Dewarp(const TFastDIB& Source, TFastDIB& Target, int ControlWidth,
                                      int ControlHeight) {
    if (!IsInitialized() || !library_->Dewarp || ControlWidth <= 0 || ControlHeight <= 0)
        return false;
    const int width = Source.Width(), height = Source.AbsHeight();
    // Buffers are kept between frames and resized on a change of size. The negative height asks
    // for top-down rows, which is why the comparison uses AbsHeight.
    if (input_.Width() != width || input_.AbsHeight() != height)
        input_.SetSize(width, -height, 32);
    const int bytes = Source.BytesPerPixel();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = Source.Line(y);
        std::uint8_t* to = input_.Line(y);
        for (int x = 0; x < width; ++x, from += bytes, to += 4) {
            // Widens each pixel to four bytes: 24-bit sources get 0xFF as the fourth, 32-bit ones
            // keep their own. Three bytes are read whatever the depth, so the source needs at
            // least 24 bits a pixel.
            std::memcpy(to, from, 3);
            to[3] = bytes == 4 ? from[3] : 0xFF;
        }
    }
    if (output_.Width() != ControlWidth || output_.AbsHeight() != ControlHeight)
        output_.SetSize(ControlWidth, -ControlHeight, 32);
    const int result = library_->Dewarp(handle_, input_.Bits(), int(input_.SizeImage()), width, height,
                                        output_.Bits(), ControlWidth, ControlHeight);
    // Only the low byte of the result counts, so 0x100 is a failure and 0x101 a success. Target
    // has not been touched yet, which lets a failed draw leave the caller's frame as it was.
    if ((result & 0xFF) == 0)
        return false;
    // The frame leaves at the control's size, in its own row order, at 24 bits.
    Target.SetSize(ControlWidth, Source.Height() < 0 ? -ControlHeight : ControlHeight, 24);
    for (int y = 0; y < ControlHeight; ++y) {
        const std::uint8_t* from = output_.Line(y);
        std::uint8_t* to = Target.Line(y);
        for (int x = 0; x < ControlWidth; ++x, from += 4, to += 3)
            std::memcpy(to, from, 3);
    }
    return true;
}

// ----- engine -----

const T360DewarpEngineClass T360DewarpEnginePelco1::Class =
    DewarpEngineClassOfCompleteLens<T360DewarpEnginePelco1>("T360DewarpEnginePelco1");

T360DewarpEnginePelco1::T360DewarpEnginePelco1(const QByteArray& RawData)
    : T360VendorDewarpEngine(RawData, [](const T360DewarpEngineConfigPelco1&) {
          // The wrapper cannot be copied, as two copies would release one handle twice. Returning
          // a temporary builds it directly in the caller's result.
          return T360DewarpPelcoInterface(Pelco1Library());
      }) {
    DisabledKeepsMessage = true;
    interface_.SetOptimizedMode(Config().DewarpMode);
    SetViewToolbar(std::make_unique<T360DewarpToolbarPelco1>());
}

void T360DewarpEnginePelco1::ViewChanged(T360DewarpToolbarButton ViewType, int) {
    {
        // The guard ends with this block, before Changed() is called. Buttons other than the two
        // tested leave the view as it is.
        std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
        if (ViewType == ibSingle)
            interface_.SetViewType(0);
        else if (ViewType == ibHalfPanorama)
            interface_.SetViewType(1);
    }
    Changed();
}

T360DewarpEnginePelco1::~T360DewarpEnginePelco1() = default;

TDewarpPosition T360DewarpEnginePelco1::ReadPosition() {
    std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
    // Starting from the remembered position means that without a library the same values come
    // back. The mutex is recursive because SaveEngineData calls this while holding it.
    float pan = float(position_.Pan), tilt = float(position_.Tilt), zoom = float(position_.Zoom);
    interface_.GetPTZPosition(pan, tilt, zoom);
    position_ = {pan, tilt, zoom};
    return position_;
}

void T360DewarpEnginePelco1::ApplyPosition(const TDewarpPosition& Position) {
    interface_.PTZ(float(Position.Pan), float(Position.Tilt), float(Position.Zoom));
}

void T360DewarpEnginePelco1::ApplyStep(const TDewarpPosition& Step) {
    interface_.RelativePTZ(Step.Pan, Step.Tilt, Step.Zoom);
}

QString T360DewarpEnginePelco1::SaveEngineData() {
    std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
    TDewarpDataWriter writer;
    writer.AddToolbar(u"TO", Toolbar()->SaveToolbarData());
    writer.AddPosition(QStringLiteral("PTZ"), ReadPosition());
    writer.Add(QStringLiteral("VT"), interface_.ViewType());
    return writer.Text();
}

void T360DewarpEnginePelco1::LoadEngineData(const QString& Data) {
    std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
    const TDewarpDataReader reader(Data);
    position_ = reader.Position(QStringLiteral("PTZ"), TDewarpPosition{}, dpSingle);
    // The view type goes to the library at once, but the position is held back for DewarpImage to
    // send.
    positionPending_ = true;
    interface_.SetViewType(reader.Integer(QStringLiteral("VT"), 0));
    T360DewarpToolbarData toolbar;
    toolbar.LoadParamsString(reader.Text(QStringLiteral("TO")));
    Toolbar()->LoadToolbarData(toolbar);
}

void T360DewarpEnginePelco1::FrameArrived(const TVideoFrame& VideoFrame) {
    if (!VideoFrame.Data || VideoFrame.Len <= 0)
        return;
    TVideoFrameMetadataList list;
    if (ParseVideoFrameMetadata(VideoFrame.Data, VideoFrame.Len, &list) <= 0)
        return;
    // The first matching item wins. A frame without one falls through, and the library keeps the
    // lens text it has.
    for (int n = 0; n < list.GetCount(); ++n)
        if (const auto* info =
                dynamic_cast<const TVideoFrameMetadataPelcoOpteraDewarpInfo*>(list.GetItem(n))) {
            interface_.SetDewarpInfo(info->DewarpInfo);
            return;
        }
}

bool T360DewarpEnginePelco1::DewarpImage(const TVideoFrame&, const TFastDIB& Source, TFastDIB& Target,
                                         int ControlWidth, int ControlHeight) {
    const bool result = interface_.Dewarp(Source, Target, ControlWidth, ControlHeight);
    // Sent after the draw, so the restored position shows from the following frame on. The flag is
    // cleared whether or not the draw succeeded, so one load causes one send.
    if (positionPending_) {
        interface_.PTZ(float(position_.Pan), float(position_.Tilt), float(position_.Zoom));
        positionPending_ = false;
    }
    return result;
}
