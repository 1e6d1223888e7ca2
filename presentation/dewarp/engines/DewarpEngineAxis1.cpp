/*
 * Dewarps fisheye frames with one movable view, through a table of library entry points. A wrapper
 * owns one library instance, and the engine passes it frames, moves and restored state. A frame is
 * copied to a 32-bit buffer, changed there by the library and copied on to the target. The library
 * holds the current position, so reading and saving ask it rather than the engine. The mounting
 * orientation comes from the configuration at construction, and saved positions are restored only
 * when theirs matches it.
 */
#include "presentation/dewarp/engines/DewarpEngineAxis1.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/util/GeneralFunctions.h"
#include "presentation/dewarp/engines/DewarpEngineCommon.h"

// ----- wrapper -----

const TAxis1EntryPoints*& Axis1Library() {
    // Returns the pointer itself by reference, so a caller can put another table in its place. A
    // wrapper copies the pointer when it is made, so a change reaches only engines built
    // afterwards.
    static const TAxis1EntryPoints* library = &FisheyeAxis1EntryPoints();
    return library;
}

// With no table or an incomplete one, `library_` stays null and `handle_` 0. A non-zero handle
// therefore implies a valid `library_`, which is why the other methods test the handle alone.
T360DewarpInterfaceAxis1::T360DewarpInterfaceAxis1(const TAxis1EntryPoints* Library) {
    if (Library && Library->Complete()) {
        library_ = Library;
        handle_ = library_->CreateInstance();
    }
}

T360DewarpInterfaceAxis1::~T360DewarpInterfaceAxis1() {
    if (handle_)
        library_->ReleaseInstance(handle_);
}

void T360DewarpInterfaceAxis1::SetAbsolutePosition(float Pan, float Tilt, float FieldOfView) {
    if (handle_)
        library_->SetAbsolutePosition(handle_, Pan, Tilt, FieldOfView);
}

void T360DewarpInterfaceAxis1::SetRelativePosition(float Pan, float Tilt, float FieldOfView) {
    if (handle_)
        library_->SetRelativePosition(handle_, Pan, Tilt, FieldOfView);
}

void T360DewarpInterfaceAxis1::GetPTZPosition(float& Pan, float& Tilt, float& FieldOfView) const {
    if (handle_)
        library_->GetPTZPosition(handle_, &Pan, &Tilt, &FieldOfView);
}

void T360DewarpInterfaceAxis1::SetLensProfile(const float (&Profile)[3]) {
    if (handle_)
        library_->SetLensProfile(handle_, Profile);
}

void T360DewarpInterfaceAxis1::SetTiltOrientation(int Value) {
    if (handle_)
        library_->SetTiltOrientation(handle_, Value);
}

int T360DewarpInterfaceAxis1::GetTiltOrientation() const {
    // Without an instance the answer is 3, so `LoadEngineData` stops early for saved orientations
    // 0 to 2.
    return handle_ ? library_->GetTiltOrientation(handle_) : toAxis1Undef;
}

bool T360DewarpInterfaceAxis1::Dewarp(const TFastDIB& Source, TFastDIB& Target) {
    if (!handle_)
        return false;
    // The library reads and writes 32-bit rows top-down.
    work_.SetSize(Source.Width(), -Source.AbsHeight(), 32);
    ResizeDIB(Source, work_, TResampleMode::rmNearest);
    const int result =
        library_->Dewarp(handle_, work_.Bits(), int(work_.SizeImage()), work_.Width(), work_.AbsHeight());
    // The copy back runs before the result is judged, so `Target` is written even when the library
    // reports 0.
    ResizeDIB(work_, Target, TResampleMode::rmNearest);
    return result != 0;
}

// ----- engine -----

const T360DewarpEngineClass T360DewarpEngineAxis1::Class =
    DewarpEngineClassOf<T360DewarpEngineAxis1>("T360DewarpEngineAxis1");

T360DewarpEngineAxis1::T360DewarpEngineAxis1(const QByteArray& RawData)
    : T360VendorDewarpEngine(RawData, [](const T360DewarpEngineConfigAxis1&) {
          return T360DewarpInterfaceAxis1(Axis1Library());
      }) {
    SetToolbar(std::make_unique<T360DewarpToolbarAxis1>());
    static const float profile[3] = {-0.022618674f, -0.014994084f, -0.368175f};
    interface_.SetLensProfile(profile);
    // The configured value is the library's own numbering here, with no offset: 1 is
    // `toAxis1Wall`.
    interface_.SetTiltOrientation(Config().CameraPosition);
}

TDewarpPosition T360DewarpEngineAxis1::ReadPosition() {
    // The zeros matter: without an instance the call leaves them untouched and the position reads
    // as 0, 0, 0.
    float pan = 0, tilt = 0, zoom = 0;
    interface_.GetPTZPosition(pan, tilt, zoom);
    return {pan, tilt, zoom};
}

void T360DewarpEngineAxis1::StartMove(const TDewarpPosition& Request, bool, int) {
    // The request is taken as a step whatever the flag says. A simple pan of 0.5 degrees repeated
    // 20 times asks for 10 degrees in all.
    motion_.StartSteps(Request, PressTicks);
}

// Each step sets the position it reached (handing it to the relative entry would add it to the
// view).
void T360DewarpEngineAxis1::ApplyPosition(const TDewarpPosition& Position) {
    interface_.SetAbsolutePosition(float(Position.Pan), float(Position.Tilt), float(Position.Zoom));
}

void T360DewarpEngineAxis1::ApplyStep(const TDewarpPosition& Step) {
    interface_.SetRelativePosition(float(Step.Pan), float(Step.Tilt), float(Step.Zoom));
}

QString T360DewarpEngineAxis1::SaveEngineData() {
    std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
    TDewarpDataWriter writer;
    WriteCommonEngineData(writer, interface_.GetTiltOrientation());
    writer.AddToolbar(u"TO", Toolbar()->SaveToolbarData());
    writer.AddPosition(QStringLiteral("PTZ"), ReadPosition());
    return writer.Text();
}

void T360DewarpEngineAxis1::LoadEngineData(const QString& Data) {
    std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
    const TDewarpDataReader reader(Data);
    // Applied ahead of the orientation check, so data from another mounting still switches
    // dewarping on or off but changes neither position nor toolbar.
    SetDewarpEnabled(reader.Text(QStringLiteral("EN")).trimmed() == QLatin1String("1"));
    const int orientation = reader.Integer(QStringLiteral("CA"), 0);
    if (orientation != interface_.GetTiltOrientation())
        return;
    pending_ = reader.Position(QStringLiteral("PTZ"), {}, dpSingle);
    pendingOrientation_ = orientation;
    interface_.SetAbsolutePosition(float(pending_.Pan), float(pending_.Tilt), float(pending_.Zoom));
    T360DewarpToolbarData toolbar;
    toolbar.LoadParamsString(reader.Text(QStringLiteral("TO")));
    Toolbar()->LoadToolbarData(toolbar);
}

bool T360DewarpEngineAxis1::DewarpImage(const TVideoFrame&, const TFastDIB& Source, TFastDIB& Target, int,
                                        int) {
    const bool result = interface_.Dewarp(Source, Target);
    // An all-zero position means nothing is waiting, and clearing it makes the repeat happen once.
    // Until then a move made since the restore is overridden here.
    if (pending_ != TDewarpPosition{} && interface_.GetTiltOrientation() == pendingOrientation_) {
        interface_.SetAbsolutePosition(float(pending_.Pan), float(pending_.Tilt), float(pending_.Zoom));
        pending_ = {};
    }
    return result;
}
