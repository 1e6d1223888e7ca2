/*
 * Gives the audit commands their byte forms and enters them for registration at start-up. All but
 * one just name their fields for the field form. The search results are written by hand, because
 * their entries travel as one compressed list.
 */
#include "domain/objects/Audit.h"

#include "domain/base/CommandSet.h"
#include "domain/base/CompressedLists.h"

namespace {

[[maybe_unused]] const bool kAuditRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterAuditCommands);
    return true;
}();

} // namespace

KESTROVA_CLASS_FIELDS(TCommCommandAuditInsert, KFIELD(Event), KFIELD(ObjectType), KFIELD(ObjectName),
                      KFIELD(Details), KFIELD(Category));
KESTROVA_CLASS_FIELDS(TCommCommandAuditStartSearch, KFIELD(SearchData));
KESTROVA_CLASS_FIELDS(TCommCommandAuditQueryStartSearch, KFIELD(Filter));
KESTROVA_CLASS_FIELDS(TCommCommandAuditQueryGetAvailableFilters);
KESTROVA_CLASS_FIELDS(TCommCommandAuditQueryAvailableFilters, KFIELD(Data));
KESTROVA_CLASS_FIELDS(TCommCommandAuditSearchComplete);

// Lists no fields, since the two methods below write and read ServerID and RecordList.
KESTROVA_CLASS_FIELDS(TCommCommandAuditSearchData);

bool TCommCommandAuditSearchData::SaveParams(TCommParams& params) {
    params.CreateStringParam(QStringLiteral("ServerID"), ServerID);
    SaveCompressedList(params, QStringLiteral("List"), RecordList);
    return true;
}

bool TCommCommandAuditSearchData::LoadParams(TCommParams& params) {
    // A missing ServerID reads as empty text and does not fail the load; the result is that of the
    // list alone.
    ServerID = params.ReadStringParam(u"ServerID", rmUseDefaultOnException, {});
    return LoadCompressedList(params, QStringLiteral("List"), RecordList);
}

KESTROVA_CLASS_FIELDS(TCommCommandAuditSearchStop);
KESTROVA_CLASS_FIELDS(TCommCommandAuditSearchFetchNext);
KESTROVA_CLASS_FIELDS(TCommCommandAuditSearchError, KFIELD(ServerID));

// Adding a class also means changing the 10 here and in the header, as the length is part of the
// type.
const std::array<TCommCommandClass, 10>& AuditCommandClasses() {
    return CommandSetClasses<TCommCommandAuditInsert, TCommCommandAuditStartSearch,
                             TCommCommandAuditQueryStartSearch, TCommCommandAuditQueryGetAvailableFilters,
                             TCommCommandAuditQueryAvailableFilters, TCommCommandAuditSearchComplete,
                             TCommCommandAuditSearchData, TCommCommandAuditSearchStop,
                             TCommCommandAuditSearchFetchNext, TCommCommandAuditSearchError>();
}

void RegisterAuditCommands() {
    RegisterCommandClasses(AuditCommandClasses());
}
