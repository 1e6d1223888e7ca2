// Users and user groups with their global rights, client restrictions, policies and per-object
// rights, and the server's user-management options. The player holds no users of its own: it
// carries these records so that the user commands (UserCommands.h) are understood.
//
// Byte forms:
//  - every record except the per-object rights travels in the field form of
//    foundation/params/Serialization.h: one parameter per field, in field order, named like the
//    field; Booleans and enumerations as a String holding the value's name, integers and colours
//    as Integer, date-times as Double, byte arrays as Bytes, nested records as Bytes holding their
//    own blob. On reading only Integer and Double parameters are required, and a nested record
//    that fails does not fail the outer one. The field lists below are the wire lists.
//  - the per-object rights travel as the rights text (`SystemObjectsRightsToText`), a packed
//    string list: item 0 "CO:" + the count, then per right k (from 1) "REC" + k + ":" + the
//    packed items "RT:" + the `TUserRightType` ordinal, "OD:" + `ObjDUIDs`, "ON:" + `ObjNames`;
//    inside the extended user and group records it is compressed (Base64 of zlib).
//  - `TExtendedUserInfo`: String "User", String "Groups", String "SystemObjectsRights";
//    `TExtendedUserGroupInfo`: String "Group", String "SystemObjectsRights".
//  - the lists: Integer "CO", then Bytes "REC0", "REC1" ... each an item in its byte form.
//
// Passwords and keys (`Senha`, the one-time-password `Key`, the LDAP `Password`) are a peer's
// wire data: they are carried and written back, never logged or shown.
//
// Contract: records are plain values; lists belong to the thread that uses them. Nothing here
// raises: readers report false as each says, and no count read from data makes more items than
// the data holds.
#pragma once

#include "domain/objects/UserTypes.h"
#include "foundation/params/SerializableLists.h"
#include "foundation/params/Serialization.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>

using TDateTime = double;

struct TUserLoginRestrictions {
    QByteArray Schedule; // the login schedule, opaque here
    QString IPs;         // allowed addresses, as the server writes them
    friend bool operator==(const TUserLoginRestrictions&, const TUserLoginRestrictions&) = default;
};
KESTROVA_RECORD_FIELDS(TUserLoginRestrictions, KFIELD(Schedule), KFIELD(IPs));

struct TUserLoginBlockAccountOnInvalidPass {
    bool Activate = false;
    int32_t Attempts = 0; // failed attempts before the account is blocked
    friend bool operator==(const TUserLoginBlockAccountOnInvalidPass&,
                           const TUserLoginBlockAccountOnInvalidPass&) = default;
};
KESTROVA_RECORD_FIELDS(TUserLoginBlockAccountOnInvalidPass, KFIELD(Activate), KFIELD(Attempts));

struct TUserLoginOptions {
    TUserLoginBlockAccountOnInvalidPass BlockAccountOnInvalidPass;
    friend bool operator==(const TUserLoginOptions&, const TUserLoginOptions&) = default;
};
KESTROVA_RECORD_FIELDS(TUserLoginOptions, KFIELD(BlockAccountOnInvalidPass));

struct TUserLoginOTP {
    bool Active = false;
    QString Key; // the user's one-time-password key: never logged or shown
    friend bool operator==(const TUserLoginOTP&, const TUserLoginOTP&) = default;
};
KESTROVA_RECORD_FIELDS(TUserLoginOTP, KFIELD(Active), KFIELD(Key));

struct TDadosUsuarioOpcoes {
    bool NaoTrocarSenha = false; // the user may not change the password
    bool ContaBloqueada = false; // the account is blocked
    friend bool operator==(const TDadosUsuarioOpcoes&, const TDadosUsuarioOpcoes&) = default;
};
KESTROVA_RECORD_FIELDS(TDadosUsuarioOpcoes, KFIELD(NaoTrocarSenha), KFIELD(ContaBloqueada));

struct TDadosUsuarioExpiracao {
    bool Expira = false;
    TDateTime DataExpiracao = 0;
    friend bool operator==(const TDadosUsuarioExpiracao&, const TDadosUsuarioExpiracao&) = default;
};
KESTROVA_RECORD_FIELDS(TDadosUsuarioExpiracao, KFIELD(Expira), KFIELD(DataExpiracao));

struct TUserDataActiveDirectory {
    QString Domain;
    friend bool operator==(const TUserDataActiveDirectory&, const TUserDataActiveDirectory&) = default;
};
KESTROVA_RECORD_FIELDS(TUserDataActiveDirectory, KFIELD(Domain));

struct TUserClientFeatureInactivity {
    bool InactivityLogout = false;
    int32_t InactivityTime = 0;
    friend bool operator==(const TUserClientFeatureInactivity&,
                           const TUserClientFeatureInactivity&) = default;
};
KESTROVA_RECORD_FIELDS(TUserClientFeatureInactivity, KFIELD(InactivityLogout), KFIELD(InactivityTime));

struct TUserClientFeatureLanguage {
    bool ForceLanguage = false;
    QString LanguageID;
    friend bool operator==(const TUserClientFeatureLanguage&, const TUserClientFeatureLanguage&) = default;
};
KESTROVA_RECORD_FIELDS(TUserClientFeatureLanguage, KFIELD(ForceLanguage), KFIELD(LanguageID));

struct TUserClientFeatureSettings {
    bool CustomSettings = false;
    QByteArray SettingsData; // the client's settings, opaque here
    bool IgnoreGroups = false;
    friend bool operator==(const TUserClientFeatureSettings&, const TUserClientFeatureSettings&) = default;
};
KESTROVA_RECORD_FIELDS(TUserClientFeatureSettings, KFIELD(CustomSettings), KFIELD(SettingsData),
                       KFIELD(IgnoreGroups));

// Client features and restrictions; the first ten fields are the `TRecursoUsuario` values.
struct TRecursosUsuario {
    bool GravacaoLocal = false; // local recording
    bool ScreenShot = false;
    bool ConfigDesabilitar = false; // configuration disabled
    bool ForceFullScreen = false;
    bool ForceHideControls = false;
    bool DisableContextMenus = false;
    bool DisablePrintScreen = false;
    bool NaoFechar = false;       // may not close the client
    bool NaoMinimizar = false;    // may not minimise it
    bool BloquearEstacao = false; // lock the workstation
    TUserClientFeatureInactivity Inactivity;
    TUserClientFeatureLanguage Language;
    TUserClientFeatureSettings Settings;
    friend bool operator==(const TRecursosUsuario&, const TRecursosUsuario&) = default;
};
KESTROVA_RECORD_FIELDS(TRecursosUsuario, KFIELD(GravacaoLocal), KFIELD(ScreenShot), KFIELD(ConfigDesabilitar),
                       KFIELD(ForceFullScreen), KFIELD(ForceHideControls), KFIELD(DisableContextMenus),
                       KFIELD(DisablePrintScreen), KFIELD(NaoFechar), KFIELD(NaoMinimizar),
                       KFIELD(BloquearEstacao), KFIELD(Inactivity), KFIELD(Language), KFIELD(Settings));

struct TUserPolicyPTZ {
    int32_t LockPriority = 0;
    friend bool operator==(const TUserPolicyPTZ&, const TUserPolicyPTZ&) = default;
};
KESTROVA_RECORD_FIELDS(TUserPolicyPTZ, KFIELD(LockPriority));

struct TUserPolicyLiveView {
    bool LimitSimultaneousCameraView = false;
    int32_t SimultaneousCameras = 0;
    friend bool operator==(const TUserPolicyLiveView&, const TUserPolicyLiveView&) = default;
};
KESTROVA_RECORD_FIELDS(TUserPolicyLiveView, KFIELD(LimitSimultaneousCameraView), KFIELD(SimultaneousCameras));

struct TUserPolicyMediaPlayback {
    bool RestrictPlayback = false;
    int32_t RestrictMinutes = 0;
    friend bool operator==(const TUserPolicyMediaPlayback&, const TUserPolicyMediaPlayback&) = default;
};
KESTROVA_RECORD_FIELDS(TUserPolicyMediaPlayback, KFIELD(RestrictPlayback), KFIELD(RestrictMinutes));

struct TUserPolicyMediaExporting {
    bool ForceEncryption = false;
    friend bool operator==(const TUserPolicyMediaExporting&, const TUserPolicyMediaExporting&) = default;
};
KESTROVA_RECORD_FIELDS(TUserPolicyMediaExporting, KFIELD(ForceEncryption));

struct TUserPolicyAccessLimit {
    bool LimitSimultaneousLogin = false;
    int32_t SimultaneousLogin = 0;
    friend bool operator==(const TUserPolicyAccessLimit&, const TUserPolicyAccessLimit&) = default;
};
KESTROVA_RECORD_FIELDS(TUserPolicyAccessLimit, KFIELD(LimitSimultaneousLogin), KFIELD(SimultaneousLogin));

struct TUserPolicies {
    bool IgnoreGroupPolicies = false;
    TUserPolicyPTZ PTZ;
    TUserPolicyLiveView LiveView;
    TUserPolicyMediaPlayback MediaPlayback;
    TUserPolicyMediaExporting MediaExporting;
    TUserPolicyAccessLimit AccessLimit;
    friend bool operator==(const TUserPolicies&, const TUserPolicies&) = default;
};
KESTROVA_RECORD_FIELDS(TUserPolicies, KFIELD(IgnoreGroupPolicies), KFIELD(PTZ), KFIELD(LiveView),
                       KFIELD(MediaPlayback), KFIELD(MediaExporting), KFIELD(AccessLimit));

struct TUserOwnershipIdentificationWebCustomization {
    bool Customized = false;
    QString Filename;
    QString Company;
    friend bool operator==(const TUserOwnershipIdentificationWebCustomization&,
                           const TUserOwnershipIdentificationWebCustomization&) = default;
};
KESTROVA_RECORD_FIELDS(TUserOwnershipIdentificationWebCustomization, KFIELD(Customized), KFIELD(Filename),
                       KFIELD(Company));

struct TUserOwnershipIdentificationWatermarkText {
    QString Text;
    int32_t Color = 0; // a colour value, $00BBGGRR
    int32_t Size = 0;
    TUserOwnershipIdentificationWatermarkTextPosition Position = wpTopLeft;
    friend bool operator==(const TUserOwnershipIdentificationWatermarkText&,
                           const TUserOwnershipIdentificationWatermarkText&) = default;
};
KESTROVA_RECORD_FIELDS(TUserOwnershipIdentificationWatermarkText, KFIELD(Text), KFIELD(Color), KFIELD(Size),
                       KFIELD(Position));

struct TUserOwnershipIdentificationWatermark {
    bool UseWatermark = false;
    TUserOwnershipIdentificationWatermarkText Text;
    friend bool operator==(const TUserOwnershipIdentificationWatermark&,
                           const TUserOwnershipIdentificationWatermark&) = default;
};
KESTROVA_RECORD_FIELDS(TUserOwnershipIdentificationWatermark, KFIELD(UseWatermark), KFIELD(Text));

struct TUserOwnershipIdentification {
    TUserOwnershipIdentificationWebCustomization WebCustomization;
    TUserOwnershipIdentificationWatermark Watermark;
    friend bool operator==(const TUserOwnershipIdentification&,
                           const TUserOwnershipIdentification&) = default;
};
KESTROVA_RECORD_FIELDS(TUserOwnershipIdentification, KFIELD(WebCustomization), KFIELD(Watermark));

// The 46 global rights in field (wire) order. `UserRightFields` gives the `TDireitoUsuario`
// value of each field.
struct TDireitosUsuario {
    bool VideoExportacao = false;
    bool VideoMotionSearch = false;
    bool AudioOutputGroupsRegister = false;
    bool ScreenViewsUser = false;
    bool ScreenViewsPublic = false;
    bool CamerasConfig = false;
    bool CamerasStatus = false;
    bool LockPTZ = false;
    bool CreatePreset = false;
    bool CameraPrivacyMode = false;
    bool IODevicesRegistration = false;
    bool IODevicesStatus = false;
    bool AlertasContatosConfig = false;
    bool EventLogView = false;
    bool AlertasEventosManuais = false;
    bool AlarmsActivateOutput = false;
    bool VirtualMatrixUsage = false;
    bool VirtualMatrixJoin = false;
    bool ServidorConfig = false;
    bool MonitoramentoServidor = false;
    bool LogServidorVisualizacao = false;
    bool EstilosMosaicosConfig = false;
    bool UsuariosConfig = false;
    bool UsuariosAtividade = false;
    bool MapsConfig = false;
    bool GlobalEventsConfig = false;
    bool GlobalEventsTrigger = false;
    bool WebPagesConfig = false;
    bool ScheduledEventsConfig = false;
    bool ScheduledEventsStatus = false;
    bool AnalyticsConfigurationsConfig = false;
    bool AnalyticsConfigurationsStatus = false;
    bool AnalyticsReporting = false;
    bool LPRSettings = false;
    bool LPRConfigurationsStatus = false;
    bool LPRAllowRegistrationFromClient = false;
    bool LPRReporting = false;
    bool LPRModifyPlates = false;
    bool ReportAuthenticationVisualization = false;
    bool BookmarkRegistration = false;
    bool BookmarkView = false;
    bool BookmarkRemove = false;
    bool OperationalMapConfig = false;
    bool RecordingLockRegistration = false;
    bool RecordingLockRemove = false;
    bool RecordingLockView = false;
    friend bool operator==(const TDireitosUsuario&, const TDireitosUsuario&) = default;
};
KESTROVA_RECORD_FIELDS(TDireitosUsuario, KFIELD(VideoExportacao), KFIELD(VideoMotionSearch),
                       KFIELD(AudioOutputGroupsRegister), KFIELD(ScreenViewsUser), KFIELD(ScreenViewsPublic),
                       KFIELD(CamerasConfig), KFIELD(CamerasStatus), KFIELD(LockPTZ), KFIELD(CreatePreset),
                       KFIELD(CameraPrivacyMode), KFIELD(IODevicesRegistration), KFIELD(IODevicesStatus),
                       KFIELD(AlertasContatosConfig), KFIELD(EventLogView), KFIELD(AlertasEventosManuais),
                       KFIELD(AlarmsActivateOutput), KFIELD(VirtualMatrixUsage), KFIELD(VirtualMatrixJoin),
                       KFIELD(ServidorConfig), KFIELD(MonitoramentoServidor), KFIELD(LogServidorVisualizacao),
                       KFIELD(EstilosMosaicosConfig), KFIELD(UsuariosConfig), KFIELD(UsuariosAtividade),
                       KFIELD(MapsConfig), KFIELD(GlobalEventsConfig), KFIELD(GlobalEventsTrigger),
                       KFIELD(WebPagesConfig), KFIELD(ScheduledEventsConfig), KFIELD(ScheduledEventsStatus),
                       KFIELD(AnalyticsConfigurationsConfig), KFIELD(AnalyticsConfigurationsStatus),
                       KFIELD(AnalyticsReporting), KFIELD(LPRSettings), KFIELD(LPRConfigurationsStatus),
                       KFIELD(LPRAllowRegistrationFromClient), KFIELD(LPRReporting), KFIELD(LPRModifyPlates),
                       KFIELD(ReportAuthenticationVisualization), KFIELD(BookmarkRegistration),
                       KFIELD(BookmarkView), KFIELD(BookmarkRemove), KFIELD(OperationalMapConfig),
                       KFIELD(RecordingLockRegistration), KFIELD(RecordingLockRemove),
                       KFIELD(RecordingLockView));

// A global right and the field of `TDireitosUsuario` that holds it.
struct TUserRightField {
    TDireitoUsuario Right;
    bool TDireitosUsuario::*Field;
};
inline constexpr int kUserRightCount = 46;
// The 46 rights in field (wire) order, each with its `TDireitoUsuario` value.
const std::array<TUserRightField, kUserRightCount>& UserRightFields();
// The field that holds `right`; nullptr for `tduNone` and values past the last right.
bool TDireitosUsuario::*UserRightField(TDireitoUsuario right);

// A user.
struct TDadosUsuario {
    QString Usuario;
    QString Senha; // the password: a peer's wire data, never logged or shown
    bool SalvarSenha = false;
    QString Descricao;
    QString Memo;
    TUserType UserType = utKestrova;
    TUserLoginRestrictions LoginRestrictions;
    TUserLoginOptions LoginOptions;
    TUserLoginOTP LoginOTP;
    TDadosUsuarioOpcoes ContaOpcoes;
    TDadosUsuarioExpiracao ContaExpiracao;
    TUserDataActiveDirectory ActiveDirectory;
    TDireitosUsuario Direitos;
    TRecursosUsuario Recursos;
    TUserPolicies Policies;
    TUserOwnershipIdentification OwnershipIdentification;
    TUserAuthenticationMethod AuthenticationMethod = amUsername;
    QByteArray Fingerprints; // enrolled fingerprints, opaque here

    QByteArray Serialize() const;
    // True unless the walk fails: the top level holds no Integer or Double field.
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TDadosUsuario&, const TDadosUsuario&) = default;
};
KESTROVA_RECORD_FIELDS(TDadosUsuario, KFIELD(Usuario), KFIELD(Senha), KFIELD(SalvarSenha), KFIELD(Descricao),
                       KFIELD(Memo), KFIELD(UserType), KFIELD(LoginRestrictions), KFIELD(LoginOptions),
                       KFIELD(LoginOTP), KFIELD(ContaOpcoes), KFIELD(ContaExpiracao), KFIELD(ActiveDirectory),
                       KFIELD(Direitos), KFIELD(Recursos), KFIELD(Policies), KFIELD(OwnershipIdentification),
                       KFIELD(AuthenticationMethod), KFIELD(Fingerprints));

// A user group.
struct TUserGroupData {
    QString Group;
    QString Description;
    QString Users; // the members, as the server writes them
    TUserLoginRestrictions LoginRestrictions;
    TDireitosUsuario Rights;
    TRecursosUsuario ClientFeatures;
    TUserPolicies Policies;

    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TUserGroupData&, const TUserGroupData&) = default;
};
KESTROVA_RECORD_FIELDS(TUserGroupData, KFIELD(Group), KFIELD(Description), KFIELD(Users),
                       KFIELD(LoginRestrictions), KFIELD(Rights), KFIELD(ClientFeatures), KFIELD(Policies));

struct TUsersOptionsSecurity {
    bool EnforceStrongPasswords = false;
    bool ForceChangeWeakPassword = false;
    bool OTPCache = false;
    int32_t OTPCacheHours = 0;
    friend bool operator==(const TUsersOptionsSecurity&, const TUsersOptionsSecurity&) = default;
};
KESTROVA_RECORD_FIELDS(TUsersOptionsSecurity, KFIELD(EnforceStrongPasswords), KFIELD(ForceChangeWeakPassword),
                       KFIELD(OTPCache), KFIELD(OTPCacheHours));

struct TUsersOptionsLDAP {
    bool Synchronization = false;
    QString Username;
    QString Password; // a peer's wire data, never logged or shown
    int32_t Interval = 0;
    friend bool operator==(const TUsersOptionsLDAP&, const TUsersOptionsLDAP&) = default;
};
KESTROVA_RECORD_FIELDS(TUsersOptionsLDAP, KFIELD(Synchronization), KFIELD(Username), KFIELD(Password),
                       KFIELD(Interval));

// The server's user-management options.
struct TUsersOptions {
    TUsersOptionsSecurity Security;
    TUsersOptionsLDAP LDAP;
    friend bool operator==(const TUsersOptions&, const TUsersOptions&) = default;
};
KESTROVA_RECORD_FIELDS(TUsersOptions, KFIELD(Security), KFIELD(LDAP));

// One account found in a Windows domain.
struct TDomainUserData {
    QString UserName;
    QString FullName;
    QString Description;
    friend bool operator==(const TDomainUserData&, const TDomainUserData&) = default;
};
KESTROVA_RECORD_FIELDS(TDomainUserData, KFIELD(UserName), KFIELD(FullName), KFIELD(Description));

// ---- Per-object rights --------------------------------------------------------------------------

// A right on some objects. The two texts are the server's and pass here unchanged.
struct TSystemObjectRightsData {
    TUserRightType Right = urNone;
    QString ObjDUIDs;
    QString ObjNames;
    friend bool operator==(const TSystemObjectRightsData&, const TSystemObjectRightsData&) = default;
};

// Travels only as the rights text.
struct TSystemObjectsRightsList {
    QList<TSystemObjectRightsData> Rights;
    friend bool operator==(const TSystemObjectsRightsList&, const TSystemObjectsRightsList&) = default;
};

// Whether a rights text is (to be) Base64 of zlib.
enum TRightsTextForm { rfPlain, rfCompressed };

// The rights text of `rights` (see the top of this file); "4-CO:0" for none, before compression.
QString SystemObjectsRightsToText(const TSystemObjectsRightsList& rights, TRightsTextForm form);
// Fills `rights` from a rights text; true when every right was read.
//  - A compressed text that does not decompress reads as an empty text: no rights, true.
//  - The array takes as many entries as "CO" says (a missing or non-numeric count is 0), but never
//    more than the text has packed items, so a forged count allocates nothing; a negative count
//    gives no rights and false.
//  - Rights are read in order from "REC1"; at the first whose item is missing or empty or whose
//    "RT" is no integer, reading stops with false. That entry and the later ones keep empty values.
bool TextToSystemObjectsRights(const QString& text, TRightsTextForm form, TSystemObjectsRightsList& rights);
// The two steps of the reader over the unpacked items of a plain rights text: the declared count
// ("CO"; 0 when missing or not a number), and right `number` (from 1); false when its item is
// missing or empty or its "RT" is no integer.
// The items are views into the plain text (UnpackStringViews).
int GetSystemObjectsRightsCount(const QList<QStringView>& items);
bool ReadSystemObjectsRightsItem(const QList<QStringView>& items, int number, TSystemObjectRightsData& right);

// A user's groups and per-object rights.
struct TExtendedUserInfo {
    QString User;
    QString Groups; // the user's groups, as the server writes them
    TSystemObjectsRightsList SystemObjectsRights;

    // String "User", String "Groups", String "SystemObjectsRights" (the compressed rights text).
    QByteArray Serialize() const;
    // All three optional; gives the rights reader's result. Bytes that are no blob give empty
    // fields, no rights and true.
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TExtendedUserInfo&, const TExtendedUserInfo&) = default;
};

// A group's per-object rights.
struct TExtendedUserGroupInfo {
    QString Group;
    TSystemObjectsRightsList SystemObjectsRights;

    // String "Group", String "SystemObjectsRights" (compressed); read as `TExtendedUserInfo`.
    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TExtendedUserGroupInfo&, const TExtendedUserGroupInfo&) = default;
};

// ---- Lists --------------------------------------------------------------------------------------

// Insertion order.
class TUserDataList : public TSerializableSimpleDataList<TDadosUsuario> {};
class TUserGroupDataList : public TSerializableSimpleDataList<TUserGroupData> {};

// Created sorted by user name, without regard to case under the user's locale.
class TExtendedUserInfoList : public TSerializableSimpleDataList<TExtendedUserInfo> {
public:
    TExtendedUserInfoList() { SetSorted(true); }
    int Compare(const TExtendedUserInfo& a, const TExtendedUserInfo& b) const override;
    QByteArray SerializeItem(const TExtendedUserInfo& value) override { return value.Serialize(); }
    bool DeserializeItem(TExtendedUserInfo& value, const QByteArray& data) override {
        return value.Deserialize(data);
    }
};

// Created sorted by group name likewise.
class TExtendedUserGroupInfoList : public TSerializableSimpleDataList<TExtendedUserGroupInfo> {
public:
    TExtendedUserGroupInfoList() { SetSorted(true); }
    int Compare(const TExtendedUserGroupInfo& a, const TExtendedUserGroupInfo& b) const override;
    QByteArray SerializeItem(const TExtendedUserGroupInfo& value) override { return value.Serialize(); }
    bool DeserializeItem(TExtendedUserGroupInfo& value, const QByteArray& data) override {
        return value.Deserialize(data);
    }
};

// Created unsorted; switched to sorted it orders by user name without regard to case.
class TDomainUserDataList : public TSerializableSimpleDataList<TDomainUserData> {
public:
    int Compare(const TDomainUserData& a, const TDomainUserData& b) const override;
};
