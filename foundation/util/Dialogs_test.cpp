/*
 * Checks the dialogs by preparing them and reading their properties back, so no modal loop ever
 * waits for a user. A global environment supplies the QApplication that widgets need, and the
 * fixture skips each test when the process has only a plain application. Texts come either from
 * the built-in Portuguese defaults or from a substitute localization, which the fixture removes
 * after each test. The locale test is the one that shows a dialog, because its file list is filled
 * only while events are processed.
 */
#include "foundation/util/Dialogs.h"

#include "foundation/util/UtilTexts.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Dialogs need a widget application; when another test environment of this program has made a
// plain one first, the dialog tests are skipped.
class WidgetApplicationEnvironment : public testing::Environment {
public:
    // A process may hold only one Qt application object, so one that exists already is left in
    // place.
    void SetUp() override {
        if (!QCoreApplication::instance())
            app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    // Destroys the application while the argument members it refers to are still alive, and before
    // static objects are torn down.
    void TearDown() override { app_.reset(); }

private:
    // QApplication keeps references to the argument count and array instead of copying them, so
    // both are members and live as long as the application. The name sits in a writable array
    // because argv takes char*, not const char*.
    int argc_ = 1;
    char name_[16] = "util_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

// The initialiser registers the environment before main runs, early enough for RUN_ALL_TESTS to
// set it up. GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] testing::Environment* const widgetEnvironment =
    testing::AddGlobalTestEnvironment(new WidgetApplicationEnvironment);

class DialogsTest : public testing::Test {
protected:
    void SetUp() override {
        // The cast fails for a plain QCoreApplication as well as for none at all. A skip in SetUp
        // keeps the test body from running, so no widget is created.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            GTEST_SKIP() << "no widget application";
    }
    // The localization is shared by the whole program; without this reset the bracketed texts and
    // right-to-left layout of one test would reach the next.
    void TearDown() override { SetUtilLocalization({}); }
};

} // namespace

TEST_F(DialogsTest, MessageBoxTakesTheIconCaptionAndButtonsOfItsKind) {
    struct Case {
        int kind;
        QMessageBox::Icon icon;
        const char* caption;
        int buttons;
        QMessageBox::StandardButtons standard;
    };
    // Covers each known kind and button set, then the edges: kinds 4 and -1 lie just outside 0 to
    // 3 and lose icon and caption, and button value 9 falls back to OK alone.
    for (const Case& c : {
             Case{mbWarning, QMessageBox::Warning, "Atenção", mbbOK, QMessageBox::Ok},
             Case{mbError, QMessageBox::Critical, "Erro", mbbOKCancel, QMessageBox::Ok | QMessageBox::Cancel},
             Case{mbInformation, QMessageBox::Information, "Informação", mbbAbortRetryIgnore,
                  QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore},
             Case{mbQuestion, QMessageBox::Question, "Confirmação", mbbYesNoCancel,
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
             Case{4, QMessageBox::NoIcon, "", mbbYesNo, QMessageBox::Yes | QMessageBox::No},
             Case{-1, QMessageBox::NoIcon, "", mbbRetryCancel, QMessageBox::Retry | QMessageBox::Cancel},
             Case{mbWarning, QMessageBox::Warning, "Atenção", 9, QMessageBox::Ok},
         }) {
        QMessageBox box;
        PrepareMessageBox(box, "Texto", c.kind, c.buttons);
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.buttons);
        EXPECT_EQ(box.icon(), c.icon);
        EXPECT_EQ(box.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(box.standardButtons(), c.standard);
        EXPECT_EQ(box.text(), "Texto");
        EXPECT_EQ(box.layoutDirection(), Qt::LeftToRight);
    }
    // The first pair fixes the element type of the list and the others convert to it. NoButton and
    // Save have no counterpart among the answers and must both give idNone.
    for (const auto& [button, answer] : {std::pair{int(QMessageBox::Ok), idOK},
                                         {QMessageBox::Cancel, idCancel},
                                         {QMessageBox::Abort, idAbort},
                                         {QMessageBox::Retry, idRetry},
                                         {QMessageBox::Ignore, idIgnore},
                                         {QMessageBox::Yes, idYes},
                                         {QMessageBox::No, idNo},
                                         {QMessageBox::NoButton, idNone},
                                         {QMessageBox::Save, idNone}})
        EXPECT_EQ(MessageBoxAnswer(button), answer) << button;
}

TEST_F(DialogsTest, DialogsFollowTheLanguageTextsAndReadingDirection) {
    // The text callback returns the key in brackets, so the captions below show which key was
    // looked up; the second callback reports a right-to-left language.
    SetUtilLocalization({[](const QString& key) { return "<" + key + ">"; }, [] { return true; }});
    QMessageBox box;
    PrepareMessageBox(box, "x", mbError, mbbOK);
    EXPECT_EQ(box.windowTitle(), "<IDS_80002>");
    EXPECT_EQ(box.layoutDirection(), Qt::RightToLeft);
    QFileDialog dialog;
    // The empty title makes the picker fall back to its own translated caption.
    PrepareFolderDialog(dialog, "", "", TNewFolderButton::nfHideNewFolderButton);
    EXPECT_EQ(dialog.windowTitle(), "<IDS_80000>");
    EXPECT_EQ(dialog.layoutDirection(), Qt::RightToLeft);
}

TEST_F(DialogsTest, FolderPickerShowsFoldersOnlyFromTheInitialFolder) {
    QTemporaryDir folder;
    QFileDialog dialog;
    PrepareFolderDialog(dialog, folder.path(), "", TNewFolderButton::nfHideNewFolderButton);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Selecione o diretório"));
    EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog.testOption(QFileDialog::ShowDirsOnly));
    EXPECT_TRUE(dialog.testOption(QFileDialog::ReadOnly));
    // Both sides go through QDir, so that a difference in how the path is written does not fail
    // the test.
    EXPECT_EQ(dialog.directory().absolutePath(), QDir(folder.path()).absolutePath());

    // The opposite choices: a given title replaces the default one, and the new-folder button
    // needs a dialog that is not read-only.
    QFileDialog withButton;
    PrepareFolderDialog(withButton, "", "Exportar", TNewFolderButton::nfShowNewFolderButton);
    EXPECT_EQ(withButton.windowTitle(), "Exportar");
    EXPECT_FALSE(withButton.testOption(QFileDialog::ReadOnly));
}

// A save dialog of the program lists its files with the program's locale, not the host's: the
// Portuguese program writes "16/12/2026 05:00" and a decimal comma on a host set to anything else.
TEST_F(DialogsTest, FileDialogsWriteDatesAndSizesInTheProgramsLocale) {
    // Keeps the default locale in force before the test, which the last line puts back for the
    // tests that follow.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QTemporaryDir folder;
    QFile file(folder.filePath("Hall_2026.12.16_05.00.00.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 1536 bytes are exactly 1.5 KiB, a size whose text needs a decimal separator and so shows
    // which locale wrote it.
    file.write(QByteArray(1536, 'x'));
    // Written out before the time is set: data still in the buffer would reach the file later and
    // replace the modification time with the present one.
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(
        file.setFileTime(QDateTime(QDate(2026, 12, 16), QTime(5, 0)), QFileDevice::FileModificationTime));
    file.close();

    QFileDialog dialog;
    PrepareFileDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setDirectory(folder.path());
    dialog.show();
    // "treeView" is the object name Qt gives the detail list inside its own dialog.
    const QTreeView* view = dialog.findChild<QTreeView*>("treeView");
    ASSERT_NE(view, nullptr);
    // Reads from row 0 below the folder shown, which holds just the one file, and goes through the
    // view's model, so the text is what the proxy delivers.
    const auto cell = [view](int Column) {
        return view->model()->index(0, Column, view->rootIndex()).data().toString();
    };
    QElapsedTimer waited;
    waited.start();
    // Qt's file model gathers its entries in a background thread and delivers them through events,
    // so the test processes events until the row and its date are there. The row count is tested
    // first, so the cell is read only once a row exists. After 60 seconds the loop gives up and
    // the checks below fail instead of the test hanging.
    while ((view->model()->rowCount(view->rootIndex()) == 0 || cell(3).isEmpty()) && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(cell(0), "Hall_2026.12.16_05.00.00.jpg");
    EXPECT_EQ(cell(1), "1,50 KiB");
    EXPECT_EQ(cell(3), "16/12/2026 05:00");
    QLocale::setDefault(previous);
}

TEST_F(DialogsTest, ADialogBelongsToItsOwnersWindowElseToTheMainWindow) {
    QWidget main;
    QWidget other;
    auto* panel = new QWidget(&other);
    EXPECT_EQ(DialogOwner(panel), &other);
    EXPECT_EQ(DialogOwner(&other), &other);
    // Passes a child on purpose: the window that contains it, main, must become the owner.
    SetMainDialogOwner(new QWidget(&main));
    EXPECT_EQ(DialogOwner(nullptr), &main);
    EXPECT_EQ(DialogOwner(panel), &other) << "a caller's own window comes first";
    {
        // Destroyed at the end of the block while still set as the main window, which must empty
        // the guarded pointer and let DialogOwner fall through to the active window.
        QWidget closed;
        SetMainDialogOwner(&closed);
    }
    EXPECT_EQ(DialogOwner(nullptr), QApplication::activeWindow()) << "a freed main window owns nothing";
    SetMainDialogOwner(nullptr);
}
