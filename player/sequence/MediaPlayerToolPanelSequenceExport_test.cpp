// The Sequence-export panel alone: when "Exportar" may be pressed, the order of the log, what a
// stop of playback ends, and the configuration an export asks for.
#include "player/sequence/MediaPlayerToolPanelSequenceExport.h"

#include "platform/base/DateTimeFormat.h"
#include "player/exporting/MediaPlayerExportProgress.h"
#include "ui/controls/KestListView.h"
#include "ui/controls/KestSpinEdit.h"

#include <QCheckBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// A fixed moment keeps the results independent of the clock; being above 0, it is shown as a time
// and not as the start state.
const TDateTime PanelT0 = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);

// Counts the callbacks and keeps every configuration asked for, so that a repeated call shows as
// well as a lacking one.
struct TEvents {
    int startRecording = 0;
    int stopRecording = 0;
    int stopExport = 0;
    std::vector<TPlaybackExportConfigData> exports;
};

// The callbacks hold a reference to Events. The tests declare it after the panel, so it is
// destroyed first; this works because the panel's destructor calls none of them.
void Bind(TF_MediaPlayerToolPanelSequenceExport& Panel, TEvents& Events) {
    Panel.OnStartRecording = [&Events] { ++Events.startRecording; };
    Panel.OnStopRecording = [&Events] { ++Events.stopRecording; };
    Panel.OnStartExport = [&Events](const TPlaybackExportConfigData& Config) {
        Events.exports.push_back(Config);
    };
    Panel.OnStopExport = [&Events] { ++Events.stopExport; };
}

} // namespace

// "Exportar" needs a finished recording that logged something; the size edit follows its box
// while the controls are enabled; an export keeps only its stop button usable.
TEST(SequenceExportPanel, ExportIsOfferedOnlyForAFinishedRecordingWithALog) {
    TF_MediaPlayerToolPanelSequenceExport panel;
    TEvents events;
    Bind(panel, events);
    EXPECT_EQ(panel.btnStartStop->text(), QStringLiteral("Iniciar"));
    EXPECT_EQ(panel.btnExport->text(), QStringLiteral("Exportar"));
    EXPECT_FALSE(panel.btnExport->isEnabled());
    EXPECT_FALSE(panel.edtMediaSize->isEnabled());
    EXPECT_EQ(panel.edtMediaSize->value(), 700);

    panel.btnStartStop->click();
    EXPECT_EQ(events.startRecording, 1);
    EXPECT_EQ(panel.btnStartStop->text(), QStringLiteral("Parar"));
    panel.AddLog(0, QStringLiteral("Câmera adicionada"), QStringLiteral("Cam1"), 0);
    EXPECT_FALSE(panel.btnExport->isEnabled()) << "never while recording";
    // The second press stops the recording; with one line in the log the rule now allows the
    // export.
    panel.btnStartStop->click();
    EXPECT_EQ(events.stopRecording, 1);
    EXPECT_EQ(panel.btnStartStop->text(), QStringLiteral("Iniciar"));
    EXPECT_TRUE(panel.btnExport->isEnabled());

    panel.ClearLog();
    EXPECT_FALSE(panel.btnExport->isEnabled()) << "an empty log has nothing to export";
    // Start and stop with nothing logged in between: recording_ is false again, but the count is
    // still 0.
    panel.btnStartStop->click();
    panel.btnStartStop->click();
    EXPECT_FALSE(panel.btnExport->isEnabled()) << "a recording that logged nothing";

    // AddLog reapplies the rule outside a recording too, so this line alone makes the export
    // available.
    panel.AddLog(0, QStringLiteral("Câmera adicionada"), QStringLiteral("Cam1"), 0);
    panel.cbkLimitMediaSize->setChecked(true);
    EXPECT_TRUE(panel.edtMediaSize->isEnabled());
    panel.edtMediaSize->setValue(900);
    panel.btnExport->click();
    // An assertion, since front() on an empty vector is undefined.
    ASSERT_EQ(events.exports.size(), std::size_t(1));
    const TPlaybackExportConfigData& config = events.exports.front();
    EXPECT_EQ(config.MediaFormat, efNative);
    EXPECT_TRUE(config.SaveScript);
    EXPECT_TRUE(config.LimitMediaSize);
    EXPECT_EQ(config.MediaSize, 900);

    // The bound callback only stores the configuration, so the test itself has to report the
    // export as running.
    panel.SetExporting(true);
    EXPECT_EQ(panel.btnExport->text(), QStringLiteral("Parar Exportação"));
    EXPECT_TRUE(panel.btnExport->isEnabled());
    EXPECT_FALSE(panel.btnStartStop->isEnabled());
    EXPECT_FALSE(panel.edtMediaSize->isEnabled());
    EXPECT_TRUE(panel.Progress().Enabled());
    // While exporting, the press takes the stop branch and returns early, so no second
    // configuration is stored.
    panel.btnExport->click();
    EXPECT_EQ(events.stopExport, 1);
    EXPECT_EQ(events.exports.size(), std::size_t(1));
    // The ticked box and the logged line are still there, so both the edit and the export button
    // are usable again.
    panel.SetExporting(false);
    EXPECT_EQ(panel.btnExport->text(), QStringLiteral("Exportar"));
    EXPECT_TRUE(panel.btnStartStop->isEnabled());
    EXPECT_TRUE(panel.edtMediaSize->isEnabled());
}

// Lines come in any order and are listed by time, then by ID; the start state reads
// "Inicialização" and comes first.
TEST(SequenceExportPanel, TheLogListsActionsByTimeThenByID) {
    TF_MediaPlayerToolPanelSequenceExport panel;
    const TDateTime later = IncMilliSecond(PanelT0, 2000);
    // The IDs arrive as 5, 4, 1, 3, 0. Time puts 0 and 1 (time 0) before 3 and 4 (noon) and 5 (two
    // seconds later); within equal times the ID decides, giving 0, 1, 3, 4, 5.
    panel.AddLog(5, QStringLiteral("Câmera adicionada"), QStringLiteral("B"), later);
    panel.AddLog(4, QStringLiteral("Câmera removida"), QStringLiteral("B"), PanelT0);
    panel.AddLog(1, QStringLiteral("Câmera adicionada"), QStringLiteral("A"), 0);
    panel.AddLog(3, QStringLiteral("Câmera removida"), QStringLiteral("C"), PanelT0);
    panel.AddLog(0, QStringLiteral("Estilo de Tela alterado"), QStringLiteral("0"), 0);
    // LogLine uses its item unchecked, so a wrong count must end the test here.
    ASSERT_EQ(panel.LogCount(), 5);
    const QStringList expected[] = {
        {QStringLiteral("Inicialização"), QStringLiteral("Estilo de Tela alterado"), QStringLiteral("0")},
        {QStringLiteral("Inicialização"), QStringLiteral("Câmera adicionada"), QStringLiteral("A")},
        {DateTimeToStr(PanelT0), QStringLiteral("Câmera removida"), QStringLiteral("C")},
        {DateTimeToStr(PanelT0), QStringLiteral("Câmera removida"), QStringLiteral("B")},
        {DateTimeToStr(later), QStringLiteral("Câmera adicionada"), QStringLiteral("B")},
    };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(panel.LogLine(i), expected[i]) << i;
    EXPECT_EQ(panel.lvLog->ColumnCount(), 3);
    EXPECT_EQ(panel.lvLog->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Ação"));
}

// A stop of playback empties the log and ends the recording and the export that run.
TEST(SequenceExportPanel, StoppingPlaybackClearsTheLogAndEndsRecordingAndExport) {
    TF_MediaPlayerToolPanelSequenceExport panel;
    TEvents events;
    Bind(panel, events);
    panel.PlaybackStopped();
    // The counters only grow, so a sum of 0 proves that both are 0.
    EXPECT_EQ(events.stopRecording + events.stopExport, 0) << "nothing runs";

    panel.btnStartStop->click();
    panel.AddLog(0, QStringLiteral("Câmera adicionada"), QStringLiteral("A"), 0);
    // PlaybackStopped ends the recording by the button's own path, hence exactly one stop event
    // and the start caption back.
    panel.PlaybackStopped();
    EXPECT_EQ(panel.LogCount(), 0);
    EXPECT_FALSE(panel.Recording());
    EXPECT_EQ(events.stopRecording, 1);
    EXPECT_EQ(panel.btnStartStop->text(), QStringLiteral("Iniciar"));
    EXPECT_FALSE(panel.btnExport->isEnabled());

    panel.AddLog(0, QStringLiteral("Câmera adicionada"), QStringLiteral("A"), 0);
    // Sets the state without a press: the exporting flag alone decides whether a stop of playback
    // calls OnStopExport.
    panel.SetExporting(true);
    panel.PlaybackStopped();
    EXPECT_EQ(events.stopExport, 1);
    EXPECT_EQ(panel.LogCount(), 0);
}
