// The Motion-search tool of the player window: the window's motion-search manager, the handler of
// the Motion-search panel and the window's reactions to the manager.
//
// TMediaPlayerToolPanelHandlerMotionSearch turns the panel's events into calls on the window and
// the manager: the camera and period choices spread through the window; a start checks the period
// (whole seconds, the end after the start: "IDS_35") and the rights of every chosen camera
// ("IDS_29"), fills the manager with the matching cameras of the screen, clears their motion rows
// on the timeline, starts the search and selects the Timeline tool, where the motion levels
// appear; a stop stops the manager; a clear asks "IDS_34" and clears the chosen cameras' results,
// their motion rows and the panel's progress.
//
// TMediaPlayerMotionSearch, the window part, owns the manager for the window's life and shows what
// the manager reports: the panel's searching and idle states, the window's button and panel
// states, each camera's red progress bar on the timeline ("MotionDataProgress"), the motion levels
// on its row, the totals in the panel, errors ("IDS_14" reading, "IDS_53" deciphering) and the end
// (the panel's line that the search finished, then "IDS_32"). Opening the tool shows every
// camera's motion areas (with the area selection of the render off); closing it hides them and
// gives the area selection back.
//
// Contract:
//  1. Main thread only. The part lives as long as its window (MakeMediaPlayerMotionSearch, handed
//     to a window among its part makers, makes it and hands the handler to the window's tool
//     panels as tool 4); the handler belongs to the window's tool panels.
//  2. Every message goes through `Dialogs`, which tests replace; boxes are owned by the window.
//  3. A camera leaving the screen leaves the manager first (stopping a search that holds it).
//     Nothing here raises.
#pragma once

#include "player/models/MediaPlayerTypes.h"
#include "player/motionsearch/MediaPlayerToolPanelMotionSearch.h"
#include "player/motionsearch/PlaybackMotionSearchManager.h"
#include "player/panels/MediaPlayerToolPanelHandler.h"
#include "player/window/MediaPlayerWindow.h"

#include <functional>
#include <memory>

class TMediaPlayerMotionSearch;

struct TMediaPlayerMotionSearchDialogs {
    std::function<void(QWidget* Owner, const QString& Text)> ShowError;
    std::function<void(QWidget* Owner, const QString& Text)> ShowInformation;
    // A question with Yes and No; true for Yes.
    std::function<bool(QWidget* Owner, const QString& Text)> AskYesNo;
};

TMediaPlayerMotionSearchDialogs DefaultMotionSearchDialogs();

class TMediaPlayerToolPanelHandlerMotionSearch final
    : public TMediaPlayerToolPanelHandlerOf<TF_MediaPlayerToolPanelMotionSearch> {
public:
    TMediaPlayerToolPanelHandlerMotionSearch(TF_MediaPlayer* AMediaPlayer, TMediaPlayerMotionSearch& Tool);

    // A camera of the global camera list by its motion-search right; otherwise one of the window's
    // own (exported) cameras.
    bool CanSearchMotion(const TMediaPlayerPlaybackCameraLink& Camera) const;

    void HandleOnStartSearch(const TF_MediaPlayerToolPanelMotionSearch::TMotionSearchConfigData& Data);
    void HandleOnClearData(const TF_MediaPlayerToolPanelMotionSearch::TCameraDataList& Cameras);

protected:
    TF_MediaPlayerToolPanelMotionSearch* NewPanel() override;
    void BindPanel(TF_MediaPlayerToolPanelMotionSearch& Panel) override;

private:
    TMediaPlayerMotionSearch& tool_;
};

class TMediaPlayerMotionSearch final : public TMediaPlayerWindowPart {
public:
    explicit TMediaPlayerMotionSearch(TF_MediaPlayer& Window);
    ~TMediaPlayerMotionSearch() override;

    TPlaybackMotionSearchManager& Manager() { return manager_; }
    TMediaPlayerToolPanelHandlerMotionSearch& Handler() const { return *handler_; }
    TF_MediaPlayer& Window() const { return window_; }
    // The timeline's reference of a camera of the screen.
    QString Reference(QWidget* Camera) const;

    TMediaPlayerMotionSearchDialogs Dialogs;

private:
    void BindManager();
    void ShowMotionAreas(bool Show);

    TF_MediaPlayer& window_;
    TPlaybackMotionSearchManager manager_;
    TMediaPlayerToolPanelHandlerMotionSearch* handler_ = nullptr;
};

// The window part maker: hand it to a main window among its part makers.
std::unique_ptr<TMediaPlayerWindowPart> MakeMediaPlayerMotionSearch(TF_MediaPlayer& Window);
// The window's Motion-search tool, or nullptr when it was made without one.
TMediaPlayerMotionSearch* MediaPlayerMotionSearch(const TF_MediaPlayer& Window);
