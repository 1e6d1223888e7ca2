#include "media/codecs/MediaDriverMessages.h"

#include "foundation/l10n/TestPack.h"
#include "foundation/l10n/Translations.h"
#include "foundation/util/GeneralFunctions.h"

#include <gtest/gtest.h>

namespace {

// Ordinal -> identifier, type and key, as the table fixes them.
struct Row {
    TMediaDriverMessageID id;
    TMediaDriverMessageType type;
    const char* key;
};
const Row kTable[] = {
    {midNotSupFrameRateResolutionImageQuality, cmtInfo, "IDS_10000"},
    {midConfigFrameRateResolutionImageQuality, cmtInfo, "IDS_10001"},
    {midObsFrameRateResolutionImageQuality, cmtInfo, "IDS_10002"},
    {midNotSupResolutionImageQuality, cmtInfo, "IDS_10003"},
    {midConfigResolutionImageQuality, cmtInfo, "IDS_10004"},
    {midObsResolutionImageQuality, cmtInfo, "IDS_10005"},
    {midNotSupHTTPPushFrameRateResolutionImageQuality, cmtInfo, "IDS_10006"},
    {midFrameRateLimiter, cmtAttention, "IDS_10007"},
    {midNotSupFrameRate, cmtInfo, "IDS_10008"},
    {midObsFrameRate, cmtInfo, "IDS_10009"},
    {midNotSupImageQuality, cmtInfo, "IDS_10010"},
    {midConfigImageQuality, cmtInfo, "IDS_10011"},
    {midObsImageQuality, cmtInfo, "IDS_10012"},
    {midNotSupFrameRateImageQuality, cmtInfo, "IDS_10013"},
    {midConfigFrameRateImageQuality, cmtInfo, "IDS_10014"},
    {midObsFrameRateImageQuality, cmtInfo, "IDS_10015"},
    {midNotSupResolution, cmtInfo, "IDS_10021"},
    {midConfigResolution, cmtInfo, "IDS_10022"},
    {midObsResolution, cmtInfo, "IDS_10023"},
    {midMPEG4Compliant, cmtAttention, "IDS_10016"},
    {midConfigMJPEG, cmtAttention, "IDS_10017"},
    {midConfigMPEG4, cmtAttention, "IDS_10018"},
    {midConfigH264, cmtAttention, "IDS_10024"},
    {midConfigH265, cmtAttention, "IDS_10028"},
    {midNotSupNativeMJPEG, cmtAttention, "IDS_10019"},
    {midStreamMethodTCP, cmtAttention, "IDS_10020"},
    {midDisableRTSP, cmtAttention, "IDS_10025"},
    {midEnableRTSP, cmtAttention, "IDS_10026"},
    {midDisableHTTPTransport, cmtAttention, "IDS_10027"},
};

// English (1) and Portuguese (Brazil) (2) with a text of each language for every key.
TLanguagePack PackWithMessages() {
    TTranslationResource resource;
    resource.LanguageNames = {QStringLiteral("English"), QStringLiteral("Portuguese (Brazil)")};
    TTranslationList& strings = resource.Sections[QStringLiteral("TD_Traducao")].Lists[tlStrings];
    for (const Row& row : kTable) {
        const QString key = QString::fromLatin1(row.key);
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
    ASSERT_EQ(std::size(kTable), size_t(MediaDriverMessageCount));
    BuildMediaDriverMessageTable();
    const std::shared_ptr<const TMediaDriverMessageTable> builtIn = MediaDriverMessages();
    for (int i = 0; i < MediaDriverMessageCount; ++i) {
        const TMediaDriverMessage& m = (*builtIn)[size_t(i)];
        EXPECT_EQ(int(m.ID), i + 1);
        EXPECT_EQ(m.ID, kTable[i].id) << i + 1;
        EXPECT_EQ(m.MsgType, kTable[i].type) << i + 1;
        EXPECT_EQ(MediaDriverMessageDefinitions()[size_t(i)].Key, std::string(kTable[i].key)) << i + 1;
        EXPECT_EQ(m.Msg, GetLocalizedText(QString::fromLatin1(kTable[i].key))) << i + 1;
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
            EXPECT_EQ((*table)[size_t(i)].Msg, prefix + QString::fromLatin1(kTable[i].key))
                << language << i + 1;
            EXPECT_EQ((*table)[size_t(i)].ID, kTable[i].id);
            EXPECT_EQ((*table)[size_t(i)].MsgType, kTable[i].type);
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
