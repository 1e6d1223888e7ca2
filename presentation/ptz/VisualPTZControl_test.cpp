/*
 * Drives the whole PTZ pane through its public surface: the playback and live layouts, the lists
 * filled from packed camera text, the enabling that follows the permissions, and the events it
 * raises. The fixture builds a fresh pane for each of its tests; a test that needs the live layout
 * calls UseLive first, then hands over camera data with a set of permissions and reads back child
 * widgets or the strings its callbacks left in the event list. The preset parser is checked at the
 * end on its own, without a pane.
 */
#include "presentation/ptz/VisualPTZControl.h"

#include "foundation/l10n/Localization.h"
#include "foundation/util/PackedStrings.h"
#include "presentation/ptz/VisualPTZControlSlider.h"
#include "presentation/ptz/VisualPTZControls.h"
#include "ui/controls/ControlsTestSupport.h"
#include "ui/controls/FadeButton.h"
#include "ui/controls/PanelImage.h"

#include <QComboBox>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using P = TVisualPTZControl;

// A preset text of (number, description) pairs.
QString PresetText(const QList<QPair<int, QString>>& presets) {
    // The packed text nests: CO holds the count, and each PRn item holds a packed list of its own.
    // The n is the position in the list, not the preset number, so {12, "Portão"} in first place
    // becomes PR0: followed by the packed ID:12 and DE:Portão.
    QStringList items{QStringLiteral("CO:%1").arg(presets.size())};
    for (int i = 0; i < presets.size(); ++i)
        items << QStringLiteral("PR%1:").arg(i) +
                     PackStringList({QStringLiteral("ID:%1").arg(presets[i].first),
                                     QStringLiteral("DE:") + presets[i].second});
    return PackStringList(items);
}

// Reads the rows in display order, so a comparison checks the sorting as well as the texts.
QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// The centre of a child control in the pane's coordinates.
QPoint CentreIn(const QWidget& pane, const QWidget* child) {
    // mapTo climbs the chain of parents, so this also holds for a button inside the large panel,
    // whose own pos() counts from that panel.
    return child->mapTo(&pane, child->rect().center());
}

// The base fixture is set up before the pane exists and torn down after it is gone, so the pane
// lives wholly inside the fake time.
class VisualPTZControl : public FakeTimeTest {
protected:
    void SetUp() override {
        FakeTimeTest::SetUp();
        pane = std::make_unique<TVisualPTZControl>();
        pane->resize(pane->width(), 156);
    }
    void TearDown() override {
        // The pane goes first, so its controls give back their shared timers while the base
        // fixture still stands.
        pane.reset();
        FakeTimeTest::TearDown();
    }
    // The width handed to resize is read after the type change, which takes it from 207 to 254.
    // Reading it earlier would put the playback width back.
    void UseLive() {
        pane->SetControlType(pctLive);
        pane->resize(pane->width(), 280);
    }
    // The defaults are set first so that they cannot overwrite the fields filled in here.
    // Permissions are not part of this data; they are the second argument of SetCameraData.
    TCameraDataPTZ CameraPTZ(const QString& presets = {}) {
        TCameraDataPTZ data;
        data.SetDefaults();
        data.Activate = true;
        data.Presets = presets;
        return data;
    }

    std::unique_ptr<TVisualPTZControl> pane;
    // Callbacks append here as they fire, so one comparison checks both which events came and
    // their order.
    QStringList events;
};

} // namespace

TEST_F(VisualPTZControl, PlaybackLayoutShowsOnlyJoystickSliderAndDigitalPTZ) {
    EXPECT_EQ(pane->ControlType(), pctPlayback);
    EXPECT_EQ(pane->size(), QSize(207, 156));
    EXPECT_EQ(pane->Joystick()->geometry(), QRect(38, 2, 131, 116));
    EXPECT_EQ(pane->LargePanel()->geometry(), QRect(5, 123, 197, 26));
    EXPECT_EQ(pane->Slider()->geometry(), QRect(4, 6, 85, 14));
    // The digital PTZ button sits at the large panel's right end; no divider stands at its right.
    TFadeButton* digital = pane->Button(P::pcDigitalPTZ);
    // The button's place is relative to the large panel: its width of 197, less a margin of 2 and
    // the button's own 26, puts the left edge at 169.
    EXPECT_EQ(digital->geometry(), QRect(197 - 2 - 26, 0, 26, 26));
    for (QObject* child : pane->LargePanel()->children()) {
        if (auto* divider = dynamic_cast<TPanelImage*>(child)) {
            // The pane is not shown in this test, so isVisible() would be false for every child.
            // isVisibleTo asks instead whether the child would appear if the pane did.
            EXPECT_FALSE(divider->isVisibleTo(pane.get()));
        }
    }
    int shown = 0;
    // Counting over the whole range of commands catches a button left showing by mistake, which a
    // check of the digital PTZ button alone would miss. Button must return a widget for each
    // number in the range.
    for (int command = P::pcAutoFocus; command <= P::pcPatrolStop; ++command)
        shown += pane->Button(command)->isVisibleTo(pane.get()) ? 1 : 0;
    EXPECT_EQ(shown, 1);
    for (int k = 0; k < 9; ++k)
        EXPECT_FALSE(pane->PresetButton(k)->isVisibleTo(pane.get()));
    EXPECT_FALSE(pane->PresetList()->isVisibleTo(pane.get()));
    EXPECT_FALSE(pane->DigitalPTZIndicator()->isVisibleTo(pane.get()));
    pane->SetImagePTZIndicator(true);
    EXPECT_TRUE(pane->DigitalPTZIndicator()->isVisibleTo(pane.get()));
    EXPECT_EQ(pane->DigitalPTZIndicator()->pos(), QPoint(17, 25));
}

TEST_F(VisualPTZControl, AGrabShowsThePicturesWhereTheyStand) {
    pane->SetCameraData(CameraPTZ(), {psJoystickPTZ});
    const QImage grab = pane->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // An RGB32 pixel carries 0xFF in its top byte; the mask drops it so that the result compares
    // with a plain 0xRRGGBB number.
    const auto colour = [&grab](QPoint at) { return grab.pixel(at) & 0xFFFFFFu; };
    // The ball at the joystick's centre, the up arrow above it, both in their normal pictures.
    EXPECT_EQ(colour(QPoint(38 + 57, 2 + 58)), 0xB0B8C4u);
    // 38 and 2 are the joystick's position in the pane. Its middle row is 58, half of 116, and the
    // up arrow's top stands 52 above that, at 6, so row 20 lies 14 rows into the arrow's picture.
    EXPECT_EQ(colour(QPoint(38 + 57, 2 + 20)), 0xB0B8C4u);
    // The joystick's black inside shows the pane's background; the slider's fill is blue.
    const QRgb inside = colour(QPoint(38 + 70, 2 + 14)), beside = colour(QPoint(30, 16));
    // Both points lie on row 16 but 78 columns apart, so each channel may differ by up to 3
    // instead of having to match exactly.
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(int(inside >> shift & 0xFF), int(beside >> shift & 0xFF), 3) << shift;
    // At the initial value of 80 the slider fills 68 columns, so column 20 lies in the full track.
    const QPoint slider = pane->Slider()->mapTo(pane.get(), QPoint(20, 7));
    EXPECT_GT(qBlue(colour(slider)), qRed(colour(slider)) + 60);
    // The digital PTZ button's plate, lighter than the panel around it.
    const QPoint digital = CentreIn(*pane, pane->Button(P::pcDigitalPTZ));
    EXPECT_NE(colour(digital + QPoint(-8, -8)), colour(digital + QPoint(-8, 16)));
    // The background starts 13 pixels down.
    EXPECT_NE(colour(QPoint(20, 20)), colour(QPoint(20, 5)));
}

TEST_F(VisualPTZControl, LiveLayoutPlacesEveryControl) {
    UseLive();
    EXPECT_EQ(pane->width(), 254);
    EXPECT_EQ(pane->Joystick()->pos(), QPoint(10, 2));
    EXPECT_EQ(pane->Button(P::pcAutoFocus)->mapTo(pane.get(), QPoint()), QPoint(178, 22));
    EXPECT_EQ(pane->Button(P::pcIrisOpen)->mapTo(pane.get(), QPoint()), QPoint(220, 50));
    EXPECT_EQ(pane->PresetButton(2)->mapTo(pane.get(), QPoint()), QPoint(7 + 2 * 27, 158));
    const int panelRight = pane->LargePanel()->x() + pane->LargePanel()->width();
    // QRect::right() is left + width - 1, so the + 1 gives the first column after the widget. Two
    // widgets touch when that equals the x of the next one, as play and stop do below.
    EXPECT_EQ(pane->Button(P::pcPresetSet)->geometry().right() + 1, panelRight);
    EXPECT_EQ(pane->Button(P::pcPatrolStop)->y(), 218);
    EXPECT_EQ(pane->Button(P::pcPatrolPlay)->geometry().right() + 1, pane->Button(P::pcPatrolStop)->x());
    // Play and pause share one place, so just one of them may be visible at a time; the two
    // visibility checks below belong to this one.
    EXPECT_EQ(pane->Button(P::pcPatrolPause)->pos(), pane->Button(P::pcPatrolPlay)->pos());
    EXPECT_EQ(pane->PatrolList()->geometry().right() + 1 + 4, pane->Button(P::pcPatrolPlay)->x());
    EXPECT_TRUE(pane->Button(P::pcPatrolPlay)->isVisibleTo(pane.get()));
    EXPECT_FALSE(pane->Button(P::pcPatrolPause)->isVisibleTo(pane.get()));
    // Lock, digital PTZ and joystick buttons run leftwards from the large panel's right end.
    TFadeButton* lock = pane->Button(P::pcLock);
    TFadeButton* digital = pane->Button(P::pcDigitalPTZ);
    TFadeButton* joystick = pane->Button(P::pcJoystick);
    EXPECT_EQ(lock->geometry().right() + 1, pane->LargePanel()->width() - 2);
    EXPECT_EQ(digital->geometry().right() + 1 + 2, lock->x());
    EXPECT_EQ(joystick->geometry().right() + 1 + 2, digital->x());
}

TEST_F(VisualPTZControl, PresetsListByPaddedNumberAndEnableTheirButtons) {
    UseLive();
    pane->SetCameraData(CameraPTZ(PresetText({{12, QStringLiteral("Portão")}, {1, QStringLiteral("Pátio")}})),
                        {psGoPreset});
    // The presets were given as 12, 1 and come out sorted by number, padded to the width of the
    // largest: two digits here because of 12.
    EXPECT_EQ(Items(pane->PresetList()), QStringList({"01 - Pátio", "12 - Portão"}));
    // QComboBox selects the first row by itself when an empty list is filled, so -1 shows that the
    // pane takes that selection back.
    EXPECT_EQ(pane->PresetList()->currentIndex(), -1);
    EXPECT_TRUE(pane->PresetList()->isEnabled());
    EXPECT_TRUE(pane->Button(P::pcPresetCall)->isEnabled());
    // The buttons stand for preset numbers 0 to 8, not for rows of the list: preset 1 enables
    // button 1, and preset 12 has no button.
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(pane->PresetButton(k)->isEnabled(), k == 1) << k;
    EXPECT_EQ(pane->PresetButton(1)->toolTip(), QStringLiteral("Pátio"));

    // Preset 1 is still in the data, but psGoPreset is gone from the permissions, so everything
    // that calls a preset is disabled while the joystick's button is on.
    pane->SetCameraData(CameraPTZ(PresetText({{1, QStringLiteral("Pátio")}})), {psJoystickPTZ});
    EXPECT_FALSE(pane->PresetList()->isEnabled());
    EXPECT_FALSE(pane->Button(P::pcPresetCall)->isEnabled());
    EXPECT_FALSE(pane->PresetButton(1)->isEnabled());
    EXPECT_TRUE(pane->Button(P::pcJoystick)->isEnabled());
    EXPECT_FALSE(pane->Button(P::pcAutoFocus)->isEnabled());
}

TEST_F(VisualPTZControl, SelectionsGiveTheNumberBeforeTheHyphen) {
    UseLive();
    TCameraDataPTZ data = CameraPTZ(PresetText({{3, QStringLiteral("A")}, {4, QStringLiteral("B")}}));
    TPTZAuxiliaryCommandList auxiliary;
    auxiliary.Add({7, QStringLiteral("Luz")});
    auxiliary.Add({12, QStringLiteral("Sirene")});
    data.Auxiliary.List = auxiliary.Serialize();
    // Set before SetCameraData so that it is already in force when that call applies the data.
    pane->CanUsePatrol = true;
    pane->SetCameraData(data, {psGoPreset, psAuxiliary});
    pane->OnGoPreset = [this](P*, int Preset) { events << QStringLiteral("go %1").arg(Preset); };
    pane->OnPatrolPlay = [this](P*, int Scheme) { events << QStringLiteral("play %1").arg(Scheme); };
    pane->OnAuxiliary = [this](P*, int Command, TPTZAuxiliaryOperation Operation) {
        events << QStringLiteral("auxiliary %1 %2").arg(Command).arg(Operation);
    };
    EXPECT_EQ(Items(pane->AuxiliaryList()), QStringList({"07 - Luz", "12 - Sirene"}));
    // Nothing selected: the call and the auxiliary buttons fire nothing, play fires -1.
    pane->Button(P::pcPresetCall)->Click();
    pane->Button(P::pcPatrolPlay)->Click();
    QTest::mouseClick(pane->PresetButton(4), Qt::LeftButton);
    pane->PresetList()->setCurrentIndex(0);
    pane->Button(P::pcPresetCall)->Click();
    pane->AuxiliaryList()->setCurrentIndex(1);
    QTest::mouseClick(pane->AuxiliaryButton(ptzaOff), Qt::LeftButton);
    // The first preset call adds nothing and play reports -1. Preset button 4 gives its own number
    // without a row selected, row 0 is "3 - A", and auxiliary row 1 is "12 - Sirene", with ptzaOff
    // printed as 1.
    EXPECT_EQ(events, QStringList({"play -1", "go 4", "go 3", "auxiliary 12 1"}));

    const struct {
        const char* Item;
        int Number;
    } cases[] = {{"05 - a", 5}, {"x - a", -1}, {"no hyphen", -1}, {" 8 -", 8}, {"-3 - a", -1}};
    // The number is the trimmed text before the first hyphen, so " 8 -" gives 8. "-3 - a" has
    // nothing before its first hyphen and gives -1, as do a text that is no number and one without
    // a hyphen.
    for (const auto& c : cases) {
        pane->PresetList()->clear();
        pane->PresetList()->addItem(QString::fromLatin1(c.Item));
        pane->PresetList()->setCurrentIndex(0);
        EXPECT_EQ(pane->GetSelectedPreset(), c.Number) << c.Item;
    }
}

TEST_F(VisualPTZControl, ClearCameraDataEmptiesTheListsAndShowsPlay) {
    UseLive();
    TCameraDataPTZ data = CameraPTZ(PresetText({{2, QStringLiteral("B")}}));
    TPTZPatrolSchemeList schemes;
    TPTZPatrolScheme scheme;
    scheme.Name = QStringLiteral("Ronda");
    scheme.Number = 4;
    schemes.Add(scheme);
    data.Patrol.Schemes = schemes.Serialize();
    data.Patrol.AllowStop = true;
    pane->CanUsePatrol = true;
    // The scheme number and the state are in place before SetCameraData, which has to select
    // scheme 4 and show pause instead of play from them.
    pane->PatrolSchemeNumber = 4;
    pane->PatrolState = ppPlaying;
    pane->SetCameraData(data, {psGoPreset});
    // The largest number has one digit, so nothing is padded: "4", not "04".
    EXPECT_EQ(Items(pane->PatrolList()), QStringList({"4 - Ronda"}));
    EXPECT_EQ(pane->GetSelectedPatrolScheme(), 4);
    EXPECT_TRUE(pane->Button(P::pcPatrolPause)->isVisibleTo(pane.get()));
    EXPECT_FALSE(pane->Button(P::pcPatrolPlay)->isVisibleTo(pane.get()));
    EXPECT_TRUE(pane->Button(P::pcPatrolStop)->isEnabled());

    // The clear resets the two public patrol fields as well as the widgets, so the next camera
    // does not start from the patrol of the last one.
    pane->ClearCameraData();
    EXPECT_EQ(pane->PresetList()->count(), 0);
    EXPECT_EQ(pane->PatrolList()->count(), 0);
    EXPECT_EQ(pane->AuxiliaryList()->count(), 0);
    EXPECT_EQ(pane->PatrolSchemeNumber, -1);
    EXPECT_EQ(pane->PatrolState, ppStopped);
    EXPECT_TRUE(pane->Button(P::pcPatrolPlay)->isVisibleTo(pane.get()));
    EXPECT_FALSE(pane->Button(P::pcPatrolPause)->isVisibleTo(pane.get()));
    EXPECT_FALSE(pane->PresetButton(2)->isEnabled());
    EXPECT_TRUE(pane->PresetButton(2)->toolTip().isEmpty());
    // The focus and iris steps are never disabled.
    EXPECT_TRUE(pane->Button(P::pcFocusNear)->isEnabled());
    EXPECT_FALSE(pane->Button(P::pcHome)->isEnabled());
}

TEST_F(VisualPTZControl, ButtonsRaiseTheirEvents) {
    UseLive();
    pane->SetCameraData(CameraPTZ(), {psAutoFocus});
    pane->OnButtonDown = [this](P*, int Command) { events << QStringLiteral("down %1").arg(Command); };
    pane->OnButtonUp = [this](P*, int Command) { events << QStringLiteral("up %1").arg(Command); };
    pane->OnButtonClick = [this](P*, int Command) { events << QStringLiteral("click %1").arg(Command); };
    pane->OnAutoFocus = [this](P*, bool Activate) {
        events << QStringLiteral("auto focus %1").arg(Activate);
    };
    pane->OnSpeedChange = [this](P*, int Speed) { events << QStringLiteral("speed %1").arg(Speed); };
    QTest::mousePress(pane->Button(P::pcIrisClose), Qt::LeftButton);
    QTest::mouseRelease(pane->Button(P::pcIrisClose), Qt::LeftButton);
    QTest::mouseClick(pane->Button(P::pcDigitalPTZ), Qt::LeftButton);
    QTest::mouseClick(pane->Button(P::pcAutoFocus), Qt::LeftButton);
    // The click has returned with the menu still open, so the pane must open it without waiting
    // for a choice. The check is an ASSERT because the lines below use the menu.
    ASSERT_TRUE(pane->AutoFocusMenu()->isVisible());
    EXPECT_EQ(pane->AutoFocusMenu()->actions().at(1)->text(), QStringLiteral("Desativar"));
    pane->AutoFocusMenu()->actions().at(1)->trigger();
    // trigger() runs the action but does not close the menu, so it is hidden by hand before the
    // slider is clicked.
    pane->AutoFocusMenu()->hide();
    QTest::mouseClick(pane->Slider(), Qt::LeftButton, Qt::NoModifier, QPoint(42, 7));
    // For the iris button the click comes between down and up, while digital PTZ gives a click
    // alone. The second menu entry reports false, printed as 0, and column 42 of the slider is
    // speed 50.
    EXPECT_EQ(events, QStringList({"down 13", "click 13", "up 13", "click 15", "auto focus 0", "speed 50"}));
    EXPECT_EQ(pane->GetSpeed(), 50);
}

TEST_F(VisualPTZControl, ALanguageChangeRebuildsAndKeepsTheLists) {
    UseLive();
    pane->SetCameraData(CameraPTZ(PresetText({{1, QStringLiteral("A")}})), {psGoPreset});
    LanguageUpdateNotifier().Notify();
    // The checks run with no turn of the event loop in between, so the rebuild must be complete
    // when Notify returns. The list has to survive it, and the live width too.
    EXPECT_EQ(Items(pane->PresetList()), QStringList({"1 - A"}));
    EXPECT_EQ(pane->width(), 254);
    EXPECT_EQ(pane->Button(P::pcPresetCall)->toolTip(), QStringLiteral("Chamar o preset selecionado"));
}

TEST(VisualPTZControlPresets, PresetTextReadsNoMorePresetsThanItHolds) {
    // In the case with CO:3, indexes 0 to 2 are read: PR0 gives {4, "x"}, the absent PR1 gives {0,
    // ""}, and PR2 is dropped because "y" is no number. Three declared presets thus become two
    // entries.
    const struct {
        QString Text;
        std::vector<std::pair<int, QString>> Expected;
    } cases[] = {
        {PresetText({{5, "A"}, {9, "B"}}), {{5, "A"}, {9, "B"}}},
        // A missing item gives preset 0 without description; an "ID" that is no number is left out.
        {PackStringList(
             {"CO:3", "PR0:" + PackStringList({"ID:4", "DE:x"}), "PR2:" + PackStringList({"ID:y", "DE:z"})}),
         {{4, "x"}, {0, ""}}},
        // A forged count: only as many presets as the text has items.
        {PackStringList({"CO:1000000000", "PR0:" + PackStringList({"ID:1", "DE:a"})}), {{1, "a"}, {0, ""}}},
        {PackStringList({"co:1", "pr0:" + PackStringList({"id:2", "de:b"})}), {{2, "b"}}},
        // Names match without regard to case, and the first item of a name wins.
        {PackStringList({"Co:1", "cO:5", "pR0:" + PackStringList({"iD:7", "ID:8", "dE:q", "de:r"}), "PR0:x"}),
         {{7, "q"}}},
        // Names that differ only in case count once, outside ASCII too: three names, three presets.
        {PackStringList({"CO:5", QString::fromUtf8("\xc3\x89:1"), "pr0:" + PackStringList({"id:3", "de:c"}),
                         QString::fromUtf8("\xc3\xa9:2"), "Pr0:x", "co:9"}),
         {{3, "c"}, {0, ""}, {0, ""}}},
        {QStringLiteral("garbage"), {}},
        {PackStringList({"CO:-4"}), {}},
    };
    for (const auto& c : cases) {
        // The entries are compared in the order they were read; the parser does not sort them, as
        // sorting is seen in the pane's list.
        const TListaPresets presets = ReadPTZPresets(c.Text);
        std::vector<std::pair<int, QString>> got;
        for (const TPreset& preset : presets.Presets)
            got.emplace_back(preset.ID, preset.Descricao);
        EXPECT_EQ(got, c.Expected) << c.Text.toStdString();
    }
}
