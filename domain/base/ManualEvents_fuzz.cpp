// Fuzz target: manual-event texts and older action texts from stored camera configurations, plain
// and as Base64 of zlib. Reading must never crash, leak or allocate beyond what the text holds.
#include "domain/base/ManualEvents.h"

#include <cstddef>
#include <cstdint>

// The first byte picks the reader, so that each input is read once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0: {
        TManualEventArray events;
        ParseManualEventsText(text, events, mtPlain);
        break;
    }
    case 1: {
        TManualEventArray events;
        ParseManualEventsText(text, events, mtCompressedBase64);
        break;
    }
    default: {
        TEventActions actions;
        actions.DeserializeOldFormat(text, false);
        TEventActionRecordArray records;
        actions.GetActions(records);
        break;
    }
    }
    return 0;
}
