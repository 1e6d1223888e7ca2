#include "playback/pipeline/PlaybackExportManager.h"

#include "foundation/config/Config.h"
#include "foundation/threads/FakeClock.h"
#include "foundation/threads/SharedTimer.h"
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "platform/registry/ScopedSettingsStores.h"
#include "playback/export/AVICompressorChoice.h"
#include "playback/export/ExportEngineTestSupport.h"
#include "playback/export/ExportReadBackTestSupport.h"
#include "playback/export/ExportTestSupport.h"
#include "playback/pipeline/ExportWriteGateTestSupport.h"
#include "playback/pipeline/PipelineTestSupport.h"
#include "playback/pipeline/PlaybackExportReading.h"
#include "playback/types/PlaybackTimePeriodTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>

namespace {

const TDateTime Ten = EncodeDateTime(2020, 9, 15, 10, 0, 0, 0);

TDateTime At(int Minute, int Second, int Ms = 0) {
    return EncodeDateTime(2020, 9, 15, 10, Minute, Second, Ms);
}

// The one data file of a vault.
QString DataFile(const QString& VaultRoot) {
    const QFileInfoList Files = QDir(VaultRoot + "/Dados").entryInfoList(QDir::Files);
    return Files.size() == 1 ? Files.front().filePath() : QString();
}

// The one index file of a vault.
QString IndexFile(const QString& VaultRoot) {
    const QFileInfoList Files = QDir(VaultRoot + "/Indices").entryInfoList(QDir::Files);
    return Files.size() == 1 ? Files.front().filePath() : QString();
}

// Makes record Index of a vault's index file name more bytes than its data file holds, so that
// the frame can no longer be read while the others can.
bool MakeUnreadable(const QString& VaultRoot, std::int64_t Index) {
    QFile File(IndexFile(VaultRoot));
    if (!File.open(QIODevice::ReadWrite))
        return false;
    const qint64 DataLenAt = MediaVaultIndexHeaderSize + Index * MediaVaultIndexRecordSize + 61;
    const char Huge[4] = {'\xFF', '\xFF', '\xFF', '\x7F'};
    return File.seek(DataLenAt) && File.write(Huge, 4) == 4;
}

std::int64_t Ms(TDateTime T) {
    return DateTimeToMilliseconds(T);
}

class TRequestWatchingLayer;

// An export's reading that tells which frames it is asked for, and counts the frames it located.
class TWatchedReading : public TPlaybackExportReading {
public:
    void GetFrame(std::int32_t RequestID, std::int64_t Index) override {
        if (OnGetFrame)
            OnGetFrame(Index);
        // A request held back is never answered: the frame stays unread.
        if (Index == HoldFrame) {
            Held = true;
            return;
        }
        TPlaybackExportReading::GetFrame(RequestID, Index);
    }
    std::function<void(std::int64_t Index)> OnGetFrame;
    int Located = 0;
    // The frame whose request is held back (-1: none), and whether it was asked for.
    std::int64_t HoldFrame = -1;
    bool Held = false;

protected:
    void DoPlaybackFrameIndexMetadataReceived(TPlaybackErrorCode ErrorCode, std::int32_t RequestID,
                                              const TPlaybackMetadata& Metadata) override {
        ++Located;
        TPlaybackExportReading::DoPlaybackFrameIndexMetadataReceived(ErrorCode, RequestID, Metadata);
    }
};

// An exporting layer that tells which frames its export asks the stages below for.
class TRequestWatchingLayer : public TPlaybackExportingLayer {
public:
    std::function<void(TRequestWatchingLayer* Sender, std::int64_t Index)> OnGetFrame;
    // The reading of the running export.
    TWatchedReading* Reading = nullptr;
    // The frame the next export's reading never reads (-1: none).
    std::int64_t HoldFrame = -1;

protected:
    std::unique_ptr<TPlaybackExportReading> MakeExportReading() override {
        auto reading = NewSharedWndObject<TWatchedReading>();
        Reading = reading.get();
        reading->HoldFrame = HoldFrame;
        reading->OnGetFrame = [this](std::int64_t Index) {
            if (OnGetFrame)
                OnGetFrame(this, Index);
        };
        return reading;
    }
};

// One camera and media kind of a generated recording, its pipeline over the local driver.
struct TCameraPipeline {
    QString Server;
    QString Camera;
    TMediaKind Kind = mkVideo;
    std::vector<TExportTestFrame> Frames;
    std::unique_ptr<TRequestWatchingLayer> Layer;
};

class PlaybackExportManagerTest : public testing::Test {
protected:
    // Writes the frames into "<source>/<folder>" and opens a session over them for the period.
    // BeforeOpen may damage the recordings before the session reads them.
    TCameraPipeline& AddCamera(const QString& Server, const QString& Camera, TMediaKind Kind,
                               std::vector<TExportTestFrame> Frames, const QString& Folder,
                               const QString& Password = {},
                               const std::function<void(const QString& Path)>& BeforeOpen = {},
                               bool Open = true) {
        const QString Path = Source.filePath(Folder);
        if (!Frames.empty()) {
            EXPECT_TRUE(WriteTestVault(Path, Kind, Frames, Password));
        }
        if (BeforeOpen)
            BeforeOpen(Path);
        QDir().mkpath(Path);
        auto& P = Cameras.emplace_back();
        P.Server = Server;
        P.Camera = Camera;
        P.Kind = Kind;
        P.Frames = std::move(Frames);
        P.Layer = NewSharedWndObject<TRequestWatchingLayer>();
        P.Layer->Camera = Camera;
        P.Layer->SetDriverType(pdLocal);
        P.Layer->SetServer(Server);
        TServerConnectionData Connection;
        Connection.Address = Path;
        P.Layer->SetConnectionData(Connection);
        if (!Password.isEmpty())
            P.Layer->SetEncryptionKey(Password);
        P.Layer->Connect();
        EXPECT_TRUE(SettleUntil([&] { return P.Layer->IsConnected(); }));
        if (!Open)
            return P;
        OpenSession(P, Kind);
        EXPECT_TRUE(SettleUntil([&] { return P.Layer->IsSessionOpened(); }));
        return P;
    }

    // A camera of another driver (the fake's), read through the session it plays, its frames
    // from At(30, 0) on at 25 a second for four seconds, its session open.
    TCameraPipeline& AddFakeCamera(const QString& Camera, TFakePlaybackCommDriver*& Driver,
                                   TDateTime FirstTime = At(30, 0)) {
        auto Fake = NewFakePipeline<TRequestWatchingLayer>(NumberedFrames(100, 10), mkVideo, false);
        Driver = Fake.Driver;
        Driver->FirstTime = FirstTime;
        Driver->FramesPerSecond = 25;
        Fake.Layer->Camera = Camera;
        Fake.Layer->Connect();
        Settle();
        auto& P = Cameras.emplace_back();
        P.Camera = Camera;
        P.Layer = std::move(Fake.Layer);
        OpenSession(P, mkVideo);
        Settle();
        return P;
    }

    // The same, connected, its session not yet asked for: a camera whose session is still
    // opening.
    TCameraPipeline& AddOpeningCamera(const QString& Camera, TMediaKind Kind,
                                      std::vector<TExportTestFrame> Frames, const QString& Folder) {
        return AddCamera("", Camera, Kind, std::move(Frames), Folder, {}, {}, false);
    }

    // A case of a table of lost cameras: no camera attached but A, whose fifty frames from At(30, 0)
    // on are exported whole whatever happens to the camera the case loses.
    TCameraPipeline& RestartWithA(const QString& Case) {
        Manager.ClearExportingLayers();
        Cameras.clear();
        Errors.clear();
        return AddCamera("", "A", mkVideo, TestFrames("A", At(30, 0), 50, 40, 10), QString("a") + Case);
    }

    // The export of [At(30, 0), End] failed naming Lost, and only it, for a reading error; A holds
    // its whole period.
    void ExpectOnlyLostNamed(const TCameraPipeline& A, const TCameraPipeline& Lost, TDateTime End) {
        ASSERT_FALSE(Errors.empty());
        for (const auto& Error : Errors)
            EXPECT_EQ(Error, std::make_pair(static_cast<TPlaybackExportingLayer*>(Lost.Layer.get()),
                                            ExportErrorReadingFrame));
        EXPECT_EQ(Manager.GetExportEnd(), eeFailed);
        ExpectSameFrames(ReadTestVault(CameraDir(A), mkVideo), Expected(A.Frames, At(30, 0), End), "A");
    }

    static void OpenSession(const TCameraPipeline& P, TMediaKind Kind) {
        TPlaybackSessionData Data;
        Data.Camera = P.Camera;
        Data.MediaKind = Kind;
        Data.TimePeriod = PeriodOf(Ten, At(59, 0));
        P.Layer->OpenPlaybackSession(Data);
    }

    // Stops the export as the person does once every camera's job holds a frame at Gate and frames
    // read wait behind it, so that the stop lands among frames read and not written.
    void StopAtGate(TExportWriteGate& Gate, int Held) {
        std::vector<TPlaybackExportingLayer*> Layers;
        for (auto& P : Cameras)
            Layers.push_back(P.Layer.get());
        ASSERT_TRUE(SettleUntil([&] {
            int Queued = 0;
            for (TPlaybackExportingLayer* Layer : Layers)
                Queued += Layer->QueuedFrameCount();
            return Gate.Waiting() == Held && Queued > 0;
        }));
        Gate.OpenOnceDropped(Layers);
        Manager.StopExporting(true);
        Settle();
    }

    void Attach() {
        for (auto& P : Cameras)
            Manager.AddExportingLayer(P.Layer.get());
        Manager.OnExportLayerError = [this](TPlaybackExportManager*, TPlaybackExportingLayer* Layer,
                                            std::uint8_t Code) {
            Errors.push_back({Layer, Code});
        };
        Manager.OnExportEnded = [this](TPlaybackExportManager*, const QString& Directory) {
            Ended = Directory;
        };
        Manager.OnExportStopped = [this](TPlaybackExportManager*) { ++Stopped; };
        Manager.OnExportMediaEnd = [this](TPlaybackExportManager*, std::int32_t Num,
                                          const QString& Directory) {
            MediaEnds.push_back({Num, Directory});
        };
    }

    TPlaybackExportConfigData Period(TDateTime From, TDateTime To) {
        TPlaybackExportConfigData Config;
        Config.InitialTime = From;
        Config.FinalTime = To;
        Config.MediaFormat = efNative;
        return Config;
    }

    // Runs the owner thread until the export has ended or stopped. The export jobs run below
    // normal priority, so on a busy machine an export takes long; it is progress that counts here.
    bool WaitForExport() {
        std::int64_t Frames = -1;
        auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Manager.IsExporting()) {
            if (Manager.ExportedFrameCount() != Frames) {
                Frames = Manager.ExportedFrameCount();
                Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            }
            if (std::chrono::steady_clock::now() > Deadline)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        return true;
    }

    // Runs an export to its end (or its stop).
    void Export(TPlaybackExportConfigData Config) {
        Manager.StartExporting(Config, Target.path());
        ASSERT_TRUE(WaitForExport());
        // Results still on their way belong to no export.
        Settle();
    }

    QString CameraDir(const TCameraPipeline& P, int Part = 1) const {
        return Manager.GetExportRoot() + QStringLiteral("Media %1/").arg(Part) +
               (P.Server.isEmpty() ? P.Camera : P.Server + "_" + P.Camera);
    }

    // The source frames an export of [From, To] must hold: from the key frame at or before the
    // first frame at or after From up to the last frame at or before To.
    static std::vector<TExportTestFrame> Expected(const std::vector<TExportTestFrame>& Frames, TDateTime From,
                                                  TDateTime To) {
        std::size_t First = 0;
        while (First + 1 < Frames.size() && Ms(Frames[First].Timestamp) < Ms(From))
            ++First;
        std::size_t Last = First;
        while (Last + 1 < Frames.size() && Ms(Frames[Last + 1].Timestamp) <= Ms(To))
            ++Last;
        while (First > 0 && Frames[First].FrameType != TestKeyFrameType)
            --First;
        return {Frames.begin() + std::ptrdiff_t(First), Frames.begin() + std::ptrdiff_t(Last) + 1};
    }

    static void ExpectSameFrames(const std::vector<TReadBackFrame>& Back,
                                 const std::vector<TExportTestFrame>& Want, const QString& What) {
        ASSERT_EQ(Back.size(), Want.size()) << What.toStdString();
        for (std::size_t i = 0; i < Want.size(); ++i) {
            EXPECT_EQ(Back[i].Frame.Bytes, Want[i].Bytes) << What.toStdString() << " frame " << i;
            EXPECT_EQ(Back[i].Frame.FrameType, Want[i].FrameType) << What.toStdString() << " frame " << i;
            EXPECT_EQ(Ms(Back[i].Frame.Timestamp), Ms(Want[i].Timestamp))
                << What.toStdString() << " frame " << i;
            EXPECT_TRUE(Back[i].Watermark) << What.toStdString() << " frame " << i;
        }
    }

    QTemporaryDir Source;
    QTemporaryDir Target;
    std::deque<TCameraPipeline> Cameras;
    TPlaybackExportManager Manager;
    std::vector<std::pair<TPlaybackExportingLayer*, std::uint8_t>> Errors;
    std::vector<std::pair<std::int32_t, QString>> MediaEnds;
    QString Ended;
    int Stopped = 0;
};

TEST_F(PlaybackExportManagerTest, PeriodFolderAndCameraFoldersAreNamedAsThePlayerFindsThem) {
    EXPECT_EQ(TPlaybackExportManager::PeriodFolderName(At(30, 0), EncodeDateTime(2020, 9, 15, 11, 0, 0, 0)),
              QStringLiteral("2020.09.15.10.30.00 - 2020.09.15.11.00.00"));
    auto& WithServer = AddCamera("S", "C", mkVideo, TestFrames("C", At(30, 0), 1, 40, 1), "a");
    auto& Alone = AddCamera("", "C", mkVideo, TestFrames("C", At(30, 0), 1, 40, 1), "b");
    Attach();
    Export(Period(At(30, 0), EncodeDateTime(2020, 9, 15, 11, 0, 0, 0)));
    const QString Root = Target.path() + "/2020.09.15.10.30.00 - 2020.09.15.11.00.00/";
    EXPECT_EQ(Manager.GetExportRoot(), Root);
    EXPECT_EQ(WithServer.Layer->GetMediaDir(1), Root + "Media 1/S_C/");
    EXPECT_EQ(Alone.Layer->GetMediaDir(1), Root + "Media 1/C/");
    EXPECT_EQ(ReadTestVault(Root + "Media 1/S_C", mkVideo).size(), 1u);
    EXPECT_EQ(Ended, Root);
}

TEST_F(PlaybackExportManagerTest, NativeExportOfSeveralCamerasReadsBackFrameByFrame) {
    // Camera A crosses the half-hour slot files at 10:30:00 and starts the period mid-GOP; its
    // audio goes into its own vault; camera B records at another rate.
    struct TCase {
        const char* Name;
        QString SourcePassword;
        QString ExportKey;
    };
    for (const TCase& C : {TCase{"plain", {}, {}}, TCase{"protected", "source key", "export key"}}) {
        SCOPED_TRACE(C.Name);
        Manager.ClearExportingLayers();
        Cameras.clear();
        Errors.clear();
        Ended.clear();
        auto& A = AddCamera("S", "A", mkVideo, TestFrames("A", At(29, 50), 400, 40, 12),
                            QString("A") + C.Name, C.SourcePassword);
        auto& AAudio = AddCamera("S", "A", mkAudio, TestFrames("a", At(29, 50), 200, 80, 1),
                                 QString("A") + C.Name, C.SourcePassword);
        AddCamera("", "B", mkVideo, TestFrames("B", At(29, 55), 90, 150, 5), QString("B") + C.Name,
                  C.SourcePassword);
        AAudio.Layer->MasterLayer = A.Layer.get();
        for (auto& P : Cameras)
            P.Layer->SetExportEncryptionKey(C.ExportKey);
        Attach();
        // The order in which the cameras' frames of the period are asked for, and in which each
        // camera's are written.
        std::vector<TDateTime> Order;
        // The pictures of the period asked for: what the progress counts.
        std::int64_t Pictures = 0;
        std::map<TPlaybackExportingLayer*, std::vector<std::int64_t>> Written;
        const TDateTime From = At(29, 58, 20);
        for (auto& P : Cameras) {
            // The frames before the period, from the key frame on, come before the first one.
            P.Layer->OnGetFrame = [&P, &Order, &Pictures, From](TRequestWatchingLayer*, std::int64_t Index) {
                const TDateTime Time = P.Frames[std::size_t(Index)].Timestamp;
                if (Ms(Time) >= Ms(From)) {
                    Order.push_back(Time);
                    Pictures += P.Kind == mkVideo ? 1 : 0;
                }
            };
            P.Layer->OnFrameExported = [&](TPlaybackExportingLayer* Sender, TPlaybackErrorCode,
                                           const QByteArray&, const TPlaybackMetadata& Metadata) {
                Written[Sender].push_back(Metadata.FrameNum);
            };
        }
        const TDateTime To = At(30, 2, 510);
        Export(Period(From, To));
        EXPECT_FALSE(Ended.isEmpty());
        EXPECT_TRUE(Errors.empty());
        for (const auto& P : Cameras) {
            const auto Want = Expected(P.Frames, From, To);
            ASSERT_FALSE(Want.empty());
            EXPECT_EQ(Want.front().FrameType, TestKeyFrameType);
            ExpectSameFrames(ReadTestVault(CameraDir(P), P.Kind, C.ExportKey), Want, P.Camera);
        }
        // The frames written are those of the sources, not of another key.
        if (!C.ExportKey.isEmpty()) {
            EXPECT_TRUE(ReadTestVault(CameraDir(A), mkVideo, C.SourcePassword).empty());
        }
        // The cameras advance together: every frame asked for is due no earlier than the last.
        for (std::size_t i = 1; i < Order.size(); ++i)
            EXPECT_LE(Ms(Order[i - 1]), Ms(Order[i])) << i;
        for (const auto& [Layer, Frames] : Written)
            EXPECT_TRUE(std::is_sorted(Frames.begin(), Frames.end())) << Layer->Camera.toStdString();
        EXPECT_EQ(Manager.ExportedFrameCount(), Manager.TotalFrameCount());
        EXPECT_EQ(Pictures, Manager.TotalFrameCount());
        EXPECT_EQ(Manager.GetExportEnd(), eeComplete);
    }
}

// A plain native export writes the files the vault writer makes of the same frames when it hashes
// each one itself, whether the source was plain (the read's digest is the digest of the frame)
// or enciphered (the read hashed the container, not the frame).
TEST_F(PlaybackExportManagerTest, NativeExportFilesAreThoseTheHashingWriterMakes) {
    for (const QString& SourcePassword : {QString(), QStringLiteral("source key")}) {
        SCOPED_TRACE(SourcePassword.toStdString());
        Manager.ClearExportingLayers();
        Cameras.clear();
        Errors.clear();
        const QString Folder =
            SourcePassword.isEmpty() ? QStringLiteral("plain") : QStringLiteral("protected");
        auto& P =
            AddCamera("S", "A", mkVideo, TestFrames("A", At(29, 50), 300, 40, 12), Folder, SourcePassword);
        Attach();
        const TDateTime From = At(29, 55);
        const TDateTime To = At(30, 1);
        Export(Period(From, To));
        EXPECT_TRUE(Errors.empty());
        const QString Reference = Source.filePath(Folder + QStringLiteral("-reference"));
        ASSERT_TRUE(WriteTestVault(Reference, mkVideo, Expected(P.Frames, From, To)));
        const QString Exported = TMediaVaultPathUtils::GetPath(mkVideo, CameraDir(P));
        const QString Wanted = TMediaVaultPathUtils::GetPath(mkVideo, Reference);
        QStringList Files;
        for (QDirIterator It(Wanted, QDir::Files, QDirIterator::Subdirectories); It.hasNext();)
            Files.push_back(QDir(Wanted).relativeFilePath(It.next()));
        // The period crosses a half-hour: two slots, each a data and an index file.
        ASSERT_EQ(Files.size(), 4);
        for (const QString& File : Files) {
            QFile A(QDir(Exported).filePath(File));
            QFile B(QDir(Wanted).filePath(File));
            ASSERT_TRUE(A.open(QIODevice::ReadOnly)) << File.toStdString();
            ASSERT_TRUE(B.open(QIODevice::ReadOnly));
            EXPECT_TRUE(A.readAll() == B.readAll()) << File.toStdString();
        }
    }
}

// Locating clamps to the session's first or last frame: a camera that recorded nothing inside the
// period must export nothing rather than that frame; one that recorded a single frame inside it
// exports that frame.
TEST_F(PlaybackExportManagerTest, OnlyACameraWithAFrameInsideThePeriodExportsIt) {
    struct TCase {
        const char* Name;
        TDateTime From;
        TDateTime To;
        std::vector<int> Frames;
    };
    const TCase Cases[] = {
        {"between two frames", At(30, 3, 500), At(30, 3, 900), {}},
        {"after the last frame", At(30, 20), At(30, 30), {}},
        {"before the first frame", At(29, 0), At(29, 30), {}},
        {"a frame at the period's end", At(30, 3, 500), At(30, 4), {4}},
        {"the last frame alone", At(30, 8, 500), At(30, 30), {9}},
        {"two frames", At(30, 3, 500), At(30, 5), {4, 5}},
        // Nothing after the period's end: the frame at 30:05 is not the period's.
        {"an end between two frames", At(30, 3, 500), At(30, 4, 500), {4}},
    };
    auto& P = AddCamera("", "C", mkVideo, TestFrames("C", At(30, 0), 10, 1000, 1), "c");
    Attach();
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Ended.clear();
        const QTemporaryDir Into;
        TPlaybackExportConfigData Config = Period(C.From, C.To);
        Manager.StartExporting(Config, Into.path());
        ASSERT_TRUE(WaitForExport());
        Settle();
        EXPECT_FALSE(Ended.isEmpty());
        EXPECT_TRUE(Errors.empty());
        EXPECT_EQ(Manager.TotalFrameCount(), std::int64_t(C.Frames.size()));
        const auto Back = ReadTestVault(CameraDir(P), mkVideo);
        ASSERT_EQ(Back.size(), C.Frames.size());
        for (std::size_t i = 0; i < Back.size(); ++i)
            EXPECT_EQ(Back[i].Frame.Bytes, P.Frames[std::size_t(C.Frames[i])].Bytes) << i;
    }
}

// Each export reads its first frame through the key frame before it, also when the export before
// ended right before that frame, or was stopped there: a part that begins without its key frame
// cannot be shown until the next one.
TEST_F(PlaybackExportManagerTest, EveryExportStartsWithItsKeyFrame) {
    auto& P = AddCamera("", "C", mkVideo, TestFrames("C", At(30, 0), 200, 100, 10), "c");
    Attach();
    const auto TimeOf = [&](std::int64_t Index) { return P.Frames[std::size_t(Index)].Timestamp; };
    // Back to back: the second export begins with the frame after the first one's last.
    Export(Period(TimeOf(0), TimeOf(12)));
    ExpectSameFrames(ReadTestVault(CameraDir(P), mkVideo), Expected(P.Frames, TimeOf(0), TimeOf(12)),
                     "first");
    Export(Period(TimeOf(13), TimeOf(25)));
    ExpectSameFrames(ReadTestVault(CameraDir(P), mkVideo), Expected(P.Frames, TimeOf(13), TimeOf(25)),
                     "back to back");

    // Stopped, then started again from the frame after the last one the stopped export read.
    std::int64_t Last = -1;
    P.Layer->OnGetFrame = [&Last](TRequestWatchingLayer*, std::int64_t Index) {
        Last = std::max(Last, Index);
    };
    Manager.OnExportProgress = [](TPlaybackExportManager* Sender) {
        if (Sender->ExportedFrameCount() == 30)
            Sender->StopExporting(false);
    };
    Export(Period(TimeOf(40), TimeOf(199)));
    Manager.OnExportProgress = nullptr;
    P.Layer->OnGetFrame = nullptr;
    ASSERT_GE(Last, 69);
    ASSERT_LT(Last, 190);
    Export(Period(TimeOf(Last + 1), TimeOf(199)));
    const auto Back = ReadTestVault(CameraDir(P), mkVideo);
    ASSERT_FALSE(Back.empty());
    EXPECT_EQ(Back.front().Frame.FrameType, TestKeyFrameType);
    ExpectSameFrames(Back, Expected(P.Frames, TimeOf(Last + 1), TimeOf(199)), "restarted");
    EXPECT_TRUE(Errors.empty());
}

// When the first frame a camera reads fails, the frames after it cannot be shown without it: the
// export goes on from the next key frame, which starts the camera's export, and says what failed.
TEST_F(PlaybackExportManagerTest, AnUnreadableFirstFrameStartsTheCameraAtTheNextKeyFrame) {
    auto& P = AddCamera("", "C", mkVideo, TestFrames("C", At(30, 0), 60, 100, 10), "c", {},
                        [](const QString& Path) { ASSERT_TRUE(MakeUnreadable(Path, 10)); });
    Attach();
    const TDateTime From = P.Frames[12].Timestamp;
    const TDateTime To = P.Frames[40].Timestamp;
    Export(Period(From, To));
    EXPECT_FALSE(Ended.isEmpty());
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_TRUE(Errors[0].second == ExportErrorReadingFrame || Errors[0].second == ExportErrorDatabase)
        << int(Errors[0].second);
    ExpectSameFrames(ReadTestVault(CameraDir(P), mkVideo), {P.Frames.begin() + 20, P.Frames.begin() + 41},
                     "from the next key frame");
}

// An export holds the period it names, whatever period the cameras play: the period played may lie
// inside it, start before it, lie outside it or hold no recording at all.
TEST_F(PlaybackExportManagerTest, AnExportHoldsItsWholePeriodWhateverPeriodTheCamerasPlay) {
    struct TCase {
        const char* Name;
        TDateTime PlayedFrom;
        TDateTime PlayedTo;
    };
    const TDateTime From = At(29, 55, 100);
    const TDateTime To = At(30, 5);
    for (const TCase& C :
         {TCase{"inside", At(30, 1), At(30, 2)}, TCase{"over its start", At(29, 0), At(29, 58)},
          TCase{"after it", At(30, 7), At(30, 9)}, TCase{"without recordings", At(45, 0), At(46, 0)}}) {
        SCOPED_TRACE(C.Name);
        Manager.ClearExportingLayers();
        Cameras.clear();
        Errors.clear();
        Ended.clear();
        auto& A =
            AddCamera("S", "A", mkVideo, TestFrames("A", At(29, 50), 300, 40, 12), QString("A") + C.Name);
        auto& B = AddCamera("", "B", mkVideo, TestFrames("B", At(29, 54), 60, 200, 5), QString("B") + C.Name);
        for (TCameraPipeline* P : {&A, &B}) {
            TPlaybackSessionData Data = P->Layer->GetPlaybackSessionInfo().Data;
            Data.TimePeriod = PeriodOf(C.PlayedFrom, C.PlayedTo);
            P->Layer->OpenPlaybackSession(Data);
            ASSERT_TRUE(SettleUntil([&] {
                return P->Layer->IsSessionOpened() &&
                       P->Layer->GetPlaybackSessionInfo().Data.TimePeriod.InitialTime ==
                           Data.TimePeriod.InitialTime;
            }));
        }
        Attach();
        Export(Period(From, To));
        EXPECT_FALSE(Ended.isEmpty());
        EXPECT_TRUE(Errors.empty());
        for (const TCameraPipeline* P : {&A, &B})
            ExpectSameFrames(ReadTestVault(CameraDir(*P), mkVideo), Expected(P->Frames, From, To), P->Camera);
        EXPECT_EQ(Manager.ExportedFrameCount(), Manager.TotalFrameCount());
        // The cameras play on in their own period.
        EXPECT_EQ(DateTimeToMilliseconds(A.Layer->GetPlaybackSessionInfo().Data.TimePeriod.InitialTime),
                  DateTimeToMilliseconds(PeriodOf(C.PlayedFrom, C.PlayedTo).InitialTime));
    }
}

// A camera whose recordings the export cannot open is reported, not exported as an empty success;
// the other cameras are exported.
TEST_F(PlaybackExportManagerTest, ACameraWhoseRecordingsTheExportCannotOpenIsReported) {
    auto& A = AddCamera("", "A", mkVideo, TestFrames("A", At(30, 0), 50, 40, 10), "a");
    auto& B = AddCamera("", "B", mkVideo, TestFrames("B", At(30, 0), 50, 40, 10), "b");
    // The camera plays on, but its folder is no longer known.
    B.Layer->SetConnectionData(TServerConnectionData());
    Attach();
    Export(Period(At(30, 0), At(30, 1)));
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].first, B.Layer.get());
    EXPECT_EQ(Errors[0].second, ExportErrorReadingFrame);
    ExpectSameFrames(ReadTestVault(CameraDir(A), mkVideo), Expected(A.Frames, At(30, 0), At(30, 1)), "A");
}

// A camera is empty only when its opened recordings hold nothing of the period. One whose session
// is still opening when the export starts (the window has just opened, the disk is slow) is waited
// for and exported whole; one whose session cannot open, or that has nothing to open, is reported
// and the export is no success.
TEST_F(PlaybackExportManagerTest, ACameraWhoseSessionIsStillOpeningIsWaitedForNotTakenForEmpty) {
    enum TLater { lOpens, lSoundOpens, lCannotOpen, lNoDriver };
    struct TCase {
        const char* Name;
        TLater Later;
    };
    for (const TCase& C :
         {TCase{"a camera that opens later", lOpens},
          TCase{"its sound, opening later, has none", lSoundOpens},
          TCase{"a camera that cannot open", lCannotOpen}, TCase{"a camera without a driver", lNoDriver}}) {
        SCOPED_TRACE(C.Name);
        Manager.ClearExportingLayers();
        Cameras.clear();
        Errors.clear();
        Ended.clear();
        auto& A = AddCamera("", "A", mkVideo, TestFrames("A", At(30, 0), 50, 40, 10), QString("a") + C.Name);
        TCameraPipeline* Later = nullptr;
        if (C.Later == lSoundOpens) {
            Later = &AddOpeningCamera("A", mkAudio, {}, QString("a") + C.Name);
            Later->Layer->MasterLayer = A.Layer.get();
        } else if (C.Later == lCannotOpen) {
            // A driver that says why it cannot open the session instead of opening it.
            auto Fake = NewFakePipeline<TRequestWatchingLayer>(NumberedFrames(10, 5), mkVideo, false);
            Fake.Driver->FailOpen = true;
            Fake.Layer->Camera = "B";
            Fake.Layer->Connect();
            Settle();
            Later = &Cameras.emplace_back();
            Later->Camera = "B";
            Later->Layer = std::move(Fake.Layer);
        } else {
            Later = &AddOpeningCamera("B", mkVideo, TestFrames("B", At(30, 0), 50, 40, 10),
                                      QString("b") + C.Name);
        }
        if (C.Later == lNoDriver)
            Later->Layer->SetDriverType(pdNone);
        Attach();
        TPlaybackExportConfigData Config = Period(At(30, 0), At(30, 1));
        Manager.StartExporting(Config, Target.path());
        Settle();
        if (C.Later != lNoDriver) {
            // Nothing is asked of any camera until every one is located.
            EXPECT_TRUE(Manager.IsExporting());
            EXPECT_EQ(Manager.ExportedFrameCount(), 0);
            OpenSession(*Later, Later->Kind);
        }
        ASSERT_TRUE(WaitForExport());
        ExpectSameFrames(ReadTestVault(CameraDir(A), mkVideo), Expected(A.Frames, At(30, 0), At(30, 1)), "A");
        if (C.Later == lOpens || C.Later == lSoundOpens) {
            EXPECT_TRUE(Errors.empty());
            EXPECT_EQ(Manager.GetExportEnd(), eeComplete);
        } else {
            ASSERT_EQ(Errors.size(), 1u);
            EXPECT_EQ(Errors[0], std::make_pair(static_cast<TPlaybackExportingLayer*>(Later->Layer.get()),
                                                ExportErrorReadingFrame));
            EXPECT_EQ(Manager.GetExportEnd(), eeFailed);
        }
        if (C.Later == lOpens) {
            ExpectSameFrames(ReadTestVault(CameraDir(*Later), mkVideo),
                             Expected(Later->Frames, At(30, 0), At(30, 1)), "B");
            EXPECT_EQ(Manager.ExportedFrameCount(), Manager.TotalFrameCount());
        }
        if (C.Later == lSoundOpens) {
            // Its pictures are written once, its sound holds nothing.
            EXPECT_EQ(Later->Layer->ExportedBytes(), 0);
            EXPECT_EQ(Manager.GetExportedSize(), A.Layer->ExportedBytes());
        }
    }
}

TEST_F(PlaybackExportManagerTest, CamerasWithoutRecordsEndTheExportAtOnce) {
    AddCamera("", "A", mkVideo, {}, "a");
    AddCamera("", "B", mkVideo, {}, "b");
    Attach();
    TPlaybackExportConfigData Config = Period(At(30, 0), At(31, 0));
    Manager.StartExporting(Config, Target.path());
    // Once their readings of the period have opened.
    ASSERT_TRUE(WaitForExport());
    EXPECT_EQ(Ended, Manager.GetExportRoot());
    EXPECT_EQ(Stopped, 1);
    ASSERT_EQ(MediaEnds.size(), 1u);
    EXPECT_EQ(MediaEnds[0].first, 1);
}

// A part moves on at the camera's next key frame once the limit is reached: every part starts with
// a key frame, holds at least one whole group of pictures, and no frame is written twice, also
// when one group alone is larger than the limit.
TEST_F(PlaybackExportManagerTest, SizeLimitSplitsPartsAtKeyFramesWithEachPartsBookmarks) {
    struct TCase {
        const char* Name;
        int Count;
        int Gop;
        std::vector<int> PartStarts;
    };
    const TCase Cases[] = {
        {"groups larger than the limit", 80, 40, {0, 40}},
        {"groups about the limit", 40, 10, {0, 20}},
        {"groups smaller than the limit", 25, 4, {0, 12, 24}},
    };
    auto Bookmark = [](const QString& Title, TDateTime T) {
        TBookmarkData B;
        B.SetDefaults();
        B.Bookmark.Title = Title;
        B.Bookmark.StartDate = B.Bookmark.EndDate = T;
        return B;
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Manager.ClearExportingLayers();
        Cameras.clear();
        MediaEnds.clear();
        Errors.clear();
        Ended.clear();
        // Frames of about 100 kB.
        std::vector<TExportTestFrame> Frames = TestFrames("C", At(30, 0), C.Count, 1000, C.Gop);
        std::int64_t SourceBytes = 0;
        for (auto& F : Frames) {
            F.Bytes.append(QByteArray(100000, 'p'));
            SourceBytes += F.Bytes.size();
        }
        auto& P = AddCamera("S", "C", mkVideo, Frames, QString("c%1").arg(C.Gop));
        P.Layer->Bookmarks.Add(Bookmark("first", At(30, 1)));
        P.Layer->Bookmarks.Add(Bookmark("last", Frames.back().Timestamp));
        Attach();
        const QTemporaryDir Into;
        TPlaybackExportConfigData Config = Period(At(30, 0), At(59, 0));
        Config.LimitMediaSize = true;
        Config.MediaSize = 1;
        Manager.StartExporting(Config, Into.path());
        ASSERT_TRUE(WaitForExport());
        Settle();
        EXPECT_TRUE(Errors.empty());
        EXPECT_FALSE(Ended.isEmpty());
        const int Parts = int(C.PartStarts.size());
        ASSERT_EQ(Manager.GetMediaNum(), Parts) << Manager.GetExportedSize();
        ASSERT_EQ(MediaEnds.size(), std::size_t(Parts));
        std::vector<TReadBackFrame> Joined;
        std::int64_t ExportedBytes = 0;
        std::map<int, QStringList> Titles;
        for (int Part = 1; Part <= Parts; ++Part) {
            EXPECT_EQ(MediaEnds[std::size_t(Part - 1)].first, Part);
            EXPECT_EQ(MediaEnds[std::size_t(Part - 1)].second,
                      Manager.GetExportRoot() + QStringLiteral("Media %1").arg(Part));
            const auto Back = ReadTestVault(CameraDir(P, Part), mkVideo);
            ASSERT_FALSE(Back.empty()) << Part;
            EXPECT_EQ(Back.front().Frame.Bytes,
                      Frames[std::size_t(C.PartStarts[std::size_t(Part - 1)])].Bytes)
                << Part;
            EXPECT_EQ(Back.front().Frame.FrameType, TestKeyFrameType) << Part;
            Joined.insert(Joined.end(), Back.begin(), Back.end());
            ExportedBytes += QFileInfo(DataFile(CameraDir(P, Part))).size();
            TBookmarkExportFile File;
            if (File.LoadFromFile(CameraDir(P, Part) + "/C.bkm"))
                for (const auto& B : File.Bookmarks)
                    Titles[Part] << B.Bookmark.Title;
        }
        ExpectSameFrames(Joined, Frames, "joined parts");
        EXPECT_LE(ExportedBytes, SourceBytes * 11 / 10);
        EXPECT_EQ(Titles[1], QStringList{"first"});
        EXPECT_EQ(Titles[Parts], QStringList{"last"});
    }
}

TEST_F(PlaybackExportManagerTest, UnreadableFramesAreReportedSkippedAndTheExportEnds) {
    auto& Broken = AddCamera("", "Broken", mkVideo, TestFrames("X", At(30, 0), 50, 100, 10), "x");
    auto& Fine = AddCamera("", "Fine", mkVideo, TestFrames("Y", At(30, 0), 50, 100, 10), "y");
    // The data file loses the bytes of its last ten frames.
    const QString Data = DataFile(Source.filePath("x"));
    std::int64_t Cut = 0;
    for (int i = 0; i < 40; ++i)
        Cut += Broken.Frames[std::size_t(i)].Bytes.size();
    ASSERT_TRUE(QFile::resize(Data, Cut));
    Attach();
    Export(Period(At(30, 0), At(31, 0)));
    EXPECT_FALSE(Ended.isEmpty());
    ASSERT_EQ(Errors.size(), 10u);
    for (const auto& [Layer, Code] : Errors) {
        EXPECT_EQ(Layer, Broken.Layer.get());
        EXPECT_TRUE(Code == ExportErrorDatabase || Code == ExportErrorReadingFrame) << int(Code);
    }
    ExpectSameFrames(ReadTestVault(CameraDir(Broken), mkVideo),
                     {Broken.Frames.begin(), Broken.Frames.begin() + 40}, "broken");
    ExpectSameFrames(ReadTestVault(CameraDir(Fine), mkVideo), Fine.Frames, "fine");
}

TEST_F(PlaybackExportManagerTest, ATamperedFrameStopsTheExportWithCodeOne) {
    auto& P = AddCamera("", "C", mkVideo, TestFrames("C", At(30, 0), 50, 100, 10), "c");
    // Frame 20's bytes change in the data file: its record fails the watermark check.
    const QString Data = DataFile(Source.filePath("c"));
    QFile File(Data);
    ASSERT_TRUE(File.open(QIODevice::ReadWrite));
    QByteArray All = File.readAll();
    const int At20 = int(All.indexOf(P.Frames[20].Bytes));
    ASSERT_GE(At20, 0);
    File.seek(At20 + 3);
    File.write("!");
    File.close();
    Attach();
    Export(Period(At(30, 0), At(31, 0)));
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].second, ExportErrorWatermark);
    EXPECT_TRUE(Ended.isEmpty());
    EXPECT_TRUE(MediaEnds.empty());
    EXPECT_EQ(Stopped, 1);
    // What was written before stays; the tampered frame is not written, since the export would
    // give it a valid watermark of its own.
    ExpectSameFrames(ReadTestVault(CameraDir(P), mkVideo), {P.Frames.begin(), P.Frames.begin() + 20},
                     "tampered");
}

TEST_F(PlaybackExportManagerTest, CameraNamesFromRecordingsStayInsideTheExport) {
    AddCamera("", "../x", mkVideo, TestFrames("C", At(30, 0), 5, 100, 1), "c1");
    AddCamera("a/..", "b", mkVideo, TestFrames("D", At(30, 0), 5, 100, 1), "c2");
    Attach();
    TPlaybackExportConfigData Config = Period(At(30, 0), At(31, 0));
    // Old vault files where a name taken as a path would lead.
    const QString Root = Target.path() + "/" + TPlaybackExportManager::PeriodFolderName(At(30, 0), At(31, 0));
    for (const QString& Victim : {Root + "/x/Dados/victim.dar", Root + "/Media 1/b/Dados/victim.dar"}) {
        QDir().mkpath(QFileInfo(Victim).path());
        QFile F(Victim);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    Export(Config);
    EXPECT_FALSE(Ended.isEmpty());
    EXPECT_TRUE(QFile::exists(Root + "/x/Dados/victim.dar"));
    EXPECT_TRUE(QFile::exists(Root + "/Media 1/b/Dados/victim.dar"));
    // Two camera folders, each right below the part folder, each holding its camera's frames.
    const QStringList Folders =
        QDir(Root + "/Media 1").entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    ASSERT_EQ(Folders.size(), 3) << Folders.join(",").toStdString();
    int Exported = 0;
    for (const QString& Folder : Folders)
        Exported += int(ReadTestVault(Root + "/Media 1/" + Folder, mkVideo).size());
    EXPECT_EQ(Exported, 10);
    QDirIterator It(Target.path(), QDir::Files, QDirIterator::Subdirectories);
    while (It.hasNext())
        EXPECT_TRUE(It.next().startsWith(Root + "/")) << It.filePath().toStdString();
}

TEST_F(PlaybackExportManagerTest, LayersCannotChangeWhileExportingAndEngineFailuresStopTheExport) {
    auto& P = AddCamera("", "C", mkVideo, TestFrames("C", At(30, 0), 20, 100, 5), "c");
    Attach();
    // A file stands where the camera's folder goes: the native engine cannot write.
    const QString Root = Target.path() + "/" + TPlaybackExportManager::PeriodFolderName(At(30, 0), At(31, 0));
    QDir().mkpath(Root + "/Media 1");
    QFile Blocker(Root + "/Media 1/C");
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    Blocker.close();
    TPlaybackExportConfigData Config = Period(At(30, 0), At(31, 0));
    Manager.StartExporting(Config, Target.path());
    auto Other = NewSharedWndObject<TPlaybackExportingLayer>();
    EXPECT_THROW(Manager.AddExportingLayer(Other.get()), Exception);
    EXPECT_THROW(Manager.ClearExportingLayers(), Exception);
    ASSERT_TRUE(WaitForExport());
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], std::make_pair(static_cast<TPlaybackExportingLayer*>(P.Layer.get()),
                                        ExportEventNativeWriteFailure));
    EXPECT_TRUE(Ended.isEmpty());
    EXPECT_EQ(Manager.GetExportedFrames(), 0);
}

TEST_F(PlaybackExportManagerTest, AFormatWithoutAnEngineIsReportedNotExported) {
    auto Previous = TPlaybackExportingEngineFactory::RegisterEngine(efJPEG, nullptr);
    AddCamera("", "C", mkVideo, TestFrames("C", At(30, 0), 20, 100, 5), "c");
    Attach();
    TPlaybackExportConfigData Config = Period(At(30, 0), At(31, 0));
    Config.MediaFormat = efJPEG;
    Export(Config);
    TPlaybackExportingEngineFactory::RegisterEngine(efJPEG, Previous);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].second, ExportEventJPEGWriteFailure);
    EXPECT_TRUE(Ended.isEmpty());
}

// An engine that keeps what it is given, for the formats whose engines live elsewhere.
struct TRecordedFrame {
    const TPlaybackExportingEngine* Engine;
    TMediaKind Kind;
    QByteArray Bytes;
};

class TRecordingEngine : public TPlaybackExportingEngine {
public:
    using TPlaybackExportingEngine::TPlaybackExportingEngine;
    bool ExportMediaFrame(const TMediaFrame& Frame, std::int32_t& ExportedBytes) override {
        ExportedBytes = Frame.Len;
        AddExportedBytes(Frame.Len);
        std::lock_guard Guard(Lock);
        Frames.push_back(
            {this, Frame.MediaKind, QByteArray(reinterpret_cast<const char*>(Frame.Data), Frame.Len)});
        Caption = CaptionText;
        Watermark = ExportWatermark;
        Encrypted = EncryptionActive() && EncryptionKey() == "k";
        return true;
    }
    static inline QString Caption;
    static inline TCameraWatermarkData Watermark;
    static inline bool Encrypted = false;
    static inline std::mutex Lock;
    static inline std::vector<TRecordedFrame> Frames;
    static inline std::vector<TRecordingEngine*> Created;
};

TEST_F(PlaybackExportManagerTest, AudioOfAnMP4ExportGoesIntoTheVideoLayersEngineWithTheCameraSettings) {
    auto Previous = TPlaybackExportingEngineFactory::RegisterEngine(
        efMP4, [](const TPlaybackExportConfigData& C, const QString& D, std::int32_t N) {
            auto Engine = std::make_unique<TRecordingEngine>(C, D, N);
            TRecordingEngine::Created.push_back(Engine.get());
            return Engine;
        });
    auto& Video = AddCamera("S", "C", mkVideo, TestFrames("v", At(30, 0), 20, 100, 5), "c");
    auto& Audio = AddCamera("S", "C", mkAudio, TestFrames("a", At(30, 0), 10, 200, 1), "c");
    Audio.Layer->MasterLayer = Video.Layer.get();
    Video.Layer->Description = "Front door";
    TCameraWatermarkData Mark;
    Mark.UseWatermark = true;
    Mark.Text.Text = "evidence";
    Video.Layer->SetExportWatermark(Mark);
    Video.Layer->SetExportEncryptionKey("k");
    int AudioReported = 0;
    Audio.Layer->OnFrameExported = [&](TPlaybackExportingLayer* Sender, TPlaybackErrorCode, const QByteArray&,
                                       const TPlaybackMetadata&) {
        EXPECT_EQ(Sender, Audio.Layer.get());
        ++AudioReported;
    };
    Attach();
    TPlaybackExportConfigData Config = Period(At(30, 0), At(31, 0));
    Config.MediaFormat = efMP4;
    Export(Config);
    TPlaybackExportingEngineFactory::RegisterEngine(efMP4, Previous);
    EXPECT_FALSE(Ended.isEmpty());
    EXPECT_EQ(AudioReported, 10);
    // One engine was made, the video layer's, and it received every frame of both: a second one
    // would make the camera's file again over the first one's.
    ASSERT_EQ(TRecordingEngine::Created.size(), 1u);
    std::map<TMediaKind, int> Kinds;
    for (const auto& F : TRecordingEngine::Frames) {
        EXPECT_EQ(F.Engine, TRecordingEngine::Created[0]);
        ++Kinds[F.Kind];
    }
    EXPECT_EQ(Kinds[mkVideo], 20);
    EXPECT_EQ(Kinds[mkAudio], 10);
    EXPECT_EQ(TRecordingEngine::Caption, QStringLiteral("Front door"));
    EXPECT_EQ(TRecordingEngine::Watermark, Mark);
    EXPECT_TRUE(TRecordingEngine::Encrypted);
    EXPECT_EQ(Manager.GetExportedSize(), Video.Layer->ExportedBytes());
    EXPECT_GT(Manager.GetExportedSize(), 0);
}

// An engine that takes every frame but cannot complete its files at the end.
class TUnfinishedEngine : public TPlaybackExportingEngine {
public:
    using TPlaybackExportingEngine::TPlaybackExportingEngine;
    bool ExportMediaFrame(const TMediaFrame& Frame, std::int32_t& ExportedBytes) override {
        ExportedBytes = Frame.Len;
        AddExportedBytes(Frame.Len);
        return true;
    }
    std::uint8_t Finish() override { return ExportEventMP4WriteFailure; }
};

// Files that could not be completed are no export: the failure is reported and the end is not
// announced as a success.
TEST_F(PlaybackExportManagerTest, AnEngineThatCannotCompleteItsFilesFailsTheExport) {
    auto Previous = TPlaybackExportingEngineFactory::RegisterEngine(
        efMP4, [](const TPlaybackExportConfigData& C, const QString& D, std::int32_t N) {
            return std::make_unique<TUnfinishedEngine>(C, D, N);
        });
    auto& P = AddCamera("", "C", mkVideo, TestFrames("C", At(30, 0), 20, 100, 5), "c");
    Attach();
    TPlaybackExportConfigData Config = Period(At(30, 0), At(31, 0));
    Config.MediaFormat = efMP4;
    Export(Config);
    TPlaybackExportingEngineFactory::RegisterEngine(efMP4, Previous);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], std::make_pair(static_cast<TPlaybackExportingLayer*>(P.Layer.get()),
                                        ExportEventMP4WriteFailure));
    EXPECT_TRUE(Ended.isEmpty());
    EXPECT_TRUE(MediaEnds.empty());
    EXPECT_EQ(Stopped, 1);
}

// An AVI export asks for its compressor before anything starts; a cancelled choice starts nothing.
TEST_F(PlaybackExportManagerTest, ACancelledCompressorChoiceStartsNoAVIExport) {
    AddCamera("", "C", mkVideo, TestFrames("C", At(30, 0), 20, 100, 5), "c");
    Attach();
    int Asked = 0;
    auto Previous = TGlobalAVIVideoOptions::SetChooser(
        [&Asked](const std::vector<TAVICompressorEntry>&, TAVICompressorChoice&) {
            ++Asked;
            return false;
        });
    int Started = 0;
    Manager.OnExportStarted = [&](TPlaybackExportManager*, const TPlaybackExportConfigData&) { ++Started; };
    TPlaybackExportConfigData Config = Period(At(30, 0), At(31, 0));
    Config.MediaFormat = efAvi;
    Manager.StartExporting(Config, Target.path());
    TGlobalAVIVideoOptions::SetChooser(Previous);
    EXPECT_EQ(Asked, 1);
    EXPECT_FALSE(Manager.IsExporting());
    EXPECT_EQ(Started, 0);
    EXPECT_EQ(Stopped, 0);
    EXPECT_TRUE(QDir(Target.path()).isEmpty());
}

// An engine whose writes wait until the test opens its gate; with FailFrom, the writes of frames
// from that time on fail as on a full disk.
class TGatedEngine : public TPlaybackExportingEngine {
public:
    using TPlaybackExportingEngine::TPlaybackExportingEngine;
    bool ExportMediaFrame(const TMediaFrame& Frame, std::int32_t& ExportedBytes) override {
        std::unique_lock Guard(Lock);
        ++Waiting;
        Changed.notify_all();
        Changed.wait(Guard, [] { return Open; });
        if (FailFrom > 0 && Ms(Frame.Timestamp) >= Ms(FailFrom)) {
            DoEvent(ExportEventJPEGWriteFailure);
            ++Failed;
            Changed.notify_all();
            return false;
        }
        Written.push_back(Frame.Timestamp);
        ExportedBytes = Frame.Len;
        AddExportedBytes(Frame.Len);
        return true;
    }
    // Makes the JPEG engines gated ones, with the gate closed; returns the engine it replaces.
    static auto Install() {
        {
            std::lock_guard Guard(Lock);
            Open = false;
            Waiting = 0;
            Written.clear();
            FailFrom = 0;
            Failed = 0;
        }
        return TPlaybackExportingEngineFactory::RegisterEngine(
            efJPEG, [](const TPlaybackExportConfigData& C, const QString& D, std::int32_t N) {
                return std::make_unique<TGatedEngine>(C, D, N);
            });
    }
    static void OpenGate() {
        {
            std::lock_guard Guard(Lock);
            Open = true;
        }
        Changed.notify_all();
    }
    static inline std::mutex Lock;
    static inline std::condition_variable Changed;
    static inline bool Open = false;
    static inline int Waiting = 0;
    static inline std::vector<TDateTime> Written;
    static inline TDateTime FailFrom = 0;
    static inline int Failed = 0;
};

// The next frames are read while the first is still being written, but no more than the frames
// the manager lets wait for their writes; every frame is written, in order, once the writes go on.
TEST_F(PlaybackExportManagerTest, ReadingGoesOnWhileFramesAreWrittenWithinItsBound) {
    auto Previous = TGatedEngine::Install();
    auto& P = AddCamera("", "C", mkVideo, TestFrames("C", At(30, 0), 200, 40, 10), "c");
    int Requested = 0;
    P.Layer->OnGetFrame = [&](TRequestWatchingLayer*, std::int64_t) { ++Requested; };
    Attach();
    TPlaybackExportConfigData Config = Period(At(30, 0), At(31, 0));
    Config.MediaFormat = efJPEG;
    Manager.StartExporting(Config, Target.path());
    // The first write waits at the gate; the reading goes on until the bound.
    ASSERT_TRUE(SettleUntil([&] {
        std::lock_guard Guard(TGatedEngine::Lock);
        return TGatedEngine::Waiting == 1 && Requested >= TPlaybackExportManager::MaxFramesInFlight;
    }));
    Settle();
    EXPECT_EQ(Requested, TPlaybackExportManager::MaxFramesInFlight);
    EXPECT_EQ(Manager.ExportedFrameCount(), 0);
    TGatedEngine::OpenGate();
    ASSERT_TRUE(WaitForExport());
    TPlaybackExportingEngineFactory::RegisterEngine(efJPEG, Previous);
    EXPECT_FALSE(Ended.isEmpty());
    EXPECT_TRUE(Errors.empty());
    EXPECT_EQ(Manager.ExportedFrameCount(), 200);
    ASSERT_EQ(TGatedEngine::Written.size(), P.Frames.size());
    for (std::size_t i = 0; i < P.Frames.size(); ++i)
        EXPECT_EQ(Ms(TGatedEngine::Written[i]), Ms(P.Frames[i].Timestamp)) << i;
}

// The frames a pass of the export job wrote come back together; a stop in the middle of them
// reports none after it, and the export neither ends nor stops twice; its count is what was
// written.
TEST_F(PlaybackExportManagerTest, AStopAmongFramesWrittenTogetherReportsNoneAfterIt) {
    auto Previous = TGatedEngine::Install();
    auto& P = AddCamera("", "C", mkVideo, TestFrames("C", At(30, 0), 200, 40, 10), "c");
    int Reported = 0;
    P.Layer->OnFrameExported = [&](TPlaybackExportingLayer*, TPlaybackErrorCode, const QByteArray&,
                                   const TPlaybackMetadata&) { ++Reported; };
    Attach();
    int Progress = 0;
    Manager.OnExportProgress = [&](TPlaybackExportManager* Sender) {
        if (++Progress == 10)
            Sender->StopExporting(false);
    };
    TPlaybackExportConfigData Config = Period(At(30, 0), At(31, 0));
    Config.MediaFormat = efJPEG;
    Manager.StartExporting(Config, Target.path());
    // The frames wait behind the first write; then a pass writes many of them at once.
    ASSERT_TRUE(SettleUntil([&] {
        std::lock_guard Guard(TGatedEngine::Lock);
        return TGatedEngine::Waiting == 1 && P.Layer->QueuedFrameCount() > 10;
    }));
    TGatedEngine::OpenGate();
    ASSERT_TRUE(WaitForExport());
    Settle();
    TPlaybackExportingEngineFactory::RegisterEngine(efJPEG, Previous);
    {
        // The count is what the files hold: also the frames written after the last one reported.
        std::lock_guard Guard(TGatedEngine::Lock);
        EXPECT_GT(TGatedEngine::Written.size(), 10u);
        EXPECT_EQ(Manager.ExportedFrameCount(), std::int64_t(TGatedEngine::Written.size()));
    }
    EXPECT_EQ(Progress, 10);
    EXPECT_EQ(Reported, 10);
    EXPECT_EQ(Manager.GetExportEnd(), eeFailed);
    EXPECT_EQ(Stopped, 1);
    EXPECT_TRUE(Ended.isEmpty());
    EXPECT_TRUE(MediaEnds.empty());
}

// A protected export stopped while frames are still being enciphered ahead of their writes leaves
// nothing of them to the next export, which writes every frame under its own key.
TEST_F(PlaybackExportManagerTest, AnExportAfterOneStoppedMidWayWritesEveryFrameUnderItsKey) {
    auto& P = AddCamera("", "C", mkVideo, TestFrames("C", At(30, 0), 300, 40, 10), "c");
    Attach();
    P.Layer->SetExportEncryptionKey("first key");
    Manager.OnExportProgress = [](TPlaybackExportManager* Sender) {
        if (Sender->ExportedFrameCount() == 20)
            Sender->StopExporting(false);
    };
    Export(Period(At(30, 0), At(31, 0)));
    EXPECT_TRUE(Ended.isEmpty());
    EXPECT_GE(Manager.ExportedFrameCount(), 20);
    Manager.OnExportProgress = nullptr;
    P.Layer->SetExportEncryptionKey("second key");
    const QTemporaryDir Second;
    TPlaybackExportConfigData Config = Period(At(30, 0), At(31, 0));
    Manager.StartExporting(Config, Second.path());
    ASSERT_TRUE(WaitForExport());
    EXPECT_FALSE(Ended.isEmpty());
    EXPECT_TRUE(Errors.empty());
    ExpectSameFrames(ReadTestVault(CameraDir(P), mkVideo, "second key"), P.Frames, "second");
}

TEST_F(PlaybackExportManagerTest, AKilledExportKeepsEveryFrameItReportedWritten) {
    // The child process runs this test again from its start: it finds the target folder of the
    // parent in the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* Variable = "KESTROVA_KILLED_EXPORT_DIR";
    if (qEnvironmentVariableIsEmpty(Variable))
        qputenv(Variable, Target.path().toUtf8());
    const QString Dir = qEnvironmentVariable(Variable);
    auto& P = AddCamera("", "C", mkVideo, TestFrames("C", At(30, 0), 400, 40, 10), "c");
    Attach();
    EXPECT_EXIT(
        {
            Manager.OnExportProgress = [this](TPlaybackExportManager* Sender) {
                if (Sender->GetExportedFrames() == 150) {
                    // This process's own temporary folders would outlive it.
                    QDir(Source.path()).removeRecursively();
                    QDir(Target.path()).removeRecursively();
                    std::raise(SIGKILL);
                }
            };
            TPlaybackExportConfigData Config = Period(At(30, 0), At(31, 0));
            Manager.StartExporting(Config, Dir);
            WaitForExport();
            std::exit(0);
        },
        testing::KilledBySignal(SIGKILL), "");
    const QString Root = Dir + "/" + TPlaybackExportManager::PeriodFolderName(At(30, 0), At(31, 0));
    const auto Back = ReadTestVault(Root + "/Media 1/C", mkVideo);
    ASSERT_GE(Back.size(), 150u);
    ExpectSameFrames(Back, {P.Frames.begin(), P.Frames.begin() + std::ptrdiff_t(Back.size())}, "killed");
    qunsetenv(Variable);
}

// A stop that lands while frames read wait to be written: what was read and not written is not
// exported, so the export is stopped, not complete, and says what its files hold: its count and
// the time through which it holds the period are those of the frames written.
TEST_F(PlaybackExportManagerTest, AStopAmongFramesReadAndNotWrittenSaysWhatTheFilesHold) {
    auto& P = AddCamera("", "C", mkVideo, TestFrames("C", At(30, 0), 40, 100, 10), "c");
    Attach();
    // The write of frame 10 waits at the gate while the frames after it are read.
    TExportWriteGate Gate(efNative, P.Frames[10].Timestamp);
    TPlaybackExportConfigData Config = Period(At(30, 0), At(31, 0));
    Manager.StartExporting(Config, Target.path());
    StopAtGate(Gate, 1);
    EXPECT_FALSE(Manager.IsExporting());
    EXPECT_EQ(Manager.GetExportEnd(), eeStopped);
    EXPECT_TRUE(Errors.empty());
    EXPECT_FALSE(Ended.isEmpty());
    // The frame at the gate was written as the gate opened; those read behind it were not.
    ExpectSameFrames(ReadTestVault(CameraDir(P), mkVideo), {P.Frames.begin(), P.Frames.begin() + 11}, "C");
    EXPECT_EQ(Manager.ExportedFrameCount(), 11);
    EXPECT_EQ(Ms(Manager.GetHeldUntil()), Ms(P.Frames[11].Timestamp) - 1);
}

// The period a stopped export holds runs through the time when every camera holds every picture
// its recordings have up to it: a camera whose recording ends early, or pauses, holds all it has
// there and shortens nothing.
TEST_F(PlaybackExportManagerTest, AnotherCamerasGapOrEarlyEndDoesNotShortenThePeriodHeld) {
    std::vector<TExportTestFrame> Gap = TestFrames("G", At(30, 0), 50, 100, 10);
    const std::vector<TExportTestFrame> AfterGap = TestFrames("H", At(30, 50), 100, 100, 10);
    Gap.insert(Gap.end(), AfterGap.begin(), AfterGap.end());
    struct TCase {
        const char* Name;
        std::vector<TExportTestFrame> Second;
    };
    const TCase Cases[] = {{"a recording that ends 1.9 s in", TestFrames("E", At(30, 0), 20, 100, 10)},
                           {"a recording paused from 10:30:05 to 10:30:50", Gap}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Manager.ClearExportingLayers();
        Cameras.clear();
        auto& A =
            AddCamera("", "A", mkVideo, TestFrames("A", At(30, 0), 400, 100, 10), QString("a") + C.Name);
        AddCamera("", "B", mkVideo, C.Second, QString("b") + C.Name);
        Attach();
        // The first camera writes through 10:30:20; the second all it has before.
        TExportWriteGate Gate(efNative, At(30, 20));
        TPlaybackExportConfigData Config = Period(At(30, 0), At(31, 0));
        Manager.StartExporting(Config, Target.path());
        StopAtGate(Gate, 1);
        EXPECT_EQ(Manager.GetExportEnd(), eeStopped);
        ASSERT_EQ(ReadTestVault(CameraDir(A), mkVideo).size(), 201u);
        EXPECT_EQ(Ms(Manager.GetHeldUntil()), Ms(At(30, 20, 100)) - 1);
    }
}

// The person stops an export while frames read wait to be written. The stop cuts every camera at
// the moment the export reached, not where each camera's job happened to be, and the count, the
// period held (and so the folder's name) and the files agree. Once as the person does it, from the
// progress line at 200 pictures counted, over "Short" (two seconds) and "Whole" (a minute), both
// from 10:30:00: Short's frames, read long before, are all written, Whole's read after that moment
// are not. Once with one camera's writing held behind another's, as a busy machine may leave it:
// "Slow", two pictures a second, has its job held from 10:30:18.5 with its pictures of 10:30:19.0
// and 10:30:19.5 read behind it, while "Fast", ten a second, is writing its picture of 10:30:19.0
// (held at the gate as the stop comes) with the pictures after it read too. The moment reached is
// that picture's, the one being written: every camera is written through 10:30:19.0, Slow's
// picture of that moment included, and nothing after it, so that the folder (through
// 10:30:19.099, Fast's next picture being due at 10:30:19.1) names the period every file holds and
// no file holds a picture after it.
TEST_F(PlaybackExportManagerTest, AStopHoldsEveryCameraUpToTheMomentTheExportReachedWhicheverWritesBehind) {
    TPlaybackExportConfigData Config = Period(At(30, 0), At(31, 0));
    {
        SCOPED_TRACE("stopped from the progress line");
        auto& Short = AddCamera("", "Short", mkVideo, TestFrames("S", At(30, 0), 20, 100, 10), "short");
        auto& Whole = AddCamera("", "Whole", mkVideo, TestFrames("W", At(30, 0), 600, 100, 10), "whole");
        Attach();
        Manager.OnExportProgress = [](TPlaybackExportManager* Sender) {
            if (Sender->ExportedFrameCount() == 200)
                Sender->StopExporting(true);
        };
        Manager.StartExporting(Config, Target.filePath("progress"));
        ASSERT_TRUE(WaitForExport());
        Settle();
        Manager.OnExportProgress = nullptr;
        EXPECT_EQ(Manager.GetExportEnd(), eeStopped);
        EXPECT_TRUE(Errors.empty());
        EXPECT_FALSE(Ended.isEmpty());
        ExpectSameFrames(ReadTestVault(CameraDir(Short), mkVideo), Short.Frames, "Short");
        const std::vector<TReadBackFrame> Back = ReadTestVault(CameraDir(Whole), mkVideo);
        ASSERT_GE(Back.size(), 180u);
        ASSERT_LT(Back.size(), Whole.Frames.size());
        ExpectSameFrames(Back, {Whole.Frames.begin(), Whole.Frames.begin() + std::ptrdiff_t(Back.size())},
                         "Whole");
        EXPECT_EQ(Manager.ExportedFrameCount(), std::int64_t(Short.Frames.size() + Back.size()));
        EXPECT_EQ(Ms(Manager.GetHeldUntil()), Ms(Whole.Frames[Back.size()].Timestamp) - 1);
    }
    {
        SCOPED_TRACE("Slow's writing held behind Fast's");
        Manager.ClearExportingLayers();
        Cameras.clear();
        Ended.clear();
        auto& Slow = AddCamera("", "Slow", mkVideo, TestFrames("L", At(30, 0), 120, 500, 1), "slow");
        auto& Fast = AddCamera("", "Fast", mkVideo, TestFrames("F", At(30, 0), 600, 100, 10), "fast");
        Attach();
        TExportWriteGate Gate(efNative,
                              {{"Slow", Slow.Frames[37].Timestamp}, {"Fast", Fast.Frames[190].Timestamp}});
        Manager.StartExporting(Config, Target.filePath("held"));
        // Both jobs wait at the gate, Slow's with its pictures of 10:30:19.0 and 10:30:19.5 read
        // behind it; the gate opens once the stop has taken the frames read out of the jobs' way.
        ASSERT_TRUE(SettleUntil([&] { return Gate.Waiting() == 2 && Slow.Layer->QueuedFrameCount() >= 2; }));
        Gate.OpenOnceDropped({Slow.Layer.get(), Fast.Layer.get()});
        Manager.StopExporting(true);
        Settle();
        EXPECT_EQ(Manager.GetExportEnd(), eeStopped);
        EXPECT_TRUE(Errors.empty());
        EXPECT_FALSE(Ended.isEmpty());
        ExpectSameFrames(ReadTestVault(CameraDir(Slow), mkVideo),
                         {Slow.Frames.begin(), Slow.Frames.begin() + 39}, "Slow");
        ExpectSameFrames(ReadTestVault(CameraDir(Fast), mkVideo),
                         {Fast.Frames.begin(), Fast.Frames.begin() + 191}, "Fast");
        EXPECT_EQ(Manager.ExportedFrameCount(), 39 + 191);
        EXPECT_EQ(Ms(Manager.GetHeldUntil()), Ms(At(30, 19, 100)) - 1);
        EXPECT_EQ(TPlaybackExportManager::PeriodFolderName(Config.InitialTime, Manager.GetHeldUntil())
                      .toStdString(),
                  "2020.09.15.10.30.00 - 2020.09.15.10.30.19");
    }
}

// Two cameras record their pictures at the same times. The first camera's picture of 10:30:10 is
// read, the second's never is (its reading holds that request): the first camera's is not
// written meanwhile, though its job has nothing else to do, since the second's may yet come; a
// stop then ends both cameras before 10:30:10, and the folder names the period both hold.
TEST_F(PlaybackExportManagerTest, AFrameIsNotWrittenBeforeEveryCameraHasReadItsOwnOfThatMoment) {
    auto& First = AddCamera("", "First", mkVideo, TestFrames("A", At(30, 0), 600, 100, 10), "first");
    auto& Second = AddCamera("", "Second", mkVideo, TestFrames("B", At(30, 0), 600, 100, 10), "second");
    Second.Layer->HoldFrame = 100;
    Attach();
    TPlaybackExportConfigData Config = Period(At(30, 0), At(31, 0));
    Manager.StartExporting(Config, Target.path());
    // Everything before 10:30:10 is written; the first camera's picture of 10:30:10 waits.
    ASSERT_TRUE(SettleUntil([&] {
        return Second.Layer->Reading && Second.Layer->Reading->Held &&
               First.Layer->LastWrittenFrame() == 99 && Second.Layer->LastWrittenFrame() == 99 &&
               First.Layer->QueuedFrameCount() == 1;
    }));
    Settle();
    EXPECT_EQ(First.Layer->LastWrittenFrame(), 99);
    Manager.StopExporting(true);
    Settle();
    EXPECT_EQ(Manager.GetExportEnd(), eeStopped);
    EXPECT_TRUE(Errors.empty());
    for (const TCameraPipeline* P : {&First, &Second})
        ExpectSameFrames(ReadTestVault(CameraDir(*P), mkVideo), {P->Frames.begin(), P->Frames.begin() + 100},
                         P->Camera);
    EXPECT_EQ(Ms(Manager.GetHeldUntil()), Ms(At(30, 10)) - 1);
}

// A camera whose recordings can no longer be read midway (its session closed under the export,
// so that its frames are answered "session not opened") leaves frames of the period out: that is
// told, and the export is no success, also though the camera went on to its end.
TEST_F(PlaybackExportManagerTest, ARecordingThatCanNoLongerBeReadMidwayIsToldAndFailsTheExport) {
    auto Fake = NewFakePipeline<TRequestWatchingLayer>(NumberedFrames(60, 10), mkVideo, false);
    Fake.Driver->FirstTime = At(30, 0);
    Fake.Driver->FramesPerSecond = 10;
    for (std::int64_t i = 20; i < 60; ++i)
        Fake.Driver->FrameErrors[i] = peSessionNotOpened;
    Fake.Layer->Connect();
    Settle();
    TPlaybackSessionData Data;
    Data.Camera = "C";
    Fake.Layer->OpenPlaybackSession(Data);
    Settle();
    auto& P = Cameras.emplace_back();
    P.Camera = "C";
    P.Layer = std::move(Fake.Layer);
    Attach();
    // Frames 0 to 50 of the fake's ten a second.
    Export(Period(At(30, 0), At(30, 5)));
    ASSERT_FALSE(Errors.empty());
    for (const auto& [Layer, Code] : Errors)
        EXPECT_EQ(
            std::make_pair(Layer, Code),
            std::make_pair(static_cast<TPlaybackExportingLayer*>(P.Layer.get()), ExportErrorReadingFrame));
    EXPECT_EQ(Manager.GetExportEnd(), eeFailed);
    EXPECT_EQ(ReadTestVault(CameraDir(P), mkVideo).size(), 20u);
    EXPECT_EQ(Manager.ExportedFrameCount(), 20);
}

// A write that fails as the person's stop comes is told and fails the export: a failure is never
// lost to a stop.
TEST_F(PlaybackExportManagerTest, AWriteFailureMetAsTheStopComesFailsTheExport) {
    auto& P = AddCamera("", "C", mkVideo, TestFrames("C", At(30, 0), 40, 100, 10), "c");
    Attach();
    // The write of frame 10 waits at the gate, then fails as on a full disk.
    TExportWriteGate Gate(efNative, P.Frames[10].Timestamp, ExportEventNativeWriteFailure);
    TPlaybackExportConfigData Config = Period(At(30, 0), At(31, 0));
    Manager.StartExporting(Config, Target.path());
    StopAtGate(Gate, 1);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], std::make_pair(static_cast<TPlaybackExportingLayer*>(P.Layer.get()),
                                        ExportEventNativeWriteFailure));
    EXPECT_EQ(Manager.GetExportEnd(), eeFailed);
    EXPECT_TRUE(Ended.isEmpty());
    EXPECT_EQ(Manager.ExportedFrameCount(), 10);
}

// An engine that keeps what it takes and writes it in blocks of five frames, the last one when its
// files are completed; its files hold the frames of the blocks written. With Fail, the third block
// cannot be written, as on a full disk; with Lose, completing the files finds no room for their
// index but after the first block.
class TBlockEngine : public TPlaybackExportingEngine {
public:
    using TPlaybackExportingEngine::TPlaybackExportingEngine;
    bool ExportMediaFrame(const TMediaFrame& Frame, std::int32_t& ExportedBytes) override {
        if (failed_)
            return false;
        ExportedBytes = Frame.Len;
        AddExportedBytes(Frame.Len);
        kept_.push_back(Frame.Timestamp);
        if (kept_.size() < 5)
            return true;
        if (++blocks_ == 3 && Fail) {
            failed_ = true;
            DoEvent(ExportEventMP4WriteFailure);
            return false;
        }
        inFiles_ = kept_.back();
        if (blocks_ == 1)
            firstBlock_ = inFiles_;
        kept_.clear();
        return true;
    }
    std::uint8_t Finish() override {
        if (Lose) {
            inFiles_ = firstBlock_;
            return ExportEventMP4WriteFailure;
        }
        if (failed_)
            return ExportEventMP4WriteFailure;
        if (!kept_.empty())
            inFiles_ = kept_.back();
        kept_.clear();
        return 0;
    }
    std::optional<TDateTime> FramesInFiles(TMediaKind) const override { return inFiles_; }
    static inline bool Fail = false;
    static inline bool Lose = false;

private:
    std::vector<TDateTime> kept_;
    int blocks_ = 0;
    bool failed_ = false;
    TDateTime inFiles_ = 0;
    TDateTime firstBlock_ = 0;
};

// The frames an engine took count as exported once its files hold them: after a failed write the
// count is what the files hold, not what the engine was given.
TEST_F(PlaybackExportManagerTest, TheCountIsWhatTheFilesHoldAlsoAfterAFailedWrite) {
    auto Previous = TPlaybackExportingEngineFactory::RegisterEngine(
        efMP4, [](const TPlaybackExportConfigData& C, const QString& D, std::int32_t N) {
            return std::make_unique<TBlockEngine>(C, D, N);
        });
    struct TCase {
        const char* Name;
        bool Fail;
        bool Lose;
        std::int64_t Count;
        TPlaybackExportEnd End;
    };
    for (const TCase& C :
         {TCase{"the third block fails", true, false, 10, eeFailed},
          TCase{"the last two are written as the files complete", false, false, 12, eeComplete},
          TCase{"completing the files keeps the first block only", false, true, 5, eeFailed}}) {
        SCOPED_TRACE(C.Name);
        Manager.ClearExportingLayers();
        Cameras.clear();
        Errors.clear();
        TBlockEngine::Fail = C.Fail;
        TBlockEngine::Lose = C.Lose;
        AddCamera("", "C", mkVideo, TestFrames("C", At(30, 0), C.Fail ? 40 : 12, 100, 10),
                  QString("c") + C.Name);
        Attach();
        TPlaybackExportConfigData Config = Period(At(30, 0), At(31, 0));
        Config.MediaFormat = efMP4;
        Export(Config);
        EXPECT_EQ(Manager.ExportedFrameCount(), C.Count);
        EXPECT_EQ(Manager.GetExportEnd(), C.End);
        EXPECT_EQ(Errors.size(), C.Fail || C.Lose ? 1u : 0u);
    }
    TPlaybackExportingEngineFactory::RegisterEngine(efMP4, Previous);
}

// An engine that answers for each frame as the test scripts it by the frame's number (its bytes
// say "<camera>#<n>|"), and whose files hold what it took, of each kind, only once they are
// complete: Lost pictures and SoundLost sound frames it cannot write, LeftOut pictures it leaves
// out on purpose, SoundLeftOut leaves out every sound frame; it takes the others.
class TScriptedEngine : public TPlaybackExportingEngine {
public:
    using TPlaybackExportingEngine::TPlaybackExportingEngine;
    bool ExportMediaFrame(const TMediaFrame& Frame, std::int32_t& ExportedBytes) override {
        const QByteArray Bytes(reinterpret_cast<const char*>(Frame.Data), Frame.Len);
        const int Number =
            Bytes.mid(Bytes.indexOf('#') + 1, Bytes.indexOf('|') - Bytes.indexOf('#') - 1).toInt();
        if (Frame.MediaKind == mkAudio && SoundLeftOut)
            return LeaveOut();
        if (Frame.MediaKind == mkAudio &&
            std::find(SoundLost.begin(), SoundLost.end(), Number) != SoundLost.end())
            return false;
        if (Frame.MediaKind == mkVideo && std::find(Lost.begin(), Lost.end(), Number) != Lost.end())
            return false;
        if (Frame.MediaKind == mkVideo && std::find(LeftOut.begin(), LeftOut.end(), Number) != LeftOut.end())
            return LeaveOut();
        taken_[Frame.MediaKind] = Frame.Timestamp;
        ExportedBytes = Frame.Len;
        AddExportedBytes(Frame.Len);
        return true;
    }
    std::uint8_t Finish() override {
        inFiles_ = taken_;
        return 0;
    }
    std::optional<TDateTime> FramesInFiles(TMediaKind Kind) const override {
        const auto held = inFiles_.find(Kind);
        return held == inFiles_.end() ? 0 : held->second;
    }
    static inline std::vector<int> Lost;
    static inline std::vector<int> LeftOut;
    static inline std::vector<int> SoundLost;
    static inline bool SoundLeftOut = false;

private:
    std::map<TMediaKind, TDateTime> taken_;
    std::map<TMediaKind, TDateTime> inFiles_;
};

// Only the pictures an engine took count as exported, and the end says what became of the rest:
// pictures left out on purpose and sound the format leaves out take nothing away from a complete
// export, and the total no longer names those pictures; pictures and blocks of sound that could
// not be written are told with their number, each kind for its own layer, once the export
// stopped, and the export is no success. Sound that goes on after the last picture is complete
// once the files hold it.
TEST_F(PlaybackExportManagerTest, FramesNotWrittenAreToldWithTheirNumberAndLeftOutOnesAreNoLoss) {
    auto Previous = TPlaybackExportingEngineFactory::RegisterEngine(
        efMP4, [](const TPlaybackExportConfigData& C, const QString& D, std::int32_t N) {
            return std::make_unique<TScriptedEngine>(C, D, N);
        });
    struct TCase {
        const char* Name;
        std::vector<int> Lost;
        std::vector<int> LeftOut;
        bool SoundLeftOut;
        std::vector<int> SoundLost;
        std::int64_t Count;
        std::int64_t Total;
        TPlaybackExportEnd End;
    };
    const TCase Cases[] = {
        {"every picture and the sound after them", {}, {}, false, {}, 20, 20, eeComplete},
        {"pictures and sound left out", {}, {3, 4, 19}, true, {}, 17, 17, eeComplete},
        {"three pictures lost, the last one among them", {5, 6, 19}, {3}, false, {}, 16, 19, eeFailed},
        {"two blocks of sound lost, the last one after the pictures",
         {},
         {},
         false,
         {7, 24},
         20,
         20,
         eeFailed},
        {"a picture and the first block of sound lost", {5}, {}, false, {0}, 19, 20, eeFailed},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Manager.ClearExportingLayers();
        Cameras.clear();
        Errors.clear();
        Ended.clear();
        TScriptedEngine::Lost = C.Lost;
        TScriptedEngine::LeftOut = C.LeftOut;
        TScriptedEngine::SoundLeftOut = C.SoundLeftOut;
        TScriptedEngine::SoundLost = C.SoundLost;
        // Twenty pictures to 10:30:01.900, and sound to 10:30:02.400.
        auto& Video =
            AddCamera("", "C", mkVideo, TestFrames("C", At(30, 0), 20, 100, 5), QString("c") + C.Name);
        auto& Audio =
            AddCamera("", "C", mkAudio, TestFrames("a", At(30, 0), 25, 100, 1), QString("c") + C.Name);
        Audio.Layer->MasterLayer = Video.Layer.get();
        Attach();
        TPlaybackExportConfigData Config = Period(At(30, 0), At(31, 0));
        Config.MediaFormat = efMP4;
        Export(Config);
        EXPECT_EQ(Manager.TotalFrameCount(), C.Total);
        EXPECT_EQ(Manager.ExportedFrameCount(), C.Count);
        EXPECT_EQ(Manager.GetExportEnd(), C.End);
        EXPECT_EQ(Video.Layer->FramesNotWritten(), std::int64_t(C.Lost.size()));
        EXPECT_EQ(Audio.Layer->FramesNotWritten(), std::int64_t(C.SoundLost.size()));
        std::vector<std::pair<TPlaybackExportingLayer*, std::uint8_t>> Told;
        if (!C.Lost.empty())
            Told.emplace_back(Video.Layer.get(), ExportErrorFramesNotWritten);
        if (!C.SoundLost.empty())
            Told.emplace_back(Audio.Layer.get(), ExportErrorFramesNotWritten);
        EXPECT_EQ(Errors, Told);
        EXPECT_FALSE(Ended.isEmpty()) << "the files of an export that read its period are completed";
    }
    TScriptedEngine::SoundLost.clear();
    TPlaybackExportingEngineFactory::RegisterEngine(efMP4, Previous);
}

// An AVI writes the sound as it decodes it: blocks of sound that cannot be decoded are lost, not
// left out. The export holds every picture and every other block, in order, and fails naming the
// camera's sound with the number of blocks it lost.
TEST_F(PlaybackExportManagerTest, SoundAnAVICannotDecodeIsToldWithTheNumberOfItsBlocks) {
    RebindCodecLibraries();
    const QTemporaryDir Work;
    const std::vector<TElementaryFrame> Stream = NumberedElementaryStream(Work, 64, 48, 20, 10);
    ASSERT_EQ(Stream.size(), 20u);
    // Ten pictures a second and 20 ms blocks of sound from 10:30:00 to 10:30:02.
    std::vector<TExportTestFrame> Pictures;
    for (int i = 0; i < 20; ++i)
        Pictures.push_back({IncMilliSecond(At(30, 0), 100 * i), Stream[std::size_t(i)].FrameType,
                            Stream[std::size_t(i)].Data});
    const std::vector<int> Damaged = {7, 20, 21, 22, 23, 24};
    std::vector<TExportTestFrame> Blocks;
    QByteArray Decodable;
    for (int i = 0; i < 100; ++i) {
        const TEngineTestFrame Block = PCMBlock(20 * i, QByteArray(640, char('a' + i % 26)));
        const bool damaged = std::find(Damaged.begin(), Damaged.end(), i) != Damaged.end();
        if (!damaged)
            Decodable += QByteArray(640, char('a' + i % 26));
        Blocks.push_back({IncMilliSecond(At(30, 0), 20 * i), Block.Code,
                          damaged ? QByteArray(Block.Data.size(), 'x') : Block.Data});
    }
    auto& Video = AddCamera("", "C", mkVideo, Pictures, "c");
    auto& Audio = AddCamera("", "C", mkAudio, Blocks, "c");
    Audio.Layer->MasterLayer = Video.Layer.get();
    Attach();
    TPlaybackExportConfigData Config = Period(At(30, 0), At(31, 0));
    Config.MediaFormat = efAvi;
    Export(Config);
    EXPECT_EQ(Errors, (std::vector<std::pair<TPlaybackExportingLayer*, std::uint8_t>>{
                          {Audio.Layer.get(), ExportErrorFramesNotWritten}}));
    EXPECT_EQ(Audio.Layer->FramesNotWritten(), std::int64_t(Damaged.size()));
    EXPECT_EQ(Video.Layer->FramesNotWritten(), 0);
    EXPECT_EQ(Manager.GetExportEnd(), eeFailed);
    EXPECT_EQ(Manager.ExportedFrameCount(), 20);
    const QString File = CameraDir(Video) + QStringLiteral("/Video_1.avi");
    std::vector<int> Numbers(20);
    std::iota(Numbers.begin(), Numbers.end(), 0);
    EXPECT_EQ(ReadVideo(File).Numbers, Numbers);
    // The silence that keeps the sound after the longer loss at its time aside, the blocks that
    // decode one after the other.
    QByteArray Sound = ReadAudio(File).Samples;
    Sound.erase(std::remove(Sound.begin(), Sound.end(), '\0'), Sound.end());
    EXPECT_TRUE(Sound == Decodable) << Sound.size() << " bytes of sound, " << Decodable.size()
                                    << " decodable";
}

// A JPEG export with a rate limit names as its total the pictures the limit keeps of each camera's
// period, judged by the recordings' own times, before the first picture is written: a gap keeps
// none, and with intervals of ten seconds or more each picture waits for a key frame.
TEST_F(PlaybackExportManagerTest, AJPEGExportsTotalIsThePicturesItsRateLimitKeeps) {
    auto Previous = TPlaybackExportingEngineFactory::RegisterEngine(
        efJPEG, [](const TPlaybackExportConfigData& C, const QString& D, std::int32_t N) {
            return std::make_unique<TRecordingEngine>(C, D, N);
        });
    // Ten seconds at ten frames a second, then after a pause of 30 s ten more seconds.
    std::vector<TExportTestFrame> Paused = TestFrames("P", At(30, 0), 100, 100, 10);
    const std::vector<TExportTestFrame> Resumed = TestFrames("R", At(30, 40), 100, 100, 10);
    Paused.insert(Paused.end(), Resumed.begin(), Resumed.end());
    struct TCase {
        const char* Name;
        std::int32_t Rate;
        TFrameRateMetric Metric;
        std::vector<TExportTestFrame> Frames;
        std::int64_t Total;
    };
    const TCase Cases[] = {
        {"2 a second", 2, frmSecond, TestFrames("C", At(30, 0), 100, 100, 10), 20},
        {"2 a second over a pause", 2, frmSecond, Paused, 40},
        // Due at 0, 15 (key frame at 20 s), 30 and 45 s (key frame at 50 s).
        {"4 a minute", 4, frmMinute, TestFrames("K", At(30, 0), 60, 1000, 10), 4},
        {"30 a second: every picture", 30, frmSecond, TestFrames("E", At(30, 0), 50, 100, 10), 50},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Manager.ClearExportingLayers();
        Cameras.clear();
        AddCamera("", "C", mkVideo, C.Frames, QString("j") + C.Name);
        Attach();
        TPlaybackExportConfigData Config = Period(At(30, 0), At(32, 0));
        Config.MediaFormat = efJPEG;
        Config.JPEGOptions.FrameRateLimit.LimitFrameRate = true;
        Config.JPEGOptions.FrameRateLimit.FrameRate = C.Rate;
        Config.JPEGOptions.FrameRateLimit.FrameRateMetric = C.Metric;
        // The total is known when the first picture is counted.
        std::int64_t TotalAtFirst = -1;
        Manager.OnExportProgress = [&](TPlaybackExportManager*) {
            if (TotalAtFirst < 0)
                TotalAtFirst = Manager.TotalFrameCount();
        };
        Export(Config);
        Manager.OnExportProgress = nullptr;
        EXPECT_EQ(TotalAtFirst, C.Total);
        EXPECT_EQ(Manager.TotalFrameCount(), C.Total);
        EXPECT_TRUE(Errors.empty());
    }
    TPlaybackExportingEngineFactory::RegisterEngine(efJPEG, Previous);
}

// A write that fails while the results written before it are still being handed on, when a
// progress handler stops the export among those: the failure reaches the end of the export, never
// dropped as belonging to an export that had ended.
TEST_F(PlaybackExportManagerTest, AFailureBehindTheFrameAProgressHandlerStopsAtFailsTheExport) {
    auto Previous = TGatedEngine::Install();
    auto& P = AddCamera("", "C", mkVideo, TestFrames("C", At(30, 0), 200, 40, 10), "c");
    Attach();
    Manager.OnExportProgress = [](TPlaybackExportManager* Sender) { Sender->StopExporting(true); };
    TPlaybackExportConfigData Config = Period(At(30, 0), At(31, 0));
    Config.MediaFormat = efJPEG;
    Manager.StartExporting(Config, Target.path());
    ASSERT_TRUE(SettleUntil([&] {
        std::lock_guard Guard(TGatedEngine::Lock);
        return TGatedEngine::Waiting == 1 && P.Layer->QueuedFrameCount() > 10;
    }));
    // Frames 0 to 4 are written and frame 5 fails before the main thread hears of any of them.
    {
        std::lock_guard Guard(TGatedEngine::Lock);
        TGatedEngine::FailFrom = P.Frames[5].Timestamp;
    }
    TGatedEngine::OpenGate();
    {
        std::unique_lock Guard(TGatedEngine::Lock);
        TGatedEngine::Changed.wait(Guard, [] { return TGatedEngine::Failed > 0; });
    }
    ASSERT_TRUE(WaitForExport());
    Settle();
    TPlaybackExportingEngineFactory::RegisterEngine(efJPEG, Previous);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], std::make_pair(static_cast<TPlaybackExportingLayer*>(P.Layer.get()),
                                        ExportEventJPEGWriteFailure));
    EXPECT_EQ(Manager.GetExportEnd(), eeFailed);
    EXPECT_EQ(Stopped, 1);
}

// A disk that fills stops every camera that writes on it: each is named, not only the one whose
// failure was heard first.
TEST_F(PlaybackExportManagerTest, EveryCameraAFullDiskStoppedIsNamed) {
    auto& A = AddCamera("", "A", mkVideo, TestFrames("A", At(30, 0), 40, 100, 10), "a");
    auto& B = AddCamera("", "B", mkVideo, TestFrames("B", At(30, 0), 40, 100, 10), "b");
    Attach();
    // Both cameras' writes of their eleventh frame wait at the gate, then fail as on a full disk.
    TExportWriteGate Gate(efNative, A.Frames[10].Timestamp, ExportEventNativeWriteFailure);
    TPlaybackExportConfigData Config = Period(At(30, 0), At(31, 0));
    Manager.StartExporting(Config, Target.path());
    ASSERT_TRUE(SettleUntil([&] { return Gate.Waiting() == 2; }));
    Gate.Open();
    ASSERT_TRUE(WaitForExport());
    Settle();
    std::vector<std::pair<TPlaybackExportingLayer*, std::uint8_t>> Want{
        {A.Layer.get(), ExportEventNativeWriteFailure}, {B.Layer.get(), ExportEventNativeWriteFailure}};
    std::sort(Errors.begin(), Errors.end());
    std::sort(Want.begin(), Want.end());
    EXPECT_EQ(Errors, Want);
    EXPECT_EQ(Manager.GetExportEnd(), eeFailed);
    EXPECT_TRUE(Ended.isEmpty());
}

// Every wait for a camera ends: one whose session never opened and whose connection then drops,
// one whose session closes while its answer is awaited, and one whose export's own reading loses
// its connection midway are named, and the export fails; the other camera is exported whole.
TEST_F(PlaybackExportManagerTest, ACameraLostWhileTheExportWaitsForItIsNamedAndFailsTheExport) {
    enum TLoss { lNeverOpenedThenDisconnected, lSessionClosedWhileLocating, lReadingDisconnectedMidway };
    struct TCase {
        const char* Name;
        TLoss Loss;
    };
    for (const TCase& C : {TCase{"never opened, then disconnected", lNeverOpenedThenDisconnected},
                           TCase{"its session closed while it is located", lSessionClosedWhileLocating},
                           TCase{"its reading disconnected midway", lReadingDisconnectedMidway}}) {
        SCOPED_TRACE(C.Name);
        auto& A = RestartWithA(C.Name);
        TCameraPipeline* Lost = nullptr;
        TFakePlaybackCommDriver* Driver = nullptr;
        int Written = 0;
        // Long enough that the camera has frames left to read when its tenth frame is written.
        const TDateTime End = C.Loss == lReadingDisconnectedMidway ? At(30, 12) : At(30, 2);
        if (C.Loss == lNeverOpenedThenDisconnected) {
            Lost = &AddOpeningCamera("B", mkVideo, TestFrames("B", At(30, 0), 50, 40, 10),
                                     QString("b") + C.Name);
        } else if (C.Loss == lSessionClosedWhileLocating) {
            Lost = &AddFakeCamera("B", Driver);
            // Its answers never come.
            Driver->HoldAnswers = true;
        } else {
            Lost =
                &AddCamera("", "B", mkVideo, TestFrames("B", At(30, 0), 300, 40, 10), QString("b") + C.Name);
            // The connection drops once its tenth frame is written.
            Lost->Layer->OnFrameExported =
                [&, Layer = Lost->Layer.get()](TPlaybackExportingLayer*, TPlaybackErrorCode,
                                               const QByteArray&, const TPlaybackMetadata&) {
                    if (++Written == 10)
                        Layer->Reading->Disconnect();
                };
        }
        Attach();
        TPlaybackExportConfigData Config = Period(At(30, 0), End);
        Manager.StartExporting(Config, Target.path());
        if (C.Loss != lReadingDisconnectedMidway) {
            Settle();
            // Nothing is asked of A until every camera is located.
            ASSERT_TRUE(Manager.IsExporting());
            EXPECT_EQ(Manager.ExportedFrameCount(), 0);
            if (C.Loss == lNeverOpenedThenDisconnected)
                Lost->Layer->Disconnect();
            else
                Lost->Layer->ClosePlaybackSession();
        }
        ASSERT_TRUE(WaitForExport());
        ExpectOnlyLostNamed(A, *Lost, End);
    }
}

// A camera that gives no answer for a whole wait limit (the setting, here 5 s) is named and its
// export ends, so the export fails while the other camera is exported whole: one whose recordings
// never open, one whose locate is never answered, one whose frame is never answered. Frames that
// wait to be written are no wait for a camera: such an export runs on past any limit; nor is a
// camera that is asked just before a check, having been waited for nothing at the one before.
TEST_F(PlaybackExportManagerTest, ACameraSilentForTheWaitLimitIsNamedAndFailsTheExport) {
    const TScopedSettingsStores Stores;
    WriteRegistryInteger(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Kestrova\\Playback"),
                         QStringLiteral("ExportWaitLimit"), 5);
    TFakeClock Clock;
    // The shared timers tick when the test says, on its clock; freed before the clock goes.
    struct TEngineScope {
        explicit TEngineScope(TFakeClock& Clock) { CreateSharedTimerEngine(Clock, edCaller); }
        ~TEngineScope() { FreeSharedTimerEngine(); }
    } const EngineScope(Clock);
    // The engine takes in a timer switched on since its last tick only at a tick.
    const auto Run = [&Clock](int Ms) {
        SharedTimerEngine()->Tick();
        Clock.Advance(std::chrono::milliseconds(Ms));
        SharedTimerEngine()->Tick();
        Settle();
    };
    enum TSilence { sNeverOpens, sLocateUnanswered, sFrameUnanswered };
    struct TCase {
        const char* Name;
        TSilence Silence;
    };
    for (const TCase& C : {TCase{"its recordings never open", sNeverOpens},
                           TCase{"its locate is never answered", sLocateUnanswered},
                           TCase{"its frame is never answered", sFrameUnanswered}}) {
        SCOPED_TRACE(C.Name);
        auto& A = RestartWithA(C.Name);
        TCameraPipeline* Silent = nullptr;
        TFakePlaybackCommDriver* Driver = nullptr;
        if (C.Silence == sNeverOpens) {
            Silent = &AddOpeningCamera("B", mkVideo, TestFrames("B", At(30, 0), 50, 40, 10),
                                       QString("b") + C.Name);
        } else {
            Silent = &AddFakeCamera("B", Driver);
            Driver->HoldAnswers = true;
        }
        Attach();
        TPlaybackExportConfigData Config = Period(At(30, 0), At(30, 2));
        Manager.StartExporting(Config, Target.path());
        // A has located its first and last frames and waits for B.
        ASSERT_TRUE(SettleUntil([&] { return A.Layer->Reading && A.Layer->Reading->Located == 2; }));
        if (C.Silence == sFrameUnanswered) {
            // Its first and last frames are located and its first frame is asked for and held; only
            // its locates are answered, so that it answers nothing after that, and nothing else of
            // the export moves meanwhile: it is the one camera asked.
            ASSERT_TRUE(SettleUntil([&] {
                for (std::size_t i = Driver->Held.size(); i-- > 0;)
                    if (Driver->Held[i].Kind != TFakePlaybackCommDriver::rkFrame)
                        Driver->Answer(i);
                return !Driver->HeldFor(TFakePlaybackCommDriver::rkFrame, 0).empty();
            }));
        }
        Run(4999);
        EXPECT_TRUE(Manager.IsExporting());
        EXPECT_TRUE(Errors.empty());
        // Named once it has said nothing through a whole check interval: at the first check, or at
        // the second when it answered something before the first (its locates).
        int Checks = 0;
        while (Errors.empty() && Checks < 3)
            Run(Checks++ == 0 ? 1 : 5000);
        EXPECT_LE(Checks, 2);
        ASSERT_TRUE(WaitForExport());
        EXPECT_EQ(Errors.size(), 1u);
        ExpectOnlyLostNamed(A, *Silent, At(30, 2));
    }

    Manager.ClearExportingLayers();
    Cameras.clear();
    Errors.clear();
    auto Previous = TGatedEngine::Install();
    auto& P = AddCamera("", "C", mkVideo, TestFrames("C", At(30, 0), 200, 40, 10), "c");
    Attach();
    TPlaybackExportConfigData Config = Period(At(30, 0), At(31, 0));
    Config.MediaFormat = efJPEG;
    Manager.StartExporting(Config, Target.path());
    ASSERT_TRUE(SettleUntil([&] {
        std::lock_guard Guard(TGatedEngine::Lock);
        return TGatedEngine::Waiting == 1 &&
               P.Layer->QueuedFrameCount() >= TPlaybackExportManager::MaxFramesInFlight - 1;
    }));
    for (int i = 0; i < 3; ++i)
        Run(5000);
    EXPECT_TRUE(Manager.IsExporting());
    EXPECT_TRUE(Errors.empty());
    TGatedEngine::OpenGate();
    ASSERT_TRUE(WaitForExport());
    TPlaybackExportingEngineFactory::RegisterEngine(efJPEG, Previous);
    EXPECT_EQ(Manager.GetExportEnd(), eeComplete);

    // A camera waited for nothing at a check has the whole limit for what it is asked next: B's
    // recordings start a second after A's, so B, its first picture read, waits its turn while A's
    // pictures are read one by one, and is asked again just before the next check.
    Manager.ClearExportingLayers();
    Cameras.clear();
    Errors.clear();
    TFakePlaybackCommDriver* First = nullptr;
    TFakePlaybackCommDriver* Later = nullptr;
    AddFakeCamera("A", First);
    AddFakeCamera("B", Later, At(30, 1));
    First->HoldAnswers = Later->HoldAnswers = true;
    Attach();
    TPlaybackExportConfigData Slow = Period(At(30, 0), At(30, 3));
    Manager.StartExporting(Slow, Target.path());
    // Both located, A's pictures asked for and held, B not yet asked for one.
    ASSERT_TRUE(SettleUntil([&] {
        if (First->RequestedFrames().empty())
            First->AnswerAll();
        Later->AnswerAll();
        return !First->Held.empty() && !First->RequestedFrames().empty() && Later->RequestedFrames().empty();
    }));
    Run(5000);
    Run(4999);
    ASSERT_TRUE(SettleUntil([&] {
        First->AnswerAll();
        return !Later->RequestedFrames().empty();
    }));
    Run(1);
    EXPECT_TRUE(Errors.empty()) << "B named a moment after it was asked";
    ASSERT_TRUE(SettleUntil([&] {
        First->AnswerAll();
        Later->AnswerAll();
        return !Manager.IsExporting();
    }));
    EXPECT_EQ(Manager.GetExportEnd(), eeComplete);
    EXPECT_TRUE(Errors.empty());
}

// The pictures of NumberedElementaryStream (no B pictures) coded in H.264, MPEG-4 Part 2 or H.265.
std::vector<TElementaryFrame> NumberedStreamOf(const QTemporaryDir& Folder, TVideoCompressionType Compression,
                                               int Width, int Height, int Count, int Gop) {
    if (Compression == vcH264)
        return NumberedElementaryStream(Folder, Width, Height, Count, Gop);
    QStringList Arguments = NumberedStreamArguments(Width, Height, Count, Gop, false, 0);
    Arguments = Arguments.mid(0, Arguments.indexOf(QStringLiteral("-c:v")));
    const QString Gops = QString::number(Gop);
    Arguments +=
        Compression == vcMPEG4
            ? QStringList{"-c:v", "mpeg4", "-q:v", "3", "-bf", "0", "-f", "m4v"}
            : QStringList{"-c:v",
                          "libx265",
                          "-x265-params",
                          "bframes=0:keyint=" + Gops + ":min-keyint=" + Gops + ":scenecut=0:log-level=none",
                          "-f",
                          "hevc"};
    const QString Output = Folder.filePath(QStringLiteral("numbered_%1.stream").arg(int(Compression)));
    QString Error;
    const QByteArray Bytes =
        RunEncoderCommand(Arguments << Output, Output, std::int64_t(Width) * Height * Count, Error);
    EXPECT_FALSE(Bytes.isEmpty()) << Error.toStdString();
    return SplitElementaryStream(Compression, Bytes);
}

// The frames of a camera's export, as its files hold them, for a period that starts at a key
// frame, between key frames or in a gap of the recordings, or ends in a gap, in every format. A
// camera records pictures that show their number, ten a second with a key frame every five
// seconds, and G.711 sound in 20 ms blocks, from 10:00:00 to 10:00:09.9 and again from 10:05:00 to
// 10:05:04.9. No format holds a frame after the period's end; the formats that keep the recorded
// frames (native, MP4 as recorded) hold the pictures from the key frame before the period's start,
// which its first picture needs; those that re-encode hold the period's pictures alone, each at
// its own time, and their sound starts with them. The pictures before the period are decoded in
// H.264, MPEG-4 and H.265 alike (H.265 has no MP4 track as recorded). (Each recording's sound ends
// with its pictures: what a camera holds when its sound goes on after its last picture is counted
// elsewhere.)
TEST_F(PlaybackExportManagerTest, EachFormatHoldsThePeriodsFramesWhereverThePeriodBeginsAndEnds) {
    // The engines that re-encode need the encoders of the codec libraries.
    RebindCodecLibraries();
    const QTemporaryDir Work;
    constexpr int Width = 64;
    constexpr int Height = 48;
    // Picture i and sound block i, and the time each was recorded at.
    const auto PictureTime = [](int I) {
        return I < 100 ? IncMilliSecond(At(0, 0), I * 100) : IncMilliSecond(At(5, 0), (I - 100) * 100);
    };
    const auto BlockTime = [](int I) {
        return I < 496 ? IncMilliSecond(At(0, 0), I * 20) : IncMilliSecond(At(5, 0), (I - 496) * 20);
    };
    std::vector<TExportTestFrame> Blocks;
    std::map<QByteArray, int> BlockOf;
    for (int i = 0; i < 742; ++i) {
        // µ-law of a quiet sound, each block its own.
        QByteArray Bytes(160, char(0xF0));
        Bytes[0] = char(i & 0xFF);
        Bytes[1] = char(0xE0 + i / 256);
        Blocks.push_back({BlockTime(i), 101, Bytes});
        BlockOf[Bytes] = i;
    }

    struct TEdge {
        const char* Name;
        TDateTime From;
        TDateTime To;
        // The period's pictures and sound blocks, and the key frame before its first picture.
        int First;
        int Last;
        int KeyFrame;
        int FirstBlock;
        int LastBlock;
    };
    const TEdge Edges[] = {
        {"at a key frame", At(0, 5), At(0, 8), 50, 80, 50, 250, 400},
        {"between key frames", At(0, 2), At(0, 6), 20, 60, 0, 100, 300},
        {"ending in a gap", At(0, 8), At(2, 0), 80, 99, 50, 400, 495},
        {"starting in a gap", At(2, 0), At(5, 2), 100, 120, 100, 496, 596},
    };
    struct TFormat {
        const char* Name;
        TPlaybackExportFormat Format;
        bool Transcode;
        // The format writes the recorded frames, those before the period's first picture too.
        bool Recorded;
    };
    const TFormat Formats[] = {{"native", efNative, false, true},
                               {"MP4 as recorded", efMP4, false, true},
                               {"MP4 re-encoded", efMP4, true, false},
                               {"AVI", efAvi, false, false},
                               {"JPEG", efJPEG, false, false}};
    const auto Range = [](int From, int To) {
        std::vector<int> Numbers;
        for (int i = From; i <= To; ++i)
            Numbers.push_back(i);
        return Numbers;
    };
    struct TCodec {
        const char* Name;
        TVideoCompressionType Compression;
        // The edges it is exported at: every one, or the one between key frames.
        bool EveryEdge;
    };
    for (const TCodec& C :
         {TCodec{"H.264", vcH264, true}, TCodec{"MPEG-4", vcMPEG4, false}, TCodec{"H.265", vcH265, false}}) {
        const std::vector<TElementaryFrame> Stream =
            NumberedStreamOf(Work, C.Compression, Width, Height, 150, 50);
        ASSERT_EQ(Stream.size(), 150u) << C.Name;
        std::vector<TExportTestFrame> Pictures;
        std::map<std::int64_t, int> PictureAt;
        for (int i = 0; i < 150; ++i) {
            Pictures.push_back(
                {PictureTime(i), Stream[std::size_t(i)].FrameType, Stream[std::size_t(i)].Data});
            PictureAt[Ms(PictureTime(i))] = i;
        }
        Manager.ClearExportingLayers();
        Cameras.clear();
        auto& Video = AddCamera("", "C", mkVideo, Pictures, C.Name);
        auto& Sound = AddCamera("", "C", mkAudio, Blocks, C.Name);
        Sound.Layer->MasterLayer = Video.Layer.get();
        Attach();
        for (const TEdge& E : Edges) {
            if (!C.EveryEdge && std::string(E.Name) != "between key frames")
                continue;
            for (const TFormat& F : Formats) {
                if (C.Compression == vcH265 && F.Format == efMP4 && !F.Transcode)
                    continue;
                SCOPED_TRACE(std::string(C.Name) + ", " + E.Name + ", " + F.Name);
                Errors.clear();
                Ended.clear();
                const QTemporaryDir Into;
                TPlaybackExportConfigData Config = Period(E.From, E.To);
                Config.MediaFormat = F.Format;
                Config.MP4Options.Transcode.Active = F.Transcode;
                Manager.StartExporting(Config, Into.path());
                ASSERT_TRUE(WaitForExport());
                Settle();
                EXPECT_TRUE(Errors.empty()) << (Errors.empty() ? 0 : int(Errors.front().second));
                EXPECT_FALSE(Ended.isEmpty());
                EXPECT_EQ(Manager.GetExportEnd(), eeComplete);
                EXPECT_EQ(Ms(Manager.GetHeldUntil()), Ms(E.To));
                EXPECT_EQ(Manager.TotalFrameCount(), E.Last - E.First + 1);
                EXPECT_EQ(Manager.ExportedFrameCount(), E.Last - E.First + 1);

                const QString Dir = CameraDir(Video);
                const std::vector<int> Held = Range(F.Recorded ? E.KeyFrame : E.First, E.Last);
                const int Blocks = E.LastBlock - E.FirstBlock + 1;
                if (F.Format == efNative) {
                    // Pictures are told apart by their times: two pictures may be coded alike.
                    std::vector<int> Numbers;
                    for (const TReadBackFrame& Frame : ReadTestVault(Dir, mkVideo)) {
                        const int I = PictureAt.count(Ms(Frame.Frame.Timestamp))
                                          ? PictureAt[Ms(Frame.Frame.Timestamp)]
                                          : -1;
                        Numbers.push_back(I >= 0 && Frame.Frame.Bytes == Stream[std::size_t(I)].Data ? I
                                                                                                     : -1);
                    }
                    EXPECT_EQ(Numbers, Held);
                    std::vector<int> Sounds;
                    for (const TReadBackFrame& Frame : ReadTestVault(Dir, mkAudio))
                        Sounds.push_back(BlockOf.count(Frame.Frame.Bytes) ? BlockOf[Frame.Frame.Bytes] : -1);
                    EXPECT_EQ(Sounds, Range(E.FirstBlock, E.LastBlock));
                } else if (F.Format == efMP4) {
                    const QString File = Dir + QStringLiteral("/Video_1.mp4");
                    EXPECT_EQ(ReadVideo(File).Numbers, Held);
                    EXPECT_FALSE(QFile::exists(Dir + QStringLiteral("/Video_2.mp4")));
                    // The first sound plays with the picture recorded with it: at the file's start,
                    // or after the pictures from the key frame before the period.
                    const QJsonObject Probe = ProbeMedia(File, {"-select_streams", "a:0", "-show_entries",
                                                                "packet=pts_time,flags", "-show_packets"});
                    double FirstSound = -1;
                    for (const QJsonValue& Packet : Probe.value("packets").toArray()) {
                        if (!Packet.toObject().value("flags").toString().contains('D')) {
                            FirstSound = Packet.toObject().value("pts_time").toString().toDouble();
                            break;
                        }
                    }
                    EXPECT_NEAR(FirstSound,
                                double(Ms(PictureTime(E.First)) - Ms(PictureTime(Held.front()))) / 1000,
                                0.0005);
                    // Every block of the period plays, in the whole units of 1024 samples it fills.
                    const TToolRun Decoded =
                        RunMediaTool(QStringLiteral("ffmpeg"),
                                     {"-v", "error", "-i", File, "-map", "0:a:0", "-f", "s16le", "-"});
                    EXPECT_GE(Decoded.Out.size() / 2, Blocks * 160);
                    EXPECT_LT(Decoded.Out.size() / 2, Blocks * 160 + 1024);
                } else if (F.Format == efAvi) {
                    const QString File = Dir + QStringLiteral("/Video_1.avi");
                    EXPECT_EQ(ReadVideo(File).Numbers, Held);
                    // Each block's 160 samples of 16 bits, and no silence before the first.
                    EXPECT_EQ(ReadAudio(File).Samples.size(), Blocks * 320);
                } else {
                    const QStringList Files =
                        QDir(Dir).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
                    QStringList Names;
                    for (int i : Held) {
                        const TDateTimeParts T = DecodeDateTime(PictureTime(i));
                        Names.append(QString::asprintf("IMG_%.4d-%.2d-%.2d_%.2d-%.2d-%.2d-%.3d.jpg", T.Year,
                                                       T.Month, T.Day, T.Hour, T.Minute, T.Second,
                                                       T.MilliSecond));
                    }
                    EXPECT_EQ(Files, Names);
                    if (!Files.isEmpty()) {
                        EXPECT_EQ(PictureNumbers(Dir + u'/' + Files.front(), Width, Height),
                                  std::vector<int>{Held.front()});
                    }
                }
            }
        }
    }
}

// An MP4 as recorded holds and counts only pictures a reader can show. A picture stored empty is
// not written; nor are the pictures before the first key frame that comes with its parameter sets
// (the first key frame carries none: they first come ten pictures on, with that key frame, or
// already with a P picture before it, which the file cannot start with either). Each is named in
// the end like a picture that cannot be decoded; the file starts with a key picture, and the
// export counts exactly the pictures ffmpeg decodes from it, without an error.
TEST_F(PlaybackExportManagerTest, AnMP4AsRecordedCountsOnlyThePicturesAReaderShows) {
    const QTemporaryDir Work;
    const std::vector<TElementaryFrame> Stream = NumberedElementaryStream(Work, 64, 48, 30, 10);
    ASSERT_EQ(Stream.size(), 30u);
    const TH264ParameterSetsSplit First = SplitH264ParameterSets(Stream[0].Data);
    ASSERT_FALSE(First.ParameterSets.isEmpty());
    ASSERT_FALSE(SplitH264ParameterSets(Stream[10].Data).ParameterSets.isEmpty());
    const auto From = [](int First) {
        std::vector<int> Numbers;
        for (int i = First; i < 30; ++i)
            Numbers.push_back(i);
        return Numbers;
    };
    std::vector<int> AllBut14 = From(0);
    AllBut14.erase(AllBut14.begin() + 14);
    struct TCase {
        const char* Name;
        std::function<void(std::vector<TExportTestFrame>&)> Record;
        // The pictures the file holds, by number.
        std::vector<int> Shown;
        // Whether each shows its own number: the pictures after an empty one in its group are
        // decoded without it, as recorded, and show what they change on the picture before it.
        bool Whole = true;
    };
    const TCase Cases[] = {
        {"the 15th picture stored empty", [](std::vector<TExportTestFrame>& F) { F[14].Bytes.clear(); },
         AllBut14, false},
        {"parameter sets first with the second key frame",
         [&](std::vector<TExportTestFrame>& F) { F[0].Bytes = First.Picture; }, From(10)},
        {"parameter sets first with a P picture before the second key frame",
         [&](std::vector<TExportTestFrame>& F) {
             F[0].Bytes = First.Picture;
             F[5].Bytes.prepend(First.ParameterSets);
         },
         From(10)},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Manager.ClearExportingLayers();
        Cameras.clear();
        Errors.clear();
        std::vector<TExportTestFrame> Pictures;
        for (int i = 0; i < 30; ++i)
            Pictures.push_back({IncMilliSecond(At(30, 0), 100 * i), Stream[std::size_t(i)].FrameType,
                                Stream[std::size_t(i)].Data});
        C.Record(Pictures);
        auto& Video = AddCamera("", "C", mkVideo, Pictures, C.Name);
        Attach();
        TPlaybackExportConfigData Config = Period(At(30, 0), At(31, 0));
        Config.MediaFormat = efMP4;
        Export(Config);
        EXPECT_EQ(Manager.GetExportEnd(), eeFailed);
        EXPECT_EQ(Errors, (std::vector<std::pair<TPlaybackExportingLayer*, std::uint8_t>>{
                              {Video.Layer.get(), ExportErrorFramesNotWritten}}));
        EXPECT_EQ(Video.Layer->FramesNotWritten(), 30 - std::int64_t(C.Shown.size()));
        EXPECT_EQ(Manager.ExportedFrameCount(), std::int64_t(C.Shown.size()));
        const QString File = CameraDir(Video) + QStringLiteral("/Video_1.mp4");
        const std::vector<int> Numbers = ReadVideo(File).Numbers;
        EXPECT_EQ(Numbers.size(), C.Shown.size());
        if (C.Whole) {
            EXPECT_EQ(Numbers, C.Shown);
        }
        const TToolRun Decoded =
            RunMediaTool(QStringLiteral("ffmpeg"), {"-v", "error", "-i", File, "-f", "null", "-"});
        EXPECT_TRUE(Decoded.Ok && Decoded.Err.isEmpty()) << Decoded.Err.toStdString();
        const QJsonArray Packets =
            ProbeMedia(File, {"-select_streams", "v:0", "-show_entries", "packet=flags", "-show_packets"})
                .value("packets")
                .toArray();
        ASSERT_FALSE(Packets.isEmpty());
        EXPECT_TRUE(Packets.first().toObject().value("flags").toString().startsWith('K'));
    }
}

// A camera that flashes and beeps at every whole second (ten pictures a second, a key frame every
// 2.5 s; 1 kHz beeps of 100 ms in 20 ms blocks of 16-bit sound at 8000 Hz), exported to MP4 as
// recorded and re-encoded, whole and from its middle (from 3 s, between key frames: as recorded,
// the pictures start at the key frame of 2.5 s and the sound half a second into the file). Every
// flash of the file plays with its beep, within 2 ms, in FFmpeg and in GStreamer, the reader of
// most Linux desktop players; a reader that cannot play the file fails the test.
TEST_F(PlaybackExportManagerTest, AnMP4PlaysEachBeepWithItsFlashInFFmpegAndInGStreamer) {
    RebindCodecLibraries();
    const QTemporaryDir Work;
    QStringList Arguments = NumberedStreamArguments(64, 48, 60, 25, false, 0);
    Arguments[Arguments.indexOf(QStringLiteral("-vf")) + 1] +=
        QStringLiteral(",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='eq(mod(n,10),0)'");
    const QString Output = Work.filePath(QStringLiteral("flashes.h264"));
    QString Error;
    const std::vector<TElementaryFrame> Stream =
        SplitElementaryStream(vcH264, RunEncoderCommand(Arguments << Output, Output, 64 * 48 * 60, Error));
    ASSERT_EQ(Stream.size(), 60u) << Error.toStdString();
    std::vector<TExportTestFrame> Pictures;
    for (int i = 0; i < 60; ++i)
        Pictures.push_back({IncMilliSecond(At(0, 0), 100 * i), Stream[std::size_t(i)].FrameType,
                            Stream[std::size_t(i)].Data});
    std::vector<TExportTestFrame> Blocks;
    for (int Block = 0; Block < 300; ++Block) {
        QByteArray Samples;
        for (int i = 0; i < 160; ++i) {
            const int At8k = Block * 160 + i;
            const double Beep = At8k % 8000 < 800 ? 12000 * std::sin(2 * M_PI * 1000 * At8k / 8000) : 0;
            const auto Sample = std::int16_t(std::lround(Beep));
            Samples.append(char(Sample & 0xFF)).append(char((Sample >> 8) & 0xFF));
        }
        const TEngineTestFrame Pcm = PCMBlock(0, Samples, 1, 8000, 16);
        Blocks.push_back({IncMilliSecond(At(0, 0), 20 * Block), Pcm.Code, Pcm.Data});
    }
    auto& Video = AddCamera("", "C", mkVideo, Pictures, "c");
    auto& Sound = AddCamera("", "C", mkAudio, Blocks, "c");
    Sound.Layer->MasterLayer = Video.Layer.get();
    Attach();
    struct TPeriod {
        const char* Name;
        TDateTime From;
        std::size_t Flashes;
    };
    for (const bool Transcode : {false, true}) {
        for (const TPeriod& P : {TPeriod{"whole", At(0, 0), 6}, TPeriod{"from its middle", At(0, 3), 3}}) {
            const std::string Case = std::string(Transcode ? "re-encoded, " : "as recorded, ") + P.Name;
            SCOPED_TRACE(Case);
            Errors.clear();
            const QTemporaryDir Into;
            TPlaybackExportConfigData Config = Period(P.From, At(0, 6));
            Config.MediaFormat = efMP4;
            Config.MP4Options.Transcode.Active = Transcode;
            Manager.StartExporting(Config, Into.path());
            ASSERT_TRUE(WaitForExport());
            Settle();
            EXPECT_EQ(Manager.GetExportEnd(), eeComplete);
            const QString File = CameraDir(Video) + QStringLiteral("/Video_1.mp4");
            const QTemporaryDir Scratch;
            for (const auto& [Reader, Played] :
                 {std::pair{"FFmpeg", PlayedByFFmpeg(File)},
                  std::pair{"GStreamer", PlayedByGStreamer(File, Scratch.path())}}) {
                SCOPED_TRACE(Reader);
                ASSERT_TRUE(Played.Error.isEmpty()) << Played.Error.toStdString();
                const std::vector<double> Gaps = BeepsAfterFlashes(Played);
                EXPECT_EQ(Gaps.size(), P.Flashes);
                QStringList Figures;
                for (const double Gap : Gaps) {
                    EXPECT_NEAR(Gap, 0, 2.0);
                    Figures << QString::number(Gap, 'f', 2);
                }
                std::printf("beep minus flash, %s, %s (ms): %s\n", Case.c_str(), Reader,
                            qPrintable(Figures.join(QStringLiteral(" "))));
            }
        }
    }
}

} // namespace
