// The snapshot report as a person gets it: run through its export dialog over three records of
// pictures of one colour each, and read back: pdfinfo, pdftotext and pdftoppm on the PDF, zbarimg
// on the footer's bar code, the HTML file, the report-authentication file; the preview with its
// zoom and keys; cancelling, errors and the upload wait of the report thread.
#include "player/reports/MediaPlayerReport.h"

#include "foundation/fs/FileSystem.h"
#include "foundation/params/CommParams.h"
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "platform/base/HandOff.h"
#include "platform/registry/ScopedSettingsStores.h"
#include "player/exportpanel/ModalTestSupport.h"
#include "player/reports/ReportAuthenticationFile.h"
#include "player/reports/ReportPreview.h"
#include "player/reports/ReportTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

// Registered at line scope below, its SetUp runs once, after RUN_ALL_TESTS has started and before
// the first test, so the codec libraries are bound again before a record is encoded.
class TReportEnvironment final : public testing::Environment {
public:
    void SetUp() override { RebindCodecLibraries(); }
};

// GoogleTest takes ownership of the object and deletes it, so nothing here may. The constant is
// there to make the registration run during static initialisation, ahead of RUN_ALL_TESTS.
const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new TReportEnvironment);

// Record() takes the colour at Index % 3, so page 1 shows the first one, page 2 the second and
// page 3 the third. As the three differ clearly, a picture on the wrong page fails the colour
// check.
const QColor kPaneColours[] = {QColor(220, 30, 30), QColor(30, 200, 40), QColor(30, 40, 220)};
const QColor kLogoOrange(0xF0, 0x80, 0x20);
// The middle of the picture area and of the logo, in report pixels.
const QPointF kPictureCentre(37.8 + 718.11 / 2, 164.6 + 240);
const QPointF kLogoCentre(37.8 + 718.11 - 120.19 / 2, 37.8 + 88.82 / 2);

// The footer of an A4 PDF page rendered at Dpi: the bottom tenth of the page.
QImage PdfFooter(const QString& Path, int Page, int Dpi) {
    // At 300 dpi the page is 2480 by 3507 pixels after truncation. The strip starts at 3507 * 9 /
    // 10 = 3156 and takes the remaining 351 rows; taking the height as a difference leaves no row
    // lost to rounding at the bottom.
    const int width = int(210 / 25.4 * Dpi);
    const int height = int(297 / 25.4 * Dpi);
    return PdfPage(Path, Page, Dpi, QRect(0, height * 9 / 10, width, height - height * 9 / 10));
}

// Depends on Index alone, so a test can call it again to get the bytes it expects from the report.
// Index 1 gives "Cam 2 (Entrada 2)", "Notas do caso 2" and the time 12:00:01: the texts count from
// 1, the seconds from 0.
TMediaPlayerReportData Record(int Index) {
    TMediaPlayerReportData record;
    record.CompanyName = QStringLiteral("Empresa Exemplo Ltda");
    record.CameraName = QStringLiteral("Cam %1 (Entrada %1)").arg(Index + 1);
    record.CaptureTime = EncodeDateTime(2026, 3, 2, 12, 0, Index, 0);
    record.OperatorName = QStringLiteral("Operadora Ana");
    record.OperatorNotes = QStringLiteral("Notas do caso %1").arg(Index + 1);
    record.Image = SolidJPEG(kPaneColours[Index % 3]);
    return record;
}

// Keeps what the report's events and its dialog delivered, for the tests to check once the report
// has run. The handlers made in NewReport capture the fixture, so a report must not outlive its
// test.
class MediaPlayerReportTest : public testing::Test {
protected:
    // TEMP names the fixture's own directory while a test runs, so what is written below it goes
    // away with temp_ and one test does not see the files of another.
    void SetUp() override {
        savedTemp_ = qgetenv("TEMP");
        qputenv("TEMP", temp_.path().toLocal8Bit());
    }
    // TearDown runs before the members are destroyed, so TEMP stops naming temp_ before that
    // directory is removed.
    void TearDown() override { qputenv("TEMP", savedTemp_); }

    // A report of Count records of Record(), the getter counting its calls.
    std::unique_ptr<TD_MediaPlayerReport> NewReport(int Count, bool Authentication) {
        auto report = std::make_unique<TD_MediaPlayerReport>(Count, Authentication, false);
        // The report calls this from its own thread. The tests read fetched_ after Execute has
        // returned, so the vector needs no lock.
        report->OnGetData = [this](QObject*, int Index, QByteArray& Data, bool& Success) {
            fetched_.push_back(Index);
            Data = Record(Index).Serialize();
            Success = true;
        };
        // The event carries just its sender, so the text is taken from the sender's ErrorText; the
        // cast relies on the sender being the report itself.
        report->OnReportError = [this](QObject* Sender) {
            errors_.append(static_cast<TD_ReportBase*>(Sender)->ErrorText);
        };
        report->OnReportErrorOutOfMemory = [this](QObject*) { ++outOfMemory_; };
        // Takes the place of opening the exported file, so no viewer starts during a test and a
        // call still leaves a trace in opened_.
        report->OpenExportedFile = [this](const QString& File) { opened_.append(File); };
        return report;
    }

    // Runs the report through its dialog, exporting to File in the format whose item is Item.
    void Export(TD_MediaPlayerReport& Report, const QString& Item, const QString& File) {
        // Execute blocks in the dialog, so the answerer has to exist before the call and live
        // until it returns. Its handler first notes what the dialog offers, then makes the
        // choices, and clicks OK last because the click starts the report with whatever is set by
        // then.
        TModalAnswerer answerer([&](QWidget* Modal) {
            if (auto* dialog = ExpectDialog<TF_ReportExport>(Modal)) {
                offered_.clear();
                for (int i = 0; i < dialog->cbExport->count(); ++i)
                    offered_.append(dialog->cbExport->itemText(i));
                // isHidden() tells whether the field itself was hidden, whereas isVisible() would
                // also depend on its parents being on screen.
                authenticationShown_ = !dialog->edtReportAuthentication->isHidden();
                shownCode_ = dialog->edtReportAuthentication->text();
                dialog->rbExport->setChecked(true);
                // findText gives -1 for an item that is not offered, which leaves the box without
                // a selection instead of falling back to another format.
                dialog->cbExport->setCurrentIndex(dialog->cbExport->findText(Item));
                dialog->chkOpenFile->setChecked(false);
                // Answers the file question without a chooser window. File is captured by value,
                // so the handler does not depend on the parameter's lifetime.
                dialog->AskFileName = [File](QWidget*, const QString&, const QString&) { return File; };
                dialog->btnOK->click();
            }
        });
        Report.Execute();
    }

    QString File(const QString& Name) const { return folder_.filePath(Name); }

    TScopedSettingsStores settings_;
    QTemporaryDir folder_;
    QTemporaryDir temp_;
    QByteArray savedTemp_;
    std::vector<int> fetched_;
    QStringList errors_;
    QStringList opened_;
    int outOfMemory_ = 0;
    QStringList offered_;
    // Starts as true so that the check for a hidden field passes only if the dialog was really
    // reached and the value overwritten.
    bool authenticationShown_ = true;
    QString shownCode_;
};

} // namespace

// Follows the plain PDF path from end to end: the records are fetched once each and in order, and
// the texts, the colours and the page numbers are then read back from the finished file.
TEST_F(MediaPlayerReportTest, ThreePanesGiveThreeA4PagesWithTheirPicturesAndTheLogo) {
    auto report = NewReport(3, false);
    const QString pdf = File(QStringLiteral("relatorio.pdf"));
    Export(*report, QStringLiteral("PDF(.pdf)"), pdf);

    EXPECT_EQ(offered_, (QStringList{QStringLiteral("PDF(.pdf)"), QStringLiteral("HTML(.html)")}));
    EXPECT_FALSE(authenticationShown_);
    EXPECT_EQ(fetched_, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    EXPECT_TRUE(opened_.isEmpty());
    EXPECT_EQ(PdfPageCount(pdf), 3);
    EXPECT_TRUE(PdfInfo(pdf).contains(QStringLiteral("(A4)")));
    const QString text = PdfText(pdf);
    // The texts come from different records on purpose: the camera from the second, the time
    // 12:00:02 and the notes from the third. A report that repeated its first record would miss
    // them.
    for (const QString& expected :
         {QStringLiteral("Empresa Exemplo Ltda"), QStringLiteral("Impressão de imagem de segurança"),
          QStringLiteral("Detalhes da imagem"), QStringLiteral("Cam 2 (Entrada 2)"),
          QStringLiteral("02/03/2026 12:00:02"), QStringLiteral("Operadora Ana"),
          QStringLiteral("Notas do caso 3"), QStringLiteral("Página 1 / 3"), QStringLiteral("Página 3 / 3"),
          QStringLiteral("Kestrova - IP Surveillance System")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString();
    // Without authentication the footer has neither the code's label nor its bar code.
    EXPECT_FALSE(text.contains(QStringLiteral("Código de autenticação")));

    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const QImage picture = PdfPage(pdf, page, 48);
        // JPEG and the rendering both change colours slightly, so the mean colour may differ from
        // the pane's by the given tolerance. Pages count from 1 and the colours from 0, hence page
        // - 1.
        ExpectColourNear(MeanColourAt(picture, kPictureCentre, 48), kPaneColours[page - 1], 24, "picture");
        ExpectColourNear(MeanColourAt(picture, kLogoCentre, 48, 2), kLogoOrange, 30, "logo");
    }
    // The word has to occur once per page and nowhere else, so a footer printed twice fails here
    // although the texts above were found.
    EXPECT_TRUE(PdfText(pdf).count(QStringLiteral("Página")) == 3);
}

// Checks the one verification code in its four places: the dialog, the text of the page, the bar
// code and the name of the authentication file. The file is then parsed byte by byte against the
// records.
TEST_F(MediaPlayerReportTest, WithAuthenticationTheFooterCodeReadsBackAndItsFileHoldsTheRecords) {
    auto report = NewReport(3, true);
    const QString pdf = File(QStringLiteral("autenticado.pdf"));
    Export(*report, QStringLiteral("PDF(.pdf)"), pdf);
    ASSERT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    EXPECT_TRUE(authenticationShown_);
    EXPECT_EQ(shownCode_, report->VerificationCode);
    EXPECT_EQ(report->VerificationCode.size(), 39);

    EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("Código de autenticação")));
    // The code reads from every page, and from a page printed at any of the usual resolutions.
    const QStringList code{QStringLiteral("CODE-39:") + report->VerificationCode};
    // The list compared with has a single entry, so a footer that yields no code, or a second one,
    // fails as well as a wrong code.
    for (int page = 1; page <= 3; ++page)
        EXPECT_EQ(ReadBarCodes(PdfFooter(pdf, page, 300), folder_.path()), code) << page;
    for (const int dpi : {150, 200, 250, 600})
        EXPECT_EQ(ReadBarCodes(PdfFooter(pdf, 1, dpi), folder_.path()), code) << dpi << " dpi";

    QFile file(GetTempDirectory() + QStringLiteral("ReportAuthentication/") + report->VerificationCode +
               QStringLiteral(".drf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QByteArray bytes = file.readAll();
    // The fixed part takes 25 bytes: the type is at 12, the record count at 13 and the length of
    // the logo at 17, both as 32-bit little-endian numbers, and the logo's bytes start at 25.
    EXPECT_EQ(std::uint8_t(bytes[12]), raMediaPlayerReport);
    EXPECT_EQ(qFromLittleEndian<std::int32_t>(bytes.constData() + 13), 3);
    const int logoLength = qFromLittleEndian<std::int32_t>(bytes.constData() + 17);
    EXPECT_EQ(bytes.mid(25, logoLength), report->Logo.Data);
    int offset = 25 + logoLength;
    for (int index = 0; index < 3; ++index) {
        // A record has 23 bytes ahead of its data: the length at 3 and a 16-byte digest at 7. With
        // a logo of 1000 bytes the first record starts at 1025, its length is at 1028, its digest
        // at 1032 and its data at 1048; 500 bytes of data put the next record at 1548.
        const int length = qFromLittleEndian<std::int32_t>(bytes.constData() + offset + 3);
        const QByteArray data = bytes.mid(offset + 23, length);
        EXPECT_EQ(data, Record(index).Serialize()) << index;
        // The digest is computed anew from the data just read and the record key, so it is checked
        // against the stored bytes and not against something the report kept in memory.
        EXPECT_EQ(bytes.mid(offset + 7, 16),
                  TReportFileWriter::RecordDigest(data, ReportAuthenticationRecordKey()));
        offset += 23 + length;
    }
    // After the third record the offset must meet the end of the file: nothing follows the
    // records, and no length was too short.
    EXPECT_EQ(offset, bytes.size());
}

// Exactly three img tags for three records: one more per page, for the logo say, would already
// break the count. Reading the bytes as UTF-8 also checks that accented text is written in that
// encoding.
TEST_F(MediaPlayerReportTest, HtmlHoldsOnePicturePerPage) {
    auto report = NewReport(3, false);
    const QString html = File(QStringLiteral("relatorio.html"));
    Export(*report, QStringLiteral("HTML(.html)"), html);
    QFile file(html);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_EQ(text.count(QStringLiteral("<img ")), 3);
    EXPECT_TRUE(text.contains(QStringLiteral("Página 2 / 3")));
    EXPECT_TRUE(text.contains(QStringLiteral("Cam 3 (Entrada 3)")));
}

TEST_F(MediaPlayerReportTest, TheUploadIsAwaitedOnlyWhenAnUploaderWasObtained) {
    // Stands in for the uploader and leaves the end of the upload to the test. The report must set
    // both handlers before it calls UploadReport, since the timer below calls them as soon as
    // uploading is true, and an empty std::function throws.
    class TFakeUploader final : public IReportAuthenticationUploader {
    public:
        void SetOnProgress(std::function<void(int)> Handler) override { progress = std::move(Handler); }
        void SetOnComplete(std::function<void()> Handler) override { complete = std::move(Handler); }
        void UploadReport(const QString& FileName, TReportAuthenticationType Type) override {
            file = FileName;
            type = Type;
            // Set last: the main thread polls this atomic, and once it reads true it may also read
            // file and type, which were written before it.
            uploading = true;
        }
        std::function<void(int)> progress;
        std::function<void()> complete;
        QString file;
        // Starts as a type other than the expected one, so the check at the end passes only if
        // UploadReport was given raMediaPlayerReport.
        TReportAuthenticationType type = raLPRQueryReportSecurityPrint;
        std::atomic<bool> uploading{false};
    };
    auto uploader = std::make_shared<TFakeUploader>();
    // The getter is global, and the lambda shares ownership of the fake. It is set back to nullptr
    // after the export; otherwise later reports with authentication would get this uploader and
    // wait for an end nobody signals.
    GetReportAuthenticationUploader() = [uploader] { return uploader; };
    auto report = NewReport(2, true);
    const QString pdf = File(QStringLiteral("enviado.pdf"));
    // Starts as true, so the test fails too if the upload never began and the timer never looked
    // for the file.
    bool exportedBeforeUpload = true;
    // While the upload runs nothing is exported; its end lets the report go on.
    QTimer timer;
    // Runs on the main thread, inside the event loop of the dialog that Export keeps open. It
    // looks for the PDF before it calls complete(), while the report is still waiting, and stops
    // the timer first so that the upload is ended only once.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!uploader->uploading)
            return;
        timer.stop();
        exportedBeforeUpload = QFile::exists(pdf);
        uploader->progress(50);
        uploader->complete();
    });
    timer.start(5);
    Export(*report, QStringLiteral("PDF(.pdf)"), pdf);
    GetReportAuthenticationUploader() = nullptr;
    EXPECT_FALSE(exportedBeforeUpload);
    EXPECT_EQ(uploader->type, raMediaPlayerReport);
    EXPECT_TRUE(uploader->file.endsWith(report->VerificationCode + QStringLiteral(".drf")));
    // The export has to follow once complete() was called, with both pages, so the wait delays the
    // report and does not drop it.
    EXPECT_EQ(PdfPageCount(pdf), 2);
    // Without an uploader (the player's case) the same report does not wait at all: the tests
    // above would hang otherwise.
}

// The two failures take different ways out: a file that cannot be written reaches OnReportError
// with a text, and a std::bad_alloc from the getter reaches OnReportErrorOutOfMemory.
TEST_F(MediaPlayerReportTest, ErrorsOfThePreparationAndOfTheExportReachTheirEvents) {
    {
        SCOPED_TRACE("unwritable file");
        auto report = NewReport(1, false);
        // The folder "missing" is never created, so the preparation succeeds and the failure comes
        // from writing the file.
        const QString pdf = File(QStringLiteral("missing/relatorio.pdf"));
        Export(*report, QStringLiteral("PDF(.pdf)"), pdf);
        // Comparing the whole list shows that the error is told once, and that its text names both
        // the file and the folder.
        EXPECT_EQ(errors_,
                  QStringList{QStringLiteral("Erro ao gravar o arquivo %1: a pasta \"%2\" não existe")
                                  .arg(pdf, File(QStringLiteral("missing")))});
        EXPECT_EQ(outOfMemory_, 0);
    }
    // Both cases share the fixture's lists, so the error of the first must go before the second
    // expects none.
    errors_.clear();
    {
        SCOPED_TRACE("out of memory");
        auto report = NewReport(2, false);
        // The first record passes and the second throws, on the report's thread. The exception
        // must be caught there and turned into the event, and as the preparation did not finish,
        // no file may appear.
        report->OnGetData = [](QObject*, int Index, QByteArray&, bool&) {
            if (Index == 1)
                throw std::bad_alloc();
        };
        const QString pdf = File(QStringLiteral("memoria.pdf"));
        Export(*report, QStringLiteral("PDF(.pdf)"), pdf);
        EXPECT_EQ(outOfMemory_, 1);
        EXPECT_TRUE(errors_.isEmpty());
        EXPECT_FALSE(QFile::exists(pdf));
    }
}

// The getter holds the report thread inside the first record while the main thread closes the
// dialog, so the cancellation always falls in the middle of the preparation.
TEST_F(MediaPlayerReportTest, CancelDuringThePreparationExportsNothingAndClosesAtTheEnd) {
    auto report = NewReport(3, false);
    TD_MediaPlayerReport* raw = report.get();
    std::atomic<bool> cancelled{false};
    bool stayedOpen = false;
    report->OnGetData = [&](QObject*, int Index, QByteArray& Data, bool& Success) {
        fetched_.push_back(Index);
        // The user closes the dialog while the first record is read: the dialog asks the report
        // to cancel and stays open.
        InvokeHandedOff(
            qApp,
            [&] {
                TF_ReportExport* dialog = raw->ExportDialog();
                dialog->close();
                // Both results are taken before cancelled is set, because setting it lets the
                // report thread go on, after which the dialog may close.
                stayedOpen = dialog->isVisible() && raw->Cancelled;
                cancelled = true;
            },
            Qt::QueuedConnection);
        // The call above is only queued, so the getter waits for the flag. The wait ends after
        // 60000 rounds of at least 1 ms, so a close that never happens fails the test instead of
        // hanging it.
        for (int i = 0; i < 60000 && !cancelled; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The first record is still delivered as a success. That the second is never asked for
        // therefore comes from Cancelled and not from a failed read.
        Data = Record(Index).Serialize();
        Success = true;
    };
    const QString pdf = File(QStringLiteral("cancelado.pdf"));
    Export(*report, QStringLiteral("PDF(.pdf)"), pdf);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(fetched_, std::vector<int>{0});
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(report->ExportDialog(), nullptr);
}

// One answerer serves two modal windows: the click on OK in the export dialog brings up the
// preview, and the handler is then called again for that one while the dialog is still open behind
// it.
TEST_F(MediaPlayerReportTest, ViewingShowsThePreviewBeforeTheDialogCloses) {
    auto report = NewReport(3, false);
    int pages = 0;
    double zoomAfterZoomIn = 0;
    QString zoomShown;
    int prompts = 0;
    int lastPageAfterEnd = -1;
    bool dialogOpenDuringPreview = false;
    TModalAnswerer answerer([&](QWidget* Modal) {
        if (auto* dialog = dynamic_cast<TF_ReportExport*>(Modal)) {
            EXPECT_TRUE(dialog->rbView->isChecked());
            dialog->btnOK->click();
            return;
        }
        auto* preview = ExpectDialog<TF_ReportPreview>(Modal);
        if (!preview)
            return;
        // Must be read here, inside the preview: after Execute has returned, ExportDialog() is
        // null, as the last check shows.
        dialogOpenDuringPreview = report->ExportDialog() && report->ExportDialog()->isVisible();
        pages = preview->frxPreview->PageCount();
        zoomShown = preview->cbZoom->currentText();
        // The zoom text is read before this click and the zoom value after it, so the test sees
        // the start at 100% and one step up to 1.2.
        preview->btnZoomIn->click();
        zoomAfterZoomIn = preview->frxPreview->Zoom();
        // Answers the search prompt as a user who cancels it. F3 with no text searched for so far
        // has to ask for one, which makes exactly one prompt.
        preview->AskSearchText = [&](QWidget*, const QString& Caption, QString&) {
            EXPECT_EQ(Caption, QStringLiteral("Localizar"));
            ++prompts;
            return false;
        };
        KeyClick(preview->frxPreview->View(), Qt::Key_F3);
        KeyClick(preview->frxPreview->View(), Qt::Key_End);
        // Page numbers start at 0 here, so the last of three pages is 2; the variable starts at
        // -1, which no page has.
        lastPageAfterEnd = preview->frxPreview->PageNo();
        // Closes the preview; until then Execute does not return.
        preview->accept();
    });
    report->Execute();
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(zoomShown, QStringLiteral("100%"));
    EXPECT_DOUBLE_EQ(zoomAfterZoomIn, 1.2);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(lastPageAfterEnd, 2);
    EXPECT_TRUE(dialogOpenDuringPreview);
    EXPECT_EQ(report->ExportDialog(), nullptr);
}

// Mixes a record with very long notes, one whose bytes cannot be read and a good one. The bad one
// must neither stop the report nor raise an error, and it must stay out of the authentication
// file.
TEST_F(MediaPlayerReportTest, BadRecordsKeepThePreviousValuesAndLongNotesGoOnToTheNextPage) {
    auto report = NewReport(3, true);
    report->OnGetData = [](QObject*, int Index, QByteArray& Data, bool& Success) {
        TMediaPlayerReportData record = Record(Index);
        if (Index == 0)
            record.OperatorNotes = QStringLiteral("Linha longa das notas do operador. ").repeated(400);
        // The second record's bytes are no report record.
        Data = Index == 1 ? QByteArray("not a parameter set") : record.Serialize();
        // The getter reports success for the unreadable bytes too, so it is the parsing of the
        // record that fails and not the fetching.
        Success = true;
    };
    const QString pdf = File(QStringLiteral("notas.pdf"));
    Export(*report, QStringLiteral("PDF(.pdf)"), pdf);
    ASSERT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    const int count = PdfPageCount(pdf);
    // The notes of the first record take more than one page; the bad record prints as the first.
    EXPECT_GE(count, 4);
    const QString text = PdfText(pdf);
    // The camera of the first record appears twice: once for itself and once for the bad record
    // that keeps its values. The pages its notes run on to do not repeat it.
    EXPECT_EQ(text.count(QStringLiteral("Cam 1 (Entrada 1)")), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("Página %1 / %1").arg(count)));
    // Only the two good records are in the authentication file.
    QFile file(GetTempDirectory() + QStringLiteral("ReportAuthentication/") + report->VerificationCode +
               QStringLiteral(".drf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The marker occurs once for the file and once for each good record, so 1 + 2 = 3; a stored
    // bad record would make it 4.
    EXPECT_EQ(file.readAll().count("KES"), 1 + 2);
}

// Covers the serialized form without a report: all six fields survive a round trip, and a set with
// a parameter missing or of the wrong type is refused as a whole.
TEST(MediaPlayerReportDataTest, RoundTripsAndRefusesMissingOrMistypedParameters) {
    const TMediaPlayerReportData record = Record(1);
    TMediaPlayerReportData read;
    ASSERT_TRUE(read.Deserialize(record.Serialize()));
    EXPECT_EQ(read.CompanyName, record.CompanyName);
    EXPECT_EQ(read.CameraName, record.CameraName);
    EXPECT_EQ(read.CaptureTime, record.CaptureTime);
    EXPECT_EQ(read.OperatorName, record.OperatorName);
    EXPECT_EQ(read.OperatorNotes, record.OperatorNotes);
    EXPECT_EQ(read.Image, record.Image);

    // The record's set without the parameter Name, or with it as an integer.
    const auto without = [&record](const QString& Name, bool Mistype) {
        // Builds the set by hand, since Serialize() always writes the right types. The text
        // parameters hold "x", a value unlike any in the record, so that a field taken over from a
        // refused set can be noticed.
        TCommParams params;
        const QStringList names = {QStringLiteral("CompanyName"),   QStringLiteral("CameraName"),
                                   QStringLiteral("CaptureTime"),   QStringLiteral("OperatorName"),
                                   QStringLiteral("OperatorNotes"), QStringLiteral("Image")};
        for (const QString& name : names) {
            if (name == Name && !Mistype)
                continue;
            if (name == Name)
                params.CreateIntegerParam(name, 1);
            else if (name == QLatin1String("CaptureTime"))
                params.CreateDateTimeParam(name, record.CaptureTime);
            else if (name == QLatin1String("Image"))
                params.CreateBytesParam(name, record.Image);
            else
                params.CreateStringParam(name, QStringLiteral("x"));
        }
        return params.Serialize();
    };
    // One name for each kind of parameter, text, time and bytes, each missing and then mistyped:
    // six refusals.
    for (const QString& name :
         {QStringLiteral("CompanyName"), QStringLiteral("CaptureTime"), QStringLiteral("Image")})
        for (const bool mistype : {false, true}) {
            TMediaPlayerReportData kept = record;
            EXPECT_FALSE(kept.Deserialize(without(name, mistype))) << name.toStdString() << mistype;
            // A refused set must leave the object as it was. CameraName is valid in each of these
            // sets, so copying fields while reading would have turned it into "x".
            EXPECT_EQ(kept.CameraName, record.CameraName);
        }
    TMediaPlayerReportData kept = record;
    // Bytes too short to hold the parameters, and none at all, have to be refused by returning
    // false.
    EXPECT_FALSE(kept.Deserialize(QByteArray("\x01\x05", 2)));
    EXPECT_FALSE(kept.Deserialize(QByteArray()));
}

namespace {

// The report with its prepared pages in reach.
class TReportWithPages final : public TD_MediaPlayerReport {
public:
    using TD_MediaPlayerReport::GetReport;
    using TD_MediaPlayerReport::TD_MediaPlayerReport;
};

} // namespace

// Checks the cutting of long names in three ways: in the text of the PDF, in the pixels of the
// rendered page and in the prepared items of the report.
TEST_F(MediaPlayerReportTest, LongNamesShowFromTheTopOfTheirRowsCutWithAnEllipsis) {
    // Made here and not by NewReport, which returns the base type, because GetReport is in reach
    // only through the derived class.
    auto report = std::make_unique<TReportWithPages>(1, false, false);
    report->OnReportError = [this](QObject* Sender) {
        errors_.append(static_cast<TD_ReportBase*>(Sender)->ErrorText);
    };
    const QString company = QStringLiteral("Companhia Brasileira de Monitoramento Eletrônico e Segurança "
                                           "Patrimonial das Regiões Sul e Sudeste Limitada Filial Centro");
    const QString camera = QStringLiteral("Câmera do estacionamento subterrâneo do bloco leste junto à rampa "
                                          "de acesso dos caminhões de entrega");
    const QString operatorName = QStringLiteral("Maria Aparecida dos Santos Oliveira Ferreira da Costa "
                                                "Albuquerque Cavalcanti de Vasconcelos");
    report->OnGetData = [&](QObject*, int, QByteArray& Data, bool& Success) {
        TMediaPlayerReportData record = Record(0);
        record.CompanyName = company;
        record.CameraName = camera;
        record.OperatorName = operatorName;
        Data = record.Serialize();
        Success = true;
    };
    const QString pdf = File(QStringLiteral("nomes.pdf"));
    Export(*report, QStringLiteral("PDF(.pdf)"), pdf);
    ASSERT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();

    // What the page says: each name from its start, cut with "…" before its end.
    const QString text = PdfText(pdf).simplified();
    for (const QString& name : {company, camera, operatorName}) {
        SCOPED_TRACE(name.toStdString());
        // For the company, "Companhia Brasileira de" has to be there and "Filial Centro" must not:
        // the row begins with the name's start and loses its end.
        const QStringList words = name.split(u' ');
        EXPECT_TRUE(text.contains(words.mid(0, 3).join(u' '))) << text.toStdString();
        EXPECT_FALSE(text.contains(words.mid(words.size() - 2).join(u' '))) << text.toStdString();
    }
    EXPECT_GE(text.count(QChar(0x2026)), 3) << text.toStdString();

    // What the page shows: nothing of the names crosses the top or the bottom of their places.
    const TReportDocument* document = report->GetReport();
    ASSERT_NE(document, nullptr);
    constexpr int Dpi = 192;
    // Turns report pixels into pixels of the rendered page, so the rectangle of an item can be
    // looked up in the image.
    constexpr double Scale = Dpi / ReportPixelsPerInch;
    const QImage page = PdfPage(pdf, 1, Dpi).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    // Counts pixels with a grey value below 128 between Top and Bottom, measured from the row's
    // top. Rounding the start up and the end down leaves out pixels only partly inside. With a
    // Scale of 2 and a row at 100, the strip from 0.8 to 1.8 starts at 202 and ends before 203.
    const auto darkInStrip = [&](const QRectF& Row, double Top, double Bottom) {
        int dark = 0;
        for (int y = int(std::ceil((Row.top() + Top) * Scale)); y < int((Row.top() + Bottom) * Scale); ++y)
            for (int x = int(std::ceil(Row.left() * Scale)); x < int(Row.right() * Scale); ++x)
                if (qGray(page.pixel(x, y)) < 128)
                    ++dark;
        return dark;
    };
    for (const QString& name : {QStringLiteral("Memo1"), QStringLiteral("Memo5"), QStringLiteral("Memo9")}) {
        SCOPED_TRACE(name.toStdString());
        const auto item =
            std::find_if(document->Pages[0].Items.begin(), document->Pages[0].Items.end(),
                         [&](const TReportItem& Item) { return Item.Kind == rkText && Item.Name == name; });
        ASSERT_NE(item, document->Pages[0].Items.end());
        // The prepared item already carries the ellipsis, so the name is cut while the page is
        // made and not by the PDF export.
        EXPECT_TRUE(item->Text.endsWith(QChar(0x2026))) << item->Text.toStdString();
        // The text's place lies 1 pixel inside its frame; the strips between them and the frame lines
        // stay white.
        EXPECT_EQ(darkInStrip(item->Rect, 0.8, 1.8), 0);
        // The same strip mirrored, from 1.8 to 0.8 pixels above the bottom edge; letters reaching
        // below their place would darken it.
        EXPECT_EQ(darkInStrip(item->Rect, item->Rect.height() - 1.8, item->Rect.height() - 0.8), 0);
    }
}
