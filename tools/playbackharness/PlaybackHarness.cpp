/*
 * Makes numbered H.264 test recordings with the ffmpeg command, writes them into camera folders
 * and plays them back through one synchronization layer per camera, noting every frame that is
 * shown without an error. The recording half encodes the pictures once, stamps them per camera
 * with FrameTime and lays a tone over the same spans of time. The playing half replaces the shared
 * timer engine, wires the layers to the control and synchronization managers, and needs Open to
 * succeed before frames can be run. Run, RunFrames and RunUntil all advance through Step, while
 * the layers' callbacks fill the camera reports from which Skew and LateFrames are worked out.
 */
#include "tools/playbackharness/PlaybackHarness.h"

#include "platform/base/DateTime.h"
#include "playback/drivers/DriverTestRecordings.h"
#include "playback/drivers/PlaybackCommDriverKestrova.h"
#include "playback/drivers/testing/LoopbackPlaybackServer.h"
#include "playback/pipeline/MultimediaTimers.h"
#include "playback/pipeline/PipelineTestSupport.h"
#include "playback/vault/MediaVault.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A virtual step waits this long in real time for the driver and the decoder before the harness
// moves the clock anyway, so that a request that is never answered cannot hang a run.
constexpr auto StallLimit = 10s;

} // namespace

double ThreadCpuMs() {
    timespec now{};
    // Counts only the calling thread's processor time, so two readings can be subtracted only when
    // both come from the same thread, as in RunUntil. Time spent asleep or waiting for events adds
    // nothing.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Values is taken by copy because it is sorted here, and the caller's order must stay as it was.
double Percentile(std::vector<double> Values, double Share) {
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    // Adding 0.5 before the cut rounds to the nearest index: five values at Share 0.5 give 2.5, so
    // index 2, the middle one; ten values at 0.99 give 9.41, so index 9, the largest.
    const auto at = std::size_t(Share * double(Values.size() - 1) + 0.5);
    return Values[std::min(at, Values.size() - 1)];
}

std::string LoadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    // The line begins with the three averages, followed by task counts and a process number, which
    // mid(0, 3) cuts off.
    return file.readAll().split(' ').mid(0, 3).join(' ').toStdString();
}

// Cameras count from 0 and folders from 1, so camera 0 is "Cam1". The harness constructor builds
// the same names for its reports and for the server's failing cameras, and the two must stay in
// step.
QString THarnessExport::CameraFolder(int Camera) const {
    return QDir(Folder).filePath(QStringLiteral("Cam%1").arg(Camera + 1));
}

TDateTime THarnessExport::FrameTime(int Index, int Camera) const {
    // Multiplying before dividing keeps rounding from adding up over a long recording: at 30
    // frames a second frame 1 falls on 33 ms and frame 3 on exactly 100 ms. The stagger is added
    // on top, so at 25 frames a second frame 30 of camera 2 with a stagger of 100 ms lies at 1200
    // + 200 = 1400 ms.
    std::int64_t ms = std::int64_t(Index) * 1000 / FramesPerSecond + std::int64_t(Camera) * StaggerMs;
    // Frame GapAfter itself keeps its place and only later ones move. With GapAfter 49, GapSeconds
    // 10 and 25 frames a second, frame 49 is at 1960 ms and frame 50 at 2000 + 10000 = 12000 ms.
    if (GapAfter >= 0 && Index > GapAfter)
        ms += std::int64_t(GapSeconds) * 1000;
    return IncMilliSecond(Start, ms);
}

std::vector<THarnessSpan> HarnessRecordedSpans(const THarnessExport& Export, int Camera) {
    const int fps = std::max(1, Export.FramesPerSecond);
    const auto span = [&](int First, int Count) {
        return THarnessSpan{Export.FrameTime(First, Camera), std::int64_t(Count) * 1000 / fps};
    };
    // A gap after the last frame, or beyond it, shifts no picture, so the recording is still one
    // stretch.
    if (Export.GapAfter < 0 || Export.GapAfter + 1 >= Export.Frames)
        return {span(0, Export.Frames)};
    // The second span starts at the shifted time that FrameTime gives. For 100 frames at 25 a
    // second with GapAfter 49, both spans hold 50 frames and last 2000 ms.
    return {span(0, Export.GapAfter + 1), span(Export.GapAfter + 1, Export.Frames - Export.GapAfter - 1)};
}

std::vector<QByteArray> HarnessSoundBlocks(const QByteArray& Stream) {
    std::vector<QByteArray> blocks;
    // The loop condition asks for a whole block, so 400 bytes give two blocks and the last 80
    // bytes are dropped.
    for (qsizetype at = 0; at + kHarnessSoundBlockBytes <= Stream.size(); at += kHarnessSoundBlockBytes)
        blocks.push_back(Stream.mid(at, kHarnessSoundBlockBytes));
    return blocks;
}

std::vector<QByteArray> HarnessToneBlocks(QString& Error) {
    // Made once: a failure is tried again by the next caller.
    static std::mutex made;
    static std::vector<QByteArray> blocks;
    // The lock is held while the command runs, so callers on other threads wait for this one
    // result instead of starting commands of their own.
    const std::lock_guard lock(made);
    // The blocks are non-empty here only after a complete success, since a wrong count clears them
    // again below.
    if (!blocks.empty())
        return blocks;
    // 220 whole periods, so that the blocks repeat without a seam.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:sample_rate=8000:duration=0.5"), QStringLiteral("-c:a"),
                  QStringLiteral("pcm_alaw"), QStringLiteral("-f"), QStringLiteral("alaw"),
                  QStringLiteral("pipe:1")});
    if (!ffmpeg.waitForStarted(-1)) {
        Error = QStringLiteral("the ffmpeg command could not be started (is it installed?): %1")
                    .arg(ffmpeg.errorString());
        return {};
    }
    ffmpeg.waitForFinished(-1);
    // The exit code means something only after a normal exit, so the exit status is asked first.
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        Error = QStringLiteral("the ffmpeg command did not make the sound: %1")
                    .arg(QString::fromLocal8Bit(ffmpeg.readAllStandardError()).trimmed());
        return {};
    }
    blocks = HarnessSoundBlocks(ffmpeg.readAllStandardOutput());
    // A-law takes one byte per sample: 0.5 s at 8000 samples a second is 4000 bytes, which makes
    // 25 blocks of 160.
    if (blocks.size() != 25) {
        Error = QStringLiteral("the ffmpeg command made %1 blocks of sound instead of 25").arg(blocks.size());
        // Left filled, a wrong set would be handed to the next caller as a finished one.
        blocks.clear();
    }
    return blocks;
}

bool RecordHarnessSound(TMediaVault& Vault, const std::vector<QByteArray>& Blocks,
                        const std::vector<THarnessSpan>& Spans, const std::function<bool()>& Stopped) {
    // Besides reporting that there is nothing to record, this keeps the modulo below from dividing
    // by zero.
    if (Blocks.empty())
        return false;
    // Runs on across the spans, so the block after a gap follows on from the one before it instead
    // of starting the tone again.
    std::size_t next = 0;
    for (const THarnessSpan& span : Spans) {
        // A block is written only when it fits whole: a span of 2000 ms takes 100 blocks, the last
        // at 1980 ms, and one of 50 ms takes two, at 0 and 20 ms.
        for (std::int64_t at = 0; at + kHarnessSoundBlockMs <= span.Ms; at += kHarnessSoundBlockMs) {
            if (Stopped && Stopped())
                return false;
            const QByteArray& block = Blocks[next++ % Blocks.size()];
            TMediaFrame frame;
            // The frame only points at the block's bytes, which belong to Blocks and stay in place
            // for the whole call.
            frame.Data = reinterpret_cast<const std::uint8_t*>(block.constData());
            frame.Len = std::int32_t(block.size());
            frame.Timestamp = IncMilliSecond(span.Start, at);
            frame.MediaKind = mkAudio;
            frame.RawFrameType = kHarnessSoundFrameType;
            if (!Vault.Writer().RecordMediaFrame(frame))
                return false;
        }
    }
    return true;
}

bool WriteHarnessSound(const THarnessExport& Export, const QString& Folder, QString& Error, int Camera,
                       const std::function<bool()>& Stopped) {
    const std::vector<QByteArray> tone = HarnessToneBlocks(Error);
    if (tone.empty())
        return false;
    const QString root = TMediaVaultPathUtils::GetPath(mkAudio, Folder);
    TMediaVault vault(mkAudio, root, nullptr);
    const bool written = RecordHarnessSound(vault, tone, HarnessRecordedSpans(Export, Camera), Stopped);
    // The vault is closed on failure too, before the outcome is reported.
    vault.Close();
    // Stopped is asked a second time to tell a stop from a failed write, so it must go on
    // answering true once it has done so; otherwise the message blames the write.
    if (!written)
        Error = Stopped && Stopped() ? QStringLiteral("stopped while writing the sound into %1").arg(root)
                                     : QStringLiteral("could not write the sound into %1").arg(root);
    return written;
}

bool StreamEncodedPictures(const QStringList& Arguments, int Count, std::int64_t Pixels,
                           const TTakePicture& Take, const std::function<bool()>& Stopped, QString& Error) {
    TElementaryStreamSplitter splitter(vcH264);
    if (!splitter.Valid()) {
        Error = QStringLiteral("no H.264 stream parser");
        return false;
    }
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), Arguments);
    if (!ffmpeg.waitForStarted(-1)) {
        Error = QStringLiteral("the ffmpeg command could not be started (is it installed?): %1")
                    .arg(ffmpeg.errorString());
        return false;
    }
    // Every way out before the command ended ends it, so that no encoder outlives the call.
    const auto end = [&ffmpeg] {
        ffmpeg.kill();
        // Waiting after the kill makes sure the process is gone before the caller goes on.
        ffmpeg.waitForFinished(-1);
    };
    const int limitMs = EncoderTimeLimitMs(Pixels);
    // A steady clock, so that a change of the machine's time neither cuts the encoding short nor
    // extends it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    int taken = 0;
    // Counts a picture before Take judges it; the total is compared with Count once the stream has
    // ended.
    const TTakePicture counted = [&taken, &Take](const TElementaryFrame& Picture) {
        ++taken;
        return Take(Picture);
    };
    // What the command printed last, for the message of a failure; only its end is kept.
    QByteArray said;
    for (;;) {
        if (Stopped && Stopped()) {
            end();
            Error = QStringLiteral("the encoding was stopped");
            return false;
        }
        if (std::chrono::steady_clock::now() > limit) {
            end();
            Error = QStringLiteral("the ffmpeg command was still encoding after %1 s and was stopped")
                        .arg(limitMs / 1000);
            return false;
        }
        // Returns as soon as output arrives and after 100 ms at the latest, which bounds how long
        // a stop or the time limit can go unnoticed while the encoder is silent.
        if (ffmpeg.state() != QProcess::NotRunning)
            ffmpeg.waitForReadyRead(100);
        said = (said + ffmpeg.readAllStandardError()).right(4096);
        const QByteArray bytes = ffmpeg.readAllStandardOutput();
        // Empty reads are skipped because feeding nothing is how the splitter is told that the
        // stream has ended, which must happen once, after the loop. When Feed answers false, Error
        // is left alone, so a refusal by Take adds no message.
        if (!bytes.isEmpty() && !splitter.Feed(bytes, counted)) {
            end();
            return false;
        }
        // Both conditions are needed: the command may have ended while its last output is still
        // waiting in the buffer, and leaving then would lose the final pictures.
        if (ffmpeg.state() == QProcess::NotRunning && ffmpeg.bytesAvailable() == 0)
            break;
    }
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        Error = ffmpeg.exitStatus() != QProcess::NormalExit
                    ? QStringLiteral("the ffmpeg command crashed")
                    : QStringLiteral("the ffmpeg command ended with exit code %1").arg(ffmpeg.exitCode());
        // Only the last line of what was kept goes into the message, after trimming so that a
        // closing line break does not make it empty.
        const QString last = QString::fromLocal8Bit(said).trimmed();
        if (!last.isEmpty())
            Error += QStringLiteral(": ") + last.section(QLatin1Char('\n'), -1).trimmed();
        return false;
    }
    // The end of the stream gives its last picture.
    if (!splitter.Feed({}, counted))
        return false;
    // A normal exit does not prove that every picture came through, so the count decides in the
    // end.
    if (taken != Count) {
        Error = QStringLiteral("the ffmpeg command encoded %1 of the %2 pictures").arg(taken).arg(Count);
        return false;
    }
    return true;
}

QStringList HarnessPictureArguments(const THarnessExport& Export, bool Moving) {
    return NumberedStreamArguments(Export.Width, Export.Height, Export.Frames, Export.Gop, Moving, 0)
           << QStringLiteral("pipe:1");
}

bool EncodeHarnessPictures(const THarnessExport& Export, bool Moving, const TTakePicture& Take,
                           const std::function<bool()>& Stopped, QString& Error) {
    // Collected apart from Error, so that when Take ends the encoding and no cause is given, the
    // caller's Error stays untouched.
    QString cause;
    // The cast comes first so that the product is worked out in 64 bits: 320 x 240 x 100 is
    // 7,680,000, but large pictures over many frames pass the range of an int.
    if (StreamEncodedPictures(HarnessPictureArguments(Export, Moving), Export.Frames,
                              std::int64_t(Export.Width) * Export.Height * Export.Frames, Take, Stopped,
                              cause))
        return true;
    if (!cause.isEmpty())
        Error = QStringLiteral("could not encode the pictures of %1x%2: %3")
                    .arg(Export.Width)
                    .arg(Export.Height)
                    .arg(cause);
    return false;
}

std::vector<TElementaryFrame> EncodeHarnessPictures(const THarnessExport& Export, bool Moving,
                                                    QString& Error) {
    std::vector<TElementaryFrame> pictures;
    const auto keep = [&pictures](const TElementaryFrame& Picture) {
        pictures.push_back(Picture);
        return true;
    };
    // Pictures that arrived before a failure are dropped, so that an empty result is the sign of
    // failure and a partial set is not mistaken for a whole one.
    if (!EncodeHarnessPictures(Export, Moving, keep, {}, Error))
        pictures.clear();
    return pictures;
}

bool WriteHarnessExport(const THarnessExport& Export, QString* Error) {
    QString why;
    const std::vector<TElementaryFrame> pictures = EncodeHarnessPictures(Export, false, why);
    if (!pictures.empty() && WriteHarnessExport(Export, FakeDriverFrames(pictures)))
        return true;
    // Having pictures here means that the encoding worked and the writing failed, for which the
    // other overload gives no cause of its own.
    if (!pictures.empty())
        why = QStringLiteral("could not write the recordings into %1").arg(Export.Folder);
    if (Error)
        *Error = why;
    return false;
}

bool WriteHarnessExport(const THarnessExport& Export,
                        const std::vector<TFakePlaybackCommDriver::TFrame>& stream) {
    // Every frame needs exactly one picture. Linked cameras share a single recording with a single
    // set of times, so a stagger between them cannot be expressed and is refused.
    if (int(stream.size()) != Export.Frames || (Export.Linked && Export.StaggerMs != 0))
        return false;
    std::vector<TTestFrame> frames;
    // The picture data is the same for every camera; only the times worked out in the loop below
    // differ.
    for (int i = 0; i < Export.Frames; ++i)
        frames.push_back({stream[std::size_t(i)].Data, stream[std::size_t(i)].FrameType});
    for (int camera = 0; camera < Export.Cameras; ++camera) {
        std::vector<TDateTime> times;
        for (int i = 0; i < Export.Frames; ++i)
            times.push_back(Export.FrameTime(i, camera));
        // Camera 0 always takes the writing branch and comes first, so the folder that the links
        // point to is already filled.
        if (Export.Linked && camera > 0) {
            if (!QFile::link(Export.CameraFolder(0), Export.CameraFolder(camera)))
                return false;
        } else if (!QDir().mkpath(Export.CameraFolder(camera)) ||
                   !WriteFramesAt(Export.CameraFolder(camera), mkVideo, frames, times)) {
            return false;
        }
        // A linked camera shows the first one's recordings, its sound too.
        QString ignored;
        // The sound's own cause is dropped because this overload answers only true or false.
        if (Export.Sound && !(Export.Linked && camera > 0) &&
            !WriteHarnessSound(Export, Export.CameraFolder(camera), ignored, camera))
            return false;
    }
    return true;
}

std::vector<int> THarnessCameraReport::Pictures() const {
    std::vector<int> pictures;
    for (const THarnessFrame& frame : Frames)
        pictures.push_back(frame.Picture);
    return pictures;
}

// What the harness keeps for one camera. The layer's callbacks hold this object's address, so it
// lives behind a unique_ptr and must not be copied or moved once they are set.
struct TPlaybackHarness::TCamera {
    TPlaybackHarness* Owner = nullptr;
    THarnessCameraReport Report;
    // Set by the session callback; Open waits until each camera has either this or Report.Failed.
    bool Opened = false;
    // Declared before the layer, so that they outlive the layer's decode job. The pipeline decodes
    // into both in turn (the next frame ahead into the one not holding the frame delivered).
    TLockableFastDIB Bitmap;
    TLockableFastDIB AheadBitmap;
    std::unique_ptr<TPlaybackSynchronizationLayer> Layer;

    void Shown(TObject*, TPlaybackErrorCode ErrorCode) { Owner->FrameShown(*this, ErrorCode); }
    void SessionOpened(TObject*) { Opened = true; }
    void Message(TObject*, TPlaybackMsgType Type, const QString&) { Owner->SessionMessage(*this, Type); }
};

TPlaybackHarness::TPlaybackHarness(const THarnessExport& Export, TTimeMode Mode,
                                   const std::vector<int>& FailingCameras, TSource Source)
    : export_(Export), mode_(Mode) {
    // The harness's own engine, freed with it, so that no engine thread outlives its clock.
    TClock& clock = mode_ == tmVirtual ? static_cast<TClock&>(fakeClock_) : MonotonicClock();
    FreeMMSharedTimerEngine();
    CreateMMSharedTimerEngine(clock, mode_ == tmVirtual ? edCaller : edOwnThread);
    // Taken from the clock that NowMs reads, so that harness time starts at zero in either mode.
    start_ = clock.Now();
    manager_ = std::make_unique<TPlaybackControlManager>(clock);
    if (Source == hsLoopbackServer) {
        server_ = std::make_unique<TLoopbackPlaybackServer>(Export.Folder);
        TLoopbackMisbehaviour failing;
        // The server knows cameras by folder name, hence the step from index 0 to "Cam1".
        for (int i : FailingCameras)
            failing.FailingCameras << QStringLiteral("Cam%1").arg(i + 1);
        server_->SetMisbehaviour(failing);
    }
    for (int i = 0; i < Export.Cameras; ++i) {
        auto camera = std::make_unique<TCamera>();
        camera->Owner = this;
        camera->Report.Camera = QStringLiteral("Cam%1").arg(i + 1);
        camera->Layer = NewSharedWndObject<TPlaybackSynchronizationLayer>();
        TPlaybackSynchronizationLayer& layer = *camera->Layer;
        layer.Camera = camera->Report.Camera;
        if (server_) {
            // Every camera from the server, the failing ones answered with an error message by it.
            RegisterPlaybackCommDriverKestrova();
            // The creator is registered just before the driver type is set and replaced by an
            // empty one straight after, so that the registration does not outlast the set-up of
            // this camera. The failing branch below keeps the same order.
            layer.SetDriverType(pdKestrovaServer);
            RegisterPlaybackCommDriverCreator(pdKestrovaServer, {});
            layer.SetConnectionData(server_->ConnectionData());
        } else if (std::find(FailingCameras.begin(), FailingCameras.end(), i) != FailingCameras.end()) {
            // A driver that answers the open with an error message and no session, as the local
            // driver does when a camera's recordings cannot be opened.
            RegisterPlaybackCommDriverCreator(pdKestrovaServer, [] {
                auto driver = std::make_unique<TFakePlaybackCommDriver>();
                // This camera will never open a session; its error message reaches SessionMessage,
                // which marks it as failed.
                driver->FailOpen = true;
                return driver;
            });
            layer.SetDriverType(pdKestrovaServer);
            RegisterPlaybackCommDriverCreator(pdKestrovaServer, {});
        } else {
            layer.SetDriverType(pdLocal);
            TServerConnectionData connection;
            connection.Address = Export.CameraFolder(i);
            layer.SetConnectionData(connection);
        }
        layer.SetOutputBitmap(&camera->Bitmap);
        layer.SetAheadBitmap(&camera->AheadBitmap);
        layer.OnPlaybackFrameDataReceived =
            decltype(layer.OnPlaybackFrameDataReceived)::Of<&TCamera::Shown>(camera.get());
        layer.OnPlaybackSessionOpened =
            decltype(layer.OnPlaybackSessionOpened)::Of<&TCamera::SessionOpened>(camera.get());
        layer.OnPlaybackMsg = decltype(layer.OnPlaybackMsg)::Of<&TCamera::Message>(camera.get());
        // Both managers are given the layer's plain address while the camera keeps ownership,
        // which is why the destructor lets the manager go before the cameras.
        manager_->AddControlLayer(&layer);
        Sync().AddSyncLayer(&layer);
        cameras_.push_back(std::move(camera));
    }
}

TPlaybackHarness::~TPlaybackHarness() {
    // The order matters: the manager refers to the layers, the layers' drivers may still talk to
    // the server, and all of them may use the timer engine, which goes last. The resets are
    // written out because members would otherwise be destroyed only after this body, when the
    // engine is already gone. The fake clock, a member, outlives the engine.
    manager_.reset();
    cameras_.clear();
    server_.reset();
    FreeMMSharedTimerEngine();
}

TPlaybackSynchronizationManager& TPlaybackHarness::Sync() {
    return manager_->SyncManager();
}

bool TPlaybackHarness::WaitForOpen(const std::function<bool()>& Condition) {
    // Connecting and opening sessions happen on the drivers' threads in real time, however fast
    // the harness clock runs meanwhile, so the wait is bounded in real time: a generous safety
    // limit that only a hung open reaches, not a verdict on how fast the machine is.
    const auto limit = std::chrono::steady_clock::now() + 60s;
    if (!server_) {
        while (!Condition() && std::chrono::steady_clock::now() < limit)
            Step();
        // Asked once more, so that a condition met during the last step before the limit still
        // counts.
        return Condition();
    }
    // Logging in on the server: no camera plays yet, so the harness clock stands still meanwhile.
    while (!Condition() && std::chrono::steady_clock::now() < limit)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return Condition();
}

bool TPlaybackHarness::Open() {
    manager_->Connect();
    const auto connected = [this] {
        return std::all_of(cameras_.begin(), cameras_.end(),
                           [](const auto& camera) { return camera->Layer->IsConnected(); });
    };
    if (!WaitForOpen(connected))
        return false;
    // The last frame of the last camera is the latest one in the export, since each camera's
    // stagger adds to the one before.
    const TDateTime last = export_.FrameTime(export_.Frames - 1, std::max(0, export_.Cameras - 1));
    // A minute is added on both sides, so that the first and last frames lie well inside the
    // period asked for and not on its edge.
    manager_->OpenPlaybackSession(
        PeriodOf(IncMilliSecond(export_.Start, -60000), IncMilliSecond(last, 60000)), psHotStorage);
    const auto settled = [this] {
        return std::all_of(cameras_.begin(), cameras_.end(),
                           [](const auto& camera) { return camera->Opened || camera->Report.Failed; });
    };
    if (!WaitForOpen(settled))
        return false;
    // With no cameras both waits are met at once, but nothing opened, so the answer is false.
    return std::any_of(cameras_.begin(), cameras_.end(), [](const auto& camera) { return camera->Opened; });
}

void TPlaybackHarness::SessionMessage(TCamera& Camera, TPlaybackMsgType Type) {
    // Only an error before the session is open counts as a failed open; one that comes later,
    // during playback, leaves the camera in the synchronization.
    if (Type != pmError || Camera.Layer->IsSessionOpened())
        return;
    Camera.Report.Failed = true;
    // The camera leaves only the synchronization. It stays in cameras_, so the numbering used by
    // Report does not shift.
    Sync().RemoveSyncLayer(Camera.Layer.get());
}

void TPlaybackHarness::FrameShown(TCamera& Camera, TPlaybackErrorCode ErrorCode) {
    if (ErrorCode != peNone)
        return;
    THarnessFrame frame;
    {
        // The layer is asked which bitmap is its output now, since it decodes into two in turn.
        // The guard covers only the reading of the number and is released before the rest of the
        // report is made.
        TLockableFastDIB& picture = *Camera.Layer->OutputBitmap();
        TLockableFastDIB::TGuard guard(picture);
        frame.Picture = PictureNumber(picture);
    }
    const TPlaybackMetadata& shown = Camera.Layer->CurrentFrame();
    frame.FrameNum = shown.FrameNum;
    frame.Timestamp = shown.Timestamp;
    frame.ShownMs = NowMs();
    const TPlaybackSynchronizationManager& sync = Sync();
    // Behind in the direction of play: backward, the clock runs towards earlier times.
    const std::int64_t ahead =
        DateTimeToMilliseconds(sync.GetClockTime()) - DateTimeToMilliseconds(shown.Timestamp);
    // The sign turns with the direction. Playing forward with the clock 60 ms past the frame's
    // time gives 60; playing backward with the clock 60 ms before it makes the difference -60,
    // which also becomes 60.
    frame.BehindClockMs = sync.Direction() == pdForward ? ahead : -ahead;
    // Lateness is judged only while the synchronization is active and in real time. At 25 frames a
    // second the interval is 40 ms, so 40 ms behind is still on time and 41 ms is late.
    if (sync.Active && sync.RealTime && frame.BehindClockMs > 1000 / std::max(1, export_.FramesPerSecond))
        ++Camera.Report.LateFrames;
    Camera.Report.Frames.push_back(frame);
}

double TPlaybackHarness::NowMs() const {
    const TClockTime now =
        (mode_ == tmVirtual ? static_cast<const TClock&>(fakeClock_) : MonotonicClock()).Now();
    return std::chrono::duration<double, std::milli>(now - start_).count();
}

bool TPlaybackHarness::Idle() const {
    // A camera without an open session counts as idle; otherwise one that failed to open would
    // hold every virtual step until the stall limit.
    return std::all_of(cameras_.begin(), cameras_.end(), [](const auto& camera) {
        const TPlaybackSynchronizationLayer& layer = *camera->Layer;
        // Decoding the next frame ahead is decoding too, which takes no virtual time.
        return !layer.IsSessionOpened() ||
               (!layer.RequestPending() && !layer.Seeking() && !layer.DecodingNextAheadNow());
    });
}

void TPlaybackHarness::Step() {
    if (mode_ == tmReal) {
        // The 1 ms timers post to this thread, so the wait never lasts longer than a tick.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return;
    }
    // Measured afresh for each step on the real clock, because the virtual one stands still during
    // the wait.
    const auto stalled = std::chrono::steady_clock::now() + StallLimit;
    while (!Idle() && std::chrono::steady_clock::now() < stalled) {
        // Answers from the driver and the decoder arrive as events on this thread, so the layers
        // cannot become idle unless events are processed here.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!Idle())
            std::this_thread::sleep_for(50us);
    }
    // The order carries the step: the clock moves first, the tick then fires the timers due at the
    // new time, and the events they post are handled before the step ends. Ticking before
    // advancing would run the timers a millisecond behind.
    fakeClock_.Advance(1ms);
    GetMMSharedTimerEngine()->Tick();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool TPlaybackHarness::RunUntil(const std::function<bool()>& Condition, std::int64_t LimitMs) {
    const double deadline = NowMs() + double(LimitMs);
    const double startCpu = ThreadCpuMs();
    const double startMs = NowMs();
    // Asked before the first step, so a condition that already holds costs no harness time.
    bool met = Condition();
    while (!met && NowMs() < deadline) {
        Step();
        met = Condition();
    }
    const double spent = NowMs() - startMs;
    // For example, 30 ms of processor time over 1000 ms of harness time gives 0.03. In virtual
    // time the divisor is virtual while the processor time is real, so the share can exceed 1;
    // when no time has passed it is 0.
    busyShare_ = spent > 0 ? (ThreadCpuMs() - startCpu) / spent : 0;
    return met;
}

void TPlaybackHarness::Run(std::int64_t Ms) {
    // A condition that never holds makes RunUntil go on to its deadline, and the false it returns
    // is the expected end here.
    RunUntil([] { return false; }, Ms);
}

bool TPlaybackHarness::RunFrames(int Count, std::int64_t LimitMs) {
    std::vector<std::size_t> targets;
    // Targets start from what each camera has shown already: after 12 frames, a Count of 5 waits
    // for the 17th.
    for (const auto& camera : cameras_)
        targets.push_back(camera->Report.Frames.size() + std::size_t(Count));
    return RunUntil(
        [&] {
            for (std::size_t i = 0; i < cameras_.size(); ++i) {
                // Failed cameras show nothing and are passed over, since waiting for them would
                // always run into the limit.
                if (!cameras_[i]->Report.Failed && cameras_[i]->Report.Frames.size() < targets[i])
                    return false;
            }
            return true;
        },
        LimitMs);
}

const THarnessCameraReport& TPlaybackHarness::Report(int Camera) const {
    // Camera is used as an index without a check and must lie between 0 and CameraCount() - 1.
    return cameras_[std::size_t(Camera)]->Report;
}

void TPlaybackHarness::ClearReports() {
    for (auto& camera : cameras_) {
        // Failed is kept, because a camera that could not open stays out of the run and RunFrames
        // still has to pass over it.
        camera->Report.Frames.clear();
        camera->Report.LateFrames = 0;
    }
}

THarnessSkew TPlaybackHarness::Skew() const {
    // For each timestamp shown by several cameras: the spread of the times they showed it.
    std::map<std::int64_t, std::pair<double, double>> spans;
    std::map<std::int64_t, int> counts;
    for (const auto& camera : cameras_) {
        for (const THarnessFrame& frame : camera->Report.Frames) {
            // Whole milliseconds serve as the key, so that equal recorded times from different
            // cameras meet in one entry.
            const std::int64_t key = DateTimeToMilliseconds(frame.Timestamp);
            // The first showing opens the span with both ends at its own time; later ones widen
            // it. Showings at 100, 103 and 101 ms end as 100 to 103, a skew of 3 ms.
            auto [it, added] = spans.try_emplace(key, frame.ShownMs, frame.ShownMs);
            if (!added) {
                it->second.first = std::min(it->second.first, frame.ShownMs);
                it->second.second = std::max(it->second.second, frame.ShownMs);
            }
            ++counts[key];
        }
    }
    std::vector<double> skews;
    for (const auto& [key, span] : spans) {
        // A time shown just once has a spread of zero by nature and would pull the percentiles
        // down, so it is left out.
        if (counts[key] > 1)
            skews.push_back(span.second - span.first);
    }
    THarnessSkew skew;
    skew.Timestamps = int(skews.size());
    skew.P50Ms = Percentile(skews, 0.50);
    skew.P99Ms = Percentile(skews, 0.99);
    // The largest element of an empty list cannot be read, so no shared timestamps gives 0, as
    // Percentile does for the other two.
    skew.MaxMs = skews.empty() ? 0 : *std::max_element(skews.begin(), skews.end());
    return skew;
}

int TPlaybackHarness::LateFrames() const {
    int late = 0;
    for (const auto& camera : cameras_)
        late += camera->Report.LateFrames;
    return late;
}
