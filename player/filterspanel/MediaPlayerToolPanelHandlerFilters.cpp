/*
 * Connects the filter panel to the player window in both directions. The camera selection hook
 * loads the selected camera's settings into the panel; the panel's change event writes them back
 * to the camera in the selected pane. Loading raises no event, so the two directions do not feed
 * each other.
 */
#include "player/filterspanel/MediaPlayerToolPanelHandlerFilters.h"

#include "player/camera/PlaybackCamera.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/panels/MediaPlayerToolPanels.h"
#include "player/window/MediaPlayerWindow.h"

void TMediaPlayerToolPanelHandlerFilters::BindPanel(TF_MediaPlayerToolPanelFilters& Panel) {
    Panel.OnFiltersChange = [this] { HandleOnFiltersChange(); };
}

void TMediaPlayerToolPanelHandlerFilters::ShowCamera(const TPlaybackCamera& Camera) {
    TMediaPlayerFiltersData data;
    data.FromCameraDataImage(Camera.ImageSettings());
    GetPanel().SetFiltersData(data);
}

void TMediaPlayerToolPanelHandlerFilters::HandleOnFiltersChange() {
    const TScreenObjectsMatrix& matrix = MediaPlayer().Matrix();
    // An empty pane or a widget of another kind gives null, and the change is dropped.
    auto* camera = dynamic_cast<TPlaybackCamera*>(matrix.Objects(matrix.SelectedIndex()));
    if (camera == nullptr)
        return;
    TMediaPlayerFiltersData data;
    GetPanel().GetFiltersData(data);
    // Replaces all filter settings at once and passes the camera's present privacy mask back, as
    // the panel does not edit it.
    camera->SetFilterSettings(data.ToCameraDataImage(), camera->PrivacyMask());
}

namespace {

// The Filters tool needs nothing of its own beyond its handler, which the window's tool panels own.
class TFiltersToolPart final : public TMediaPlayerWindowPart {};

} // namespace

std::unique_ptr<TMediaPlayerWindowPart> MakeMediaPlayerFilters(TF_MediaPlayer& Window) {
    auto handler = std::make_unique<TMediaPlayerToolPanelHandlerFilters>(&Window);
    // Taken before ownership moves to the tool panels; the hook below needs it afterwards.
    TMediaPlayerToolPanelHandlerFilters* self = handler.get();
    Window.ToolPanels().SetHandler(mtFilters, std::move(handler));
    // The hook serves the Filters tool and passes the call on to the hook set before it.
    TMediaPlayerCollaborators& hooks = Window.Collaborators;
    // The earlier hook is copied into the capture before the assignment replaces it. It is called
    // even when Camera is null.
    hooks.CameraSelected = [self, previous = hooks.CameraSelected](IMediaPlayerCamera* Camera) {
        if (const auto* camera = Camera ? dynamic_cast<const TPlaybackCamera*>(Camera->Widget()) : nullptr)
            self->ShowCamera(*camera);
        if (previous)
            previous(Camera);
    };
    return std::make_unique<TFiltersToolPart>();
}
