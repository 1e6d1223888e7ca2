// Test support for the MP4, AVI and JPEG export engines: numbered pictures as recorded frames at
// chosen times, packaged PCM sound blocks, an engine made for a temporary camera folder that
// records the events it raises, and an export into a disk that fills up.
#pragma once

#include "media/codecs/CodecLibrariesTestSupport.h"
#include "media/codecs/NumberedPicturesTestSupport.h"
#include "platform/base/DateTime.h"
#include "playback/export/ExportReadBackTestSupport.h"
#include "playback/export/PlaybackExportingEngine.h"
#include "playback/export/WriteFailureTestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

// An H.264 picture's parameter sets (its SPS and PPS units, start codes included), and the picture
// without them.
struct TH264ParameterSetsSplit {
    QByteArray ParameterSets;
    QByteArray Picture;
};

inline TH264ParameterSetsSplit SplitH264ParameterSets(const QByteArray& Picture) {
    TH264ParameterSetsSplit split;
    const QByteArray startCode("\0\0\1", 3);
    for (qsizetype at = Picture.indexOf(startCode); at >= 0;) {
        const qsizetype next = Picture.indexOf(startCode, at + 3);
        const int type = Picture[at + 3] & 0x1F;
        (type == 7 || type == 8 ? split.ParameterSets : split.Picture) +=
            Picture.mid(at, next < 0 ? -1 : next - at);
        at = next;
    }
    return split;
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

// An export of frames in order until a write fails (the engine takes a frame no more, or raises
// its failure event: either stops an export), and then finished; how far the engine named its
// files to hold the frames it took.
struct TExportUntilFailure {
    std::size_t Taken = 0;
    // The first failure told: the event the engine raised, or else the code Finish gave; 0 for none.
    std::uint8_t Failure = 0;
    // The frames taken that the export counts as written by FramesInFiles, before and after the
    // engine finished.
    std::size_t WrittenBefore = 0;
    std::size_t WrittenAfter = 0;
    TDateTime NamedAfter = 0;
};

template <typename TEngine>
TExportUntilFailure ExportUntilFailure(const TPlaybackExportConfigData& config, const QString& folder,
                                       const std::vector<TEngineTestFrame>& frames,
                                       const std::function<void(TEngine&)>& prepare) {
    TEngineUnderTest<TEngine> under(config, folder);
    if (prepare)
        prepare(*under.Engine);
    TExportUntilFailure run;
    for (const TEngineTestFrame& frame : frames) {
        std::int32_t bytes = 0;
        if (!under.Engine->ExportMediaFrame(frame.MediaFrame(), bytes))
            break;
        ++run.Taken;
        if (!under.Events.empty())
            break;
    }
    // The layer counts the frames taken at or before the time named for their kind; all of them
    // without one.
    const auto written = [&] {
        return std::size_t(std::count_if(
            frames.begin(), frames.begin() + std::ptrdiff_t(run.Taken), [&](const TEngineTestFrame& f) {
                const std::optional<TDateTime> named = under.Engine->FramesInFiles(f.Kind);
                return !named || f.Timestamp <= *named;
            }));
    };
    run.WrittenBefore = written();
    const std::uint8_t finished = under.Engine->Finish();
    run.Failure = under.Events.empty() ? finished : under.Events.front();
    run.NamedAfter = under.Engine->FramesInFiles(mkVideo).value_or(0);
    run.WrittenAfter = written();
    return run;
}

// What an export into a disk that may fill up left: see ExportIntoDisk.
struct TExportIntoDisk {
    TExportUntilFailure Run;
    // The numbers the pictures of its files "Video_1", "Video_2", ... show, file after file.
    std::vector<int> Held;
    int Files = 0;
    qint64 LargestFile = 0;
};

// Exports frames (Numbers: the number each one's picture shows) into a camera folder on a disk of
// Kilobytes of its own (0: a folder with room), no file growing past FileLimit bytes (0: no
// limit), until a write fails, and finishes; Extension names its files. Checks that the files hold
// exactly the pictures the export counts as written, in order, and, when nothing failed, that the
// engine named the last one once finished but not before (it held some back). None where such a
// disk cannot be mounted.
template <typename TEngine>
std::optional<TExportIntoDisk>
ExportIntoDisk(int Kilobytes, rlim_t FileLimit, const TPlaybackExportConfigData& config,
               const std::vector<TEngineTestFrame>& frames, const std::vector<int>& Numbers,
               const QString& Extension, const std::function<void(TEngine&)>& prepare = {}) {
    QTemporaryDir dir;
    std::optional<TSmallFileSystem> disk;
    if (Kilobytes > 0) {
        disk.emplace(dir.path(), QStringLiteral("disk"), Kilobytes);
        if (!disk->Mounted())
            return std::nullopt;
    }
    const QString camera = (disk ? disk->Path() : dir.path()) + QStringLiteral("/Media 1/Camera 1");
    TExportIntoDisk result;
    {
        std::optional<TFileSizeLimit> limit;
        if (FileLimit > 0)
            limit.emplace(FileLimit);
        EXPECT_TRUE(!limit || limit->Ok());
        result.Run = ExportUntilFailure<TEngine>(config, camera, frames, prepare);
    }
    result.Held = PictureNumbersOfFiles(camera, Extension, result.Files);
    for (const QFileInfo& file : QDir(camera).entryInfoList(QDir::Files))
        result.LargestFile = std::max(result.LargestFile, file.size());
    EXPECT_EQ(result.Held,
              std::vector<int>(Numbers.begin(), Numbers.begin() + std::ptrdiff_t(result.Run.WrittenAfter)));
    if (result.Run.Failure == 0) {
        EXPECT_EQ(result.Run.NamedAfter, frames.back().Timestamp);
        EXPECT_LT(result.Run.WrittenBefore, frames.size())
            << "the last pictures reach the files at the close";
    }
    return result;
}
