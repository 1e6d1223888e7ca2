// A command set's classes in their fixed order of registration, and their registration by name.
//
// Contract: `CommandSetClasses` builds its array once, on first use (the class descriptions live
// until the process ends); `RegisterCommandClasses` raises what `RegisterCommandClass` raises for
// a name already registered (foundation/params/CommCommand.h).
#pragma once

#include "foundation/params/CommCommand.h"

#include <array>
#include <cstddef>

template <typename... Commands>
const std::array<TCommCommandClass, sizeof...(Commands)>& CommandSetClasses() {
    static const std::array<TCommCommandClass, sizeof...(Commands)> classes = {
        &Commands::StaticClassInfo()...};
    return classes;
}

template <size_t N>
void RegisterCommandClasses(const std::array<TCommCommandClass, N>& classes) {
    for (TCommCommandClass commandClass : classes)
        RegisterCommandClass(commandClass);
}
