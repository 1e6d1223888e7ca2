// The compressed form in which command sets carry their lists: one Bytes parameter holding the
// list's parameter blob through zlib. Every command set saves and loads its compressed lists
// through this one pair; a command that carries nothing but one list under "List" derives from
// the command template below.
//
// Contract: free functions without shared state, and a command template built on them (a command
// as every command, foundation/params/CommCommand.h); nothing here raises. Inflating treats the
// payload as untrusted (foundation/util/GeneralFunctions.h bounds what it inflates).
#pragma once

#include "foundation/params/CommCommand.h"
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

// A command that carries one list as "List", compressed. A missing payload or one that does not
// inflate reads as an empty list; the load gives the list's result. A command of this form names
// its own class (KESTROVA_CLASS with TCommCommand).
template <typename TList>
class TCommCommandWithCompressedList : public TCommCommand {
public:
    TList List;

    bool SaveParams(TCommParams& params) override {
        SaveCompressedList(params, QStringLiteral("List"), List);
        return true;
    }
    bool LoadParams(TCommParams& params) override {
        return LoadCompressedList(params, QStringLiteral("List"), List);
    }
};
