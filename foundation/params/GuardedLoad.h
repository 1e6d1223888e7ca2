// Hand-written parameter loads and saves of records and commands report failure as false: a
// strict read that raises (a parameter missing or of another type) ends them there.
//
// Contract: `GuardedLoad` runs `load` and gives its result, or false when it raises an
// `Exception`; what `load` changed before that stays changed.
#pragma once

#include "platform/base/Exception.h"

template <typename Load>
bool GuardedLoad(Load load) {
    try {
        return load();
    } catch (const Exception&) {
        return false;
    }
}
