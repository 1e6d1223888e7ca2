// TD_ReportBase: the base of every report. A concrete report (the snapshot report) lays its pages
// out from its records; the base supplies everything around that: the export dialog, the report
// thread that prepares and exports away from the user interface, the optional authentication
// code with its report-authentication file and upload, progress, cancelling, and the preview.
//
// Use: the creator makes the report with the number of records and the two mode flags, sets
// OnGetData (and the error events), calls Execute, which returns once the export dialog has
// closed (the report shown, exported, failed or cancelled), and frees the report.
//
// Contract:
//  1. The report object belongs to the main thread. The report thread ("Report base thread")
//     runs PrepareReport, the record reads (OnGetData is called on the report thread), the
//     authentication file and ExportReport; it reaches the main thread only by posts, which run
//     in the order posted (a preview posted before the end is closed before the dialog closes).
//  2. Everything raised on the report thread is caught: std::bad_alloc fires
//     OnReportErrorOutOfMemory, anything else OnReportError, each on the main thread with
//     ErrorText set, once the dialog's progress says that the run failed; the dialog then closes
//     through the end of the run.
//  3. An unprepared report or a failed last record read ends the run silently: nothing exported,
//     shown, closed or uploaded.
//  4. With SaveReportToFile the authentication file is written in the private temporary folder
//     "ReportAuthentication"; when it is complete an uploader is asked for, and the thread waits
//     for the upload's end only when one was obtained (the player never obtains one).
//  5. CancelReport may be called from any thread: the records stop at the next end test and
//     nothing is exported or shown; the dialog still closes only when the run ends.
//  6. Freeing the report while its thread runs cancels the run and waits for the thread.
#pragma once

#include "domain/commands/ReportAuthentication.h"
#include "platform/base/DateTime.h"
#include "player/reports/ReportDocument.h"
#include "player/reports/ReportExport.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

class TDeferredExecute;
class TF_ReportPreview;
class TReportBaseThread;
class TReportFileWriter;

// Sends a report-authentication file to the servers that register codes.
class IReportAuthenticationUploader {
public:
    virtual ~IReportAuthenticationUploader() = default;
    virtual void SetOnProgress(std::function<void(int Position)> Handler) = 0;
    virtual void SetOnComplete(std::function<void()> Handler) = 0;
    virtual void UploadReport(const QString& FileName, TReportAuthenticationType ReportType) = 0;
};
using TReportAuthenticationUploaderFactory = std::function<std::shared_ptr<IReportAuthenticationUploader>()>;
// The program-wide factory; empty in the player, which uploads nothing.
TReportAuthenticationUploaderFactory& GetReportAuthenticationUploader();

// The key of the record digests of report-authentication files: the user's setting
// "AuthenticationRecordKey" under HKEY_CURRENT_USER "Software\Kestrova\Global\Reports", or the
// program's default when the setting is missing or empty.
QString ReportAuthenticationRecordKey();

using TGetDataEvent = std::function<void(QObject* Sender, int RecordIndex, QByteArray& Data, bool& Success)>;

class TD_ReportBase : public QObject {
public:
    TD_ReportBase(int RecordCount, bool SaveReportToFile, bool LoadingFromFile);
    ~TD_ReportBase() override;

    // Shows the export dialog modally over DialogParent; returns when it has closed.
    void Execute();
    void CancelReport();
    // Posts the progress of the preparation to the dialog (any thread).
    void SetProgress(int Position, int Max);

    // Services for the concrete report (report thread).
    void ReadRecordData(int RecordIndex, QByteArray& Data, bool& Success);
    bool CanReadNextRecord() const;
    void AppendRecordData(const QByteArray& Data);
    // The base's before-print rules: whether a component prints.
    bool HandleOnBeforePrintComponent(const QString& Name, TReportBandType Band) const;
    // The base's report variables ("VerificationCodeValue", "IssueDateValue"); false for others.
    bool HandleOnGetBaseValue(const QString& Name, QVariant& Value) const;

    // Dialog handlers.
    void HandleOnGetExportationOptions(QObject* Sender, bool& HidePlainExportationOptions,
                                       bool& ExportOnlyDataOnPlainExportation,
                                       TReportExportFormats& ExportFormats);
    void HandleOnExecuteReport(QObject* Sender, const TReportExportData& ExporData);
    void HandleOnCancelReport(QObject* Sender);

    const int RecordCount;
    const bool SaveReportToFile;
    const bool LoadingFromFile;
    QString VerificationCode;
    TReportLogo Logo;
    TDateTime IssueDate = 0;
    TReportExportData ExportationData;
    std::atomic<bool> Cancelled{false};
    std::atomic<bool> DataOK{false};
    // The text of the last error, for OnReportError and OnReportErrorOutOfMemory.
    QString ErrorText;
    // The window the dialogs are centred on.
    QPointer<QWidget> DialogParent;

    TGetDataEvent OnGetData;
    std::function<void(QObject* Sender)> OnReportError;
    std::function<void(QObject* Sender)> OnReportErrorOutOfMemory;
    std::function<void(QObject* Sender)> OnRecordNotFound;
    // Opens an exported file when the user asked for it (main thread); tests replace it.
    std::function<void(const QString& FileName)> OpenExportedFile;

    TF_ReportExport* ExportDialog() const { return exportDialog_.data(); }
    TF_ReportPreview& Preview() const { return *preview_; }
    TReportFileWriter& Writer() const { return *writer_; }
    bool ThreadRunning() const { return thread_ != nullptr; }

protected:
    virtual bool GetHidePlainExportationOptions() { return false; }
    virtual bool GetExportOnlyDataOnPlainExportation() { return true; }
    virtual TReportExportFormats GetExportFormats();
    // The prepared pages; nullptr before a preparation.
    virtual const TReportDocument* GetReport() = 0;
    // Report thread. The base sets the issue date (unless loading from a file).
    virtual bool PrepareReport(bool Exporting, bool PlainExportation);
    virtual void ExportReport(TReportExportFilter& Filter) = 0;
    virtual void ReleaseExportFilter();
    virtual QByteArray GetCustomHeader() { return {}; }
    virtual int GetReportVersion() = 0;
    virtual void SetCustomHeader(const QByteArray&) {}
    virtual TReportAuthenticationType GetReportType() = 0;

private:
    void Post(std::function<void()> Proc);
    void HandleOnThreadBegin();
    void HandleOnThreadEnd(bool& WaitForUpload);
    void HandleOnThreadShowPreparedReport();
    void HandleOnThreadError(const QString& Text, bool OutOfMemory);
    void HandleOnThreadComplete();
    void Complete();

    std::unique_ptr<TDeferredExecute> deferredExecute_;
    std::unique_ptr<TF_ReportPreview> preview_;
    std::unique_ptr<TReportBaseThread> thread_;
    std::unique_ptr<TReportFileWriter> writer_;
    std::shared_ptr<IReportAuthenticationUploader> uploader_;
    QPointer<TF_ReportExport> exportDialog_;
    bool previewShowing_ = false;
    bool completePending_ = false;
};
