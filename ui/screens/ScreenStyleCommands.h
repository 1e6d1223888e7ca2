// The screen-style command set: a client lists, fetches, creates or changes and deletes the
// screen styles a server keeps. The player registers the classes so that received commands of
// these names are understood; it sends none.
//
// Wire forms, in parameter order:
//  - `TCommCommandGetScreenStyleDataList`: nothing;
//  - `TCommCommandScreenStyleDataList`: Bytes "List", the list's blob ("CO", "REC0" ...) through
//    zlib; a missing "List" loads as an empty list;
//  - `TCommCommandGetScreenStyle`, `TCommCommandDelScreenStyle`: field form, Integer "ID";
//  - `TCommCommandScreenStyle`: Bytes "Data" (the record's blob), Integer "RegistrationError";
//    the registration result is read first and required;
//  - `TCommCommandSetScreenStyle`: Integer "OldID" (required), Bytes "Data" (the record, which
//    must read for the load to succeed);
//  - `TCommCommandScreenStyleOK`: the field form of its registration result.
//
// Contract: as every command (foundation/params/CommCommand.h): the creator owns it, it has no
// lock, and a load reports failure as false with the fields read before it changed. Nothing here
// raises.
#pragma once

#include "domain/base/RegistrationResult.h"
#include "foundation/params/CommCommand.h"
#include "foundation/params/SerializableLists.h"
#include "ui/screens/DadosEstiloMosaico.h"

#include <array>

// Insertion order; never sorted.
class TScreenStyleDataList : public TSerializableSimpleDataList<TDadosEstiloMosaico> {};

class TCommCommandGetScreenStyleDataList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetScreenStyleDataList, TCommCommand)
};

class TCommCommandScreenStyleDataList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandScreenStyleDataList, TCommCommand)
    TScreenStyleDataList List;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandGetScreenStyle : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetScreenStyle, TCommCommand)
    int32_t ID = 0;
};

class TCommCommandScreenStyle : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandScreenStyle, TCommCommandRegistrationResult)
    TDadosEstiloMosaico Data;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandSetScreenStyle : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetScreenStyle, TCommCommand)
    int32_t OldID = 0;
    TDadosEstiloMosaico Data;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandDelScreenStyle : public TCommCommand {
    KESTROVA_CLASS(TCommCommandDelScreenStyle, TCommCommand)
    int32_t ID = 0;
};

class TCommCommandScreenStyleOK : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandScreenStyleOK, TCommCommandRegistrationResult)
};

// The seven classes in their order of registration.
const std::array<TCommCommandClass, 7>& ScreenStyleCommandClasses();
// Registers them by name; on the command-registration list from start-up.
void RegisterScreenStyleCommands();
