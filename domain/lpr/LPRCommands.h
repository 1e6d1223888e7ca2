// The LPR command set: how clients manage a server's LPR objects (configurations with their
// schedules, rights and events, their working status, the cameras and connection data they can
// use, the real-time monitor of one configuration, processing networks, the query of one
// recognition with its plate, lists and surrounding-camera images, plate lists and their plates,
// the global options, LPR events, registered plates and their bulk import, plate category groups,
// the category and the correction of a recognised plate, the speed unit). The player registers
// the 73 classes so that received commands of these names are understood; it sends none.
//
// Byte forms: a class without a comment of its own travels in the field form of
// foundation/params/Serialization.h (each public field a parameter named like it, own fields
// first, then inherited ones: Booleans and enumerations by value name, so a base-form
// "RegistrationError" is a String; integers as Integer and required on reading; records as Bytes
// holding their field blob). The other classes say what they write; where a class writes the
// registration result itself, it is an Integer. "Compressed" means the blob through zlib
// (domain/base/CompressedLists.h).
//
// Contract: as every command (foundation/params/CommCommand.h). The lists and records are the
// command's own values. Loading never raises: a missing required parameter, a wrong type or bytes
// that are no parameter set give false, the fields read before keeping their new values.
#pragma once

#include "domain/base/CompressedLists.h"
#include "domain/base/ConfigurationCommands.h"
#include "domain/base/RecordParams.h"
#include "domain/base/RegistrationResult.h"
#include "domain/lpr/LPRConfigurations.h"
#include "domain/lpr/LPRData.h"
#include "domain/lpr/LPRPlateLists.h"
#include "domain/objects/ObjectLists.h"
#include "domain/objects/SystemObjects.h"
#include "domain/objects/UserTypes.h"
#include "media/camera/CameraConnection.h"
#include "playback/types/PlaybackLibrary.h"

#include <array>

class TCommCommandGetLPRConfigurationList : public TConfigurationListRequest {
    KESTROVA_CLASS(TCommCommandGetLPRConfigurationList, TCommCommand)
};

// "List", as its base writes it.
class TCommCommandLPRConfigurationList : public TCommCommandObjectDescriptionList {
    KESTROVA_CLASS(TCommCommandLPRConfigurationList, TCommCommandObjectDescriptionList)
};

class TCommCommandGetLPRConfigurationDataList : public TConfigurationListRequest {
    KESTROVA_CLASS(TCommCommandGetLPRConfigurationDataList, TCommCommand)
};

// "List": the list's blob, compressed; the list's result.
class TCommCommandLPRConfigurationDataList
    : public TCommCommandWithCompressedList<TLPRConfigurationDataList> {
    KESTROVA_CLASS(TCommCommandLPRConfigurationDataList, TCommCommand)
};

class TCommCommandGetLPRConfiguration : public TConfigurationRequest {
    KESTROVA_CLASS(TCommCommandGetLPRConfiguration, TCommCommand)
};

// "Data", then Integer "RegistrationError" (read first, required).
class TCommCommandLPRConfiguration : public TCommCommandRecordAnswer<TLPRConfigurationData> {
    KESTROVA_CLASS(TCommCommandLPRConfiguration, TCommCommandRegistrationResult)
};

// "Data"; the record's result.
class TCommCommandSetLPRConfiguration : public TCommCommandWithRecord<TLPRConfigurationData> {
    KESTROVA_CLASS(TCommCommandSetLPRConfiguration, TCommCommand)
};

class TCommCommandDelLPRConfigurations : public TConfigurationsCommand {
    KESTROVA_CLASS(TCommCommandDelLPRConfigurations, TCommCommand)
};

// "RegistrationError" by value name.
class TCommCommandLPRConfigurationOK : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandLPRConfigurationOK, TCommCommandRegistrationResult)
};

class TCommCommandSetLPRConfigurationActive : public TConfigurationsActivation {
    KESTROVA_CLASS(TCommCommandSetLPRConfigurationActive, TCommCommand)
};

class TCommCommandSetLPRConfigurationOperationScheduling : public TConfigurationsScheduling {
    KESTROVA_CLASS(TCommCommandSetLPRConfigurationOperationScheduling, TCommCommand)
};

class TCommCommandSetLPRConfigurationObjectsRights : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetLPRConfigurationObjectsRights, TCommCommand)
    QString LPRConfigurations;
    TTipoAcaoUsers RegistrationAction = tdConceder;
    TSystemObjectType ObjectType = soUnknown;
    QString Selected;
};

class TCommCommandGetLPRConfigurationStatus : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetLPRConfigurationStatus, TCommCommand)
};

// "StatusList": the list's blob, compressed; the list's result.
class TCommCommandLPRConfigurationStatus : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRConfigurationStatus, TCommCommand)
    TLPRConfigurationStatusList StatusList;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandGetLPRConfigurationCameraList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetLPRConfigurationCameraList, TCommCommand)
};

// "Cameras" and "Groups", each compressed; "Groups" is read only when "Cameras" was, and gives the result.
class TCommCommandLPRConfigurationCameraList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRConfigurationCameraList, TCommCommand)
    TLPRConfigurationCameraList Cameras;
    TSystemObjectGroupDataList Groups;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandGetLPRConfigurationCameraConnectionData : public TConfigurationCameraRequest {
    KESTROVA_CLASS(TCommCommandGetLPRConfigurationCameraConnectionData, TCommCommand)
};

// "Data"; the record's result.
class TCommCommandLPRConfigurationCameraConnectionData
    : public TCommCommandWithRecord<TCameraConnectionData> {
    KESTROVA_CLASS(TCommCommandLPRConfigurationCameraConnectionData, TCommCommand)
};

class TCommCommandSetLPRConfigurationRealTimeMonitor : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetLPRConfigurationRealTimeMonitor, TCommCommand)
    QString Name;
};

enum TLPRConfigurationRealTimeMonitorResponseCode : uint8_t { lmrOk, lmrNotFound, lmrNoRights };
KESTROVA_ENUM_NAMES(TLPRConfigurationRealTimeMonitorResponseCode, lmrOk, lmrNotFound, lmrNoRights);

class TCommCommandSetLPRConfigurationRealTimeMonitorResponse : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetLPRConfigurationRealTimeMonitorResponse, TCommCommand)
    TLPRConfigurationRealTimeMonitorResponseCode ResponseCode = lmrOk;
};

// "Data"; the record's result.
class TCommCommandLPRConfigurationRealTimeMonitorData
    : public TCommCommandWithRecord<TLPRRealtimeMonitorData> {
    KESTROVA_CLASS(TCommCommandLPRConfigurationRealTimeMonitorData, TCommCommand)
};

class TCommCommandGetLPRNetworkNames : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetLPRNetworkNames, TCommCommand)
};

// "Networks": the list's blob; the list's result.
class TCommCommandLPRNetworkNames : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRNetworkNames, TCommCommand)
    TSerializableStringList Networks;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandLPRQuerySearchComplete : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRQuerySearchComplete, TCommCommand)
};

class TCommCommandLPRQueryLicensePlateData : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRQueryLicensePlateData, TCommCommand)
    int32_t Code = 0;
    bool SurroundingCameraImages = false;
    TPlaybackSnapshotResizeType SurroundingCameraResizeType = rsFull;
    int32_t SurroundingCameraWidth = 0;
    int32_t SurroundingCameraHeight = 0;
    int32_t SurroundingCameraQuality = 0;
};

// String "ServerID" (required), Bytes "Data", "PlateData", "Lists" (the lists without plates
// and masks), "SurroundingCameras", read in turn: the first that fails ends the load, the later
// ones unread.
class TCommCommandLPRQueryLicensePlateDataResponse : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRQueryLicensePlateDataResponse, TCommCommand)
    QString ServerID;
    TLPRDBData Data;
    TLPRPlateData PlateData;
    TLPRListDataList Lists;
    TPlaybackSnapshotResponseList SurroundingCameras;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandLPRQueryLicensePlateDataError : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRQueryLicensePlateDataError, TCommCommand)
    QString ServerID;
};

class TCommCommandDelLPRLists : public TCommCommand {
    KESTROVA_CLASS(TCommCommandDelLPRLists, TCommCommand)
    QString Lists;
};

// "Data": the list with its plates and masks; the record's result.
class TCommCommandSetLPRList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetLPRList, TCommCommand)
    TLPRListData Data;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandGetLPRListList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetLPRListList, TCommCommand)
};

// "List", as its base writes it.
class TCommCommandLPRListList : public TCommCommandObjectDescriptionList {
    KESTROVA_CLASS(TCommCommandLPRListList, TCommCommandObjectDescriptionList)
};

class TCommCommandGetLPRList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetLPRList, TCommCommand)
    QString Name;
};

// "Data" (with plates and masks), then Integer "RegistrationError" (read first, required).
class TCommCommandLPRList : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandLPRList, TCommCommandRegistrationResult)
    TLPRListData Data;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

// "ClientID", then "RegistrationError" by value name.
class TCommCommandLPRListOK : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandLPRListOK, TCommCommandRegistrationResult)
    int32_t ClientID = 0;
};

// Every parameter optional; true.
class TCommCommandLPRListAddLicensePlate : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRListAddLicensePlate, TCommCommand)
    int32_t ClientID = 0;
    QString LicensePlate;
    TSerializableStringArray Lists;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

// Every parameter optional; true.
class TCommCommandLPRListRemoveLicensePlate : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRListRemoveLicensePlate, TCommCommand)
    QString LicensePlate;
    TSerializableStringArray Lists;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandSetLPRConfigurationOptions : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetLPRConfigurationOptions, TCommCommand)
    TLPRConfigurationOptions Data;
};

class TCommCommandGetLPRListLicensePlates : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetLPRListLicensePlates, TCommCommand)
    QString List;
};

// "LicensePlates": the list's blob; the list's result. The registration result does not travel.
class TCommCommandLPRListLicensePlates : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandLPRListLicensePlates, TCommCommandRegistrationResult)
    TSerializableStringList LicensePlates;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandGetLPRConfigurationOptions : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetLPRConfigurationOptions, TCommCommand)
};

class TCommCommandLPRConfigurationOptions : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRConfigurationOptions, TCommCommand)
    TLPRConfigurationOptions Data;
};

class TCommCommandLPRConfigurationOptionsOK : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRConfigurationOptionsOK, TCommCommand)
};

class TCommCommandGetLPREvents : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetLPREvents, TCommCommand)
};

// "List", as its base writes it.
class TCommCommandLPREvents : public TCommCommandObjectDescriptionList {
    KESTROVA_CLASS(TCommCommandLPREvents, TCommCommandObjectDescriptionList)
};

class TCommCommandGetLPREvent : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetLPREvent, TCommCommand)
    QString Name;
};

// "Data": the event's blob, compressed; the event's result.
class TCommCommandSetLPREvent : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetLPREvent, TCommCommand)
    TLPREventData Data;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

// "Data": the event's blob, compressed; the event's result. The registration result does not travel.
class TCommCommandLPREvent : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandLPREvent, TCommCommandRegistrationResult)
    TLPREventData Data;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandDelLPREvents : public TCommCommand {
    KESTROVA_CLASS(TCommCommandDelLPREvents, TCommCommand)
    QString Events;
};

// "RegistrationError" by value name.
class TCommCommandLPREventOK : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandLPREventOK, TCommCommandRegistrationResult)
};

class TCommCommandGetLPRPlateNames : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetLPRPlateNames, TCommCommand)
};

class TCommCommandLPRPlateNames : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRPlateNames, TCommCommand)
    QString Plates;
};

class TCommCommandGetLPRPlatesDataList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetLPRPlatesDataList, TCommCommand)
};

class TCommCommandGetLPRPlate : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetLPRPlate, TCommCommand)
    QString LicensePlate;
};

// "Data", "LPRLists", then Integer "RegistrationError" (read first, required); "LPRLists" is
// read only when "Data" was, and gives the result.
class TCommCommandLPRPlate : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandLPRPlate, TCommCommandRegistrationResult)
    TLPRPlateData Data;
    TSerializableStringArray LPRLists;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

// "ClientID" (optional), "Data"; the plate's result.
class TCommCommandSetLPRPlate : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetLPRPlate, TCommCommand)
    int32_t ClientID = 0;
    TLPRPlateData Data;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

// "Data": the list's blob; the list's result.
class TCommCommandLPRPlateImportFromFile : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRPlateImportFromFile, TCommCommand)
    TLPRPlateImportFromFileList Data;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

// "Data": the list's blob; the list's result.
class TCommCommandLPRPlatesDataList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRPlatesDataList, TCommCommand)
    TLPRPlateDataList Data;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandDelLPRPlates : public TCommCommand {
    KESTROVA_CLASS(TCommCommandDelLPRPlates, TCommCommand)
    QString LicensePlates;
};

class TCommCommandGetLPRPlateCategoryGroupByCategoryText : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetLPRPlateCategoryGroupByCategoryText, TCommCommand)
    QString CategoryText;
};

class TCommCommandLPRPlateCategoryGroupByCategoryText : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRPlateCategoryGroupByCategoryText, TCommCommand)
    QString GroupName;
    QString GroupDescription;
};

// "ClientID", then "RegistrationError" by value name.
class TCommCommandLPRPlateOK : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandLPRPlateOK, TCommCommandRegistrationResult)
    int32_t ClientID = 0;
};

class TCommCommandGetLPRPlateCategoryGroups : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetLPRPlateCategoryGroups, TCommCommand)
};

// "List", as its base writes it.
class TCommCommandLPRPlateCategoryGroups : public TCommCommandObjectDescriptionList {
    KESTROVA_CLASS(TCommCommandLPRPlateCategoryGroups, TCommCommandObjectDescriptionList)
};

class TCommCommandGetLPRPlateCategoryGroup : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetLPRPlateCategoryGroup, TCommCommand)
    QString Name;
};

// "Data", then Integer "RegistrationError" (read first, required).
class TCommCommandLPRPlateCategoryGroup : public TCommCommandRecordAnswer<TLPRPlateCategoryGroupData> {
    KESTROVA_CLASS(TCommCommandLPRPlateCategoryGroup, TCommCommandRegistrationResult)
};

// "Data"; the group's result.
class TCommCommandSetLPRPlateCategoryGroup : public TCommCommandWithRecord<TLPRPlateCategoryGroupData> {
    KESTROVA_CLASS(TCommCommandSetLPRPlateCategoryGroup, TCommCommand)
};

class TCommCommandDelLPRPlateCategoryGroups : public TCommCommand {
    KESTROVA_CLASS(TCommCommandDelLPRPlateCategoryGroups, TCommCommand)
    QString Names;
};

class TCommCommandLPRPlateCategoryGroupOK : public TCommCommand {
    KESTROVA_CLASS(TCommCommandLPRPlateCategoryGroupOK, TCommCommand)
    int32_t ClientID = 0;
    TLPRPlateCategoryRegistrationStatus RegistrationStatus = crOK;
    QString DuplicatedID;
    QString DuplicatedIDCategory;
};

class TCommCommandSetLPRCategoryToPlate : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetLPRCategoryToPlate, TCommCommand)
    int32_t ClientID = 0;
    TSetLPRCategoryToPlateData Data;
};

class TCommCommandModifyRecognizedLPRPlate : public TCommCommand {
    KESTROVA_CLASS(TCommCommandModifyRecognizedLPRPlate, TCommCommand)
    int32_t Code = 0;
    QString OldPlate;
    QString NewPlate;
};

class TCommCommandModifyRecognizedLPRPlateOK : public TCommCommand {
    KESTROVA_CLASS(TCommCommandModifyRecognizedLPRPlateOK, TCommCommand)
    int32_t Code = 0;
    QString OldPlate;
    QString NewPlate;
    TRegistrationError Result = reNone;
};

class TCommCommandServerLPRSpeedMetricConfig : public TCommCommand {
    KESTROVA_CLASS(TCommCommandServerLPRSpeedMetricConfig, TCommCommand)
    TLPRSpeedMetric LPRSpeedMetric = smKMh;
};

class TCommCommandSetLPRConfigurationsEvents : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetLPRConfigurationsEvents, TCommCommand)
    QString LPRConfigurations;
    TLPRConfigurationDataEvents Data;
};
// The 73 classes in their order of registration.
const std::array<TCommCommandClass, 73>& LPRCommandClasses();
// Registers them by name; on the command-registration list from start-up, together with the
// edge-server model registry's start and stop procedures (LPREdgeServerModels.h).
void RegisterLPRCommands();
