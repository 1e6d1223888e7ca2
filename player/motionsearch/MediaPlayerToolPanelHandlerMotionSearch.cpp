/*
 * Runs the player's motion search, from the tool panel through the search manager to the timeline.
 * The handler turns panel events into window calls; before a search it checks the period and the
 * cameras' rights, then gives the manager one link per matching pane. The manager's callbacks
 * carry motion data, progress and errors back to the timeline, the panel and the dialogs, with a
 * pane's reference text as the common key. The window part holds the manager and the dialogs,
 * installs the handler, and sets hooks through which the window can query or stop a search.
 */
#include "player/motionsearch/MediaPlayerToolPanelHandlerMotionSearch.h"

#include "foundation/util/Dialogs.h"
#include "foundation/util/PackedStrings.h"
#include "foundation/util/WholeSeconds.h"
#include "platform/base/Format.h"
#include "playback/vault/MediaVault.h"
#include "player/camera/PlaybackCamera.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/panels/MediaPlayerToolPanels.h"
#include "player/start/PlayerStartUp.h"
#include "player/toolbox/MediaPlayerToolBox.h"
#include "player/window/MediaPlayerCameras.h"
#include "ui/controls/FormTexts.h"
#include "ui/timeline/TimelineToolPanel.h"

namespace {

// Adding, adjusting and removing the bars must all use this one name; it is also what lets a stop
// remove the bars of all cameras in one call.
const QString kMotionDataProgress = QStringLiteral("MotionDataProgress");
// Red to black ($00BBGGRR).
const TColor kProgressInitialColor(0x0000FF);
const TColor kProgressFinalColor(0x000000);

// The lookup object is built anew on each call, so the returned text does not depend on any state
// kept here.
QString Text(const char* Key) {
    const TFormTexts texts({QStringLiteral("TF_MediaPlayer")});
    return texts.Text(QString::fromLatin1(Key));
}

// The playback cameras of the screen that stand for a camera (same DUID; name and server without
// regard to case), in the order of the matrix's cells.
std::vector<TPlaybackCamera*> MatchingCameras(const TF_MediaPlayer& Window, const TDUID& DUID,
                                              const QString& Name, const QString& ServerID) {
    // More than one pane can show the same camera, so all matches are collected. The pointers are
    // borrowed from the matrix and are for immediate use.
    std::vector<TPlaybackCamera*> cameras;
    const TScreenObjectsMatrix& matrix = Window.Matrix();
    for (int cell = 0; cell < matrix.CellCount(); ++cell) {
        // The cast gives null for an empty cell as well as for an object of another kind, so one
        // test skips both.
        auto* camera = dynamic_cast<TPlaybackCamera*>(matrix.Objects(cell));
        if (camera != nullptr && camera->GetCameraID() == DUID &&
            camera->GetCameraName().compare(Name, Qt::CaseInsensitive) == 0 &&
            camera->GetServer().compare(ServerID, Qt::CaseInsensitive) == 0)
            cameras.push_back(camera);
    }
    return cameras;
}

} // namespace

// The dialogs are replaceable functions, so the search code can run with other ways of showing
// messages; these are the message box versions.
TMediaPlayerMotionSearchDialogs DefaultMotionSearchDialogs() {
    TMediaPlayerMotionSearchDialogs dialogs;
    dialogs.ShowError = [](QWidget* Owner, const QString& Text) {
        ShowMessageBox(Owner, Text, mbError, mbbOK);
    };
    dialogs.ShowInformation = [](QWidget* Owner, const QString& Text) {
        ShowMessageBox(Owner, Text, mbInformation, mbbOK);
    };
    dialogs.AskYesNo = [](QWidget* Owner, const QString& Text) {
        // Any answer other than Yes counts as a refusal.
        return ShowMessageBox(Owner, Text, mbQuestion, mbbYesNo) == idYes;
    };
    return dialogs;
}

// ---- Handler ------------------------------------------------------------------------------------

TMediaPlayerToolPanelHandlerMotionSearch::TMediaPlayerToolPanelHandlerMotionSearch(
    TF_MediaPlayer* AMediaPlayer, TMediaPlayerMotionSearch& Tool)
    : TMediaPlayerToolPanelHandlerOf(AMediaPlayer), tool_(Tool) {}

TF_MediaPlayerToolPanelMotionSearch* TMediaPlayerToolPanelHandlerMotionSearch::NewPanel() {
    auto* panel = new TF_MediaPlayerToolPanelMotionSearch();
    // The panel takes the option as it stands at creation.
    panel->ObjectDescriptionType = MediaPlayer().Options().ObjectDescriptionType;
    return panel;
}

// The callbacks capture this handler, so it must live as long as the panel can raise them.
// Starting and clearing go through handler methods because they check or ask first; stopping needs
// neither and goes straight to the manager.
void TMediaPlayerToolPanelHandlerMotionSearch::BindPanel(TF_MediaPlayerToolPanelMotionSearch& Panel) {
    Panel.OnCameraSelection = [this](const TDUID& DUID, const QString& Name, const QString& ServerID,
                                     bool Selected) {
        MediaPlayer().ChangeCameraSelection(DUID, Name, ServerID, Selected);
    };
    Panel.OnTimeSelectionChange = [this](TDateTime InitialTime, TDateTime FinalTime) {
        MediaPlayer().ChangeTimeSelection(true, InitialTime, FinalTime);
    };
    Panel.OnStartSearch = [this](const TF_MediaPlayerToolPanelMotionSearch::TMotionSearchConfigData& Data) {
        HandleOnStartSearch(Data);
    };
    Panel.OnStopSearch = [this] { tool_.Manager().StopMotionSearch(); };
    Panel.OnClearData = [this](const TF_MediaPlayerToolPanelMotionSearch::TCameraDataList& Cameras) {
        HandleOnClearData(Cameras);
    };
}

bool TMediaPlayerToolPanelHandlerMotionSearch::CanSearchMotion(
    const TMediaPlayerPlaybackCameraLink& Camera) const {
    TMediaPlayerPlaybackCameraData data;
    // A camera found in the window's list is decided by its right alone. If that right is missing
    // the answer is no, even when the same camera is also among the local ones.
    if (MediaPlayerCamerasList().Locate(Camera.DUID, Camera.Name, Camera.ServerID, data))
        return data.Rights.MotionSearch;
    // For a local camera no right is looked up: being in the list is enough. An unknown camera
    // gets -1 and is refused.
    return IndexOfLocalCamera(MediaPlayer().LocalObjects().Cameras, Camera.DUID, Camera.Name,
                              Camera.ServerID) >= 0;
}

// All checks come before the first change, so a refused request leaves a running search and the
// earlier results as they were.
void TMediaPlayerToolPanelHandlerMotionSearch::HandleOnStartSearch(
    const TF_MediaPlayerToolPanelMotionSearch::TMotionSearchConfigData& Data) {
    TF_MediaPlayer& window = MediaPlayer();
    // Compares whole seconds: 10:00:05.100 to 10:00:05.300 falls within one second, gives 0 and is
    // refused, as is a period whose end lies before its start.
    if (WholeSecond(Data.Config.FinalTime) - WholeSecond(Data.Config.InitialTime) <= 0) {
        tool_.Dialogs.ShowError(&window, Text("IDS_35"));
        return;
    }
    for (const TF_MediaPlayerToolPanelMotionSearch::TCameraData& camera : Data.Cameras) {
        // One camera without permission refuses the whole request, and the message names the first
        // such camera.
        if (!CanSearchMotion({camera.DUID, camera.Name, camera.ServerID})) {
            tool_.Dialogs.ShowError(&window, Format(Text("IDS_29"), {camera.Name}));
            return;
        }
    }
    TPlaybackMotionSearchManager& manager = tool_.Manager();
    // A search still running (its end not yet shown) gives way to the new one.
    manager.StopMotionSearch();
    // Empties the manager of the cameras of the previous search, which would otherwise be searched
    // again. It follows the stop, so no running search loses its cameras.
    manager.ClearCameras();
    for (const TF_MediaPlayerToolPanelMotionSearch::TCameraData& camera : Data.Cameras) {
        // A camera shown in several panes gets a link for each of them; one that is no longer on
        // the screen adds nothing.
        for (TPlaybackCamera* pane : MatchingCameras(window, camera.DUID, camera.Name, camera.ServerID)) {
            // The same reference goes to the link and to the timeline. Results arrive later under
            // the link's reference, so they land in the row cleared here.
            const QString reference = tool_.Reference(pane);
            manager.AddCamera(NewPlaybackCameraMotionSearchLink(*pane, reference));
            window.TimelinePanel().ClearMotionSearchData(reference);
        }
    }
    // Comes after the loop because the search works on the cameras added there. The timeline is
    // then selected, as that is where data and progress appear.
    manager.StartMotionSearch(Data.Config);
    window.ToolBox().SelectButton(mtTimeline);
}

void TMediaPlayerToolPanelHandlerMotionSearch::HandleOnClearData(
    const TF_MediaPlayerToolPanelMotionSearch::TCameraDataList& Cameras) {
    TF_MediaPlayer& window = MediaPlayer();
    if (!tool_.Dialogs.AskYesNo(&window, Text("IDS_34")))
        return;
    for (const TF_MediaPlayerToolPanelMotionSearch::TCameraData& camera : Cameras) {
        for (TPlaybackCamera* pane : MatchingCameras(window, camera.DUID, camera.Name, camera.ServerID)) {
            // The pane and the timeline are cleared separately; doing just one would leave old
            // results visible in the other.
            pane->ClearMotionSearchData();
            window.TimelinePanel().ClearMotionSearchData(tool_.Reference(pane));
        }
    }
    // The progress of a search whose results are gone would tell of what is no longer there.
    if (TF_MediaPlayerToolPanelMotionSearch* panel = Panel())
        panel->ClearProgress();
}

// ---- The window part ----------------------------------------------------------------------------

TMediaPlayerMotionSearch::TMediaPlayerMotionSearch(TF_MediaPlayer& Window)
    : Dialogs(DefaultMotionSearchDialogs()), window_(Window) {
    auto handler = std::make_unique<TMediaPlayerToolPanelHandlerMotionSearch>(&Window, *this);
    // The raw pointer has to be taken before the move, which leaves the local unique_ptr empty.
    // From then on the tool panels own the handler, and handler_ merely refers to it.
    handler_ = handler.get();
    Window.ToolPanels().SetHandler(mtMotionSearch, std::move(handler));
    // Follows the assignment of handler_, which the callbacks bound here use to reach the panel.
    BindManager();

    // Each hook serves the Motion-search tool and passes the rest on to the hook set before it.
    TMediaPlayerCollaborators& hooks = Window.Collaborators;
    // This hook and the next replace whatever was set, since one search manager gives the answer;
    // the three after them are chained.
    hooks.MotionSearching = [this] { return manager_.Searching(); };
    hooks.StopMotionSearch = [this] { manager_.StopMotionSearch(); };
    // The old hook is copied into the lambda before the assignment overwrites it, so the chain
    // survives. It may be empty, hence the test before the call.
    hooks.ToolPanelOpened = [this, previous = hooks.ToolPanelOpened](int Index) {
        if (Index == mtMotionSearch)
            ShowMotionAreas(true);
        if (previous)
            previous(Index);
    };
    hooks.ToolPanelClosed = [this, previous = hooks.ToolPanelClosed](int Index) {
        if (Index == mtMotionSearch)
            ShowMotionAreas(false);
        if (previous)
            previous(Index);
    };
    // The manager lets go of the camera's widget first, before earlier hooks get their turn. A
    // null camera skips that step but is still passed on.
    hooks.CameraReleased = [this, previous = hooks.CameraReleased](IMediaPlayerCamera* Camera) {
        if (Camera)
            manager_.ForgetCamera(Camera->Widget());
        if (previous)
            previous(Camera);
    };
}

TMediaPlayerMotionSearch::~TMediaPlayerMotionSearch() {
    // The window's own stop came first; nothing of the manager reaches the window any more, and
    // the window asks this part nothing more.
    window_.Collaborators.MotionSearching = nullptr;
    window_.Collaborators.StopMotionSearch = nullptr;
    // Members are destroyed after this body has run, so the manager outlives it for a moment.
    // Without these resets, a report made during that time would run a lambda on a part that is
    // already being taken down.
    manager_.OnStart = nullptr;
    manager_.OnStop = nullptr;
    manager_.OnMotionData = nullptr;
    manager_.OnProgress = nullptr;
    manager_.OnError = nullptr;
    manager_.OnCameraFinished = nullptr;
    manager_.OnFinished = nullptr;
}

// Gives the text under which the timeline knows a camera. A pane known to the window supplies its
// own reference; another playback camera gets one encoded from its identifier, name and server;
// any other widget gives an empty text.
QString TMediaPlayerMotionSearch::Reference(QWidget* Camera) const {
    if (const IMediaPlayerCamera* pane = window_.Cameras().Find(Camera))
        return TMediaPlayerCameras::Reference(*pane);
    auto* camera = dynamic_cast<TPlaybackCamera*>(Camera);
    return camera ? EncodeObjectReference(camera->GetCameraID(), camera->GetCameraName(), camera->GetServer())
                  : QString();
}

void TMediaPlayerMotionSearch::BindManager() {
    // Refreshes the window's buttons and panels as well as the search panel, since their state
    // depends on whether a search is running. OnStop mirrors these steps.
    manager_.OnStart = [this] {
        window_.UpdateToolPanelsState();
        window_.UpdatePlaybackButtons();
        handler_->GetPanel().SetSearching(true);
    };
    manager_.OnStop = [this] {
        // Removes the bars by name and not by camera, so those of cameras that had not finished go
        // too.
        window_.TimelinePanel().RemoveAllProgressBars(kMotionDataProgress);
        window_.UpdateToolPanelsState();
        window_.UpdatePlaybackButtons();
        handler_->GetPanel().SetSearching(false);
    };
    manager_.OnMotionData = [this](IPlaybackMotionSearchCamera& Camera,
                                   const TPlaybackMotionSearchData& Data) {
        window_.TimelinePanel().AddMotionSearchData(Camera.Reference(), Data);
    };
    // The percentage is worked out in 64 bits, multiplying before dividing: 50 of 200 gives 25,
    // where dividing first would give 0. Fractions are cut off, so 199 of 200 shows 99 and 100
    // appears when Position reaches Size.
    manager_.OnProgress = [this](IPlaybackMotionSearchCamera& Camera, std::int64_t Position,
                                 std::int64_t Size) {
        TF_MediaPlayerToolPanelTimeline& timeline = window_.TimelinePanel();
        const QString reference = Camera.Reference();
        // Each report adds the bar before adjusting it, so a camera's first report needs no
        // separate preparation.
        timeline.AddCameraProgressBar(reference, kMotionDataProgress, QString(), 0, 100,
                                      kProgressInitialColor, kProgressFinalColor);
        // A report of nothing to do shows 0 %.
        timeline.AdjustCameraProgressBar(reference, kMotionDataProgress,
                                         Size > 0 ? int(Position * 100 / Size) : 0);
        TF_MediaPlayerToolPanelMotionSearch& panel = handler_->GetPanel();
        // The panel shows totals from the manager, not the figures of the camera that reported.
        panel.SetTotalFrames(manager_.TotalSize());
        panel.SetAnalysedFrames(manager_.TotalPosition());
    };
    manager_.OnError = [this](IPlaybackMotionSearchCamera& Camera, std::uint8_t Result) {
        // Decryption failure has a text of its own; all other results share one. The camera's name
        // is filled in, and nothing here stops the search for the remaining cameras.
        const char* key = Result == rrErrorDecrypting ? "IDS_53" : "IDS_14";
        Dialogs.ShowError(&window_, Format(Text(key), {Camera.Name()}));
    };
    manager_.OnCameraFinished = [this](IPlaybackMotionSearchCamera& Camera) {
        window_.TimelinePanel().RemoveCameraProgressBar(Camera.Reference(), kMotionDataProgress);
    };
    manager_.OnFinished = [this] {
        // The panel changes first because the default message box returns only after it is
        // answered; the other way round, the panel would look busy until then.
        handler_->GetPanel().SearchFinished();
        Dialogs.ShowInformation(&window_, Text("IDS_32"));
    };
}

// Reaches the playback cameras that are in the matrix at the time of the call; empty cells and
// other objects are skipped.
void TMediaPlayerMotionSearch::ShowMotionAreas(bool Show) {
    const TScreenObjectsMatrix& matrix = window_.Matrix();
    for (int cell = 0; cell < matrix.CellCount(); ++cell) {
        if (auto* camera = dynamic_cast<TPlaybackCamera*>(matrix.Objects(cell))) {
            camera->SetShowMotionAreas(Show);
            // The right button draws motion areas while they show, instead of zooming.
            camera->AreaSelectionEnabled = !Show;
        }
    }
}

// Creating the part already installs its handler and hooks, so the window's tool panels and
// collaborators must exist by then. The caller owns the result.
std::unique_ptr<TMediaPlayerWindowPart> MakeMediaPlayerMotionSearch(TF_MediaPlayer& Window) {
    return std::make_unique<TMediaPlayerMotionSearch>(Window);
}

// Searches the window's parts by type and returns the first match, or null if the window has none.
// The part stays owned by the window.
TMediaPlayerMotionSearch* MediaPlayerMotionSearch(const TF_MediaPlayer& Window) {
    for (const auto& part : Window.Parts()) {
        if (auto* tool = dynamic_cast<TMediaPlayerMotionSearch*>(part.get()))
            return tool;
    }
    return nullptr;
}
