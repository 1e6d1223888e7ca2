// The analytics configuration commands: list, fetch, create or change, delete, switch on and off
// the server's analytics configurations, change the schedule, options, events and rights of
// several at once, ask for their run status, for the cameras and networks they may use and a
// camera's connection data, read and change the server-wide options, and follow one
// configuration live (the real-time monitor). The player registers the 33 classes at start-up
// so that received commands of these names are understood; it sends none.
//
// Wire forms. A class without rules of its own keeps the field form of commands (Booleans and
// enumerations as their identifiers, "True", "tdConceder", "soUser", "amrNoRights"; Integers and
// Cardinals as Integer, a Cardinal with all 32 bits set as an Integer with all bits set; records
// as their field blob). Own rules:
//  - data list, status and camera list: Bytes "List", "StatusList", "Cameras": the list's blob
//    through zlib; a missing or unreadable one reads as an empty blob and the list's own result;
//  - configuration: Bytes "Data" (the configuration's field blob, not compressed), then Integer
//    "RegistrationError"; loading requires the registration result before it reads "Data";
//  - set configuration, camera connection data: Bytes "Data", the record's blob;
//  - the three monitor lists and the network names: the list's blob under the field's name, not
//    compressed;
//  - monitor event: Integer "EventType" (1 to 36) and Bytes "Event" (the event's blob).
// The configuration OK answer keeps the field form: "RegistrationError" as its identifier
// ("reNone").
//
// Contract:
//  1. As every command (foundation/params/CommCommand.h): the creator owns it; no lock. A command
//     owns its list or event; the list commands create their empty list at construction, the
//     monitor event starts with none.
//  2. Nothing raises; loads report false. A monitor event without an event saves nothing and
//     reports false; loading one frees the event held before, and a code that names no event
//     leaves none and reports false.
#pragma once

#include "domain/analytics/AnalyticsConfiguration.h"
#include "domain/analytics/AnalyticsEvents.h"
#include "domain/analytics/AnalyticsTypes.h"
#include "domain/base/CompressedLists.h"
#include "domain/base/ConfigurationCommands.h"
#include "domain/base/RecordParams.h"
#include "domain/base/RegistrationResult.h"
#include "domain/objects/ObjectLists.h"
#include "domain/objects/SystemObjects.h"
#include "domain/objects/UserTypes.h"
#include "foundation/params/CommCommand.h"
#include "foundation/params/SerializableLists.h"
#include "media/camera/CameraConnection.h"

#include <array>
#include <cstdint>
#include <memory>

class TCommCommandGetAnalyticsConfigurationList : public TConfigurationListRequest {
    KESTROVA_CLASS(TCommCommandGetAnalyticsConfigurationList, TCommCommand)
};

// "List": one object description per configuration (domain/objects/ObjectLists.h).
class TCommCommandAnalyticsConfigurationList : public TCommCommandObjectDescriptionList {
    KESTROVA_CLASS(TCommCommandAnalyticsConfigurationList, TCommCommandObjectDescriptionList)
};

class TCommCommandGetAnalyticsConfigurationDataList : public TConfigurationListRequest {
    KESTROVA_CLASS(TCommCommandGetAnalyticsConfigurationDataList, TCommCommand)
};

class TCommCommandAnalyticsConfigurationDataList
    : public TCommCommandWithCompressedList<TAnalyticsConfigurationDataList> {
    KESTROVA_CLASS(TCommCommandAnalyticsConfigurationDataList, TCommCommand)
};

class TCommCommandGetAnalyticsConfiguration : public TConfigurationRequest {
    KESTROVA_CLASS(TCommCommandGetAnalyticsConfiguration, TCommCommand)
};

class TCommCommandAnalyticsConfiguration : public TCommCommandRecordAnswer<TAnalyticsConfigurationData> {
    KESTROVA_CLASS(TCommCommandAnalyticsConfiguration, TCommCommandRegistrationResult)
};

class TCommCommandSetAnalyticsConfiguration : public TCommCommandWithRecord<TAnalyticsConfigurationData> {
    KESTROVA_CLASS(TCommCommandSetAnalyticsConfiguration, TCommCommand)
};

class TCommCommandDelAnalyticsConfigurations : public TConfigurationsCommand {
    KESTROVA_CLASS(TCommCommandDelAnalyticsConfigurations, TCommCommand)
};

class TCommCommandAnalyticsConfigurationOK : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandAnalyticsConfigurationOK, TCommCommandRegistrationResult)
};

class TCommCommandSetAnalyticsConfigurationActive : public TConfigurationsActivation {
    KESTROVA_CLASS(TCommCommandSetAnalyticsConfigurationActive, TCommCommand)
};

class TCommCommandSetAnalyticsConfigurationOperationScheduling : public TConfigurationsScheduling {
    KESTROVA_CLASS(TCommCommandSetAnalyticsConfigurationOperationScheduling, TCommCommand)
};

class TCommCommandSetAnalyticsConfigurationsOptions : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetAnalyticsConfigurationsOptions, TCommCommand)
    QString AnalyticsConfigurations;
    TAnalyticsConfigurationDataOptions Data;
};

class TCommCommandSetAnalyticsConfigurationsEvents : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetAnalyticsConfigurationsEvents, TCommCommand)
    QString AnalyticsConfigurations;
    TAnalyticsConfigurationDataEvents Data;
};

class TCommCommandSetAnalyticsConfigurationObjectsRights : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetAnalyticsConfigurationObjectsRights, TCommCommand)
    QString AnalyticsConfigurations;
    TTipoAcaoUsers RegistrationAction = tdConceder;
    TSystemObjectType ObjectType = soUnknown;
    QString Selected;
};

class TCommCommandGetAnalyticsConfigurationStatus : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetAnalyticsConfigurationStatus, TCommCommand)
};

class TCommCommandAnalyticsConfigurationStatus : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsConfigurationStatus, TCommCommand)
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;

    TAnalyticsConfigurationStatusList StatusList;
};

class TCommCommandGetAnalyticsConfigurationCameraList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetAnalyticsConfigurationCameraList, TCommCommand)
};

class TCommCommandAnalyticsConfigurationCameraList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsConfigurationCameraList, TCommCommand)
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;

    TAnalyticsConfigurationCameraList Cameras;
};

class TCommCommandGetAnalyticsConfigurationCameraConnectionData : public TConfigurationCameraRequest {
    KESTROVA_CLASS(TCommCommandGetAnalyticsConfigurationCameraConnectionData, TCommCommand)
};

class TCommCommandAnalyticsConfigurationCameraConnectionData
    : public TCommCommandWithRecord<TCameraConnectionData> {
    KESTROVA_CLASS(TCommCommandAnalyticsConfigurationCameraConnectionData, TCommCommand)
};

class TCommCommandSetAnalyticsConfigurationRealTimeMonitor : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetAnalyticsConfigurationRealTimeMonitor, TCommCommand)
    QString Name;
};

enum TAnalyticsConfigurationRealTimeMonitorResponseCode : uint8_t { amrOk, amrNotFound, amrNoRights };
KESTROVA_ENUM_NAMES(TAnalyticsConfigurationRealTimeMonitorResponseCode, amrOk, amrNotFound, amrNoRights);

class TCommCommandSetAnalyticsConfigurationRealTimeMonitorResponse : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetAnalyticsConfigurationRealTimeMonitorResponse, TCommCommand)
    TAnalyticsConfigurationRealTimeMonitorResponseCode ResponseCode = amrOk;
};

class TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList, TCommCommand)
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;

    TAnalyticsObjectsList ObjectsList;
};

class TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList, TCommCommand)
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;

    TAnalyticsCounterList CounterList;
};

class TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList, TCommCommand)
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;

    TAnalyticsZoneList ZoneList;
};

class TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent, TCommCommand)
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;

    std::unique_ptr<TAnalyticsEvent> Event;
};

class TCommCommandAnalyticsConfigurationSetCounter : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsConfigurationSetCounter, TCommCommand)
    QString Name;
    int32_t ID = 0;
    uint32_t Value = 0;
};

class TCommCommandGetAnalyticsNetworkNames : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetAnalyticsNetworkNames, TCommCommand)
};

class TCommCommandAnalyticsNetworkNames : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsNetworkNames, TCommCommand)
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;

    TSerializableStringList Networks;
};

class TCommCommandGetAnalyticsConfigurationOptions : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetAnalyticsConfigurationOptions, TCommCommand)
};

class TCommCommandSetAnalyticsConfigurationOptions : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetAnalyticsConfigurationOptions, TCommCommand)
    TAnalyticsConfigurationOptions Data;
};

class TCommCommandAnalyticsConfigurationOptions : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsConfigurationOptions, TCommCommand)
    TAnalyticsConfigurationOptions Data;
};

class TCommCommandAnalyticsConfigurationOptionsOK : public TCommCommand {
    KESTROVA_CLASS(TCommCommandAnalyticsConfigurationOptionsOK, TCommCommand)
};

// The 33 classes in their order of registration.
const std::array<TCommCommandClass, 33>& AnalyticsConfigurationCommandClasses();
// Registers them by name; on the command-registration list from start-up.
void RegisterAnalyticsConfigurationCommands();
