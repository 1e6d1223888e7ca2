// Fuzz target: the blobs nested inside the export information record (the password block, the
// options, the camera list, one camera, a camera's watermark texts and data). The fuzzed bytes are
// placed into an otherwise valid record, chosen by the input's first byte, so that the reader
// reaches them; reading must never crash or leak, and a record that loads must save.
#include "player/start/ExportInformation.h"

#include "foundation/params/CommParams.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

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

// The camera list of one camera.
QByteArray CameraList(const QByteArray& Camera) {
    TCommParams list;
    list.CreateIntegerParam(QStringLiteral("Count"), 1);
    list.CreateBytesParam(QStringLiteral("Record1"), Camera);
    return list.Serialize();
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
        p.CreateBytesParam(QStringLiteral("Cameras"), CameraList(Camera(Slot, Fuzzed)));
    }
    return p.Serialize();
}

// A record with the fuzzed bytes in one slot, put together without rebuilding the record: each
// level around the slot is the blob before the slot's length field, the 32-bit length
// (little-endian) of what it holds, that, and the blob after it.
class TSplice {
public:
    explicit TSplice(TNestedSlot Slot) {
        // The levels, innermost first: the name of the bytes parameter that holds the level below,
        // and the blob of the level with that parameter empty.
        std::vector<std::pair<QString, QByteArray>> levels;
        const QByteArray none;
        switch (Slot) {
        case nsEncryption:
            levels = {{QStringLiteral("Encryption"), Record(Slot, none)}};
            break;
        case nsOptions:
            levels = {{QStringLiteral("Options"), Record(Slot, none)}};
            break;
        case nsCameras:
            levels = {{QStringLiteral("Cameras"), Record(Slot, none)}};
            break;
        case nsCamera:
            levels = {{QStringLiteral("Record1"), CameraList(none)},
                      {QStringLiteral("Cameras"), Record(nsCameras, none)}};
            break;
        case nsUserWatermark:
        case nsExportWatermark:
            levels = {{Slot == nsUserWatermark ? QStringLiteral("UserWatermark")
                                               : QStringLiteral("ExportWatermark"),
                       Camera(Slot, none)},
                      {QStringLiteral("Record1"), CameraList(none)},
                      {QStringLiteral("Cameras"), Record(nsCameras, none)}};
            break;
        }
        for (const auto& [name, blob] : levels) {
            // The empty bytes parameter: its name's length, the name, the type and a zero length.
            QByteArray field(1, char(name.size()));
            field += name.toLatin1();
            field += char(ptBytes);
            field += QByteArray(4, '\0');
            const qsizetype at = blob.indexOf(field);
            if (at < 0 || blob.indexOf(field, at + 1) >= 0)
                std::abort();
            heads_.push_back(blob.left(at + field.size() - 4));
            tails_.push_back(blob.mid(at + field.size()));
        }
        if (heads_.size() > kMaxLevels)
            std::abort();
        // The splice must give what building the record gives.
        const QByteArray probe("probe");
        if (Make(probe) != Record(Slot, probe))
            std::abort();
    }

    QByteArray Make(QByteArrayView Fuzzed) const {
        qsizetype size = Fuzzed.size();
        std::uint32_t lengths[kMaxLevels];
        for (std::size_t k = 0; k < heads_.size(); ++k) {
            lengths[k] = std::uint32_t(size);
            size += heads_[k].size() + 4 + tails_[k].size();
        }
        QByteArray out;
        out.reserve(size);
        for (std::size_t k = heads_.size(); k-- > 0;) {
            out += heads_[k];
            for (int b = 0; b < 4; ++b)
                out += char((lengths[k] >> (8 * b)) & 0xff);
        }
        out += Fuzzed;
        for (const QByteArray& tail : tails_)
            out += tail;
        return out;
    }

private:
    static constexpr std::size_t kMaxLevels = 3;
    std::vector<QByteArray> heads_, tails_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TSplice splices[] = {TSplice(nsEncryption),    TSplice(nsOptions),
                                      TSplice(nsCameras),       TSplice(nsCamera),
                                      TSplice(nsUserWatermark), TSplice(nsExportWatermark)};
    if (size == 0)
        return 0;
    const auto slot = TNestedSlot(data[0] % 6);
    const QByteArrayView fuzzed(data + 1, qsizetype(size - 1));
    TMediaPlayerExportInformation info;
    if (info.Load(splices[slot].Make(fuzzed)))
        info.Save();
    return 0;
}
