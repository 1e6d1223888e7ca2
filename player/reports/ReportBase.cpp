/*
 * Runs one report from the export dialog to its end: Execute shows the dialog modally, OK starts a
 * report thread, and that thread prepares the pages, closes the authentication file, waits for an
 * upload if there is one, and exports or shows the result. The thread class only fixes the order
 * of the steps; the work is done by handlers that TD_ReportBase fills in before the start. Work on
 * the dialog or the preview is posted to the main thread, so an error is told before the
 * completion posted after it closes the dialog. DataOK, set by the record reads, decides whether a
 * prepared report goes further.
 */
#include "player/reports/ReportBase.h"

#include "foundation/config/Config.h"
#include "foundation/fs/FileSystem.h"
#include "foundation/fs/PrivateFolder.h"
#include "foundation/threads/DeferredExecute.h"
#include "foundation/threads/SimpleThread.h"
#include "foundation/util/Dialogs.h"
#include "platform/base/Exception.h"
#include "player/reports/ReportAuthenticationFile.h"
#include "player/reports/ReportPreview.h"
#include "ui/controls/DesktopOpening.h"

#include <condition_variable>
#include <mutex>
#include <new>

namespace {

const QString kReportsKey = QStringLiteral("Software\\Kestrova\\Global\\Reports");
// The record key used when the setting holds none.
const QString kDefaultRecordKey = QStringLiteral("K7sv3Rq9");

QString ReportAuthenticationFolder() {
    return GetTempDirectory() + QStringLiteral("ReportAuthentication/");
}

} // namespace

// The factory is created on the first call and handed out by reference, so a program that uploads
// assigns to it. HandleOnThreadEnd reads it on the report thread without a lock, so it has to be
// set before a report runs.
TReportAuthenticationUploaderFactory& GetReportAuthenticationUploader() {
    static TReportAuthenticationUploaderFactory factory;
    return factory;
}

// Opens the registry key only if it exists, so asking never creates it. The constructor passes the
// result to the writer, so a changed setting takes effect with the next report object.
QString ReportAuthenticationRecordKey() {
    TConfig config(ctRegistry);
    config.SetRootKey(HKEY_CURRENT_USER);
    QString key;
    if (config.Open(kReportsKey, TConfigCreation::ccOpenExisting))
        key = config.ReadString(QStringLiteral("AuthenticationRecordKey"), QString());
    return key.isEmpty() ? kDefaultRecordKey : key;
}

// ---- The report thread --------------------------------------------------------------------------

class TReportBaseThread final : public TSimpleThread {
public:
    TReportBaseThread(const TReportExportData& ExportationData, bool SaveReportToFile)
        : TSimpleThread(QStringLiteral("Report base thread")), exportationData_(ExportationData),
          saveReportToFile_(SaveReportToFile) {}

    // Terminate comes before ContinueReport so that a Run woken from its wait finds Terminated()
    // true and leaves instead of exporting. WaitFor then joins the thread while the mutex, the
    // signal and the handlers still exist.
    ~TReportBaseThread() override {
        Terminate();
        ContinueReport();
        WaitFor();
    }

    // The flag stays set, so an upload that ends before Run reaches its wait is not missed.
    // Setting it under the lock keeps the change from falling between Run's test and its sleep.
    void ContinueReport() {
        {
            std::lock_guard<std::mutex> lock(continueLock_);
            continue_ = true;
        }
        continueSignal_.notify_all();
    }
    void CancelReport() { cancelled_ = true; }

    // The handlers run on the report thread and are read without a lock, so they are set before
    // Start.
    std::function<void()> OnBegin;
    std::function<void(bool Exporting, bool PlainExportation, bool& Prepared)> OnPrepareReport;
    std::function<void(bool& OK)> OnGetDataOK;
    std::function<void(bool& WaitForUpload)> OnEnd;
    std::function<void(TReportExportFilter& Filter)> OnExportReport;
    std::function<void(const QString& FileName)> OnOpenFile;
    std::function<void()> OnShowPreparedReport;
    std::function<void(const QString& Text)> OnError;
    std::function<void(const QString& Text)> OnErrorOutOfMemory;
    std::function<void()> OnComplete;

protected:
    // OnComplete follows a full run, an early return and a caught error alike. The dialog depends
    // on it, because it refuses to close by itself while a run is on.
    void Execute() override {
        try {
            Run();
        } catch (const std::bad_alloc&) {
            if (OnErrorOutOfMemory)
                OnErrorOutOfMemory(ReportMessage("IDS_3"));
        } catch (const Exception& Error) {
            if (OnError)
                OnError(Error.Message());
        } catch (...) {
            // Other errors carry no text for a person.
            if (OnError)
                OnError(ReportMessage("IDS_4"));
        }
        if (OnComplete)
            OnComplete();
    }

private:
    void Run() {
        if (OnBegin)
            OnBegin();
        // The raw pointer stays valid through Run: exportationData_ holds a share of the filter,
        // and the destructor joins the thread first.
        TReportExportFilter* filter = exportationData_.ExportFilter.get();
        bool prepared = false;
        if (OnPrepareReport)
            OnPrepareReport(filter != nullptr, exportationData_.PlainExportation, prepared);
        // Asked after the preparation, because the record reads made during it set the answer. If
        // the last of three records fails, dataOK is false and the test below ends the run.
        bool dataOK = false;
        if (OnGetDataOK)
            OnGetDataOK(dataOK);
        if (!prepared || !dataOK)
            return;
        bool waitForUpload = false;
        if (OnEnd)
            OnEnd(waitForUpload);
        if (saveReportToFile_ && waitForUpload) {
            std::unique_lock<std::mutex> lock(continueLock_);
            continueSignal_.wait(lock, [this] { return continue_; });
            // The wait ends with the upload or with the destructor; this test tells the two apart.
            if (Terminated())
                return;
        }
        // Tested after OnEnd, so a cancelled run that was prepared with good data still closes its
        // authentication file.
        if (cancelled_)
            return;
        // A filter means an export, no filter means the preview. The file is opened only after
        // ExportReport has returned, and an exception from it skips the opening.
        if (filter) {
            if (OnExportReport)
                OnExportReport(*filter);
            if (exportationData_.OpenFile && OnOpenFile)
                OnOpenFile(filter->FileName);
        } else if (OnShowPreparedReport) {
            OnShowPreparedReport();
        }
    }

    TReportExportData exportationData_;
    const bool saveReportToFile_;
    std::atomic<bool> cancelled_{false};
    std::mutex continueLock_;
    std::condition_variable continueSignal_;
    bool continue_ = false;
};

// ---- The report base ----------------------------------------------------------------------------

TD_ReportBase::TD_ReportBase(int ARecordCount, bool ASaveReportToFile, bool ALoadingFromFile)
    : RecordCount(ARecordCount), SaveReportToFile(ASaveReportToFile), LoadingFromFile(ALoadingFromFile),
      deferredExecute_(std::make_unique<TDeferredExecute>()), preview_(std::make_unique<TF_ReportPreview>()),
      writer_(std::make_unique<TReportFileWriter>(ReportAuthenticationFolder(),
                                                  ReportAuthenticationRecordKey())) {
    VerificationCode = writer_->VerificationCode();
    // DialogParent is read when the file is opened, not now, since the creator can set it only
    // after construction.
    OpenExportedFile = [this](const QString& FileName) { OpenWithDesktop(DialogParent.data(), FileName); };
}

// The thread is joined here and not left to the destruction of the members: writer_ and uploader_
// are declared after thread_, so they would be freed before it while the thread might still use
// them.
TD_ReportBase::~TD_ReportBase() {
    if (thread_) {
        CancelReport();
        thread_.reset();
    }
}

TReportExportFormats TD_ReportBase::GetExportFormats() {
    return ReportExportFormatBit(efPDF) | ReportExportFormatBit(efCSV) | ReportExportFormatBit(efTxt) |
           ReportExportFormatBit(efHTML);
}

// An override has to call this before it lays out its pages, or a new report prints the starting
// value 0 as its IssueDateValue. A loaded report keeps the date it already has.
bool TD_ReportBase::PrepareReport(bool, bool) {
    if (!LoadingFromFile)
        IssueDate = Now();
    return true;
}

void TD_ReportBase::ReleaseExportFilter() {
    ExportationData.ExportFilter.reset();
}

void TD_ReportBase::Execute() {
    // The dialog gets the address of Logo and writes the chosen picture there before the run
    // starts. An empty last argument hides its authentication field.
    ShowReportExportDialog(
        DialogParent, &Logo, LoadingFromFile, exportDialog_,
        [this](QObject* Sender) { HandleOnCancelReport(Sender); },
        [this](QObject* Sender, const TReportExportData& Data) { HandleOnExecuteReport(Sender, Data); },
        [this](QObject* Sender, bool& Hide, bool& DataOnly, TReportExportFormats& Formats) {
            HandleOnGetExportationOptions(Sender, Hide, DataOnly, Formats);
        },
        SaveReportToFile ? VerificationCode : QString());
    // A run that ended after its dialog was closed some other way (the dialog is freed) is joined
    // here: the report's creator frees the report as soon as Execute returns.
    thread_.reset();
}

// Cancelled also covers a request made before there is a thread, which HandleOnExecuteReport then
// passes on; the thread's own flag is the one that Run tests.
void TD_ReportBase::CancelReport() {
    Cancelled = true;
    if (thread_)
        thread_->CancelReport();
}

// Proc runs after the caller has moved on, so the lambdas capture their values by copy and test
// exportDialog_ when they run, not when they are posted.
void TD_ReportBase::Post(std::function<void()> Proc) {
    deferredExecute_->Execute(std::move(Proc), etPost);
}

void TD_ReportBase::SetProgress(int Position, int Max) {
    Post([this, Position, Max] {
        if (exportDialog_)
            exportDialog_->SetProgress(ptGenerateReport, Position, Max);
    });
}

// DataOK keeps the outcome of the latest read only: in a report that is not loaded from a file, a
// failed second record of three is forgotten once the third succeeds.
void TD_ReportBase::ReadRecordData(int RecordIndex, QByteArray& Data, bool& Success) {
    Success = false;
    if (OnGetData)
        OnGetData(this, RecordIndex, Data, Success);
    DataOK = Success;
    if (LoadingFromFile && !Success && OnRecordNotFound)
        Post([this] {
            if (OnRecordNotFound)
                OnRecordNotFound(this);
        });
}

// A loaded report stops at its first failed record, while a new one reads on. Ask only after a
// read: DataOK starts as false, so a loaded report would stop before its first record.
bool TD_ReportBase::CanReadNextRecord() const {
    return !LoadingFromFile || DataOK;
}

void TD_ReportBase::AppendRecordData(const QByteArray& Data) {
    if (SaveReportToFile)
        writer_->AppendRecordData(Data);
}

// Plain exports lose the decoration bands. The two authentication components print only when there
// is a code, that is, when the report is saved to or loaded from a file; their names are matched
// with case.
bool TD_ReportBase::HandleOnBeforePrintComponent(const QString& Name, TReportBandType Band) const {
    if (ExportationData.PlainExportation && IsReportDecorationBand(Band))
        return false;
    if ((Name == QLatin1String("lblAuthenticationCode") || Name == QLatin1String("bcAuthenticationCode")) &&
        !SaveReportToFile && !LoadingFromFile)
        return false;
    return true;
}

// On false, Value is left untouched for the caller to fill. A report without a code gets an empty
// string, not the code the writer made.
bool TD_ReportBase::HandleOnGetBaseValue(const QString& Name, QVariant& Value) const {
    if (Name.compare(QLatin1String("VerificationCodeValue"), Qt::CaseInsensitive) == 0) {
        Value = (SaveReportToFile || LoadingFromFile) ? VerificationCode : QString();
        return true;
    }
    if (Name.compare(QLatin1String("IssueDateValue"), Qt::CaseInsensitive) == 0) {
        Value = IssueDate;
        return true;
    }
    return false;
}

void TD_ReportBase::HandleOnGetExportationOptions(QObject*, bool& HidePlainExportationOptions,
                                                  bool& ExportOnlyDataOnPlainExportation,
                                                  TReportExportFormats& ExportFormats) {
    HidePlainExportationOptions = GetHidePlainExportationOptions();
    ExportOnlyDataOnPlainExportation = GetExportOnlyDataOnPlainExportation();
    ExportFormats = GetExportFormats();
}

// thread_ stays set after a run has finished, until Execute resets it, so each Execute allows one
// run. ExportationData is stored before the start because the before-print rules read it during
// the preparation.
void TD_ReportBase::HandleOnExecuteReport(QObject*, const TReportExportData& ExporData) {
    if (thread_)
        return;
    ExportationData = ExporData;
    thread_ = std::make_unique<TReportBaseThread>(ExporData, SaveReportToFile);
    TReportBaseThread& thread = *thread_;
    thread.OnBegin = [this] { HandleOnThreadBegin(); };
    thread.OnPrepareReport = [this](bool Exporting, bool PlainExportation, bool& Prepared) {
        Prepared = PrepareReport(Exporting, PlainExportation);
    };
    thread.OnGetDataOK = [this](bool& OK) { OK = DataOK; };
    thread.OnEnd = [this](bool& WaitForUpload) { HandleOnThreadEnd(WaitForUpload); };
    thread.OnExportReport = [this](TReportExportFilter& Filter) { ExportReport(Filter); };
    thread.OnOpenFile = [this](const QString& FileName) {
        Post([this, FileName] {
            if (OpenExportedFile)
                OpenExportedFile(FileName);
        });
    };
    thread.OnShowPreparedReport = [this] { HandleOnThreadShowPreparedReport(); };
    thread.OnError = [this](const QString& Text) { HandleOnThreadError(Text, false); };
    thread.OnErrorOutOfMemory = [this](const QString& Text) { HandleOnThreadError(Text, true); };
    thread.OnComplete = [this] { HandleOnThreadComplete(); };
    if (Cancelled)
        thread.CancelReport();
    thread.Start();
}

void TD_ReportBase::HandleOnCancelReport(QObject*) {
    CancelReport();
}

// The parent folder is secured before the working folder inside it, and a failure of either ends
// the run as an error. The header takes RecordCount before any record is read. The version is cut
// to one byte, so GetReportVersion has to stay within 0 to 255: 256 would be written as 0.
void TD_ReportBase::HandleOnThreadBegin() {
    if (!SaveReportToFile)
        return;
    // The folder of the files is the user's own: another user who made it first could read or
    // replace what the report writes there.
    const TPrivateFolderResult root = EnsurePrivateFolder(GetTempDirectory());
    const TPrivateFolderResult folder =
        root == TPrivateFolderResult::pfOK ? EnsurePrivateFolder(writer_->WorkingDir()) : root;
    if (folder != TPrivateFolderResult::pfOK)
        throw EFileOpenError(ReportMessage("IDS_2", {writer_->FileFullPath()}));
    writer_->BeginFile(GetReportType(), std::uint8_t(GetReportVersion()), RecordCount, GetCustomHeader(),
                       Logo.Data);
}

// The file is closed before its name goes to the uploader. Both callbacks are set before
// UploadReport, so an upload that ends at once still reaches ContinueReport.
void TD_ReportBase::HandleOnThreadEnd(bool& WaitForUpload) {
    WaitForUpload = false;
    if (!SaveReportToFile)
        return;
    writer_->CloseFile();
    const TReportAuthenticationUploaderFactory& factory = GetReportAuthenticationUploader();
    uploader_ = factory ? factory() : nullptr;
    if (!uploader_)
        return;
    uploader_->SetOnProgress([this](int Position) {
        Post([this, Position] {
            if (exportDialog_)
                exportDialog_->SetProgress(ptUploadReport, Position, 100);
        });
    });
    uploader_->SetOnComplete([this] {
        if (thread_)
            thread_->ContinueReport();
    });
    WaitForUpload = true;
    uploader_->UploadReport(writer_->FileFullPath(), GetReportType());
}

// exec() runs its own event loop, so the completion posted by the thread arrives while the preview
// is open. It then only sets completePending_, and Complete is called here once the preview has
// closed and let go of the document.
void TD_ReportBase::HandleOnThreadShowPreparedReport() {
    Post([this] {
        const TReportDocument* document = GetReport();
        if (!document)
            return;
        preview_->frxPreview->SetDocument(document);
        previewShowing_ = true;
        // The preview belongs to the report's window only while it shows: the report owns and
        // frees it, so no window may keep it as a child to free.
        preview_->setParent(DialogOwner(DialogParent.data()), preview_->windowFlags());
        preview_->exec();
        preview_->setParent(nullptr, preview_->windowFlags());
        previewShowing_ = false;
        preview_->frxPreview->SetDocument(nullptr);
        if (completePending_)
            Complete();
    });
}

void TD_ReportBase::HandleOnThreadError(const QString& Text, bool OutOfMemory) {
    Post([this, Text, OutOfMemory] {
        // The dialog behind the error box no longer shows the progress of a run that failed.
        if (exportDialog_)
            exportDialog_->ReportFailed();
        // Set before the handler is called, since the handler gets only the report and takes the
        // text from it.
        ErrorText = Text;
        const auto& handler = OutOfMemory ? OnReportErrorOutOfMemory : OnReportError;
        if (handler)
            handler(this);
    });
}

void TD_ReportBase::HandleOnThreadComplete() {
    Post([this] {
        // The dialog closes once a preview shown before the end has been closed.
        if (previewShowing_) {
            completePending_ = true;
            return;
        }
        Complete();
    });
}

// ReportCompleted ends the dialog's exec(), which lets Execute go on to join the thread. The
// thread holds its own share of the filter, so this release drops only the report's.
void TD_ReportBase::Complete() {
    completePending_ = false;
    ReleaseExportFilter();
    if (exportDialog_)
        exportDialog_->ReportCompleted();
}
