/*
 * Serves playback requests from a media vault folder on disk. The request methods copy their
 * arguments into a closure and hand it to Queue(), which runs it on the driver's I/O thread; the
 * results come back as events. The vault, the I/O copy of the key and of the session data, and the
 * running searches belong to that thread and carry no lock, so only queued closures touch them
 * until the destructor has stopped the thread. What the owner thread keeps, such as the session
 * info and the stored key, is changed through PostToOwner(). A session has to be opened before
 * frames, snapshots or searches can be served.
 */
#include "playback/drivers/PlaybackCommDriverLocal.h"

#include "foundation/crypto/Crypt.h"
#include "foundation/fs/SafePath.h"
#include "foundation/l10n/DTraducao.h"
#include "foundation/threads/WorkerThreadsScheduler.h"
#include "playback/drivers/LocalPlaybackDecryptionControl.h"
#include "playback/drivers/PlaybackSessionSnapshot.h"
#include "playback/drivers/PlaybackTimelineDataThread.h"
#include "playback/vault/MediaVault.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Guards the creator returned by MotionSearchCreator(), which one thread may register while an I/O
// thread copies it.
std::mutex gMotionSearchLock;
// Being a function-local static, the creator is built on first use, so a registration made during
// static initialisation of another source file already finds it constructed. Callers hold
// gMotionSearchLock while they use the reference.
TPlaybackLocalMotionSearchCreator& MotionSearchCreator() {
    static TPlaybackLocalMotionSearchCreator creator;
    return creator;
}

// Everything is cleared except the frame number, so a failed answer still tells which index was
// asked for. Requests that never got as far as an index pass -1.
TPlaybackMetadata ErrorMetadata(std::int64_t FrameNum) {
    TPlaybackMetadata Metadata;
    Metadata.Clear();
    Metadata.FrameNum = FrameNum;
    return Metadata;
}

// The watermark result is a parameter because only DoGetFrame() has it checked. The metadata
// requests pass false, which there means "not checked" rather than "invalid".
TPlaybackMetadata RecordMetadata(std::int64_t FrameNum, const TMediaVaultRecord& Record, bool Watermark) {
    TPlaybackMetadata Metadata;
    Metadata.FrameNum = FrameNum;
    Metadata.Watermark = Watermark;
    Metadata.FrameType = Record.FrameType;
    Metadata.Timestamp = Record.Timestamp;
    Metadata.FPS = Record.FPS;
    Metadata.PriorTimestamp = Record.PriorRecordTimestamp;
    Metadata.NextTimestamp = Record.NextRecordTimestamp;
    return Metadata;
}

} // namespace

// Squeezes a 64-bit count into the 32-bit session field instead of letting it wrap: -5 becomes 0,
// and 3000000000 becomes 2147483647. RefreshSession() derives the last index from the clamped
// value.
std::int32_t SessionRecordCount(std::int64_t Count) {
    return std::int32_t(std::clamp<std::int64_t>(Count, 0, std::numeric_limits<std::int32_t>::max()));
}

// Replaces the earlier creator. It takes effect at the next StartMotionSearch(), which copies it;
// with an empty one registered, that call answers with an error.
void RegisterPlaybackLocalMotionSearchCreator(TPlaybackLocalMotionSearchCreator Creator) {
    std::lock_guard guard(gMotionSearchLock);
    MotionSearchCreator() = std::move(Creator);
}

// A password request of the I/O thread, answered on the owner thread. Shared with the posted
// question, so that an answer arriving after the driver was freed finds live memory.
struct TPlaybackCommDriverLocal::TPromptWait {
    // The following fields are protected by lock.
    std::mutex lock;
    // Signalled both when an answer arrives and when the driver goes away, so a waiter has to test
    // both conditions after waking.
    std::condition_variable changed;
    bool abandoned = false; // the driver is going: no answer will be waited for
};

TPlaybackCommDriverLocal::TPlaybackCommDriverLocal()
    : ioScheduler_(
          std::make_unique<TWorkerThreadsScheduler>(1, tpNormal, QStringLiteral("Playback Local Driver"))),
      io_(std::make_unique<TWorkerExecuteThread>(ioScheduler_.get())),
      prompt_(std::make_shared<TPromptWait>()),
      SnapshotService(std::make_unique<TPlaybackSessionSnapshot>()) {
    TLocalPlaybackDecryptionControl::AddDriver();
    // Snapshots finish through the same event that GetSnapshot() raises itself when no vault is
    // open. The handler captures this, so the destructor frees the service before the driver's
    // memory goes.
    SnapshotService->OnSnapshot = [this](TPlaybackSessionSnapshotErrorCode ErrorCode, std::int32_t ID,
                                         TDateTime Timestamp, const QByteArray& Data) {
        PlaybackSnapshotReceivedEvent(ErrorCode, ID, Timestamp, Data);
    };
}

// The order matters. The I/O thread may be blocked in AskPassword(), so the prompt is released
// before the thread is ended; otherwise ending it could wait for an answer that never comes. Only
// then are the workers freed, and after them the vault they read from.
TPlaybackCommDriverLocal::~TPlaybackCommDriverLocal() {
    ClearEvents();
    {
        // The flag is set under the lock. Without it, a waiter could test the flag, find it false,
        // and miss the notification just before going to sleep.
        std::lock_guard guard(prompt_->lock);
        prompt_->abandoned = true;
    }
    prompt_->changed.notify_all();
    // Requests not yet run are dropped; the running one ends (a prompt wait was just released).
    io_->CancelPending();
    io_->Terminate();
    FreeSessionWorkers();
    Vault.reset();
    SnapshotService.reset();
    io_.reset();
    ioScheduler_.reset();
    TLocalPlaybackDecryptionControl::ReleaseDriver();
}

// The closures hold a plain this pointer and run after the caller has returned, so arguments must
// be captured by value, never by reference.
void TPlaybackCommDriverLocal::Queue(std::function<void()> Proc) {
    io_->ThreadExecute(std::move(Proc));
}

// The key is kept twice: the base class holds the caller's copy and ioKey_ the I/O thread's, so
// neither thread reads a string the other is changing.
void TPlaybackCommDriverLocal::SetEncryptionKey(const QString& Key) {
    TPlaybackCommDriver::SetEncryptionKey(Key);
    Queue([this, Key] { DoSetEncryptionKey(Key); });
}

void TPlaybackCommDriverLocal::DoSetEncryptionKey(const QString& Key) {
    ioKey_ = Key;
    // The key is remembered even with no vault open, because DoOpen() applies it later. An empty
    // key leaves the cipher of an open vault as it was, and makes the next DoOpen() try the shared
    // password.
    if (Vault && !Key.isEmpty())
        Vault->Encryption().Initialize(Key, ciAES, hiSHA256);
}

// There is no remote side to reach, so the three login steps are simply reported in turn. They are
// queued behind the close made by Disconnect(), so the end of an earlier connection is reported
// first.
void TPlaybackCommDriverLocal::Connect() {
    Disconnect();
    Queue([this] {
        ConnectingEvent();
        ConnectEvent();
        LoginOKEvent();
    });
}

void TPlaybackCommDriverLocal::Disconnect() {
    if (!Connected())
        return;
    // DoClose() runs first, so an open session is reported closed before the connection is
    // reported lost.
    Queue([this] {
        DoClose();
        DisconnectEvent();
    });
}

// Problems that show at once are thrown to the caller. Failures found later, on the I/O thread,
// can only be reported as a playback message by DoOpen().
void TPlaybackCommDriverLocal::OpenPlaybackSession(const TPlaybackSessionData& Data) {
    if (!Connected())
        throw Exception(QStringLiteral("Not connected"));
    const QString Root = TMediaVaultPathUtils::GetPath(Data.MediaKind, ConnectionData().Address);
    if (Root.isEmpty())
        throw Exception(QStringLiteral("Directory not specified"));
    const QString OpeningText = GetLocalizedText(QStringLiteral("IDS_3000"));
    Queue([this, Data, Root, OpeningText] { DoOpen(Data, Root, OpeningText); });
}

void TPlaybackCommDriverLocal::DoOpen(const TPlaybackSessionData& Data, const QString& Root,
                                      const QString& OpeningText) {
    // Opening over an open session closes that one first, with its closed event, and leaves Vault
    // null. If the constructor below throws, Vault therefore stays null and later frame requests
    // answer peSessionNotOpened.
    DoClose();
    VaultPath = Root;
    try {
        Vault = std::make_unique<TMediaVault>(Data.MediaKind, VaultPath, nullptr);
    } catch (const Exception& E) {
        // The caller has returned long ago: say why no session opens instead of raising.
        PlaybackMsgEvent(pmError, E.Message());
        return;
    }
    // The driver's own key wins; the shared password is used only when that key is empty. Once
    // adopted, it is written to both copies of the key, here and on the owner thread, so that they
    // agree.
    if (ioKey_.isEmpty()) {
        const QString Shared = TLocalPlaybackDecryptionControl::SharedPassword();
        if (!Shared.isEmpty()) {
            DoSetEncryptionKey(Shared);
            PostToOwner([this, Shared] { StoreEncryptionKey(Shared); });
        }
    } else {
        Vault->Encryption().Initialize(ioKey_, ciAES, hiSHA256);
    }
    PlaybackMsgEvent(pmInfo, OpeningText);
    ioSessionData_ = Data;
    ioSessionData_.TimePeriod.Prepare();
    RefreshSession(true);
}

// Opens the reader over the current time period and publishes the count and the end timestamps.
// Vault must be set. It serves both a first opening and an extension, which differ only in the
// event raised at the end.
void TPlaybackCommDriverLocal::RefreshSession(bool Opening) {
    TMediaVaultReader& Reader = Vault->Reader();
    const std::int64_t Count = Reader.Open(ioSessionData_.TimePeriod);
    TPlaybackSessionInfo Info;
    Info.Data = ioSessionData_;
    Info.RecordCount = SessionRecordCount(Count);
    auto timeOf = [&Reader](std::int64_t Index) {
        TMediaVaultRecord Record;
        // Only the timestamp is wanted, so the frame rate, neighbours, watermark and frame data
        // are left out of the read. An unreadable record gives -1.0 as its time.
        if (Reader.RetrieveRecord(Index, TCountFPS::cfNo, TReadNeighbors::rnNo, TCheckWatermark::cwNo, Record,
                                  rmRecordOnly) == rrErrorReading)
            return TDateTime(-1.0);
        return Record.Timestamp;
    };
    Info.FirstTimestamp = timeOf(0);
    // With 500 records the two reads use indexes 0 and 499. With an empty session they use 0 and
    // -1.
    Info.LastTimestamp = timeOf(std::int64_t(Info.RecordCount) - 1);
    PostToOwner([this, Info] { MutableSessionInfo() = Info; });
    if (Opening)
        PlaybackSessionOpenedEvent();
    else
        PlaybackSessionUpdatedEvent();
}

// Moves only the end of the period; its start stays as opened. The reader is then opened again, so
// the count and the last timestamp are renewed.
void TPlaybackCommDriverLocal::ExtendPlaybackSession(bool ExtendToMax, TDateTime FinalTimestamp) {
    Queue([this, ExtendToMax, FinalTimestamp] {
        if (!Vault)
            return;
        // Now() is taken when the closure runs, not when the call was made, so time spent waiting
        // in the queue is included.
        const TDateTime Final = ExtendToMax ? Now() : FinalTimestamp;
        // A TDateTime holds days in its whole part and the time of day in its fraction: 45000.75
        // gives a FinalDate of 45000 and a FinalTime of 0.75, which is 18:00.
        ioSessionData_.TimePeriod.FinalDate = std::trunc(Final);
        ioSessionData_.TimePeriod.FinalTime = Final - std::trunc(Final);
        RefreshSession(false);
    });
}

void TPlaybackCommDriverLocal::ClosePlaybackSession() {
    Queue([this] { DoClose(); });
}

// The two searches are destroyed, while the snapshot service lives on and only loses its pending
// requests. This must run before Vault is reset, since the jobs were given the vault or its
// reader.
void TPlaybackCommDriverLocal::FreeSessionWorkers() {
    TimelineJob.reset();
    MotionSearch.reset();
    if (SnapshotService)
        SnapshotService->ClearPendingSnapshots();
}

// Does nothing without a vault, so repeated closes raise the closed event only once per opened
// vault.
void TPlaybackCommDriverLocal::DoClose() {
    if (!Vault)
        return;
    FreeSessionWorkers();
    Vault.reset();
    // -1 marks "no session" and differs from an open but empty one, whose count is 0, because
    // SessionRecordCount() never returns a negative number.
    PostToOwner([this] { MutableSessionInfo().RecordCount = -1; });
    PlaybackSessionClosedEvent();
}

void TPlaybackCommDriverLocal::GetPlaybackTimelineData(bool IdentifyFrameType) {
    Queue([this, IdentifyFrameType] {
        if (!Vault)
            return;
        // The old job is destroyed before the new one is built, so that two jobs never share the
        // reader. Assigning alone would construct the new one first.
        TimelineJob.reset();
        TimelineJob = std::make_unique<TPlaybackTimelineDataThread>(&Vault->Reader(), IdentifyFrameType);
        TPlaybackTimelineDataThread* Job = TimelineJob.get();
        // The range is only lent to the handler, so a copy is made whose ownership passes to the
        // event. The search is then resumed for the next range; the call at the end of this method
        // sets it going once all handlers are in place.
        Job->OnData = [this, Job](const TPlaybackTimelineRecordingData& Range) {
            auto Copy = std::make_unique<TPlaybackTimelineRecordingData>();
            Copy->Assign(Range);
            PlaybackTimelineDataEvent(std::move(Copy));
            Job->ResumeSearch();
        };
        Job->OnProgress = [this](std::int32_t Progress) {
            PlaybackTimelineDataSearchProgressEvent(Progress);
        };
        Job->OnEnded = [this] { PlaybackTimelineDataSearchEndedEvent(); };
        Job->ResumeSearch();
    });
}

void TPlaybackCommDriverLocal::GetPlaybackBookmarkData() {
    Queue([this] {
        if (!Vault)
            return;
        // The camera name comes from the export: it names one file inside the vault folder.
        const QString Direct = PathInsideRoot(VaultPath, ioSessionData_.Camera + QStringLiteral(".bkm"));
        if (Direct.isEmpty())
            return;
        // The file on disk may differ in case, such as "CAM1.BKM" for camera "Cam1". Only the name
        // of the match is kept and checked against the vault folder again, so the folder part of
        // the resolved path has no say in what is loaded.
        const QString Filename =
            PathInsideRoot(VaultPath, QFileInfo(ResolvePathIgnoringCase(Direct)).fileName());
        if (Filename.isEmpty())
            return;
        TBookmarkExportFile File;
        if (File.LoadFromFile(Filename))
            PlaybackBookmarkEvent(File.Bookmarks);
    });
}

void TPlaybackCommDriverLocal::GetFrame(std::int32_t RequestID, std::int64_t Index) {
    Queue([this, RequestID, Index] { DoGetFrame(RequestID, Index); });
}

// Blocks the I/O thread until the owner thread answers, so it must never be called on the owner
// thread: the question posted there could not run. Returns false and leaves Password untouched
// when the user refuses or the driver is going.
bool TPlaybackCommDriverLocal::AskPassword(const QString& FailedKey, QString& Password) {
    struct TAnswer {
        bool Done = false;
        bool Granted = false;
        QString Password;
    };
    auto Answer = std::make_shared<TAnswer>();
    std::shared_ptr<TPromptWait> Wait = prompt_;
    // This closure captures no this pointer, only shared state, because it may run after the
    // driver is gone.
    PostToOwner([Wait, Answer, FailedKey] {
        TLocalPlaybackDecryptionControl::AskPassword(FailedKey,
                                                     [Wait, Answer](bool Granted, const QString& Text) {
                                                         {
                                                             std::lock_guard guard(Wait->lock);
                                                             Answer->Done = true;
                                                             Answer->Granted = Granted;
                                                             Answer->Password = Text;
                                                         }
                                                         Wait->changed.notify_all();
                                                     });
    });
    std::unique_lock guard(Wait->lock);
    // The condition is tested before sleeping, so an answer that came earlier is not missed, and
    // again after each wakeup, which may be spurious.
    Wait->changed.wait(guard, [&] { return Answer->Done || Wait->abandoned; });
    if (!Answer->Done || !Answer->Granted)
        return false;
    Password = Answer->Password;
    return true;
}

// Each way out raises one frame event carrying RequestID, so the one who asked can always match
// the answer.
void TPlaybackCommDriverLocal::DoGetFrame(std::int32_t RequestID, std::int64_t Index) {
    if (!Vault)
        return PlaybackFrameReceivedEvent(peSessionNotOpened, RequestID, ErrorMetadata(Index), {});
    try {
        TMediaVaultRecord Record;
        TMediaVaultReadResult Result;
        // A wrong password asks again, for the same frame, until one deciphers it or the user
        // cancels.
        for (;;) {
            Result = Vault->Reader().RetrieveRecord(Index, TCountFPS::cfYes, TReadNeighbors::rnYes,
                                                    TCheckWatermark::cwYes, Record, rmRecordAndData);
            QString Password;
            // The user is asked only after a decryption error. On a refusal the loop ends with
            // Result still rrErrorDecrypting, which is then reported together with the record's
            // metadata.
            if (Result != rrErrorDecrypting || !AskPassword(ioKey_, Password))
                break;
            // The cipher must be set up again before the loop reads the same index once more. The
            // new key also becomes the FailedKey shown to the next prompt if it fails too.
            DoSetEncryptionKey(Password);
            PostToOwner([this, Password] { StoreEncryptionKey(Password); });
        }
        if (Result == rrErrorReading)
            return PlaybackFrameReceivedEvent(peInternalDatabaseError, RequestID, ErrorMetadata(Index), {});
        TPlaybackMetadata Metadata = RecordMetadata(Index, Record, Record.IsValidWatermark());
        // Whoever stores these very bytes again takes the check's digest instead of hashing them.
        if (Result == rrOK)
            Metadata.StoredDigest = TPlaybackFrameDigest(Record.DataDigest, Record.DataStream);
        PlaybackFrameReceivedEvent(MediaVaultReadResultToErrorCode(Result), RequestID, Metadata,
                                   Record.DataStream);
    } catch (...) {
        PlaybackFrameReceivedEvent(peErrorReadingFrame, RequestID, ErrorMetadata(Index), {});
    }
}

// Reads the record without its data and never prompts for a password. A result other than
// rrErrorReading is passed on as an error code, along with the metadata that was read.
void TPlaybackCommDriverLocal::GetFrameMetadata(std::int32_t RequestID, std::int64_t Index) {
    Queue([this, RequestID, Index] {
        if (!Vault)
            return PlaybackFrameMetadataReceivedEvent(peSessionNotOpened, RequestID, ErrorMetadata(Index));
        try {
            TMediaVaultRecord Record;
            const TMediaVaultReadResult Result = Vault->Reader().RetrieveRecord(
                Index, TCountFPS::cfYes, TReadNeighbors::rnYes, TCheckWatermark::cwNo, Record, rmRecordOnly);
            if (Result == rrErrorReading)
                return PlaybackFrameMetadataReceivedEvent(peInternalDatabaseError, RequestID,
                                                          ErrorMetadata(Index));
            PlaybackFrameMetadataReceivedEvent(MediaVaultReadResultToErrorCode(Result), RequestID,
                                               RecordMetadata(Index, Record, false));
        } catch (...) {
            PlaybackFrameMetadataReceivedEvent(peErrorReadingFrame, RequestID, ErrorMetadata(Index));
        }
    });
}

void TPlaybackCommDriverLocal::GetFrameIndexMetadata(std::int32_t RequestID, TDateTime Timestamp,
                                                     TPlaybackRecordLocateMethod Method, bool KeyFrameOnly) {
    Queue([this, RequestID, Timestamp, Method, KeyFrameOnly] {
        if (!Vault)
            return PlaybackFrameIndexMetadataReceivedEvent(peSessionNotOpened, RequestID, ErrorMetadata(-1));
        // Declared outside the try block so the handler can report it: still -1 if locating threw,
        // or the located index if reading the record did.
        std::int64_t Index = -1;
        try {
            TMediaVaultReader& Reader = Vault->Reader();
            Index = KeyFrameOnly ? Reader.GetNextKeyFrameIndex(Timestamp, Method)
                                 : Reader.LocateRecord(Timestamp, Method);
            TMediaVaultRecord Record;
            if (Reader.RetrieveRecord(Index, TCountFPS::cfNo, TReadNeighbors::rnNo, TCheckWatermark::cwNo,
                                      Record, rmRecordOnly) == rrErrorReading)
                return PlaybackFrameIndexMetadataReceivedEvent(peInternalDatabaseError, RequestID,
                                                               ErrorMetadata(Index));
            PlaybackFrameIndexMetadataReceivedEvent(peNone, RequestID, RecordMetadata(Index, Record, false));
        } catch (...) {
            PlaybackFrameIndexMetadataReceivedEvent(peErrorReadingFrame, RequestID, ErrorMetadata(Index));
        }
    });
}

// On failure the index passed in is returned unchanged, so the receiver has to check the error
// code before taking it for a key frame.
void TPlaybackCommDriverLocal::GetNextKeyFrameIndex(std::int32_t RequestID, std::int64_t Index,
                                                    TPlaybackRecordLocateMethod Method) {
    Queue([this, RequestID, Index, Method] {
        if (!Vault)
            return PlaybackKeyFrameIndexReceivedEvent(peSessionNotOpened, RequestID, Index);
        try {
            PlaybackKeyFrameIndexReceivedEvent(peNone, RequestID,
                                               Vault->Reader().GetNextKeyFrameIndex(Index, Method));
        } catch (...) {
            PlaybackKeyFrameIndexReceivedEvent(peErrorReadingFrame, RequestID, Index);
        }
    });
}

void TPlaybackCommDriverLocal::GetSnapshot(std::int32_t RequestID, TDateTime Timestamp, std::int32_t Width,
                                           std::int32_t Height) {
    Queue([this, RequestID, Timestamp, Width, Height] {
        if (!Vault)
            return PlaybackSnapshotReceivedEvent(srError, RequestID, Timestamp, {});
        // The service gets a plain pointer to the vault and answers through OnSnapshot. That is
        // why pending snapshots are cleared before the vault is freed.
        SnapshotService->GetSnapshot(Vault.get(), RequestID, Timestamp, Width, Height);
    });
}

void TPlaybackCommDriverLocal::StartMotionSearch(const QString& Areas,
                                                 const TPlaybackMotionSearchConfigData& Data) {
    Queue([this, Areas, Data] {
        // The previous search ends here even if the new one turns out not to be able to run.
        MotionSearch.reset();
        TPlaybackLocalMotionSearchCreator Creator;
        {
            // The creator is copied under the lock but called after it is released, so building a
            // search does not hold up a registration or another driver.
            std::lock_guard guard(gMotionSearchLock);
            Creator = MotionSearchCreator();
        }
        if (Vault && Creator) {
            TPlaybackMotionSearchHandlers Handlers;
            Handlers.OnData = [this](const TPlaybackMotionSearchData& Found) {
                PlaybackMotionSearchDataEvent(Found);
            };
            Handlers.OnProgress = [this](const TPlaybackMotionSearchProgress& Progress) {
                PlaybackMotionSearchProgressEvent(Progress);
            };
            Handlers.OnError = [this](std::uint8_t Code) { PlaybackMotionSearchErrorEvent(Code); };
            Handlers.OnEnded = [this] { PlaybackMotionSearchEndedEvent(); };
            // The search receives a reference to the vault, so it has to be destroyed first, as
            // FreeSessionWorkers() does. The creator may return null, which leads to the error
            // answer below.
            MotionSearch = Creator(*Vault, Areas, Data, std::move(Handlers));
        }
        // A search that cannot run (no recording open, no search engine, or one that refused)
        // answers a read error: left unanswered, the one who asked would wait for its end forever.
        if (MotionSearch)
            MotionSearch->Start();
        else
            PlaybackMotionSearchErrorEvent(std::uint8_t(MotionSearchReadError));
    });
}

// Stopping means destroying the search, and no ended event is raised here. Being queued, it also
// stops a search whose start was requested just before. Without a vault there is nothing to stop,
// as DoClose() has already freed it.
void TPlaybackCommDriverLocal::StopMotionSearch() {
    Queue([this] {
        if (Vault)
            MotionSearch.reset();
    });
}
