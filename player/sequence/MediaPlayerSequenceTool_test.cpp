// The Sequence-export tool and the playback script in a player window whose panes are stand-ins:
// the sequenced start (and its fall-back to the normal start), the recording logged in the panel,
// and what a stop of playback ends.
#include "player/sequence/MediaPlayerPlaybackScript.h"
#include "player/sequence/MediaPlayerToolPanelHandlerSequenceExport.h"

#include "player/exporting/ExportingWindowTestSupport.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/panels/MediaPlayerToolPanels.h"
#include "player/sequence/PaneNamesTestSupport.h"
#include "player/start/PlayerStartUp.h"
#include "player/toolbox/MediaPlayerToolBox.h"
#include "player/window/MediaPlayerCameras.h"
#include "player/window/MediaPlayerStandInCameraTestSupport.h"
#include "player/window/MediaPlayerWindow.h"
#include "player/window/MediaPlayerWindowTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new TExportingWindowEnvironment);

class SequenceTool : public TMediaPlayerWindowTest {
protected:
    void SetUp() override {
        for (int i = 1; i <= 3; ++i) {
            TMediaPlayerPlaybackLocalCameraData camera;
            camera.Name = QStringLiteral("Cam%1").arg(i);
            camera.ServerID = QStringLiteral("S1");
            camera.Path = QStringLiteral("/nonexistent/Cam%1").arg(i);
            objects_.Cameras.append(camera);
        }
        StartWindowTimers();
    }

    void TearDown() override {
        TMediaPlayerWindowTest::TearDown();
        SetPlayerSequencedStart(false);
    }

    TF_MediaPlayer& Open() {
        window_ =
            new TF_MediaPlayer(TMediaPlayerOptions(), objects_, &TMediaPlayerStandInCamera::Create, clock_,
                               {&MakeMediaPlayerExportingControl, &MakeMediaPlayerSequenceExport});
        window_->SetProgramFolder(folder_.path());
        window_->show();
        // The deferred start, then the script's first state.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return *window_;
    }

    QStringList Names() const { return PaneCameraNames(*window_); }

    QList<int> VisibleTools() const {
        QList<int> tools;
        for (int tool = mtTime; tool <= mtFilters; ++tool)
            if (window_->ToolBox().IsButtonVisible(tool))
                tools.append(tool);
        return tools;
    }

    void WriteScript(const QByteArray& Bytes) {
        QFile file(folder_.filePath(QString::fromUtf16(PlaybackScriptFileName)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Bytes);
    }

    QTemporaryDir folder_;
    TMediaPlayerLocalObjectsList objects_;
};

// A script of Cam3 and Cam1 in the automatic grid, all at the start.
QByteArray ThirdAndFirstScript() {
    TPlaybackScript script;
    script.AddAction(std::make_unique<TPlaybackScriptActionChangeScreenStyle>(0, 0, 0, QString()));
    script.AddAction(std::make_unique<TPlaybackScriptActionAddCamera>(1, 0, TDUID(), QStringLiteral("Cam3"),
                                                                      QStringLiteral("S1"), 0));
    script.AddAction(std::make_unique<TPlaybackScriptActionAddCamera>(2, 0, TDUID(), QStringLiteral("Cam1"),
                                                                      QStringLiteral("S1"), 1));
    return script.Actions().Serialize();
}

} // namespace

// The sequenced start with a script that loads places its cameras and offers only the Timeline,
// Print and Filters tools; without one (missing, corrupt) or in the normal start every exported
// camera is placed in the automatic grid and the Sequence-export tool is hidden.
TEST_F(SequenceTool, TheSequencedStartReplaysTheScriptOrFallsBackToTheNormalStart) {
    struct TCase {
        const char* name;
        bool sequenced;
        QByteArray script;
        bool replays;
    };
    const QByteArray good = ThirdAndFirstScript();
    const TCase cases[] = {
        {"sequenced with a script", true, good, true},
        {"sequenced, corrupt script", true, good.left(good.size() - 7), false},
        {"sequenced, no script", true, QByteArray(), false},
        {"normal start beside a script", false, good, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder_.filePath(QString::fromUtf16(PlaybackScriptFileName)));
        if (!c.script.isEmpty())
            WriteScript(c.script);
        SetPlayerSequencedStart(c.sequenced);
        TF_MediaPlayer& window = Open();
        TMediaPlayerPlaybackScript* script = MediaPlayerPlaybackScript(window);
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(script->Playing(), c.replays);
        EXPECT_EQ(window.Collaborators.ScriptReplaying(), c.replays);
        if (c.replays) {
            EXPECT_EQ(Names(), (QStringList{"Cam3", "Cam1"}));
            EXPECT_EQ(VisibleTools(), (QList<int>{mtTimeline, mtPrint, mtFilters}));
            EXPECT_FALSE(window.Matrix().DragDropEnabled);
        } else {
            EXPECT_EQ(Names(), (QStringList{"Cam1", "Cam2", "Cam3"}));
            EXPECT_FALSE(VisibleTools().contains(mtSequenceExport));
            EXPECT_TRUE(VisibleTools().contains(mtTimeline));
            EXPECT_TRUE(window.Matrix().DragDropEnabled);
        }
        EXPECT_EQ(window.ToolBox().SelectedButton(), int(mtTimeline));
        delete window_.data();
        QCoreApplication::processEvents();
    }
}

// The recording started on the panel logs the screen's start state and each removal; the export
// puts the recorded cameras back in the automatic grid; a stop of playback ends the recording
// and empties the log.
TEST_F(SequenceTool, ThePanelLogsTheRecordingAndAStopOfPlaybackEndsIt) {
    TF_MediaPlayer& window = Open();
    auto* handler = dynamic_cast<TMediaPlayerToolPanelHandlerSequenceExport*>(
        window.ToolPanels().Handler(mtSequenceExport));
    ASSERT_NE(handler, nullptr);
    TF_MediaPlayerToolPanelSequenceExport& panel = handler->GetPanel();
    TMediaPlayerPlaybackScript& script = *MediaPlayerPlaybackScript(window);

    panel.btnStartStopClick();
    EXPECT_TRUE(script.Recording());
    window.Matrix().RemoveObject(1);
    ASSERT_EQ(panel.LogCount(), 5);
    // The stand-ins do not play: the removal carries the window's time, whatever it is.
    QList<QStringList> lines;
    for (int line = 0; line < panel.LogCount(); ++line)
        lines.append(panel.LogLine(line).mid(1));
    EXPECT_EQ(panel.LogLine(panel.LogLine(0).at(1) == QStringLiteral("Câmera removida") ? 1 : 0).first(),
              QStringLiteral("Inicialização"));
    EXPECT_TRUE(lines.contains(QStringList{"Câmera removida", "Cam2"}));
    EXPECT_TRUE(lines.contains(QStringList{"Câmera adicionada", "Cam3"}));
    panel.btnStartStopClick();
    EXPECT_FALSE(script.Recording());

    // Export puts the recorded cameras back before the exporting control checks the period (an
    // empty one here: the stand-ins do not play).
    QStringList errors;
    MediaPlayerExportingControl(window)->Dialogs.ShowError = [&errors](QWidget*, const QString& Text) {
        errors.append(Text);
    };
    panel.btnExportClick();
    EXPECT_EQ(Names(), (QStringList{"Cam1", "Cam2", "Cam3"}));
    EXPECT_EQ(errors, QStringList{"O horário final não pode ser igual ou menor que o horário inicial"});

    panel.btnStartStopClick();
    EXPECT_EQ(panel.LogCount(), 4);
    window.Stop();
    window.UpdateToolPanelsState();
    EXPECT_EQ(panel.LogCount(), 0);
    EXPECT_FALSE(panel.Recording());
    EXPECT_FALSE(script.Recording());
}
