/*
 * Checks what the translation module answers from its compiled-in tables. Texts are looked up
 * through GetLocalizedText, which makes the module when needed, or read from the module itself
 * after EnsureTranslationModule, since D_Traducao gives null until then. Form tables are loaded
 * into separate TTranslations objects to show that they stay apart from the shared one.
 */
#include "foundation/l10n/DTraducao.h"

#include "foundation/l10n/TestPack.h"

namespace {

using BuiltInTextTest = LocalizationTest;

TEST_F(BuiltInTextTest, answers_the_built_in_portuguese_texts_without_a_language_pack) {
    const struct {
        const char* key;
        const char16_t* text;
    } cases[] = {
        {"IDS_0000", u"Preto"},
        {"IDS_4018", u"Erro de conexão"},
        {"IDS_48013", u"Nativo"},
        {"IDS_80004", u"Confirmação"},
        {"IDS_11000", u"%d Hora(s), %d Minuto(s) e %d Segundo(s)"},
        // Inner quotes survive the table.
        {"IDS_10016", u"Atenção: A configuração de compressão de vídeo do Encoder no seu equipamento deve "
                      u"estar configurada em "
                      u"\"MPEG4 Compliant\""},
        {"IDS_300001", u""},
        {"IDS_99999999", u""},
        {"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetLocalizedText(QString::fromLatin1(c.key)), QString::fromUtf16(c.text)) << c.key;
}

// Index 0 stands for no choice made yet; choosing the empty ID moves it to 1, the built-in
// language, although the current ID stays empty.
TEST_F(BuiltInTextTest, language_choice_without_a_pack_keeps_the_built_in_language) {
    EXPECT_EQ(GetCurrentLanguageIndex(), 0);
    SetCurrentLanguage(QString());
    EXPECT_EQ(GetCurrentLanguageIndex(), 1);
    EXPECT_TRUE(GetCurrentLanguageID().isEmpty());
    EXPECT_EQ(GetLocalizedText(QStringLiteral("IDS_0000")), QStringLiteral("Preto"));
    // The lookup above has made sure that the module exists, so the pointer can be used here.
    EXPECT_EQ(D_Traducao()->LgDispatcher.ActiveLanguage(), 1);
    EXPECT_FALSE(D_Traducao()->LgDispatcher.UseDefaultLanguage());
}

TEST_F(BuiltInTextTest, holds_the_dialog_captions_and_the_forms_own_tables) {
    EnsureTranslationModule();
    EXPECT_EQ(D_Traducao()->LgTraducao.GetText(tlDialogCaptions, QStringLiteral("No To All")),
              QStringLiteral("N&o to All"));

    TTranslations player({QStringLiteral("TF_Player")});
    LoadBuiltInTranslations(player, QStringLiteral("TF_Player"));
    EXPECT_EQ(player.GetTextOrDefault(QStringLiteral("IDS_3")), QStringLiteral("%s - Media Player"));
    // Form-local keys are the form's own: the shared table does not answer them.
    EXPECT_EQ(GetLocalizedText(QStringLiteral("IDS_3")), QString());

    TTranslations unknown({QStringLiteral("TF_NoSuchForm")});
    LoadBuiltInTranslations(unknown, QStringLiteral("TF_NoSuchForm"));
    EXPECT_EQ(unknown.GetTextOrDefault(QStringLiteral("IDS_3")), QString());
}

TEST_F(BuiltInTextTest, every_shared_key_has_a_text_and_appears_once) {
    EnsureTranslationModule();
    const TTranslationList& strings = D_Traducao()->LgTraducao.Lists[tlStrings];
    EXPECT_GT(strings.size(), 200);
    QSet<QString> seen;
    for (const TTranslationEntry& entry : strings) {
        EXPECT_TRUE(entry.Key.startsWith(QLatin1String("IDS_"))) << qPrintable(entry.Key);
        // A lookup gives the empty text for an unknown key too, so an entry with an empty text
        // could not be told from a missing one.
        EXPECT_FALSE(entry.Texts.value(0).isEmpty()) << qPrintable(entry.Key);
        // Tested before the insert, so the first occurrence passes and a repeat is reported.
        EXPECT_FALSE(seen.contains(entry.Key)) << qPrintable(entry.Key);
        seen.insert(entry.Key);
    }
}

} // namespace
