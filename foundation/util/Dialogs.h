// The two standard dialogs of the program: the message box and the folder picker, with their
// translated captions.
//
// Contract:
//  1. Main thread only, inside a QApplication: both run a modal event loop.
//  2. Every dialog of the program belongs to the window it comes from (`DialogOwner`): the owner's
//     top-level window, so that a window manager keeps the dialog in front of that window and the
//     window refuses clicks only while the dialog can be seen. A caller without a window gets the
//     program's main window (`SetMainDialogOwner`), and only before there is one the active window.
//  3. `ShowMessageBox` is owned by DialogOwner(Owner); kinds 0 to 3 give a warning, error,
//     information or question icon with the caption "IDS_80001" to "IDS_80004", other kinds no
//     icon and no caption; the buttons follow TMessageBoxButtons, any other value OK alone. The
//     answer is a TMessageBoxAnswer (0 when the box was closed without a button that maps). In a
//     right-to-left language the box is laid out right to left.
//  4. `BrowseForFolder` shows the folder picker owned by DialogOwner(Owner) (folders only, titled
//     "IDS_80000" unless a title is given, opened on InitialFolder when given, creating folders
//     only with nfShowNewFolderButton) and gives the chosen folder, or empty when cancelled.
//  5. The Prepare functions set a dialog up exactly as the Show functions do, without running it.
//  6. Every file dialog of the program is Qt's own (`PrepareFileDialog`, which the folder picker
//     runs too), the same on every desktop, and shows the dates and sizes of its files in the
//     program's locale (QLocale(), which follows the program's language) rather than in the host's,
//     so that they read as the rest of the window.
#pragma once

#include <QString>

class QFileDialog;
class QMessageBox;
class QWidget;

enum TMessageBoxKind : int { mbWarning = 0, mbError = 1, mbInformation = 2, mbQuestion = 3 };

enum TMessageBoxButtons : int {
    mbbOK = 0,
    mbbOKCancel = 1,
    mbbAbortRetryIgnore = 2,
    mbbYesNoCancel = 3,
    mbbYesNo = 4,
    mbbRetryCancel = 5,
};

enum TMessageBoxAnswer : int {
    idNone = 0,
    idOK = 1,
    idCancel = 2,
    idAbort = 3,
    idRetry = 4,
    idIgnore = 5,
    idYes = 6,
    idNo = 7,
};

enum class TNewFolderButton { nfHideNewFolderButton, nfShowNewFolderButton };

// The window that a dialog opened for Owner belongs to; see the contract. nullptr only when the
// program has no window at all.
QWidget* DialogOwner(QWidget* Owner);
// Names the program's main window (nullptr: none), the owner of dialogs whose caller has none. It
// is held through a guarded pointer: a window that is freed stops being the owner.
void SetMainDialogOwner(QWidget* Window);

void PrepareMessageBox(QMessageBox& box, const QString& text, int kind, int buttons);
// The answer for the standard button (a QMessageBox::StandardButton value) that closed the box.
int MessageBoxAnswer(int standardButton);
int ShowMessageBox(QWidget* owner, const QString& text, int kind, int buttons);

void PrepareFileDialog(QFileDialog& dialog);
void PrepareFolderDialog(QFileDialog& dialog, const QString& initialFolder, const QString& title,
                         TNewFolderButton newFolderButton);
QString BrowseForFolder(QWidget* owner, const QString& initialFolder, const QString& title,
                        TNewFolderButton newFolderButton);
