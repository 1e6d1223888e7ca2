// Test support for exports run from a player window: the process-wide pools a window with real
// playback cameras needs (decoding, timeline scans, exports, composition), the codec libraries
// bound.
#pragma once

#include "player/camera/PlaybackPoolsTestSupport.h"
#include "player/exporting/MediaPlayerExportingControl.h"

class TExportingWindowEnvironment : public TPlaybackPoolsEnvironment {
public:
    TExportingWindowEnvironment()
        : TPlaybackPoolsEnvironment(
              {.Codecs = true, .Decoding = true, .Timeline = true, .Export = true, .Render = true}) {}
};
