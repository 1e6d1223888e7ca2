// TPlaybackExportingEngineJPEG: saves still pictures of one camera's export part into the part's
// camera folder, one JPEG file per picture named by its capture time to the millisecond
// ("IMG_2020-09-01_13-05-07-042.jpg"). An optional rate limit (so many pictures a second, minute,
// hour or day, judged by the frames' own timestamps) chooses which frames become pictures. Every
// picture is decoded and encoded again as JPEG, with the camera's filters, privacy mask, caption
// and watermark texts drawn in (ExportOverlays.h).
//
// With intervals under ten seconds every frame is decoded (so that any frame can become a
// picture) and the due ones are saved; with intervals of ten seconds or more nothing is decoded
// between pictures, and the first key frame at or after each due moment is decoded and saved.
// Frames that share one millisecond all become pictures: the first keeps the plain name, the next
// ones add "-1", "-2", ... before the extension.
//
// Contract:
//  1. Base contract (PlaybackExportingEngine.h): one export thread at a time, under the layer's
//     engine lock.
//  2. `ExportMediaFrame` answers true for a saved picture only. Sound, metadata and every frame
//     that becomes no picture by the rate limit (passed over, or decoded only so that a later
//     one can be) are left out; a picture due that does not decode answers false, and the next
//     frame that decodes is saved in its place. A picture that cannot be saved raises event 9.
//  3. A frame from before the period (`ExportLeadingFrame`) is only decoded, so that the period's
//     first picture decodes: it becomes no file and takes no turn of the rate limit (answer false,
//     no event).
//  4. Nothing is kept back: a picture is in its file when the call that saved it returns, and a
//     file that could not be written whole is removed. `FramesInFiles` keeps the base answer.
#pragma once

#include "media/codecs/LimitadorTaxaQuadros.h"
#include "playback/export/LinearVideoTranscoder.h"
#include "playback/export/PlaybackExportingEngine.h"

#include <QHash>
#include <memory>

class TPlaybackExportingEngineJPEG : public TPlaybackExportingEngine {
public:
    // Pictures this many milliseconds apart or more are not decoded in between.
    static constexpr std::int64_t DecodeBetweenLimit = 10000;

    // Sets Limiter to the export's rate limit and gives the milliseconds between its pictures, so
    // that the engine and the count of a period's pictures ahead (JPEGPicturesOfPeriod.h) judge
    // every frame alike.
    static std::int64_t ApplyFrameRateLimit(const TPlaybackExportJPEGOptionsFrameRateLimit& Limit,
                                            TLimitadorTaxaQuadros& Limiter);

    TPlaybackExportingEngineJPEG(const TPlaybackExportConfigData& AConfig, const QString& AMediaDir,
                                 std::int32_t AMediaNum);
    ~TPlaybackExportingEngineJPEG() override;

    bool ExportMediaFrame(const TMediaFrame& MediaFrame, std::int32_t& ExportedBytes) override;
    bool ExportLeadingFrame(const TMediaFrame& MediaFrame, std::int32_t& ExportedBytes) override;

    // The file a picture of that time is saved to, before any "-n" for a repeated millisecond.
    QString GetImageFileName(TDateTime Timestamp) const;

private:
    void CreateTranscoder();
    bool SaveImage(const TVideoFrame& Image, std::int32_t& Bytes);

    std::unique_ptr<TLinearVideoTranscoder> transcoder_;
    std::unique_ptr<TLimitadorTaxaQuadros> limiter_;
    bool decoderReady_ = true;
    bool imageDue_ = true;
    std::int64_t interval_ = 0; // milliseconds between pictures
    // Pictures saved under each plain name.
    QHash<QString, int> saved_;
};
