/*
 * Checks the parameters that user commands write and what they accept when loaded. Each test fills
 * a command, calls SaveParams into a TCommParams and inspects names, order and values there; all
 * but the first then load parameters into another command and compare. Failure cases start from
 * hand-built parameters with one part missing or damaged, so that part alone decides the result.
 * Nothing is shared between tests except the small user builder.
 */
#include "domain/objects/UserCommands.h"

#include "foundation/params/CommParams.h"
#include "foundation/util/GeneralFunctions.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// Sets a name and one flag of the nested Direitos record, so that comparing whole users after a
// load also shows whether a nested record came through.
TDadosUsuario User(const char* name) {
    TDadosUsuario user;
    user.Usuario = QString::fromUtf8(name);
    user.Direitos.BookmarkView = true;
    return user;
}

} // namespace

TEST(UserCommands, FieldFormCommandsWriteNamesAndValueNames) {
    TCommCommandGetUserDataList getList;
    getList.ExtendedInfo = true;
    TCommCommandUserRequestChangePassword change;
    TCommCommandSetUsersOptionsOK optionsOK;
    TCommCommandGetDomainUserDataList domain;
    domain.Domain = QStringLiteral("CORP");
    domain.Password = QStringLiteral("segredo");
    TCommCommandGetUserNames names;
    TCommCommandGetUserGroupNames groupNames;
    TCommCommandGetUsersOptions options;
    TCommCommandUserGroupsOK groupsOK;
    TCommCommandUserWeakPasswordNotification weak;
    // A row points at a command declared above, which must therefore outlive the table. Texts are
    // matched to names by position, so both lists need the same length. Empty lists state that the
    // command saves successfully with no parameters.
    const struct {
        TCommCommand* command;
        QStringList names;
        QStringList texts;
    } cases[] = {
        {&getList, {"ExtendedInfo"}, {"True"}},
        {&change, {"Reason"}, {"crWeakPassword"}},
        {&optionsOK, {"RegistrationError"}, {"reNone"}},
        {&domain, {"Domain", "Username", "Password", "Filter"}, {"CORP", "", "segredo", ""}},
        {&names, {}, {}},
        {&groupNames, {}, {}},
        {&options, {}, {}},
        {&groupsOK, {}, {}},
        {&weak, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command->CommandName().toStdString());
        TCommParams params;
        ASSERT_TRUE(c.command->SaveParams(params));
        // This has to stop the test on a mismatch, because the loop below indexes the expected
        // lists by parameter position.
        ASSERT_EQ(params.Count(), c.names.size());
        for (int32_t i = 0; i < params.Count(); ++i) {
            // Reading by index checks the order, reading by name checks the value. Fields left
            // empty, such as Username and Filter of the domain search, are still expected as
            // parameters with empty text.
            EXPECT_EQ(params.Param(i).Name(), c.names[i]);
            EXPECT_EQ(params.ReadStringParam(c.names[i], rmStrict, {}), c.texts[i]);
        }
    }
}

TEST(UserCommands, RecordAnswersNeedTheirRegistrationResult) {
    TCommCommandUser answer;
    answer.Data = User("ana");
    answer.RegistrationError = reObjectAlreadyExists;
    TCommParams params;
    ASSERT_TRUE(answer.SaveParams(params));
    ASSERT_EQ(params.Count(), 2);
    EXPECT_EQ(params.Param(0).Name(), QStringLiteral("Data"));
    EXPECT_EQ(params.Param(1).Name(), QStringLiteral("RegistrationError"));
    // The default of -1 is no ordinal of the enumeration, so a missing parameter could not pass
    // for a result.
    EXPECT_EQ(params.ReadIntegerParam(u"RegistrationError", rmStrict, -1), 1);
    TCommCommandUser back;
    ASSERT_TRUE(back.LoadParams(params));
    EXPECT_EQ(back.Data, answer.Data);
    EXPECT_EQ(back.RegistrationError, reObjectAlreadyExists);

    // An empty optional leaves the parameter out altogether. The values 10 and 11 lie on either
    // side of the accepted range.
    const struct {
        const char* what;
        std::optional<int32_t> result;
        bool ok;
    } cases[] = {
        {"no result", std::nullopt, false},
        {"no such result", 11, false},
        {"a result", 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TCommParams received;
        // The group command is given a user's blob as well. Only Integer and Double fields are
        // required on reading and TUserGroupData has none at its top level, so the record loads
        // and RegistrationError alone decides.
        received.CreateBytesParam(QStringLiteral("Data"), User("bia").Serialize());
        if (c.result)
            received.CreateIntegerParam(QStringLiteral("RegistrationError"), *c.result);
        TCommCommandUserGroup group;
        TCommCommandUser user;
        EXPECT_EQ(user.LoadParams(received), c.ok);
        // After a failed load the user must still be empty, although Data itself was readable.
        EXPECT_EQ(user.Data.Usuario, c.ok ? QStringLiteral("bia") : QString());
        EXPECT_EQ(group.LoadParams(received), c.ok);
    }
}

TEST(UserCommands, ListsTravelCompressedWithTheirExtendedInfoBeside) {
    TCommCommandUserDataList list;
    list.Users.Add(User("ana"));
    list.Users.Add(User("bia"));
    TExtendedUserInfo info{QStringLiteral("ana"), QStringLiteral("Operadores"), {}};
    info.SystemObjectsRights.Rights = {{urCameraPTZ, QStringLiteral("d"), QStringLiteral("Doca")}};
    list.ExtendedInfo.Add(info);
    TCommParams params;
    ASSERT_TRUE(list.SaveParams(params));
    ASSERT_EQ(params.Count(), 2);
    TUserDataList direct;
    // Users has to be inflated before it is deserialized, while ExtendedInfo below is read
    // directly from its bytes.
    ASSERT_TRUE(direct.Deserialize(DecompressBytes(params.ReadBytesParam(u"Users", rmStrict, {}))));
    EXPECT_EQ(direct.Count(), 2);
    TExtendedUserInfoList extended;
    ASSERT_TRUE(extended.Deserialize(params.ReadBytesParam(u"ExtendedInfo", rmStrict, {})));
    ASSERT_EQ(extended.Count(), 1);
    EXPECT_EQ(extended.GetItem(0), info);

    TCommCommandUserDataList back;
    ASSERT_TRUE(back.LoadParams(params));
    EXPECT_EQ(back.Users.Count(), 2);
    EXPECT_EQ(back.ExtendedInfo.GetItem(0), info);

    // Broken extended info: the users are read, the load fails.
    TExtendedUserInfoList brokenList;
    TCommParams brokenItem;
    // The text announces three rights but holds only the count. The reader limits the array to the
    // one packed item, finds no REC1 and returns false.
    brokenItem.CreateStringParam(QStringLiteral("SystemObjectsRights"),
                                 CompressTextToBase64(QStringLiteral("4-CO:3")));
    TCommParams brokenExtended;
    // Built by hand in the list form, a count and then items from REC0. User and Groups are left
    // out because they are optional, so only the rights text can fail.
    brokenExtended.CreateIntegerParam(QStringLiteral("CO"), 1);
    brokenExtended.CreateBytesParam(QStringLiteral("REC0"), brokenItem.Serialize());
    TCommParams broken;
    broken.CreateBytesParam(QStringLiteral("Users"), params.ReadBytesParam(u"Users", rmStrict, {}));
    broken.CreateBytesParam(QStringLiteral("ExtendedInfo"), brokenExtended.Serialize());
    TCommCommandUserDataList partial;
    EXPECT_FALSE(partial.LoadParams(broken));
    EXPECT_EQ(partial.Users.Count(), 2);

    // A payload that does not inflate is an empty list.
    TCommParams uninflatable;
    uninflatable.CreateBytesParam(QStringLiteral("Users"), QByteArray("not zlib"));
    TCommCommandSetUsers set;
    // The user added beforehand shows that loading replaces the list instead of keeping or
    // extending it.
    set.Users.Add(User("old"));
    EXPECT_TRUE(set.LoadParams(uninflatable));
    EXPECT_EQ(set.Users.Count(), 0);

    TCommCommandUserGroupDataList groups;
    TUserGroupData group;
    group.Group = QStringLiteral("Vigias");
    groups.Groups.Add(group);
    groups.ExtendedInfo.Add(TExtendedUserGroupInfo{QStringLiteral("Vigias"), {}});
    TCommParams groupParams;
    ASSERT_TRUE(groups.SaveParams(groupParams));
    EXPECT_EQ(groupParams.Param(0).Name(), QStringLiteral("Groups"));
    TCommCommandUserGroupDataList groupsBack;
    ASSERT_TRUE(groupsBack.LoadParams(groupParams));
    EXPECT_EQ(groupsBack.Groups.GetItem(0), group);
}

TEST(UserCommands, DomainSearchAnswerCarriesItsErrorAsANumber) {
    TCommCommandDomainUserDataList answer;
    answer.Error = adError;
    // The accented name checks that text outside ASCII survives the round trip.
    answer.List.Add({QStringLiteral("jsilva"), QStringLiteral("José Silva"), {}});
    TCommParams params;
    ASSERT_TRUE(answer.SaveParams(params));
    EXPECT_EQ(params.Param(0).Name(), QStringLiteral("Error"));
    EXPECT_EQ(params.Param(0).ParamType(), ptInteger);
    EXPECT_EQ(params.ReadIntegerParam(u"Error", rmStrict, -1), 1);
    TCommCommandDomainUserDataList back;
    ASSERT_TRUE(back.LoadParams(params));
    EXPECT_EQ(back.Error, adError);
    EXPECT_EQ(back.List.GetItem(0).FullName, QStringLiteral("José Silva"));

    TCommParams withoutError;
    // The List bytes are the valid ones saved above, so the absent Error is the only cause of
    // failure. The command still holds adError from the earlier load, and that must not stand in
    // for it.
    withoutError.CreateBytesParam(QStringLiteral("List"), params.ReadBytesParam(u"List", rmStrict, {}));
    EXPECT_FALSE(back.LoadParams(withoutError));
}
