/*
 * Tests the connection record as a blob: its defaults, tag order and round trip, and how reading
 * ends or falls back when a tag is missing or out of range. Sample supplies a record far from the
 * defaults, and Without cuts one parameter out of a finished blob, which gives the failure tests
 * input that Serialize would not write.
 */
#include "foundation/params/testing/ParamsInspection.h"
#include "media/camera/CameraConnection.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Starts from the defaults and then changes fields across the record. The time-out 4000000000
// exceeds the signed 32-bit maximum of 2147483647, so it survives only as an unsigned value.
TCameraConnectionData Sample() {
    TCameraConnectionData c;
    c.SetDefaults();
    c.Name = QStringLiteral("Doca 2");
    c.Address = QStringLiteral("cam2.local");
    c.User = QStringLiteral("admin");
    c.Password = QStringLiteral("s3nh@");
    c.Fingerprint = QByteArray("\x01\x02\x03", 3);
    c.Timeout = 4000000000u;
    c.Transport = ttUDP;
    c.Profile.Name = QStringLiteral("Visualizacao");
    c.Profile.Video.Compression = vcH265;
    c.UseRelayMulticast = true;
    c.PTZ.Joystick.ZoomScale = {2, 60};
    c.PTZ.Lock.UnlockTime = 30;
    c.AnalyticsCameraID = QStringLiteral("a-1");
    c.AnalyticsProcessType = 2;
    c.LPRCameraID = QStringLiteral("l-1");
    c.LPRProcessType = 3;
    return c;
}

// The blob without the parameter of that name, walked in its stored layout.
QByteArray Without(const QByteArray& blob, const QByteArray& name) {
    // The first 5 bytes are one leading byte and a 4-byte parameter count. An entry is a length
    // byte, the name, one more byte, a 4-byte value length and the value: a three-letter name with
    // a 4-byte value takes 1 + 3 + 1 + 4 + 4 = 13 bytes.
    QByteArray result = blob.left(5);
    int32_t kept = 0;
    qsizetype p = 5;
    while (p < blob.size()) {
        // The cast keeps a length above 127 from turning negative where char is signed.
        const int nameLength = uint8_t(blob[p]);
        uint32_t valueLength = 0;
        std::memcpy(&valueLength, blob.constData() + p + 1 + nameLength + 1, 4);
        const qsizetype end = p + 1 + nameLength + 1 + 4 + qsizetype(valueLength);
        if (blob.mid(p + 1, nameLength) != name) {
            result.append(blob.mid(p, end - p));
            ++kept;
        }
        p = end;
    }
    // The header was copied with the old count, which must be lowered to match the entries kept.
    std::memcpy(result.data() + 1, &kept, 4);
    return result;
}

} // namespace

TEST(CameraConnection, DefaultsComeFromTheCameraRecord) {
    // Starting from the sample shows that SetDefaults overwrites old values instead of relying on
    // a fresh record.
    TCameraConnectionData c = Sample();
    c.SetDefaults();
    EXPECT_EQ(c.Model, QStringLiteral("3S Vision N1071"));
    EXPECT_EQ(c.Firmware, QStringLiteral("1.01"));
    EXPECT_EQ(c.VideoPort, 1);
    EXPECT_EQ(c.Port, 80);
    EXPECT_EQ(c.Timeout, 30000u);
    EXPECT_EQ(c.Transport, ttAuto);
    EXPECT_TRUE(c.UseRelay);
    EXPECT_FALSE(c.UseRelayMulticast);
    EXPECT_TRUE(c.Name.isEmpty());
    EXPECT_TRUE(c.Password.isEmpty());
    EXPECT_TRUE(c.Fingerprint.isEmpty());
    EXPECT_EQ(c.Profile, TMediaProfileData());
    EXPECT_EQ(c.PTZ, TCameraDataPTZ());
    EXPECT_EQ(c.LPRProcessType, 0);
}

TEST(CameraConnection, WritesItsTagsInOrderAndReadsThemBack) {
    for (const TCameraConnectionData& c : {[] {
                                               TCameraConnectionData d;
                                               d.SetDefaults();
                                               return d;
                                           }(),
                                           Sample()}) {
        const QByteArray blob = c.Serialize();
        const QStringList names = BlobParamNames(blob);
        // The 15 leading and 4 trailing tags checked below make 19, so at least one PTZ tag has to
        // stand between them.
        ASSERT_GE(names.size(), 20);
        EXPECT_EQ(names.mid(0, 15), QStringList({"NAM", "MDL", "FWE", "VPT", "ADS", "PRT", "SSL", "USR",
                                                 "PWD", "FGP", "TMO", "TPT", "PFE", "URY", "URM"}));
        EXPECT_EQ(names.mid(names.size() - 4), QStringList({"AID", "APT", "LPT", "LID"}));
        EXPECT_TRUE(names.contains("PTZActivate"));
        EXPECT_TRUE(names.contains("PTZLockUnlockTime"));
        EXPECT_TRUE(names.contains("PTZJoystickPanScaleMin"));

        TCameraConnectionData read;
        ASSERT_TRUE(read.Deserialize(blob));
        EXPECT_EQ(read, c);
    }
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(Sample().Serialize()));
    EXPECT_EQ(params.ReadCardinalParam(u"TMO", rmStrict, 0), 4000000000u);
    EXPECT_EQ(params.ReadIntegerParam(u"TPT", rmStrict, 0), int32_t(ttUDP));
    EXPECT_EQ(params.ReadIntegerParam(u"PTZJoystickZoomScaleMax", rmStrict, 0), 60);
}

TEST(CameraConnection, AMissingRequiredTagEndsTheReadingWhereItStands) {
    const TCameraConnectionData sample = Sample();
    TCameraConnectionData untouched;
    // The fields read after TMO get values unlike the sample's: ttTCP against ttUDP, relay off
    // against on, "kept" against "l-1". If reading went on past the gap, these would change.
    untouched.SetDefaults();
    untouched.Transport = ttTCP;
    untouched.UseRelay = false;
    untouched.LPRCameraID = QStringLiteral("kept");

    TCameraConnectionData read = untouched;
    EXPECT_FALSE(read.Deserialize(Without(sample.Serialize(), "TMO")));
    EXPECT_EQ(read.Name, sample.Name);
    EXPECT_EQ(read.Password, sample.Password);
    EXPECT_EQ(read.Fingerprint, sample.Fingerprint);
    EXPECT_EQ(read.Timeout, untouched.Timeout);
    EXPECT_EQ(read.Transport, ttTCP);
    EXPECT_FALSE(read.UseRelay);
    EXPECT_EQ(read.LPRCameraID, QStringLiteral("kept"));

    for (const char* required : {"VPT", "PRT", "TPT", "APT", "LPT"}) {
        TCameraConnectionData other;
        EXPECT_FALSE(other.Deserialize(Without(sample.Serialize(), required))) << required;
    }
}

TEST(CameraConnection, ProfileAndTransportFallBackToTheirDefaults) {
    TCameraConnectionData read = Sample();
    ASSERT_TRUE(read.Deserialize(Without(Sample().Serialize(), "PFE")));
    EXPECT_EQ(read.Profile, TMediaProfileData());

    TCommParams params;
    ASSERT_TRUE(params.Deserialize(Without(Sample().Serialize(), "TPT")));
    // The old TPT was cut out first, so the blob holds the tag once. It now stands at the end,
    // which does not matter to a lookup by name.
    params.CreateIntegerParam(QStringLiteral("TPT"), 9);
    read = Sample();
    ASSERT_TRUE(read.Deserialize(params.Serialize()));
    EXPECT_EQ(read.Transport, ttAuto);
}

TEST(CameraConnection, BytesThatAreNoBlobChangeNothing) {
    TCameraConnectionData read = Sample();
    // Three bytes are shorter than the 5-byte header that Without copies, so no parameter set can
    // start here.
    EXPECT_FALSE(read.Deserialize(QByteArray("\x07\x00\x00", 3)));
    EXPECT_EQ(read, Sample());
    // No bytes hold no required tag either.
    EXPECT_FALSE(read.Deserialize(QByteArray()));
}
