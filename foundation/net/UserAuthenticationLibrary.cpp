/*
 * Lists the serialized fields of the two one-time-password commands and, during static
 * initialisation, only queues the procedure that later registers both classes.
 */
#include "foundation/net/UserAuthenticationLibrary.h"

#include "foundation/params/Serialization.h"

KESTROVA_CLASS_FIELDS(TCommCommandOTPRequest);
KESTROVA_CLASS_FIELDS(TCommCommandOTPAuthenticate, KFIELD(Token));

namespace {

[[maybe_unused]] const bool kUserAuthenticationLibraryRegistered =
    (RegisterCommandRegistrationProc(RegisterUserAuthenticationCommandClasses), true);

} // namespace

void RegisterUserAuthenticationCommandClasses() {
    RegisterCommandClass<TCommCommandOTPRequest>();
    RegisterCommandClass<TCommCommandOTPAuthenticate>();
}
