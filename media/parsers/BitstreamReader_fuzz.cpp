#include "media/parsers/BitstreamReader.h"

#include <cstddef>
#include <cstdint>

// Drives both readers with a read plan taken from the input itself. The two top bits of the last
// byte choose, for each reader, whether a failure raises or marks the reader failed: the parsers
// use both forms, and an exception on every input would cost more than its reads. Either way the
// plan ends at the first failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    for (int kind = 0; kind < 2; ++kind) {
        TBitstreamReader plain;
        TH26XBitstreamReader h26x;
        TBitstreamReader& reader = kind == 0 ? plain : static_cast<TBitstreamReader&>(h26x);
        reader.SetRaising(((data[size - 1] >> (6 + kind)) & 1) != 0);
        try {
            reader.Init(data, static_cast<std::uint32_t>(size));
            for (std::size_t i = 0; i < size && !reader.Failed(); ++i) {
                const int op = data[i] & 3;
                const int num = data[i] >> 2;
                if (op == 0)
                    reader.GetBits(num);
                else if (op == 1)
                    reader.GetUE();
                else if (op == 2)
                    reader.GetSE();
                else
                    reader.SkipBits(num);
            }
        } catch (const Exception&) {
        }
    }
    return 0;
}
