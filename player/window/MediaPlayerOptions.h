// The player options the start form hands the main window, and the object data each camera pane
// of the window carries.
//
// Contract: plain values without thread affinity.
#pragma once

#include "foundation/util/DUID.h"
#include "media/frames/Types.h"
#include "player/models/MediaPlayerTypes.h"
#include "ui/timeline/TimelinePanel.h"

#include <QString>

struct TMediaPlayerOptions {
    QString OperatorName;
    QString CompanyName;
    bool ShowTitleBar = true;
    bool ShowCameraName = false;
    bool ShowCameraDescription = true;
    bool ShowViewsFromStyleOnly = true;
    bool KeepObjectsOnStyleChange = true;
    TMediaPlayerObjectDescriptionType ObjectDescriptionType = modNameAndDescription;
    TTipoRedimensionamento ResizeType = trdStretch;
    bool SmoothResize = false;
    bool DrawCameraInfoOnExport = true;
    int AudioPlayBufferTime = 100; // ms
    TTimelineZoomType TimelineZoom = zt1Hour;
    bool ForceEncryptedExport = false;

    void SetDefaults() { *this = TMediaPlayerOptions(); }
};

// Which camera a pane shows.
struct TMediaPlayerObjectData {
    TDUID DUID;
    QString Name;
    QString Server;
};
