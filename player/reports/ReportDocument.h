// TReportDocument: a prepared report as display lists, one per page: texts with their places and
// fonts, lines, frames, fills and pictures, in report pixels (96 per inch) on A4 pages. A report
// is laid out once (on the report thread) into a document; the document is then replayed into
// whatever shows or stores it: the PDF and HTML writers, the preview and the printer, each through
// PaintPage, and the plain writers (CSV, text, XLSX) through DataRows.
//
// Contract:
//  1. A document is a plain value. It is built by one thread and afterwards only read, so the
//     main thread may show a document that the report thread finished.
//  2. PaintPage draws in report pixels: the caller scales the painter to its device (a printer,
//     a zoomed preview) and the fonts follow the scale, since their sizes are pixel sizes. An
//     index out of range paints nothing.
//  3. Items are painted in the order added; a hidden band's items are never added.
//  4. Fonts are DejaVu Sans unless an item names another family; the family the templates name
//     ("Arial Unicode MS") is not installed here and is mapped to it.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

class QPainter;

inline constexpr double ReportPixelsPerInch = 96.0;
inline constexpr double ReportPixelsPerMM = ReportPixelsPerInch / 25.4;
// A4 portrait in report pixels.
inline constexpr double ReportA4Width = 210.0 * ReportPixelsPerMM;
inline constexpr double ReportA4Height = 297.0 * ReportPixelsPerMM;

// The bands of a report page; plain exports leave every band but the data out.
enum TReportBandType : int {
    rbPageHeader,
    rbPageFooter,
    rbGroupHeader,
    rbMasterData,
    rbChild,
    rbReportSummary,
};

// Plain exports (text, CSV, XLSX) carry the data only: these bands are hidden for them.
bool IsReportDecorationBand(TReportBandType Band);

struct TReportFont {
    QString Family = QStringLiteral("DejaVu Sans");
    // The height of the font in report pixels.
    int Height = 13;
    bool Bold = false;
    QColor Color = Qt::black;

    QFont ToQFont() const;
};

// rkBar: one bar of a bar code, a fill that is painted together with the bars next to it of the
// same component, as one shape: a renderer that snaps each rectangle to its pixels on its own
// would make bars of one width unequal and the code unreadable.
enum TReportItemKind : int { rkText, rkLine, rkFrame, rkFill, rkPicture, rkBar };

struct TReportItem {
    TReportItemKind Kind = rkText;
    TReportBandType Band = rbMasterData;
    // The component the item was printed for ("imgCamera", "Memo1", ...), for tests and finding.
    QString Name;
    // Texts, frames, fills and pictures: their rectangle; lines: from top-left to bottom-right.
    QRectF Rect;
    QString Text;
    TReportFont Font;
    // Qt alignment flags, with Qt::TextWordWrap for texts that wrap.
    int Flags = Qt::AlignLeft | Qt::AlignTop;
    // Lines, frames and fills.
    QColor Color = Qt::black;
    double LineWidth = 1.0;
    QImage Picture;
};

struct TReportPage {
    std::vector<TReportItem> Items;
};

class TReportDocument {
public:
    QSizeF PageSize{ReportA4Width, ReportA4Height};
    std::vector<TReportPage> Pages;

    int PageCount() const { return int(Pages.size()); }
    void PaintPage(QPainter& Painter, int Index) const;
    // The page as a picture of Scale times its size in report pixels, white under the items;
    // Texts false leaves the texts out.
    QImage RenderPage(int Index, double Scale, bool Texts = true) const;
    // The texts of the data bands, one row per line of a page (items whose tops agree), top to
    // bottom, and each row's cells left to right. DataOnly false takes every band's texts.
    std::vector<QStringList> DataRows(bool DataOnly) const;
};

void PaintReportItem(QPainter& Painter, const TReportItem& Item);
