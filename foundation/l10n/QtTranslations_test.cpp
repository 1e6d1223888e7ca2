#include "foundation/l10n/QtTranslations.h"

#include "foundation/l10n/TestPack.h"

#include <QCoreApplication>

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
