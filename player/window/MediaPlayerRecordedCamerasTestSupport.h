// Exported cameras with generated recordings, for the main window's tests.
//
// Contract: main thread; the folder outlives the window that plays the cameras.
#pragma once

#include "playback/drivers/DriverTestRecordings.h"
#include "player/models/MediaPlayerTypes.h"

#include <QTemporaryDir>

#include <vector>

// Appends cameras "Cam1" to "Cam<Count>" of server "S1", described "Camera 1" and on, each with
// Frames recorded from Start at PerSecond in a folder of its own under Folder; false when a
// recording could not be written.
inline bool AddRecordedCameras(TMediaPlayerLocalObjectsList& Objects, const QTemporaryDir& Folder, int Count,
                               const std::vector<TTestFrame>& Frames, TDateTime Start, int PerSecond) {
    for (int i = 1; i <= Count; ++i) {
        TMediaPlayerPlaybackLocalCameraData camera;
        camera.Name = QStringLiteral("Cam%1").arg(i);
        camera.ServerID = QStringLiteral("S1");
        camera.Description = QStringLiteral("Camera %1").arg(i);
        camera.Path = Folder.filePath(camera.Name);
        if (!WriteFrames(camera.Path, mkVideo, Frames, Start, PerSecond))
            return false;
        Objects.Cameras.append(camera);
    }
    return true;
}
