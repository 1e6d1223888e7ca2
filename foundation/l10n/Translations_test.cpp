#include "foundation/l10n/Translations.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TTranslationEntry Text(const char* key, std::initializer_list<const char*> texts) {
    TTranslationEntry entry{QString::fromUtf8(key), {}};
    for (const char* text : texts)
        entry.Texts.append(QString::fromUtf8(text));
    return entry;
}

// Two languages; "IDS_2" is only in language 1, "ids_1" repeats "IDS_1" in another case.
void FillTwoLanguages(TTranslations& lang) {
    lang.LanguageNames = {QStringLiteral("English"), QStringLiteral("Deutsch")};
    lang.Lists[tlStrings] = {Text("IDS_1", {"One", "Eins"}), Text("IDS_2", {"Two", ""}),
                             Text("ids_1", {"Shadowed", "Verdeckt"}), Text("Ключ", {"Key", "Schlüssel"})};
    lang.Lists[tlCaptions] = {Text("btnOK.text", {"OK", "Gut"})};
}

TEST(TranslationsTest, FindsTheFirstEntryOfAKeyWithoutRegardToLetterCase) {
    TTranslations lang;
    FillTwoLanguages(lang);
    lang.ActiveLanguage = 2;
    const struct {
        TTranslationListKind kind;
        const char16_t* key;
        const char* expected;
    } cases[] = {
        {tlStrings, u"IDS_1", "Eins"},     {tlStrings, u"ids_1", "Eins"},
        {tlStrings, u"Ids_1", "Eins"},     {tlStrings, u"IDS_2", "Two"}, // empty in 2: language 1
        {tlStrings, u"IDS_3", ""},         {tlStrings, u"", ""},
        {tlStrings, u"Ключ", "Schlüssel"}, {tlStrings, u"ключ", ""}, // only A to Z fold
        {tlStrings, u"btnOK.text", ""},    {tlCaptions, u"BTNOK.TEXT", "Gut"},
        {tlHints, u"IDS_1", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lang.GetText(c.kind, QString::fromUtf16(c.key)), QString::fromUtf8(c.expected))
            << QString::fromUtf16(c.key).toStdString();
}

TEST(TranslationsTest, LooksUpTheListAsItIsAfterEveryKindOfChange) {
    TTranslations lang;
    FillTwoLanguages(lang);
    const QString one = QStringLiteral("IDS_1");
    ASSERT_EQ(lang.GetText(tlStrings, one), QStringLiteral("One"));

    // A key changed in place, an entry put before it, a list replaced, emptied and filled again:
    // each lookup answers from the list as it stands.
    lang.Lists[tlStrings][0].Key = QStringLiteral("IDS_9");
    EXPECT_EQ(lang.GetText(tlStrings, one), QStringLiteral("Shadowed"));
    EXPECT_EQ(lang.GetText(tlStrings, QStringLiteral("ids_9")), QStringLiteral("One"));

    lang.Lists[tlStrings].prepend(Text("IDS_1", {"Before", "Vorher"}));
    EXPECT_EQ(lang.GetText(tlStrings, one), QStringLiteral("Before"));

    lang.Lists[tlStrings][0].Texts[0] = QStringLiteral("Edited");
    EXPECT_EQ(lang.GetText(tlStrings, one), QStringLiteral("Edited"));

    lang.Lists[tlStrings].removeFirst();
    EXPECT_EQ(lang.GetText(tlStrings, one), QStringLiteral("Shadowed"));

    const TTranslationList saved = lang.Lists[tlStrings];
    lang.Lists[tlStrings] = {Text("IDS_1", {"Replaced", "Ersetzt"})};
    EXPECT_EQ(lang.GetText(tlStrings, one), QStringLiteral("Replaced"));

    lang.Lists[tlStrings].clear();
    EXPECT_EQ(lang.GetText(tlStrings, one), QString());

    lang.Lists[tlStrings] = saved;
    EXPECT_EQ(lang.GetText(tlStrings, one), QStringLiteral("Shadowed"));
    lang.Lists = {};
    EXPECT_EQ(lang.GetText(tlStrings, one), QString());
}

TEST(TranslationsTest, AnswersLookupsFromSeveralThreadsAtOnce) {
    TTranslations lang;
    lang.LanguageNames = {QStringLiteral("English")};
    for (int i = 0; i < 500; ++i)
        lang.Lists[tlStrings].append({QStringLiteral("IDS_%1").arg(i), {QStringLiteral("Text %1").arg(i)}});
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&lang, &wrong, t] {
            for (int i = 0; i < 500; ++i) {
                if (lang.GetText(tlStrings, QStringLiteral("ids_%1").arg(i)) !=
                    QStringLiteral("Text %1").arg(i))
                    ++wrong[size_t(t)];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

} // namespace
