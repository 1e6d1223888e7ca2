// Test support of the reports: the command-line readers of written files (pdfinfo, pdftotext,
// pdftoppm, zbarimg, 7za), pictures of one colour as JPEG files, and colour checks on rendered
// pages.
#pragma once

#include "media/imaging/SolidPictureTestSupport.h"
#include "playback/export/ExportReadBackTestSupport.h"
#include "player/reports/ReportDocument.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>

inline int PdfPageCount(const QString& Path) {
    const QString info = QString::fromUtf8(RunMediaTool(QStringLiteral("pdfinfo"), {Path}).Out);
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

inline QString PdfInfo(const QString& Path) {
    return QString::fromUtf8(RunMediaTool(QStringLiteral("pdfinfo"), {Path}).Out);
}

inline QString PdfText(const QString& Path) {
    return QString::fromUtf8(RunMediaTool(QStringLiteral("pdftotext"), {Path, QStringLiteral("-")}).Out);
}

// One page of a PDF rendered at Dpi, or only the part Area (in pixels of that rendering) of it.
inline QImage PdfPage(const QString& Path, int Page, int Dpi, const QRect& Area = QRect()) {
    QStringList arguments{QStringLiteral("-f"),  QString::number(Page), QStringLiteral("-l"),
                          QString::number(Page), QStringLiteral("-r"),  QString::number(Dpi),
                          QStringLiteral("-png")};
    if (!Area.isNull())
        arguments << QStringLiteral("-x") << QString::number(Area.x()) << QStringLiteral("-y")
                  << QString::number(Area.y()) << QStringLiteral("-W") << QString::number(Area.width())
                  << QStringLiteral("-H") << QString::number(Area.height());
    const TToolRun run = RunMediaTool(QStringLiteral("pdftoppm"), arguments << Path);
    QImage image;
    image.loadFromData(run.Out, "PNG");
    return image;
}

// The bar codes zbarimg reads in a picture, as "CODE-39:<text>" lines.
inline QStringList ReadBarCodes(const QImage& Picture, const QString& Folder) {
    const QString file = Folder + QStringLiteral("/barcode.png");
    QFile::remove(file);
    if (!Picture.save(file, "PNG"))
        return {QStringLiteral("no picture")};
    const TToolRun run = RunMediaTool(QStringLiteral("zbarimg"), {QStringLiteral("-q"), file});
    return QString::fromUtf8(run.Out).split(u'\n', Qt::SkipEmptyParts);
}

// The mean colour of a square of a picture around a point given in report pixels.
inline QColor MeanColourAt(const QImage& Page, QPointF ReportPoint, int Dpi, int Half = 4) {
    const double scale = Dpi / ReportPixelsPerInch;
    const int cx = int(std::lround(ReportPoint.x() * scale));
    const int cy = int(std::lround(ReportPoint.y() * scale));
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = cy - Half; y <= cy + Half; ++y)
        for (int x = cx - Half; x <= cx + Half; ++x) {
            if (!Page.valid(x, y))
                continue;
            const QColor c = Page.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    return n == 0 ? QColor() : QColor(int(r / n), int(g / n), int(b / n));
}

inline void ExpectColourNear(const QColor& Actual, const QColor& Expected, int Tolerance, const char* What) {
    EXPECT_TRUE(Actual.isValid()) << What;
    EXPECT_NEAR(Actual.red(), Expected.red(), Tolerance) << What;
    EXPECT_NEAR(Actual.green(), Expected.green(), Tolerance) << What;
    EXPECT_NEAR(Actual.blue(), Expected.blue(), Tolerance) << What;
}
