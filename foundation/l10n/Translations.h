// TTranslations, TTranslationDispatcher and TTranslationResource: the translation components
// that hold the user texts of one form or data module in every language of a language pack.
//
// Contract:
//  1. A TTranslations belongs to one owner (a form, frame or data module), named by its class
//     chain: the owner's own class first, then each of the program's own base classes (framework
//     classes are left out). A component without a class chain has no owner.
//  2. Texts are kept in twelve property lists (`TTranslationListKind`). An entry is a key and one
//     text per language: "IDS_" keys in the strings list, "component.property" keys (for example
//     "btnOK.text") in the lists of form texts. Language numbers count from 1.
//  3. `GetTextOrDefault` never raises: a key that no language holds yields the empty text. Keys
//     are compared without regard to ASCII letter case.
//  4. A TTranslationDispatcher links components and hands them its active language, default
//     language and use-default-language switch. It does not own the components; a component
//     unlinks itself when it is destroyed.
//  5. `TTranslationResource::Parse` reads the inflated translation data of a language pack (layout
//     in LanguagePack.h). It is outside data: every length is checked and a malformed resource is
//     refused as a whole (the result is empty and `Parse` returns false); it never raises.
//  6. Objects live on the thread that created them (the main thread for the program's forms).
//     Other threads may call `GetText` and `GetTextOrDefault` while the owner thread changes the
//     active language; loading or merging texts happens on the owner thread before the component
//     is shared.
//  7. `GetText` finds its key through an index of each list by key, built on the first lookup
//     after the list changed and guarded by a lock of its own. The index holds a reference to
//     the list it was built from, so that any later change of the list, which then copies it
//     first, is seen as a list the index does not describe.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

enum TTranslationListKind {
    tlCaptions,
    tlHints,
    tlDisplayLabels,
    tlFonts,
    tlMultiLines,
    tlDialogCaptions,
    tlStrings,
    tlOtherStrings,
    tlLocales,
    tlCollections,
    tlCharsets,
    tlListItems,
};
constexpr int TranslationListKindCount = 12;

struct TTranslationEntry {
    QString Key;
    // Texts[0] is language 1.
    QStringList Texts;

    friend bool operator==(const TTranslationEntry&, const TTranslationEntry&) = default;
};

using TTranslationList = QList<TTranslationEntry>;

// Keys are compared without regard to ASCII letter case, in lookups and merges alike.
bool SameTranslationKey(const QString& a, const QString& b);
using TTranslationLists = std::array<TTranslationList, TranslationListKindCount>;

// The translations of one owner class as a language pack stores them.
struct TTranslationSection {
    TTranslationLists Lists;
};

class TTranslationResource {
public:
    // Reads the inflated resource; false (and an empty resource) when it is malformed.
    bool Parse(const QByteArray& data);
    // The inverse of Parse, used to build language packs.
    QByteArray Serialize() const;

    QStringList LanguageNames;
    // Sections by owner class name.
    QHash<QString, TTranslationSection> Sections;
};

class TTranslationDispatcher;

class TTranslations {
public:
    // `ownerClassChain` empty: a component without an owner.
    explicit TTranslations(QStringList ownerClassChain = {});
    ~TTranslations();
    TTranslations(const TTranslations&) = delete;
    TTranslations& operator=(const TTranslations&) = delete;

    const QStringList& OwnerClassChain() const { return ownerClassChain_; }
    bool HasOwner() const { return !ownerClassChain_.isEmpty(); }

    // Links the component to a dispatcher (or unlinks it with nullptr); the dispatcher's link
    // event fires and the component takes the dispatcher's language settings.
    void SetDispatcher(TTranslationDispatcher* dispatcher);
    TTranslationDispatcher* Dispatcher() const { return dispatcher_; }

    QStringList LanguageNames;
    TTranslationLists Lists;
    // Atomic because other threads look texts up while the main thread changes the language.
    std::atomic<int> ActiveLanguage{1};
    std::atomic<int> DefaultLanguage{1};
    std::atomic<bool> UseDefaultLanguage{false};
    // Called by ApplyToOwner: the owner puts the texts of the active language on its controls.
    std::function<void(const TTranslations&)> OnApply;

    // Replaces every list and the languages with the section of `ownerClass` (lists stay empty
    // when the resource has no such section).
    void LoadSection(const TTranslationResource& resource, const QString& ownerClass);
    // Loads the section of the owner's own class (the direct load of a component).
    void LoadAll(const TTranslationResource& resource);
    // The text of `key` in list `kind` with the language fall-backs; empty when none holds it.
    QString GetText(TTranslationListKind kind, const QString& key) const;
    QString GetTextOrDefault(const QString& key) const { return GetText(tlStrings, key); }
    // Rebuilds the owner's texts for the active language.
    void ApplyToOwner() const;

private:
    friend class TTranslationDispatcher;
    QString TextOf(const TTranslationEntry& entry, int language) const;

    QStringList ownerClassChain_;
    TTranslationDispatcher* dispatcher_ = nullptr;

    struct KeyIndex;
    mutable std::mutex indexLock_;
    mutable std::array<std::unique_ptr<const KeyIndex>, TranslationListKindCount> indexes_;
};

class TTranslationDispatcher {
public:
    TTranslationDispatcher() = default;
    ~TTranslationDispatcher();
    TTranslationDispatcher(const TTranslationDispatcher&) = delete;
    TTranslationDispatcher& operator=(const TTranslationDispatcher&) = delete;

    // Fires whenever a component links itself to the dispatcher.
    std::function<void(TTranslations&)> OnLinkToDispatcher;

    const QList<TTranslations*>& Components() const { return components_; }
    QStringList LanguageNames;

    int ActiveLanguage() const { return activeLanguage_; }
    // Passes the language on to every linked component and lets each apply it.
    void SetActiveLanguage(int language);
    int DefaultLanguage() const { return defaultLanguage_; }
    void SetDefaultLanguage(int language);
    bool UseDefaultLanguage() const { return useDefaultLanguage_; }
    void SetUseDefaultLanguage(bool use);

    // Every linked component loads all its translations; the dispatcher takes the languages of
    // the first one.
    void LoadAll(const TTranslationResource& resource);

private:
    friend class TTranslations;
    void Link(TTranslations* component);
    void Unlink(TTranslations* component);

    QList<TTranslations*> components_;
    int activeLanguage_ = 1;
    int defaultLanguage_ = 1;
    bool useDefaultLanguage_ = false;
};
