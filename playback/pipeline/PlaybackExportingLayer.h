// TPlaybackExportingLayer: the stage that exports the frames of its camera and media kind. It sits
// between the sequenced stage and the decoding stage, so every camera pipeline can export. It owns
// a second sequenced channel used only for exporting, a job on the process-wide "Export Scheduler"
// pool that hands the compressed frames to an exporting engine, and the camera's image settings,
// privacy mask, watermarks and export key, which it gives to every engine it creates. The export
// manager (PlaybackExportManager.h) drives it: it prepares and ends the export, locates the
// period's first and last frames and asks the export channel for one frame at a time.
//
// Contract:
//  1. Threads: the layer belongs to the main thread like every stage. Only its two jobs run
//     elsewhere, on "Export Scheduler" threads below normal priority, each never on two at once:
//     the export job (ExportNext) writes the frames in order, and for a native export the prepare
//     job (PrepareNext) first enciphers and digests each frame's stored block, beside the writes
//     of the frames before it (a plain block whose digest came with the frame's bytes from the
//     read is ready as it is queued). The jobs are made by the first PrepareExport, so a pipeline that
//     never exports needs no pool; the pool must exist (CreateExportScheduler) by then and outlive
//     the layer. PrepareExport without it raises Exception "Export scheduler not created".
//  2. The engine lock is held by the export job for a whole write and by the calls that create,
//     replace, configure or free the engine, so an engine is never changed while it writes; the
//     main thread therefore waits at most for one frame's write, but in EndExport, which writes
//     the frames a graceful stop kept (KeepHeldThrough: at most the manager's frames in flight)
//     before it completes the files.
//  3. Every frame the export channel delivers is queued, written when it carries no error and
//     passed its watermark check (a tampered frame written again would carry a valid watermark of
//     the export's own; the manager stops the export when it hears of it; the frames before the
//     period's first frame, from its key frame on, go to the engine's ExportLeadingFrame), and
//     reported back on the main thread (OnFrameExported and the manager's FrameExported), also
//     when the engine rejected it; the frames one pass of the export job wrote come back in one
//     message when the pass ends. The manager hears of each frame twice: when it arrives
//     (FrameArrived, once it is queued, so it may ask for the next frame while this one is
//     written) and when it was written; an engine failure is reported to the manager through
//     EngineEvent before the frame whose write raised it. Results of an export that has ended
//     (EndExport) are dropped, never reported to the next one. A format without an engine reports
//     its engine's failure code at once, so nothing is counted as exported that was not written.
//  4. Camera and server names come from the recordings: GetMediaDir builds the camera folder
//     through the shared path sanitiser and gives an empty path when it would not lie inside the
//     export folder; an engine with an empty folder writes nothing and reports its failure.
//  5. A layer with a master layer must live as long as its master exports; frames it forwarded
//     name it until the master has reported them. In a format that writes one file per camera
//     (not native) such a layer has no engine of its own: its frames go into the master's, and a
//     second engine would make the same file again over the master's.
//  6. Every export starts its export channel afresh, so that its first frame is read through the
//     key frame before it, whatever the export before it read last.
//  7. Parts: the manager asks a layer to move to the next part at its next key frame
//     (SplitAtKeyFrame), so that every part starts with a key frame and no frame is written
//     twice. The new part's engine is made at once, beside every other layer's; the export job
//     completes the old part's engine and puts the new one in its place in the queue's order,
//     and reports the move (with the old part's first and last frame times) to the manager's
//     LayerSwitchedPart. An engine whose files cannot be completed when it is replaced is
//     reported as its engine event; when the export ends, EndExport gives its code instead, and
//     also the code of a failure the export job met whose report had not reached the manager yet,
//     still on its way to the main thread or among the results being handed to the manager when
//     a handler stopped the export: a failure is never lost to a stop.
//  8. An export holds the whole period it names, whatever period the camera plays: a camera on
//     disk (the local driver) is read through the export's own reading (PlaybackExportReading.h),
//     opened over the export's period by OpenExportReading, and every locate, key-frame and
//     frame request of the export goes there; its frame numbers are that reading's. A camera of
//     another driver is read through the playing session. The reading lives until EndExport and
//     is freed from a posted call, never inside one of its own events. A layer whose playing
//     session is still opening when the export starts waits for it (the reading needs its camera
//     and media kind): its export begins once the session has opened, and one whose session
//     cannot open (an error message, a connection or login error, a dropped connection or a
//     closed session) is reported as a reading that could not be opened. Once the export reads,
//     a close of the session it reads, or a dropped connection, goes to the manager's
//     ExportSourceLost.
//  9. What the files hold: a frame an engine took counts as written, for LastWrittenFrame and
//     FramesInFiles, only once the engine says that its files hold frames of its kind that far
//     (FramesInFiles of the engine: pictures by the pictures the files hold, sound by the sound);
//     after the engine's files were completed (or failed to be), what they do not hold never
//     counts, also what the engine had said they held before (a file whose index found no room).
//     So after a write failure the counts are what the files hold, not what was handed to the
//     engine. A frame the engine left out on purpose (TPlaybackExportingEngine contract 5: sound
//     an AVI does not carry, a picture a JPEG rate limit does not keep) is accounted for in its
//     turn without counting, so that it keeps nothing from being complete; a picture or a block
//     of sound of the period the engine could not write is counted as lost (FramesNotWritten).
// 10. One moment for every camera: the export job takes a frame to write only once the frame lies
//     before the moment the manager sets (WriteFramesBefore), before which every camera of the
//     export has read all its frames. So whatever job is slow, and whichever frame a job is
//     writing as a stop comes, every frame at or before the latest one any job took is read and
//     is written by its camera when the export is stopped gracefully (HoldWriting,
//     KeepHeldThrough), and no camera's files hold a frame another camera's files lack before it.
#pragma once

#include "foundation/threads/SharedHandle.h"
#include "foundation/threads/WorkerThreadsScheduler.h"
#include "media/camera/CameraData.h"
#include "media/camera/CameraWatermark.h"
#include "playback/export/PlaybackExportingEngine.h"
#include "playback/pipeline/PlaybackSequencedTransportLayer.h"

#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

class TDeferredExecute;
class TPlaybackExportManager;
class TPlaybackExportReading;
class TMediaVaultBlockMaker;
struct TMediaVaultStoredBlock;

// The "Export Scheduler" pool: one thread per processor below normal priority, so that playback
// and decoding keep precedence without starving an export. The library start and stop create and
// free it.
void CreateExportScheduler();
void FreeExportScheduler();
TWorkerThreadsScheduler* ExportScheduler();

class TPlaybackExportingLayer;

using TPlaybackFrameExportedEvent =
    std::function<void(TPlaybackExportingLayer* Sender, TPlaybackErrorCode ErrorCode, const QByteArray& Data,
                       const TPlaybackMetadata& Metadata)>;

class TPlaybackExportingLayer : public TPlaybackSequencedTransportLayer {
public:
    TPlaybackExportingLayer();
    ~TPlaybackExportingLayer() override;

    void SetExportEncryptionKey(const QString& Key);
    const QString& GetExportEncryptionKey() const { return exportEncryptionKey_; }
    void SetUserWatermark(const TCameraWatermarkData& Value);
    void SetExportWatermark(const TCameraWatermarkData& Value);
    const TCameraWatermarkData& GetUserWatermark() const { return userWatermark_; }
    const TCameraWatermarkData& GetExportWatermark() const { return exportWatermark_; }
    const TCameraDataImage& GetImage() const { return image_; }
    const TCameraDataPrivacyMask& GetPrivacyMask() const { return privacyMask_; }

    // The camera's image settings and privacy mask, for the engines of this and later exports (an
    // export burns them into re-encoded pictures); the driver's events set them too.
    void SetImageSettings(const TCameraDataImage& Image);
    void SetPrivacyMask(const TCameraDataPrivacyMask& PrivacyMask);

    // Called by the export manager.
    void PrepareExport(const TPlaybackExportConfigData& Config, const QString& Directory);
    // Drops the frames not yet written and asks for no more: nothing is written after it but the
    // frame being written. A stop for a failure does it for every layer first.
    void StopWriting();
    // A graceful stop, first step: asks for no more and takes the frames not yet written out of
    // the export job's way (a frame the job is writing is written on). Gives the moment this
    // layer's writing reached: the time, in milliseconds, of the latest frame the job took to
    // write, the one it may still be writing included; the lowest value before the first.
    std::int64_t HoldWriting();
    // A graceful stop, second step, once every layer has held its writing: keeps, of the frames
    // held, those at or before Moment (milliseconds: the latest moment any layer's writing
    // reached), in the order read, up to the first that could not be written whole (one that
    // carries an error or failed its watermark check) or that would move the export to another
    // part; the others are dropped. EndExport writes what is kept.
    void KeepHeldThrough(std::int64_t Moment);
    // The export job writes only frames before Moment (milliseconds; the highest value: any),
    // which every camera of the export has read up to (contract 10); frames that are not written
    // (an error, a failed watermark check) pass at once. Frames that waited go on once a later
    // moment is set. Every export starts with any moment.
    void WriteFramesBefore(std::int64_t Moment);
    // Asks for no more and drops the answers still to come; the frames read are still written.
    void StopReading();
    // Ends the export: writes the frames still queued (those a graceful stop kept) on the calling
    // thread, then frees the engine after completing its files. Gives 0, or the engine's event
    // code when they could not be completed or a write had failed (contract 7).
    std::uint8_t EndExport();
    // Opens the export's own reading of [InitialTime, FinalTime] (contract 8), at once or once the
    // playing session has opened; its end goes to the manager's ExportReadingOpened. False when
    // nothing opens: the layer reads its playing session, which is open, or it has no driver.
    bool OpenExportReading(TDateTime InitialTime, TDateTime FinalTime);
    // The frames of the period, First to Last: those of them the files hold are FramesInFiles;
    // those before First are read only for First's picture (contract 3).
    void CountFramesOf(std::int64_t First, std::int64_t Last);
    // Asks the driver for the first record at or after Time; the answer goes to the manager's
    // FrameLocated.
    void RequestLocate(TDateTime Time);
    // Asks the driver for the first key frame at or after Index; the answer goes to the manager's
    // KeyFrameLocated.
    void RequestNextKeyFrame(std::int64_t Index);
    // Native exports only: writes the camera's bookmarks of [FirstTime, LastTime] into the part's
    // camera folder.
    void ExportBookmarks(std::int32_t MediaNum, TDateTime FirstTime, TDateTime LastTime);
    using TPlaybackBookmarkLayer::ExportBookmarks;
    // "<export>/Media <MediaNum>/<camera>/", the camera folder being "<server>_<camera>" or
    // "<camera>" without a server; empty when that would leave the export folder.
    QString GetMediaDir(std::int32_t MediaNum) const;
    // Replaces the engine by one for part MediaNum (the export's first part resets the count).
    void NewEngine(std::int32_t MediaNum);
    // The frames from the next key frame on go into part MediaNum (contract 7); the part's engine
    // is made now.
    void SplitAtKeyFrame(std::int32_t MediaNum);
    // Moves to the part SplitAtKeyFrame named at once (a layer that writes nothing more, or whose
    // frames go into its master's engine); gives the old engine's Finish code.
    std::uint8_t MoveToPendingPart();
    // The part SplitAtKeyFrame waits to move to; 0 when none.
    std::int32_t PendingPart() const { return pendingPart_; }
    // Whether this layer has an engine of its own in the running export (contract 5).
    bool OwnsEngine() const;
    // Makes the export channel's next request for Index + 1 go straight to that frame, as after a
    // delivered frame: after a frame that could not be read, the export goes on with the next one
    // instead of going back to the key frame, which would write the frames before it again.
    void ContinueAfter(std::int64_t Index);
    // The channel the export's frames are read through: its own reading's, or else this stage's.
    TPlaybackSequencedChannel* ExportChannel() const;
    // The bytes the current engine counted for its part after its last write (0 without an
    // engine); any thread.
    std::int64_t GetEngineExportedBytes() const;
    // The most bytes an engine of this export counted for one frame; any thread.
    std::int64_t MaxFrameBytes() const { return maxFrameBytes_.load(); }

    const TPlaybackExportConfigData& Config() const { return config_; }
    const QString& ExportDir() const { return exportDir_; }
    // The part the engine writes; any thread.
    std::int32_t MediaNum() const { return mediaNum_.load(); }
    // Over all parts of the export; any thread.
    std::int64_t ExportedBytes() const { return exportedBytes_.load(std::memory_order_relaxed); }
    // Timestamps of the first and last frame written into the current part; First is 0 before
    // the first, Last before the first of the export. Written by the export job under the engine
    // lock; read them on the main thread once the frames of the part were reported, or once the
    // export has ended.
    TDateTime FirstExportedTime() const { return firstExportedTime_.load(); }
    TDateTime LastExportedTime() const { return lastExportedTime_.load(); }
    void ResetFirstExportedTime() { firstExportedTime_.store(0); }
    // The number, time and next frame's time (-1: none) of the last of this layer's frames the
    // export accounted for (-1, 0 and -1 before one): held by the files, left out on purpose, or
    // lost, also when its master's engine wrote it (contract 9); once EndExport has returned,
    // what the files hold, ahead of the frames reported back. FramesInFiles: how many frames of
    // the period (CountFramesOf) the files hold; FramesNotWritten: how many of its pictures or
    // blocks of sound of the period the engine could not write. Any thread.
    std::int64_t LastWrittenFrame() const { return lastWrittenFrame_.load(); }
    TDateTime LastWrittenTime() const { return lastWrittenTime_.load(); }
    TDateTime LastWrittenNext() const { return lastWrittenNext_.load(); }
    std::int64_t FramesInFiles() const { return framesInFiles_.load(); }
    std::int64_t FramesNotWritten() const { return framesNotWritten_.load(); }
    // Frames queued for the export job (any thread).
    int QueuedFrameCount();

    // Not owned; set by the manager's AddExportingLayer and ClearExportingLayers.
    TPlaybackExportManager* ExportManager = nullptr;
    // The camera's video layer for its audio and metadata layers; not owned.
    TPlaybackExportingLayer* MasterLayer = nullptr;
    bool DrawCaption = true;
    TPlaybackFrameExportedEvent OnFrameExported;

protected:
    // A new reading for OpenExportReading (a test may watch what it is asked).
    virtual std::unique_ptr<TPlaybackExportReading> MakeExportReading();
    void DoPlaybackFrameIndexMetadataReceived(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                              const TPlaybackMetadata& Metadata) override;
    void DoPlaybackKeyFrameIndexReceived(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                         std::int64_t KeyFrameIndex) override;
    void DoPlaybackImageFilters(const TCameraDataImage& Image) override;
    void DoPlaybackPrivacyMask(const TCameraDataPrivacyMask& PrivacyMask) override;
    void DoPlaybackSessionOpened() override;
    void DoPlaybackSessionClosed() override;
    void DoDisconnect() override;
    void DoPlaybackMsg(TPlaybackMsgType MsgType, const QString& Msg) override;
    void DoConnectionError(std::int32_t ErrorCode, const QString& ErrorText) override;
    void DoLoginError(std::uint8_t Code) override;

private:
    // What the export job hands back to the main thread, in the order it happened.
    enum TResultKind { rkFrame, rkEngineEvent, rkPartSwitched };
    struct TExportResult {
        TResultKind Kind = rkFrame;
        std::uint8_t Code = 0;
        TPlaybackExportData Item;
        std::uint64_t Serial = 0;
        // rkPartSwitched: the part left and its first and last frame times.
        std::int32_t Part = 0;
        TDateTime First = 0;
        TDateTime Last = 0;
        // rkFrame: what became of the frame: taken by an engine that did not fail, left out on
        // purpose, or not written.
        TExportFrameResult Result = frNotWritten;
    };

    void ExportChannelFrameReceived(TPlaybackErrorCode ErrorCode, const QByteArray& Data,
                                    const TPlaybackMetadata& Metadata);
    // Frames the export job writes in one pass at most.
    static constexpr int FramesPerPass = 32;
    // Queues a frame for the export job; false when this layer has never been prepared.
    bool QueueFrame(TPlaybackExportingLayer* Forwarder, TPlaybackErrorCode ErrorCode, const QByteArray& Data,
                    const TPlaybackMetadata& Metadata);
    void ExportNext(TObject* Sender);
    // A frame in the export queue. A native export's frames to be written have their stored block
    // made (enciphered and digested) by the prepare job before the export job writes them, but for
    // a plain block with the read's digest, made as it is queued. An
    // item with a SwitchToPart above 0 is no frame: the engine moves to that part there.
    struct TQueuedFrame {
        TPlaybackExportData Item;
        std::int32_t SwitchToPart = 0;
        // Names the frame while the prepare job works on it without the queue's lock.
        std::uint64_t Number = 0;
        bool Prepared = true;
        // The export key when the frame was queued; the block is made under it.
        QString Key;
        std::shared_ptr<const TMediaVaultStoredBlock> Block;
    };
    // Prepare job: makes the stored blocks of the queued frames in order and lets the export job
    // write each one made.
    void PrepareNext(TObject* Sender);
    // Under queueLock_, the queue not empty: whether the export job may take its first frame
    // (contract 10).
    bool MayTakeNext() const;
    // Export job, under engineLock_: writes one frame unless it carries an error or failed its
    // watermark check; frTaken when an engine took it without failing, frLeftOut when it left the
    // frame out on purpose.
    TExportFrameResult WriteFrame(const TQueuedFrame& Frame);
    // When the message that carries the results goes: at once, or when the export job's pass ends.
    enum TResultPost { rpNow, rpWithPass };
    // Any thread: queues a result; rpNow posts the message that carries the results, once.
    void AddResult(TExportResult Result, TResultPost Post);
    // Under queueLock_: posts the results message; on a refused post queues the job again to
    // retry.
    void PostResults();
    bool ResultsMessage(TObject* Sender, TMessage& Msg);
    void CancelExportRequests();
    // The stage the export's requests go to: its own reading, or this one.
    TPlaybackTransportLayer& Source();
    // Answers to this export's locate and key-frame requests, from this stage or its reading;
    // false when the answer is not the export's.
    bool TakeLocateAnswer(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                          const TPlaybackMetadata& Metadata);
    bool TakeKeyFrameAnswer(TPlaybackErrorCode ErrorCode, std::int32_t RequestID, std::int64_t KeyFrameIndex);
    // Ends the export's reading: it is freed from a posted call (contract 8).
    void RetireReading();
    // Opens the reading of a camera on disk whose session is open; false for any other.
    bool StartExportReading();
    // The session the export waited for has opened, or cannot (contract 8).
    void SessionAwaited(bool Opened);
    // The playing session closed or its connection dropped: the end of a wait for it, or of the
    // export's reading when it reads through it (contract 8).
    void PlayingSessionLost();
    // Under engineLock_: completes the engine's files, and counts what they hold (contract 9).
    std::uint8_t FinishEngine();
    // Under engineLock_: the frames taken that the engine's files now hold count as written, and
    // the frames before and between them that it did not take are accounted for.
    void ConfirmFrames();
    // What the files hold of this layer's frames: the last one's number, time and next time, and
    // how many frames of the period (contract 9).
    struct TWritten {
        std::int64_t Frame = -1;
        TDateTime Time = 0;
        TDateTime Next = -1;
        std::int64_t Counted = 0;
    };
    TWritten Written() const;
    void SetWritten(const TWritten& Value);
    // Under engineLock_: copies the settings into an engine, or into both engines there are.
    void ConfigureEngine(TPlaybackExportingEngine& Engine);
    void ConfigureEngines();
    // Main thread: an engine of part MediaNum, configured; none for a layer whose frames go into
    // its master's engine, or for a format without an engine (reported).
    std::unique_ptr<TPlaybackExportingEngine> MakeEngine(std::int32_t MediaNum);
    // Under engineLock_: completes and frees the engine and puts Engine in its place for part
    // MediaNum; gives the old engine's Finish code.
    std::uint8_t ReplaceEngine(std::int32_t MediaNum, std::unique_ptr<TPlaybackExportingEngine> Engine);
    // Under engineLock_, export job: moves to the part of a switch item.
    void SwitchPart(const TQueuedFrame& Item);

    TPlaybackExportConfigData config_;
    QString exportDir_;
    std::atomic<std::int32_t> mediaNum_{0};
    // Main thread: the part SplitAtKeyFrame waits to move to; 0 when none.
    std::int32_t pendingPart_ = 0;
    std::atomic<std::int64_t> exportedBytes_{0};
    std::atomic<TDateTime> firstExportedTime_{0};
    std::atomic<TDateTime> lastExportedTime_{0};
    std::atomic<std::int64_t> lastWrittenFrame_{-1};
    std::atomic<TDateTime> lastWrittenTime_{0};
    std::atomic<TDateTime> lastWrittenNext_{-1};
    std::atomic<std::int64_t> framesInFiles_{0};
    std::atomic<std::int64_t> framesNotWritten_{0};
    std::atomic<std::int64_t> countFrom_{0};
    std::atomic<std::int64_t> countTo_{-1};
    // Main thread: the period of the reading to open, and whether the export waits for the
    // playing session to open first (contract 8).
    TDateTime readingFrom_ = 0;
    TDateTime readingTo_ = 0;
    bool waitingForSession_ = false;
    // Written by the export job after each write, and by NewEngine and PrepareExport.
    std::atomic<std::int64_t> engineBytes_{0};
    std::atomic<std::int64_t> maxFrameBytes_{0};
    std::unique_ptr<TWorkerThread> exportJob_;
    std::unique_ptr<TWorkerThread> prepareJob_;
    // Made with the jobs; used by the prepare job only.
    std::unique_ptr<TMediaVaultBlockMaker> blockMaker_;
    TPlaybackSequencedChannel* exportChannel_ = nullptr; // owned by the sequenced stage
    // The running export's own reading, and its channel (owned by the reading).
    std::unique_ptr<TPlaybackExportReading> reading_;
    TPlaybackSequencedChannel* readingChannel_ = nullptr;
    // Readings of ended exports, until the posted call frees them.
    std::vector<std::unique_ptr<TPlaybackExportReading>> retiredReadings_;
    std::unique_ptr<TDeferredExecute> deferred_;
    TPlaybackRequestList locateRequests_;
    TPlaybackRequestList keyFrameRequests_;
    TCameraDataImage image_;
    TCameraDataPrivacyMask privacyMask_;
    TCameraWatermarkData userWatermark_;
    TCameraWatermarkData exportWatermark_;
    QString exportEncryptionKey_;
    // The results message has a handle of its own, so that it reaches this stage whatever the
    // stages above do with the messages they register.
    std::uint32_t resultsMsg_ = 0;
    std::unique_ptr<TSharedHandle> resultsHandle_;

    // The engine and the export's serial are guarded by engineLock_.
    std::mutex engineLock_;
    std::unique_ptr<TPlaybackExportingEngine> engine_;
    // The engine raised its failure event: nothing more counts as written into it.
    bool engineFailed_ = false;
    // The layers whose frames the engine answered for (this one, and those that forwarded theirs).
    std::vector<TPlaybackExportingLayer*> writers_;
    // A frame an engine answered for, until the export accounts for it (contract 9).
    struct TTakenFrame {
        std::int64_t FrameNum = -1;
        TDateTime Timestamp = 0;
        TDateTime NextTimestamp = -1;
        TMediaKind Kind = mkVideo;
        TExportFrameResult Result = frNotWritten;
    };
    // Under engineLock_ of the layer whose engine writes this layer's frames: accounts for one of
    // this layer's frames.
    void Account(const TTakenFrame& Frame);
    // The following three are guarded by the engine lock of the layer whose engine writes this
    // layer's frames. The kind of this layer's frames; its frames that engine answered for and
    // the export has not accounted for yet, oldest first; and what this layer had accounted for
    // at each time the engine named for that kind (the first: before any), to go back to when
    // completing the files shows less.
    TMediaKind writtenKind_ = mkVideo;
    std::deque<TTakenFrame> unconfirmed_;
    std::vector<std::pair<std::int64_t, TWritten>> checkpoints_;
    // The engine of the part SplitAtKeyFrame named, until the layer moves there.
    std::unique_ptr<TPlaybackExportingEngine> nextEngine_;
    // Counts PrepareExport and EndExport calls: results carry the serial of their export.
    std::atomic<std::uint64_t> serial_{0};

    // The export job takes frames before this moment only (milliseconds; contract 10); any thread.
    std::atomic<std::int64_t> writeBefore_{std::numeric_limits<std::int64_t>::max()};
    // Main thread: the frames a graceful stop took out of the job's way (HoldWriting), for EndExport.
    std::deque<TQueuedFrame> held_;

    // The following fields are guarded by queueLock_.
    std::mutex queueLock_;
    std::deque<TQueuedFrame> exportQueue_;
    // The time (milliseconds) of the latest frame the export job took to write this export.
    std::int64_t takenUntil_ = std::numeric_limits<std::int64_t>::min();
    std::uint64_t queuedFrames_ = 0;
    // The prepare job is queued or running and will look at the queue again before it ends.
    bool prepareQueued_ = false;
    std::deque<TExportResult> results_;
    bool resultsPosted_ = false;
    // Main thread: the results taken from results_ that are being handed to the manager, in order
    // (a handler may end the export before the rest are handed on).
    std::deque<TExportResult> handing_;
    // The job is queued or running and will look at the queue again before its pass ends.
    bool jobQueued_ = false;
};
