/*
 * Builds a small fixed-size dialog in code and hands its answer out by value. The constructor
 * places the controls, wires the clicks and fills in the texts; the folder picker only writes into
 * the edit. The stored result keeps its not-OK default until OK is accepted, so every other way of
 * closing needs no code of its own.
 */
#include "player/screenpanel/LocalPlaybackDirectory.h"

#include "foundation/util/Dialogs.h"
#include "foundation/util/GeneralFunctions.h"
#include "ui/controls/FormTexts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

// The controls are children of the dialog, which deletes them; only the text source is held by a
// smart pointer.
TF_LocalPlaybackDirectory::TF_LocalPlaybackDirectory(QWidget* Owner)
    : QDialog(DialogOwner(Owner)), lblDirectory(new QLabel(this)), edtDirectory(new QLineEdit(this)),
      cbSelect(new QToolButton(this)), btnOK(new QPushButton(this)), btnCancel(new QPushButton(this)),
      tsiLang_(std::make_unique<TFormTexts>(QStringList{QStringLiteral("TF_LocalPlaybackDirectory")},
                                            ProgramTranslationDispatcher())) {
    setObjectName(QStringLiteral("TF_LocalPlaybackDirectory"));
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(400, 110);
    lblDirectory->setObjectName(QStringLiteral("lblDirectory"));
    lblDirectory->setGeometry(12, 12, 376, 18);
    edtDirectory->setObjectName(QStringLiteral("edtDirectory"));
    edtDirectory->setGeometry(12, 34, 346, 24);
    cbSelect->setObjectName(QStringLiteral("cbSelect"));
    cbSelect->setGeometry(362, 34, 26, 24);
    cbSelect->setText(QStringLiteral("..."));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(228, 72, 76, 26);
    btnOK->setDefault(true);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(312, 72, 76, 26);

    connect(cbSelect, &QToolButton::clicked, this, [this] { cbSelectClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    // Registered before the first ApplyTexts, so that the texts are set again whenever the text
    // source applies a language.
    tsiLang_->SetOnApply([this] { ApplyTexts(); });
    ApplyTexts();
}

// Defined here because the header only forward-declares TFormTexts, and unique_ptr needs the
// complete type to delete it.
TF_LocalPlaybackDirectory::~TF_LocalPlaybackDirectory() = default;

void TF_LocalPlaybackDirectory::ApplyTexts() {
    setWindowTitle(tsiLang_->Caption(QStringLiteral("TF_LocalPlaybackDirectory.caption")));
    ApplyCaptions(*tsiLang_, *this);
    cbSelect->setToolTip(tsiLang_->Caption(QStringLiteral("cbSelect.hint")));
}

void TF_LocalPlaybackDirectory::cbSelectClick() {
    const QString folder =
        BrowseForFolder(this, edtDirectory->text(), QString(), TNewFolderButton::nfHideNewFolderButton);
    // An empty answer means that no folder was picked; the typed text then stays.
    if (!folder.isEmpty())
        edtDirectory->setText(folder);
}

void TF_LocalPlaybackDirectory::btnOKClick() {
    if (TrimBlanks(edtDirectory->text()).isEmpty()) {
        ShowMessageBox(this, tsiLang_->Text(QStringLiteral("IDS_1")), mbError, mbbOK);
        return;
    }
    result_.OK = true;
    result_.Directory = AddPathDelimiter(edtDirectory->text());
    accept();
}

TResultLocalPlaybackDirectory ExecuteLocalPlaybackDirectory(QWidget* Owner) {
    TF_LocalPlaybackDirectory dialog(Owner);
    // The return value of exec is not needed: the stored result already tells OK from the rest.
    dialog.exec();
    return dialog.Result();
}
