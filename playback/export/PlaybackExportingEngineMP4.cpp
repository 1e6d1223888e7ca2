#include "playback/export/PlaybackExportingEngineMP4.h"

#include "playback/export/ExportOverlays.h"

#include <QDir>

TPlaybackExportingEngineMP4::TPlaybackExportingEngineMP4(const TPlaybackExportConfigData& AConfig,
                                                         const QString& AMediaDir, std::int32_t AMediaNum)
    : TPlaybackExportingEngine(AConfig, AMediaDir, AMediaNum), file_(std::make_unique<TMP4File>()) {
    PrepareMediaDir({QStringLiteral("*.mp4")});
    if (!MediaDir().isEmpty())
        file_->New(QDir(MediaDir()).filePath(QStringLiteral("Video.mp4")), 1);
    if (Config().MP4Options.Transcode.Active)
        CreateTranscoder();
}

TPlaybackExportingEngineMP4::~TPlaybackExportingEngineMP4() = default;

std::uint8_t TPlaybackExportingEngineMP4::Finish() {
    return file_->Close() ? 0 : ExportEventMP4WriteFailure;
}

std::optional<TDateTime> TPlaybackExportingEngineMP4::PicturesInFiles() const {
    return file_->PicturesInFiles();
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
    if (MediaFrame.MediaKind != mkVideo && MediaFrame.MediaKind != mkAudio)
        return false;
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
            // Frames before the first key frame that decodes, and frames that do not decode.
            return false;
        }
    }
    TWriteMediaFrameResult result = wrOK;
    if (frame.Data && frame.Len > 0)
        result = file_->WriteMediaFrame(frame, ExportedBytes);
    switch (result) {
    case wrOK:
        AddExportedBytes(ExportedBytes);
        return true;
    case wrCouldNotInitialize:
        return true;
    case wrUnsupportedMedia:
        DoEvent(ExportEventMP4Failure);
        return false;
    default:
        DoEvent(ExportEventMP4WriteFailure);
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
