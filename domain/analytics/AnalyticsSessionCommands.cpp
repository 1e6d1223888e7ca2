/*
 * Turns the analytics session messages into parameters and back, and registers their classes by
 * name. Plain messages only list their fields here. Create-session and event messages carry an
 * object whose class depends on a type code, so loading reads the code, creates the matching
 * object and then lets it read its own blob. The three list messages share one template that
 * stores the list compressed. Strict reads raise on missing parameters, so the loads that use them
 * run inside GuardedLoad, which turns that into a false result.
 */
#include "domain/analytics/AnalyticsSessionCommands.h"

#include "domain/base/CommandSet.h"
#include "domain/base/CompressedLists.h"
#include "foundation/params/GuardedLoad.h"

namespace {

// The variable exists for its initializer, which runs during static initialization and hands over
// the address of the registration procedure. Nothing else has to call it from this unit.
[[maybe_unused]] const bool kAnalyticsSessionCommandsRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterAnalyticsSessionCommands);
    return true;
}();

const QString kName = QStringLiteral("Name");
const QString kData = QStringLiteral("Data");
const QString kList = QStringLiteral("List");

// The required String "Name".
QString ReadName(const TCommParams& params) {
    // Raises when "Name" is missing, so call it only inside GuardedLoad, as both callers here do.
    return params.ReadStringParam(kName, rmStrict, {});
}

} // namespace

const TEnumInfo& KestrovaEnumInfo(const TAnalyticsSessionError*) {
    // The position in the table is the enumeration value, so the empty entry must hold place 3.
    // Without it seErrorDecoding (4) would get the text "seLibraryError".
    static constexpr std::string_view kNames[] = {"seOK",   "seNotInitialized", "seAlreadyInitialized",
                                                  "",       "seErrorDecoding",  "seLibraryError",
                                                  "seError"};
    static constexpr TEnumInfo kInfo{kNames, int(std::size(kNames))};
    return kInfo;
}

bool SaveAnalyticsEventParams(TCommParams& params, const QString& dataName, TAnalyticsEvent* event) {
    if (event == nullptr)
        return false;
    // The code travels beside the blob because the loading side must know which event class to
    // create before it can read the blob.
    params.CreateIntegerParam(QStringLiteral("EventType"), event->GetEventType());
    params.CreateBytesParam(dataName, event->Serialize());
    return true;
}

bool LoadAnalyticsEventParams(const TCommParams& params, const QString& dataName,
                              std::unique_ptr<TAnalyticsEvent>& event) {
    return GuardedLoad([&] {
        const int32_t code = params.ReadIntegerParam(u"EventType", rmStrict, 0);
        // Comes after the strict read, so a missing code leaves the old event in place, while an
        // unknown code replaces it with null. If the blob then fails to load, the new event stays
        // in `event` although the result is false, so callers must go by the result and not by the
        // pointer.
        event.reset(CreateAnalyticsEvent(code));
        return event != nullptr &&
               event->Deserialize(params.ReadBytesParam(dataName, rmUseDefaultOnException, {}));
    });
}

// These lists name the fields that the default command form carries; a field added to a class must
// be added to its list too if it is to travel. Empty parentheses mean that the class has no fields
// of its own in that form.
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsLoginRequired, KFIELD(NOnce), KFIELD(Version));
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsLogin, KFIELD(Admin), KFIELD(Username), KFIELD(CNOnce),
                      KFIELD(Auth), KFIELD(Version));
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsLoginResponse, KFIELD(Level));
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsPing);
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsPong);
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsGetServerHealth);
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsServerHealth, KFIELD(ServerHealth), KFIELD(ServerInfo));
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsGetServerConfig);
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsServerConfig, KFIELD(ServerConfig), KFIELD(NetworkNames));
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsSetServerConfig, KFIELD(ServerConfig));
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsSetServerConfigResponse);
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsResetAdminPassword);
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsResetAdminPasswordResponse);
// Empty although the class has Name and Data: its own SaveParams and LoadParams below handle both.
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsCreateSession);
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsCreateSessionResponse, KFIELD(Name), KFIELD(ResponseCode),
                      KFIELD(SessionErrorCode));
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsDeleteSession, KFIELD(Name));
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsDeleteSessionResponse, KFIELD(Name));
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsClearSessions);
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsClearSessionsResponse);
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsSessionReady, KFIELD(Name));
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsSessionInputData, KFIELD(Name), KFIELD(Timestamp),
                      KFIELD(FrameType), KFIELD(FrameData));
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsSessionInputDataResponse, KFIELD(Name), KFIELD(ResponseCode),
                      KFIELD(SessionErrorCode));
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsSessionSetCounter, KFIELD(Name), KFIELD(ID), KFIELD(Value));
// This class and the next three also have members but list none, because the list template or the
// event's own overrides write them.
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsObjectsList);
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsCounterList);
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsZoneList);
KESTROVA_CLASS_FIELDS(TCommCommandAnalyticsEvent);

bool TCommCommandAnalyticsCreateSession::SaveParams(TCommParams& params) {
    params.CreateStringParam(kName, Name);
    if (!Data)
        return false;
    // LoadParams passes this number to CreateAnalyticsEngineConfigurationData to choose the class
    // that reads "Data".
    params.CreateIntegerParam(QStringLiteral("EngineType"), Data->EngineType());
    params.CreateBytesParam(kData, Data->Serialize());
    return true;
}

bool TCommCommandAnalyticsCreateSession::LoadParams(TCommParams& params) {
    return GuardedLoad([&] {
        Name = ReadName(params);
        const int32_t engineType = params.ReadIntegerParam(u"EngineType", rmStrict, 0);
        // Reached only after both strict reads succeed, so a message lacking "EngineType" keeps
        // its earlier Data but already has the new Name. An unknown type leaves Data null, and the
        // test below then stops before using it.
        Data = CreateAnalyticsEngineConfigurationData(engineType);
        return Data != nullptr &&
               Data->Deserialize(params.ReadBytesParam(kData, rmUseDefaultOnException, {}));
    });
}

template <typename TList>
bool TAnalyticsSessionListCommand<TList>::SaveParams(TCommParams& params) {
    params.CreateStringParam(kName, Name);
    SaveCompressedList(params, kList, List);
    return true;
}

template <typename TList>
bool TAnalyticsSessionListCommand<TList>::LoadParams(TCommParams& params) {
    // Unlike ReadName, a missing name gives an empty text here and does not fail the load; the
    // result depends on the list alone.
    Name = params.ReadStringParam(kName, rmUseDefaultOnException, {});
    return LoadCompressedList(params, kList, List);
}

// The template's bodies are defined in this unit, so other units can link only to the list types
// instantiated here. A message for another list type needs its own line.
template class TAnalyticsSessionListCommand<TAnalyticsObjectsList>;
template class TAnalyticsSessionListCommand<TAnalyticsCounterList>;
template class TAnalyticsSessionListCommand<TAnalyticsZoneList>;

bool TCommCommandAnalyticsEvent::SaveParams(TCommParams& params) {
    params.CreateStringParam(kName, Name);
    return SaveAnalyticsEventParams(params, kData, Data.get());
}

bool TCommCommandAnalyticsEvent::LoadParams(TCommParams& params) {
    // The guard is needed for ReadName; LoadAnalyticsEventParams has its own guard and reports
    // failure as false.
    return GuardedLoad([&] {
        Name = ReadName(params);
        return LoadAnalyticsEventParams(params, kData, Data);
    });
}

// The order here is the order of registration. A new message needs an entry here besides its field
// list, and the count 27 must then change here and in the header.
const std::array<TCommCommandClass, 27>& AnalyticsSessionCommandClasses() {
    return CommandSetClasses<
        TCommCommandAnalyticsLoginRequired, TCommCommandAnalyticsLogin, TCommCommandAnalyticsLoginResponse,
        TCommCommandAnalyticsPing, TCommCommandAnalyticsPong, TCommCommandAnalyticsGetServerHealth,
        TCommCommandAnalyticsServerHealth, TCommCommandAnalyticsGetServerConfig,
        TCommCommandAnalyticsServerConfig, TCommCommandAnalyticsSetServerConfig,
        TCommCommandAnalyticsSetServerConfigResponse, TCommCommandAnalyticsResetAdminPassword,
        TCommCommandAnalyticsResetAdminPasswordResponse, TCommCommandAnalyticsCreateSession,
        TCommCommandAnalyticsCreateSessionResponse, TCommCommandAnalyticsDeleteSession,
        TCommCommandAnalyticsDeleteSessionResponse, TCommCommandAnalyticsClearSessions,
        TCommCommandAnalyticsClearSessionsResponse, TCommCommandAnalyticsSessionReady,
        TCommCommandAnalyticsSessionInputData, TCommCommandAnalyticsSessionInputDataResponse,
        TCommCommandAnalyticsSessionSetCounter, TCommCommandAnalyticsObjectsList,
        TCommCommandAnalyticsCounterList, TCommCommandAnalyticsZoneList, TCommCommandAnalyticsEvent>();
}

void RegisterAnalyticsSessionCommands() {
    RegisterCommandClasses(AnalyticsSessionCommandClasses());
}
