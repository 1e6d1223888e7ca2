// Fuzz target: per-object rights texts from peers, plain and as Base64 of zlib. Reading must never
// crash, leak or size the rights beyond the items the text holds, and what it reads must write
// back to a text that reads the same.
#include "domain/objects/Users.h"
#include "foundation/util/GeneralFunctions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const TRightsTextForm form : {rfPlain, rfCompressed}) {
        TSystemObjectsRightsList rights;
        const bool complete = TextToSystemObjectsRights(text, form, rights);
        // Every right needs an item of at least three characters of the plain text.
        const QString plain = form == rfCompressed ? DecompressTextFromBase64(text) : text;
        if (rights.Rights.size() > plain.size() / 3 + 1)
            std::abort();
        TSystemObjectsRightsList again;
        if (complete && (!TextToSystemObjectsRights(SystemObjectsRightsToText(rights, form), form, again) ||
                         again != rights))
            std::abort();
    }
    return 0;
}
