/*
 * Pins the byte forms of the LPR configuration, status, camera and event records, so that a
 * renamed, reordered or retyped field fails here. The configuration and event tests fill a record,
 * serialize it, compare the names and type numbers of its parameters in order, then read the blob
 * into a fresh record and expect equality. Nested records are blobs inside blobs, which the tests
 * open one level at a time. Other checks cover required fields, defaults for missing ones and
 * bytes that are no blob.
 */
#include "domain/lpr/LPRConfigurations.h"

#include "domain/lpr/TestLPRParams.h"
#include "foundation/params/CommParams.h"

#include <gtest/gtest.h>

TEST(LPRConfigurations, ConfigurationTravelsByFieldNamesWithItsActionsAsFields) {
    TLPRConfigurationData config;
    config.Active = true;
    config.Name = QStringLiteral("Portaria");
    config.Camera = QStringLiteral("Cam 1");
    config.ProcessingType = lpServer;
    config.ServerData = {QStringLiteral("main"), QStringLiteral("lan"), true, lprOpenALPR};
    config.EdgeServerData.Port = 8080;
    config.EdgeServerData.Password = QStringLiteral("s3cret");
    config.EngineData = QByteArray("engine");
    config.MiddlewareAction = {QStringLiteral("mw"), true};
    config.Events.Communication.Failure.FailureTime = 30;
    config.Events.Communication.Failure.EventActions.Actions = QByteArray("actions");
    config.Events.Communication.Failure.EventActions.Receivers.Users = QStringLiteral("ana");
    const QByteArray blob = config.Serialize();
    // Fields left at their defaults, such as Description, still appear: the blob holds the whole
    // field list. In these layouts texts show as 8 and nested blobs as 9; Active shows as 8 too,
    // so this form writes a boolean as text, unlike the event's form below.
    EXPECT_EQ(
        BlobLayout(blob),
        QStringList({"Active:8", "Name:8", "Description:8", "Camera:8", "ProcessingType:8", "ServerData:9",
                     "EdgeServerData:9", "EngineData:9", "OperationSchedule:9", "SurroundingCameras:8",
                     "UserRights:8", "UserGroupRights:8", "MiddlewareAction:9", "Events:9"}));
    // Enumerations travel by name here, so renaming an enumerator changes the blob even when its
    // ordinal stays the same.
    EXPECT_EQ(TextOf(blob, "ProcessingType"), QStringLiteral("lpServer"));
    EXPECT_EQ(TextOf(BytesOf(blob, "ServerData"), "Engine"), QStringLiteral("lprOpenALPR"));
    const QByteArray failure = BytesOf(BytesOf(BytesOf(blob, "Events"), "Communication"), "Failure");
    EXPECT_EQ(BlobLayout(failure),
              QStringList({"Activate:8", "FailureTime:1", "Retrigger:8", "EventActions:9"}));
    const QByteArray actions = BytesOf(failure, "EventActions");
    EXPECT_EQ(BlobLayout(actions), QStringList({"Actions:9", "Receivers:9"}));
    EXPECT_EQ(BlobLayout(BytesOf(actions, "Receivers")), QStringList({"UserGroups:8", "Users:8"}));

    TLPRConfigurationData back;
    ASSERT_TRUE(back.Deserialize(blob));
    EXPECT_EQ(back, config);
    EXPECT_EQ(back.ServerData.Engine, lprOpenALPR);
}

TEST(LPRConfigurations, StatusNeedsItsCountsAndCameraWritesItsGroupAsText) {
    TLPRConfigurationStatus status;
    status.Name = QStringLiteral("Portaria");
    status.FPS = 12;
    // 2^40 does not fit in 32 bits, so the equality below fails if the value is narrowed on either
    // way.
    status.ActiveTime = 1LL << 40;
    status.CurrentServer = {QStringLiteral("10.0.0.9"), 1, 2, 3, 4};
    const QByteArray blob = TRecordSerialization::Serialize(status);
    TLPRConfigurationStatus back;
    ASSERT_TRUE(TRecordSerialization::Deserialize(back, blob));
    EXPECT_EQ(back, status);
    TLPRConfigurationStatus withoutFPS;
    // A status blob lacking only FPS must be refused, not read with FPS as 0.
    EXPECT_FALSE(TRecordSerialization::Deserialize(withoutFPS, BlobWithout(blob, {"FPS"})));

    const TLPRConfigurationCamera camera{
        QStringLiteral("Cam 1"), QStringLiteral("M"), QStringLiteral("1.0"), {}, {}};
    EXPECT_EQ(TextOf(TRecordSerialization::Serialize(camera), "Group"),
              QStringLiteral("00000000-0000-0000-0000-000000000000"));
}

TEST(LPRConfigurations, EventTravelsInItsHandFormAndReadsMissingFieldsAsDefaults) {
    TLPREventData event;
    event.Name = QStringLiteral("Lista negra");
    event.LPRConfigurations.Items = {QStringLiteral("Portaria")};
    event.LPRLists.Items = {QStringLiteral("bloqueados"), QStringLiteral("furtados")};
    event.EventLogic = lelTriggerWhenNotFound;
    event.DoNotTriggerRepeatedPlates = true;
    event.DoNotTriggerRepeatedPlatesSeconds = 30;
    event.TriggerOverSpeedValue = 90;
    event.PlateExpirationLogic = exlTriggerOnlyExpiredPlates;
    event.MinimumReliability = ccHigh;
    event.Schedule = QByteArray("schedule");
    event.EventActions.Receivers.UserGroups = QStringLiteral("guards");
    const QByteArray blob = event.Serialize();
    // The hand form differs from the configuration's: booleans show as 6, and the three
    // enumerations as 1, like the whole numbers, so here their ordinals matter instead of their
    // names.
    EXPECT_EQ(BlobLayout(blob),
              QStringList({"Name:8", "Description:8", "LPRConfigurations:9", "LPRLists:9", "EventLogic:1",
                           "DoNotTriggerRepeatedPlates:6", "DoNotTriggerRepeatedPlatesSeconds:1",
                           "TriggerOverSpeed:6", "TriggerOverSpeedValue:1", "PlateExpirationLogic:1",
                           "MinimumReliability:1", "MiddlewareTriggerOnlyIfFound:6", "Schedule:9",
                           "EventActions:9"}));
    // The receivers are flattened into two prefixed texts, where the configuration's event actions
    // nest them in a "Receivers" blob.
    EXPECT_EQ(BlobLayout(BytesOf(blob, "EventActions")),
              QStringList({"Actions:9", "ReceiversUserGroups:8", "ReceiversUsers:8"}));
    TLPREventData back;
    ASSERT_TRUE(back.Deserialize(blob));
    EXPECT_EQ(back, event);

    TCommParams onlyName;
    onlyName.CreateStringParam(QStringLiteral("Name"), QStringLiteral("Só o nome"));
    // Starts from the filled event, so the equality below also proves that Deserialize drops old
    // values the blob does not mention.
    TLPREventData named = event;
    ASSERT_TRUE(named.Deserialize(onlyName.Serialize()));
    TLPREventData expected;
    expected.Name = QStringLiteral("Só o nome");
    EXPECT_EQ(named, expected);
    // These two defaults are 1, not 0, and are stated outright because comparing with a
    // default-built event would not notice them changing.
    EXPECT_EQ(named.DoNotTriggerRepeatedPlatesSeconds, 1);
    EXPECT_EQ(named.TriggerOverSpeedValue, 1);
    EXPECT_FALSE(named.Deserialize(QByteArray("no blob")));
}
