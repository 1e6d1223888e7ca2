/*
 * Tests the export panel through its public controls, in the way a user and the surrounding window
 * would work it. The cases cover the format list, the cameras, the period, the layout in two
 * languages, and starting and stopping an export. Event handlers record what the panel reports, so
 * the tests can also show that changes made by the window stay silent. Since option dialogs and
 * error boxes block the click that opens them, TModalAnswerer is set up beforehand to respond to
 * them.
 */
#include "player/exportpanel/MediaPlayerToolPanelExport.h"

#include "player/exporting/MediaPlayerExportProgress.h"
#include "player/exportpanel/MediaPlayerExportMP4Options.h"
#include "player/exportpanel/ModalTestSupport.h"
#include "player/exportpanel/PlaybackExportOptions.h"
#include "ui/controls/FormTexts.h"
#include "ui/controls/KestDateTimePicker.h"
#include "ui/controls/KestSpinEdit.h"
#include "ui/controls/KestTimeEdit.h"
#include "ui/controls/PanelImage.h"

#include "foundation/l10n/DTraducao.h"
#include "foundation/util/DurationText.h"
#include "platform/base/Format.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Ids built from different numbers differ in D1 alone, which is enough to make them unequal.
TDUID MakeDUID(int n) {
    TDUID duid;
    duid.D1 = std::uint32_t(n);
    return duid;
}

// Collects the texts in list order, so the comparisons check the order of the formats as well as
// their presence.
QStringList Formats(const TF_MediaPlayerToolPanelExport& panel) {
    QStringList texts;
    for (int i = 0; i < panel.cbExportFormat->count(); ++i)
        texts << panel.cbExportFormat->itemText(i);
    return texts;
}

// Checks a line as the user does: the list's own change signal, not the panel's silent setter.
void UserCheck(TF_MediaPlayerToolPanelExport& panel, int Line, bool Checked) {
    panel.clbCameras->item(Line)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

TEST(ToolPanelExport, OffersNativeOnlyOnceThePlayerFilesCanBeCopied) {
    TF_MediaPlayerToolPanelExport panel;
    EXPECT_EQ(Formats(panel), (QStringList{"MP4", "AVI", "JPEG"}));
    EXPECT_EQ(panel.cbExportFormat->currentIndex(), 0);
    EXPECT_EQ(panel.GetExportFormat(), efMP4);
    // JPEG is chosen on purpose, so that the next step can show the choice being dropped when the
    // list is rebuilt.
    panel.cbExportFormat->setCurrentIndex(2);
    EXPECT_EQ(panel.GetExportFormat(), efJPEG);

    panel.SetNativeOffered(true);
    EXPECT_EQ(Formats(panel), (QStringList{QStringLiteral("Nativo"), "MP4", "AVI", "JPEG"}));
    EXPECT_EQ(panel.cbExportFormat->currentIndex(), 0);
    EXPECT_EQ(panel.GetExportFormat(), efNative);
    // Index 2 meant JPEG a moment ago and now means AVI, because native has pushed each of the
    // others down by one.
    panel.cbExportFormat->setCurrentIndex(2);
    EXPECT_EQ(panel.GetExportFormat(), efAvi);

    panel.SetNativeOffered(false);
    EXPECT_EQ(Formats(panel), (QStringList{"MP4", "AVI", "JPEG"}));
}

TEST(ToolPanelExport, ListsEachCameraOnceAndReportsOnlyTheUsersChecks) {
    TF_MediaPlayerToolPanelExport panel;
    QList<std::pair<QString, bool>> raised;
    // Records name and new state for each report, in order, so that both missing and surplus
    // events show up in the comparison.
    panel.OnCameraSelection = [&](const TDUID&, const QString& Name, const QString&, bool Selected) {
        raised.append({Name, Selected});
    };
    // Three of these four calls add a line. The second repeats the first id, with name and server
    // differing only in letter case, and is dropped, so "North" stays. The third has the same
    // names under another id and counts as a camera of its own.
    panel.AddCamera(MakeDUID(1), QStringLiteral("Gate"), QStringLiteral("SRV"), QStringLiteral("North"));
    panel.AddCamera(MakeDUID(1), QStringLiteral("GATE"), QStringLiteral("srv"), QStringLiteral("again"));
    panel.AddCamera(MakeDUID(2), QStringLiteral("Gate"), QStringLiteral("SRV"), QStringLiteral("other id"));
    panel.AddCamera(TDUID(), QStringLiteral("Lobby"), QStringLiteral("ABC"), QString());
    ASSERT_EQ(panel.CameraCount(), 3);
    EXPECT_EQ(panel.clbCameras->item(0)->text(), QStringLiteral("Gate (North)"));
    EXPECT_EQ(panel.clbCameras->item(2)->text(), QStringLiteral("Lobby ()"));
    // Affects the text of cameras added from here on: "Dock" appears without its description,
    // while an empty description before this gave "Lobby ()".
    panel.ObjectDescriptionType = modNameOnly;
    panel.AddCamera(TDUID(), QStringLiteral("Dock"), QStringLiteral("ABC"), QStringLiteral("East"));
    EXPECT_EQ(panel.clbCameras->item(3)->text(), QStringLiteral("Dock"));

    // The window's selection changes the check mark silently.
    panel.CameraSelection(MakeDUID(1), QStringLiteral("gate"), QStringLiteral("SRV"), true);
    EXPECT_EQ(panel.clbCameras->item(0)->checkState(), Qt::Checked);
    EXPECT_TRUE(panel.Camera(0).Selected);
    EXPECT_TRUE(raised.isEmpty());

    UserCheck(panel, 2, true);
    UserCheck(panel, 0, false);
    EXPECT_EQ(raised, (QList<std::pair<QString, bool>>{{"Lobby", true}, {"Gate", false}}));
    EXPECT_TRUE(panel.Camera(2).Selected);
    EXPECT_FALSE(panel.Camera(0).Selected);

    // Removes the middle one of the first three cameras. Four lines become three, and Lobby moves
    // from 2 to 1 both in the records and in the visible list, which have to stay aligned.
    panel.DeleteCamera(MakeDUID(2), QStringLiteral("Gate"), QStringLiteral("SRV"));
    ASSERT_EQ(panel.CameraCount(), 3);
    EXPECT_EQ(panel.Camera(1).Name, QStringLiteral("Lobby"));
    EXPECT_EQ(panel.clbCameras->item(1)->text(), QStringLiteral("Lobby ()"));
    panel.ClearCameras();
    EXPECT_EQ(panel.CameraCount(), 0);
    EXPECT_EQ(panel.clbCameras->count(), 0);
}

TEST(ToolPanelExport, PeriodIsTheDayOfThePickerPlusTheTimeOfTheEdit) {
    TF_MediaPlayerToolPanelExport panel;
    // A new panel starts with both ends at the start of the current day.
    EXPECT_DOUBLE_EQ(panel.GetInitialTime(), Date());
    EXPECT_DOUBLE_EQ(panel.GetFinalTime(), Date());
    int raised = 0;
    TDateTime raisedInitial = 0;
    panel.OnTimeSelectionChange = [&](TDateTime Initial, TDateTime) {
        ++raised;
        raisedInitial = Initial;
    };
    const TDateTime initial = EncodeDateTime(2024, 3, 5, 10, 20, 30, 0);
    const TDateTime final = EncodeDateTime(2024, 3, 6, 1, 2, 3, 0);
    // Setting the period from code must not raise the event, otherwise a window that answers the
    // event by setting the period would be called again.
    panel.SetInitialTime(initial);
    panel.SetFinalTime(final);
    EXPECT_EQ(raised, 0);
    EXPECT_DOUBLE_EQ(panel.GetInitialTime(), initial);
    EXPECT_DOUBLE_EQ(panel.GetFinalTime(), final);

    // Changing the picker itself counts as the user's act and is reported once. Only the day
    // moves, from the 5th to the 4th; the time 10:20:30 comes from the edit and is kept.
    panel.deInitialDate->setDate(QDate(2024, 3, 4));
    EXPECT_EQ(raised, 1);
    EXPECT_DOUBLE_EQ(raisedInitial, EncodeDateTime(2024, 3, 4, 10, 20, 30, 0));
}

// A time edit is typed into as any time edit: the panel reads it when the user is done, and the
// window's answer to the change (it sets the period back on the panel) leaves it as typed.
TEST(ToolPanelExport, TimesAreTypedAsInAnyTimeEdit) {
    TF_MediaPlayerToolPanelExport panel;
    // The panel is shown first because the edits are given focus and receive key presses.
    panel.show();
    panel.SetInitialTime(EncodeDateTime(2026, 3, 2, 10, 0, 0, 0));
    panel.SetFinalTime(EncodeDateTime(2026, 3, 2, 10, 30, 0, 0));
    std::vector<std::pair<TDateTime, TDateTime>> raised;
    // Plays the part of the window by writing each reported period straight back to the panel,
    // which must neither disturb the typed text nor cause further reports.
    panel.OnTimeSelectionChange = [&](TDateTime Initial, TDateTime Final) {
        raised.emplace_back(Initial, Final);
        panel.SetInitialTime(Initial);
        panel.SetFinalTime(Final);
    };
    // Ctrl+A selects the old text, the six digits replace it without typed colons, and Return ends
    // the input. After the first pass the start, 12:00:40, lies behind the old end, 10:30:00, and
    // the panel has to leave it as typed.
    for (TKestTimeEdit* edit : {panel.tpInitialTime, panel.tpFinalTime}) {
        edit->setFocus();
        KeyClick(edit, Qt::Key_A, Qt::ControlModifier);
        KeyClicks(edit, edit == panel.tpInitialTime ? QStringLiteral("120040") : QStringLiteral("231509"));
        KeyClick(edit, Qt::Key_Return);
    }
    EXPECT_EQ(panel.tpInitialTime->text(), QStringLiteral("12:00:40"));
    EXPECT_EQ(panel.tpFinalTime->text(), QStringLiteral("23:15:09"));
    EXPECT_DOUBLE_EQ(panel.GetInitialTime(), EncodeDateTime(2026, 3, 2, 12, 0, 40, 0));
    EXPECT_DOUBLE_EQ(panel.GetFinalTime(), EncodeDateTime(2026, 3, 2, 23, 15, 9, 0));
    // The number of reports is left open; what counts is that the last one carries both new times.
    ASSERT_FALSE(raised.empty());
    EXPECT_DOUBLE_EQ(raised.back().first, EncodeDateTime(2026, 3, 2, 12, 0, 40, 0));
    EXPECT_DOUBLE_EQ(raised.back().second, EncodeDateTime(2026, 3, 2, 23, 15, 9, 0));
}

// The window offers the period of the recordings; its end, inside a second, is shown as the next
// whole second so that exporting the offered period keeps the frames of its last second.
TEST(ToolPanelExport, AnOfferedEndInsideASecondCoversThatSecond) {
    TF_MediaPlayerToolPanelExport panel;
    // The first end is rounded up by 40 ms to 12:02:00. The second is already a whole second and
    // must not gain another. The third, 1 ms past 23:59:59, rolls over to midnight, so the date
    // has to advance with the time.
    const std::pair<TDateTime, TDateTime> cases[] = {
        {EncodeDateTime(2026, 3, 2, 12, 1, 59, 960), EncodeDateTime(2026, 3, 2, 12, 2, 0, 0)},
        {EncodeDateTime(2026, 3, 2, 12, 1, 59, 0), EncodeDateTime(2026, 3, 2, 12, 1, 59, 0)},
        {EncodeDateTime(2026, 3, 2, 23, 59, 59, 1), EncodeDateTime(2026, 3, 3, 0, 0, 0, 0)},
    };
    for (const auto& [offered, shown] : cases) {
        panel.SetFinalTime(offered);
        EXPECT_DOUBLE_EQ(panel.GetFinalTime(), shown);
    }
}

// At the panel's size every text is whole, in Portuguese and in the texts a language pack brings,
// no control covers another, and the status line has room for its longest text.
TEST(ToolPanelExport, EveryTextFitsItsControlAndComesFromTheTranslationTable) {
    TF_MediaPlayerToolPanelExport panel;
    panel.show();
    // The layout depends on the panel's height, so the checks below hold for this size. Failing
    // here stops the test before it reports a series of misleading overlaps.
    ASSERT_EQ(panel.size(), QSize(630, 140));
    // Kept as a lambda because the same checks run for the built-in texts and again for the
    // replaced ones. The trace names the language in which a check failed.
    const auto checkLayout = [&](const char* Language) {
        SCOPED_TRACE(Language);
        for (QLabel* label : {panel.lblInitial, panel.lblFinal, panel.lblExportFormat, panel.lblMediaSize})
            EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
        EXPECT_LE(panel.cbkLimitMediaSize->sizeHint().width(), panel.cbkLimitMediaSize->width());
        EXPECT_LE(panel.btnExport->sizeHint().width(), panel.btnExport->width());
        // The title alone does not fill a group box, so 16 pixels are allowed for the frame around
        // it.
        for (QGroupBox* group : {panel.grpTime, panel.grpCameras})
            EXPECT_LE(group->fontMetrics().horizontalAdvance(group->title()) + 16, group->width())
                << group->title().toStdString();
        // The longest status line: counts of six digits and a remaining time in words.
        QLabel* status = panel.Progress().StatusLabel();
        // 359999 seconds are 99 hours, 59 minutes and 59 seconds, which makes every part of the
        // spoken duration two digits long.
        status->setText(
            Format(GetLocalizedText(QStringLiteral("IDS_111001")),
                   {999999, 999999, SecondsToDurationText(TDurationTextStyle::dsSentence, 359999)}));
        // heightForWidth tells how tall the wrapped text gets at the label's present width, so
        // this fails when the last line would be cut.
        EXPECT_LE(status->heightForWidth(status->width()), status->height());
        QList<QWidget*> controls;
        for (QObject* child : panel.pnlBackground->children())
            if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->isVisible())
                controls << widget;
        // Compares the visible children of the background pairwise. Controls may touch, since
        // adjacent rectangles do not intersect, but sharing a single pixel fails.
        for (QWidget* control : controls) {
            EXPECT_TRUE(panel.rect().contains(control->geometry())) << control->metaObject()->className();
            for (QWidget* other : controls) {
                if (other != control) {
                    EXPECT_FALSE(control->geometry().intersects(other->geometry()))
                        << control->metaObject()->className() << " " << other->metaObject()->className();
                }
            }
        }
    };
    EXPECT_EQ(panel.lblExportFormat->text(), QStringLiteral("Formato do vídeo exportado"));
    EXPECT_EQ(panel.cbkLimitMediaSize->text(), QStringLiteral("Limitar o tamanho da mídia"));
    EXPECT_EQ(panel.grpCameras->title(), QStringLiteral("Câmeras"));
    checkLayout("built in");

    // A language pack's captions take the place of every control's text.
    TTranslations& texts = panel.tsiLang().Translations();
    // Replaces the caption list with longer or shorter texts under the same keys, so that widths
    // and positions have to be worked out afresh.
    texts.Lists[tlCaptions] = {
        {QStringLiteral("grpTime.title"), {QStringLiteral("Period")}},
        {QStringLiteral("lblInitial.text"), {QStringLiteral("Beginning")}},
        {QStringLiteral("lblFinal.text"), {QStringLiteral("End")}},
        {QStringLiteral("lblExportFormat.text"), {QStringLiteral("Format of the exported video")}},
        {QStringLiteral("cbkLimitMediaSize.text"), {QStringLiteral("Limit the size of each media folder")}},
        {QStringLiteral("lblMediaSize.text"), {QStringLiteral("Media size (MB):")}},
        {QStringLiteral("grpCameras.title"), {QStringLiteral("Cameras")}},
    };
    // Reaches the panel through the callback it registered in its constructor, which sets the
    // texts and lays the controls out again.
    texts.ApplyToOwner();
    EXPECT_EQ(panel.grpTime->title(), QStringLiteral("Period"));
    EXPECT_EQ(panel.lblInitial->text(), QStringLiteral("Beginning"));
    EXPECT_EQ(panel.lblExportFormat->text(), QStringLiteral("Format of the exported video"));
    EXPECT_EQ(panel.cbkLimitMediaSize->text(), QStringLiteral("Limit the size of each media folder"));
    EXPECT_EQ(panel.grpCameras->title(), QStringLiteral("Cameras"));
    checkLayout("pack");
}

TEST(ToolPanelExport, WithoutACheckedCameraAsksTheOptionsThenRefusesToStart) {
    TF_MediaPlayerToolPanelExport panel;
    // With native offered, the indices 0 to 3 in the cases below stand for native, MP4, AVI and
    // JPEG.
    panel.SetNativeOffered(true);
    panel.AddCamera(MakeDUID(1), QStringLiteral("Gate"), QStringLiteral("SRV"), QString());
    int started = 0;
    panel.OnStartExport = [&](const TExportConfigData&) { ++started; };
    QStringList shown;
    // Confirms whatever opens and notes it, so shown holds the sequence the user would see.
    // Casting to the common base class lets one branch handle the option dialogs of all formats.
    TModalAnswerer answerer([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            shown << box->text();
            box->accept();
        } else if (auto* dialog = dynamic_cast<TF_MediaPlayerExportOptionsDialog*>(modal)) {
            shown << dialog->windowTitle();
            dialog->btnOK->click();
        }
    });
    const QString refusal =
        QStringLiteral("Você precisa selecionar pelo menos uma câmera para realizar a exportação");
    struct Case {
        int Format;
        QStringList Shown;
    };
    // The options title precedes the refusal in each list, which fixes the order of the two steps.
    // Native has no dialog and goes straight to the refusal.
    const Case cases[] = {
        {0, {refusal}}, // native: no options
        {1, {QStringLiteral("Opções para exportação em MP4"), refusal}},
        {2, {QStringLiteral("Opções para exportação em AVI"), refusal}},
        {3, {QStringLiteral("Opções para exportação em JPEG"), refusal}},
    };
    for (const Case& c : cases) {
        shown.clear();
        panel.cbExportFormat->setCurrentIndex(c.Format);
        panel.btnExport->click();
        EXPECT_EQ(shown, c.Shown) << c.Format;
    }
    // Checked once after the loop, so it covers the four formats together.
    EXPECT_EQ(started, 0);
}

TEST(ToolPanelExport, CancelledOptionsStartNothing) {
    TF_MediaPlayerToolPanelExport panel;
    panel.AddCamera(MakeDUID(1), QStringLiteral("Gate"), QStringLiteral("SRV"), QString());
    // A camera is checked so that the cancelled dialog is the one thing left to prevent the start.
    UserCheck(panel, 0, true);
    int started = 0;
    panel.OnStartExport = [&](const TExportConfigData&) { ++started; };
    TModalAnswerer answerer([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    panel.btnExport->click();
    // Exactly one modal window means that no error box followed the cancelled dialog.
    EXPECT_EQ(answerer.Count(), 1);
    EXPECT_EQ(started, 0);
}

TEST(ToolPanelExport, StartsWithTheCheckedCamerasInListOrderAndTheWholeConfiguration) {
    TF_MediaPlayerToolPanelExport panel;
    panel.SetNativeOffered(true);
    for (int i = 1; i <= 4; ++i)
        panel.AddCamera(MakeDUID(i), QStringLiteral("Cam%1").arg(i), QStringLiteral("SRV"), QString());
    // Checked in the order Cam4, Cam1, Cam3, so that list order and click order differ and the
    // expected result can tell them apart.
    UserCheck(panel, 3, true);
    UserCheck(panel, 0, true);
    UserCheck(panel, 2, true);
    panel.SetInitialTime(EncodeDateTime(2024, 3, 5, 10, 0, 0, 0));
    panel.SetFinalTime(EncodeDateTime(2024, 3, 5, 11, 0, 0, 0));
    // Written straight into the kept options, because a native export opens no dialog to enter
    // them. Each value has to arrive in the configuration although native is the chosen format.
    panel.ExportOptions().JPEGOptions.Quality = 33;
    panel.ExportOptions().MP4Options.Transcode.Active = true;
    panel.ExportOptions().AVIOptions.Audio.Enable = false;

    // Checking the limit enables the size, 700 MB at first.
    EXPECT_FALSE(panel.edtMediaSize->isEnabled());
    EXPECT_EQ(panel.edtMediaSize->value(), 700);
    panel.cbkLimitMediaSize->setChecked(true);
    EXPECT_TRUE(panel.edtMediaSize->isEnabled());
    panel.edtMediaSize->setValue(650);

    // The records are copied, since the reference passed to the handler is valid only during the
    // call.
    std::vector<TExportConfigData> started;
    panel.OnStartExport = [&](const TExportConfigData& Data) { started.push_back(Data); };
    // Would reject any dialog that opened, so an unexpected one shows up as a count above zero
    // instead of blocking the test.
    TModalAnswerer answerer([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    panel.btnExport->click();
    EXPECT_EQ(answerer.Count(), 0); // native: no options dialog
    ASSERT_EQ(started.size(), 1u);
    const TExportConfigData& data = started.front();
    ASSERT_EQ(data.Cameras.size(), 3u);
    EXPECT_EQ(data.Cameras[0].Name, QStringLiteral("Cam1"));
    EXPECT_EQ(data.Cameras[1].Name, QStringLiteral("Cam3"));
    EXPECT_EQ(data.Cameras[2].Name, QStringLiteral("Cam4"));
    EXPECT_TRUE(data.Cameras[2].DUID == MakeDUID(4));
    EXPECT_EQ(data.Config.MediaFormat, efNative);
    EXPECT_DOUBLE_EQ(data.Config.InitialTime, EncodeDateTime(2024, 3, 5, 10, 0, 0, 0));
    EXPECT_DOUBLE_EQ(data.Config.FinalTime, EncodeDateTime(2024, 3, 5, 11, 0, 0, 0));
    // The limit flag and the 650 come from the panel's own controls, unlike the option records,
    // which come from the kept options.
    EXPECT_TRUE(data.Config.LimitMediaSize);
    EXPECT_EQ(data.Config.MediaSize, 650);
    EXPECT_FALSE(data.Config.SaveScript);
    EXPECT_EQ(data.Config.JPEGOptions.Quality, 33);
    EXPECT_TRUE(data.Config.MP4Options.Transcode.Active);
    EXPECT_FALSE(data.Config.AVIOptions.Audio.Enable);
}

TEST(ToolPanelExport, WhileExportingOnlyTheStopCommandAndTheProgressStayEnabled) {
    TF_MediaPlayerToolPanelExport panel;
    // The limit is checked beforehand so that the size box is enabled at first. Its disabled state
    // below is then due to the export and not to an unchecked limit.
    panel.cbkLimitMediaSize->setChecked(true);
    int stops = 0;
    panel.OnStopExport = [&] { ++stops; };
    EXPECT_EQ(panel.btnExport->text(), QStringLiteral("Exportar"));

    panel.SetExporting(true);
    EXPECT_EQ(panel.btnExport->text(), QStringLiteral("Parar exportação"));
    EXPECT_TRUE(panel.btnExport->isEnabled());
    // The background has to stay enabled because Qt disables the children of a disabled widget,
    // and the button with them.
    EXPECT_TRUE(panel.pnlBackground->isEnabled());
    for (QWidget* w :
         std::initializer_list<QWidget*>{panel.clbCameras, panel.deInitialDate, panel.tpFinalTime,
                                         panel.cbExportFormat, panel.cbkLimitMediaSize, panel.edtMediaSize})
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_TRUE(panel.Progress().Enabled());
    // The progress is read while the export runs: it is painted as enabled, not greyed.
    panel.show();
    panel.Progress().SetMode(epFinished);
    QLabel* status = panel.Progress().StatusLabel();
    EXPECT_TRUE(panel.Progress().Bar()->isEnabled());
    EXPECT_TRUE(status->isEnabled());
    const QImage painted = status->grab().toImage();
    // Starts at white and keeps the lowest grey value found, which belongs to the darkest part of
    // the drawn text.
    int darkest = 255;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            darkest = std::min(darkest, qGray(painted.pixel(x, y)));
    // isEnabled alone would not show how the text looks. A pixel darker than the disabled text
    // colour proves that the label was painted in its normal colour.
    EXPECT_LT(darkest, qGray(status->palette().color(QPalette::Disabled, QPalette::WindowText).rgb()));
    // The same button that starts an export reaches the stop handler now, without opening an
    // option dialog.
    panel.btnExport->click();
    EXPECT_EQ(stops, 1);

    // The stop click did not end the exporting state by itself, so the test ends it as the window
    // would.
    panel.SetExporting(false);
    EXPECT_EQ(panel.btnExport->text(), QStringLiteral("Exportar"));
    EXPECT_TRUE(panel.clbCameras->isEnabled());
    // Enabled again because the limit is still checked; the export only overrode that rule.
    // Unchecking the limit below shows that the rule is back in force.
    EXPECT_TRUE(panel.edtMediaSize->isEnabled());
    panel.cbkLimitMediaSize->setChecked(false);
    EXPECT_FALSE(panel.edtMediaSize->isEnabled());
}

} // namespace
