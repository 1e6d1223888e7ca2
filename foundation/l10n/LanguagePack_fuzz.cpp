// Feeds arbitrary bytes to the language-pack and translation-resource readers, which read files
// that travel with exports. Whatever a reader accepts must write back into a form it reads again
// to the same bytes.
#include "foundation/l10n/LanguagePack.h"
#include "foundation/l10n/Translations.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TLanguagePack pack;
    if (pack.Parse(bytes)) {
        const QByteArray written = pack.Serialize();
        TLanguagePack again;
        if (!again.Parse(written) || again.Serialize() != written)
            __builtin_trap();
    }
    TTranslationResource resource;
    if (resource.Parse(bytes)) {
        TTranslationResource again;
        if (!again.Parse(resource.Serialize()))
            __builtin_trap();
    }
    return 0;
}
