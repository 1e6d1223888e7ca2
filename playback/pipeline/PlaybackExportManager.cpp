#include "playback/pipeline/PlaybackExportManager.h"

#include "foundation/config/Config.h"
#include "foundation/threads/SharedTimer.h"
#include "playback/export/AVICompressorChoice.h"

#include <QDir>

#include <algorithm>
#include <limits>

void TPlaybackExportSynchronizationRecord::Reset() {
    StartFrame.Clear();
    EndFrame.Clear();
    ReceivedFrameMetadata.Clear();
    ExportState = esNone;
    RequestedFrameIndex = -1;
    ReceivedFrame = false;
    LastCountedFrame = -1;
    Started = false;
    Empty = false;
    Located = false;
    Pictures = false;
    Answered = false;
}

int TPlaybackExportSynchronizationRecordList::Add(TPlaybackExportingLayer* Layer) {
    const int index = IndexOf(Layer);
    if (index >= 0)
        return index;
    TPlaybackExportSynchronizationRecord record;
    record.Reset();
    record.ExportLayer = Layer;
    return TSimpleDataList::Add(record);
}

int TPlaybackExportSynchronizationRecordList::IndexOf(const TPlaybackExportingLayer* Layer) const {
    for (int i = 0; i < Count(); ++i) {
        if (GetItem(i).ExportLayer == Layer)
            return i;
    }
    return -1;
}

TPlaybackExportManager::TPlaybackExportManager() {
    waitTimer_ = NewSharedTimer();
    waitTimer_->SetOnTimer(TNotifyEvent::Of<&TPlaybackExportManager::WaitLimitReached>(this));
}

TPlaybackExportManager::~TPlaybackExportManager() {
    StopExporting(false);
    ClearExportingLayers();
    ReleaseSharedTimer(waitTimer_);
}

void TPlaybackExportManager::AddExportingLayer(TPlaybackExportingLayer* Layer) {
    if (!Layer || Layer->ExportManager)
        return;
    if (Exporting)
        throw Exception(QStringLiteral("You must stop the exporting before adding an exporting layer"));
    Records.Add(Layer);
    Layer->ExportManager = this;
}

void TPlaybackExportManager::ClearExportingLayers() {
    if (Exporting)
        throw Exception(QStringLiteral("You must stop the exporting before clearing the exporting layers"));
    for (const TPlaybackExportSynchronizationRecord& record : Records)
        record.ExportLayer->ExportManager = nullptr;
    Records.Clear();
}

TPlaybackExportingLayer* TPlaybackExportManager::GetExportingLayer(int Index) const {
    return Index >= 0 && Index < Records.Count() ? Records.GetItem(Index).ExportLayer : nullptr;
}

std::int64_t TPlaybackExportManager::GetExportedSize() const {
    std::int64_t size = 0;
    for (const TPlaybackExportSynchronizationRecord& record : Records)
        size += record.ExportLayer->ExportedBytes();
    return size;
}

namespace {

// Removes Folder and the folders below it when they hold no file.
void RemoveEmptyFolders(const QString& Folder) {
    QDir dir(Folder);
    for (const QString& child :
         dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks))
        RemoveEmptyFolders(dir.filePath(child));
    QDir().rmdir(Folder);
}

std::int32_t Clamp32(std::int64_t Value) {
    return std::int32_t(std::clamp<std::int64_t>(Value, 0, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

std::int32_t TPlaybackExportManager::GetExportedFrames() const {
    return Clamp32(ExportedFrames);
}

std::int32_t TPlaybackExportManager::GetTotalFrames() const {
    return Clamp32(TotalFrames);
}

QString TPlaybackExportManager::PeriodFolderName(TDateTime InitialTime, TDateTime FinalTime) {
    const auto text = [](TDateTime Time) {
        const TDateTimeParts p = DecodeDateTime(Time);
        return QStringLiteral("%1.%2.%3.%4.%5.%6")
            .arg(p.Year)
            .arg(p.Month, 2, 10, QLatin1Char('0'))
            .arg(p.Day, 2, 10, QLatin1Char('0'))
            .arg(p.Hour, 2, 10, QLatin1Char('0'))
            .arg(p.Minute, 2, 10, QLatin1Char('0'))
            .arg(p.Second, 2, 10, QLatin1Char('0'));
    };
    return text(InitialTime) + QStringLiteral(" - ") + text(FinalTime);
}

QString TPlaybackExportManager::ExportRootOf(const QString& Directory,
                                             const TPlaybackExportConfigData& Config) {
    const QString root = Directory.endsWith(QLatin1Char('/')) ? Directory : Directory + QLatin1Char('/');
    return root + PeriodFolderName(Config.InitialTime, Config.FinalTime) + QLatin1Char('/');
}

std::int32_t TPlaybackExportManager::WaitLimit() {
    const std::int32_t seconds = ReadRegistryInteger(QStringLiteral("Software\\Kestrova\\Playback"),
                                                     QStringLiteral("ExportWaitLimit"), 30);
    return std::clamp(seconds, 1, 3600) * 1000;
}

QString TPlaybackExportManager::MediaFolder(std::int32_t Num) const {
    return ExportRoot + QStringLiteral("Media ") + QString::number(Num);
}

void TPlaybackExportManager::StartExporting(TPlaybackExportConfigData& AConfig, const QString& Directory) {
    StopExporting(false);
    // The compressor is chosen once for every camera; a cancelled choice starts nothing.
    if (AConfig.MediaFormat == efAvi && !TGlobalAVIVideoOptions::QueryOptions(AConfig.AVIOptions))
        return;
    Config = AConfig;
    ExportRoot = ExportRootOf(Directory, Config);
    Exporting = true;
    MediaNum = 1;
    partBegun_ = true;
    endedParts_ = 0;
    ExportedFrames = 0;
    TotalFrames = 0;
    framesInFlight_ = 0;
    bytesInFlight_ = 0;
    pendingStop_ = nullptr;
    failing_ = false;
    errorReported_ = false;
    endedByItself_ = false;
    frontier_ = std::numeric_limits<std::int64_t>::max();
    lastRead_ = std::numeric_limits<std::int64_t>::min();
    engineFailures_.clear();
    end_ = eeNone;
    heldUntil_ = 0;
    pictureCounts_.clear();
    waitTimer_->SetInterval(WaitLimit());
    waitTimer_->Start();
    // Every engine of the first part exists before any camera asks for a frame.
    for (int i = 0; i < Records.Count(); ++i) {
        TPlaybackExportSynchronizationRecord record = Records.GetItem(i);
        record.Reset();
        record.ExportLayer->PrepareExport(Config, ExportRoot);
        Records.SetItem(i, record);
    }
    // A camera is known to have nothing of the period only from its opened recordings: one whose
    // session is still opening is waited for, and one that has none to open cannot be read.
    std::vector<TPlaybackExportingLayer*> unreadable;
    for (int i = 0; i < Records.Count() && Exporting; ++i) {
        TPlaybackExportSynchronizationRecord record = Records.GetItem(i);
        record.ExportState = esOpeningReading;
        Records.SetItem(i, record);
        TPlaybackExportingLayer* layer = record.ExportLayer;
        if (layer->OpenExportReading(Config.InitialTime, Config.FinalTime))
            continue;
        // A camera without a reading of its own exports from the session it plays.
        if (layer->IsSessionOpened())
            BeginLocating(i, layer->GetPlaybackSessionInfo().RecordCount);
        else
            unreadable.push_back(layer);
    }
    // Nothing is written before every camera has begun to read.
    PublishFrontier();
    if (OnExportStarted)
        OnExportStarted(this, Config);
    for (TPlaybackExportingLayer* layer : unreadable)
        ExportReadingOpened(layer, false, 0);
    CheckAllEnded();
}

void TPlaybackExportManager::BeginLocating(int Index, std::int32_t RecordCount) {
    TPlaybackExportSynchronizationRecord record = Records.GetItem(Index);
    const bool empty = RecordCount < 1;
    record.ExportState = empty ? esExportEnded : esRequestingStartFrame;
    // A camera whose opened recordings are empty holds all the period has of it: nothing.
    record.Empty = empty;
    record.Pictures = record.ExportLayer->GetPlaybackSessionInfo().Data.MediaKind == mkVideo;
    Records.SetItem(Index, record);
    if (!empty)
        record.ExportLayer->RequestLocate(Config.InitialTime);
}

void TPlaybackExportManager::ExportReadingOpened(TPlaybackExportingLayer* Layer, bool Opened,
                                                 std::int32_t RecordCount) {
    const int index = Records.IndexOf(Layer);
    if (!Exporting || index < 0 || Records.GetItem(index).ExportState != esOpeningReading)
        return;
    Answered(index);
    // The camera's recordings cannot be read: an export without them is no success.
    if (!Opened)
        ReportError(Layer, peErrorReadingFrame);
    if (!Exporting)
        return;
    BeginLocating(index, Opened ? RecordCount : 0);
    // The others may have waited for this camera to begin.
    Schedule();
    CheckAllEnded();
}

void TPlaybackExportManager::DecideEnd(bool GracefullyEnded) {
    // Decided from what each camera's files hold, once the layers' writing has ended: a frame read
    // but not written is not exported, whatever was asked or read.
    bool whole = true;
    const std::int64_t initial = DateTimeToMilliseconds(Config.InitialTime);
    std::int64_t held = DateTimeToMilliseconds(Config.FinalTime);
    ExportedFrames = 0;
    for (const TPlaybackExportSynchronizationRecord& record : Records) {
        const TPlaybackExportingLayer* layer = record.ExportLayer;
        const std::int64_t last = layer->LastWrittenFrame();
        const bool complete = record.Empty || (record.Located && last >= record.EndFrame.FrameNum);
        whole = whole && complete;
        if (record.Pictures)
            ExportedFrames += layer->FramesInFiles();
        // The period is held through a time when every camera holds every picture its recordings
        // have up to it: a camera's gap or early end shortens nothing, its first picture not
        // written does. A camera not yet located holds nothing known.
        if (complete || (record.Located && !record.Pictures))
            continue;
        std::int64_t reached = initial - 1;
        if (record.Located && last >= record.StartFrame.FrameNum) {
            const TDateTime next = layer->LastWrittenNext();
            reached = next > 0 ? DateTimeToMilliseconds(next) - 1
                               : DateTimeToMilliseconds(layer->LastWrittenTime());
        } else if (record.Located) {
            reached = DateTimeToMilliseconds(record.StartFrame.Timestamp) - 1;
        }
        held = std::min(held, reached);
    }
    heldUntil_ = held >= initial ? MillisecondsToDateTime(held) : 0;
    // An export that ended by itself without holding all it read lost frames on the way.
    if (!GracefullyEnded || errorReported_ || (endedByItself_ && !whole))
        end_ = eeFailed;
    else
        end_ = whole ? eeComplete : eeStopped;
}

void TPlaybackExportManager::StopExporting(bool GracefullyEnded) {
    if (!Exporting)
        return;
    Exporting = false;
    waitTimer_->Stop();
    framesInFlight_ = 0;
    bytesInFlight_ = 0;
    // A graceful stop cuts every camera at the moment the export reached, the latest frame any
    // camera's job took to write: a camera whose writing lags behind the others' still writes
    // what it read up to then, so that the cameras hold one period whichever job was slow. A
    // stop for a failure, or while one is being handled, writes nothing more. Every camera stops
    // writing before any completes its files, so that none writes on meanwhile.
    const bool cut = GracefullyEnded && !failing_ && !pendingStop_;
    pendingStop_ = nullptr;
    if (cut) {
        // The moment is read once no job can take another frame, so that a frame a job is still
        // writing counts in it; every camera read all its frames up to it (the layers' contract
        // 10) and writes them.
        std::int64_t moment = std::numeric_limits<std::int64_t>::min();
        for (const TPlaybackExportSynchronizationRecord& record : Records)
            moment = std::max(moment, record.ExportLayer->HoldWriting());
        for (const TPlaybackExportSynchronizationRecord& record : Records)
            record.ExportLayer->KeepHeldThrough(moment);
    } else {
        for (const TPlaybackExportSynchronizationRecord& record : Records)
            record.ExportLayer->StopWriting();
    }
    std::vector<std::pair<TPlaybackExportingLayer*, std::uint8_t>> unfinished;
    for (const TPlaybackExportSynchronizationRecord& record : Records) {
        if (const std::uint8_t code = record.ExportLayer->EndExport())
            unfinished.emplace_back(record.ExportLayer, code);
    }
    // Files that could not be completed, or a write that failed as the export stopped, are no
    // export: the end is not announced as a success. Each camera is told, also when another's
    // failure stopped the export: a full disk stops every camera that writes on it.
    for (const auto& [layer, code] : unfinished)
        ReportEngineFailure(layer, code);
    GracefullyEnded = GracefullyEnded && unfinished.empty();
    // Pictures and sound lost on the way are told with their number, now that it is final,
    // however the export ended.
    for (const TPlaybackExportSynchronizationRecord& record : Records) {
        if (record.ExportLayer->FramesNotWritten() > 0)
            ReportLayerError(record.ExportLayer, ExportErrorFramesNotWritten);
    }
    // The end is known before the events of a graceful end, which act on it.
    DecideEnd(GracefullyEnded);
    for (int i = 0; i < Records.Count(); ++i) {
        TPlaybackExportSynchronizationRecord record = Records.GetItem(i);
        record.ExportState = esNone;
        Records.SetItem(i, record);
    }
    if (GracefullyEnded) {
        // A part that no camera reached a key frame for never began: its empty folders go.
        if (!partBegun_) {
            RemoveEmptyFolders(MediaFolder(MediaNum));
            --MediaNum;
        }
        for (const TPlaybackExportSynchronizationRecord& record : Records) {
            TPlaybackExportingLayer* layer = record.ExportLayer;
            // A camera that wrote nothing into its last part has no bookmarks of its own there.
            if (layer->FirstExportedTime() > 0)
                layer->ExportBookmarks(layer->MediaNum(), layer->FirstExportedTime(),
                                       layer->LastExportedTime());
        }
        while (endedParts_ < MediaNum) {
            ++endedParts_;
            if (OnExportMediaEnd)
                OnExportMediaEnd(this, endedParts_, MediaFolder(endedParts_));
        }
        if (OnExportEnded)
            OnExportEnded(this, ExportRoot);
    }
    if (OnExportStopped)
        OnExportStopped(this);
}

void TPlaybackExportManager::ReportError(TPlaybackExportingLayer* Layer, TPlaybackErrorCode ErrorCode) {
    // Every error that leaves a frame out is told: any other that keeps a frame from being read
    // (a session closed under the export) is a frame that could not be read.
    std::uint8_t code = 0;
    switch (ErrorCode) {
    case peInternalDatabaseError:
        code = ExportErrorDatabase;
        break;
    case peDecryptionError:
        code = ExportErrorDecryption;
        break;
    default:
        if (ClassifyPlaybackErrorCode(ErrorCode) != 1)
            return;
        code = ExportErrorReadingFrame;
        break;
    }
    ReportLayerError(Layer, code);
}

void TPlaybackExportManager::ReportLayerError(TPlaybackExportingLayer* Layer, std::uint8_t Code) {
    errorReported_ = true;
    if (OnExportLayerError)
        OnExportLayerError(this, Layer, Code);
}

void TPlaybackExportManager::FrameLocated(TPlaybackExportingLayer* Layer, TPlaybackErrorCode ErrorCode,
                                          const TPlaybackMetadata& Metadata) {
    const int index = Records.IndexOf(Layer);
    if (!Exporting || index < 0)
        return;
    Answered(index);
    TPlaybackExportSynchronizationRecord record = Records.GetItem(index);
    // A camera whose export has ended asks for nothing more.
    if (record.ExportState != esRequestingStartFrame && record.ExportState != esRequestingEndFrame &&
        record.ExportState != esCountingPictures)
        return;
    const std::int32_t errorClass = ClassifyPlaybackErrorCode(ErrorCode);
    if (errorClass == 1 || errorClass == 3) {
        record.ExportState = esExportEnded;
        Records.SetItem(index, record);
        ReportError(Layer, ErrorCode);
        CheckAllEnded();
        // The others may have waited for this camera's locate to begin.
        Schedule();
        return;
    }
    if (record.ExportState == esCountingPictures) {
        AskForPictures(Layer, pictureCounts_.at(Layer).FrameFound(Metadata));
        return;
    }
    if (record.ExportState == esRequestingStartFrame) {
        record.StartFrame = Metadata;
        record.ExportState = esRequestingEndFrame;
        Records.SetItem(index, record);
        Layer->RequestLocate(Config.FinalTime);
        return;
    }
    record.EndFrame = Metadata;
    // Locating finds the first frame at or after the period's end. One after it (the period ends
    // between two frames, or in a gap) lies outside the period: the period's last frame is the one
    // before it.
    if (Metadata.FrameNum > 0 &&
        DateTimeToMilliseconds(Metadata.Timestamp) > DateTimeToMilliseconds(Config.FinalTime)) {
        record.EndFrame.FrameNum = Metadata.FrameNum - 1;
        record.EndFrame.Timestamp = Metadata.PriorTimestamp;
        record.EndFrame.NextTimestamp = Metadata.Timestamp;
        record.EndFrame.PriorTimestamp = -1;
    }
    const std::int64_t span = record.EndFrame.FrameNum - record.StartFrame.FrameNum;
    // Locating clamps to the session's first or last frame: a first frame outside the period means
    // that the camera recorded nothing inside it. A period holding one frame exports that frame.
    const std::int64_t first = DateTimeToMilliseconds(record.StartFrame.Timestamp);
    const bool inside = first >= DateTimeToMilliseconds(Config.InitialTime) &&
                        first <= DateTimeToMilliseconds(Config.FinalTime);
    if (span >= 0 && record.StartFrame.FrameNum >= 0 && inside) {
        record.Located = true;
        Records.SetItem(index, record);
        Layer->CountFramesOf(record.StartFrame.FrameNum, record.EndFrame.FrameNum);
        BeginExporting(index);
        return;
    }
    // Nothing of the camera lies inside the period: it holds all there is.
    record.ExportState = esExportEnded;
    record.Empty = true;
    Records.SetItem(index, record);
    Schedule();
    CheckAllEnded();
}

void TPlaybackExportManager::BeginExporting(int Index) {
    TPlaybackExportSynchronizationRecord record = Records.GetItem(Index);
    TPlaybackExportingLayer* layer = record.ExportLayer;
    if (record.Pictures && Config.MediaFormat == efJPEG) {
        TJPEGPicturesOfPeriod count(Config.JPEGOptions.FrameRateLimit);
        if (!count.KeepsEvery()) {
            record.ExportState = esCountingPictures;
            Records.SetItem(Index, record);
            const TJPEGPicturesOfPeriod::TQuestion first =
                count.Start(record.StartFrame, record.EndFrame.FrameNum);
            pictureCounts_.insert_or_assign(layer, count);
            AskForPictures(layer, first);
            return;
        }
    }
    record.ExportState = esExporting;
    if (record.Pictures)
        TotalFrames += record.EndFrame.FrameNum - record.StartFrame.FrameNum + 1;
    Records.SetItem(Index, record);
    Schedule();
}

void TPlaybackExportManager::AskForPictures(TPlaybackExportingLayer* Layer,
                                            const TJPEGPicturesOfPeriod::TQuestion& Question) {
    switch (Question.Kind) {
    case TJPEGPicturesOfPeriod::TQuestion::qkFrameAt:
        Layer->RequestLocate(Question.Time);
        return;
    case TJPEGPicturesOfPeriod::TQuestion::qkKeyFrameFrom:
        Layer->RequestNextKeyFrame(Question.Index);
        return;
    case TJPEGPicturesOfPeriod::TQuestion::qkNone:
        break;
    }
    const int index = Records.IndexOf(Layer);
    TPlaybackExportSynchronizationRecord record = Records.GetItem(index);
    record.ExportState = esExporting;
    TotalFrames += pictureCounts_.at(Layer).Count();
    Records.SetItem(index, record);
    Schedule();
}

void TPlaybackExportManager::FrameArrived(TPlaybackExportingLayer* Layer, TPlaybackErrorCode ErrorCode,
                                          const TPlaybackMetadata& Metadata, std::int64_t Bytes) {
    const int index = Records.IndexOf(Layer);
    if (!Exporting || index < 0)
        return;
    // Every arrival is queued for writing and comes back through FrameExported.
    ++framesInFlight_;
    bytesInFlight_ += Bytes;
    Answered(index);
    TPlaybackExportSynchronizationRecord record = Records.GetItem(index);
    // Only the answer to this camera's outstanding request moves it on; the frames from the key
    // frame up to the requested one are written too, but ask for nothing.
    const bool outstanding =
        record.ExportState == esExporting && record.RequestedFrameIndex >= 0 && !record.ReceivedFrame;
    if (!outstanding || pendingStop_)
        return;
    const std::int32_t errorClass = ClassifyPlaybackErrorCode(ErrorCode);
    if (errorClass == 0) {
        // Also a frame on the way from the key frame: it belongs to the export as much. Nothing
        // more is asked for; the export stops once the frames before it are written, which then
        // wait for no other camera's reading.
        if (!Metadata.Watermark) {
            pendingStop_ = Layer;
            PublishFrontier();
            return;
        }
        lastRead_ = std::max(lastRead_, DateTimeToMilliseconds(Metadata.Timestamp));
        record.Started = true;
        Records.SetItem(index, record);
        if (Metadata.FrameNum != record.RequestedFrameIndex)
            return;
        record.ReceivedFrame = true;
        record.ReceivedFrameMetadata = Metadata;
        Records.SetItem(index, record);
        Schedule();
        return;
    }
    if (errorClass != 1 && errorClass != 3)
        return;
    const std::int64_t failed = Metadata.FrameNum >= 0 ? Metadata.FrameNum : record.RequestedFrameIndex;
    if (!record.Started) {
        // Nothing of this camera was read yet: the frames after the one that failed cannot be
        // shown without it, so the camera goes on from the next key frame, read as the first frame
        // of its export.
        Records.SetItem(index, record);
        Layer->RequestNextKeyFrame(failed + 1);
        return;
    }
    // The frame is skipped and the camera goes on with the next one. A frame that failed on the
    // way from the key frame to the first requested frame skips to that frame itself.
    const std::int64_t next = failed < record.RequestedFrameIndex
                                  ? std::max(failed + 1, record.StartFrame.FrameNum)
                                  : record.RequestedFrameIndex + 1;
    record.ReceivedFrame = true;
    record.ReceivedFrameMetadata.FrameNum = next - 1;
    // Due when the failed frame was: the time the frame before it named as its next.
    if (record.ReceivedFrameMetadata.NextTimestamp < 0)
        record.ReceivedFrameMetadata.NextTimestamp = record.StartFrame.Timestamp;
    Records.SetItem(index, record);
    Layer->ContinueAfter(next - 1);
    Schedule();
}

void TPlaybackExportManager::KeyFrameLocated(TPlaybackExportingLayer* Layer, TPlaybackErrorCode ErrorCode,
                                             std::int64_t Index) {
    const int index = Records.IndexOf(Layer);
    if (!Exporting || index < 0)
        return;
    Answered(index);
    TPlaybackExportSynchronizationRecord record = Records.GetItem(index);
    if (record.ExportState == esCountingPictures) {
        AskForPictures(Layer, pictureCounts_.at(Layer).KeyFrameFound(
                                  ClassifyPlaybackErrorCode(ErrorCode) == 0 ? Index : std::int64_t{-1}));
        return;
    }
    if (record.ExportState != esExporting || record.ReceivedFrame)
        return;
    if (ClassifyPlaybackErrorCode(ErrorCode) != 0 || Index < 0 || Index > record.EndFrame.FrameNum) {
        // No key frame to go on from inside the period: the camera's export ends here.
        record.ExportState = esExportEnded;
        Records.SetItem(index, record);
        Schedule();
        CheckAllEnded();
        return;
    }
    record.ReceivedFrame = true;
    record.ReceivedFrameMetadata.FrameNum = Index - 1;
    if (record.ReceivedFrameMetadata.NextTimestamp < 0)
        record.ReceivedFrameMetadata.NextTimestamp = record.StartFrame.Timestamp;
    Records.SetItem(index, record);
    // The key frame is read alone, as the start of a jump.
    Layer->ExportChannel()->ForgetLastFrame();
    Schedule();
}

void TPlaybackExportManager::LayerSwitchedPart(TPlaybackExportingLayer* Layer, std::int32_t Part,
                                               TDateTime First, TDateTime Last) {
    if (!Exporting || Records.IndexOf(Layer) < 0)
        return;
    partBegun_ = true;
    if (First > 0)
        Layer->ExportBookmarks(Part, First, Last);
    CompleteParts();
}

void TPlaybackExportManager::FrameExported(TPlaybackExportingLayer* Layer, TPlaybackErrorCode ErrorCode,
                                           const QByteArray& Data, const TPlaybackMetadata& Metadata,
                                           TExportFrameResult Result) {
    const int index = Records.IndexOf(Layer);
    if (!Exporting || index < 0)
        return;
    framesInFlight_ = std::max<std::int64_t>(0, framesInFlight_ - 1);
    bytesInFlight_ = std::max<std::int64_t>(0, bytesInFlight_ - Data.size());
    const std::int32_t errorClass = ClassifyPlaybackErrorCode(ErrorCode);
    if (errorClass == 0 && Metadata.Watermark && Result != frNotWritten) {
        // Each frame of the period counts once, the first time it is written or left out: the
        // frames of a group of pictures that a new part repeats from its key frame count no more.
        TPlaybackExportSynchronizationRecord record = Records.GetItem(index);
        if (Metadata.FrameNum >= record.StartFrame.FrameNum && Metadata.FrameNum > record.LastCountedFrame &&
            Metadata.FrameNum <= record.EndFrame.FrameNum) {
            record.LastCountedFrame = Metadata.FrameNum;
            Records.SetItem(index, record);
            // The pictures a JPEG rate limit leaves out were never in the total (contract 8).
            if (record.Pictures && Result == frLeftOut && !pictureCounts_.contains(Layer))
                --TotalFrames;
            if (record.Pictures && Result == frTaken) {
                ++ExportedFrames;
                if (OnExportProgress)
                    OnExportProgress(this);
                if (!Exporting)
                    return;
            }
        }
    } else if (errorClass == 1 || errorClass == 3) {
        ReportError(Layer, ErrorCode);
        if (!Exporting)
            return;
    }
    if (pendingStop_ && framesInFlight_ == 0) {
        TPlaybackExportingLayer* tampered = pendingStop_;
        pendingStop_ = nullptr;
        ReportLayerError(tampered, ExportErrorWatermark);
        StopExporting(false);
        return;
    }
    Schedule();
    CheckAllEnded();
}

bool TPlaybackExportManager::ReportEngineFailure(TPlaybackExportingLayer* Layer, std::uint8_t Code) {
    const std::pair<const TPlaybackExportingLayer*, std::uint8_t> failure{Layer, Code};
    if (std::find(engineFailures_.begin(), engineFailures_.end(), failure) != engineFailures_.end())
        return false;
    engineFailures_.push_back(failure);
    ReportLayerError(Layer, Code);
    return true;
}

void TPlaybackExportManager::EngineEvent(TPlaybackExportingLayer* Layer, std::uint8_t Code) {
    // One failure is reported once: the frames written after the failed one fail again, and its
    // report may run the event loop (a message box). Another camera's failure is its own.
    if (!Exporting)
        return;
    const bool first = !std::exchange(failing_, true);
    if (ReportEngineFailure(Layer, Code) && first && Exporting)
        StopExporting(false);
}

void TPlaybackExportManager::Answered(int Index) {
    TPlaybackExportSynchronizationRecord record = Records.GetItem(Index);
    record.Answered = true;
    Records.SetItem(Index, record);
}

bool TPlaybackExportManager::Awaited(const TPlaybackExportSynchronizationRecord& Record) {
    switch (Record.ExportState) {
    case esOpeningReading:
    case esRequestingStartFrame:
    case esRequestingEndFrame:
    case esCountingPictures:
        return true;
    case esExporting:
        // A frame or, after a first frame that could not be read, a key frame asked for.
        return Record.RequestedFrameIndex >= 0 && !Record.ReceivedFrame;
    default:
        return false;
    }
}

void TPlaybackExportManager::WaitLimitReached(TObject*) {
    if (!Exporting)
        return;
    // A camera waited for at this check and at the one before, without an answer in between, has
    // said nothing for a whole limit. One not waited for at this check is as one that answered
    // at it: what it is asked next has the whole limit until the check after the next.
    std::vector<TPlaybackExportingLayer*> silent;
    for (int i = 0; i < Records.Count(); ++i) {
        TPlaybackExportSynchronizationRecord record = Records.GetItem(i);
        const bool awaited = Awaited(record);
        if (awaited && !record.Answered)
            silent.push_back(record.ExportLayer);
        record.Answered = !awaited;
        Records.SetItem(i, record);
    }
    for (TPlaybackExportingLayer* layer : silent)
        ExportSourceLost(layer);
}

void TPlaybackExportManager::ExportSourceLost(TPlaybackExportingLayer* Layer) {
    const int index = Records.IndexOf(Layer);
    if (!Exporting || index < 0)
        return;
    const TPlaybackExportSynchronizationRecord& record = Records.GetItem(index);
    if (record.ExportState == esOpeningReading) {
        // Should its recordings open after all, they are no longer this export's.
        Layer->StopReading();
        ExportReadingOpened(Layer, false, 0);
        return;
    }
    // A camera that has read through its period, or has ended, waits for nothing.
    const bool readThrough = record.ExportState == esExporting && record.ReceivedFrame &&
                             record.ReceivedFrameMetadata.FrameNum >= record.EndFrame.FrameNum;
    if (record.ExportState == esNone || record.ExportState == esExportEnded || readThrough)
        return;
    EndUnreadable(index);
}

void TPlaybackExportManager::EndUnreadable(int Index) {
    TPlaybackExportSynchronizationRecord record = Records.GetItem(Index);
    record.ExportState = esExportEnded;
    Records.SetItem(Index, record);
    // What it would still answer is no longer the export's; the frames it read are written.
    record.ExportLayer->StopReading();
    ReportError(record.ExportLayer, peErrorReadingFrame);
    // The others may have waited for this camera.
    Schedule();
    CheckAllEnded();
}

std::int64_t TPlaybackExportManager::PartBytes() const {
    std::int64_t partBytes = 0;
    for (const TPlaybackExportSynchronizationRecord& record : Records) {
        if (record.ExportLayer->MediaNum() == MediaNum)
            partBytes += record.ExportLayer->GetEngineExportedBytes();
    }
    return partBytes;
}

bool TPlaybackExportManager::MayRequest(TDateTime Due) const {
    if (pendingStop_)
        return false;
    // Writing always may lag behind reading by one frame; more while the queues stay small.
    if (framesInFlight_ == 0)
        return true;
    // A frame of a moment another camera's frame was read at: the frames of that moment wait to
    // be written until it is read (PublishFrontier), so it is read whatever is in flight.
    if (Due >= 0 && DateTimeToMilliseconds(Due) <= lastRead_)
        return true;
    if (framesInFlight_ >= MaxFramesInFlight || bytesInFlight_ >= MaxBytesInFlight)
        return false;
    if (!Config.LimitMediaSize)
        return true;
    // The part ends with the frame whose write brings it to the limit, as when every frame was
    // written before the next was asked for: near the limit, or before the size of a written
    // frame is known, the next frame waits for the writes.
    std::int64_t largest = 0;
    for (const TPlaybackExportSynchronizationRecord& record : Records)
        largest = std::max(largest, record.ExportLayer->MaxFrameBytes());
    return largest > 0 &&
           PartBytes() + (framesInFlight_ + 1) * largest < std::int64_t(Config.MediaSize) * 1024 * 1024;
}

bool TPlaybackExportManager::SplitPending() const {
    for (const TPlaybackExportSynchronizationRecord& record : Records) {
        if (record.ExportLayer->MediaNum() < MediaNum)
            return true;
    }
    return false;
}

void TPlaybackExportManager::MoveToCurrentPart(TPlaybackExportingLayer* Layer) {
    if (Layer->FirstExportedTime() > 0)
        Layer->ExportBookmarks(Layer->MediaNum(), Layer->FirstExportedTime(), Layer->LastExportedTime());
    if (const std::uint8_t code = Layer->MoveToPendingPart())
        EngineEvent(Layer, code);
}

void TPlaybackExportManager::SplitMedia() {
    if (!Config.LimitMediaSize || framesInFlight_ > 0 || SplitPending())
        return;
    const std::int64_t partBytes = PartBytes();
    // A part holds at least one frame, so a limit below one frame cannot split forever.
    if (partBytes <= 0 || partBytes < std::int64_t(Config.MediaSize) * 1024 * 1024)
        return;
    ++MediaNum;
    partBegun_ = false;
    // Each camera's next part starts with its next key frame, so that it plays on its own without
    // repeating what the part before holds; every engine of the new part is made now.
    for (const TPlaybackExportSynchronizationRecord& record : Records)
        record.ExportLayer->SplitAtKeyFrame(MediaNum);
    for (const TPlaybackExportSynchronizationRecord& record : Records) {
        // A layer whose frames go into its master's engine moves with the master; one that writes
        // nothing more moves at once.
        if (Exporting && (!record.ExportLayer->OwnsEngine() || record.ExportState != esExporting))
            MoveToCurrentPart(record.ExportLayer);
    }
    CompleteParts();
}

void TPlaybackExportManager::CompleteParts() {
    // Until a camera has moved into the new part there is nothing in it to complete.
    if (!Exporting || !partBegun_)
        return;
    bool moved = true;
    for (const TPlaybackExportSynchronizationRecord& record : Records) {
        TPlaybackExportingLayer* layer = record.ExportLayer;
        if (layer->MediaNum() >= MediaNum)
            continue;
        // A camera that will write nothing more leaves its part at once, once its frames are
        // written.
        if (record.ExportState != esExporting && framesInFlight_ == 0)
            MoveToCurrentPart(layer);
        else
            moved = false;
        if (!Exporting)
            return;
    }
    if (!moved)
        return;
    while (endedParts_ < MediaNum - 1) {
        ++endedParts_;
        if (OnExportMediaEnd)
            OnExportMediaEnd(this, endedParts_, MediaFolder(endedParts_));
        if (!Exporting)
            return;
    }
}

std::int64_t TPlaybackExportManager::UnreadFrom(const TPlaybackExportSynchronizationRecord& Record) {
    constexpr std::int64_t none = std::numeric_limits<std::int64_t>::max();
    switch (Record.ExportState) {
    case esExporting:
        break;
    case esNone:
    case esExportEnded:
        return none;
    default:
        // Still locating: nothing of it is read.
        return std::numeric_limits<std::int64_t>::min();
    }
    if (Record.RequestedFrameIndex < 0)
        return DateTimeToMilliseconds(Record.StartFrame.Timestamp);
    const TPlaybackMetadata& last = Record.ReceivedFrameMetadata;
    if (Record.ReceivedFrame && last.FrameNum >= Record.EndFrame.FrameNum)
        return none;
    if (last.NextTimestamp >= 0)
        return DateTimeToMilliseconds(last.NextTimestamp);
    if (last.Timestamp < 0)
        return DateTimeToMilliseconds(Record.StartFrame.Timestamp);
    // The time of the next frame is not known: the frame asked for comes after the last one; one
    // not yet asked for is asked for last (Schedule).
    return Record.ReceivedFrame ? none : DateTimeToMilliseconds(last.Timestamp);
}

void TPlaybackExportManager::PublishFrontier() {
    if (!Exporting)
        return;
    // Once a tampered frame stops the export, the frames read before it are written whatever the
    // others read: the stop writes nothing more.
    std::int64_t moment = std::numeric_limits<std::int64_t>::max();
    if (!pendingStop_) {
        for (const TPlaybackExportSynchronizationRecord& record : Records)
            moment = std::min(moment, UnreadFrom(record));
    }
    if (moment == frontier_)
        return;
    frontier_ = moment;
    for (const TPlaybackExportSynchronizationRecord& record : Records)
        record.ExportLayer->WriteFramesBefore(moment);
}

void TPlaybackExportManager::Schedule() {
    RequestFrames();
    PublishFrontier();
}

void TPlaybackExportManager::RequestFrames() {
    if (!Exporting || Records.Count() == 0 || scheduling_ || failing_)
        return;
    for (const TPlaybackExportSynchronizationRecord& record : Records) {
        if (record.ExportState != esExporting && record.ExportState != esExportEnded)
            return;
    }
    scheduling_ = true;
    SplitMedia();
    CompleteParts();
    while (Exporting) {
        int chosen = -1;
        int firstExporting = -1;
        TDateTime chosenDue = 0;
        bool waiting = false;
        for (int i = 0; i < Records.Count() && !waiting; ++i) {
            const TPlaybackExportSynchronizationRecord& record = Records.GetItem(i);
            if (record.ExportState != esExporting)
                continue;
            if (firstExporting < 0)
                firstExporting = i;
            TDateTime due = 0;
            if (record.RequestedFrameIndex == -1)
                due = record.StartFrame.Timestamp;
            else if (record.ReceivedFrame)
                due = record.ReceivedFrameMetadata.NextTimestamp;
            else
                waiting = true;
            if (!waiting && due >= 0 && (chosen < 0 || due < chosenDue)) {
                chosen = i;
                chosenDue = due;
            }
        }
        if (waiting || firstExporting < 0 || !MayRequest(chosen >= 0 ? chosenDue : TDateTime(-1)))
            break;
        if (chosen < 0)
            chosen = firstExporting;
        TPlaybackExportSynchronizationRecord record = Records.GetItem(chosen);
        if (record.RequestedFrameIndex == -1) {
            record.RequestedFrameIndex = record.StartFrame.FrameNum;
        } else if (record.ReceivedFrameMetadata.FrameNum < record.EndFrame.FrameNum) {
            record.RequestedFrameIndex = record.ReceivedFrameMetadata.FrameNum + 1;
        } else {
            // The camera read through its last frame of the period; whether it holds them is known
            // from its files once they are complete.
            record.ExportState = esExportEnded;
            Records.SetItem(chosen, record);
            scheduling_ = false;
            CheckAllEnded();
            if (!Exporting)
                return;
            scheduling_ = true;
            continue;
        }
        record.ReceivedFrame = false;
        Records.SetItem(chosen, record);
        record.ExportLayer->ExportChannel()->GetSequencedFrame(record.RequestedFrameIndex, pdForward);
    }
    scheduling_ = false;
}

void TPlaybackExportManager::CheckAllEnded() {
    // A camera that ended reads nothing more: the others' frames need not wait for it.
    PublishFrontier();
    // The last frames asked for are still being written.
    if (!Exporting || framesInFlight_ > 0 || failing_)
        return;
    for (const TPlaybackExportSynchronizationRecord& record : Records) {
        if (record.ExportState != esExportEnded)
            return;
    }
    endedByItself_ = true;
    StopExporting(true);
}
