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
#include <iterator>

namespace {

void ReadStatusList(const QByteArray& bytes) {
    TIODeviceStatusDataList statuses;
    statuses.Deserialize(bytes);
}

} // namespace

// The first byte picks the reader, so that each input is read once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr void (*Readers[])(const QByteArray&) = {
        &FuzzReadAndWriteBack<TIODeviceData>,
        &FuzzReadAndWriteBack<TIODeviceStatusData>,
        &FuzzReadAndWriteBack<TFailoverServerMonitorData>,
        &FuzzReadAndWriteBack<TGlobalEventData>,
        &ReadStatusList,
    };
    if (size == 0)
        return 0;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    Readers[data[0] % std::size(Readers)](bytes);
    return 0;
}
