/*
 * These tests pin down how user accounts, groups and their rights are written to and read back
 * from parameter blobs and packed text. Rights on system objects become nested length-prefixed
 * text, plain or compressed to Base64, while the other records go through named, typed parameters
 * whose order is checked too. Expected values are mostly literal texts, name lists or a hand-built
 * blob, so a change that writer and reader share still shows up. Other cases feed damaged or
 * partial input and fix both the returned flag and what is left in the target object.
 */
#include "domain/objects/Users.h"

#include "foundation/params/CommParams.h"
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/PackedStrings.h"

#include <gtest/gtest.h>

namespace {

// Takes the two texts as UTF-8, so accented literals keep their characters. The braces fill the
// record by member order: kind, object ids, object names.
TSystemObjectRightsData Right(TUserRightType kind, const char* duids, const char* names) {
    return {kind, QString::fromUtf8(duids), QString::fromUtf8(names)};
}

// Lists the names in the order the parameters are stored, so comparing the result with a literal
// list checks field order as well as presence.
QStringList ParamNames(const TCommParams& params) {
    QStringList names;
    for (int32_t i = 0; i < params.Count(); ++i)
        names << params.Param(i).Name();
    return names;
}

} // namespace

TEST(UsersRightsText, WritesTheCountAndOneItemPerRight) {
    // An empty list still writes its count item; the 4 is the length of "CO:0".
    EXPECT_EQ(SystemObjectsRightsToText({}, rfPlain), QStringLiteral("4-CO:0"));

    TSystemObjectsRightsList one;
    one.Rights = {Right(urCameraPlayback, "x", "y")};
    const QString text = SystemObjectsRightsToText(one, rfPlain);
    // Each item is its length, a dash and the text, and a record is itself a packed list behind
    // its name. Here "REC1:" takes 5 characters and the three inner items 6 each, which gives the
    // 23 in front. RT carries the right as its number, 5 for urCameraPlayback.
    EXPECT_EQ(text, QStringLiteral("4-CO:123-REC1:4-RT:54-OD:x4-ON:y"));
    // The compressed form is compared after unpacking, so the test does not depend on the exact
    // bytes the compressor produces.
    EXPECT_EQ(DecompressTextFromBase64(SystemObjectsRightsToText(one, rfCompressed)), text);

    TSystemObjectsRightsList back;
    EXPECT_TRUE(TextToSystemObjectsRights(SystemObjectsRightsToText(one, rfCompressed), rfCompressed, back));
    EXPECT_EQ(back, one);
    // The target still holds the right from the previous read, so this also shows that a count of
    // zero empties the list.
    EXPECT_TRUE(TextToSystemObjectsRights(QStringLiteral("4-CO:0"), rfPlain, back));
    EXPECT_TRUE(back.Rights.isEmpty());
}

TEST(UsersRightsText, TheTenthRightIsNotTakenForTheFirst) {
    TSystemObjectsRightsList ten;
    // Ten is the first count at which one record name, REC10, begins with another, REC1. The
    // remainder leaves 1 to 10 unchanged, so each entry has a different kind.
    for (int i = 1; i <= 10; ++i)
        ten.Rights << Right(TUserRightType(i % 12), qPrintable(QStringLiteral("duid-%1").arg(i)),
                            qPrintable(QStringLiteral("Câmera %1").arg(i)));
    TSystemObjectsRightsList back;
    ASSERT_TRUE(TextToSystemObjectsRights(SystemObjectsRightsToText(ten, rfCompressed), rfCompressed, back));
    EXPECT_EQ(back, ten);

    // "REC10" placed before "REC1": names are matched up to the colon.
    QStringList items{QStringLiteral("CO:10")};
    // These records have no ON item, and the read below still succeeds, so a missing name text
    // does not break a right.
    for (int i : {10, 1, 2, 3, 4, 5, 6, 7, 8, 9})
        items << QStringLiteral("REC%1:").arg(i) +
                     PackStringList({QStringLiteral("RT:%1").arg(i), QStringLiteral("OD:d%1").arg(i)});
    ASSERT_TRUE(TextToSystemObjectsRights(PackStringList(items), rfPlain, back));
    ASSERT_EQ(back.Rights.size(), 10);
    // Records count from 1 and the list from 0, so REC1 lands in entry 0. A match on "REC1"
    // without the colon would meet REC10 first and put "d10" here.
    EXPECT_EQ(back.Rights[0].ObjDUIDs, QStringLiteral("d1"));
    EXPECT_EQ(back.Rights[9].ObjDUIDs, QStringLiteral("d10"));
    EXPECT_EQ(back.Rights[9].Right, urWebPages);
}

TEST(UsersRightsText, ReadingStopsAtTheFirstBrokenRightAndNeverTrustsTheCount) {
    // The record is packed on its own first and then becomes one item of the outer list, so each
    // level has its own length prefixes.
    const QString record = QStringLiteral("REC1:") + PackStringList({"RT:5", "OD:x", "ON:y"});
    // Each row gives a text, how to read it, and the state expected afterwards. Unusable input
    // falls into two groups: a missing or oversized count and undecodable compressed text read as
    // an empty list with success, while a negative count or a record that cannot be read returns
    // false.
    const struct {
        const char* what;
        QString text;
        TRightsTextForm form;
        // Number of entries left in the list, including the empty one added for the right at which
        // reading broke off. With "CO:2" and only REC1 present that makes 2, and a count of
        // 2147483647 also gives 2, because the list grows as records are read and is not sized
        // from the count.
        qsizetype size;
        // Expected return value. The row with kind "x5" ends with two entries, so reading got past
        // the first and failed on the second, for which no REC2 item exists.
        bool ok;
    } cases[] = {
        {"count beyond the records", PackStringList({"CO:2", record}), rfPlain, 2, false},
        {"forged count", PackStringList({"CO:2147483647", record}), rfPlain, 2, false},
        {"count too large for a number", PackStringList({"CO:2147483648", record}), rfPlain, 0, true},
        {"negative count", PackStringList({"CO:-1", record}), rfPlain, 0, false},
        {"count named in lower case", PackStringList({"co:1", record}), rfPlain, 1, true},
        {"no count", PackStringList({record}), rfPlain, 0, true},
        {"kind not a number",
         PackStringList({"CO:2", QStringLiteral("REC1:") + PackStringList({"RT:x5", "OD:x"}), record}),
         rfPlain, 2, false},
        {"empty record", PackStringList({"CO:1", "REC1:"}), rfPlain, 1, false},
        {"not Base64", QStringLiteral("%%%"), rfCompressed, 0, true},
        {"Base64 of no zlib stream", QStringLiteral("AAECAw=="), rfCompressed, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSystemObjectsRightsList rights;
        // The old entry must disappear in every row, including those that end with no rights, so a
        // reader that left its target untouched would fail here.
        rights.Rights = {Right(urMaps, "old", "old")};
        EXPECT_EQ(TextToSystemObjectsRights(c.text, c.form, rights), c.ok);
        // A fatal check, because the code below indexes entry 1.
        ASSERT_EQ(rights.Rights.size(), c.size);
        if (c.size == 2) {
            // Only a record read whole keeps values; the rest stay empty.
            EXPECT_EQ(rights.Rights[1], TSystemObjectRightsData());
        }
    }

    TSystemObjectsRightsList partial;
    // A failed read is not rolled back: the rights read before the break stay in the list with
    // their values.
    ASSERT_FALSE(TextToSystemObjectsRights(PackStringList({"CO:2", record}), rfPlain, partial));
    EXPECT_EQ(partial.Rights[0], Right(urCameraPlayback, "x", "y"));
}

// The rights in field (wire) order with the ordinal of each, as the server numbers them.
TEST(UsersRights, FieldOrderAndRightValuesAreOneTable) {
    // Row position is the place on the wire and differs from the ordinal: row 20 holds ordinal 29,
    // and ordinal 21 comes only at row 30. A new right therefore needs both its position and its
    // number set here.
    const struct {
        const char* field;
        int ordinal;
    } table[] = {
        {"VideoExportacao", 1},
        {"VideoMotionSearch", 2},
        {"AudioOutputGroupsRegister", 3},
        {"ScreenViewsUser", 4},
        {"ScreenViewsPublic", 5},
        {"CamerasConfig", 6},
        {"CamerasStatus", 7},
        {"LockPTZ", 8},
        {"CreatePreset", 9},
        {"CameraPrivacyMode", 10},
        {"IODevicesRegistration", 11},
        {"IODevicesStatus", 12},
        {"AlertasContatosConfig", 13},
        {"EventLogView", 14},
        {"AlertasEventosManuais", 15},
        {"AlarmsActivateOutput", 16},
        {"VirtualMatrixUsage", 17},
        {"VirtualMatrixJoin", 18},
        {"ServidorConfig", 19},
        {"MonitoramentoServidor", 20},
        {"LogServidorVisualizacao", 29},
        {"EstilosMosaicosConfig", 30},
        {"UsuariosConfig", 31},
        {"UsuariosAtividade", 32},
        {"MapsConfig", 33},
        {"GlobalEventsConfig", 34},
        {"GlobalEventsTrigger", 35},
        {"WebPagesConfig", 36},
        {"ScheduledEventsConfig", 37},
        {"ScheduledEventsStatus", 38},
        {"AnalyticsConfigurationsConfig", 21},
        {"AnalyticsConfigurationsStatus", 22},
        {"AnalyticsReporting", 23},
        {"LPRSettings", 24},
        {"LPRConfigurationsStatus", 25},
        {"LPRAllowRegistrationFromClient", 26},
        {"LPRReporting", 27},
        {"LPRModifyPlates", 28},
        {"ReportAuthenticationVisualization", 39},
        {"BookmarkRegistration", 40},
        {"BookmarkView", 41},
        {"BookmarkRemove", 42},
        {"OperationalMapConfig", 43},
        {"RecordingLockRegistration", 44},
        {"RecordingLockRemove", 45},
        {"RecordingLockView", 46},
    };
    ASSERT_EQ(std::size(table), size_t(kUserRightCount));
    // The null pointer only carries the enum type, to pick the matching overload.
    const TEnumInfo& names = KestrovaEnumInfo(static_cast<const TDireitoUsuario*>(nullptr));
    // One more than the 46 rows, whose ordinals run from 1 to 46, since tduNone has no field.
    ASSERT_EQ(names.Count, 47);
    for (int k = 0; k < kUserRightCount; ++k) {
        SCOPED_TRACE(table[k].field);
        const TUserRightField& entry = UserRightFields()[size_t(k)];
        EXPECT_EQ(int(entry.Right), table[k].ordinal);
        EXPECT_EQ(names.NameOf(table[k].ordinal), QStringLiteral("tdu") + QLatin1String(table[k].field));
        EXPECT_EQ(UserRightField(TDireitoUsuario(table[k].ordinal)), entry.Field);

        // Setting the right through the table sets field k and nothing else on the wire.
        TDireitosUsuario rights;
        // The lookup yields a pointer to member, so one right can be set by its ordinal without
        // naming the field.
        rights.*UserRightField(TDireitoUsuario(table[k].ordinal)) = true;
        TCommParams params;
        ASSERT_TRUE(TRecordSerialization::SaveRecordParams(rights, params));
        ASSERT_EQ(params.Count(), kUserRightCount);
        for (int32_t i = 0; i < params.Count(); ++i) {
            EXPECT_EQ(params.Param(i).Name(), QLatin1String(table[i].field));
            EXPECT_EQ(params.Param(i).ParamType(), ptString);
            // Booleans travel as the strings "True" and "False". Only parameter k may be "True"; a
            // table entry pointing at a neighbouring field would turn up at another index.
            EXPECT_EQ(params.ReadStringParam(params.Param(i).Name(), rmStrict, {}),
                      i == k ? QStringLiteral("True") : QStringLiteral("False"));
        }
    }
    EXPECT_EQ(UserRightField(tduNone), nullptr);
    // 47 is the first value past the last ordinal, and like tduNone it gives a null member
    // pointer.
    EXPECT_EQ(UserRightField(TDireitoUsuario(47)), nullptr);
}

TEST(Users, NestedRecordsTravelAsTheirOwnBlobs) {
    TUserOwnershipIdentificationWatermarkText text{QStringLiteral("Sigiloso"), 0x0000FF, 12, wpCenter};
    // Built by hand in field order; equal bytes mean that names, types and order agree, with the
    // enum written by name and not by number.
    TCommParams golden;
    golden.CreateStringParam(QStringLiteral("Text"), QStringLiteral("Sigiloso"));
    golden.CreateIntegerParam(QStringLiteral("Color"), 0x0000FF);
    golden.CreateIntegerParam(QStringLiteral("Size"), 12);
    golden.CreateStringParam(QStringLiteral("Position"), QStringLiteral("wpCenter"));
    EXPECT_EQ(TRecordSerialization::Serialize(text), golden.Serialize());

    TDadosUsuario user;
    user.Usuario = QStringLiteral("joão");
    user.Senha = QStringLiteral("s3nh@");
    user.SalvarSenha = true;
    user.UserType = utActiveDirectory;
    user.LoginOTP = {true, QStringLiteral("JBSWY3DPEHPK3PXP")};
    user.ContaExpiracao = {true, 46022.5};
    user.Direitos.LPRSettings = true;
    user.Recursos.NaoFechar = true;
    user.Recursos.Inactivity = {true, 15};
    user.Policies.AccessLimit = {true, 2};
    user.OwnershipIdentification.Watermark = {true, text};
    user.AuthenticationMethod = amUsernameOrBiopass;
    user.Fingerprints = QByteArray("\x01\x02\x03", 3);

    TCommParams params;
    ASSERT_TRUE(params.Deserialize(user.Serialize()));
    EXPECT_EQ(ParamNames(params),
              QStringList({"Usuario", "Senha", "SalvarSenha", "Descricao", "Memo", "UserType",
                           "LoginRestrictions", "LoginOptions", "LoginOTP", "ContaOpcoes", "ContaExpiracao",
                           "ActiveDirectory", "Direitos", "Recursos", "Policies", "OwnershipIdentification",
                           "AuthenticationMethod", "Fingerprints"}));
    EXPECT_EQ(params.ReadStringParam(u"SalvarSenha", rmStrict, {}), QStringLiteral("True"));
    EXPECT_EQ(params.ReadStringParam(u"UserType", rmStrict, {}), QStringLiteral("utActiveDirectory"));
    EXPECT_EQ(params.ReadStringParam(u"AuthenticationMethod", rmStrict, {}),
              QStringLiteral("amUsernameOrBiopass"));
    TCommParams expiry;
    // A nested record is stored as a bytes parameter that holds a complete blob of its own, so it
    // is opened with a second Deserialize.
    ASSERT_TRUE(expiry.Deserialize(params.ReadBytesParam(u"ContaExpiracao", rmStrict, {})));
    // The value 46022.5 has a fraction, which an integer parameter would lose.
    EXPECT_EQ(expiry.Param(1).ParamType(), ptDouble);

    TDadosUsuario back;
    ASSERT_TRUE(back.Deserialize(user.Serialize()));
    EXPECT_EQ(back, user);

    TUserGroupData group;
    group.Group = QStringLiteral("Operadores");
    group.Rights.VideoExportacao = true;
    group.Policies.PTZ.LockPriority = 4;
    TUserGroupData groupBack;
    ASSERT_TRUE(groupBack.Deserialize(group.Serialize()));
    EXPECT_EQ(groupBack, group);
}

TEST(Users, APolicyBlobWithoutALimitStillReadsTheUser) {
    // The nested blobs are built from the inside out, because each must be serialized before its
    // parent can store it. The number that belongs to the login limit is left out on purpose.
    TCommParams accessLimit;
    accessLimit.CreateStringParam(QStringLiteral("LimitSimultaneousLogin"), QStringLiteral("True"));
    TCommParams ptz;
    ptz.CreateIntegerParam(QStringLiteral("LockPriority"), 3);
    TCommParams policies;
    policies.CreateStringParam(QStringLiteral("IgnoreGroupPolicies"), QStringLiteral("True"));
    policies.CreateBytesParam(QStringLiteral("PTZ"), ptz.Serialize());
    policies.CreateBytesParam(QStringLiteral("AccessLimit"), accessLimit.Serialize());
    TCommParams user;
    user.CreateStringParam(QStringLiteral("Usuario"), QStringLiteral("maria"));
    user.CreateBytesParam(QStringLiteral("Policies"), policies.Serialize());
    user.CreateStringParam(QStringLiteral("AuthenticationMethod"), QStringLiteral("amBiopass"));

    TDadosUsuario back;
    ASSERT_TRUE(back.Deserialize(user.Serialize()));
    EXPECT_EQ(back.Usuario, QStringLiteral("maria"));
    EXPECT_TRUE(back.Policies.IgnoreGroupPolicies);
    EXPECT_EQ(back.Policies.PTZ.LockPriority, 3);
    EXPECT_TRUE(back.Policies.AccessLimit.LimitSimultaneousLogin);
    // The absent number reads as 0 while the flag beside it keeps its value.
    EXPECT_EQ(back.Policies.AccessLimit.SimultaneousLogin, 0);
    // This parameter follows Policies, so it shows that the incomplete inner blob did not stop the
    // reading of the user.
    EXPECT_EQ(back.AuthenticationMethod, amBiopass);

    // Bytes that are no blob read as an empty user.
    TDadosUsuario empty;
    EXPECT_TRUE(empty.Deserialize(QByteArray("no blob")));
    EXPECT_EQ(empty, TDadosUsuario());
}

TEST(Users, ExtendedInfoCarriesTheRightsCompressed) {
    TExtendedUserInfo info{QStringLiteral("ana"), QStringLiteral("Operadores"), {}};
    // Semicolons and accented letters inside the texts must survive, which the length prefixes
    // allow without any escaping.
    info.SystemObjectsRights.Rights = {Right(urCameraLiveView, "a;b", "Portão;Pátio"),
                                       Right(urMaps, "m", "Planta")};
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(info.Serialize()));
    EXPECT_EQ(ParamNames(params), QStringList({"User", "Groups", "SystemObjectsRights"}));
    // In this record the rights are one string parameter holding the compressed form, not a nested
    // parameter blob.
    EXPECT_EQ(DecompressTextFromBase64(params.ReadStringParam(u"SystemObjectsRights", rmStrict, {})),
              SystemObjectsRightsToText(info.SystemObjectsRights, rfPlain));
    TExtendedUserInfo back;
    ASSERT_TRUE(back.Deserialize(info.Serialize()));
    EXPECT_EQ(back, info);

    TExtendedUserGroupInfo group{QStringLiteral("Operadores"), info.SystemObjectsRights};
    TCommParams groupParams;
    ASSERT_TRUE(groupParams.Deserialize(group.Serialize()));
    EXPECT_EQ(ParamNames(groupParams), QStringList({"Group", "SystemObjectsRights"}));
    TExtendedUserGroupInfo groupBack;
    ASSERT_TRUE(groupBack.Deserialize(group.Serialize()));
    EXPECT_EQ(groupBack, group);

    TExtendedUserInfo none;
    EXPECT_TRUE(none.Deserialize(QByteArray("no blob")));
    EXPECT_EQ(none, TExtendedUserInfo());

    // The rights text promises one right but has no REC1 item. That failure becomes the result of
    // the whole Deserialize, while the user name is still available afterwards.
    TCommParams broken;
    broken.CreateStringParam(QStringLiteral("User"), QStringLiteral("ana"));
    broken.CreateStringParam(QStringLiteral("SystemObjectsRights"),
                             CompressTextToBase64(QStringLiteral("4-CO:1")));
    EXPECT_FALSE(back.Deserialize(broken.Serialize()));
    EXPECT_EQ(back.User, QStringLiteral("ana"));
}

TEST(Users, ExtendedListsKeepNamesInOrderWithoutRegardToCase) {
    // The names are added out of order and read after a round trip; "Ana" precedes "ana2" because
    // the shorter name is a prefix of the longer one once case is ignored.
    TExtendedUserInfoList users;
    for (const char* name : {"bruno", "Ana", "carla", "ana2"})
        users.Add(TExtendedUserInfo{QString::fromUtf8(name), {}, {}});
    TExtendedUserInfoList back;
    ASSERT_TRUE(back.Deserialize(users.Serialize()));
    QStringList names;
    for (int i = 0; i < back.Count(); ++i)
        names << back.GetItem(i).User;
    EXPECT_EQ(names, QStringList({"Ana", "ana2", "bruno", "carla"}));

    TDomainUserDataList accounts;
    accounts.Add({QStringLiteral("zeca"), {}, {}});
    accounts.Add({QStringLiteral("Bia"), {}, {}});
    // This list keeps the order of insertion until sorting is switched on, and SetSorted(true)
    // then reorders the entries already in it.
    EXPECT_EQ(accounts.GetItem(0).UserName, QStringLiteral("zeca"));
    accounts.SetSorted(true);
    EXPECT_EQ(accounts.GetItem(0).UserName, QStringLiteral("Bia"));
}
