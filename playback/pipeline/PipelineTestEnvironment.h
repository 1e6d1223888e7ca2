// The environment of the playback stages' test programs: a Qt application on the main thread, the
// owner thread of the pipelines the tests create, and the "Playback Scheduler" and "Export
// Scheduler" pools the decoding and exporting stages need; all are freed before the program ends,
// while the pools' threads can be joined.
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
        CreateExportScheduler();
    }
    void TearDown() override {
        FreeExportScheduler();
        FreePlaybackScheduler();
        app_.reset();
    }

private:
    int argc_ = 1;
    char name_[9] = "pipeline";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};
