// The screen-view records: which object each pane of a screen view shows, and the steps of a
// sequence view, as the screen matrix receives them and as saved views list them. Their stored
// texts are read and written in ScreenViews.h.
//
// Contract: plain values without thread affinity.
#pragma once

#include "domain/objects/SystemObjects.h"

#include <QList>
#include <QString>
#include <cstdint>

// The most panes a view holds: those of the largest screen style, 64 x 64 cells.
inline constexpr int kMaxScreenViewObjects = 64 * 64;

// One pane's object; `soUnknown` marks an empty pane.
struct TScreenViewObjectData {
    QString ID;
    TSystemObjectType ObjectType = soUnknown;
    QString Data;

    void SetDefaults() { *this = GetDefaults(); }
    static TScreenViewObjectData GetDefaults() { return {}; }
    // The name and the server of the object reference in `ID` (foundation/util/PackedStrings.h);
    // empty when the identifier holds none.
    QString GetObjectIDName() const;
    QString GetObjectIDServer() const;
    // All three equal, the texts compared exactly.
    bool Compare(const TScreenViewObjectData& CompareTo) const { return *this == CompareTo; }
    friend bool operator==(const TScreenViewObjectData&, const TScreenViewObjectData&) = default;
};

// Element k is the object of pane k of the view's screen style.
using TScreenViewObjectsDataList = QList<TScreenViewObjectData>;

struct TScreenViewData {
    TScreenViewObjectsDataList Objects;
    // Handed unchanged to the screen matrix with each object.
    QString Config;

    // The names of the objects of the occupied panes, in pane order, joined by ", "; objects
    // whose identifier names none are left out.
    QString GetObjectNames() const;
    // The servers of the objects of the occupied panes, each once (without regard to case) in the
    // order first met, joined by ", ".
    QString GetObjectServerIDs() const;
};

// One step of a sequence view: a screen object shown alone, or a view (`soUserScreenView`,
// `soPublicScreenView`) on the screen style `ScreenStyle`, for `Interval` seconds.
struct TTimerScreenViewObjectData {
    int32_t ScreenStyle = 0;
    TSystemObjectType ObjectType = soUnknown;
    QString ID;
    int32_t Interval = 0;
};
using TTimerScreenViewObjectDataList = QList<TTimerScreenViewObjectData>;
struct TTimerScreenViewData {
    TTimerScreenViewObjectDataList Objects;
};
