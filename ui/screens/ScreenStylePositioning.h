// Screen styles: the pane layout of a screen as a square grid of cells in which neighbouring
// cells with one pane number form one pane, and TScreenStylePositioning, which turns a layout into
// pane rectangles inside an area and tells which pane lies under a point.
//
// Layout: element 0 is the dimension N, elements 1 .. N*N the pane numbers of the cells row by
// row. Its text form is the same numbers separated by commas ("2,1,2,3,4" gives four equal panes).
//
// Contract:
//  1. A layout is valid when it is empty, or when N is 1 to 64 (a screen of more than 64 x 64
//     cells exists nowhere, and a larger N would make the grid alone billions of cells), its
//     length is N*N + 1, its pane numbers run from 1 to some P <= N*N without a gap, and every
//     pane fills the whole rectangle its cells span.
//  2. Load refuses an invalid layout (false) and keeps the previous layout and positions. Its
//     text form also refuses a text with a piece that is no integer; ScreenStyleTextToData raises
//     EConvertError for such a piece.
//  3. Pane rectangles have exclusive Right and Bottom. Neighbouring panes are PixelDistance pixels
//     apart; the first row and column touch the area's edges; an area too small for the gaps
//     gives panes whose Left exceeds Right (or Top exceeds Bottom), as they are.
//  4. Pointers returned by GetPosition, Locate and PositionAt stay valid until the next change
//     that recalculates (Load, LoadAuto, a different bounds rectangle or distance) or destruction.
//  5. Plain object of the main thread; no locking.
#pragma once

#include "foundation/graphics/Rect.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

using TScreenStyleData = QList<int>;
using TScreenStyleDataMatrix = QList<QList<int>>;

// The largest dimension a layout may have.
inline constexpr int MaxScreenStyleDimension = 64;

struct TScreenStylePosition {
    TRect Area;
    int Position = 0;
};
using PScreenStylePosition = TScreenStylePosition*;

TScreenStyleData ScreenStyleTextToData(const QString& Text);
bool IsValidScreenStyleData(const TScreenStyleData& Data);
TScreenStyleDataMatrix ScreenStyleDataToMatrix(int N, const TScreenStyleData& Cells);
// The pane count of a layout text laid out on 640 x 480; 0 for an invalid text.
int GetScreenStylePaneCount(const QString& Text);

class TScreenStylePositioning {
public:
    TScreenStylePositioning();
    ~TScreenStylePositioning();
    TScreenStylePositioning(const TScreenStylePositioning&) = delete;
    TScreenStylePositioning& operator=(const TScreenStylePositioning&) = delete;

    int GetCount() const { return int(positions_.size()); }
    PScreenStylePosition GetPosition(int Index) const;
    const TRect& BoundsRect() const { return bounds_; }
    void SetBoundsRect(const TRect& Rect);
    int PixelDistance() const { return pixelDistance_; }
    // Clamped to 0..10.
    void SetPixelDistance(int Value);
    const TScreenStyleData& Data() const { return data_; }

    bool Load(const TScreenStyleData& Data);
    bool Load(const QString& Data);
    // Every cell its own pane, numbered row by row; a dimension below 1 loads nothing.
    void LoadAuto(int Dimension);
    PScreenStylePosition Locate(int Position) const;
    PScreenStylePosition PositionAt(int X, int Y) const;

private:
    void Recalculate();

    // Sorted by pane number.
    std::vector<std::unique_ptr<TScreenStylePosition>> positions_;
    TScreenStyleData data_;
    TScreenStyleDataMatrix matrix_;
    TRect bounds_;
    int pixelDistance_ = 1;
};
