// The bookmark records the timeline shows and jumps between: a bookmark, the bookmark with its
// cameras, a list kept sorted by start, and the display colours of the twelve standard colours.
//
// Contract:
//  1. Plain data; a list belongs to one thread at a time.
//  2. LocateBookmark never raises: -1 when no bookmark answers the search.
#pragma once

#include "foundation/params/SimpleDataList.h"
#include "platform/base/DateTime.h"
#include "ui/timeline/TimelineModel.h"

#include <QString>
#include <QStringList>

#include <vector>

struct TBookmarkDBData {
    QString HashCode;
    QString Title;
    TColor Color = 0;
    TDateTime StartDate = -1.0;
    TDateTime EndDate = -1.0;
    QString Remarks;
    QString User;
};

struct TBookmarkData {
    TBookmarkDBData Bookmark;
    QStringList Cameras;
    bool LockRecording = false;
    bool LockRecordingExpirationEnabled = false;
    TDateTime LockRecordingExpiration = 0;
    QStringList LockRecordings;
};

using TSerializableBookmarkDataList = std::vector<TBookmarkData>;

class TSortedBookmarkDBDataList {
public:
    // Inserts after every bookmark starting at or before the new one's start.
    void Add(const TBookmarkDBData& Item);
    int Count() const { return static_cast<int>(items_.size()); }
    TBookmarkDBData Item(int Index) const { return items_[static_cast<std::size_t>(Index)]; }
    // Start dates compare to the millisecond.
    int LocateBookmark(TBinarySearchType SearchType, TDateTime Time) const;

private:
    std::vector<TBookmarkDBData> items_;
};

// The lighter colour and the text colour of a standard bookmark colour; 0 for other colours.
TColor GetBookmarkLightColor(TColor Color);
TColor GetBookmarkFontColor(TColor Color);
