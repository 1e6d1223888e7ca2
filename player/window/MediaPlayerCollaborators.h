// TMediaPlayerCollaborators: the attachment point of the player window for the parts that live in
// libraries above it (the exporting control, the snapshot explorer, the Sequence-export tool with
// the playback script, the Screen, Motion-search and Filters tools, the PTZ pane with the cameras'
// dewarp and PTZ modes, the drops from outside and the object links' actions).
//
// How a part attaches, as the Export, Print and Snapshots tools do:
//  - The part is made by a maker (TMediaPlayerWindowPartMaker, MediaPlayerWindow.h) that the
//    window is handed at creation and runs at the end of its construction; the program's makers
//    are listed once, in their order, by ComposeMediaPlayerWindow (player/app). There is no
//    registry: a window has the parts it was given, and tests give only those they exercise.
//  - A tool panel: a handler (player/panels/MediaPlayerToolPanelHandler.h) handed to the window's
//    ToolPanels().SetHandler for its tool index (Screen 2, Motion search 4, Snapshots 5, Export 6,
//    Sequence export 7, Print 8, Filters 9); the window creates its panel on first use, slides it
//    in and out with the tool box (or places it at once, see SlidesIn), keeps its enabled state
//    and, when the panel lists the screen's cameras and a period (IMediaPlayerSelectionPanel),
//    keeps it in step with the matrix.
//  - Anything else: the hooks below, set by the part's maker. Each hook belongs to one part; a
//    part that shares a hook with another passes the call on to the hook set before it. The part
//    that sets a hook lives as long as the window, and a hook left empty means "no such part":
//    nothing running, no panel, nothing to decide.
//  - The part object itself: owned by the window (its parts) or by the part's own owner, which
//    must outlive the window.
//
// Contract: main thread only; every hook is called on the main thread, never while the window is
// being destroyed (but StopExporting and StopMotionSearch, which the destruction calls first).
#pragma once

#include <QString>

#include <functional>

class QWidget;
class IMediaPlayerCamera;
struct TMediaPlayerPlaybackCameraData;

struct TMediaPlayerCollaborators {
    // Export (the exporting control): an export is running; stop it (not gracefully) when the
    // window closes; the program folder (with a trailing "/"), from which exports copy the
    // player's files, was set.
    std::function<bool()> IsExporting;
    std::function<void()> StopExporting;
    std::function<void(const QString& Folder)> ProgramFolderSet;
    // Asked when the person closes the window (Esc or its close button); false keeps it open.
    std::function<bool()> MayClose;
    // Motion search: a search is running; stop it when the window closes.
    std::function<bool()> MotionSearching;
    std::function<void()> StopMotionSearch;
    // Sequenced start: a recorded playback script is replaying.
    std::function<bool()> ScriptReplaying;
    // Sequenced start: loads the playback script of that file and starts replaying it; false
    // when it cannot be loaded (nothing changed: the window starts normally).
    std::function<bool(const QString& File)> StartScript;
    // Normal start: the Screen tool selects screen style 0 before the exported cameras take their
    // panes.
    std::function<void()> NormalStart;
    // The Screen tool loaded the screen style chosen in it into the matrix (the playback script
    // records the change).
    std::function<void()> ScreenStyleChosen;
    // Playback reached the stopped state (the Sequence-export tool ends its recording and export).
    std::function<void()> PlaybackStopped;
    // The tool panels that no tool-panel handler holds, each a plain widget the window places
    // under the panes without animation; nullptr: none.
    std::function<QWidget*(int Index)> ToolPanel;
    // A tool panel was opened or closed (motion search shows its areas, snapshots show their
    // explorer).
    std::function<void(int Index)> ToolPanelOpened;
    std::function<void(int Index)> ToolPanelClosed;
    // A camera pane was made for a camera record, before the matrix places it (lens and dewarp
    // engine, PTZ mode, object links).
    std::function<void(IMediaPlayerCamera* Camera, const TMediaPlayerPlaybackCameraData& Data)> CameraCreated;
    // Cameras entering and leaving the matrix (motion-search, snapshot and export panels, object
    // links, the playback script), and the selected camera (filters, PTZ and dewarp).
    std::function<void(IMediaPlayerCamera* Camera)> CameraAttached;
    std::function<void(IMediaPlayerCamera* Camera)> CameraReleased;
    std::function<void(IMediaPlayerCamera* Camera)> CameraSelected;
    std::function<void()> CameraUnselected;
    // The common playback time moved (the playback script replays the matrix's changes by it).
    std::function<void(double Time)> TimeChanged;
    // Drags over and drops on the matrix (object links, external drag and drop); true: decided.
    std::function<bool(QWidget* Obj, QWidget* Source, int X, int Y, bool& Accept)> DragOver;
    std::function<bool(QWidget* Obj, QWidget* Source, int X, int Y)> DragDrop;
    // Whether a click may select the pane (the PTZ pane's latched ball centres instead).
    std::function<bool(QWidget* Obj)> CanSelectObject;
    // The PTZ pane shown by the pane selection's PTZ button, in the side column at the audio
    // pane's place; nullptr: none.
    QWidget* PTZPane = nullptr;
};
