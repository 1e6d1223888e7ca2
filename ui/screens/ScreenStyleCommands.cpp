/*
 * Connects the screen-style commands to their parameter lists and puts the set on the start-up
 * registration list. A command with plain members needs only a field table, while one that carries
 * a record or a list overrides SaveParams and LoadParams, which have to agree on parameter names.
 * Both loading routes, GuardedLoad and the record-answer helpers, hand the outcome back as a bool.
 */
#include "ui/screens/ScreenStyleCommands.h"

#include "domain/base/CommandSet.h"
#include "domain/base/CompressedLists.h"
#include "domain/base/RecordParams.h"
#include "foundation/params/GuardedLoad.h"

namespace {

// The constant exists to run the lambda during static initialisation; only a function address is
// handed over, so the classes themselves are registered later.
[[maybe_unused]] const bool kScreenStyleCommandsRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterScreenStyleCommands);
    return true;
}();

} // namespace

KESTROVA_CLASS_FIELDS(TCommCommandGetScreenStyleDataList);
KESTROVA_CLASS_FIELDS(TCommCommandScreenStyleDataList);

bool TCommCommandScreenStyleDataList::SaveParams(TCommParams& params) {
    SaveCompressedList(params, QStringLiteral("List"), List);
    return true;
}

bool TCommCommandScreenStyleDataList::LoadParams(TCommParams& params) {
    return GuardedLoad([&] { return LoadCompressedList(params, QStringLiteral("List"), List); });
}

KESTROVA_CLASS_FIELDS(TCommCommandGetScreenStyle, KFIELD(ID));
KESTROVA_CLASS_FIELDS(TCommCommandScreenStyle);

bool TCommCommandScreenStyle::SaveParams(TCommParams& params) {
    return SaveRecordAnswer(*this, params, Data);
}

bool TCommCommandScreenStyle::LoadParams(TCommParams& params) {
    return LoadRecordAnswer(*this, params, Data);
}

// No field is listed because the overrides handle both members by hand; a new member has to be
// added to SaveParams and LoadParams.
KESTROVA_CLASS_FIELDS(TCommCommandSetScreenStyle);

bool TCommCommandSetScreenStyle::SaveParams(TCommParams& params) {
    params.CreateIntegerParam(QStringLiteral("OldID"), OldID);
    SaveRecordParam(params, QStringLiteral("Data"), Data);
    return true;
}

bool TCommCommandSetScreenStyle::LoadParams(TCommParams& params) {
    return GuardedLoad([&] {
        // OldID is assigned before the record is read, so a list holding OldID 4 but no "Data"
        // returns false with OldID already 4.
        OldID = params.ReadIntegerParam(u"OldID", rmStrict, 0);
        return LoadRecordParam(params, QStringLiteral("Data"), Data);
    });
}

KESTROVA_CLASS_FIELDS(TCommCommandDelScreenStyle, KFIELD(ID));
KESTROVA_CLASS_FIELDS(TCommCommandScreenStyleOK);

// The count is part of the return type: adding a command means changing the 7 here and in the
// header as well as the list.
const std::array<TCommCommandClass, 7>& ScreenStyleCommandClasses() {
    return CommandSetClasses<TCommCommandGetScreenStyleDataList, TCommCommandScreenStyleDataList,
                             TCommCommandGetScreenStyle, TCommCommandScreenStyle, TCommCommandSetScreenStyle,
                             TCommCommandDelScreenStyle, TCommCommandScreenStyleOK>();
}

void RegisterScreenStyleCommands() {
    RegisterCommandClasses(ScreenStyleCommandClasses());
}
