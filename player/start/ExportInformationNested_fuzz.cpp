// Fuzz target: the blobs nested inside the export information record (the password block, the
// options, the camera list, one camera, a camera's watermark texts and data). The fuzzed bytes are
// placed into an otherwise valid record, chosen by the input's first byte, so that the reader
// reaches them; reading must never crash or leak, and a record that loads must save.
#include "player/start/ExportInformation.h"

#include "foundation/params/CommParams.h"

#include <cstddef>
#include <cstdint>

namespace {

enum TNestedSlot : std::uint8_t {
    nsEncryption,
    nsOptions,
    nsCameras,
    nsCamera,
    nsUserWatermark,
    nsExportWatermark
};

// A camera record with its required fields, the fuzzed bytes in the chosen slot.
QByteArray Camera(TNestedSlot Slot, const QByteArray& Fuzzed) {
    if (Slot == nsCamera)
        return Fuzzed;
    static const QByteArray watermark = TCameraWatermarkData().Save();
    TCommParams p;
    p.CreateStringParam(QStringLiteral("Name"), QStringLiteral("Cam 1"));
    p.CreateIntegerParam(QStringLiteral("360DewarpEngine"), 0);
    p.CreateBytesParam(QStringLiteral("UserWatermark"), Slot == nsUserWatermark ? Fuzzed : watermark);
    p.CreateBytesParam(QStringLiteral("ExportWatermark"), Slot == nsExportWatermark ? Fuzzed : watermark);
    return p.Serialize();
}

// The record with its required fields, the fuzzed bytes in the chosen slot. The default blobs are
// made once: the password block's costs a cipher's key set-up.
QByteArray Record(TNestedSlot Slot, const QByteArray& Fuzzed) {
    static const QByteArray encryption = TMediaPlayerExportInformationEncryption().Save();
    static const QByteArray options = TMediaPlayerExportInformationOptions().Save();
    TCommParams p;
    p.CreateDateTimeParam(QStringLiteral("StartTime"), 44087.25);
    p.CreateDateTimeParam(QStringLiteral("EndTime"), 44087.5);
    p.CreateBytesParam(QStringLiteral("Encryption"), Slot == nsEncryption ? Fuzzed : encryption);
    p.CreateBytesParam(QStringLiteral("Options"), Slot == nsOptions ? Fuzzed : options);
    if (Slot == nsCameras) {
        p.CreateBytesParam(QStringLiteral("Cameras"), Fuzzed);
    } else if (Slot != nsEncryption && Slot != nsOptions) {
        TCommParams list;
        list.CreateIntegerParam(QStringLiteral("Count"), 1);
        list.CreateBytesParam(QStringLiteral("Record1"), Camera(Slot, Fuzzed));
        p.CreateBytesParam(QStringLiteral("Cameras"), list.Serialize());
    }
    return p.Serialize();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const auto slot = TNestedSlot(data[0] % 6);
    const QByteArray fuzzed(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    TMediaPlayerExportInformation info;
    if (info.Load(Record(slot, fuzzed)))
        info.Save();
    return 0;
}
