// Exported cameras, with generated recordings or without, for the main window's tests.
//
// Contract: main thread; the folder outlives the window that plays the cameras.
#pragma once

#include "playback/drivers/DriverTestRecordings.h"
#include "player/models/MediaPlayerTypes.h"

#include <QString>
#include <QTemporaryDir>

#include <vector>

// Cameras "Cam1" to "Cam<Count>" of server "S1" as an export lists them, nothing written: where
// given, Description is a pattern whose "%1" is the camera's number, and each camera's folder is the
// one of its name under Folder.
inline TMediaPlayerLocalObjectsList ExportedCameras(int Count, const QString& Description = {},
                                                    const QString& Folder = {}) {
    TMediaPlayerLocalObjectsList objects;
    for (int i = 1; i <= Count; ++i) {
        TMediaPlayerPlaybackLocalCameraData camera;
        camera.Name = QStringLiteral("Cam%1").arg(i);
        camera.ServerID = QStringLiteral("S1");
        if (!Description.isEmpty())
            camera.Description = Description.arg(i);
        if (!Folder.isEmpty())
            camera.Path = Folder + u'/' + camera.Name;
        objects.Cameras.append(camera);
    }
    return objects;
}

// Appends cameras "Cam1" to "Cam<Count>" of server "S1", described "Camera 1" and on, each with
// Frames recorded from Start at PerSecond in a folder of its own under Folder; false when a
// recording could not be written.
inline bool AddRecordedCameras(TMediaPlayerLocalObjectsList& Objects, const QTemporaryDir& Folder, int Count,
                               const std::vector<TTestFrame>& Frames, TDateTime Start, int PerSecond) {
    for (const TMediaPlayerPlaybackLocalCameraData& camera :
         ExportedCameras(Count, QStringLiteral("Camera %1"), Folder.path()).Cameras) {
        if (!WriteFrames(camera.Path, mkVideo, Frames, Start, PerSecond))
            return false;
        Objects.Cameras.append(camera);
    }
    return true;
}
