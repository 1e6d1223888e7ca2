// The cameras a player window's matrix shows, for the tests of the sequence tools.
//
// Contract: main thread; reads the window only.
#pragma once

#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/window/MediaPlayerCameras.h"
#include "player/window/MediaPlayerWindow.h"

#include <QStringList>

// The camera name of every cell in cell order, "-" for a cell without a camera.
inline QStringList PaneCameraNames(const TF_MediaPlayer& Window) {
    QStringList names;
    for (int cell = 0; cell < Window.Matrix().CellCount(); ++cell) {
        const IMediaPlayerCamera* camera = Window.Cameras().Find(Window.Matrix().Objects(cell));
        names.append(camera ? camera->ObjectData().Name : QStringLiteral("-"));
    }
    return names;
}
