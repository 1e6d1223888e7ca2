// The screen-view records: which object each pane of a screen shows, as the matrix receives its
// objects and as saved views list them.
//
// Contract: plain values without thread affinity.
#pragma once

#include "domain/objects/SystemObjects.h"

#include <QList>
#include <QString>

// One pane's object of a screen view.
struct TScreenViewObjectData {
    QString ID;
    TSystemObjectType ObjectType = soUnknown;
    QString Data;

    friend bool operator==(const TScreenViewObjectData&, const TScreenViewObjectData&) = default;
};

// A screen view: one entry per pane position (entries of type soUnknown leave their pane empty)
// and the view's configuration text.
struct TScreenViewData {
    QList<TScreenViewObjectData> Objects;
    QString Config;
};
