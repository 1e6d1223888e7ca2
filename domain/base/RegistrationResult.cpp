/*
 * Writes a registration result as an Integer ordinal and reads it back, accepting a number only
 * after checking its range.
 */
#include "domain/base/RegistrationResult.h"

#include "foundation/params/CommParams.h"
#include "foundation/params/Serialization.h"

KESTROVA_CLASS_FIELDS(TCommCommandRegistrationResult, KFIELD(RegistrationError));

bool TCommCommandRegistrationResult::SaveRegistrationResult(TCommParams& params) const {
    params.CreateIntegerParam(QStringLiteral("RegistrationError"), int32_t(RegistrationError));
    return true;
}

bool TCommCommandRegistrationResult::LoadRegistrationResult(const TCommParams& params) {
    // A missing or differently typed parameter reads as -1, which is no result either.
    const int32_t ordinal = params.ReadIntegerParam(u"RegistrationError", rmUseDefaultOnException, -1);
    // The check runs on the full 32-bit number, before the narrowing cast: 256 cast to one byte
    // would become 0, reNone.
    if (ordinal < reNone || ordinal > reNoRights)
        return false;
    RegistrationError = TRegistrationError(ordinal);
    return true;
}
