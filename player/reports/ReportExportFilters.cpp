/*
 * Each Export walks the pages or data rows of a prepared document and writes them to a replacement
 * file, which takes the final name only as the last act. PDF and HTML work page by page, while
 * CSV, text and XLSX take the rows of DataRows. PDF, HTML, CSV and text go through QSaveFile; XLSX
 * needs its own temporary file and rename because its library opens files by name. Every failure
 * handled here ends in RaiseWriteError, whose exception unwinds past the uncommitted file and so
 * discards it.
 */
#include "player/reports/ReportExportFilters.h"

#include "playback/export/WriteFailure.h"
#include "player/reports/ReportDocument.h"
#include "ui/controls/FormTexts.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cmath>
#include <cstdio>

namespace {

// Names the file and why its folder took no file, as the file system gives the cause.
[[noreturn]] void RaiseWriteError(const QString& FileName) {
    // absolutePath resolves a relative name against the current directory, so the diagnosis always
    // gets a full folder path.
    const QString folder = QFileInfo(FileName).absolutePath();
    throw EWriteError(
        ReportMessage("IDS_5", {FileName, WriteFailureText(DiagnoseWriteFailure(folder, folder))}));
}

// Opens the file's replacement beside it; the caller commits it once written.
void OpenSaveFile(QSaveFile& File) {
    if (!File.open(QIODevice::WriteOnly))
        RaiseWriteError(File.fileName());
}

// QSaveFile remembers a write error and reports it here by refusing to commit, so this result also
// covers writes whose own results were not checked, such as those of the PDF writer.
void Commit(QSaveFile& File) {
    if (!File.commit())
        RaiseWriteError(File.fileName());
}

void WriteText(const QString& FileName, const QByteArray& Bytes) {
    QSaveFile file(FileName);
    OpenSaveFile(file);
    // A short write raises before Commit, and the destructor of the uncommitted QSaveFile then
    // drops the partial replacement.
    if (file.write(Bytes) != Bytes.size())
        RaiseWriteError(FileName);
    Commit(file);
}

// A field is quoted only when it holds a separator, a quote or a line break. Inner quotes are
// doubled before the outer pair is added: a;"b" becomes "a;""b""", while plain text passes
// unchanged.
QString CSVField(const QString& Text) {
    if (!Text.contains(u';') && !Text.contains(u'"') && !Text.contains(u'\n') && !Text.contains(u'\r'))
        return Text;
    QString quoted = Text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString HtmlColor(const QColor& Color) {
    return Color.name(QColor::HexRgb);
}

// The item's Qt alignment flags become flex properties that place the text block in its box;
// text-align is needed as well to align the lines of a multi-line text within that block. With
// neither centre nor right set, the text goes left, and likewise to the top.
QString HtmlTextItem(const TReportItem& Item) {
    const Qt::Alignment align(Item.Flags);
    QString horizontal = QStringLiteral("flex-start");
    QString textAlign = QStringLiteral("left");
    if (align & Qt::AlignHCenter) {
        horizontal = QStringLiteral("center");
        textAlign = QStringLiteral("center");
    } else if (align & Qt::AlignRight) {
        horizontal = QStringLiteral("flex-end");
        textAlign = QStringLiteral("right");
    }
    QString vertical = QStringLiteral("flex-start");
    if (align & Qt::AlignVCenter)
        vertical = QStringLiteral("center");
    else if (align & Qt::AlignBottom)
        vertical = QStringLiteral("flex-end");
    // Escaping comes first; done after the replacement, it would turn the <br> tags into visible
    // text.
    QString text = Item.Text.toHtmlEscaped();
    text.replace(u'\n', QStringLiteral("<br>"));
    // The item's text is filled in last, because each later arg would also replace a marker such
    // as %1 that the text itself contains.
    return QStringLiteral("<div class=\"t\" style=\"left:%1px;top:%2px;width:%3px;height:%4px;font-size:%5px;"
                          "font-weight:%6;color:%7;justify-content:%8;align-items:%9;text-align:%10;"
                          "white-space:%11\">%12</div>\n")
        .arg(Item.Rect.left(), 0, 'f', 2)
        .arg(Item.Rect.top(), 0, 'f', 2)
        .arg(Item.Rect.width(), 0, 'f', 2)
        .arg(Item.Rect.height(), 0, 'f', 2)
        .arg(Item.Font.Height)
        .arg(Item.Font.Bold ? QStringLiteral("bold") : QStringLiteral("normal"))
        .arg(HtmlColor(Item.Font.Color))
        .arg(horizontal, vertical, textAlign)
        .arg((Item.Flags & Qt::TextWordWrap) ? QStringLiteral("pre-wrap") : QStringLiteral("pre"))
        .arg(text);
}

} // namespace

QString ReportMessage(const char* Key, std::initializer_list<FormatArg> Args) {
    // Built for each message: messages are rare, and a form's texts belong to the thread that made them.
    const TFormTexts texts(QStringList{QStringLiteral("TD_ReportBase")});
    return Format(texts.Text(QString::fromLatin1(Key)), Args);
}

void TReportPDFExport::Export(const TReportDocument& Document) {
    QSaveFile file(FileName);
    OpenSaveFile(file);
    {
        // The inner block ends the painter and then the writer before Commit, so the PDF is
        // complete when the file is put in place.
        QPdfWriter writer(&file);
        writer.setCreator(Author);
        writer.setTitle(Title);
        // One unit of the painter is one report pixel.
        writer.setResolution(int(ReportPixelsPerInch));
        // Without margins, the painter's origin is the corner of the paper.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer))
            RaiseWriteError(FileName);
        for (int page = 0; page < Document.PageCount(); ++page) {
            // Beginning the painter already opens the first page, so newPage is called only from
            // the second on; calling it for page 0 would leave a blank sheet in front.
            if (page > 0 && !writer.newPage())
                RaiseWriteError(FileName);
            Document.PaintPage(painter, page);
        }
        if (!painter.end())
            RaiseWriteError(FileName);
    }
    Commit(file);
}

void TReportHTMLExport::Export(const TReportDocument& Document) {
    // Twice the report's resolution keeps the pictures sharp at the page's own size.
    constexpr double PictureScale = 2.0;
    // Rounding up keeps the page box from cutting off a fraction of a pixel: a width of 793.7
    // gives 794.
    const int width = int(std::ceil(Document.PageSize.width()));
    const int height = int(std::ceil(Document.PageSize.height()));
    QString html =
        QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
                       "<style>\n"
                       "body{background:#808080;margin:0;padding:8px}\n"
                       ".page{position:relative;width:%2px;height:%3px;margin:0 auto 8px auto;"
                       "background:#fff;overflow:hidden;page-break-after:always}\n"
                       ".page img{position:absolute;left:0;top:0;width:%2px;height:%3px}\n"
                       ".t{position:absolute;display:flex;overflow:hidden;"
                       "font-family:\"DejaVu Sans\",sans-serif;line-height:1.15}\n"
                       "</style>\n</head>\n<body>\n")
            .arg(Title.toHtmlEscaped())
            .arg(width)
            .arg(height);
    for (int page = 0; page < Document.PageCount(); ++page) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // The picture is rendered without the texts, which follow as elements of their own;
        // otherwise each would appear twice.
        if (!Document.RenderPage(page, PictureScale, false).save(&buffer, "JPEG", 90))
            RaiseWriteError(FileName);
        html += QStringLiteral("<div class=\"page\">\n<img alt=\"\" src=\"data:image/jpeg;base64,");
        html += QString::fromLatin1(jpeg.toBase64());
        html += QStringLiteral("\">\n");
        // The texts come after the picture in the page's markup, so the browser paints them over
        // it. Their coordinates are used directly as CSS pixels, since the picture is scaled back
        // to page size.
        for (const TReportItem& item : Document.Pages[std::size_t(page)].Items)
            if (item.Kind == rkText && !item.Text.isEmpty())
                html += HtmlTextItem(item);
        html += QStringLiteral("</div>\n");
    }
    html += QStringLiteral("</body>\n</html>\n");
    WriteText(FileName, html.toUtf8());
}

void TReportCSVExport::Export(const TReportDocument& Document) {
    // The byte-order mark tells spreadsheet programs that the text is UTF-8.
    QString text = QStringLiteral("\xFEFF");
    for (const QStringList& row : Document.DataRows(DataOnly)) {
        QStringList fields;
        for (const QString& cell : row)
            fields.append(CSVField(cell));
        text += fields.join(u';') + QStringLiteral("\r\n");
    }
    WriteText(FileName, text.toUtf8());
}

// Takes the data rows only, whatever the document holds besides, and writes no byte-order mark.
void TReportSimpleTextExport::Export(const TReportDocument& Document) {
    QString text;
    for (const QStringList& row : Document.DataRows(true))
        text += row.join(u'\t') + QStringLiteral("\r\n");
    WriteText(FileName, text.toUtf8());
}

void TReportXLSXExport::Export(const TReportDocument& Document) {
    // The workbook is written beside the file and put in its place once complete.
    const QFileInfo target(FileName);
    // The temporary file sits in the target's own folder so that the final rename stays within one
    // file system.
    QTemporaryFile temporary(target.absoluteDir().filePath(QStringLiteral(".report-XXXXXX.xlsx")));
    if (!temporary.open())
        RaiseWriteError(FileName);
    // Closing keeps the file and its unique name, which the library then opens by itself.
    temporary.close();
    const QByteArray temporaryName = QFile::encodeName(temporary.fileName());
    lxw_workbook* workbook = workbook_new(temporaryName.constData());
    if (!workbook)
        RaiseWriteError(FileName);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    bool written = sheet != nullptr;
    lxw_row_t rowIndex = 0;
    // After a failed cell no more are written, but nothing is raised inside the loop, so that
    // workbook_close is still reached. Every cell is stored as a string, numbers included.
    for (const QStringList& row : Document.DataRows(true)) {
        for (int column = 0; written && column < row.size(); ++column)
            written = worksheet_write_string(sheet, rowIndex, lxw_col_t(column),
                                             row[column].toUtf8().constData(), nullptr) == LXW_NO_ERROR;
        ++rowIndex;
    }
    // The workbook is freed by closing it, whatever the result.
    written = workbook_close(workbook) == LXW_NO_ERROR && written;
    if (!written)
        RaiseWriteError(FileName);
    // The temporary file was made private; the report gets the permissions of any new file.
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                             QFileDevice::ReadOther);
    // rename replaces the earlier file in one step.
    if (std::rename(temporaryName.constData(), QFile::encodeName(FileName).constData()) != 0)
        RaiseWriteError(FileName);
    // Until here, any raise lets the destructor delete the temporary file; after the rename its
    // name no longer exists, so there is nothing left to remove.
    temporary.setAutoRemove(false);
}
