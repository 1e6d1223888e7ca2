// Opening what the program wrote when the desktop has no program for it: the person is told where
// it is, in a box whose path can be copied; when a program takes it, nothing else is shown.
#include "ui/controls/DesktopOpening.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

TEST(DesktopOpening, SaysWhereAFileOrFolderIsWhenNoProgramOpensIt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("Relatório.pdf"));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.close();
    struct TCase {
        const char* Name;
        QString Path;
        bool Opens;
        QStringList Boxes;
    };
    const TCase cases[] = {
        {"a program opens the file", file, true, {}},
        {"no program for the file",
         file,
         false,
         {QStringLiteral("Nenhum programa deste computador abriu o arquivo. Ele está em:\n") + file}},
        {"no file manager",
         folder.path(),
         false,
         {QStringLiteral("Nenhum programa deste computador abriu a pasta. Ela está em:\n") + folder.path()}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList asked;
        const TDesktopOpener before = SetDesktopOpener([&](const QUrl& Url) {
            asked.append(Url.toLocalFile());
            return c.Opens;
        });
        QStringList boxes;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes.append(box->text());
                EXPECT_TRUE(box->textInteractionFlags() & Qt::TextSelectableByMouse);
                box->accept();
            }
        });
        watcher.start(5);
        OpenWithDesktop(nullptr, c.Path);
        SetDesktopOpener(before);
        EXPECT_EQ(asked, QStringList{c.Path});
        EXPECT_EQ(boxes, c.Boxes);
    }
}
