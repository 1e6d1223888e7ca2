/*
 * Keeps a check-box list widget and a vector of camera records in step, so that line i of the
 * widget always describes record i. The window's calls change both sides with silent_ set, which
 * keeps the widget's change signal from being taken for a user's click. A signal that arrives with
 * silent_ clear leads to ListChanged, which compares the lines with the records and reports the
 * differences.
 */
#include "player/panels/ToolPanelCameraChecks.h"

#include <QListWidget>

#include <algorithm>
#include <iterator>

TToolPanelCameraChecks::TToolPanelCameraChecks(QListWidget& List) : list_(List) {
    connection_ = QObject::connect(&list_, &QListWidget::itemChanged, &list_, [this] {
        if (!silent_)
            ListChanged();
    });
}

// The connection's context is the list, not this object, so Qt would keep calling the lambda with
// a dangling this if the list lived on.
TToolPanelCameraChecks::~TToolPanelCameraChecks() {
    QObject::disconnect(connection_);
}

void TToolPanelCameraChecks::Add(const TDUID& DUID, const QString& Name, const QString& ServerID,
                                 const QString& Text) {
    if (Locate(DUID, Name, ServerID) >= 0)
        return;
    cameras_.push_back({DUID, Name, ServerID, false});
    silent_ = true;
    auto* item = new QListWidgetItem(Text);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    list_.addItem(item);
    silent_ = false;
}

// The index found here serves both cameras_ and the widget's rows; -1 means not listed.
int TToolPanelCameraChecks::Locate(const TDUID& DUID, const QString& Name, const QString& ServerID) const {
    for (std::size_t i = 0; i < cameras_.size(); ++i) {
        const TToolPanelCheckedCamera& camera = cameras_[i];
        if (camera.DUID == DUID && camera.Name.compare(Name, Qt::CaseInsensitive) == 0 &&
            camera.ServerID.compare(ServerID, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

void TToolPanelCameraChecks::Select(const TDUID& DUID, const QString& Name, const QString& ServerID,
                                    bool Selected) {
    const int index = Locate(DUID, Name, ServerID);
    if (index < 0)
        return;
    cameras_[std::size_t(index)].Selected = Selected;
    silent_ = true;
    list_.item(index)->setCheckState(Selected ? Qt::Checked : Qt::Unchecked);
    silent_ = false;
}

void TToolPanelCameraChecks::Delete(const TDUID& DUID, const QString& Name, const QString& ServerID) {
    const int index = Locate(DUID, Name, ServerID);
    if (index < 0)
        return;
    silent_ = true;
    // takeItem hands the item over to the caller, so it is deleted here. The record at the same
    // index must go too, or every later line would be matched with the wrong camera.
    delete list_.takeItem(index);
    silent_ = false;
    cameras_.erase(cameras_.begin() + index);
}

void TToolPanelCameraChecks::Clear() {
    silent_ = true;
    list_.clear();
    silent_ = false;
    cameras_.clear();
}

std::vector<TToolPanelCheckedCamera> TToolPanelCameraChecks::Checked() const {
    std::vector<TToolPanelCheckedCamera> checked;
    std::copy_if(cameras_.begin(), cameras_.end(), std::back_inserter(checked),
                 [](const TToolPanelCheckedCamera& Camera) { return Camera.Selected; });
    return checked;
}

// The signal is also raised for changes other than a check, so each line is compared with its
// record. With three unchecked cameras and the second one clicked, only i = 1 differs, and one
// report follows.
void TToolPanelCameraChecks::ListChanged() {
    for (std::size_t i = 0; i < cameras_.size(); ++i) {
        TToolPanelCheckedCamera& camera = cameras_[i];
        const bool checked = list_.item(int(i))->checkState() == Qt::Checked;
        if (checked == camera.Selected)
            continue;
        camera.Selected = checked;
        if (OnUserCheck)
            OnUserCheck(camera);
    }
}
