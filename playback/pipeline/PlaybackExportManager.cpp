#include "playback/pipeline/PlaybackExportManager.h"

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

TPlaybackExportManager::TPlaybackExportManager() = default;

TPlaybackExportManager::~TPlaybackExportManager() {
    StopExporting(false);
    ClearExportingLayers();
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

QString TPlaybackExportManager::MediaFolder(std::int32_t Num) const {
    return ExportRoot + QStringLiteral("Media ") + QString::number(Num);
}

void TPlaybackExportManager::StartExporting(TPlaybackExportConfigData& AConfig, const QString& Directory) {
    StopExporting(false);
    Config = AConfig;
    const QString root = Directory.endsWith(QLatin1Char('/')) ? Directory : Directory + QLatin1Char('/');
    ExportRoot = root + PeriodFolderName(Config.InitialTime, Config.FinalTime) + QLatin1Char('/');
    Exporting = true;
    MediaNum = 1;
    ExportedFrames = 0;
    TotalFrames = 0;
    framesInFlight_ = 0;
    bytesInFlight_ = 0;
    pendingStop_ = nullptr;
    // Every engine of the first part exists before any camera asks for a frame.
    for (int i = 0; i < Records.Count(); ++i) {
        TPlaybackExportSynchronizationRecord record = Records.GetItem(i);
        record.Reset();
        record.ExportLayer->PrepareExport(Config, ExportRoot);
        Records.SetItem(i, record);
    }
    for (int i = 0; i < Records.Count() && Exporting; ++i) {
        TPlaybackExportSynchronizationRecord record = Records.GetItem(i);
        const bool empty = record.ExportLayer->GetPlaybackSessionInfo().RecordCount < 1;
        record.ExportState = empty ? esExportEnded : esRequestingStartFrame;
        Records.SetItem(i, record);
        if (!empty)
            record.ExportLayer->RequestLocate(Config.InitialTime);
    }
    if (OnExportStarted)
        OnExportStarted(this, Config);
    CheckAllEnded();
}

void TPlaybackExportManager::StopExporting(bool GracefullyEnded) {
    if (!Exporting)
        return;
    Exporting = false;
    framesInFlight_ = 0;
    bytesInFlight_ = 0;
    pendingStop_ = nullptr;
    for (int i = 0; i < Records.Count(); ++i) {
        TPlaybackExportSynchronizationRecord record = Records.GetItem(i);
        record.ExportLayer->EndExport();
        record.ExportState = esNone;
        Records.SetItem(i, record);
    }
    if (GracefullyEnded) {
        for (const TPlaybackExportSynchronizationRecord& record : Records) {
            TPlaybackExportingLayer* layer = record.ExportLayer;
            // A camera that wrote nothing into the last part has no bookmarks of its own there.
            if (layer->FirstExportedTime() > 0)
                layer->ExportBookmarks(MediaNum, layer->FirstExportedTime(), layer->LastExportedTime());
        }
        if (OnExportMediaEnd)
            OnExportMediaEnd(this, MediaNum, MediaFolder(MediaNum));
        if (OnExportEnded)
            OnExportEnded(this, ExportRoot);
    }
    if (OnExportStopped)
        OnExportStopped(this);
}

void TPlaybackExportManager::ReportError(TPlaybackExportingLayer* Layer, TPlaybackErrorCode ErrorCode) {
    std::uint8_t code = 0;
    switch (ErrorCode) {
    case peErrorReadingFrame:
        code = ExportErrorReadingFrame;
        break;
    case peInternalDatabaseError:
        code = ExportErrorDatabase;
        break;
    case peDecryptionError:
        code = ExportErrorDecryption;
        break;
    default:
        return;
    }
    if (OnExportLayerError)
        OnExportLayerError(this, Layer, code);
}

void TPlaybackExportManager::FrameLocated(TPlaybackExportingLayer* Layer, TPlaybackErrorCode ErrorCode,
                                          const TPlaybackMetadata& Metadata) {
    const int index = Records.IndexOf(Layer);
    if (!Exporting || index < 0)
        return;
    TPlaybackExportSynchronizationRecord record = Records.GetItem(index);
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
    if (record.ExportState == esRequestingStartFrame) {
        record.StartFrame = Metadata;
        record.ExportState = esRequestingEndFrame;
        Records.SetItem(index, record);
        Layer->RequestLocate(Config.FinalTime);
        return;
    }
    if (record.ExportState != esRequestingEndFrame)
        return;
    record.EndFrame = Metadata;
    const std::int64_t span = record.EndFrame.FrameNum - record.StartFrame.FrameNum;
    // A period whose first and last records are one frame exports that frame.
    if (span >= 0 && record.StartFrame.FrameNum >= 0) {
        record.ExportState = esExporting;
        TotalFrames += span + 1;
        Records.SetItem(index, record);
        Schedule();
        return;
    }
    record.ExportState = esExportEnded;
    Records.SetItem(index, record);
    Schedule();
    CheckAllEnded();
}

void TPlaybackExportManager::FrameArrived(TPlaybackExportingLayer* Layer, TPlaybackErrorCode ErrorCode,
                                          const TPlaybackMetadata& Metadata, std::int64_t Bytes) {
    const int index = Records.IndexOf(Layer);
    if (!Exporting || index < 0)
        return;
    // Every arrival is queued for writing and comes back through FrameExported.
    ++framesInFlight_;
    bytesInFlight_ += Bytes;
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
        // more is asked for; the export stops once the frames before it are written.
        if (!Metadata.Watermark) {
            pendingStop_ = Layer;
            return;
        }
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
    // The frame is skipped and the camera goes on with the next one. A frame that failed on the
    // way from the key frame to the first requested frame skips to that frame itself.
    const std::int64_t failed = Metadata.FrameNum >= 0 ? Metadata.FrameNum : record.RequestedFrameIndex;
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

void TPlaybackExportManager::FrameExported(TPlaybackExportingLayer* Layer, TPlaybackErrorCode ErrorCode,
                                           const QByteArray& Data, const TPlaybackMetadata& Metadata) {
    const int index = Records.IndexOf(Layer);
    if (!Exporting || index < 0)
        return;
    framesInFlight_ = std::max<std::int64_t>(0, framesInFlight_ - 1);
    bytesInFlight_ = std::max<std::int64_t>(0, bytesInFlight_ - Data.size());
    const std::int32_t errorClass = ClassifyPlaybackErrorCode(ErrorCode);
    if (errorClass == 0 && Metadata.Watermark) {
        // Each frame of the period counts once, the first time it is written: the frames of a
        // group of pictures that a new part repeats from its key frame count no more.
        TPlaybackExportSynchronizationRecord record = Records.GetItem(index);
        if (Metadata.FrameNum >= record.StartFrame.FrameNum && Metadata.FrameNum > record.LastCountedFrame &&
            Metadata.FrameNum <= record.EndFrame.FrameNum) {
            record.LastCountedFrame = Metadata.FrameNum;
            Records.SetItem(index, record);
            ++ExportedFrames;
            if (OnExportProgress)
                OnExportProgress(this);
            if (!Exporting)
                return;
        }
    } else if (errorClass == 1 || errorClass == 3) {
        ReportError(Layer, ErrorCode);
        if (!Exporting)
            return;
    }
    if (pendingStop_ && framesInFlight_ == 0) {
        TPlaybackExportingLayer* tampered = pendingStop_;
        pendingStop_ = nullptr;
        if (OnExportLayerError)
            OnExportLayerError(this, tampered, ExportErrorWatermark);
        StopExporting(false);
        return;
    }
    Schedule();
    CheckAllEnded();
}

void TPlaybackExportManager::EngineEvent(TPlaybackExportingLayer* Layer, std::uint8_t Code) {
    if (!Exporting)
        return;
    if (OnExportLayerError)
        OnExportLayerError(this, Layer, Code);
    StopExporting(false);
}

std::int64_t TPlaybackExportManager::PartBytes() const {
    std::int64_t partBytes = 0;
    for (const TPlaybackExportSynchronizationRecord& record : Records)
        partBytes += record.ExportLayer->GetEngineExportedBytes();
    return partBytes;
}

bool TPlaybackExportManager::MayRequest() const {
    if (pendingStop_)
        return false;
    // Writing always may lag behind reading by one frame; more while the queues stay small.
    if (framesInFlight_ == 0)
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

void TPlaybackExportManager::SplitMedia() {
    if (!Config.LimitMediaSize || framesInFlight_ > 0)
        return;
    const std::int64_t partBytes = PartBytes();
    // A part holds at least one frame, so a limit below one frame cannot split forever.
    if (partBytes <= 0 || partBytes < std::int64_t(Config.MediaSize) * 1024 * 1024)
        return;
    ++MediaNum;
    for (const TPlaybackExportSynchronizationRecord& record : Records) {
        TPlaybackExportingLayer* layer = record.ExportLayer;
        if (layer->FirstExportedTime() > 0)
            layer->ExportBookmarks(MediaNum - 1, layer->FirstExportedTime(), layer->LastExportedTime());
        layer->ResetFirstExportedTime();
        layer->NewEngine(MediaNum);
        // Each part begins at a key frame, so that it plays on its own: the next request goes
        // through the key frame before it, whose frames this part then holds too.
        layer->ExportChannel()->ForgetLastFrame();
    }
    if (OnExportMediaEnd)
        OnExportMediaEnd(this, MediaNum - 1, MediaFolder(MediaNum - 1));
}

void TPlaybackExportManager::Schedule() {
    if (!Exporting || Records.Count() == 0 || scheduling_)
        return;
    for (const TPlaybackExportSynchronizationRecord& record : Records) {
        if (record.ExportState != esExporting && record.ExportState != esExportEnded)
            return;
    }
    scheduling_ = true;
    SplitMedia();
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
        if (waiting || firstExporting < 0 || !MayRequest())
            break;
        if (chosen < 0)
            chosen = firstExporting;
        TPlaybackExportSynchronizationRecord record = Records.GetItem(chosen);
        if (record.RequestedFrameIndex == -1) {
            record.RequestedFrameIndex = record.StartFrame.FrameNum;
        } else if (record.ReceivedFrameMetadata.FrameNum < record.EndFrame.FrameNum) {
            record.RequestedFrameIndex = record.ReceivedFrameMetadata.FrameNum + 1;
        } else {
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
    // The last frames asked for are still being written.
    if (!Exporting || framesInFlight_ > 0)
        return;
    for (const TPlaybackExportSynchronizationRecord& record : Records) {
        if (record.ExportState != esExportEnded)
            return;
    }
    StopExporting(true);
}
