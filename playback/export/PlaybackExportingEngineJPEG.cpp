/*
 * Turns a camera's video frames into separate JPEG files, at most as often as the frame rate
 * limiter lets through. A passing frame makes a picture due, and the due picture is taken from the
 * next frame that can be decoded, which may be a later one. Between pictures the decoder is either
 * fed continuously or, when the interval is long, left idle until a key frame. The limiter, the
 * due flag and the decoder state carry over from frame to frame, so frames have to arrive in
 * recorded order.
 */
#include "playback/export/PlaybackExportingEngineJPEG.h"

#include "media/camera/MediaProfiles.h"
#include "playback/export/ExportOverlays.h"

#include <QDir>
#include <QFile>

TPlaybackExportingEngineJPEG::TPlaybackExportingEngineJPEG(const TPlaybackExportConfigData& AConfig,
                                                           const QString& AMediaDir, std::int32_t AMediaNum)
    : TPlaybackExportingEngine(AConfig, AMediaDir, AMediaNum),
      limiter_(std::make_unique<TLimitadorTaxaQuadros>()) {
    PrepareMediaDir(ExportedMediaPatterns(efJPEG));
    interval_ = ApplyFrameRateLimit(Config().JPEGOptions.FrameRateLimit, *limiter_);
    limiter_->Inicializar();
    CreateTranscoder();
}

std::int64_t
TPlaybackExportingEngineJPEG::ApplyFrameRateLimit(const TPlaybackExportJPEGOptionsFrameRateLimit& Limit,
                                                  TLimitadorTaxaQuadros& Limiter) {
    Limiter.SetActive(Limit.LimitFrameRate);
    Limiter.SetFrameRate(Limit.FrameRate);
    Limiter.SetFrameRateMetric(Limit.FrameRateMetric);
    return GetFrameRateInterval(Limit.FrameRate, Limit.FrameRateMetric);
}

TPlaybackExportingEngineJPEG::~TPlaybackExportingEngineJPEG() = default;

void TPlaybackExportingEngineJPEG::CreateTranscoder() {
    const TPlaybackExportJPEGOptions& options = Config().JPEGOptions;
    transcoder_ = std::make_unique<TLinearVideoTranscoder>();
    // Runs inside the transcoder's work on a frame, so the overlays are drawn into the bitmap
    // before it is encoded.
    transcoder_->OnFrame = [this](TLinearVideoTranscoder*, const TVideoFrame& Frame, TFastDIB& Bitmap) {
        DrawExportOverlays(*this, Frame.Timestamp, Bitmap);
    };
    transcoder_->Init(options.Resize.Resize ? options.Resize.Width : -1,
                      options.Resize.Resize ? options.Resize.Height : -1, options.Resize.KeepAspectRatio,
                      options.Quality, vcJPEG);
}

// Builds the name from the timestamp with zero padding, down to the millisecond: 5 March 2024,
// 14:07:09.042 gives IMG_2024-03-05_14-07-09-042.jpg.
QString TPlaybackExportingEngineJPEG::GetImageFileName(TDateTime Timestamp) const {
    const TDateTimeParts t = DecodeDateTime(Timestamp);
    const QString name = QString::asprintf("IMG_%.4d-%.2d-%.2d_%.2d-%.2d-%.2d-%.3d.jpg", t.Year, t.Month,
                                           t.Day, t.Hour, t.Minute, t.Second, t.MilliSecond);
    return QDir(MediaDir()).filePath(name);
}

bool TPlaybackExportingEngineJPEG::SaveImage(const TVideoFrame& Image, std::int32_t& Bytes) {
    if (MediaDir().isEmpty() || !Image.Data || Image.Len <= 0)
        return false;
    QString name = GetImageFileName(Image.Timestamp);
    // A picture of the same millisecond as an earlier one gets its own name instead of replacing it.
    const int earlier = saved_.value(name, 0);
    const QString plain = name;
    // The suffix goes before the four characters of ".jpg": a second picture of the same
    // millisecond ends in -042-1.jpg, a third in -042-2.jpg.
    if (earlier > 0)
        name.insert(name.size() - 4, QStringLiteral("-%1").arg(earlier));
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Flushing here brings out a write error still held in the buffer, and a partly written
    // picture is removed.
    if (file.write(reinterpret_cast<const char*>(Image.Data), Image.Len) != Image.Len || !file.flush()) {
        file.close();
        file.remove();
        return false;
    }
    file.close();
    // Counted under the name without suffix, and only after success, so a failed write uses up no
    // number.
    saved_.insert(plain, earlier + 1);
    Bytes = Image.Len;
    return true;
}

bool TPlaybackExportingEngineJPEG::ExportMediaFrame(const TMediaFrame& MediaFrame,
                                                    std::int32_t& ExportedBytes) {
    // Still pictures only: sound and metadata have no place in them.
    if (MediaFrame.MediaKind != mkVideo)
        return LeaveOut();
    const bool passes = limiter_->Check(MediaFrame.Timestamp);
    const bool longInterval = interval_ >= DecodeBetweenLimit;
    // With a long interval the frames between pictures are not decoded. Later frames may depend on
    // the skipped ones, so the decoder counts as unready until a key frame.
    if (!passes && decoderReady_ && longInterval) {
        decoderReady_ = false;
        return LeaveOut();
    }
    // Stays set across calls: if the limiter passes a frame that is no key frame while the decoder
    // is unready, the picture comes from the next key frame, even if the limiter holds that one
    // back.
    if (passes)
        imageDue_ = true;
    if (!imageDue_ && longInterval)
        return LeaveOut();
    // The picture due waits for a key frame, the first that can be decoded alone.
    if (!decoderReady_ && !IsVideoKeyFrame(MediaFrame.VideoFrameType()))
        return LeaveOut();
    TVideoFrame input;
    TVideoFrame image;
    MediaFrame.ToVideoFrame(input);
    // A frame that becomes no picture only feeds the decoder: making and encoding its picture
    // would be thrown away.
    const bool due = imageDue_;
    if ((due ? transcoder_->Transcode(input, image) : transcoder_->Pass(input)) != vtOK) {
        // A picture due that does not decode is one the export lost; the next frame that decodes
        // becomes the picture in its place.
        return due ? false : LeaveOut();
    }
    decoderReady_ = true;
    if (!due)
        return LeaveOut();
    // Cleared before saving, so a failed write is reported once and not tried again with the next
    // frame.
    imageDue_ = false;
    std::int32_t bytes = 0;
    if (!SaveImage(image, bytes)) {
        DoEvent(ExportEventJPEGWriteFailure);
        return false;
    }
    ExportedBytes = bytes;
    AddExportedBytes(bytes);
    return true;
}

// Feeds the decoder with a frame that yields no picture itself. Once one decodes, the export can
// start on a frame that is not a key frame.
bool TPlaybackExportingEngineJPEG::ExportLeadingFrame(const TMediaFrame& MediaFrame,
                                                      std::int32_t& ExportedBytes) {
    ExportedBytes = 0;
    TVideoFrame input;
    if (MediaFrame.ToVideoFrame(input) && transcoder_->Pass(input) == vtOK)
        decoderReady_ = true;
    return false;
}
