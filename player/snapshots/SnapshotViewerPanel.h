// TSnapshotViewerPanel: the grid of still pictures of one camera that the snapshot explorer shows
// over the screen matrix, with the prior and next page buttons under it. The pictures are either
// one every Interval seconds from StartTime (a time slice) or one per bookmark of the recording.
// TSnapshotViewerControlButtons is the pair of page buttons.
//
// Contract:
//  1. Widgets of the main thread, owned by their Qt parent. The panel owns its viewers, each with
//     its own requester of the layer; the layer is the camera's (not owned): the owner sets
//     another (or none) before the layer goes.
//  2. The grid takes the panel's area above a 36-pixel strip for the buttons, with 10 pixels
//     between the cells; its side is 5, 4 or 3 for ImageSize 0, 1 or 2 (3 for any other).
//  3. Every setter that changes something frees the viewers it must and loads the grid again;
//     without a layer the grid is empty. StartTime is kept inside the recording whenever a layer
//     is set; Interval is at least 1 second.
//  4. Times past the recording's end show "IDS_48014" without asking the layer; cells past the
//     last bookmark show "IDS_260004". Pages never move past the recording's ends or the last
//     bookmark. A click on a cell with a picture raises OnSnapshotClick with its time.
#pragma once

#include "media/frames/Types.h"
#include "platform/base/DateTime.h"
#include "ui/screens/ScreenStylePositioning.h"

#include <QFrame>

#include <functional>
#include <memory>
#include <vector>

class TFadeButton;
class TPlaybackSnapshotLayer;
class TSnapshotSessionViewer;
class TSnapshotViewer;

// The grid side of an image size choice.
int GetSnapshotGridDimension(int ImageSize);

class TSnapshotViewerControlButtons : public QFrame {
public:
    explicit TSnapshotViewerControlButtons(QWidget* AOwner = nullptr);

    TFadeButton* btnPrior;
    TFadeButton* btnNext;
    // Index 0: prior, 1: next.
    std::function<void(QObject* Sender, int Index)> OnButtonClick;
};

class TSnapshotViewerPanel : public QFrame {
public:
    static constexpr int ButtonsStripHeight = 36;
    static constexpr int CellDistance = 10;

    explicit TSnapshotViewerPanel(QWidget* AOwner = nullptr);
    ~TSnapshotViewerPanel() override;

    void SetLayer(TPlaybackSnapshotLayer* Value);
    void SetImageSize(int Value);
    void SetSourceType(int Value);
    void SetInterval(int Value);
    void SetStartTime(TDateTime Value);
    void PriorPage();
    void NextPage();

    TPlaybackSnapshotLayer* Layer() const { return layer_; }
    int ImageSize() const { return imageSize_; }
    int SourceType() const { return sourceType_; }
    int Interval() const { return interval_; }
    TDateTime StartTime() const { return startTime_; }
    int FirstBookmark() const { return firstBookmark_; }
    int ViewerCount() const { return int(viewers_.size()); }
    TSnapshotSessionViewer* Viewer(int Index) const { return viewers_[std::size_t(Index)].get(); }
    TSnapshotViewerControlButtons& ControlButtons() const { return *buttons_; }
    const TScreenStylePositioning& Positioning() const { return positioning_; }

    // Handed to each new viewer.
    TTipoRedimensionamento ResizeType = trdStretch;
    std::function<void(QObject* Sender, TDateTime Timestamp)> OnSnapshotClick;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void Reload();
    void LoadTimeSlice();
    void LoadBookmarks();
    void PlaceViewers();
    void PlaceButtons();
    void FreeViewers();
    int CellCount() const { return positioning_.GetCount(); }
    // The size each viewer asks for.
    void RequestSize(int Index, int& Width, int& Height) const;
    void ClampStartTime();

    TPlaybackSnapshotLayer* layer_ = nullptr;
    int imageSize_ = 1;
    int sourceType_ = 0;
    int interval_ = 600;
    TDateTime startTime_ = 0;
    int firstBookmark_ = 0;
    std::vector<std::unique_ptr<TSnapshotSessionViewer>> viewers_;
    TSnapshotViewerControlButtons* buttons_;
    TScreenStylePositioning positioning_;
};
