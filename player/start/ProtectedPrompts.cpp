/*
 * Builds the two password dialogs on a shared base and wraps them in the services that start-up
 * asks through. The base constructor lays out the masked edit and the OK button, and a click on OK
 * stores the text before closing. The Show functions run a dialog until it closes and then read
 * its Result, which stays unconfirmed and empty if OK was not used.
 */
#include "player/start/ProtectedPrompts.h"

#include "foundation/util/Dialogs.h"
#include "ui/controls/FormTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPasswordPrompt::TPasswordPrompt(QWidget* Owner, const QString& FormClass)
    : QDialog(DialogOwner(Owner)),
      texts_(std::make_unique<TFormTexts>(QStringList{FormClass}, ProgramTranslationDispatcher())) {
    setWindowFlag(Qt::Tool);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    lblPasswordProtected = new QLabel(this);
    lblPasswordProtected->setObjectName(QStringLiteral("lblPasswordProtected"));
    lblPasswordProtected->setWordWrap(true);
    layout->addWidget(lblPasswordProtected);
    edtPassword = new QLineEdit(this);
    edtPassword->setEchoMode(QLineEdit::Password);
    layout->addWidget(edtPassword);
    buttons_ = new QHBoxLayout;
    buttons_->addStretch();
    layout->addLayout(buttons_);
    btnOK = new QPushButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    buttons_->addWidget(btnOK);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    // The callback serves later changes of the texts; the direct call below puts on the first
    // ones. The height is taken after that, since it depends on the wrapped label.
    texts_->SetOnApply([this] { ApplyTexts(); });
    ApplyTexts();
    resize(360, sizeHint().height());
}

// Defined here because the header only declares TFormTexts, and destroying the unique_ptr needs
// the complete type.
TPasswordPrompt::~TPasswordPrompt() = default;

void TPasswordPrompt::ApplyTexts() {
    setWindowTitle(texts_->Caption(QStringLiteral("Caption")));
    ApplyCaptions(*texts_, *this);
}

void TPasswordPrompt::btnOKClick() {
    confirmed_ = true;
    // The text is copied before the edit is cleared; the other order would return an empty
    // password.
    password_ = edtPassword->text();
    edtPassword->clear();
    accept();
}

TF_ProtectedExport::TF_ProtectedExport(QWidget* Owner)
    : TPasswordPrompt(Owner, QStringLiteral("TF_ProtectedExport")) {}

TF_ProtectedRecordings::TF_ProtectedRecordings(QWidget* Owner)
    : TPasswordPrompt(Owner, QStringLiteral("TF_ProtectedRecordings")) {
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    Buttons()->addWidget(btnCancel);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The base constructor applied the texts before btnCancel existed, so they are applied again
    // to give it a caption.
    ApplyTexts();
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
    // The leading :: picks the free function; without it the name would find this method, which
    // takes no argument.
    return ::ShowProtectedExportPrompt(owner_);
}

TResultProtectedRecordings TDialogPlayerPrompts::ShowProtectedRecordingPrompt() {
    return ::ShowProtectedRecordingPrompt(nullptr);
}

void TMessageBoxMessages::ShowError(const QString& Text) {
    ShowMessageBox(owner_, Text, mbError, mbbOK);
}
