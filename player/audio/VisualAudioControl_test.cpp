/*
 * Drives the audio pane in fake time against a mixer whose levels are plain fields, and checks
 * what the listen box, the events and the volume slider make of it. The fixture puts that mixer in
 * place before the pane exists and takes both down in the opposite order, because the pane follows
 * the system volume and the system volume works on the mixer. Tests that need devices start from
 * AddCameras, whose immediate rebuild already leaves one event in changes_, so a test that counts
 * events has to allow for it.
 */
#include "player/audio/VisualAudioControl.h"

#include "media/codecs/AudioLibrary.h"
#include "platform/audio/AudioMixer.h"
#include "player/audio/AudioOutput.h"
#include "player/audio/AudioTestSupport.h"
#include "player/audio/MeterBar.h"
#include "presentation/ptz/VisualPTZControlSlider.h"
#include "ui/controls/ControlsTestSupport.h"
#include "ui/controls/FadeButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

class VisualAudioControlTest : public FakeTimeTest {
protected:
    void SetUp() override {
        FakeTimeTest::SetUp();
        auto mixer = std::make_unique<TNullAudioMixer>();
        mixer_ = mixer.get();
        mixer_->HasOutputControl = true;
        // 65535 * 40 / 100 is 26214, the level the slider test expects to read back as 40.
        mixer_->OutputLeft = mixer_->OutputRight = 65535 * 40 / 100;
        previousMixer_ = SetAudioMixer(std::move(mixer));
        // A system volume left from before would belong to the previous mixer, so it goes before
        // the pane subscribes.
        FreeSystemVolume();
        pane_ = std::make_unique<TVisualAudioControl>();
        // Keeps the name only; a report of no selection arrives as an empty string.
        pane_->OnListenDeviceChanged = [this](TVisualAudioControl*, const TAudioDeviceInfo& device) {
            changes_.push_back(device.Name);
        };
    }
    void TearDown() override {
        // The pane is subscribed to the system volume while it lives, so it has to go before the
        // volume, and the volume before the mixer is swapped back.
        pane_.reset();
        FreeSystemVolume();
        SetAudioMixer(std::move(previousMixer_));
        FakeTimeTest::TearDown();
    }
    QStringList BoxTexts() const {
        QStringList texts;
        for (int i = 0; i < pane_->ListenBox()->count(); ++i)
            texts << pane_->ListenBox()->itemText(i);
        return texts;
    }
    // Two listening devices and one that only plays. The last must not reach the listen box, so
    // two entries are expected from three devices.
    void AddCameras() {
        pane_->AddDevice("Portaria", "Entrada", "S1", true, false);
        pane_->AddDevice("doca", "Carga", "S1", true, false);
        pane_->AddDevice("Saida", "Alto-falante", "S1", false, true);
        pane_->UpdateVisualLists(false);
    }

    // Not owned: SetAudioMixer took the object, so the pointer holds only until TearDown puts the
    // previous mixer back.
    TNullAudioMixer* mixer_ = nullptr;
    std::unique_ptr<TAudioMixer> previousMixer_;
    std::unique_ptr<TVisualAudioControl> pane_;
    std::vector<QString> changes_;
};

TEST_F(VisualAudioControlTest, ListsInputDevicesByNameWithTheirDescriptions) {
    AddCameras();
    // "doca" stands before "Portaria" although a capital sorts before a small letter by character
    // code, so this also pins an order without regard to case.
    EXPECT_EQ(BoxTexts(), (QStringList{"doca (Carga)", "Portaria (Entrada)"}));
    EXPECT_EQ(pane_->ListenList().Count(), 2);
    EXPECT_EQ(pane_->SelectedListenDevice().Name, "");
    pane_->SetDisplayType(addtDescription);
    EXPECT_EQ(BoxTexts(), (QStringList{"Carga", "Entrada"}));
}

TEST_F(VisualAudioControlTest, AddingAndRemovingRebuildTheBoxOneSecondAfterTheLastRequest) {
    AddCameras();
    // This request alone would rebuild at 1000 ms. The removal at 600 ms moves that to 1600 ms, so
    // the box is still the old one at 1200 ms and new at 1620 ms.
    pane_->AddDevice("Patio", "Fundos", "S1", true, false);
    Run(600);
    pane_->RemoveDevice("doca", "S1");
    Run(600);
    EXPECT_EQ(BoxTexts(), (QStringList{"doca (Carga)", "Portaria (Entrada)"})) << "postponed by the removal";
    Run(420);
    EXPECT_EQ(BoxTexts(), (QStringList{"Patio (Fundos)", "Portaria (Entrada)"}));
    const auto rebuilds = changes_.size();
    Run(3000);
    EXPECT_EQ(changes_.size(), rebuilds) << "one rebuild per burst of requests";
}

TEST_F(VisualAudioControlTest, ARebuildKeepsTheSelectedDeviceAndReportsIt) {
    AddCameras();
    pane_->SetAutoSelect(true);
    pane_->SelectInputDevice("Portaria", "S1");
    EXPECT_EQ(pane_->SelectedListenDevice().Name, "Portaria");
    // Drops the event of the rebuild in AddCameras, so that the count below is that of the next
    // rebuild alone.
    changes_.clear();
    pane_->AddDevice("Acesso", "Lateral", "S1", true, false);
    pane_->UpdateVisualLists(false);
    EXPECT_EQ(pane_->ListenBox()->currentText(), "Portaria (Entrada)");
    ASSERT_EQ(changes_.size(), 1u);
    EXPECT_EQ(changes_[0], "Portaria");
    // With the selected device gone, the rebuild must not fall to a neighbour: it leaves no entry
    // selected and reports a cleared record.
    pane_->RemoveDevice("Portaria", "S1");
    pane_->UpdateVisualLists(false);
    EXPECT_EQ(pane_->ListenBox()->currentIndex(), -1);
    EXPECT_EQ(changes_.back(), "");
}

TEST_F(VisualAudioControlTest, FollowsThePaneSelectionOnlyWhileAutoSelectIsTicked) {
    AddCameras();
    // The steps run on one pane, and each starts from the selection the one before left. A known
    // name on an unknown server clears the selection, while a call with the box unticked leaves
    // "Portaria" as it was.
    const struct {
        bool autoSelect;
        const char* name;
        const char* server;
        const char* selected;
    } steps[] = {
        {false, "doca", "S1", ""},         {true, "doca", "S1", "doca"},
        {true, "Portaria", "S2", ""},      {true, "Portaria", "S1", "Portaria"},
        {false, "doca", "S1", "Portaria"}, {true, "", "", ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.autoSelect << " " << step.name);
        pane_->SetAutoSelect(step.autoSelect);
        pane_->SelectInputDevice(step.name, step.server);
        EXPECT_EQ(pane_->SelectedListenDevice().Name, QString(step.selected));
    }
    // The one event is from the rebuild in AddCameras.
    EXPECT_TRUE(changes_.size() == 1u) << "selecting from the window raises no event";
}

TEST_F(VisualAudioControlTest, PlaysOnlyTheSelectedCameraAndNothingWhileMuted) {
    AddCameras();
    pane_->SetAutoSelect(true);
    pane_->SelectInputDevice("doca", "S1");
    std::vector<bool> muteEvents;
    pane_->OnMuteChanged = [&](TVisualAudioControl*, bool muted) { muteEvents.push_back(muted); };
    EXPECT_TRUE(pane_->PlaysAudioOf("DOCA", "S1"));
    // Only the camera name is compared without regard to case; the server must match exactly.
    EXPECT_FALSE(pane_->PlaysAudioOf("doca", "s1"));
    EXPECT_FALSE(pane_->PlaysAudioOf("Portaria", "S1"));
    pane_->MuteButton()->Click();
    EXPECT_TRUE(pane_->Muted());
    EXPECT_FALSE(pane_->PlaysAudioOf("doca", "S1"));
    pane_->MuteButton()->Click();
    EXPECT_TRUE(pane_->PlaysAudioOf("doca", "S1"));
    EXPECT_EQ(muteEvents, (std::vector<bool>{true, false}));
    pane_->SelectInputDevice("", "");
    // A cleared record has an empty name too, so a plain comparison would call this a match; no
    // selection must play nothing.
    EXPECT_FALSE(pane_->PlaysAudioOf("", ""));
}

TEST_F(VisualAudioControlTest, TheVolumeSliderShowsAndSetsTheSystemVolume) {
    EXPECT_EQ(pane_->VolumeSlider()->Value(), 40);
    // Guards against an echo: taking over the initial level must not be written back to the mixer
    // as if the user had moved the slider.
    EXPECT_EQ(mixer_->Writes, 0) << "showing the volume writes nothing";
    GetSystemVolume().SetVolume(25);
    EXPECT_EQ(pane_->VolumeSlider()->Value(), 25);
    pane_->VolumeSlider()->SetValue(70);
    EXPECT_EQ(GetSystemVolume().Volume(), 70);
    // 65535 * 70 / 100 is 45874 in whole numbers.
    EXPECT_EQ(mixer_->OutputLeft, 65535 * 70 / 100);
}

TEST_F(VisualAudioControlTest, ShowsItsTextsAndLaysItsPartsOutInsideThePane) {
    EXPECT_EQ(pane_->Caption()->text(), QString::fromUtf8("Ouvir:"));
    EXPECT_EQ(pane_->AutoSelectBox()->text(), "Auto selecionar");
    EXPECT_EQ(pane_->MuteButton()->toolTip(), "Mudo");
    EXPECT_EQ(pane_->ListenMenu()->actions().constFirst()->text(), QString::fromUtf8("Limpar Seleção"));
    ASSERT_GT(pane_->width(), 0);
    for (QWidget* part :
         std::initializer_list<QWidget*>{pane_->ListenBox(), pane_->MuteButton(), pane_->ListenMeter(),
                                         pane_->AutoSelectBox(), pane_->VolumeSlider()})
        EXPECT_TRUE(pane_->rect().contains(part->geometry())) << part->metaObject()->className();
}

// The caption stands whole above the listen box: every row of its text is painted on the pane,
// none under the box.
TEST_F(VisualAudioControlTest, TheListenBoxCoversNoPartOfTheCaption) {
    pane_->show();
    QCoreApplication::processEvents();
    const QLabel* caption = pane_->Caption();
    const QRect box = pane_->ListenBox()->geometry();
    // tightBoundingRect is measured from the baseline, so its top is negative. Adding the ascent
    // moves it to the label's own coordinates, and the label's position then moves it to the
    // pane's.
    const QRect text =
        caption->fontMetrics()
            .tightBoundingRect(caption->text())
            .translated(caption->contentsRect().topLeft() + QPoint(0, caption->fontMetrics().ascent()));
    const QRect onPane = text.translated(caption->pos());
    EXPECT_FALSE(onPane.intersects(box))
        << "text " << onPane.y() << "-" << onPane.bottom() << ", box at " << box.y();
    const QImage shown = pane_->grab().toImage();
    // The text's lowest rows hold pixels of the caption's text colour.
    const QColor ink = caption->palette().color(QPalette::WindowText);
    int inked = 0;
    // The last three rows suffice: a box standing too high would hide the foot of the text first.
    for (int y = onPane.bottom() - 2; y <= onPane.bottom(); ++y)
        for (int x = onPane.left(); x <= onPane.right(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            // The sum is compared with 60 before it is added, so each pixel counts as 1 or 0. The
            // margin lets smoothed edges of the letters count.
            inked += std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                         std::abs(c.blue() - ink.blue()) <
                     60;
        }
    EXPECT_GT(inked, 3);
}

TEST_F(VisualAudioControlTest, ADeviceThatCannotBeOpenedLeavesThePaneWorkingAndTheOutputSilent) {
    // Shared by the test and the sinks the factory makes, so the counts can still be read whatever
    // becomes of a sink.
    auto records = std::make_shared<TFakeAudioSink::TRecords>();
    records->FailOpen = true;
    TAudioOutput output([records] { return std::make_unique<TFakeAudioSink>(records, [] { return 0; }); });
    AddCameras();
    pane_->SetAutoSelect(true);
    pane_->SelectInputDevice("doca", "S1");
    const std::vector<std::int16_t> samples(800, 16384);
    const TPCMAudioData block = PCMBlock(samples);
    for (int i = 0; i < 5; ++i) {
        // If the pane refused a block, fewer than five open attempts would be counted and the test
        // would fail below.
        if (!pane_->PlaysAudioOf("doca", "S1"))
            continue;
        output.InputPCMData(block);
        pane_->VUMeterListenAddPCM(block);
    }
    EXPECT_FALSE(output.Engine()->Active());
    // Samples of 16384 are half of the 16-bit full scale of 32768, hence 50: the meter moves
    // although the output never opened.
    EXPECT_EQ(pane_->ListenMeter()->Position(), 50);
    EXPECT_EQ(pane_->SelectedListenDevice().Name, "doca");
    std::lock_guard guard(records->Lock);
    EXPECT_EQ(records->OpenAttempts, 5);
    EXPECT_TRUE(records->Writes.empty());
}

} // namespace
