// Fuzz target: manual-event texts and older action texts from stored camera configurations, plain
// and as Base64 of zlib. Reading must never crash, leak or allocate beyond what the text holds.
#include "domain/base/ManualEvents.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TManualEventArray events;
    ParseManualEventsText(text, events, mtPlain);
    ParseManualEventsText(text, events, mtCompressedBase64);
    TEventActions actions;
    actions.DeserializeOldFormat(text, false);
    TEventActionRecordArray records;
    actions.GetActions(records);
    return 0;
}
