/*
 * Shows the modal dialog in which a person chooses between viewing and exporting, a format, a file
 * and a logo, and which then follows the run it started. The constructor builds the controls, asks
 * the report through a handler which formats it offers, and fills the list from the answer. OK
 * packs the choices into a TReportExportData and calls the execute handler; from then on the
 * disabled OK button marks a run. Closing is then only a request to cancel, until ReportCompleted
 * sets closingAllowed_ and ends the dialog.
 */
#include "player/reports/ReportExport.h"

#include "domain/commands/ProductTexts.h"
#include "foundation/config/Config.h"
#include "foundation/util/Dialogs.h"
#include "foundation/util/ModuleUtils.h"
#include "platform/base/Format.h"
#include "ui/controls/FormTexts.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// ReportBase.cpp reads its record key from the same registry key, under another value name.
const QString kExportReportsKey = QStringLiteral("Software\\Kestrova\\Global\\Reports");
const QString kLogoValue = QStringLiteral("Logo");
const QString kLogoFilter =
    QStringLiteral("All (*.jpg *.jpeg);;JPEG Image File (*.jpg);;JPEG Image File (*.jpeg)");

// A missing key is not created by reading; it gives an empty path, which LoadLogo takes as no logo
// chosen.
QString ReadLogoSetting() {
    TConfig config(ctRegistry);
    config.SetRootKey(HKEY_CURRENT_USER);
    if (!config.Open(kExportReportsKey, TConfigCreation::ccOpenExisting))
        return {};
    return config.ReadString(kLogoValue, QString());
}

// If the key cannot be opened, the path is not remembered, but the logo shown in the dialog still
// applies to this run.
void WriteLogoSetting(const QString& Value) {
    TConfig config(ctRegistry);
    config.SetRootKey(HKEY_CURRENT_USER);
    if (config.Open(kExportReportsKey, TConfigCreation::ccCreate))
        config.WriteString(kLogoValue, Value);
}

// The file chosen in a file dialog; empty when it was cancelled.
QString ChosenFile(QFileDialog& Dialog) {
    return Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty()
               ? Dialog.selectedFiles().constFirst()
               : QString();
}

// Logo is assigned only once the file has been read and decoded, so a failure leaves the caller's
// logo as it was.
bool ReadLogoFile(const QString& Path, TReportLogo& Logo) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    TReportLogo logo = TReportLogo::FromData(file.readAll());
    if (logo.IsEmpty())
        return false;
    Logo = std::move(logo);
    return true;
}

} // namespace

// Keeps the encoded bytes beside the decoded picture, because the authentication file is given
// Data and not Image. Bytes that do not decode leave Data empty as well.
TReportLogo TReportLogo::FromData(const QByteArray& Data) {
    TReportLogo logo;
    if (logo.Image.loadFromData(Data))
        logo.Data = Data;
    return logo;
}

// Layout numbers are meant for 96 PPI: on a screen of 120 PPI, 347 becomes 433.75 and rounds to
// 434. Without a screen the number comes back unchanged.
int ScaleByScreenPPI(int Value) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ppi = screen ? screen->logicalDotsPerInch() : 96.0;
    return int(std::lround(Value * ppi / 96.0));
}

bool LoadReportLogo(int Size, TReportLogo& Logo) {
    static const char* const kNames[] = {"SC_RESOURCE_REPORT_LOGO_90", "SC_RESOURCE_REPORT_LOGO_160",
                                         "SC_RESOURCE_REPORT_LOGO_320", "SC_RESOURCE_REPORT_LOGO_640"};
    // Size is an index into kNames, not a width, and this test keeps the lookup inside its four
    // entries.
    if (Size < 0 || Size > 3)
        return false;
    QBuffer stream;
    if (!LoadResourceStream(QString::fromLatin1(kNames[Size]), stream, QString()))
        return false;
    TReportLogo logo = TReportLogo::FromData(stream.data());
    if (logo.IsEmpty())
        return false;
    Logo = std::move(logo);
    return true;
}

TF_ReportExport::TF_ReportExport(QWidget* AOwner, TReportLogo* ReportLogo, bool LoadingLogoFromFile,
                                 const QString& ReportAuthenticationName,
                                 TGetExportationOptionsEvent HandleOnGetExportationOptions,
                                 TExecuteReportEvent HandleOnExecuteReport,
                                 TCancelReportEvent HandleOnCancelReport)
    : QDialog(DialogOwner(AOwner), Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      texts_(std::make_unique<TFormTexts>(QStringList{QStringLiteral("TF_ReportExport")})),
      reportLogo_(ReportLogo), loadingLogoFromFile_(LoadingLogoFromFile),
      handleOnGetExportationOptions_(std::move(HandleOnGetExportationOptions)),
      handleOnExecuteReport_(std::move(HandleOnExecuteReport)),
      handleOnCancelReport_(std::move(HandleOnCancelReport)) {
    setObjectName(QStringLiteral("TF_ReportExport"));
    BuildControls();
    // Has to come before FillOptions, which reads the formats and the hide flag. Without a handler
    // the three fields keep their starting values.
    if (handleOnGetExportationOptions_)
        handleOnGetExportationOptions_(this, hidePlainExportationOptions_, exportOnlyDataOnPlainExportation_,
                                       exportFormats_);
    FillOptions();
    LoadLogo();
    btnLogoUpdate->setEnabled(!loadingLogoFromFile_);
    btnLogoDefault->setEnabled(!loadingLogoFromFile_);

    const bool authentication = !ReportAuthenticationName.isEmpty();
    lblReportAuthentication->setVisible(authentication);
    edtReportAuthentication->setVisible(authentication);
    edtReportAuthentication->setText(ReportAuthenticationName);
    if (!authentication) {
        // The buttons move up into the place of the hidden field. At 96 PPI the progress bar's
        // last row is 293, since Qt's bottom() lies inside the rectangle, hence the + 1: the
        // buttons go from 352 to 302 and the dialog's height from 386 to 370.
        btnOK->move(btnOK->x(), pbProgress->geometry().bottom() + 1 + ScaleByScreenPPI(8));
        btnCancel->move(btnCancel->x(), btnOK->y());
        setFixedHeight(btnOK->geometry().bottom() + 1 + ScaleByScreenPPI(42));
    }

    // Filter arrives with its pattern in brackets, as btnOKClick builds it and Qt expects it.
    // mid(1) drops the dot, so ".pdf" becomes "pdf".
    AskFileName = [](QWidget* Parent, const QString& Filter, const QString& DefaultExt) {
        QFileDialog dialog(Parent);
        PrepareFileDialog(dialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(Filter);
        dialog.setDefaultSuffix(DefaultExt.mid(1));
        return ChosenFile(dialog);
    };
    AskLogoFile = [](QWidget* Parent) {
        QFileDialog dialog(Parent);
        PrepareFileDialog(dialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(kLogoFilter);
        return ChosenFile(dialog);
    };
}

TF_ReportExport::~TF_ReportExport() = default;

void TF_ReportExport::BuildControls() {
    // Each control takes the text of "<control>.text" ("<control>.title" for the group box).
    const auto named = [](QWidget* Control, const char* Name) {
        // The object name links a control to its text, so a name changed here needs the same
        // change in the form's texts.
        Control->setObjectName(QString::fromLatin1(Name));
        return Control;
    };
    setWindowTitle(texts_->Caption(QStringLiteral("TF_ReportExport.caption")));
    setFixedSize(ScaleByScreenPPI(347), ScaleByScreenPPI(386));
    // Each number is scaled on its own from the 96 PPI layout.
    const auto at = [](QWidget* Widget, int X, int Y, int W, int H) {
        Widget->setGeometry(ScaleByScreenPPI(X), ScaleByScreenPPI(Y), ScaleByScreenPPI(W),
                            ScaleByScreenPPI(H));
    };

    rbView = new QRadioButton(this);
    at(named(rbView, "rbView"), 16, 12, 150, 20);
    rbView->setChecked(true);
    rbExport = new QRadioButton(this);
    at(named(rbExport, "rbExport"), 16, 38, 90, 20);
    cbExport = new QComboBox(this);
    at(named(cbExport, "cbExport"), 110, 36, 221, 24);
    cbExport->setEnabled(false);
    chkOpenFile = new QCheckBox(this);
    at(named(chkOpenFile, "chkOpenFile"), 34, 66, 297, 20);
    chkOpenFile->setChecked(true);
    chkOpenFile->setEnabled(false);

    gbLogo = new QGroupBox(this);
    at(named(gbLogo, "gbLogo"), 8, 96, 331, 150);
    // The logo's controls are children of the group box, so their coordinates count from its
    // corner and not from the dialog's.
    imgLogo = new QLabel(gbLogo);
    at(imgLogo, 105, 20, 120, 90);
    imgLogo->setAlignment(Qt::AlignCenter);
    btnLogoUpdate = new QPushButton(gbLogo);
    at(named(btnLogoUpdate, "btnLogoUpdate"), 60, 116, 100, 26);
    btnLogoDefault = new QPushButton(gbLogo);
    at(named(btnLogoDefault, "btnLogoDefault"), 171, 116, 100, 26);

    lblProgress = new QLabel(this);
    at(named(lblProgress, "lblProgress"), 8, 254, 331, 18);
    pbProgress = new QProgressBar(this);
    at(named(pbProgress, "pbProgress"), 8, 274, 331, 20);
    pbProgress->setValue(0);

    lblReportAuthentication = new QLabel(this);
    at(named(lblReportAuthentication, "lblReportAuthentication"), 8, 302, 331, 18);
    edtReportAuthentication = new QLineEdit(this);
    at(named(edtReportAuthentication, "edtReportAuthentication"), 8, 320, 331, 24);
    edtReportAuthentication->setReadOnly(true);

    btnOK = new QPushButton(this);
    at(named(btnOK, "btnOK"), 176, 352, 78, 26);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(this);
    at(named(btnCancel, "btnCancel"), 261, 352, 78, 26);
    // Comes after the last control has been named, since a control added later would stay without
    // its text.
    ApplyCaptions(*texts_, *this);

    // Connected after the starting states are set, so the states given by hand above have to match
    // ApplyModeRule. The radio buttons exclude each other, so a change toggles both and the rule
    // runs twice with the same result.
    connect(rbView, &QRadioButton::toggled, this, [this] { ApplyModeRule(); });
    connect(rbExport, &QRadioButton::toggled, this, [this] { ApplyModeRule(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnLogoUpdate, &QPushButton::clicked, this, [this] { btnLogoUpdateClick(); });
    connect(btnLogoDefault, &QPushButton::clicked, this, [this] { btnLogoDefaultClick(); });
}

// options_ and cbExport grow together, so the index selected in the list is also the index into
// options_. With PDF, CSV, text and HTML offered but plain formats hidden, PDF gets 0 and HTML
// gets 1.
void TF_ReportExport::FillOptions() {
    struct TRow {
        TReportExportFormat Format;
        bool Plain;
        const char* Caption;
        const char* Filter;
        const char* Ext;
    };
    static const TRow kRows[] = {
        {efPDF, false, "IDS_3", "*.pdf", ".pdf"},    {efCSV, true, "IDS_2", "*.csv", ".csv"},
        {efTxt, true, "IDS_1", "*.txt", ".txt"},     {efHTML, false, "IDS_6", "*.html", ".html"},
        {efXLSX, false, "IDS_9", "*.xlsx", ".xlsx"},
    };
    for (const TRow& row : kRows) {
        if (!HasReportExportFormat(exportFormats_, row.Format) || (row.Plain && hidePlainExportationOptions_))
            continue;
        const TExportOption option{texts_->Text(QString::fromLatin1(row.Caption)),
                                   QString::fromLatin1(row.Filter), QString::fromLatin1(row.Ext)};
        options_.push_back(option);
        cbExport->addItem(option.Caption + u'(' + option.Ext + u')');
    }
    // An index of -1 selects nothing, and btnOKClick then returns without starting an export.
    cbExport->setCurrentIndex(options_.empty() ? -1 : 0);
}

// shownLogo_ keeps the picture at full size for the report; only the label's copy is scaled. At 96
// PPI a logo of 400 by 100 is shown in the 120 by 90 label as 120 by 30.
void TF_ReportExport::ShowLogo(const TReportLogo& Logo) {
    shownLogo_ = Logo;
    if (Logo.IsEmpty()) {
        imgLogo->clear();
        return;
    }
    imgLogo->setPixmap(QPixmap::fromImage(
        Logo.Image.scaled(imgLogo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Clearing the stored path makes later dialogs start with the built-in logo too. If the resource
// does not load, logo stays empty and the label is cleared.
void TF_ReportExport::UseDefaultLogo() {
    TReportLogo logo;
    LoadReportLogo(0, logo);
    ShowLogo(logo);
    WriteLogoSetting(QString());
}

// A report loaded from a file shows the logo it came with and leaves the setting alone. Otherwise
// the stored path is tried; if its file is gone or does not decode, UseDefaultLogo takes over and
// also forgets the path.
void TF_ReportExport::LoadLogo() {
    if (loadingLogoFromFile_) {
        ShowLogo(reportLogo_ ? *reportLogo_ : TReportLogo());
        return;
    }
    const QString path = ReadLogoSetting();
    TReportLogo logo;
    if (!path.isEmpty() && QFileInfo::exists(path) && ReadLogoFile(path, logo)) {
        ShowLogo(logo);
        return;
    }
    UseDefaultLogo();
}

void TF_ReportExport::btnLogoUpdateClick() {
    const QString path = AskLogoFile ? AskLogoFile(this) : QString();
    if (path.isEmpty())
        return;
    TReportLogo logo;
    // A file that cannot be used leaves both the shown logo and the stored path unchanged.
    if (!ReadLogoFile(path, logo)) {
        ShowMessageBox(this, Format(texts_->Text(QStringLiteral("IDS_10")), {path}), mbError, mbbOK);
        return;
    }
    ShowLogo(logo);
    // Stored as an absolute path, so that it still leads to the file when the program is started
    // from another folder.
    WriteLogoSetting(QFileInfo(path).absoluteFilePath());
}

void TF_ReportExport::btnLogoDefaultClick() {
    UseDefaultLogo();
}

void TF_ReportExport::ApplyModeRule() {
    const bool exporting = rbExport->isChecked();
    cbExport->setEnabled(exporting);
    chkOpenFile->setEnabled(exporting);
}

// The OK button doubles as the state: btnOKClick disables it and no method here enables it again,
// so a dialog serves one run, even a failed one.
bool TF_ReportExport::Running() const {
    return !btnOK->isEnabled();
}

// Chooses the writer by the option's extension, ignoring case. An extension without a branch gives
// nullptr, so a new row in FillOptions needs a branch here as well.
std::shared_ptr<TReportExportFilter> TF_ReportExport::CreateFilter(const TExportOption& Option,
                                                                   const QString& FileName) const {
    std::shared_ptr<TReportExportFilter> filter;
    const QString ext = Option.Ext.toLower();
    if (ext == QLatin1String(".txt")) {
        filter = std::make_shared<TReportSimpleTextExport>();
    } else if (ext == QLatin1String(".csv")) {
        auto csv = std::make_shared<TReportCSVExport>();
        csv->DataOnly = exportOnlyDataOnPlainExportation_;
        filter = csv;
    } else if (ext == QLatin1String(".pdf")) {
        auto pdf = std::make_shared<TReportPDFExport>();
        pdf->Author = GetProductName();
        filter = pdf;
    } else if (ext == QLatin1String(".html")) {
        filter = std::make_shared<TReportHTMLExport>();
    } else if (ext == QLatin1String(".xlsx")) {
        filter = std::make_shared<TReportXLSXExport>();
    } else {
        return nullptr;
    }
    filter->ShowDialog = false;
    filter->ShowProgress = false;
    filter->FileName = FileName;
    return filter;
}

// The returns before OK is disabled leave the dialog ready, so a cancelled file choice can be
// repeated. When viewing, the data goes out without a filter, which the report thread takes as a
// request for the preview.
void TF_ReportExport::btnOKClick() {
    if (Running())
        return;
    TReportExportData data;
    const bool exporting = rbExport->isChecked();
    if (exporting) {
        const int index = cbExport->currentIndex();
        if (index < 0 || index >= int(options_.size()))
            return;
        const TExportOption& option = options_[std::size_t(index)];
        const QString fileName =
            AskFileName ? AskFileName(this, option.Caption + u'(' + option.Filter + u')', option.Ext)
                        : QString();
        if (fileName.isEmpty())
            return;
        data.ExportFilter = CreateFilter(option, fileName);
        data.FileName = fileName;
        data.PlainExportation = data.ExportFilter && data.ExportFilter->Plain();
        data.OpenFile = chkOpenFile->isChecked();
    }
    // Copied before the handler starts the thread, because the thread reads the report's logo when
    // it begins the authentication file. A loaded report keeps its own logo.
    if (!loadingLogoFromFile_ && reportLogo_)
        *reportLogo_ = shownLogo_;
    btnOK->setEnabled(false);
    if (handleOnExecuteReport_)
        handleOnExecuteReport_(this, data);
}

// Without a run the dialog ends at once. During a run only a request goes out, and the dialog
// stays open until ReportCompleted.
void TF_ReportExport::btnCancelClick() {
    if (!Running()) {
        closingAllowed_ = true;
        done(QDialog::Rejected);
        return;
    }
    if (handleOnCancelReport_)
        handleOnCancelReport_(this);
}

// The maximum goes first and Position is clamped, because Qt's bar ignores a value outside its
// range: 150 of 100 is shown as 100. A Max of 0 or less gives the range 0 to 0, which Qt shows as
// a busy bar.
void TF_ReportExport::SetProgress(TReportExportProgressType ProgressType, int Position, int Max) {
    pbProgress->setMaximum(std::max(0, Max));
    pbProgress->setValue(std::clamp(Position, 0, std::max(0, Max)));
    lblProgress->setText(
        texts_->Text(ProgressType == ptGenerateReport ? QStringLiteral("IDS_7") : QStringLiteral("IDS_8")));
}

void TF_ReportExport::ReportFailed() {
    // The bar as it was before the run.
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);
    lblProgress->setText(texts_->Text(QStringLiteral("IDS_11")));
}

// closingAllowed_ is set first because OK is still disabled at this point, and closeEvent and
// reject would otherwise turn a close into another cancel request.
void TF_ReportExport::ReportCompleted() {
    closingAllowed_ = true;
    done(QDialog::Accepted);
}

// Ignoring the event keeps the window open while the run winds down. Without a run, QDialog's own
// handler goes on to call reject(), which then lets the dialog close.
void TF_ReportExport::closeEvent(QCloseEvent* Event) {
    if (Running() && !closingAllowed_) {
        Event->ignore();
        if (handleOnCancelReport_)
            handleOnCancelReport_(this);
        return;
    }
    QDialog::closeEvent(Event);
}

void TF_ReportExport::reject() {
    // Esc and the close button while a report runs only ask it to cancel.
    if (Running() && !closingAllowed_) {
        if (handleOnCancelReport_)
            handleOnCancelReport_(this);
        return;
    }
    closingAllowed_ = true;
    QDialog::reject();
}

// Blocks until the dialog ends and frees it on return, so posts that arrive later find Dialog null
// and skip it. The handlers are taken in the reverse of the constructor's order, which matters
// when one is added or moved.
void ShowReportExportDialog(QWidget* Owner, TReportLogo* ReportLogo, bool LoadingLogoFromFile,
                            QPointer<TF_ReportExport>& Dialog, TCancelReportEvent HandleOnCancelReport,
                            TExecuteReportEvent HandleOnExecuteReport,
                            TGetExportationOptionsEvent HandleOnGetExportationOptions,
                            const QString& ReportAuthenticationName) {
    auto dialog =
        std::make_unique<TF_ReportExport>(Owner, ReportLogo, LoadingLogoFromFile, ReportAuthenticationName,
                                          std::move(HandleOnGetExportationOptions),
                                          std::move(HandleOnExecuteReport), std::move(HandleOnCancelReport));
    // The pointer follows the dialog: it is cleared when the dialog is freed, also on an exception.
    Dialog = dialog.get();
    dialog->exec();
}
