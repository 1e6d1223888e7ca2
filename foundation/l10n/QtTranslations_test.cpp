#include "foundation/l10n/QtTranslations.h"

#include "foundation/l10n/TestPack.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>

#include <memory>

namespace {

class QtTranslationsTest : public LocalizationTest {
protected:
    void SetUp() override {
        LocalizationTest::SetUp();
        if (!QCoreApplication::instance())
            app_ = std::make_unique<QCoreApplication>(argc_, argv_);
    }
    void TearDown() override {
        LocalizationTest::TearDown();
        app_.reset();
    }
    // The text of a standard button as message boxes show it.
    static QString CancelButton() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }
    // The type a file dialog gives a folder: a text Qt's own Portuguese translation lacks.
    static QString FolderType() {
        return QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms");
    }

private:
    int argc_ = 1;
    char name_[16] = "l10n_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

} // namespace

TEST_F(QtTranslationsTest, StandardButtonsFollowTheProgramsLanguage) {
    EXPECT_EQ(QtTranslationLocaleName(QStringLiteral("en-US")), QStringLiteral("en_US"));
    EXPECT_EQ(QtTranslationLocaleName(QString()), QStringLiteral("pt_BR"));

    // Without a language pack the program speaks its built-in Portuguese (Brazil), and so do Qt's
    // buttons once the library has started.
    EXPECT_EQ(CancelButton(), QStringLiteral("Cancel"));
    CreateTranslationModule();
    EXPECT_EQ(CancelButton(), QStringLiteral("Cancelar"));

    InstallPack(TwoLanguagePack());
    SetCurrentLanguage(QStringLiteral("en-US"));
    EXPECT_EQ(CancelButton(), QStringLiteral("Cancel"));
    SetCurrentLanguage(QStringLiteral("pt-BR"));
    EXPECT_EQ(CancelButton(), QStringLiteral("Cancelar"));

    FreeTranslationModule();
    EXPECT_EQ(CancelButton(), QStringLiteral("Cancel"));
}

// The program's locale and the texts Qt's translation lacks follow the language as Qt's own texts
// do, and the library's stop gives back what it found.
TEST_F(QtTranslationsTest, TheLocaleAndTheMissingTextsFollowTheProgramsLanguage) {
    const QLocale before;
    EXPECT_EQ(FolderType(), QStringLiteral("Folder"));
    CreateTranslationModule();
    EXPECT_EQ(QLocale().name(), QStringLiteral("pt_BR"));
    EXPECT_EQ(FolderType(), QStringLiteral("Pasta"));
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Drive"), QStringLiteral("Unidade"));
    EXPECT_EQ(QLocale().toString(QDate(2026, 12, 16), QLocale::LongFormat),
              QStringLiteral("quarta-feira, 16 de dezembro de 2026"));

    InstallPack(TwoLanguagePack());
    SetCurrentLanguage(QStringLiteral("en-US"));
    EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
    SetCurrentLanguage(QStringLiteral("pt-BR"));
    EXPECT_EQ(QLocale().name(), QStringLiteral("pt_BR"));

    FreeTranslationModule();
    EXPECT_EQ(QLocale(), before);
    EXPECT_EQ(FolderType(), QStringLiteral("Folder"));
}
