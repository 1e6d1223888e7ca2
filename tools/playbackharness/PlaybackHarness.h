// The headless playback harness: several cameras of a generated export played together through
// the local playback driver (or, in server mode, the server playback driver against a loopback
// playback server that serves the same export), the control manager and the synchronisation
// manager, without a window, on either the real clock or a virtual one. It records, per camera, every frame
// shown: the number its picture carries, its timestamp, when it was shown and how far behind the common
// clock; and across cameras the skew between the showings of one timestamp.
//
// Contract:
//  1. Main thread only (it runs a Qt event loop there); the "Playback Scheduler" pool must exist
//     for its lifetime, like for every pipeline.
//  2. Virtual time: the harness makes the multimedia timer engine on a fake clock of its own and
//     ticks it itself, one millisecond per step, and moves the clock only while no camera waits
//     for the driver or the decoder. So reading and decoding take no virtual time and a run is
//     the same on a slow machine as on a fast one. Real time: the engine runs on its own thread
//     with the real clock and the harness only runs the event loop. Either way the harness makes
//     the engine (freeing one that exists) and frees it when it goes: one harness at a time.
//  3. Cameras whose session cannot be opened are detached from synchronisation (they would hold
//     back every other camera) and reported as failed; Open still succeeds when one camera opens.
//  4. Nothing raises: failures are reported by the results (empty export, false from Open).
//  5. Server mode: the harness owns the loopback server (its own thread) and registers the server
//     driver's creator while it makes the cameras. Answers from the server are waited for like
//     reads and decoding: they take no virtual time. The server driver keeps its buffer files in
//     the user's temporary folder and deletes them when it goes.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "foundation/threads/FakeClock.h"
#include "media/codecs/ElementaryStream.h"
#include "playback/control/PlaybackControlManager.h"
#include "playback/control/PlaybackSynchronization.h"
#include "playback/pipeline/FakePlaybackCommDriver.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TLoopbackPlaybackServer;
class TMediaVault;

// A generated export: Cameras camera folders "Cam1".."CamN" under Folder, each holding the same
// numbered H.264 pictures (the number drawn into the picture is the frame's position in the
// recording) at FramesPerSecond from Start, with a key frame every Gop frames. A gap of GapSeconds
// follows frame GapAfter when GapAfter >= 0. Each camera's recording starts StaggerMs after the
// one before (camera N's frames are recorded N x StaggerMs later than camera 0's). With Linked,
// only "Cam1" holds the recording and every other camera folder is a symbolic link to it, so that
// many large cameras take the disk once (all cameras then read it through the page cache); their
// recordings are then one, and StaggerMs must be 0. With Sound, every camera that holds a recording
// of its own also records sound over the time of its pictures (see WriteHarnessSound).
struct THarnessExport {
    QString Folder;
    int Cameras = 3;
    int Width = 320;
    int Height = 240;
    int Frames = 100;
    int Gop = 25;
    int FramesPerSecond = 25;
    TDateTime Start = 0;
    int GapAfter = -1;
    int GapSeconds = 0;
    int StaggerMs = 0;
    bool Linked = false;
    bool Sound = false;

    QString CameraFolder(int Camera) const;
    // The recorded time of frame Index of camera 0, or of Camera.
    TDateTime FrameTime(int Index, int Camera = 0) const;
};

// Sound as cameras record it: 8 kHz G.711 A-law in blocks of 20 ms (160 bytes), each a frame of
// type kHarnessSoundFrameType in the camera's sound recordings.
inline constexpr int kHarnessSoundBlockMs = 20;
inline constexpr int kHarnessSoundBlockBytes = 160;
inline constexpr std::uint16_t kHarnessSoundFrameType = 100;

// A stretch of a camera's recording without a gap: from Start for Ms.
struct THarnessSpan {
    TDateTime Start = 0;
    std::int64_t Ms = 0;
};

// The stretches of Camera's pictures: from the first picture's time to one frame interval after
// the last, two of them when the export has a gap.
std::vector<THarnessSpan> HarnessRecordedSpans(const THarnessExport& Export, int Camera = 0);
// The whole 20 ms blocks of an 8 kHz G.711 stream; a shorter end is left out.
std::vector<QByteArray> HarnessSoundBlocks(const QByteArray& Stream);
// Half a second of a 440 Hz tone in blocks (25 of them, which repeat without a seam), made by the
// ffmpeg command once per process; empty with the cause in Error.
std::vector<QByteArray> HarnessToneBlocks(QString& Error);
// Records Blocks in turn, again and again, one every 20 ms over each of Spans, into Vault (a sound
// recording store); Stopped, when given, is asked before each block. False when a write failed or
// Stopped stopped it; the vault is left open.
bool RecordHarnessSound(TMediaVault& Vault, const std::vector<QByteArray>& Blocks,
                        const std::vector<THarnessSpan>& Spans, const std::function<bool()>& Stopped = {});
// Writes the tone (HarnessToneBlocks) into the sound recordings of Folder over the spans of
// Camera's pictures (HarnessRecordedSpans); false with the cause in Error, which says so when
// Stopped stopped it.
bool WriteHarnessSound(const THarnessExport& Export, const QString& Folder, QString& Error, int Camera = 0,
                       const std::function<bool()>& Stopped = {});

// Takes one encoded picture as the encoder gives it; false stops the encoding.
using TTakePicture = std::function<bool(const TElementaryFrame& Picture)>;

// Runs the ffmpeg command with Arguments, which write a raw H.264 stream to standard output
// ("-f h264 pipe:1" at their end), and hands each picture to Take as soon as the command has written it
// whole, so that no more than a picture or two of the stream is held however long it is. Count
// pictures are expected and Pixels (the pictures' pixels together) sets the time limit (see
// EncoderTimeLimitMs). Stopped, when given, is asked about ten times a second; when it or Take
// answers that the encoding ends, the command is ended at once (and waited for, so that no encoder
// outlives the call). False when the command failed, with the cause in Error (not installed,
// stopped after the limit, crashed, its exit code and last message, or fewer or more pictures than
// Count); when Take refused a picture Error is left as it was and when Stopped stopped it Error
// says so. Nothing is written to disk.
bool StreamEncodedPictures(const QStringList& Arguments, int Count, std::int64_t Pixels,
                           const TTakePicture& Take, const std::function<bool()>& Stopped, QString& Error);

// The ffmpeg arguments of Export.Frames numbered pictures of Export's size and key-frame distance
// (see NumberedPicturesTestSupport.h) over a moving pattern when Moving is set, on black otherwise,
// streamed to standard output (for StreamEncodedPictures).
QStringList HarnessPictureArguments(const THarnessExport& Export, bool Moving);

// The pictures of HarnessPictureArguments handed to Take one by one as they are encoded (see
// StreamEncodedPictures); false with the cause in Error.
bool EncodeHarnessPictures(const THarnessExport& Export, bool Moving, const TTakePicture& Take,
                           const std::function<bool()>& Stopped, QString& Error);
// The same pictures held together, for exports small enough to hold; empty with the cause in Error.
std::vector<TElementaryFrame> EncodeHarnessPictures(const THarnessExport& Export, bool Moving,
                                                    QString& Error);
// Encodes the pictures once (EncodeHarnessPictures, on black) and writes every camera's recording
// (with its sound when Export.Sound) through the vault writer; false when the command or a write
// failed, with the cause in Error when it is given.
bool WriteHarnessExport(const THarnessExport& Export, QString* Error = nullptr);
// The same with pictures encoded beforehand (Export.Frames of them, see NumberedStream).
bool WriteHarnessExport(const THarnessExport& Export,
                        const std::vector<TFakePlaybackCommDriver::TFrame>& Stream);

// Measuring helpers the harness and the benchmarks share: the calling thread's processor time in
// ms; the value at Share (0..1) of Values, nearest rank (0 when there are none); the machine's
// load averages over 1, 5 and 15 minutes as text ("?" when unknown); ResidentMiB
// (tools/bench/ResidentMemory.h) gives the process's resident memory.
double ThreadCpuMs();
double Percentile(std::vector<double> Values, double Share);
std::string LoadAverage();

struct THarnessFrame {
    int Picture = -1;               // the number the picture shows; -1 when unreadable
    std::int64_t FrameNum = -1;     // the record number the pipeline reported
    TDateTime Timestamp = 0;        // recorded time
    double ShownMs = 0;             // harness clock when shown, from the start of the harness
    std::int64_t BehindClockMs = 0; // how far the common clock had passed the frame's time
};

struct THarnessCameraReport {
    QString Camera;
    bool Failed = false;
    std::vector<THarnessFrame> Frames;
    // Frames shown later than one frame interval behind the common clock, while in real time.
    int LateFrames = 0;
    std::vector<int> Pictures() const;
};

struct THarnessSkew {
    int Timestamps = 0; // timestamps shown by at least two cameras
    double P50Ms = 0;
    double P99Ms = 0;
    double MaxMs = 0;
};

class TPlaybackHarness : public TObject {
public:
    enum TTimeMode { tmVirtual, tmReal };
    // Where the cameras' recordings come from: the export's folders through the local driver, or
    // a loopback server on 127.0.0.1 serving those folders through the server driver.
    enum TSource { hsLocalFiles, hsLoopbackServer };

    // Cameras of Export, one video pipeline each; the failing ones (numbered from 0) answer the
    // open with an error message instead of a session.
    TPlaybackHarness(const THarnessExport& Export, TTimeMode Mode,
                     const std::vector<int>& FailingCameras = {}, TSource Source = hsLocalFiles);
    ~TPlaybackHarness() override;

    // Connects every camera and opens the session over the whole export; true when every camera
    // either opened or failed and at least one opened (waits at most ten seconds of real time).
    bool Open();
    TPlaybackControlManager& Manager() { return *manager_; }
    TPlaybackSynchronizationManager& Sync();

    // Runs for Ms of harness time.
    void Run(std::int64_t Ms);
    // Runs until Condition holds, at most LimitMs of harness time; false on the limit.
    bool RunUntil(const std::function<bool()>& Condition, std::int64_t LimitMs);
    // Runs until every camera that did not fail has shown Count more frames.
    bool RunFrames(int Count, std::int64_t LimitMs);

    // Harness time since creation.
    double NowMs() const;
    int CameraCount() const { return int(cameras_.size()); }
    const THarnessCameraReport& Report(int Camera) const;
    // Forgets the frames shown so far.
    void ClearReports();
    THarnessSkew Skew() const;
    int LateFrames() const;
    // The main thread's processor time over the harness time of the last Run or RunUntil.
    double BusyShare() const { return busyShare_; }
    // The loopback server in server mode; null otherwise.
    TLoopbackPlaybackServer* Server() const { return server_.get(); }

private:
    struct TCamera;

    // Runs until Condition holds: on the harness clock with local files, in real time with the
    // server; at most ten seconds.
    bool WaitForOpen(const std::function<bool()>& Condition);
    bool Idle() const;
    void Step();
    void FrameShown(TCamera& Camera, TPlaybackErrorCode ErrorCode);
    void SessionMessage(TCamera& Camera, TPlaybackMsgType Type);

    const THarnessExport export_;
    const TTimeMode mode_;
    TFakeClock fakeClock_;
    TClockTime start_{};
    // Declared before the cameras: their drivers close before the server goes.
    std::unique_ptr<TLoopbackPlaybackServer> server_;
    std::vector<std::unique_ptr<TCamera>> cameras_;
    std::unique_ptr<TPlaybackControlManager> manager_;
    double busyShare_ = 0;
};
