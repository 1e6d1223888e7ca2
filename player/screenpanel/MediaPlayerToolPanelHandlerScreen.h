// TMediaPlayerToolPanelHandlerScreen: the go-between of the Screen panel and the player window.
// A style chosen in the panel is loaded into the matrix; a camera is added at the selected pane
// (the first free one without a selection); a view is loaded; clearing removes every pane and
// forgets the folders of recordings added through the panel; a folder of recordings becomes a
// local camera of the window, named after its last folder and identified by the MD5 of its path
// as its server, and takes a pane, where the local playback driver reads it as it reads an
// exported camera. A camera pane of the matrix dragged onto the panel leaves the screen.
//
// Contract:
//  1. Main thread only; owned by the window's tool panels (see MediaPlayerToolPanelHandler.h).
//     The panel is made with the window's description type, views-of-style-only and (the
//     opposite of keep-objects-on-style-change) select-list-on-style-change, and with screen
//     style 0 selected before its events reach the window.
//  2. Clearing the screen keeps the export's own cameras in the window's local cameras: only the
//     folders added through the panel are forgotten, so the exported cameras can still be shown,
//     exported and searched.
//  3. A drag is taken only from a camera pane of this window that the matrix holds; anything
//     else is refused. The pane leaves after the drop has returned (RemoveObjectDelayed).
//  4. MakeMediaPlayerToolPanelScreen, handed to a main window among its part makers, hands this
//     handler to the window's tool panels as the Screen tool and makes the panel at once (the
//     window hides the Screen tool, so the panel is never shown by the tool box; other parts
//     consult it). At the window's normal start the panel selects screen style 0 silently; every
//     style chosen in the panel is loaded into the matrix and then handed to the window's
//     ScreenStyleChosen hook (the playback script records it). MediaPlayerScreenPanel answers a window's
//     Screen panel, or nullptr when the window has no Screen tool.
#pragma once

#include "player/panels/MediaPlayerToolPanelHandler.h"
#include "player/screenpanel/MediaPlayerToolPanelScreen.h"

#include <memory>

class TF_MediaPlayer;
class TMediaPlayerWindowPart;
class TScreenObjectsMatrix;

// The camera a folder of recordings becomes: the last folder's name (the whole path when it has
// none) and the 32 upper-case hexadecimal digits of the MD5 digest of the path's UTF-8 bytes.
struct TLocalDirectoryCamera {
    QString Name;
    QString ServerID;
};
TLocalDirectoryCamera LocalDirectoryCamera(const QString& Path);

class TMediaPlayerToolPanelHandlerScreen
    : public TMediaPlayerToolPanelHandlerOf<TF_MediaPlayerToolPanelScreen> {
public:
    explicit TMediaPlayerToolPanelHandlerScreen(
        TF_MediaPlayer* AMediaPlayer, const TMediaPlayerScreenPanelLists& Lists = MediaPlayerModelLists());

protected:
    TF_MediaPlayerToolPanelScreen* NewPanel() override;
    void BindPanel(TF_MediaPlayerToolPanelScreen& Panel) override;

private:
    void AddCamera(const TDUID& DUID, const QString& Name, const QString& Server);
    void AddLocalDirectory(const QString& Path);
    void ClearScreen();
    // The matrix of the window holding Source as a camera pane, or nullptr.
    TScreenObjectsMatrix* PaneMatrix(QWidget* Source) const;

    TMediaPlayerScreenPanelLists lists_;
    // The folders added through the panel that made new local cameras.
    QList<TLocalDirectoryCamera> folderCameras_;
};

// The window's part maker: hand it to a main window among its part makers.
std::unique_ptr<TMediaPlayerWindowPart> MakeMediaPlayerToolPanelScreen(TF_MediaPlayer& Window);

// The Screen panel of the window, made on first use; nullptr without a Screen tool.
TF_MediaPlayerToolPanelScreen* MediaPlayerScreenPanel(TF_MediaPlayer& Window);
