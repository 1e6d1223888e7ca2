// TMediaPlayerToolPanelDock: the strip under the window's panes into which the tool panels slide.
// It finds the panel of a tool index (the tool-panel handlers first, then the collaborators'
// plain panels), opens one at a time (closing the open one first), slides it in from the left and
// out again in 400 ms (a handler's panel that does not slide, and a plain panel, are placed at
// once and not told), keeps the open one across the background's width, and applies the panels'
// enabled states.
//
// Contract:
//  1. Main thread only; created and owned by the window after its tool panels. It owns no panel:
//     the handlers own theirs (or their parts do), the collaborators theirs.
//  2. Opening the open tool, or one without a panel, does nothing; closing with none open does
//     nothing. OnSelectTool runs once the panel counts as open, so the tool box's selection event
//     that it causes finds the panel open already. Nothing here raises.
#pragma once

#include "player/window/MediaPlayerRules.h"

#include <functional>
#include <initializer_list>
#include <vector>

class IMediaPlayerSelectionPanel;
class QWidget;
class TF_MediaPlayerToolPanel;
class TMediaPlayerToolPanels;
struct TMediaPlayerCollaborators;

class TMediaPlayerToolPanelDock {
public:
    static constexpr int SlideMs = 400;

    TMediaPlayerToolPanelDock(QWidget& Background, TMediaPlayerToolPanels& Handlers,
                              const TMediaPlayerCollaborators& Collaborators);

    // The panel of an index (Time 1 to Filters 9), or nullptr.
    QWidget* Panel(int Index) const;
    // The handlers' panels of these indexes that list the screen's cameras and a period.
    std::vector<IMediaPlayerSelectionPanel*> SelectionPanels(std::initializer_list<int> Indexes) const;
    int Active() const { return active_; }

    void Open(int Index);
    void Close();
    // Places the open panel across the background again (after a resize).
    void Relayout();
    void ApplyStates(const TToolPanelsState& State);

    // The tool box shows the tool of the panel being opened.
    std::function<void(int Index)> OnSelectTool;

private:
    // The handler's panel of an index when it slides in and out; nullptr otherwise.
    TF_MediaPlayerToolPanel* SlidingPanel(int Index) const;

    QWidget& background_;
    TMediaPlayerToolPanels& handlers_;
    const TMediaPlayerCollaborators& collaborators_;
    int active_ = mtNone;
};
