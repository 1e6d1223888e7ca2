/*
 * Gives the LPR commands their parameter form and makes their classes known by name. Commands
 * whose fields are listed in the field macros are saved and loaded from those lists, while the
 * others use SaveParams and LoadParams overrides, either below or in a base class. Each override
 * pair must agree on parameter names and encoding, because a value saved compressed has to be
 * loaded through the compressed helper. Start-up code hands over the registration procedure, which
 * later passes the class array to the command library.
 */
#include "domain/lpr/LPRCommands.h"

#include "domain/base/CommandSet.h"
#include "domain/base/CompressedLists.h"
#include "domain/base/RecordParams.h"
#include "domain/lpr/LPREdgeServerModels.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/GuardedLoad.h"
#include "foundation/util/LibraryProcs.h"

namespace {

// Static initialisation only hands over procedure addresses. The edge-server model manager's
// create and free procedures are handed over as a pair, so its lifetime follows library start and
// stop rather than the first LPR command.
[[maybe_unused]] const bool kLPRCommandsRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterLPRCommands);
    RegisterLibraryInitProc(&CreateLPREdgeServerModelsManager);
    RegisterLibraryFinalizeProc(&FreeLPREdgeServerModelsManager);
    return true;
}();

// Shared by the save and load sides so that the two cannot drift apart. It is a name on the wire,
// so changing it changes the byte form of every command that uses it below.
const QString kData = QStringLiteral("Data");

} // namespace

// AllRecords is declared in the C++ base TConfigurationListRequest, but the class names
// TCommCommand as its parent for field purposes, so the inherited field has to be listed here. The
// same holds for the other configuration requests, such as Name and Admin of
// TCommCommandGetLPRConfiguration.
KESTROVA_CLASS_FIELDS(TCommCommandGetLPRConfigurationList, KFIELD(AllRecords));
// An empty list does not mean an empty command: the parameters may come from the named parent or
// from a SaveParams override. A field added to a class with such an override must be added to both
// of its methods, not here.
KESTROVA_CLASS_FIELDS(TCommCommandLPRConfigurationList);
KESTROVA_CLASS_FIELDS(TCommCommandGetLPRConfigurationDataList, KFIELD(AllRecords));
KESTROVA_CLASS_FIELDS(TCommCommandLPRConfigurationDataList);
KESTROVA_CLASS_FIELDS(TCommCommandGetLPRConfiguration, KFIELD(Name), KFIELD(Admin));
KESTROVA_CLASS_FIELDS(TCommCommandLPRConfiguration);
KESTROVA_CLASS_FIELDS(TCommCommandSetLPRConfiguration);
KESTROVA_CLASS_FIELDS(TCommCommandDelLPRConfigurations, KFIELD(Configurations));
// Nothing of its own to list; RegistrationError comes from the parent and, in field form, travels
// as a String holding the value's name.
KESTROVA_CLASS_FIELDS(TCommCommandLPRConfigurationOK);
KESTROVA_CLASS_FIELDS(TCommCommandSetLPRConfigurationActive, KFIELD(Active), KFIELD(Configurations));
KESTROVA_CLASS_FIELDS(TCommCommandSetLPRConfigurationOperationScheduling, KFIELD(Configurations),
                      KFIELD(Schedule));
KESTROVA_CLASS_FIELDS(TCommCommandSetLPRConfigurationObjectsRights, KFIELD(LPRConfigurations),
                      KFIELD(RegistrationAction), KFIELD(ObjectType), KFIELD(Selected));
KESTROVA_CLASS_FIELDS(TCommCommandGetLPRConfigurationStatus);
KESTROVA_CLASS_FIELDS(TCommCommandLPRConfigurationStatus);
KESTROVA_CLASS_FIELDS(TCommCommandGetLPRConfigurationCameraList);
KESTROVA_CLASS_FIELDS(TCommCommandLPRConfigurationCameraList);
KESTROVA_CLASS_FIELDS(TCommCommandGetLPRConfigurationCameraConnectionData, KFIELD(CameraName),
                      KFIELD(MediaProfile));
KESTROVA_CLASS_FIELDS(TCommCommandLPRConfigurationCameraConnectionData);
KESTROVA_CLASS_FIELDS(TCommCommandSetLPRConfigurationRealTimeMonitor, KFIELD(Name));
// The code travels by value name, for example "lmrNotFound" rather than 1, so renaming an
// enumerator changes what peers must send.
KESTROVA_CLASS_FIELDS(TCommCommandSetLPRConfigurationRealTimeMonitorResponse, KFIELD(ResponseCode));
KESTROVA_CLASS_FIELDS(TCommCommandLPRConfigurationRealTimeMonitorData);
KESTROVA_CLASS_FIELDS(TCommCommandGetLPRNetworkNames);
KESTROVA_CLASS_FIELDS(TCommCommandLPRNetworkNames);
KESTROVA_CLASS_FIELDS(TCommCommandLPRQuerySearchComplete);
// Integers are required on reading, so a request with SurroundingCameraImages false must still
// carry the width, height and quality, even as 0.
KESTROVA_CLASS_FIELDS(TCommCommandLPRQueryLicensePlateData, KFIELD(Code), KFIELD(SurroundingCameraImages),
                      KFIELD(SurroundingCameraResizeType), KFIELD(SurroundingCameraWidth),
                      KFIELD(SurroundingCameraHeight), KFIELD(SurroundingCameraQuality));
KESTROVA_CLASS_FIELDS(TCommCommandLPRQueryLicensePlateDataResponse);
KESTROVA_CLASS_FIELDS(TCommCommandLPRQueryLicensePlateDataError, KFIELD(ServerID));
KESTROVA_CLASS_FIELDS(TCommCommandDelLPRLists, KFIELD(Lists));
KESTROVA_CLASS_FIELDS(TCommCommandSetLPRList);
KESTROVA_CLASS_FIELDS(TCommCommandGetLPRListList);
KESTROVA_CLASS_FIELDS(TCommCommandLPRListList);
KESTROVA_CLASS_FIELDS(TCommCommandGetLPRList, KFIELD(Name));
KESTROVA_CLASS_FIELDS(TCommCommandLPRList);
// ClientID is written ahead of the inherited RegistrationError, since own fields come before those
// of the parent.
KESTROVA_CLASS_FIELDS(TCommCommandLPRListOK, KFIELD(ClientID));
KESTROVA_CLASS_FIELDS(TCommCommandLPRListAddLicensePlate);
KESTROVA_CLASS_FIELDS(TCommCommandLPRListRemoveLicensePlate);
// Data is an ordinary nested field here, unlike in TCommCommandSetLPRConfiguration, where the
// record's result is the command's result. A nested record that stops at a missing integer does
// not make the load report false.
KESTROVA_CLASS_FIELDS(TCommCommandSetLPRConfigurationOptions, KFIELD(Data));
KESTROVA_CLASS_FIELDS(TCommCommandGetLPRListLicensePlates, KFIELD(List));
KESTROVA_CLASS_FIELDS(TCommCommandLPRListLicensePlates);
KESTROVA_CLASS_FIELDS(TCommCommandGetLPRConfigurationOptions);
KESTROVA_CLASS_FIELDS(TCommCommandLPRConfigurationOptions, KFIELD(Data));
KESTROVA_CLASS_FIELDS(TCommCommandLPRConfigurationOptionsOK);
KESTROVA_CLASS_FIELDS(TCommCommandGetLPREvents);
KESTROVA_CLASS_FIELDS(TCommCommandLPREvents);
KESTROVA_CLASS_FIELDS(TCommCommandGetLPREvent, KFIELD(Name));
KESTROVA_CLASS_FIELDS(TCommCommandSetLPREvent);
KESTROVA_CLASS_FIELDS(TCommCommandLPREvent);
KESTROVA_CLASS_FIELDS(TCommCommandDelLPREvents, KFIELD(Events));
KESTROVA_CLASS_FIELDS(TCommCommandLPREventOK);
KESTROVA_CLASS_FIELDS(TCommCommandGetLPRPlateNames);
KESTROVA_CLASS_FIELDS(TCommCommandLPRPlateNames, KFIELD(Plates));
KESTROVA_CLASS_FIELDS(TCommCommandGetLPRPlatesDataList);
KESTROVA_CLASS_FIELDS(TCommCommandGetLPRPlate, KFIELD(LicensePlate));
KESTROVA_CLASS_FIELDS(TCommCommandLPRPlate);
KESTROVA_CLASS_FIELDS(TCommCommandSetLPRPlate);
KESTROVA_CLASS_FIELDS(TCommCommandLPRPlateImportFromFile);
KESTROVA_CLASS_FIELDS(TCommCommandLPRPlatesDataList);
KESTROVA_CLASS_FIELDS(TCommCommandDelLPRPlates, KFIELD(LicensePlates));
KESTROVA_CLASS_FIELDS(TCommCommandGetLPRPlateCategoryGroupByCategoryText, KFIELD(CategoryText));
KESTROVA_CLASS_FIELDS(TCommCommandLPRPlateCategoryGroupByCategoryText, KFIELD(GroupName),
                      KFIELD(GroupDescription));
KESTROVA_CLASS_FIELDS(TCommCommandLPRPlateOK, KFIELD(ClientID));
KESTROVA_CLASS_FIELDS(TCommCommandGetLPRPlateCategoryGroups);
KESTROVA_CLASS_FIELDS(TCommCommandLPRPlateCategoryGroups);
KESTROVA_CLASS_FIELDS(TCommCommandGetLPRPlateCategoryGroup, KFIELD(Name));
KESTROVA_CLASS_FIELDS(TCommCommandLPRPlateCategoryGroup);
KESTROVA_CLASS_FIELDS(TCommCommandSetLPRPlateCategoryGroup);
KESTROVA_CLASS_FIELDS(TCommCommandDelLPRPlateCategoryGroups, KFIELD(Names));
// The parent is plain TCommCommand, so no RegistrationError is sent; the outcome is
// RegistrationStatus, with the two Duplicated fields beside it.
KESTROVA_CLASS_FIELDS(TCommCommandLPRPlateCategoryGroupOK, KFIELD(ClientID), KFIELD(RegistrationStatus),
                      KFIELD(DuplicatedID), KFIELD(DuplicatedIDCategory));
KESTROVA_CLASS_FIELDS(TCommCommandSetLPRCategoryToPlate, KFIELD(ClientID), KFIELD(Data));
KESTROVA_CLASS_FIELDS(TCommCommandModifyRecognizedLPRPlate, KFIELD(Code), KFIELD(OldPlate), KFIELD(NewPlate));
KESTROVA_CLASS_FIELDS(TCommCommandModifyRecognizedLPRPlateOK, KFIELD(Code), KFIELD(OldPlate),
                      KFIELD(NewPlate), KFIELD(Result));
KESTROVA_CLASS_FIELDS(TCommCommandServerLPRSpeedMetricConfig, KFIELD(LPRSpeedMetric));
KESTROVA_CLASS_FIELDS(TCommCommandSetLPRConfigurationsEvents, KFIELD(LPRConfigurations), KFIELD(Data));

// Always reports true; the outcome of a bad list shows only on the loading side.
bool TCommCommandLPRConfigurationStatus::SaveParams(TCommParams& params) {
    SaveCompressedList(params, QStringLiteral("StatusList"), StatusList);
    return true;
}

bool TCommCommandLPRConfigurationStatus::LoadParams(TCommParams& params) {
    return LoadCompressedList(params, QStringLiteral("StatusList"), StatusList);
}

bool TCommCommandLPRConfigurationCameraList::SaveParams(TCommParams& params) {
    SaveCompressedList(params, QStringLiteral("Cameras"), Cameras);
    SaveCompressedList(params, QStringLiteral("Groups"), Groups);
    return true;
}

// The && makes order matter: if Cameras cannot be read, Groups is not attempted and keeps its
// former contents. If only Groups fails, the result is false although Cameras has already been
// loaded.
bool TCommCommandLPRConfigurationCameraList::LoadParams(TCommParams& params) {
    return LoadCompressedList(params, QStringLiteral("Cameras"), Cameras) &&
           LoadCompressedList(params, QStringLiteral("Groups"), Groups);
}

bool TCommCommandLPRNetworkNames::SaveParams(TCommParams& params) {
    SaveRecordParam(params, QStringLiteral("Networks"), Networks);
    return true;
}

bool TCommCommandLPRNetworkNames::LoadParams(TCommParams& params) {
    return LoadRecordParam(params, QStringLiteral("Networks"), Networks);
}

bool TCommCommandLPRQueryLicensePlateDataResponse::SaveParams(TCommParams& params) {
    params.CreateStringParam(QStringLiteral("ServerID"), ServerID);
    SaveRecordParam(params, kData, Data);
    SaveRecordParam(params, QStringLiteral("PlateData"), PlateData);
    // Serialised by hand because the flag matters: false leaves out each list's plates and masks,
    // which keeps the answer to the lists' own data. SaveRecordParam offers no place for that
    // flag.
    params.CreateBytesParam(QStringLiteral("Lists"), Lists.Serialize(false));
    SaveRecordParam(params, QStringLiteral("SurroundingCameras"), SurroundingCameras);
    return true;
}

// The strict read of ServerID raises when the parameter is missing, and GuardedLoad turns that
// into false, so the read must stay inside the lambda. The record loads report failure by their
// return value instead.
bool TCommCommandLPRQueryLicensePlateDataResponse::LoadParams(TCommParams& params) {
    return GuardedLoad([&] {
        ServerID = params.ReadStringParam(u"ServerID", rmStrict, {});
        // Stops at the first failure. If PlateData is unreadable, ServerID and Data already hold
        // the new values, while Lists and SurroundingCameras keep their old ones, so a caller must
        // not use the object after false.
        return LoadRecordParam(params, kData, Data) &&
               LoadRecordParam(params, QStringLiteral("PlateData"), PlateData) &&
               LoadRecordParam(params, QStringLiteral("Lists"), Lists) &&
               LoadRecordParam(params, QStringLiteral("SurroundingCameras"), SurroundingCameras);
    });
}

bool TCommCommandSetLPRList::SaveParams(TCommParams& params) {
    // True includes the plates and masks, in contrast to the query response, which passes false.
    // With false here, the receiver would get a list without its plates.
    params.CreateBytesParam(kData, Data.Serialize(true));
    return true;
}

bool TCommCommandSetLPRList::LoadParams(TCommParams& params) {
    // Reading takes no flag; the blob is loaded the same way whichever form was written.
    return LoadRecordParam(params, kData, Data);
}

// Data goes first and the registration result last, as an Integer, not as the value name used by
// the field-form answers such as TCommCommandLPRListOK.
bool TCommCommandLPRList::SaveParams(TCommParams& params) {
    params.CreateBytesParam(kData, Data.Serialize(true));
    return SaveRegistrationResult(params);
}

bool TCommCommandLPRList::LoadParams(TCommParams& params) {
    // Reads in the opposite order to saving, which works because parameters are found by name. A
    // missing result ends the load before Data is touched.
    return LoadRegistrationResult(params) && LoadRecordParam(params, kData, Data);
}

bool TCommCommandLPRListAddLicensePlate::SaveParams(TCommParams& params) {
    params.CreateIntegerParam(QStringLiteral("ClientID"), ClientID);
    params.CreateStringParam(QStringLiteral("LicensePlate"), LicensePlate);
    SaveRecordParam(params, QStringLiteral("Lists"), Lists);
    return true;
}

// Lenient by design of its read modes: a missing ClientID becomes 0 and a missing plate becomes an
// empty string, both replacing earlier values. A receiver therefore cannot tell an absent ClientID
// from one sent as 0.
bool TCommCommandLPRListAddLicensePlate::LoadParams(TCommParams& params) {
    ClientID = params.ReadIntegerParam(u"ClientID", rmUseDefaultOnException, 0);
    LicensePlate = params.ReadStringParam(u"LicensePlate", rmUseDefaultOnException, {});
    // The outcome is dropped, so a command without a readable Lists still loads as true; a handler
    // has to cope with that case itself.
    LoadRecordParam(params, QStringLiteral("Lists"), Lists);
    return true;
}

bool TCommCommandLPRListRemoveLicensePlate::SaveParams(TCommParams& params) {
    params.CreateStringParam(QStringLiteral("LicensePlate"), LicensePlate);
    SaveRecordParam(params, QStringLiteral("Lists"), Lists);
    return true;
}

// Same leniency as the add command, but there is no ClientID, so nothing in the command ties it to
// a particular client request.
bool TCommCommandLPRListRemoveLicensePlate::LoadParams(TCommParams& params) {
    LicensePlate = params.ReadStringParam(u"LicensePlate", rmUseDefaultOnException, {});
    LoadRecordParam(params, QStringLiteral("Lists"), Lists);
    return true;
}

// The base class carries a registration result, but it is not written here, so the receiver's
// RegistrationError stays as it was before the load and says nothing about the sender's outcome.
bool TCommCommandLPRListLicensePlates::SaveParams(TCommParams& params) {
    SaveRecordParam(params, QStringLiteral("LicensePlates"), LicensePlates);
    return true;
}

bool TCommCommandLPRListLicensePlates::LoadParams(TCommParams& params) {
    return LoadRecordParam(params, QStringLiteral("LicensePlates"), LicensePlates);
}

// Uses the compressed form although Data is a single event and not a list; the loader must use the
// matching helper, as a plain record load would meet zlib data.
bool TCommCommandSetLPREvent::SaveParams(TCommParams& params) {
    SaveCompressedList(params, kData, Data);
    return true;
}

bool TCommCommandSetLPREvent::LoadParams(TCommParams& params) {
    return LoadCompressedList(params, kData, Data);
}

// Same bytes as TCommCommandSetLPREvent. The inherited registration result is left out, so a
// failure to find the event cannot be told through it.
bool TCommCommandLPREvent::SaveParams(TCommParams& params) {
    SaveCompressedList(params, kData, Data);
    return true;
}

bool TCommCommandLPREvent::LoadParams(TCommParams& params) {
    return LoadCompressedList(params, kData, Data);
}

// Unlike TCommCommandLPREvent, this answer does send its registration result, after both records.
bool TCommCommandLPRPlate::SaveParams(TCommParams& params) {
    SaveRecordParam(params, kData, Data);
    SaveRecordParam(params, QStringLiteral("LPRLists"), LPRLists);
    return SaveRegistrationResult(params);
}

bool TCommCommandLPRPlate::LoadParams(TCommParams& params) {
    // LoadRecordAnswer reads the registration result first and then Data; LPRLists follows only if
    // both succeeded. When LPRLists alone is missing the load gives false, with the result and the
    // plate already set.
    return LoadRecordAnswer(*this, params, Data) &&
           LoadRecordParam(params, QStringLiteral("LPRLists"), LPRLists);
}

bool TCommCommandSetLPRPlate::SaveParams(TCommParams& params) {
    params.CreateIntegerParam(QStringLiteral("ClientID"), ClientID);
    SaveRecordParam(params, kData, Data);
    return true;
}

bool TCommCommandSetLPRPlate::LoadParams(TCommParams& params) {
    // Optional, so it needs no guard: an absent value gives 0, and the result of the command
    // depends on Data alone.
    ClientID = params.ReadIntegerParam(u"ClientID", rmUseDefaultOnException, 0);
    return LoadRecordParam(params, kData, Data);
}

// The blob is written uncompressed, unlike the configuration status and camera lists, so both
// sides must stay with the plain record helpers.
bool TCommCommandLPRPlateImportFromFile::SaveParams(TCommParams& params) {
    SaveRecordParam(params, kData, Data);
    return true;
}

bool TCommCommandLPRPlateImportFromFile::LoadParams(TCommParams& params) {
    return LoadRecordParam(params, kData, Data);
}

bool TCommCommandLPRPlatesDataList::SaveParams(TCommParams& params) {
    SaveRecordParam(params, kData, Data);
    return true;
}

// The list's own result is passed on, so a missing or unreadable Data gives false rather than an
// empty list reported as success.
bool TCommCommandLPRPlatesDataList::LoadParams(TCommParams& params) {
    return LoadRecordParam(params, kData, Data);
}

// The size is part of the return type, so adding or removing a class means changing 73 both here
// and in the header. A class left out of this list is not registered by RegisterLPRCommands, even
// if its fields are described above.
const std::array<TCommCommandClass, 73>& LPRCommandClasses() {
    return CommandSetClasses<
        TCommCommandGetLPRConfigurationList, TCommCommandLPRConfigurationList,
        TCommCommandGetLPRConfigurationDataList, TCommCommandLPRConfigurationDataList,
        TCommCommandGetLPRConfiguration, TCommCommandLPRConfiguration, TCommCommandSetLPRConfiguration,
        TCommCommandDelLPRConfigurations, TCommCommandLPRConfigurationOK,
        TCommCommandSetLPRConfigurationActive, TCommCommandSetLPRConfigurationOperationScheduling,
        TCommCommandSetLPRConfigurationObjectsRights, TCommCommandGetLPRConfigurationStatus,
        TCommCommandLPRConfigurationStatus, TCommCommandGetLPRConfigurationCameraList,
        TCommCommandLPRConfigurationCameraList, TCommCommandGetLPRConfigurationCameraConnectionData,
        TCommCommandLPRConfigurationCameraConnectionData, TCommCommandSetLPRConfigurationRealTimeMonitor,
        TCommCommandSetLPRConfigurationRealTimeMonitorResponse,
        TCommCommandLPRConfigurationRealTimeMonitorData, TCommCommandGetLPRNetworkNames,
        TCommCommandLPRNetworkNames, TCommCommandLPRQuerySearchComplete, TCommCommandLPRQueryLicensePlateData,
        TCommCommandLPRQueryLicensePlateDataResponse, TCommCommandLPRQueryLicensePlateDataError,
        TCommCommandDelLPRLists, TCommCommandSetLPRList, TCommCommandGetLPRListList, TCommCommandLPRListList,
        TCommCommandGetLPRList, TCommCommandLPRList, TCommCommandLPRListOK,
        TCommCommandLPRListAddLicensePlate, TCommCommandLPRListRemoveLicensePlate,
        TCommCommandSetLPRConfigurationOptions, TCommCommandGetLPRListLicensePlates,
        TCommCommandLPRListLicensePlates, TCommCommandGetLPRConfigurationOptions,
        TCommCommandLPRConfigurationOptions, TCommCommandLPRConfigurationOptionsOK, TCommCommandGetLPREvents,
        TCommCommandLPREvents, TCommCommandGetLPREvent, TCommCommandSetLPREvent, TCommCommandLPREvent,
        TCommCommandDelLPREvents, TCommCommandLPREventOK, TCommCommandGetLPRPlateNames,
        TCommCommandLPRPlateNames, TCommCommandGetLPRPlatesDataList, TCommCommandGetLPRPlate,
        TCommCommandLPRPlate, TCommCommandSetLPRPlate, TCommCommandLPRPlateImportFromFile,
        TCommCommandLPRPlatesDataList, TCommCommandDelLPRPlates,
        TCommCommandGetLPRPlateCategoryGroupByCategoryText, TCommCommandLPRPlateCategoryGroupByCategoryText,
        TCommCommandLPRPlateOK, TCommCommandGetLPRPlateCategoryGroups, TCommCommandLPRPlateCategoryGroups,
        TCommCommandGetLPRPlateCategoryGroup, TCommCommandLPRPlateCategoryGroup,
        TCommCommandSetLPRPlateCategoryGroup, TCommCommandDelLPRPlateCategoryGroups,
        TCommCommandLPRPlateCategoryGroupOK, TCommCommandSetLPRCategoryToPlate,
        TCommCommandModifyRecognizedLPRPlate, TCommCommandModifyRecognizedLPRPlateOK,
        TCommCommandServerLPRSpeedMetricConfig, TCommCommandSetLPRConfigurationsEvents>();
}

// Runs when the command-registration list is worked through; its address was put there during
// static initialisation.
void RegisterLPRCommands() {
    RegisterCommandClasses(LPRCommandClasses());
}
