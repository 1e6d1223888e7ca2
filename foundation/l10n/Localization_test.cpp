/*
 * Checks how a language pack is accepted, how its language table is read, and how a language
 * change reaches subscribers. The language tests put an in-memory pack behind the library loader,
 * load the list from it and then read the process-wide state through free functions. The notifier
 * tests need no pack, since choosing an empty language ID is enough to start a round of calls. The
 * fixture resets the shared state before and after each test, and each test sets up what it needs
 * itself.
 */
#include "foundation/l10n/Localization.h"

#include "foundation/l10n/TestPack.h"

#include <stdexcept>

namespace {

using LanguageTableTest = LocalizationTest;

// Major and minor must match exactly, while the release number plays no part: 5.0.77 is accepted
// and 5.1.0 is not. The last case has the right version but lacks one entry point, which is enough
// to refuse the whole library.
TEST_F(LanguageTableTest, accepts_only_version_5_0_with_every_entry_point) {
    const struct {
        uint16_t major, minor, release;
        bool dropFlagData;
        bool accepted;
    } cases[] = {
        {5, 0, 0, false, true},  {5, 0, 77, false, true}, {5, 1, 0, false, false},
        {4, 0, 0, false, false}, {6, 0, 0, false, false}, {5, 0, 0, true, false},
    };
    for (const auto& c : cases) {
        TLanguagePack pack = TwoLanguagePack();
        pack.Major = c.major;
        pack.Minor = c.minor;
        pack.Release = c.release;
        const bool dropFlagData = c.dropFlagData;
        // The loader stays installed after this round of the loop ends, so it holds its own copies
        // of the pack and the flag.
        SetLocalizationLibraryLoader(
            [pack, dropFlagData]() -> std::optional<TLocalizationLibraryEntryPoints> {
                TLocalizationLibraryEntryPoints e = LanguagePackEntryPoints(pack, QStringLiteral("pt-BR"));
                if (dropFlagData)
                    e.GetLanguageCountryFlagData = nullptr;
                return e;
            });
        LoadLanguageList();
        const QString label =
            QStringLiteral("%1.%2.%3 drop=%4").arg(c.major).arg(c.minor).arg(c.release).arg(dropFlagData);
        EXPECT_EQ(LoadLocalizationLibrary().has_value(), c.accepted) << qPrintable(label);
        EXPECT_EQ(GetLanguageList().size(), c.accepted ? 2 : 0) << qPrintable(label);
        EXPECT_EQ(GetDefaultLanguageID(), c.accepted ? QStringLiteral("en-US") : QString())
            << qPrintable(label);
        // The index is 1 in both outcomes: en-US is language 1 of the accepted pack, and a refused
        // pack leaves 1 as well, so only the ID above tells them apart.
        EXPECT_EQ(GetDefaultLanguageIndex(), 1) << qPrintable(label);
    }
}

TEST_F(LanguageTableTest, reads_languages_flags_and_defaults_from_the_pack) {
    // The system ID differs in letter case from the pack's "pt-BR", so finding index 2 below also
    // proves that case is ignored.
    InstallPack(TwoLanguagePack(), QStringLiteral("PT-br"));
    ASSERT_EQ(GetLanguageList().size(), 2);
    // List positions count from 0 but language indexes from 1, so position 1 here is language
    // index 2.
    EXPECT_EQ(GetLanguageList()[1].Name, QStringLiteral("Portuguese (Brazil)"));
    EXPECT_EQ(GetLanguageList()[1].FlagBitmap, QByteArray("BR-FLAG"));
    EXPECT_EQ(GetDefaultLanguageIndex(), 1);
    EXPECT_EQ(GetDefaultSystemLanguageIndex(), 2);
    EXPECT_EQ(GetLanguageIndexByID(QStringLiteral("EN-us")), 1);
    EXPECT_EQ(GetLanguageIndexByID(QStringLiteral("de-DE")), -1);
    EXPECT_EQ(GetLanguageIDByIndex(2), QStringLiteral("pt-BR"));
    // Records that match nothing are the cleared record: the default language.
    const TLanguageIDData none = GetLanguageDataByIndex(9);
    EXPECT_EQ(none.ID, QStringLiteral("en-US"));
    EXPECT_EQ(none.Index, 1);
    EXPECT_TRUE(none.Name.isEmpty());
}

TEST_F(LanguageTableTest, set_current_language_falls_back_to_system_then_default_language) {
    TLanguagePack pack = TwoLanguagePack();
    pack.Languages.append(
        TLanguagePackLanguage{{QStringLiteral("ar-SA"), QStringLiteral("aRaBiC"), 178, 3}, {}});
    InstallPack(pack, QStringLiteral("pt-BR"));

    SetCurrentLanguage(QStringLiteral("AR-sa"));
    EXPECT_EQ(GetCurrentLanguageIndex(), 3);
    EXPECT_EQ(GetCurrentLanguageID(), QStringLiteral("ar-SA"));
    EXPECT_EQ(GetCurrentLanguageCharset(), 178);
    EXPECT_TRUE(IsCurrentLanguageRightToLeft());

    // An ID the pack lacks selects the system language, index 2, before the pack's default, index
    // 1, is considered.
    SetCurrentLanguage(QStringLiteral("xx-XX"));
    EXPECT_EQ(GetCurrentLanguageIndex(), 2);
    EXPECT_FALSE(IsCurrentLanguageRightToLeft());

    // The pack has no language "C", so neither the request nor the system gives a match and the
    // default language is what remains.
    InstallPack(pack, QStringLiteral("C"));
    SetCurrentLanguage(QString());
    EXPECT_EQ(GetCurrentLanguageIndex(), 1);
}

struct Subscriber {
    int calls = 0;
    bool raises = false;
    void Changed() {
        // Counted before the throw, so a raising subscriber still shows that it was reached.
        ++calls;
        if (raises)
            throw std::runtime_error("subscriber failed");
    }
    // Each call makes a new object, yet one made later unsubscribes an earlier one, because both
    // name the same instance and method.
    TLanguageChangeNotifyProcObject Method() {
        return TLanguageChangeNotifyProcObject::Of<&Subscriber::Changed>(this);
    }
};

// Outlives a single test, so a test that uses it must set it to zero first.
int staticCalls = 0;
void StaticSubscriber() {
    ++staticCalls;
}

using LanguageNotifierTest = LocalizationTest;

TEST_F(LanguageNotifierTest, a_raising_subscriber_does_not_keep_the_others_in_the_old_language) {
    // The raising subscriber comes first, so the counts of the other two prove that the round went
    // on after the exception.
    Subscriber first{0, true}, second, third;
    for (Subscriber* s : {&first, &second, &third})
        LanguageUpdateNotifier().Subscribe(s->Method(), niNo);
    EXPECT_NO_THROW(SetCurrentLanguage(QString()));
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(third.calls, 1);
}

TEST_F(LanguageNotifierTest, notify_if_already_active_calls_only_after_a_language_was_chosen) {
    staticCalls = 0;
    Subscriber early, late;
    LanguageUpdateNotifier().Subscribe(early.Method(), niYes);
    LanguageUpdateNotifier().Subscribe(&StaticSubscriber, niYes);
    EXPECT_EQ(early.calls, 0);
    EXPECT_EQ(staticCalls, 0);

    SetCurrentLanguage(QString());
    EXPECT_EQ(early.calls, 1);
    EXPECT_EQ(staticCalls, 1);

    // A language is active by now, so subscribing with niYes calls at once, without a language
    // change.
    LanguageUpdateNotifier().Subscribe(late.Method(), niYes);
    EXPECT_EQ(late.calls, 1);

    LanguageUpdateNotifier().Unsubscribe(early.Method());
    LanguageUpdateNotifier().Unsubscribe(&StaticSubscriber);
    // Removing a subscriber that was never added must leave the others subscribed.
    Subscriber never;
    LanguageUpdateNotifier().Unsubscribe(never.Method());
    SetCurrentLanguage(QString());
    EXPECT_EQ(early.calls, 1);
    EXPECT_EQ(staticCalls, 1);
    // One call came from subscribing and one from the second choice, which notifies although it
    // asks for the same language again.
    EXPECT_EQ(late.calls, 2);
}

} // namespace
