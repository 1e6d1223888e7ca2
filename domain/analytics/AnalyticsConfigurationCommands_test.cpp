/*
 * Checks the wire form of the analytics configuration commands in memory, without a connection.
 * The usual path is to fill a command, save it through Saved, compare the set's layout or single
 * parameters, and load the set into a second command. BlobLayout gives entries as name and type
 * number; in these tests Bytes parameters show 9, texts 8 and Integers 1. Layout checks pin the
 * format itself, while the round trips show that both directions agree.
 */
#include "domain/analytics/AnalyticsConfigurationCommands.h"

#include "domain/base/TestParams.h"
#include "foundation/util/GeneralFunctions.h"

#include <gtest/gtest.h>

namespace {

// Pass false for a command that must refuse to save. The check is an EXPECT because gtest's ASSERT
// macros cannot be used in a function that returns a value; the set is returned even after a
// mismatch, so the caller goes on.
std::unique_ptr<TCommParams> Saved(TCommCommand& command, bool expected = true) {
    auto params = std::make_unique<TCommParams>();
    EXPECT_EQ(command.SaveParams(*params), expected);
    return params;
}

} // namespace

TEST(AnalyticsConfigurationCommands, CompressedListsCarryTheListBlobThroughZlib) {
    TCommCommandAnalyticsConfigurationDataList empty;
    const auto params = Saved(empty);
    // A list without items still writes its parameter.
    EXPECT_EQ(BlobLayout(params->Serialize()), QStringList{"List:9"});
    const QByteArray list = DecompressBytes(params->ReadBytesParam(u"List", rmStrict, {}));
    // Unpacked, the blob of an empty list still has one entry, so it differs from a missing
    // parameter.
    EXPECT_EQ(BlobLayout(list), QStringList{"CO:1"});
    TCommCommandAnalyticsConfigurationDataList back;
    // The target starts with one item, so the count of 0 below shows that loading replaces the
    // content and does not append to it.
    back.List.Add(TAnalyticsConfigurationData());
    EXPECT_TRUE(back.LoadParams(*params));
    EXPECT_EQ(back.List.Count(), 0);

    TCommCommandAnalyticsConfigurationCameraList cameras;
    cameras.Cameras.Add(TAnalyticsConfigurationCamera{"c1", "m", "f", "p1;p2", "1;2"});
    const auto cameraParams = Saved(cameras);
    EXPECT_EQ(BlobLayout(cameraParams->Serialize()), QStringList{"Cameras:9"});
    TCommCommandAnalyticsConfigurationCameraList camerasBack;
    ASSERT_TRUE(camerasBack.LoadParams(*cameraParams));
    // ASSERT stops the test here, since GetItem(0) below needs an item to exist.
    ASSERT_EQ(camerasBack.Cameras.Count(), 1);
    EXPECT_EQ(camerasBack.Cameras.GetItem(0), cameras.Cameras.GetItem(0));

    TCommCommandAnalyticsConfigurationStatus status;
    EXPECT_EQ(BlobLayout(Saved(status)->Serialize()), QStringList{"StatusList:9"});
}

TEST(AnalyticsConfigurationCommands, TheConfigurationAnswerNeedsItsRegistrationResultFirst) {
    TCommCommandAnalyticsConfiguration answer;
    answer.Data.Name = QStringLiteral("Portão");
    answer.RegistrationError = reNoRights;
    const auto params = Saved(answer);
    // "Data" is written before "RegistrationError", although loading wants the result first;
    // parameters are found by name, not by position.
    EXPECT_EQ(BlobLayout(params->Serialize()), (QStringList{"Data:9", "RegistrationError:1"}));
    TCommCommandAnalyticsConfiguration back;
    ASSERT_TRUE(back.LoadParams(*params));
    EXPECT_EQ(back.Data, answer.Data);
    EXPECT_EQ(back.RegistrationError, reNoRights);

    TCommParams withoutResult;
    // "Data" is still in this set. That Name stays empty after the failed load shows the result is
    // required before the record is touched.
    withoutResult.Deserialize(BlobWithout(params->Serialize(), {"RegistrationError"}));
    TCommCommandAnalyticsConfiguration partial;
    EXPECT_FALSE(partial.LoadParams(withoutResult));
    EXPECT_TRUE(partial.Data.Name.isEmpty());

    TCommCommandAnalyticsConfigurationOK ok;
    const auto okParams = Saved(ok);
    // The same member has type 8 here and type 1 in the configuration answer above: an identifier
    // in one, a number in the other. A reader must not treat the two alike.
    EXPECT_EQ(BlobLayout(okParams->Serialize()), QStringList{"RegistrationError:8"});
    EXPECT_EQ(okParams->ReadStringParam(u"RegistrationError", rmStrict, {}), QStringLiteral("reNone"));

    TCommCommandSetAnalyticsConfiguration set;
    set.Data.ProcessingType = apEdgeServer;
    TCommCommandSetAnalyticsConfiguration setBack;
    // The temporary set lives until the end of the full expression, long enough for LoadParams to
    // read from it.
    ASSERT_TRUE(setBack.LoadParams(*Saved(set)));
    EXPECT_EQ(setBack.Data.ProcessingType, apEdgeServer);
}

TEST(AnalyticsConfigurationCommands, FieldFormCommandsWriteIdentifiersAndTextsUnchanged) {
    TCommCommandSetAnalyticsConfigurationActive active;
    // The separator and the accented letter must come through as one unchanged text; the command
    // does not split the names. Active is left alone, so "False" below is its default.
    active.Configurations = QStringLiteral("Portão;Doca 2");
    const auto params = Saved(active);
    EXPECT_EQ(params->ReadStringParam(u"Active", rmStrict, {}), QStringLiteral("False"));
    EXPECT_EQ(params->ReadStringParam(u"Configurations", rmStrict, {}), active.Configurations);

    TCommCommandSetAnalyticsConfigurationObjectsRights rights;
    rights.RegistrationAction = tdNegar;
    rights.ObjectType = soUser;
    const auto rightsParams = Saved(rights);
    EXPECT_EQ(rightsParams->ReadStringParam(u"RegistrationAction", rmStrict, {}), QStringLiteral("tdNegar"));
    EXPECT_EQ(rightsParams->ReadStringParam(u"ObjectType", rmStrict, {}), QStringLiteral("soUser"));

    TCommCommandSetAnalyticsConfigurationRealTimeMonitorResponse response;
    response.ResponseCode = amrNoRights;
    EXPECT_EQ(Saved(response)->ReadStringParam(u"ResponseCode", rmStrict, {}), QStringLiteral("amrNoRights"));

    TCommCommandAnalyticsConfigurationSetCounter counter;
    // 4294967295 has all 32 bits set, so as a signed Integer it reads -1; loading it back must
    // give the unsigned value again.
    counter.Value = 0xFFFFFFFFu;
    const auto counterParams = Saved(counter);
    EXPECT_EQ(counterParams->ReadIntegerParam(u"Value", rmStrict, 0), -1);
    TCommCommandAnalyticsConfigurationSetCounter counterBack;
    ASSERT_TRUE(counterBack.LoadParams(*counterParams));
    EXPECT_EQ(counterBack.Value, 0xFFFFFFFFu);

    TCommCommandSetAnalyticsConfigurationOptions options;
    options.Data.Database.ActivateRecordCleaner = true;
    options.Data.Database.RecordCleanerDays = 30;
    // Loads the answer from a set saved by the change command, which works because both name their
    // record "Data".
    TCommCommandAnalyticsConfigurationOptions optionsBack;
    ASSERT_TRUE(optionsBack.LoadParams(*Saved(options)));
    EXPECT_EQ(optionsBack.Data, options.Data);
}

TEST(AnalyticsConfigurationCommands, TheMonitorEventIsMadeFromItsCode) {
    TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent empty;
    // The count of 0 shows that a refused save leaves no lone "EventType" behind.
    EXPECT_EQ(Saved(empty, false)->Count(), 0);

    struct Case {
        int code;
        bool hasEvent;
        bool result;
    };
    // Code 1 with an empty "Event" makes a presence event whose empty blob lacks the event's ID.
    const Case cases[] = {{0, false, false}, {37, false, false}, {1, true, false}};
    // Codes 0 and 37 lie just outside the valid range of 1 to 36, one on either side.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TCommParams params;
        params.CreateIntegerParam(QStringLiteral("EventType"), c.code);
        params.CreateBytesParam(QStringLiteral("Event"), QByteArray());
        TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent command;
        // An event is put in first, so that a null pointer after loading proves the old one was
        // removed and not merely that none was made.
        command.Event = std::make_unique<TAnalyticsEventFire>();
        EXPECT_EQ(command.LoadParams(params), c.result);
        EXPECT_EQ(command.Event != nullptr, c.hasEvent);
        if (c.hasEvent) {
            EXPECT_EQ(command.Event->GetEventType(), 1);
        }
    }

    TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent sent;
    // The test never sets a code: 16 below follows from the class alone, and loading uses it to
    // pick the class again.
    sent.Event = std::make_unique<TAnalyticsEventCountingLineB>();
    sent.Event->ZoneName = QStringLiteral("linha");
    const auto params = Saved(sent);
    EXPECT_EQ(BlobLayout(params->Serialize()), (QStringList{"EventType:1", "Event:9"}));
    TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent back;
    ASSERT_TRUE(back.LoadParams(*params));
    ASSERT_NE(back.Event, nullptr);
    EXPECT_EQ(back.Event->GetEventType(), 16);
    EXPECT_EQ(back.Event->ZoneName, QStringLiteral("linha"));
}

TEST(AnalyticsConfigurationCommands, MonitorListsTravelUncompressed) {
    TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList zones;
    zones.ZoneList.Width = 320;
    const auto params = Saved(zones);
    // Equality with the list's own blob rules out compression, which the layout's type number
    // alone could not show.
    EXPECT_EQ(params->ReadBytesParam(u"ZoneList", rmStrict, {}), zones.ZoneList.Serialize());
    TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList back;
    ASSERT_TRUE(back.LoadParams(*params));
    EXPECT_EQ(back.ZoneList.Width, 320);
    TCommParams none;
    // Without its parameter the zone list reports failure, unlike the network names further down.
    EXPECT_FALSE(back.LoadParams(none));

    TCommCommandAnalyticsNetworkNames names;
    names.Networks.Add(QStringLiteral("rede 1"));
    TCommCommandAnalyticsNetworkNames namesBack;
    ASSERT_TRUE(namesBack.LoadParams(*Saved(names)));
    ASSERT_EQ(namesBack.Networks.Count(), 1);
    // namesBack still holds "rede 1" here; an absent parameter clears it and counts as success.
    EXPECT_TRUE(namesBack.LoadParams(none));
    EXPECT_EQ(namesBack.Networks.Count(), 0);

    TCommCommandAnalyticsConfigurationCameraConnectionData connection;
    // The defaults come first so that they cannot overwrite the address set next.
    connection.Data.SetDefaults();
    connection.Data.Address = QStringLiteral("10.1.1.1");
    TCommCommandAnalyticsConfigurationCameraConnectionData connectionBack;
    ASSERT_TRUE(connectionBack.LoadParams(*Saved(connection)));
    EXPECT_EQ(connectionBack.Data, connection.Data);
}
