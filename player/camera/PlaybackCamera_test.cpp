#include "player/camera/PlaybackCamera.h"

#include "player/camera/PlaybackCameraTestSupport.h"

#include "foundation/threads/TestEventLoop.h"
#include "playback/drivers/DriverTestRecordings.h"
#include "playback/pipeline/MultimediaTimers.h"
#include "playback/pipeline/PipelineTestSupport.h"
#include "presentation/render/VideoRenderEngine.h"
#include "ui/controls/ControlsTestSupport.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

bool IsBlack(std::uint32_t c) {
    return (c >> 16) < 16 && ((c >> 8) & 0xFF) < 16 && (c & 0xFF) < 16;
}

// Pure white after JPEG coding: each channel may be a step off.
bool IsWhite(std::uint32_t c) {
    return (c >> 16) > 240 && ((c >> 8) & 0xFF) > 240 && (c & 0xFF) > 240;
}

bool IsRed(std::uint32_t c) {
    return (c >> 16) > 200 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) < 60;
}

// Whether any pixel of the rows [top, bottom) is red.
bool RedInRows(const TFastDIB& picture, int top, int bottom) {
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < picture.Width(); ++x)
            if (IsRed(CameraPixel(picture, x, y)))
                return true;
    return false;
}

// The number a picture of DriverTestRecordings' bars shows, read along one row.
int BarsNumber(const TFastDIB& picture, int row) {
    int number = 0;
    for (int bit = 0; bit < FrameNumberBits; ++bit) {
        const int x = (2 * bit + 1) * picture.Width() / (2 * FrameNumberBits);
        number = (number << 1) | (((CameraPixel(picture, x, row) >> 8) & 0xFF) > 127 ? 1 : 0);
    }
    return number;
}

// A camera that notes where its compositions run.
class TObservedCamera final : public TPlaybackCamera {
public:
    using TPlaybackCamera::BarsHeight;
    using TPlaybackCamera::TPlaybackCamera;
    std::atomic<int> Compositions{0};
    std::atomic<int> OffMainThread{0};
    std::thread::id MainThread = std::this_thread::get_id();
    int Menus = 0;

    // The render hands plain presses, moves and releases to these slots.
    void Press(Qt::MouseButton button, int x, int y) { DoMouseDown(button, Qt::NoModifier, x, y); }
    void MoveTo(int x, int y) { DoMouseMove(Qt::NoModifier, x, y); }
    void Release(Qt::MouseButton button, int x, int y) { DoMouseUp(button, Qt::NoModifier, x, y); }

protected:
    void PopupContextMenu(QPoint) override { ++Menus; }
    void ComposeDewarp(TFastDIB&, bool, const TVideoFrame&) override {
        ++Compositions;
        if (std::this_thread::get_id() != MainThread)
            ++OffMainThread;
    }
};

// A camera whose compositions linger in a hook, while Hold is set, and then read memory of the
// camera's own, which its destructor frees: a composition still running when the destructor
// starts reads freed memory.
class TLingeringCamera final : public TPlaybackCamera {
public:
    using TPlaybackCamera::TPlaybackCamera;
    std::atomic<bool> Hold{false};
    std::atomic<bool> Composing{false};
    std::atomic<int> Compositions{0};

protected:
    void ComposeDewarp(TFastDIB&, bool, const TVideoFrame&) override {
        Composing = true;
        while (Hold)
            std::this_thread::yield();
        std::uint32_t sum = 0;
        for (std::uint32_t value : *samples_)
            sum += value;
        lastSum_ = sum;
        ++Compositions;
        Composing = false;
    }

private:
    std::unique_ptr<std::vector<std::uint32_t>> samples_ =
        std::make_unique<std::vector<std::uint32_t>>(4096, 1u);
    std::atomic<std::uint32_t> lastSum_{0};
};

class PlaybackCameraTest : public TPlaybackCameraTest<TObservedCamera> {
protected:
    // Asks the video pipeline for frame `index` and waits until `done` holds.
    bool Request(std::int64_t index, const std::function<bool()>& done) {
        camera->Layer(mkVideo).RequestFrame(pdForward, index);
        return SettleUntil(done);
    }
    // Waits for a composition after this call that satisfies `check`.
    bool ComposedUntil(const std::function<bool(const TFastDIB&)>& check) {
        return SettleUntil([&] {
            const TFastDIB picture = Composed();
            return picture.Width() == kWidth && check(picture);
        });
    }
};

TEST_F(PlaybackCameraTest,
       ConnectionSessionAndMessageEventsBecomeStatusTextsAndUnknownLoginCodesShowNothing) {
    UseFakeDrivers({});
    TServerConnectionData connection;
    connection.Address = QStringLiteral("/exports/Cam1");
    camera->SetConnectionData(connection);
    Settle();
    TFakePlaybackCommDriver* video = Fake(mkVideo);
    const struct {
        const char* Name;
        std::function<void()> Raise;
        const char* Text;
        std::uint8_t Level;
    } cases[] = {
        {"connecting", [&] { video->ConnectingEvent(); }, "Conectando em /exports/Cam1...", 1},
        {"connected", [&] { video->ConnectEvent(); }, "Conectado, autenticando...", 1},
        {"disconnected", [&] { video->DisconnectEvent(); }, "Desconectado...", 3},
        {"login ok", [&] { video->LoginOKEvent(); }, "Login OK", 1},
        {"login 1", [&] { video->LoginErrorEvent(1); }, "Erro: Autenticação inválida", 3},
        {"login 2", [&] { video->LoginErrorEvent(2); }, "Erro: Versão inválida", 3},
        {"login 3", [&] { video->LoginErrorEvent(3); }, "Erro: Horário de login não permitido", 3},
        {"login 4", [&] { video->LoginErrorEvent(4); }, "Erro: IP de login não permitido", 3},
        {"login 5", [&] { video->LoginErrorEvent(5); }, "Erro: Conta the usuário bloqueada", 3},
        {"login 6", [&] { video->LoginErrorEvent(6); }, "Erro: Conta the usuário expirada", 3},
        {"login 7", [&] { video->LoginErrorEvent(7); }, "Erro: Limite de login atingido", 3},
        {"login 8", [&] { video->LoginErrorEvent(8); }, "before", 2},
        {"session closed", [&] { video->PlaybackSessionClosedEvent(); }, "Sessão de mídia fechada...", 3},
        {"info", [&] { video->PlaybackMsgEvent(pmInfo, QStringLiteral("i")); }, "i", 1},
        {"warning", [&] { video->PlaybackMsgEvent(pmWarning, QStringLiteral("w")); }, "w", 2},
        {"error", [&] { video->PlaybackMsgEvent(pmError, QStringLiteral("e")); }, "e", 3},
        {"no type", [&] { video->PlaybackMsgEvent(pmNone, QStringLiteral("n")); }, "before", 2},
        // The other pipelines report their connection too.
        {"audio login", [&] { Fake(mkAudio)->LoginErrorEvent(7); }, "Erro: Limite de login atingido", 3},
    };
    for (const auto& c : cases) {
        camera->ShowStatus(QStringLiteral("before"), 2);
        c.Raise();
        Settle();
        EXPECT_EQ(camera->StatusText(), QString::fromUtf8(c.Text)) << c.Name;
        EXPECT_EQ(camera->StatusLevel(), c.Level) << c.Name;
    }
}

TEST_F(PlaybackCameraTest, FrameResultsShowTheirErrorAndOnlyFramesThatExistReplaceTheShownFrame) {
    auto frames = NumberFrames(8, 0xFFFF);
    frames[6].Data = QByteArray("not a picture");
    UseFakeDrivers(frames);
    Fake(mkVideo)->FrameErrors = {{2, peSessionNotOpened},
                                  {3, peErrorReadingFrame},
                                  {4, peInternalDatabaseError},
                                  {5, peDecryptionError}};
    OpenAll();
    ASSERT_TRUE(Request(1, [&] { return camera->FrameInfo().FrameNum == 1; }));
    EXPECT_FALSE(camera->WaitingFirstFrame());
    const struct {
        std::int64_t Index;
        const char* Text;
        std::int64_t Shown;
    } cases[] = {
        {2, "Erro: A sessão de mídia não está aberta", 1}, {3, "Erro: Erro ao ler o frame de vídeo", 1},
        {4, "Erro: Erro interno no banco de dados", 1},    {5, "Erro: Erro ao descriptografar o vídeo", 5},
        {6, "Erro: Erro na decodificação da imagem", 6},   {7, "", 7},
    };
    for (const auto& c : cases) {
        camera->ShowStatus(QStringLiteral("before"), 1);
        ASSERT_TRUE(Request(c.Index, [&] { return camera->StatusText() != QStringLiteral("before"); }))
            << c.Index;
        EXPECT_EQ(camera->StatusText(), QString::fromUtf8(c.Text)) << c.Index;
        EXPECT_EQ(camera->StatusLevel(), c.Text[0] ? 3 : 0) << c.Index;
        EXPECT_EQ(camera->FrameInfo().FrameNum, c.Shown) << c.Index;
    }
}

// The pane shows what the time shown says its camera shows, the band where it shows nothing or a
// picture ten seconds or more away from the time told.
TEST_F(PlaybackCameraTest, TheNoVideoBandFollowsSessionOpeningGoodFramesAndTheSynchronisedTime) {
    UseFakeDrivers(NumberFrames(3, 0xFFFF));
    Open(mkVideo);
    Open(mkAudio);
    // Only when every pipeline's session is open does the camera judge the recording.
    EXPECT_FALSE(camera->HasState(psTimelineData));
    Open(mkMetadata);
    EXPECT_TRUE(camera->HasState(psTimelineData));
    EXPECT_FALSE(camera->NoVideo());

    // The synchronisation holds the stopped layer's frames until the test lets them go.
    TPlaybackSynchronizationManager sync;
    TPlaybackCameraLayer& video = camera->Layer(mkVideo);
    sync.AddSyncLayer(&video);
    const TDateTime shown = 2.0 / 86400.0;
    const auto tell = [&](double seconds) { camera->PipelineSyncTime(&video, shown + seconds / 86400.0); };
    // Before any frame was shown the pane has no picture of the time told.
    tell(60);
    EXPECT_TRUE(camera->NoVideo());
    video.RequestFrame(pdForward, 2);
    ASSERT_TRUE(SettleUntil([&] { return video.FrameHeld(); }));
    video.SyncEventPlaybackFrameDataReceived(false, video.HeldErrorCode());
    ASSERT_EQ(video.Shown().Frame.FrameNum, 2);
    EXPECT_EQ(camera->FrameInfo().FrameNum, 2);
    EXPECT_FALSE(camera->NoVideo());
    // In turn: the band comes at ten seconds (rounded) and goes again below; scrubbing the
    // timeline changes nothing.
    const struct {
        double Seconds;
        bool Scrubbing;
        bool NoVideo;
    } cases[] = {
        {9.4, false, false}, {9.6, false, true}, {0, true, true}, {0, false, false}, {30, true, false},
    };
    for (const auto& c : cases) {
        if (c.Scrubbing)
            camera->AddState(psTimelineScrubbing);
        else
            camera->RemoveState(psTimelineScrubbing);
        tell(c.Seconds);
        EXPECT_EQ(camera->NoVideo(), c.NoVideo) << c.Seconds << " " << c.Scrubbing;
    }
    camera->RemoveState(psTimelineScrubbing);
    // A time before the picture shown changes nothing of its own: the pane shows what its camera
    // shows. Once the camera shows nothing (here: no time shown at all), the picture goes, the band
    // comes.
    tell(-0.04);
    EXPECT_FALSE(camera->NoVideo());
    EXPECT_EQ(camera->FrameInfo().FrameNum, 2);
    sync.RemoveSyncLayer(&video);
    tell(-0.04);
    EXPECT_TRUE(camera->NoVideo());
    EXPECT_TRUE(camera->WaitingFirstFrame());
    EXPECT_EQ(camera->FrameInfo().FrameNum, -1);
    // A good frame takes the band away.
    ASSERT_TRUE(Request(1, [&] { return camera->FrameInfo().FrameNum == 1; }));
    EXPECT_FALSE(camera->NoVideo());
    EXPECT_FALSE(camera->WaitingFirstFrame());
}

TEST_F(PlaybackCameraTest, ASessionWithoutRecordsShowsTheBandAtOnce) {
    UseFakeDrivers({});
    OpenAll();
    EXPECT_TRUE(camera->NoVideo());
    EXPECT_FALSE(camera->HasState(psTimelineData));
    // The band: black at both ends of its rows, with its white text in the middle.
    EXPECT_TRUE(ComposedUntil([](const TFastDIB& picture) {
        bool text = false;
        for (int y = kHeight / 2 - kNoVideoBandHeight / 2; y < kHeight / 2 + kNoVideoBandHeight / 2; ++y) {
            if (!IsBlack(CameraPixel(picture, 0, y)) || !IsBlack(CameraPixel(picture, kWidth - 1, y)))
                return false;
            for (int x = 0; x < kWidth; ++x)
                text = text || IsWhite(CameraPixel(picture, x, y));
        }
        return text;
    }));
}

TEST_F(PlaybackCameraTest, TimelineProgressIsTheSlowestKindAndEndsWhenAllThreeEnded) {
    UseFakeDrivers(NumberFrames(2, 0xFFFF));
    OpenAll();
    std::vector<int> progress;
    int ended = 0;
    camera->OnTimelineProgress = [&](TPlaybackCamera*, std::int32_t percent) { progress.push_back(percent); };
    camera->OnTimelineDataEnded = [&](TPlaybackCamera*) { ++ended; };
    // Each driver delivers its own events in order; across drivers the order is set by settling.
    const auto raise = [&](TMediaKind kind, std::function<void(TFakePlaybackCommDriver*)> event) {
        event(Fake(kind));
        Settle();
    };
    raise(mkVideo, [](auto* driver) { driver->PlaybackTimelineDataSearchProgressEvent(80); });
    raise(mkAudio, [](auto* driver) { driver->PlaybackTimelineDataSearchProgressEvent(30); });
    raise(mkMetadata, [](auto* driver) { driver->PlaybackTimelineDataSearchProgressEvent(50); });
    raise(mkVideo, [](auto* driver) { driver->PlaybackTimelineDataSearchEndedEvent(); });
    raise(mkAudio, [](auto* driver) { driver->PlaybackTimelineDataSearchProgressEvent(60); });
    raise(mkAudio, [](auto* driver) { driver->PlaybackTimelineDataSearchEndedEvent(); });
    EXPECT_EQ(progress, (std::vector<int>{0, 0, 30, 50}));
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(camera->HasState(psTimelineData));
    raise(mkMetadata, [](auto* driver) { driver->PlaybackTimelineDataSearchEndedEvent(); });
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(camera->HasState(psTimelineData));
}

TEST_F(PlaybackCameraTest, MotionSearchResultsSkipPartsThatAreNotFrameNumbers) {
    UseFakeDrivers(NumberFrames(2, 0xFFFF));
    OpenAll();
    int delivered = 0;
    int ended = 0;
    camera->OnMotionSearchData = [&](TPlaybackCamera*, const TPlaybackMotionSearchData&) { ++delivered; };
    camera->OnMotionSearchEnded = [&](TPlaybackCamera*) { ++ended; };
    TPlaybackMotionSearchConfigData config;
    camera->StartMotionSearch(config);
    EXPECT_TRUE(camera->HasState(psMotionSearch));
    TPlaybackMotionSearchData data;
    data.MotionFrames = QStringLiteral("4,9,x1,,12");
    Fake(mkVideo)->PlaybackMotionSearchDataEvent(data);
    Fake(mkVideo)->PlaybackMotionSearchEndedEvent();
    Settle();
    ASSERT_EQ(camera->MotionResults().GetCount(), 3);
    EXPECT_EQ(camera->MotionResults().GetItem(0), 4);
    EXPECT_EQ(camera->MotionResults().GetItem(2), 12);
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(camera->HasState(psMotionSearch));
}

TEST_F(PlaybackCameraTest, BarsAndBandSitWhereTheyBelongOverTheComposedFrame) {
    UseFakeDrivers(NumberFrames(3, 0xFFFF));
    OpenAll();
    camera->SetNameBarFlags(nbName);
    ASSERT_TRUE(Request(1, [&] { return !camera->WaitingFirstFrame(); }));
    ASSERT_TRUE(ComposedUntil([](const TFastDIB&) { return true; }));
    // The information bar takes as many lines as its items need at this width.
    const int info = camera->BarsHeight() - kNameBarHeight;
    ASSERT_EQ(info % kInformationBarHeight, 0);
    const int status = StatusBarTop(kNameBarHeight + info);
    const int right = kWidth - 1;
    const struct {
        const char* Name;
        std::uint8_t Flags;
        bool Opaque;
        bool Status;
        bool NoVideo;
        // Expected black (bar or band) at the right end of these rows; white elsewhere.
        std::vector<int> BlackRows;
        std::vector<int> WhiteRows;
    } cases[] = {
        {"name and information bars",
         nbName,
         true,
         false,
         false,
         {0, 13, 14, 13 + info},
         {14 + info, 27 + info, 100, 239}},
        {"without a name bar the information bar moves up",
         0,
         true,
         false,
         false,
         {0, info - 1},
         {info, 100}},
        {"status bar", nbName, true, true, false, {status, status + 13}, {status + 14, 100}},
        {"transparent bars", nbName, false, true, false, {}, {0, 14, status, 100}},
        {"no-video band", nbName, true, false, true, {110, 129}, {109, 130}},
    };
    for (const auto& c : cases) {
        camera->SetNameBarFlags(c.Flags);
        camera->SetOpaqueBars(c.Opaque);
        if (c.Status)
            camera->ShowStatus(QStringLiteral("a"), 1);
        else
            camera->ClearStatus();
        camera->SetNoVideo(c.NoVideo, true);
        const bool matched = ComposedUntil([&](const TFastDIB& picture) {
            for (int row : c.BlackRows)
                if (!IsBlack(CameraPixel(picture, right, row)))
                    return false;
            for (int row : c.WhiteRows)
                if (!IsWhite(CameraPixel(picture, right, row)))
                    return false;
            return true;
        });
        EXPECT_TRUE(matched) << c.Name;
    }
}

TEST_F(PlaybackCameraTest, WatermarksStartBelowTheBarsScaledFromControlToFrame) {
    UseFakeDrivers(NumberFrames(3, 0xFFFF));
    OpenAll();
    TCameraWatermarkData watermark;
    watermark.UseWatermark = true;
    watermark.Text.Text = QStringLiteral("MARCA");
    watermark.Text.Color = 0x0000FF; // red
    watermark.Text.Size = 10;
    watermark.Text.Position = cwTopLeft;
    camera->SetUserWatermark(watermark);
    camera->SetOpaqueBars(false);
    ASSERT_TRUE(Request(1, [&] { return !camera->WaitingFirstFrame(); }));
    // Frame and control are the same size: the bars' rows plus the 4-pixel inset stay free.
    // (The bars themselves may hold red: these frames carry no valid certificate.)
    EXPECT_TRUE(ComposedUntil([&](const TFastDIB& picture) {
        const int bars = camera->BarsHeight();
        return bars >= kNameBarHeight + kInformationBarHeight && RedInRows(picture, bars + 4, bars + 33) &&
               !RedInRows(picture, bars, bars + 4);
    }));
}

// A camera over a recording written by the vault: each picture shows its number as bars, and the
// fourth frame was changed on disk after it was recorded.
class PlaybackCameraRecordingTest : public PlaybackCameraTest {
protected:
    void SetUp() override {
        PlaybackCameraTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        frames = NumberedFrames(kWidth, kHeight, 6, 0, kFirst);
        ASSERT_EQ(frames.size(), 6u);
        ASSERT_TRUE(WriteFrames(CameraFolder(), mkVideo, frames, kStart, 5));
        ASSERT_TRUE(Tamper(3));
    }
    QString CameraFolder() const { return folder.filePath(QStringLiteral("Cam1")); }
    void OpenRecording() {
        camera->SetCameraName(QStringLiteral("Cam1"));
        camera->SetDriverType(pdLocal);
        TServerConnectionData connection;
        connection.Address = CameraFolder();
        camera->SetConnectionData(connection);
        OpenAll(PeriodOf(IncMilliSecond(kStart, -60000), IncMilliSecond(kStart, 60000)));
    }
    // The information bar as it must read for frame `index` of the recording.
    TFastDIB ExpectedBar(std::int64_t index, bool valid) {
        TPlaybackCameraInformation information;
        information.HasFrame = true;
        information.FPS = camera->FrameInfo().FPS;
        information.Width = kWidth;
        information.Height = kHeight;
        information.FrameNum = index;
        information.RecordCount = 6;
        information.Compression = QStringLiteral("Motion JPEG");
        information.CertificateValid = valid;
        TFastDIB bar;
        DrawInformationBar(bar, kWidth, true, information);
        return bar;
    }
    // Whether the composed picture shows that bar at `top` (under the name bar by default).
    static bool ShowsBar(const TFastDIB& picture, const TFastDIB& bar, int top = kNameBarHeight) {
        for (int y = 0; y < bar.AbsHeight(); ++y)
            for (int x = 0; x < bar.Width(); ++x)
                if (CameraPixel(picture, x, top + y) != CameraPixel(bar, x, y))
                    return false;
        return true;
    }
    // Changes one byte inside frame `index`'s picture data where it lies in the data file.
    bool Tamper(int index) {
        QDirIterator files(CameraFolder(), {QStringLiteral("*.dar")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadWrite))
                return false;
            QByteArray bytes = file.readAll();
            const qsizetype at = bytes.indexOf(frames[std::size_t(index)].Bytes);
            if (at < 0)
                continue;
            const qsizetype target = at + frames[std::size_t(index)].Bytes.size() / 2;
            bytes[target] = char(bytes[target] ^ 0x01);
            file.seek(0);
            return file.write(bytes) == bytes.size();
        }
        return false;
    }

    static constexpr int kFirst = 1000;
    const TDateTime kStart = EncodeDateTime(2021, 3, 1, 10, 0, 0, 0);
    QTemporaryDir folder;
    std::vector<TTestFrame> frames;
};

TEST_F(PlaybackCameraRecordingTest, ComposedPanesShowTheAskedFrameAndTheVerdictOfEveryFrameSeen) {
    OpenRecording();
    ASSERT_EQ(camera->Layer(mkVideo).GetPlaybackSessionInfo().RecordCount, 6);
    EXPECT_FALSE(camera->NoVideo());

    const struct {
        std::int64_t Index;
        bool Valid;
        bool Picture;
    } steps[] = {
        {2, true, true},
        {0, true, true},
        // The changed frame fails its certificate (its picture may or may not decode).
        {3, false, false},
        {5, false, true},
        {1, false, true},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(Request(step.Index, [&] { return camera->FrameInfo().FrameNum == step.Index; }))
            << step.Index;
        const TFastDIB bar = ExpectedBar(step.Index, step.Valid);
        const bool shown = ComposedUntil([&](const TFastDIB& picture) {
            return ShowsBar(picture, bar) &&
                   (!step.Picture || BarsNumber(picture, 200) == kFirst + step.Index);
        });
        EXPECT_TRUE(shown) << step.Index;
        EXPECT_EQ(camera->CertificateValid(), step.Valid) << step.Index;
    }
    EXPECT_GT(camera->Compositions.load(), 0);
    EXPECT_EQ(camera->OffMainThread.load(), camera->Compositions.load());
}

TEST_F(PlaybackCameraRecordingTest, AFrameReplacedBeforeAnyCompositionShowedItStillCountsTowardTheVerdict) {
    OpenRecording();
    ASSERT_TRUE(Request(2, [&] { return camera->FrameInfo().FrameNum == 2; }));
    // Compositions wait while the frame is held: the changed frame and the next one both arrive
    // before any composition runs, so no picture ever carries the changed frame.
    camera->BloquearBitmap();
    const bool delivered = Request(3, [&] { return camera->FrameInfo().FrameNum == 3; }) &&
                           Request(4, [&] { return camera->FrameInfo().FrameNum == 4; });
    camera->DesbloquearBitmap();
    ASSERT_TRUE(delivered);
    const TFastDIB bar = ExpectedBar(4, false);
    EXPECT_TRUE(ComposedUntil([&](const TFastDIB& picture) {
        return ShowsBar(picture, bar) && BarsNumber(picture, 200) == kFirst + 4;
    }));
}

TEST_F(PlaybackCameraRecordingTest, AFrameHeldUntilItsTimeIsNeitherDrawnBeforeItsReleaseNorComposedTwice) {
    OpenRecording();
    ASSERT_TRUE(Request(1, [&] { return camera->FrameInfo().FrameNum == 1; }));
    // From here the synchronisation holds each decoded frame until it lets the frame go; a stopped
    // layer's frames wait until the test lets them go.
    TPlaybackSynchronizationManager sync;
    TPlaybackCameraLayer& video = camera->Layer(mkVideo);
    sync.AddSyncLayer(&video);
    video.RequestFrame(pdForward, 2);
    ASSERT_TRUE(SettleUntil([&] { return video.FrameHeld(); }));

    // A composition asked for meanwhile (here by a status text) still shows frame 1: its picture,
    // decoded before frame 2, and its information bar.
    camera->ShowStatus(QStringLiteral("a"), slInformation);
    TFastDIB status;
    DrawStatusBar(status, kWidth, true, QStringLiteral("a"), slInformation);
    TFastDIB meanwhile;
    const int statusTop = StatusBarTop(kNameBarHeight + ExpectedBar(1, true).AbsHeight());
    ASSERT_TRUE(ComposedUntil([&](const TFastDIB& picture) {
        CopyDIB(picture, meanwhile);
        return ShowsBar(picture, status, statusTop);
    }));
    EXPECT_EQ(BarsNumber(meanwhile, 200), kFirst + 1);
    EXPECT_TRUE(ShowsBar(meanwhile, ExpectedBar(1, true)));

    // Released, frame 2 is shown with its bar, the status cleared, by one composition.
    const int before = camera->Compositions.load();
    video.SyncEventPlaybackFrameDataReceived(false, video.HeldErrorCode());
    const TFastDIB second = ExpectedBar(2, true);
    EXPECT_TRUE(ComposedUntil([&](const TFastDIB& picture) {
        return ShowsBar(picture, second) && BarsNumber(picture, 200) == kFirst + 2 &&
               !ShowsBar(picture, status, statusTop);
    }));
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    SettleUntil([&] { return std::chrono::steady_clock::now() > settled; });
    EXPECT_EQ(camera->Compositions.load() - before, 1);
    sync.RemoveSyncLayer(&video);
}

// A pane whose owner presents its moments composes the moment sealed last off the screen and
// shows it when told; its picture stays whole however many frames are delivered meanwhile, so a
// composition of it made then (for a status) still shows that frame's picture under its bars.
TEST_F(PlaybackCameraRecordingTest, AMomentItsOwnerPresentsKeepsItsPictureUntilTheNextIsPresented) {
    camera->SetMomentsPresentedByOwner(true);
    int composed = 0;
    camera->OnMomentComposed = [&](TPlaybackCamera*) { ++composed; };
    OpenRecording();
    ASSERT_TRUE(Request(1, [&] { return camera->FrameInfo().FrameNum == 1; }));
    const auto presentedMoment = [&](int Compositions, std::int64_t Index) {
        ASSERT_TRUE(camera->SealMoment());
        ASSERT_TRUE(SettleUntil([&] { return composed == Compositions; }));
        EXPECT_TRUE(camera->MomentComposed());
        EXPECT_FALSE(ShowsBar(Composed(), ExpectedBar(Index, true)))
            << "on the screen before it was presented";
        camera->PresentMoment();
        const TFastDIB shown = Composed();
        EXPECT_TRUE(ShowsBar(shown, ExpectedBar(Index, true))) << Index;
        EXPECT_EQ(BarsNumber(shown, 200), kFirst + Index);
        EXPECT_EQ(camera->Presented().Frame.FrameNum, Index);
        EXPECT_FALSE(camera->SealMoment()) << "nothing new to show";
    };
    presentedMoment(1, 1);

    for (const std::int64_t index : {2, 4, 5, 0})
        ASSERT_TRUE(Request(index, [&] { return camera->FrameInfo().FrameNum == index; }));
    camera->ShowStatus(QStringLiteral("a"), slInformation);
    TFastDIB status;
    DrawStatusBar(status, kWidth, true, QStringLiteral("a"), slInformation);
    const int statusTop = StatusBarTop(kNameBarHeight + ExpectedBar(1, true).AbsHeight());
    TFastDIB meanwhile;
    ASSERT_TRUE(ComposedUntil([&](const TFastDIB& picture) {
        CopyDIB(picture, meanwhile);
        return ShowsBar(picture, status, statusTop);
    }));
    EXPECT_TRUE(ShowsBar(meanwhile, ExpectedBar(1, true)));
    EXPECT_EQ(BarsNumber(meanwhile, 200), kFirst + 1);
    EXPECT_EQ(composed, 1) << "a composition of the moment on the screen waits for nobody";

    presentedMoment(2, 0);
}

TEST_F(PlaybackCameraTest,
       DraggingWithMotionAreasShownAddsAndDeletesAreasAndARightClickOtherwiseOpensTheMenu) {
    camera->SetShowMotionAreas(true);
    // Frame and control are 320 x 240: grid units are frame pixels.
    camera->Press(Qt::LeftButton, 50, 50);
    camera->MoveTo(150, 120);
    camera->Release(Qt::LeftButton, 150, 120);
    TImageAreasSelection areas = camera->MotionAreas();
    ASSERT_EQ(areas.GetAreaCount(), 1);
    areas.ImageWidth = kWidth;
    areas.ImageHeight = kHeight;
    EXPECT_EQ(areas.GetArea(0), (TRect{50, 50, 150, 120}));

    // A right drag around it deletes it, and opens no menu.
    camera->Press(Qt::RightButton, 40, 40);
    camera->MoveTo(160, 130);
    camera->Release(Qt::RightButton, 160, 130);
    Settle();
    EXPECT_EQ(camera->MotionAreas().GetAreaCount(), 0);
    EXPECT_EQ(camera->Menus, 0);

    // With the areas hidden a right click opens the menu once its own handling has ended.
    camera->SetShowMotionAreas(false);
    camera->Press(Qt::RightButton, 40, 40);
    camera->Release(Qt::RightButton, 40, 40);
    EXPECT_EQ(camera->Menus, 0);
    Settle();
    EXPECT_EQ(camera->Menus, 1);
    EXPECT_EQ(camera->MotionAreas().GetAreaCount(), 0);
}

// Closing panes while they compose: Shutdown waits for the running composition and drops the one
// asked for meanwhile, so that the destructors that follow find no composition inside the pane.
TEST_F(PlaybackCameraTest, ShutdownWaitsForTheRunningCompositionAndRunsNoneAfterwards) {
    for (int round = 0; round < 3; ++round) {
        auto* pane = new TLingeringCamera(parent.get());
        pane->setGeometry(0, 0, kWidth, kHeight);
        pane->show();
        pane->Hold = true;
        pane->RequestComposition();
        // Waited for without running this thread's events: a paint would wait for the picture the
        // held composition keeps locked, and the composition for this thread to let it go.
        ASSERT_TRUE(Eventually([&] { return pane->Composing.load(); }));
        // Asked for while one runs: would run once more after it.
        pane->RequestComposition();
        // The running composition goes on a little after Shutdown was called.
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            pane->Hold = false;
        });
        pane->Shutdown();
        release.join();
        EXPECT_FALSE(pane->Composing);
        EXPECT_EQ(pane->Compositions, 1);
        pane->RequestComposition();
        pane->Shutdown();
        Settle();
        EXPECT_EQ(pane->Compositions, 1);
        delete pane;
    }
}

} // namespace
