// Helpers of the pipeline's tests and benchmarks: a pipeline over the fake driver, the event loop
// of the owner thread, and generated H.264 (or MPEG-4) whose pictures show their frame number as a
// row of white (1) and black (0) squares along the top, lowest bit first.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "media/codecs/ElementaryStream.h"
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

// Runs the owner thread's events until `condition` holds (at most ten seconds of real time).
template <typename Condition>
bool SettleUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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

// The side of one number square for a picture `width` pixels wide, and how many fit.
inline int NumberSquare(int width) {
    return std::max(8, width / 16);
}
inline int NumberBits(int width) {
    return std::min(16, width / NumberSquare(width));
}

// Encodes `count` frames of `width` x `height` at 25 frames per second with a key frame every
// `gop` frames into `folder` (through the ffmpeg command) and splits them into frames; a moving
// test pattern under the squares when `moving` is set, black otherwise. MPEG-4 Part 2 in place of
// H.264 with `bFrames` B-frames between reference frames. Empty when ffmpeg fails.
inline std::vector<TFakePlaybackCommDriver::TFrame> NumberedStream(const QTemporaryDir& folder, int width,
                                                                   int height, int count, int gop,
                                                                   bool moving = false, int bFrames = 0) {
    const TVideoCompressionType compression = bFrames > 0 ? vcMPEG4 : vcH264;
    const int side = NumberSquare(width);
    const QString size = QStringLiteral("%1x%2").arg(width).arg(height);
    QString filters = QStringLiteral("drawbox=x=0:y=0:w=iw:h=%1:color=black:t=fill").arg(side);
    for (int bit = 0; bit < NumberBits(width); ++bit)
        filters +=
            QStringLiteral(",drawbox=x=%1:y=0:w=%2:h=%2:color=white:t=fill:enable='mod(floor(n/%3),2)'")
                .arg(bit * side)
                .arg(side)
                .arg(1 << bit);
    const QString source = moving ? QStringLiteral("testsrc2=size=%1:rate=25").arg(size)
                                  : QStringLiteral("color=c=black:size=%1:rate=25").arg(size);
    const QString output =
        folder.filePath(QStringLiteral("numbered_%1_g%2_b%3.stream").arg(size).arg(gop).arg(bFrames));
    const QStringList codec =
        compression == vcMPEG4
            ? QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"),
                          QStringLiteral("3"),    QStringLiteral("-bf"),   QString::number(bFrames),
                          QStringLiteral("-f"),   QStringLiteral("m4v")}
            : QStringList{QStringLiteral("-c:v"),     QStringLiteral("libx264"), QStringLiteral("-preset"),
                          QStringLiteral("veryfast"), QStringLiteral("-qp"),     QStringLiteral("12"),
                          QStringLiteral("-bf"),      QStringLiteral("0"),       QStringLiteral("-f"),
                          QStringLiteral("h264")};
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                          QStringLiteral("error"),        QStringLiteral("-y"),
                          QStringLiteral("-f"),           QStringLiteral("lavfi"),
                          QStringLiteral("-i"),           source,
                          QStringLiteral("-vf"),          filters,
                          QStringLiteral("-frames:v"),    QString::number(count),
                          QStringLiteral("-pix_fmt"),     QStringLiteral("yuv420p"),
                          QStringLiteral("-g"),           QString::number(gop)};
    if (compression == vcH264)
        arguments << QStringLiteral("-keyint_min") << QString::number(gop) << QStringLiteral("-sc_threshold")
                  << QStringLiteral("0");
    arguments << codec << output;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0)
        return {};
    QFile file(output);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<TFakePlaybackCommDriver::TFrame> frames;
    for (const TElementaryFrame& frame : SplitElementaryStream(compression, file.readAll()))
        frames.push_back({frame.Data, frame.FrameType, IsVideoKeyFrame(frame.FrameType)});
    return frames;
}

// The frame number a picture of NumberedStream shows.
inline int PictureNumber(const TFastDIB& picture) {
    if (picture.IsEmpty() || picture.Bpp() < 24)
        return -1;
    const int side = NumberSquare(picture.Width());
    int number = 0;
    for (int bit = 0; bit < NumberBits(picture.Width()); ++bit) {
        const std::uint8_t* pixel =
            picture.Line(side / 2) + (bit * side + side / 2) * picture.BytesPerPixel();
        if (pixel[1] > 128)
            number |= 1 << bit;
    }
    return number;
}
