// Fuzz target: a recognised plate from an LPR server, the blob that carries its date, texts, the
// engine's plate data and its JPEG picture. Reading must never crash, leak or allocate beyond the
// picture bound, whatever the picture's header declares; what reads must write again.
// Seeds: tests/fixtures/lpr
#include "domain/lpr/LPRData.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TLPRLicensePlateData recognition;
    if (recognition.Deserialize(bytes)) {
        if (recognition.Image.Bpp() != 24 ||
            int64_t(recognition.Image.Width()) * recognition.Image.AbsHeight() > kMaxLPRImagePixels)
            std::abort();
        recognition.Serialize();
    }
    return 0;
}
