// Zips a folder into a multi-volume zip archive of 1 GB volumes with the system's archiver
// ("7za", installed in a system program folder), showing the archiver's progress line with a
// marquee bar and a cancel button.
//
// Contract:
//  1. The archiver runs as a child process started from its own path with an argument list (no
//     shell, no command text, never a program from the player's folder, which is an export
//     folder): a -v1g -r -tzip -mx=9|-mx=0 -bso0 -bsp1 -bse2 -bb0 <archive> <folder>/*.
//  2. Volumes are the files named exactly "<archive>" or "<archive>.<digits>" in the archive's
//     folder. Before a run, and after a cancelled one, every file of the archive's folder whose
//     name begins with the archive's name is deleted: the volumes and the archiver's unfinished
//     "<archive>.<digits>.tmp" files alike. Names are compared as an exact prefix (no pattern);
//     nothing outside that folder, and no folder, is touched.
//  3. The run fails (OK false) when the archiver is missing ("7za.exe file not found"), cannot
//     start, writes to its error stream, ends with a non-zero exit code, or is cancelled.
//  4. `TCompressionThread` is a worker thread: its events run on the thread of `Receiver` (queued
//     there; on the worker thread itself without one); `Terminate` may be called from any thread
//     and stops the archiver. The form and
//     `CompressDirectory` live on the main thread; `CompressDirectory` runs a modal loop.
#pragma once

#include "platform/base/HandOff.h"

#include <QDialog>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TFormTexts;

struct TResultCompression {
    bool OK = false;
    QStringList WrittenFiles; // full paths of the volumes, in name order
};

// The archiver's path: "7za" from the system's program folders; empty when not installed.
QString SystemArchiverPath();

// The volumes of `ArchiveFileName` (a full path) present in its folder, in name order.
QStringList FindArchiveVolumes(const QString& ArchiveFileName);
// Every file in the folder of `ArchiveFileName` whose name begins with the archive's file name,
// in name order: what a run deletes before it starts and after it is cancelled.
QStringList FindArchiveFiles(const QString& ArchiveFileName);

// The archiver's arguments for zipping `Directory` (with or without a trailing "/") into
// `ArchiveFileName`.
QStringList CompressionArguments(const QString& Directory, const QString& ArchiveFileName, bool Compress);

class TCompressionThread : public QThread {
public:
    // `ArchiverPath`: the archiver to run; empty means not installed.
    TCompressionThread(const QString& Directory, bool Compress, const QString& OutputFileName,
                       const QString& ArchiverPath = SystemArchiverPath());
    ~TCompressionThread() override;

    // Asks the run to stop; the archiver is killed and the files it wrote deleted.
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }

    // Read after the thread has finished.
    const QString& ErrorText() const {
        NoteTakeOver(this);
        return errorText_;
    }
    bool Succeeded() const {
        NoteTakeOver(this);
        return succeeded_;
    }
    const QStringList& WrittenFiles() const {
        NoteTakeOver(this);
        return writtenFiles_;
    }

    QObject* Receiver = nullptr;
    std::function<void(const QString& Text)> OnProgress;
    std::function<void(const QString& Text)> OnError;
    std::function<void()> OnSuccess;

protected:
    void run() override;

private:
    void Archive();
    void DeleteArchiveFiles() const;
    void Post(std::function<void()> Call);

    const QString directory_;
    const bool compress_;
    const QString outputFileName_;
    const QString archiverPath_;
    std::atomic<bool> terminated_{false};
    QString errorText_;
    bool succeeded_ = false;
    QStringList writtenFiles_;
};

class TF_Compression : public QDialog {
public:
    explicit TF_Compression(QWidget* AOwner = nullptr, const QString& ArchiverPath = SystemArchiverPath());
    ~TF_Compression() override;

    // Runs the zip in a modal loop and gives its answer.
    TResultCompression CompressDirectory(const QString& Directory, const QString& OutputFileName,
                                         bool Compress);

    // The question asked before a cancel (true: cancel) and the error box; replaceable by tests.
    std::function<bool()> ConfirmCancel;
    std::function<void(const QString& Text)> ShowError;

    QLabel* lblStatus() const { return lblStatus_; }
    QPushButton* btnCancel() const { return btnCancel_; }

protected:
    void closeEvent(QCloseEvent* Event) override;
    void reject() override;

private:
    void Start();
    void Cancel();
    void Finished();

    std::unique_ptr<TFormTexts> texts_;
    QString archiverPath_;
    QLabel* lblStatus_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    QTimer* tmStart_ = nullptr;
    QString directory_;
    QString outputFileName_;
    bool compress_ = false;
    std::unique_ptr<TCompressionThread> thread_;
    bool mayClose_ = true;
    TResultCompression result_;
};

// Creates the form owned by `Owner`, runs it and frees it.
TResultCompression CompressDirectory(QWidget* Owner, const QString& Directory, const QString& OutputFileName,
                                     bool Compress);
