#include "ui/timeline/TimelinePanel.h"

#include "foundation/config/Config.h"
#include "foundation/l10n/DTraducao.h"
#include "foundation/threads/SharedTimer.h"
#include "platform/base/Exception.h"
#include "platform/base/Rounding.h"
#include "ui/controls/AnimationLibrary.h"
#include "ui/controls/DrawingHelpers.h"
#include "ui/timeline/TimelineTimeSelection.h"

#include <QAction>
#include <QDate>
#include <QFontMetrics>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

std::int64_t CeilDiv(std::int64_t A, std::int64_t B) {
    return -FloorDiv(-A, B);
}

std::int64_t DayStart(std::int64_t Second) {
    return FloorDiv(Second, kSecondsPerDay) * kSecondsPerDay;
}

// The first tick strictly after Second: multiples of Step seconds counted from its midnight.
std::int64_t NextTick(std::int64_t Second, std::int64_t Step) {
    const std::int64_t midnight = DayStart(Second);
    return midnight + Step * (FloorDiv(Second - midnight, Step) + 1);
}

TRect Intersect(const TRect& a, const TRect& b) {
    const TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                  std::min(a.Bottom, b.Bottom)};
    return r.IsEmpty() ? TRect{} : r;
}

bool Meets(const TRect& a, const TRect& b) {
    return !Intersect(a, b).IsEmpty();
}

bool Contains(const TRect& r, int x, int y) {
    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

const QString kTimelineKey = QStringLiteral("Software\\Kestrova\\MediaPlayer\\Timeline");

// A gradient $505050 -> $323232 inside a bevel frame: the ruler's cells.
void DrawBox(QImage& buffer, const TRect& r) {
    if (r.IsEmpty())
        return;
    {
        QPainter canvas(&buffer);
        GradientFillRect(canvas, false, ToQColor(0x505050), ToQColor(0x323232), r, 255);
    }
    DrawBevelFrame(buffer, r, ToQColor(0x323232), ToQColor(0x505050), ToQColor(0x505050), ToQColor(0x323232));
}

// Draws Text centred at the top of Area (y = 4 within the ruler) when it fits wholly.
bool DrawFittingText(QPainter& canvas, const QString& text, const TRect& area, int x, int y) {
    const QFontMetrics metrics(canvas.font());
    const QRect box(x, y, metrics.horizontalAdvance(text), metrics.height());
    if (box.left() < area.Left || box.top() < area.Top || box.left() + box.width() > area.Right ||
        box.top() + box.height() > area.Bottom)
        return false;
    canvas.save();
    canvas.setClipRect(ToQRect(area));
    canvas.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
    canvas.restore();
    return true;
}

QDateTime ToQDateTime(TDateTime t) {
    const std::int64_t s = WholeSecond(t);
    const TDateTimeParts p = DecodeDateTime(SecondToDateTime(s));
    return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second));
}

TRect Shrunk(const TRect& r) {
    return TRect{r.Left + 3, r.Top + 3, r.Right - 1, r.Bottom - 1};
}

} // namespace

int ZoomSpan(int ZoomType) {
    static constexpr int spans[] = {10, 30, 60, 180, 420, 900, 1800, 3600, 7200, 14400, 28800, 57600, 86400};
    if (ZoomType < zt10Seconds || ZoomType > zt1Day)
        return -1;
    return spans[ZoomType];
}

// ---- zoom

TTimelineZoom::TTimelineZoom() : timer_(NewSharedTimer()) {
    timer_->SetInterval(1);
    timer_->SetOnTimer(TNotifyEvent::Of<&TTimelineZoom::TimerEvent>(this));
}

TTimelineZoom::~TTimelineZoom() {
    ReleaseSharedTimer(timer_);
}

bool TTimelineZoom::Animating() const {
    return timer_->Enabled();
}

void TTimelineZoom::SetZoomType(TTimelineZoomType Z) {
    if (Z == zoomType_ || ZoomSpan(Z) < 0)
        return;
    zoomType_ = Z;
    startSpan_ = span_;
    targetSpan_ = ZoomSpan(Z);
    timer_->Stop();
    timer_->Start();
    start_ = SharedTimerClock().Now();
}

void TTimelineZoom::TimerEvent(TObject*) {
    const double elapsed = double(std::min<std::int64_t>(SharedTimerClock().ElapsedMs(start_), 300));
    const float f = TTimeInterpolator::InterpolateExpo(elapsed, 300, atOut);
    const int value =
        int(Round(TTimeInterpolator::InterpolateSingle(float(startSpan_), float(targetSpan_), f)));
    if (f >= 1)
        timer_->Stop();
    if (value != span_) {
        span_ = value;
        if (OnChange)
            OnChange(this);
    }
}

// ---- options

TTimelineOptions::TTimelineOptions() {
    SetDefaults();
    Load();
}

void TTimelineOptions::SetDefaults() {
    moveInstant_ = false;
}

void TTimelineOptions::SetMoveInstant(bool Value) {
    if (Value == moveInstant_)
        return;
    moveInstant_ = Value;
    Save();
}

void TTimelineOptions::Load() {
    TConfig config(ctRegistry);
    config.SetRootKey(HKEY_CURRENT_USER);
    if (config.Open(kTimelineKey, TConfigCreation::ccCreate) &&
        config.OpenSection(QStringLiteral("Options"), TConfigCreation::ccCreate))
        moveInstant_ = config.ReadBoolean(QStringLiteral("MoveInstant"), false);
}

void TTimelineOptions::Save() const {
    TConfig config(ctRegistry);
    config.SetRootKey(HKEY_CURRENT_USER);
    if (config.Open(kTimelineKey, TConfigCreation::ccCreate) &&
        config.OpenSection(QStringLiteral("Options"), TConfigCreation::ccCreate))
        config.WriteBoolean(QStringLiteral("MoveInstant"), moveInstant_);
}

// ---- drag object

TTimelineMove::TTimelineMove(TTimelinePanel* ATimeline) : panel_(ATimeline), timer_(nullptr) {
    if (ATimeline == nullptr)
        throw Exception(QStringLiteral("Timeline not provided"));
    timer_ = NewSharedTimer();
    timer_->SetInterval(1);
    timer_->SetOnTimer(TNotifyEvent::Of<&TTimelineMove::TimerEvent>(this));
}

TTimelineMove::~TTimelineMove() {
    ReleaseSharedTimer(timer_);
}

bool TTimelineMove::Gliding() const {
    return timer_->Enabled();
}

void TTimelineMove::MouseDown(int X, TDateTime Reference) {
    downX_ = X;
    reference_ = Reference;
    timer_->Stop();
    sampleTick_ = SharedTimerClock().Now();
    sampleX_ = X;
    if (OnStartMoving)
        OnStartMoving();
}

void TTimelineMove::Sample(int X) {
    const std::int64_t elapsed = SharedTimerClock().ElapsedMs(sampleTick_);
    if (elapsed < 50)
        return;
    velocity_ = float(X - sampleX_) / (float(elapsed) / 1000.0f);
    sampleX_ = X;
    sampleTick_ = SharedTimerClock().Now();
}

void TTimelineMove::MouseMove(int X) {
    if (panel_->Options().MoveInstant() && !timer_->Enabled())
        Sample(X);
    const std::int64_t n = Round(double(std::abs(std::int64_t(X) - downX_)) * panel_->Zoom().Span() /
                                 TTimelinePanel::PixelsPerSpan);
    const std::int64_t reference = WholeSecond(reference_);
    const std::int64_t t = X < downX_ ? reference + n : reference - n;
    if (OnMove)
        OnMove(SecondToDateTime(t));
}

void TTimelineMove::MouseUp(int X) {
    if (!panel_->Options().MoveInstant()) {
        if (OnEndMoving)
            OnEndMoving();
        return;
    }
    Sample(X);
    releaseTick_ = SharedTimerClock().Now();
    releaseX_ = X;
    timer_->Start();
}

void TTimelineMove::TimerEvent(TObject*) {
    const double t = double(SharedTimerClock().ElapsedMs(releaseTick_)) / 1000.0;
    const double v = std::fabs(double(velocity_));
    const int d = int(Round(v * t - 490.5 * t * t));
    const double s = v - 981.0 * t;
    MouseMove(velocity_ >= 0 ? releaseX_ + d : releaseX_ - d);
    if (s <= 0) {
        timer_->Stop();
        if (OnEndMoving)
            OnEndMoving();
    }
}

// ---- panel

TTimelinePanel::TTimelinePanel(QWidget* AOwner)
    : TKestCustomControl(AOwner), current_(WholeSecond(Now())), zoom_(std::make_unique<TTimelineZoom>()),
      options_(std::make_unique<TTimelineOptions>()), move_(std::make_unique<TTimelineMove>(this)),
      moveNotifyTimer_(NewSharedTimer()), menu_(new QMenu(this)) {
    zoom_->OnChange = TNotifyEvent::Of<&TTimelinePanel::ZoomChanged>(this);
    moveNotifyTimer_->SetInterval(500);
    moveNotifyTimer_->SetOnTimer(TNotifyEvent::Of<&TTimelinePanel::MoveNotifyTimer>(this));
    move_->OnStartMoving = [this] {
        if (OnTimelineStartMoving)
            OnTimelineStartMoving();
    };
    move_->OnMove = [this](TDateTime t) { DragMoved(t); };
    move_->OnEndMoving = [this] { DragEnded(); };

    const auto item = [this](const char* key, std::function<void()> action) {
        return CreatePopupMenuItem(GetLocalizedText(QString::fromLatin1(key)), std::move(action));
    };
    menuItems_[0] = item("IDS_250000", [this] { options_->SetMoveInstant(!options_->MoveInstant()); });
    menuItems_[0]->setCheckable(true);
    menuItems_[1] = item("IDS_250001", [this] { SelectTimeByDialog(); });
    menuItems_[2] = item("IDS_250002", [this] { SetTimeSelectionActive(false); });
    menuItems_[3] = item("IDS_250003", [this] { ZoomIn(); });
    menuItems_[4] = item("IDS_250004", [this] { ZoomOut(); });
    ShowPopupMenu = [this](QPoint at) { menu_->popup(at); };
    setMouseTracking(true);
}

TTimelinePanel::~TTimelinePanel() {
    destroying_ = true;
    ReleaseSharedTimer(moveNotifyTimer_);
}

void TTimelinePanel::Changed() {
    if (!destroying_)
        RepaintControl();
}

void TTimelinePanel::ZoomChanged(TObject*) {
    Changed();
}

QAction* TTimelinePanel::CreatePopupMenuItem(const QString& Caption, std::function<void()> OnClick) {
    QAction* action = menu_->addAction(Caption);
    if (Caption == QStringLiteral("-"))
        action->setSeparator(true);
    if (OnClick)
        QObject::connect(action, &QAction::triggered, menu_, [OnClick] { OnClick(); });
    return action;
}

void TTimelinePanel::AddSection(const QString& Name, const QString& Description) {
    if (Name.isEmpty() || LocateSection(Name) != nullptr)
        return;
    sections_.push_back(std::make_unique<TTimelineSection>(this, Name, Description));
    Changed();
}

void TTimelinePanel::DeleteSection(const QString& Name) {
    const auto it = std::find_if(sections_.begin(), sections_.end(), [&](const auto& s) {
        return QString::compare(s->Name, Name, Qt::CaseInsensitive) == 0;
    });
    if (it == sections_.end())
        return;
    sections_.erase(it);
    topIndex_ = std::clamp(topIndex_, 0, std::max(SectionCount() - 1, 0));
    Changed();
}

TTimelineSection* TTimelinePanel::LocateSection(const QString& Name) const {
    for (const auto& s : sections_)
        if (QString::compare(s->Name, Name, Qt::CaseInsensitive) == 0)
            return s.get();
    return nullptr;
}

TTimelineSection* TTimelinePanel::GetSection(int Index) const {
    if (Index < 0 || Index >= SectionCount())
        return nullptr;
    return sections_[std::size_t(Index)].get();
}

TTimelineSection* TTimelinePanel::SectionAtPosition(int X, int Y) {
    for (int i = topIndex_; i < SectionCount() && SectionVisible(i); ++i)
        if (Contains(SectionLabelRect(i), X, Y))
            return GetSection(i);
    return nullptr;
}

void TTimelinePanel::SetCurrentTime(TDateTime T) {
    const std::int64_t s = WholeSecond(T);
    if (s == current_)
        return;
    current_ = s;
    Changed();
}

void TTimelinePanel::SetTimeSelectionActive(bool B) {
    if (B == selectionActive_)
        return;
    selectionActive_ = B;
    Changed();
}

void TTimelinePanel::SetTimeSelectionStart(TDateTime T) {
    if (T == selectionStart_)
        return;
    selectionStart_ = T;
    Changed();
}

void TTimelinePanel::SetTimeSelectionEnd(TDateTime T) {
    if (T == selectionEnd_)
        return;
    selectionEnd_ = T;
    Changed();
}

void TTimelinePanel::SetTopIndex(int I) {
    topIndex_ = std::clamp(I, 0, std::max(SectionCount() - 1, 0));
    Changed();
}

// ---- mapping

std::int64_t TTimelinePanel::SnappedCentre() const {
    const std::int64_t span = zoom_->Span();
    const std::int64_t midnight = DayStart(current_);
    std::int64_t d = current_ - midnight;
    // At least one second per pixel: move back to the last whole pixel.
    if (span >= PixelsPerSpan)
        d = (span * FloorDiv(d * PixelsPerSpan, span)) / PixelsPerSpan;
    return midnight + d;
}

int TTimelinePanel::CentreX() const {
    const TRect data = DataRect();
    return int(Round((data.Left + data.Right) / 2.0));
}

int TTimelinePanel::SecondToX(std::int64_t Second) const {
    return CentreX() + int(FloorDiv((Second - SnappedCentre()) * PixelsPerSpan, zoom_->Span()));
}

std::int64_t TTimelinePanel::XToSecond(int X) const {
    return SnappedCentre() + FloorDiv(std::int64_t(zoom_->Span()) * (X - CentreX()), PixelsPerSpan);
}

// ---- layout

TRect TTimelinePanel::HeaderRect() const {
    return {0, 0, width(), HeaderHeight()};
}
TRect TTimelinePanel::BodyRect() const {
    return {0, HeaderHeight(), width(), height()};
}
TRect TTimelinePanel::CornerRect() const {
    return {0, 0, LabelWidth, HeaderHeight()};
}
TRect TTimelinePanel::LabelsRect() const {
    return {0, HeaderHeight(), LabelWidth, height()};
}
TRect TTimelinePanel::RulerRect() const {
    return {LabelWidth, 0, width(), 40};
}

TRect TTimelinePanel::SelectionBandRect() const {
    return selectionActive_ ? TRect{LabelWidth, 40, width(), HeaderHeight()} : TRect{};
}

TRect TTimelinePanel::ScrollBarRect() const {
    return {width() - ScrollWidth, HeaderHeight(), width(), height()};
}

TRect TTimelinePanel::ScrollButtonRect(bool Up) const {
    const int w = width();
    return Up ? TRect{w - ScrollWidth, HeaderHeight(), w, HeaderHeight() + 15}
              : TRect{w - ScrollWidth, height() - 15, w, height()};
}

TRect TTimelinePanel::ScrollTrackRect() const {
    return {width() - ScrollWidth, HeaderHeight() + 15, width(), height() - 15};
}

TRect TTimelinePanel::DataRect() const {
    return {LabelWidth, HeaderHeight(), width() - ScrollWidth, height()};
}

TRect TTimelinePanel::CentreLineRect() const {
    const int cx = CentreX();
    return {cx, HeaderHeight(), cx + 1, height()};
}

TRect TTimelinePanel::DayRect(TDateTime T) const {
    const std::int64_t midnight = DayStart(WholeSecond(T));
    const TRect ruler = RulerRect();
    TRect r{SecondToX(midnight), ruler.Top, SecondToX(midnight + kSecondsPerDay), ruler.Bottom};
    if (Meets(r, ruler)) {
        r.Left = std::max(r.Left, ruler.Left);
        r.Right = std::min(r.Right, ruler.Right);
    }
    return r;
}

int TTimelinePanel::SectionHeight(int Index) {
    const std::int64_t l = WholeSecond(VisibleStartTime());
    const std::int64_t r = WholeSecond(VisibleEndTime());
    return std::max(GetSection(Index)->GetHeight(l, r), 16);
}

TRect TTimelinePanel::SectionLabelRect(int Index) {
    if (Index < topIndex_ || Index >= SectionCount())
        return {};
    int top = LabelsRect().Top;
    for (int i = topIndex_; i < Index; ++i)
        top += SectionHeight(i);
    return {0, top, LabelWidth, top + SectionHeight(Index)};
}

TRect TTimelinePanel::SectionDataRect(int Index) {
    const TRect label = SectionLabelRect(Index);
    if (label.IsEmpty())
        return {};
    return {LabelWidth, label.Top, DataRect().Right, label.Bottom};
}

bool TTimelinePanel::SectionVisible(int Index) {
    return Meets(SectionLabelRect(Index), LabelsRect());
}

TRect TTimelinePanel::ThumbRect() const {
    const int n = SectionCount();
    if (n == 0)
        return {};
    const TRect track = ScrollTrackRect();
    const int th = track.Height();
    const int h = std::max(int(Round(double(th) / n)), 15);
    const int offset = int(Round(double(th) * topIndex_ / n));
    TRect r{track.Left, track.Top + offset, track.Right, track.Top + offset + h};
    if (r.Bottom > track.Bottom) {
        r.Top = track.Bottom - h;
        r.Bottom = track.Bottom;
    }
    return r;
}

// ---- painting

void TTimelinePanel::DrawBuffer(QImage& buffer) {
    const std::int64_t l = WholeSecond(VisibleStartTime());
    const std::int64_t r = WholeSecond(VisibleEndTime());
    {
        QPainter canvas(&buffer);
        canvas.fillRect(buffer.rect(), ToQColor(0x313131));
        PaintSections(canvas);
    }
    {
        QPainter canvas(&buffer);
        PaintRuler(canvas, buffer);
    }
    QPainter canvas(&buffer);
    // Rows of items.
    for (int i = topIndex_; i < SectionCount() && SectionVisible(i); ++i) {
        const TRect c = SectionDataRect(i);
        int y = c.Top + 4;
        TTimelineSection* section = GetSection(i);
        canvas.save();
        canvas.setClipRect(ToQRect(c));
        for (int j = 0; j < section->SubSectionCount(); ++j) {
            TTimelineSubSection* row = section->SubSection(j);
            const int h = row->GetRowHeight(l, r);
            if (h <= 0)
                continue;
            row->DrawItems(canvas, TRect{c.Left, y, c.Right, y + h}, l, r);
            y += h;
        }
        canvas.restore();
    }
    // Time selection band.
    if (selectionActive_) {
        const TRect band = SelectionBandRect();
        const TRect sel =
            Intersect(TRect{TimeToX(selectionStart_), band.Top, TimeToX(selectionEnd_), band.Bottom}, band);
        if (!sel.IsEmpty())
            GradientFillRect(canvas, false, ToQColor(0xFF0000), ToQColor(0xFFFF00), sel, 255);
    }
    // Current time.
    const TRect line = CentreLineRect();
    canvas.fillRect(ToQRect(line), ToQColor(0x0000FF));
    const TRect corner = CornerRect();
    const TRect inner{corner.Left + 4, corner.Top + 4, corner.Right - 4, corner.Bottom - 4};
    const int middle = int(Round((inner.Top + inner.Bottom) / 2.0));
    const QDateTime now = ToQDateTime(CurrentTime());
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(10);
    canvas.setFont(font);
    canvas.setPen(Qt::white);
    DrawWrappedText(canvas, QLocale().toString(now.date(), QLocale::ShortFormat),
                    TRect{inner.Left, inner.Top, inner.Right, middle}, 2);
    font.setPointSize(8);
    canvas.setFont(font);
    canvas.setPen(ToQColor(0xDCDCDC));
    DrawWrappedText(canvas, QLocale().toString(now.time(), QLocale::LongFormat),
                    TRect{inner.Left, middle, inner.Right, inner.Bottom}, 2);
    PaintScrollBar(canvas);
}

void TTimelinePanel::PaintSections(QPainter& canvas) {
    for (int i = topIndex_; i < SectionCount() && SectionVisible(i); ++i) {
        TTimelineSection* section = GetSection(i);
        const TRect label = SectionLabelRect(i);
        if (section->Selected())
            GradientFillRect(canvas, false, ToQColor(0x5252AB), ToQColor(0x000082), label, 255);
        else
            GradientFillRect(canvas, false, ToQColor(0x202020), ToQColor(0x151515), label, 255);
        GradientFillRect(canvas, false, ToQColor(0x303030), ToQColor(0x2A2A2A), SectionDataRect(i), 255);
        const int bars = section->ProgressBarCount();
        for (int b = 0; b < bars; ++b) {
            const TTimelineProgressBar* bar = section->ProgressBar(b);
            const TRect slot{label.Left + 2, label.Bottom - 7 - 7 * b, label.Right - 2,
                             label.Bottom - 2 - 7 * b};
            const int w = int(Round(double(bar->Progress()) * slot.Width() / (bar->Max() - bar->Min())));
            const TRect fill{slot.Left, slot.Top, slot.Left + std::min(w, slot.Width()), slot.Bottom};
            if (!fill.IsEmpty())
                GradientFillRect(canvas, false, ToQColor(bar->InitialColor()), ToQColor(bar->FinalColor()),
                                 fill, 255);
        }
        QFont font(QStringLiteral("Tahoma"));
        font.setPointSize(8);
        canvas.setFont(font);
        canvas.setPen(Qt::white);
        DrawWrappedText(canvas, section->Description,
                        TRect{label.Left + 2, label.Top + 1, label.Right - 2, label.Bottom - 2 - 7 * bars},
                        2);
    }
}

void TTimelinePanel::PaintRuler(QPainter& canvas, QImage& buffer) {
    canvas.end();
    DrawBox(buffer, CornerRect());
    const TRect ruler = RulerRect();
    const TRect data = DataRect();
    QFont font(QStringLiteral("Tahoma"));
    // Day cells.
    std::int64_t day = DayStart(WholeSecond(VisibleStartTime()));
    for (;;) {
        const TRect cell = DayRect(SecondToDateTime(day));
        if (!Meets(cell, ruler))
            break;
        DrawBox(buffer, cell);
        QPainter text(&buffer);
        font.setPointSize(10);
        text.setFont(font);
        text.setPen(Qt::white);
        const TRect area = Shrunk(cell);
        const QDate date = ToQDateTime(SecondToDateTime(day)).date();
        for (const QString& s : {QLocale().toString(date, QLocale::LongFormat),
                                 QLocale().toString(date, QLocale::ShortFormat)}) {
            const int x = int(Round((area.Right + area.Left - 1) / 2.0)) -
                          int(Round(QFontMetrics(font).horizontalAdvance(s) / 2.0));
            if (DrawFittingText(text, s, area, x, 4))
                break;
        }
        day += kSecondsPerDay;
    }
    // Time ticks, on multiples of the target level's span. While the span animates many ticks may
    // share a column: from a column already drawn, the walk jumps to the first tick of the next one.
    canvas.begin(&buffer);
    font.setPointSize(8);
    canvas.setFont(font);
    const std::int64_t step = ZoomSpan(zoom_->ZoomType());
    const std::int64_t span = zoom_->Span();
    QPen dotted(ToQColor(0x8C8C8C));
    dotted.setStyle(Qt::DotLine);
    std::int64_t t = XToSecond(data.Left);
    int lastX = data.Left - 1;
    for (;;) {
        t = NextTick(t, step);
        int x = SecondToX(t);
        if (x <= lastX) {
            const std::int64_t firstOfNext =
                SnappedCentre() + CeilDiv(std::int64_t(lastX + 1 - CentreX()) * span, PixelsPerSpan);
            t = NextTick(firstOfNext - 1, step);
            x = SecondToX(t);
        }
        if (x < data.Left || x >= data.Right)
            break;
        lastX = x;
        const QTime time = ToQDateTime(SecondToDateTime(t)).time();
        const QString s =
            QLocale().toString(time, time.second() != 0 ? QLocale::LongFormat : QLocale::ShortFormat);
        canvas.setPen(dotted);
        canvas.drawLine(x, data.Top, x, data.Bottom);
        canvas.setPen(ToQColor(0xDCDCDC));
        DrawFittingText(canvas, s, Shrunk(DayRect(SecondToDateTime(t))),
                        x - int(Round(QFontMetrics(font).horizontalAdvance(s) / 2.0)), 22);
    }
}

void TTimelinePanel::PaintScrollBar(QPainter& canvas) {
    // The arrows are read once for the whole program.
    static const QImage arrows[2] = {QImage(QStringLiteral(":/TIMELINE_ARROW_UP")),
                                     QImage(QStringLiteral(":/TIMELINE_ARROW_DOWN"))};
    canvas.fillRect(ToQRect(ScrollTrackRect()), ToQColor(0x151515));
    for (int i = 0; i < 2; ++i) {
        const TRect b = ScrollButtonRect(i == 0);
        canvas.fillRect(ToQRect(b), ToQColor(0x252525));
        const QImage& arrow = arrows[i];
        if (!arrow.isNull())
            canvas.drawImage((b.Left + b.Right) / 2 - arrow.width() / 2,
                             (b.Top + b.Bottom) / 2 - arrow.height() / 2, arrow);
    }
    if (HasSections())
        canvas.fillRect(ToQRect(ThumbRect()), ToQColor(0x505050));
}

// ---- interaction

void TTimelinePanel::DragMoved(TDateTime T) {
    const std::int64_t s = WholeSecond(T);
    if (s == current_)
        return;
    current_ = s;
    Changed();
    if (options_->MoveInstant()) {
        if (SharedTimerClock().ElapsedMs(lastMoveTick_) >= 100) {
            lastMoveTick_ = SharedTimerClock().Now();
            if (OnTimelineMove)
                OnTimelineMove();
        }
    } else {
        moveNotifyTimer_->Stop();
        moveNotifyTimer_->Start();
    }
}

void TTimelinePanel::MoveNotifyTimer(TObject*) {
    moveNotifyTimer_->Stop();
    if (OnTimelineMove)
        OnTimelineMove();
}

void TTimelinePanel::DragEnded() {
    moveNotifyTimer_->Stop();
    if (OnTimelineEndMoving)
        OnTimelineEndMoving();
}

void TTimelinePanel::ZoomIn() {
    if (zoom_->ZoomType() != zt10Seconds)
        zoom_->SetZoomType(TTimelineZoomType(zoom_->ZoomType() - 1));
}

void TTimelinePanel::ZoomOut() {
    if (zoom_->ZoomType() != zt1Day)
        zoom_->SetZoomType(TTimelineZoomType(zoom_->ZoomType() + 1));
}

void TTimelinePanel::Wheel(int Steps) {
    if (Steps > 0)
        ZoomIn();
    else if (Steps < 0)
        ZoomOut();
}

void TTimelinePanel::MouseDown(Qt::MouseButton Button, int X, int Y) {
    if (Button == Qt::LeftButton) {
        if (Contains(DataRect(), X, Y)) {
            dragging_ = true;
            lastMoveTick_ = SharedTimerClock().Now();
            move_->MouseDown(X, CurrentTime());
        } else if (Contains(ThumbRect(), X, Y)) {
            thumbDragging_ = true;
        } else if (Contains(ScrollButtonRect(true), X, Y)) {
            SetTopIndex(topIndex_ - 1);
        } else if (Contains(ScrollButtonRect(false), X, Y)) {
            SetTopIndex(topIndex_ + 1);
        } else if (Contains(LabelsRect(), X, Y)) {
            if (TTimelineSection* section = SectionAtPosition(X, Y)) {
                section->SetSelected(!section->Selected());
                if (OnSectionSelection)
                    OnSectionSelection(this, section);
            }
        }
    } else if (Button == Qt::RightButton) {
        if (Contains(SelectionBandRect(), X, Y) || Contains(DataRect(), X, Y)) {
            rightDown_ = true;
            rightMoved_ = false;
            anchor_ = XToTime(X);
        }
    }
}

void TTimelinePanel::MouseMove(int X, int Y) {
    if (dragging_) {
        move_->MouseMove(X);
    } else if (thumbDragging_ && HasSections()) {
        const int step = std::max(int(Round(double(ScrollTrackRect().Height()) / SectionCount())), 1);
        SetTopIndex((Y - ScrollTrackRect().Top) / step);
    } else if (rightDown_) {
        rightMoved_ = true;
        selectionActive_ = true;
        const TDateTime t = XToTime(X);
        selectionStart_ = anchor_ <= t ? anchor_ : t;
        selectionEnd_ = anchor_ <= t ? t : anchor_;
        Changed();
    }
}

void TTimelinePanel::MouseUp(Qt::MouseButton Button, int X, int Y) {
    if (Button == Qt::LeftButton) {
        if (dragging_)
            move_->MouseUp(X);
        dragging_ = false;
        thumbDragging_ = false;
    } else if (Button == Qt::RightButton && rightDown_) {
        if (!rightMoved_) {
            menuItems_[0]->setChecked(options_->MoveInstant());
            menuItems_[2]->setEnabled(selectionActive_);
            menuItems_[3]->setEnabled(zoom_->ZoomType() != zt10Seconds);
            menuItems_[4]->setEnabled(zoom_->ZoomType() != zt1Day);
            if (ShowPopupMenu)
                ShowPopupMenu(mapToGlobal(QPoint(X, Y)));
        }
        rightDown_ = false;
        if (selectionActive_ && OnTimeSelection)
            OnTimeSelection(this, selectionStart_, selectionEnd_);
    }
}

void TTimelinePanel::SelectTimeByDialog() {
    TTimelineTimeData data;
    if (selectionActive_) {
        data = {selectionStart_, selectionEnd_};
    } else {
        const TDateTime today = SecondToDateTime(DayStart(WholeSecond(Now())));
        data = {today, today};
    }
    const TTimelineTimeResult result = ShowTimeSelectionDialog(this, data);
    if (!result.OK)
        return;
    SetTimeSelectionStart(result.Data.InitialTime);
    SetTimeSelectionEnd(result.Data.FinalTime);
    SetTimeSelectionActive(true);
    if (OnTimeSelection)
        OnTimeSelection(this, selectionStart_, selectionEnd_);
}

void TTimelinePanel::mousePressEvent(QMouseEvent* event) {
    MouseDown(event->button(), int(event->position().x()), int(event->position().y()));
    TKestCustomControl::mousePressEvent(event);
}

void TTimelinePanel::mouseMoveEvent(QMouseEvent* event) {
    MouseMove(int(event->position().x()), int(event->position().y()));
    TKestCustomControl::mouseMoveEvent(event);
}

void TTimelinePanel::mouseReleaseEvent(QMouseEvent* event) {
    MouseUp(event->button(), int(event->position().x()), int(event->position().y()));
    TKestCustomControl::mouseReleaseEvent(event);
}

void TTimelinePanel::wheelEvent(QWheelEvent* event) {
    Wheel(event->angleDelta().y() > 0 ? 1 : (event->angleDelta().y() < 0 ? -1 : 0));
    event->accept();
}
