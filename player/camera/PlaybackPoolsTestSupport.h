// TPlaybackPoolsEnvironment: the process-wide pools that a test program's windows with real playback
// cameras need (decoding, timeline scans, exports, composition), made before the program's first
// test and freed after its last, in the reverse order; the codec libraries are bound again first
// where the program asks for it. Each program names the pools it needs: a pool it leaves out stays
// absent, as the cameras meet it when the program runs without one.
//
// Contract: main thread; a program registers one such environment through
// testing::AddGlobalTestEnvironment, which owns it, or a fixture that makes the pools for its own
// tests keeps one and calls its SetUp and TearDown itself.
#pragma once

#include "media/codecs/CodecLibrariesTestSupport.h"
#include "playback/drivers/PlaybackTimelineDataThread.h"
#include "playback/pipeline/PlaybackDecodingLayer.h"
#include "playback/pipeline/PlaybackExportingLayer.h"
#include "player/camera/PlaybackCamera.h"

#include <gtest/gtest.h>

// What a program makes; nothing unless named.
struct TPlaybackPools {
    bool Codecs = false;   // the built-in codec libraries, bound again
    bool Decoding = false; // "Playback Scheduler"
    bool Timeline = false; // the timeline scans
    bool Export = false;   // the exports
    bool Render = false;   // the composition of the panes' pictures
};

class TPlaybackPoolsEnvironment : public testing::Environment {
public:
    explicit TPlaybackPoolsEnvironment(TPlaybackPools Pools) : pools_(Pools) {}

    void SetUp() override {
        if (pools_.Codecs)
            RebindCodecLibraries();
        if (pools_.Decoding)
            CreatePlaybackScheduler();
        if (pools_.Timeline)
            CreateTimelineScheduler();
        if (pools_.Export)
            CreateExportScheduler();
        if (pools_.Render)
            CreateRenderScheduler();
    }
    void TearDown() override {
        if (pools_.Render)
            FreeRenderScheduler();
        if (pools_.Export)
            FreeExportScheduler();
        if (pools_.Timeline)
            FreeTimelineScheduler();
        if (pools_.Decoding)
            FreePlaybackScheduler();
    }

private:
    TPlaybackPools pools_;
};
