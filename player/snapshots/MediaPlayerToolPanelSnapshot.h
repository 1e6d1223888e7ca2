// TF_MediaPlayerToolPanelSnapshot: the tool panel of the snapshot search ("Miniaturas"). The user
// picks one camera of the screen, how its recording is sampled (one still every interval from a
// start date and time, or one per bookmark) and the size of the stills; the snapshot explorer
// reads these settings and fills its grid. TToolPanelCameraDataList is the panel's camera list.
//
// Contract:
//  1. A widget of the main thread, owned by its Qt parent; it owns its camera list. The snapshot
//     explorer creates it and binds its events; the window adds and removes its cameras as the
//     screen changes (only the cameras: the window's period and camera checks do not apply).
//  2. Every change of the date, time, interval, custom minutes, image size or source raises
//     OnUpdate once; the date, time and interval are enabled only for the time slice, the custom
//     minutes (1 to 1440) only with "Personalizado" as well. Choosing a camera raises
//     OnCameraSelect. Opening the panel with no camera chosen chooses the first one.
//  3. Each column of controls is as wide as the widest of its labels needs, so that every label
//     shows whole; a camera name longer than its list ends in "…" and shows whole in the list's
//     hint.
//  4. Nothing raises.
#pragma once

#include "foundation/util/DUID.h"
#include "platform/base/DateTime.h"
#include "player/models/MediaPlayerTypes.h"
#include "player/window/MediaPlayerSelectionPanel.h"
#include "ui/controls/MediaPlayerToolPanel.h"

#include <QString>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class TKestDateTimePicker;
class TKestSpinEdit;
class TKestTimeEdit;

struct TToolPanelCameraData {
    TDUID DUID;
    QString Name;
    QString ServerID;
    bool Selected = false;
};

class TToolPanelCameraDataList {
public:
    void Add(const TDUID& DUID, const QString& Name, bool Selected, const QString& ServerID);
    // The first camera of the server (without regard to case) with the DUID, or, for an empty
    // DUID, with the name (without regard to case); -1 when none.
    int IndexOf(const TDUID& DUID, const QString& Name, const QString& ServerID) const;
    const TToolPanelCameraData* Locate(const TDUID& DUID, const QString& Name, const QString& ServerID) const;
    void Delete(int Index) { items_.erase(items_.begin() + Index); }
    int Count() const { return int(items_.size()); }
    const TToolPanelCameraData& Item(int Index) const { return items_[std::size_t(Index)]; }

private:
    std::vector<TToolPanelCameraData> items_;
};

// The texts of the image-size and source choices ("" for another index).
QString GetSnapshotImageSizeText(int Index);
QString GetSnapshotSourceTypeText(int Index);

class TF_MediaPlayerToolPanelSnapshot : public TF_MediaPlayerToolPanel, public IMediaPlayerSelectionPanel {
public:
    explicit TF_MediaPlayerToolPanelSnapshot(QWidget* AOwner = nullptr,
                                             TTranslationDispatcher* Dispatcher = nullptr);
    ~TF_MediaPlayerToolPanelSnapshot() override;

    int GetIntervalSeconds() const;
    TDateTime GetInitialDateTime() const;
    void SetInitialDateTime(TDateTime Value);
    int GetImageSize() const;
    int GetSourceType() const;

    // The camera list (IMediaPlayerSelectionPanel); the period and the checks are not the panel's.
    void AddCamera(const TDUID& DUID, const QString& Name, const QString& ServerID,
                   const QString& Description) override;
    void DeleteCamera(const TDUID& DUID, const QString& Name, const QString& ServerID) override;
    void CameraSelection(const TDUID&, const QString&, const QString&, bool) override {}
    void SetInitialTime(TDateTime) override {}
    void SetFinalTime(TDateTime) override {}
    const TToolPanelCameraDataList& Cameras() const { return cameras_; }

    void ToolPanelOpened() override;

    TMediaPlayerObjectDescriptionType ObjectDescriptionType = modNameAndDescription;
    std::function<void(const TDUID& DUID, const QString& Name, const QString& ServerID)> OnCameraSelect;
    std::function<void()> OnUpdate;

    QLabel* lblCamera = nullptr;
    QComboBox* cbCamera = nullptr;
    QLabel* lblSourceType = nullptr;
    QComboBox* cbSourceType = nullptr;
    QLabel* lblInitialDate = nullptr;
    TKestDateTimePicker* deInitialDate = nullptr;
    QLabel* lblInitialTime = nullptr;
    TKestTimeEdit* tpInitialTime = nullptr;
    QLabel* lblInterval = nullptr;
    QComboBox* cbInterval = nullptr;
    QLabel* lblCustomInterval = nullptr;
    TKestSpinEdit* speCustomInterval = nullptr;
    QLabel* lblImageSize = nullptr;
    QComboBox* cbImageSize = nullptr;
    QPushButton* btnUpdate = nullptr;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    // A new font or style changes what the labels need: the columns follow.
    void changeEvent(QEvent* Event) override;

private:
    void ApplyTexts();
    void LayoutControls();
    // Enables the controls the source needs and raises OnUpdate.
    void ControlRule();
    void CameraChosen(int Index);

    TToolPanelCameraDataList cameras_;
    // Set while the panel fills its own controls: their changes raise nothing.
    bool silent_ = false;
};
