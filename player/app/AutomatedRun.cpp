#include "player/app/AutomatedRun.h"

#include "platform/base/DateTimeFormat.h"
#include "player/camera/PlaybackCamera.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/panels/MediaPlayerToolPanels.h"
#include "player/window/MediaPlayerCamera.h"
#include "player/window/MediaPlayerWindow.h"
#include "ui/controls/ShadowLabel.h"
#include "ui/timeline/TimelineToolPanel.h"

#include <QTextStream>
#include <QTimer>

namespace {

QString Place(const QWidget* Widget) {
    const QPoint at = Widget->mapToGlobal(QPoint(0, 0));
    return QStringLiteral("%1,%2,%3x%4").arg(at.x()).arg(at.y()).arg(Widget->width()).arg(Widget->height());
}

// The panes of the window's matrix with their camera names, in matrix order.
template <typename Visit>
void ForEachPane(TF_MediaPlayer& Window, Visit visit) {
    for (int i = 0; i < Window.Matrix().CellCount(); ++i) {
        QWidget* object = Window.Matrix().Objects(i);
        if (auto* camera = dynamic_cast<IMediaPlayerCamera*>(object))
            visit(*object, camera->ObjectData().Name);
    }
}

} // namespace

TAutomatedRunReport::TAutomatedRunReport(QObject* Parent) : QObject(Parent), timer_(new QTimer(this)) {
    connect(timer_, &QTimer::timeout, this, &TAutomatedRunReport::Look);
    timer_->start(100);
}

void TAutomatedRunReport::Look() {
    TF_MediaPlayer* window = CurrentMediaPlayer();
    if (!window || !window->isVisible() || window->Matrix().GetObjectCount() == 0)
        return;
    QTextStream out(stdout);
    QStringList parts;
    bool placed = true;
    ForEachPane(*window, [&parts, &placed](QWidget& Pane, const QString& Name) {
        placed = placed && Pane.isVisible() && !Pane.size().isEmpty();
        parts << QStringLiteral("pane %1 %2").arg(Name, Place(&Pane));
    });
    parts << QStringLiteral("timeline %1").arg(Place(&window->TimelinePanel()));
    parts << QStringLiteral("date-time %1").arg(Place(window->lblDateTime));
    const QString layout = parts.join(QStringLiteral("; "));
    if (placed && layout != layout_) {
        layout_ = layout;
        out << "Layout: " << layout << "\n";
    }
    const QString dateTime = window->lblDateTime->Text();
    if (dateTime != dateTime_) {
        dateTime_ = dateTime;
        out << "Date-time: " << dateTime << "\n";
    }
    out.flush();
}

void TAutomatedRunReport::Finish() {
    timer_->stop();
    TF_MediaPlayer* window = CurrentMediaPlayer();
    if (!window)
        return;
    QTextStream out(stdout);
    out << "Player window shown with " << window->Matrix().GetObjectCount() << " cameras\n";
    out << "Tool panels:";
    for (int index = mtTime; index <= mtFilters; ++index)
        if (window->ToolPanels().Handler(index))
            out << ' ' << index;
    out << (window->Collaborators.IsExporting ? ", exporting control\n" : "\n");
    ForEachPane(*window, [&out](QWidget& Pane, const QString& Name) {
        const auto* camera = dynamic_cast<const TPlaybackCamera*>(&Pane);
        if (!camera)
            return;
        const TPlaybackMetadata frame = camera->FrameInfo();
        out << Name << ": ";
        if (frame.FrameNum < 0)
            out << "no frame shown\n";
        else
            out << "frame " << frame.FrameNum << " at " << TimeToStr(frame.Timestamp) << ", integrity "
                << (camera->CertificateValid() ? "valid" : "invalid") << "\n";
    });
    out.flush();
}
