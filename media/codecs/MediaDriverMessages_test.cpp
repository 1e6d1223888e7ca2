#include "media/codecs/MediaDriverMessages.h"

#include "foundation/l10n/TestPack.h"
#include "foundation/l10n/Translations.h"
#include "foundation/util/GeneralFunctions.h"

#include <gtest/gtest.h>

namespace {

// What the table's peers fix, written out here on purpose rather than read from the table: the
// drivers send a message as its ordinal (index + 1 here), and the language packs hold its text under
// its key. Everything else the test takes from the table itself.
struct WireValue {
    TMediaDriverMessageID id;
    const char* key;
};
const WireValue kWireValues[] = {
    {midNotSupFrameRateResolutionImageQuality, "IDS_10000"},
    {midConfigFrameRateResolutionImageQuality, "IDS_10001"},
    {midObsFrameRateResolutionImageQuality, "IDS_10002"},
    {midNotSupResolutionImageQuality, "IDS_10003"},
    {midConfigResolutionImageQuality, "IDS_10004"},
    {midObsResolutionImageQuality, "IDS_10005"},
    {midNotSupHTTPPushFrameRateResolutionImageQuality, "IDS_10006"},
    {midFrameRateLimiter, "IDS_10007"},
    {midNotSupFrameRate, "IDS_10008"},
    {midObsFrameRate, "IDS_10009"},
    {midNotSupImageQuality, "IDS_10010"},
    {midConfigImageQuality, "IDS_10011"},
    {midObsImageQuality, "IDS_10012"},
    {midNotSupFrameRateImageQuality, "IDS_10013"},
    {midConfigFrameRateImageQuality, "IDS_10014"},
    {midObsFrameRateImageQuality, "IDS_10015"},
    {midNotSupResolution, "IDS_10021"},
    {midConfigResolution, "IDS_10022"},
    {midObsResolution, "IDS_10023"},
    {midMPEG4Compliant, "IDS_10016"},
    {midConfigMJPEG, "IDS_10017"},
    {midConfigMPEG4, "IDS_10018"},
    {midConfigH264, "IDS_10024"},
    {midConfigH265, "IDS_10028"},
    {midNotSupNativeMJPEG, "IDS_10019"},
    {midStreamMethodTCP, "IDS_10020"},
    {midDisableRTSP, "IDS_10025"},
    {midEnableRTSP, "IDS_10026"},
    {midDisableHTTPTransport, "IDS_10027"},
};

// The type of the message of an ordinal: only the frame-rate limiter among the first 19 asks for
// attention, and every one from 20 on does.
TMediaDriverMessageType TypeOfOrdinal(int Ordinal) {
    return Ordinal == 8 || Ordinal >= 20 ? cmtAttention : cmtInfo;
}

// English (1) and Portuguese (Brazil) (2) with a text of each language for every key.
TLanguagePack PackWithMessages() {
    TTranslationResource resource;
    resource.LanguageNames = {QStringLiteral("English"), QStringLiteral("Portuguese (Brazil)")};
    TTranslationList& strings = resource.Sections[QStringLiteral("TD_Traducao")].Lists[tlStrings];
    for (const TMediaDriverMessageDefinition& definition : MediaDriverMessageDefinitions()) {
        const QString key = QString::fromLatin1(definition.Key);
        strings << Entry(key, {QStringLiteral("en ") + key, QStringLiteral("pt ") + key});
    }
    TLanguagePack pack = TwoLanguagePack();
    pack.Modules.insert(GetLocalizationModuleNumber(lmLibrary), CompressBytes(resource.Serialize()));
    return pack;
}

class MediaDriverMessagesTest : public LocalizationTest {
protected:
    void SetUp() override {
        LocalizationTest::SetUp();
        // The reset forgot the subscription the unit made at start-up.
        LanguageUpdateNotifier().Subscribe(&BuildMediaDriverMessageTable, niYes);
    }
};

TEST_F(MediaDriverMessagesTest, EachOrdinalKeepsItsIdentifierTypeAndKeyWhileTextsFollowTheLanguage) {
    const std::span<const TMediaDriverMessageDefinition> definitions = MediaDriverMessageDefinitions();
    ASSERT_EQ(std::size(kWireValues), size_t(MediaDriverMessageCount));
    ASSERT_EQ(definitions.size(), size_t(MediaDriverMessageCount));
    for (int i = 0; i < MediaDriverMessageCount; ++i) {
        EXPECT_EQ(int(kWireValues[i].id), i + 1);
        EXPECT_EQ(definitions[size_t(i)].ID, kWireValues[i].id) << i + 1;
        EXPECT_EQ(definitions[size_t(i)].Key, std::string(kWireValues[i].key)) << i + 1;
        EXPECT_EQ(definitions[size_t(i)].MsgType, TypeOfOrdinal(i + 1)) << i + 1;
    }

    BuildMediaDriverMessageTable();
    const std::shared_ptr<const TMediaDriverMessageTable> builtIn = MediaDriverMessages();
    for (int i = 0; i < MediaDriverMessageCount; ++i) {
        const TMediaDriverMessage& m = (*builtIn)[size_t(i)];
        EXPECT_EQ(int(m.ID), i + 1);
        EXPECT_EQ(m.MsgType, TypeOfOrdinal(i + 1)) << i + 1;
        EXPECT_EQ(m.Msg, GetLocalizedText(QString::fromLatin1(kWireValues[i].key))) << i + 1;
        EXPECT_FALSE(m.Msg.isEmpty()) << i + 1;
    }
    EXPECT_TRUE((*builtIn)[7].Msg.startsWith(QStringLiteral("Como o driver")));

    // The translation module takes the pack when it is made again.
    FreeTranslationModule();
    InstallPack(PackWithMessages());
    EnsureTranslationModule();
    for (const char* language : {"en-US", "pt-BR"}) {
        SetCurrentLanguage(QString::fromLatin1(language));
        const std::shared_ptr<const TMediaDriverMessageTable> table = MediaDriverMessages();
        const QString prefix = QString::fromLatin1(language).left(2) + QLatin1Char(' ');
        for (int i = 0; i < MediaDriverMessageCount; ++i) {
            EXPECT_EQ((*table)[size_t(i)].Msg, prefix + QString::fromLatin1(kWireValues[i].key))
                << language << i + 1;
            EXPECT_EQ(int((*table)[size_t(i)].ID), i + 1);
            EXPECT_EQ((*table)[size_t(i)].MsgType, TypeOfOrdinal(i + 1));
        }
    }
    // A reader that took the table before the changes keeps it whole, in the language it had.
    EXPECT_TRUE((*builtIn)[0].Msg.startsWith(QStringLiteral("O seu equipamento")));
}

TEST(MediaDriverMessages, ATableOfAnotherSizeRaisesItsText) {
    const std::span<const TMediaDriverMessageDefinition> definitions = MediaDriverMessageDefinitions();
    std::vector<TMediaDriverMessageDefinition> longer(definitions.begin(), definitions.end());
    longer.push_back(definitions.front());
    using TDefinitions = std::span<const TMediaDriverMessageDefinition>;
    for (const TDefinitions wrong : {definitions.first(28), TDefinitions(longer)}) {
        try {
            MakeMediaDriverMessageTable(wrong);
            ADD_FAILURE() << wrong.size();
        } catch (const EProgrammerError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Media driver message table items error"));
        }
    }
}

} // namespace
