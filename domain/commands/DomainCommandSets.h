// Every command set of the domain layer: its classes in their order of registration. The units
// that define them register themselves on the command-registration list from start-up; a
// program (or test) that calls `DomainCommandSets` links every one of those units, so all of them
// are registered when the library initialisation runs.
//
// Contract: the list is built once, on first use, and lives until the process ends; callable
// from any thread after static initialisation. Nothing here raises.
#pragma once

#include "foundation/params/CommCommand.h"

#include <QString>
#include <span>
#include <vector>

struct TDomainCommandSet {
    QString Name;
    std::span<const TCommCommandClass> Classes;
};

const std::vector<TDomainCommandSet>& DomainCommandSets();
