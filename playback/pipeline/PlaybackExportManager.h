// TPlaybackExportManager: runs one export over every attached exporting layer. It makes the
// export's dated folder, locates each layer's first and last frame of the period, then asks for
// one frame at a time, always from the layer whose next frame is earliest, so that all cameras
// advance together in time order. With a size limit it splits the export into parts ("Media 1",
// "Media 2", ...) at the same moment for every camera; it counts progress, reports errors per
// layer and ends the export.
//
// Contract:
//  1. Main thread only: every call, every event, and the answers of the layers it drives. The
//     layers write on their own export jobs.
//  2. Exactly one frame is being read over all layers while exporting, so that frames are asked
//     for in time order over all cameras. Writing goes on behind the reading: the next frame is
//     asked for as soon as the last one arrived, while the layers' jobs write the frames in the
//     order they arrived, at most MaxFramesInFlight frames or MaxBytesInFlight bytes behind. A
//     job writes a frame only once every camera has read all its frames before it
//     (PublishFrontier), so a frame of the same moment as another camera's is written once that
//     one is read too; such a frame is read whatever is in flight. The export ends, and a failed
//     watermark check stops it, only once every frame read before is written.
//  3. Errors are reported, never taken for success. A frame that cannot be read or deciphered is
//     reported (OnExportLayerError 2, 3 or 4; any reading error other than 3 and 4, a session
//     closed under the export among them, is 2) and skipped, and that camera goes on with its next
//     frame; when it was the first frame the camera read, the camera goes on from the next key
//     frame, since nothing before it can be shown without the frame that failed. A locate
//     failure ends that camera's export. An engine failure (5 to 9), also one met while an
//     engine completes its files at the end, or an exported frame that failed its watermark
//     check (1) stops the whole export without the graceful end: no bookmarks, no
//     OnExportMediaEnd or OnExportEnded, only OnExportLayerError and OnExportStopped. Every
//     camera whose engine failed is reported, each once per code, also those whose failure came
//     as the export stopped (a full disk stops every camera that writes on it), and so is a
//     failure met as the person's stop comes, also from inside one of this manager's events.
//  4. A camera exports the frames from the first one at or after the period's start to the last
//     one at or before its end: no frame after the period's end, also when the period ends between
//     two frames or in a gap of the recordings. The frames from the key frame before the first one
//     are read too, since its picture needs them; the engines that keep the recorded frames write
//     them, those that re-encode decode them only (PlaybackExportingEngine.h). A camera with
//     no frame inside the period exports nothing: locating clamps to the session's first or last
//     frame, which lies outside the period. The period is read whole whatever period the camera
//     plays: a camera on disk is read through the export's own reading, opened first
//     (esOpeningReading); a reading that cannot be opened is reported as a read error (2) and
//     ends that camera's export. A camera is empty only when its opened recordings hold nothing
//     of the period: one whose session is still opening when the export starts is waited for,
//     and one with no session to open (no driver) is reported like a reading that cannot open.
//  5. Parts: once the frames written into the current part reach the size limit, every camera
//     moves to the next part at its next key frame (TPlaybackExportingLayer contract 7). So each
//     part starts with a key frame, nothing is written twice, and a part holds at least one whole
//     group of pictures of each camera: it may exceed the limit by what its cameras write until
//     their next key frames, and a group that alone exceeds the limit fills a part by itself.
//     OnExportMediaEnd is fired for a part once every camera has left it, with its bookmarks
//     written.
//  6. StartExporting of an AVI export first asks for the compressor (TGlobalAVIVideoOptions::
//     QueryOptions); when the user cancels, nothing starts and no event is fired.
//  7. AddExportingLayer raises Exception "You must stop the exporting before adding an exporting
//     layer" and ClearExportingLayers "You must stop the exporting before clearing the exporting
//     layers" while exporting. StartExporting passes on what a layer raises (Exception "Export
//     scheduler not created").
//  8. Frame counts are 64-bit; the 32-bit getters clamp them. They count pictures: the total is
//     the pictures the export is to write over every camera, the count those an engine took
//     while the export runs and, once it has stopped, those its files hold (audio and metadata
//     frames are written along with them, uncounted). The pictures to write are the video frames
//     of the period; in a JPEG export with a rate limit, those the limit keeps of them, counted
//     from the recordings' timestamps before the camera's first frame is read
//     (TJPEGPicturesOfPeriod). A picture of the period an engine leaves out on purpose otherwise
//     (one an AVI's frame grid has no place for, a camera faster than it) is taken off the total
//     as it is left out: where it depends on every frame before it, of both kinds, the total
//     cannot know it beforehand. So the total never names a picture the export has left out, and
//     once the export has read its whole period it is what the files hold and what was lost.
//  9. Attached layers are not owned; each must stay alive while attached.
// 10. How an export ended is decided once, when it stops (GetExportEnd), from what each camera's
//     files hold once they are complete, never from what was asked or read: complete when every
//     camera's files hold its frames through the period's last one (or its opened recordings hold
//     none inside the period) and no error was reported; stopped when the person stopped it
//     gracefully without an error and it is not complete; failed otherwise (an error reported, an
//     engine or watermark failure, also one met as the stop came, a reading that could not open, an
//     export that ended by itself without holding all it read, the window closing). Pictures and
//     blocks of sound of the period an engine could not write are reported once the export stops,
//     one error for each layer that lost any (ExportErrorFramesNotWritten: a camera's pictures, or
//     its sound), so an export that lost a picture or a sound is never complete. A graceful stop
//     cuts every camera at one moment, the latest frame any camera's job took to write, the one it
//     may still be writing as the stop comes included: of the frames read and not yet written,
//     each camera writes those up to that moment (up to the first it could not write whole) and
//     drops the rest. Every camera has read its frames up to that moment (contract 2), so each
//     holds the same period whichever job lagged or was writing, and no file holds a frame after
//     the period named; any other stop drops them all. Then the files are completed. GetHeldUntil gives the
//     time through which every camera holds every picture its recordings have (a gap or an early end of one
//     camera shortens nothing): the period's end for a complete export, 0 when nothing of the period is held.
//     The counts are then what the files hold (ExportedFrameCount). A graceful stop still completes the files
//     written (bookmarks, OnExportMediaEnd, OnExportEnded) whatever the end; the end is already decided when
//     those events fire.
// 11. Every wait for a camera ends. A camera the export waits for (its recordings opening, a
//     locate, key-frame or frame answer) whose recordings' session closes or whose connection
//     drops (ExportSourceLost), or that gives no answer for a whole wait limit, is reported as a
//     reading error (2) and its export ends, so the export fails. The limit is the setting
//     "ExportWaitLimit" (seconds, 1 to 3600, 30 by default) under "Software\Kestrova\Playback",
//     read as each export starts; a shared timer of the default family checks it, so that without
//     a timer engine (the playback tests) no limit runs. Waiting for frames to be written is no
//     wait for a camera.
#pragma once

#include "playback/export/JPEGPicturesOfPeriod.h"
#include "playback/pipeline/PlaybackExportingLayer.h"
#include "playback/pipeline/PlaybackRequests.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class TSharedTimer;

enum TPlaybackExportState : std::uint8_t {
    esNone = 0,
    esRequestingStartFrame = 1,
    esRequestingEndFrame = 2,
    esExporting = 3,
    esExportEnded = 4,
    // The camera's own reading of the export's period is opening (TPlaybackExportingLayer
    // contract 8); locating follows.
    esOpeningReading = 5,
    // The pictures a JPEG export's rate limit keeps of the camera's period are being counted
    // (contract 8); exporting follows.
    esCountingPictures = 6,
};

// The manager's bookkeeping for one layer.
struct TPlaybackExportSynchronizationRecord {
    TPlaybackExportingLayer* ExportLayer = nullptr;
    TPlaybackMetadata StartFrame;
    TPlaybackMetadata EndFrame;
    TPlaybackExportState ExportState = esNone;
    std::int64_t RequestedFrameIndex = -1;
    bool ReceivedFrame = false;
    TPlaybackMetadata ReceivedFrameMetadata;
    // The last frame of the period counted as exported; -1 before the first.
    std::int64_t LastCountedFrame = -1;
    // A frame of this camera was read without error in this export.
    bool Started = false;
    // The camera's opened recordings hold nothing of the period.
    bool Empty = false;
    // The camera's first and last frames of the period are located (StartFrame, EndFrame).
    bool Located = false;
    // The layer exports pictures (video): its frames are counted in the progress and bound the
    // period held. Known once its reading has opened.
    bool Pictures = false;
    // The camera answered since the wait limit was last checked, or was waited for nothing at that
    // check (contract 11).
    bool Answered = false;

    void Reset();
};

class TPlaybackExportSynchronizationRecordList
    : public TSimpleDataList<TPlaybackExportSynchronizationRecord> {
public:
    // Adds a reset record for Layer unless it has one; returns its index.
    int Add(TPlaybackExportingLayer* Layer);
    int IndexOf(const TPlaybackExportingLayer* Layer) const;
};

// Layer error codes of OnExportLayerError.
inline constexpr std::uint8_t ExportErrorWatermark = 1;
inline constexpr std::uint8_t ExportErrorReadingFrame = 2;
inline constexpr std::uint8_t ExportErrorDecryption = 3;
inline constexpr std::uint8_t ExportErrorDatabase = 4;
// Frames of the layer's period (pictures, or blocks of sound) its engine could not write
// (TPlaybackExportingLayer::FramesNotWritten): they are damaged or incomplete in the recordings.
inline constexpr std::uint8_t ExportErrorFramesNotWritten = 10;

// How an export ended (TPlaybackExportManager contract 10).
enum TPlaybackExportEnd : std::uint8_t { eeNone = 0, eeComplete = 1, eeStopped = 2, eeFailed = 3 };

class TPlaybackExportManager : public TPlaybackManager {
public:
    TPlaybackExportManager();
    ~TPlaybackExportManager() override;
    TPlaybackExportManager(const TPlaybackExportManager&) = delete;
    TPlaybackExportManager& operator=(const TPlaybackExportManager&) = delete;

    void AddExportingLayer(TPlaybackExportingLayer* Layer);
    void ClearExportingLayers();
    int GetExportingLayerCount() const { return Records.Count(); }
    TPlaybackExportingLayer* GetExportingLayer(int Index) const;
    // Over all layers and parts.
    std::int64_t GetExportedSize() const;

    // Config is taken by reference as the player's dialog hands it; it is not changed.
    void StartExporting(TPlaybackExportConfigData& Config, const QString& Directory);
    void StopExporting(bool GracefullyEnded);

    bool IsExporting() const { return Exporting; }
    std::int32_t GetMediaNum() const { return MediaNum; }
    std::int32_t GetExportedFrames() const;
    std::int32_t GetTotalFrames() const;
    std::int64_t ExportedFrameCount() const { return ExportedFrames; }
    std::int64_t TotalFrameCount() const { return TotalFrames; }
    const QString& GetExportRoot() const { return ExportRoot; }
    const TPlaybackExportConfigData& GetConfig() const { return Config; }
    // How the last export ended; eeNone before the first has stopped and while one runs.
    TPlaybackExportEnd GetExportEnd() const { return end_; }
    // The time through which every camera of the last export holds its pictures (contract 10).
    TDateTime GetHeldUntil() const { return heldUntil_; }

    // The period folder of an export: "2020.09.15.10.30.00 - 2020.09.15.11.00.00".
    static QString PeriodFolderName(TDateTime InitialTime, TDateTime FinalTime);
    // The folder StartExporting (Config, Directory) exports into: Directory, then the period
    // folder, with a trailing "/".
    static QString ExportRootOf(const QString& Directory, const TPlaybackExportConfigData& Config);
    // The wait limit of contract 11, in milliseconds, as the setting gives it.
    static std::int32_t WaitLimit();

    // Frames read but not yet reported written, over all layers.
    static constexpr std::int64_t MaxFramesInFlight = 64;
    static constexpr std::int64_t MaxBytesInFlight = 32 * 1024 * 1024;

    // Called by the exporting layers.
    // A frame the export channel delivered, once it is queued for writing.
    void FrameArrived(TPlaybackExportingLayer* Layer, TPlaybackErrorCode ErrorCode,
                      const TPlaybackMetadata& Metadata, std::int64_t Bytes);
    void FrameLocated(TPlaybackExportingLayer* Layer, TPlaybackErrorCode ErrorCode,
                      const TPlaybackMetadata& Metadata);
    // The layer's own reading of the period has opened with RecordCount records, or could not be
    // opened.
    void ExportReadingOpened(TPlaybackExportingLayer* Layer, bool Opened, std::int32_t RecordCount);
    // The answer to RequestNextKeyFrame: the key frame the camera goes on from (-1: none).
    void KeyFrameLocated(TPlaybackExportingLayer* Layer, TPlaybackErrorCode ErrorCode, std::int64_t Index);
    // The layer's engine moved on from part Part, whose first and last frames it wrote at First and
    // Last (First 0: none).
    void LayerSwitchedPart(TPlaybackExportingLayer* Layer, std::int32_t Part, TDateTime First,
                           TDateTime Last);
    // Result: what became of the frame (an engine stored it, left it out on purpose, or it was not
    // written).
    void FrameExported(TPlaybackExportingLayer* Layer, TPlaybackErrorCode ErrorCode, const QByteArray& Data,
                       const TPlaybackMetadata& Metadata, TExportFrameResult Result);
    void EngineEvent(TPlaybackExportingLayer* Layer, std::uint8_t Code);
    // The session the layer's export reads closed, or its connection dropped (contract 11).
    void ExportSourceLost(TPlaybackExportingLayer* Layer);

    std::function<void(TPlaybackExportManager* Sender, const TPlaybackExportConfigData& Config)>
        OnExportStarted;
    std::function<void(TPlaybackExportManager* Sender)> OnExportStopped;
    std::function<void(TPlaybackExportManager* Sender)> OnExportProgress;
    std::function<void(TPlaybackExportManager* Sender, TPlaybackExportingLayer* Layer, std::uint8_t Code)>
        OnExportLayerError;
    std::function<void(TPlaybackExportManager* Sender, std::int32_t MediaNum, const QString& Directory)>
        OnExportMediaEnd;
    std::function<void(TPlaybackExportManager* Sender, const QString& Directory)> OnExportEnded;

private:
    void ReportError(TPlaybackExportingLayer* Layer, TPlaybackErrorCode ErrorCode);
    void ReportLayerError(TPlaybackExportingLayer* Layer, std::uint8_t Code);
    // Reports an engine failure of Layer unless this export reported it already; false then.
    bool ReportEngineFailure(TPlaybackExportingLayer* Layer, std::uint8_t Code);
    // Notes an answer of the camera at Index (contract 11).
    void Answered(int Index);
    // Whether the export waits for an answer of the camera (contract 11).
    static bool Awaited(const TPlaybackExportSynchronizationRecord& Record);
    // The wait limit's timer: the cameras awaited without an answer since its last check are lost.
    void WaitLimitReached(TObject* Sender);
    // Ends the export of the camera at Index, which can no longer be read: reported as a reading
    // error (2).
    void EndUnreadable(int Index);
    // Decides end_ and heldUntil_ from the records as the export stops (contract 10).
    void DecideEnd(bool GracefullyEnded);
    // Locates the first frame of a layer with RecordCount records, or ends its export without any.
    void BeginLocating(int Index, std::int32_t RecordCount);
    // The camera of record Index is located: counts the pictures it is to write, and exports it
    // once they are known.
    void BeginExporting(int Index);
    // Asks Layer's recordings Question for the count of its pictures, or, the count being
    // complete, adds it to the total and lets the camera export.
    void AskForPictures(TPlaybackExportingLayer* Layer, const TJPEGPicturesOfPeriod::TQuestion& Question);
    // Asks for the next frames and lets the layers write what every camera has read up to.
    void Schedule();
    void RequestFrames();
    // The time (milliseconds) of the record's first frame not yet read: the highest value for one
    // that reads nothing more, the lowest for one still locating.
    static std::int64_t UnreadFrom(const TPlaybackExportSynchronizationRecord& Record);
    // Tells every layer the moment before which every camera has read all its frames, so that its
    // job writes no frame past another camera's unread one (TPlaybackExportingLayer contract 10).
    void PublishFrontier();
    // Starts the next part when the size limit is reached and every frame asked for is written.
    void SplitMedia();
    // True while a camera has not yet moved to the current part.
    bool SplitPending() const;
    // Moves a layer to the current part at once, with the bookmarks of the part it leaves.
    void MoveToCurrentPart(TPlaybackExportingLayer* Layer);
    // Moves the cameras that will write nothing more, and fires OnExportMediaEnd for the parts every
    // camera has left.
    void CompleteParts();
    // The bytes the engines counted for the current part.
    std::int64_t PartBytes() const;
    // Whether the next frame, due at Due (-1: not known), may be asked for before the frames in
    // flight are written.
    bool MayRequest(TDateTime Due) const;
    void CheckAllEnded();
    QString MediaFolder(std::int32_t Num) const;

    TPlaybackExportSynchronizationRecordList Records;
    bool Exporting = false;
    std::int32_t MediaNum = 0;
    // The last part whose OnExportMediaEnd was fired.
    std::int32_t endedParts_ = 0;
    // A camera has moved into the current part at one of its key frames.
    bool partBegun_ = true;
    std::int64_t ExportedFrames = 0;
    std::int64_t TotalFrames = 0;
    TPlaybackExportConfigData Config;
    QString ExportRoot;
    // Guards Schedule against re-entry from handlers it calls.
    bool scheduling_ = false;
    std::int64_t framesInFlight_ = 0;
    std::int64_t bytesInFlight_ = 0;
    // The moment last told to the layers (PublishFrontier), and the time of the latest frame read
    // (milliseconds).
    std::int64_t frontier_ = 0;
    std::int64_t lastRead_ = 0;
    // The layer whose frame failed its watermark check: nothing more is asked for, and the export
    // stops once the frames before it are written.
    TPlaybackExportingLayer* pendingStop_ = nullptr;
    // An engine failed: the export asks for nothing more and stops once its failure is reported.
    bool failing_ = false;
    // An error was reported during this export: it cannot be complete.
    bool errorReported_ = false;
    // Every camera read through its period: the export ended by itself.
    bool endedByItself_ = false;
    // The engine failures this export reported.
    std::vector<std::pair<const TPlaybackExportingLayer*, std::uint8_t>> engineFailures_;
    // Checks the wait limit while exporting; owned (given back with ReleaseSharedTimer).
    TSharedTimer* waitTimer_ = nullptr;
    TPlaybackExportEnd end_ = eeNone;
    TDateTime heldUntil_ = 0;
    // The count of the pictures each camera of a JPEG export with a rate limit is to write.
    std::map<TPlaybackExportingLayer*, TJPEGPicturesOfPeriod> pictureCounts_;
};
