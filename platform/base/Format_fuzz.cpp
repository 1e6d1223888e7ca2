// Fuzz target: any pattern (translation texts are data) either formats or raises EConvertError,
// and a pattern without "%" comes back unchanged.
#include "platform/base/Exception.h"
#include "platform/base/Format.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The text arguments are made once; each input only shares them.
    static const FormatArg camera(u"camera");
    static const FormatArg letter(QChar(u'x'));
    const QString pattern =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const QString text = Format(pattern, {42, std::int64_t{-7}, 2.5, camera, letter, 3});
        if (!pattern.contains(u'%') && text != pattern)
            std::abort();
    } catch (const EConvertError&) {
    }
    return 0;
}
