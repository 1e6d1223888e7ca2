/*
 * Keeps one process-wide language state and answers each language query from it. The first query
 * fills the state: Loaded calls LoadLanguageList, which clears the table and has ReadLanguageList
 * fill it through a freshly opened and checked library binding. A language is known by its number,
 * the Index field, and not by its position in the table; the current choice is stored as such a
 * number. SetCurrentLanguage turns an ID into a number, stores it, and only then tells the shared
 * texts module and the notifier, so whoever is told already reads the new language.
 */
#include "foundation/l10n/Localization.h"

#include "foundation/l10n/DTraducao.h"
#include "foundation/l10n/LanguagePack.h"

namespace {

// currentIndex holds a language number, with 0 for no choice yet. An empty loader means the pack
// file of the program's folder.
struct TLocalizationState {
    bool listLoaded = false;
    QList<TLanguageIDData> languages;
    QString defaultLanguageID;
    QString systemLanguageID;
    int currentIndex = 0;
    TLocalizationLibraryLoader loader;
};

TLocalizationState& State() {
    static TLocalizationState state;
    return state;
}

// The table as the language functions see it: read on first use.
TLocalizationState& Loaded() {
    // The test is on listLoaded and not on an empty table, because a missing pack also leaves the
    // table empty and would otherwise be opened again on each query.
    TLocalizationState& state = State();
    if (!state.listLoaded)
        LoadLanguageList();
    return state;
}

// The first entry of the table with that ID (without regard to case) or language number; nullptr
// when there is none.
const TLanguageIDData* FindLanguageByID(const QString& id) {
    // The result points into the table itself, so it must not be kept across LoadLanguageList or
    // ResetLocalization, which both discard the entries.
    for (const TLanguageIDData& language : Loaded().languages) {
        if (language.ID.compare(id, Qt::CaseInsensitive) == 0)
            return &language;
    }
    return nullptr;
}

const TLanguageIDData* FindLanguageByIndex(int index) {
    for (const TLanguageIDData& language : Loaded().languages) {
        if (language.Index == index)
            return &language;
    }
    return nullptr;
}

// The entry that stands for "no such language": the default language.
TLanguageIDData ClearedLanguageData() {
    // Clear fills in the default ID and number. With "pt-BR" as default and number 2, the caller
    // gets ID "pt-BR", Index 2 and an empty Name, which tells it from a real entry that has a
    // name.
    TLanguageIDData cleared;
    cleared.Clear();
    return cleared;
}

// GetLibraryVersion is left out here because LoadLocalizationLibrary has to test it earlier,
// before calling it.
bool AllEntryPointsPresent(const TLocalizationLibraryEntryPoints& e) {
    return e.GetLanguageCount && e.GetLanguageList && e.GetDefaultLanguageID &&
           e.GetDefaultSystemLanguageID && e.GetLanguageCountryFlagSize && e.GetLanguageCountryFlagData &&
           e.GetLocalizationResourceSize && e.GetLocalizationResourceData;
}

// Each early return keeps what was read so far. A binding with a default ID but an empty system
// ID, for example, leaves the default ID set, the system ID empty and the table empty.
void ReadLanguageList(TLocalizationState& state) {
    const std::optional<TLocalizationLibraryEntryPoints> library = LoadLocalizationLibrary();
    if (!library)
        return;
    const QString defaultID = library->GetDefaultLanguageID();
    if (defaultID.isEmpty())
        return;
    state.defaultLanguageID = defaultID;
    const QString systemID = library->GetDefaultSystemLanguageID();
    if (systemID.isEmpty())
        return;
    state.systemLanguageID = systemID;
    const int32_t count = library->GetLanguageCount();
    if (count <= 0)
        return;
    // The list is sized before the call because the binding fills a buffer that the caller
    // provides.
    QList<TLanguageID> list(count);
    if (!library->GetLanguageList(list))
        return;
    for (const TLanguageID& language : list) {
        TLanguageIDData data{language.ID, language.Name, language.Charset, language.Index, {}};
        const int32_t flagSize = library->GetLanguageCountryFlagSize(language.ID);
        // A size of zero or less leaves FlagBitmap empty; the language is still listed.
        if (flagSize > 0) {
            data.FlagBitmap = QByteArray(flagSize, '\0');
            library->GetLanguageCountryFlagData(language.ID, data.FlagBitmap);
        }
        state.languages.append(std::move(data));
    }
}

} // namespace

int GetLocalizationModuleNumber(TLocalizationModuleType module) {
    // lmLibrary (ordinal 0) becomes 1 and lmPlayer (ordinal 7) becomes 8. Reordering the
    // enumeration would therefore fetch another module's resource from existing packs.
    return static_cast<int>(module) + 1;
}

void TLanguageIDData::Clear() {
    // Both default getters go through the table lookups and never through ClearedLanguageData, so
    // this does not recurse.
    ID = GetDefaultLanguageID();
    Name.clear();
    Charset = 1;
    Index = GetDefaultLanguageIndex();
    FlagBitmap.clear();
}

bool TLanguageIDData::IsRightToLeft() const {
    return Name.compare(QLatin1String("Hebrew"), Qt::CaseInsensitive) == 0 ||
           Name.compare(QLatin1String("Arabic"), Qt::CaseInsensitive) == 0;
}

void SetLocalizationLibraryLoader(TLocalizationLibraryLoader loader) {
    // A table that was already read stays as it is; LoadLanguageList must run for the new loader
    // to show in it.
    State().loader = std::move(loader);
}

std::optional<TLocalizationLibraryEntryPoints> LoadLocalizationLibrary() {
    const TLocalizationLibraryLoader& loader = State().loader;
    std::optional<TLocalizationLibraryEntryPoints> library =
        loader ? loader() : OpenLanguagePack(LanguagePackPath());
    if (!library || !library->GetLibraryVersion)
        return std::nullopt;
    int32_t major = 0;
    int32_t minor = 0;
    int32_t release = 0;
    // Zeroed numbers mean that a version call which reports success without filling them is
    // refused as well. Release is read but not compared: 5.0.7 passes, 5.1.0 does not.
    if (!library->GetLibraryVersion(major, minor, release) || major != 5 || minor != 0)
        return std::nullopt;
    if (!AllEntryPointsPresent(*library))
        return std::nullopt;
    return library;
}

void LoadLanguageList() {
    TLocalizationState& state = State();
    state.languages.clear();
    state.defaultLanguageID.clear();
    state.systemLanguageID.clear();
    // Set before the read, so that a failed read counts as done and a language query made during
    // the read does not start another one.
    state.listLoaded = true;
    ReadLanguageList(state);
}

const QList<TLanguageIDData>& GetLanguageList() {
    return Loaded().languages;
}

int GetLanguageIndexByID(const QString& ID) {
    const TLanguageIDData* language = FindLanguageByID(ID);
    // -1 stands for an unknown ID; callers treat 0 and below alike as no usable number.
    return language ? language->Index : -1;
}

TLanguageIDData GetLanguageDataByID(const QString& ID) {
    const TLanguageIDData* language = FindLanguageByID(ID);
    return language ? *language : ClearedLanguageData();
}

TLanguageIDData GetLanguageDataByIndex(int Index) {
    const TLanguageIDData* language = FindLanguageByIndex(Index);
    return language ? *language : ClearedLanguageData();
}

QString GetLanguageIDByIndex(int Index) {
    const TLanguageIDData* language = FindLanguageByIndex(Index);
    return language ? language->ID : QString();
}

QString GetDefaultLanguageID() {
    return Loaded().defaultLanguageID;
}
QString GetDefaultSystemLanguageID() {
    return Loaded().systemLanguageID;
}

int GetDefaultLanguageIndex() {
    const int index = GetLanguageIndexByID(GetDefaultLanguageID());
    // An unlisted default ID arrives as -1 and becomes 1, so callers get a positive number even
    // with an empty table.
    return index > 0 ? index : 1;
}

int GetDefaultSystemLanguageIndex() {
    const int index = GetLanguageIndexByID(GetDefaultSystemLanguageID());
    return index >= 1 ? index : GetDefaultLanguageIndex();
}

void SetCurrentLanguage(const QString& ID) {
    // With en-US as 1, pt-BR as 2 and default, and a system ID of "de-DE", asking for "fr-FR"
    // gives -1; the system lookup fails too, and the default supplies 2.
    int index = GetLanguageIndexByID(ID);
    if (index <= 0)
        index = GetDefaultSystemLanguageIndex();
    // Stored before anyone is notified, since subscribers read the current language while they
    // refresh. Choosing the same language again still notifies.
    State().currentIndex = index;
    // The shared texts change first: plain procedures are notified before the module's method.
    if (TD_Traducao* module = D_Traducao())
        module->LanguageChanged();
    LanguageUpdateNotifier().Notify();
}

int GetCurrentLanguageIndex() {
    return State().currentIndex;
}

QString GetCurrentLanguageID() {
    return GetLanguageIDByIndex(GetCurrentLanguageIndex());
}

int GetCurrentLanguageCharset() {
    const int index = GetCurrentLanguageIndex();
    if (index <= 0 || index > Loaded().languages.size())
        return 1;
    const TLanguageIDData* language = FindLanguageByIndex(index);
    return language ? language->Charset : 1;
}

bool IsCurrentLanguageRightToLeft() {
    // An unknown or empty current ID yields the cleared entry, whose empty Name makes this false.
    return GetLanguageDataByID(GetCurrentLanguageID()).IsRightToLeft();
}

void TLanguageUpdateNotifier::Subscribe(TLanguageChangeNotifyProcStatic Proc,
                                        TNotifyIfActive NotifyIfAlreadyActive) {
    if (!Proc)
        return;
    static_.Add(Proc);
    // A late subscriber catches up here. Unlike in Notify, an exception from this first call
    // reaches the code that subscribes.
    if (NotifyIfAlreadyActive == niYes && GetCurrentLanguageIndex() > 0)
        Proc();
}

void TLanguageUpdateNotifier::Subscribe(const TLanguageChangeNotifyProcObject& Proc,
                                        TNotifyIfActive NotifyIfAlreadyActive) {
    if (!Proc)
        return;
    objects_.Add(Proc);
    if (NotifyIfAlreadyActive == niYes && GetCurrentLanguageIndex() > 0)
        Proc();
}

void TLanguageUpdateNotifier::Unsubscribe(TLanguageChangeNotifyProcStatic Proc) {
    static_.Remove(Proc);
}

void TLanguageUpdateNotifier::Unsubscribe(const TLanguageChangeNotifyProcObject& Proc) {
    objects_.Remove(Proc);
}

void TLanguageUpdateNotifier::Notify() const {
    // One failing subscriber must not leave the others (the rest of a window) in the old
    // language, so each call is guarded on its own.
    for (const TLanguageChangeNotifyProcStatic proc : static_.GetEnumerator()) {
        try {
            proc();
        } catch (...) {
        }
    }
    for (const TLanguageChangeNotifyProcObject& proc : objects_.GetEnumerator()) {
        try {
            proc();
        } catch (...) {
        }
    }
}

TLanguageUpdateNotifier& LanguageUpdateNotifier() {
    static TLanguageUpdateNotifier notifier;
    return notifier;
}

void ResetLocalization() {
    TLocalizationState& state = State();
    // The fresh state also drops an installed loader, so the next query reads the pack file unless
    // a loader is set again.
    state = TLocalizationState{};
    LanguageUpdateNotifier() = TLanguageUpdateNotifier{};
}
