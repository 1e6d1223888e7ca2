// The environment of the playback stages' test programs: a Qt application on the main thread, the
// owner thread of the pipelines the tests create, and the "Playback Scheduler" pool the decoding
// stage needs; both are freed before the program ends, while the pool's threads can be joined.
#pragma once

#include "playback/pipeline/PlaybackDecodingLayer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

class TPipelineEnvironment final : public testing::Environment {
public:
    void SetUp() override {
        app_ = std::make_unique<QCoreApplication>(argc_, argv_);
        CreatePlaybackScheduler();
    }
    void TearDown() override {
        FreePlaybackScheduler();
        app_.reset();
    }

private:
    int argc_ = 1;
    char name_[9] = "pipeline";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};
