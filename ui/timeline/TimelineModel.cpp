/*
 * Holds and draws the bars, level graphs and labels of a timeline, kept in rows sorted by start
 * second. A new stretch enters through a row's AddItem, which finds its place by binary search,
 * tries to grow the item at that place or the one before it, and otherwise inserts a new item. For
 * drawing, a row picks the items that meet a window of seconds, and these turn seconds into
 * columns through the view. A caller sizes the row with GetRowHeight first, then passes DrawItems
 * a rectangle of that height and the same window.
 */
#include "ui/timeline/TimelineModel.h"

#include "platform/base/Exception.h"
#include "ui/controls/DrawingHelpers.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

// Red sits in the lowest byte, the reverse of Qt's own 0xRRGGBB order, so 0x0000FF becomes pure
// red and 0xFF0000 pure blue. The top byte is ignored and the result is opaque.
QColor ToQColor(TColor Color) {
    return QColor(static_cast<int>(Color & 0xFF), static_cast<int>((Color >> 8) & 0xFF),
                  static_cast<int>((Color >> 16) & 0xFF));
}

// ---- items

TTimelineItem::TTimelineItem(TTimelineSubSection* Owner, std::int64_t StartSecond, std::int64_t EndSecond)
    : owner_(Owner), start_(StartSecond), end_(EndSecond) {}

void TTimelineItem::Notify() {
    if (owner_ != nullptr) {
        owner_->ItemChanged();
    }
}

// Both ends are inclusive seconds, so a difference of 1 means adjacent: an item 0..5 accepts a
// stretch starting at 6 and refuses one starting at 7. The data is not looked at here; a type
// whose content depends on the range has to override this.
bool TTimelineItem::ExtendItem(std::int64_t S, std::int64_t E, const TTimelineItemData&) {
    if (S - end_ > 1 || start_ - E > 1) {
        return false;
    }
    // AddItem calls this with an S that is not before start_, so growth from there leaves the
    // row's order by start intact. A caller passing an earlier S would have to keep that order
    // itself.
    start_ = std::min(start_, S);
    end_ = std::max(end_, E);
    Notify();
    return true;
}

TRect TTimelineItem::DrawRect(const TRect& Rect, const TTimelineView& View) const {
    const int x1 = View.SecondToX(start_);
    // The end second belongs to the item, so its right edge is the column where the next second
    // begins. At one pixel per second an item 0..0 is then one pixel wide.
    int x2 = View.SecondToX(end_ + 1);
    // When zoomed out, start and end can fall in the same column; without this a short item would
    // vanish.
    if (x2 - x1 <= 0) {
        x2 = x1 + 1;
    }
    const TRect r{std::max(x1, Rect.Left), Rect.Top, std::min(x2, Rect.Right), Rect.Bottom};
    return r.IsEmpty() ? TRect{} : r;
}

TTimelineItemBar::TTimelineItemBar(TTimelineSubSection* Owner, std::int64_t S, std::int64_t E, TColor AColor)
    : TTimelineItem(Owner, S, E), Color(AColor) {}

void TTimelineItemBar::Draw(QPainter& Canvas, const TRect& Rect, const TTimelineView& View) const {
    const TRect r = DrawRect(Rect, View);
    if (!r.IsEmpty()) {
        Canvas.fillRect(r.Left, r.Top, r.Width(), r.Height(), ToQColor(Color));
    }
}

TTimelineItemGraphic::TTimelineItemGraphic(TTimelineSubSection* Owner, std::int64_t S, std::int64_t E,
                                           const TTimelineGraphicData& Data)
    : TTimelineItem(Owner, S, E) {
    // Seconds 0..10 need 11 levels. LevelAt indexes data_ by offset from start_ and relies on this
    // match. AddItem turns the exception into a false result.
    if (Data.size() != SecondsInclusive(S, E)) {
        throw Exception(QStringLiteral("Invalid input data"));
    }
    data_ = Data;
}

bool TTimelineItemGraphic::ExtendItem(std::int64_t S, std::int64_t E, const TTimelineItemData& Data) {
    // Kind and size are checked before the base class moves start_ or end_, so a refusal leaves
    // range and levels as they were.
    const auto* levels = std::get_if<TTimelineGraphicData>(&Data);
    if (levels == nullptr || levels->size() != SecondsInclusive(S, E)) {
        return false;
    }
    // The base call may move start_ to an earlier second, and the old levels must then be shifted
    // by that distance.
    const std::int64_t oldStart = start_;
    if (!TTimelineItem::ExtendItem(S, E, Data)) {
        return false;
    }
    // The accepted ranges overlap or adjoin, so the two copies together fill the whole buffer.
    // Levels for 0..9 grown by 10..14 give 15 bytes, the old ones at offset 0 and the new ones at
    // offset 10.
    TTimelineGraphicData merged(static_cast<qsizetype>(SecondsInclusive(start_, end_)), '\0');
    std::copy(data_.cbegin(), data_.cend(), merged.begin() + (oldStart - start_));
    // Copied last so that new levels replace old ones where the ranges overlap.
    std::copy(levels->cbegin(), levels->cend(), merged.begin() + (S - start_));
    data_ = merged;
    return true;
}

int TTimelineItemGraphic::LevelAt(std::int64_t Second) const {
    if (Second < start_ || Second > end_) {
        return 0;
    }
    // QByteArray holds plain char, which may be signed; without the cast a level above 127 could
    // come out negative.
    return static_cast<unsigned char>(data_[static_cast<qsizetype>(Second - start_)]);
}

void TTimelineItemGraphic::Draw(QPainter& Canvas, const TRect& Rect, const TTimelineView& View) const {
    const TRect r = DrawRect(Rect, View);
    if (r.IsEmpty()) {
        return;
    }
    Canvas.fillRect(r.Left, r.Top, r.Width(), r.Height(), ToQColor(BackColor));
    const QColor pen = ToQColor(PenColor);
    // One level is sampled per column, at the second the view gives for it; a second outside the
    // item reads as 0. In a row 20 pixels high, level 255 fills all 20, level 128 gives 10, and
    // level 6 rounds to 0 and draws nothing.
    for (int x = r.Left; x < r.Right; ++x) {
        const int h = static_cast<int>(std::nearbyint(r.Height() * LevelAt(View.XToSecond(x)) / 255.0));
        if (h > 0) {
            Canvas.fillRect(x, r.Bottom - h, 1, h, pen);
        }
    }
}

TTimelineItemLabel::TTimelineItemLabel(TTimelineSubSection* Owner, std::int64_t S, std::int64_t E,
                                       const TTimelineLabelData& Data)
    : TTimelineItem(Owner, S, E), data_(Data) {}

void TTimelineItemLabel::Draw(QPainter& Canvas, const TRect& Rect, const TTimelineView& View) const {
    const TRect r = DrawRect(Rect, View);
    // DrawRect returns an all-zero rectangle for an item outside Rect, and that is what is
    // recognised here.
    if (r.Left == 0 && r.Right == 0) {
        return;
    }
    // The data area starts at x = 150: a label ending within its first pixels is not drawn.
    constexpr int DataLeft = 150;
    // The shape's ends come from the dates in the label's record, not from start_ and end_, which
    // can grow through merging while the record stays the same.
    const int c = View.SecondToX(WholeSecond(data_.StartDate));
    const int d = View.SecondToX(WholeSecond(data_.EndDate));
    TRect shape{std::max(r.Left, c), r.Top, std::min(d, r.Right), r.Bottom};
    // A label ending at x = 154 is left out (149 < 150), one ending at 155 is drawn. Labels whose
    // two dates share a column are exempt.
    if (c != d && shape.Right - 5 < DataLeft) {
        return;
    }
    QFont font = Canvas.font();
    font.setBold(true);
    Canvas.setFont(font);
    const int textWidth = QFontMetrics(font).horizontalAdvance(data_.Title);
    // Room for the title plus 12 pixels on either side. This may push the shape beyond its end
    // date and beyond Rect, so the caller's clipping has to hold it in.
    if (shape.Width() < textWidth + 24) {
        shape.Right = shape.Left + textWidth + 24;
    }
    // The end is marked when the label has a duration and the shape reaches column d; a label cut
    // off at the right edge before d gets no end mark.
    const bool endPin = WholeSecond(data_.EndDate) != WholeSecond(data_.StartDate) && shape.Right >= d;
    DrawLabelShape(Canvas, ToQColor(data_.GradientColor), ToQColor(data_.Color), shape, shape.Left, d, 10, 5,
                   c >= shape.Left, endPin, Qt::Vertical);
    Canvas.setPen(ToQColor(data_.FontColor));
    Canvas.drawText(QRect(shape.Left + 12, shape.Top, shape.Width(), shape.Height()),
                    Qt::AlignLeft | Qt::AlignTop, data_.Title);
}

// ---- rows

TTimelineSubSection::TTimelineSubSection(TTimelineSection* Section, const QString& AName,
                                         const QString& ADescription)
    : Name(AName), Description(ADescription), section_(Section) {}

// The height cache is keyed by the window alone and cannot notice a change of content, so it is
// dropped before the section, and through it the view, hears of the change.
void TTimelineSubSection::ItemChanged() {
    cacheValid_ = false;
    if (section_ != nullptr) {
        section_->Changed();
    }
}

bool TTimelineSubSection::AddItem(TDateTime StartTime, TDateTime EndTime, TTimelineItemType ItemType,
                                  TColor Color, const TTimelineItemData& Data) {
    const std::int64_t s = WholeSecond(StartTime);
    const std::int64_t e = WholeSecond(EndTime);
    if (s > e) {
        return false;
    }
    // Either the item starting exactly at s, or the first one starting later, which is also the
    // insertion index.
    const int pos = LocateItemPos(s);
    // An item with the same start second is asked first, whatever its colour. If it refuses, the
    // new item is inserted in front of it, so equal starts can occur in a row.
    if (pos < Count() && Item(pos)->StartSecond() == s) {
        if (Item(pos)->ExtendItem(s, e, Data)) {
            ItemChanged();
            return true;
        }
    } else if (pos > 0 && s - Item(pos - 1)->EndSecond() <= 1) {
        // The item before starts earlier and ends no more than one second before s, or overlaps
        // it. A bar needs a bar of its own colour here; for graphs and labels the prior item's
        // ExtendItem decides. The item after is not considered, so the order covers starts, not
        // ends.
        TTimelineItem* prior = Item(pos - 1);
        const auto* bar = dynamic_cast<TTimelineItemBar*>(prior);
        const bool mergeable = ItemType == itGraphic || ItemType == itLabel ||
                               (ItemType == itBar && bar != nullptr && bar->Color == Color);
        if (mergeable && prior->ExtendItem(s, e, Data)) {
            ItemChanged();
            return true;
        }
    }
    std::unique_ptr<TTimelineItem> item;
    try {
        switch (ItemType) {
        case itBar:
            item = std::make_unique<TTimelineItemBar>(this, s, e, Color);
            break;
        case itGraphic:
            if (const auto* levels = std::get_if<TTimelineGraphicData>(&Data)) {
                item = std::make_unique<TTimelineItemGraphic>(this, s, e, *levels);
            }
            break;
        case itLabel:
            if (const auto* label = std::get_if<TTimelineLabelData>(&Data)) {
                item = std::make_unique<TTimelineItemLabel>(this, s, e, *label);
            }
            break;
        }
    } catch (const Exception&) {
        return false;
    }
    // Still null when Data holds another kind than the graph or label asked for.
    if (!item) {
        return false;
    }
    items_.insert(items_.begin() + pos, std::move(item));
    ItemChanged();
    return true;
}

void TTimelineSubSection::ClearItems() {
    items_.clear();
    ItemChanged();
}

// Item lo starts before T and item hi after it, with -1 and Count() as bounds that are never read.
// With starts 0, 20, 40 and T = 39, mid 1 moves lo to 1, mid 2 moves hi to 2, and 2 is returned.
int TTimelineSubSection::LocateItemPos(std::int64_t T) const {
    std::int64_t lo = -1;
    std::int64_t hi = Count();
    while (lo < hi - 1) {
        const std::int64_t mid = (lo + hi) / 2;
        const std::int64_t start = Item(static_cast<int>(mid))->StartSecond();
        if (start < T) {
            lo = mid;
        } else if (start > T) {
            hi = mid;
        } else {
            return static_cast<int>(mid);
        }
    }
    return static_cast<int>(hi);
}

// The search narrows to the first item starting at or after T, or to the last item if there is
// none, then steps back by one if that item starts later. For starts 0, 20, 40 and T = 39 it stops
// at 2 and returns 1. Index 0 is also the answer before the first item, so callers must still test
// for overlap.
int TTimelineSubSection::SearchItemIndex(std::int64_t T) const {
    if (items_.empty()) {
        return -1;
    }
    std::int64_t lo = -1;
    std::int64_t hi = Count() - 1;
    while (hi - 1 > lo) {
        const std::int64_t mid = (lo + hi) / 2;
        if (Item(static_cast<int>(mid))->StartSecond() < T) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    const std::int64_t start = Item(static_cast<int>(hi))->StartSecond();
    if (start != T && hi > 0 && start > T) {
        --hi;
    }
    return static_cast<int>(hi);
}

int TTimelineSubSection::GetRowHeight(std::int64_t L, std::int64_t R) {
    if (cacheValid_ && cacheL_ == L && cacheR_ == R) {
        return cacheHeight_;
    }
    // Starting from the last item that begins at or before L catches one that began earlier and
    // reaches into the window.
    const int a = SearchItemIndex(L);
    const int b = SearchItemIndex(R);
    if (a < 0 || b < a) {
        return 0;
    }
    for (int i = a; i <= b; ++i) {
        const TTimelineItem* item = Item(i);
        if (item->StartSecond() <= R && item->EndSecond() >= L) {
            // Only a found height is cached; a window without items is searched again on every
            // call.
            cacheValid_ = true;
            cacheL_ = L;
            cacheR_ = R;
            cacheHeight_ = item->RowHeight();
            return cacheHeight_;
        }
    }
    return 0;
}

void TTimelineSubSection::DrawItems(QPainter& Canvas, const TRect& Rect, std::int64_t L,
                                    std::int64_t R) const {
    const TTimelineView* view = section_ != nullptr ? section_->View() : nullptr;
    if (view == nullptr) {
        return;
    }
    const int a = SearchItemIndex(L);
    const int b = SearchItemIndex(R);
    if (a < 0 || b < a) {
        return;
    }
    // Items ending no further right than the last one drawn are skipped, which spares work when
    // many short items share columns: of three ending at columns 200, 200 and 201, the second is
    // not drawn.
    int lastX = -1;
    for (int i = a; i <= b; ++i) {
        const TTimelineItem* item = Item(i);
        if (item->StartSecond() > R || item->EndSecond() < L) {
            continue;
        }
        const int x = view->SecondToX(item->EndSecond());
        if (x > lastX) {
            item->Draw(Canvas, Rect, *view);
            lastX = x;
        }
    }
}

// ---- progress bars

TTimelineProgressBar::TTimelineProgressBar(TTimelineSection* Section, const QString& AName,
                                           const QString& ADescription)
    : Name(AName), Description(ADescription), section_(Section) {}

// Max is settled first because progress is clamped against it. It ends up at least one above min,
// which keeps Max() - Min() usable as a divisor: min 10, max 5, progress 0 become 10, 11 and 10.
void TTimelineProgressBar::Normalize() {
    max_ = std::max(max_, min_ + 1);
    progress_ = progress_ < min_ ? min_ : std::min(progress_, max_);
}

void TTimelineProgressBar::SetData(int Min, int Max, int Progress, TColor InitialColor, TColor FinalColor) {
    min_ = Min;
    max_ = Max;
    progress_ = Progress;
    initialColor_ = InitialColor;
    finalColor_ = FinalColor;
    Normalize();
    if (section_ != nullptr) {
        section_->Changed();
    }
}

void TTimelineProgressBar::SetProgress(int Value) {
    if (Value == progress_) {
        return;
    }
    progress_ = Value;
    Normalize();
    if (section_ != nullptr) {
        section_->Changed();
    }
}

// ---- sections

namespace {
// Returns a bare pointer, or null without a match; the list keeps ownership. The front() in the
// return type is not evaluated, so an empty list is fine.
template <typename List>
auto FindByName(const List& list, const QString& name) -> decltype(list.front().get()) {
    for (const auto& entry : list) {
        if (QString::compare(entry->Name, name, Qt::CaseInsensitive) == 0) {
            return entry.get();
        }
    }
    return nullptr;
}
} // namespace

TTimelineSection::TTimelineSection(TTimelineView* View, const QString& AName, const QString& ADescription)
    : Name(AName), Description(ADescription), view_(View) {}

void TTimelineSection::Changed() {
    if (view_ != nullptr) {
        view_->Changed();
    }
}

TTimelineSubSection* TTimelineSection::AddSubSection(const QString& AName, const QString& ADescription,
                                                     int Position) {
    if (AName.isEmpty() || LocateSubSection(AName) != nullptr) {
        return nullptr;
    }
    auto row = std::make_unique<TTimelineSubSection>(this, AName, ADescription);
    // Taken before the move, after which row is null.
    TTimelineSubSection* result = row.get();
    if (Position < 0 || Position >= SubSectionCount()) {
        rows_.push_back(std::move(row));
    } else {
        rows_.insert(rows_.begin() + Position, std::move(row));
    }
    Changed();
    return result;
}

TTimelineSubSection* TTimelineSection::LocateSubSection(const QString& AName) const {
    return FindByName(rows_, AName);
}

TTimelineProgressBar* TTimelineSection::LocateProgressBar(const QString& AName) const {
    return FindByName(bars_, AName);
}

void TTimelineSection::AddProgressBar(const QString& AName, const QString& ADescription) {
    if (AName.isEmpty() || LocateProgressBar(AName) != nullptr) {
        return;
    }
    bars_.push_back(std::make_unique<TTimelineProgressBar>(this, AName, ADescription));
    Changed();
}

// Destroys the bar, so pointers obtained earlier from LocateProgressBar or ProgressBar are invalid
// afterwards. An unknown name changes nothing and asks for no repaint.
void TTimelineSection::DeleteProgressBar(const QString& AName) {
    const auto it = std::find_if(bars_.begin(), bars_.end(), [&](const auto& bar) {
        return QString::compare(bar->Name, AName, Qt::CaseInsensitive) == 0;
    });
    if (it != bars_.end()) {
        bars_.erase(it);
        Changed();
    }
}

void TTimelineSection::SetSelected(bool Value) {
    if (Value != selected_) {
        selected_ = Value;
        Changed();
    }
}

// The extra 8 pixels are a margin around the rows; the painter begins them 4 pixels down. A bar
// row and a graph row give 8 + 20 + 8 = 36.
int TTimelineSection::GetHeight(std::int64_t L, std::int64_t R) {
    int sum = 0;
    for (const auto& row : rows_) {
        sum += std::max(row->GetRowHeight(L, R), 0);
    }
    return sum > 0 ? sum + 8 : 0;
}
