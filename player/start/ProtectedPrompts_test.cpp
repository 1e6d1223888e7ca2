#include "player/start/ProtectedPrompts.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(ProtectedPrompts, OkGivesTheTypedPasswordAndClosingCancels) {
    TF_ProtectedExport exportPrompt(nullptr);
    EXPECT_EQ(exportPrompt.windowTitle(), QStringLiteral("Exportação protegida"));
    EXPECT_EQ(exportPrompt.edtPassword->echoMode(), QLineEdit::Password);
    // Closing the window is the only way out without a password.
    EXPECT_TRUE(exportPrompt.findChildren<QPushButton*>().size() == 1);
    exportPrompt.edtPassword->setText(QStringLiteral("Chave 1"));
    exportPrompt.btnOK->click();
    EXPECT_TRUE(exportPrompt.Result().OK);
    EXPECT_EQ(exportPrompt.Result().Password, QStringLiteral("Chave 1"));
    EXPECT_TRUE(exportPrompt.edtPassword->text().isEmpty());

    TF_ProtectedExport closed(nullptr);
    closed.edtPassword->setText(QStringLiteral("typed"));
    closed.reject();
    EXPECT_FALSE(closed.Result().OK);
    EXPECT_TRUE(closed.Result().Password.isEmpty());

    TF_ProtectedRecordings recording(nullptr);
    EXPECT_EQ(recording.windowTitle(), QStringLiteral("Gravação protegida"));
    recording.edtPassword->setText(QStringLiteral("typed"));
    recording.btnCancel->click();
    EXPECT_FALSE(recording.Result().OK);
    EXPECT_TRUE(recording.Result().Password.isEmpty());
}
