/*
 * These tests pin down the wire behaviour of event categories, event lists and the two event-list
 * commands. Each builds its own values, sends them through the serializers and compares what comes
 * back, then feeds in damaged sets to fix what a failed load leaves behind. The command test also
 * uses the process-wide command registry, which it empties before and after its own registration.
 */
#include "domain/events/EventCommands.h"
#include "domain/events/Events.h"

#include "foundation/params/CommParams.h"
#include "foundation/util/GeneralFunctions.h"

#include <gtest/gtest.h>

TEST(Events, CategoriesConvertToAndFromTheirKeys) {
    // The position in this table is the ordinal of the category, so a new enumerator needs its key
    // at the same index. Two keys do not follow their enumerator's name: `tleServerFailover` (12)
    // is "FAILOVER" and `tleKestrovaServer` (14) is "SERVER_EVENT".
    const char* const keys[] = {"",
                                "ALARM_INPUT",
                                "DEVICE_COMMUNICATION",
                                "RECORDING",
                                "MOTION_DETECTION",
                                "MANUAL_EVENT",
                                "SCHEDULED_EVENT",
                                "GLOBAL_EVENT",
                                "ANALYTICS",
                                "LPR",
                                "TIMER",
                                "AUDIO_LEVEL_DETECTION",
                                "FAILOVER",
                                "DEVICE_EVENT",
                                "SERVER_EVENT"};
    for (int i = 0; i < int(std::size(keys)); ++i) {
        EXPECT_EQ(EventCategoryTypeToText(TEventCategoryType(i)), QString::fromLatin1(keys[i])) << i;
        if (i > 0) {
            // Lower-casing the key first checks that the lookup ignores case.
            EXPECT_EQ(TextToEventCategoryType(QString::fromLatin1(keys[i]).toLower()), TEventCategoryType(i));
        }
    }
    // The last category has ordinal 14, so 15 is the first value past the end.
    EXPECT_EQ(EventCategoryTypeToText(TEventCategoryType(15)), QString());
    EXPECT_EQ(TextToEventCategoryType(QStringLiteral("SERVER_EVENT")), tleKestrovaServer);
    EXPECT_EQ(TextToEventCategoryType(QStringLiteral("FAILOVER")), tleServerFailover);
    EXPECT_EQ(TextToEventCategoryType(QStringLiteral("BOGUS")), tleUnknown);

    // The set is given with LPR (9) before ALARM_INPUT (1); the text must still follow the
    // ordinals.
    EXPECT_EQ(EventCategoryTypesToText({tleLPR, tleAlarmInput}), QStringLiteral("ALARM_INPUT,LPR,"));
    EXPECT_EQ(EventCategoryTypesToText({}), QString());
    // The second text is the writer's own form: the empty part after its trailing comma must not
    // add `tleUnknown` to the set.
    const struct {
        const char* text;
        TEventCategoryTypes set;
    } cases[] = {
        {"lpr , alarm_input ,BOGUS", {tleAlarmInput, tleLPR}},
        {"ALARM_INPUT,LPR,", {tleAlarmInput, tleLPR}},
        {",,TIMER", {tleTimer}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToEventCategoryTypes(QString::fromLatin1(c.text)), c.set) << c.text;
}

TEST(Events, ListStopsAtTheFirstEventWithoutItsKind) {
    TListaEventos list;
    TDadosEvento first{QStringLiteral("Entrada"), 3, QStringLiteral("id-1"), {}};
    first.Metadata.SetItems({QStringLiteral("PLACA:ABC1234"), QStringLiteral("VEL:40")});
    list.Eventos = {first, TDadosEvento{QStringLiteral("Saída"), 4, QStringLiteral("id-2"), {}}};
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(list.Serialize()));
    EXPECT_EQ(params.ReadIntegerParam(u"CO", rmStrict, -1), 2);
    EXPECT_TRUE(params.ParamExists(QStringLiteral("REC0")));
    EXPECT_TRUE(params.ParamExists(QStringLiteral("REC1")));
    TListaEventos back;
    ASSERT_TRUE(back.Deserialize(list.Serialize()));
    EXPECT_EQ(back.Eventos, list.Eventos);

    // With "NAM" but no "TYP", reading stops after the name, so the name arrives while the kind
    // stays 0.
    TCommParams secondWithoutKind;
    secondWithoutKind.CreateStringParam(QStringLiteral("NAM"), QStringLiteral("Saída"));
    TCommParams broken;
    broken.CreateIntegerParam(QStringLiteral("CO"), 3);
    broken.CreateBytesParam(QStringLiteral("REC0"), first.Serialize());
    broken.CreateBytesParam(QStringLiteral("REC1"), secondWithoutKind.Serialize());
    // REC2 is valid but must not be read, because REC1 fails before it.
    broken.CreateBytesParam(QStringLiteral("REC2"), first.Serialize());
    EXPECT_FALSE(back.Deserialize(broken.Serialize()));
    ASSERT_EQ(back.Eventos.size(), 3);
    EXPECT_EQ(back.Eventos[0], first);
    // `back` held "id-2" and kind 4 in this slot from the load above; their absence shows that a
    // load starts from fresh entries.
    EXPECT_EQ(back.Eventos[1], (TDadosEvento{QStringLiteral("Saída"), 0, {}, {}}));
    EXPECT_EQ(back.Eventos[2], TDadosEvento());

    // A forged count creates no more events than the blob has parameters.
    TCommParams forged;
    forged.CreateIntegerParam(QStringLiteral("CO"), 2000000000);
    forged.CreateBytesParam(QStringLiteral("REC0"), first.Serialize());
    EXPECT_FALSE(back.Deserialize(forged.Serialize()));
    // One entry is expected, matching the single REC item, and the load still reports failure.
    EXPECT_EQ(back.Eventos.size(), 1);

    EXPECT_TRUE(back.Deserialize(QByteArray("no blob")));
    EXPECT_TRUE(back.Eventos.isEmpty());
}

TEST(Events, EventListCommandsTravelAndRegister) {
    TCommCommandEventList answer;
    answer.Events.Eventos = {TDadosEvento{QStringLiteral("Entrada"), 3, QStringLiteral("id-1"), {}}};
    TCommParams params;
    ASSERT_TRUE(answer.SaveParams(params));
    TListaEventos direct;
    // The list blob travels compressed inside "Events", so it must be decompressed before the list
    // can read it.
    ASSERT_TRUE(direct.Deserialize(DecompressBytes(params.ReadBytesParam(u"Events", rmStrict, {}))));
    TCommCommandEventList back;
    ASSERT_TRUE(back.LoadParams(params));
    EXPECT_EQ(back.Events.Eventos, answer.Events.Eventos);

    TCommParams garbage;
    // Bytes that cannot be decompressed count as an empty list, not as a failure, and replace the
    // event `back` held.
    garbage.CreateBytesParam(QStringLiteral("Events"), QByteArray("not zlib"));
    EXPECT_TRUE(back.LoadParams(garbage));
    EXPECT_TRUE(back.Events.Eventos.isEmpty());

    TCommCommandGetEventList query;
    query.LPREvents = true;
    const TCommParams& queryParams = query.GetParams();
    ASSERT_EQ(queryParams.Count(), 8);
    EXPECT_EQ(queryParams.Param(0).Name(), QStringLiteral("CameraEvents"));
    EXPECT_EQ(queryParams.Param(7).Name(), QStringLiteral("ServerEvents"));
    // The switches travel as the texts "True" and "False", not as Boolean parameters.
    EXPECT_EQ(queryParams.ReadStringParam(u"LPREvents", rmStrict, {}), QStringLiteral("True"));
    EXPECT_EQ(queryParams.ReadStringParam(u"CameraEvents", rmStrict, {}), QStringLiteral("False"));

    const auto& classes = EventListCommandClasses();
    EXPECT_EQ(CommandName(classes[0]), QStringLiteral("TCommCommandGetEventList"));
    EXPECT_EQ(CommandName(classes[1]), QStringLiteral("TCommCommandEventList"));
    // Emptying the registry first ensures that the lookup below finds the class through this
    // registration and not through an earlier one.
    FreeCommandRegistry();
    RegisterEventListCommands();
    EXPECT_NE(LocateCommandClass(u"TCommCommandEventList"), nullptr);
    FreeCommandRegistry();
}
