/*
 * Checks the path from a pack to the texts a form shows: reading the file, choosing a language,
 * merging class levels and keeping the built-in texts when a resource cannot be used. The tests
 * share PackWithTexts, a small pack whose entries are chosen so that each rule gives a visibly
 * different text. Most install it through the fixture before the translation module is created,
 * then change the language and compare texts; the file test works on the serialized bytes
 * directly.
 */
#include "foundation/l10n/LocalizationResources.h"

#include "foundation/l10n/TestPack.h"
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/UtilTexts.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// These class names double as section names in the resource; the form under test lists Derived
// before Base.
const QString Base = QStringLiteral("TF_Base");
const QString Derived = QStringLiteral("TF_Derived");

// English (1) and Portuguese (Brazil) (2), Portuguese by default, with the shared table and a
// derived form whose base form has its own section.
TLanguagePack PackWithTexts() {
    TTranslationResource resource;
    resource.LanguageNames = {QStringLiteral("English"), QStringLiteral("Portuguese (Brazil)")};
    TTranslationLists& shared = resource.Sections[QStringLiteral("TD_Traducao")].Lists;
    // IDS_5000 has an empty English text on purpose, so that only the fallback to the default
    // language can supply one.
    shared[tlStrings] = {
        Entry(QStringLiteral("IDS_0000"), {QStringLiteral("Black"), QStringLiteral("Preto")}),
        Entry(QStringLiteral("IDS_5000"), {QString(), QStringLiteral("Só no padrão")})};
    TTranslationLists& base = resource.Sections[Base].Lists;
    base[tlCaptions] = {
        Entry(QStringLiteral("btnOK.text"), {QStringLiteral("OK"), QStringLiteral("OK")}),
        Entry(QStringLiteral("lblTitle.text"), {QStringLiteral("Base"), QStringLiteral("Base")})};
    base[tlStrings] = {
        Entry(QStringLiteral("IDS_1"), {QStringLiteral("From base"), QStringLiteral("Da base")})};
    TTranslationLists& derived = resource.Sections[Derived].Lists;
    // LBLTITLE.text differs from the base form's key in letter case alone, so the merge must treat
    // both as one key, while lblExtra.text exists only here and must be appended.
    derived[tlCaptions] = {
        Entry(QStringLiteral("LBLTITLE.text"), {QStringLiteral("Derived"), QStringLiteral("Derivado")}),
        Entry(QStringLiteral("lblExtra.text"), {QStringLiteral("Extra"), QStringLiteral("Extra")})};

    TLanguagePack pack = TwoLanguagePack();
    pack.DefaultLanguageID = QStringLiteral("pt-BR");
    // Stored under number 1, the number of lmLibrary, and compressed, because the loader inflates
    // what the pack delivers before parsing it.
    pack.Modules.insert(GetLocalizationModuleNumber(lmLibrary), CompressBytes(resource.Serialize()));
    return pack;
}

using LanguagePackTest = LocalizationTest;

TEST_F(LanguagePackTest, pack_texts_follow_the_current_language_with_default_language_fallback) {
    InstallPack(PackWithTexts());
    EnsureTranslationModule();
    EXPECT_TRUE(D_Traducao()->LgDispatcher.UseDefaultLanguage());
    // The default ID "pt-BR" has language number 2 in this pack, and LoadToDispatcher hands that
    // number over.
    EXPECT_EQ(D_Traducao()->LgDispatcher.DefaultLanguage(), 2);
    EXPECT_EQ(D_Traducao()->LgDispatcher.LanguageNames.size(), 2);

    // The letter case differs from the pack's IDs here and in the later "pt-br", so a
    // case-sensitive lookup would fall back to another language.
    SetCurrentLanguage(QStringLiteral("EN-US"));
    EXPECT_EQ(GetLocalizedText(QStringLiteral("IDS_0000")), QStringLiteral("Black"));
    EXPECT_EQ(GetLocalizedText(QStringLiteral("IDS_5000")), QStringLiteral("Só no padrão"));
    SetCurrentLanguage(QStringLiteral("pt-br"));
    EXPECT_EQ(GetLocalizedText(QStringLiteral("IDS_0000")), QStringLiteral("Preto"));
    // The pack's table replaces the built-in one.
    EXPECT_EQ(GetLocalizedText(QStringLiteral("IDS_4018")), QString());
}

TEST_F(LanguagePackTest, helpers_below_the_translation_layer_follow_the_language_after_the_start) {
    InstallPack(PackWithTexts());
    // The language is chosen before the module exists, so only the number is stored. Getting
    // "Black" after CreateTranslationModule shows that the module starts in the language already
    // chosen.
    SetCurrentLanguage(QStringLiteral("en-US"));
    // Before the start and after the stop the helpers keep to their own few built-in texts.
    EXPECT_EQ(UtilText(QStringLiteral("IDS_0000")), QString());
    CreateTranslationModule();
    EXPECT_EQ(UtilText(QStringLiteral("IDS_0000")), QStringLiteral("Black"));
    FreeTranslationModule();
    EXPECT_EQ(UtilText(QStringLiteral("IDS_0000")), QString());
}

TEST_F(LanguagePackTest, a_derived_form_gets_its_base_texts_first_and_overrides_equal_keys) {
    InstallPack(PackWithTexts());
    EnsureTranslationModule();
    int applied = 0;
    TTranslations form({Derived, Base});
    // The built-in entry is replaced twice, "Built in" by "Base" and then "Base" by "Derived", and
    // keeps position 0. btnOK.text is appended at the base level and lblExtra.text at the derived
    // level, which gives the expected order.
    form.Lists[tlCaptions] = {Entry(QStringLiteral("lblTitle.text"), {QStringLiteral("Built in")})};
    form.OnApply = [&](const TTranslations&) { ++applied; };
    // Linking to the dispatcher loads and applies the texts, so OnApply has to be set before this
    // line to be counted.
    form.SetDispatcher(&D_Traducao()->LgDispatcher);

    const QList<TTranslationEntry> expected = {
        Entry(QStringLiteral("lblTitle.text"), {QStringLiteral("Derived"), QStringLiteral("Derivado")}),
        Entry(QStringLiteral("btnOK.text"), {QStringLiteral("OK"), QStringLiteral("OK")}),
        Entry(QStringLiteral("lblExtra.text"), {QStringLiteral("Extra"), QStringLiteral("Extra")})};
    // The derived entry takes the place of the matching entry, whatever its letter case.
    EXPECT_EQ(form.Lists[tlCaptions][0].Texts, expected[0].Texts);
    // Whole entries are compared from position 1 on. At position 0 only the texts are, since the
    // replacing entry brought its own key spelling, "LBLTITLE.text".
    EXPECT_EQ(form.Lists[tlCaptions].mid(1), expected.mid(1));
    EXPECT_EQ(form.GetTextOrDefault(QStringLiteral("IDS_1")), QStringLiteral("From base"));
    // Two class levels were merged, yet the owner was told once.
    EXPECT_EQ(applied, 1);

    SetCurrentLanguage(QStringLiteral("pt-BR"));
    EXPECT_EQ(form.ActiveLanguage.load(), 2);
    EXPECT_EQ(form.GetText(tlCaptions, QStringLiteral("lblTitle.text")), QStringLiteral("Derivado"));
    EXPECT_EQ(applied, 2);
}

TEST_F(LanguagePackTest, entries_without_a_key_replace_the_first_keyless_entry) {
    TTranslations source, target;
    // Two empty keys count as equal. "new" therefore takes position 1, the first keyless entry,
    // ids_7 takes position 0 from IDS_7, and the keyless "second" stays where it is.
    source.Lists[tlStrings] = {Entry(QString(), {QStringLiteral("new")}), Entry(QStringLiteral("ids_7"), {})};
    target.Lists[tlStrings] = {Entry(QStringLiteral("IDS_7"), {QStringLiteral("old")}), Entry(QString(), {}),
                               Entry(QString(), {QStringLiteral("second")})};
    MergeTranslations(source, target);
    EXPECT_EQ(target.Lists[tlStrings],
              (TTranslationList{source.Lists[tlStrings][1], source.Lists[tlStrings][0],
                                Entry(QString(), {QStringLiteral("second")})}));
}

TEST_F(LanguagePackTest, a_resource_that_does_not_load_keeps_the_built_in_table) {
    const QByteArray valid = PackWithTexts().Modules.first();
    // The magic and a language count of 2 with no names after them: it inflates well and fails
    // only in parsing. The length 8 is given because the bytes contain zeros, which would
    // otherwise end the string early.
    QByteArray truncatedResource = CompressBytes(QByteArray("KLTR\x02\x00\x00\x00", 8));
    const struct {
        const char* name;
        QByteArray module;
    } cases[] = {
        {"not a zlib stream", QByteArray("not compressed at all")},
        {"cut short", valid.left(valid.size() / 2)},
        {"malformed after inflating", truncatedResource},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases) {
        // The language table is read once and then kept, so each case starts over before its own
        // pack goes in.
        Reset();
        TLanguagePack pack = PackWithTexts();
        pack.Modules[GetLocalizationModuleNumber(lmLibrary)] = c.module;
        InstallPack(pack);
        EXPECT_FALSE(TLocalizationResources(lmLibrary).Loaded()) << c.name;
        SetCurrentLanguage(QStringLiteral("en-US"));
        // The pack's language table is intact and en-US is selected, but the text is still
        // "Preto", because only the built-in Portuguese table is left to answer.
        EXPECT_EQ(GetLocalizedText(QStringLiteral("IDS_0000")), QStringLiteral("Preto")) << c.name;
        // LoadToDispatcher returns before it switches the default language on when nothing was
        // loaded.
        EXPECT_FALSE(D_Traducao()->LgDispatcher.UseDefaultLanguage()) << c.name;
    }
    InstallPack(PackWithTexts());
    // The pack is valid but holds module 1 only, and lmPlayer asks for number 8.
    EXPECT_FALSE(TLocalizationResources(lmPlayer).Loaded());
    EXPECT_TRUE(TLocalizationResources(lmLibrary).Loaded());
}

TEST_F(LanguagePackTest, pack_file_round_trips_and_refuses_damaged_files) {
    const TLanguagePack pack = PackWithTexts();
    const QByteArray bytes = pack.Serialize();
    TLanguagePack read;
    ASSERT_TRUE(read.Parse(bytes));
    // Comparing bytes covers each stored field at once; the counts below confirm that the content
    // was not simply empty on both sides.
    EXPECT_EQ(read.Serialize(), bytes);
    EXPECT_EQ(read.Languages.size(), 2);
    EXPECT_EQ(read.Modules.size(), 1);

    QByteArray forgedCount = bytes;
    // The language count follows the header and the default ID "pt-BR".
    const qsizetype countAt = 12 + 4 + 5;
    // The count starts at 12 + 4 + 5 = 21, and byte 24 is its highest one. The stored 2 becomes
    // 0x7F000002, still positive as a signed number but far more languages than the data can hold.
    forgedCount[countAt + 3] = '\x7f';
    // In order: the last byte missing, one byte too many, a wrong magic, the forged count and no
    // data at all.
    for (const QByteArray& damaged : {bytes.left(bytes.size() - 1), bytes + "x",
                                      QByteArray("KLPX") + bytes.mid(4), forgedCount, QByteArray()}) {
        EXPECT_FALSE(read.Parse(damaged));
        // The same object still held two languages from the good parse, so this also shows that a
        // refused parse leaves no earlier entries behind.
        EXPECT_TRUE(read.Languages.isEmpty());
    }
    EXPECT_FALSE(OpenLanguagePack(QStringLiteral("/nonexistent/Localization.klp")).has_value());

    // The file binding answers from the file as read.
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("Localization.klp")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the buffered bytes; the pack is opened by name next and must find the file
    // complete.
    file.close();
    const std::optional<TLocalizationLibraryEntryPoints> library = OpenLanguagePack(file.fileName());
    ASSERT_TRUE(library.has_value());
    EXPECT_EQ(library->GetDefaultLanguageID(), QStringLiteral("pt-BR"));
    const int32_t module = GetLocalizationModuleNumber(lmLibrary);
    QByteArray resource(library->GetLocalizationResourceSize(module), '\0');
    EXPECT_TRUE(library->GetLocalizationResourceData(module, resource));
    // The binding delivers the module still compressed, exactly as stored; inflating is left to
    // LoadLocalizationResource.
    EXPECT_EQ(resource, pack.Modules.value(module));
    EXPECT_TRUE(LanguagePackPath().endsWith(QLatin1String("/foundation/l10n/Localization.klp")));
}

} // namespace
