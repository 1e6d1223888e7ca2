// The writers of a prepared report (TReportDocument): PDF through QPdfWriter, one HTML file with
// its pictures embedded, and the plain writers of the data rows (CSV separated by semicolons, text
// separated by tabs, XLSX through libxlsxwriter). An export filter is what the export dialog
// creates for the format chosen and the report hands its document to.
//
// Contract:
//  1. A filter is a plain object; Export may run on any thread (the report thread does) and
//     touches nothing but the document and the file.
//  2. The file is written whole or not at all: the writers write beside it and put it in place at
//     the end, so a failure leaves an earlier file of that name as it was.
//  3. Failures raise EWriteError with a text of the translation table that names the file and the
//     cause the file system gives for its folder ("Erro ao gravar o arquivo <path>: <cause>", see
//     WriteFailure.h), so that the report's error path can show it.
//  4. HTML: one page after the other, each page one picture (everything but the texts, at twice
//     the report's resolution, JPEG, embedded) under its texts, which stay text.
#pragma once

#include "foundation/fs/DFSFileHandle.h"
#include "platform/base/Format.h"

#include <QString>

#include <cstdint>
#include <memory>

class TReportDocument;

// The report layer's own message of Key in the program's language (the table of "TD_ReportBase"),
// its placeholders filled with Args. Any thread.
QString ReportMessage(const char* Key, std::initializer_list<FormatArg> Args = {});

enum TReportExportFormat : std::uint8_t { efPDF = 0, efCSV = 1, efTxt = 2, efHTML = 3, efXLSX = 4 };

// A set of formats: bit 0 efPDF .. bit 4 efXLSX.
using TReportExportFormats = std::uint8_t;
constexpr TReportExportFormats ReportExportFormatBit(TReportExportFormat Format) {
    return TReportExportFormats(1u << Format);
}
constexpr bool HasReportExportFormat(TReportExportFormats Formats, TReportExportFormat Format) {
    return (Formats & ReportExportFormatBit(Format)) != 0;
}

class TReportExportFilter {
public:
    virtual ~TReportExportFilter() = default;

    virtual TReportExportFormat Format() const = 0;
    // Text, CSV and XLSX carry the data only.
    bool Plain() const { return Format() == efTxt || Format() == efCSV || Format() == efXLSX; }
    virtual void Export(const TReportDocument& Document) = 0;

    QString FileName;
    bool ShowDialog = false;
    bool ShowProgress = false;
};

class TReportPDFExport final : public TReportExportFilter {
public:
    TReportExportFormat Format() const override { return efPDF; }
    void Export(const TReportDocument& Document) override;

    // Written as the document's creator.
    QString Author;
    QString Title;
};

class TReportHTMLExport final : public TReportExportFilter {
public:
    TReportExportFormat Format() const override { return efHTML; }
    void Export(const TReportDocument& Document) override;

    QString Title;
};

class TReportCSVExport final : public TReportExportFilter {
public:
    TReportExportFormat Format() const override { return efCSV; }
    void Export(const TReportDocument& Document) override;

    // Only the texts of the data bands; otherwise every text of the pages.
    bool DataOnly = true;
};

class TReportSimpleTextExport final : public TReportExportFilter {
public:
    TReportExportFormat Format() const override { return efTxt; }
    void Export(const TReportDocument& Document) override;
};

class TReportXLSXExport final : public TReportExportFilter {
public:
    TReportExportFormat Format() const override { return efXLSX; }
    void Export(const TReportDocument& Document) override;
};
