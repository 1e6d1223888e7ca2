// The Print tool inside a player window whose panes are plain stand-ins: the panel's texts, the
// panes a print reads and in which order, the empty screen, and errors of the report reaching an
// error box with their cause while the report's dialog says that the run failed.
#include "foundation/graphics/FastDIB.h"
#include "foundation/threads/FakeClock.h"
#include "platform/registry/ScopedSettingsStores.h"
#include "playback/export/WriteFailureTestSupport.h"
#include "player/exportpanel/ModalTestSupport.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/panels/MediaPlayerToolPanels.h"
#include "player/reports/MediaPlayerToolPanelHandlerPrint.h"
#include "player/reports/ReportExport.h"
#include "player/reports/ReportPreview.h"
#include "player/reports/ReportTestSupport.h"
#include "player/window/MediaPlayerStandInCameraTestSupport.h"
#include "player/window/MediaPlayerWindow.h"
#include "player/window/MediaPlayerWindowTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The handler with each pane's record made from the stand-in's name, and, unless told to run the
// report, the report's records read 0 to N-1 as the report would.
class TRecordingPrintHandler final : public TMediaPlayerToolPanelHandlerPrint {
public:
    using TMediaPlayerToolPanelHandlerPrint::TMediaPlayerToolPanelHandlerPrint;

    // False collects the records without the report's dialogs; true hands the run to the base
    // class, and Records then stays as it was.
    bool RunTheReport = false;
    // Counts the runs in both modes, so a test can also tell that no report was started.
    int Reports = 0;
    // Grows from one print to the next; a test that prints twice clears it in between.
    std::vector<TMediaPlayerReportData> Records;

protected:
    void ReadObjectRecord(QWidget* Object, const TMediaPlayerPrintData& PrintData,
                          TMediaPlayerReportData& Record, TFastDIB&) override {
        Record.Clear();
        if (auto* camera = dynamic_cast<TMediaPlayerStandInCamera*>(Object))
            Record.CameraName = camera->ObjectData().Name;
        Record.CompanyName = PrintData.CompanyName;
        Record.OperatorName = PrintData.OperatorName;
        Record.OperatorNotes = PrintData.OperatorNotes;
    }
    // Asks for the data through OnGetData, so each record makes the trip through its serialized
    // bytes before a test looks at it.
    void RunReport(TD_MediaPlayerReport& Report) override {
        ++Reports;
        if (RunTheReport) {
            TMediaPlayerToolPanelHandlerPrint::RunReport(Report);
            return;
        }
        for (int index = 0; index < Report.RecordCount; ++index) {
            QByteArray data;
            bool success = false;
            Report.OnGetData(&Report, index, data, success);
            TMediaPlayerReportData record;
            // Deserialize runs only after a successful read. A failure is reported with its index
            // and the loop goes on, still adding a record, so the later ones keep their positions.
            EXPECT_TRUE(success && record.Deserialize(data)) << index;
            Records.push_back(record);
        }
    }
};

class PrintToolTest : public TMediaPlayerWindowTest {
protected:
    void SetUp() override { StartWindowTimers(); }

    // Opens a window with the given number of cameras and puts the recording handler in place of
    // its Print handler. Call it before Print or CameraNames, which use handler_ without a check.
    TF_MediaPlayer& Open(int Cameras) {
        TMediaPlayerOptions options;
        options.OperatorName = QStringLiteral("Operadora Ana");
        options.CompanyName = QStringLiteral("Empresa Exemplo");
        window_ = new TF_MediaPlayer(options, ExportedCameras(Cameras), &TMediaPlayerStandInCamera::Create,
                                     clock_, {&MakeMediaPlayerToolPanelPrint});
        window_->show();
        Settle();
        // Has to be read before SetHandler below, which replaces the handler being looked at.
        registered_ = dynamic_cast<TMediaPlayerToolPanelHandlerPrint*>(
                          window_->ToolPanels().Handler(mtPrint)) != nullptr;
        auto handler = std::make_unique<TRecordingPrintHandler>(window_.data());
        // The plain pointer is taken before the move, which leaves the unique_ptr empty. From then
        // on the tool panels own the handler, so handler_ must not be used once they have let it
        // go.
        handler_ = handler.get();
        window_->ToolPanels().SetHandler(mtPrint, std::move(handler));
        return *window_;
    }

    // Types the texts into the panel and presses "Imprimir".
    void Print(const QString& Company, const QString& Operator, const QString& Notes) {
        TF_MediaPlayerToolPanelPrint& panel = handler_->GetPanel();
        panel.edtCompanyName->setText(Company);
        panel.edtOperatorName->setText(Operator);
        panel.memOperatorNotes->setPlainText(Notes);
        // click() emits its signal directly, so the handler's work, with any modal dialog it
        // shows, happens inside this call and the tests can check the results right after it.
        panel.btnPrint->click();
    }

    // Lists the names in the order the records were read, which is what the pane order test
    // compares.
    QStringList CameraNames() const {
        QStringList names;
        for (const TMediaPlayerReportData& record : handler_->Records)
            names.append(record.CameraName);
        return names;
    }

    TRecordingPrintHandler* handler_ = nullptr;
    // Whether the window had the registered Print handler before the test's replaced it.
    bool registered_ = false;
};

} // namespace

TEST_F(PrintToolTest, EveryWindowHasThePrintPanelStartingWithItsOptions) {
    TF_MediaPlayer& window = Open(1);
    EXPECT_TRUE(registered_);
    // The cast gives null for a missing panel as well as for one of another type, so the assertion
    // covers both before the panel is used.
    auto* panel = dynamic_cast<TF_MediaPlayerToolPanelPrint*>(window.GetToolPanel(mtPrint));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), window.pnlBackground);
    EXPECT_EQ(panel->edtCompanyName->text(), QStringLiteral("Empresa Exemplo"));
    EXPECT_EQ(panel->edtOperatorName->text(), QStringLiteral("Operadora Ana"));
    EXPECT_EQ(panel->btnPrint->text(), QStringLiteral("Imprimir"));
    EXPECT_EQ(panel->btnClear->text(), QStringLiteral("Limpar notas"));

    panel->memOperatorNotes->setPlainText(QStringLiteral("notas"));
    panel->btnClear->click();
    EXPECT_TRUE(panel->memOperatorNotes->toPlainText().isEmpty());
    EXPECT_EQ(panel->edtCompanyName->text(), QStringLiteral("Empresa Exemplo"))
        << "only the notes are cleared";
}

TEST_F(PrintToolTest, AnEmptyScreenShowsTheMessageAndMakesNoReport) {
    TF_MediaPlayer& window = Open(1);
    // The window opens with one camera and is emptied here, so the print meets a screen without
    // objects although the window itself was set up normally.
    window.Matrix().RemoveObjects();
    // Set up before the print, because the message box appears during the click.
    TMessageBoxRecorder boxes;
    Print(QStringLiteral("E"), QStringLiteral("O"), QString());
    EXPECT_EQ(boxes.Texts, QStringList{QStringLiteral("Não existem objetos para impressão")});
    EXPECT_EQ(handler_->Reports, 0);
}

TEST_F(PrintToolTest, ASelectedPaneGivesOneRecordWithTheTrimmedTexts) {
    TF_MediaPlayer& window = Open(3);
    window.Matrix().SetSelectedIndex(1);
    // Spaces, a tab and line breaks surround the texts; the break between the two lines of notes
    // has to survive the trimming.
    Print(QStringLiteral("  Empresa  "), QStringLiteral("\tAna "), QStringLiteral("\n linha 1\nlinha 2 \n"));
    ASSERT_EQ(handler_->Records.size(), 1u);
    const TMediaPlayerReportData& record = handler_->Records[0];
    EXPECT_EQ(record.CameraName, QStringLiteral("Cam2"));
    EXPECT_EQ(record.CompanyName, QStringLiteral("Empresa"));
    EXPECT_EQ(record.OperatorName, QStringLiteral("Ana"));
    EXPECT_EQ(record.OperatorNotes, QStringLiteral("linha 1\nlinha 2"));
}

TEST_F(PrintToolTest, WithoutASelectionEveryOccupiedPaneGivesItsRecordInPaneOrder) {
    TF_MediaPlayer& window = Open(6);
    TScreenObjectsMatrix& matrix = window.Matrix();
    matrix.LoadScreenStyle(20, QStringLiteral("3,1,2,3,4,5,6,7,8,9"));
    // The six cameras fill panes 0 to 5. Emptying 1, 3 and 4 takes away Cam2, Cam4 and Cam5 and
    // leaves gaps between Cam1, Cam3 and Cam6, so the print has to skip empty panes and not stop
    // at the first one.
    for (const int pane : {1, 3, 4})
        matrix.RemoveObject(pane);
    ASSERT_EQ(matrix.GetObjectCount(), 3);
    // A selected pane would limit the print to itself, so the absence of a selection is checked
    // before relying on it.
    ASSERT_EQ(matrix.SelectedIndex(), -1);
    Print(QStringLiteral("E"), QStringLiteral("O"), QString());
    EXPECT_EQ(CameraNames(),
              (QStringList{QStringLiteral("Cam1"), QStringLiteral("Cam3"), QStringLiteral("Cam6")}));

    // A selected pane that is empty is unselected and the whole screen printed.
    handler_->Records.clear();
    // Pane 4 is one of those emptied above.
    matrix.SetSelectedIndex(4);
    Print(QStringLiteral("E"), QStringLiteral("O"), QString());
    EXPECT_EQ(matrix.SelectedIndex(), -1);
    EXPECT_EQ(CameraNames().size(), 3);
}

// A report that cannot be written names the file and why in its error box, and the dialog
// behind the box no longer shows the progress of the run as if it had gone well.
TEST_F(PrintToolTest, AnExportThatFailsSaysWhyAndLeavesNoProgressBehind) {
    Open(2);
    handler_->RunTheReport = true;
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    ASSERT_TRUE(OpenToOthers(work.path()));
    const TReadOnlyFileSystem disc(work.path(), QStringLiteral("disco"));
    // Name labels the case in a failure, File is the answer given to the file name question, and
    // Why is the cause expected after the file name in the error box.
    struct TCase {
        const char* Name;
        QString File;
        QString Why;
    };
    const TCase cases[] = {
        {"a folder that is not there", QStringLiteral("/nonexistent-folder/relatorio.pdf"),
         QStringLiteral("a pasta \"/nonexistent-folder\" não existe")},
        {"a read-only file system", disc.Path() + QStringLiteral("/relatorio.pdf"),
         QStringLiteral("a pasta \"%1\" está em um sistema de arquivos somente leitura").arg(disc.Path())},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // These are declared inside the loop so that each case starts empty. The text and pictures
        // are copies taken while the error box is open, because the dialog may be gone when the
        // expectations run.
        QStringList boxes;
        QString progressText;
        QImage progressBar;
        QImage emptyBar;
        // Turns null by itself when the dialog is destroyed, so the box branch below cannot reach
        // a deleted dialog.
        QPointer<TF_ReportExport> report;
        // Answers both windows of a run: the report's dialog, which is filled in and confirmed,
        // and then the error box, which is read and accepted while the dialog is still behind it.
        TModalAnswerer answerer([&](QWidget* Modal) {
            if (auto* box = qobject_cast<QMessageBox*>(Modal)) {
                boxes.append(box->text());
                // What the dialog behind the box shows meanwhile.
                if (report) {
                    progressText = report->lblProgress->text();
                    progressBar = report->pbProgress->grab().toImage();
                    // A reference bar with the same parent and geometry, set to 0 and grabbed the
                    // same way, so the two pictures can be compared directly. This checks what is
                    // painted and not just the value the bar holds.
                    QProgressBar empty(report);
                    empty.setGeometry(report->pbProgress->geometry());
                    empty.setValue(0);
                    emptyBar = empty.grab().toImage();
                }
                box->accept();
                return;
            }
            // The choices come first and the click last, since the click starts the export with
            // them. AskFileName is replaced so that no file dialog opens, and opening the finished
            // file is switched off.
            if (auto* dialog = ExpectDialog<TF_ReportExport>(Modal)) {
                report = dialog;
                dialog->rbExport->setChecked(true);
                // Found by its visible text, so the order of the formats in the list does not
                // matter.
                dialog->cbExport->setCurrentIndex(dialog->cbExport->findText(QStringLiteral("PDF(.pdf)")));
                dialog->chkOpenFile->setChecked(false);
                dialog->AskFileName = [&c](QWidget*, const QString&, const QString&) { return c.File; };
                dialog->btnOK->click();
            }
        });
        {
            // The inner block limits this guard to the print; it ends before the expectations
            // below.
            const TWithoutRootPrivileges unprivileged;
            Print(QStringLiteral("E"), QStringLiteral("O"), QString());
        }
        // In the program's language, naming the file and the cause.
        EXPECT_EQ(boxes, QStringList{QStringLiteral("Erro ao gravar o arquivo %1: %2").arg(c.File, c.Why)});
        EXPECT_EQ(progressText, QStringLiteral("O relatório não foi concluído"))
            << progressText.toStdString();
        // Two null pictures would compare equal, so without this check the next line would pass
        // even if no box had appeared over the dialog.
        ASSERT_FALSE(progressBar.isNull());
        EXPECT_EQ(progressBar, emptyBar) << "the bar is painted empty";
    }
    // One run for each of the two cases.
    EXPECT_EQ(handler_->Reports, 2);
    // The failed export must not leave a partial file in the read-only folder.
    EXPECT_EQ(QDir(disc.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// The report's dialogs as a person meets them after "Imprimir": the report's own dialog, and the
// preview it opens, which the report makes before it knows its window; both belong to the window.
TEST_F(PrintToolTest, TheReportDialogAndItsPreviewBelongToTheWindow) {
    Open(1);
    handler_->RunTheReport = true;
    std::vector<std::pair<QString, TModalOwnership>> seen;
    TModalAnswerer answerer([&](QWidget* Modal) {
        // Each modal window is noted before it is answered, with its ownership as it stands while
        // open, so an unexpected dialog shows up in the count below.
        seen.emplace_back(QString::fromLatin1(Modal->metaObject()->className()), ModalOwnership(Modal));
        if (auto* dialog = dynamic_cast<TF_ReportExport*>(Modal)) {
            // className() gives the nearest class that has Q_OBJECT, so the cast settles the name.
            // It is set before the click because a dialog opened during the click adds its own
            // entry, and back() would then mean that one.
            seen.back().first = QStringLiteral("TF_ReportExport");
            dialog->rbView->setChecked(true);
            dialog->btnOK->click();
        } else if (auto* preview = dynamic_cast<TF_ReportPreview*>(Modal)) {
            seen.back().first = QStringLiteral("TF_ReportPreview");
            preview->reject();
        } else if (auto* other = qobject_cast<QDialog*>(Modal)) {
            // An unexpected dialog is closed so the test can finish; its entry then makes the
            // count differ from two.
            other->reject();
        }
    });
    Print(QStringLiteral("E"), QStringLiteral("O"), QString());
    // Stops the test here if the count is wrong, as the next lines index both entries.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, QStringLiteral("TF_ReportExport"));
    EXPECT_EQ(seen[1].first, QStringLiteral("TF_ReportPreview"));
    for (const auto& [name, owner] : seen) {
        SCOPED_TRACE(name.toStdString());
        // The ownership is checked twice, once for the owning widget and once for the native
        // window the dialog is transient for.
        EXPECT_EQ(owner.Window, window_.data());
        EXPECT_EQ(owner.TransientParent, window_->windowHandle());
    }
}
