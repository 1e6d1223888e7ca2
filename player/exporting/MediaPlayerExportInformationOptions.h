// The groups the export information form shows, kept apart from the form so that callers that
// only choose them need no widget headers.
#pragma once

#include "foundation/params/Rtti.h"

#include <cstdint>

// The groups the form shows (the data, the protection, protection forced on, the watermark).
enum TMediaPlayerExportInformationOption : std::uint8_t {
    esExportData,
    esEncryption,
    esForceEncryption,
    esWatermark,
};
KESTROVA_ENUM_NAMES(TMediaPlayerExportInformationOption, esExportData, esEncryption, esForceEncryption,
                    esWatermark);

// A set of its own, apart from the record's options (`TMediaPlayerExportInformationOptions`).
using TMediaPlayerExportInformationFormOptions = TSet<TMediaPlayerExportInformationOption>;
