/*
 * Turns a stored text into manual events in two levels of unpacking. `ParseManualEventsText`
 * obtains the plain list, sizes the array and lets `ParseManualEvent` fill the entries in place,
 * so an event that fails keeps its partial content. Both stored action forms are handed to
 * `TEventActions::Deserialize`, which chooses between them.
 */
#include "domain/base/ManualEvents.h"

#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/PackedStrings.h"

#include <QStringList>
#include <algorithm>

namespace {

// Reads event `number` into `event`; false when its item is missing or empty or its name blank.
bool ParseManualEvent(const QStringList& items, int number, TManualEvent& event) {
    const QString value = FindNamedValue(items, QStringLiteral("EV%1").arg(number));
    if (value.isEmpty())
        return false;
    QStringList fields;
    UnpackWholeStringList(value, fields);
    event.Name = FindNamedValue(fields, QStringLiteral("NO"));
    event.Description = FindNamedValue(fields, QStringLiteral("DE"));
    event.EventActions.Deserialize(Base64ToBytes(FindNamedValue(fields, QStringLiteral("EA"))),
                                   FindNamedValue(fields, QStringLiteral("AC")), false);
    // Checked last, so an event with a blank name still keeps its description and actions.
    return !TrimBlanks(event.Name).isEmpty();
}

} // namespace

bool ParseManualEventsText(const QString& text, TManualEventArray& events, TManualEventsTextForm form) {
    const QString list = form == mtCompressedBase64 ? DecompressTextFromBase64(text) : text;
    QStringList items;
    UnpackWholeStringList(list, items);

    bool numeric = false;
    const int declared = FindNamedValue(items, QStringLiteral("CO")).toInt(&numeric);
    const int count = numeric ? declared : 0;
    // Without this, `resize` would keep the caller's earlier entries.
    events.clear();
    if (count < 0)
        return false;
    // "CO" counts as an item too: with "EV1" alone beside it, at most two entries are made.
    events.resize(std::min<qsizetype>(count, items.size()));
    for (int i = 0; i < events.size(); ++i) {
        if (!ParseManualEvent(items, i + 1, events[i]))
            return false;
    }
    return events.size() == count;
}
