// Every box and dialog of exporting belongs to the window it is asked for from (its parent and the
// transient parent a window manager keeps it in front of), also when the request comes from a
// panel inside the window, and to the program's main window when it comes from no window at all.
#include "player/exporting/MediaPlayerExportInformationForm.h"
#include "player/exporting/MediaPlayerExportingControl.h"

#include "player/exportpanel/ModalTestSupport.h"
#include "ui/controls/DesktopOpening.h"

#include <QFileDialog>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The class of a modal widget and the window it belonged to while it was shown.
struct TOwnership {
    QString Class;
    TModalOwnership Owner;
};

// Closes whatever modal widget comes: boxes with their default button, the export information
// form with OK, anything else by rejecting it.
TOwnership Close(QWidget* Modal) {
    auto* form = dynamic_cast<TF_MediaPlayerExportInformation*>(Modal);
    const TOwnership seen{form ? QStringLiteral("TF_MediaPlayerExportInformation")
                               : QString::fromLatin1(Modal->metaObject()->className()),
                          ModalOwnership(Modal)};
    if (form)
        form->btnOKClick();
    else if (auto* box = qobject_cast<QMessageBox*>(Modal))
        box->accept();
    else if (auto* dialog = qobject_cast<QDialog*>(Modal))
        dialog->reject();
    return seen;
}

} // namespace

TEST(ExportingDialogsOwner, EveryDialogBelongsToTheWindowItComesFrom) {
    const TOwnerWindows windows;
    QWidget* panel = windows.Panel;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const TDesktopOpener before = SetDesktopOpener([](const QUrl&) { return false; });

    const TMediaPlayerExportingDialogs dialogs = DefaultExportingDialogs();
    struct TCase {
        const char* Name;
        std::function<void()> Open;
        const char* Class;
    };
    const TCase cases[] = {
        {"error box", [&] { dialogs.ShowError(panel, QStringLiteral("Erro")); }, "QMessageBox"},
        {"export end question", [&] { dialogs.AskYesNo(panel, QStringLiteral("Abrir?")); }, "QMessageBox"},
        {"confirmation", [&] { dialogs.AskQuestion(panel, QStringLiteral("Cancelar?")); }, "QMessageBox"},
        {"information box", [&] { dialogs.ShowInformation(panel, QStringLiteral("Info")); }, "QMessageBox"},
        {"folder chooser", [&] { dialogs.BrowseForFolder(panel, folder.path()); }, "QFileDialog"},
        {"export information form",
         [&] { dialogs.ExportInformation(panel, {esWatermark}, TMediaPlayerExportInformation()); },
         "TF_MediaPlayerExportInformation"},
        // Asked from no window: the box that says where the folder is.
        {"export folder without a file manager", [&] { dialogs.ShowFolder(folder.path()); }, "QMessageBox"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TOwnership> seen;
        {
            TModalAnswerer answerer([&](QWidget* Modal) { seen.push_back(Close(Modal)); });
            c.Open();
        }
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].Class, QString::fromLatin1(c.Class));
        EXPECT_EQ(seen[0].Owner.Window, &windows.Window);
        EXPECT_EQ(seen[0].Owner.TransientParent, windows.Window.windowHandle());
    }
    SetDesktopOpener(before);
}
