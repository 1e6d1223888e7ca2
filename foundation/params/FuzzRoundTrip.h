// Support for fuzz targets over stored records: reads a record from fuzzed bytes and, when it
// reads, checks that what it writes reads back and writes the same bytes again.
//
// Contract: header-only, no state; a record that breaks the round trip ends the process
// (std::abort), which the fuzzer reports with the input. Used only by *_fuzz.cpp targets.
#pragma once

#include <QByteArray>

#include <cstdlib>

// Record needs `bool Deserialize(const QByteArray&)` and `QByteArray Serialize() const`. Blobs,
// not records, are compared: a stored coordinate may be NaN, equal to itself only as bytes.
template <typename Record>
void FuzzReadAndWriteBack(const QByteArray& data) {
    Record record;
    if (!record.Deserialize(data))
        return;
    const QByteArray written = record.Serialize();
    Record again;
    if (!again.Deserialize(written) || again.Serialize() != written)
        std::abort();
}
