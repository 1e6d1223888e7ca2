/*
 * Round-trip tests for the analytics commands: a test fills a command, saves it, loads the result
 * into a second command and compares the two. The layout checks pin the parameter names, their
 * order and their type numbers, so a change to the message format fails here first. Messages that
 * must be refused are made by cutting a parameter from a good blob or by building the parameters
 * by hand. Several tests load into a command that already holds something, to show what a load
 * replaces and what it leaves.
 */
#include "domain/analytics/AnalyticsSessionCommands.h"

#include "domain/base/TestParams.h"
#include "foundation/util/GeneralFunctions.h"

#include <gtest/gtest.h>

namespace {

// The blob is returned even when the save is refused, so a caller can see which parameters were
// written before the refusal. EXPECT is used because an ASSERT cannot stand in a function that
// returns a value.
QByteArray SavedMessage(TCommCommand& command, bool expected = true) {
    TCommParams params;
    EXPECT_EQ(command.SaveParams(params), expected);
    return params.Serialize();
}

// The result of Deserialize is not looked at; the verdict is that of LoadParams alone.
bool Loaded(TCommCommand& command, const QByteArray& blob) {
    TCommParams params;
    params.Deserialize(blob);
    return command.LoadParams(params);
}

} // namespace

TEST(AnalyticsSessionCommands, ListsTravelThroughZlib) {
    TCommCommandAnalyticsZoneList sent;
    sent.Name = QStringLiteral("cam1");
    sent.List.Width = 640;
    sent.List.Height = 480;
    const QByteArray blob = SavedMessage(sent);
    EXPECT_EQ(BlobLayout(blob), (QStringList{"Name:8", "List:9"}));
    TCommParams params;
    params.Deserialize(blob);
    const QByteArray list = params.ReadBytesParam(u"List", rmStrict, {});
    // The stored bytes differ from the list's own blob and unpack to exactly that blob, so the
    // list is compressed as a whole and not item by item.
    EXPECT_NE(list, sent.List.Serialize());
    EXPECT_EQ(DecompressBytes(list), sent.List.Serialize());

    TCommCommandAnalyticsZoneList received;
    // This zone must be gone after the load: the count of 0 below shows that loading replaces the
    // items instead of appending. The list owns the zone, so the test does not delete it.
    received.List.Add(new TAnalyticsZone());
    ASSERT_TRUE(Loaded(received, blob));
    EXPECT_EQ(received.Name, QStringLiteral("cam1"));
    EXPECT_EQ(received.List.Width, 640);
    EXPECT_EQ(received.List.Height, 480);
    EXPECT_EQ(received.List.Count(), 0);

    // Without "List" the list has no frame size to read.
    TCommCommandAnalyticsObjectsList objects;
    // With "List" cut out only "Name" is left, so a zone message can serve here for an objects
    // message.
    EXPECT_FALSE(Loaded(objects, BlobWithout(blob, {"List"})));
    TCommCommandAnalyticsCounterList counters;
    counters.List.Width = 1;
    counters.List.Add(new TAnalyticsCounter());
    TCommCommandAnalyticsCounterList countersBack;
    ASSERT_TRUE(Loaded(countersBack, SavedMessage(counters)));
    EXPECT_EQ(countersBack.List.Count(), 1);
}

TEST(AnalyticsSessionCommands, CreateSessionMakesTheEngineConfigurationOfItsType) {
    TCommCommandAnalyticsCreateSession sent;
    sent.Name = QStringLiteral("s1");
    // A message without its configuration does not save.
    EXPECT_EQ(BlobLayout(SavedMessage(sent, false)), QStringList{"Name:8"});

    auto vca = std::make_unique<TAnalyticsEngineConfigurationDataVCA>();
    vca->Width = 352;
    vca->Data.CameraCalibration.Pan = 15;
    sent.Data = std::move(vca);
    const QByteArray blob = SavedMessage(sent);
    EXPECT_EQ(BlobLayout(blob), (QStringList{"Name:8", "EngineType:1", "Data:9"}));
    TCommCommandAnalyticsCreateSession received;
    ASSERT_TRUE(Loaded(received, blob));
    // The cast shows that the class itself was rebuilt from the message, not just some
    // configuration with a width.
    const auto* back = dynamic_cast<TAnalyticsEngineConfigurationDataVCA*>(received.Data.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Width, 352);
    EXPECT_EQ(back->Data.CameraCalibration.Pan, 15);

    // Name and data are valid here, which leaves the engine type as the sole reason for the
    // refusal.
    TCommParams zeroType;
    zeroType.CreateStringParam(QStringLiteral("Name"), sent.Name);
    zeroType.CreateIntegerParam(QStringLiteral("EngineType"), atNone);
    zeroType.CreateBytesParam(QStringLiteral("Data"), sent.Data->Serialize());
    struct Case {
        const char* what;
        QByteArray blob;
        // Whether the command still has a configuration, old or new, after the refused load.
        bool holdsData;
    };
    const Case failures[] = {
        {"engine type 0", zeroType.Serialize(), false},
        {"no name", BlobWithout(blob, {"Name"}), true},
        {"no engine type", BlobWithout(blob, {"EngineType"}), true},
        {"no data (the frame size is required)", BlobWithout(blob, {"Data"}), true},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.what);
        TCommCommandAnalyticsCreateSession command;
        // Starting with a configuration makes the outcomes distinguishable: type 0 empties Data,
        // while a missing parameter leaves it non-null. The check does not tell this object from
        // one made during the load.
        command.Data = std::make_unique<TAnalyticsEngineConfigurationDataKestrova>();
        EXPECT_FALSE(Loaded(command, c.blob));
        EXPECT_EQ(command.Data != nullptr, c.holdsData);
    }
}

TEST(AnalyticsSessionCommands, EventsAreMadeFromTheirCode) {
    TCommCommandAnalyticsEvent sent;
    sent.Name = QStringLiteral("s1");
    EXPECT_EQ(BlobLayout(SavedMessage(sent, false)), QStringList{"Name:8"});
    // The raw pointer gives access to the subclass's fields. From the reset on, the command owns
    // the event, and the pointer stays usable below because sent keeps it to the end of the test.
    auto* picture = new TAnalyticsEventAbandonedObject();
    picture->ID = 5;
    picture->JPEGData = QByteArray("\xff\xd8", 2);
    sent.Data.reset(picture);
    const QByteArray blob = SavedMessage(sent);
    EXPECT_EQ(BlobLayout(blob), (QStringList{"Name:8", "EventType:1", "Data:9"}));

    TCommCommandAnalyticsEvent received;
    ASSERT_TRUE(Loaded(received, blob));
    const auto* back = dynamic_cast<TAnalyticsEventAbandonedObject*>(received.Data.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ID, 5);
    EXPECT_EQ(back->JPEGData, picture->JPEGData);

    TCommParams unknown;
    unknown.CreateStringParam(QStringLiteral("Name"), QStringLiteral("s1"));
    unknown.CreateIntegerParam(QStringLiteral("EventType"), 99);
    unknown.CreateBytesParam(QStringLiteral("Data"), picture->Serialize());
    // The command still holds the event of the load above. Code 99 makes no event, and Data must
    // end up null so that the old event is not taken for the new one.
    EXPECT_FALSE(received.LoadParams(unknown));
    EXPECT_EQ(received.Data, nullptr);
}

TEST(AnalyticsSessionCommands, EnumerationsTravelAsTheirNames) {
    TCommCommandAnalyticsCreateSessionResponse response;
    response.ResponseCode = crcErrorSessionAlreadyExists;
    response.SessionErrorCode = seErrorDecoding;
    TCommParams params;
    ASSERT_TRUE(response.SaveParams(params));
    EXPECT_EQ(params.ReadStringParam(u"ResponseCode", rmStrict, {}),
              QStringLiteral("crcErrorSessionAlreadyExists"));
    EXPECT_EQ(params.ReadStringParam(u"SessionErrorCode", rmStrict, {}), QStringLiteral("seErrorDecoding"));
    TCommCommandAnalyticsCreateSessionResponse back;
    ASSERT_TRUE(back.LoadParams(params));
    EXPECT_EQ(back.ResponseCode, crcErrorSessionAlreadyExists);
    EXPECT_EQ(back.SessionErrorCode, seErrorDecoding);

    // The reserved error 3 has no name: it travels as an empty text that changes nothing.
    TCommCommandAnalyticsSessionInputDataResponse reserved;
    reserved.SessionErrorCode = TAnalyticsSessionError(3);
    TCommParams reservedParams;
    ASSERT_TRUE(reserved.SaveParams(reservedParams));
    EXPECT_EQ(reservedParams.ReadStringParam(u"SessionErrorCode", rmStrict, {}), QString());
    TCommCommandAnalyticsSessionInputDataResponse reservedBack;
    // Set to a named error beforehand, so that an overwrite by the empty text would show.
    reservedBack.SessionErrorCode = seLibraryError;
    ASSERT_TRUE(reservedBack.LoadParams(reservedParams));
    EXPECT_EQ(reservedBack.SessionErrorCode, seLibraryError);

    TCommCommandAnalyticsServerConfig config;
    config.ServerConfig.TCP.SSL.MinVersion = sslVerTLS1_2;
    config.ServerConfig.General.AdminPassword = QStringLiteral("segredo");
    TCommCommandAnalyticsServerConfig configBack;
    ASSERT_TRUE(Loaded(configBack, SavedMessage(config)));
    EXPECT_EQ(configBack.ServerConfig, config.ServerConfig);
    TCommParams tcp;
    // Comparing whole configurations cannot show how a field is stored, so the SSL record is
    // serialized on its own and its text read back.
    tcp.Deserialize(TRecordSerialization::Serialize(config.ServerConfig.TCP.SSL));
    EXPECT_EQ(tcp.ReadStringParam(u"MinVersion", rmStrict, {}), QStringLiteral("sslVerTLS1_2"));

    TCommCommandAnalyticsLoginResponse login;
    login.Level = aalControl;
    // "Level" shows the 8 that "Name" has in the layouts above, not the 1 of "EngineType": this
    // enumeration too travels as text.
    EXPECT_EQ(BlobLayout(SavedMessage(login)), (QStringList{"Level:8", "OK:8"}));
}

TEST(AnalyticsSessionCommands, ACounterValueWithAllBitsSetTravelsAsAnIntegerWithAllBitsSet) {
    TCommCommandAnalyticsSessionSetCounter sent;
    // 4294967295 does not fit a signed 32-bit integer; the same 32 bits read as signed give -1,
    // and converting -1 back to unsigned gives 4294967295 again.
    sent.Value = 0xFFFFFFFFu;
    TCommParams params;
    ASSERT_TRUE(sent.SaveParams(params));
    // Looked up by position, so a parameter saved ahead of "Value" would shift this check to
    // another one.
    EXPECT_EQ(params.Param(2).ParamType(), ptInteger);
    EXPECT_EQ(params.ReadIntegerParam(u"Value", rmStrict, 0), -1);
    TCommCommandAnalyticsSessionSetCounter back;
    ASSERT_TRUE(back.LoadParams(params));
    EXPECT_EQ(back.Value, 0xFFFFFFFFu);
}
