// TMemoryReferenceStream: a read-only stream over memory that somebody else owns.
//
// Contract:
//  1. The stream never copies, allocates or frees the block: the caller keeps it alive and
//     unchanged while the stream is used.
//  2. It opens read-only at position 0; SetData points it at another block and rewinds. Writes
//     fail as on any read-only device.
//  3. One thread at a time, as any QIODevice.
#pragma once

#include <QBuffer>

#include <cstdint>

class TMemoryReferenceStream : public QBuffer {
public:
    TMemoryReferenceStream(const void* data, std::int32_t len) { SetData(data, len); }

    void SetData(const void* data, std::int32_t len) {
        close();
        // fromRawData wraps the caller's block without copying it; the buffer only reads it.
        setData(QByteArray::fromRawData(static_cast<const char*>(data), len > 0 ? len : 0));
        open(QIODevice::ReadOnly);
    }
};
