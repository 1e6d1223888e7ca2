// Test support for the LPR records and commands: reading parameters out of blobs and building
// blobs with one parameter replaced, and loading and saving commands from and to blobs.
#pragma once

#include "domain/base/TestParams.h"
#include "foundation/params/CommParams.h"

#include <gtest/gtest.h>

// Bytes `name` of a blob (empty when missing).
inline QByteArray BytesOf(const QByteArray& blob, const QString& name) {
    TCommParams params;
    params.Deserialize(blob);
    return params.ReadBytesParam(name, rmUseDefaultOnException, {});
}

// String `name` of a blob, or "<missing>".
inline QString TextOf(const QByteArray& blob, const QString& name) {
    TCommParams params;
    params.Deserialize(blob);
    return params.ReadStringParam(name, rmUseDefaultOnException, QStringLiteral("<missing>"));
}

// The blob with Bytes `name` replaced by `bytes`, put last.
inline QByteArray WithBytes(const QByteArray& blob, const QString& name, const QByteArray& bytes) {
    TCommParams params;
    params.Deserialize(BlobWithout(blob, {name}));
    params.CreateBytesParam(name, bytes);
    return params.Serialize();
}

// Loads a command (or anything with LoadParams) from a blob; the load's result.
template <typename Command>
bool Loads(const QByteArray& blob, Command& command) {
    TCommParams params;
    params.Deserialize(blob);
    return command.LoadParams(params);
}

// What a command saves, as a blob; the save must succeed.
template <typename Command>
QByteArray Saved(Command& command) {
    TCommParams params;
    EXPECT_TRUE(command.SaveParams(params));
    return params.Serialize();
}
