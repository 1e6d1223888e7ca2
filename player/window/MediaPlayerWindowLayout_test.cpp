// The main window with every tool it offers, over six generated cameras with long names, at its default size
// (1000 x 700) and at its smallest (860 x 680): each tool panel, slid in as the tool box does, keeps
// every control a person can see inside the window or brings it there with the panel's own scroll
// bar, and every date a panel shows is written in the program's short date format, the recordings'
// day among them once the window has spread their span to the Export and Motion-search panels. The
// timeline's scroll button brings every camera's row into view, its name shown whole or cut short
// with the whole name as its tooltip.
#include "player/window/MediaPlayerWindow.h"

#include "player/camera/PlaybackPoolsTestSupport.h"
#include "player/exporting/MediaPlayerExportingControl.h"
#include "player/exportpanel/MediaPlayerToolPanelHandlerExport.h"
#include "player/filterspanel/MediaPlayerToolPanelHandlerFilters.h"
#include "player/motionsearch/MediaPlayerToolPanelHandlerMotionSearch.h"
#include "player/reports/MediaPlayerToolPanelHandlerPrint.h"
#include "player/screenpanel/MediaPlayerToolPanelHandlerScreen.h"
#include "player/sequence/MediaPlayerToolPanelHandlerSequenceExport.h"
#include "player/snapshots/MediaPlayerSnapshotExplorer.h"
#include "player/window/MediaPlayerPipelineCameraTestSupport.h"
#include "player/window/MediaPlayerWindowTestSupport.h"
#include "ui/controls/KestDateTimePicker.h"
#include "ui/controls/MediaPlayerToolPanel.h"
#include "ui/timeline/TimelinePanel.h"
#include "ui/timeline/TimelineToolPanel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

const TDateTime LayoutT0 = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);

const testing::Environment* const kLayoutEnvironment = testing::AddGlobalTestEnvironment(
    new TPlaybackPoolsEnvironment({.Codecs = true, .Decoding = true, .Timeline = true}));

// A widget a person reads or works: not the inner parts of another such widget.
bool IsControl(const QWidget* Widget) {
    return qobject_cast<const QAbstractButton*>(Widget) || qobject_cast<const QAbstractSlider*>(Widget) ||
           qobject_cast<const QAbstractSpinBox*>(Widget) || qobject_cast<const QComboBox*>(Widget) ||
           qobject_cast<const QLineEdit*>(Widget) || qobject_cast<const QAbstractItemView*>(Widget) ||
           qobject_cast<const QLabel*>(Widget) || qobject_cast<const QProgressBar*>(Widget);
}

// The controls of a panel that are shown, each once (the parts of a control are its own).
std::vector<QWidget*> ShownControls(QWidget& Panel) {
    std::vector<QWidget*> controls;
    for (QWidget* widget : Panel.findChildren<QWidget*>()) {
        if (!widget->isVisible() || !IsControl(widget) || widget->size().isEmpty())
            continue;
        bool part = false;
        for (QWidget* above = widget->parentWidget(); above && above != &Panel; above = above->parentWidget())
            part = part || IsControl(above);
        if (!part)
            controls.push_back(widget);
    }
    return controls;
}

class MediaPlayerWindowLayout : public TRecordedCamerasWindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(RecordNumberedCameras(6, QSize(128, 32), 50, 10, LayoutT0, 10));
        for (TMediaPlayerPlaybackLocalCameraData& camera : objects_.Cameras)
            camera.Description += QStringLiteral(" watching the loading bay door of the north warehouse");
        StartWindowTimers();
        window_ = new TF_MediaPlayer(
            TMediaPlayerOptions(), objects_, &TMediaPlayerPipelineCamera::Create, clock_,
            {&MakeMediaPlayerExportingControl, &MakeMediaPlayerToolPanelExport,
             &MakeMediaPlayerSequenceExport, &MakeMediaPlayerToolPanelPrint, &MakeMediaPlayerSnapshotExplorer,
             &MakeMediaPlayerToolPanelScreen, &MakeMediaPlayerMotionSearch, &MakeMediaPlayerFilters});
        window_->show();
        Run(50);
        // Until the timeline scans ended and the window spread the recordings' span.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (window_->LatestRecording() < 0 && std::chrono::steady_clock::now() < deadline)
            Run(10);
        ASSERT_GT(window_->LatestRecording(), 0);
        window_->HandleOnPlaybackControlClick(window_->btnPause);
        Run(50);
    }

    // Whether the control lies wholly inside the window.
    bool InsideWindow(QWidget& Control) const {
        return window_->rect().contains(QRect(Control.mapTo(window_, QPoint(0, 0)), Control.size()));
    }
};

} // namespace

TEST_F(MediaPlayerWindowLayout, EveryToolPanelKeepsItsControlsReachableAtTheDefaultAndSmallestSize) {
    for (const QSize size : {QSize(1000, 700), QSize(860, 680)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        window_->resize(size);
        Run(50);
        ASSERT_EQ(window_->size(), size);
        for (int tool = mtTime; tool <= mtFilters; ++tool) {
            SCOPED_TRACE(tool);
            window_->OpenToolPanel(tool);
            Run(450);
            QWidget* panel = window_->GetToolPanel(tool);
            ASSERT_NE(panel, nullptr);
            ASSERT_TRUE(panel->isVisible());
            EXPECT_TRUE(InsideWindow(*panel));
            auto* toolPanel = dynamic_cast<TF_MediaPlayerToolPanel*>(panel);
            QScrollBar* scroll = toolPanel ? toolPanel->ContentScrollBar() : nullptr;
            const bool scrolls = scroll && scroll->isVisible();
            if (scrolls) {
                EXPECT_TRUE(InsideWindow(*scroll));
                EXPECT_TRUE(scroll->isEnabled());
            }
            std::vector<QWidget*> outside;
            for (QWidget* control : ShownControls(*panel))
                if (control != scroll && !InsideWindow(*control))
                    outside.push_back(control);
            // What the panel does not show at once its scroll bar brings into the window.
            if (!outside.empty() && scrolls) {
                scroll->setFocus();
                QTest::keyClick(scroll, Qt::Key_End);
                Run(20);
                std::erase_if(outside, [&](QWidget* control) { return InsideWindow(*control); });
                QTest::keyClick(scroll, Qt::Key_Home);
                Run(20);
            }
            for (QWidget* control : outside)
                ADD_FAILURE() << control->metaObject()->className() << " \""
                              << control->objectName().toStdString() << "\" at "
                              << control->mapTo(window_, QPoint(0, 0)).x() << ", "
                              << control->mapTo(window_, QPoint(0, 0)).y() << " (" << control->width()
                              << " x " << control->height() << ") is out of reach";

            // Dates in the program's short date format; the Export and Motion-search panels show
            // the recordings' day.
            const QRegularExpression shortDate(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d\\d\\d$"));
            for (TKestDateTimePicker* picker : panel->findChildren<TKestDateTimePicker*>()) {
                EXPECT_TRUE(shortDate.match(picker->text()).hasMatch()) << picker->text().toStdString();
                if (tool == mtExport || tool == mtMotionSearch) {
                    EXPECT_EQ(picker->text(), QStringLiteral("02/03/2026"));
                }
            }
        }
        window_->OpenToolPanel(mtTimeline);
        Run(450);
    }
}

TEST_F(MediaPlayerWindowLayout, EveryCamerasTimelineRowIsReachableAndNamed) {
    ASSERT_EQ(window_->size(), QSize(1000, 700));
    window_->OpenToolPanel(mtTimeline);
    Run(450);
    TTimelinePanel& timeline = *window_->TimelinePanel().ptlTimeline;
    ASSERT_EQ(timeline.SectionCount(), 6);
    ASSERT_TRUE(InsideWindow(timeline));
    const TRect down = timeline.ScrollButtonRect(false);
    const QPoint onDown((down.Left + down.Right) / 2, (down.Top + down.Bottom) / 2);
    for (int i = 0; i < timeline.SectionCount(); ++i) {
        SCOPED_TRACE(i);
        // The lower scroll button, clicked as often as it takes to show the whole row.
        for (int click = 0; click < 6; ++click) {
            const TRect label = timeline.SectionLabelRect(i);
            if (!label.IsEmpty() && label.Bottom <= timeline.LabelsRect().Bottom)
                break;
            QTest::mouseClick(&timeline, Qt::LeftButton, {}, onDown);
            Run(20);
        }
        const TRect label = timeline.SectionLabelRect(i);
        ASSERT_FALSE(label.IsEmpty()) << "the row cannot be brought into view";
        ASSERT_LE(label.Bottom, timeline.LabelsRect().Bottom) << "the row stays under the window's edge";
        ASSERT_GE(label.Top, timeline.LabelsRect().Top);

        // The name: white text inside the row's label cell.
        const QImage drawn = timeline.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int white = 0;
        for (int y = label.Top; y < label.Bottom; ++y)
            for (int x = label.Left; x < label.Right; ++x)
                white += qGray(drawn.pixel(x, y)) > 200;
        EXPECT_GT(white, 20) << "no name in the row's cell";
        const QString description = timeline.GetSection(i)->Description;
        const QString shown = timeline.SectionLabelText(i);
        ASSERT_FALSE(shown.isEmpty());
        const QPoint onLabel((label.Left + label.Right) / 2, (label.Top + label.Bottom) / 2);
        QHelpEvent help(QEvent::ToolTip, onLabel, timeline.mapToGlobal(onLabel));
        QCoreApplication::sendEvent(&timeline, &help);
        if (shown == description) {
            EXPECT_FALSE(QToolTip::isVisible());
        } else {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(description.startsWith(shown.chopped(1).trimmed())) << shown.toStdString();
            EXPECT_EQ(QToolTip::text(), description);
        }
        QToolTip::hideText();
    }
}
