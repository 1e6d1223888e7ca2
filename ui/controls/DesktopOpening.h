// Opening what the program wrote (an exported folder, a report file) with the desktop's own
// program for it, the way a person expects after "Abrir ...": through Qt's desktop services,
// never through a shell.
//
// Contract:
//  1. Main thread only, inside a QApplication.
//  2. When no program of the desktop takes the file or folder (the services answer that they could
//     not open it, as on a machine without a desktop), an information box owned by Owner's window
//     (DialogOwner: without an owner, the program's main window) says where it is, with the path
//     selectable so that it can be copied. The box is modal; nothing raises.
//  3. The opener can be replaced (tests): it answers whether a program took the URL.
#pragma once

#include <QString>

#include <functional>

class QUrl;
class QWidget;

using TDesktopOpener = std::function<bool(const QUrl& Url)>;

// Replaces the opener (an empty one restores the desktop's services) and gives the one before.
TDesktopOpener SetDesktopOpener(TDesktopOpener Opener);

// Opens Path (a file or a folder) with the desktop's program for it; see the contract.
void OpenWithDesktop(QWidget* Owner, const QString& Path);
