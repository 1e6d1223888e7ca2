/*
 * Drives the panel as its user and its window would, and checks what it raises and shows. Clicks
 * and check marks play the user; SetSearching, the frame setters and SearchFinished are called by
 * hand in place of the window, since the recorded callbacks answer nothing. The tests share a
 * fixture with two cameras and read its event list, the last start data and the message box texts.
 * The clock moves only when a test advances it, so the estimates are exact.
 */
#include "player/motionsearch/MediaPlayerToolPanelMotionSearch.h"

#include "foundation/threads/FakeClock.h"
#include "foundation/util/DurationText.h"
#include "player/exportpanel/ModalTestSupport.h"
#include "ui/controls/KestDateTimePicker.h"
#include "ui/controls/KestTimeEdit.h"
#include "ui/controls/PanelImage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

using TPanel = TF_MediaPlayerToolPanelMotionSearch;

// Only D1 differs between the ids, which is enough to tell cameras 1, 2 and 9 apart.
TDUID MakeDUID(int n) {
    TDUID duid;
    duid.D1 = std::uint32_t(n);
    return duid;
}

// The panel with two cameras listed, its events and message boxes recorded.
class MotionSearchPanel : public testing::Test {
protected:
    MotionSearchPanel() : panel_(nullptr, clock_) {
        panel_.AddCamera(MakeDUID(1), QStringLiteral("Gate"), QStringLiteral("SRV"), QStringLiteral("North"));
        panel_.AddCamera(MakeDUID(2), QStringLiteral("Dock"), QStringLiteral("SRV"), QStringLiteral("East"));
        panel_.OnCameraSelection = [this](const TDUID&, const QString& Name, const QString&, bool Selected) {
            // The bool is written as 1 or 0, so a check reads "select Gate 1" and an uncheck
            // "select Dock 0".
            events_ << QStringLiteral("select %1 %2").arg(Name).arg(Selected);
        };
        panel_.OnStartSearch = [this](const TPanel::TMotionSearchConfigData& Data) {
            events_ << QStringLiteral("start");
            started_ = Data;
        };
        panel_.OnStopSearch = [this] { events_ << QStringLiteral("stop"); };
        panel_.OnClearData = [this](const TPanel::TCameraDataList& Cameras) {
            QStringList names;
            for (const TPanel::TCameraData& camera : Cameras)
                names << camera.Name;
            events_ << QStringLiteral("clear ") + names.join(u',');
        };
    }

    // Checks a line as the user does: the list's own change signal.
    void UserCheck(int Line, bool Checked) {
        // Setting the item's state sends the list's change signal, the same one a mouse click
        // causes, so the panel takes it for the user's doing. A state that is already set sends
        // nothing.
        panel_.clbCameras->item(Line)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
    }

    // The panel keeps a reference to the clock, so clock_ is declared before panel_: it is built
    // first and outlives it.
    TFakeClock clock_;
    TPanel panel_;
    QStringList events_;
    TPanel::TMotionSearchConfigData started_;
    TMessageBoxRecorder boxes_;
};

// Both clicks end at the empty list of checked cameras, before a callback or the timer is reached;
// the box texts come in click order.
TEST_F(MotionSearchPanel, StartAndClearWithoutACheckedCameraShowTheirErrorAndRaiseNothing) {
    panel_.btnStartSearch->click();
    panel_.btnClearData->click();
    EXPECT_EQ(
        boxes_.Texts,
        (QStringList{QStringLiteral("Você precisa selecionar pelo menos uma câmera para realizar a pesquisa "
                                    "de movimento"),
                     QStringLiteral("Você deve selectionar pelo menos uma câmera para limpar os dados")}));
    EXPECT_TRUE(events_.isEmpty()) << events_.join(u';').toStdString();
    EXPECT_FALSE(panel_.TimerRunning());
}

TEST_F(MotionSearchPanel, StartHandsTheCheckedCamerasAndTheSettingsThenStopEndsTheTiming) {
    // Checked from the bottom up, so that the order of the result below can only come from the
    // list and not from the order of the clicks.
    UserCheck(1, true);
    UserCheck(0, true);
    const TDateTime from = EncodeDateTime(2026, 3, 2, 12, 0, 5, 0);
    const TDateTime to = EncodeDateTime(2026, 3, 3, 8, 30, 0, 0);
    panel_.SetInitialTime(from);
    panel_.SetFinalTime(to);
    panel_.tbrSensitivity->setValue(55);
    panel_.chkKeyFrameOnly->setChecked(true);
    events_.clear();

    panel_.btnStartSearch->click();
    ASSERT_EQ(events_, QStringList{QStringLiteral("start")});
    ASSERT_EQ(started_.Cameras.size(), 2u);
    EXPECT_EQ(started_.Cameras[0].Name, QStringLiteral("Gate")) << "in list order";
    EXPECT_EQ(started_.Cameras[1].Name, QStringLiteral("Dock"));
    EXPECT_EQ(DateTimeToMilliseconds(started_.Config.InitialTime), DateTimeToMilliseconds(from));
    EXPECT_EQ(DateTimeToMilliseconds(started_.Config.FinalTime), DateTimeToMilliseconds(to));
    EXPECT_EQ(started_.Config.Sensitivity, 55);
    EXPECT_TRUE(started_.Config.KeyFrameOnly);
    EXPECT_TRUE(panel_.TimerRunning());
    EXPECT_TRUE(boxes_.Texts.isEmpty());

    // The fixture's OnStartSearch only records, so the window's answer is given here; without it
    // the next click would start again instead of stopping.
    panel_.SetSearching(true);
    EXPECT_EQ(panel_.btnStartSearch->text(), QStringLiteral("Parar pesquisa"));
    for (QWidget* control :
         std::initializer_list<QWidget*>{panel_.clbCameras, panel_.deInitialDate, panel_.tpFinalTime,
                                         panel_.tbrSensitivity, panel_.chkKeyFrameOnly, panel_.btnClearData})
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
    for (QWidget* control : std::initializer_list<QWidget*>{panel_.btnStartSearch, panel_.pnlBackground,
                                                            panel_.prbMotionSearchProgress, panel_.lblStatus})
        EXPECT_TRUE(control->isEnabled());
    panel_.btnStartSearch->click();
    EXPECT_EQ(events_, (QStringList{QStringLiteral("start"), QStringLiteral("stop")}));
    EXPECT_FALSE(panel_.TimerRunning());
    panel_.SetSearching(false);
    EXPECT_EQ(panel_.btnStartSearch->text(), QStringLiteral("Iniciar pesquisa"));
    EXPECT_TRUE(panel_.clbCameras->isEnabled());

    panel_.btnClearData->click();
    EXPECT_EQ(events_.last(), QStringLiteral("clear Gate,Dock"));
}

// Follows one search on the fake clock, 4 seconds with nothing analysed and then 6 more, so each
// later estimate works with 10000 ms elapsed.
TEST_F(MotionSearchPanel, TheRemainingTimeIsEstimatedFromTheAnalysedShareOfTheElapsedTime) {
    UserCheck(0, true);
    panel_.btnStartSearch->click();
    // The window's answer to the start.
    panel_.SetSearching(true);
    panel_.SetTotalFrames(1000);
    clock_.Advance(4s);
    panel_.TimerTick();
    EXPECT_EQ(panel_.RemainingSeconds(), -1) << "nothing analysed yet";
    EXPECT_EQ(panel_.lblStatus->text(),
              QStringLiteral("0 Frames analisadas. Total: 1000. Tempo restante: Calculando..."));
    EXPECT_EQ(panel_.prbMotionSearchProgress->value(), 0);

    panel_.SetAnalysedFrames(250);
    clock_.Advance(6s);
    panel_.TimerTick();
    // 750 frames left x 10000 ms / 250 analysed / 1000 = 30 seconds.
    EXPECT_EQ(panel_.RemainingSeconds(), 30);
    EXPECT_EQ(panel_.lblStatus->text(),
              QStringLiteral("250 Frames analisadas. Total: 1000. Tempo restante: ") +
                  SecondsToDurationText(TDurationTextStyle::dsSentence, 30));
    EXPECT_EQ(panel_.prbMotionSearchProgress->value(), 25);

    // Large recordings: the products stay in 64 bits, the division truncates.
    const std::int64_t total = std::int64_t(3) << 32;
    // The total is 12884901888 frames and a third of it 4294967296, one more than 32 unsigned bits
    // hold. One part done and two to go give a bar of 33 and, after 10 seconds, 20 seconds left.
    panel_.SetTotalFrames(total);
    panel_.SetAnalysedFrames(total / 3);
    EXPECT_EQ(panel_.prbMotionSearchProgress->value(), 33);
    panel_.TimerTick();
    EXPECT_EQ(panel_.RemainingSeconds(), 20);

    panel_.SetTotalFrames(0);
    EXPECT_EQ(panel_.prbMotionSearchProgress->value(), 0) << "a total of 0 shows 0 %";

    // A new start forgets the last estimate.
    panel_.btnStartSearch->click();
    // The panel was still searching, so the click above stopped it. This call leaves the estimate
    // of 20 in place; it is the next click that puts it back to -1, before the window answers.
    panel_.SetSearching(false);
    panel_.btnStartSearch->click();
    EXPECT_EQ(panel_.RemainingSeconds(), -1);
}

// The status line tells what is true at each moment: nothing before a search, the remaining time
// only while one runs, how the last one ended, and nothing once its data is cleared.
TEST_F(MotionSearchPanel, TheStatusLineSaysWhatIsTrueNow) {
    const auto shows = [this](const QString& Line, int Bar) {
        EXPECT_EQ(panel_.lblStatus->text(), Line) << panel_.lblStatus->text().toStdString();
        EXPECT_EQ(panel_.prbMotionSearchProgress->value(), Bar);
    };
    shows(QString(), 0);

    UserCheck(0, true);
    panel_.btnStartSearch->click();
    panel_.SetSearching(true);
    panel_.SetTotalFrames(400);
    panel_.SetAnalysedFrames(100);
    clock_.Advance(2s);
    // 300 frames left x 2000 ms / 100 analysed / 1000 = 6 seconds, the figure expected below.
    panel_.TimerTick();
    shows(QStringLiteral("100 Frames analisadas. Total: 400. Tempo restante: ") +
              SecondsToDurationText(TDurationTextStyle::dsSentence, 6),
          25);
    // A search that ends short of its frames (an error, the user's stop) says so and estimates no more.
    panel_.SetSearching(false);
    // No stop click came before, so here it is SetSearching(false) alone that stops the timer.
    EXPECT_FALSE(panel_.TimerRunning());
    shows(QStringLiteral("100 Frames analisadas. Total: 400. Pesquisa interrompida"), 25);

    // The next search starts from nought; the window says when one went through every frame.
    panel_.btnStartSearch->click();
    // This call, not the click, drops the 100 of 400 frames left from the stopped search.
    panel_.SetSearching(true);
    shows(QStringLiteral("0 Frames analisadas. Total: 0. Tempo restante: Calculando..."), 0);
    panel_.SetTotalFrames(400);
    panel_.SetAnalysedFrames(400);
    panel_.SetSearching(false);
    // Has to follow SetSearching(false), which first marks the search as stopped; in the other
    // order the line would say interrupted.
    panel_.SearchFinished();
    shows(QStringLiteral("400 Frames analisadas. Total: 400. Pesquisa concluída"), 100);

    panel_.ClearProgress();
    shows(QString(), 0);
}

// Matching ignores the case of the two names but not the id, and the calls made for the window
// raise no event.
TEST_F(MotionSearchPanel, TheWindowsSelectionChangesTheCheckSilentlyTheUsersRaisesOneEvent) {
    panel_.CameraSelection(MakeDUID(2), QStringLiteral("DOCK"), QStringLiteral("srv"), true);
    EXPECT_EQ(panel_.clbCameras->item(1)->checkState(), Qt::Checked);
    EXPECT_TRUE(panel_.Camera(1).Selected);
    EXPECT_TRUE(events_.isEmpty());
    // Another DUID is another camera.
    panel_.CameraSelection(MakeDUID(9), QStringLiteral("Gate"), QStringLiteral("SRV"), true);
    EXPECT_EQ(panel_.clbCameras->item(0)->checkState(), Qt::Unchecked);

    UserCheck(0, true);
    // The window's call checked this line earlier, so unchecking it is a real change and raises
    // its own event.
    UserCheck(1, false);
    EXPECT_EQ(events_, (QStringList{QStringLiteral("select Gate 1"), QStringLiteral("select Dock 0")}));

    panel_.AddCamera(MakeDUID(1), QStringLiteral("GATE"), QStringLiteral("srv"), QString());
    EXPECT_EQ(panel_.CameraCount(), 2) << "listed once";
    panel_.DeleteCamera(MakeDUID(1), QStringLiteral("gate"), QStringLiteral("SRV"));
    ASSERT_EQ(panel_.CameraCount(), 1);
    EXPECT_EQ(panel_.clbCameras->count(), 1);
    EXPECT_EQ(panel_.clbCameras->item(0)->text(), QStringLiteral("Dock (East)"));
    EXPECT_EQ(events_.size(), 2);
}

TEST_F(MotionSearchPanel, ShowsItsTextsAndTheSensitivity) {
    // The first caption comes from ApplyTexts in the constructor, the second from the slider's
    // change signal.
    EXPECT_EQ(panel_.lblSensitivity->text(), QStringLiteral("Sensibilidade (80%)"));
    panel_.tbrSensitivity->setValue(35);
    EXPECT_EQ(panel_.lblSensitivity->text(), QStringLiteral("Sensibilidade (35%)"));
    EXPECT_EQ(panel_.chkKeyFrameOnly->text(), QStringLiteral("Apenas Key-Frames"));
    EXPECT_TRUE(panel_.chkKeyFrameOnly->toolTip().startsWith(QStringLiteral("Esta opção pode acelerar")));
    EXPECT_EQ(panel_.grpCameras->title(), QStringLiteral("Câmeras"));
    EXPECT_EQ(panel_.grpConfig->title(), QStringLiteral("Configurações"));
    EXPECT_EQ(panel_.btnStartSearch->text(), QStringLiteral("Iniciar pesquisa"));
    EXPECT_EQ(panel_.btnClearData->text(), QStringLiteral("Limpar dados"));
    EXPECT_EQ(panel_.lblStatus->text(), QString()) << "no search to tell of";
    EXPECT_EQ(panel_.GetInitialTime(), Date());
}

} // namespace
