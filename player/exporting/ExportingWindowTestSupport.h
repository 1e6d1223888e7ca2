// Test support for exports run from a player window: the process-wide pools a window with real
// playback cameras needs (decoding, timeline scans, exports, composition), the codec libraries
// bound.
#pragma once

#include "media/codecs/CodecLibrariesTestSupport.h"
#include "playback/drivers/PlaybackTimelineDataThread.h"
#include "playback/pipeline/PlaybackDecodingLayer.h"
#include "playback/pipeline/PlaybackExportingLayer.h"
#include "player/camera/PlaybackCamera.h"
#include "player/exporting/MediaPlayerExportingControl.h"

#include <gtest/gtest.h>

class TExportingWindowEnvironment : public testing::Environment {
public:
    void SetUp() override {
        RebindCodecLibraries();
        CreatePlaybackScheduler();
        CreateTimelineScheduler();
        CreateExportScheduler();
        CreateRenderScheduler();
    }
    void TearDown() override {
        FreeRenderScheduler();
        FreeExportScheduler();
        FreeTimelineScheduler();
        FreePlaybackScheduler();
    }
};
