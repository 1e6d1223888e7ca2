// The report layer on its own: a small document of two pages written by each writer and read back
// (pdfinfo, pdftotext and pdftoppm on the PDF, the HTML text, the CSV, text and XLSX rows), the
// bar code read by zbarimg, write failures, and the licence-plate text element.
#include "playback/export/WriteFailureTestSupport.h"
#include "player/reports/Code39.h"
#include "player/reports/LicensePlateTextView.h"
#include "player/reports/ReportDocument.h"
#include "player/reports/ReportExportFilters.h"
#include "player/reports/ReportTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Sets the kind, band, place and text; the font, colours and the rest keep the defaults of
// TReportItem.
TReportItem TextItem(TReportBandType Band, const QRectF& Rect, const QString& Text) {
    TReportItem item;
    item.Kind = rkText;
    item.Band = Band;
    item.Rect = Rect;
    item.Text = Text;
    return item;
}

// Two pages: a header line and two data rows on each, a blue picture on the first.
TReportDocument SampleDocument() {
    TReportDocument document;
    for (int page = 0; page < 2; ++page) {
        TReportPage items;
        items.Items.push_back(
            TextItem(rbPageHeader, QRectF(40, 40, 300, 20), QStringLiteral("Cabeçalho %1").arg(page)));
        // The two cells share the band and the top of 100, and the row test expects them back as
        // one row, {Nome, Valor}, in left-to-right order.
        items.Items.push_back(TextItem(rbMasterData, QRectF(40, 100, 200, 20), QStringLiteral("Nome")));
        // The semicolon and the quotes are there for the writers: CSV must quote the field and
        // double its quotes, HTML must turn them into entities, and plain text carries them
        // unchanged.
        items.Items.push_back(
            TextItem(rbMasterData, QRectF(260, 100, 200, 20), QStringLiteral("Valor; \"%1\"").arg(page)));
        // A child band counts as data too: this line stays in the rows when the page header is
        // left out.
        items.Items.push_back(
            TextItem(rbChild, QRectF(40, 130, 200, 20), QStringLiteral("Linha %1").arg(page)));
        // With a picture on one page only, the HTML test can tell the picture made of each page
        // from the picture item itself.
        if (page == 0) {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(QColor(0, 0, 255));
            TReportItem item;
            item.Kind = rkPicture;
            // Covers x 100 to 500 and y 300 to 600, so (300, 450), sampled by the PDF and HTML
            // tests, is its centre. The image is 4:3 like the rectangle and of one colour, so
            // scaling cannot change what is sampled.
            item.Rect = QRectF(100, 300, 400, 300);
            item.Picture = picture;
            items.Items.push_back(item);
        }
        document.Pages.push_back(items);
    }
    return document;
}

class ReportWritersTest : public testing::Test {
protected:
    // Only builds the path; the writer under test creates the file.
    QString File(const QString& Name) const { return folder_.filePath(Name); }
    // A fresh folder for each test, removed with its contents when the fixture is destroyed.
    QTemporaryDir folder_;
};

} // namespace

TEST_F(ReportWritersTest, PdfHasA4PagesTextsAndPictures) {
    TReportPDFExport pdf;
    pdf.FileName = File(QStringLiteral("doc.pdf"));
    pdf.Author = QStringLiteral("Kestrova");
    pdf.Export(SampleDocument());
    const QString info = PdfInfo(pdf.FileName);
    EXPECT_EQ(PdfPageCount(pdf.FileName), 2);
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Kestrova"))) << info.toStdString();
    // Finding the strings here proves that they are stored as text with a usable character
    // mapping, the ç included, and not merely drawn.
    const QString text = PdfText(pdf.FileName);
    for (const QString& expected : {QStringLiteral("Cabeçalho 0"), QStringLiteral("Cabeçalho 1"),
                                    QStringLiteral("Valor; \"1\""), QStringLiteral("Linha 0")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString();
    // The same 48 goes to the renderer and to MeanColourAt, so that report coordinates land on the
    // matching pixels.
    const QImage page = PdfPage(pdf.FileName, 1, 48);
    ExpectColourNear(MeanColourAt(page, QPointF(300, 450), 48), QColor(0, 0, 255), 12, "picture");
    // y = 800 lies below the picture, which ends at 600, and no item of the page reaches it, so
    // bare paper must show.
    ExpectColourNear(MeanColourAt(page, QPointF(300, 800), 48), Qt::white, 4, "paper");
}

TEST_F(ReportWritersTest, HtmlIsOneFileWithOnePicturePerPageUnderItsTexts) {
    TReportHTMLExport html;
    html.FileName = File(QStringLiteral("doc.html"));
    html.Export(SampleDocument());
    QFile file(html.FileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The second page has no picture item and still counts: every page is drawn as one image.
    EXPECT_EQ(text.count(QStringLiteral("<img ")), 2);
    // The images are embedded as data, so the HTML file needs no companion files.
    EXPECT_EQ(text.count(QStringLiteral("src=\"data:image/jpeg;base64,")), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("Cabeçalho 1")));
    // Texts are escaped as HTML.
    EXPECT_TRUE(text.contains(QStringLiteral("Valor; &quot;0&quot;")));
    // The embedded picture of the first page shows the blue picture at its place.
    const int start = text.indexOf(QStringLiteral("base64,")) + 7;
    QImage page;
    // start is just past the 7 characters of "base64,", and the data runs up to the quote that
    // closes the attribute. indexOf finds the first match, which is the image of page one.
    ASSERT_TRUE(page.loadFromData(
        QByteArray::fromBase64(text.mid(start, text.indexOf(u'"', start) - start).toLatin1())));
    // Two pixels for each report unit, rounded up so that a fractional page width is not cut off.
    EXPECT_EQ(page.width(), int(std::ceil(ReportA4Width * 2)));
    ExpectColourNear(MeanColourAt(page, QPointF(300, 450), 192), QColor(0, 0, 255), 12, "picture");
}

TEST_F(ReportWritersTest, PlainWritersCarryTheDataRows) {
    const TReportDocument document = SampleDocument();
    // With true the page headers are left out: two rows on each of two pages, 4 in all.
    const std::vector<QStringList> rows = document.DataRows(true);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (QStringList{QStringLiteral("Nome"), QStringLiteral("Valor; \"0\"")}));
    EXPECT_EQ(rows[3], QStringList{QStringLiteral("Linha 1")});
    // With false each page adds its header line: 4 + 2 = 6.
    EXPECT_EQ(document.DataRows(false).size(), 6u);

    TReportCSVExport csv;
    csv.FileName = File(QStringLiteral("doc.csv"));
    csv.Export(document);
    QFile csvFile(csv.FileName);
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
    // UTF-8 with its byte-order mark, fields separated by semicolons and quoted where needed.
    EXPECT_EQ(
        csvFile.readAll(),
        QByteArray(
            "\xEF\xBB\xBFNome;\"Valor; \"\"0\"\"\"\r\nLinha 0\r\nNome;\"Valor; \"\"1\"\"\"\r\nLinha 1\r\n"));
    // The same writer exports again over the same file, now with the page headers.
    csv.DataOnly = false;
    csv.Export(document);
    // The handle has been read to its end; reopening reads the rewritten file from its first byte.
    csvFile.close();
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(csvFile.readAll()).contains(QStringLiteral("Cabeçalho 0\r\n")));

    TReportSimpleTextExport txt;
    txt.FileName = File(QStringLiteral("doc.txt"));
    txt.Export(document);
    QFile txtFile(txt.FileName);
    ASSERT_TRUE(txtFile.open(QIODevice::ReadOnly));
    // Starting at "Nome" shows that the header line is left out here as well; cells are parted by
    // a tab and the quotes are not doubled.
    EXPECT_TRUE(
        QString::fromUtf8(txtFile.readAll()).startsWith(QStringLiteral("Nome\tValor; \"0\"\r\nLinha 0\r\n")));

    TReportXLSXExport xlsx;
    xlsx.FileName = File(QStringLiteral("doc.xlsx"));
    xlsx.Export(document);
    // An XLSX file is a ZIP archive, and -so sends the extracted entry to standard output, so
    // nothing is unpacked into the folder.
    const TToolRun strings =
        RunMediaTool(QStringLiteral("7za"), {QStringLiteral("x"), QStringLiteral("-so"), xlsx.FileName,
                                             QStringLiteral("xl/sharedStrings.xml")});
    ASSERT_TRUE(strings.Ok);
    const QString xml = QString::fromUtf8(strings.Out);
    // The quotes are looked for as they are: XML lets them stand unescaped in element text.
    for (const QString& cell :
         {QStringLiteral("Nome"), QStringLiteral("Linha 1"), QStringLiteral("Valor; \"1\"")})
        EXPECT_TRUE(xml.contains(cell)) << cell.toStdString() << "\n" << xml.toStdString();
    // Other accounts must be able to read the finished workbook; a file left with owner-only
    // permissions would fail here.
    EXPECT_TRUE(QFileInfo(xlsx.FileName).permissions() & QFileDevice::ReadOther);
}

TEST_F(ReportWritersTest, AFileThatCannotBeWrittenRaisesWithItsNameAndWhy) {
    // QTemporaryDir makes a folder only its owner may enter. Without opening it, the unprivileged
    // export would fail on access to the folder and not for the reason each case expects.
    ASSERT_TRUE(OpenToOthers(folder_.path()));
    const TReadOnlyFileSystem disc(folder_.path(), QStringLiteral("disco"));
    struct TCase {
        const char* Name;
        QString File;
        QString Why;
    };
    const TCase cases[] = {
        {"a folder that is not there", File(QStringLiteral("missing/doc")),
         QStringLiteral("a pasta \"%1\" não existe").arg(File(QStringLiteral("missing")))},
        {"a read-only file system", disc.Path() + QStringLiteral("/doc"),
         QStringLiteral("a pasta \"%1\" está em um sistema de arquivos somente leitura").arg(disc.Path())},
    };
    TReportPDFExport pdf;
    TReportHTMLExport html;
    TReportCSVExport csv;
    TReportXLSXExport xlsx;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (TReportExportFilter* filter :
             std::initializer_list<TReportExportFilter*>{&pdf, &html, &csv, &xlsx}) {
            filter->FileName = c.File;
            try {
                // Root may write where ordinary users may not, so the export runs without those
                // rights. The object lives inside the try block and is gone before the handler
                // runs.
                const TWithoutRootPrivileges unprivileged;
                filter->Export(SampleDocument());
                // Reached only when Export returned normally, which is itself the failure.
                ADD_FAILURE() << "no error for format " << int(filter->Format());
            } catch (const EWriteError& Error) {
                // One arg call with both values fills %1 and %2 in a single pass, so a percent
                // sign in the path is not taken for a placeholder.
                EXPECT_EQ(Error.Message(),
                          QStringLiteral("Erro ao gravar o arquivo %1: %2").arg(c.File, c.Why))
                    << "format " << int(filter->Format());
            }
        }
    }
}

TEST_F(ReportWritersTest, Code39BarsReadBackThroughZbar) {
    EXPECT_FALSE(IsCode39Text(QStringLiteral("abc")));
    // The asterisk is the start and stop character of Code 39 and so cannot be part of the text.
    EXPECT_FALSE(IsCode39Text(QStringLiteral("A*B")));
    // Text that cannot be encoded gives no bars; it does not raise.
    EXPECT_TRUE(Code39Bars(QStringLiteral("a")).empty());
    // Each character is 6 narrow and 3 wide elements (wide = 2) and one gap: 13 widths.
    EXPECT_EQ(Code39Width(QStringLiteral("A")), 3 * 13 - 1);

    const QString code = QStringLiteral("0A1B-2C3D-4E5F-6789-ABCD-EF01-2345-6789");
    const std::vector<TCode39Bar> bars = Code39Bars(code);
    // Two pixels for each narrow width, plus 20 white pixels on either side as the quiet zone a
    // reader needs. The 39 characters with start and stop give 41 * 13 - 1 = 532 widths, so the
    // picture is 1104 pixels wide.
    QImage picture(Code39Width(code) * 2 + 40, 80, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    for (const TCode39Bar& bar : bars)
        painter.fillRect(QRect(20 + bar.Left * 2, 10, bar.Width * 2, 60), Qt::black);
    // The painter must let go of the image before it is read.
    painter.end();
    // The reader puts the symbology before the text and leaves out the start and stop characters.
    EXPECT_EQ(ReadBarCodes(picture, folder_.path()), QStringList{QStringLiteral("CODE-39:") + code});
}

TEST(LicensePlateTextViewTest, DrawsEachCharacterAtItsPlaceWithTheHighlightWhenItHolds) {
    TfrxLicensePlateTextView view;
    view.Name = QStringLiteral("Plate");
    view.Rect = QRectF(10, 20, 200, 40);
    view.Text = QStringLiteral("ABC1D23");
    view.FontSize = 12;
    view.FrameLeftWidth = 2;
    view.VerticalAlignment = Qt::AlignVCenter;
    TReportHighlight highlight;
    bool alarmed = false;
    // The condition refers to the variable itself, so a change made in the loop is seen at the
    // next evaluation.
    highlight.Condition = [&alarmed] { return alarmed; };
    highlight.Font.Height = 20;
    highlight.Font.Bold = true;
    highlight.Font.Color = Qt::red;
    highlight.Color = Qt::yellow;
    view.Highlight = highlight;
    EXPECT_EQ(TfrxLicensePlateTextView::GetDescription(),
              QStringLiteral("Use this component to show license plates text"));

    for (const bool active : {false, true}) {
        SCOPED_TRACE(active);
        alarmed = active;
        // GetData evaluates the condition and keeps the outcome in HighlightActive, so it has to
        // run before Draw.
        view.GetData();
        EXPECT_EQ(view.HighlightActive, active);
        TReportPage page;
        view.Draw(page, rbMasterData);
        // Background, one text per character, the left frame line.
        ASSERT_EQ(page.Items.size(), 1 + 7 + 1u);
        EXPECT_EQ(page.Items.front().Kind, rkFill);
        EXPECT_EQ(page.Items.front().Color, active ? QColor(Qt::yellow) : QColor(Qt::white));
        EXPECT_EQ(page.Items.back().Kind, rkLine);
        // The rectangle's left of 10, the left frame's width of 2 and a further offset of 2: the
        // first character starts at 14.
        double x = 10 + 2 + 2;
        for (int i = 0; i < 7; ++i) {
            const TReportItem& item = page.Items[std::size_t(1 + i)];
            EXPECT_EQ(item.Text, view.Text.mid(i, 1));
            EXPECT_DOUBLE_EQ(item.Rect.left(), x);
            // The plain font is 12 points, which at 96 dots per inch is 12 * 96 / 72 = 16 pixels;
            // the highlight brings its own height of 20.
            EXPECT_EQ(item.Font.Height, active ? 20 : 16);
            EXPECT_EQ(item.Font.Color, active ? QColor(Qt::red) : QColor(Qt::black));
            // Centred: the line's middle is the rectangle's middle, one pixel lower (GapY).
            EXPECT_NEAR(item.Rect.center().y(), 40 + 1, 0.01);
            // The next character must start exactly where this one's rectangle ends; taking the
            // drawn width keeps the test independent of the installed fonts.
            x += item.Rect.width();
        }
    }
}
