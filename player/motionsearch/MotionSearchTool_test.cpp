// The Motion-search tool in a player window with real camera panes over generated cameras: what
// the handler checks and does on a start and a clear, how the window shows what the manager
// reports, and a whole search driven through the panel's widgets whose motion lands on the
// timeline row of the one camera that saw it.
#include "player/motionsearch/MediaPlayerToolPanelHandlerMotionSearch.h"

#include "foundation/util/PackedStrings.h"
#include "foundation/util/WholeSeconds.h"
#include "playback/drivers/DriverTestRecordings.h"
#include "playback/search/LocalMotionSearch.h"
#include "playback/search/MotionSearchTestSupport.h"
#include "player/camera/PlaybackCamera.h"
#include "player/camera/PlaybackCameraBarsTestSupport.h"
#include "player/camera/PlaybackPoolsTestSupport.h"
#include "player/exportpanel/ModalTestSupport.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/panels/MediaPlayerToolPanels.h"
#include "player/window/MediaPlayerPlaybackCamera.h"
#include "player/window/MediaPlayerWindowTestSupport.h"
#include "ui/controls/FadeButton.h"
#include "ui/timeline/TimelineToolPanel.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

const TDateTime T0 = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);
const QString kMotionDataProgress = QStringLiteral("MotionDataProgress");

// The pools of the window's cameras, and the player's own motion search.
class TMotionWindowEnvironment final : public TPlaybackPoolsEnvironment {
public:
    TMotionWindowEnvironment()
        : TPlaybackPoolsEnvironment({.Codecs = true, .Decoding = true, .Timeline = true, .Render = true}) {}
    void SetUp() override {
        TPlaybackPoolsEnvironment::SetUp();
        RegisterLocalMotionSearch();
    }
};

const testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new TMotionWindowEnvironment);

// Half a minute at two pictures a second. With Moving, the pictures from 00:10 to 00:19.5 show a
// block that moves with every picture and then stands still where it last was; the others show
// nothing but grey.
std::vector<TTestFrame> Recording(bool Moving, std::vector<TDateTime>& Times) {
    const QByteArray still = motiontest::GreyJpeg(320, 240, 100);
    const int lefts[] = {20, 120, 220};
    std::vector<QByteArray> blocks;
    for (int left : lefts)
        blocks.push_back(motiontest::GreyJpeg(320, 240, 100, {{left, 80, 60, 60, 230}}));
    std::vector<TTestFrame> frames;
    Times.clear();
    for (int i = 0; i < 60; ++i) {
        const int moving = std::min(i, 39);
        frames.push_back(
            {Moving && i >= 20 ? blocks[std::size_t(moving % 3)] : still, motiontest::JpegFrame});
        Times.push_back(IncMilliSecond(T0, std::int64_t(i) * 500));
    }
    return frames;
}

class MotionSearchTool : public TMediaPlayerWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        for (int i = 1; i <= 2; ++i) {
            TMediaPlayerPlaybackLocalCameraData camera;
            camera.Name = QStringLiteral("Cam%1").arg(i);
            camera.ServerID = QStringLiteral("S1");
            camera.Description = QStringLiteral("Camera %1").arg(i);
            camera.Path = folder_.filePath(camera.Name);
            std::vector<TDateTime> times;
            const std::vector<TTestFrame> frames = Recording(i == 1, times);
            ASSERT_TRUE(WriteFramesAt(camera.Path, mkVideo, frames, times));
            objects_.Cameras.append(camera);
        }
        StartWindowTimers();
        window_ = new TF_MediaPlayer(TMediaPlayerOptions(), objects_, &TMediaPlayerPlaybackCamera::Create,
                                     clock_, {&MakeMediaPlayerMotionSearch});
        window_->show();
        tool_ = MediaPlayerMotionSearch(*window_);
        ASSERT_NE(tool_, nullptr);
        tool_->Dialogs.ShowError = [this](QWidget*, const QString& Text) {
            shown_ << QStringLiteral("error: ") + Text;
        };
        tool_->Dialogs.ShowInformation = [this](QWidget*, const QString& Text) {
            shown_ << QStringLiteral("information: ") + Text;
        };
        tool_->Dialogs.AskYesNo = [this](QWidget*, const QString& Text) {
            shown_ << QStringLiteral("question: ") + Text;
            return answer_;
        };
        ASSERT_TRUE(
            Until([this] { return window_->Matrix().GetObjectCount() == 2 && Panel().CameraCount() == 2; }));
        // The cameras' recordings are open once the period follows them.
        ASSERT_TRUE(Until([this] {
            return DateTimeToMilliseconds(Panel().GetInitialTime()) == DateTimeToMilliseconds(T0) &&
                   WholeSecond(Panel().GetFinalTime()) >= WholeSecond(T0) + 29;
        }));
    }

    template <typename F>
    bool Until(F Done) {
        const auto deadline = std::chrono::steady_clock::now() + 300s;
        while (!Done() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return Done();
    }

    TF_MediaPlayerToolPanelMotionSearch& Panel() const { return tool_->Handler().GetPanel(); }
    TPlaybackMotionSearchManager& Manager() const { return tool_->Manager(); }
    TPlaybackCamera& Pane(int Index) const {
        return *dynamic_cast<TPlaybackCamera*>(window_->Matrix().Objects(Index));
    }
    static QString Reference(int Camera) {
        return EncodeObjectReference(TDUID(), QStringLiteral("Cam%1").arg(Camera), QStringLiteral("S1"));
    }
    TTimelineSection* Section(int Camera) const {
        return window_->TimelinePanel().ptlTimeline->LocateSection(Reference(Camera));
    }
    TTimelineSubSection* MotionRow(int Camera) const {
        return Section(Camera)->LocateSubSection(QStringLiteral("Motion"));
    }
    // The motion level the camera's row shows for a second after T0.
    int Level(int Camera, int Second) const {
        const TTimelineSubSection* row = MotionRow(Camera);
        int level = 0;
        for (int i = 0; i < row->Count(); ++i)
            if (auto* item = dynamic_cast<const TTimelineItemGraphic*>(row->Item(i)))
                level = std::max(level, item->LevelAt(WholeSecond(T0) + Second));
        return level;
    }
    void PutMotion(int Camera) {
        TPlaybackMotionSearchData data;
        data.StartTime = T0;
        data.EndTime = IncMilliSecond(T0, 2000);
        data.MotionData = QByteArray(3, '\x30');
        window_->TimelinePanel().AddMotionSearchData(Reference(Camera), data);
    }
    static TF_MediaPlayerToolPanelMotionSearch::TMotionSearchConfigData
    Config(std::initializer_list<int> Cameras, TDateTime From, TDateTime To) {
        TF_MediaPlayerToolPanelMotionSearch::TMotionSearchConfigData data;
        for (int camera : Cameras)
            data.Cameras.push_back(
                {TDUID(), QStringLiteral("cam%1").arg(camera), QStringLiteral("s1"), true});
        data.Config.InitialTime = From;
        data.Config.FinalTime = To;
        data.Config.Sensitivity = 80;
        return data;
    }

    QTemporaryDir folder_;
    TMediaPlayerLocalObjectsList objects_;
    TMediaPlayerMotionSearch* tool_ = nullptr;
    QStringList shown_;
    bool answer_ = false;
};

TEST_F(MotionSearchTool, AStartIsRefusedForAPeriodUnderASecondAndForACameraWithoutTheRight) {
    struct Case {
        TDateTime From;
        TDateTime To;
        std::initializer_list<int> Cameras;
        QString Shown;
    };
    const QString period =
        QStringLiteral("error: O horário final não pode ser igual ou menor que o horário inicial");
    const Case cases[] = {
        // Milliseconds do not count: both ends lie in the same second.
        {IncMilliSecond(T0, 100), IncMilliSecond(T0, 999), {1}, period},
        {IncMilliSecond(T0, 5000), T0, {1}, period},
        {T0, T0, {1}, period},
    };
    for (const Case& c : cases) {
        shown_.clear();
        tool_->Handler().HandleOnStartSearch(Config(c.Cameras, c.From, c.To));
        EXPECT_EQ(shown_, QStringList{c.Shown});
        EXPECT_FALSE(Manager().Searching());
    }
    shown_.clear();
    auto data = Config({1}, T0, IncMilliSecond(T0, 1000));
    data.Cameras.push_back({TDUID(), QStringLiteral("Elsewhere"), QStringLiteral("S9"), true});
    tool_->Handler().HandleOnStartSearch(data);
    EXPECT_EQ(shown_,
              QStringList{QStringLiteral(
                  "error: Você não tem direitos para realizar a pesquisa de movimento na câmera Elsewhere")});
    EXPECT_FALSE(Manager().Searching());
    EXPECT_EQ(Manager().CameraCount(), 0);
    EXPECT_TRUE(tool_->Handler().CanSearchMotion({TDUID(), QStringLiteral("CAM2"), QStringLiteral("s1")}));
}

TEST_F(MotionSearchTool, AStartSearchesTheMatchingPanesClearsTheirRowsAndOpensTheTimeline) {
    PutMotion(1);
    PutMotion(2);
    window_->OpenToolPanel(mtMotionSearch);
    tool_->Handler().HandleOnStartSearch(Config({2}, T0, IncMilliSecond(T0, 30000)));
    EXPECT_TRUE(shown_.isEmpty()) << shown_.join(u';').toStdString();
    ASSERT_EQ(Manager().CameraCount(), 1);
    EXPECT_EQ(Manager().Camera(0).Name(), QStringLiteral("Cam2"));
    EXPECT_EQ(Manager().Camera(0).Reference(), Reference(2));
    EXPECT_EQ(MotionRow(2)->Count(), 0) << "the searched camera's row starts empty";
    EXPECT_EQ(MotionRow(1)->Count(), 1);
    EXPECT_EQ(window_->ActiveToolPanel(), mtTimeline);
    // What the window does while a search runs, unless it has finished already.
    if (Manager().Searching()) {
        EXPECT_TRUE(Panel().Searching());
        EXPECT_FALSE(window_->btnStop->isEnabled());
        EXPECT_TRUE(Pane(1).HasState(psMotionSearch));
    }
    ASSERT_TRUE(Until([this] { return !Manager().Searching(); }));
    EXPECT_FALSE(Panel().Searching());
    EXPECT_EQ(shown_, QStringList{QStringLiteral("information: A pesquisa de movimento foi concluída")});
}

TEST_F(MotionSearchTool, TheWindowShowsTheManagersReports) {
    // A link that the test drives in place of a pane.
    class TLink final : public IPlaybackMotionSearchCamera {
    public:
        QString Name() const override { return QStringLiteral("Cam1"); }
        QString Reference() const override { return MotionSearchTool::Reference(1); }
        bool Refers(const QObject*) const override { return false; }
        void StartMotionSearch(const TPlaybackMotionSearchConfigData&) override {}
        void StopMotionSearch() override {}
        void SetMotionSearchEvents(const TPlaybackMotionSearchCameraEvents& Events) override {
            Events_ = Events;
        }
        TPlaybackMotionSearchCameraEvents Events_;
    };
    auto owned = std::make_unique<TLink>();
    TLink& link = *owned;
    Manager().AddCamera(std::move(owned));
    const bool stopEnabled = window_->btnStop->isEnabled();
    Manager().StartMotionSearch({});
    EXPECT_TRUE(Panel().Searching());
    EXPECT_FALSE(window_->btnStop->isEnabled());

    link.Events_.OnProgress({0, 0});
    TTimelineProgressBar* bar = Section(1)->LocateProgressBar(kMotionDataProgress);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Progress(), 0) << "nothing to do shows 0 %";
    const std::int64_t big = std::int64_t(1) << 40;
    link.Events_.OnProgress({big / 4, big});
    EXPECT_EQ(bar->Progress(), 25);
    EXPECT_EQ(Panel().TotalFrames(), big);
    EXPECT_EQ(Panel().AnalysedFrames(), big / 4);

    TPlaybackMotionSearchData data;
    data.StartTime = IncMilliSecond(T0, 3000);
    data.EndTime = IncMilliSecond(T0, 4000);
    data.MotionData = QByteArray("\x10\x20", 2);
    link.Events_.OnData(data);
    EXPECT_EQ(Level(1, 4), 0x20);

    link.Events_.OnEnded();
    EXPECT_EQ(Section(1)->LocateProgressBar(kMotionDataProgress), nullptr);
    EXPECT_FALSE(Panel().Searching());
    EXPECT_EQ(window_->btnStop->isEnabled(), stopEnabled);
    EXPECT_EQ(shown_, QStringList{QStringLiteral("information: A pesquisa de movimento foi concluída")});

    struct Case {
        std::uint8_t Result;
        QString Shown;
    };
    const Case errors[] = {
        {rrErrorReading,
         QStringLiteral("error: Erro interno no banco de dados ao ler o vídeo da câmera Cam1")},
        {rrErrorDecrypting, QStringLiteral("error: Error ao descriptografar o vídeo da câmera Cam1")},
    };
    for (const Case& c : errors) {
        shown_.clear();
        Manager().StartMotionSearch({});
        link.Events_.OnProgress({1, 2});
        link.Events_.OnError(c.Result);
        EXPECT_EQ(shown_, QStringList{c.Shown});
        EXPECT_EQ(Section(1)->LocateProgressBar(kMotionDataProgress), nullptr) << "the stop removes the bar";
        EXPECT_FALSE(Panel().Searching());
        EXPECT_EQ(Panel().lblStatus->text(),
                  QStringLiteral("1 Frames analisadas. Total: 2. Pesquisa interrompida"));
    }
}

TEST_F(MotionSearchTool, AClearAsksFirstThenEmptiesTheChosenRows) {
    PutMotion(1);
    PutMotion(2);
    Pane(0).MotionResults().Add(7);
    const TF_MediaPlayerToolPanelMotionSearch::TCameraDataList chosen{
        {TDUID(), QStringLiteral("CAM1"), QStringLiteral("s1"), true}};
    answer_ = false;
    tool_->Handler().HandleOnClearData(chosen);
    EXPECT_EQ(shown_,
              QStringList{QStringLiteral(
                  "question: Você deseja realmente limpar os dados de movimento das câmeras selecionadas?")});
    EXPECT_EQ(MotionRow(1)->Count(), 1);
    answer_ = true;
    tool_->Handler().HandleOnClearData(chosen);
    EXPECT_EQ(MotionRow(1)->Count(), 0);
    EXPECT_EQ(Pane(0).MotionResults().GetCount(), 0);
    EXPECT_EQ(MotionRow(2)->Count(), 1);
}

TEST_F(MotionSearchTool, OpeningTheToolShowsTheMotionAreasAndClosingHidesThem) {
    window_->OpenToolPanel(mtMotionSearch);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(Pane(i).ShowMotionAreas());
        EXPECT_FALSE(Pane(i).AreaSelectionEnabled);
    }
    window_->OpenToolPanel(mtTimeline);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(Pane(i).ShowMotionAreas());
        EXPECT_TRUE(Pane(i).AreaSelectionEnabled);
    }
}

TEST_F(MotionSearchTool, ASearchDrivenThroughThePanelMarksTheSecondsWithMotionOnTheirRow) {
    window_->OpenToolPanel(mtMotionSearch);
    TF_MediaPlayerToolPanelMotionSearch& panel = Panel();
    // Before any search the panel tells of none.
    EXPECT_EQ(panel.lblStatus->text(), QString());
    EXPECT_EQ(panel.prbMotionSearchProgress->value(), 0);
    panel.clbCameras->item(0)->setCheckState(Qt::Checked);
    panel.clbCameras->item(1)->setCheckState(Qt::Checked);
    panel.btnStartSearch->click();
    ASSERT_TRUE(Until([&] { return !shown_.isEmpty(); }));
    EXPECT_EQ(shown_, QStringList{QStringLiteral("information: A pesquisa de movimento foi concluída")});
    EXPECT_FALSE(Manager().Searching());

    for (int second = 0; second < 30; ++second) {
        if (second >= 10 && second < 20)
            EXPECT_GT(Level(1, second), 0) << "second " << second;
        else
            EXPECT_EQ(Level(1, second), 0) << "second " << second;
        EXPECT_EQ(Level(2, second), 0) << "still camera, second " << second;
    }
    EXPECT_EQ(panel.prbMotionSearchProgress->value(), 100);
    EXPECT_GT(panel.TotalFrames(), 0);
    EXPECT_EQ(panel.AnalysedFrames(), panel.TotalFrames());
    // The end, without a remaining time.
    EXPECT_EQ(panel.lblStatus->text(),
              QStringLiteral("%1 Frames analisadas. Total: %1. Pesquisa concluída").arg(panel.TotalFrames()));
    EXPECT_EQ(panel.btnStartSearch->text(), QStringLiteral("Iniciar pesquisa"));
    EXPECT_EQ(Section(1)->LocateProgressBar(kMotionDataProgress), nullptr);
    EXPECT_EQ(Section(2)->LocateProgressBar(kMotionDataProgress), nullptr);

    // "Limpar dados", confirmed, leaves no progress of the search whose data is gone.
    shown_.clear();
    answer_ = true;
    panel.btnClearData->click();
    EXPECT_EQ(shown_.size(), 1);
    EXPECT_EQ(Level(1, 15), 0);
    EXPECT_EQ(panel.lblStatus->text(), QString());
    EXPECT_EQ(panel.prbMotionSearchProgress->value(), 0);
}

// A search restricts play to the frames it found. The still camera, where it found none, reads as
// restricted to the search's frames while it plays (its status says so, no band says that there is
// no video where it records), also with the tool closed, until "Limpar dados" lifts it.
TEST_F(MotionSearchTool, ACameraPlayingOnlyTheFramesASearchFoundSaysSoAndNeverReadsAsWithoutVideo) {
    const QString restricted = QStringLiteral("Reprodução restrita aos resultados da pesquisa de movimento");
    window_->OpenToolPanel(mtMotionSearch);
    TF_MediaPlayerToolPanelMotionSearch& panel = Panel();
    panel.clbCameras->item(0)->setCheckState(Qt::Checked);
    panel.clbCameras->item(1)->setCheckState(Qt::Checked);
    panel.btnStartSearch->click();
    ASSERT_TRUE(Until([&] { return !shown_.isEmpty(); }));
    TPlaybackCamera& still = Pane(1);
    ASSERT_EQ(still.GetCameraName(), QStringLiteral("Cam2"));
    EXPECT_EQ(still.MotionResults().GetCount(), 0);
    EXPECT_EQ(still.StatusText(), restricted);

    // Play from the recordings' start: a new session of every camera. The window's timers run on
    // the fake clock, each millisecond once the disk and the decoders did what it asked.
    const auto run = [&](int Ms) {
        RunWhileWorking(Ms, [&] {
            return PipelineWorking(Pane(0).Layer(mkVideo)) || PipelineWorking(Pane(1).Layer(mkVideo));
        });
    };
    window_->CloseToolPanel();
    window_->Stop();
    run(50);
    window_->Play(pdForward);
    const auto shownMs = [&] {
        return DateTimeToMilliseconds(window_->GetCurrentTime()) - DateTimeToMilliseconds(T0);
    };
    const auto playedTo = [&](std::int64_t Ms) {
        for (int i = 0; i < 600 && shownMs() < Ms; ++i)
            run(10);
        return shownMs() >= Ms;
    };
    ASSERT_TRUE(playedTo(3000));
    EXPECT_FALSE(still.NoVideo());
    EXPECT_EQ(still.StatusText(), restricted);
    EXPECT_EQ(Pane(0).StatusText(), restricted);
    // The pane paints the line whole at the window's default and smallest sizes: its status bar
    // as the bars' routine draws the text at a size that fits (the text at the bars' own size is
    // wider than half the smallest window's panes).
    for (const QSize size : {QSize(1000, 700), QSize(860, 680)}) {
        window_->resize(size);
        EXPECT_TRUE(Until([&] { return PaintsStatusBar(still, restricted, slInformation); }))
            << size.width() << "x" << size.height();
    }
    // The camera that moved shows its frames of the search's results: none before 00:06.
    EXPECT_FALSE(Pane(0).NoVideo());

    window_->OpenToolPanel(mtMotionSearch);
    answer_ = true;
    panel.btnClearData->click();
    EXPECT_FALSE(still.RestrictedToMotion());
    EXPECT_EQ(still.StatusText(), QString());
    EXPECT_FALSE(Pane(0).RestrictedToMotion());
}

// The boxes of the tool as the program shows them, not replaced: each one belongs to the window,
// so that a window manager keeps it in front of the window, which refuses clicks while it shows.
// The panel's own error box, two searches with a confirmed clear between them, as a person runs
// them one after the other.
TEST_F(MotionSearchTool, EveryBoxOfTheToolBelongsToTheWindow) {
    tool_->Dialogs = DefaultMotionSearchDialogs();
    window_->OpenToolPanel(mtMotionSearch);
    TF_MediaPlayerToolPanelMotionSearch& panel = Panel();
    std::vector<std::pair<QString, TModalOwnership>> seen;
    TModalAnswerer answerer([&](QWidget* Modal) {
        auto* box = qobject_cast<QMessageBox*>(Modal);
        ASSERT_NE(box, nullptr) << Modal->metaObject()->className();
        seen.emplace_back(box->text(), ModalOwnership(box));
        if (QAbstractButton* yes = box->button(QMessageBox::Yes))
            yes->click();
        else
            box->accept();
    });
    const auto search = [&] {
        const std::size_t boxes = seen.size();
        panel.btnStartSearch->click();
        ASSERT_TRUE(Until([&] { return seen.size() > boxes && !Manager().Searching(); }));
    };
    // No camera checked: the panel's own error box.
    panel.btnStartSearch->click();
    ASSERT_TRUE(Until([&] { return seen.size() == 1; }));
    window_->OpenToolPanel(mtMotionSearch);
    panel.clbCameras->item(0)->setCheckState(Qt::Checked);
    panel.clbCameras->item(1)->setCheckState(Qt::Checked);
    search();
    window_->OpenToolPanel(mtMotionSearch);
    panel.btnClearData->click();
    search();

    const QString end = QStringLiteral("A pesquisa de movimento foi concluída");
    const QStringList expected{
        QStringLiteral("Você precisa selecionar pelo menos uma câmera para realizar a pesquisa de movimento"),
        end, QStringLiteral("Você deseja realmente limpar os dados de movimento das câmeras selecionadas?"),
        end};
    ASSERT_EQ(seen.size(), std::size_t(expected.size()));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const auto& [text, owner] = seen[i];
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(text, expected[int(i)]);
        EXPECT_EQ(owner.Window, window_);
        EXPECT_EQ(owner.TransientParent, window_->windowHandle());
    }
}

} // namespace
