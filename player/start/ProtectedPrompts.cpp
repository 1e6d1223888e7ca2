#include "player/start/ProtectedPrompts.h"

#include "foundation/util/Dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPasswordPrompt::TPasswordPrompt(QWidget* Owner, const QString& Caption, const QString& Text)
    : QDialog(Owner) {
    setWindowTitle(Caption);
    setWindowFlag(Qt::Tool);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    lblPasswordProtected = new QLabel(Text, this);
    lblPasswordProtected->setWordWrap(true);
    layout->addWidget(lblPasswordProtected);
    edtPassword = new QLineEdit(this);
    edtPassword->setEchoMode(QLineEdit::Password);
    layout->addWidget(edtPassword);
    buttons_ = new QHBoxLayout;
    buttons_->addStretch();
    layout->addLayout(buttons_);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    buttons_->addWidget(btnOK);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    resize(360, sizeHint().height());
}

void TPasswordPrompt::btnOKClick() {
    confirmed_ = true;
    password_ = edtPassword->text();
    edtPassword->clear();
    accept();
}

TF_ProtectedExport::TF_ProtectedExport(QWidget* Owner)
    : TPasswordPrompt(
          Owner, QStringLiteral("Exportação protegida"),
          QStringLiteral("Esta exportação está protegida com senha. Informe a senha para prosseguir")) {}

TF_ProtectedRecordings::TF_ProtectedRecordings(QWidget* Owner)
    : TPasswordPrompt(
          Owner, QStringLiteral("Gravação protegida"),
          QStringLiteral("Esta gravação está protegida com senha. Informe a senha para prosseguir")) {
    btnCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    Buttons()->addWidget(btnCancel);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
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
