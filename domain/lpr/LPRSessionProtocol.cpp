/*
 * Gives the LPR session commands their byte forms and enters them for registration at start-up.
 * All but three classes just name their fields and leave saving and loading to the field form.
 * Those three own an object through a pointer, so they write and read their parameters by hand.
 * Their loads run inside GuardedLoad and read the required parameters first, replacing the held
 * object only afterwards. A load that lacks a required parameter therefore returns false with the
 * old object still in place.
 */
#include "domain/lpr/LPRSessionProtocol.h"

#include "domain/base/CommandSet.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/GuardedLoad.h"

namespace {

// Initialised for its side effect before the tests or the program's main code run. Nothing reads
// the constant itself.
[[maybe_unused]] const bool kLPRSessionProtocolRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterLPRSessionCommands);
    return true;
}();

} // namespace

// The order inside each list is the order of the parameters in the blob, and the field names are
// the parameter names, so renaming or moving a field changes what peers receive.
KESTROVA_CLASS_FIELDS(TCommCommandLPRLoginRequired, KFIELD(NOnce), KFIELD(Version));
KESTROVA_CLASS_FIELDS(TCommCommandLPRLogin, KFIELD(Admin), KFIELD(Username), KFIELD(CNOnce), KFIELD(Auth),
                      KFIELD(Version));
KESTROVA_CLASS_FIELDS(TCommCommandLPRLoginResponse, KFIELD(Level));
KESTROVA_CLASS_FIELDS(TCommCommandLPRPing);
KESTROVA_CLASS_FIELDS(TCommCommandLPRPong);
KESTROVA_CLASS_FIELDS(TCommCommandLPRGetServerHealth);
KESTROVA_CLASS_FIELDS(TCommCommandLPRServerHealth, KFIELD(ServerHealth), KFIELD(ServerInfo));
KESTROVA_CLASS_FIELDS(TCommCommandLPRGetServerConfig);
KESTROVA_CLASS_FIELDS(TCommCommandLPRServerConfig, KFIELD(ServerConfig), KFIELD(NetworkNames));
KESTROVA_CLASS_FIELDS(TCommCommandLPRSetServerConfig, KFIELD(ServerConfig));
KESTROVA_CLASS_FIELDS(TCommCommandLPRSetServerConfigResponse);
KESTROVA_CLASS_FIELDS(TCommCommandLPRResetAdminPassword);
KESTROVA_CLASS_FIELDS(TCommCommandLPRResetAdminPasswordResponse);
// Lists no fields because SaveParams and LoadParams below handle Name, EngineType and Data
// themselves.
KESTROVA_CLASS_FIELDS(TCommCommandLPRCreateSession);
KESTROVA_CLASS_FIELDS(TCommCommandLPRCreateSessionResponse, KFIELD(Name), KFIELD(ResponseCode),
                      KFIELD(SessionErrorCode));
KESTROVA_CLASS_FIELDS(TCommCommandLPRDeleteSession, KFIELD(Name));
KESTROVA_CLASS_FIELDS(TCommCommandLPRDeleteSessionResponse, KFIELD(Name));
KESTROVA_CLASS_FIELDS(TCommCommandLPRClearSessions);
KESTROVA_CLASS_FIELDS(TCommCommandLPRClearSessionsResponse);
KESTROVA_CLASS_FIELDS(TCommCommandLPRSessionReady, KFIELD(Name));
KESTROVA_CLASS_FIELDS(TCommCommandLPRSessionInputData, KFIELD(Name), KFIELD(Timestamp), KFIELD(FrameType),
                      KFIELD(FrameData));
KESTROVA_CLASS_FIELDS(TCommCommandLPRSessionInputDataResponse, KFIELD(Name), KFIELD(ResponseCode),
                      KFIELD(SessionErrorCode));
KESTROVA_CLASS_FIELDS(TCommCommandLPRSessionRecognizeLicensePlate, KFIELD(Name));
KESTROVA_CLASS_FIELDS(TCommCommandLPRSessionExternalSensorControl, KFIELD(Name), KFIELD(Action));
KESTROVA_CLASS_FIELDS(TCommCommandLPRSessionProcessSingleFrame, KFIELD(Name), KFIELD(RequestID),
                      KFIELD(Timestamp), KFIELD(FrameType), KFIELD(FrameData));
KESTROVA_CLASS_FIELDS(TCommCommandLPRLicensePlateData);
KESTROVA_CLASS_FIELDS(TCommCommandLPRProcessSingleFrameResponse);

bool TCommCommandLPRCreateSession::SaveParams(TCommParams& params) {
    // Tested before the first parameter is created, so a refused save leaves params as it was.
    if (!Data)
        return false;
    params.CreateStringParam(QStringLiteral("Name"), Name);
    // Written as a number, unlike the enumerations in the field form, which go by value name:
    // lprOpenALPR travels as 4.
    params.CreateIntegerParam(QStringLiteral("EngineType"), int32_t(EngineType));
    params.CreateBytesParam(QStringLiteral("Data"), Data->Serialize());
    return true;
}

bool TCommCommandLPRCreateSession::LoadParams(TCommParams& params) {
    return GuardedLoad([&] {
        Name = params.ReadStringParam(u"Name", rmStrict, {});
        // Must be read before the settings are made, since the engine decides their class. If this
        // read fails, Name has already been overwritten but Data has not.
        EngineType = TLPREngineType(uint8_t(params.ReadIntegerParam(u"EngineType", rmStrict, 0)));
        Data = TCustomLPRConfigurationData::Create(EngineType);
        // A blob that does not read fails the whole command, although the new settings have by
        // then replaced the old ones.
        return Data->Deserialize(params.ReadBytesParam(u"Data", rmUseDefaultOnException, {}));
    });
}

bool TCommCommandLPRLicensePlateData::SaveParams(TCommParams& params) {
    if (!Data)
        return false;
    params.CreateStringParam(QStringLiteral("Name"), Name);
    params.CreateBytesParam(QStringLiteral("Data"), Data->Serialize());
    return true;
}

bool TCommCommandLPRLicensePlateData::LoadParams(TCommParams& params) {
    return GuardedLoad([&] {
        Name = params.ReadStringParam(u"Name", rmStrict, {});
        // A new object for each load, so no value of an earlier recognition survives in a reused
        // command.
        Data = std::make_unique<TLPRLicensePlateData>();
        return Data->Deserialize(params.ReadBytesParam(u"Data", rmUseDefaultOnException, {}));
    });
}

bool TCommCommandLPRProcessSingleFrameResponse::SaveParams(TCommParams& params) {
    params.CreateStringParam(QStringLiteral("Name"), Name);
    params.CreateStringParam(QStringLiteral("RequestID"), RequestID.ToString());
    params.CreateIntegerParam(QStringLiteral("ErrorCode"), int32_t(ErrorCode));
    // Leaving the parameter out is how the answer says that the frame gave no plate; the save
    // still succeeds.
    if (Data)
        params.CreateBytesParam(QStringLiteral("Data"), Data->Serialize());
    return true;
}

bool TCommCommandLPRProcessSingleFrameResponse::LoadParams(TCommParams& params) {
    return GuardedLoad([&] {
        Name = params.ReadStringParam(u"Name", rmStrict, {});
        ErrorCode = TLPRSessionError(uint8_t(params.ReadIntegerParam(u"ErrorCode", rmStrict, 0)));
        // The text must be present but need not be a DUID: other text gives the all-zero DUID and
        // the load goes on.
        RequestID.FromString(params.ReadStringParam(u"RequestID", rmStrict, {}));
        // Without this, a reused command would keep its previous plate when the new answer carries
        // none.
        Data.reset();
        if (params.ParamExists(QStringLiteral("Data"))) {
            Data = std::make_unique<TLPRLicensePlateData>();
            // Whether the recognition reads does not affect the result, so a non-null Data tells
            // only that the parameter was present.
            Data->Deserialize(params.ReadBytesParam(u"Data", rmUseDefaultOnException, {}));
        }
        return true;
    });
}

// The array length is part of the return type, so a class added to this list also needs the 27
// changed here and in the header.
const std::array<TCommCommandClass, 27>& LPRSessionCommandClasses() {
    return CommandSetClasses<
        TCommCommandLPRLoginRequired, TCommCommandLPRLogin, TCommCommandLPRLoginResponse, TCommCommandLPRPing,
        TCommCommandLPRPong, TCommCommandLPRGetServerHealth, TCommCommandLPRServerHealth,
        TCommCommandLPRGetServerConfig, TCommCommandLPRServerConfig, TCommCommandLPRSetServerConfig,
        TCommCommandLPRSetServerConfigResponse, TCommCommandLPRResetAdminPassword,
        TCommCommandLPRResetAdminPasswordResponse, TCommCommandLPRCreateSession,
        TCommCommandLPRCreateSessionResponse, TCommCommandLPRDeleteSession,
        TCommCommandLPRDeleteSessionResponse, TCommCommandLPRClearSessions,
        TCommCommandLPRClearSessionsResponse, TCommCommandLPRSessionReady, TCommCommandLPRSessionInputData,
        TCommCommandLPRSessionInputDataResponse, TCommCommandLPRSessionRecognizeLicensePlate,
        TCommCommandLPRSessionExternalSensorControl, TCommCommandLPRSessionProcessSingleFrame,
        TCommCommandLPRLicensePlateData, TCommCommandLPRProcessSingleFrameResponse>();
}

void RegisterLPRSessionCommands() {
    RegisterCommandClasses(LPRSessionCommandClasses());
}
