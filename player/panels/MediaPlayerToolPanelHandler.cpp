#include "player/panels/MediaPlayerToolPanelHandler.h"

#include "platform/base/Exception.h"
#include "player/window/MediaPlayerWindow.h"

TMediaPlayerToolPanelHandler::TMediaPlayerToolPanelHandler(TF_MediaPlayer* AMediaPlayer)
    : mediaPlayer_(AMediaPlayer) {
    if (!mediaPlayer_)
        throw Exception(QStringLiteral("Media Player not provided"));
}

TMediaPlayerToolPanelHandler::~TMediaPlayerToolPanelHandler() = default;

void TMediaPlayerToolPanelHandler::PlacePanel(TF_MediaPlayerToolPanel& Panel) const {
    QWidget* background = mediaPlayer_->pnlBackground;
    Panel.setParent(background);
    Panel.hide();
    // Kept to the left, right and bottom edges: the window places the open panel again whenever
    // its background changes size, and every panel slides in from there.
    Panel.setGeometry(-background->width(), background->height() - Panel.height(), background->width(),
                      Panel.height());
}
