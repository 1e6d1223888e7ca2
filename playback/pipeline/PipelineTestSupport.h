// Helpers of the pipeline's tests and benchmarks: a pipeline over the fake driver, the event loop
// of the owner thread, and generated H.264 (or MPEG-4) whose pictures show their frame number
// (NumberedPicturesTestSupport.h).
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "media/codecs/NumberedPicturesTestSupport.h"
#include "playback/pipeline/FakePlaybackCommDriver.h"
#include "playback/pipeline/PlaybackTransportLayer.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

template <typename TLayer>
struct TFakePipeline {
    std::unique_ptr<TLayer> Layer;
    TFakePlaybackCommDriver* Driver = nullptr;
};

// Runs the owner thread's posted events until none is left.
inline void Settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Runs the owner thread's events until `condition` holds. The limit (a minute of real time) only
// ends a test whose condition never comes; a loaded machine is slow, not wrong.
template <typename Condition>
bool SettleUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// A pipeline stage of type TLayer whose driver is a fake over `frames`, connected and with its
// session open unless `open` is false.
template <typename TLayer>
TFakePipeline<TLayer> NewFakePipeline(std::vector<TFakePlaybackCommDriver::TFrame> frames,
                                      TMediaKind kind = mkVideo, bool open = true) {
    TFakePipeline<TLayer> pipeline;
    TFakePlaybackCommDriver* created = nullptr;
    // The server type stands for the fake: no server driver is linked into these programs.
    RegisterPlaybackCommDriverCreator(pdKestrovaServer, [&created] {
        auto driver = std::make_unique<TFakePlaybackCommDriver>();
        created = driver.get();
        return driver;
    });
    pipeline.Layer = NewSharedWndObject<TLayer>();
    pipeline.Layer->SetDriverType(pdKestrovaServer);
    RegisterPlaybackCommDriverCreator(pdKestrovaServer, {});
    pipeline.Driver = created;
    pipeline.Driver->Frames = std::move(frames);
    pipeline.Driver->MediaKind = kind;
    if (open) {
        pipeline.Layer->Connect();
        Settle();
        TPlaybackSessionData data;
        data.MediaKind = kind;
        pipeline.Layer->OpenPlaybackSession(data);
        Settle();
    }
    return pipeline;
}

// `count` frames with a key frame every `gop` frames; each frame's bytes name its number.
inline std::vector<TFakePlaybackCommDriver::TFrame> NumberedFrames(int count, int gop) {
    std::vector<TFakePlaybackCommDriver::TFrame> frames;
    for (int i = 0; i < count; ++i) {
        const bool key = i % gop == 0;
        frames.push_back({QByteArray("frame ") + QByteArray::number(i), key ? 300 : 301, key});
    }
    return frames;
}

// Encoded frames as frames of the fake driver.
inline std::vector<TFakePlaybackCommDriver::TFrame>
FakeDriverFrames(const std::vector<TElementaryFrame>& encoded) {
    std::vector<TFakePlaybackCommDriver::TFrame> frames;
    for (const TElementaryFrame& frame : encoded)
        frames.push_back({frame.Data, frame.FrameType, IsVideoKeyFrame(frame.FrameType)});
    return frames;
}

// NumberedElementaryStream as frames of the fake driver.
inline std::vector<TFakePlaybackCommDriver::TFrame> NumberedStream(const QTemporaryDir& folder, int width,
                                                                   int height, int count, int gop,
                                                                   bool moving = false, int bFrames = 0) {
    return FakeDriverFrames(NumberedElementaryStream(folder, width, height, count, gop, moving, bFrames));
}
