// Little-endian reading and writing of the language-pack fields (private to foundation/l10n).
//
// Contract:
//  1. TPackReader reads outside data: every read checks the remaining length; after the first
//     short read `Ok()` is false and every later read yields zero or empty values.
//  2. Texts are a 32-bit byte length followed by UTF-8 bytes; byte blocks a 32-bit length
//     followed by the bytes.
//  3. Plain values, used on one thread at a time.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

class TPackReader {
public:
    explicit TPackReader(const QByteArray& data) : data_(data) {}

    bool Ok() const { return ok_; }
    bool AtEnd() const { return pos_ == data_.size(); }
    qsizetype Remaining() const { return data_.size() - pos_; }

    uint8_t ReadU8() { return static_cast<uint8_t>(ReadUnsigned(1)); }
    uint16_t ReadU16() { return static_cast<uint16_t>(ReadUnsigned(2)); }
    uint32_t ReadU32() { return static_cast<uint32_t>(ReadUnsigned(4)); }
    int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }
    QByteArray ReadBytes();
    QString ReadText() { return QString::fromUtf8(ReadBytes()); }
    QByteArray ReadRaw(qsizetype size);
    // A count of items of at least `minItemSize` bytes each: refused (and the reader failed)
    // when the remaining data cannot hold that many, so a forged count allocates nothing.
    uint32_t ReadCount(qsizetype minItemSize);

private:
    uint64_t ReadUnsigned(int size);

    const QByteArray& data_;
    qsizetype pos_ = 0;
    bool ok_ = true;
};

class TPackWriter {
public:
    void WriteU8(uint8_t value) { WriteUnsigned(value, 1); }
    void WriteU16(uint16_t value) { WriteUnsigned(value, 2); }
    void WriteU32(uint32_t value) { WriteUnsigned(value, 4); }
    void WriteI32(int32_t value) { WriteUnsigned(static_cast<uint32_t>(value), 4); }
    void WriteBytes(const QByteArray& bytes);
    void WriteText(const QString& text) { WriteBytes(text.toUtf8()); }
    void WriteRaw(const QByteArray& bytes) { data_.append(bytes); }

    const QByteArray& Data() const { return data_; }

private:
    void WriteUnsigned(uint64_t value, int size);

    QByteArray data_;
};
