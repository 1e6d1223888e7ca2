/*
 * Keeps Qt's own translation and the default locale in step with the program's language. Starting
 * subscribes InstallForCurrentLanguage to language changes and runs it once; each run replaces the
 * translator loaded for the language before. A second translator, which answers from the program's
 * table, stays installed from start to stop. Both translators and the saved locale live in
 * function-local statics, which stopping empties so that a later start begins afresh.
 */
#include "foundation/l10n/QtTranslations.h"

#include "foundation/l10n/DTraducao.h"
#include "foundation/l10n/Localization.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>
#include <memory>
#include <optional>

namespace {

// The language of the built-in texts, shown while no other language is chosen.
const QString BuiltInLanguageID = QStringLiteral("pt-BR");

// Texts of Qt's file dialogs that Qt's own translations leave in English, answered from the
// program's table. Installed before Qt's translation, so that Qt's answer comes first where it
// has one.
class TQtMissingTexts final : public QTranslator {
public:
    // Qt's texts are told apart by their context and source text alone.
    QString translate(const char* context, const char* sourceText, const char*, int) const override {
        struct TEntry {
            const char* Context;
            const char* Source;
            const char* Key;
        };
        static const TEntry entries[] = {
            {"QAbstractFileIconProvider", "Folder", "IDS_111026"},
            {"QAbstractFileIconProvider", "Drive", "IDS_111027"},
        };
        if (context == nullptr || sourceText == nullptr)
            return QString();
        for (const TEntry& entry : entries) {
            if (std::strcmp(context, entry.Context) == 0 && std::strcmp(sourceText, entry.Source) == 0)
                return GetLocalizedText(QString::fromLatin1(entry.Key));
        }
        // A null string means no answer, so Qt asks the next translator and in the end shows the
        // source text.
        return QString();
    }
    // No file is loaded here, so the base class would report this translator as empty, and Qt
    // sends no language change event when an empty one is installed.
    bool isEmpty() const override { return false; }
};

std::unique_ptr<QTranslator>& Installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

std::unique_ptr<QTranslator>& MissingTexts() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

// The default locale before the program's language took its place.
std::optional<QLocale>& PreviousLocale() {
    static std::optional<QLocale> locale;
    return locale;
}

// Qt keeps only a plain pointer, so the translator leaves Qt's list before it is freed. An empty
// pointer is accepted.
void Uninstall(std::unique_ptr<QTranslator>& Translator) {
    if (Translator && QCoreApplication::instance())
        QCoreApplication::removeTranslator(Translator.get());
    Translator.reset();
}

void InstallForCurrentLanguage() {
    // Removed before the load, so a language without a Qt translation does not keep showing the
    // previous language's texts.
    Uninstall(Installed());
    const QString id = GetCurrentLanguageIndex() > 0 ? GetCurrentLanguageID() : QString();
    const QLocale locale(QtTranslationLocaleName(id));
    // Saved on the first run only; a later run would find the program's own locale here and lose
    // the one to give back.
    if (!PreviousLocale())
        PreviousLocale() = QLocale();
    QLocale::setDefault(locale);
    if (!QCoreApplication::instance())
        return;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    QCoreApplication::installTranslator(translator.get());
    // Moving the owner does not move the translator, so the pointer Qt holds stays valid.
    Installed() = std::move(translator);
}

} // namespace

QString QtTranslationLocaleName(const QString& languageID) {
    QString name = languageID.trimmed().isEmpty() ? BuiltInLanguageID : languageID.trimmed();
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    return name;
}

void FollowLanguageWithQtTranslations() {
    // Unsubscribing first keeps a repeated call from subscribing the function twice.
    LanguageUpdateNotifier().Unsubscribe(&InstallForCurrentLanguage);
    LanguageUpdateNotifier().Subscribe(&InstallForCurrentLanguage, niNo);
    if (!MissingTexts() && QCoreApplication::instance()) {
        MissingTexts() = std::make_unique<TQtMissingTexts>();
        QCoreApplication::installTranslator(MissingTexts().get());
    }
    InstallForCurrentLanguage();
}

void StopQtTranslations() {
    // Comes first, so that no language change can install a translator again after the removal.
    LanguageUpdateNotifier().Unsubscribe(&InstallForCurrentLanguage);
    Uninstall(Installed());
    Uninstall(MissingTexts());
    if (PreviousLocale()) {
        QLocale::setDefault(*PreviousLocale());
        PreviousLocale().reset();
    }
}
