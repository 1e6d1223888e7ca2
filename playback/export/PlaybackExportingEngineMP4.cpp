#include "playback/export/PlaybackExportingEngineMP4.h"

#include "playback/export/ExportOverlays.h"

#include <QDir>

TPlaybackExportingEngineMP4::TPlaybackExportingEngineMP4(const TPlaybackExportConfigData& AConfig,
                                                         const QString& AMediaDir, std::int32_t AMediaNum)
    : TPlaybackExportingEngine(AConfig, AMediaDir, AMediaNum), file_(std::make_unique<TMP4File>()) {
    PrepareMediaDir(ExportedMediaPatterns(efMP4));
    if (!MediaDir().isEmpty())
        file_->New(QDir(MediaDir()).filePath(QStringLiteral("Video.mp4")), 1);
    if (Config().MP4Options.Transcode.Active)
        CreateTranscoder();
}

TPlaybackExportingEngineMP4::~TPlaybackExportingEngineMP4() = default;

std::uint8_t TPlaybackExportingEngineMP4::Finish() {
    return file_->Close() ? 0 : ExportEventMP4WriteFailure;
}

std::optional<TDateTime> TPlaybackExportingEngineMP4::FramesInFiles(TMediaKind Kind) const {
    switch (Kind) {
    case mkVideo:
        return file_->PicturesInFiles();
    case mkAudio:
        return file_->SoundInFiles();
    default:
        return std::nullopt;
    }
}

void TPlaybackExportingEngineMP4::CreateTranscoder() {
    const TPlaybackExportMP4OptionsTranscoding& options = Config().MP4Options.Transcode;
    transcoder_ = std::make_unique<TLinearVideoTranscoder>();
    transcoder_->OnFrame = [this](TLinearVideoTranscoder*, const TVideoFrame& Frame, TFastDIB& Bitmap) {
        DrawExportOverlays(*this, Frame.Timestamp, Bitmap);
    };
    transcoder_->DrawsOnFrame = [this] { return ExportOverlaysDraw(*this); };
    transcoder_->Init(options.Resize.Resize ? options.Resize.Width : -1,
                      options.Resize.Resize ? options.Resize.Height : -1, options.Resize.KeepAspectRatio,
                      options.Quality, options.Format);
}

void TPlaybackExportingEngineMP4::EnsureTranscoder() {
    if (transcoder_)
        return;
    const auto settings = FiltersEngine().Settings();
    const bool masked = settings && settings->MasksPicture();
    const bool cropped = settings && settings->HasCrop();
    if (masked || cropped || UserWatermark.UseWatermark || ExportWatermark.UseWatermark)
        CreateTranscoder();
}

bool TPlaybackExportingEngineMP4::ExportMediaFrame(const TMediaFrame& MediaFrame,
                                                   std::int32_t& ExportedBytes) {
    ExportedBytes = 0;
    // An MP4 file has no track for analytics metadata.
    if (MediaFrame.MediaKind != mkVideo && MediaFrame.MediaKind != mkAudio)
        return LeaveOut();
    EnsureTranscoder();
    TMediaFrame frame = MediaFrame;
    if (transcoder_ && frame.MediaKind == mkVideo) {
        TVideoFrame input;
        TVideoFrame output;
        frame.ToVideoFrame(input);
        switch (transcoder_->Transcode(input, output)) {
        case vtOK:
            frame = TMediaFrame::FromVideoFrame(output);
            break;
        case vtUnsupportedFormat:
        case vtEncodingError:
            DoEvent(ExportEventMP4WriteFailure);
            return false;
        default:
            // A picture that does not decode, or one whose key frame did not.
            return false;
        }
    }
    // A frame without bytes holds no picture and no sound the file could take.
    if (!frame.Data || frame.Len <= 0)
        return false;
    // A recorded picture goes into the file as it was recorded, also one that no reader can show;
    // that one is not counted as exported but named as lost, as every other format names it.
    const bool shown = transcoder_ || frame.MediaKind != mkVideo || Shows(frame);
    switch (file_->WriteMediaFrame(frame, ExportedBytes)) {
    case wrOK:
        AddExportedBytes(ExportedBytes);
        return shown;
    case wrCouldNotInitialize:
        // The track cannot start yet (pictures before their parameter sets): not in the file.
        return false;
    case wrParseError:
        // A recorded picture the file cannot read is not written, and the pictures after it go on
        // in the same file; sound it cannot read is a failure of the file like any other.
        if (frame.MediaKind == mkVideo)
            return false;
        DoEvent(ExportEventMP4WriteFailure);
        return false;
    case wrUnsupportedMedia:
        DoEvent(ExportEventMP4Failure);
        return false;
    default:
        DoEvent(ExportEventMP4WriteFailure);
        return false;
    }
}

bool TPlaybackExportingEngineMP4::Shows(const TMediaFrame& Frame) {
    TVideoFrame picture;
    // The file checks a Motion JPEG picture as it writes it (MP4File.h).
    if (!Frame.ToVideoFrame(picture) || VideoFrameTypeToCompressionType(picture.FrameType) == vcJPEG)
        return true;
    if (!pictureCheck_)
        pictureCheck_ = std::make_unique<TDynamicVideoDecoder>();
    // Without a decoder of the codec here nothing is known of the pictures: none is named.
    if (!pictureCheck_->PrepareDecoder(picture))
        return true;
    switch (pictureCheck_->PassVideoFrame(picture)) {
    case drOK:
        return true;
    case drNotEnoughData:
        // A decoder that holds pictures back (to show them in order) gives this one later.
        return pictureCheck_->GetFrameDecodingLatency() > 0;
    default:
        return false;
    }
}

bool TPlaybackExportingEngineMP4::ExportLeadingFrame(const TMediaFrame& MediaFrame,
                                                     std::int32_t& ExportedBytes) {
    EnsureTranscoder();
    if (!transcoder_)
        return ExportMediaFrame(MediaFrame, ExportedBytes);
    ExportedBytes = 0;
    TVideoFrame picture;
    if (MediaFrame.ToVideoFrame(picture))
        transcoder_->Pass(picture);
    return false;
}
