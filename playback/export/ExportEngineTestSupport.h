// Test support for the MP4, AVI and JPEG export engines: numbered pictures as recorded frames at
// chosen times, packaged PCM sound blocks, and an engine made for a temporary camera folder that
// records the events it raises.
#pragma once

#include "media/codecs/CodecLibrariesTestSupport.h"
#include "media/codecs/NumberedPicturesTestSupport.h"
#include "platform/base/DateTime.h"
#include "playback/export/PlaybackExportingEngine.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <vector>

inline const TDateTime EngineTestStart = EncodeDateTime(2020, 9, 1, 13, 5, 7, 42);

// A frame the engine reads during the call; owns its bytes.
struct TEngineTestFrame {
    TMediaKind Kind = mkVideo;
    std::int32_t Code = 0;
    TDateTime Timestamp = 0;
    QByteArray Data;

    TMediaFrame MediaFrame() const {
        return {reinterpret_cast<const std::uint8_t*>(Data.constData()), std::int32_t(Data.size()), Timestamp,
                Kind, Code};
    }
};

// The pictures of a numbered stream, picture i at EngineTestStart + times[i] milliseconds.
inline std::vector<TEngineTestFrame> PicturesAt(const std::vector<TElementaryFrame>& stream,
                                                const std::vector<std::int64_t>& times) {
    std::vector<TEngineTestFrame> frames;
    for (std::size_t i = 0; i < times.size() && i < stream.size(); ++i)
        frames.push_back(
            {mkVideo, stream[i].FrameType, IncMilliSecond(EngineTestStart, times[i]), stream[i].Data});
    return frames;
}

// A linear PCM frame (code 1) as the recorders package it: a format item and the samples.
inline TEngineTestFrame PCMBlock(std::int64_t ms, const QByteArray& samples, std::uint8_t channels = 2,
                                 std::uint32_t rate = 8000, std::uint16_t bits = 16) {
    const auto item = [](std::uint8_t kind, const QByteArray& body) {
        QByteArray head(5, 0);
        const auto len = std::uint32_t(body.size());
        head[0] = char(len >> 24);
        head[1] = char(len >> 16);
        head[2] = char(len >> 8);
        head[3] = char(len);
        head[4] = char(kind);
        return head + body;
    };
    QByteArray format(7, 0);
    format[0] = char(channels);
    format[1] = char(rate >> 24);
    format[2] = char(rate >> 16);
    format[3] = char(rate >> 8);
    format[4] = char(rate);
    format[5] = char(bits >> 8);
    format[6] = char(bits);
    return {mkAudio, 1, IncMilliSecond(EngineTestStart, ms), item(1, format) + item(2, samples)};
}

// An engine over a camera folder of a temporary export, with the codec libraries bound and the
// events it raises kept in order.
template <typename TEngine>
struct TEngineUnderTest {
    explicit TEngineUnderTest(const TPlaybackExportConfigData& config, const QString& folder) {
        RebindCodecLibraries();
        Engine = std::make_unique<TEngine>(config, folder, 1);
        Engine->OnEvent = [this](TPlaybackExportingEngine*, std::uint8_t code) { Events.push_back(code); };
    }

    // Exports every frame; the results in order.
    std::vector<bool> Export(const std::vector<TEngineTestFrame>& frames) {
        std::vector<bool> results;
        for (const TEngineTestFrame& frame : frames) {
            std::int32_t bytes = -1;
            results.push_back(Engine->ExportMediaFrame(frame.MediaFrame(), bytes));
            Bytes.push_back(bytes);
        }
        return results;
    }

    std::unique_ptr<TEngine> Engine;
    std::vector<std::uint8_t> Events;
    std::vector<std::int32_t> Bytes;
};
