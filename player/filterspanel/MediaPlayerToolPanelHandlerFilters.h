// The Filters tool of the player window: the handler of the Filters panel and the window's part
// that keeps the panel on the selected camera.
//
// Whenever the selection of the screen changes to a camera, its image settings are loaded into
// the panel; every change the user makes in the panel is written into the image settings of the
// camera in the selected pane, so the next frames are drawn with them and a later export of that
// camera takes them along. Without a camera in the selected pane a change does nothing.
//
// Contract: main thread only. MakeMediaPlayerFilters, handed to a window among its part makers,
// hands the handler to the window's tool panels as tool 9 and hooks the window's camera selection;
// the part lives as long as its window. Nothing here raises.
#pragma once

#include "player/filterspanel/MediaPlayerToolPanelFilters.h"
#include "player/panels/MediaPlayerToolPanelHandler.h"

#include <memory>

class TF_MediaPlayer;
class TMediaPlayerWindowPart;
class TPlaybackCamera;

class TMediaPlayerToolPanelHandlerFilters final
    : public TMediaPlayerToolPanelHandlerOf<TF_MediaPlayerToolPanelFilters> {
public:
    using TMediaPlayerToolPanelHandlerOf::TMediaPlayerToolPanelHandlerOf;

    // The panel shows the camera's image settings (no event).
    void ShowCamera(const TPlaybackCamera& Camera);
    void HandleOnFiltersChange();

protected:
    void BindPanel(TF_MediaPlayerToolPanelFilters& Panel) override;
};

// The window part maker: hand it to a main window among its part makers.
std::unique_ptr<TMediaPlayerWindowPart> MakeMediaPlayerFilters(TF_MediaPlayer& Window);
