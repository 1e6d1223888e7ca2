// TF_MediaPlayerSelectionToolPanel: the frame of the tool panels that work on cameras the user
// checks in the list of the cameras on the screen and on a period of the user's choice (the Export
// and Motion-search panels). It holds the camera list ("grpCameras"), the period group
// ("grpTime"), their records and their events; each panel adds its own controls and places them
// all in LayoutControls.
//
// Contract:
//  1. A widget of the main thread, owned by its Qt parent. It owns its camera records; the period
//     group's controls are children of `pnlBackground`. A panel builds the list and the group once,
//     in its constructor, in the order its controls are to be reached (BuildCameraList,
//     BuildPeriod), before any other call here.
//  2. Events are raised for what the user does, never for what the window sets: AddCamera,
//     CameraSelection, DeleteCamera, SetInitialTime and SetFinalTime change the controls silently
//     (see ToolPanelCameraChecks.h and ToolPanelPeriodGroup.h). A camera is ignored when listed
//     already (same DUID; name and server without regard to case); otherwise appended unchecked.
//  3. ApplySelectionTexts puts the list's and the group's texts from the translation table
//     ("control.property" keys); a resize lays the panel out again. Nothing raises.
#pragma once

#include "foundation/util/DUID.h"
#include "player/models/MediaPlayerTypes.h"
#include "player/panels/ToolPanelCameraChecks.h"
#include "player/window/MediaPlayerSelectionPanel.h"
#include "ui/controls/MediaPlayerToolPanel.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QGroupBox;
class QLabel;
class QListWidget;
class TKestDateTimePicker;
class TKestTimeEdit;
class TToolPanelPeriodGroup;
class TTranslationDispatcher;

class TF_MediaPlayerSelectionToolPanel : public TF_MediaPlayerToolPanel, public IMediaPlayerSelectionPanel {
public:
    // A camera of the list; apart from the camera configuration record of the same name.
    using TCameraData = TToolPanelCheckedCamera;
    using TCameraDataList = std::vector<TCameraData>;

    TF_MediaPlayerSelectionToolPanel(QWidget* AOwner, const QStringList& ClassChain,
                                     TTranslationDispatcher* Dispatcher = nullptr);
    ~TF_MediaPlayerSelectionToolPanel() override;

    void AddCamera(const TDUID& DUID, const QString& Name, const QString& ServerID,
                   const QString& Description) override;
    int LocateCamera(const TDUID& DUID, const QString& Name, const QString& ServerID) const;
    void CameraSelection(const TDUID& DUID, const QString& Name, const QString& ServerID,
                         bool Selected) override;
    void DeleteCamera(const TDUID& DUID, const QString& Name, const QString& ServerID) override;
    void ClearCameras();
    int CameraCount() const { return cameras_->Count(); }
    const TCameraData& Camera(int Index) const { return cameras_->Item(Index); }
    // The checked cameras in list order.
    TCameraDataList CheckedCameras() const { return cameras_->Checked(); }

    void SetInitialTime(TDateTime Value) override;
    void SetFinalTime(TDateTime Value) override;
    TDateTime GetInitialTime() const;
    TDateTime GetFinalTime() const;

    // Copied from the window's options by the handler.
    TMediaPlayerObjectDescriptionType ObjectDescriptionType = modNameAndDescription;

    std::function<void(const TDUID& DUID, const QString& Name, const QString& ServerID, bool Selected)>
        OnCameraSelection;
    std::function<void(TDateTime InitialTime, TDateTime FinalTime)> OnTimeSelectionChange;

    QGroupBox* grpCameras = nullptr;
    QListWidget* clbCameras = nullptr;
    QGroupBox* grpTime = nullptr;
    QLabel* lblInitial = nullptr;
    QLabel* lblFinal = nullptr;
    TKestDateTimePicker* deInitialDate = nullptr;
    TKestDateTimePicker* deFinalDate = nullptr;
    TKestTimeEdit* tpInitialTime = nullptr;
    TKestTimeEdit* tpFinalTime = nullptr;

protected:
    // The camera list in its group box on `pnlBackground`.
    void BuildCameraList();
    // The period group on `pnlBackground`, showing today; see ToolPanelPeriodGroup.h for
    // RoundFinalUp.
    void BuildPeriod(bool RoundFinalUp);
    void ApplySelectionTexts();
    // Places the period group at (Left, Top) as wide as its texts need.
    void LayoutPeriod(int Left, int Top);
    // Places the camera list from Left to the panel's right edge, keeping it at least 120 wide.
    void LayoutCameraList(int Left);
    virtual void LayoutControls() = 0;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void TimeSelectionChanged();

    std::unique_ptr<TToolPanelCameraChecks> cameras_;
    // Owned by the background.
    TToolPanelPeriodGroup* period_ = nullptr;
};
