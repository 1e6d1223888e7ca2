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
//  2. `ExportMediaFrame` answers true for a frame that is, or will be, in the file. Metadata
//     frames are left out (the file has no track for them). Pictures that cannot be written
//     answer false silently, and the export goes on: a picture that fails to decode (or whose key
//     frame did), a recorded picture the file cannot read, a frame without bytes (of either kind),
//     and pictures before their track can start (video before its parameter sets and its first
//     key picture). A recorded picture written as it is but that does not decode after the
//     pictures before it (garbled in the recording, or its key frame was) answers false too: the
//     file keeps its bytes as recorded, but no reader shows it. Event 7: a frame of a kind the
//     file cannot hold.
//     Event 8: any other failure of the file (no MP4 library, a failed write, sound it cannot
//     read) or of the encoder (none for the format, or a picture it cannot encode), so that an
//     export never ends as if it succeeded without its video.
//  3. A frame from before the period (`ExportLeadingFrame`) is written as recorded when the video
//     is kept as it is; when it is re-encoded, a picture is only decoded and no frame is written,
//     so that the file starts with the period's first picture (answer false, no event).
//  4. `Finish` closes the current file, writing the samples its tracks still hold and its index,
//     and gives event 8 when that failed; destroying the engine closes it the same way unasked.
//  5. Frames reach the files later than they are taken: each track holds back its newest
//     sample, sound may wait in its encoder, and samples go into the file a block at a time
//     (MP4Container.h). `FramesInFiles` names, for pictures, the newest one whose sample is in a
//     written block and, for sound, the newest block whose samples are (TMP4File::PicturesInFiles
//     and SoundInFiles); after the close, what the file's index names (nothing for a file whose
//     index could not be written); the files closed before count with the open one. The encoder
//     of a transcoded export gives each picture back in the call that takes it, so it holds none.
#pragma once

#include "media/codecs/VideoDecoder.h"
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
    std::optional<TDateTime> FramesInFiles(TMediaKind Kind) const override;

    // The transcoder in use; none while the recorded video is written as it is.
    const TLinearVideoTranscoder* Transcoder() const { return transcoder_.get(); }

private:
    void CreateTranscoder();
    void EnsureTranscoder();
    // Whether a reader can show the recorded picture in Frame, decoded after the pictures before it
    // (contract 2); true for sound.
    bool Shows(const TMediaFrame& Frame);

    std::unique_ptr<TMP4File> file_;
    std::unique_ptr<TLinearVideoTranscoder> transcoder_;
    // Decodes the recorded pictures of a file written as recorded, to tell those that no reader can
    // show; made on first use.
    std::unique_ptr<TDynamicVideoDecoder> pictureCheck_;
};
