/*
 * Gives the event-log report commands their parameter form and makes their classes known to the
 * command registry. A static initializer hands over the registration proc, which later passes on
 * the table of twelve classes. Most commands rely on their field lists alone, while the
 * operator-responses start and the two page answers read and write their parameters by hand. Both
 * page answers go through the same pair of templates and differ on loading in whether the list
 * must be present. The device-failure list also gets its ordering here.
 */
#include "domain/commands/EventLogQueryReports.h"

#include "domain/base/CommandSet.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/GuardedLoad.h"
#include "foundation/util/GeneralFunctions.h"

namespace {

// The initializer runs for its side effect during static initialization; the bool gives it
// something to initialize. The proc's address is passed rather than the classes themselves,
// because C++ fixes no order between the initializers of different source files.
[[maybe_unused]] const bool kEventLogQueryReportsRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterEventLogQueryReportCommands);
    return true;
}();

// Whether a page answer's list must be present.
enum TPageList { plOptional, plRequired };

template <typename List>
void SavePage(TCommParams& params, const QString& serverID, List& list) {
    params.CreateStringParam(QStringLiteral("ServerID"), serverID);
    params.CreateBytesParam(QStringLiteral("List"), list.Serialize());
}

// Gives false when the list refuses its blob. ServerID is assigned before the list is read, so a
// load that fails on the list has already replaced the old ServerID.
template <typename List>
bool LoadPage(const TCommParams& params, QString& serverID, List& list, TPageList page) {
    return GuardedLoad([&] {
        serverID = params.ReadStringParam(u"ServerID", rmStrict, {});
        // With plOptional a missing "List" reaches Deserialize as an empty byte array; with
        // plRequired the read itself is strict, as it is for ServerID.
        const TParamReadMode mode = page == plRequired ? rmStrict : rmUseDefaultOnException;
        return list.Deserialize(params.ReadBytesParam(u"List", mode, {}));
    });
}

} // namespace

// The name decides first, so "Cam1" and "CAM1" tie and fall through to the start time. A result of
// 0 does not mean the rows are equal, as ReturnDateTime and FailureTime are not compared.
int TEventLogQueryReportDeviceFailureList::Compare(const TEventLogQueryReportDeviceFailure& a,
                                                   const TEventLogQueryReportDeviceFailure& b) const {
    const int byName = CompareTextNoCase(a.DeviceName, b.DeviceName);
    if (byName != 0)
        return byName;
    // Times are compared, not subtracted: 10.25 and 10.5 differ by a fraction of a day that would
    // become 0 as an int, while this gives -1.
    return a.DateTime < b.DateTime ? -1 : a.DateTime > b.DateTime ? 1 : 0;
}

// The field list is empty because the overrides below handle all three parameters.
KESTROVA_CLASS_FIELDS(TCommCommandEventLogQueryReportOperatorResponsesStart);

bool TCommCommandEventLogQueryReportOperatorResponsesStart::SaveParams(TCommParams& params) {
    params.CreateBytesParam(QStringLiteral("DateTime"), DateTime);
    params.CreateBytesParam(QStringLiteral("Filter"), Filter);
    // Written as the ordinal, unlike the EventType of a report row, which travels by value name.
    // Renumbering the enum would therefore change what this command means to the other side.
    params.CreateIntegerParam(QStringLiteral("EventType"), int32_t(EventType));
    return true;
}

bool TCommCommandEventLogQueryReportOperatorResponsesStart::LoadParams(TCommParams& params) {
    DateTime = params.ReadBytesParam(u"DateTime", rmUseDefaultOnException, {});
    Filter = params.ReadBytesParam(u"Filter", rmUseDefaultOnException, {});
    // The cast keeps the low eight bits, so 258 becomes 2. A missing parameter gives ordinal 0,
    // not the member's initial tleUnknown by name.
    EventType =
        TEventCategoryType(uint8_t(params.ReadIntegerParam(u"EventType", rmUseDefaultOnException, 0)));
    return true;
}

KESTROVA_CLASS_FIELDS(TCommCommandEventLogQueryReportOperatorResponsesFetchNext);

KESTROVA_CLASS_FIELDS(TCommCommandEventLogQueryReportOperatorResponsesFetchNextResponse);

bool TCommCommandEventLogQueryReportOperatorResponsesFetchNextResponse::SaveParams(TCommParams& params) {
    SavePage(params, ServerID, List);
    return true;
}

bool TCommCommandEventLogQueryReportOperatorResponsesFetchNextResponse::LoadParams(TCommParams& params) {
    return LoadPage(params, ServerID, List, plOptional);
}

KESTROVA_CLASS_FIELDS(TCommCommandEventLogQueryReportOperatorResponsesError, KFIELD(ServerID));
KESTROVA_CLASS_FIELDS(TCommCommandEventLogQueryReportOperatorResponsesStop);
KESTROVA_CLASS_FIELDS(TCommCommandEventLogQueryReportOperatorResponsesComplete);
KESTROVA_CLASS_FIELDS(TCommCommandEventLogQueryReportDeviceFailureStart, KFIELD(DateTime), KFIELD(Filter));
KESTROVA_CLASS_FIELDS(TCommCommandEventLogQueryReportDeviceFailureFetchNext);

KESTROVA_CLASS_FIELDS(TCommCommandEventLogQueryReportDeviceFailureFetchNextResponse);

bool TCommCommandEventLogQueryReportDeviceFailureFetchNextResponse::SaveParams(TCommParams& params) {
    SavePage(params, ServerID, List);
    return true;
}

// Unlike the operators' page, an answer without "List" does not pass as an empty page.
bool TCommCommandEventLogQueryReportDeviceFailureFetchNextResponse::LoadParams(TCommParams& params) {
    return LoadPage(params, ServerID, List, plRequired);
}

KESTROVA_CLASS_FIELDS(TCommCommandEventLogQueryReportDeviceFailureComplete);
KESTROVA_CLASS_FIELDS(TCommCommandEventLogQueryReportDeviceFailureStop);
KESTROVA_CLASS_FIELDS(TCommCommandEventLogQueryReportDeviceFailureError, KFIELD(ServerID));

// The order here is the order of registration. The count is part of the return type, so adding a
// class changes it here and in the header.
const std::array<TCommCommandClass, 12>& EventLogQueryReportCommandClasses() {
    return CommandSetClasses<TCommCommandEventLogQueryReportOperatorResponsesStart,
                             TCommCommandEventLogQueryReportOperatorResponsesFetchNext,
                             TCommCommandEventLogQueryReportOperatorResponsesFetchNextResponse,
                             TCommCommandEventLogQueryReportOperatorResponsesError,
                             TCommCommandEventLogQueryReportOperatorResponsesStop,
                             TCommCommandEventLogQueryReportOperatorResponsesComplete,
                             TCommCommandEventLogQueryReportDeviceFailureStart,
                             TCommCommandEventLogQueryReportDeviceFailureFetchNext,
                             TCommCommandEventLogQueryReportDeviceFailureFetchNextResponse,
                             TCommCommandEventLogQueryReportDeviceFailureComplete,
                             TCommCommandEventLogQueryReportDeviceFailureStop,
                             TCommCommandEventLogQueryReportDeviceFailureError>();
}

void RegisterEventLogQueryReportCommands() {
    RegisterCommandClasses(EventLogQueryReportCommandClasses());
}
