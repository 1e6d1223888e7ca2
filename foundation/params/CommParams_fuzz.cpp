// Fuzz target: parameter blobs from files and peers. Deserialize must never crash or leak, and a
// successful parse must serialize to a blob that parses back to the same parameters.
#include "foundation/params/CommParams.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > INT32_MAX)
        return 0;
    TCommParams params;
    if (!params.Deserialize(data, int32_t(size))) {
        if (params.Count() != 0)
            std::abort();
        return 0;
    }
    const QByteArray blob = params.Serialize();
    TCommParams again;
    if (!again.Deserialize(blob) || again.Count() != params.Count() || again.Serialize() != blob)
        std::abort();
    for (int32_t i = 0; i < params.Count(); ++i) {
        if (again.Param(i).AnsiName() != params.Param(i).AnsiName() ||
            again.Param(i).ParamType() != params.Param(i).ParamType())
            std::abort();
        params.FindParam(params.Param(i).Name());
    }
    return 0;
}
