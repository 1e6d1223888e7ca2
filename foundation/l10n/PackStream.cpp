/*
 * Turns pack bytes into integers, byte blocks and counts, and back. Reads go through ReadUnsigned
 * or ReadRaw, which alone advance the position.
 */
#include "foundation/l10n/PackStream.h"

uint64_t TPackReader::ReadUnsigned(int size) {
    if (!ok_ || Remaining() < size) {
        ok_ = false;
        return 0;
    }
    uint64_t value = 0;
    // The lowest byte comes first: the bytes 34 12 (hex) read as 0x1234.
    for (int i = 0; i < size; ++i)
        value |= uint64_t(static_cast<uint8_t>(data_[pos_ + i])) << (8 * i);
    pos_ += size;
    return value;
}

QByteArray TPackReader::ReadRaw(qsizetype size) {
    if (!ok_ || size < 0 || Remaining() < size) {
        ok_ = false;
        return {};
    }
    QByteArray bytes = data_.mid(pos_, size);
    pos_ += size;
    return bytes;
}

// A failed length read yields 0, and ReadRaw then returns nothing because the reader has already
// failed.
QByteArray TPackReader::ReadBytes() {
    const uint32_t size = ReadU32();
    return ReadRaw(static_cast<qsizetype>(size));
}

uint32_t TPackReader::ReadCount(qsizetype minItemSize) {
    const uint32_t count = ReadU32();
    // With 20 bytes left and items of at least 8, a count of 2 passes and 3 fails.
    if (ok_ && static_cast<qsizetype>(count) > Remaining() / minItemSize) {
        ok_ = false;
        return 0;
    }
    return ok_ ? count : 0;
}

void TPackWriter::WriteUnsigned(uint64_t value, int size) {
    for (int i = 0; i < size; ++i)
        data_.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void TPackWriter::WriteBytes(const QByteArray& bytes) {
    WriteU32(static_cast<uint32_t>(bytes.size()));
    data_.append(bytes);
}
