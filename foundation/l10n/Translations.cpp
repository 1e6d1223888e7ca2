/*
 * Reads and writes translation resources, holds the texts of each component and passes language
 * choices on to all linked components. Parse sorts the texts into sections by owner class; LoadAll
 * gives each component the section of its owner, and GetText finds a key there through an index
 * built on demand. A dispatcher and its components point at each other without owning, so each
 * clears the link when it is destroyed. Lookups of strings that find no text go to one
 * process-wide observer.
 */
#include "foundation/l10n/Translations.h"

#include "foundation/l10n/PackStream.h"
#include "foundation/l10n/TranslationMisses.h"
#include "foundation/util/GeneralFunctions.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace {

const QByteArray ResourceMagic = QByteArrayLiteral("KLTR");

// The smallest encoding of an entry: an empty key and at least one empty text.
constexpr qsizetype MinEntrySize = 8;

// On false the section may be half filled; Parse reads into a local table, so such a section never
// reaches the resource.
bool ReadSection(TPackReader& reader, int languageCount, TTranslationSection& section) {
    // A list takes at least 5 bytes: one for its kind and four for its entry count.
    const uint32_t listCount = reader.ReadCount(5);
    for (uint32_t l = 0; l < listCount && reader.Ok(); ++l) {
        const uint8_t kind = reader.ReadU8();
        // The kind indexes the array of lists, so it is checked before it is used.
        if (kind >= TranslationListKindCount)
            return false;
        const uint32_t entryCount = reader.ReadCount(MinEntrySize);
        TTranslationList& list = section.Lists[kind];
        // Entries are added to what is there, so a kind that occurs twice in a section ends up as
        // one list.
        list.reserve(list.size() + entryCount);
        for (uint32_t e = 0; e < entryCount && reader.Ok(); ++e) {
            TTranslationEntry entry;
            entry.Key = reader.ReadText();
            entry.Texts.reserve(languageCount);
            for (int t = 0; t < languageCount; ++t)
                entry.Texts.append(reader.ReadText());
            list.append(std::move(entry));
        }
    }
    return reader.Ok();
}

std::mutex missObserverLock;
TTranslationMissObserver missObserver;
std::atomic<bool> missObserved{false};
// A depth and not a flag, so that the end of an inner probe does not end the outer one.
thread_local int probeDepth = 0;

void ReportMiss(const QStringList& ownerClassChain, const QString& key) {
    if (!missObserved.load(std::memory_order_acquire))
        return;
    // Called through a copy after the lock is released, so an observer may replace itself without
    // a deadlock.
    TTranslationMissObserver observer;
    {
        const std::lock_guard<std::mutex> guard(missObserverLock);
        observer = missObserver;
    }
    if (observer)
        observer(ownerClassChain, key, probeDepth > 0);
}

} // namespace

void SetTranslationMissObserver(TTranslationMissObserver Observer) {
    const std::lock_guard<std::mutex> guard(missObserverLock);
    // Set inside the lock, so a lookup that already sees the flag waits for the lock and then
    // copies the new observer.
    missObserved.store(bool(Observer), std::memory_order_release);
    missObserver = std::move(Observer);
}

TTranslationProbe::TTranslationProbe() {
    ++probeDepth;
}

TTranslationProbe::~TTranslationProbe() {
    --probeDepth;
}

// The positions of a list's entries ordered by the hash of their keys (letter case folded), and
// within one hash by position, so that the first entry of a key is the first that matches.
struct TTranslations::KeyIndex {
    // The list the index describes; holding it keeps its entries as they were. Const, so that no
    // access copies it away from the list it shares.
    const TTranslationList List;
    std::vector<std::pair<uint32_t, qsizetype>> ByHash;

    explicit KeyIndex(const TTranslationList& list) : List(list) {
        ByHash.reserve(size_t(List.size()));
        for (qsizetype i = 0; i < List.size(); ++i)
            ByHash.emplace_back(HashTextNoCase(List[i].Key), i);
        std::sort(ByHash.begin(), ByHash.end());
    }

    // The index shares the list's storage, so a changed list has to move to storage of its own and
    // its address differs. Holding the share also keeps the old address from being reused by
    // another list.
    bool Describes(const TTranslationList& list) const {
        return List.constData() == list.constData() && List.size() == list.size();
    }

    // Position 0 sorts before all others of a hash, so with (7,2) and (7,5) the search for (7,0)
    // lands on (7,2). Different keys can share a hash, so the keys themselves are compared too.
    // The result points into the index's own list and lasts only as long as the index.
    const TTranslationEntry* Find(const QString& key) const {
        const uint32_t hash = HashTextNoCase(key);
        auto it = std::lower_bound(ByHash.cbegin(), ByHash.cend(), std::pair<uint32_t, qsizetype>(hash, 0));
        for (; it != ByHash.cend() && it->first == hash; ++it) {
            const TTranslationEntry& entry = List[it->second];
            if (SameTranslationKey(entry.Key, key))
                return &entry;
        }
        return nullptr;
    }
};

// Keys that are the same here must also have the same HashTextNoCase, or Find would miss them.
bool SameTranslationKey(const QString& a, const QString& b) {
    return SameTextAscii(a, b);
}

// The members are emptied first and filled only after the last check, so failed data leaves an
// empty resource, neither the old content nor half of the new.
bool TTranslationResource::Parse(const QByteArray& data) {
    LanguageNames.clear();
    Sections.clear();
    TPackReader reader(data);
    if (reader.ReadRaw(ResourceMagic.size()) != ResourceMagic)
        return false;
    const uint32_t languageCount = reader.ReadCount(4);
    QStringList names;
    for (uint32_t i = 0; i < languageCount && reader.Ok(); ++i)
        names.append(reader.ReadText());
    // Every entry holds one text per language, so a resource without languages holds nothing.
    if (!reader.Ok() || names.isEmpty())
        return false;
    // A section takes at least 8 bytes: the length of its owner's name and its list count, four
    // bytes each.
    const uint32_t sectionCount = reader.ReadCount(8);
    QHash<QString, TTranslationSection> sections;
    for (uint32_t s = 0; s < sectionCount && reader.Ok(); ++s) {
        const QString owner = reader.ReadText();
        if (!ReadSection(reader, names.size(), sections[owner]))
            return false;
    }
    // Bytes left over after the last section make the data invalid as well.
    if (!reader.Ok() || !reader.AtEnd())
        return false;
    LanguageNames = std::move(names);
    Sections = std::move(sections);
    return true;
}

QByteArray TTranslationResource::Serialize() const {
    TPackWriter writer;
    writer.WriteRaw(ResourceMagic);
    writer.WriteU32(static_cast<uint32_t>(LanguageNames.size()));
    for (const QString& name : LanguageNames)
        writer.WriteText(name);
    writer.WriteU32(static_cast<uint32_t>(Sections.size()));
    // The table is a hash, so the order of the sections may differ between runs for the same
    // content.
    for (auto it = Sections.cbegin(); it != Sections.cend(); ++it) {
        writer.WriteText(it.key());
        // Only lists with entries are written, and their number comes before them, so they are
        // counted first.
        int used = 0;
        for (const TTranslationList& list : it.value().Lists)
            used += list.isEmpty() ? 0 : 1;
        writer.WriteU32(static_cast<uint32_t>(used));
        for (int kind = 0; kind < TranslationListKindCount; ++kind) {
            const TTranslationList& list = it.value().Lists[kind];
            if (list.isEmpty())
                continue;
            writer.WriteU8(static_cast<uint8_t>(kind));
            writer.WriteU32(static_cast<uint32_t>(list.size()));
            for (const TTranslationEntry& entry : list) {
                writer.WriteText(entry.Key);
                // Writes exactly one text per language, as Parse expects: a missing text becomes
                // empty and surplus ones are dropped.
                for (int t = 0; t < LanguageNames.size(); ++t)
                    writer.WriteText(entry.Texts.value(t));
            }
        }
    }
    return writer.Data();
}

TTranslations::TTranslations(QStringList ownerClassChain) : ownerClassChain_(std::move(ownerClassChain)) {}

TTranslations::~TTranslations() {
    SetDispatcher(nullptr);
}

// Setting the same dispatcher again does nothing, so a component is never listed twice. The
// pointer is stored before Link, so the link handler already sees the component with its new
// dispatcher.
void TTranslations::SetDispatcher(TTranslationDispatcher* dispatcher) {
    if (dispatcher == dispatcher_)
        return;
    if (dispatcher_)
        dispatcher_->Unlink(this);
    dispatcher_ = dispatcher;
    if (dispatcher_)
        dispatcher_->Link(this);
}

void TTranslations::LoadSection(const TTranslationResource& resource, const QString& ownerClass) {
    const auto it = resource.Sections.constFind(ownerClass);
    // A pack without this owner's section leaves the texts the component has (its built-in ones).
    if (it == resource.Sections.cend())
        return;
    // Replaces all lists at once; texts held before are not merged in.
    LanguageNames = resource.LanguageNames;
    Lists = it->Lists;
}

// Only the first class of the chain is looked up, not the classes after it.
void TTranslations::LoadAll(const TTranslationResource& resource) {
    if (HasOwner())
        LoadSection(resource, ownerClassChain_.first());
}

// Languages count from 1, so language 2 reads Texts[1]. Zero, negative numbers and languages past
// the last text yield an empty text.
QString TTranslations::TextOf(const TTranslationEntry& entry, int language) const {
    return language >= 1 ? entry.Texts.value(language - 1) : QString();
}

// Tries the active language, then the default one if allowed, then language 1. With the texts "A",
// "B" and an empty third, active language 3 and default 2, the result is "B", or "A" when the
// default is not to be used.
QString TTranslations::GetText(TTranslationListKind kind, const QString& key) const {
    QString text;
    const TTranslationList& list = Lists[kind];
    if (!list.isEmpty()) {
        // The method is const but may build the index, so the lock keeps two threads from
        // replacing it at the same time.
        const std::lock_guard<std::mutex> guard(indexLock_);
        std::unique_ptr<const KeyIndex>& index = indexes_[size_t(kind)];
        // Built at the first lookup of a kind and again once its list has been replaced or
        // changed.
        if (!index || !index->Describes(list))
            index = std::make_unique<const KeyIndex>(list);
        if (const TTranslationEntry* entry = index->Find(key)) {
            text = TextOf(*entry, ActiveLanguage);
            if (text.isEmpty() && UseDefaultLanguage)
                text = TextOf(*entry, DefaultLanguage);
            if (text.isEmpty())
                text = TextOf(*entry, 1);
        }
    }
    // Heard outside the lock, so that the observer may look texts up itself.
    if (text.isEmpty() && kind == tlStrings)
        ReportMiss(ownerClassChain_, key);
    return text;
}

void TTranslations::ApplyToOwner() const {
    if (OnApply)
        OnApply(*this);
}

// Without this, a component that lives longer would call Unlink on a destroyed dispatcher.
TTranslationDispatcher::~TTranslationDispatcher() {
    for (TTranslations* component : components_)
        component->dispatcher_ = nullptr;
}

// The component takes over the current languages before the handler runs, so a form created after
// the choice starts in the right language. Its texts are not applied here.
void TTranslationDispatcher::Link(TTranslations* component) {
    components_.append(component);
    component->ActiveLanguage = activeLanguage_;
    component->DefaultLanguage = defaultLanguage_;
    component->UseDefaultLanguage = useDefaultLanguage_;
    if (OnLinkToDispatcher)
        OnLinkToDispatcher(*component);
}

void TTranslationDispatcher::Unlink(TTranslations* component) {
    components_.removeOne(component);
}

void TTranslationDispatcher::SetActiveLanguage(int language) {
    // Stored before the loop, so a form created while owners apply their texts is linked with the
    // new language.
    activeLanguage_ = language;
    // A copy: an owner that applies its texts may create or free other translated forms.
    const QList<TTranslations*> components = components_;
    for (TTranslations* component : components) {
        component->ActiveLanguage = language;
        component->ApplyToOwner();
    }
}

// Unlike a change of the active language, this does not apply texts again; it shows at the next
// lookup.
void TTranslationDispatcher::SetDefaultLanguage(int language) {
    defaultLanguage_ = language;
    for (TTranslations* component : components_)
        component->DefaultLanguage = language;
}

void TTranslationDispatcher::SetUseDefaultLanguage(bool use) {
    useDefaultLanguage_ = use;
    for (TTranslations* component : components_)
        component->UseDefaultLanguage = use;
}

// Only replaces the stored texts; owners show them when they are next applied, for instance by
// SetActiveLanguage.
void TTranslationDispatcher::LoadAll(const TTranslationResource& resource) {
    for (TTranslations* component : components_)
        component->LoadAll(resource);
    // With no component linked, the names known so far stay.
    if (!components_.isEmpty())
        LanguageNames = components_.first()->LanguageNames;
}
