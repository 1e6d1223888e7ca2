/*
 * Reports an automated player run as text lines and ends it with an exit code. A shared timer
 * drives OnLook, which first has Look print what changed in the player window, then decides
 * whether the run is over. Two time limits apply in turn: the wait limit until some pane presents
 * a picture, then the run time counted from that moment. End stops the timer and prints the
 * closing summary through Finish before handing the exit code to the callback.
 */
#include "player/app/AutomatedRun.h"

#include "foundation/threads/SharedTimer.h"
#include "platform/base/DateTimeFormat.h"
#include "player/camera/PlaybackCamera.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/panels/MediaPlayerToolPanels.h"
#include "player/window/MediaPlayerCamera.h"
#include "player/window/MediaPlayerWindow.h"
#include "ui/controls/ShadowLabel.h"
#include "ui/timeline/TimelineToolPanel.h"

#include <QTextStream>

#include <utility>

namespace {

// Gives the top-left corner in global coordinates and then the size, so a 640 by 480 widget at
// (10, 20) gives "10,20,640x480".
QString Place(const QWidget* Widget) {
    const QPoint at = Widget->mapToGlobal(QPoint(0, 0));
    return QStringLiteral("%1,%2,%3x%4").arg(at.x()).arg(at.y()).arg(Widget->width()).arg(Widget->height());
}

// The panes of the window's matrix with their camera names, in matrix order.
template <typename Visit>
void ForEachPane(TF_MediaPlayer& Window, Visit visit) {
    for (int i = 0; i < Window.Matrix().CellCount(); ++i) {
        QWidget* object = Window.Matrix().Objects(i);
        // The cast also skips cells that are empty or hold something other than a camera, so
        // visitors get only real panes.
        if (auto* camera = dynamic_cast<IMediaPlayerCamera*>(object))
            visit(*object, camera->ObjectData().Name);
    }
}

} // namespace

// An empty Window function falls back to CurrentMediaPlayer. The wait limit counts from
// construction, since started_ is taken here and not when the window appears.
TAutomatedRunReport::TAutomatedRunReport(int RunMs, int WaitMs, std::function<void(int ExitCode)> OnEnd,
                                         std::function<TF_MediaPlayer*()> Window, QTextStream* Out,
                                         TClock& Clock, QObject* Parent)
    : QObject(Parent), runMs_(RunMs), waitMs_(WaitMs), onEnd_(std::move(OnEnd)),
      window_(Window ? std::move(Window) : std::function<TF_MediaPlayer*()>(&CurrentMediaPlayer)), out_(Out),
      clock_(Clock), timer_(NewSharedTimer()), started_(Clock.Now()) {
    // Without a caller's stream the report goes to stdout through a stream this object owns; a
    // stream passed in stays the caller's and must outlive the report.
    if (!out_) {
        ownOut_ = std::make_unique<QTextStream>(stdout);
        out_ = ownOut_.get();
    }
    timer_->SetInterval(kAutomatedRunLookMs);
    timer_->SetOnTimer(TNotifyEvent::Of<&TAutomatedRunReport::OnLook>(this));
    timer_->Start();
}

TAutomatedRunReport::~TAutomatedRunReport() {
    timer_->Stop();
    ReleaseSharedTimer(timer_);
}

// One pane with a picture is enough; panes that are not a TPlaybackCamera never count.
bool TAutomatedRunReport::PictureShown(TF_MediaPlayer& Window) const {
    bool shown = false;
    ForEachPane(Window, [&shown](QWidget& Pane, const QString&) {
        auto* camera = dynamic_cast<TPlaybackCamera*>(&Pane);
        shown = shown || (camera && camera->Presented().Picture);
    });
    return shown;
}

void TAutomatedRunReport::OnLook(TObject*) {
    Look();
    if (ended_)
        return;
    // Until the first picture the wait limit counts; from it, the run's time.
    if (pictureShown_) {
        // With runMs_ at 5000 and the first picture seen 2000 ms after the start, the run ends
        // with code 0 at the first look from 7000 ms on.
        if (clock_.ElapsedMs(firstPicture_) >= runMs_)
            End(0);
        return;
    }
    if (clock_.ElapsedMs(started_) < waitMs_)
        return;
    *out_ << "No picture shown in " << waitMs_ << " ms: the run ends without one; give it longer with "
          << kAutomatedRunWaitVariable << "=<milliseconds> (a busy machine may take minutes)\n";
    End(1);
}

// Prints nothing until the window is visible and its matrix holds an object. The window is fetched
// anew on each look, so it may appear late or go away between looks.
void TAutomatedRunReport::Look() {
    TF_MediaPlayer* window = window_();
    if (ended_ || !window || !window->isVisible() || window->Matrix().GetObjectCount() == 0)
        return;
    QTextStream& out = *out_;
    QStringList parts;
    bool placed = true;
    ForEachPane(*window, [&parts, &placed](QWidget& Pane, const QString& Name) {
        // A single hidden or zero-sized pane holds back the whole layout line. Such a layout is
        // not stored either, so a later look still prints it once every pane is placed.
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
    // The flag is set once and never cleared, so a picture that later disappears does not bring
    // back the wait limit.
    if (!pictureShown_ && PictureShown(*window)) {
        pictureShown_ = true;
        firstPicture_ = clock_.Now();
        out << "First picture shown after " << clock_.ElapsedMs(started_) << " ms: the run ends " << runMs_
            << " ms later\n";
    }
    // Flushing on each look lets a reader follow the run while it is still going.
    out.flush();
}

void TAutomatedRunReport::End(int ExitCode) {
    // The flag is set before any other work, so a repeated or nested call returns here and the
    // summary and callback happen at most once.
    if (std::exchange(ended_, true))
        return;
    Finish();
    if (onEnd_)
        onEnd_(ExitCode);
}

void TAutomatedRunReport::Finish() {
    // The timer stops even when there is no window left to summarise.
    timer_->Stop();
    TF_MediaPlayer* window = window_();
    if (!window)
        return;
    QTextStream& out = *out_;
    out << "Player window shown with " << window->Matrix().GetObjectCount() << " cameras\n";
    out << "Tool panels:";
    for (int index = mtTime; index <= mtFilters; ++index)
        if (window->ToolPanels().Handler(index))
            out << ' ' << index;
    out << (window->Collaborators.IsExporting ? ", exporting control\n" : "\n");
    ForEachPane(*window, [&out](QWidget& Pane, const QString& Name) {
        auto* camera = dynamic_cast<TPlaybackCamera*>(&Pane);
        if (!camera)
            return;
        const TPlaybackMetadata frame = camera->Presented().Frame;
        out << Name << ": ";
        // A negative frame number marks a pane that has presented no frame, so its time and
        // integrity are left out.
        if (frame.FrameNum < 0)
            out << "no frame shown\n";
        else
            out << "frame " << frame.FrameNum << " at " << TimeToStr(frame.Timestamp) << ", integrity "
                << (camera->CertificateValid() ? "valid" : "invalid") << "\n";
    });
    out.flush();
}
