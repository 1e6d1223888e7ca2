// Fuzz target: the device and monitor records that arrive inside command frames (I/O devices and
// their status, failover monitors, global events). Reading arbitrary bytes must never crash or
// leak, and a record that reads whole must write back to the same record.
#include "domain/events/FailoverMonitors.h"
#include "domain/events/GlobalEvents.h"
#include "domain/events/IODevices.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

template <typename Record>
void ReadAndWriteBack(const QByteArray& data) {
    Record record;
    if (!record.Deserialize(data))
        return;
    // Compared as blobs: a coordinate may be NaN.
    const QByteArray written = record.Serialize();
    Record again;
    if (!again.Deserialize(written) || again.Serialize() != written)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    ReadAndWriteBack<TIODeviceData>(bytes);
    ReadAndWriteBack<TIODeviceStatusData>(bytes);
    ReadAndWriteBack<TFailoverServerMonitorData>(bytes);
    ReadAndWriteBack<TGlobalEventData>(bytes);
    TIODeviceStatusDataList statuses;
    statuses.Deserialize(bytes);
    return 0;
}
