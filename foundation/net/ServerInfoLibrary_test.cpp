/*
 * Checks what the server-information commands and records look like once turned into named, typed
 * parameters, and that reading them back gives the same values. A test fills a command or record,
 * inspects the parameter names, type numbers and raw bytes it produces, then loads them into a
 * second object and compares. SampleInfo supplies the shared record, HandBlob rebuilds its
 * serialised form with one parameter missing or a chosen server type, and Layout condenses a
 * parameter list into comparable text. Expected names, numbers and order are written out
 * literally, so a change to the stored format fails here even when reading and writing still
 * agree.
 */
#include "foundation/net/ServerInfoLibrary.h"
#include "foundation/net/testing/PrintQString.h"

#include "foundation/util/GeneralFunctions.h"

#include <gtest/gtest.h>

namespace {

// "Name:type" of each parameter, in order.
QStringList Layout(const TCommParams& params) {
    // The type is kept as its number, so "ID:8" pins both the name and the stored type tag.
    // Comparing whole lists also catches an extra, missing or reordered parameter.
    QStringList layout;
    for (int i = 0; i < params.Count(); ++i)
        layout << QStringLiteral("%1:%2").arg(params.Param(i).Name()).arg(int(params.Param(i).ParamType()));
    return layout;
}

// One record whose values are picked to expose lossy storage; the record tests, the command test
// and HandBlob all start from it.
TServerInfo SampleInfo() {
    TServerInfo info;
    info.Version = {QStringLiteral("7.3.0"), QStringLiteral("2024-05-01"), QStringLiteral("Final"),
                    QStringLiteral("x64")};
    // Above the signed 32-bit range: read as a signed integer the same bits are -16. The
    // field-walk form stores this field under type 1 instead of 2, so the comparison after loading
    // proves that the bits survive the signed route.
    info.UpTime = 0xFFFFFFF0u;
    // Both date-times have fractions that are exact in binary (.5 and .625), so they can be
    // compared for equality after a round trip without a tolerance. They differ by 0.125 day,
    // which is three hours, so swapping the two fields would show.
    info.LocalDateTime = 45000.5;
    info.UTCDateTime = 45000.625;
    info.ServerType = msSlave;
    info.MasterStatus = QStringLiteral("Conectado");
    // The seventh value, 2 to the power 40, does not fit in 32 bits and would come back changed if
    // it were narrowed on the way.
    info.Usage = {12, 3000, 4000, 16000, 25, 7, 1LL << 40, 5};
    // The accented letter makes the text more than plain ASCII, so a wrong text encoding in either
    // direction breaks the equality checks.
    info.Archiving = {true, QStringLiteral("Câmera 1")};
    info.DatabaseStatus = QStringLiteral("OK");
    return info;
}

TEST(ServerInfoLibrary, CommandsTravelWithTheirParameters) {
    TCommCommandServerID id;
    id.ID = QStringLiteral("srv-1");
    TCommCommandServerType type;
    type.ServerType = msMaster;
    type.IsFailover = true;
    TCommCommandSlaveServerSyncItems sync;
    // The set travels as a single byte with one bit per member. The byte expected below is 0x22,
    // binary 0010 0010, so these two members occupy bits 1 and 5.
    sync.SyncItems = {msiUsers, msiLPR};
    TCommCommandServerTime time;
    time.LocalTime = 45000.25;
    TCommCommandServerMessage message;
    message.Title = QStringLiteral("Aviso");
    message.MessageType = tmErro;
    TCommCommandServerGMapsConfig maps;
    maps.APIKey = QStringLiteral("key");
    TCommCommandGetServerInfo get;

    EXPECT_EQ(Layout(id.GetParams()), QStringList{"ID:8"});
    // The extra parentheses keep the comma inside the braces from being taken as a separator
    // between macro arguments; the one-element lists do not need them.
    EXPECT_EQ(Layout(type.GetParams()), (QStringList{"ServerType:8", "IsFailover:8"}));
    EXPECT_EQ(type.GetParams().ReadStringParam(u"ServerType", rmStrict, {}), QStringLiteral("msMaster"))
        << "the server-type command names its value";
    // Booleans travel as the words "True" and "False" in a string parameter, which is why
    // IsFailover shows type 8 above.
    EXPECT_EQ(type.GetParams().ReadStringParam(u"IsFailover", rmStrict, {}), QStringLiteral("True"));
    EXPECT_EQ(sync.GetParams().ReadBytesParam(u"SyncItems", rmStrict, {}), QByteArray(1, char(0x22)));
    EXPECT_EQ(Layout(time.GetParams()), (QStringList{"LocalTime:4", "UTCTime:4"}));
    EXPECT_EQ(Layout(message.GetParams()), (QStringList{"Title:8", "MessageText:8", "MessageType:8"}));
    EXPECT_EQ(message.GetParams().ReadStringParam(u"MessageType", rmStrict, {}), QStringLiteral("tmErro"));
    EXPECT_EQ(Layout(maps.GetParams()), QStringList{"APIKey:8"});
    // A pure request carries nothing; the command's name alone is the message.
    EXPECT_EQ(get.GetParams().Count(), 0);

    TCommCommandServerType loaded;
    // Loading must undo what GetParams wrote, including turning the name "msMaster" back into its
    // enumerator. Both values were set explicitly on the sending side.
    ASSERT_TRUE(loaded.LoadParams(type.GetParams()));
    EXPECT_EQ(loaded.ServerType, msMaster);
    EXPECT_TRUE(loaded.IsFailover);
}

TEST(ServerInfoLibrary, FeaturesAllFalseAreFourteenFalseTexts) {
    TCommCommandServerFeatures features;
    TCommParams blob;
    // The flags are nested: the command has one bytes parameter, and its content is itself a
    // serialised parameter list that has to be unpacked first.
    ASSERT_TRUE(blob.Deserialize(features.GetParams().ReadBytesParam(u"Features", rmStrict, {})));
    // Fatal on a mismatch, because the code below indexes up to parameter 13.
    ASSERT_EQ(blob.Count(), 14);
    for (int i = 0; i < blob.Count(); ++i) {
        EXPECT_EQ(blob.Param(i).ParamType(), ptString);
        EXPECT_EQ(blob.ReadStringParam(blob.Param(i).Name(), rmStrict, {}), QStringLiteral("False"));
    }
    // Fixes the position of the last flag as well as the count, so inserting a flag before it is
    // noticed.
    EXPECT_EQ(blob.Param(13).Name(), QStringLiteral("RecordingLock"));

    TCommCommandServerFeatures sent;
    // One flag is raised for the round trip, since an all-false set would compare equal even if
    // loading did nothing.
    sent.Features.Bookmark = true;
    TCommCommandServerFeatures received;
    ASSERT_TRUE(received.LoadParams(sent.GetParams()));
    EXPECT_EQ(received.Features, sent.Features);
}

TEST(ServerInfoLibrary, ServerInfoHasAHandFormAndAFieldWalkForm) {
    const TServerInfo info = SampleInfo();

    TCommParams hand;
    ASSERT_TRUE(hand.Deserialize(info.Serialize()));
    // Here the unsigned up-time has type 2, the date-times type 5 and the server type is an
    // integer, type 1. The walk form below gives the same fields 1, 4 and 8, so a blob of one form
    // is not interchangeable with the other.
    EXPECT_EQ(Layout(hand),
              (QStringList{"Version:9", "UpTime:2", "LocalDateTime:5", "UTCDateTime:5", "ServerType:1",
                           "MasterStatus:8", "Usage:9", "Archiving:9", "DatabaseStatus:8"}));
    // The hand form stores the enumerator's ordinal, 2 for msSlave, where the walk form stores its
    // name.
    EXPECT_EQ(hand.ReadIntegerParam(u"ServerType", rmStrict, 0), 2);
    TServerInfo back;
    ASSERT_TRUE(back.Deserialize(info.Serialize()));
    EXPECT_EQ(back, info);

    TCommParams walk;
    ASSERT_TRUE(walk.Deserialize(TRecordSerialization::Serialize(info)));
    EXPECT_EQ(Layout(walk),
              (QStringList{"Version:9", "UpTime:1", "LocalDateTime:4", "UTCDateTime:4", "ServerType:8",
                           "MasterStatus:8", "Usage:9", "Archiving:9", "DatabaseStatus:8"}));
    EXPECT_EQ(walk.ReadStringParam(u"ServerType", rmStrict, {}), QStringLiteral("msSlave"));
    TServerInfo walked;
    ASSERT_TRUE(TRecordSerialization::Deserialize(walked, TRecordSerialization::Serialize(info)));
    EXPECT_EQ(walked, info);
    // Equal records must also give equal bytes: this would reveal a value that compares equal but
    // is written differently after loading.
    EXPECT_EQ(TRecordSerialization::Serialize(info), TRecordSerialization::Serialize(walked)) << "byte-exact";
    EXPECT_EQ(info.Serialize(), back.Serialize()) << "byte-exact";
}

// The hand form of SampleInfo(), without the parameter `omit` and with the given server type.
QByteArray HandBlob(const QString& omit, std::int32_t serverType) {
    const TServerInfo info = SampleInfo();
    TCommParams params;
    // The name is passed on to the creating lambda, so the test on `omit` and the parameter
    // written cannot drift apart. A name that matches no parameter leaves the blob complete.
    auto add = [&](const char* name, auto create) {
        if (omit != QLatin1String(name))
            create(QLatin1String(name));
    };
    add("Version", [&](const QString& n) { params.CreateBytesParam(n, info.Version.Serialize()); });
    add("UpTime", [&](const QString& n) { params.CreateCardinalParam(n, info.UpTime); });
    add("LocalDateTime", [&](const QString& n) { params.CreateDateTimeParam(n, info.LocalDateTime); });
    add("UTCDateTime", [&](const QString& n) { params.CreateDateTimeParam(n, info.UTCDateTime); });
    // Taken from the argument instead of the sample record, so that numbers outside the
    // enumeration, such as 3 or -1, can be written too.
    add("ServerType", [&](const QString& n) { params.CreateIntegerParam(n, serverType); });
    add("MasterStatus", [&](const QString& n) { params.CreateStringParam(n, info.MasterStatus); });
    add("Usage", [&](const QString& n) { params.CreateBytesParam(n, info.Usage.Serialize()); });
    add("Archiving", [&](const QString& n) { params.CreateBytesParam(n, info.Archiving.Serialize()); });
    add("DatabaseStatus", [&](const QString& n) { params.CreateStringParam(n, info.DatabaseStatus); });
    return params.Serialize();
}

TEST(ServerInfoLibrary, TheHandFormRefusesWhatItCannotStore) {
    // Leaving out UpTime, UTCDateTime or Usage makes loading fail, while a missing MasterStatus is
    // tolerated. The server types 3 and -1 lie on either side of the accepted ordinals and are
    // refused even though every parameter is present.
    struct TCase {
        const char* omit;
        std::int32_t serverType;
        bool expected;
    } cases[] = {
        {"", 1, true},   {"UpTime", 1, false}, {"UTCDateTime", 1, false}, {"", 3, false},
        {"", -1, false}, {"Usage", 1, false},  {"MasterStatus", 1, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.omit << " " << c.serverType);
        TServerInfo target;
        // Starts at the highest enumerator, ordinal 2, so the bound checked below holds for the
        // cases where loading leaves the field alone.
        target.ServerType = msSlave;
        EXPECT_EQ(target.Deserialize(HandBlob(QLatin1String(c.omit), c.serverType)), c.expected);
        EXPECT_LE(int(target.ServerType), int(msSlave)) << "no value outside the enumeration is stored";
        if (QLatin1String(c.omit) == QLatin1String("Usage")) {
            EXPECT_EQ(target.DatabaseStatus, QStringLiteral("OK"))
                << "read also after a failed nested record";
        }
    }
}

TEST(ServerInfoLibrary, ServerInfoCommandCompressesOnlyTheSlaveList) {
    TCommCommandServerInfo sent;
    sent.Info = SampleInfo();
    sent.SlaveConnections.Add({QStringLiteral("10.0.0.2:8600"), QStringLiteral("slave-a")});
    sent.SlaveConnections.Add({QStringLiteral("10.0.0.3:8600"), QStringLiteral("slave-b")});
    const QByteArray slaves = sent.GetParams().ReadBytesParam(u"SlaveConnections", rmStrict, {});
    // Guards the index on the next line: an empty array would have no first byte.
    ASSERT_GE(slaves.size(), 2);
    // 0x78 is the usual first byte of a zlib header. Finding it at index 0 shows that the stream
    // begins at once, with no length prefix before it.
    EXPECT_EQ(quint8(slaves[0]), 0x78) << "a zlib stream";
    EXPECT_EQ(DecompressBytes(slaves), sent.SlaveConnections.Serialize());

    TCommCommandServerInfo received;
    ASSERT_TRUE(received.LoadParams(sent.GetParams()));
    EXPECT_EQ(received.Info, sent.Info);
    ASSERT_EQ(received.SlaveConnections.Count(), 2);
    EXPECT_EQ(received.SlaveConnections.GetItem(1).ID, QStringLiteral("slave-b"));

    // An "Info" without "UpTime" fails and leaves the slave list alone.
    TCommParams command;
    // UpTime is a required parameter of the nested record, so its absence must make the whole
    // command report failure.
    command.CreateBytesParam(QStringLiteral("Info"), HandBlob(QStringLiteral("UpTime"), 1));
    command.CreateBytesParam(QStringLiteral("SlaveConnections"), slaves);
    EXPECT_FALSE(received.LoadParams(command));
    EXPECT_EQ(received.SlaveConnections.Count(), 2);

    TCommCommandServerDiskUsage disk;
    TServerDiskUsage volume;
    volume.VolumeID = QStringLiteral("/dev/sdb1");
    // A value two records below the list item, so the comparison after loading covers the nesting
    // as well as the list.
    volume.Recordings.RecordingDays.Maximum = 30.5;
    disk.Usage.Add(volume);
    const QByteArray usage = disk.GetParams().ReadBytesParam(u"Usage", rmStrict, {});
    // The disk list starts with 1, not with the 0x78 of a compressed stream, so a reader must not
    // try to decompress it. The address list below is checked in the same way.
    EXPECT_EQ(usage[0], '\x01') << "a plain parameter blob";
    TCommCommandServerDiskUsage diskBack;
    ASSERT_TRUE(diskBack.LoadParams(disk.GetParams()));
    EXPECT_EQ(diskBack.Usage.GetItem(0), volume);

    TCommCommandServerIPList ips;
    ips.IPs.Add(QStringLiteral("192.0.2.1"));
    EXPECT_EQ(ips.GetParams().ReadBytesParam(u"IPs", rmStrict, {})[0], '\x01');
    TCommCommandServerIPList ipsBack;
    ASSERT_TRUE(ipsBack.LoadParams(ips.GetParams()));
    EXPECT_EQ(ipsBack.IPs.GetItem(0), QStringLiteral("192.0.2.1"));
}

TEST(ServerInfoLibrary, EveryClassIsRegisteredByItsName) {
    const char* names[] = {"TCommCommandGetServerID",
                           "TCommCommandServerID",
                           "TCommCommandGetServerType",
                           "TCommCommandServerType",
                           "TCommCommandGetSlaveServerSyncItems",
                           "TCommCommandSlaveServerSyncItems",
                           "TCommCommandGetServerFeatures",
                           "TCommCommandServerFeatures",
                           "TCommCommandGetServerTime",
                           "TCommCommandServerTime",
                           "TCommCommandGetServerInfo",
                           "TCommCommandServerInfo",
                           "TCommCommandGetServerDiskUsage",
                           "TCommCommandServerDiskUsage",
                           "TCommCommandServerMessage",
                           "TCommCommandStartManualSystemBackup",
                           "TCommCommandManualSystemBackupComplete",
                           "TCommCommandGetServerIPList",
                           "TCommCommandServerIPList",
                           "TCommCommandServerGMapsConfig"};
    for (const char* name : names) {
        const TCommCommandClass type = LocateCommandClass(QString::fromLatin1(name));
        // Fatal, because the next step dereferences the object created from this name.
        ASSERT_NE(type, nullptr) << name;
        TCommParams empty;
        // Asking the new object for its own name catches a class registered under another class's
        // name, which the lookup alone would accept.
        EXPECT_EQ(CreateCommandFromName(QString::fromLatin1(name), empty)->CommandName(),
                  QLatin1String(name));
    }
}

} // namespace
