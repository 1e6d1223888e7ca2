// TMediaPlayerToolPanelHandler: the go-between of one tool panel and the player window. The panels
// know nothing of the window: each raises events, and its handler creates the panel on first use
// and turns those events into calls on the window and its collaborators.
//
// Contract:
//  1. Main thread only. A handler belongs to the window's TMediaPlayerToolPanels and lives no
//     longer than the window. Creating one without a window raises Exception "Media Player not
//     provided".
//  2. The panel is created by the first GetPanel (or GetToolPanel) call, hidden, parented on the
//     window's pnlBackground and kept to its left, right and bottom edges; later calls give the same
//     panel. The handler owns it and frees it when it goes; the window's OpenToolPanel and
//     CloseToolPanel slide it in and out.
//  3. A panel of TMediaPlayerToolPanelHandlerOf<TPanel> is made by NewPanel (which copies what
//     the panel needs of the window's options) and bound by BindPanel once it is placed; neither
//     runs again.
//  4. SelectionPanel answers the panel (creating it) when its class lists the screen's cameras
//     and a period (IMediaPlayerSelectionPanel), which the handler's panel type tells at compile
//     time; nullptr otherwise. The window keeps such panels in step with the matrix.
//  5. SlidesIn: the window slides the panel in and out and calls its ToolPanelOpened and
//     ToolPanelClosed (true, the default); false: the window places it at once and tells it
//     nothing (the Snapshots tool, whose explorer owns the panel and hears the window's hooks).
#pragma once

#include "player/window/MediaPlayerSelectionPanel.h"
#include "ui/controls/MediaPlayerToolPanel.h"

#include <QPointer>

#include <type_traits>

class TF_MediaPlayer;

class TMediaPlayerToolPanelHandler {
public:
    explicit TMediaPlayerToolPanelHandler(TF_MediaPlayer* AMediaPlayer);
    virtual ~TMediaPlayerToolPanelHandler();
    TMediaPlayerToolPanelHandler(const TMediaPlayerToolPanelHandler&) = delete;
    TMediaPlayerToolPanelHandler& operator=(const TMediaPlayerToolPanelHandler&) = delete;

    // The handler's panel, created on the first call.
    virtual TF_MediaPlayerToolPanel* GetToolPanel() = 0;
    // The panel as one that lists the screen's cameras and a period, or nullptr (contract 4).
    virtual IMediaPlayerSelectionPanel* SelectionPanel() { return nullptr; }
    // Contract 5.
    virtual bool SlidesIn() const { return true; }

    TF_MediaPlayer& MediaPlayer() const { return *mediaPlayer_; }

protected:
    // Parents the panel on the window's pnlBackground, bottom-aligned across its width, hidden.
    void PlacePanel(TF_MediaPlayerToolPanel& Panel) const;

private:
    TF_MediaPlayer* mediaPlayer_;
};

template <class TPanel>
class TMediaPlayerToolPanelHandlerOf : public TMediaPlayerToolPanelHandler {
public:
    using TMediaPlayerToolPanelHandler::TMediaPlayerToolPanelHandler;
    ~TMediaPlayerToolPanelHandlerOf() override { delete panel_.data(); }

    TPanel& GetPanel() {
        if (!panel_) {
            TPanel* panel = NewPanel();
            PlacePanel(*panel);
            panel_ = panel;
            BindPanel(*panel);
        }
        return *panel_;
    }
    TF_MediaPlayerToolPanel* GetToolPanel() override { return &GetPanel(); }
    IMediaPlayerSelectionPanel* SelectionPanel() override {
        if constexpr (std::is_base_of_v<IMediaPlayerSelectionPanel, TPanel>)
            return &GetPanel();
        else
            return nullptr;
    }
    // The panel when it exists; nullptr before the first GetPanel.
    TPanel* Panel() const { return panel_.data(); }

protected:
    virtual TPanel* NewPanel() { return new TPanel(); }
    virtual void BindPanel(TPanel& Panel) = 0;

private:
    QPointer<TPanel> panel_;
};
