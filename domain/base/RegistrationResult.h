// The outcome of creating, changing or deleting a configured object, and the base of every
// command that answers such a request.
//
// "RegistrationError" has two wire forms, and each answer class keeps one of them:
//  - the default field form of commands (`SaveParams`/`LoadParams` inherited unchanged): a String
//    holding the value's identifier, "reNone" .. "reNoRights", after the subclass's own fields;
//  - the Integer ordinal, written and read by `SaveRegistrationResult` and
//    `LoadRegistrationResult`, which subclasses with hand-written parameters call.
//
// Contract:
//  1. As every command (foundation/params/CommCommand.h): the creator owns it; no lock.
//  2. Nothing here raises. `LoadRegistrationResult` reports false, and leaves the field as it
//     was, when "RegistrationError" is missing, is not an Integer, or holds a number that is no
//     result (outside 0 to 10), so a forged number can never read as `reNone`.
//  3. The component registers no class by name: the answers that derive from this base belong to
//     their own command sets, which register them. Media and playback link this component for
//     the shared records, which depend on nothing above the foundation library.
#pragma once

#include "foundation/params/CommCommand.h"
#include "foundation/params/Rtti.h"

#include <cstdint>

enum TRegistrationError : uint8_t {
    reNone,
    reObjectAlreadyExists,
    reObjectNotFound,
    reErrorReadingObjectData,
    reErrorWritingObjectData,
    reErrorSendingObjectData,
    reErrorAddingObject,
    reErrorModifyingObject,
    reErrorDeletingObject,
    reErrorSavingObject,
    reNoRights,
};
KESTROVA_ENUM_NAMES(TRegistrationError, reNone, reObjectAlreadyExists, reObjectNotFound,
                    reErrorReadingObjectData, reErrorWritingObjectData, reErrorSendingObjectData,
                    reErrorAddingObject, reErrorModifyingObject, reErrorDeletingObject, reErrorSavingObject,
                    reNoRights);

class TCommCommandRegistrationResult : public TCommCommand {
    KESTROVA_CLASS(TCommCommandRegistrationResult, TCommCommand)
    TRegistrationError RegistrationError = reNone;

    // Adds Integer "RegistrationError" holding the ordinal; true.
    bool SaveRegistrationResult(TCommParams& params) const;
    // Reads Integer "RegistrationError" into the field; false, with the field unchanged, when it
    // is missing, of another type or no result.
    bool LoadRegistrationResult(const TCommParams& params);
};
