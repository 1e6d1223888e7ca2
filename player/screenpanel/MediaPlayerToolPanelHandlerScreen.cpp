/*
 * Connects the Screen panel's events to the window's screen matrix and its list of local cameras.
 * NewPanel prepares a panel from the window's options, and BindPanel then attaches the handlers,
 * through which styles, views and cameras reach the matrix. A chosen folder first becomes a local
 * camera and then takes the same path as any other camera. folderCameras_ remembers which local
 * cameras came from here, so that clearing the screen removes those and no others.
 */
#include "player/screenpanel/MediaPlayerToolPanelHandlerScreen.h"

#include "foundation/crypto/Crypt.h"
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/PackedStrings.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/panels/MediaPlayerToolPanels.h"
#include "player/window/MediaPlayerCameras.h"
#include "player/window/MediaPlayerWindow.h"

TLocalDirectoryCamera LocalDirectoryCamera(const QString& Path) {
    // "/mnt/clips/" becomes "/mnt/clips" and gives the name "clips"; with the delimiter left on,
    // the part after the last slash would be empty.
    const QString folder = RemovePathDelimiter(Path);
    TLocalDirectoryCamera camera;
    camera.Name = folder.mid(folder.lastIndexOf(u'/') + 1);
    if (camera.Name.isEmpty())
        camera.Name = Path;
    // Hashes the path exactly as given, a closing delimiter included, so the same folder must be
    // spelled the same way to get the same ID. Folders with equal last names are told apart by it.
    camera.ServerID = TCrypt::Hash(Path, hiMD5);
    return camera;
}

TMediaPlayerToolPanelHandlerScreen::TMediaPlayerToolPanelHandlerScreen(
    TF_MediaPlayer* AMediaPlayer, const TMediaPlayerScreenPanelLists& Lists)
    : TMediaPlayerToolPanelHandlerOf(AMediaPlayer), lists_(Lists) {}

TF_MediaPlayerToolPanelScreen* TMediaPlayerToolPanelHandlerScreen::NewPanel() {
    auto* panel = new TF_MediaPlayerToolPanelScreen(lists_);
    const TMediaPlayerOptions& options = MediaPlayer().Options();
    // The options go in before a style is selected, because the panel reads them while it fills
    // its lists for that style.
    panel->SetObjectDescriptionType(options.ObjectDescriptionType);
    panel->ViewsFromStyleOnly = options.ShowViewsFromStyleOnly;
    panel->SelectListOnStyleChange = !options.KeepObjectsOnStyleChange;
    // The panel's lists follow the automatic grid the matrix starts with; nothing reaches the
    // window yet.
    panel->SelectStyle(0);
    return panel;
}

void TMediaPlayerToolPanelHandlerScreen::BindPanel(TF_MediaPlayerToolPanelScreen& Panel) {
    Panel.OnScreenStyleChange = [this](TF_MediaPlayerToolPanelScreen* Sender) {
        // The matrix takes the style first, so the hook runs with the new style already loaded.
        MediaPlayer().Matrix().LoadScreenStyle(Sender->GetSelectedStyle());
        if (const auto& recorded = MediaPlayer().Collaborators.ScreenStyleChosen)
            recorded();
    };
    Panel.OnAddCamera = [this](TF_MediaPlayerToolPanelScreen*, const TDUID& DUID, const QString& Name,
                               const QString& Server) { AddCamera(DUID, Name, Server); };
    Panel.OnAddLocalDirectory = [this](TF_MediaPlayerToolPanelScreen*, const QString& Path) {
        AddLocalDirectory(Path);
    };
    Panel.OnSelectView = [this](TF_MediaPlayerToolPanelScreen*, int ScreenStyle, const QString& ViewID) {
        MediaPlayer().Matrix().LoadView(ScreenStyle, ViewID);
    };
    Panel.OnClearScreen = [this](TF_MediaPlayerToolPanelScreen*) { ClearScreen(); };
    Panel.OnDragOver = [this](TF_MediaPlayerToolPanelScreen*, QWidget* Source) {
        return PaneMatrix(Source) != nullptr;
    };
    Panel.OnDragDrop = [this](TF_MediaPlayerToolPanelScreen*, QWidget* Source) {
        // The source is checked again at the drop, which gives the matrix to act on.
        if (TScreenObjectsMatrix* matrix = PaneMatrix(Source))
            matrix->RemoveObjectDelayed(Source);
    };
}

void TMediaPlayerToolPanelHandlerScreen::AddCamera(const TDUID& DUID, const QString& Name,
                                                   const QString& Server) {
    TScreenObjectsMatrix& matrix = MediaPlayer().Matrix();
    matrix.AddObject(soCamera, EncodeObjectReference(DUID, Name, Server), {}, {}, matrix.SelectedIndex());
}

void TMediaPlayerToolPanelHandlerScreen::AddLocalDirectory(const QString& Path) {
    const TLocalDirectoryCamera camera = LocalDirectoryCamera(Path);
    TMediaPlayerPlaybackLocalCameraDataList& cameras = MediaPlayer().LocalCameras();
    // The size beforehand tells a new entry from a known one: with 3 cameras, index 3 was appended
    // and is remembered, while index 1 was there already, gets only its path set and survives
    // ClearScreen.
    const qsizetype known = cameras.size();
    const int index = AddLocalCamera(cameras, TDUID(), camera.Name, camera.ServerID);
    // The pane's reference carries just the empty DUID, the name and the server, so the path has
    // to be in the list before the pane is added.
    cameras[index].Path = Path;
    if (index >= known)
        folderCameras_.append(camera);
    AddCamera(TDUID(), camera.Name, camera.ServerID);
}

void TMediaPlayerToolPanelHandlerScreen::ClearScreen() {
    // The panes go first, so that none is left showing a local camera that is removed below.
    MediaPlayer().Matrix().RemoveObjects();
    TMediaPlayerPlaybackLocalCameraDataList& cameras = MediaPlayer().LocalCameras();
    for (const TLocalDirectoryCamera& folder : std::as_const(folderCameras_)) {
        // Looked up by identity each time, since every removal shifts the later indexes; an entry
        // that is already gone is passed over.
        const int index = IndexOfLocalCamera(cameras, TDUID(), folder.Name, folder.ServerID);
        if (index >= 0)
            cameras.removeAt(index);
    }
    folderCameras_.clear();
}

TScreenObjectsMatrix* TMediaPlayerToolPanelHandlerScreen::PaneMatrix(QWidget* Source) const {
    // The window must know the widget as a camera pane; this also turns away null and foreign
    // widgets.
    if (!Source || !MediaPlayer().Cameras().Find(Source))
        return nullptr;
    // A known camera may sit elsewhere than in a matrix, so the direct parent must be one and must
    // still list the pane.
    auto* matrix = dynamic_cast<TScreenObjectsMatrix*>(Source->parentWidget());
    return matrix && matrix->IndexOf(Source) >= 0 ? matrix : nullptr;
}

namespace {

// Selects screen style 0 on the window's Screen panel at the normal start, silently.
class TScreenToolPart final : public TMediaPlayerWindowPart {
public:
    explicit TScreenToolPart(TF_MediaPlayer& Window) : window_(Window) {
        Window.Collaborators.NormalStart = [this] {
            if (TF_MediaPlayerToolPanelScreen* panel = MediaPlayerScreenPanel(window_))
                panel->SelectStyleSilently(0);
        };
    }
    // The hook captures this object and must not outlive it. The window is used here, so the part
    // has to be destroyed while the window still exists.
    ~TScreenToolPart() override { window_.Collaborators.NormalStart = nullptr; }

private:
    TF_MediaPlayer& window_;
};

} // namespace

std::unique_ptr<TMediaPlayerWindowPart> MakeMediaPlayerToolPanelScreen(TF_MediaPlayer& Window) {
    auto handler = std::make_unique<TMediaPlayerToolPanelHandlerScreen>(&Window);
    // Taken before the move: the pointer changes owner, but the handler stays at its address.
    TMediaPlayerToolPanelHandlerScreen& screen = *handler;
    Window.ToolPanels().SetHandler(mtScreen, std::move(handler));
    // Made at once: other parts consult it although the tool box never shows it.
    screen.GetPanel();
    return std::make_unique<TScreenToolPart>(Window);
}

TF_MediaPlayerToolPanelScreen* MediaPlayerScreenPanel(TF_MediaPlayer& Window) {
    // The cast gives null both when there is no handler and when it is of another class.
    auto* handler = dynamic_cast<TMediaPlayerToolPanelHandlerScreen*>(Window.ToolPanels().Handler(mtScreen));
    return handler ? &handler->GetPanel() : nullptr;
}
