/*
 * Registers the status-monitor commands and moves the status list in and out of its single
 * compressed "List" parameter.
 */
#include "domain/events/ClientObjectStatus.h"

#include "domain/base/CommandSet.h"
#include "domain/base/CompressedLists.h"

namespace {

[[maybe_unused]] const bool kClientObjectStatusRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterClientObjectStatusCommands);
    return true;
}();

} // namespace

KESTROVA_CLASS_FIELDS(TCommCommandSetClientObjectStatusMonitor);

// The field list is empty because `List` travels through the two overrides below, compressed, and
// not as a plain field.
KESTROVA_CLASS_FIELDS(TCommCommandClientObjectStatusData);

bool TCommCommandClientObjectStatusData::SaveParams(TCommParams& params) {
    SaveCompressedList(params, QStringLiteral("List"), List);
    return true;
}

// `ulFailsTheLoad` makes a missing or uninflatable "List" a failed load, so that it is not taken
// for a server without objects.
bool TCommCommandClientObjectStatusData::LoadParams(TCommParams& params) {
    return LoadCompressedList(params, QStringLiteral("List"), List, ulFailsTheLoad);
}

const std::array<TCommCommandClass, 2>& ClientObjectStatusCommandClasses() {
    return CommandSetClasses<TCommCommandSetClientObjectStatusMonitor, TCommCommandClientObjectStatusData>();
}

void RegisterClientObjectStatusCommands() {
    RegisterCommandClasses(ClientObjectStatusCommandClasses());
}
