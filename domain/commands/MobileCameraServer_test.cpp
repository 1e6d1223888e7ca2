/*
 * Pins the bytes that the mobile camera server's records and commands put on the wire, and what a
 * reader keeps when those bytes are incomplete. Expected blobs are built by hand from
 * `TCommParams`, while damaged ones are made by cutting a named parameter out of a good blob with
 * `BlobWithout`. Round trips save one command and load the same parameters into another, so both
 * directions are held to one form. `BlobLayout` lists each parameter as name and type number, in
 * order.
 */
#include "domain/commands/MobileCameraServer.h"

#include "domain/base/TestParams.h"
#include "foundation/params/CommParams.h"
#include "foundation/util/GeneralFunctions.h"

#include <gtest/gtest.h>

// The expected blob is built from the inside out, because a nested record must already be
// serialized before its parent can carry it as Bytes: SSL goes into Network, and Network into the
// whole.
TEST(MobileCameraServer, DefaultConfigurationTravelsAsItsPartsBlobs) {
    const TMobileCameraServerConfigData config;
    TCommParams ssl;
    ssl.CreateStringParam(QStringLiteral("UseSSL"), QStringLiteral("False"));
    ssl.CreateIntegerParam(QStringLiteral("AdminPort"), 8450);
    ssl.CreateIntegerParam(QStringLiteral("HTTPPort"), 8451);
    ssl.CreateIntegerParam(QStringLiteral("StreamPort"), 8452);
    ssl.CreateStringParam(QStringLiteral("CipherList"), QString());
    ssl.CreateStringParam(QStringLiteral("CryptoGroups"), QString());
    // TLS versions travel as the enumerator's name, so renaming `sslVerSSL3` in the code would
    // change the wire form.
    ssl.CreateStringParam(QStringLiteral("MinVersion"), QStringLiteral("sslVerSSL3"));
    ssl.CreateStringParam(QStringLiteral("MaxVersion"), QStringLiteral("sslVerMax"));
    TCommParams network;
    network.CreateIntegerParam(QStringLiteral("AdminPort"), 8650);
    network.CreateIntegerParam(QStringLiteral("HTTPPort"), 8651);
    network.CreateIntegerParam(QStringLiteral("StreamPort"), 8652);
    network.CreateBytesParam(QStringLiteral("SSL"), ssl.Serialize());
    TCommParams general;
    general.CreateStringParam(QStringLiteral("AdminPassword"), QString());
    general.CreateStringParam(QStringLiteral("SaveAdminPassword"), QStringLiteral("False"));
    TCommParams streaming;
    streaming.CreateStringParam(QStringLiteral("WaitingInputMessage"), QStringLiteral("True"));
    TCommParams advanced;
    advanced.CreateStringParam(QStringLiteral("DoNotShowCameraList"), QStringLiteral("False"));
    TCommParams golden;
    golden.CreateBytesParam(QStringLiteral("General"), general.Serialize());
    golden.CreateBytesParam(QStringLiteral("Network"), network.Serialize());
    golden.CreateBytesParam(QStringLiteral("Streaming"), streaming.Serialize());
    golden.CreateBytesParam(QStringLiteral("Advanced"), advanced.Serialize());
    // Compares whole blobs, so a changed default, a renamed field or a different field order fails
    // here.
    EXPECT_EQ(config.Serialize(), golden.Serialize());

    // The values differ from their defaults and sit at different depths, so a field lost on the
    // way would come back as its default and break the final comparison.
    TMobileCameraServerConfigData changed;
    changed.General = {QStringLiteral("admin!"), true};
    changed.Network.SSL.UseSSL = true;
    changed.Network.SSL.MinVersion = sslVerTLS1_2;
    changed.Network.StreamPort = 9000;
    changed.Streaming.WaitingInputMessage = false;
    TCommCommandMCSSetConfig set;
    set.Config = changed;
    TCommParams params;
    ASSERT_TRUE(set.SaveParams(params));
    EXPECT_EQ(BlobLayout(params.Serialize()), QStringList({"Config:9"}));
    // Loads what the set command saved into the answer command, which holds both to the same
    // "Config" form.
    TCommCommandMCSConfig back;
    ASSERT_TRUE(back.LoadParams(params));
    EXPECT_EQ(back.Config, changed);
}

// Damages the second of the four parts: General, before it, must arrive, while Streaming and
// Advanced, after it, must show defaults although the blob holds good values for them.
TEST(MobileCameraServer, ConfigurationReadingStopsAtTheFirstPartThatFails) {
    TMobileCameraServerConfigData sent;
    sent.General = {QStringLiteral("admin!"), true};
    sent.Network.AdminPort = 1;
    sent.Streaming.WaitingInputMessage = false;
    sent.Advanced.DoNotShowCameraList = true;
    TCommParams networkWithoutStream;
    // Only "StreamPort" is cut, so the administrator port of 1 is still there to be read before
    // the failure.
    networkWithoutStream.Deserialize(
        BlobWithout(TRecordSerialization::Serialize(sent.Network), {"StreamPort"}));
    TCommParams withBrokenNetwork;
    withBrokenNetwork.Deserialize(BlobWithout(sent.Serialize(), {"Network"}));
    withBrokenNetwork.CreateBytesParam(QStringLiteral("Network"), networkWithoutStream.Serialize());

    const struct {
        const char* what;
        QByteArray blob;
        bool ok;
        int adminPort;
    } cases[] = {
        {"no network", BlobWithout(sent.Serialize(), {"Network"}), false, 8650},
        {"network without its stream port", withBrokenNetwork.Serialize(), false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMobileCameraServerConfigData config;
        // Set away from the defaults beforehand, so the checks on Streaming and Advanced also
        // prove that `Deserialize` resets the record first.
        config.Advanced.DoNotShowCameraList = true;
        config.Streaming.WaitingInputMessage = false;
        EXPECT_EQ(config.Deserialize(c.blob), c.ok);
        EXPECT_EQ(config.General, sent.General);
        // A missing network part leaves the default 8650. The cut part gives 1, because fields
        // ahead of the failing one are already stored and are not rolled back.
        EXPECT_EQ(config.Network.AdminPort, c.adminPort);
        EXPECT_EQ(config.Network.StreamPort, 8652);
        EXPECT_TRUE(config.Streaming.WaitingInputMessage);
        EXPECT_FALSE(config.Advanced.DoNotShowCameraList);
    }
}

TEST(MobileCameraServer, DevicesAndStatusTravelWithTheirParts) {
    TCommCommandMCSMobileDevice device;
    device.Data.General = {QStringLiteral("Viatura 12"), QStringLiteral("Ronda"), QStringLiteral("p4ss"),
                           false};
    device.RegistrationError = reObjectNotFound;
    TCommParams params;
    ASSERT_TRUE(device.SaveParams(params));
    EXPECT_EQ(BlobLayout(params.Serialize()), QStringList({"Data:9", "RegistrationError:1"}));
    EXPECT_EQ(BlobLayout(params.ReadBytesParam(u"Data", rmStrict, {})), QStringList({"General:9"}));
    TCommCommandMCSMobileDevice back;
    ASSERT_TRUE(back.LoadParams(params));
    EXPECT_EQ(back.Data, device.Data);
    EXPECT_EQ(back.RegistrationError, reObjectNotFound);
    TCommCommandMCSMobileDevice unread;
    TCommParams none;
    // "RegistrationError" is required, so an empty parameter set fails; missing "Data" alone would
    // not.
    EXPECT_FALSE(unread.LoadParams(none));
    // A device without data takes its defaults: active.
    TMobileDeviceData fresh;
    // Starts as false, so the true below can only come from the defaults.
    fresh.General.Active = false;
    EXPECT_TRUE(fresh.Deserialize(QByteArray()));
    EXPECT_TRUE(fresh.General.Active);

    TCommCommandMCSStatus status;
    status.Status = {2, 4096};
    status.DeviceConnections.Add({7, QStringLiteral("Viatura 12"), QStringLiteral("10.1.1.1"), 2048, 3600});
    TCommParams statusParams;
    ASSERT_TRUE(status.SaveParams(statusParams));
    EXPECT_EQ(BlobLayout(statusParams.Serialize()), QStringList({"Status:9", "DeviceConnections:9"}));
    TMobileCameraServerDeviceConnectionInfoList direct;
    // The list is compressed inside its parameter and must be unpacked before the list can read
    // it.
    ASSERT_TRUE(
        direct.Deserialize(DecompressBytes(statusParams.ReadBytesParam(u"DeviceConnections", rmStrict, {}))));
    EXPECT_EQ(direct.GetItem(0).ConnectionTime, 3600u);
    TCommCommandMCSStatus statusBack;
    ASSERT_TRUE(statusBack.LoadParams(statusParams));
    EXPECT_EQ(statusBack.Status, status.Status);
    EXPECT_EQ(statusBack.DeviceConnections.GetItem(0), status.DeviceConnections.GetItem(0));

    // An unreadable status leaves the connection list alone.
    TCommParams brokenStatus;
    brokenStatus.Deserialize(BlobWithout(statusParams.Serialize(), {"Status"}));
    // The status still arrives, but without a required Integer, so its own reading fails.
    brokenStatus.CreateBytesParam(QStringLiteral("Status"),
                                  BlobWithout(status.Status.Serialize(), {"DeviceTraffic"}));
    TCommCommandMCSStatus untouched;
    // The incoming list is intact and also holds one entry, so the count alone would not show a
    // replacement; the device name "antiga" does.
    untouched.DeviceConnections.Add({1, QStringLiteral("antiga"), {}, 0, 0});
    EXPECT_FALSE(untouched.LoadParams(brokenStatus));
    ASSERT_EQ(untouched.DeviceConnections.Count(), 1);
    EXPECT_EQ(untouched.DeviceConnections.GetItem(0).Device, QStringLiteral("antiga"));
}
