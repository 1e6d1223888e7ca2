/*
 * Checks the password prompts at three points: what they return, where their texts come from and
 * which window they belong to. The first two tests create the dialogs without running them and
 * work the buttons directly. The last one really opens each dialog through the services, with an
 * answerer that notes the ownership and closes it.
 */
#include "player/start/ProtectedPrompts.h"

#include "player/exportpanel/ModalTestSupport.h"
#include "ui/controls/FormTexts.h"

#include <QLabel>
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
    // The click runs the handler before it returns, so the result can be read at once without an
    // event loop.
    exportPrompt.btnOK->click();
    EXPECT_TRUE(exportPrompt.Result().OK);
    EXPECT_EQ(exportPrompt.Result().Password, QStringLiteral("Chave 1"));
    EXPECT_TRUE(exportPrompt.edtPassword->text().isEmpty());

    TF_ProtectedExport closed(nullptr);
    // Typed but never confirmed: only the OK handler copies the text into the result, so rejecting
    // must leave the password empty.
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

// The prompts' title, text and buttons come from the translation table, and a language pack's
// captions take their place.
TEST(ProtectedPrompts, TextsComeFromTheTranslationTable) {
    TF_ProtectedRecordings prompt(nullptr);
    auto* text = prompt.findChild<QLabel*>(QStringLiteral("lblPasswordProtected"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(),
              QString::fromUtf8("Esta gravação está protegida com senha. Informe a senha para prosseguir"));
    EXPECT_EQ(prompt.btnCancel->text(), QStringLiteral("Cancelar"));
    TTranslations& texts = prompt.tsiLang().Translations();
    // "Caption" stands for the window title; the other keys join an object's name and its
    // property, so the object names set by the prompts must match them.
    texts.Lists[tlCaptions] = {{QStringLiteral("Caption"), {QStringLiteral("Protected recording")}},
                               {QStringLiteral("lblPasswordProtected.text"), {QStringLiteral("Password:")}},
                               {QStringLiteral("btnOK.text"), {QStringLiteral("Go")}},
                               {QStringLiteral("btnCancel.text"), {QStringLiteral("Cancel")}}};
    // Filling the list changes nothing on the prompt by itself; this call brings the new captions
    // to it.
    texts.ApplyToOwner();
    EXPECT_EQ(prompt.windowTitle(), QStringLiteral("Protected recording"));
    EXPECT_EQ(text->text(), QStringLiteral("Password:"));
    EXPECT_EQ(prompt.btnOK->text(), QStringLiteral("Go"));
    EXPECT_EQ(prompt.btnCancel->text(), QStringLiteral("Cancel"));
}

// A prompt asked for a form belongs to that form; the recording's prompt, which playback asks from
// no window of its own, belongs to the program's main window, even while another one is active.
TEST(ProtectedPrompts, EachPromptBelongsToTheWindowItIsAskedFor) {
    TOwnerWindows windows;
    struct TCase {
        const char* Name;
        std::function<void()> Ask;
        const QWidget* Window;
    };
    // The first and third cases pass the start form and expect it as owner. The second passes no
    // owner and expects the main window.
    const TCase cases[] = {
        {"export password of the start form",
         [&] { TDialogPlayerPrompts(&windows.Start).ShowProtectedExportPrompt(); }, &windows.Start},
        {"recording password during playback", [] { TDialogPlayerPrompts().ShowProtectedRecordingPrompt(); },
         &windows.Window},
        {"wrong password box of the start form",
         [&] { TMessageBoxMessages(&windows.Start).ShowError(QStringLiteral("Senha")); }, &windows.Start},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TModalOwnership> seen;
        {
            // Must exist before Ask is called, because Ask doesn't return until its dialog is
            // closed. Ownership is noted before the reject, while the dialog is still open.
            TModalAnswerer answerer([&](QWidget* Modal) {
                seen.push_back(ModalOwnership(Modal));
                static_cast<QDialog*>(Modal)->reject();
            });
            c.Ask();
        }
        // Exactly one dialog per request; the checks below read the first entry and need it to
        // exist.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].Window, c.Window);
        EXPECT_EQ(seen[0].TransientParent, c.Window->windowHandle());
    }
}
