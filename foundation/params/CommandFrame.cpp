#include "foundation/params/CommandFrame.h"

#include "foundation/params/CommParams.h"
#include "platform/base/AnsiText.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr uint8_t kMagic[4] = {0xD1, 0x51, 0xF0, 0x27};
constexpr uint8_t kFrameVersion = 1;
// Version, name length and blob length: the bytes the length field counts besides name and blob.
constexpr uint32_t kLengthFieldOverhead = 6;

} // namespace

QByteArray EncodeCommandFrame(const QString& command, const TCommParams* params) {
    const QByteArray blob = params ? params->Serialize() : QByteArray();
    const AnsiString name = ToAnsi(command).left(255);
    const uint32_t nameLength = uint32_t(name.size());
    const uint32_t blobLength = uint32_t(blob.size());

    QByteArray frame(qsizetype(nameLength + blobLength + 14), Qt::Uninitialized);
    char* out = frame.data();
    std::memcpy(out, kMagic, 4);
    qToBigEndian(nameLength + blobLength + kLengthFieldOverhead, out + 4);
    out[8] = char(kFrameVersion);
    out[9] = char(nameLength);
    std::memcpy(out + 10, name.constData(), nameLength);
    qToBigEndian(blobLength, out + 10 + nameLength);
    if (blobLength != 0)
        std::memcpy(out + 14 + nameLength, blob.constData(), blobLength);
    return frame;
}

int32_t DecodeCommandFrame(const uint8_t* data, int32_t length, QString& command, TCommParams& params,
                           int32_t* needed) {
    params.ClearParams();
    // Each wait names the length at which the part of the frame it waits for is there.
    const auto wait = [needed](int64_t total) {
        if (needed != nullptr)
            *needed = int32_t(total);
        return 0;
    };
    if (length < kCommandFrameHeaderSize)
        return wait(kCommandFrameHeaderSize);
    if (std::memcmp(data, kMagic, 4) != 0)
        return -1;
    // Sizes are compared in 64 bits, so no declared length can wrap around the bytes at hand.
    const int64_t available = length;
    const uint32_t declaredLength = qFromBigEndian<uint32_t>(data + 4);
    if (declaredLength > kMaxCommandFrameLength)
        return -1;
    if (int64_t(declaredLength) > available - 8)
        return wait(int64_t(declaredLength) + 8);
    if (data[8] != kFrameVersion)
        return -1;
    const uint32_t nameLength = data[9];
    if (int64_t(nameLength) > available - 10)
        return wait(int64_t(nameLength) + 10);
    if (available - 10 - int64_t(nameLength) < 4)
        return wait(int64_t(nameLength) + 14);
    const uint32_t blobLength = qFromBigEndian<uint32_t>(data + 10 + nameLength);
    // The length field need not match the name and blob, so the blob is bounded on its own.
    if (uint64_t(nameLength) + blobLength + kLengthFieldOverhead > kMaxCommandFrameLength)
        return -1;
    if (int64_t(blobLength) > available - 14 - int64_t(nameLength))
        return wait(int64_t(nameLength) + blobLength + 14);
    if (blobLength != 0 && !params.Deserialize(data + 14 + nameLength, int32_t(blobLength)))
        return -1;
    command = FromAnsi(AnsiString(reinterpret_cast<const char*>(data + 10), qsizetype(nameLength)));
    return int32_t(nameLength + blobLength + 14);
}
