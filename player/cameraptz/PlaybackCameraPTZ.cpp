/*
 * Extends the playback camera with a PTZ control and an optional dewarp engine. Mouse input goes
 * mostly through ptzControl_, whose handlers pass the operations on to dewarpEngine_ when there is
 * one; the engine reports a change, which requests a composition, and the composition has the
 * engine draw the frame and then updates the overlays. SetLensData replaces the engine, and the
 * pointer is only swapped under the bitmap lock, because the composition reads it. While a lens
 * other than ltNormal has no engine, a message box overlay is shown instead.
 */
#include "player/cameraptz/PlaybackCameraPTZ.h"

#include "foundation/graphics/DIBPainter.h"
#include "foundation/l10n/DTraducao.h"
#include "presentation/dewarp/DewarpEngine.h"
#include "presentation/objectlinks/VisualObjectLinksRender.h"
#include "presentation/ptz/control/PTZControl.h"
#include "presentation/render/VideoRenderOverlay.h"

#include <QFont>

namespace {

constexpr int kBoxWidth = 250;
constexpr int kBoxHeight = 24;
constexpr int kBoxPointSize = 11;
constexpr int kCentringSpeed = 100;
constexpr int kWheelZoomSpeed = 30;

// White with a one-pixel black frame and the message in red, centred.
void DrawMissingLibraryBox(TFastDIB& box) {
    box.SetSize(kBoxWidth, -kBoxHeight, 24);
    TDIBPainter painter(box);
    if (!painter.isActive())
        return;
    painter.fillRect(0, 0, kBoxWidth, kBoxHeight, Qt::white);
    painter.setPen(Qt::black);
    // The outline reaches one pixel past the given size, so 249 x 23 puts the last column at 249
    // and the last row at 23, just inside the box.
    painter.drawRect(0, 0, kBoxWidth - 1, kBoxHeight - 1);
    painter.setPen(Qt::red);
    painter.setFont(QFont(QStringLiteral("Verdana"), kBoxPointSize));
    painter.drawText(QRect(0, 0, kBoxWidth, kBoxHeight), Qt::AlignCenter | Qt::TextSingleLine,
                     GetLocalizedText(QStringLiteral("IDS_1021")));
}

} // namespace

TPlaybackCameraPTZ::TPlaybackCameraPTZ(QWidget* parent)
    : TPlaybackCamera(parent), objectLinksRender_(std::make_unique<TVisualObjectLinksRender>(this)) {
    // Needed from the start: the mouse handlers use ptzControl_ without a null test.
    NewPTZControl();
}

// The order matters. The overlays are freed here, while the camera can still take them back, and
// the engine goes after the control, whose handlers refer to it. FreeDewarpEngine takes the bitmap
// lock itself, so it is called after the unlock.
TPlaybackCameraPTZ::~TPlaybackCameraPTZ() {
    Shutdown();
    objectLinksRender_.reset();
    BloquearBitmap();
    LiberarOverlay(missingLibraryBox_);
    DesbloquearBitmap();
    ptzControl_.reset();
    FreeDewarpEngine();
}

// The control is replaced, not updated: a pointer to the old one is no longer valid afterwards,
// and the PTZ mode is back at pcmImagePTZ, so a different mode has to be set again.
void TPlaybackCameraPTZ::SetConnectionData(const TServerConnectionData& data) {
    TPlaybackCamera::SetConnectionData(data);
    NewPTZControl();
}

// Wires a complete control before it replaces the old one. The handlers capture the camera and
// look at dewarpEngine_ at each call, so a later change of engine needs no new wiring, and an
// operation that arrives without an engine does nothing.
void TPlaybackCameraPTZ::NewPTZControl() {
    TCameraConnectionData connection;
    connection.SetDefaults();
    connection.UseRelay = true;
    auto control = std::make_unique<TPTZControl>(connection);
    control->SetPTZMode(pcmImagePTZ);
    control->OnGetAreaOfInterest = [this](TPTZControl*, TVideoRenderAreaOfInterest& Area) {
        Area = GetAreaOfInterest();
    };
    control->OnSetAreaOfInterest = [this](TPTZControl*, const TVideoRenderAreaOfInterest& Area,
                                          int AnimationTime) {
        SetAOIAnimationTime(AnimationTime);
        SetAreaOfInterest(Area);
    };
    control->OnSimplePTZ = [this](TPTZControl*, TPTZSimpleOperation Operation, int Speed) {
        if (dewarpEngine_)
            dewarpEngine_->SimplePTZ(Operation, Speed);
    };
    control->OnRelativePTZ = [this](TPTZControl*, TPTZAROperation Operation, int Value, int Speed) {
        if (dewarpEngine_)
            dewarpEngine_->RelativePTZ(Operation, Value, Speed);
    };
    control->OnSimultaneousPT = [this](TPTZControl*, int XPos, int YPos, int Width, int Height, int Speed) {
        if (dewarpEngine_)
            dewarpEngine_->SimultaneousPT(XPos, YPos, Width, Height, Speed);
    };
    control->OnAbsolutePTZ = [this](TPTZControl*, TPTZAROperation Operation, int Value, int Speed) {
        if (dewarpEngine_)
            dewarpEngine_->AbsolutePTZ(Operation, Value, Speed);
    };
    control->OnAreaZoom = [this](TPTZControl*, const TRect& Rect, int Width, int Height, int Speed) {
        // TRect's right and bottom lie one past the area, while a QRect made from two points
        // includes both. Left 10 and Right 110 become 10 to 109, still 100 wide.
        if (dewarpEngine_)
            dewarpEngine_->AreaZoom(
                QRect(QPoint(Rect.Left, Rect.Top), QPoint(Rect.Right - 1, Rect.Bottom - 1)), Width, Height,
                Speed);
    };
    control->OnJoystickPTZ = [this](TPTZControl*, int PanScale, int PanSpeedMin, int PanSpeedMax, int PanPos,
                                    int TiltScale, int TiltSpeedMin, int TiltSpeedMax, int TiltPos,
                                    int ZoomScale, int ZoomMin, int ZoomMax, int ZoomPos) {
        if (dewarpEngine_)
            dewarpEngine_->JoystickPTZ(PanScale, PanSpeedMin, PanSpeedMax, PanPos, TiltScale, TiltSpeedMin,
                                       TiltSpeedMax, TiltPos, ZoomScale, ZoomMin, ZoomMax, ZoomPos);
    };
    control->OnPTZSupport = [this](TPTZControl*, TPTZSupportList& Support) {
        // Without an engine the list is reset to an empty one, so nothing from an earlier engine
        // stays in it.
        Support = dewarpEngine_ ? dewarpEngine_->GetPTZSupportList() : TPTZSupportList();
    };
    control->OnPTZJoystickSupport = [this](TPTZControl*, TPTZJoystickSupportList& Support) {
        Support = dewarpEngine_ ? dewarpEngine_->GetPTZJoystickSupportList() : TPTZJoystickSupportList();
    };
    ptzControl_ = std::move(control);
}

void TPlaybackCameraPTZ::FreeDewarpEngine() {
    // The composition reads the engine under the bitmap lock.
    std::unique_ptr<T360DewarpEngine> engine;
    BloquearBitmap();
    engine = std::move(dewarpEngine_);
    if (engine)
        engine->ReleaseOverlays();
    DesbloquearBitmap();
    // Destroyed after the unlock, so the composition does not wait for the engine's destructor.
    engine.reset();
}

// Stores the lens first, then frees the old engine before making the new one, so two engines never
// exist together. A composition in between finds no engine and treats the lens as one without a
// library.
void TPlaybackCameraPTZ::SetLensData(const TCameraDataLens& lens, T360DewarpEngineType engineType) {
    BloquearBitmap();
    lens_ = lens;
    dewarpEngineType_ = engineType;
    DesbloquearBitmap();
    FreeDewarpEngine();
    // A raise leaves the camera without an engine, showing the missing-library box.
    struct TRecompose {
        TPlaybackCameraPTZ* Camera;
        // Runs on every way out: the return without an engine, a raise, and the normal end, when
        // the new engine is already in place.
        ~TRecompose() { Camera->RequestComposition(); }
    } recompose{this};
    std::unique_ptr<T360DewarpEngine> engine =
        CreateLensDewarpEngine(lens.LensType, engineType, lens.LensData);
    if (!engine)
        return;
    // The handlers are set before the engine is published below, since the composition may ask it
    // for overlays as soon as the lock is released.
    engine->OnChange = [this](T360DewarpEngine*) { RequestComposition(); };
    engine->OnCreateOverlay = [this](T360DewarpEngine*, TVideoRenderOverlay*& Overlay) {
        Overlay = CriarOverlay();
    };
    engine->OnReleaseOverlay = [this](T360DewarpEngine*, TVideoRenderOverlay*& Overlay) {
        LiberarOverlay(Overlay);
    };
    BloquearBitmap();
    dewarpEngine_ = std::move(engine);
    DesbloquearBitmap();
}

// ---- Composition ----

void TPlaybackCameraPTZ::ComposeDewarp(TFastDIB& frame, bool waitingFirstFrame,
                                       const TVideoFrame& compressed) {
    if (!dewarpEngine_ || waitingFirstFrame)
        return;
    const QSize control = ClientSize();
    dewarpEngine_->Dewarp(compressed, frame, control.width(), control.height());
}

void TPlaybackCameraPTZ::DrawOverlaysBeforeBars() {
    TPlaybackCamera::DrawOverlaysBeforeBars();
    objectLinksRender_->Render();
}

void TPlaybackCameraPTZ::DrawOverlaysAfterBand() {
    UpdateMissingLibraryBox();
    if (dewarpEngine_) {
        const QSize control = ClientSize();
        // An engine may be present with a normal lens too; its overlays are then given back
        // instead of placed.
        if (lens_.LensType != ltNormal)
            dewarpEngine_->UpdateOverlays(BarsHeight(), control.width(), control.height());
        else
            dewarpEngine_->ReleaseOverlays();
    }
    TPlaybackCamera::DrawOverlaysAfterBand();
}

// Called at each overlay pass. The box is created and drawn once, then only moved, and it is freed
// as soon as an engine exists or the lens is normal. If no overlay can be had, the next pass tries
// again.
void TPlaybackCameraPTZ::UpdateMissingLibraryBox() {
    if (dewarpEngine_ || lens_.LensType == ltNormal) {
        LiberarOverlay(missingLibraryBox_);
        return;
    }
    if (!missingLibraryBox_) {
        missingLibraryBox_ = CriarOverlay();
        if (!missingLibraryBox_)
            return;
        missingLibraryBox_->SetDados(0, 0, ovControle, kNoColorKey, false, 255);
        DrawMissingLibraryBox(missingLibraryBox_->IniciarAtualizacaoBitmap());
        missingLibraryBox_->FinalizarAtualizacaoBitmap();
    }
    const QSize control = ClientSize();
    // Centred by halves: a 640 x 480 control puts the box at 320 - 125 = 195 and 240 - 12 = 228.
    // In a control narrower than the box, x becomes negative and both sides are cut.
    missingLibraryBox_->SetPos(control.width() / 2 - kBoxWidth / 2, control.height() / 2 - kBoxHeight / 2);
}

// ---- Input ----

bool TPlaybackCameraPTZ::MouseDownBeforeMotionAreas(Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                                    int x, int y) {
    // The toolbar is tried first, so that a click on it does not also centre the view. Its y
    // counts from below the bars: with bars 20 high, a click at 50 is passed as 30.
    if (button == Qt::LeftButton && dewarpEngine_ && lens_.LensType != ltNormal &&
        dewarpEngine_->ToolbarClicked(x, y - BarsHeight()))
        return true;
    if (ClickToCenter && ptzControl_->PTZSupport(psSimultaneousPT)) {
        const QSize control = ClientSize();
        ptzControl_->SimultaneousPT(-1, x, y, control.width(), control.height(), kCentringSpeed);
        return true;
    }
    return TPlaybackCamera::MouseDownBeforeMotionAreas(button, shift, x, y);
}

void TPlaybackCameraPTZ::DoAreaSelected(const TRect& rect) {
    const QRect image = GetRectBitmap();
    // The size comes from the picture's rectangle, not from the whole control as for the centring
    // click.
    ptzControl_->AreaZoom(-1, rect, image.width(), image.height(), kCentringSpeed);
    TPlaybackCamera::DoAreaSelected(rect);
}

// Calls the engine directly, and only in the pcmOwnerHandlers mode. A new control starts in
// pcmImagePTZ, so the wheel keeps the base camera's behaviour until the mode is changed.
bool TPlaybackCameraPTZ::WheelZoomsDewarpedView(bool zoomIn) {
    if (!dewarpEngine_ || ptzControl_->PTZMode() != pcmOwnerHandlers)
        return false;
    dewarpEngine_->SimplePTZ(zoomIn ? ptzsZoomTele : ptzsZoomWide, kWheelZoomSpeed);
    return true;
}

bool TPlaybackCameraPTZ::DoWheelDown(Qt::KeyboardModifiers shift, QPoint position) {
    // The base handler runs only if the engine did not take the wheel, so one step never zooms
    // twice.
    return WheelZoomsDewarpedView(false) || TPlaybackCamera::DoWheelDown(shift, position);
}

bool TPlaybackCameraPTZ::DoWheelUp(Qt::KeyboardModifiers shift, QPoint position) {
    return WheelZoomsDewarpedView(true) || TPlaybackCamera::DoWheelUp(shift, position);
}
