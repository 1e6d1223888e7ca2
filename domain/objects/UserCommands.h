// The commands with which a client lists, fetches, creates, changes and blocks the server's users
// and user groups, reads the accounts of a Windows domain, reads and sets the user-management
// options and receives the server's password and policy notices. The player registers them so
// that received commands of these names are understood; it sends none.
//
// Wire forms (each command's name is its class name):
//  - the field form of commands (foundation/params/Serialization.h) for the classes marked so:
//    Booleans and enumerations by value name, records as Bytes holding their field blob;
//  - hand-written parameters for the others, as each class says. "Compressed" is the list's blob
//    through zlib (domain/base/CompressedLists.h): a payload that does not inflate reads as an
//    empty list and the load goes on. "RegistrationError" is the Integer ordinal where a class
//    writes its own parameters (domain/base/RegistrationResult.h).
// The passwords these commands carry (a user's `Senha`, the domain search's `Password`, the LDAP
// password of the options) are never logged or shown.
//
// Contract: as every command (foundation/params/CommCommand.h); commands own their lists. Loads
// never raise: they report false as each class says.
#pragma once

#include "domain/base/RecordParams.h"
#include "domain/base/RegistrationResult.h"
#include "domain/objects/Users.h"

#include <array>

// The field the requests of one user and of one user group carry: "Name".
class TUserObjectRequest : public TCommCommand {
public:
    QString Name;
};

// The field the list requests of users and of user groups carry: "ExtendedInfo" ("True" asks for
// the per-object rights too).
class TUserListRequest : public TCommCommand {
public:
    bool ExtendedInfo = false;
};

// Field form: "ExtendedInfo".
class TCommCommandGetUserDataList : public TUserListRequest {
    KESTROVA_CLASS(TCommCommandGetUserDataList, TCommCommand)
};

// "Users" Bytes (compressed), "ExtendedInfo" Bytes (the extended list's blob, not compressed),
// both optional. The extended list is read only when the users were, and its result is the
// command's: an unreadable "ExtendedInfo" gives false with `Users` already filled.
class TCommCommandUserDataList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandUserDataList, TCommCommand)
    TUserDataList Users;
    TExtendedUserInfoList ExtendedInfo;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandGetUserNames : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetUserNames, TCommCommand)
};

// Field form: "Users", the names as the server writes them.
class TCommCommandUserNames : public TCommCommand {
    KESTROVA_CLASS(TCommCommandUserNames, TCommCommand)
    QString Users;
};

// Field form: "Name".
class TCommCommandGetUser : public TUserObjectRequest {
    KESTROVA_CLASS(TCommCommandGetUser, TCommCommand)
};

// "Data" Bytes (the user's blob, optional), then "RegistrationError", which is read first and
// required; the load then gives the record's result.
class TCommCommandUser : public TCommCommandRecordAnswer<TDadosUsuario> {
    KESTROVA_CLASS(TCommCommandUser, TCommCommandRegistrationResult)
};

// Field form: "User".
class TCommCommandUserErrorWeakPassword : public TCommCommand {
    KESTROVA_CLASS(TCommCommandUserErrorWeakPassword, TCommCommand)
    QString User;
};

// Field form: "Reason" by value name.
class TCommCommandUserRequestChangePassword : public TCommCommand {
    KESTROVA_CLASS(TCommCommandUserRequestChangePassword, TCommCommand)
    TUserChangePasswordReason Reason = crWeakPassword;
};

class TCommCommandUserWeakPasswordNotification : public TCommCommand {
    KESTROVA_CLASS(TCommCommandUserWeakPasswordNotification, TCommCommand)
};

// "Users" Bytes (compressed, optional); the list's result.
class TCommCommandSetUsers : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetUsers, TCommCommand)
    TUserDataList Users;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

// Field form: "User".
class TCommCommandBlockUser : public TCommCommand {
    KESTROVA_CLASS(TCommCommandBlockUser, TCommCommand)
    QString User;
};

// Field form: "Data", the policies' blob.
class TCommCommandUserPolicies : public TCommCommand {
    KESTROVA_CLASS(TCommCommandUserPolicies, TCommCommand)
    TUserPolicies Data;
};

// Field form: "Data", the watermark's blob.
class TCommCommandUserWatermark : public TCommCommand {
    KESTROVA_CLASS(TCommCommandUserWatermark, TCommCommand)
    TUserOwnershipIdentificationWatermark Data;
};

// Field form: "ExtendedInfo".
class TCommCommandGetUserGroupDataList : public TUserListRequest {
    KESTROVA_CLASS(TCommCommandGetUserGroupDataList, TCommCommand)
};

// As `TCommCommandUserDataList`, with "Groups" in place of "Users".
class TCommCommandUserGroupDataList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandUserGroupDataList, TCommCommand)
    TUserGroupDataList Groups;
    TExtendedUserGroupInfoList ExtendedInfo;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandGetUserGroupNames : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetUserGroupNames, TCommCommand)
};

// Field form: "UserGroups", the names as the server writes them.
class TCommCommandUserGroupNames : public TCommCommand {
    KESTROVA_CLASS(TCommCommandUserGroupNames, TCommCommand)
    QString UserGroups;
};

// Field form: "Name".
class TCommCommandGetUserGroup : public TUserObjectRequest {
    KESTROVA_CLASS(TCommCommandGetUserGroup, TCommCommand)
};

// As `TCommCommandUser`, with the group's blob.
class TCommCommandUserGroup : public TCommCommandRecordAnswer<TUserGroupData> {
    KESTROVA_CLASS(TCommCommandUserGroup, TCommCommandRegistrationResult)
};

// "Groups" Bytes (compressed, optional); the list's result.
class TCommCommandSetUserGroups : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetUserGroups, TCommCommand)
    TUserGroupDataList Groups;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandUserGroupsOK : public TCommCommand {
    KESTROVA_CLASS(TCommCommandUserGroupsOK, TCommCommand)
};

// Field form: the domain to search, the account to search with and a name filter.
class TCommCommandGetDomainUserDataList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetDomainUserDataList, TCommCommand)
    QString Domain;
    QString Username;
    QString Password; // never logged or shown
    QString Filter;
};

// "Error" Integer (the ordinal, required), "List" Bytes (compressed, optional); the list's
// result.
class TCommCommandDomainUserDataList : public TCommCommand {
    KESTROVA_CLASS(TCommCommandDomainUserDataList, TCommCommand)
    TActiveDirectoryError Error = adOk;
    TDomainUserDataList List;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandGetUsersOptions : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetUsersOptions, TCommCommand)
};

// Field form: "Data", the options' blob.
class TCommCommandSetUsersOptions : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetUsersOptions, TCommCommand)
    TUsersOptions Data;
};

// Field form of its base: "RegistrationError" by value name ("reNone").
class TCommCommandSetUsersOptionsOK : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandSetUsersOptionsOK, TCommCommandRegistrationResult)
};

// Field form: "Data", the options' blob.
class TCommCommandUsersOptions : public TCommCommand {
    KESTROVA_CLASS(TCommCommandUsersOptions, TCommCommand)
    TUsersOptions Data;
};

// The 27 classes in their order of registration.
const std::array<TCommCommandClass, 27>& UserCommandClasses();
// Registers them by name; on the command-registration list from start-up.
void RegisterUserCommands();
