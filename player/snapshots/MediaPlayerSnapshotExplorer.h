// TMediaPlayerSnapshotExplorer: the Snapshots tool of the player window. While the tool is open
// the grid of stills of the camera chosen in the Snapshot panel covers the screen matrix and
// playback pauses; opening it sets the panel's start to the window's current time and the grid
// starts there. A click on a still opens the Timeline tool at that moment. Closing the tool
// hides the grid and plays again in the current direction (also when playback was paused before).
//
// Contract:
//  1. Main thread only. The explorer lives as long as its window; the grid exists from the start,
//     the Snapshot panel from its first use (the window asks for it as tool 5). Creating it
//     without a window raises Exception "Media player not assigned", without a parent "Parent not
//     assigned".
//  2. The grid shows the video pipeline of the chosen camera; when that camera leaves the screen
//     the grid empties, before its pipeline goes.
//  3. MakeMediaPlayerSnapshotExplorer, handed to a main window among its part makers, builds one
//     for that window: the Snapshot panel reaches the window as the handler of tool 5 (placed at
//     once, not slid), the rest through the window's tool-panel and camera hooks, which pass on
//     to the hooks set before them.
#pragma once

#include "foundation/util/DUID.h"
#include "platform/base/DateTime.h"
#include "player/window/MediaPlayerWindow.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class TF_MediaPlayerToolPanelSnapshot;
class TPlaybackCamera;
class TSnapshotViewerPanel;

class TMediaPlayerSnapshotExplorer : public QObject, public TMediaPlayerWindowPart {
public:
    TMediaPlayerSnapshotExplorer(TF_MediaPlayer* AMediaPlayer, QWidget* AParent);
    ~TMediaPlayerSnapshotExplorer() override;

    TF_MediaPlayerToolPanelSnapshot* GetSnapshotPanel();
    void Show();
    void Hide();
    // The chosen camera left the screen.
    void CameraReleased(QWidget* Camera);

    TSnapshotViewerPanel& ViewerPanel() const { return *viewerPanel_; }
    TPlaybackCamera* Camera() const { return cameraWidget_ ? camera_ : nullptr; }

    std::function<TPlaybackCamera*(const TDUID& DUID, const QString& Name, const QString& ServerID)>
        OnLocateCamera;
    std::function<void(TDateTime Timestamp)> OnSnapshotSelected;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void PlaceViewerPanel();
    void CameraSelect(const TDUID& DUID, const QString& Name, const QString& ServerID);
    void Update();

    TF_MediaPlayer* mediaPlayer_;
    QWidget* parent_;
    TSnapshotViewerPanel* viewerPanel_;
    QPointer<TF_MediaPlayerToolPanelSnapshot> snapshotPanel_;
    // The chosen camera, and the same as a widget to know whether it still lives.
    TPlaybackCamera* camera_ = nullptr;
    QPointer<QWidget> cameraWidget_;
};

// The window's part maker (contract 3).
std::unique_ptr<TMediaPlayerWindowPart> MakeMediaPlayerSnapshotExplorer(TF_MediaPlayer& Window);
