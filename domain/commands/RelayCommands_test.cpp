/*
 * Checks that an audio block survives being saved and loaded, and which absent fields make a load
 * fail. The first test compares the saved bytes with a reference built by hand, then loads the
 * same parameters into a second command. The second test takes one field at a time out of a good
 * blob and looks only at the result of the load.
 */
#include "domain/commands/RelayCommands.h"

#include "domain/base/TestParams.h"
#include "foundation/params/CommParams.h"

#include <gtest/gtest.h>

namespace {

// Byte i holds i * 7 cut to eight bits, so byte 37 (259) holds 3. As 7 is odd, the pattern repeats
// only after 256 bytes, and a shifted or cut block does not compare equal.
QByteArray Samples(int size) {
    QByteArray samples(size, '\0');
    for (int i = 0; i < size; ++i)
        samples[i] = char(i * 7);
    return samples;
}

} // namespace

TEST(RelayCommands, AudioBlockTravelsWithItsFormatAndOwnSamples) {
    TCommCommandRelaySendAudio send;
    send.AudioData.Info = {1, 8000, 16};
    // The half has an exact binary form, so the plain equality check after the load meets no
    // rounding.
    send.AudioData.Timestamp = 46022.5;
    send.Cameras = QStringLiteral("Portaria;Pátio");
    send.SetSamples(Samples(320));

    // "Info" is a blob inside the blob, so it is built and serialized first and then stored as
    // Bytes.
    TCommParams info;
    info.CreateIntegerParam(QStringLiteral("Channels"), 1);
    info.CreateIntegerParam(QStringLiteral("SamplesPerSecond"), 8000);
    info.CreateIntegerParam(QStringLiteral("BitsPerSample"), 16);
    TCommParams golden;
    golden.CreateBytesParam(QStringLiteral("Info"), info.Serialize());
    golden.CreateBytesParam(QStringLiteral("Data"), Samples(320));
    golden.CreateDateTimeParam(QStringLiteral("Timestamp"), 46022.5);
    golden.CreateStringParam(QStringLiteral("Cameras"), QStringLiteral("Portaria;Pátio"));
    TCommParams params;
    ASSERT_TRUE(send.SaveParams(params));
    EXPECT_EQ(params.Serialize(), golden.Serialize());

    TCommCommandRelaySendAudio back;
    ASSERT_TRUE(back.LoadParams(params));
    EXPECT_EQ(back.AudioData.Info, send.AudioData.Info);
    EXPECT_EQ(back.AudioData.Len, 320);
    // Compares addresses, not contents: the loaded block must point into the array that `back`
    // itself owns, since one pointing into `params` or `send` would dangle once they are gone.
    EXPECT_EQ(back.AudioData.Data, reinterpret_cast<const uint8_t*>(back.Samples().constData()));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(back.AudioData.Data), back.AudioData.Len),
              Samples(320));
    EXPECT_EQ(back.AudioData.Timestamp, 46022.5);
    EXPECT_EQ(back.Cameras, send.Cameras);

    // Without any call of `SetSamples` the block still saves a "Data" field, an empty one. The
    // default "x" differs from the expected value, so it could not pass for it.
    TCommCommandRelaySendAudio silent;
    silent.AudioData.Info = {1, 8000, 16};
    TCommParams silentParams;
    ASSERT_TRUE(silent.SaveParams(silentParams));
    EXPECT_EQ(silentParams.ReadBytesParam(u"Data", rmStrict, {"x"}), QByteArray());
    TCommCommandRelaySendAudio silentBack;
    ASSERT_TRUE(silentBack.LoadParams(silentParams));
    EXPECT_EQ(silentBack.AudioData.Len, 0);
}

// A block loads true only when its format and its time are both there.
TEST(RelayCommands, AnIncompleteBlockLoadsFalse) {
    TCommCommandRelaySendAudio send;
    send.AudioData.Info = {2, 44100, 16};
    send.AudioData.Timestamp = 1;
    send.SetSamples(Samples(8));
    const QByteArray full = send.GetParams().Serialize();
    TCommParams info;
    info.Deserialize(send.GetParams().ReadBytesParam(u"Info", rmStrict, {}));
    // The whole "Info" is dropped before the shortened one is added, because a blob that names a
    // field twice fails every read and the case would then fail for the wrong reason.
    TCommParams withoutRate;
    withoutRate.Deserialize(BlobWithout(full, {"Info"}));
    withoutRate.CreateBytesParam(QStringLiteral("Info"), BlobWithout(info.Serialize(), {"SamplesPerSecond"}));
    const struct {
        const char* what;
        QByteArray blob;
        bool ok;
    } cases[] = {
        {"whole block", full, true},
        {"no format", BlobWithout(full, {"Info"}), false},
        {"format without its rate", withoutRate.Serialize(), false},
        {"no time", BlobWithout(full, {"Timestamp"}), false},
        {"time as a text", BlobWithout(full, {}, {"Timestamp"}), false},
        {"no samples", BlobWithout(full, {"Data"}), true},
        {"no cameras", BlobWithout(full, {"Cameras"}), true},
    };
    // Each case loads into a new command, so nothing read by an earlier case can help a later one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TCommParams params;
        params.Deserialize(c.blob);
        TCommCommandRelaySendAudio back;
        EXPECT_EQ(back.LoadParams(params), c.ok);
    }

    // The reason keeps its default, whose ordinal is 0; the field must carry the name instead of
    // that number.
    TCommCommandRelayError error;
    EXPECT_EQ(error.GetParams().ReadStringParam(u"ErrorCode", rmStrict, {}),
              QStringLiteral("reLimitReached"));
}
