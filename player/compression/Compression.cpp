/*
 * Runs the 7za program on a folder from a worker thread and shows its progress in a modal dialog.
 * The form starts the worker from a timer once its loop runs; the worker polls the child process
 * and queues progress, error and success calls back to the form. Cancelling only sets an atomic
 * flag, which the worker looks at between polls before it kills the archiver and removes its
 * files. The thread's finished signal then lets the form collect the result and close, so the
 * dialog can't go away while a run is under way.
 */
#include "player/compression/Compression.h"

#include "foundation/util/Dialogs.h"
#include "platform/base/HandOff.h"
#include "ui/controls/FormTexts.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The longest wait for output before the worker looks at the cancel flag again.
constexpr int kPollMs = 50;

QString FormText(const TFormTexts& Texts, const char* Key) {
    return Texts.Text(QString::fromLatin1(Key));
}

// The files of the archive's folder whose names Take accepts, in name order.
template <typename F>
QStringList FilesBesideArchive(const QString& ArchiveFileName, F Take) {
    // Hidden files are listed too, so an archive whose name begins with a dot is found like any
    // other.
    const QDir folder = QFileInfo(ArchiveFileName).absoluteDir();
    QStringList files;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (Take(name))
            files.append(folder.filePath(name));
    }
    return files;
}

} // namespace

// With a list of folders given, findExecutable looks in these alone and not in PATH. The result is
// empty when none of them holds the program.
QString SystemArchiverPath() {
    return QStandardPaths::findExecutable(
        QStringLiteral("7za"),
        {QStringLiteral("/usr/bin"), QStringLiteral("/bin"), QStringLiteral("/usr/local/bin")});
}

// The name is escaped so that its dots match only dots. For "export.zip" this takes "export.zip"
// and "export.zip.001", but not "export.zip.001.tmp" or "exportXzip".
QStringList FindArchiveVolumes(const QString& ArchiveFileName) {
    const QRegularExpression volume(QStringLiteral("^") +
                                    QRegularExpression::escape(QFileInfo(ArchiveFileName).fileName()) +
                                    QStringLiteral("(\\.[0-9]+)?$"));
    return FilesBesideArchive(ArchiveFileName,
                              [&](const QString& Name) { return volume.match(Name).hasMatch(); });
}

QStringList FindArchiveFiles(const QString& ArchiveFileName) {
    const QString prefix = QFileInfo(ArchiveFileName).fileName();
    // Each name starts with the empty string, so a path ending in "/" would otherwise select the
    // whole folder, and the caller deletes what it gets.
    if (prefix.isEmpty())
        return {};
    return FilesBesideArchive(
        ArchiveFileName, [&](const QString& Name) { return Name.startsWith(prefix, Qt::CaseSensitive); });
}

QStringList CompressionArguments(const QString& Directory, const QString& ArchiveFileName, bool Compress) {
    QString folder = QDir::fromNativeSeparators(Directory);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return {QStringLiteral("a"),
            QStringLiteral("-v1g"),
            QStringLiteral("-r"),
            QStringLiteral("-tzip"),
            Compress ? QStringLiteral("-mx=9") : QStringLiteral("-mx=0"),
            QStringLiteral("-bso0"),
            QStringLiteral("-bsp1"),
            QStringLiteral("-bse2"),
            QStringLiteral("-bb0"),
            ArchiveFileName,
            folder + QLatin1Char('*')};
}

// ---- Worker -------------------------------------------------------------------------------------

TCompressionThread::TCompressionThread(const QString& Directory, bool Compress, const QString& OutputFileName,
                                       const QString& ArchiverPath)
    : directory_(Directory), compress_(Compress), outputFileName_(OutputFileName),
      archiverPath_(ArchiverPath) {
    setObjectName(QStringLiteral("ZIP Compression"));
}

// run() reads the members, so the worker must have ended before they are destroyed. The wait
// returns at once if the thread was never started.
TCompressionThread::~TCompressionThread() {
    Terminate();
    wait();
}

// The queued calls look up the callbacks when they run, not when they are posted.
void TCompressionThread::Post(std::function<void()> Call) {
    if (Receiver != nullptr)
        InvokeHandedOff(Receiver, std::move(Call), Qt::QueuedConnection);
    else
        Call();
}

void TCompressionThread::DeleteArchiveFiles() const {
    for (const QString& file : FindArchiveFiles(outputFileName_))
        QFile::remove(file);
}

void TCompressionThread::run() {
    Archive();
    // Listed after every outcome. A failed run can still name volumes, since only a cancel deletes
    // them, so callers must go by OK and not by the list.
    writtenFiles_ = FindArchiveVolumes(outputFileName_);
    // Read by the owner once Qt's wait or finished signal says the thread ended.
    NoteHandOff(this);
}

void TCompressionThread::Archive() {
    // Comes before the check for the archiver, so the old files of that name go even when nothing
    // can be run. The "a" command adds to an archive it finds, so none may be left.
    DeleteArchiveFiles();
    if (archiverPath_.isEmpty() || !QFileInfo(archiverPath_).isExecutable()) {
        errorText_ = QStringLiteral("7za.exe file not found");
        Post([this, text = errorText_] {
            if (OnError)
                OnError(text);
        });
        return;
    }

    // Made and used on the worker, which runs no event loop: the process is driven by the wait
    // functions below.
    QProcess process;
    process.setProgram(archiverPath_);
    process.setArguments(CompressionArguments(directory_, outputFileName_, compress_));
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // With no input to read, the archiver can't sit waiting for an answer to a question.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    const bool started = process.waitForStarted(-1);
    auto readOutputs = [&] {
        const QString progress = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
        // The flag is tested here and again on delivery, because a cancel can come while the call
        // is queued; a late progress line would then replace the cancelling text.
        if (!progress.isEmpty() && !terminated_) {
            Post([this, progress] {
                if (OnProgress && !terminated_)
                    OnProgress(progress);
            });
        }
        const QByteArray error = process.readAllStandardError();
        if (!error.isEmpty())
            errorText_ += QString::fromLocal8Bit(error) + QStringLiteral("\r\n");
    };
    if (!started) {
        errorText_ = process.errorString() + QStringLiteral("\r\n");
    } else {
        // Each turn checks for a cancel, waits up to kPollMs for output, and passes on what came.
        while (process.state() != QProcess::NotRunning) {
            if (terminated_) {
                process.kill();
                process.waitForFinished(-1);
                break;
            }
            process.waitForReadyRead(kPollMs);
            readOutputs();
            // A zero timeout only looks whether the process has ended; without an event loop,
            // QProcess notices that only inside its wait functions.
            if (process.state() != QProcess::NotRunning)
                process.waitForFinished(0);
        }
        // Picks up what was written between the last poll and the end of the process.
        readOutputs();
        // The exit code speaks only when the error stream was silent, so the archiver's own words
        // win. A silent exit with code 2 gives "7za exit code 2".
        if (!terminated_ && errorText_.isEmpty() &&
            (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)) {
            errorText_ = QStringLiteral("7za exit code %1\r\n").arg(process.exitCode());
        }
    }

    // A cancel comes before any error or success: the part-written volumes go, and neither OnError
    // nor OnSuccess is raised.
    if (terminated_) {
        DeleteArchiveFiles();
        return;
    }
    if (!errorText_.isEmpty()) {
        Post([this, text = errorText_] {
            if (OnError)
                OnError(text);
        });
        return;
    }
    succeeded_ = true;
    Post([this] {
        if (OnSuccess)
            OnSuccess();
    });
}

// ---- Form ---------------------------------------------------------------------------------------

TF_Compression::TF_Compression(QWidget* AOwner, const QString& ArchiverPath)
    : QDialog(DialogOwner(AOwner), Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      texts_(std::make_unique<TFormTexts>(QStringList{QStringLiteral("TF_Compression")})),
      archiverPath_(ArchiverPath) {
    setWindowTitle(QStringLiteral("Comprimindo arquivos..."));
    setModal(true);
    lblStatus_ = new QLabel(this);
    progressBar_ = new QProgressBar(this);
    progressBar_->setRange(0, 0); // marquee
    progressBar_->setTextVisible(false);
    btnCancel_ = new QPushButton(QStringLiteral("Cancelar"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblStatus_);
    auto* row = new QHBoxLayout;
    row->addWidget(progressBar_, 1);
    row->addWidget(btnCancel_);
    layout->addLayout(row);
    resize(546, 64);
    tmStart_ = new QTimer(this);
    // The timer is started just before exec() blocks, so it fires inside the modal loop and the
    // run begins there.
    tmStart_->setInterval(1);
    tmStart_->setSingleShot(true);
    connect(tmStart_, &QTimer::timeout, this, [this] { Start(); });
    connect(btnCancel_, &QPushButton::clicked, this, [this] { Cancel(); });
    ConfirmCancel = [this] {
        return ShowMessageBox(this, FormText(*texts_, "IDS_3"), mbQuestion, mbbYesNo) == idYes;
    };
    ShowError = [this](const QString& Text) {
        ShowMessageBox(this, FormText(*texts_, "IDS_0") + QStringLiteral("\r\n\r\n") + Text, mbError, mbbOK);
    };
}

TF_Compression::~TF_Compression() {
    // Blocks until the worker has seen the flag, killed the archiver and removed its files.
    if (thread_) {
        thread_->Terminate();
        thread_->wait();
    }
}

TResultCompression TF_Compression::CompressDirectory(const QString& Directory, const QString& OutputFileName,
                                                     bool Compress) {
    directory_ = Directory;
    outputFileName_ = OutputFileName;
    compress_ = Compress;
    result_ = TResultCompression();
    // Holds the dialog open against closeEvent and reject until Finished sets it again.
    mayClose_ = false;
    tmStart_->start();
    exec();
    return result_;
}

void TF_Compression::Start() {
    thread_ = std::make_unique<TCompressionThread>(directory_, compress_, outputFileName_, archiverPath_);
    // Receiver and the callbacks are set before start(), because the worker reads them without a
    // lock.
    thread_->Receiver = this;
    thread_->OnProgress = [this](const QString& Text) { lblStatus_->setText(Text); };
    thread_->OnError = [this](const QString& Text) { ShowError(Text); };
    thread_->OnSuccess = [this] { result_.OK = true; };
    // The signal is raised on the worker; queueing brings Finished to the form's thread, behind
    // the calls posted during the run.
    connect(
        thread_.get(), &QThread::finished, this, [this] { Finished(); }, Qt::QueuedConnection);
    lblStatus_->setText(FormText(*texts_, "IDS_4"));
    thread_->start();
}

void TF_Compression::Cancel() {
    // The question runs its own event loop while the archiver works on, so the run may be over by
    // the time it is answered. The thread is therefore checked only afterwards.
    if (!ConfirmCancel())
        return;
    if (thread_ && thread_->isRunning()) {
        lblStatus_->setText(FormText(*texts_, "IDS_5"));
        btnCancel_->setEnabled(false);
        thread_->Terminate();
    }
}

void TF_Compression::Finished() {
    if (!thread_)
        return;
    // The finished signal comes slightly before the thread has really ended, and the results may
    // be read only after that.
    thread_->wait();
    // Replaces what OnSuccess stored: a cancel set after the worker's last check still makes the
    // answer false.
    result_.OK = thread_->Succeeded() && !thread_->Terminated();
    result_.WrittenFiles = thread_->WrittenFiles();
    thread_.reset();
    // Set before accept(), since closing is refused while it is false.
    mayClose_ = true;
    accept();
}

void TF_Compression::closeEvent(QCloseEvent* Event) {
    if (!mayClose_) {
        Event->ignore();
        return;
    }
    QDialog::closeEvent(Event);
}

void TF_Compression::reject() {
    // Escape is the cancel button; other ways of closing wait for the end of the run.
    if (!mayClose_) {
        // A disabled button means that a cancel is already under way, so a second Escape asks
        // nothing.
        if (btnCancel_->isEnabled())
            Cancel();
        return;
    }
    QDialog::reject();
}

TResultCompression CompressDirectory(QWidget* Owner, const QString& Directory, const QString& OutputFileName,
                                     bool Compress) {
    TF_Compression form(Owner);
    return form.CompressDirectory(Directory, OutputFileName, Compress);
}
