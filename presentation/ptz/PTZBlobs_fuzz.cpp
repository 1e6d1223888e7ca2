// Fuzz target: the patrol preset, patrol scheme and auxiliary command lists that camera records
// carry, and the scheme lookup the patrol runs over them. Reading must never crash, leak or
// allocate beyond what the blob holds.
#include "presentation/ptz/PTZLibrary.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray blob(reinterpret_cast<const char*>(data), qsizetype(size));
    TPTZPatrolPresetList presets;
    presets.Deserialize(blob);
    TPTZAuxiliaryCommandList commands;
    commands.Deserialize(blob);
    TPTZPatrolSchemeList schemes;
    schemes.Deserialize(blob);
    for (int i = 0; i < schemes.Count(); ++i)
        presets.Deserialize(schemes.GetItem(i).PresetList);
    TPTZPatrolScheme scheme;
    FindPTZPatrolScheme(blob, QStringLiteral("ronda"), scheme);
    return 0;
}
