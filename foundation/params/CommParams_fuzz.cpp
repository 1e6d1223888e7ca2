// Fuzz target: parameter blobs from files and peers. Deserialize must never crash or leak, and a
// successful parse must serialize to a blob that parses back to the same parameters, each of
// which its own name finds (a blob that holds a name twice does not parse, and answers no lookup).
#include "foundation/params/CommParams.h"
#include "foundation/params/SimpleDataList.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > INT32_MAX)
        return 0;
    TCommParams params;
    if (!params.Deserialize(data, int32_t(size))) {
        // Only a blob that holds a name twice leaves its parameters, and then no lookup answers.
        if (params.Count() != 0) {
            try {
                params.FindParam(params.Param(0).Name());
                std::abort();
            } catch (const EListError&) {
            }
        }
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
        if (params.FindParam(params.Param(i).Name()) != &params.Param(i))
            std::abort();
    }
    return 0;
}
