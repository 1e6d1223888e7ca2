// The folder chooser of the Export tool as a person sees it once the program has started: Qt's own
// dialog in the program's language, where even the texts Qt's translation lacks and the dates of
// the folders listed read as the rest of the window, not in English.
#include "player/exporting/MediaPlayerExportingControl.h"

#include "foundation/l10n/DTraducao.h"
#include "player/exportpanel/ModalTestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

#include <chrono>

#include <utime.h>

namespace {

using namespace std::chrono_literals;

// What the chooser shows: its labels, buttons and their hints, the entries of its lists, the
// headers of its detail view and the cells of each folder listed, one text each.
struct TChooserTexts {
    QStringList Controls;
    QStringList Headers;
    QList<QStringList> Rows;
};

TChooserTexts ReadChooser(QFileDialog& Dialog) {
    TChooserTexts texts;
    for (const QLabel* label : Dialog.findChildren<QLabel*>())
        texts.Controls << label->text();
    for (const QAbstractButton* button : Dialog.findChildren<QAbstractButton*>())
        texts.Controls << button->text() << button->toolTip();
    for (const QComboBox* list : Dialog.findChildren<QComboBox*>())
        for (int i = 0; i < list->count(); ++i)
            texts.Controls << list->itemText(i);
    const QTreeView* view = Dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (view == nullptr)
        return texts;
    const QAbstractItemModel* model = view->model();
    for (int column = 0; column < model->columnCount(view->rootIndex()); ++column)
        texts.Headers << model->headerData(column, Qt::Horizontal).toString();
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(view->rootIndex()); ++column)
            cells << model->index(row, column, view->rootIndex()).data().toString();
        texts.Rows << cells;
    }
    return texts;
}

} // namespace

TEST(ExportFolderChooser, SpeaksTheProgramsLanguageAndWritesItsDates) {
    // The library start of the program: from here on Qt follows the program's language.
    CreateTranslationModule();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString folder = work.filePath(QStringLiteral("Exportações"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QDateTime modified(QDate(2026, 12, 16), QTime(5, 0));
    const utimbuf times{modified.toSecsSinceEpoch(), modified.toSecsSinceEpoch()};
    ASSERT_EQ(::utime(QFile::encodeName(folder).constData(), &times), 0);

    TChooserTexts shown;
    TModalAnswerer answerer([&](QWidget* Modal) {
        auto* dialog = ExpectDialog<QFileDialog>(Modal);
        if (dialog == nullptr)
            return;
        // The detail view, as a person switches to it, until the folder's date is listed.
        if (auto* detail = dialog->findChild<QAbstractButton*>(QStringLiteral("detailModeButton")))
            detail->click();
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            shown = ReadChooser(*dialog);
        } while ((shown.Rows.isEmpty() || shown.Rows.first().value(3).isEmpty()) &&
                 std::chrono::steady_clock::now() < deadline);
        dialog->reject();
    });
    const QString chosen = DefaultExportingDialogs().BrowseForFolder(nullptr, work.path());
    FreeTranslationModule();

    EXPECT_TRUE(chosen.isEmpty()) << "cancelled";
    EXPECT_EQ(shown.Headers, (QStringList{QStringLiteral("Nome"), QStringLiteral("Tamanho"),
                                          QStringLiteral("Tipo"), QStringLiteral("Data de modificação")}));
    ASSERT_EQ(shown.Rows.size(), 1);
    EXPECT_EQ(shown.Rows.first(), (QStringList{QStringLiteral("Exportações"), QString(),
                                               QStringLiteral("Pasta"), QStringLiteral("16/12/2026 05:00")}));
    // No English text of Qt's chooser is left, nor an English month.
    const QStringList english{QStringLiteral("Folder"),           QStringLiteral("Look in:"),
                              QStringLiteral("Directory:"),       QStringLiteral("Files of type:"),
                              QStringLiteral("Directories"),      QStringLiteral("&Choose"),
                              QStringLiteral("Cancel"),           QStringLiteral("Back"),
                              QStringLiteral("Parent Directory"), QStringLiteral("Create New Folder"),
                              QStringLiteral("Detail View"),      QStringLiteral("List View")};
    const QRegularExpression month(
        QStringLiteral("\\b(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[a-z]*\\b"));
    QStringList everything = shown.Controls + shown.Headers;
    for (const QStringList& row : shown.Rows)
        everything += row;
    for (const QString& text : everything) {
        EXPECT_FALSE(english.contains(text)) << text.toStdString();
        EXPECT_FALSE(month.match(text).hasMatch()) << text.toStdString();
    }
}
