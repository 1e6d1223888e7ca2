/*
 * Records changes in a matrix of screen objects as timed actions, and replays them by bringing the
 * matrix to the state of a given time. While recording, the Matrix... handlers turn changes into
 * script actions, and the script reports each one back for the log. In replay,
 * ReproduceMatrixState takes a state from the index, keeps it as pending and posts a call that
 * applies it cell by cell. The index is built from the script on first use, so code that changes
 * or replaces the script must drop it. Play does nothing until a file has loaded.
 */
#include "player/sequence/MediaPlayerPlaybackScript.h"

#include "domain/objects/SystemObjects.h"
#include "foundation/threads/DeferredExecute.h"
#include "foundation/util/PackedStrings.h"
#include "platform/base/Exception.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/window/MediaPlayerCameras.h"
#include "player/window/MediaPlayerWindow.h"
#include "ui/controls/FormTexts.h"

#include <QFileInfo>

namespace {

QString Text(const char* Key) {
    const TFormTexts texts({QStringLiteral("TF_MediaPlayer")});
    return texts.Text(QString::fromLatin1(Key));
}

// The passes that complete a state in the automatic grid, where a removal moves later cameras.
constexpr int kApplyPasses = 3;

TMediaPlayerPlaybackScript::TWindowAccess AccessOf(TF_MediaPlayer* MediaPlayer) {
    // Checked first because the lines below use the pointer. The lambdas keep it as well, so the
    // window has to outlive them.
    if (MediaPlayer == nullptr)
        throw Exception(QStringLiteral("Media Player not provided"));
    TMediaPlayerPlaybackScript::TWindowAccess access;
    access.Matrix = &MediaPlayer->Matrix();
    access.CurrentTime = [MediaPlayer] { return MediaPlayer->GetCurrentTime(); };
    access.Camera = [MediaPlayer](QWidget* Obj) -> const TMediaPlayerObjectData* {
        const IMediaPlayerCamera* camera = MediaPlayer->Cameras().Find(Obj);
        return camera ? &camera->ObjectData() : nullptr;
    };
    // Read once here, so a later change of the option does not reach an existing object.
    access.KeepObjectsOnStyleChange = MediaPlayer->Options().KeepObjectsOnStyleChange;
    return access;
}

} // namespace

TMediaPlayerPlaybackScript::TMediaPlayerPlaybackScript(TF_MediaPlayer* MediaPlayer)
    : TMediaPlayerPlaybackScript(AccessOf(MediaPlayer)) {}

TMediaPlayerPlaybackScript::TMediaPlayerPlaybackScript(TWindowAccess Window)
    : window_(std::move(Window)), script_(std::make_unique<TPlaybackScript>()),
      deferred_(std::make_unique<TDeferredExecute>()) {
    // Needed besides the check in AccessOf, since this constructor also takes an access made
    // elsewhere.
    if (window_.Matrix == nullptr)
        throw Exception(QStringLiteral("Media Player not provided"));
    script_->OnActionAdded = [this](TPlaybackScript*, const TPlaybackScriptAction& Action) {
        WriteLog(Action);
    };
}

// The posted call captures this and uses pending_ and window_, so it has to go before the members
// are destroyed.
TMediaPlayerPlaybackScript::~TMediaPlayerPlaybackScript() {
    // Drops a state not applied yet.
    deferred_.reset();
}

// ---- Recording ----------------------------------------------------------------------------------

void TMediaPlayerPlaybackScript::StartRecording() {
    if (recording_)
        return;
    index_.reset();
    script_->ClearActions();
    if (OnClearLog)
        OnClearLog();
    nextID_ = 0;
    TScreenObjectsMatrix& matrix = *window_.Matrix;
    // Dragging inside the matrix is off while recording; StopRecording turns it on.
    matrix.AllowInternalDrag = false;
    recordingStartTime_ = window_.CurrentTime();
    // The opening picture is stamped 0, not the start time, so a replay from 0 shows it. The style
    // takes ID 0, ahead of the cameras that share its timestamp.
    AddStyleAction(0);
    for (int cell = 0; cell < matrix.CellCount(); ++cell) {
        if (QWidget* obj = matrix.Objects(cell))
            AddCameraAction(obj, 0);
    }
    // Set last, so the handlers ignore changes until the opening picture is stored.
    recording_ = true;
}

void TMediaPlayerPlaybackScript::StopRecording() {
    if (!recording_)
        return;
    recording_ = false;
    recordingStopTime_ = window_.CurrentTime();
    window_.Matrix->AllowInternalDrag = true;
}

void TMediaPlayerPlaybackScript::MatrixObjectAdded(QWidget* Obj) {
    if (recording_)
        AddCameraAction(Obj, window_.CurrentTime());
}

void TMediaPlayerPlaybackScript::MatrixObjectRemoved(QWidget* Obj) {
    if (!recording_)
        return;
    const TMediaPlayerObjectData* camera = window_.Camera(Obj);
    if (camera == nullptr)
        return;
    // The cell comes from IndexOf, so this has to be called while the object is still in the
    // matrix.
    AddAction(std::make_unique<TPlaybackScriptActionRemoveObject>(
        nextID_++, window_.CurrentTime(), window_.Matrix->IndexOf(Obj), camera->Name));
}

void TMediaPlayerPlaybackScript::MatrixScreenStyleChanged() {
    if (recording_)
        AddStyleAction(window_.CurrentTime());
}

void TMediaPlayerPlaybackScript::AddCameraAction(QWidget* Obj, TDateTime Timestamp) {
    const TMediaPlayerObjectData* camera = window_.Camera(Obj);
    // Objects that aren't cameras return before nextID_ is used, so they leave no gap in the IDs.
    if (camera == nullptr)
        return;
    AddAction(std::make_unique<TPlaybackScriptActionAddCamera>(
        nextID_++, Timestamp, camera->DUID, camera->Name, camera->Server, window_.Matrix->IndexOf(Obj)));
}

void TMediaPlayerPlaybackScript::AddStyleAction(TDateTime Timestamp) {
    AddAction(std::make_unique<TPlaybackScriptActionChangeScreenStyle>(
        nextID_++, Timestamp, window_.Matrix->ScreenStyleID(), window_.Matrix->ScreenStyleData()));
}

void TMediaPlayerPlaybackScript::AddAction(std::unique_ptr<TPlaybackScriptAction> Action) {
    // The index was built without this action and would give outdated states.
    index_.reset();
    script_->AddAction(std::move(Action));
}

void TMediaPlayerPlaybackScript::WriteLog(const TPlaybackScriptAction& Action) {
    if (!OnLog)
        return;
    if (const auto* add = dynamic_cast<const TPlaybackScriptActionAddCamera*>(&Action))
        OnLog(Action.ID, Text("IDS_54"), add->Name, Action.Timestamp);
    else if (const auto* remove = dynamic_cast<const TPlaybackScriptActionRemoveObject*>(&Action))
        OnLog(Action.ID, Text("IDS_55"), remove->ObjectName, Action.Timestamp);
    else if (const auto* style = dynamic_cast<const TPlaybackScriptActionChangeScreenStyle*>(&Action))
        OnLog(Action.ID, Text("IDS_56"), QString::number(style->StyleID), Action.Timestamp);
}

// ---- The file -----------------------------------------------------------------------------------

void TMediaPlayerPlaybackScript::GetCameras(TMediaPlayerPlaybackCameraLinkList& List) const {
    script_->GetCameras(List);
}

void TMediaPlayerPlaybackScript::SaveToFile(const QString& Filename) const {
    script_->SaveToFile(Filename);
}

QByteArray TMediaPlayerPlaybackScript::Serialize() const {
    return script_->Actions().Serialize();
}

bool TMediaPlayerPlaybackScript::LoadFromFile(const QString& Filename) {
    if (!QFileInfo(Filename).isFile())
        return false;
    // Read aside: a failed load keeps the script that was loaded.
    auto loaded = std::make_unique<TPlaybackScript>();
    try {
        loaded->LoadFromFile(Filename);
    } catch (const std::exception&) {
        return false;
    }
    // Handed over only after the read, so loaded actions write no log lines.
    loaded->OnActionAdded = script_->OnActionAdded;
    index_.reset();
    script_ = std::move(loaded);
    loaded_ = true;
    return true;
}

// ---- Replay -------------------------------------------------------------------------------------

void TMediaPlayerPlaybackScript::Play() {
    if (!loaded_)
        return;
    playing_ = true;
    ReproduceMatrixState(0);
}

void TMediaPlayerPlaybackScript::ReproduceMatrixState(TDateTime Timestamp) {
    if (!index_)
        index_ = std::make_unique<TPlaybackReplayIndex>(script_->Actions(), window_.KeepObjectsOnStyleChange);
    // Read before pending_ is replaced. If a call is already posted, only the state changes: three
    // requests in a row lead to one call that applies the last.
    const bool posted = pending_ != nullptr;
    pending_ = std::make_unique<TPlaybackReplayState>(index_->StateAt(Timestamp));
    if (!posted)
        deferred_->Execute([this] { ApplyPendingState(); }, etPost);
}

void TMediaPlayerPlaybackScript::ApplyPendingState() {
    // Taken out first, so a request made while the state is being applied finds pending_ empty and
    // posts a new call.
    const std::unique_ptr<TPlaybackReplayState> state = std::move(pending_);
    if (!state)
        return;
    // Stops early once a pass changes nothing. If the grid shows A, B, C and only A is wanted,
    // removing B moves C to cell 1, which the pass has already handled, so the next pass removes
    // C.
    for (int pass = 0; pass < kApplyPasses && ApplyState(*state); ++pass) {
    }
}

bool TMediaPlayerPlaybackScript::ApplyState(const TPlaybackReplayState& State) {
    TScreenObjectsMatrix& matrix = *window_.Matrix;
    bool changed = false;
    // The style comes first because it decides the cells that the cameras go into.
    if (State.StyleID != matrix.ScreenStyleID()) {
        matrix.LoadScreenStyle(State.StyleID, State.StyleData);
        changed = true;
    }
    for (int cell = 0; cell < State.Cameras.size(); ++cell) {
        const TMediaPlayerPlaybackCameraLink& entry = State.Cameras.at(cell);
        QWidget* obj = matrix.Objects(cell);
        if (entry.IsClear()) {
            if (obj != nullptr) {
                matrix.RemoveObject(cell);
                changed = true;
            }
            continue;
        }
        const QString id = EncodeObjectReference(entry.DUID, entry.Name, entry.ServerID);
        if (obj == nullptr) {
            // AddObject stands left of the ||, so it runs even when changed is already true.
            changed = matrix.AddObject(soCamera, id, {}, {}, cell) || changed;
            continue;
        }
        // Null for an object that isn't a camera, which is then replaced. A matching camera is
        // left untouched.
        const TMediaPlayerObjectData* shown = window_.Camera(obj);
        if (shown && TMediaPlayerCameras::SameCamera(*shown, entry.DUID, entry.Name, entry.ServerID))
            continue;
        matrix.ReplaceObject(cell, soCamera, id, {}, {});
        changed = true;
    }
    return changed;
}
