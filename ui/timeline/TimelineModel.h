// The timeline's content: one section per camera, its rows of time-sorted items (recording bars,
// motion graphs, bookmark labels) and the progress bars of its label cell.
//
// Contract:
//  1. Main thread only. Every object here is owned by the one above it (panel > section > row >
//     item; section > progress bar) and lives until deleted, cleared or until its owner dies.
//  2. Times enter as TDateTime and are kept as whole second counts (WholeSecond: milliseconds
//     dropped, 64-bit), so comparisons within one second never depend on floating point.
//  3. Nothing here raises to its callers: AddItem reports false for a start after the end, a
//     motion graph whose level count does not match its range and data of the wrong kind.
//  4. Changes flow upwards: an item's change clears its row's height cache; any change of a row,
//     section or progress bar asks the owning view for a repaint (TTimelineView::Changed).
#pragma once

#include "foundation/graphics/Rect.h"
#include "foundation/util/WholeSeconds.h"
#include "platform/base/DateTime.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

class QPainter;

// A colour as $00BBGGRR.
using TColor = std::uint32_t;
QColor ToQColor(TColor Color);

// What the items are drawn against: the view's mapping between seconds and pixel columns.
class TTimelineView {
public:
    virtual ~TTimelineView() = default;
    virtual int SecondToX(std::int64_t Second) const = 0;
    virtual std::int64_t XToSecond(int X) const = 0;
    // Asks for a repaint; sections call it when their content changes.
    virtual void Changed() = 0;
};

enum TTimelineItemType { itBar, itGraphic, itLabel };

// One motion level (0..255) per second from the item's start.
using TTimelineGraphicData = QByteArray;

struct TTimelineLabelData {
    QString Title;
    TColor Color = 0;
    TColor GradientColor = 0;
    TColor FontColor = 0;
    TDateTime StartDate = 0;
    TDateTime EndDate = 0;
};

// The data handed to AddItem: nothing for bars, levels for graphs, a label record for labels.
using TTimelineItemData = std::variant<std::monostate, TTimelineGraphicData, TTimelineLabelData>;

class TTimelineSubSection;

class TTimelineItem {
public:
    TTimelineItem(TTimelineSubSection* Owner, std::int64_t StartSecond, std::int64_t EndSecond);
    virtual ~TTimelineItem() = default;
    TTimelineItem(const TTimelineItem&) = delete;
    TTimelineItem& operator=(const TTimelineItem&) = delete;

    virtual int RowHeight() const = 0;
    virtual TTimelineItemType ItemType() const = 0;
    // Grows the item by a stretch that overlaps it or touches it within one second; false (and
    // nothing changed) otherwise or when the data does not fit the item.
    virtual bool ExtendItem(std::int64_t S, std::int64_t E, const TTimelineItemData& Data);
    virtual void Draw(QPainter& Canvas, const TRect& Rect, const TTimelineView& View) const = 0;

    TTimelineSubSection* SubSection() const { return owner_; }
    std::int64_t StartSecond() const { return start_; }
    std::int64_t EndSecond() const { return end_; }
    TDateTime StartTime() const { return SecondToDateTime(start_); }
    TDateTime EndTime() const { return SecondToDateTime(end_); }
    // The item's rectangle within Rect: at least one pixel wide, empty when outside.
    TRect DrawRect(const TRect& Rect, const TTimelineView& View) const;

protected:
    void Notify();

    TTimelineSubSection* owner_;
    std::int64_t start_;
    std::int64_t end_;
};

class TTimelineItemBar final : public TTimelineItem {
public:
    TTimelineItemBar(TTimelineSubSection* Owner, std::int64_t S, std::int64_t E, TColor AColor);
    int RowHeight() const override { return 8; }
    TTimelineItemType ItemType() const override { return itBar; }
    void Draw(QPainter& Canvas, const TRect& Rect, const TTimelineView& View) const override;
    TColor Color;
};

class TTimelineItemGraphic final : public TTimelineItem {
public:
    // Raises Exception "Invalid input data" unless Data holds one level per second of S..E.
    TTimelineItemGraphic(TTimelineSubSection* Owner, std::int64_t S, std::int64_t E,
                         const TTimelineGraphicData& Data);
    int RowHeight() const override { return 20; }
    TTimelineItemType ItemType() const override { return itGraphic; }
    bool ExtendItem(std::int64_t S, std::int64_t E, const TTimelineItemData& Data) override;
    void Draw(QPainter& Canvas, const TRect& Rect, const TTimelineView& View) const override;
    // The level of that second, 0 outside the item.
    int LevelAt(std::int64_t Second) const;
    const TTimelineGraphicData& Data() const { return data_; }

    TColor PenColor = 0x0000FF;
    TColor BackColor = 0xFFFFFF;

private:
    TTimelineGraphicData data_;
};

class TTimelineItemLabel final : public TTimelineItem {
public:
    TTimelineItemLabel(TTimelineSubSection* Owner, std::int64_t S, std::int64_t E,
                       const TTimelineLabelData& Data);
    int RowHeight() const override { return 24; }
    TTimelineItemType ItemType() const override { return itLabel; }
    void Draw(QPainter& Canvas, const TRect& Rect, const TTimelineView& View) const override;
    const TTimelineLabelData& Data() const { return data_; }

private:
    TTimelineLabelData data_;
};

class TTimelineSection;

class TTimelineSubSection {
public:
    TTimelineSubSection(TTimelineSection* Section, const QString& Name, const QString& Description);

    // Adds the stretch S..E as a new item or merges it into a neighbour (see the .cpp).
    bool AddItem(TDateTime S, TDateTime E, TTimelineItemType ItemType, TColor Color,
                 const TTimelineItemData& Data = {});
    void ClearItems();
    // The last item starting at or before T; 0 before the first item, -1 for an empty row.
    int SearchItemIndex(std::int64_t T) const;
    // The index at which an item starting at T is inserted (or the item starting exactly at T).
    int LocateItemPos(std::int64_t T) const;
    // The row's height for the visible window L..R (seconds): the row height of the first item
    // that meets the window, 0 when none does. Cached per exact window.
    int GetRowHeight(std::int64_t L, std::int64_t R);
    // Draws the items that meet L..R into Rect, at most one per column of an item's end.
    void DrawItems(QPainter& Canvas, const TRect& Rect, std::int64_t L, std::int64_t R) const;

    TTimelineSection* Section() const { return section_; }
    QString Name;
    QString Description;
    int Count() const { return static_cast<int>(items_.size()); }
    TTimelineItem* Item(int Index) const { return items_[static_cast<std::size_t>(Index)].get(); }
    // Called by items: clears the height cache and tells the section.
    void ItemChanged();

private:
    TTimelineSection* section_;
    std::vector<std::unique_ptr<TTimelineItem>> items_;
    bool cacheValid_ = false;
    std::int64_t cacheL_ = 0;
    std::int64_t cacheR_ = 0;
    int cacheHeight_ = 0;
};

class TTimelineProgressBar {
public:
    TTimelineProgressBar(TTimelineSection* Section, const QString& Name, const QString& Description);
    void SetData(int Min, int Max, int Progress, TColor InitialColor, TColor FinalColor);
    void SetProgress(int Value);

    TTimelineSection* Section() const { return section_; }
    QString Name;
    QString Description;
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Progress() const { return progress_; }
    TColor InitialColor() const { return initialColor_; }
    TColor FinalColor() const { return finalColor_; }

private:
    void Normalize();
    TTimelineSection* section_;
    int min_ = 0;
    int max_ = 100;
    int progress_ = 1;
    TColor initialColor_ = 0;
    TColor finalColor_ = 0;
};

class TTimelineSection {
public:
    // View may be null (a section on its own, as in tests): changes then go nowhere.
    TTimelineSection(TTimelineView* View, const QString& Name, const QString& Description);

    // Null for an empty name or one already present (without regard to case); else the new row,
    // appended when Position < 0 or beyond the end, else inserted at Position.
    TTimelineSubSection* AddSubSection(const QString& Name, const QString& Description, int Position = -1);
    TTimelineSubSection* LocateSubSection(const QString& Name) const;
    TTimelineProgressBar* LocateProgressBar(const QString& Name) const;
    void AddProgressBar(const QString& Name, const QString& Description);
    void DeleteProgressBar(const QString& Name);
    void SetSelected(bool Value);
    bool Selected() const { return selected_; }
    // The sum of the rows' heights plus 8 when any row is visible, else 0.
    int GetHeight(std::int64_t L, std::int64_t R);

    int SubSectionCount() const { return static_cast<int>(rows_.size()); }
    TTimelineSubSection* SubSection(int Index) const { return rows_[static_cast<std::size_t>(Index)].get(); }
    int ProgressBarCount() const { return static_cast<int>(bars_.size()); }
    TTimelineProgressBar* ProgressBar(int Index) const {
        return bars_[static_cast<std::size_t>(Index)].get();
    }
    TTimelineView* View() const { return view_; }
    void Changed();

    QString Name;
    QString Description;

private:
    TTimelineView* view_;
    bool selected_ = false;
    std::vector<std::unique_ptr<TTimelineSubSection>> rows_;
    std::vector<std::unique_ptr<TTimelineProgressBar>> bars_;
};
