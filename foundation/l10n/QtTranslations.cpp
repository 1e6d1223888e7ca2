#include "foundation/l10n/QtTranslations.h"

#include "foundation/l10n/Localization.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {

// The language of the built-in texts, shown while no other language is chosen.
const QString BuiltInLanguageID = QStringLiteral("pt-BR");

std::unique_ptr<QTranslator>& Installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

void Uninstall() {
    if (Installed() && QCoreApplication::instance())
        QCoreApplication::removeTranslator(Installed().get());
    Installed().reset();
}

void InstallForCurrentLanguage() {
    Uninstall();
    if (!QCoreApplication::instance())
        return;
    const QString id = GetCurrentLanguageIndex() > 0 ? GetCurrentLanguageID() : QString();
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(QtTranslationLocaleName(id)), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    QCoreApplication::installTranslator(translator.get());
    Installed() = std::move(translator);
}

} // namespace

QString QtTranslationLocaleName(const QString& languageID) {
    QString name = languageID.trimmed().isEmpty() ? BuiltInLanguageID : languageID.trimmed();
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    return name;
}

void FollowLanguageWithQtTranslations() {
    LanguageUpdateNotifier().Unsubscribe(&InstallForCurrentLanguage);
    LanguageUpdateNotifier().Subscribe(&InstallForCurrentLanguage, niNo);
    InstallForCurrentLanguage();
}

void StopQtTranslations() {
    LanguageUpdateNotifier().Unsubscribe(&InstallForCurrentLanguage);
    Uninstall();
}
