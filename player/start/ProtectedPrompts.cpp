#include "player/start/ProtectedPrompts.h"

#include "foundation/util/Dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Label, masked edit and the button row shared by both prompts.
QLineEdit* BuildPrompt(QDialog& dialog, const QString& caption, const QString& text, QLabel*& label,
                       QHBoxLayout*& buttons) {
    dialog.setWindowTitle(caption);
    dialog.setWindowFlag(Qt::Tool);
    dialog.setModal(true);
    auto* layout = new QVBoxLayout(&dialog);
    label = new QLabel(text, &dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* edit = new QLineEdit(&dialog);
    edit->setEchoMode(QLineEdit::Password);
    layout->addWidget(edit);
    buttons = new QHBoxLayout;
    buttons->addStretch();
    layout->addLayout(buttons);
    dialog.resize(360, dialog.sizeHint().height());
    return edit;
}

} // namespace

TF_ProtectedExport::TF_ProtectedExport(QWidget* Owner) : QDialog(Owner) {
    QHBoxLayout* buttons = nullptr;
    edtPassword = BuildPrompt(
        *this, QStringLiteral("Exportação protegida"),
        QStringLiteral("Esta exportação está protegida com senha. Informe a senha para prosseguir"),
        lblPasswordProtected, buttons);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    buttons->addWidget(btnOK);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
}

void TF_ProtectedExport::btnOKClick() {
    result_.OK = true;
    result_.Password = edtPassword->text();
    edtPassword->clear();
    accept();
}

TF_ProtectedRecordings::TF_ProtectedRecordings(QWidget* Owner) : QDialog(Owner) {
    QHBoxLayout* buttons = nullptr;
    edtPassword =
        BuildPrompt(*this, QStringLiteral("Gravação protegida"),
                    QStringLiteral("Esta gravação está protegida com senha. Informe a senha para prosseguir"),
                    lblPasswordProtected, buttons);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TF_ProtectedRecordings::btnOKClick() {
    result_.OK = true;
    result_.Password = edtPassword->text();
    edtPassword->clear();
    accept();
}

TResultProtectedExport ShowProtectedExportPrompt(QWidget* Owner) {
    TF_ProtectedExport prompt(Owner);
    prompt.exec();
    return prompt.Result();
}

TResultProtectedRecordings ShowProtectedRecordingPrompt(QWidget* Owner) {
    TF_ProtectedRecordings prompt(Owner);
    prompt.exec();
    return prompt.Result();
}

TResultProtectedExport TDialogPlayerPrompts::ShowProtectedExportPrompt() {
    return ::ShowProtectedExportPrompt(owner_);
}

TResultProtectedRecordings TDialogPlayerPrompts::ShowProtectedRecordingPrompt() {
    return ::ShowProtectedRecordingPrompt(nullptr);
}

void TMessageBoxMessages::ShowError(const QString& Text) {
    ShowMessageBox(owner_, Text, mbError, mbbOK);
}
