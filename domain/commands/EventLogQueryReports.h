// The two event-log reports that a client queries from a server in pages: the operators'
// responses to events, and device failures with their return to service. Each has a command to
// start the query, one to fetch the next page and its answer with a page of rows, and commands
// that complete, stop or report an error of the query. The player registers the twelve classes
// so that received commands of these names are understood; it sends none.
//
// Byte forms: the rows travel in the field form of foundation/params/Serialization.h, times as
// Double parameters (required on reading, as is `FailureTime`), the event kind by value name;
// the lists as Integer "CO" and Bytes "REC0" ... each a row's blob. The Start commands' "DateTime"
// and "Filter" are the server's query criteria, carried unread.
//
// Contract: records are plain values; commands as every command (foundation/params/
// CommCommand.h) and own their lists. Nothing here raises.
#pragma once

#include "domain/events/Events.h"
#include "foundation/params/CommCommand.h"
#include "foundation/params/SerializableLists.h"
#include "foundation/params/Serialization.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

using TDateTime = double;

struct TEventLogQueryReportOperatorResponses {
    TDateTime DateTime = 0; // when the event happened
    TEventCategoryType EventType = tleUnknown;
    QString EventName;
    QString User; // the operator
    QString UserIP;
    TDateTime ResponseDateTime = 0;
    QString Response;
    friend bool operator==(const TEventLogQueryReportOperatorResponses&,
                           const TEventLogQueryReportOperatorResponses&) = default;
};
KESTROVA_RECORD_FIELDS(TEventLogQueryReportOperatorResponses, KFIELD(DateTime), KFIELD(EventType),
                       KFIELD(EventName), KFIELD(User), KFIELD(UserIP), KFIELD(ResponseDateTime),
                       KFIELD(Response));

struct TEventLogQueryReportDeviceFailure {
    TDateTime DateTime = 0; // start of the failure
    QString DeviceName;
    TDateTime ReturnDateTime = 0;
    int32_t FailureTime = 0;
    friend bool operator==(const TEventLogQueryReportDeviceFailure&,
                           const TEventLogQueryReportDeviceFailure&) = default;
};
KESTROVA_RECORD_FIELDS(TEventLogQueryReportDeviceFailure, KFIELD(DateTime), KFIELD(DeviceName),
                       KFIELD(ReturnDateTime), KFIELD(FailureTime));

// Insertion order.
class TEventLogQueryReportOperatorResponsesList
    : public TSerializableSimpleDataList<TEventLogQueryReportOperatorResponses> {};

// Ordered, when sorted or searched, by device name without regard to case, then by start time.
class TEventLogQueryReportDeviceFailureList
    : public TSerializableSimpleDataList<TEventLogQueryReportDeviceFailure> {
public:
    int Compare(const TEventLogQueryReportDeviceFailure& a,
                const TEventLogQueryReportDeviceFailure& b) const override;
};

// "DateTime" Bytes, "Filter" Bytes, "EventType" Integer (the ordinal). A load reads all three
// with their defaults (empty, empty, 0).
class TCommCommandEventLogQueryReportOperatorResponsesStart : public TCommCommand {
    KESTROVA_CLASS(TCommCommandEventLogQueryReportOperatorResponsesStart, TCommCommand)
    QByteArray DateTime;
    QByteArray Filter;
    TEventCategoryType EventType = tleUnknown;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandEventLogQueryReportOperatorResponsesFetchNext : public TCommCommand {
    KESTROVA_CLASS(TCommCommandEventLogQueryReportOperatorResponsesFetchNext, TCommCommand)
};

// "ServerID" String (required), "List" Bytes (the list's blob, not compressed; a missing one is an
// empty list). The load gives the list's result.
class TCommCommandEventLogQueryReportOperatorResponsesFetchNextResponse : public TCommCommand {
    KESTROVA_CLASS(TCommCommandEventLogQueryReportOperatorResponsesFetchNextResponse, TCommCommand)
    QString ServerID;
    TEventLogQueryReportOperatorResponsesList List;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

// Field form: "ServerID".
class TCommCommandEventLogQueryReportOperatorResponsesError : public TCommCommand {
    KESTROVA_CLASS(TCommCommandEventLogQueryReportOperatorResponsesError, TCommCommand)
    QString ServerID;
};

class TCommCommandEventLogQueryReportOperatorResponsesStop : public TCommCommand {
    KESTROVA_CLASS(TCommCommandEventLogQueryReportOperatorResponsesStop, TCommCommand)
};

class TCommCommandEventLogQueryReportOperatorResponsesComplete : public TCommCommand {
    KESTROVA_CLASS(TCommCommandEventLogQueryReportOperatorResponsesComplete, TCommCommand)
};

// Field form: "DateTime", "Filter".
class TCommCommandEventLogQueryReportDeviceFailureStart : public TCommCommand {
    KESTROVA_CLASS(TCommCommandEventLogQueryReportDeviceFailureStart, TCommCommand)
    QByteArray DateTime;
    QByteArray Filter;
};

class TCommCommandEventLogQueryReportDeviceFailureFetchNext : public TCommCommand {
    KESTROVA_CLASS(TCommCommandEventLogQueryReportDeviceFailureFetchNext, TCommCommand)
};

// "ServerID" String and "List" Bytes (not compressed), both required; the list's result.
class TCommCommandEventLogQueryReportDeviceFailureFetchNextResponse : public TCommCommand {
    KESTROVA_CLASS(TCommCommandEventLogQueryReportDeviceFailureFetchNextResponse, TCommCommand)
    QString ServerID;
    TEventLogQueryReportDeviceFailureList List;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandEventLogQueryReportDeviceFailureComplete : public TCommCommand {
    KESTROVA_CLASS(TCommCommandEventLogQueryReportDeviceFailureComplete, TCommCommand)
};

class TCommCommandEventLogQueryReportDeviceFailureStop : public TCommCommand {
    KESTROVA_CLASS(TCommCommandEventLogQueryReportDeviceFailureStop, TCommCommand)
};

// Field form: "ServerID".
class TCommCommandEventLogQueryReportDeviceFailureError : public TCommCommand {
    KESTROVA_CLASS(TCommCommandEventLogQueryReportDeviceFailureError, TCommCommand)
    QString ServerID;
};

// The twelve classes in their order of registration.
const std::array<TCommCommandClass, 12>& EventLogQueryReportCommandClasses();
// Registers them by name; on the command-registration list from start-up.
void RegisterEventLogQueryReportCommands();
