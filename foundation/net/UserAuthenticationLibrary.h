// The one-time-password commands: the server asks for a one-time password
// (`TCommCommandOTPRequest`) and the client answers with it (`TCommCommandOTPAuthenticate`).
//
// Contract: as every command (CommCommand.h). Both travel by their public fields; the request
// has none, the answer one Integer "Token". `RegisterUserAuthenticationCommandClasses` is
// appended to the command registration list when this file is linked.
#pragma once

#include "foundation/params/CommCommand.h"

#include <cstdint>

class TCommCommandOTPRequest : public TCommCommand {
    KESTROVA_CLASS(TCommCommandOTPRequest, TCommCommand)
};

class TCommCommandOTPAuthenticate : public TCommCommand {
    KESTROVA_CLASS(TCommCommandOTPAuthenticate, TCommCommand)
    std::int32_t Token = 0;
};

void RegisterUserAuthenticationCommandClasses();
