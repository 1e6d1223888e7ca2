/*
 * Checks text lookup in four steps: which entry and language answer a key, which failed lookups
 * the miss observer hears, whether lookups follow later edits of a list, and whether several
 * threads can look up at once. The first three tests start from the same small two-language
 * fixture. The observer is set through a free function rather than on a component, so the test
 * that sets it also removes it.
 */
#include "foundation/l10n/Translations.h"

#include "foundation/l10n/TranslationMisses.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The position in `texts` gives the language: {"One", "Eins"} puts "One" in language 1 and "Eins"
// in language 2.
TTranslationEntry Text(const char* key, std::initializer_list<const char*> texts) {
    TTranslationEntry entry{QString::fromUtf8(key), {}};
    for (const char* text : texts)
        entry.Texts.append(QString::fromUtf8(text));
    return entry;
}

// Two languages; "IDS_2" is only in language 1, "ids_1" repeats "IDS_1" in another case.
void FillTwoLanguages(TTranslations& lang) {
    lang.LanguageNames = {QStringLiteral("English"), QStringLiteral("Deutsch")};
    // Order matters here: "ids_1" stands after "IDS_1", so its texts show up only once the first
    // entry is renamed or removed.
    lang.Lists[tlStrings] = {Text("IDS_1", {"One", "Eins"}), Text("IDS_2", {"Two", ""}),
                             Text("ids_1", {"Shadowed", "Verdeckt"}), Text("Ключ", {"Key", "Schlüssel"})};
    lang.Lists[tlCaptions] = {Text("btnOK.text", {"OK", "Gut"})};
}

TEST(TranslationsTest, FindsTheFirstEntryOfAKeyWithoutRegardToLetterCase) {
    TTranslations lang;
    FillTwoLanguages(lang);
    // With language 2 active, "Two" for IDS_2 can only come from a fall-back, while "Eins" shows a
    // direct hit.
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

TEST(TranslationsTest, TheMissObserverHearsEachTextTheStringsLackAndWhetherItWasAProbe) {
    TTranslations lang({QStringLiteral("TF_Form"), QStringLiteral("TF_Base")});
    FillTwoLanguages(lang);
    QStringList heard;
    // The lambda writes to the local `heard`, so it must be removed before this test returns.
    SetTranslationMissObserver([&heard](const QStringList& Owner, const QString& Key, bool Probe) {
        heard.append(Owner.join(u'/') + u' ' + Key + (Probe ? QStringLiteral(" probe") : QString()));
    });
    // A hit: it must leave no line in `heard`.
    lang.GetText(tlStrings, QStringLiteral("IDS_1"));
    lang.GetText(tlStrings, QStringLiteral("IDS_9"));
    // Another list's lookup is a step towards the strings, not a miss of its own.
    lang.GetText(tlCaptions, QStringLiteral("lblTitle.text"));
    {
        // Marks lookups as probes only while it lives; the btnOK.text lookup after the block is
        // heard without the mark.
        const TTranslationProbe probe;
        lang.GetText(tlStrings, QStringLiteral("lblTitle.text"));
    }
    // This key exists in the captions list, yet it counts as a miss because the strings list lacks
    // it.
    lang.GetText(tlStrings, QStringLiteral("btnOK.text"));
    // An owner without texts misses every key.
    TTranslations empty({QStringLiteral("TF_Empty")});
    empty.GetText(tlStrings, QStringLiteral("IDS_1"));
    SetTranslationMissObserver(nullptr);
    // Would add a fifth line to `heard` if the observer were still set.
    lang.GetText(tlStrings, QStringLiteral("IDS_8"));
    EXPECT_EQ(heard,
              (QStringList{QStringLiteral("TF_Form/TF_Base IDS_9"),
                           QStringLiteral("TF_Form/TF_Base lblTitle.text probe"),
                           QStringLiteral("TF_Form/TF_Base btnOK.text"), QStringLiteral("TF_Empty IDS_1")}));
}

TEST(TranslationsTest, LooksUpTheListAsItIsAfterEveryKindOfChange) {
    TTranslations lang;
    FillTwoLanguages(lang);
    const QString one = QStringLiteral("IDS_1");
    // This first lookup builds the index, so the changes below are tested against one that already
    // exists.
    ASSERT_EQ(lang.GetText(tlStrings, one), QStringLiteral("One"));

    // A key changed in place, an entry put before it, a list replaced, emptied and filled again:
    // each lookup answers from the list as it stands.
    lang.Lists[tlStrings][0].Key = QStringLiteral("IDS_9");
    // With the first entry renamed to IDS_9, the third entry, "ids_1", becomes the first match.
    EXPECT_EQ(lang.GetText(tlStrings, one), QStringLiteral("Shadowed"));
    EXPECT_EQ(lang.GetText(tlStrings, QStringLiteral("ids_9")), QStringLiteral("One"));

    lang.Lists[tlStrings].prepend(Text("IDS_1", {"Before", "Vorher"}));
    EXPECT_EQ(lang.GetText(tlStrings, one), QStringLiteral("Before"));

    // Only a text changes here, not a key; an answer from the list as last indexed would still be
    // "Before".
    lang.Lists[tlStrings][0].Texts[0] = QStringLiteral("Edited");
    EXPECT_EQ(lang.GetText(tlStrings, one), QStringLiteral("Edited"));

    lang.Lists[tlStrings].removeFirst();
    EXPECT_EQ(lang.GetText(tlStrings, one), QStringLiteral("Shadowed"));

    // Holds IDS_9, IDS_2, ids_1 and the Cyrillic key, so putting it back later yields "Shadowed"
    // again.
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
    // No lookup runs before the threads start, so they also compete to build the index. Keys are
    // stored as "IDS_" and asked for as "ids_", so each hit depends on case folding.
    for (int i = 0; i < 500; ++i)
        lang.Lists[tlStrings].append({QStringLiteral("IDS_%1").arg(i), {QStringLiteral("Text %1").arg(i)}});
    std::vector<std::thread> threads;
    // One counter per thread, so the counts need no lock; they are read only after the joins.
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
