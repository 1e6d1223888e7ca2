/*
 * Moves the tool panels in and out at the bottom of the background widget. Open first closes the
 * panel that was open, records the new index in active_ and then tells the tool box and the
 * collaborators, while Close clears active_ before it tells the collaborators. Only the panels
 * that SlidingPanel returns are animated and told of their opening and closing; the others just
 * change place.
 */
#include "player/window/MediaPlayerToolPanelDock.h"

#include "player/panels/MediaPlayerToolPanelTime.h"
#include "player/panels/MediaPlayerToolPanels.h"
#include "player/window/MediaPlayerCollaborators.h"
#include "ui/controls/AnimationLibrary.h"

TMediaPlayerToolPanelDock::TMediaPlayerToolPanelDock(QWidget& Background, TMediaPlayerToolPanels& Handlers,
                                                     const TMediaPlayerCollaborators& Collaborators)
    : background_(Background), handlers_(Handlers), collaborators_(Collaborators) {}

QWidget* TMediaPlayerToolPanelDock::Panel(int Index) const {
    if (QWidget* panel = handlers_.GetToolPanel(Index))
        return panel;
    // The collaborators are asked only for an index in the tool range and only when the handlers
    // have no panel for it, so a handler's panel wins where both offer one.
    if (Index < mtTime || Index > mtFilters || !collaborators_.ToolPanel)
        return nullptr;
    return collaborators_.ToolPanel(Index);
}

TF_MediaPlayerToolPanel* TMediaPlayerToolPanelDock::SlidingPanel(int Index) const {
    TMediaPlayerToolPanelHandler* handler = handlers_.Handler(Index);
    return handler && handler->SlidesIn() ? handler->GetToolPanel() : nullptr;
}

std::vector<IMediaPlayerSelectionPanel*>
TMediaPlayerToolPanelDock::SelectionPanels(std::initializer_list<int> Indexes) const {
    std::vector<IMediaPlayerSelectionPanel*> panels;
    for (int index : Indexes) {
        if (IMediaPlayerSelectionPanel* panel = handlers_.SelectionPanel(index))
            panels.push_back(panel);
    }
    return panels;
}

void TMediaPlayerToolPanelDock::Open(int Index) {
    if (Index == active_)
        return;
    Close();
    QWidget* panel = Panel(Index);
    if (!panel)
        return;
    active_ = Index;
    if (OnSelectTool)
        OnSelectTool(Index);
    if (panel->parentWidget() != &background_)
        panel->setParent(&background_);
    const int width = background_.width();
    const int top = background_.height() - panel->height();
    panel->raise();
    // The panel starts one full background width to the left, already at its final height. On a
    // background of 800 by 700 a panel 140 high starts at x -800, y 560 and ends at x 0, y 560.
    panel->setGeometry(-width, top, width, panel->height());
    panel->show();
    if (collaborators_.ToolPanelOpened)
        collaborators_.ToolPanelOpened(Index);
    if (TF_MediaPlayerToolPanel* toolPanel = SlidingPanel(Index)) {
        toolPanel->ToolPanelOpened();
        toolPanel->Animator().SetDuration(SlideMs);
        toolPanel->Animator().AnimatedMove(QRect(0, top, width, panel->height()));
    } else {
        panel->move(0, top);
    }
}

void TMediaPlayerToolPanelDock::Close() {
    QWidget* panel = Panel(active_);
    if (!panel)
        return;
    const int index = active_;
    // Cleared before the callbacks run, so that a handler asking for the active tool finds none;
    // the index is kept aside for them.
    active_ = mtNone;
    if (collaborators_.ToolPanelClosed)
        collaborators_.ToolPanelClosed(index);
    // The panel is moved out of sight, not hidden: as wide as the background, its right edge ends
    // at the background's left edge.
    const QRect away(-background_.width(), panel->y(), panel->width(), panel->height());
    if (TF_MediaPlayerToolPanel* toolPanel = SlidingPanel(index)) {
        toolPanel->ToolPanelClosed();
        toolPanel->Animator().SetDuration(SlideMs);
        toolPanel->Animator().AnimatedMove(away);
    } else {
        panel->setGeometry(away);
    }
}

void TMediaPlayerToolPanelDock::Relayout() {
    if (QWidget* panel = Panel(active_))
        panel->setGeometry(0, background_.height() - panel->height(), background_.width(), panel->height());
}

void TMediaPlayerToolPanelDock::ApplyStates(const TToolPanelsState& State) {
    handlers_.Time().GetPanel().SetEnabled(State.Time);
    if (QWidget* screen = Panel(mtScreen))
        screen->setEnabled(State.Screen);
    if (QWidget* filters = Panel(mtFilters))
        filters->setEnabled(State.Filters);
    if (TF_MediaPlayerToolPanel* sequenceExport = handlers_.GetToolPanel(mtSequenceExport))
        sequenceExport->SetControlsEnabled(State.SequenceExportControls);
}
