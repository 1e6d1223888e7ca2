/*
 * Pins the command classes of the domain sets, and sends each command that can be saved fresh
 * through a received frame and back. The first test compares DomainCommandSets with a hand-written
 * table, by set name and then by class order. The second walks the same sets, creates each class,
 * saves it, lets Varied change the values and hands the result to ExpectCommandTravelsByName.
 * Classes that refuse to save when fresh are gathered by name and compared at the end with a fixed
 * list. A new class therefore has to be entered in the table and in the total of the second test.
 */
#include "domain/commands/DomainCommandSets.h"

#include "domain/base/TestParams.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/TestCommandFrames.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The classes of each set in their order of registration.
const std::map<QString, QStringList>& ExpectedSets() {
    // Built on the first call and shared by later ones. The map sorts by set name, so the order of
    // the sets is not recorded here, while the lists inside keep theirs. A set name entered twice
    // would lose its second list without an error and leave the table one short for the size check
    // in the first test.
    static const std::map<QString, QStringList> sets = {
        {"system objects",
         {"TCommCommandGetSystemObjects", "TCommCommandSystemObjects", "TCommCommandGetSystemObject",
          "TCommCommandSystemObject", "TCommCommandSetSystemObjects", "TCommCommandDelSystemObjects",
          "TCommCommandSystemObjectRegistrationResult", "TCommCommandGetSystemObjectGroups",
          "TCommCommandSystemObjectGroups", "TCommCommandGetSystemObjectGroup",
          "TCommCommandSystemObjectGroup", "TCommCommandSetSystemObjectGroups",
          "TCommCommandDelSystemObjectGroup", "TCommCommandSystemObjectGroupOK",
          "TCommCommandSetSystemObjectUpdateMonitor", "TCommCommandSystemObjectUpdateNotification"}},
        {"users",
         {"TCommCommandGetUserDataList",
          "TCommCommandUserDataList",
          "TCommCommandGetUserNames",
          "TCommCommandUserNames",
          "TCommCommandGetUser",
          "TCommCommandUser",
          "TCommCommandUserErrorWeakPassword",
          "TCommCommandUserRequestChangePassword",
          "TCommCommandUserWeakPasswordNotification",
          "TCommCommandSetUsers",
          "TCommCommandBlockUser",
          "TCommCommandUserPolicies",
          "TCommCommandUserWatermark",
          "TCommCommandGetUserGroupDataList",
          "TCommCommandUserGroupDataList",
          "TCommCommandGetUserGroupNames",
          "TCommCommandUserGroupNames",
          "TCommCommandGetUserGroup",
          "TCommCommandUserGroup",
          "TCommCommandSetUserGroups",
          "TCommCommandUserGroupsOK",
          "TCommCommandGetDomainUserDataList",
          "TCommCommandDomainUserDataList",
          "TCommCommandGetUsersOptions",
          "TCommCommandSetUsersOptions",
          "TCommCommandSetUsersOptionsOK",
          "TCommCommandUsersOptions"}},
        {"audit",
         {"TCommCommandAuditInsert", "TCommCommandAuditStartSearch", "TCommCommandAuditQueryStartSearch",
          "TCommCommandAuditQueryGetAvailableFilters", "TCommCommandAuditQueryAvailableFilters",
          "TCommCommandAuditSearchComplete", "TCommCommandAuditSearchData", "TCommCommandAuditSearchStop",
          "TCommCommandAuditSearchFetchNext", "TCommCommandAuditSearchError"}},
        {"server health",
         {"TCommCommandGetServerHealthMonitor", "TCommCommandGetServerHealthMonitorResponse",
          "TCommCommandSetServerHealthMonitor", "TCommCommandSetServerHealthMonitorResponse"}},
        {"failover monitors",
         {"TCommCommandGetFailoverServerMonitorList", "TCommCommandFailoverServerMonitorList",
          "TCommCommandGetFailoverServerMonitor", "TCommCommandFailoverServerMonitor",
          "TCommCommandSetFailoverServerMonitor", "TCommCommandDelFailoverServerMonitors",
          "TCommCommandSetFailoverServerMonitorsActive", "TCommCommandFailoverServerMonitorResult",
          "TCommCommandGetFailoverServerMonitorsStatus", "TCommCommandFailoverServerMonitorsStatus"}},
        {"global events",
         {"TCommCommandGetGlobalEventList", "TCommCommandGlobalEventList", "TCommCommandGetGlobalEvent",
          "TCommCommandGlobalEvent", "TCommCommandSetGlobalEvent", "TCommCommandDelGlobalEvents",
          "TCommCommandGlobalEventOK", "TCommCommandSetGlobalEventActive",
          "TCommCommandSetGlobalEventObjectsRights", "TCommCommandTriggerGlobalEvent"}},
        {"I/O devices",
         {"TCommCommandGetIODevicesList", "TCommCommandIODevicesList", "TCommCommandGetIODeviceData",
          "TCommCommandIODeviceData", "TCommCommandSetIODeviceData", "TCommCommandDelIODevices",
          "TCommCommandIODeviceOK", "TCommCommandSetIODevicesActive",
          "TCommCommandSetIODevicesEventScheduling", "TCommCommandSetIODevicesCommunicationEvent",
          "TCommCommandGetIODevicesStatus", "TCommCommandIODevicesStatus"}},
        {"event lists", {"TCommCommandGetEventList", "TCommCommandEventList"}},
        {"client object status",
         {"TCommCommandSetClientObjectStatusMonitor", "TCommCommandClientObjectStatusData"}},
        {"relay", {"TCommCommandRelayOK", "TCommCommandRelayError", "TCommCommandRelaySendAudio"}},
        {"mobile camera server",
         {"TCommCommandMCSLoginRequired",
          "TCommCommandMCSLogin",
          "TCommCommandMCSLoginResponse",
          "TCommCommandMCSPing",
          "TCommCommandMCSPong",
          "TCommCommandMCSGetMobileDeviceList",
          "TCommCommandMCSMobileDeviceList",
          "TCommCommandMCSGetMobileDevice",
          "TCommCommandMCSMobileDevice",
          "TCommCommandMCSSetMobileDevice",
          "TCommCommandMCSDelMobileDevice",
          "TCommCommandMCSMobileDeviceResponse",
          "TCommCommandMCSSetMobileDeviceActive",
          "TCommCommandMCSGetConfig",
          "TCommCommandMCSConfig",
          "TCommCommandMCSSetConfig",
          "TCommCommandMCSSetConfigResponse",
          "TCommCommandMCSResetAdminPassword",
          "TCommCommandMCSResetAdminPasswordResponse",
          "TCommCommandMCSGetStatus",
          "TCommCommandMCSStatus"}},
        {"report authentication",
         {"TCommCommandGetReportAuthenticationConfig", "TCommCommandSetReportAuthenticationConfig",
          "TCommCommandSetReportAuthenticationConfigResponse", "TCommCommandReportAuthenticationConfig",
          "TCommCommandReportAuthenticationReportConfig"}},
        {"event-log query reports",
         {"TCommCommandEventLogQueryReportOperatorResponsesStart",
          "TCommCommandEventLogQueryReportOperatorResponsesFetchNext",
          "TCommCommandEventLogQueryReportOperatorResponsesFetchNextResponse",
          "TCommCommandEventLogQueryReportOperatorResponsesError",
          "TCommCommandEventLogQueryReportOperatorResponsesStop",
          "TCommCommandEventLogQueryReportOperatorResponsesComplete",
          "TCommCommandEventLogQueryReportDeviceFailureStart",
          "TCommCommandEventLogQueryReportDeviceFailureFetchNext",
          "TCommCommandEventLogQueryReportDeviceFailureFetchNextResponse",
          "TCommCommandEventLogQueryReportDeviceFailureComplete",
          "TCommCommandEventLogQueryReportDeviceFailureStop",
          "TCommCommandEventLogQueryReportDeviceFailureError"}},
        {"file transfer",
         {"TCommCommandFileTransferFileExists", "TCommCommandFileTransferFileExistsResponse",
          "TCommCommandFileTransferUploadFile", "TCommCommandFileTransferUploadFileResponse",
          "TCommCommandFileTransferSendFileData", "TCommCommandFileTransferSendFileDataResponse",
          "TCommCommandFileTransferUploadFileDataComplete",
          "TCommCommandFileTransferUploadFileDataCompleteResponse", "TCommCommandFileTransferDownloadFile",
          "TCommCommandFileTransferDownloadFileResponse", "TCommCommandFileTransferDownloadFilePart",
          "TCommCommandFileTransferDownloadFilePartResponse",
          "TCommCommandFileTransferDownloadFileComplete"}},
        {"analytics sessions",
         {"TCommCommandAnalyticsLoginRequired",
          "TCommCommandAnalyticsLogin",
          "TCommCommandAnalyticsLoginResponse",
          "TCommCommandAnalyticsPing",
          "TCommCommandAnalyticsPong",
          "TCommCommandAnalyticsGetServerHealth",
          "TCommCommandAnalyticsServerHealth",
          "TCommCommandAnalyticsGetServerConfig",
          "TCommCommandAnalyticsServerConfig",
          "TCommCommandAnalyticsSetServerConfig",
          "TCommCommandAnalyticsSetServerConfigResponse",
          "TCommCommandAnalyticsResetAdminPassword",
          "TCommCommandAnalyticsResetAdminPasswordResponse",
          "TCommCommandAnalyticsCreateSession",
          "TCommCommandAnalyticsCreateSessionResponse",
          "TCommCommandAnalyticsDeleteSession",
          "TCommCommandAnalyticsDeleteSessionResponse",
          "TCommCommandAnalyticsClearSessions",
          "TCommCommandAnalyticsClearSessionsResponse",
          "TCommCommandAnalyticsSessionReady",
          "TCommCommandAnalyticsSessionInputData",
          "TCommCommandAnalyticsSessionInputDataResponse",
          "TCommCommandAnalyticsSessionSetCounter",
          "TCommCommandAnalyticsObjectsList",
          "TCommCommandAnalyticsCounterList",
          "TCommCommandAnalyticsZoneList",
          "TCommCommandAnalyticsEvent"}},
        {"analytics configurations",
         {"TCommCommandGetAnalyticsConfigurationList",
          "TCommCommandAnalyticsConfigurationList",
          "TCommCommandGetAnalyticsConfigurationDataList",
          "TCommCommandAnalyticsConfigurationDataList",
          "TCommCommandGetAnalyticsConfiguration",
          "TCommCommandAnalyticsConfiguration",
          "TCommCommandSetAnalyticsConfiguration",
          "TCommCommandDelAnalyticsConfigurations",
          "TCommCommandAnalyticsConfigurationOK",
          "TCommCommandSetAnalyticsConfigurationActive",
          "TCommCommandSetAnalyticsConfigurationOperationScheduling",
          "TCommCommandSetAnalyticsConfigurationsOptions",
          "TCommCommandSetAnalyticsConfigurationsEvents",
          "TCommCommandSetAnalyticsConfigurationObjectsRights",
          "TCommCommandGetAnalyticsConfigurationStatus",
          "TCommCommandAnalyticsConfigurationStatus",
          "TCommCommandGetAnalyticsConfigurationCameraList",
          "TCommCommandAnalyticsConfigurationCameraList",
          "TCommCommandGetAnalyticsConfigurationCameraConnectionData",
          "TCommCommandAnalyticsConfigurationCameraConnectionData",
          "TCommCommandSetAnalyticsConfigurationRealTimeMonitor",
          "TCommCommandSetAnalyticsConfigurationRealTimeMonitorResponse",
          "TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList",
          "TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList",
          "TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList",
          "TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent",
          "TCommCommandAnalyticsConfigurationSetCounter",
          "TCommCommandGetAnalyticsNetworkNames",
          "TCommCommandAnalyticsNetworkNames",
          "TCommCommandGetAnalyticsConfigurationOptions",
          "TCommCommandSetAnalyticsConfigurationOptions",
          "TCommCommandAnalyticsConfigurationOptions",
          "TCommCommandAnalyticsConfigurationOptionsOK"}},
        {"LPR",
         {"TCommCommandGetLPRConfigurationList",
          "TCommCommandLPRConfigurationList",
          "TCommCommandGetLPRConfigurationDataList",
          "TCommCommandLPRConfigurationDataList",
          "TCommCommandGetLPRConfiguration",
          "TCommCommandLPRConfiguration",
          "TCommCommandSetLPRConfiguration",
          "TCommCommandDelLPRConfigurations",
          "TCommCommandLPRConfigurationOK",
          "TCommCommandSetLPRConfigurationActive",
          "TCommCommandSetLPRConfigurationOperationScheduling",
          "TCommCommandSetLPRConfigurationObjectsRights",
          "TCommCommandGetLPRConfigurationStatus",
          "TCommCommandLPRConfigurationStatus",
          "TCommCommandGetLPRConfigurationCameraList",
          "TCommCommandLPRConfigurationCameraList",
          "TCommCommandGetLPRConfigurationCameraConnectionData",
          "TCommCommandLPRConfigurationCameraConnectionData",
          "TCommCommandSetLPRConfigurationRealTimeMonitor",
          "TCommCommandSetLPRConfigurationRealTimeMonitorResponse",
          "TCommCommandLPRConfigurationRealTimeMonitorData",
          "TCommCommandGetLPRNetworkNames",
          "TCommCommandLPRNetworkNames",
          "TCommCommandLPRQuerySearchComplete",
          "TCommCommandLPRQueryLicensePlateData",
          "TCommCommandLPRQueryLicensePlateDataResponse",
          "TCommCommandLPRQueryLicensePlateDataError",
          "TCommCommandDelLPRLists",
          "TCommCommandSetLPRList",
          "TCommCommandGetLPRListList",
          "TCommCommandLPRListList",
          "TCommCommandGetLPRList",
          "TCommCommandLPRList",
          "TCommCommandLPRListOK",
          "TCommCommandLPRListAddLicensePlate",
          "TCommCommandLPRListRemoveLicensePlate",
          "TCommCommandSetLPRConfigurationOptions",
          "TCommCommandGetLPRListLicensePlates",
          "TCommCommandLPRListLicensePlates",
          "TCommCommandGetLPRConfigurationOptions",
          "TCommCommandLPRConfigurationOptions",
          "TCommCommandLPRConfigurationOptionsOK",
          "TCommCommandGetLPREvents",
          "TCommCommandLPREvents",
          "TCommCommandGetLPREvent",
          "TCommCommandSetLPREvent",
          "TCommCommandLPREvent",
          "TCommCommandDelLPREvents",
          "TCommCommandLPREventOK",
          "TCommCommandGetLPRPlateNames",
          "TCommCommandLPRPlateNames",
          "TCommCommandGetLPRPlatesDataList",
          "TCommCommandGetLPRPlate",
          "TCommCommandLPRPlate",
          "TCommCommandSetLPRPlate",
          "TCommCommandLPRPlateImportFromFile",
          "TCommCommandLPRPlatesDataList",
          "TCommCommandDelLPRPlates",
          "TCommCommandGetLPRPlateCategoryGroupByCategoryText",
          "TCommCommandLPRPlateCategoryGroupByCategoryText",
          "TCommCommandLPRPlateOK",
          "TCommCommandGetLPRPlateCategoryGroups",
          "TCommCommandLPRPlateCategoryGroups",
          "TCommCommandGetLPRPlateCategoryGroup",
          "TCommCommandLPRPlateCategoryGroup",
          "TCommCommandSetLPRPlateCategoryGroup",
          "TCommCommandDelLPRPlateCategoryGroups",
          "TCommCommandLPRPlateCategoryGroupOK",
          "TCommCommandSetLPRCategoryToPlate",
          "TCommCommandModifyRecognizedLPRPlate",
          "TCommCommandModifyRecognizedLPRPlateOK",
          "TCommCommandServerLPRSpeedMetricConfig",
          "TCommCommandSetLPRConfigurationsEvents"}},
        {"LPR sessions",
         {"TCommCommandLPRLoginRequired",
          "TCommCommandLPRLogin",
          "TCommCommandLPRLoginResponse",
          "TCommCommandLPRPing",
          "TCommCommandLPRPong",
          "TCommCommandLPRGetServerHealth",
          "TCommCommandLPRServerHealth",
          "TCommCommandLPRGetServerConfig",
          "TCommCommandLPRServerConfig",
          "TCommCommandLPRSetServerConfig",
          "TCommCommandLPRSetServerConfigResponse",
          "TCommCommandLPRResetAdminPassword",
          "TCommCommandLPRResetAdminPasswordResponse",
          "TCommCommandLPRCreateSession",
          "TCommCommandLPRCreateSessionResponse",
          "TCommCommandLPRDeleteSession",
          "TCommCommandLPRDeleteSessionResponse",
          "TCommCommandLPRClearSessions",
          "TCommCommandLPRClearSessionsResponse",
          "TCommCommandLPRSessionReady",
          "TCommCommandLPRSessionInputData",
          "TCommCommandLPRSessionInputDataResponse",
          "TCommCommandLPRSessionRecognizeLicensePlate",
          "TCommCommandLPRSessionExternalSensorControl",
          "TCommCommandLPRSessionProcessSingleFrame",
          "TCommCommandLPRLicensePlateData",
          "TCommCommandLPRProcessSingleFrameResponse"}},
    };
    return sets;
}

// A copy of `saved` whose plain values differ from a fresh command's: empty texts get a text,
// "False" becomes "True", date-times move, Integers (counts excepted) a small number that every Integer field
// accepts, registration results included. Everything else, nested blobs included, is copied
// unchanged.
void Varied(const TCommParams& saved, TCommParams& varied) {
    // Goes by position, so that varied gets the parameters with the names, types and order of the
    // saved ones. The command is expected to save varied back unchanged, so a parameter left out
    // or retyped here could make a correct class fail. Parameters are appended, so varied has to
    // come in empty.
    for (int32_t i = 0; i < saved.Count(); ++i) {
        const TCommParam& param = saved.Param(i);
        const QString& name = param.Name();
        switch (param.ParamType()) {
        case ptInteger:
            // Apart from CO, the new value depends only on the position: 1 + i % 9 stays within 1
            // to 9, so index 0 gives 1, index 8 gives 9 and index 9 gives 1 again. Neighbours
            // therefore differ, which shows two adjacent fields exchanged on loading. An Integer
            // saved as 1 at index 0 comes out the same. CO keeps its number because a count has to
            // agree with the items the set really holds.
            varied.CreateIntegerParam(
                name, name == QStringLiteral("CO") ? saved.ReadIntegerParam(name, rmStrict, 0) : 1 + i % 9);
            break;
        case ptString: {
            const QString text = saved.ReadStringParam(name, rmStrict, {});
            // Empty is tested first, then the exact text "False"; other texts pass through. At
            // index 4 an empty text becomes "texto 4", "False" becomes "True", and "True" stays as
            // it is. The index in the new text keeps two empty fields apart, so that one loaded in
            // place of the other is noticed. The comparison heeds case, so "false" would be
            // copied.
            varied.CreateStringParam(name, text.isEmpty() ? QStringLiteral("texto %1").arg(i)
                                           : text == QLatin1String("False") ? QStringLiteral("True")
                                                                            : text);
            break;
        }
        case ptDateTime:
            // A saved 0 becomes 45000.25, and a value already set moves as well. The quarter gives
            // the result a fractional part, so a class that kept only the whole number would not
            // save the same value back.
            varied.CreateDateTimeParam(name, saved.ReadDateTimeParam(name, rmStrict, 0) + 45000.25);
            break;
        // Takes the types without a case above, Bytes and Boolean among them. Nested records
        // travel as Bytes, and changing single bytes could leave a blob that no longer reads.
        default:
            // CopyParam has its own list of types and adds nothing for one outside it, so a new
            // parameter type needs a case there before it reaches varied.
            CopyParam(saved, i, varied);
        }
    }
}

} // namespace

// Finds each set in the table by its name, so the sets may come in another order; within a set the
// order is compared. A class added to a set fails this test until it stands at the same place in
// ExpectedSets.
TEST(DomainCommandSets, EachSetRegistersItsClassesInTheirOrder) {
    const auto& expected = ExpectedSets();
    const auto& sets = DomainCommandSets();
    // Equal sizes and a successful lookup for each set pair the two sides one to one, given that
    // no two sets share a name. The loop below walks only the sets that are there, so it could not
    // notice a missing one by itself.
    ASSERT_EQ(sets.size(), expected.size());
    for (const TDomainCommandSet& set : sets) {
        const auto found = expected.find(set.Name);
        // Has to stop the test rather than only record a failure: the comparison below reads
        // through found, which must not be done on the end iterator. One unknown set name
        // therefore leaves the sets after it unchecked.
        ASSERT_NE(found, expected.end()) << set.Name.toStdString();
        QStringList names;
        for (TCommCommandClass commandClass : set.Classes)
            names << CommandName(commandClass);
        // The lists are compared in order, so two exchanged classes fail even though the names are
        // the same. EXPECT lets the loop go on, so one run reports each set that differs.
        EXPECT_EQ(names, found->second) << set.Name.toStdString();
    }
}

// Every class is created by its name from a received frame, loads what a fresh one saves and
// what differs from it, and saves that back unchanged. The classes that carry an object made from
// a type code hold none when fresh and refuse to save; their own tests send them filled.
TEST_F(CommandRegistry, EveryDomainCommandTravelsByNameAndBack) {
    int classes = 0;
    QStringList withoutObject;
    for (const TDomainCommandSet& set : DomainCommandSets()) {
        for (TCommCommandClass commandClass : set.Classes) {
            // Counted before the class can be skipped, so those that refuse to save are in the
            // total too.
            ++classes;
            const QString name = CommandName(commandClass);
            // Adds the class name to failures raised during this iteration, those from inside
            // ExpectCommandTravelsByName included, as the loop runs the same checks for hundreds
            // of classes.
            SCOPED_TRACE(name.toStdString());
            // Takes ownership of the created object and frees it when the iteration ends, also
            // when it ends by continue or by a failed ASSERT.
            std::unique_ptr<TRttiObject> object(commandClass->Create());
            // A second view of the same object, not an owner. The cast yields null when the object
            // is no TCommCommand, and the ASSERT below then ends the test before SaveParams is
            // called through it.
            auto* fresh = dynamic_cast<TCommCommand*>(object.get());
            ASSERT_NE(fresh, nullptr);
            TCommParams saved;
            // A false result sets the class aside instead of failing it: its name goes into
            // withoutObject, and the list at the end decides whether the refusal was expected.
            // Whatever saved holds by then is dropped, and the trip through a frame is left out.
            if (!fresh->SaveParams(saved)) {
                withoutObject << name;
                continue;
            }
            // A new set for each class, because Varied only appends; a shared one would carry over
            // the parameters of the classes before.
            TCommParams varied;
            Varied(saved, varied);

            // Hands over varied and not saved. With the set as a fresh command writes it, a class
            // that loaded nothing at all could still pass, since its untouched fields would be
            // saved as the same values again.
            ExpectCommandTravelsByName(commandClass, name, varied);
        }
    }
    // One term for each set, in the order of the rows in DomainCommandSets: 16 for the system
    // objects, 27 for the users and so on, 307 in all. A class added to a set changes its term
    // here as well as its list in ExpectedSets.
    EXPECT_EQ(classes, 16 + 27 + 10 + 4 + 10 + 10 + 12 + 2 + 2 + 3 + 21 + 5 + 12 + 13 + 27 + 33 + 73 + 27);
    // The names stand in the order visited: two from the analytics sessions, one from the
    // analytics configurations, two from the LPR sessions. A further class that refuses to save
    // fails here, and so does one of these five once it saves when fresh. With 307 classes counted
    // and five set aside, 302 make the trip through a frame.
    EXPECT_EQ(withoutObject,
              (QStringList{"TCommCommandAnalyticsCreateSession", "TCommCommandAnalyticsEvent",
                           "TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent",
                           "TCommCommandLPRCreateSession", "TCommCommandLPRLicensePlateData"}));
}
