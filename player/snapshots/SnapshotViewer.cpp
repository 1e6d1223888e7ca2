/*
 * Keeps a cell's state in image_, message_, title_ and timestamp_, and paints the cell from those
 * alone. SetBusy(true) empties the picture and message and starts the animation; either
 * LoadSnapshot overload then fills one of the two, ends the busy state and repaints. The session
 * viewer closes the loop: GetSnapshot marks the cell busy and sends the request, and the
 * requester's OnSnapshot picks the overload for a picture or for an error text.
 */
#include "player/snapshots/SnapshotViewer.h"

#include "foundation/l10n/DTraducao.h"
#include "media/imaging/JPEGPictures.h"
#include "platform/base/DateTimeFormat.h"
#include "platform/base/Exception.h"
#include "playback/pipeline/PlaybackBookmarkLayer.h"
#include "player/panes/Preloaders.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

QFont ViewerFont(int Points) {
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(Points);
    return font;
}

} // namespace

TSnapshotViewer::TSnapshotViewer(QWidget* AOwner)
    : TKestCustomControl(AOwner), preloader_(new TPreloaderImage(this)) {
    SetParentBackground(false);
    preloader_->hide();
    // The animation lies over the picture area, so without this attribute it would take the mouse
    // events meant for the viewer.
    preloader_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

TSnapshotViewer::~TSnapshotViewer() = default;

QRect TSnapshotViewer::ImageArea() const {
    // A viewer 200 pixels high has a picture area of 200 - 32 - 4 = 164. Below 36 pixels the
    // height stops at 0 instead of going negative.
    return QRect(0, 0, width(), std::max(0, height() - CaptionHeight - CaptionGap));
}

bool TSnapshotViewer::Busy() const {
    // isHidden() reports only an explicit hide, so a cell inside a panel that is not on screen
    // still counts as busy. isVisible() would be false there.
    return !preloader_->isHidden();
}

void TSnapshotViewer::SetClickable(bool Value) {
    clickable_ = Value;
}

void TSnapshotViewer::SetTitle(const QString& Value) {
    title_ = Value;
    setToolTip(Value);
}

// Ending the busy state touches only the animation. The picture, message, time and repaint are
// left to the caller, which is why both LoadSnapshot overloads set their content first and repaint
// last.
void TSnapshotViewer::SetBusy(bool Busy, TDateTime ATimestamp) {
    if (Busy) {
        SetClickable(false);
        image_ = QImage();
        scaled_ = QImage();
        preloader_->LoadPreloader(plBlack);
        preloader_->setGeometry(ImageArea());
        preloader_->show();
        timestamp_ = ATimestamp;
        message_.clear();
        RepaintControl();
    } else {
        preloader_->ClearPreloader();
        preloader_->hide();
    }
}

void TSnapshotViewer::LoadSnapshot(TDateTime ATimestamp, const QByteArray& JPEGSnapshot) {
    timestamp_ = ATimestamp;
    // DrawImage compares sizes only, so a scaled copy left from the former picture would be drawn
    // again for a new one in a cell of the same size.
    scaled_ = QImage();
    if (DecodeJPEGToBitmap(JPEGSnapshot, image_, vdJPEGIPP) && !image_.isNull()) {
        message_.clear();
        SetClickable(true);
    } else {
        // Drops the earlier picture, or whatever the failed decoding left behind.
        image_ = QImage();
        message_ = GetLocalizedText(QStringLiteral("IDS_260003"));
        SetClickable(false);
    }
    SetBusy(false);
    RepaintControl();
}

void TSnapshotViewer::LoadSnapshot(TDateTime ATimestamp, const QString& Msg) {
    SetClickable(false);
    image_ = QImage();
    scaled_ = QImage();
    timestamp_ = ATimestamp;
    message_ = Msg;
    SetBusy(false);
    RepaintControl();
}

void TSnapshotViewer::DrawImage(QPainter& Painter) {
    const QRect area = ImageArea();
    // A null image has zero width and height, which would make the scale below a division by zero.
    if (image_.isNull() || area.isEmpty())
        return;
    QRect target = area;
    if (ResizeType != trdStretch) {
        // The smaller ratio makes both sides fit. A 640x480 picture in a 200x164 area gives
        // min(0.3125, 0.3417) = 0.3125, so it is drawn at 200x150, 7 pixels from the top.
        const double scale =
            std::min(double(area.width()) / image_.width(), double(area.height()) / image_.height());
        const int width = int(std::lround(image_.width() * scale));
        const int height = int(std::lround(image_.height() * scale));
        target = QRect(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2,
                       width, height);
    }
    // The scaled copy is kept between paints and made again only for another size.
    if (scaled_.size() != target.size())
        scaled_ = image_.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Painter.drawImage(target.topLeft(), scaled_);
}

void TSnapshotViewer::DrawBuffer(QImage& Buffer) {
    QPainter painter(&Buffer);
    painter.fillRect(Buffer.rect(), Qt::black);
    const QRect area = ImageArea();
    painter.setFont(ViewerFont(10));
    // A message replaces both the picture and the title.
    if (message_.isEmpty()) {
        DrawImage(painter);
        if (!title_.isEmpty()) {
            // A shadow under the title: black first, then white one pixel up and left.
            painter.setPen(Qt::black);
            painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, title_);
            painter.setPen(Qt::white);
            painter.drawText(area.translated(-1, -1), Qt::AlignCenter | Qt::TextWordWrap, title_);
        }
    } else {
        painter.setPen(Qt::white);
        painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, message_);
    }
    // A time of 0 means no caption, as for the panel's cells that have nothing to show. Otherwise
    // the band splits into two rows of 16 pixels, date above time.
    if (timestamp_ > 0) {
        const int top = height() - CaptionHeight;
        painter.setFont(ViewerFont(8));
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, top, width(), CaptionHeight / 2), Qt::AlignCenter,
                         FormatDateTime(QStringLiteral("ddddd"), timestamp_));
        painter.setPen(Qt::gray);
        painter.drawText(QRect(0, top + CaptionHeight / 2, width(), CaptionHeight / 2), Qt::AlignCenter,
                         FormatDateTime(QStringLiteral("tt"), timestamp_));
    }
}

void TSnapshotViewer::mouseReleaseEvent(QMouseEvent* Event) {
    TKestCustomControl::mouseReleaseEvent(Event);
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the rect check lets a user cancel a click by dragging away.
    if (Event->button() == Qt::LeftButton && clickable_ && rect().contains(Event->position().toPoint()) &&
        OnClick)
        OnClick(this);
}

void TSnapshotViewer::resizeEvent(QResizeEvent* Event) {
    TKestCustomControl::resizeEvent(Event);
    preloader_->setGeometry(ImageArea());
}

TSnapshotSessionViewer::TSnapshotSessionViewer(QWidget* AOwner,
                                               std::unique_ptr<TPlaybackSnapshotRequester> SnapshotRequester)
    : TSnapshotViewer(AOwner), requester_(std::move(SnapshotRequester)) {
    // Checked before the next statement, which dereferences the requester.
    if (!requester_)
        throw Exception(QStringLiteral("Snapshot requester class not provided"));
    requester_->OnSnapshot = [this](TPlaybackSnapshotRequester*, TPlaybackSessionSnapshotErrorCode ErrorCode,
                                    TDateTime ATimestamp, const QByteArray& Data) {
        if (ErrorCode != srNone)
            LoadSnapshot(ATimestamp, GetPlaybackSessionSnapshotErrorText(ErrorCode));
        else
            LoadSnapshot(ATimestamp, Data);
    };
}

TSnapshotSessionViewer::~TSnapshotSessionViewer() = default;

void TSnapshotSessionViewer::GetSnapshot(TDateTime ATimestamp, int Width, int Height,
                                         const QString& BookmarkTitle) {
    SetTitle(BookmarkTitle);
    // Set before the request goes out: if the answer came during the call, marking the cell busy
    // afterwards would wipe the picture just loaded.
    SetBusy(true, ATimestamp);
    requester_->GetSnapshot(ATimestamp, Width, Height);
}

// Loading and busy changes in the base class reach this override through the virtual call, so the
// cursor follows every change of clickable state.
void TSnapshotSessionViewer::SetClickable(bool Value) {
    TSnapshotViewer::SetClickable(Value);
    setCursor(Value ? Qt::PointingHandCursor : Qt::ArrowCursor);
}
