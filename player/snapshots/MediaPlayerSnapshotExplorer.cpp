#include "player/snapshots/MediaPlayerSnapshotExplorer.h"

#include "platform/base/Exception.h"
#include "player/camera/PlaybackCamera.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/panels/MediaPlayerToolPanels.h"
#include "player/snapshots/MediaPlayerToolPanelSnapshot.h"
#include "player/snapshots/SnapshotViewerPanel.h"

#include <QEvent>

namespace {

TMediaPlayerSnapshotExplorer* Checked(TF_MediaPlayer* AMediaPlayer, QWidget* AParent,
                                      TMediaPlayerSnapshotExplorer* Self) {
    if (!AMediaPlayer)
        throw Exception(QStringLiteral("Media player not assigned"));
    if (!AParent)
        throw Exception(QStringLiteral("Parent not assigned"));
    return Self;
}

} // namespace

TMediaPlayerSnapshotExplorer::TMediaPlayerSnapshotExplorer(TF_MediaPlayer* AMediaPlayer, QWidget* AParent)
    : mediaPlayer_((Checked(AMediaPlayer, AParent, this), AMediaPlayer)), parent_(AParent),
      viewerPanel_(new TSnapshotViewerPanel(AParent)) {
    viewerPanel_->hide();
    viewerPanel_->ResizeType = mediaPlayer_->Options().ResizeType;
    viewerPanel_->OnSnapshotClick = [this](QObject*, TDateTime Timestamp) {
        if (OnSnapshotSelected)
            OnSnapshotSelected(Timestamp);
    };
    PlaceViewerPanel();
    parent_->installEventFilter(this);
}

TMediaPlayerSnapshotExplorer::~TMediaPlayerSnapshotExplorer() {
    parent_->removeEventFilter(this);
    // The grid's requesters go before the cameras' pipelines.
    viewerPanel_->SetLayer(nullptr);
    delete viewerPanel_;
    delete snapshotPanel_.data();
}

bool TMediaPlayerSnapshotExplorer::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == parent_ && Event->type() == QEvent::Resize)
        PlaceViewerPanel();
    return QObject::eventFilter(Watched, Event);
}

void TMediaPlayerSnapshotExplorer::PlaceViewerPanel() {
    // Where the matrix lies: 8 pixels in from the sides, above the 140-pixel tool panels.
    viewerPanel_->setGeometry(8, 8, std::max(0, parent_->width() - 16), std::max(0, parent_->height() - 156));
}

TF_MediaPlayerToolPanelSnapshot* TMediaPlayerSnapshotExplorer::GetSnapshotPanel() {
    if (!snapshotPanel_) {
        auto* panel = new TF_MediaPlayerToolPanelSnapshot(parent_);
        panel->hide();
        panel->ObjectDescriptionType = mediaPlayer_->Options().ObjectDescriptionType;
        panel->OnCameraSelect = [this](const TDUID& DUID, const QString& Name, const QString& ServerID) {
            CameraSelect(DUID, Name, ServerID);
        };
        panel->OnUpdate = [this] { Update(); };
        snapshotPanel_ = panel;
    }
    return snapshotPanel_.data();
}

void TMediaPlayerSnapshotExplorer::CameraSelect(const TDUID& DUID, const QString& Name,
                                                const QString& ServerID) {
    TPlaybackCamera* camera = OnLocateCamera ? OnLocateCamera(DUID, Name, ServerID) : nullptr;
    viewerPanel_->SetLayer(camera ? &camera->Layer(mkVideo) : nullptr);
    camera_ = camera;
    cameraWidget_ = camera;
}

void TMediaPlayerSnapshotExplorer::Update() {
    TF_MediaPlayerToolPanelSnapshot& panel = *GetSnapshotPanel();
    viewerPanel_->SetLayer(nullptr);
    viewerPanel_->SetImageSize(panel.GetImageSize());
    viewerPanel_->SetInterval(panel.GetIntervalSeconds());
    viewerPanel_->SetStartTime(panel.GetInitialDateTime());
    viewerPanel_->SetSourceType(panel.GetSourceType());
    if (TPlaybackCamera* camera = Camera())
        viewerPanel_->SetLayer(&camera->Layer(mkVideo));
}

void TMediaPlayerSnapshotExplorer::CameraReleased(QWidget* Camera) {
    if (Camera && Camera == cameraWidget_.data()) {
        viewerPanel_->SetLayer(nullptr);
        camera_ = nullptr;
        cameraWidget_ = nullptr;
    }
}

void TMediaPlayerSnapshotExplorer::Show() {
    TF_MediaPlayerToolPanelSnapshot& panel = *GetSnapshotPanel();
    // The grid starts where the panel says, as after any change of the panel: at the window's time.
    panel.SetInitialDateTime(mediaPlayer_->GetCurrentTime());
    Update();
    // The window's tool dock tells only the panels of its handlers that they opened; this one
    // comes from the window's hook, so the explorer tells it (its first opening chooses the first
    // camera, which loads the grid).
    panel.ToolPanelOpened();
    viewerPanel_->raise();
    viewerPanel_->show();
    mediaPlayer_->Pause();
}

void TMediaPlayerSnapshotExplorer::Hide() {
    viewerPanel_->hide();
    mediaPlayer_->Play(mediaPlayer_->GetPlaybackDirection());
}

namespace {

// The Snapshot panel as tool 5 of the window: the explorer owns it, places it at once and hears
// its opening and closing through the window's hooks.
class TSnapshotPanelHandler final : public TMediaPlayerToolPanelHandler {
public:
    TSnapshotPanelHandler(TF_MediaPlayer* AMediaPlayer, TMediaPlayerSnapshotExplorer* Explorer)
        : TMediaPlayerToolPanelHandler(AMediaPlayer), explorer_(Explorer) {}

    TF_MediaPlayerToolPanel* GetToolPanel() override { return Panel(); }
    IMediaPlayerSelectionPanel* SelectionPanel() override { return Panel(); }
    bool SlidesIn() const override { return false; }

private:
    // None once the explorer went (the window frees its parts before its tool panels).
    TF_MediaPlayerToolPanelSnapshot* Panel() const {
        return explorer_ ? explorer_->GetSnapshotPanel() : nullptr;
    }

    QPointer<TMediaPlayerSnapshotExplorer> explorer_;
};

} // namespace

std::unique_ptr<TMediaPlayerWindowPart> MakeMediaPlayerSnapshotExplorer(TF_MediaPlayer& Window) {
    auto explorer = std::make_unique<TMediaPlayerSnapshotExplorer>(&Window, Window.pnlBackground);
    TMediaPlayerSnapshotExplorer* self = explorer.get();
    TF_MediaPlayer* window = &Window;
    explorer->OnLocateCamera = [window](const TDUID& DUID, const QString& Name, const QString& ServerID) {
        const int index = window->IndexOfCamera(DUID, Name, ServerID);
        return index < 0 ? nullptr : dynamic_cast<TPlaybackCamera*>(window->Matrix().Objects(index));
    };
    explorer->OnSnapshotSelected = [window](TDateTime Timestamp) {
        window->OpenToolPanel(mtTimeline);
        window->Seek(Timestamp, rlmNext, false);
    };
    Window.ToolPanels().SetHandler(mtSnapshots, std::make_unique<TSnapshotPanelHandler>(window, self));
    // Each hook serves the Snapshots tool and passes the rest on to the hook set before it.
    TMediaPlayerCollaborators& hooks = Window.Collaborators;
    hooks.ToolPanelOpened = [self, previous = hooks.ToolPanelOpened](int Index) {
        if (Index == mtSnapshots)
            self->Show();
        if (previous)
            previous(Index);
    };
    hooks.ToolPanelClosed = [self, previous = hooks.ToolPanelClosed](int Index) {
        if (Index == mtSnapshots)
            self->Hide();
        if (previous)
            previous(Index);
    };
    hooks.CameraReleased = [self, previous = hooks.CameraReleased](IMediaPlayerCamera* Camera) {
        if (Camera)
            self->CameraReleased(Camera->Widget());
        if (previous)
            previous(Camera);
    };
    return explorer;
}
