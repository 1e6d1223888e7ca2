// TF_MediaPlayerToolPanelScreen: the Screen panel, where the user chooses what the screen shows: a
// screen style from the strip of miniatures, and cameras, camera groups and saved views from the
// object chooser; a button adds a folder of recordings from the disk (TF_LocalPlaybackDirectory).
// The panel only raises events; its handler (MediaPlayerToolPanelHandlerScreen.h) applies them to
// the window's matrix.
//
// What it offers comes from the player model's five lookups (servers, screen styles, camera
// groups, cameras and views), read when the panel is made (servers, styles) and at every style
// change (groups, cameras and views).
//
// Two screen styles behave apart: style 1 (the timer) is never offered, and while style 1399 is
// selected the screen shows one chosen camera at a time (choosing a camera replaces the screen's
// content).
//
// Contract:
//  1. A tool panel of the main thread (see MediaPlayerToolPanel.h), created by its handler; it
//     lives until the window closes. The lookups must outlive it.
//  2. A style chosen in the strip (by the user, SelectStyle or SelectStyleSilently) raises
//     OnScreenStyleChange first, then refills the chooser: groups and cameras always; the views
//     of that style when ViewsFromStyleOnly, otherwise every view, once (later style changes keep
//     that list). With SelectListOnStyleChange set it then chooses the first camera (style 1399)
//     or the first view (any other style), which acts as the user's choice below.
//  3. An object chosen in the chooser, or the reload button: a camera under style 1399 raises
//     OnClearScreen and then OnAddCamera; a view raises OnSelectView (after selecting the view's
//     own style silently, unless ViewsFromStyleOnly). Under another style a camera changes
//     nothing until the chooser's add button (OnAddCamera; for a view OnSelectView); the
//     chooser's remove-all button raises OnClearScreen.
//  4. SelectStyleSilently selects a style with SelectListOnStyleChange held false, restored
//     afterwards also when an event handler raises.
//  5. Drags over and drops on any part of the panel (background, buttons, strip, chooser) are
//     put to OnDragOver and OnDragDrop; without OnDragOver, and while the panel is disabled,
//     nothing is accepted.
//  6. The chooser's add button is enabled for a chosen object that is not a view, outside style
//     1399; the add-folder button while a style is selected; the reload button for a camera under
//     style 1399 or a view under another style.
//
// What other parts of the window use (links to public views, drops from outside the matrix):
// GetSelectedStyle, SelectStyleSilently, SelectView, isEnabled; MediaPlayerScreenPanel in
// MediaPlayerToolPanelHandlerScreen.h finds the panel of a window.
#pragma once

#include "player/matrix/ObjectDragManager.h"
#include "player/models/MediaPlayerTypes.h"
#include "ui/controls/MediaPlayerToolPanel.h"

#include <functional>

class TFadeButton;
class TScreenObjectSelection;
class TScreenStyleSelection;

// The lookups the panel reads.
struct TMediaPlayerScreenPanelLists {
    const TMediaPlayerServersList* Servers;
    const TMediaPlayerScreenStylesList* ScreenStyles;
    const TMediaPlayerSystemObjectGroupsList* CameraGroups;
    const TMediaPlayerCamerasList* Cameras;
    const TMediaPlayerViewsList* Views;
};

// The player model's global lookups.
TMediaPlayerScreenPanelLists MediaPlayerModelLists();

class TF_MediaPlayerToolPanelScreen final : public TF_MediaPlayerToolPanel, public TObjectDragTarget {
public:
    // The style of one camera at a time, and the timer style that is never offered.
    static constexpr int SingleCameraScreenStyle = 1399;
    static constexpr int TimerScreenStyle = 1;

    explicit TF_MediaPlayerToolPanelScreen(
        const TMediaPlayerScreenPanelLists& Lists = MediaPlayerModelLists(), QWidget* AOwner = nullptr);
    ~TF_MediaPlayerToolPanelScreen() override;

    TMediaPlayerObjectDescriptionType ObjectDescriptionType() const { return descriptionType_; }
    void SetObjectDescriptionType(TMediaPlayerObjectDescriptionType Value);
    // Read at each style change.
    bool ViewsFromStyleOnly = true;
    bool SelectListOnStyleChange = true;

    // Selects a style in the strip as the user's click does (contract 2).
    void SelectStyle(int ID);
    void SelectStyleSilently(int ID);
    // -1 for none.
    int GetSelectedStyle() const;
    // Chooses the view in the chooser when it lists it (a user or public view by its identifier).
    void SelectView(int ScreenStyle, const QString& ViewID);
    void ClearViews();
    void SetEnabled(bool Value);

    TFadeButton* btnAddLocal;
    TFadeButton* btnReload;
    TScreenStyleSelection* ScreenStyleSelection;
    TScreenObjectSelection* ScreenObjectSelection;

    std::function<void(TF_MediaPlayerToolPanelScreen* Sender)> OnScreenStyleChange;
    std::function<void(TF_MediaPlayerToolPanelScreen* Sender, const TDUID& DUID, const QString& Name,
                       const QString& Server)>
        OnAddCamera;
    std::function<void(TF_MediaPlayerToolPanelScreen* Sender, const QString& Path)> OnAddLocalDirectory;
    std::function<void(TF_MediaPlayerToolPanelScreen* Sender, int ScreenStyle, const QString& ViewID)>
        OnSelectView;
    std::function<void(TF_MediaPlayerToolPanelScreen* Sender)> OnClearScreen;
    // True: a drop of Source here would be taken.
    std::function<bool(TF_MediaPlayerToolPanelScreen* Sender, QWidget* Source)> OnDragOver;
    std::function<void(TF_MediaPlayerToolPanelScreen* Sender, QWidget* Source)> OnDragDrop;

    void DragOver(QWidget* Source, QWidget* Hit, QPoint GlobalPos, TDragState State, bool& Accept) override;
    void DragDrop(QWidget* Source, QWidget* Hit, QPoint GlobalPos) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyTexts();
    void LayoutControls();
    void ScreenStyleSelected();
    void ObjectSelected();
    void AddClick();
    void AddLocalClick();
    void UpdateButtons();

    TMediaPlayerScreenPanelLists lists_;
    TMediaPlayerObjectDescriptionType descriptionType_ = modNameAndDescription;
    bool viewsLoaded_ = false;
};
