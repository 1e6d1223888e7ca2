/*
 * Checks the byte form of the LPR engine settings, the factory that picks a class for an engine,
 * and what reading leaves behind when parts of a blob are absent or broken. `Changed` supplies
 * settings that can be told from the defaults after a round trip. Blobs are nested parameter sets,
 * so the checks go down level by level: `BytesOf` takes one Bytes parameter out, and `BlobLayout`
 * turns a blob into "name:type" strings. The type digits follow the creating call: 1 Integer, 6
 * Boolean, 8 String, 9 Bytes.
 */
#include "domain/lpr/LPREngineConfigurations.h"

#include "domain/lpr/TestLPRParams.h"
#include "foundation/params/CommParams.h"

#include <gtest/gtest.h>

namespace {

// Starts from the defaults and moves away from them: width 320 becomes 640, height 240 becomes
// 480, the interval 60 becomes 15 and `UseCharMask` turns true. `ReadingEdgeCases` needs these
// differences to tell a value that was read from one that fell back, so keep the two sets
// distinct.
void Changed(TCustomLPRConfigurationData& settings) {
    settings.SetDefaults();
    settings.Sensor.SensorType = lptrExternal;
    TDadosEvento event;
    event.NomeEvento = QStringLiteral("gate");
    event.TipoEvento = 3;
    // One event keeps the list from being empty, so the round trip passes through an item as well.
    settings.Sensor.Events.Eventos = {event};
    settings.Image.Resize = {true, 640, 480};
    settings.Image.Crop.Active = true;
    settings.Image.Crop.CropArea = {1920, 1080, TRect{100, 200, 900, 700}};
    settings.Options.TriggerNotRecognizedLicensePlates = true;
    settings.Options.RepeatedLicensePlates = {true, 15};
    settings.PlateAttributes = {true, QStringLiteral("LLLNLNN"), true, true, 7, 7};
}

} // namespace

TEST(LPREngineConfigurations, SettingsTravelAsTaggedSubRecords) {
    TCustomLPRConfigurationData settings;
    settings.SetDefaults();
    const QByteArray blob = settings.Serialize();
    EXPECT_EQ(BlobLayout(blob), QStringList({"SNS:9", "IMG:9", "OPT:9", "PAT:9"}));
    EXPECT_EQ(BlobLayout(BytesOf(blob, "SNS")), QStringList({"SNT:1", "EVT:9"}));
    const QByteArray image = BytesOf(blob, "IMG");
    EXPECT_EQ(BlobLayout(image), QStringList({"RSZ:9", "CRP:9"}));
    EXPECT_EQ(BlobLayout(BytesOf(image, "RSZ")), QStringList({"ACT:6", "WID:1", "HEI:1"}));
    EXPECT_EQ(BlobLayout(BytesOf(image, "CRP")), QStringList({"ACT:6", "CRP:9"}));
    // The tag "CRP" occurs at two levels, the outer record holding the switch and the inner one
    // the area, hence the two nested `BytesOf` calls.
    EXPECT_EQ(BlobLayout(BytesOf(BytesOf(image, "CRP"), "CRP")), QStringList({"RWI:1", "RHE:1", "RCT:9"}));
    const QByteArray options = BytesOf(blob, "OPT");
    EXPECT_EQ(BlobLayout(options), QStringList({"TULP:6", "RLP:9"}));
    EXPECT_EQ(BlobLayout(BytesOf(options, "RLP")), QStringList({"ART:6", "RTT:1"}));
    EXPECT_EQ(BlobLayout(BytesOf(blob, "PAT")),
              QStringList({"UCM:6", "CMK:8", "CMD:6", "UCC:6", "CCM:1", "CCX:1"}));

    TLPRConfigurationDataNeuralLabs neuralLabs;
    Changed(neuralLabs);
    // Set after `Changed`, which begins by resetting the object. Two entries make the index in the
    // parameter names visible.
    neuralLabs.CountryList = {{76, QStringLiteral("Brasil")}, {32, QStringLiteral("Argentina")}};
    EXPECT_EQ(BlobLayout(BytesOf(neuralLabs.Serialize(), "CountryList")),
              QStringList({"Count:1", "Item0:1", "Name0:8", "Item1:1", "Name1:8"}));
    TLPRConfigurationDataOpenALPR openALPR;
    Changed(openALPR);
    openALPR.OpenALPRData.ClassifyVehicle = true;
    // The expected bytes are built by hand to pin this boolean as the String "True", unlike the
    // Boolean parameters (type 6) of the shared records.
    TCommParams classify;
    classify.CreateStringParam(QStringLiteral("ClassifyVehicle"), QStringLiteral("True"));
    EXPECT_EQ(BytesOf(openALPR.Serialize(), "OpenALPRData"), classify.Serialize());

    TLPRConfigurationDataCarmen carmen;
    Changed(carmen);
    // Each object is paired with its own engine value, because the receiver made by `Create` has
    // to be of the sender's class to read the engine's own part.
    const std::pair<TCustomLPRConfigurationData*, TLPREngineType> sent[] = {
        {&carmen, lprCarmen}, {&neuralLabs, lprNeuralLabs}, {&openALPR, lprOpenALPR}};
    for (const auto& [object, engine] : sent) {
        SCOPED_TRACE(int(engine));
        const auto back = TCustomLPRConfigurationData::Create(engine);
        ASSERT_TRUE(back->Deserialize(object->Serialize()));
        EXPECT_EQ(back->Serialize(), object->Serialize());
        // A fresh object, so equal bytes can come only from what `Assign` copied.
        const auto assigned = TCustomLPRConfigurationData::Create(engine);
        assigned->Assign(*back);
        EXPECT_EQ(assigned->Serialize(), object->Serialize());
    }
}

TEST(LPREngineConfigurations, FactoryGivesEachEngineItsClassWithZeroFields) {
    const struct {
        TLPREngineType engine;
        const std::type_info& type;
    } cases[] = {
        {lprNone, typeid(TCustomLPRConfigurationData)},
        {lprVarno, typeid(TCustomLPRConfigurationData)},
        {TLPREngineType(9), typeid(TCustomLPRConfigurationData)},
        {lprCarmen, typeid(TLPRConfigurationDataCarmen)},
        {lprNeuralLabs, typeid(TLPRConfigurationDataNeuralLabs)},
        {lprOpenALPR, typeid(TLPRConfigurationDataOpenALPR)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.engine));
        const auto settings = TCustomLPRConfigurationData::Create(c.engine);
        // `typeid` on a reference to a polymorphic object gives its dynamic type; applied to the
        // pointer it would name the pointer's class.
        const TCustomLPRConfigurationData& object = *settings;
        EXPECT_EQ(typeid(object), c.type);
        // `Create` leaves the numbers at 0. The defaults 320, 240 and 60 come in with
        // `Deserialize`, as the empty-bytes rows of `ReadingEdgeCases` show.
        EXPECT_EQ(settings->Image.Resize.Width, 0);
        EXPECT_EQ(settings->Image.Resize.Height, 0);
        EXPECT_EQ(settings->Options.RepeatedLicensePlates.Interval, 0);
    }
    // Carmen adds no parameter of its own, so with defaults its bytes equal those of the base
    // class.
    TLPRConfigurationDataCarmen carmen;
    carmen.SetDefaults();
    TCustomLPRConfigurationData plain;
    plain.SetDefaults();
    EXPECT_EQ(carmen.Serialize(), plain.Serialize());
}

TEST(LPREngineConfigurations, ReadingEdgeCases) {
    TCustomLPRConfigurationData changed;
    Changed(changed);
    const QByteArray blob = changed.Serialize();
    // "Count" says 2 but there is no "Item1" or "Name1". The read must fail, yet the list already
    // has size 2 and entry 0 is filled.
    TCommParams twoCountriesOneSent;
    twoCountriesOneSent.CreateIntegerParam(QStringLiteral("Count"), 2);
    twoCountriesOneSent.CreateIntegerParam(QStringLiteral("Item0"), 76);
    twoCountriesOneSent.CreateStringParam(QStringLiteral("Name0"), QStringLiteral("Brasil"));
    TCommParams withCountries;
    withCountries.Deserialize(blob);
    withCountries.CreateBytesParam(QStringLiteral("CountryList"), twoCountriesOneSent.Serialize());
    TCommParams events;
    events.CreateIntegerParam(QStringLiteral("CO"), 1);
    TCommParams withBrokenEvents;
    // The event list announces one event and carries none. "PAT" is written after it with the mask
    // switched on, so the expected `useCharMask` false shows that a failure in the sensor ends the
    // read before "PAT".
    withBrokenEvents.CreateBytesParam(QStringLiteral("SNS"), [&] {
        TCommParams sensor;
        sensor.CreateIntegerParam(QStringLiteral("SNT"), 1);
        sensor.CreateBytesParam(QStringLiteral("EVT"), events.Serialize());
        return sensor.Serialize();
    }());
    withBrokenEvents.CreateBytesParam(QStringLiteral("PAT"), BytesOf(blob, "PAT"));

    const struct {
        const char* what;
        TLPREngineType engine;
        QByteArray blob;
        bool ok;
        int32_t width;
        int32_t interval;
        bool useCharMask;
        int countries;
    } cases[] = {
        {"empty bytes, plain", lprNone, {}, true, 320, 60, false, 0},
        {"empty bytes, Carmen", lprCarmen, {}, true, 320, 60, false, 0},
        {"empty bytes, NeuralLabs", lprNeuralLabs, {}, false, 320, 60, false, 0},
        {"without the image", lprNone, BlobWithout(blob, {"IMG"}), true, 320, 15, true, 0},
        {"an image that is no blob", lprNone,
         [&] {
             // "OPT" is taken out and added again so that it follows the unreadable "IMG". The
             // expected interval 15 then shows that reading goes on past a bad image, whose width
             // falls back to 320.
             TCommParams p;
             p.Deserialize(BlobWithout(blob, {"IMG", "OPT", "PAT"}));
             p.CreateBytesParam(QStringLiteral("IMG"), QByteArray("no blob"));
             p.CreateBytesParam(QStringLiteral("OPT"), BytesOf(blob, "OPT"));
             return p.Serialize();
         }(),
         true, 320, 15, false, 0},
        {"two countries announced, one sent", lprNeuralLabs, withCountries.Serialize(), false, 640, 15, true,
         2},
        {"an event list whose event is missing", lprNone, withBrokenEvents.Serialize(), false, 320, 60, false,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto settings = TCustomLPRConfigurationData::Create(c.engine);
        EXPECT_EQ(settings->Deserialize(c.blob), c.ok);
        EXPECT_EQ(settings->Image.Resize.Width, c.width);
        // The height follows the width: 640 x 480 comes from `Changed`, 320 x 240 from the
        // defaults.
        EXPECT_EQ(settings->Image.Resize.Height, c.width == 640 ? 480 : 240);
        EXPECT_EQ(settings->Options.RepeatedLicensePlates.Interval, c.interval);
        EXPECT_EQ(settings->PlateAttributes.UseCharMask, c.useCharMask);
        // The cast gives null for the other engines, so their `countries` column is not checked.
        if (auto* neuralLabs = dynamic_cast<TLPRConfigurationDataNeuralLabs*>(settings.get())) {
            // Must be an assertion that stops the test, since entry 0 is accessed below.
            ASSERT_EQ(neuralLabs->CountryList.size(), c.countries);
            if (c.countries > 0) {
                EXPECT_EQ(neuralLabs->CountryList[0], (TLPRNeuralLabsCountry{76, QStringLiteral("Brasil")}));
            }
        }
    }
}
