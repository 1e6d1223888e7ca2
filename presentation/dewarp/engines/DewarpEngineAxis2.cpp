/*
 * Dewarps fisheye frames through a library that answers with a picture in its own memory, which is
 * checked against its header and then stretched into the target. The wrapper owns the library
 * instance and a 32-bit input buffer whose size also tells when the output size must be set again.
 * The engine turns toolbar buttons into library views and forwards positions and steps. View,
 * position and orientation live in the library, so saving reads them from there, and restoring
 * goes ahead only when the orientations agree.
 */
#include "presentation/dewarp/engines/DewarpEngineAxis2.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/util/GeneralFunctions.h"
#include "presentation/dewarp/engines/DewarpEngineCommon.h"

#include <cstring>

// ----- wrapper -----

const TAxis2EntryPoints*& Axis2Library() {
    // As the reference lets the table be exchanged, do so before an engine is built: its wrapper
    // keeps the pointer it was given.
    static const TAxis2EntryPoints* library = &FisheyeAxis2EntryPoints();
    return library;
}

T360DewarpInterfaceAxis2::T360DewarpInterfaceAxis2(const TAxis2EntryPoints* Library) {
    if (!Library || !Library->Complete())
        return;
    library_ = Library;
    try {
        handle_ = library_->CreateInstance();
    } catch (...) {
        // `library_` is already set at this point, but the methods go by the handle, so 0 is
        // enough to turn them into no-ops and to skip the release.
        handle_ = 0; // a library that raises while starting has no instance
    }
}

T360DewarpInterfaceAxis2::~T360DewarpInterfaceAxis2() {
    if (handle_)
        library_->ReleaseInstance(handle_);
}

bool T360DewarpInterfaceAxis2::CheckDewarpCapabilities() const {
    // An instance alone is not enough for the engine: its `LibraryInitialized` also needs this
    // check to succeed.
    return handle_ && library_->CheckDewarpCapabilities(handle_) != 0;
}

void T360DewarpInterfaceAxis2::SetAbsolutePosition(double Pan, double Tilt, double FieldOfView) {
    if (handle_)
        library_->SetAbsolutePosition(handle_, Pan, Tilt, FieldOfView);
}

void T360DewarpInterfaceAxis2::SetRelativePosition(double Pan, double Tilt, double FieldOfView) {
    if (handle_)
        library_->SetRelativePosition(handle_, Pan, Tilt, FieldOfView);
}

void T360DewarpInterfaceAxis2::GetPTZPosition(double& Pan, double& Tilt, double& FieldOfView) const {
    if (handle_)
        library_->GetPTZPosition(handle_, &Pan, &Tilt, &FieldOfView);
}

void T360DewarpInterfaceAxis2::SetTiltOrientation(int Value) {
    if (handle_)
        library_->SetTiltOrientation(handle_, Value);
}

int T360DewarpInterfaceAxis2::GetTiltOrientation() const {
    return handle_ ? library_->GetTiltOrientation(handle_) : toAxis2Undef;
}

void T360DewarpInterfaceAxis2::SetViewType(int Value) {
    if (handle_)
        library_->SetViewType(handle_, Value);
}

int T360DewarpInterfaceAxis2::GetViewType() const {
    return handle_ ? library_->GetViewType(handle_) : 0;
}

bool T360DewarpInterfaceAxis2::Dewarp(const TFastDIB& Source, TFastDIB& Target) {
    // `Target` is written only by the final stretch, so each earlier False leaves it as it was.
    if (!handle_)
        return false;
    // `input_` still has the previous frame's size, so this comparison must come before `SetSize`.
    // The heights are compared with their sign, so a change of row order counts as well.
    if (Source.Width() != input_.Width() || Source.Height() != input_.Height()) {
        // A 1920x1080 source gives 960x540 in mode 0, 480x270 in mode 2 and full size otherwise;
        // odd sizes round down. The mode is read only here, so changing it has no effect until the
        // source size changes.
        const int s = dewarpMode_ == 0 ? 2 : dewarpMode_ == 2 ? 4 : 1;
        library_->AdjustOutputBuffer(handle_, Source.Width() / s, Source.AbsHeight() / s);
    }
    input_.SetSize(Source.Width(), Source.Height(), 32);
    ResizeDIB(Source, input_, TResampleMode::rmNearest);
    std::uint8_t* pixels = nullptr;
    int size = 0;
    TBitmapInfoHeader header;
    const int result = library_->Dewarp(handle_, input_.Bits(), int(input_.SizeImage()), input_.Width(),
                                        input_.Height(), &pixels, &size, &header);
    // A negative height is accepted, as it only marks the row order; zero is not.
    if (result == 0 || !pixels || header.Width <= 0 || header.Height == 0 ||
        (header.BitCount != 24 && header.BitCount != 32))
        return false;
    // The answer is stretched where the library keeps it, so it must hold exactly the rows its
    // header describes (fewer bytes would leave part of the view unread).
    const std::int64_t rowBytes = (std::int64_t(header.Width) * header.BitCount + 31) / 32 * 4;
    // Rows are padded to 4 bytes: 101 pixels of 24 bits take 303 bytes, rounded up to 304.
    // Widening before the negation keeps the lowest 32-bit height from overflowing.
    const std::int64_t rows = header.Height < 0 ? -std::int64_t(header.Height) : header.Height;
    // The first test makes the cast to int below lossless and, by running first, keeps the product
    // within 64 bits. At 960x540 and 24 bits the size must be exactly 2880 * 540 = 1555200.
    if (rowBytes > INT32_MAX || std::int64_t(size) != rowBytes * rows)
        return false;
    return StretchLentPixels(pixels, header.Width, header.Height, header.BitCount, int(rowBytes), Target);
}

// ----- engine -----

const T360DewarpEngineClass T360DewarpEngineAxis2::Class =
    DewarpEngineClassOf<T360DewarpEngineAxis2>("T360DewarpEngineAxis2");

T360DewarpEngineAxis2::T360DewarpEngineAxis2(const QByteArray& RawData)
    : T360VendorDewarpEngine(RawData, [](const T360DewarpEngineConfigAxis2&) {
          return T360DewarpInterfaceAxis2(Axis2Library());
      }) {
    ClearsErrorEachCall = true;
    // Must be set before the first frame, which is when the output size is chosen.
    interface_.SetDewarpMode(Config().DewarpMode);
    // The library's numbering starts with `toAxis2Undef`, so a configured 0 becomes `toAxis2Wall`
    // and 1 becomes `toAxis2Ceiling`.
    interface_.SetTiltOrientation(Config().CameraPosition + 1);
    SetViewToolbar(std::make_unique<T360DewarpToolbarAxis2>());
}

// The next frame shows the view.
void T360DewarpEngineAxis2::ViewChanged(T360DewarpToolbarButton ViewType, int) {
    std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
    const auto view = DewarpLibraryView(ViewType, {{ibSingle, vtSingle},
                                                   {ibQuad, vtQuad},
                                                   {ibHalfPanorama, vtPanoramaSingle},
                                                   {ibPanoramaDouble, vtPanoramaDouble},
                                                   {ibSingleOverview, vtSingleOverview}});
    // A button outside the list gives no view, and the library keeps its current one.
    if (view)
        interface_.SetViewType(*view);
}

TDewarpPosition T360DewarpEngineAxis2::ReadPosition() {
    TDewarpPosition position;
    interface_.GetPTZPosition(position.Pan, position.Tilt, position.Zoom);
    return position;
}

void T360DewarpEngineAxis2::ApplyPosition(const TDewarpPosition& Position) {
    interface_.SetAbsolutePosition(Position.Pan, Position.Tilt, Position.Zoom);
}

void T360DewarpEngineAxis2::ApplyStep(const TDewarpPosition& Step) {
    interface_.SetRelativePosition(Step.Pan, Step.Tilt, Step.Zoom);
}

QString T360DewarpEngineAxis2::SaveEngineData() {
    // Held throughout, so orientation, view and position are read without a restore or view change
    // in between.
    std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
    TDewarpDataWriter writer;
    WriteCommonEngineData(writer, interface_.GetTiltOrientation());
    writer.Add(QStringLiteral("VI"), interface_.GetViewType());
    writer.AddToolbar(u"TO", Toolbar()->SaveToolbarData());
    writer.AddPosition(QStringLiteral("PTZ"), ReadPosition());
    return writer.Text();
}

void T360DewarpEngineAxis2::LoadEngineData(const QString& Data) {
    std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
    const TDewarpDataReader reader(Data);
    SetDewarpEnabled(reader.Text(QStringLiteral("EN")).trimmed() == QLatin1String("1"));
    const int orientation = reader.Integer(QStringLiteral("CA"), toAxis2Ceiling);
    // Missing "CA" counts as ceiling. On a mismatch only the enabled state above has been taken
    // over; view, position and toolbar stay as they are.
    if (orientation != interface_.GetTiltOrientation())
        return;
    interface_.SetTiltOrientation(orientation);
    // Data without "VI" selects the single view, and a missing "PTZ" applies the default position
    // rather than keeping the current one.
    interface_.SetViewType(reader.Integer(QStringLiteral("VI"), vtSingle));
    const TDewarpPosition p = reader.Position(QStringLiteral("PTZ"), {});
    interface_.SetAbsolutePosition(p.Pan, p.Tilt, p.Zoom);
    T360DewarpToolbarData toolbar;
    toolbar.LoadParamsString(reader.Text(QStringLiteral("TO")));
    Toolbar()->LoadToolbarData(toolbar);
}

bool T360DewarpEngineAxis2::DewarpImage(const TVideoFrame&, const TFastDIB& Source, TFastDIB& Target, int,
                                        int) {
    return interface_.Dewarp(Source, Target);
}
