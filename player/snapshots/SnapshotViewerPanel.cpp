/*
 * Lays out a page of snapshot cells over a black frame and fills it from one playback layer,
 * either at even time steps or from the layer's bookmarks. The setters and the two page buttons
 * change the state that defines the page, then go through Reload, which matches the number of
 * viewers to the grid, places them and asks for the stills. Without a layer Reload does nothing,
 * so settings may arrive first and take effect once SetLayer is called. Each viewer holds its own
 * requester from the layer, and its click leaves the panel as a time through OnSnapshotClick.
 */
#include "player/snapshots/SnapshotViewerPanel.h"

#include "foundation/l10n/DTraducao.h"
#include "playback/pipeline/PlaybackBookmarkLayer.h"
#include "player/panes/PictureButton.h"
#include "player/snapshots/SnapshotViewer.h"
#include "ui/controls/FadeButton.h"

#include <QResizeEvent>

#include <algorithm>

namespace {

// TDateTime counts days, so intervals in seconds are divided by this: 600 seconds are about
// 0.00694 of a day.
constexpr double kSecondsPerDay = 86400.0;

void MakeBlack(QFrame& Frame) {
    Frame.setFrameShape(QFrame::NoFrame);
    // The palette colour shows only because the frame is told to fill its background.
    Frame.setAutoFillBackground(true);
    QPalette palette = Frame.palette();
    palette.setColor(QPalette::Window, Qt::black);
    Frame.setPalette(palette);
}

} // namespace

// A higher size index means larger stills and so fewer of them: 0 gives 5 and 2 gives 3. Every
// other value, negative ones included, gives 2.
int GetSnapshotGridDimension(int ImageSize) {
    switch (ImageSize) {
    case 0:
        return 5;
    case 1:
        return 4;
    case 2:
        return 3;
    default:
        return 2;
    }
}

TSnapshotViewerControlButtons::TSnapshotViewerControlButtons(QWidget* AOwner)
    : QFrame(AOwner), btnPrior(NewPictureButton(this, QStringLiteral("SNAPSHOT_PANEL_BUTTON_PRIOR"))),
      btnNext(NewPictureButton(this, QStringLiteral("SNAPSHOT_PANEL_BUTTON_NEXT"))) {
    MakeBlack(*this);
    resize(76, 28);
    btnPrior->move(0, 0);
    btnNext->move(btnPrior->width(), 0);
    // The handlers look up OnButtonClick at the time of the click, so it can be assigned after
    // construction. Index 0 stands for the prior page and 1 for the next.
    btnPrior->OnClick = [this](TFadeButton*) {
        if (OnButtonClick)
            OnButtonClick(this, 0);
    };
    btnNext->OnClick = [this](TFadeButton*) {
        if (OnButtonClick)
            OnButtonClick(this, 1);
    };
}

TSnapshotViewerPanel::TSnapshotViewerPanel(QWidget* AOwner)
    : QFrame(AOwner), buttons_(new TSnapshotViewerControlButtons(this)) {
    MakeBlack(*this);
    positioning_.SetPixelDistance(CellDistance);
    positioning_.SetBoundsRect({0, 0, width(), height() - ButtonsStripHeight});
    positioning_.LoadAuto(GetSnapshotGridDimension(imageSize_));
    buttons_->OnButtonClick = [this](QObject*, int Index) {
        if (Index == 0)
            PriorPage();
        else
            NextPage();
    };
    PlaceButtons();
}

// The viewers held in viewers_ are destroyed before the QFrame base deletes its remaining
// children. A Qt widget leaves its parent when it is destroyed, so none is deleted twice.
TSnapshotViewerPanel::~TSnapshotViewerPanel() = default;

void TSnapshotViewerPanel::FreeViewers() {
    viewers_.clear();
}

void TSnapshotViewerPanel::SetLayer(TPlaybackSnapshotLayer* Value) {
    if (Value == layer_)
        return;
    layer_ = Value;
    // The old viewers hold requesters made by the former layer, so they cannot be reused. With a
    // null layer the two calls after this return at once and the grid stays empty.
    FreeViewers();
    ClampStartTime();
    Reload();
}

void TSnapshotViewerPanel::SetImageSize(int Value) {
    if (Value == imageSize_)
        return;
    imageSize_ = Value;
    // The viewers are kept here; Reload removes or adds only the difference in number.
    positioning_.LoadAuto(GetSnapshotGridDimension(imageSize_));
    Reload();
}

void TSnapshotViewerPanel::SetSourceType(int Value) {
    if (Value == sourceType_)
        return;
    sourceType_ = Value;
    // Bookmark paging starts over at the first one, while the start time of the time slices is
    // kept.
    firstBookmark_ = 0;
    Reload();
}

void TSnapshotViewerPanel::SetInterval(int Value) {
    // At least one second, since a step of 0 would put the same moment in every cell and a
    // negative one would run backwards. The comparison uses the corrected value, so 0 after 1
    // changes nothing.
    const int interval = std::max(1, Value);
    if (interval == interval_)
        return;
    interval_ = interval;
    FreeViewers();
    Reload();
}

void TSnapshotViewerPanel::SetStartTime(TDateTime Value) {
    if (Value == startTime_)
        return;
    startTime_ = Value;
    ClampStartTime();
    FreeViewers();
    Reload();
}

void TSnapshotViewerPanel::ClampStartTime() {
    // Kept inside the recording whenever a layer is set, also when the time came first.
    if (!layer_)
        return;
    const TPlaybackSessionInfo info = layer_->GetPlaybackSessionInfo();
    // std::clamp requires that the upper bound is not below the lower one. The inner max keeps
    // that true even when LastTimestamp is earlier than FirstTimestamp.
    startTime_ =
        std::clamp(startTime_, info.FirstTimestamp, std::max(info.FirstTimestamp, info.LastTimestamp));
}

void TSnapshotViewerPanel::Reload() {
    if (!layer_)
        return;
    // Surplus cells go from the end, so the remaining ones keep their index and grid position.
    while (int(viewers_.size()) > CellCount())
        viewers_.pop_back();
    while (int(viewers_.size()) < CellCount()) {
        auto viewer = std::make_unique<TSnapshotSessionViewer>(this, layer_->NewSnapshotRequester());
        viewer->ResizeType = ResizeType;
        viewer->OnClick = [this](TSnapshotViewer* Sender) {
            if (OnSnapshotClick)
                OnSnapshotClick(this, Sender->Timestamp());
        };
        // A child widget created after its parent was shown stays hidden until it is shown itself.
        viewer->show();
        viewers_.push_back(std::move(viewer));
    }
    // The cells take their places first, so that each asks for its own size.
    PlaceViewers();
    if (sourceType_ == 0)
        LoadTimeSlice();
    else
        LoadBookmarks();
}

// Width and height come from the cell's place in the grid. A 240x200 cell asks for 240x200 when
// stretching and otherwise for 240x-1, which leaves the height to the picture's proportions. An
// index without a position gives width 0 and height -1.
void TSnapshotViewerPanel::RequestSize(int Index, int& Width, int& Height) const {
    const PScreenStylePosition position = positioning_.GetPosition(Index);
    Width = position ? position->Area.Width() : 0;
    Height = ResizeType == trdStretch && position ? position->Area.Height() : -1;
}

void TSnapshotViewerPanel::LoadTimeSlice() {
    // Done before the loop, as clearing later would also hit the requests just made.
    layer_->ClearPendingSnapshots();
    const TDateTime last = layer_->GetPlaybackSessionInfo().LastTimestamp;
    TDateTime time = startTime_;
    for (std::size_t index = 0; index < viewers_.size(); ++index) {
        TSnapshotSessionViewer& viewer = *viewers_[index];
        // With a start of 10:00, steps of 600 seconds and a recording that ends at 10:25, three
        // cells get 10:00, 10:10 and 10:20. The fourth, at 10:30, gets the message, and so do the
        // rest because time no longer advances.
        if (time > last) {
            // Cells are reused between sources, so a bookmark title from before has to be removed.
            viewer.SetTitle(QString());
            viewer.LoadSnapshot(0, GetPlaybackSessionSnapshotErrorText(srSnapshotNotFound));
            continue;
        }
        int width = 0;
        int height = 0;
        RequestSize(int(index), width, height);
        viewer.GetSnapshot(time, width, height, QString());
        time += interval_ / kSecondsPerDay;
    }
}

void TSnapshotViewerPanel::LoadBookmarks() {
    layer_->ClearPendingSnapshots();
    const TSerializableBookmarkDataList& bookmarks = layer_->Bookmarks;
    int bookmark = firstBookmark_;
    for (std::size_t index = 0; index < viewers_.size(); ++index, ++bookmark) {
        TSnapshotSessionViewer& viewer = *viewers_[index];
        // Cells past the last bookmark show a message. The time of 0 keeps their caption empty.
        if (bookmark < 0 || bookmark >= bookmarks.Count()) {
            viewer.SetTitle(QString());
            viewer.LoadSnapshot(0, GetLocalizedText(QStringLiteral("IDS_260004")));
            continue;
        }
        int width = 0;
        int height = 0;
        RequestSize(int(index), width, height);
        viewer.GetSnapshot(bookmarks.GetItem(bookmark).Bookmark.StartDate, width, height,
                           bookmarks.GetItem(bookmark).Bookmark.Title);
    }
}

void TSnapshotViewerPanel::PriorPage() {
    if (!layer_)
        return;
    if (sourceType_ == 0) {
        const TDateTime first = layer_->GetPlaybackSessionInfo().FirstTimestamp;
        // A page is the number of cells times the interval: 16 cells of 600 seconds move back 9600
        // seconds, or 2 h 40 min. Near the beginning the step is cut short at the first timestamp,
        // so the page may overlap the one just left.
        const TDateTime time = std::max(first, startTime_ - CellCount() * interval_ / kSecondsPerDay);
        if (time != startTime_) {
            startTime_ = time;
            Reload();
        }
        return;
    }
    const int bookmark = std::max(0, firstBookmark_ - CellCount());
    if (bookmark != firstBookmark_) {
        firstBookmark_ = bookmark;
        Reload();
    }
}

void TSnapshotViewerPanel::NextPage() {
    if (!layer_)
        return;
    if (sourceType_ == 0) {
        const TDateTime time = startTime_ + CellCount() * interval_ / kSecondsPerDay;
        // The page turns only if its first cell still falls inside the recording; the cells after
        // it may lie past the end.
        if (time <= layer_->GetPlaybackSessionInfo().LastTimestamp) {
            startTime_ = time;
            Reload();
        }
        return;
    }
    // With 20 bookmarks and 9 cells the first index goes 0, 9, 18 and stays there, since 27 is
    // beyond the list.
    if (firstBookmark_ + CellCount() < layer_->Bookmarks.Count()) {
        firstBookmark_ += CellCount();
        Reload();
    }
}

void TSnapshotViewerPanel::PlaceViewers() {
    for (std::size_t index = 0; index < viewers_.size(); ++index) {
        const PScreenStylePosition position = positioning_.GetPosition(int(index));
        if (!position)
            continue;
        const TRect& area = position->Area;
        viewers_[index]->setGeometry(area.Left, area.Top, area.Width(), area.Height());
    }
}

void TSnapshotViewerPanel::PlaceButtons() {
    // Centres the strip 4 pixels below the grid, so the bounds in positioning_ must be up to date
    // before this is called.
    buttons_->move((width() - buttons_->width()) / 2, positioning_.BoundsRect().Bottom + 4);
}

// The new bounds go in first because both placing methods read positioning_. No stills are asked
// for again: the viewers scale the pictures they already hold to the new cell size when they
// paint.
void TSnapshotViewerPanel::resizeEvent(QResizeEvent* Event) {
    QFrame::resizeEvent(Event);
    positioning_.SetBoundsRect({0, 0, width(), height() - ButtonsStripHeight});
    PlaceViewers();
    PlaceButtons();
}
