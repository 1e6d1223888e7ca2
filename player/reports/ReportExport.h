// TF_ReportExport ("Exportação do Relatório"): the dialog every report opens first. The user
// chooses to view the report or to export it to one of the formats the report offers, chooses the
// logo printed in its header, sees its authentication code when it has one, starts it and follows
// its progress. Also the types the report and the dialog share, and three small shared routines.
//
// Contract:
//  1. A modal dialog of the main thread, shown by ShowReportExportDialog for one run of a report
//     and freed when its modal loop ends.
//  2. States: idle (btnOK enabled), running (after OK: btnOK disabled for the rest of its life),
//     completed (ReportCompleted, or Cancel while idle). While running, Cancel, the close button
//     and Esc only ask the report to cancel (HandleOnCancelReport); the dialog stays open until
//     ReportCompleted.
//  3. The logo is the picture of the user's setting "Logo" (HKEY_CURRENT_USER
//     "Software\Kestrova\Global\Reports"), else the built-in logo, whose use clears the setting. A
//     logo file chosen with "Alterar" that cannot be read shows an error box and changes nothing.
//  4. The export filter is made when OK is pressed with export chosen and a file name given; a
//     cancelled save dialog starts nothing. The filter is shared with the report, which releases
//     it at the end.
//  5. Callbacks left empty are skipped; nothing here raises to the event loop.
//  6. After ReportFailed the progress reads "IDS_11" over an empty bar, so that no progress of a
//     failed run stays in view behind the report's error box.
#pragma once

#include "player/reports/ReportExportFilters.h"

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class TFormTexts;

enum TReportExportProgressType : std::uint8_t { ptGenerateReport, ptUploadReport };

struct TReportExportData {
    // None means "view".
    std::shared_ptr<TReportExportFilter> ExportFilter;
    bool PlainExportation = false;
    bool OpenFile = false;
    QString FileName;
};

struct TExportOption {
    QString Caption;
    QString Filter;
    QString Ext;
};
using TExportOptionList = std::vector<TExportOption>;

// A report's logo: the picture and its file bytes (what the authentication file stores).
struct TReportLogo {
    QImage Image;
    QByteArray Data;

    bool IsEmpty() const { return Image.isNull(); }
    // The picture of JPEG (or other picture) file bytes; empty when they do not decode.
    static TReportLogo FromData(const QByteArray& Data);
};

using TGetExportationOptionsEvent =
    std::function<void(QObject* Sender, bool& HidePlainExportationOptions,
                       bool& ExportOnlyDataOnPlainExportation, TReportExportFormats& ExportFormats)>;
using TExecuteReportEvent = std::function<void(QObject* Sender, const TReportExportData& ExporData)>;
using TCancelReportEvent = std::function<void(QObject* Sender)>;

// Value x the screen's pixels per inch / 96, rounded.
int ScaleByScreenPPI(int Value);
// The built-in logo of a size index (0: 90, 1: 160, 2: 320, 3: 640 pixels wide); false for
// another index or a logo that cannot be read.
bool LoadReportLogo(int Size, TReportLogo& Logo);

class TF_ReportExport : public QDialog {
public:
    TF_ReportExport(QWidget* AOwner, TReportLogo* ReportLogo, bool LoadingLogoFromFile,
                    const QString& ReportAuthenticationName,
                    TGetExportationOptionsEvent HandleOnGetExportationOptions,
                    TExecuteReportEvent HandleOnExecuteReport, TCancelReportEvent HandleOnCancelReport);
    ~TF_ReportExport() override;

    void SetProgress(TReportExportProgressType ProgressType, int Position, int Max);
    // The run failed: the progress says so and its bar is emptied (the dialog stays open until
    // ReportCompleted, behind the error the report shows).
    void ReportFailed();
    void ReportCompleted();

    const TExportOptionList& Options() const { return options_; }
    bool Running() const;
    // The logo shown.
    const TReportLogo& ShownLogo() const { return shownLogo_; }

    // The file name chosen for an export; tests replace the save dialog here.
    std::function<QString(QWidget* Parent, const QString& Filter, const QString& DefaultExt)> AskFileName;
    // The logo file chosen with "Alterar"; tests replace the picture dialog here.
    std::function<QString(QWidget* Parent)> AskLogoFile;

    QRadioButton* rbView = nullptr;
    QRadioButton* rbExport = nullptr;
    QComboBox* cbExport = nullptr;
    QCheckBox* chkOpenFile = nullptr;
    QGroupBox* gbLogo = nullptr;
    QLabel* imgLogo = nullptr;
    QPushButton* btnLogoUpdate = nullptr;
    QPushButton* btnLogoDefault = nullptr;
    QLabel* lblProgress = nullptr;
    QProgressBar* pbProgress = nullptr;
    QLabel* lblReportAuthentication = nullptr;
    QLineEdit* edtReportAuthentication = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    void btnOKClick();
    void btnCancelClick();
    void btnLogoUpdateClick();
    void btnLogoDefaultClick();

protected:
    void closeEvent(QCloseEvent* Event) override;
    void reject() override;

private:
    void BuildControls();
    void FillOptions();
    void LoadLogo();
    void ShowLogo(const TReportLogo& Logo);
    void UseDefaultLogo();
    void ApplyModeRule();
    std::shared_ptr<TReportExportFilter> CreateFilter(const TExportOption& Option,
                                                      const QString& FileName) const;

    std::unique_ptr<TFormTexts> texts_;
    TReportLogo* reportLogo_;
    TReportLogo shownLogo_;
    bool loadingLogoFromFile_;
    TExportOptionList options_;
    bool hidePlainExportationOptions_ = false;
    bool exportOnlyDataOnPlainExportation_ = false;
    TReportExportFormats exportFormats_ = 0;
    TGetExportationOptionsEvent handleOnGetExportationOptions_;
    TExecuteReportEvent handleOnExecuteReport_;
    TCancelReportEvent handleOnCancelReport_;
    bool closingAllowed_ = false;
};

// Creates the dialog, stores it in Dialog while it is shown, shows it modally and frees it when the
// modal loop ends (also on an exception).
void ShowReportExportDialog(QWidget* Owner, TReportLogo* ReportLogo, bool LoadingLogoFromFile,
                            QPointer<TF_ReportExport>& Dialog, TCancelReportEvent HandleOnCancelReport,
                            TExecuteReportEvent HandleOnExecuteReport,
                            TGetExportationOptionsEvent HandleOnGetExportationOptions,
                            const QString& ReportAuthenticationName);
