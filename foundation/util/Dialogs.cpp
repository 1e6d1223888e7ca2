/*
 * Sets up and runs the program's message boxes and folder picker, and prepares its file dialogs.
 * The Show and Browse functions find the owner window, hand a dialog on the stack to the matching
 * Prepare function, run it and translate the outcome, so a test can inspect the same setup without
 * a modal loop. Captions and reading direction are asked for at each preparation, so a dialog
 * follows the language in force when it is made. The one piece of state kept here is the guarded
 * pointer to the main window.
 */
#include "foundation/util/Dialogs.h"

#include "foundation/util/UtilTexts.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>

namespace {

Qt::LayoutDirection Direction() {
    return UtilIsRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

// The file dialog's list as Qt's file model gives it, but for the sizes and dates, which Qt writes
// in the host's locale: here they take the program's.
class TFileListInProgramLocale final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Replaces only the display text of two columns; every other role and column, and the size
    // cell of a folder, passes through unchanged. With a Brazilian Portuguese default locale a
    // file of 1536 bytes reads "1,50 KiB".
    QVariant data(const QModelIndex& index, int role) const override {
        // The columns of Qt's file model.
        constexpr int SizeColumn = 1;
        constexpr int DateColumn = 3;
        // The cast gives null when the source is no file model, and the data then passes through
        // as it is.
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || files == nullptr || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        // The index belongs to this proxy; the file model understands only its own indexes, so it
        // must be mapped before the size, date or folder question.
        const QModelIndex source = mapToSource(index);
        if (index.column() == SizeColumn && !files->isDir(source))
            return QLocale().formattedDataSize(files->size(source));
        if (index.column() == DateColumn)
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }
};

// Returned by reference, so that the setter and DialogOwner work on one pointer. QPointer turns
// null by itself when the window is destroyed, which keeps DialogOwner from handing out a dead
// window.
QPointer<QWidget>& MainDialogOwner() {
    static QPointer<QWidget> window;
    return window;
}

} // namespace

QWidget* DialogOwner(QWidget* Owner) {
    if (Owner != nullptr)
        return Owner->window();
    if (QWidget* main = MainDialogOwner().data())
        return main;
    // May be null as well, when no window of the program is active; the dialog then has no parent.
    return QApplication::activeWindow();
}

void SetMainDialogOwner(QWidget* Window) {
    // Keeps the top-level window, so a caller may pass any widget inside it.
    MainDialogOwner() = Window != nullptr ? Window->window() : nullptr;
}

void PrepareMessageBox(QMessageBox& box, const QString& text, int kind, int buttons) {
    struct TKind {
        QMessageBox::Icon Icon;
        const char* Caption;
    };
    // Indexed by kind, so the rows must stay in the order of TMessageBoxKind, 0 to 3. The captions
    // are text keys, looked up at each use, which lets the table be static though the language may
    // change.
    static const TKind kinds[] = {
        {QMessageBox::Warning, "IDS_80001"},
        {QMessageBox::Critical, "IDS_80002"},
        {QMessageBox::Information, "IDS_80003"},
        {QMessageBox::Question, "IDS_80004"},
    };
    // This test also guards the array index: a kind such as -1 or 4 gets no icon and no caption.
    if (kind >= mbWarning && kind <= mbQuestion) {
        box.setIcon(kinds[kind].Icon);
        box.setWindowTitle(UtilText(QString::fromLatin1(kinds[kind].Caption)));
    } else {
        box.setIcon(QMessageBox::NoIcon);
        box.setWindowTitle(QString());
    }
    // Stands for mbbOK and for any value the switch does not know.
    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    switch (buttons) {
    case mbbOKCancel:
        standard = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case mbbAbortRetryIgnore:
        standard = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        break;
    case mbbYesNoCancel:
        standard = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    case mbbYesNo:
        standard = QMessageBox::Yes | QMessageBox::No;
        break;
    case mbbRetryCancel:
        standard = QMessageBox::Retry | QMessageBox::Cancel;
        break;
    default:
        break;
    }
    box.setStandardButtons(standard);
    box.setText(text);
    box.setLayoutDirection(Direction());
}

// Turns Qt's button values into the program's own numbers, which differ from them; a value without
// a counterpart, such as NoButton, gives idNone.
int MessageBoxAnswer(int standardButton) {
    switch (standardButton) {
    case QMessageBox::Ok:
        return idOK;
    case QMessageBox::Cancel:
        return idCancel;
    case QMessageBox::Abort:
        return idAbort;
    case QMessageBox::Retry:
        return idRetry;
    case QMessageBox::Ignore:
        return idIgnore;
    case QMessageBox::Yes:
        return idYes;
    case QMessageBox::No:
        return idNo;
    default:
        return idNone;
    }
}

int ShowMessageBox(QWidget* owner, const QString& text, int kind, int buttons) {
    QMessageBox box(DialogOwner(owner));
    PrepareMessageBox(box, text, kind, buttons);
    box.exec();
    // Qt treats closing a box that has a Cancel button as pressing it, so such a box answers
    // idCancel. Without a clicked button the lookup gives NoButton and the answer is idNone.
    return MessageBoxAnswer(box.standardButton(box.clickedButton()));
}

void PrepareFileDialog(QFileDialog& dialog) {
    // Qt's own dialog, so that the options of every use and the list below hold on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The dialog is the proxy's parent and frees it. The proxy serves the list widgets of Qt's own
    // dialog, hence its place after the option above.
    dialog.setProxyModel(new TFileListInProgramLocale(&dialog));
}

void PrepareFolderDialog(QFileDialog& dialog, const QString& initialFolder, const QString& title,
                         TNewFolderButton newFolderButton) {
    dialog.setWindowTitle(title.isEmpty() ? UtilText(QStringLiteral("IDS_80000")) : title);
    dialog.setFileMode(QFileDialog::Directory);
    PrepareFileDialog(dialog);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // Qt's read-only option is what turns off the creation of folders; it also disables renaming
    // and deleting in the list.
    dialog.setOption(QFileDialog::ReadOnly, newFolderButton == TNewFolderButton::nfHideNewFolderButton);
    if (!initialFolder.isEmpty())
        dialog.setDirectory(initialFolder);
    dialog.setLayoutDirection(Direction());
}

QString BrowseForFolder(QWidget* owner, const QString& initialFolder, const QString& title,
                        TNewFolderButton newFolderButton) {
    QFileDialog dialog(DialogOwner(owner));
    PrepareFolderDialog(dialog, initialFolder, title, newFolderButton);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    // Directory mode selects a single folder, so the first entry is the whole choice.
    return chosen.isEmpty() ? QString() : chosen.first();
}
