// TPlaybackExportingEngineMP4: writes one camera's frames of an export part into numbered MP4
// files in the part's camera folder ("Video_1.mp4", "Video_2.mp4", ... on a change of codec or
// picture size; MP4File.h). The recorded video is kept as it is unless the user asked for
// transcoding or something must be burnt into the pictures (a privacy mask, a crop, a watermark
// text): the video is then decoded and encoded again with the configured format and quality, the
// overlays drawn in between (ExportOverlays.h). Sound is written as MP4File.h describes.
//
// Contract:
//  1. Base contract (PlaybackExportingEngine.h): one export thread at a time, under the layer's
//     engine lock.
//  2. `ExportMediaFrame` answers true for a frame written, and for a frame whose track cannot
//     start yet (video before its parameter sets, frames before the first key frame that
//     decodes). Metadata frames and frames that fail to decode answer false silently. Event 7:
//     a frame of a kind the file cannot hold. Event 8: any other failure of the file (no MP4
//     library, a failed write) or of the encoder (none for the format, or a picture it cannot
//     encode), so that an export never ends as if it succeeded without its video.
//  3. A frame from before the period (`ExportLeadingFrame`) is written as recorded when the video
//     is kept as it is; when it is re-encoded, a picture is only decoded and no frame is written,
//     so that the file starts with the period's first picture (answer false, no event).
//  4. `Finish` closes the current file, writing the samples its tracks still hold and its index,
//     and gives event 8 when that failed; destroying the engine closes it the same way unasked.
//  5. Pictures reach the files later than the frames are taken: each track holds back its newest
//     sample, and samples go into the file a block at a time (MP4Container.h). `PicturesInFiles`
//     names the newest picture whose sample is in a written block, and after the close the
//     newest one the file's index names (none for a file whose index could not be written);
//     the files closed before count with the open one (TMP4File::PicturesInFiles). The encoder of
//     a transcoded export gives each picture back in the call that takes it, so it holds none.
#pragma once

#include "playback/export/LinearVideoTranscoder.h"
#include "playback/export/MP4File.h"
#include "playback/export/PlaybackExportingEngine.h"

#include <memory>

class TPlaybackExportingEngineMP4 : public TPlaybackExportingEngine {
public:
    TPlaybackExportingEngineMP4(const TPlaybackExportConfigData& AConfig, const QString& AMediaDir,
                                std::int32_t AMediaNum);
    ~TPlaybackExportingEngineMP4() override;

    bool ExportMediaFrame(const TMediaFrame& MediaFrame, std::int32_t& ExportedBytes) override;
    bool ExportLeadingFrame(const TMediaFrame& MediaFrame, std::int32_t& ExportedBytes) override;
    std::uint8_t Finish() override;
    std::optional<TDateTime> PicturesInFiles() const override;

    // The transcoder in use; none while the recorded video is written as it is.
    const TLinearVideoTranscoder* Transcoder() const { return transcoder_.get(); }

private:
    void CreateTranscoder();
    void EnsureTranscoder();

    std::unique_ptr<TMP4File> file_;
    std::unique_ptr<TLinearVideoTranscoder> transcoder_;
};
