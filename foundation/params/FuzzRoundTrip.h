// Support for fuzz targets over stored records and received commands: reads a record from fuzzed
// bytes and, when it reads, checks that what it writes reads back and writes the same bytes
// again; makes a command from a fuzzed frame the way a connection does.
//
// Contract: header-only, no state; a record that breaks the round trip ends the process
// (std::abort), which the fuzzer reports with the input. Used only by *_fuzz.cpp targets.
#pragma once

#include "foundation/params/CommCommand.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/CommandFrame.h"

#include <QByteArray>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

// Record needs `bool Deserialize(const QByteArray&)` and `QByteArray Serialize() const`. Blobs,
// not records, are compared: a stored coordinate may be NaN, equal to itself only as bytes.
// FuzzWriteBack checks a record already read; FuzzReadAndWriteBack reads it from the bytes first.
template <typename Record>
void FuzzWriteBack(const Record& record) {
    const QByteArray written = record.Serialize();
    Record again;
    if (!again.Deserialize(written) || again.Serialize() != written)
        std::abort();
}

template <typename Record>
void FuzzReadAndWriteBack(const QByteArray& data) {
    Record record;
    if (record.Deserialize(data))
        FuzzWriteBack(record);
}

// Decodes a command frame, makes the command its name registers with the frame's parameters (as a
// connection does) and writes it again. Registration is the caller's, before the first input.
inline void FuzzReceivedCommandFrame(const std::uint8_t* data, std::size_t size) {
    if (size > INT32_MAX)
        return;
    QString name;
    TCommParams params;
    if (DecodeCommandFrame(data, std::int32_t(size), name, params) <= 0)
        return;
    const std::unique_ptr<TCommCommand> command = CreateCommandFromName(name, params);
    if (command) {
        TCommParams again;
        command->SaveParams(again);
    }
}
