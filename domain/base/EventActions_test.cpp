/*
 * Exercises the stored forms of an action set by writing a set, reading it back and comparing, and
 * by taking the written blob apart with `TCommParams` to fix the names, types and order of its
 * parameters. The action list is built with `SetActions` and read with `GetActions`, and each
 * record carries its settings as a further blob that the matching settings type reads. The later
 * tests build older action texts from the `Packed` and `Named` helpers and pass them through
 * `DeserializeOldFormat`. Several sets are filled beforehand, so that a reader that failed to
 * clear them would be noticed.
 */
#include "domain/base/EventActions.h"

#include "domain/base/Schedule.h"
#include "foundation/params/CommParams.h"
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/PackedStrings.h"

#include <gtest/gtest.h>

#include <utility>

TEST(EventActions, SavesThreeParametersInOrderAndReadsBack) {
    TEventActions actions;
    // The explicit length keeps the zero byte in the middle; without it the array would end after
    // the first byte. These bytes are no counted list, which does not matter here because saving
    // and reading carry `Actions` unchanged.
    actions.Actions = QByteArray("\x01\x00\x02", 3);
    actions.Receivers = {QStringLiteral("Vigilância"), QStringLiteral("ana;bruno")};
    TCommParams params;
    // Must come before `SaveParams`, which completes the prefix by this setting:
    // "Motion.EventActions" gets its dot before "Actions" is appended. `ReadParams` applies the
    // same rule to the same set.
    params.SetDottedParamNames(true);
    actions.SaveParams(params, QStringLiteral("Motion.EventActions"));
    ASSERT_EQ(params.Count(), 3);
    EXPECT_EQ(params.Param(0).Name(), QStringLiteral("Motion.EventActions.Actions"));
    EXPECT_EQ(params.Param(0).ParamType(), ptBytes);
    EXPECT_EQ(params.Param(1).Name(), QStringLiteral("Motion.EventActions.ReceiversUserGroups"));
    EXPECT_EQ(params.Param(2).Name(), QStringLiteral("Motion.EventActions.ReceiversUsers"));

    TEventActions back;
    back.ReadParams(params, QStringLiteral("Motion.EventActions"));
    EXPECT_EQ(back, actions);

    // Reading under another prefix finds nothing and leaves everything empty, earlier values too.
    back.ReadParams(params, QStringLiteral("Audio.EventActions"));
    EXPECT_EQ(back, TEventActions());

    TEventActions fromBlob;
    EXPECT_TRUE(fromBlob.Deserialize(actions.Serialize()));
    EXPECT_EQ(fromBlob, actions);
    // The call reports true even for bytes that are no blob, so the result cannot tell a caller
    // that the data was unusable. `fromBlob` still holds the earlier values here, and the next
    // comparison shows that they are cleared.
    EXPECT_TRUE(fromBlob.Deserialize(QByteArray("not a blob")));
    EXPECT_EQ(fromBlob, TEventActions());
}

namespace {

// Builds the older action text: a packed list of named values, nested as needed.
QString Packed(const QStringList& namedValues) {
    return PackStringList(namedValues);
}

// `Named("TI", Packed({"AT:1", "DTI:t1"}))` gives one item whose value is itself a packed list;
// this is how sections are nested.
QString Named(const QString& name, const QString& value) {
    return name + ':' + value;
}

// Uses `EXPECT_TRUE` because the fatal `ASSERT_` macros need a function returning void. On a
// failure the caller therefore still gets the records read so far and has to check the size before
// indexing.
TEventActionRecordArray ActionsOf(const TEventActions& set) {
    TEventActionRecordArray actions;
    EXPECT_TRUE(set.GetActions(actions));
    return actions;
}

} // namespace

TEST(EventActions, FieldFormNestsTheReceivers) {
    TEventActions actions;
    actions.SetActions({TEventActionRecord{eaSendMessage, QByteArray("x"), {}}});
    actions.Receivers = {QStringLiteral("grupo"), QStringLiteral("ana")};

    TCommParams params;
    ASSERT_TRUE(params.Deserialize(actions.SerializeFields()));
    ASSERT_EQ(params.Count(), 2);
    EXPECT_EQ(params.Param(0).Name(), QStringLiteral("Actions"));
    EXPECT_EQ(params.Param(1).Name(), QStringLiteral("Receivers"));
    TCommParams receivers;
    // The receivers are a blob inside a Bytes parameter and have to be unpacked a second time,
    // unlike the set's own form, where both texts stand beside the actions.
    ASSERT_TRUE(receivers.Deserialize(params.ReadBytesParam(u"Receivers", rmStrict, {})));
    EXPECT_EQ(receivers.ReadStringParam(u"UserGroups", rmStrict, {}), QStringLiteral("grupo"));
    EXPECT_EQ(receivers.ReadStringParam(u"Users", rmStrict, {}), QStringLiteral("ana"));

    TEventActions back;
    EXPECT_TRUE(back.DeserializeFields(actions.SerializeFields()));
    EXPECT_EQ(back, actions);
}

TEST(EventActions, ActionArrayCountsItsItemsFromOne) {
    const TEventActionRecordArray array{{eaPlaySound, QByteArray("a"), QByteArray("s")},
                                        {eaCreateTimer, QByteArray("b"), {}}};
    TEventActions actions;
    actions.SetActions(array);
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(actions.Actions));
    // The default of -1 differs from any real count, so a missing "Count" cannot pass for a valid
    // one.
    EXPECT_EQ(params.ReadIntegerParam(u"Count", rmStrict, -1), 2);
    EXPECT_TRUE(params.ParamExists(QStringLiteral("Item1")));
    EXPECT_TRUE(params.ParamExists(QStringLiteral("Item2")));
    EXPECT_FALSE(params.ParamExists(QStringLiteral("Item0")));
    EXPECT_EQ(ActionsOf(actions), array);

    // Every list element is a blob of its own, and its action type is stored as a text name, not
    // as the number of the enum value.
    TCommParams first;
    ASSERT_TRUE(first.Deserialize(params.ReadBytesParam(u"Item1", rmStrict, {})));
    EXPECT_EQ(first.ReadStringParam(u"ActionType", rmStrict, {}), QStringLiteral("PLAY_SOUND"));

    // An empty array still writes a list.
    actions.SetActions({});
    // An empty array and an absent list differ in bytes: the former is a blob with "Count" 0,
    // which `GetActions` accepts.
    EXPECT_FALSE(actions.Actions.isEmpty());
    EXPECT_TRUE(ActionsOf(actions).isEmpty());

    // A forged count reads only the items present and reports the shortfall.
    TCommParams forged;
    forged.CreateIntegerParam(QStringLiteral("Count"), 2000000000);
    forged.CreateBytesParam(QStringLiteral("Item1"), array[0].Serialize());
    // Assigned directly, since `SetActions` would write a count that matches the records. Here the
    // count claims 2000000000 and just "Item1" exists, so reading ends at "Item2" with one record.
    actions.Actions = forged.Serialize();
    TEventActionRecordArray read;
    EXPECT_FALSE(actions.GetActions(read));
    EXPECT_EQ(read, TEventActionRecordArray{array[0]});
}

TEST(EventActions, SettingsRecordsTravelAsTypedParameters) {
    TEventActionSendEmailData mail;
    mail.EmailGroup = QStringLiteral("segurança");
    // The three values become three separate parameters with a common name prefix, whereas
    // `Playback` below stays a single nested Bytes parameter.
    mail.AttachCameraImage = {true, 3, QStringLiteral("cam1")};
    mail.Playback.CustomServer.Password = QStringLiteral("segredo");
    mail.SMSType = smPersonalized;
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(mail.Serialize()));
    const QStringList names{"EmailGroup",
                            "MessageText",
                            "AttachCameraImage",
                            "AttachCameraImageQuantity",
                            "AttachCameraImageCameras",
                            "Playback",
                            "SMSType"};
    const TCommParamType types[] = {ptString, ptString, ptBoolean, ptInteger, ptString, ptBytes, ptInteger};
    // Fatal on purpose: the loop indexes `names` and `types` by parameter position and would run
    // past both if the blob held more parameters.
    ASSERT_EQ(params.Count(), names.size());
    for (int i = 0; i < params.Count(); ++i) {
        EXPECT_EQ(params.Param(i).Name(), names[i]);
        EXPECT_EQ(params.Param(i).ParamType(), types[i]) << names[i].toStdString();
    }
    TEventActionSendEmailData back;
    ASSERT_TRUE(back.Deserialize(mail.Serialize()));
    EXPECT_EQ(back, mail);

    // Defaults fill what a blob leaves out.
    TEventActionPlaySoundData sound;
    // Set to something other than the default, so that a `Deserialize` that merely left the field
    // alone would fail the comparison.
    sound.Filename = QStringLiteral("x.wav");
    ASSERT_TRUE(sound.Deserialize(TCommParams().Serialize()));
    EXPECT_EQ(sound, TEventActionPlaySoundData());
    EXPECT_EQ(sound.Filename, QStringLiteral("Alarm01.wav"));
    // `mail` never set this port, so the value is the default, carried through the nested playback
    // blob.
    EXPECT_EQ(back.Playback.CustomServer.Port, 8600);
    // The settings records report bytes that are no blob with false, unlike
    // `TEventActions::Deserialize`, which returns true for them.
    EXPECT_FALSE(sound.Deserialize(QByteArray("no blob")));
}

TEST(EventActions, OlderTextBecomesActionsInSectionOrder) {
    // A schedule with one entry under "SG", covering 0 to 287 with the value "ATV". The checks
    // further down probe position 100, inside that range: Monday has the value and Sunday, which
    // the text does not mention, has none.
    const QString schedule =
        Packed({Named("SG", Packed({"CO:1", Named("R0", Packed({"I:0", "F:287", "S:ATV"}))}))});
    // The sections stand in a different order from the expected result, to show that the position
    // in the text does not count. "ME" has "AT:0" and "IM" has no "AT", so neither gives an
    // action; "AR" carries the receivers. That leaves five actions from eight sections.
    const QString text = Packed({
        Named("TI", Packed({"AT:1", "DTI:t1"})),
        Named("HR", Packed({"AT:1", "DMT:1", "DUR:http://x/", "DUS:u", "DPW:p", "DDT:d"})),
        Named("SC", Packed({"AT:1", "DSO:1"})),
        Named("ME", Packed({"AT:0", "DME:skipped"})),
        Named("IM", Packed({"DCA:no AT"})),
        Named("SM", Packed({"AT:1", "DID:7"})),
        Named("EM", Packed({"AT:1", "DGR:g", "DME:m", "ACIA:1", "ACIC:c", "SMS:x", Named("AG", schedule)})),
        Named("AR", Packed({"UGR:ug", "USR:us"})),
    });
    TEventActions actions;
    // Has to be replaced by the "AR" section's "us".
    actions.Receivers.Users = QStringLiteral("stale");
    ASSERT_TRUE(actions.DeserializeOldFormat(CompressTextToBase64(text), true));
    const TEventActionRecordArray array = ActionsOf(actions);
    QList<TEventActionType> types;
    for (const TEventActionRecord& action : array)
        types << action.ActionType;
    // The order is that of the reader's own sections: "EM", "SM", "SC", "HR", "TI". The indexes
    // used below, such as `array[3]` for the HTTP request, depend on it.
    EXPECT_EQ(types, (QList<TEventActionType>{eaSendEmail, eaPlaySound, eaRequestAck, eaHTTPRequest,
                                              eaCreateTimer}));
    EXPECT_EQ(actions.Receivers, (TEventActionsReceivers{QStringLiteral("ug"), QStringLiteral("us")}));

    TEventActionSendEmailData mail;
    ASSERT_TRUE(mail.Deserialize(array[0].ActionData));
    EXPECT_EQ(mail.EmailGroup, QStringLiteral("g"));
    EXPECT_TRUE(mail.AttachCameraImage.AttachCameraImage);
    EXPECT_EQ(mail.AttachCameraImage.NumberOfImages, 1);
    // "SMS:x" is not a number and falls back to the default type instead of making the action
    // fail.
    EXPECT_EQ(mail.SMSType, smDefault);
    TSchedule mailSchedule;
    // The "AG" value ends up in the record's `Schedule`, apart from the settings in `ActionData`,
    // and is converted to a form that `TSchedule::Load` reads.
    mailSchedule.Load(array[0].Schedule, QString());
    EXPECT_EQ(mailSchedule.Weekly.Monday.GetValue(100), QStringLiteral("ATV"));
    EXPECT_EQ(mailSchedule.Weekly.Sunday.GetValue(100), QString());

    TEventActionPlaySoundData sound;
    ASSERT_TRUE(sound.Deserialize(array[1].ActionData));
    // The older text holds a sound number, "DID:7", which becomes a file name with two digits.
    // Play time and repeat type are not in the text and are filled in by the reader.
    EXPECT_EQ(sound.Filename, QStringLiteral("Alarm07.wav"));
    EXPECT_EQ(sound.PlayTime, 5);
    EXPECT_EQ(sound.RepeatType, srTime);

    TEventActionHTTPRequestData http;
    ASSERT_TRUE(http.Deserialize(array[3].ActionData));
    EXPECT_EQ(http.HTTPMethod, rqHTTPPost);
    EXPECT_EQ(http.Password, QStringLiteral("p"));

    // Nothing active still gives a list, and the byte form, when present, wins.
    ASSERT_TRUE(actions.DeserializeOldFormat(Packed({Named("SM", Packed({"AT:0"}))}), false));
    EXPECT_FALSE(actions.Actions.isEmpty());
    EXPECT_TRUE(ActionsOf(actions).isEmpty());
    TEventActions newForm;
    newForm.Receivers.UserGroups = QStringLiteral("new");
    // `text` has active sections, so reading it would give actions; equality with `newForm` shows
    // that it was not consulted although the byte form holds no actions.
    ASSERT_TRUE(actions.Deserialize(newForm.Serialize(), text, false));
    EXPECT_EQ(actions, newForm);
    ASSERT_TRUE(actions.DeserializeOldFormat(QStringLiteral("not compressed"), true));
    EXPECT_TRUE(ActionsOf(actions).isEmpty());
}

// An empty or unreadable older text clears a set that held actions and receivers: its list is the
// one of no actions ("Count" 0 and nothing else), whichever way the text is read.
TEST(EventActions, EmptyOrUnreadableOlderTextGivesNoActions) {
    const TEventActionRecordArray array{{eaPlaySound, QByteArray("a"), QByteArray("s")}};
    for (const auto& [text, decompress] : {std::pair{QString(), true}, std::pair{QString(), false},
                                           std::pair{QStringLiteral("not compressed"), true}}) {
        // Built anew in each round with one action and both receivers, so every case starts from a
        // set that has something to clear.
        TEventActions actions;
        actions.SetActions(array);
        actions.Receivers = {QStringLiteral("ug"), QStringLiteral("us")};
        ASSERT_TRUE(actions.DeserializeOldFormat(text, decompress));
        TCommParams list;
        ASSERT_TRUE(list.Deserialize(actions.Actions));
        // One parameter in total means "Count" stands alone, with no left-over "Item1" from the
        // action set before.
        EXPECT_EQ(list.Count(), 1);
        EXPECT_EQ(list.ReadIntegerParam(u"Count", rmStrict, -1), 0);
        EXPECT_EQ(actions.Receivers, TEventActionsReceivers());

        // Its blob is the three parameters of such a set, as a set with no list at all has them.
        TCommParams expected;
        expected.CreateBytesParam(QStringLiteral("Actions"), actions.Actions);
        expected.CreateStringParam(QStringLiteral("ReceiversUserGroups"), QString());
        expected.CreateStringParam(QStringLiteral("ReceiversUsers"), QString());
        // Compares whole blobs, so names, types, values and the order of the parameters all have
        // to agree with the list built by hand.
        EXPECT_EQ(actions.Serialize(), expected.Serialize());
        TCommParams bare;
        bare.CreateBytesParam(QStringLiteral("Actions"), QByteArray());
        bare.CreateStringParam(QStringLiteral("ReceiversUserGroups"), QString());
        bare.CreateStringParam(QStringLiteral("ReceiversUsers"), QString());
        EXPECT_EQ(TEventActions().Serialize(), bare.Serialize());
    }
}

TEST(EventActions, OlderPresetAndOutputListsStopAtTheFirstInvalidEntry) {
    // Wraps `list` as the "DPR" value of an active "PR" section and returns the presets of the
    // resulting action. The size is tested again in the `if` because `EXPECT_EQ` does not stop the
    // lambda, and `array[0]` needs an element.
    const auto presetsOf = [](const QString& list) {
        TEventActions actions;
        actions.DeserializeOldFormat(Packed({Named("PR", Packed({"AT:1", Named("DPR", list)}))}), false);
        const TEventActionRecordArray array = ActionsOf(actions);
        TEventActionCallPresetData data;
        TEventActionCallPresetRecordArray presets;
        EXPECT_EQ(array.size(), 1);
        if (!array.isEmpty() && data.Deserialize(array[0].ActionData)) {
            EXPECT_TRUE(data.GetPresets(presets));
        }
        return presets;
    };
    using P = TEventActionCallPresetRecordArray;
    // "REG0" is complete. "REG1" lacks its "ID", so it keeps the camera with preset 0 and ends the
    // reading; "REG2" is valid but is never reached, so its entry stays empty. The array still has
    // the three entries that "CO" gives.
    const P three =
        presetsOf(Packed({"CO:3", Named("REG0", Packed({"CAM:c1", "ID:4"})),
                          Named("REG1", Packed({"CAM:c2"})), Named("REG2", Packed({"CAM:c3", "ID:6"}))}));
    EXPECT_EQ(three, (P{{QStringLiteral("c1"), 4}, {QStringLiteral("c2"), 0}, {}}));
    // A forged count gives no more entries than the list has items.
    EXPECT_EQ(presetsOf(Packed({"CO:2000000000", Named("REG0", Packed({"CAM:c1", "ID:4"}))})).size(), 2);
    // A negative count gives an empty list, yet the action itself remains, as the size check in
    // the lambda confirms.
    EXPECT_TRUE(presetsOf(Packed({"CO:-4"})).isEmpty());

    TEventActions actions;
    // "REG0" names a camera, which takes precedence: "NO" is ignored and the kind is 0 despite
    // "TP:9". "REG1" has no camera, so its name comes from "NO" and its kind 3 from "TP". "REG2"
    // has a kind that is not a number and stops the walk before "REG3".
    const QString outputs = Packed({
        "CO:4",
        Named("REG0", Packed({"CAM:cam", "NO:ignored", "TP:9", "ID:1"})),
        Named("REG1", Packed({"NO:central", "TP:3", "ID:2"})),
        Named("REG2", Packed({"NO:painel", "TP:three", "ID:3"})),
        Named("REG3", Packed({"NO:after", "TP:1", "ID:4"})),
    });
    ASSERT_TRUE(
        actions.DeserializeOldFormat(Packed({Named("SA", Packed({"AT:1", Named("DSA", outputs)}))}), false));
    const TEventActionRecordArray array = ActionsOf(actions);
    ASSERT_EQ(array.size(), 1);
    TEventActionActivateOutputData data;
    ASSERT_TRUE(data.Deserialize(array[0].ActionData));
    TEventActionActivateOutputRecordArray read;
    ASSERT_TRUE(data.GetOutputs(read));
    using O = TEventActionActivateOutputRecordArray;
    // A kind that is no number ends the entry as invalid; it keeps its name and output.
    EXPECT_EQ(read, (O{{QStringLiteral("cam"), 0, QStringLiteral("1")},
                       {QStringLiteral("central"), 3, QStringLiteral("2")},
                       {QStringLiteral("painel"), 0, QStringLiteral("3")},
                       {}}));
}
