/*
 * Connects the sequence-export tool panel, the window's playback script and the exporting control.
 * A window part owns the script, feeds it the matrix's events and the playback time through hooks,
 * sends its log lines to the panel and registers the handler. The handler passes the panel's
 * buttons on: recording goes straight to the script, while an export first puts the recorded
 * cameras back on the matrix and polls until their video sessions are open. Only then does the
 * exporting control get the cameras and the recorded period.
 */
#include "player/sequence/MediaPlayerToolPanelHandlerSequenceExport.h"

#include "domain/objects/SystemObjects.h"
#include "foundation/util/PackedStrings.h"
#include "player/camera/PlaybackCamera.h"
#include "player/exporting/MediaPlayerExportingControl.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/panels/MediaPlayerToolPanels.h"
#include "player/sequence/MediaPlayerPlaybackScript.h"
#include "player/window/MediaPlayerWindow.h"

#include <QTimer>

namespace {

// How often and how long an export waits for the cameras put back on the screen.
constexpr std::chrono::milliseconds kPlacingCheck{20};
constexpr std::chrono::seconds kPlacingLimit{10};

} // namespace

TMediaPlayerToolPanelHandlerSequenceExport::TMediaPlayerToolPanelHandlerSequenceExport(
    TF_MediaPlayer* AMediaPlayer, TMediaPlayerPlaybackScript* Script)
    : TMediaPlayerToolPanelHandlerOf(AMediaPlayer), script_(Script) {}

void TMediaPlayerToolPanelHandlerSequenceExport::BindPanel(TF_MediaPlayerToolPanelSequenceExport& Panel) {
    Panel.OnStartRecording = [this] { script_->StartRecording(); };
    Panel.OnStopRecording = [this] { script_->StopRecording(); };
    Panel.OnStartExport = [this](const TPlaybackExportConfigData& Config) { HandleOnStartExport(Config); };
    Panel.OnStopExport = [this] { StopExporting(); };
}

// Without an exporting control this returns before the matrix is touched, so the screen stays as
// it was.
void TMediaPlayerToolPanelHandlerSequenceExport::HandleOnStartExport(
    const TPlaybackExportConfigData& Config) {
    TMediaPlayerExportingControl* control = MediaPlayerExportingControl(MediaPlayer());
    if (control == nullptr)
        return;
    TMediaPlayerPlaybackCameraLinkList cameras;
    script_->GetCameras(cameras);
    TScreenObjectsMatrix& matrix = MediaPlayer().Matrix();
    matrix.RemoveObjects();
    matrix.LoadScreenStyle(0);
    // Cell -1 lets the matrix pick the place; in the automatic grid, cameras A, B and C land in
    // cells 0, 1 and 2.
    for (const TMediaPlayerPlaybackCameraLink& camera : cameras)
        matrix.AddObject(soCamera, EncodeObjectReference(camera.DUID, camera.Name, camera.ServerID), {}, {},
                         -1);
    pendingCameras_ = cameras;
    pendingConfig_ = Config;
    // The recorded period replaces whatever times the panel's settings carry: a recording from 0.5
    // s to 6 s exports exactly that span.
    pendingConfig_.InitialTime = script_->RecordingStartTime();
    pendingConfig_.FinalTime = script_->RecordingStopTime();
    waitStarted_ = std::chrono::steady_clock::now();
    // The new serial makes a check still queued for an earlier export return without effect.
    StartWhenPlaced(++serial_);
}

// Empty cells and panes that are not playback cameras do not hold the export back, so a matrix
// without such cameras counts as placed at once.
bool TMediaPlayerToolPanelHandlerSequenceExport::CamerasPlaced() const {
    const TScreenObjectsMatrix& matrix = MediaPlayer().Matrix();
    for (int cell = 0; cell < matrix.CellCount(); ++cell) {
        const auto* camera = dynamic_cast<const TPlaybackCamera*>(matrix.Objects(cell));
        if (camera != nullptr && !camera->Layer(mkVideo).IsSessionOpened())
            return false;
    }
    return true;
}

// Checks again every 20 ms until the cameras are ready. After 10 s it starts the export anyway, so
// one camera that cannot open does not block it forever.
void TMediaPlayerToolPanelHandlerSequenceExport::StartWhenPlaced(int Serial) {
    if (Serial != serial_)
        return;
    if (!CamerasPlaced() && std::chrono::steady_clock::now() - waitStarted_ < kPlacingLimit) {
        // The panel is the timer's context object, so Qt drops the pending check if the panel is
        // destroyed first.
        QTimer::singleShot(kPlacingCheck, &GetPanel(), [this, Serial] { StartWhenPlaced(Serial); });
        return;
    }
    ++serial_;
    if (TMediaPlayerExportingControl* control = MediaPlayerExportingControl(MediaPlayer()))
        control->StartExporting(pendingCameras_, pendingConfig_);
}

// Raising the serial also cancels an export that is still waiting: a check queued with serial 5
// finds 6 and returns.
void TMediaPlayerToolPanelHandlerSequenceExport::StopExporting() {
    ++serial_;
    if (TMediaPlayerExportingControl* control = MediaPlayerExportingControl(MediaPlayer()))
        control->StopExporting(true);
}

namespace {

// The window's playback script, bound to the window's hooks while it lives.
class TSequenceExportPart final : public TMediaPlayerWindowPart {
public:
    explicit TSequenceExportPart(TF_MediaPlayer& Window) : Script(&Window), window_(Window) {
        TScreenObjectsMatrix& matrix = Window.Matrix();
        TMediaPlayerCollaborators& hooks = Window.Collaborators;
        // The earlier hooks are kept, called first by the new ones, and put back by the
        // destructor.
        previousAdded_ = matrix.OnObjectAdded;
        previousRemoved_ = matrix.OnObjectRemoved;
        previousTimeChanged_ = hooks.TimeChanged;
        matrix.OnObjectAdded = [this](TScreenObjectsMatrix* Sender, QWidget* Obj) {
            if (previousAdded_)
                previousAdded_(Sender, Obj);
            Script.MatrixObjectAdded(Obj);
        };
        matrix.OnObjectRemoved = [this](TScreenObjectsMatrix* Sender, QWidget* Obj) {
            if (previousRemoved_)
                previousRemoved_(Sender, Obj);
            Script.MatrixObjectRemoved(Obj);
        };
        hooks.TimeChanged = [this](double Time) {
            if (previousTimeChanged_)
                previousTimeChanged_(Time);
            if (Script.Playing())
                Script.ReproduceMatrixState(Time);
        };
        hooks.ScriptReplaying = [this] { return Script.Playing(); };
        hooks.ScreenStyleChosen = [this] { Script.MatrixScreenStyleChanged(); };
        // False tells the caller that no script was loaded; playing starts only after a successful
        // load.
        hooks.StartScript = [this](const QString& File) {
            if (!Script.LoadFromFile(File))
                return false;
            Script.Play();
            return true;
        };
        hooks.PlaybackStopped = [this] {
            if (auto* panel = Handler().Panel())
                panel->PlaybackStopped();
        };
        // The control is looked up once, here, so it must exist before this part is created for
        // exports to receive the script. The bytes are produced when asked for, not now.
        if (TMediaPlayerExportingControl* control = MediaPlayerExportingControl(Window))
            control->PlaybackScriptData = [this] { return Script.Serialize(); };
        Script.OnClearLog = [this] { Handler().GetPanel().ClearLog(); };
        Script.OnLog = [this](int ID, const QString& Action, const QString& Obj, TDateTime Timestamp) {
            Handler().GetPanel().AddLog(ID, Action, Obj, Timestamp);
        };
        Window.ToolPanels().SetHandler(
            mtSequenceExport, std::make_unique<TMediaPlayerToolPanelHandlerSequenceExport>(&Window, &Script));
    }

    // Runs before Script is destroyed, so no hook that captured this part is left on the window or
    // the exporting control.
    ~TSequenceExportPart() override {
        TScreenObjectsMatrix& matrix = window_.Matrix();
        matrix.OnObjectAdded = previousAdded_;
        matrix.OnObjectRemoved = previousRemoved_;
        TMediaPlayerCollaborators& hooks = window_.Collaborators;
        hooks.TimeChanged = previousTimeChanged_;
        hooks.ScriptReplaying = nullptr;
        hooks.ScreenStyleChosen = nullptr;
        hooks.StartScript = nullptr;
        hooks.PlaybackStopped = nullptr;
        if (TMediaPlayerExportingControl* control = MediaPlayerExportingControl(window_))
            control->PlaybackScriptData = nullptr;
    }

    TMediaPlayerPlaybackScript Script;

private:
    // The cast relies on the constructor having registered this handler type under
    // mtSequenceExport; the log callbacks look it up on each call.
    TMediaPlayerToolPanelHandlerSequenceExport& Handler() const {
        return *static_cast<TMediaPlayerToolPanelHandlerSequenceExport*>(
            window_.ToolPanels().Handler(mtSequenceExport));
    }

    TF_MediaPlayer& window_;
    std::function<void(TScreenObjectsMatrix*, QWidget*)> previousAdded_;
    std::function<void(TScreenObjectsMatrix*, QWidget*)> previousRemoved_;
    std::function<void(double)> previousTimeChanged_;
};

} // namespace

std::unique_ptr<TMediaPlayerWindowPart> MakeMediaPlayerSequenceExport(TF_MediaPlayer& Window) {
    return std::make_unique<TSequenceExportPart>(Window);
}

// Returns nullptr when the window has no sequence-export part. The part keeps ownership, so the
// pointer is valid only while the part lives.
TMediaPlayerPlaybackScript* MediaPlayerPlaybackScript(const TF_MediaPlayer& Window) {
    for (const auto& part : Window.Parts()) {
        if (auto* sequence = dynamic_cast<TSequenceExportPart*>(part.get()))
            return &sequence->Script;
    }
    return nullptr;
}
