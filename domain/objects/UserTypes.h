// The vocabulary of users and rights: the kinds of per-object right, the global rights and the
// client features a user or group may hold, how a user logs in, and `TTipoAcaoUsers`, which the
// per-object right changes of other command sets (global events, analytics and LPR
// configurations) carry to grant or deny.
//
// Every enumeration is one byte with ordinals from 0 in the order given. Those that travel by
// name (in the field form of foundation/params/Serialization.h) have name tables, and the names
// are wire values.
//
// Contract: plain values, no state.
#pragma once

#include "foundation/params/Rtti.h"

#include <cstdint>

// The kinds of per-object right (the "RT" ordinal of the rights text, Users.h).
enum TUserRightType : uint8_t {
    urNone,
    urMaps,
    urGlobalEvents,
    urAnalyticsConfigurations,
    urLPRConfigurations,
    urCameraPlayback,
    urCameraLiveView,
    urCameraLiveAudioListen,
    urCameraLiveAudioSpeak,
    urCameraPTZ,
    urWebPages,
    urOperationalMaps,
};
KESTROVA_ENUM_NAMES(TUserRightType, urNone, urMaps, urGlobalEvents, urAnalyticsConfigurations,
                    urLPRConfigurations, urCameraPlayback, urCameraLiveView, urCameraLiveAudioListen,
                    urCameraLiveAudioSpeak, urCameraPTZ, urWebPages, urOperationalMaps);

// One value per global right, named after its field of `TDireitosUsuario` (Users.h). The ordinals
// are not the field positions: fields 21 to 30 hold the rights 29 to 38 and fields 31 to 38 the
// rights 21 to 28. `UserRightFields` (Users.h) is the one table between the two.
enum TDireitoUsuario : uint8_t {
    tduNone,
    tduVideoExportacao,
    tduVideoMotionSearch,
    tduAudioOutputGroupsRegister,
    tduScreenViewsUser,
    tduScreenViewsPublic,
    tduCamerasConfig,
    tduCamerasStatus,
    tduLockPTZ,
    tduCreatePreset,
    tduCameraPrivacyMode,
    tduIODevicesRegistration,
    tduIODevicesStatus,
    tduAlertasContatosConfig,
    tduEventLogView,
    tduAlertasEventosManuais,
    tduAlarmsActivateOutput,
    tduVirtualMatrixUsage,
    tduVirtualMatrixJoin,
    tduServidorConfig,
    tduMonitoramentoServidor,
    tduAnalyticsConfigurationsConfig,
    tduAnalyticsConfigurationsStatus,
    tduAnalyticsReporting,
    tduLPRSettings,
    tduLPRConfigurationsStatus,
    tduLPRAllowRegistrationFromClient,
    tduLPRReporting,
    tduLPRModifyPlates,
    tduLogServidorVisualizacao,
    tduEstilosMosaicosConfig,
    tduUsuariosConfig,
    tduUsuariosAtividade,
    tduMapsConfig,
    tduGlobalEventsConfig,
    tduGlobalEventsTrigger,
    tduWebPagesConfig,
    tduScheduledEventsConfig,
    tduScheduledEventsStatus,
    tduReportAuthenticationVisualization,
    tduBookmarkRegistration,
    tduBookmarkView,
    tduBookmarkRemove,
    tduOperationalMapConfig,
    tduRecordingLockRegistration,
    tduRecordingLockRemove,
    tduRecordingLockView,
};
KESTROVA_ENUM_NAMES(TDireitoUsuario, tduNone, tduVideoExportacao, tduVideoMotionSearch,
                    tduAudioOutputGroupsRegister, tduScreenViewsUser, tduScreenViewsPublic, tduCamerasConfig,
                    tduCamerasStatus, tduLockPTZ, tduCreatePreset, tduCameraPrivacyMode,
                    tduIODevicesRegistration, tduIODevicesStatus, tduAlertasContatosConfig, tduEventLogView,
                    tduAlertasEventosManuais, tduAlarmsActivateOutput, tduVirtualMatrixUsage,
                    tduVirtualMatrixJoin, tduServidorConfig, tduMonitoramentoServidor,
                    tduAnalyticsConfigurationsConfig, tduAnalyticsConfigurationsStatus, tduAnalyticsReporting,
                    tduLPRSettings, tduLPRConfigurationsStatus, tduLPRAllowRegistrationFromClient,
                    tduLPRReporting, tduLPRModifyPlates, tduLogServidorVisualizacao, tduEstilosMosaicosConfig,
                    tduUsuariosConfig, tduUsuariosAtividade, tduMapsConfig, tduGlobalEventsConfig,
                    tduGlobalEventsTrigger, tduWebPagesConfig, tduScheduledEventsConfig,
                    tduScheduledEventsStatus, tduReportAuthenticationVisualization, tduBookmarkRegistration,
                    tduBookmarkView, tduBookmarkRemove, tduOperationalMapConfig, tduRecordingLockRegistration,
                    tduRecordingLockRemove, tduRecordingLockView);

// One value per client-feature flag: the first ten fields of `TRecursosUsuario`, in order.
enum TRecursoUsuario : uint8_t {
    truGravacaoLocal,
    truScreenShot,
    truConfigDesabilitar,
    truForceFullScreen,
    truForceHideControls,
    truDisableContextMenus,
    truDisablePrintScreen,
    truNaoFechar,
    truNaoMinimizar,
    truBloquearEstacao,
};
KESTROVA_ENUM_NAMES(TRecursoUsuario, truGravacaoLocal, truScreenShot, truConfigDesabilitar,
                    truForceFullScreen, truForceHideControls, truDisableContextMenus, truDisablePrintScreen,
                    truNaoFechar, truNaoMinimizar, truBloquearEstacao);

// Held by the server itself, or taken from a Windows domain.
enum TUserType : uint8_t { utKestrova, utActiveDirectory };
KESTROVA_ENUM_NAMES(TUserType, utKestrova, utActiveDirectory);

enum TUserChangePasswordReason : uint8_t { crWeakPassword };
KESTROVA_ENUM_NAMES(TUserChangePasswordReason, crWeakPassword);

// User name and password, a fingerprint reader, either, or both.
enum TUserAuthenticationMethod : uint8_t { amUsername, amBiopass, amUsernameOrBiopass, amUsernameAndBiopass };
KESTROVA_ENUM_NAMES(TUserAuthenticationMethod, amUsername, amBiopass, amUsernameOrBiopass,
                    amUsernameAndBiopass);

enum TUserOwnershipIdentificationWatermarkTextPosition : uint8_t {
    wpTopLeft,
    wpTopRight,
    wpCenter,
    wpBottomLeft,
    wpBottomRight,
};
KESTROVA_ENUM_NAMES(TUserOwnershipIdentificationWatermarkTextPosition, wpTopLeft, wpTopRight, wpCenter,
                    wpBottomLeft, wpBottomRight);

// Grant or deny, in the per-object right changes of other command sets.
enum TTipoAcaoUsers : uint8_t { tdConceder, tdNegar };
KESTROVA_ENUM_NAMES(TTipoAcaoUsers, tdConceder, tdNegar);

// The outcome of a Windows-domain search ("Error", an Integer ordinal on the wire).
enum TActiveDirectoryError : uint8_t { adOk, adError };
KESTROVA_ENUM_NAMES(TActiveDirectoryError, adOk, adError);
