// Fuzz target: the device and monitor records that arrive inside command frames (I/O devices and
// their status, failover monitors, global events). Reading arbitrary bytes must never crash or
// leak, and a record that reads whole must write back to the same record.
#include "domain/events/FailoverMonitors.h"
#include "domain/events/GlobalEvents.h"
#include "domain/events/IODevices.h"
#include "foundation/params/FuzzRoundTrip.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    FuzzReadAndWriteBack<TIODeviceData>(bytes);
    FuzzReadAndWriteBack<TIODeviceStatusData>(bytes);
    FuzzReadAndWriteBack<TFailoverServerMonitorData>(bytes);
    FuzzReadAndWriteBack<TGlobalEventData>(bytes);
    TIODeviceStatusDataList statuses;
    statuses.Deserialize(bytes);
    return 0;
}
