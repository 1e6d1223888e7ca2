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
#include <iterator>

namespace {

template <typename List>
void Load(const TCommParams& params, int limit) {
    List list;
    LoadCompressedList(params, QStringLiteral("List"), list);
    if (list.Count() > limit)
        std::abort();
}

} // namespace

// The first byte picks the list, so that each payload is inflated and read once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr void (*Loads[])(const TCommParams&, int) = {
        &Load<TUserDataList>,           &Load<TUserGroupDataList>,
        &Load<TDomainUserDataList>,     &Load<TAuditList>,
        &Load<TClientObjectStatusList>, &Load<TMobileCameraServerDeviceConnectionInfoList>,
    };
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const auto load = Loads[data[0] % std::size(Loads)];
    for (const QByteArray& payload : {bytes, CompressBytes(bytes)}) {
        TCommParams params;
        params.CreateBytesParam(QStringLiteral("List"), payload);
        TCommParams blob;
        blob.Deserialize(DecompressBytes(payload));
        load(params, blob.Count());
    }
    return 0;
}
