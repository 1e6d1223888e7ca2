// The snapshot report: a security image print of the current picture of one pane or of every pane
// of the screen, one A4 page per picture, with the company and its logo, the camera, the capture
// time, the operator, the print time, the operator's notes and the page footer (authentication
// code and bar code when the report carries one, the product title, "Página n / N").
//
// TMediaPlayerReportData is one printed picture; its parameter-set bytes are what the report's
// data getter returns and what the report-authentication file stores.
//
// Contract:
//  1. TD_MediaPlayerReport is a TD_ReportBase (see ReportBase.h): made with the number of records
//     and the two mode flags, given its data getter, run by Execute, freed by its creator. It
//     offers PDF and HTML only. It is run once: its records are fetched 0 to RecordCount - 1, one
//     page each (more when the operator's notes do not fit), and never again.
//  2. A fetch that succeeds but whose bytes are no report record keeps the previous record's
//     values for its page and is not written to the authentication file. A picture that does not
//     decode leaves the picture area empty.
//  3. Deserialize never raises: bytes that are no parameter set, or a set that lacks one of the six
//     parameters or holds it with another type, give false.
#pragma once

#include "player/reports/ReportBase.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

class TFormTexts;

struct TMediaPlayerReportData {
    QString CompanyName;
    QString CameraName;
    TDateTime CaptureTime = 0;
    QString OperatorName;
    QString OperatorNotes;
    // The picture as a JPEG file.
    QByteArray Image;

    void Clear() { *this = TMediaPlayerReportData(); }
    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& Data);
};

class TD_MediaPlayerReport : public TD_ReportBase {
public:
    TD_MediaPlayerReport(int RecordCount, bool SaveReportToFile, bool LoadingFromFile);
    ~TD_MediaPlayerReport() override;

    // The value of a report variable, or of the data set's field "CameraName"; an invalid value
    // for a name the report does not know.
    QVariant GetValue(const QString& Name) const;
    const TMediaPlayerReportData& CurrentRecord() const { return current_; }

protected:
    bool GetHidePlainExportationOptions() override { return true; }
    const TReportDocument* GetReport() override;
    bool PrepareReport(bool Exporting, bool PlainExportation) override;
    void ExportReport(TReportExportFilter& Filter) override;
    int GetReportVersion() override { return 1; }
    TReportAuthenticationType GetReportType() override { return raMediaPlayerReport; }

private:
    void ReadRecord(int Index);
    void PrintRecord();
    void PrintFooters();
    QString Text(const char* Key) const;

    std::unique_ptr<TFormTexts> texts_;
    TMediaPlayerReportData current_;
    QImage currentPicture_;
    TReportDocument document_;
    bool prepared_ = false;
};
