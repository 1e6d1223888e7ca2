// TPlaybackExportingEngineAVI: writes one camera's frames of an export part into AVI files in the
// part's camera folder ("Video_1.avi", "Video_2.avi", ...). Every video frame is decoded, fitted
// to the output size, given the camera's filters, privacy mask, caption and watermark texts
// (ExportOverlays.h) and handed as a 24-bit bottom-up picture to the compressor chosen for the
// export (AVICompressorChoice.h); sound is decoded and written as uncompressed PCM.
//
// With the time synchroniser on (the default) pictures and sound are placed on a fixed grid by
// their timestamps, 30 pictures a second: a picture lands on the position nearest its time from
// the file's first frame (the positions skipped are empty frames, shown as the picture before), or
// on the next free one when the nearest is taken and lies less than 100 ms before it (recorded
// times jitter); sound goes on right after the sound before it unless it lags 100 ms or more
// behind its time, which is filled with silence; a frame whose stream already runs 100 ms or more
// ahead of it is left out (a camera faster than the grid: an
// AVI holds at most 30 of its pictures a second); a recording gap of more than a whole second is
// taken out: the first frame after it lands on the first place after the pictures and the sound
// before it, so no frame is lost to the gap and both kinds go on in step. With the synchroniser
// off pictures follow one another at the configured rate (1 to 60) and no sound is written.
//
// A file ends when 2000 MiB have been written into it (the next frame opens the next file), and
// also when sound starts after the file's header was written without a sound stream (see
// AVICompressor.h): the file then ends and the next one holds pictures and sound.
//
// Contract:
//  1. Base contract (PlaybackExportingEngine.h): one export thread at a time, under the layer's
//     engine lock. The compressor choice is read when each file's video stream is made; without
//     a confirmed choice the preset stands.
//  2. `ExportMediaFrame` answers true for a frame written. Frames that do not decode answer
//     false silently (not written); frames the grid has no place for, sound when it is not asked
//     for or the synchroniser is off, and metadata are left out. Files that cannot be made,
//     streams the compressor refuses and failed writes raise event 5 and answer false; the next
//     frame tries again.
//  3. A frame from before the period (`ExportLeadingFrame`) is only decoded, so that the period's
//     first picture decodes: it takes no place on the grid and opens no file (answer false, no
//     event); the grid starts at the period's first frame.
//  4. `Finish` closes the current file and gives event 5 when its index could not be written;
//     destroying the engine closes it the same way unasked.
//  5. Frames reach the file later than they are taken (AVICompressor.h: held before the
//     header, gathered for one write, a picture inside the encoder). `FramesInFiles` names the
//     newest picture, and the newest block of sound, whose bytes are in its file, the files closed
//     before counting with the open one; a file that failed keeps its whole packets, which ffmpeg
//     reads without the index.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "media/codecs/AudioDecoder.h"
#include "media/codecs/VideoDecoder.h"
#include "playback/export/AVICompressor.h"
#include "playback/export/FramesInFiles.h"
#include "playback/export/PlaybackExportingEngine.h"

#include <memory>

class TPlaybackExportingEngineAVI : public TPlaybackExportingEngine {
public:
    // The bytes after which a file ends: 2000 MiB.
    static constexpr std::int64_t DefaultSplitSize = 2097152000;

    TPlaybackExportingEngineAVI(const TPlaybackExportConfigData& AConfig, const QString& AMediaDir,
                                std::int32_t AMediaNum);
    ~TPlaybackExportingEngineAVI() override;

    bool ExportMediaFrame(const TMediaFrame& MediaFrame, std::int32_t& ExportedBytes) override;
    bool ExportLeadingFrame(const TMediaFrame& MediaFrame, std::int32_t& ExportedBytes) override;
    std::uint8_t Finish() override;
    std::optional<TDateTime> FramesInFiles(TMediaKind Kind) const override;

    // The current file's name (the one the next frame opens when none is open).
    QString GetFileName() const;
    std::int32_t FileNumber() const { return fileNumber_; }
    // The output picture size; -1 until the first video frame decoded.
    std::int32_t OutputWidth() const { return outputWidth_; }
    std::int32_t OutputHeight() const { return outputHeight_; }
    // Lowers the size at which a file ends (tests use it to split small files).
    void SetSplitSize(std::int64_t Bytes) { splitSize_ = Bytes; }

private:
    bool Synchronized() const;
    void EnsureCompressor();
    void FreeCompressor();
    bool OpenFile();
    bool InitializeVideo();
    bool InitializeAudio(const TPCMAudioInfo& Format);
    bool PrepareVideo(const TVideoFrame& Frame);
    bool PrepareAudio(const TAudioFrame& Frame);
    // Places a frame on the grid (see the file comment); false when it is left out or the silence
    // before it could not be written.
    bool PlaceFrame(TDateTime Timestamp, bool Video);
    // Milliseconds from the time base to the first place after every picture and sound the file
    // holds.
    std::int64_t FirstFreePlace() const;
    bool ExportVideoFrame(const TVideoFrame& Frame, std::int32_t& Bytes);
    bool ExportAudioFrame(const TAudioFrame& Frame, std::int32_t& Bytes);
    bool Written(std::int32_t Result, std::int32_t Count, std::int32_t& Bytes);
    void CheckSplit();
    // Closes the current file and notes the pictures and sound it holds; the result of the close.
    std::int32_t CloseFile();
    // Notes the pictures and the sound the current file holds.
    void NoteFramesInFile();

    std::unique_ptr<TDynamicVideoDecoder> videoDecoder_;
    std::unique_ptr<TDynamicAudioDecoder> audioDecoder_;
    std::unique_ptr<TAVICompressor> compressor_;
    std::int32_t fileNumber_ = 1;
    std::int64_t bytesInFile_ = 0;
    std::int64_t splitSize_ = DefaultSplitSize;
    std::int32_t outputWidth_ = -1;
    std::int32_t outputHeight_ = -1;
    TFastDIB decoded_;
    TFastDIB output_;
    TPCMAudioData lastPCM_;
    TDateTime timeBase_ = -1;
    TDateTime lastFrameTime_ = -1;
    TFramesInFiles pictures_;
    TFramesInFiles sound_;
};
