// Fuzz target: the compressed lists that command sets carry. The input is taken both as the
// compressed payload and as the inflated list blob; reading must never crash, leak or make more
// items than the blob holds parameters.
#include "domain/base/CompressedLists.h"
#include "domain/commands/MobileCameraServer.h"
#include "domain/events/ClientObjectStatus.h"
#include "domain/objects/Audit.h"
#include "domain/objects/UserCommands.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

template <typename List>
void Load(const TCommParams& params, int limit) {
    List list;
    LoadCompressedList(params, QStringLiteral("List"), list);
    if (list.Count() > limit)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QByteArray& payload : {bytes, CompressBytes(bytes)}) {
        TCommParams params;
        params.CreateBytesParam(QStringLiteral("List"), payload);
        TCommParams blob;
        blob.Deserialize(DecompressBytes(payload));
        const int limit = blob.Count();
        Load<TUserDataList>(params, limit);
        Load<TUserGroupDataList>(params, limit);
        Load<TDomainUserDataList>(params, limit);
        Load<TAuditList>(params, limit);
        Load<TClientObjectStatusList>(params, limit);
        Load<TMobileCameraServerDeviceConnectionInfoList>(params, limit);
    }
    return 0;
}
