/*
 * Shows the progress of an export as a bar and a status line placed on a widget owned by someone
 * else. The setters store a mode or a count and pass it to Refresh, which alone computes the bar's
 * value, the time estimate and the text. Start resets the timing and the counts, and ExportEnded
 * or SetStopped replaces the running line with a final one. The two widgets are held through
 * guarded pointers, which are tested before use because the owner may delete them first.
 */
#include "player/exporting/MediaPlayerExportProgress.h"

#include "foundation/l10n/DTraducao.h"
#include "foundation/util/DurationText.h"
#include "platform/base/Exception.h"
#include "platform/base/Format.h"

#include <QLabel>
#include <QProgressBar>

namespace {

constexpr int kBarMaximum = 100;
constexpr int kHeight = 13;
constexpr std::int64_t kEstimateIntervalMs = 1000;

QString ProgressText(const char* key) {
    return GetLocalizedText(QString::fromLatin1(key));
}

} // namespace

// The clock is kept by reference and must outlive the display. The owner is checked before any
// widget is created, and until SetPosition is called the controls have zero width.
TMediaPlayerExportProgress::TMediaPlayerExportProgress(QWidget* AOwner, TClock& Clock) : clock_(Clock) {
    if (AOwner == nullptr)
        throw Exception(QStringLiteral("Owner not provided"));
    bar_ = new QProgressBar(AOwner);
    bar_->setRange(0, kBarMaximum);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(kHeight);
    label_ = new QLabel(AOwner);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    startTime_ = lastEstimate_ = clock_.Now();
    Layout();
}

// Deleting a child also removes it from its parent. If the owner went first both pointers are
// null, and deleting null does nothing.
TMediaPlayerExportProgress::~TMediaPlayerExportProgress() {
    delete bar_.data();
    delete label_.data();
}

QProgressBar* TMediaPlayerExportProgress::Bar() const {
    return bar_.data();
}

QLabel* TMediaPlayerExportProgress::StatusLabel() const {
    return label_.data();
}

void TMediaPlayerExportProgress::SetPosition(int ATop, int ALeft, int AWidth) {
    top_ = ATop;
    left_ = ALeft;
    width_ = AWidth;
    Layout();
}

int TMediaPlayerExportProgress::Height() const {
    return kHeight + 2 + LineHeight();
}

int TMediaPlayerExportProgress::LineHeight() const {
    return label_ ? 2 * label_->fontMetrics().lineSpacing() : kHeight;
}

void TMediaPlayerExportProgress::Layout() {
    if (bar_)
        bar_->setGeometry(left_, top_, width_, kHeight);
    if (label_)
        label_->setGeometry(left_, top_ + kHeight + 2, width_, LineHeight());
}

void TMediaPlayerExportProgress::Start() {
    // Setting both times to now holds back the first estimate for a full interval, so the Refresh
    // below leaves the remaining time at -1.
    startTime_ = lastEstimate_ = clock_.Now();
    remainingSeconds_ = -1;
    mode_ = epNone;
    total_ = 0;
    current_ = 0;
    Refresh();
}

void TMediaPlayerExportProgress::ExportEnded() {
    if (mode_ == epFinished || mode_ == epStopped)
        return;
    // This must be read before the mode is overwritten, since it decides whether the final line
    // carries the frame counts.
    stoppedInFrames_ = mode_ == epExportingFrames;
    mode_ = epStopped;
    Refresh();
}

void TMediaPlayerExportProgress::SetStopped(std::int64_t Current, std::int64_t Total) {
    mode_ = epStopped;
    stoppedInFrames_ = true;
    current_ = Current;
    total_ = Total;
    Refresh();
}

void TMediaPlayerExportProgress::SetEnabled(bool Value) {
    enabled_ = Value;
    if (bar_)
        bar_->setEnabled(Value);
    if (label_)
        label_->setEnabled(Value);
}

void TMediaPlayerExportProgress::SetMode(TMediaPlayerExportProgressMode Value) {
    if (mode_ == Value)
        return;
    mode_ = Value;
    Refresh();
}

void TMediaPlayerExportProgress::SetTotal(std::int64_t Value) {
    if (total_ == Value)
        return;
    total_ = Value;
    Refresh();
}

void TMediaPlayerExportProgress::SetCurrent(std::int64_t Value) {
    if (current_ == Value)
        return;
    current_ = Value;
    Refresh();
}

void TMediaPlayerExportProgress::Refresh() {
    // Multiplying before dividing keeps the integer share: 40 of 90 gives 4000 / 90 = 44, whereas
    // 40 / 90 first would give 0. The product is 64 bits wide, so large counts do not overflow it.
    if (bar_)
        bar_->setValue(total_ > 0 ? int(kBarMaximum * current_ / total_) : 0);
    if (clock_.ElapsedMs(lastEstimate_) >= kEstimateIntervalMs) {
        lastEstimate_ = clock_.Now();
        const std::int64_t elapsed = clock_.ElapsedMs(startTime_);
        // Assumes the rest runs at the average pace since Start: 20 of 100 after 1000 ms gives 80
        // * 1000 / 20 = 4000 ms, so 4 seconds. With nothing done yet there is no pace to divide
        // by, and -1 keeps the time unknown.
        const std::int64_t remainingMs = current_ > 0 ? (total_ - current_) * elapsed / current_ : -1;
        remainingSeconds_ = remainingMs < 0 ? -1 : int(remainingMs / 1000);
    }
    QString status;
    switch (mode_) {
    case epExportingFrames: {
        const QString remaining =
            remainingSeconds_ < 0 ? ProgressText("IDS_111000")
                                  : SecondsToDurationText(TDurationTextStyle::dsSentence, remainingSeconds_);
        status = Format(ProgressText("IDS_111001"), {current_, total_, remaining});
        break;
    }
    case epCopyingPlayerFiles:
        status = ProgressText("IDS_111002");
        break;
    case epFinished:
        status = ProgressText("IDS_111003");
        break;
    case epStopped:
        status = stoppedInFrames_ ? Format(ProgressText("IDS_111025"), {current_, total_})
                                  : ProgressText("IDS_111024");
        break;
    case epNone:
        break;
    }
    if (label_) {
        label_->setText(status);
        // Paints at once, so the line appears even if the caller keeps the main thread busy and no
        // paint event is processed.
        label_->repaint();
    }
}
