/*
 * Hands a path to the desktop as a local file URL and, when that is refused, shows a modal box
 * naming the path. A replaceable opener kept in a function-local static is used when set;
 * otherwise Qt's desktop services are.
 */
#include "ui/controls/DesktopOpening.h"

#include "foundation/l10n/DTraducao.h"
#include "foundation/util/Dialogs.h"
#include "platform/base/Format.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace {

TDesktopOpener& DesktopOpener() {
    static TDesktopOpener opener;
    return opener;
}

// The box that says where Path is.
void PrepareNotOpenedBox(QMessageBox& Box, const QString& Path) {
    const QString key = QFileInfo(Path).isDir() ? QStringLiteral("IDS_111022") : QStringLiteral("IDS_111021");
    PrepareMessageBox(Box, Format(GetLocalizedText(key), {Path}), mbInformation, mbbOK);
    // Plain text keeps characters such as < or & in a path from being read as markup.
    Box.setTextFormat(Qt::PlainText);
    Box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

} // namespace

TDesktopOpener SetDesktopOpener(TDesktopOpener Replacement) {
    // The moved-from function is in an unspecified state until the next line assigns it.
    TDesktopOpener before = std::move(DesktopOpener());
    DesktopOpener() = std::move(Replacement);
    return before;
}

void OpenWithDesktop(QWidget* Owner, const QString& Path) {
    const QUrl url = QUrl::fromLocalFile(Path);
    const bool opened = DesktopOpener() ? DesktopOpener()(url) : QDesktopServices::openUrl(url);
    if (opened)
        return;
    QMessageBox box(DialogOwner(Owner));
    PrepareNotOpenedBox(box, Path);
    box.exec();
}
