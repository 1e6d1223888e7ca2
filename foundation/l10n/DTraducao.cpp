/*
 * Builds and owns the one module that localised texts come from, and connects it to its users. The
 * constructor fills the lists from tab-separated resources and then loads the language pack over
 * them. A lookup makes the module on demand, while library start also points the lower helpers and
 * Qt's own texts at it. An atomic pointer publishes the finished module, a mutex keeps creation
 * single, and a counter tells caches that texts may have changed.
 */
#include "foundation/l10n/DTraducao.h"

#include "foundation/l10n/Localization.h"
#include "foundation/l10n/QtTranslations.h"
#include "foundation/util/LibraryProcs.h"
#include "foundation/util/UtilTexts.h"

#include <QFile>

#include <atomic>
#include <mutex>

namespace {

std::atomic<TD_Traducao*> instance{nullptr};
std::mutex creationLock;
// Starting at 1 lets a cache that holds 0 count as not yet filled.
std::atomic<std::uint64_t> textsGeneration{1};

void TextsChanged() {
    textsGeneration.fetch_add(1, std::memory_order_release);
}

// The shared module is part of the library start and stop lists.
const bool kDTraducaoRegistered = [] {
    RegisterLibraryInitProc(&CreateTranslationModule);
    RegisterLibraryFinalizeProc(&FreeTranslationModule);
    return true;
}();

// A backslash and the character behind it are taken as a pair, so two backslashes and an n give
// one backslash and an n, not a line break. Another escaped character stands for itself, and a
// lone backslash at the end is kept.
QString Unescape(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\' || i + 1 == text.size()) {
            out.append(text[i]);
            continue;
        }
        const QChar next = text[++i];
        out.append(next == u't' ? QChar(u'\t') : next == u'n' ? QChar(u'\n') : next);
    }
    return out;
}

// Reads a built-in table: one entry per line, fields separated by tabs (escapes \t, \n, \\).
QList<QStringList> ReadTable(const QString& name) {
    QFile file(QStringLiteral(":/l10n/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> rows;
    const QString text = QString::fromUtf8(file.readAll());
    // Lines and fields are split before unescaping, so an escaped tab or line break inside a text
    // cannot divide it.
    for (QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        QStringList fields;
        for (QStringView field : line.split(u'\t'))
            fields.append(Unescape(field));
        rows.append(std::move(fields));
    }
    return rows;
}

void AppendEntries(TTranslationList& list, const QList<QStringList>& rows) {
    for (const QStringList& row : rows) {
        if (row.size() == 2)
            list.append({row[0], {row[1]}});
    }
}

} // namespace

void LoadBuiltInTranslations(TTranslations& lang, const QString& ownerClass) {
    lang.LanguageNames = {QString::fromUtf16(BuiltInLanguageName)};
    lang.Lists = {};
    if (ownerClass == QLatin1String("TD_Traducao")) {
        AppendEntries(lang.Lists[tlStrings], ReadTable(QStringLiteral("Strings.tsv")));
        AppendEntries(lang.Lists[tlDialogCaptions], ReadTable(QStringLiteral("DialogCaptions.tsv")));
        return;
    }
    for (const QStringList& row : ReadTable(QStringLiteral("FormStrings.tsv"))) {
        if (row.size() == 3 && row[0] == ownerClass)
            lang.Lists[tlStrings].append({row[1], {row[2]}});
    }
}

TD_Traducao::TD_Traducao() : LgTraducao({QStringLiteral("TD_Traducao")}) {
    LoadBuiltInTranslations(LgTraducao, LgTraducao.OwnerClassChain().first());
    LgDispatcher.LanguageNames = LgTraducao.LanguageNames;
    LgDispatcher.OnLinkToDispatcher = [this](TTranslations& lang) { LgDispatcherLinkToDispatcher(lang); };
    LgTraducao.SetDispatcher(&LgDispatcher);
    resources_ = std::make_unique<TLocalizationResources>(lmLibrary);
    resources_->LoadToDispatcher(LgDispatcher);
    // `SetCurrentLanguage` brings the module to each new language before it notifies anyone.
    if (GetCurrentLanguageIndex() > 0)
        LanguageChanged();
    TextsChanged();
}

TD_Traducao::~TD_Traducao() {
    resources_.reset();
}

// The counter moves last: a cache that saw the new number while the old language was still active
// would store old texts under it and not refill.
void TD_Traducao::LanguageChanged() {
    LgDispatcher.SetActiveLanguage(GetCurrentLanguageIndex());
    TextsChanged();
}

void TD_Traducao::LgDispatcherLinkToDispatcher(TTranslations& ASiLang) {
    // While the module is being built the holder does not exist yet.
    if (resources_)
        resources_->LoadToLang(ASiLang);
}

TD_Traducao* D_Traducao() {
    return instance.load(std::memory_order_acquire);
}

void EnsureTranslationModule() {
    if (instance.load(std::memory_order_acquire))
        return;
    const std::lock_guard<std::mutex> guard(creationLock);
    // A thread that waited for the lock finds the module made and leaves. If the constructor
    // throws, nothing is stored and the next call tries again.
    if (!instance.load(std::memory_order_relaxed))
        instance.store(new TD_Traducao, std::memory_order_release);
}

void CreateTranslationModule() {
    EnsureTranslationModule();
    // The helpers below this layer (dialogs, duration texts) follow the current language from now
    // on; until the library start they use the built-in texts.
    SetUtilLocalization({&GetLocalizedText, &IsCurrentLanguageRightToLeft});
    // Qt's own texts (message-box buttons) follow the same language.
    FollowLanguageWithQtTranslations();
}

// The links to the module are undone before it goes. The exchange clears the pointer ahead of the
// delete, so a second call deletes null, which does nothing.
void FreeTranslationModule() {
    StopQtTranslations();
    SetUtilLocalization({});
    delete instance.exchange(nullptr, std::memory_order_acq_rel);
    TextsChanged();
}

QString GetLocalizedText(const QString& TextID) {
    EnsureTranslationModule();
    return D_Traducao()->GetTextOrDefault(TextID);
}

std::uint64_t LocalizedTextsGeneration() {
    return textsGeneration.load(std::memory_order_acquire);
}
