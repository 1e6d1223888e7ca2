#include "playback/export/PlaybackExportingEngineAVI.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "playback/export/AVICompressorChoice.h"
#include "playback/export/ExportOverlays.h"

#include <QDir>

#include <cmath>

namespace {

// Numerator / Denominator (above 0) rounded to the nearest integer, halves to even.
std::int64_t DivideToEven(std::int64_t Numerator, std::int64_t Denominator) {
    std::int64_t quotient = Numerator / Denominator;
    std::int64_t remainder = Numerator % Denominator;
    if (remainder < 0) {
        --quotient;
        remainder += Denominator;
    }
    if (2 * remainder > Denominator || (2 * remainder == Denominator && quotient % 2 != 0))
        ++quotient;
    return quotient;
}

// How far, in milliseconds, a stream on the grid may run ahead of its frames' times or lag behind
// them before a frame is left out or the stream skips to the frame's place.
constexpr std::int64_t MaxDrift = 100;

// Whole milliseconds from `from` to `to`, rounded halves to even; negative when `to` is earlier.
std::int64_t MillisecondsFrom(TDateTime from, TDateTime to) {
    return std::int64_t(std::nearbyint((to - from) * double(MSecsPerDay)));
}

} // namespace

TPlaybackExportingEngineAVI::TPlaybackExportingEngineAVI(const TPlaybackExportConfigData& AConfig,
                                                         const QString& AMediaDir, std::int32_t AMediaNum)
    : TPlaybackExportingEngine(AConfig, AMediaDir, AMediaNum) {
    PrepareMediaDir(ExportedMediaPatterns(efAvi));
}

TPlaybackExportingEngineAVI::~TPlaybackExportingEngineAVI() = default;

QString TPlaybackExportingEngineAVI::GetFileName() const {
    return QDir(MediaDir()).filePath(QStringLiteral("Video_%1.avi").arg(fileNumber_));
}

bool TPlaybackExportingEngineAVI::Synchronized() const {
    return !Config().AVIOptions.TimeSynchronizer.Disable;
}

void TPlaybackExportingEngineAVI::EnsureCompressor() {
    if (compressor_)
        return;
    compressor_ = std::make_unique<TAVICompressor>();
    compressor_->SetAudioExpected(Synchronized() && Config().AVIOptions.Audio.Enable);
    pictures_.StartFile();
    sound_.StartFile();
    bytesInFile_ = 0;
    timeBase_ = -1;
    lastFrameTime_ = -1;
}

std::int32_t TPlaybackExportingEngineAVI::CloseFile() {
    if (!compressor_)
        return 0;
    const std::int32_t closed = compressor_->Close();
    NoteFramesInFile();
    compressor_.reset();
    return closed;
}

// Ends the current file; the next frame opens the next number.
void TPlaybackExportingEngineAVI::FreeCompressor() {
    const std::int32_t closed = CloseFile();
    ++fileNumber_;
    bytesInFile_ = 0;
    if (closed != 0)
        DoEvent(ExportEventAVIFailure);
}

std::uint8_t TPlaybackExportingEngineAVI::Finish() {
    return CloseFile() != 0 ? ExportEventAVIFailure : 0;
}

std::optional<TDateTime> TPlaybackExportingEngineAVI::FramesInFiles(TMediaKind Kind) const {
    switch (Kind) {
    case mkVideo:
        return pictures_.InFiles();
    case mkAudio:
        return sound_.InFiles();
    default:
        return std::nullopt;
    }
}

void TPlaybackExportingEngineAVI::NoteFramesInFile() {
    pictures_.Reached(compressor_->VideoPositionsInFile());
    sound_.Reached(compressor_->AudioPositionsInFile());
}

bool TPlaybackExportingEngineAVI::OpenFile() {
    EnsureCompressor();
    if (compressor_->IsOpen())
        return true;
    if (MediaDir().isEmpty() || compressor_->Open(GetFileName()) != 0) {
        DoEvent(ExportEventAVIFailure);
        return false;
    }
    return true;
}

bool TPlaybackExportingEngineAVI::InitializeVideo() {
    EnsureCompressor();
    if (compressor_->IsVideoStreamInitialized())
        return true;
    TAVICompressorChoice choice = TGlobalAVIVideoOptions::Choice();
    if (choice.Handler.isEmpty())
        choice = PresetAVICompressorChoice(Config().AVIOptions);
    TAVIFileVideoOptions options;
    options.Handler = choice.Handler;
    options.Quality = choice.Quality;
    options.KeyFrameInterval = choice.KeyFrameInterval;
    options.BytesPerSecond = choice.DataRate * 1024;
    options.FrameRate = GetAVIFrameRate(Config().AVIOptions);
    options.Width = outputWidth_;
    options.Height = outputHeight_;
    options.Flags = AVICompressDataRate | AVICompressKeyFrames;
    options.Compress = true;
    options.ShowDialog = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!OpenFile())
            return false;
        const std::int32_t result = compressor_->InitializeVideoStream(options);
        if (result == 0)
            return true;
        if (result != AVIStreamTooLate)
            break;
        // The file went out with sound only: pictures and sound go on in the next one.
        FreeCompressor();
    }
    DoEvent(ExportEventAVIFailure);
    return false;
}

bool TPlaybackExportingEngineAVI::InitializeAudio(const TPCMAudioInfo& Format) {
    EnsureCompressor();
    if (compressor_->IsAudioStreamInitialized())
        return true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!OpenFile())
            return false;
        const std::int32_t result = compressor_->InitializeAudioStream(Format);
        if (result == 0)
            // A new file after a late start of the sound gets its picture stream at once, so that
            // its header names both.
            return outputWidth_ < 1 || InitializeVideo();
        if (result != AVIStreamTooLate)
            break;
        // The header went out without a sound stream: the sound starts the next file.
        FreeCompressor();
    }
    DoEvent(ExportEventAVIFailure);
    return false;
}

bool TPlaybackExportingEngineAVI::PrepareVideo(const TVideoFrame& Frame) {
    if (!videoDecoder_)
        videoDecoder_ = std::make_unique<TDynamicVideoDecoder>();
    if (videoDecoder_->DecodeVideoFrame(Frame, &decoded_) != drOK)
        return false;
    if (outputWidth_ < 1) {
        const TPlaybackExportOptionsResize& resize = Config().AVIOptions.Resize;
        outputWidth_ = decoded_.Width();
        outputHeight_ = decoded_.AbsHeight();
        if (resize.Resize && resize.KeepAspectRatio) {
            const double scale =
                std::min(double(resize.Width) / outputWidth_, double(resize.Height) / outputHeight_);
            outputWidth_ = std::max(1, int(std::nearbyint(outputWidth_ * scale)));
            outputHeight_ = std::max(1, int(std::nearbyint(outputHeight_ * scale)));
        } else if (resize.Resize) {
            outputWidth_ = std::max(1, resize.Width);
            outputHeight_ = std::max(1, resize.Height);
        }
        output_.SetSize(outputWidth_, outputHeight_, 24);
    }
    ResizeDIB(decoded_, output_, TResampleMode::rmSmooth);
    DrawExportOverlays(*this, Frame.Timestamp, output_);
    if (!InitializeVideo()) {
        DoEvent(ExportEventAVIFailure);
        return false;
    }
    return true;
}

bool TPlaybackExportingEngineAVI::ExportLeadingFrame(const TMediaFrame& MediaFrame,
                                                     std::int32_t& ExportedBytes) {
    ExportedBytes = 0;
    TVideoFrame video;
    if (MediaFrame.ToVideoFrame(video)) {
        if (!videoDecoder_)
            videoDecoder_ = std::make_unique<TDynamicVideoDecoder>();
        videoDecoder_->PassVideoFrame(video);
    }
    return false;
}

bool TPlaybackExportingEngineAVI::PrepareAudio(const TAudioFrame& Frame) {
    if (!audioDecoder_)
        audioDecoder_ = std::make_unique<TDynamicAudioDecoder>();
    if (!audioDecoder_->DecodeAudioFrame(Frame, lastPCM_))
        return false;
    return InitializeAudio(lastPCM_.Info);
}

std::int64_t TPlaybackExportingEngineAVI::FirstFreePlace() const {
    // Rounded up, so that the place lands on the free position itself and not before it.
    const auto place = [](std::int64_t Position, std::int64_t Rate) {
        return Rate > 0 ? (Position * 1000 + Rate - 1) / Rate : 0;
    };
    std::int64_t free = 0;
    if (compressor_->IsVideoStreamInitialized())
        free = place(compressor_->VideoFrameNumber(), compressor_->VideoOptions().FrameRate);
    if (compressor_->IsAudioStreamInitialized())
        free =
            std::max(free, place(compressor_->AudioPosition(), compressor_->AudioFormat().SamplesPerSecond));
    return free;
}

bool TPlaybackExportingEngineAVI::PlaceFrame(TDateTime Timestamp, bool Video) {
    if (timeBase_ < 0)
        timeBase_ = Timestamp;
    else if (lastFrameTime_ >= 0 && SecondsBetween(Timestamp, lastFrameTime_) > 1) {
        // A gap in the recording is taken out: the frame after it goes where the file is free,
        // right after the picture and the sound before the gap, whichever ends later. On the place
        // of the frame before it, the frame would be behind its stream and lost, and so would the
        // first frame of the other kind after the gap.
        timeBase_ = IncMilliSecond(Timestamp, -FirstFreePlace());
        lastFrameTime_ = Timestamp;
    }
    const std::int64_t elapsed = MillisecondsFrom(timeBase_, Timestamp);
    const std::int64_t rate =
        Video ? compressor_->VideoOptions().FrameRate : compressor_->AudioFormat().SamplesPerSecond;
    const std::int64_t target = DivideToEven(elapsed * rate, 1000);
    const std::int64_t next = Video ? compressor_->VideoFrameNumber() : compressor_->AudioPosition();
    // Recorded times jitter: a frame a little behind the next free place takes that place, so the
    // stream runs ahead of its own time by less than MaxDrift. Only a camera faster than the grid
    // brings its stream MaxDrift ahead: that frame has no place.
    if ((next - target) * 1000 / rate >= MaxDrift)
        return LeaveOut();
    // A picture later than the next free place takes its own: the places between show the picture
    // before, so that every picture is shown at its time, whatever the camera's rate. Written at
    // the next free place instead, pictures a grid place or two apart in time would sit side by
    // side and play early. Sound plays on without a break through a small lag; one as long as
    // MaxDrift is preceded by silence.
    if (Video && target > next)
        compressor_->IncVideoFrameNumber(std::int32_t(target - next));
    if (!Video && (target - next) * 1000 / rate >= MaxDrift) {
        std::int32_t silence = 0;
        if (!Written(compressor_->IncAudioSamples(std::int32_t(target - next)),
                     compressor_->AudioBytesWritten(), silence))
            return false;
    }
    lastFrameTime_ = Timestamp;
    return true;
}

// Counts the bytes of a successful write; a failed one raises event 5.
bool TPlaybackExportingEngineAVI::Written(std::int32_t Result, std::int32_t Count, std::int32_t& Bytes) {
    if (Result != 0) {
        DoEvent(ExportEventAVIFailure);
        return false;
    }
    Bytes = Count;
    AddExportedBytes(Count);
    bytesInFile_ += Count;
    return true;
}

bool TPlaybackExportingEngineAVI::ExportVideoFrame(const TVideoFrame& Frame, std::int32_t& Bytes) {
    if (!PrepareVideo(Frame))
        return false;
    if (Synchronized() && !PlaceFrame(Frame.Timestamp, true))
        return false;
    const std::int32_t result =
        compressor_->WriteVideoFrame(output_.Bits(), std::int32_t(output_.SizeImage()));
    if (!Written(result, compressor_->VideoBytesWritten(), Bytes))
        return false;
    // The picture took the grid position before the next one.
    pictures_.Took(Frame.Timestamp, compressor_->VideoFrameNumber());
    CheckSplit();
    return true;
}

bool TPlaybackExportingEngineAVI::ExportAudioFrame(const TAudioFrame& Frame, std::int32_t& Bytes) {
    // Sound is written only when asked for, and only on the time grid.
    if (!Config().AVIOptions.Audio.Enable || !Synchronized())
        return LeaveOut();
    if (!PrepareAudio(Frame))
        return false;
    if (!PlaceFrame(Frame.Timestamp, false))
        return false;
    const std::int32_t result = compressor_->WriteAudioFrame(lastPCM_.Data, lastPCM_.Len);
    if (!Written(result, compressor_->AudioBytesWritten(), Bytes))
        return false;
    // The block ends at the sample position before the next one.
    sound_.Took(Frame.Timestamp, compressor_->AudioPosition());
    CheckSplit();
    return true;
}

void TPlaybackExportingEngineAVI::CheckSplit() {
    if (bytesInFile_ >= splitSize_)
        FreeCompressor();
}

bool TPlaybackExportingEngineAVI::ExportMediaFrame(const TMediaFrame& MediaFrame,
                                                   std::int32_t& ExportedBytes) {
    ExportedBytes = 0;
    TVideoFrame video;
    TAudioFrame audio;
    // An AVI file has no stream for analytics metadata.
    bool taken = false;
    if (MediaFrame.ToVideoFrame(video))
        taken = ExportVideoFrame(video, ExportedBytes);
    else if (MediaFrame.ToAudioFrame(audio))
        taken = ExportAudioFrame(audio, ExportedBytes);
    else
        taken = LeaveOut();
    // Any write may have taken pictures and sound written before into the file.
    if (compressor_)
        NoteFramesInFile();
    return taken;
}
