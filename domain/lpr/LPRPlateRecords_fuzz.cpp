// Fuzz target: the plate records a server sends: an engine's plate with its characters, plate
// lists, registered plates and their bulk import, category groups. Reading must never crash, leak
// or make more entries than the blob holds parameters; what reads must write again and read the
// same.
// Seeds: tests/fixtures/lpr/plate-records
#include "domain/lpr/LPRData.h"
#include "domain/lpr/LPRPlateLists.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// No count may give more entries than the blob has bytes.
void Bounded(qsizetype entries, size_t size) {
    if (entries > qsizetype(size))
        std::abort();
}

// A record that reads must write a blob that reads back to an equal record.
template <typename Record>
void ReadAndCompareBack(Record& record, const QByteArray& bytes) {
    if (!record.Deserialize(bytes))
        return;
    Record again;
    if (!again.Deserialize(record.Serialize()) || !(again == record))
        std::abort();
}

} // namespace

// The last byte picks the reader, so that each input is read once; the blob is the bytes before it.
// Each seed is a stored record followed by the byte of its own reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t blobSize = size - 1;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(blobSize));

    switch (data[size - 1] % 4) {
    case 0: {
        TLPRCustomLicensePlateData plate;
        ReadAndCompareBack(plate, bytes);
        Bounded(plate.Tips.size(), blobSize);
        break;
    }
    case 1: {
        TLPRListDataList lists;
        lists.Deserialize(bytes);
        Bounded(lists.Count(), blobSize);
        for (int i = 0; i < lists.Count(); ++i)
            Bounded(lists.GetItem(i).LicensePlates.Count() + lists.GetItem(i).Masks.Count(), blobSize);
        lists.Serialize(true);
        break;
    }
    case 2: {
        TLPRPlateImportFromFileList imports;
        imports.Deserialize(bytes);
        Bounded(imports.Count(), blobSize);
        imports.Serialize();
        break;
    }
    default: {
        TLPRPlateCategoryGroupData group;
        ReadAndCompareBack(group, bytes);
        Bounded(group.Categories.size(), blobSize);
        break;
    }
    }
    return 0;
}
