// Fuzz target: the compressed lists that command sets carry. The input is taken both as the
// compressed payload and as the inflated list blob; reading must never crash, leak or make more
// items than the blob holds parameters.
#include "domain/base/CompressedLists.h"
#include "domain/commands/MobileCameraServer.h"
#include "domain/events/ClientObjectStatus.h"
#include "domain/objects/Audit.h"
#include "domain/objects/UserCommands.h"

#include <zlib.h>

#include <algorithm>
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

// The bytes as a zlib stream of stored blocks, as the compressing side may send them: it inflates
// to the bytes like any other stream, and is made without a compressor's state (hundreds of KiB set
// up for each input). Empty bytes give an empty payload, as they do when compressed.
QByteArray StoredStream(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return {};
    constexpr qsizetype kLargestBlock = 65535;
    QByteArray out;
    out.reserve(bytes.size() + 6 + 5 * (bytes.size() / kLargestBlock + 1));
    out.append(char(0x78)).append(char(0x01));
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype length = std::min(kLargestBlock, bytes.size() - at);
        const bool last = at + length == bytes.size();
        const auto size = std::uint16_t(length);
        const auto inverse = std::uint16_t(~size);
        out.append(char(last ? 1 : 0));
        out.append(char(size & 0xFF)).append(char(size >> 8));
        out.append(char(inverse & 0xFF)).append(char(inverse >> 8));
        out.append(bytes.constData() + at, length);
        at += length;
    }
    const uLong check = adler32(1, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((check >> shift) & 0xFF));
    return out;
}

// The parameters a blob holds.
int ParamCount(const QByteArray& blob) {
    TCommParams params;
    params.Deserialize(blob);
    return params.Count();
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
    // The bytes as they are (inflating them mostly fails), then compressed: that payload inflates to
    // the bytes themselves.
    const struct {
        QByteArray Payload;
        int Limit;
    } rounds[] = {{bytes, ParamCount(DecompressBytes(bytes))}, {StoredStream(bytes), ParamCount(bytes)}};
    for (const auto& round : rounds) {
        TCommParams params;
        params.CreateBytesParam(QStringLiteral("List"), round.Payload);
        load(params, round.Limit);
    }
    return 0;
}
