/*
 * Parses, checks and stores a screen layout and turns it into one rectangle for each pane. A text
 * is first split into integers and then passes the same validation as a number list; a layout that
 * fails never replaces the stored one. A new layout, changed bounds or a changed gap all end in
 * Recalculate, which rebuilds the panes from the stored values, so the setters and Load may be
 * called in either order. The lookups only read that result.
 */
#include "ui/screens/ScreenStylePositioning.h"

#include "foundation/util/PackedStrings.h"
#include "platform/base/Exception.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>

namespace {

// The numbers of a layout text into `data`; false at the first piece that is no integer, which
// `bad` then shows.
bool ReadScreenStyleText(QStringView text, TScreenStyleData& data, QStringView& bad) {
    data.clear();
    return ForEachDelimitedPart(text, u',', [&](QStringView part) {
        bool ok = false;
        // toInt ignores blanks around the digits and reports an empty piece, a letter or a number
        // outside int as not ok.
        const int value = part.toInt(&ok, 10);
        if (!ok) {
            bad = part;
            return false;
        }
        data.append(value);
        return true;
    });
}

} // namespace

TScreenStyleData ScreenStyleTextToData(const QString& Text) {
    TScreenStyleData data;
    QStringView bad;
    if (!ReadScreenStyleText(Text, data, bad))
        throw EConvertError(u'\'' + bad.toString() + QStringLiteral("' is not a valid integer value"));
    return data;
}

// Each check makes the next one possible: the dimension is bounded before it is squared, the
// length is compared before cells are read, and the value range is known before the numbers index
// the boxes.
bool IsValidScreenStyleData(const TScreenStyleData& Data) {
    if (Data.isEmpty())
        return true;
    if (Data.size() < 2)
        return false;
    const int n = Data[0];
    if (n < 1 || n > MaxScreenStyleDimension)
        return false;
    const std::int64_t cellCount = std::int64_t(n) * n;
    if (Data.size() != cellCount + 1)
        return false;
    const int* const cells = Data.constData() + 1;
    const auto [low, high] = std::minmax_element(cells, cells + cellCount);
    if (*low != 1 || *high > cellCount)
        return false;
    const int paneCount = *high;
    // Each pane's bounding box in cells; a pane number missing keeps its empty box.
    struct TBox {
        int Top = MaxScreenStyleDimension, Left = MaxScreenStyleDimension, Bottom = -1, Right = -1;
    };
    // Slot 0 stays unused so that a pane number is its own index.
    std::vector<TBox> boxes(std::size_t(paneCount) + 1);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            TBox& box = boxes[std::size_t(cells[r * n + c])];
            box.Top = std::min(box.Top, r);
            box.Left = std::min(box.Left, c);
            box.Bottom = std::max(box.Bottom, r);
            box.Right = std::max(box.Right, c);
        }
    }
    for (int k = 1; k <= paneCount; ++k) {
        const TBox& box = boxes[std::size_t(k)];
        if (box.Bottom < 0)
            return false;
        // The box spans every cell of pane k, so a foreign number inside it proves that the pane
        // is no rectangle. In 2,1,2,2,1 pane 1 spans all four cells, and the 2 at row 0, column 1
        // refuses the layout.
        for (int r = box.Top; r <= box.Bottom; ++r) {
            for (int c = box.Left; c <= box.Right; ++c) {
                if (cells[r * n + c] != k)
                    return false;
            }
        }
    }
    return true;
}

// Cells must come without the leading dimension. With N = 2 row 1 takes elements 2 and 3.
TScreenStyleDataMatrix ScreenStyleDataToMatrix(int N, const TScreenStyleData& Cells) {
    TScreenStyleDataMatrix matrix(N);
    for (int r = 0; r < N; ++r)
        matrix[r] = Cells.mid(qsizetype(r) * N, N);
    return matrix;
}

int GetScreenStylePaneCount(const QString& Text) {
    TScreenStylePositioning positioning;
    positioning.SetBoundsRect({0, 0, 640, 480});
    // The result needs no check: a refused text leaves this new object without panes.
    positioning.Load(Text);
    return positioning.GetCount();
}

TScreenStylePositioning::TScreenStylePositioning() = default;
TScreenStylePositioning::~TScreenStylePositioning() = default;

PScreenStylePosition TScreenStylePositioning::GetPosition(int Index) const {
    if (Index < 0 || Index >= GetCount())
        return nullptr;
    return positions_[std::size_t(Index)].get();
}

void TScreenStylePositioning::SetBoundsRect(const TRect& Rect) {
    if (Rect == bounds_)
        return;
    bounds_ = Rect;
    Recalculate();
}

void TScreenStylePositioning::SetPixelDistance(int Value) {
    if (Value == pixelDistance_)
        return;
    pixelDistance_ = std::clamp(Value, 0, 10);
    Recalculate();
}

bool TScreenStylePositioning::Load(const TScreenStyleData& Data) {
    if (!IsValidScreenStyleData(Data))
        return false;
    data_ = Data;
    Recalculate();
    return true;
}

bool TScreenStylePositioning::Load(const QString& Data) {
    // A layout text that is not numbers is refused like any other invalid layout: it comes from
    // stored screen styles, and a caller laying out the screen has nothing to do with the error
    // but keep the layout it has.
    TScreenStyleData data;
    QStringView bad;
    if (!ReadScreenStyleText(Data, data, bad))
        return false;
    return Load(data);
}

void TScreenStylePositioning::LoadAuto(int Dimension) {
    if (Dimension < 1 || Dimension > MaxScreenStyleDimension)
        return;
    // The braces make a list with one element, the dimension, to which the cell numbers are added:
    // 2 gives 2,1,2,3,4.
    TScreenStyleData data{Dimension};
    for (int i = 1; i <= Dimension * Dimension; ++i)
        data.append(i);
    Load(data);
}

PScreenStylePosition TScreenStylePositioning::Locate(int Position) const {
    // Positions are kept in ascending order of their numbers, each number once.
    const auto at = std::lower_bound(
        positions_.begin(), positions_.end(), Position,
        [](const std::unique_ptr<TScreenStylePosition>& item, int value) { return item->Position < value; });
    // lower_bound stops at the first number not below Position, which may be a larger one, hence
    // the comparison.
    return at != positions_.end() && (*at)->Position == Position ? at->get() : nullptr;
}

PScreenStylePosition TScreenStylePositioning::PositionAt(int X, int Y) const {
    for (const auto& position : positions_) {
        const TRect& a = position->Area;
        if (X >= a.Left && X < a.Right && Y >= a.Top && Y < a.Bottom)
            return position.get();
    }
    return nullptr;
}

void TScreenStylePositioning::Recalculate() {
    positions_.clear();
    matrix_.clear();
    if (data_.size() < 2)
        return;
    const int n = data_[0];
    const int d = pixelDistance_;
    const int w = bounds_.Right - bounds_.Left;
    const int h = bounds_.Bottom - bounds_.Top;
    const int cw = w / n, ch = h / n;
    // Delphi's mod keeps the sign of the dividend; the first |remainder| columns take one more
    // pixel, which for a negative width never happens (the remainder is then not positive).
    const int extraColumns = w % n, extraRows = h % n;
    matrix_ = ScreenStyleDataToMatrix(n, data_.mid(1));
    int y = bounds_.Top;
    for (int r = 0; r < n; ++r) {
        const int rowBottom = y + ch + (r < extraRows ? 1 : 0);
        int x = bounds_.Left;
        for (int c = 0; c < n; ++c) {
            const int cellRight = x + cw + (c < extraColumns ? 1 : 0);
            // The gap is cut from the cell's left and top, while x and y advance without it, so
            // gaps do not add up. A width of 641 with N = 2 and d = 1 gives columns 0 to 321 and
            // 322 to 641.
            const int cellLeft = x + (c > 0 ? d : 0);
            const int cellTop = y + (r > 0 ? d : 0);
            const int p = matrix_[r][c];
            // Cells come row by row, so a pane is created at its top left cell and later cells
            // only push Right and Bottom outwards; this relies on panes being rectangles. With
            // 3,1,1,2,1,1,3,4,5,6 on 300 x 300 pane 1 grows from 100 x 100 to 200 x 200.
            if (PScreenStylePosition existing = Locate(p)) {
                existing->Area.Right = cellRight;
                existing->Area.Bottom = rowBottom;
            } else {
                auto position = std::make_unique<TScreenStylePosition>();
                position->Area = {cellLeft, cellTop, cellRight, rowBottom};
                position->Position = p;
                // Inserting in order keeps the binary search in Locate working while the loop
                // still runs; for 2,2,2,1,1 pane 1 arrives last and goes to the front.
                const auto at =
                    std::upper_bound(positions_.begin(), positions_.end(), p,
                                     [](int value, const std::unique_ptr<TScreenStylePosition>& item) {
                                         return value < item->Position;
                                     });
                positions_.insert(at, std::move(position));
            }
            x = cellRight;
        }
        y = rowBottom;
    }
}
