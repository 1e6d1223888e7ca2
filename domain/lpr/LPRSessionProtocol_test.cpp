/*
 * Checks what the LPR session commands look like as blobs and what they hold after being read
 * back. The tests save a command, compare the names, types and order of its parameters, then load
 * the blob, or one with a parameter removed or replaced, into another command. In the layouts the
 * number after the colon is the parameter's type: 1 for Integer, 4 for Double, 8 for String and 9
 * for Bytes. Commands that are meant to be overwritten are filled beforehand, so that an untouched
 * value cannot pass for a loaded one.
 */
#include "domain/lpr/LPRSessionProtocol.h"

#include "domain/lpr/TestLPRParams.h"
#include "foundation/params/CommParams.h"
#include "platform/registry/ScopedSettingsStores.h"

#include <gtest/gtest.h>

namespace {

// Has to be a well-formed DUID other than zero, because a later test shows such an identifier
// being replaced by the all-zero one.
const QString kRequest = QStringLiteral("6f1c3c1e-0c57-4d8e-9d1b-2a7b9e0f4c11");

} // namespace

TEST(LPRSessionProtocol, BaseFormCommandsWriteEnumerationsByName) {
    TCommCommandLPRCreateSessionResponse created;
    created.Name = QStringLiteral("cam1");
    created.ResponseCode = lpr_protocol::crcErrorSessionAlreadyExists;
    const QByteArray createdBlob = Saved(created);
    EXPECT_EQ(BlobLayout(createdBlob), QStringList({"Name:8", "ResponseCode:8", "SessionErrorCode:8"}));
    EXPECT_EQ(TextOf(createdBlob, "ResponseCode"), QStringLiteral("crcErrorSessionAlreadyExists"));
    EXPECT_EQ(TextOf(createdBlob, "SessionErrorCode"), QStringLiteral("lsOK"));

    TCommCommandLPRLoginResponse login;
    login.Level = lalControl;
    // OK belongs to the base class, which is why it follows Level in the layout below.
    login.OK = true;
    const QByteArray loginBlob = Saved(login);
    EXPECT_EQ(BlobLayout(loginBlob), QStringList({"Level:8", "OK:8"}));
    EXPECT_EQ(TextOf(loginBlob, "Level"), QStringLiteral("lalControl"));
    EXPECT_EQ(TextOf(loginBlob, "OK"), QStringLiteral("True"));

    TCommCommandLPRServerConfig config;
    config.ServerConfig.General.AdminPassword = QStringLiteral("admin!");
    // Values are set at two depths, in General and in TCP.SSL, so the comparison after loading
    // covers nested records as well.
    config.ServerConfig.TCP.SSL.MinVersion = sslVerTLS1_2;
    config.NetworkNames = QStringLiteral("lan");
    const QByteArray configBlob = Saved(config);
    EXPECT_EQ(BlobLayout(configBlob), QStringList({"ServerConfig:9", "NetworkNames:8"}));
    TCommCommandLPRServerConfig configBack;
    ASSERT_TRUE(Loads(configBlob, configBack));
    EXPECT_EQ(configBack.ServerConfig, config.ServerConfig);

    TCommCommandLPRSessionProcessSingleFrame frame;
    frame.RequestID = TDUID::CreateNew(kRequest);
    frame.FrameData = QByteArray("frame");
    const QByteArray frameBlob = Saved(frame);
    // Timestamp and FrameType were left at 0 and still appear: the field form writes default
    // values too.
    EXPECT_EQ(BlobLayout(frameBlob),
              QStringList({"Name:8", "RequestID:8", "Timestamp:4", "FrameType:1", "FrameData:9"}));
    EXPECT_EQ(TextOf(frameBlob, "RequestID"), frame.RequestID.ToString());
}

TEST(LPRSessionProtocol, CreateSessionCarriesTheEngineAsANumberAndMakesItsSettingsClass) {
    TCommCommandLPRCreateSession create;
    create.Name = QStringLiteral("cam1");
    create.EngineType = lprOpenALPR;
    auto settings = std::make_unique<TLPRConfigurationDataOpenALPR>();
    settings->SetDefaults();
    // Set after SetDefaults, so that the defaults cannot overwrite the value looked for after
    // loading.
    settings->OpenALPRData.ClassifyVehicle = true;
    create.Data = std::move(settings);
    const QByteArray blob = Saved(create);
    EXPECT_EQ(BlobLayout(blob), QStringList({"Name:8", "EngineType:1", "Data:9"}));
    TCommParams params;
    params.Deserialize(blob);
    // The literal 4 pins the wire value; moving lprOpenALPR within its enumeration would break
    // this test.
    EXPECT_EQ(params.ReadIntegerParam(u"EngineType", rmStrict, 0), 4);

    TCommCommandLPRCreateSession back;
    ASSERT_TRUE(Loads(blob, back));
    // The cast succeeds only if the load chose the settings class from the engine number, as back
    // held no settings before.
    auto* openALPR = dynamic_cast<TLPRConfigurationDataOpenALPR*>(back.Data.get());
    ASSERT_NE(openALPR, nullptr);
    EXPECT_TRUE(openALPR->OpenALPRData.ClassifyVehicle);

    TCommCommandLPRCreateSession withoutEngine;
    // Starts with another engine's settings. The load fails at EngineType, before new settings are
    // made, so the very same object must still be held.
    withoutEngine.Data = std::make_unique<TLPRConfigurationDataCarmen>();
    const TCustomLPRConfigurationData* held = withoutEngine.Data.get();
    EXPECT_FALSE(Loads(BlobWithout(blob, {"EngineType"}), withoutEngine));
    EXPECT_EQ(withoutEngine.Data.get(), held);

    // Without "Data" the session gets the defaults.
    TCommCommandLPRCreateSession defaults;
    ASSERT_TRUE(Loads(BlobWithout(blob, {"Data"}), defaults));
    // The test never calls SetDefaults on this command, so the width of 320 comes from the load
    // itself.
    EXPECT_EQ(defaults.Data->Image.Resize.Width, 320);

    TCommCommandLPRCreateSession empty;
    TCommCommandLPRLicensePlateData noPlate;
    TCommParams unused;
    EXPECT_FALSE(empty.SaveParams(unused));
    EXPECT_FALSE(noPlate.SaveParams(unused));
    // Both refused saves share one parameter set, so a count of 0 shows that neither wrote its
    // Name before giving up.
    EXPECT_EQ(unused.Count(), 0);
}

TEST(LPRSessionProtocol, SingleFrameAnswerCarriesAPlateOnlyWhenItHasOne) {
    TCommCommandLPRProcessSingleFrameResponse answer;
    answer.Name = QStringLiteral("cam1");
    answer.RequestID = TDUID::CreateNew(kRequest);
    answer.ErrorCode = lsErrorDecoding;
    const QByteArray blob = Saved(answer);
    EXPECT_EQ(BlobLayout(blob), QStringList({"Name:8", "RequestID:8", "ErrorCode:1"}));
    TCommParams params;
    params.Deserialize(blob);
    // Pins the ordinal of lsErrorDecoding on the wire, as the engine's number is pinned above.
    EXPECT_EQ(params.ReadIntegerParam(u"ErrorCode", rmStrict, 0), 4);

    TCommCommandLPRProcessSingleFrameResponse back;
    // A plate is put in first, so the null pointer after loading proves that the load cleared it.
    back.Data = std::make_unique<TLPRLicensePlateData>();
    ASSERT_TRUE(Loads(blob, back));
    EXPECT_EQ(back.Data, nullptr);
    EXPECT_EQ(back.ErrorCode, lsErrorDecoding);
    EXPECT_EQ(back.RequestID, answer.RequestID);

    TCommParams notADUID;
    notADUID.Deserialize(BlobWithout(blob, {"RequestID"}));
    // The replacement lands at the end of the blob, which does no harm because parameters are read
    // by name.
    notADUID.CreateStringParam(QStringLiteral("RequestID"), QStringLiteral("not a DUID"));
    TCommCommandLPRProcessSingleFrameResponse zero;
    // Preset to a real identifier, so that IsEmpty shows it was overwritten with zero and not
    // merely left unset.
    zero.RequestID = answer.RequestID;
    ASSERT_TRUE(Loads(notADUID.Serialize(), zero));
    EXPECT_TRUE(zero.RequestID.IsEmpty());
    // Drops one required parameter at a time; the trace names the one concerned when an
    // expectation fails.
    for (const char* required : {"Name", "RequestID", "ErrorCode"}) {
        SCOPED_TRACE(required);
        TCommCommandLPRProcessSingleFrameResponse missing;
        EXPECT_FALSE(Loads(BlobWithout(blob, {required}), missing));
    }
}

TEST(LPRSessionProtocol, RecognisedPlateTravelsWithItsImage) {
    TScopedSettingsStores settings;
    TCommCommandLPRLicensePlateData sent;
    sent.Name = QStringLiteral("cam1");
    sent.Data = std::make_unique<TLPRLicensePlateData>();
    sent.Data->LicensePlate = QStringLiteral("ABC1D23");
    // The picture is needed for the recognition to read at all. Its width of 48 differs from its
    // height of 24, so swapped dimensions would show.
    sent.Data->Image.SetSize(48, 24, 24);
    const QByteArray blob = Saved(sent);
    EXPECT_EQ(BlobLayout(blob), QStringList({"Name:8", "Data:9"}));

    TCommCommandLPRLicensePlateData received;
    ASSERT_TRUE(Loads(blob, received));
    ASSERT_NE(received.Data, nullptr);
    EXPECT_EQ(received.Data->LicensePlate, QStringLiteral("ABC1D23"));
    EXPECT_EQ(received.Data->Image.Width(), 48);

    TCommCommandLPRProcessSingleFrameResponse answer;
    answer.Name = QStringLiteral("cam1");
    // A copy, because sent keeps ownership of its own recognition.
    answer.Data = std::make_unique<TLPRLicensePlateData>(*sent.Data);
    TCommCommandLPRProcessSingleFrameResponse answerBack;
    ASSERT_TRUE(Loads(Saved(answer), answerBack));
    ASSERT_NE(answerBack.Data, nullptr);
    // The load returns true even if the recognition does not read, so only its contents prove that
    // it arrived.
    EXPECT_EQ(answerBack.Data->Image.AbsHeight(), 24);

    // A recognition without a picture does not read, and neither does the command.
    TCommCommandLPRLicensePlateData blank;
    blank.Name = QStringLiteral("cam1");
    blank.Data = std::make_unique<TLPRLicensePlateData>();
    TCommCommandLPRLicensePlateData blankBack;
    // Saving the blank recognition succeeds; the refusal comes from the load.
    EXPECT_FALSE(Loads(Saved(blank), blankBack));
}
