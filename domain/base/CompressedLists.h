// The compressed form in which command sets carry their lists: one Bytes parameter holding the
// list's parameter blob through zlib. Every command set saves and loads its compressed lists
// through this one pair.
//
// Contract: free functions without shared state; nothing here raises. Inflating treats the
// payload as untrusted (foundation/util/GeneralFunctions.h bounds what it inflates).
#pragma once

#include "foundation/params/CommParams.h"
#include "foundation/util/GeneralFunctions.h"

#include <QString>

// What a load does with a payload that is missing or does not inflate.
enum TUninflatedList {
    ulEmptyList,    // it reads as an empty blob: an empty list, and the list's own result (true)
    ulFailsTheLoad, // an empty list and false
};

// Adds Bytes `name`: the list's blob through zlib. `List` has Serialize() -> QByteArray.
template <typename List>
void SaveCompressedList(TCommParams& params, const QString& name, List& list) {
    params.CreateBytesParam(name, CompressBytes(list.Serialize()));
}

// Reads Bytes `name` (empty when missing or of another type), inflates it and loads the list
// from it (`List` has Deserialize(QByteArray) -> bool, which empties the list first). Gives the
// list's result, except as `uninflated` says.
template <typename List>
bool LoadCompressedList(const TCommParams& params, const QString& name, List& list,
                        TUninflatedList uninflated = ulEmptyList) {
    const QByteArray blob = DecompressBytes(params.ReadBytesParam(name, rmUseDefaultOnException, {}));
    const bool loaded = list.Deserialize(blob);
    return loaded && !(blob.isEmpty() && uninflated == ulFailsTheLoad);
}
