// The snapshot report of 64 panes of 1080p pictures exported to PDF the way the user does it (the
// export dialog, the report thread reading the records, laying the pages out and writing them),
// beside a bare QPdfWriter loop in the same run that decodes the same 64 JPEG pictures and draws
// each on a page of its own at the same place, and nothing else. Goal: the report at most 1.5x the
// bare loop.
// While the report thread works, a 1 ms timer on the main thread measures the longest time the
// main thread did not answer (goal: under 40 ms), as the user would feel it in the dialog.
// Each side times only its own work: the report from the press of the dialog's OK button until its
// dialog has closed, the loop from its first decode until its file is complete. Best and range of
// three runs, with the machine's load.
// Usage: MediaPlayerReport_bench [runs (3)]
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "media/imaging/JPEGPictures.h"
#include "player/reports/MediaPlayerReport.h"
#include "tools/bench/BenchSummary.h"
#include "tools/bench/CameraClip.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLinearGradient>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kPages = 64;
// The picture area of a page, in report pixels, and the 1080p picture in it with its proportions.
const QRectF kPictureArea(37.795 + (718.11 - 704.0) / 2, 164.6, 704.0, 480.0);

std::string Load() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    return file.readAll().split(' ').mid(0, 3).join(' ').toStdString();
}

// A 1080p picture that JPEG cannot shrink much: gradients, a fine grid and the page's number.
QByteArray Picture(int Index) {
    QImage image(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1920, 1080);
    gradient.setColorAt(0, QColor::fromHsv((Index * 37) % 360, 200, 230));
    gradient.setColorAt(1, QColor::fromHsv((Index * 37 + 180) % 360, 160, 90));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 90));
    for (int x = 0; x < 1920; x += 7 + Index % 5)
        painter.drawLine(x, 0, 1920 - x, 1080);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(300);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(Index + 1));
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return jpeg;
}

// The bare loop: decode, draw, one page each. Seconds; negative on a failure.
double BareLoop(const std::vector<QByteArray>& Pictures, const QString& File) {
    QElapsedTimer timer;
    timer.start();
    QFile file(File);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    {
        QPdfWriter writer(&file);
        writer.setResolution(96);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        for (std::size_t page = 0; page < Pictures.size(); ++page) {
            if (page > 0)
                writer.newPage();
            QImage image;
            if (!DecodeJPEGToBitmap(Pictures[page], image, vdJPEGIPP))
                return -1;
            const QSizeF size = QSizeF(image.size()).scaled(kPictureArea.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(kPictureArea.left() + (kPictureArea.width() - size.width()) / 2,
                                     kPictureArea.top() + (kPictureArea.height() - size.height()) / 2,
                                     size.width(), size.height()),
                              image);
        }
    }
    file.close();
    return timer.nsecsElapsed() / 1e9;
}

// The report through its dialog. Seconds; negative on a failure. Stall: the main thread's longest
// silence meanwhile, in ms.
double Report(const std::vector<QByteArray>& Records, const QString& File, double& Stall) {
    TD_MediaPlayerReport report(int(Records.size()), false, false);
    bool failed = false;
    report.OnGetData = [&Records](QObject*, int Index, QByteArray& Data, bool& Success) {
        Data = Records[std::size_t(Index)];
        Success = true;
    };
    report.OnReportError = [&failed](QObject* Sender) {
        std::fprintf(stderr, "report error: %s\n",
                     qPrintable(static_cast<TD_ReportBase*>(Sender)->ErrorText));
        failed = true;
    };
    report.OnReportErrorOutOfMemory = report.OnReportError;
    report.OpenExportedFile = [](const QString&) {};

    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    bool running = false;
    Stall = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (running)
            Stall = std::max(Stall, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    // Answers the export dialog once it is shown, as the user does: export, PDF, the file, OK.
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<TF_ReportExport*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog->Running())
            return;
        answerer.stop();
        dialog->rbExport->setChecked(true);
        dialog->cbExport->setCurrentIndex(dialog->cbExport->findText(QStringLiteral("PDF(.pdf)")));
        dialog->chkOpenFile->setChecked(false);
        dialog->AskFileName = [File](QWidget*, const QString&, const QString&) { return File; };
        ticker.start(1);
        sinceTick.start();
        running = true;
        clock.start();
        dialog->btnOK->click();
    });
    answerer.start(5);
    report.Execute();
    const double seconds = clock.nsecsElapsed() / 1e9;
    running = false;
    ticker.stop();
    return failed || !QFile::exists(File) ? -1 : seconds;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir folder;
    // The report's settings (its logo) in a folder of the run's own.
    qputenv("KESTROVA_SETTINGS_DIR", folder.filePath(QStringLiteral("settings")).toLocal8Bit());
    QApplication app(argc, argv);
    RebindCodecLibraries();

    std::vector<QByteArray> pictures;
    std::vector<QByteArray> records;
    qint64 bytes = 0;
    for (int i = 0; i < kPages; ++i) {
        pictures.push_back(Picture(i));
        bytes += pictures.back().size();
        TMediaPlayerReportData record;
        record.CompanyName = QStringLiteral("Empresa Exemplo Ltda");
        record.CameraName = QStringLiteral("Cam %1").arg(i + 1);
        record.CaptureTime = EncodeDateTime(2026, 3, 2, 12, 0, i % 60, 0);
        record.OperatorName = QStringLiteral("Operadora Ana");
        record.OperatorNotes = QStringLiteral("Notas do caso");
        record.Image = pictures.back();
        records.push_back(record.Serialize());
    }
    std::printf("A %d-page snapshot report of 1080p pictures (JPEG, %.0f KB each on average) to PDF\n",
                kPages, double(bytes) / kPages / 1024);
    std::printf("load before: %s\n", Load().c_str());

    TBenchFigure ours, bare, stall;
    for (int run = 0; run < runs; ++run) {
        const QString bareFile = folder.filePath(QStringLiteral("bare%1.pdf").arg(run));
        const QString reportFile = folder.filePath(QStringLiteral("report%1.pdf").arg(run));
        const double b = BareLoop(pictures, bareFile);
        double s = 0;
        const double r = Report(records, reportFile, s);
        if (b < 0 || r < 0) {
            std::fprintf(stderr, "run %d failed\n", run + 1);
            return 1;
        }
        bare.Add(b);
        ours.Add(r);
        stall.Add(s);
        std::printf("  run %d: report %.3f s (%lld KB), bare loop %.3f s (%lld KB), longest main-thread "
                    "stall %.1f ms\n",
                    run + 1, r, QFile(reportFile).size() / 1024, b, QFile(bareFile).size() / 1024, s);
        QFile::remove(bareFile);
        QFile::remove(reportFile);
    }
    std::printf("report      best %.3f s  range %.3f .. %.3f\n", ours.Best, ours.Best, ours.Worst);
    std::printf("bare loop   best %.3f s  range %.3f .. %.3f\n", bare.Best, bare.Best, bare.Worst);
    std::printf("report / bare loop (best): %.2fx  (goal <= 1.5x)\n", ours.Best / bare.Best);
    std::printf("longest main-thread stall: best %.1f ms  range %.1f .. %.1f  (goal < 40 ms)\n", stall.Best,
                stall.Best, stall.Worst);
    std::printf("load after: %s\n", Load().c_str());
    PrintBenchSummary("64-page snapshot report to PDF beside a bare QPdfWriter loop", ours.Best, bare.Best,
                      "s", TBenchGoal::Max(1.5));
    PrintBenchLimit("longest main-thread stall while the report is written", stall.Best, "ms",
                    TBenchGoal::Max(40));
    return 0;
}
