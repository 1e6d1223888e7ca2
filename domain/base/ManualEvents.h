// Manual events: named events with a description and actions that an operator fires by hand. A
// camera stores them as one text, a packed list of named values, usually compressed and
// Base64-encoded:
//   "CO"             the number of events, in decimal;
//   "EV1", "EV2" ... one event each, itself a packed list of named values: "NO" the name, "DE"
//                    the description, "EA" the actions' parameter blob in Base64, "AC" the
//                    actions in the older action text of configurations written before "EA".
// Names are matched without regard to case; the first item of a name counts.
//
// Contract: free function and value types, no shared state; nothing here raises.
#pragma once

#include "domain/base/EventActions.h"

#include <QList>
#include <QString>

struct TManualEvent {
    QString Name;
    QString Description;
    TEventActions EventActions;

    friend bool operator==(const TManualEvent&, const TManualEvent&) = default;
};

using TManualEventArray = QList<TManualEvent>;

enum TManualEventsTextForm {
    mtPlain,            // the packed list as it is
    mtCompressedBase64, // Base64 of the zlib-compressed UTF-8 text
};

// Fills `events` from a manual-event text and tells whether every event was read.
//  - A compressed text that does not decompress reads as an empty text: no events, true.
//  - The array gets as many (empty) entries as "CO" gives (a missing or non-numeric count is 0),
//    but never more than the text has items, since each event needs an item of its own: a forged
//    count cannot make the array huge, and the result is then false.
//  - A negative count gives no events and false.
//  - Events are read in order; at the first one whose item is missing or empty, or whose name
//    is blank, reading stops with false. That event keeps what was read for it (its name,
//    blanks included), the later entries stay empty, and the earlier ones are complete.
//  - An event's actions come from "EA" when it decodes to bytes, otherwise from the older text
//    "AC" (not compressed); an event with neither gets an empty action set.
bool ParseManualEventsText(const QString& text, TManualEventArray& events, TManualEventsTextForm form);
