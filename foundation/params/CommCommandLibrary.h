// Commands shared by every command set: the acknowledgement `TCommCommandOK`.
//
// Contract: as every command (CommCommand.h). `TCommCommandOK` keeps the default field form, so
// it travels as one String parameter "OK" holding "True" or "False". It is a base of other
// command sets' answers; those sets register their own classes.
#pragma once

#include "foundation/params/CommCommand.h"

class TCommCommandOK : public TCommCommand {
    KESTROVA_CLASS(TCommCommandOK, TCommCommand)
    bool OK = false;
};
