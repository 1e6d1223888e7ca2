// Fuzz target: command frames from peers. Decoding must never crash, never read past the bytes
// given, and take a frame whole or not at all.
#include "foundation/params/CommParams.h"
#include "foundation/params/CommandFrame.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > INT32_MAX)
        return 0;
    QString command;
    TCommParams params;
    const int32_t result = DecodeCommandFrame(data, int32_t(size), command, params);
    if (result <= 0) {
        if (result < -1 || params.Count() != 0 || !command.isEmpty())
            std::abort();
        return 0;
    }
    const uint32_t nameLength = data[9];
    if (size_t(result) > size || uint32_t(result) < nameLength + 14 ||
        uint32_t(result) - 8 > kMaxCommandFrameLength || command.size() != qsizetype(nameLength))
        std::abort();
    // The parameters read back must make a frame that reads back the same.
    const QByteArray again = EncodeCommandFrame(command, &params);
    QString againCommand;
    TCommParams againParams;
    if (DecodeCommandFrame(reinterpret_cast<const uint8_t*>(again.constData()), int32_t(again.size()),
                           againCommand, againParams) != int32_t(again.size()) ||
        againParams.Serialize() != params.Serialize())
        std::abort();
    return 0;
}
