/*
 * Defines how the user and user-group commands turn into parameters and back, and hands their
 * classes to the command registry. A class either names its members in its field list or has an
 * empty list and gets its parameters from hand-written `SaveParams` and `LoadParams` or from its
 * base. The hand-written pairs must agree on names and types, since nothing else ties the two
 * sides together. Registration starts during static initialisation, which queues
 * `RegisterUserCommands`; that function registers the array built by `UserCommandClasses`.
 */
#include "domain/objects/UserCommands.h"

#include "domain/base/CommandSet.h"
#include "domain/base/CompressedLists.h"
#include "domain/base/RecordParams.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/GuardedLoad.h"
#include "foundation/params/Serialization.h"

namespace {

// The constant exists for its initialiser, which runs before `main`; nothing reads its value,
// hence `maybe_unused`. `RegisterCommandRegistrationProc` must therefore work during static
// initialisation.
[[maybe_unused]] const bool kUserCommandsRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterUserCommands);
    return true;
}();

// The list answers: the compressed list, then its extended list's blob.
template <typename List, typename ExtendedList>
void SaveWithExtendedInfo(TCommParams& params, const QString& name, List& list, ExtendedList& extended) {
    SaveCompressedList(params, name, list);
    params.CreateBytesParam(QStringLiteral("ExtendedInfo"), extended.Serialize());
}

// `&&` stops at a list that fails to load, which leaves `extended` as it was. The order matters:
// swapping the operands would change what a caller finds filled after a failure.
template <typename List, typename ExtendedList>
bool LoadWithExtendedInfo(TCommParams& params, const QString& name, List& list, ExtendedList& extended) {
    return LoadCompressedList(params, name, list) &&
           LoadRecordParam(params, QStringLiteral("ExtendedInfo"), extended);
}

} // namespace

// `ExtendedInfo` is declared in `TUserListRequest`, which is not a registered class itself, so
// each command derived from it lists the field. The `Name` of `TUserObjectRequest` is handled the
// same way.
KESTROVA_CLASS_FIELDS(TCommCommandGetUserDataList, KFIELD(ExtendedInfo));

// The list is empty because the two methods below write and read the members. A new member of this
// class has to be added to both of them, not here.
KESTROVA_CLASS_FIELDS(TCommCommandUserDataList);

bool TCommCommandUserDataList::SaveParams(TCommParams& params) {
    SaveWithExtendedInfo(params, QStringLiteral("Users"), Users, ExtendedInfo);
    return true;
}

bool TCommCommandUserDataList::LoadParams(TCommParams& params) {
    return LoadWithExtendedInfo(params, QStringLiteral("Users"), Users, ExtendedInfo);
}

KESTROVA_CLASS_FIELDS(TCommCommandGetUserNames);
KESTROVA_CLASS_FIELDS(TCommCommandUserNames, KFIELD(Users));
KESTROVA_CLASS_FIELDS(TCommCommandGetUser, KFIELD(Name));

// No fields and no methods here: the record and the registration result are handled by
// `TCommCommandRecordAnswer`.
KESTROVA_CLASS_FIELDS(TCommCommandUser);

KESTROVA_CLASS_FIELDS(TCommCommandUserErrorWeakPassword, KFIELD(User));
KESTROVA_CLASS_FIELDS(TCommCommandUserRequestChangePassword, KFIELD(Reason));
KESTROVA_CLASS_FIELDS(TCommCommandUserWeakPasswordNotification);

KESTROVA_CLASS_FIELDS(TCommCommandSetUsers);

// Shares the parameter name "Users" with the list answer but carries no extended list.
bool TCommCommandSetUsers::SaveParams(TCommParams& params) {
    SaveCompressedList(params, QStringLiteral("Users"), Users);
    return true;
}

bool TCommCommandSetUsers::LoadParams(TCommParams& params) {
    return LoadCompressedList(params, QStringLiteral("Users"), Users);
}

KESTROVA_CLASS_FIELDS(TCommCommandBlockUser, KFIELD(User));
KESTROVA_CLASS_FIELDS(TCommCommandUserPolicies, KFIELD(Data));
KESTROVA_CLASS_FIELDS(TCommCommandUserWatermark, KFIELD(Data));
KESTROVA_CLASS_FIELDS(TCommCommandGetUserGroupDataList, KFIELD(ExtendedInfo));

KESTROVA_CLASS_FIELDS(TCommCommandUserGroupDataList);

bool TCommCommandUserGroupDataList::SaveParams(TCommParams& params) {
    SaveWithExtendedInfo(params, QStringLiteral("Groups"), Groups, ExtendedInfo);
    return true;
}

// Same path as the user list; only the parameter name and the list types differ.
bool TCommCommandUserGroupDataList::LoadParams(TCommParams& params) {
    return LoadWithExtendedInfo(params, QStringLiteral("Groups"), Groups, ExtendedInfo);
}

KESTROVA_CLASS_FIELDS(TCommCommandGetUserGroupNames);
KESTROVA_CLASS_FIELDS(TCommCommandUserGroupNames, KFIELD(UserGroups));
KESTROVA_CLASS_FIELDS(TCommCommandGetUserGroup, KFIELD(Name));

KESTROVA_CLASS_FIELDS(TCommCommandUserGroup);

KESTROVA_CLASS_FIELDS(TCommCommandSetUserGroups);

bool TCommCommandSetUserGroups::SaveParams(TCommParams& params) {
    SaveCompressedList(params, QStringLiteral("Groups"), Groups);
    return true;
}

bool TCommCommandSetUserGroups::LoadParams(TCommParams& params) {
    return LoadCompressedList(params, QStringLiteral("Groups"), Groups);
}

KESTROVA_CLASS_FIELDS(TCommCommandUserGroupsOK);
// `Password` travels as an ordinary field, so the rule against logging it also covers a dump of
// this command's parameters.
KESTROVA_CLASS_FIELDS(TCommCommandGetDomainUserDataList, KFIELD(Domain), KFIELD(Username), KFIELD(Password),
                      KFIELD(Filter));

KESTROVA_CLASS_FIELDS(TCommCommandDomainUserDataList);

bool TCommCommandDomainUserDataList::SaveParams(TCommParams& params) {
    params.CreateIntegerParam(QStringLiteral("Error"), int32_t(Error));
    SaveCompressedList(params, QStringLiteral("List"), List);
    return true;
}

// "Error" is read strictly, so a blob without it fails before the list is touched and `List` keeps
// its content. `GuardedLoad` wraps both steps so that such a failure comes back as false.
bool TCommCommandDomainUserDataList::LoadParams(TCommParams& params) {
    return GuardedLoad([&] {
        Error = TActiveDirectoryError(uint8_t(params.ReadIntegerParam(u"Error", rmStrict, 0)));
        return LoadCompressedList(params, QStringLiteral("List"), List);
    });
}

KESTROVA_CLASS_FIELDS(TCommCommandGetUsersOptions);
KESTROVA_CLASS_FIELDS(TCommCommandSetUsersOptions, KFIELD(Data));
// Its "RegistrationError" comes from the base class, so it has nothing of its own to list.
KESTROVA_CLASS_FIELDS(TCommCommandSetUsersOptionsOK);
KESTROVA_CLASS_FIELDS(TCommCommandUsersOptions, KFIELD(Data));

// The array size is part of the type: adding a command means changing 27 here and in the header as
// well as extending the list. A class left out of the list is not registered by
// `RegisterUserCommands`.
const std::array<TCommCommandClass, 27>& UserCommandClasses() {
    return CommandSetClasses<
        TCommCommandGetUserDataList, TCommCommandUserDataList, TCommCommandGetUserNames,
        TCommCommandUserNames, TCommCommandGetUser, TCommCommandUser, TCommCommandUserErrorWeakPassword,
        TCommCommandUserRequestChangePassword, TCommCommandUserWeakPasswordNotification, TCommCommandSetUsers,
        TCommCommandBlockUser, TCommCommandUserPolicies, TCommCommandUserWatermark,
        TCommCommandGetUserGroupDataList, TCommCommandUserGroupDataList, TCommCommandGetUserGroupNames,
        TCommCommandUserGroupNames, TCommCommandGetUserGroup, TCommCommandUserGroup,
        TCommCommandSetUserGroups, TCommCommandUserGroupsOK, TCommCommandGetDomainUserDataList,
        TCommCommandDomainUserDataList, TCommCommandGetUsersOptions, TCommCommandSetUsersOptions,
        TCommCommandSetUsersOptionsOK, TCommCommandUsersOptions>();
}

void RegisterUserCommands() {
    RegisterCommandClasses(UserCommandClasses());
}
