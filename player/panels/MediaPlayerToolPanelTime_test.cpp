/*
 * Drives the period panel through its public controls and checks what it shows and what period it
 * gives back. Every test, and every row of the table-driven ones, builds a new panel, so no choice
 * carries over. In the expected periods -1 marks an unset field, and combo index 12 is the custom
 * entry.
 */
#include "player/panels/MediaPlayerToolPanelTime.h"

#include "platform/base/DateTime.h"
#include "ui/controls/FormTexts.h"
#include "ui/controls/KestDateTimePicker.h"
#include "ui/controls/KestTimeEdit.h"
#include "ui/controls/PanelImage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// A whole-day value; adding a fraction gives a time on that day.
const TDateTime kDay = EncodeDate(2026, 3, 2);

// Dates are whole numbers and must match as doubles. Times are fractions of a day that pass
// through an edit control, so they get a tolerance of 1e-9 day, about 0.09 milliseconds.
void ExpectPeriod(const TPlaybackTimePeriod& Actual, const TPlaybackTimePeriod& Expected) {
    EXPECT_EQ(Actual.SecondsAgo, Expected.SecondsAgo);
    EXPECT_DOUBLE_EQ(Actual.InitialDate, Expected.InitialDate);
    EXPECT_DOUBLE_EQ(Actual.FinalDate, Expected.FinalDate);
    EXPECT_NEAR(Actual.InitialTime, Expected.InitialTime, 1e-9);
    EXPECT_NEAR(Actual.FinalTime, Expected.FinalTime, 1e-9);
}

TEST(MediaPlayerToolPanelTime, StartsAtTheFirstPresetWithTodayAndMidnight) {
    TF_MediaPlayerToolPanelTime panel;
    // Twelve presets and the custom entry.
    ASSERT_EQ(panel.cbTimePeriod->count(), 13);
    EXPECT_EQ(panel.cbTimePeriod->itemText(0), QStringLiteral("30 segundos atrás"));
    EXPECT_EQ(panel.cbTimePeriod->itemText(12), QStringLiteral("Personalizado"));
    EXPECT_EQ(panel.cbTimePeriod->currentIndex(), 0);
    EXPECT_EQ(panel.deInitialDate->date(), QDate::currentDate());
    EXPECT_EQ(panel.deFinalDate->date(), QDate::currentDate());
    EXPECT_EQ(panel.tpInitialTime->Time(), 0);
    EXPECT_EQ(panel.tpFinalTime->Time(), 0);
    EXPECT_EQ(panel.pnlBackground->parentWidget(), &panel);
    EXPECT_EQ(panel.btnNext->parentWidget(), panel.pnlBackground);
}

// The panel's texts come from the translation table, and a language pack's captions take their
// place.
TEST(MediaPlayerToolPanelTime, TextsComeFromTheTranslationTable) {
    TF_MediaPlayerToolPanelTime panel;
    EXPECT_EQ(panel.lblTitle->text(),
              QString::fromUtf8("Escolha o período desejado para reproduzir o vídeo"));
    EXPECT_EQ(panel.btnNext->text(), QString::fromUtf8("Próximo"));
    TTranslations& texts = panel.tsiLang().Translations();
    // Keys join a control's object name and its property, so renaming a control in the panel
    // breaks its entry here.
    texts.Lists[tlCaptions] = {
        {QStringLiteral("lblTitle.text"), {QStringLiteral("Choose the period to play")}},
        {QStringLiteral("lblInitialDate.text"), {QStringLiteral("From:")}},
        {QStringLiteral("lblFinalDate.text"), {QStringLiteral("To:")}},
        {QStringLiteral("chkUseTime.text"), {QStringLiteral("Only between these hours:")}},
        {QStringLiteral("lblInitialTime.text"), {QStringLiteral("From hour:")}},
        {QStringLiteral("lblFinalTime.text"), {QStringLiteral("To hour:")}},
        {QStringLiteral("btnNext.text"), {QStringLiteral("Next")}},
    };
    texts.ApplyToOwner();
    EXPECT_EQ(panel.lblTitle->text(), QStringLiteral("Choose the period to play"));
    EXPECT_EQ(panel.lblInitialDate->text(), QStringLiteral("From:"));
    EXPECT_EQ(panel.lblFinalDate->text(), QStringLiteral("To:"));
    EXPECT_EQ(panel.chkUseTime->text(), QStringLiteral("Only between these hours:"));
    EXPECT_EQ(panel.lblInitialTime->text(), QStringLiteral("From hour:"));
    EXPECT_EQ(panel.lblFinalTime->text(), QStringLiteral("To hour:"));
    EXPECT_EQ(panel.btnNext->text(), QStringLiteral("Next"));
}

TEST(MediaPlayerToolPanelTime, DatesOnlyForTheCustomPeriodAndTimesOnlyWithTheBox) {
    // Index and UseTime are the user's actions; Dates and Times are the enabled states expected
    // for the two groups of controls.
    const struct {
        int Index;
        bool UseTime;
        bool Dates;
        bool Times;
    } cases[] = {
        {0, false, false, false}, {5, true, false, false}, {12, false, true, false}, {12, true, true, true}};
    for (const auto& c : cases) {
        TF_MediaPlayerToolPanelTime panel;
        panel.cbTimePeriod->setCurrentIndex(c.Index);
        // click() does nothing on a disabled box. In the row with preset 5 the box therefore stays
        // unchecked, as it would for a user.
        if (c.UseTime)
            panel.chkUseTime->click();
        // The streamed values name the failing row, for example "12true".
        EXPECT_EQ(panel.deInitialDate->isEnabled(), c.Dates) << c.Index << c.UseTime;
        EXPECT_EQ(panel.deFinalDate->isEnabled(), c.Dates) << c.Index << c.UseTime;
        EXPECT_EQ(panel.chkUseTime->isEnabled(), c.Dates) << c.Index << c.UseTime;
        EXPECT_EQ(panel.tpInitialTime->isEnabled(), c.Times) << c.Index << c.UseTime;
        EXPECT_EQ(panel.tpFinalTime->isEnabled(), c.Times) << c.Index << c.UseTime;
    }
}

TEST(MediaPlayerToolPanelTime, GivesAPresetAsSecondsAndACustomPeriodAsDatesAndTimes) {
    TF_MediaPlayerToolPanelTime panel;
    TPlaybackTimePeriod expected;
    expected.SetDefaults();

    panel.cbTimePeriod->setCurrentIndex(8); // "1 dia atrás"
    // One day is 24 * 60 * 60 = 86400 seconds; the dates and times of the expected period stay
    // unset.
    expected.SecondsAgo = 86400;
    ExpectPeriod(panel.GetTimePeriod(), expected);

    // Custom: the whole days of the pickers; the times only with the box checked.
    panel.cbTimePeriod->setCurrentIndex(12);
    panel.deInitialDate->setDate(QDate(2026, 3, 2));
    EXPECT_EQ(panel.deFinalDate->date(), QDate(2026, 3, 2)); // copied from the initial date
    // Set after the initial date, whose change would overwrite it.
    panel.deFinalDate->setDate(QDate(2026, 3, 4));
    panel.tpInitialTime->SetTime(EncodeTime(8, 30, 0, 0));
    panel.tpFinalTime->SetTime(EncodeTime(17, 0, 15, 0));
    // The edits already hold 8:30 and 17:00:15, but the box is unchecked, so the expected times
    // are still -1 in the first custom comparison.
    expected.SecondsAgo = -1;
    expected.InitialDate = kDay;
    expected.FinalDate = kDay + 2;
    ExpectPeriod(panel.GetTimePeriod(), expected);
    // Only the box changes between the two comparisons, which shows that it alone decides whether
    // the times are given.
    panel.chkUseTime->click();
    expected.InitialTime = EncodeTime(8, 30, 0, 0);
    expected.FinalTime = EncodeTime(17, 0, 15, 0);
    ExpectPeriod(panel.GetTimePeriod(), expected);
}

TEST(MediaPlayerToolPanelTime, ShowsAPeriodAsItWillGiveItBack) {
    TPlaybackTimePeriod unset;
    unset.SetDefaults();
    TPlaybackTimePeriod preset = unset;
    preset.SecondsAgo = 3600;
    // 120 seconds matches no preset, so the panel falls back to the custom entry. The number
    // itself is not kept: the period comes back with SecondsAgo -1 and unset dates.
    TPlaybackTimePeriod noPreset = unset;
    noPreset.SecondsAgo = 120;
    TPlaybackTimePeriod days = unset;
    days.InitialDate = kDay + 0.75; // the time of day of a date is dropped
    days.FinalDate = kDay + 1;
    TPlaybackTimePeriod window = days;
    // The day part makes this value far larger than 1; the panel has to reduce it to 0.25, which
    // is 6:00.
    window.InitialTime = kDay + EncodeTime(6, 0, 0, 0); // only the time of day is kept
    window.FinalTime = EncodeTime(18, 0, 0, 0);

    const struct {
        const char* Name;
        TPlaybackTimePeriod Shown;
        int Index;
        // The braced periods below list their values in the order seconds, initial date, initial
        // time, final date, final time.
        TPlaybackTimePeriod Given;
    } cases[] = {
        {"preset", preset, 5, preset},
        {"no preset", noPreset, 12, unset},
        {"dates", days, 12, {-1, kDay, -1, kDay + 1, -1}},
        {"dates and times",
         window,
         12,
         {-1, kDay, EncodeTime(6, 0, 0, 0), kDay + 1, EncodeTime(18, 0, 0, 0)}},
        // The window's whole-recordings session: unset dates stay unset through the pickers.
        {"unset", unset, 12, unset},
    };
    for (const auto& c : cases) {
        // Adds the row's name to failures reported inside ExpectPeriod, whose own lines are the
        // same for all rows.
        SCOPED_TRACE(c.Name);
        TF_MediaPlayerToolPanelTime panel;
        panel.SetTimePeriod(c.Shown);
        EXPECT_EQ(panel.cbTimePeriod->currentIndex(), c.Index);
        EXPECT_EQ(panel.deInitialDate->isEnabled(), c.Index == 12);
        ExpectPeriod(panel.GetTimePeriod(), c.Given);
    }
}

// Checks both directions of SetEnabled with the custom entry chosen, the case where UpdateEnabling
// and the general greying pull different ways.
TEST(MediaPlayerToolPanelTime, DisablingGreysEveryControlAndEnablingReappliesTheRule) {
    TF_MediaPlayerToolPanelTime panel;
    int nexts = 0;
    panel.OnNext = [&](TF_MediaPlayerToolPanelTime* Sender) {
        EXPECT_EQ(Sender, &panel);
        ++nexts;
    };
    panel.btnNext->click();
    EXPECT_EQ(nexts, 1);

    // Chosen before disabling, so that the pickers have an enabled state to return to.
    panel.cbTimePeriod->setCurrentIndex(12);
    panel.SetEnabled(false);
    EXPECT_FALSE(panel.isEnabled());
    EXPECT_FALSE(panel.ControlsEnabled());
    EXPECT_FALSE(panel.cbTimePeriod->isEnabled());
    EXPECT_FALSE(panel.btnNext->isEnabled());
    // A disabled button emits no clicked signal, so the count stays at 1.
    panel.btnNext->click();
    EXPECT_EQ(nexts, 1);

    panel.SetEnabled(true);
    EXPECT_TRUE(panel.isEnabled());
    EXPECT_TRUE(panel.cbTimePeriod->isEnabled());
    EXPECT_TRUE(panel.deInitialDate->isEnabled());
    EXPECT_TRUE(panel.chkUseTime->isEnabled());
    // The box was never checked, so enabling the panel must leave the time edits off although the
    // pickers come back.
    EXPECT_FALSE(panel.tpInitialTime->isEnabled());
}

} // namespace
