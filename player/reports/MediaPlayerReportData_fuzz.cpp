// Reads arbitrary bytes as a snapshot-report record: the reader never raises, and a record it
// accepts writes out to bytes that read back to the same record.
#include "player/reports/MediaPlayerReport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMediaPlayerReportData record;
    if (!record.Deserialize(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))))
        return 0;
    TMediaPlayerReportData again;
    if (!again.Deserialize(record.Serialize()))
        std::abort();
    if (again.CompanyName != record.CompanyName || again.CameraName != record.CameraName ||
        again.CaptureTime != record.CaptureTime || again.OperatorName != record.OperatorName ||
        again.OperatorNotes != record.OperatorNotes || again.Image != record.Image)
        std::abort();
    return 0;
}
