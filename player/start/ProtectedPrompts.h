// The two password prompts and the dialog-backed services start-up asks through.
//
//   TF_ProtectedExport      "Exportação protegida": the export's password at start; no cancel
//                           button, closing the window cancels.
//   TF_ProtectedRecordings  "Gravação protegida": a recording's password during playback, with
//                           "Cancelar".
//
// Contract:
//  1. Main thread only, inside a QApplication. The prompts are small modal tool windows centred
//     over the window they belong to (DialogOwner: the owner's window, without one the program's
//     main window); the typed text is masked and never kept after the prompt returns it.
//  2. `TDialogPlayerPrompts` and `TMessageBoxMessages` hold a guarded pointer to their owner: an
//     owner that went away leaves the dialogs to the program's main window.
#pragma once

#include "player/start/PlayerStartUp.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QHBoxLayout;
class TFormTexts;
class QLabel;
class QLineEdit;
class QPushButton;

// The masked edit and "OK" that both prompts share; `Confirmed` tells whether "OK" closed it.
class TPasswordPrompt : public QDialog {
public:
    QLineEdit* edtPassword = nullptr;
    QPushButton* btnOK = nullptr;

    ~TPasswordPrompt() override;
    // The prompt's texts: the translation table's, or a language pack's.
    TFormTexts& tsiLang() { return *texts_; }

protected:
    // The prompt's texts are those of the form class FormClass in the translation table.
    TPasswordPrompt(QWidget* Owner, const QString& FormClass);
    // Puts the texts on the prompt, again whenever the language changes.
    void ApplyTexts();

    bool Confirmed() const { return confirmed_; }
    QString Password() const { return password_; }
    QHBoxLayout* Buttons() const { return buttons_; }

private:
    void btnOKClick();

    QLabel* lblPasswordProtected = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    bool confirmed_ = false;
    QString password_;
    std::unique_ptr<TFormTexts> texts_;
};

class TF_ProtectedExport : public TPasswordPrompt {
public:
    explicit TF_ProtectedExport(QWidget* Owner);
    TResultProtectedExport Result() const { return {Confirmed(), Password()}; }
};

class TF_ProtectedRecordings : public TPasswordPrompt {
public:
    explicit TF_ProtectedRecordings(QWidget* Owner);
    TResultProtectedRecordings Result() const { return {Confirmed(), Password()}; }

    QPushButton* btnCancel = nullptr;
};

TResultProtectedExport ShowProtectedExportPrompt(QWidget* Owner);
TResultProtectedRecordings ShowProtectedRecordingPrompt(QWidget* Owner);

class TDialogPlayerPrompts : public IPlayerPrompts {
public:
    explicit TDialogPlayerPrompts(QWidget* Owner = nullptr) : owner_(Owner) {}
    TResultProtectedExport ShowProtectedExportPrompt() override;
    // Owned by the program's main window, as playback asks from no window of its own.
    TResultProtectedRecordings ShowProtectedRecordingPrompt() override;

private:
    QPointer<QWidget> owner_;
};

class TMessageBoxMessages : public IPlayerMessages {
public:
    explicit TMessageBoxMessages(QWidget* Owner = nullptr) : owner_(Owner) {}
    void ShowError(const QString& Text) override;

private:
    QPointer<QWidget> owner_;
};
