/*
 * Draws a prepared report on screen and on a printer, and wraps the view in a dialog with a
 * toolbar and keys. Buttons and keys end in calls on TReportPreviewControl, which holds the
 * current page, the zoom and the last match; TReportPageView keeps none of these and reads them
 * from its owner whenever it measures or paints. A change of document, zoom or size goes through
 * Relayout, which settles the zoom, resizes the page view and then scrolls, in that order, since
 * page positions depend on the zoom. Scroll bar, outline and thumbnails follow one another, and
 * following_ stops their signals from answering back. Screen and printer share the document's
 * PaintPage and differ in the painter's scale.
 */
#include "player/reports/ReportPreview.h"

#include "foundation/util/Dialogs.h"
#include "platform/base/Exception.h"
#include "player/reports/ReportDocument.h"
#include "ui/controls/FormTexts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// In widget pixels and not multiplied by the zoom, so the gap looks the same at 10 % and at 1000
// %.
constexpr int kPageGap = 10;
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 10.0;
// Used both for the list's icon size and for rendering the thumbnails; the two must agree or the
// pictures would not fit their cells.
constexpr double kThumbnailScale = 0.15;
constexpr int kIconSide = 32;

enum TPreviewIcon {
    piPrint,
    piThumbnails,
    piPageFirst,
    piPagePrior,
    piPageNext,
    piPageLast,
    piFind,
    piFindNext,
    piZoomIn,
    piZoomOut,
};

// A magnifying glass: its lens centred at (12, 12), its handle to the bottom right.
void PaintMagnifier(QPainter& Painter, const QColor& Colour) {
    // Leaves its own pen and an empty brush in the painter, so a caller that fills a shape
    // afterwards has to set both again.
    Painter.setPen(QPen(Colour, 3));
    Painter.setBrush(Qt::NoBrush);
    Painter.drawEllipse(QPointF(12, 12), 8, 8);
    Painter.setPen(QPen(Colour, 5, Qt::SolidLine, Qt::RoundCap));
    // The handle starts about 9.2 from the lens centre (6.5 both across and down), within the rim,
    // whose 3 wide pen reaches from 6.5 to 9.5, so no gap shows between them.
    Painter.drawLine(QPointF(18.5, 18.5), QPointF(28, 28));
}

// A triangle pointing left (Left true) or right, Width wide, from X, over the icon's middle.
void PaintArrowHead(QPainter& Painter, double X, double Width, bool Left) {
    // The tip is on the side the arrow points to. With X = 10 and Width = 16, a left arrow has its
    // tip at 10 and its base at 26; a right arrow has them the other way round.
    const double tip = Left ? X : X + Width;
    const double base = Left ? X + Width : X;
    const QPointF points[] = {{tip, 16}, {base, 6}, {base, 26}};
    Painter.drawPolygon(points, 3);
}

// The toolbar's pictures are drawn, not taken from a font, so that they show whatever fonts the
// machine has.
QIcon PreviewIcon(TPreviewIcon Icon, const QColor& Colour) {
    // The pixmap has 64 x 64 real pixels, but the ratio of 2 lets the drawing below use
    // coordinates from 0 to 32 and stay sharp on high-density screens.
    QPixmap pixmap(kIconSide * 2, kIconSide * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colour);
    switch (Icon) {
    case piPrint:
        // The paper in, the body, the paper out.
        painter.setPen(QPen(Colour, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(9, 3, 14, 8));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Colour);
        painter.drawRoundedRect(QRectF(3, 11, 26, 12), 2, 2);
        // Filled white and drawn after the body, so that the outgoing sheet covers the body's
        // lower edge (19 to 23) instead of vanishing in the same colour.
        painter.setBrush(Qt::white);
        painter.setPen(QPen(Colour, 2));
        painter.drawRect(QRectF(9, 19, 14, 10));
        painter.drawLine(QPointF(12, 23), QPointF(20, 23));
        break;
    case piThumbnails:
        // Squares of 11 at 4 and 17 in both directions, which leaves 2 between them: 4 to 15, then
        // 17 to 28.
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column)
                painter.drawRect(QRectF(4 + column * 13, 4 + row * 13, 11, 11));
        break;
    case piPageFirst:
        painter.drawRect(QRectF(6, 6, 3, 20));
        PaintArrowHead(painter, 10, 16, true);
        break;
    case piPagePrior:
        PaintArrowHead(painter, 8, 16, true);
        break;
    case piPageNext:
        PaintArrowHead(painter, 8, 16, false);
        break;
    case piPageLast:
        // Mirrors the first-page picture: the arrow covers 6 to 22 and the bar 23 to 26, so both
        // pictures span 6 to 26.
        PaintArrowHead(painter, 6, 16, false);
        painter.drawRect(QRectF(23, 6, 3, 20));
        break;
    case piFind:
        PaintMagnifier(painter, Colour);
        break;
    case piFindNext:
        PaintMagnifier(painter, Colour);
        // Undoes the pen and brush of PaintMagnifier; otherwise the arrow would be a thick outline
        // without a filling.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Colour);
        PaintArrowHead(painter, 22, 8, false);
        break;
    case piZoomIn:
    case piZoomOut:
        PaintMagnifier(painter, Colour);
        painter.setPen(QPen(Colour, 2));
        // Both zoom signs share this bar through the lens centre; the upright stroke below turns
        // the minus into a plus.
        painter.drawLine(QPointF(8, 12), QPointF(16, 12));
        if (Icon == piZoomIn)
            painter.drawLine(QPointF(12, 8), QPointF(12, 16));
        break;
    }
    // Painting has to end before the pixmap is copied into the icon, because a pixmap should not
    // be shared while a painter is still active on it.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

// The pages one under the other, kPageGap apart, each at the control's zoom.
class TReportPageView final : public QWidget {
public:
    explicit TReportPageView(TReportPreviewControl& Owner) : owner_(Owner) {
        // Tells Qt not to clear the background first, which avoids flicker but obliges paintEvent
        // to fill the whole exposed area itself, even with no document.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    QSizeF PageSize() const {
        const TReportDocument* document = owner_.document_;
        return document ? document->PageSize * owner_.zoom_ : QSizeF();
    }
    // The whole distance is rounded, not the single step, so rounding errors do not add up over
    // many pages. Index may equal the page count: with 3 pages 1000 high the result is 10 + 3 *
    // 1010 = 3040, the full height including the gap below the last page.
    int PageTop(int Index) const {
        return kPageGap + int(std::lround(Index * (PageSize().height() + kPageGap)));
    }
    int PageLeft() const { return std::max(kPageGap, (width() - int(std::lround(PageSize().width()))) / 2); }
    // Finds the page for a vertical position, changing over in the middle of a gap. With pages
    // 1000 high, the gap before the second page runs from 1010 to 1020: Y = 1014 still gives 0, Y
    // = 1015 gives 1. Positions beyond either end go to the nearest page, and the inner max keeps
    // the clamp's upper bound from falling below 0 when there are no pages.
    int PageAt(int Y) const {
        const double step = PageSize().height() + kPageGap;
        if (step <= 0)
            return 0;
        return std::clamp(int((Y - kPageGap / 2) / step), 0, std::max(0, owner_.PageCount() - 1));
    }
    void UpdateSize() {
        const QSizeF page = PageSize();
        const int count = owner_.PageCount();
        // At least as wide as the viewport, so that PageLeft has room to centre a narrow page; a
        // wider page gets a gap on both sides and a horizontal scroll bar.
        resize(std::max(int(std::lround(page.width())) + 2 * kPageGap, owner_.scroll_->viewport()->width()),
               PageTop(count));
        update();
    }

protected:
    void paintEvent(QPaintEvent* Event) override {
        QPainter painter(this);
        painter.fillRect(Event->rect(), QColor(0x80, 0x80, 0x80));
        const TReportDocument* document = owner_.document_;
        if (!document)
            return;
        const QSizeF page = PageSize();
        for (int index = 0; index < document->PageCount(); ++index) {
            const QRectF area(PageLeft(), PageTop(index), page.width(), page.height());
            if (!area.intersects(Event->rect()))
                continue;
            painter.fillRect(area, Qt::white);
            painter.save();
            painter.translate(area.topLeft());
            // From here on the painter works in report pixels, so the page size, the items and the
            // match's rectangle are used unscaled. The save and restore around it keep the shift,
            // scale and clip from reaching the next page.
            painter.scale(owner_.zoom_, owner_.zoom_);
            painter.setClipRect(QRectF(QPointF(), document->PageSize));
            document->PaintPage(painter, index);
            if (index == owner_.foundPage_) {
                const auto& items = document->Pages[std::size_t(index)].Items;
                // The mark is painted after the page and half transparent, so the found text stays
                // readable beneath it.
                if (owner_.foundItem_ >= 0 && owner_.foundItem_ < int(items.size()))
                    painter.fillRect(items[std::size_t(owner_.foundItem_)].Rect, QColor(255, 255, 0, 96));
            }
            painter.restore();
        }
    }

private:
    TReportPreviewControl& owner_;
};

TReportPreviewControl::TReportPreviewControl(QWidget* Parent) : QWidget(Parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    outline_ = new QListWidget(this);
    outline_->setFixedWidth(121);
    thumbnails_ = new QListWidget(this);
    thumbnails_->setViewMode(QListView::IconMode);
    thumbnails_->setFlow(QListView::TopToBottom);
    thumbnails_->setMovement(QListView::Static);
    thumbnails_->setIconSize(
        QSize(int(ReportA4Width * kThumbnailScale), int(ReportA4Height * kThumbnailScale)));
    thumbnails_->setFixedWidth(int(ReportA4Width * kThumbnailScale) + 40);
    thumbnails_->hide();
    scroll_ = new QScrollArea(this);
    // The page view sets its own size in UpdateSize; a resizable scroll area would overrule it.
    scroll_->setWidgetResizable(false);
    scroll_->setFocusPolicy(Qt::StrongFocus);
    pages_ = new TReportPageView(*this);
    scroll_->setWidget(pages_);
    layout->addWidget(outline_);
    layout->addWidget(thumbnails_);
    layout->addWidget(scroll_, 1);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { PageScrolled(); });
    for (QListWidget* list : {outline_, thumbnails_})
        connect(list, &QListWidget::currentRowChanged, this, [this](int Row) {
            // Row is -1 when a list loses its current row, and following_ is set while the code
            // itself moves the selection; only a row chosen by the user turns the page.
            if (!following_ && Row >= 0)
                SetPageNo(Row);
        });
}

TReportPreviewControl::~TReportPreviewControl() = default;

// Page and item numbers of a match mean nothing in another document, so they are dropped along
// with the search text. The lists are filled before any scrolling because ScrollToPage selects
// rows in them. Null leaves empty lists and page 0.
void TReportPreviewControl::SetDocument(const TReportDocument* Document) {
    document_ = Document;
    pageNo_ = 0;
    foundPage_ = -1;
    foundItem_ = -1;
    findText_.clear();
    FillLists();
    Relayout();
    ScrollToPage(0);
}

int TReportPreviewControl::PageCount() const {
    return document_ ? document_->PageCount() : 0;
}

void TReportPreviewControl::FillLists() {
    // Clearing and filling can move the current row, which would otherwise call SetPageNo on
    // half-filled lists.
    following_ = true;
    outline_->clear();
    thumbnails_->clear();
    for (int page = 0; page < PageCount(); ++page) {
        outline_->addItem(QString::number(page + 1));
        auto* item = new QListWidgetItem(QString::number(page + 1), thumbnails_);
        // Each page is rendered here at once, hidden thumbnails or not, so the time to set a
        // document grows with its page count.
        item->setIcon(QIcon(QPixmap::fromImage(document_->RenderPage(page, kThumbnailScale))));
    }
    following_ = false;
}

// Setting a factor ends the fit modes, because ApplyFitZoom leaves zoom_ alone under zmDefault;
// without that, Relayout would overwrite the new value at once.
void TReportPreviewControl::SetZoom(double Value) {
    zoomMode_ = zmDefault;
    zoom_ = std::clamp(Value, kMinZoom, kMaxZoom);
    Relayout();
}

void TReportPreviewControl::SetZoomMode(TReportZoomMode Mode) {
    zoomMode_ = Mode;
    Relayout();
}

void TReportPreviewControl::ApplyFitZoom() {
    if (!document_ || zoomMode_ == zmDefault)
        return;
    const QSize view = scroll_->viewport()->size();
    // Room for a gap on both sides is taken off first. A page of 800 x 1100 in a viewport of 1020
    // x 820 gives 1000 / 800 = 1.25 by width and 800 / 1100 = 0.73 by height; the whole page needs
    // the smaller. A viewport narrower than the gaps gives a negative factor, which the clamp
    // lifts to kMinZoom.
    const double byWidth = (view.width() - 2.0 * kPageGap) / document_->PageSize.width();
    const double byHeight = (view.height() - 2.0 * kPageGap) / document_->PageSize.height();
    zoom_ = std::clamp(zoomMode_ == zmPageWidth ? byWidth : std::min(byWidth, byHeight), kMinZoom, kMaxZoom);
}

void TReportPreviewControl::Relayout() {
    // Kept aside because resizing the page view can move the scroll bar, and PageScrolled would
    // then replace pageNo_ with whatever page lies at the old position.
    const int page = pageNo_;
    ApplyFitZoom();
    pages_->UpdateSize();
    ScrollToPage(page);
}

void TReportPreviewControl::ScrollToPage(int Index) {
    if (PageCount() == 0) {
        pageNo_ = 0;
        return;
    }
    // Callers may pass numbers out of range: Prior on the first page passes -1 and stays at 0, and
    // Next on the last page stays there.
    pageNo_ = std::clamp(Index, 0, PageCount() - 1);
    // Without the guard, the scroll bar's signal would come back through PageScrolled and could
    // change the page. With two pages 1000 high in a viewport of 1500, the bar stops at 530
    // instead of 1010; PageAt(540) would give 0 although page 1 was asked for.
    following_ = true;
    scroll_->verticalScrollBar()->setValue(pages_->PageTop(pageNo_) - kPageGap);
    outline_->setCurrentRow(pageNo_);
    thumbnails_->setCurrentRow(pageNo_);
    following_ = false;
}

void TReportPreviewControl::PageScrolled() {
    if (following_)
        return;
    pageNo_ = pages_->PageAt(scroll_->verticalScrollBar()->value() + kPageGap);
    // Selecting the rows must not call SetPageNo, which would pull the view to the top of the page
    // while the user is scrolling through it.
    following_ = true;
    outline_->setCurrentRow(pageNo_);
    thumbnails_->setCurrentRow(pageNo_);
    following_ = false;
}

void TReportPreviewControl::SetPageNo(int Index) {
    ScrollToPage(Index);
}

void TReportPreviewControl::First() {
    SetPageNo(0);
}

void TReportPreviewControl::Prior() {
    SetPageNo(pageNo_ - 1);
}

void TReportPreviewControl::Next() {
    SetPageNo(pageNo_ + 1);
}

void TReportPreviewControl::Last() {
    SetPageNo(PageCount() - 1);
}

bool TReportPreviewControl::Find(const QString& Text, bool FromTop) {
    if (!document_ || Text.isEmpty())
        return false;
    // A different text starts over from the first page even without FromTop; a change of case
    // alone counts as the same text and continues.
    if (FromTop || Text.compare(findText_, Qt::CaseInsensitive) != 0) {
        foundPage_ = -1;
        foundItem_ = -1;
    }
    findText_ = Text;
    int page = std::max(0, foundPage_);
    // Continues just behind the last match: after a match at page 2, item 4, the search starts at
    // page 2, item 5, and later pages start at item 0. It does not wrap round at the end, and a
    // continued search that finds nothing keeps the last match's numbers.
    int item = foundPage_ < 0 ? 0 : foundItem_ + 1;
    for (; page < document_->PageCount(); ++page, item = 0) {
        const auto& items = document_->Pages[std::size_t(page)].Items;
        for (; item < int(items.size()); ++item) {
            const TReportItem& candidate = items[std::size_t(item)];
            if (candidate.Kind == rkText && candidate.Text.contains(Text, Qt::CaseInsensitive)) {
                foundPage_ = page;
                foundItem_ = item;
                ScrollToPage(page);
                // A match on the page already in view may not scroll anything, so the repaint that
                // moves the mark has to be asked for.
                pages_->update();
                return true;
            }
        }
    }
    return false;
}

bool TReportPreviewControl::FindNext() {
    return Find(findText_, false);
}

bool TReportPreviewControl::ThumbnailVisible() const {
    // Reads the control's own show or hide state; isVisible would also be false as long as the
    // window itself is not on screen.
    return !thumbnails_->isHidden();
}

void TReportPreviewControl::SetThumbnailVisible(bool Value) {
    thumbnails_->setVisible(Value);
}

bool TReportPreviewControl::OutlineVisible() const {
    return !outline_->isHidden();
}

void TReportPreviewControl::Print(QPrinter* Printer) {
    if (!document_ || PageCount() == 0)
        return;
    // Declared before the painter, so that a printer made here outlives the painter drawing on it.
    std::unique_ptr<QPrinter> own;
    if (!Printer) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        own->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        // Puts the origin at the paper's corner rather than at the printable area, so the report's
        // own coordinates apply.
        own->setFullPage(true);
        QPrintDialog dialog(own.get(), this);
        dialog.setMinMax(1, PageCount());
        if (dialog.exec() != QDialog::Accepted)
            return;
        Printer = own.get();
    }
    int first = 0;
    int last = PageCount() - 1;
    // A from page of 0 means no range was chosen, and all pages are printed. Ranges count from 1:
    // pages 2 to 4 of a 3-page report become first = 1 and last = 2.
    if (Printer->fromPage() > 0) {
        first = std::clamp(Printer->fromPage() - 1, 0, last);
        last = std::clamp(Printer->toPage() - 1, first, last);
    }
    QPainter painter;
    if (!painter.begin(Printer))
        throw EInvalidOp(QStringLiteral("Cannot print the report"));
    const double scale = Printer->resolution() / ReportPixelsPerInch;
    for (int page = first; page <= last; ++page) {
        // Starting the painter already opens the first sheet; a new page before it would print a
        // blank one.
        if (page > first)
            Printer->newPage();
        painter.save();
        painter.scale(scale, scale);
        document_->PaintPage(painter, page);
        painter.restore();
    }
    painter.end();
}

void TReportPreviewControl::MouseWheelScroll(int Delta, Qt::KeyboardModifiers Shift, QPoint) {
    if (Shift & Qt::ControlModifier) {
        SetZoom(zoom_ + (Delta > 0 ? 0.1 : -0.1));
        return;
    }
    QScrollBar* bar =
        (Shift & Qt::ShiftModifier) ? scroll_->horizontalScrollBar() : scroll_->verticalScrollBar();
    // A positive Delta, the wheel turned away from the user, lowers the bar's value and moves the
    // view towards the top or left.
    bar->setValue(bar->value() - Delta);
}

// Needed in each zoom mode: the fit modes compute a new factor, and a fixed factor still needs the
// page view widened to keep its pages centred. The view returns to the top of the current page.
void TReportPreviewControl::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    Relayout();
}

// ---- The window ---------------------------------------------------------------------------------

TF_ReportPreview::TF_ReportPreview(QWidget* AOwner)
    : QDialog(AOwner), texts_(std::make_unique<TFormTexts>(QStringList{QStringLiteral("TF_ReportPreview")})) {
    setObjectName(QStringLiteral("TF_ReportPreview"));
    setWindowTitle(texts_->Caption(QStringLiteral("TF_ReportPreview.caption")));
    setWindowState(Qt::WindowMaximized);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlToolbar = new QWidget(this);
    pnlToolbar->setFixedHeight(73);
    auto* toolbar = new QHBoxLayout(pnlToolbar);
    toolbar->setContentsMargins(8, 8, 8, 8);
    const auto text = [this](const char* Key) { return texts_->Text(QString::fromLatin1(Key)); };
    btnPrint = NewButton(text("IDS_1"), piPrint);
    btnThumbnail = NewButton(text("IDS_2"), piThumbnails);
    btnPageFirst = NewButton(text("IDS_6"), piPageFirst);
    btnPagePrior = NewButton(text("IDS_7"), piPagePrior);
    btnPageNext = NewButton(text("IDS_8"), piPageNext);
    btnPageLast = NewButton(text("IDS_9"), piPageLast);
    btnFind = NewButton(text("IDS_10"), piFind);
    btnFindNext = NewButton(text("IDS_11"), piFindNext);
    btnZoomIn = NewButton(text("IDS_4"), piZoomIn);
    btnZoomOut = NewButton(text("IDS_5"), piZoomOut);
    cbZoom = new QComboBox(pnlToolbar);
    for (QToolButton* button : {btnPrint, btnThumbnail, btnPageFirst, btnPagePrior, btnPageNext, btnPageLast,
                                btnFind, btnFindNext, btnZoomIn, btnZoomOut})
        toolbar->addWidget(button);
    toolbar->addWidget(cbZoom);
    toolbar->addStretch(1);
    // The item data carries the meaning for cbZoomChange: positive values are percents, -1 is the
    // whole page and -2 the page width.
    for (int percent : {25, 50, 75, 100, 150, 200})
        cbZoom->addItem(QStringLiteral("%1%").arg(percent), percent);
    cbZoom->addItem(text("IDS_3"), -1);
    cbZoom->addItem(text("IDS_12"), -2);
    cbZoom->setCurrentIndex(cbZoom->findData(100));

    frxPreview = new TReportPreviewControl(this);
    layout->addWidget(pnlToolbar);
    layout->addWidget(frxPreview, 1);
    // The lists and the scroll area would use Home, End and the arrows themselves, so the window
    // looks at their keys first. This has to come after the control is built, as it reaches just
    // the children that exist by now.
    for (QObject* watched : frxPreview->findChildren<QWidget*>())
        watched->installEventFilter(this);
    cbZoom->installEventFilter(this);

    // The activated signal also comes when the user picks the entry already shown, so 100 % can be
    // chosen again after the buttons or the wheel have changed the zoom.
    connect(cbZoom, &QComboBox::activated, this, [this] { cbZoomChange(); });
    connect(btnZoomIn, &QToolButton::clicked, this,
            [this] { frxPreview->SetZoom(frxPreview->Zoom() + 0.2); });
    connect(btnZoomOut, &QToolButton::clicked, this,
            [this] { frxPreview->SetZoom(frxPreview->Zoom() - 0.2); });
    connect(btnPageFirst, &QToolButton::clicked, this, [this] { frxPreview->First(); });
    connect(btnPagePrior, &QToolButton::clicked, this, [this] { frxPreview->Prior(); });
    connect(btnPageNext, &QToolButton::clicked, this, [this] { frxPreview->Next(); });
    connect(btnPageLast, &QToolButton::clicked, this, [this] { frxPreview->Last(); });
    connect(btnThumbnail, &QToolButton::clicked, this,
            [this] { frxPreview->SetThumbnailVisible(!frxPreview->ThumbnailVisible()); });
    connect(btnFind, &QToolButton::clicked, this, [this] { btnFindClick(); });
    connect(btnFindNext, &QToolButton::clicked, this, [this] { btnFindNextClick(); });
    connect(btnPrint, &QToolButton::clicked, this, [this] {
        // Print throws when the printer cannot be started, and an exception must not leave a slot
        // through Qt's event loop, so it ends here as a message.
        try {
            frxPreview->Print();
        } catch (const Exception&) {
            ShowMessageBox(this, texts_->Text(QStringLiteral("IDS_14")), mbError, mbbOK);
        }
    });

    AskSearchText = [](QWidget* Parent, const QString& Caption, QString& Text) {
        bool ok = false;
        const QString answer = QInputDialog::getText(Parent, Caption, Caption, QLineEdit::Normal, Text, &ok);
        if (ok)
            Text = answer;
        return ok;
    };
}

// Defined here because the header only declares TFormTexts, and the unique_ptr needs the full type
// to delete it.
TF_ReportPreview::~TF_ReportPreview() = default;

// Needs pnlToolbar to exist already. Icon is an int because the header does not know TPreviewIcon.
// The picture takes the palette's button text colour at creation, and NoFocus leaves the keyboard
// focus in the pages after a click.
QToolButton* TF_ReportPreview::NewButton(const QString& Hint, int Icon) {
    auto* button = new QToolButton(pnlToolbar);
    button->setFixedSize(56, 56);
    button->setToolTip(Hint);
    button->setIcon(PreviewIcon(TPreviewIcon(Icon), button->palette().color(QPalette::ButtonText)));
    button->setIconSize(QSize(kIconSide, kIconSide));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void TF_ReportPreview::cbZoomChange() {
    const int value = cbZoom->currentData().toInt();
    if (value == -2)
        frxPreview->SetZoomMode(zmPageWidth);
    else if (value == -1)
        frxPreview->SetZoomMode(zmWholePage);
    else
        frxPreview->SetZoom(value / 100.0);
    frxPreview->View()->setFocus();
}

void TF_ReportPreview::btnFindClick() {
    // The dialog starts with the last text and works on a copy, so cancelling leaves the kept text
    // as it was.
    QString text = searchText_;
    if (!AskSearchText || !AskSearchText(this, texts_->Text(QStringLiteral("IDS_13")), text))
        return;
    searchText_ = text;
    frxPreview->Find(searchText_, true);
}

void TF_ReportPreview::btnFindNextClick() {
    if (searchText_.isEmpty())
        return;
    frxPreview->Find(searchText_, false);
}

bool TF_ReportPreview::HandleKey(int Key, Qt::KeyboardModifiers Modifiers) {
    // The keypad flag is removed only for the exact comparison with Ctrl below; plus and minus
    // test the original Modifiers, since they count just from the keypad.
    const Qt::KeyboardModifiers modifiers = Modifiers & ~Qt::KeypadModifier;
    switch (Key) {
    case Qt::Key_F3:
        if (searchText_.isEmpty())
            btnFind->click();
        else
            btnFindNextClick();
        return true;
    case Qt::Key_Home:
        btnPageFirst->click();
        return true;
    case Qt::Key_Left:
        btnPagePrior->click();
        return true;
    case Qt::Key_Right:
        btnPageNext->click();
        return true;
    case Qt::Key_End:
        btnPageLast->click();
        return true;
    case Qt::Key_Plus:
        if (!(Modifiers & Qt::KeypadModifier))
            return false;
        btnZoomIn->click();
        return true;
    case Qt::Key_Minus:
        if (!(Modifiers & Qt::KeypadModifier))
            return false;
        btnZoomOut->click();
        return true;
    case Qt::Key_P:
        if (modifiers != Qt::ControlModifier)
            return false;
        btnPrint->click();
        return true;
    default:
        return false;
    }
}

// A handled key is swallowed here and never reaches the watched widget; other events and keys go
// on as usual.
bool TF_ReportPreview::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        if (HandleKey(key->key(), key->modifiers()))
            return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TF_ReportPreview::keyPressEvent(QKeyEvent* Event) {
    if (HandleKey(Event->key(), Event->modifiers()))
        return;
    // Leftover keys keep their dialog meaning, such as Escape closing the window.
    QDialog::keyPressEvent(Event);
}

void TF_ReportPreview::wheelEvent(QWheelEvent* Event) {
    frxPreview->MouseWheelScroll(Event->angleDelta().y(), Event->modifiers(), Event->position().toPoint());
    Event->accept();
}

void TF_ReportPreview::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    frxPreview->View()->setFocus();
}
