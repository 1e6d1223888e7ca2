/*
 * Builds the start dialog and turns its state into a request for the main window. The constructor
 * creates the controls, then fits them to the start-up: logo, hardware offer, translated texts,
 * export details and button row. Both start buttons end in Start, which sets the sequenced-start
 * flag, gathers the request, writes the process-wide decoder settings and calls OnStart last. The
 * check boxes themselves hold the choices, so nothing is written to the settings until a start.
 */
#include "player/start/FPlayer.h"

#include "domain/commands/ProductTexts.h"
#include "foundation/util/ModuleUtils.h"
#include "media/codecs/DecodingSettings.h"
#include "platform/base/DateTimeFormat.h"
#include "platform/base/Format.h"
#include "ui/controls/FormTexts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <exception>

namespace {

constexpr int kClientWidth = 798;
constexpr int kClientHeight = 430;

// The program's version and release type, as the version label shows them.
const char kVersionNumber[] = "1.0.0.0";
const char kReleaseType[] = "Alpha 1";

// A control named for the translation table (ApplyCaptions).
template <typename T>
T* Named(T* control, const char* name) {
    // The object name is the part of a caption key before the dot: "btnClose" takes the text of
    // "btnClose.text". A control without a name gets no caption this way.
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// font() gives a copy, so the bold font has to be set back on the label.
QLabel* NewTitle(const char* name, QWidget* parent) {
    auto* label = Named(new QLabel(parent), name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

// Overwrites the settings of the whole process. MultiThread gives 2 software threads, otherwise 1.
// The H264, H265 and parallel values are written even when HardwareDecoding is false.
void ApplyDecoderChoices(const TPlayerDecoderChoices& Choices) {
    SoftwareDecodingThreads = Choices.MultiThread ? 2 : 1;
    CudaDecodingEnabled = Choices.HardwareDecoding;
    CudaH264Enabled = Choices.HardwareH264;
    CudaH265Enabled = Choices.HardwareH265;
    CudaParallelDecoding = Choices.ParallelDecoding;
}

namespace {

QString VersionText(const TFormTexts& Texts) {
    return Format(Texts.Text(QStringLiteral("IDS_2")),
                  {QString::fromLatin1(kVersionNumber) + QStringLiteral(" SOLVERANTE ") +
                   QString::fromLatin1(kReleaseType)});
}

} // namespace

// Loads the form's texts into a temporary, so the version text can be had without building a form.
QString PlayerVersionText() {
    return VersionText(TFormTexts({QStringLiteral("TF_Player")}));
}

// Keeps its own copies of the details, cameras and folder. The two availability flags are used
// only during construction.
TF_Player::TF_Player(const TPlayerStartUp& StartUp, QWidget* Parent)
    : QDialog(Parent), info_(StartUp.Info), cameras_(StartUp.Cameras), programFolder_(StartUp.ProgramFolder) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    // Must come first: the control pointers are null until then, and the steps below dereference
    // them.
    BuildControls();

    QImage logo;
    // When the logo does not load, the label stays blank at its fixed size and the form opens all
    // the same.
    if (LoadResourcePNG(QStringLiteral("STAND_ALONE_MEDIA_PLAYER_MAIN_LOGO"), logo, QString()))
        imgLogo->setPixmap(QPixmap::fromImage(logo));

    if (!StartUp.HardwareDecodingAvailable)
        chkCUDAActivate->setEnabled(false);
    // Disabling a box emits no toggled signal, and this one starts unchecked, so the dependent
    // boxes get their first state from this direct call. It has to follow the availability check
    // above, because it reads isEnabled().
    chkCUDAActivateClick();

    texts_ = std::make_unique<TFormTexts>(QStringList{QStringLiteral("TF_Player")},
                                          ProgramTranslationDispatcher());
    // The callback serves later language changes; the direct call after it fills the texts for the
    // first showing. Both need texts_ to be set already.
    texts_->SetOnApply([this] { ApplyTexts(); });
    ApplyTexts();
    ShowExportDetails();
    ArrangeStartButtons(StartUp.SequenceAvailable);

    // Centres the form on the area left free by task bars. For 798 x 430 the form's own centre is
    // (398, 214), so a free area centred at (959, 519) puts it at (561, 305). Without a screen the
    // position is left to the window system.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Defined here, where TFormTexts is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
TF_Player::~TF_Player() = default;

// The window title and version are patterns with arguments, so they are formatted here rather than
// taken as plain captions. The export's details are not touched, so a language change leaves them
// alone.
void TF_Player::ApplyTexts() {
    ApplyCaptions(*texts_, *this);
    setWindowTitle(Format(texts_->Text(QStringLiteral("IDS_3")), {GetProductName()}));
    lblVersion->setText(VersionText(*texts_));
}

// Each control has the form or one of its boxes as parent, so Qt deletes them and the member
// pointers own nothing. Initial check states are set before any signal is connected, so no handler
// runs on a half-built form.
void TF_Player::BuildControls() {
    auto* root = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    imgLogo = new QLabel(this);
    imgLogo->setFixedSize(240, 200);
    imgLogo->setAlignment(Qt::AlignCenter);
    top->addWidget(imgLogo);

    auto* details = new QGridLayout;
    lblCompanyNameTitle = NewTitle("lblCompanyNameTitle", this);
    lblCompanyName = new QLabel(this);
    lblResponsibleTitle = NewTitle("lblResponsibleTitle", this);
    lblResponsible = new QLabel(this);
    lblMediaTimeTitle = NewTitle("lblMediaTimeTitle", this);
    lblMediaTime = new QLabel(this);
    lblDescriptionTitle = NewTitle("lblDescriptionTitle", this);
    lblDescription = new QLabel(this);
    lblDescription->setWordWrap(true);
    lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Texts come from the export: never read as markup.
    for (QLabel* label : {lblCompanyName, lblResponsible, lblMediaTime, lblDescription})
        label->setTextFormat(Qt::PlainText);
    details->addWidget(lblCompanyNameTitle, 0, 0);
    details->addWidget(lblCompanyName, 0, 1);
    details->addWidget(lblResponsibleTitle, 1, 0);
    details->addWidget(lblResponsible, 1, 1);
    details->addWidget(lblMediaTimeTitle, 2, 0);
    details->addWidget(lblMediaTime, 2, 1);
    details->addWidget(lblDescriptionTitle, 3, 0, Qt::AlignTop);
    details->addWidget(lblDescription, 3, 1);
    details->setColumnStretch(1, 1);
    // The description row takes the spare height, which leaves room for wrapped text.
    details->setRowStretch(3, 1);
    top->addLayout(details, 1);
    root->addLayout(top, 1);

    auto* options = new QHBoxLayout;
    gbResizing = Named(new QGroupBox(this), "gbResizing");
    auto* resizing = new QVBoxLayout(gbResizing);
    // Radio buttons with the same parent exclude each other, so Start has to look at
    // rbResizingFull only.
    rbResizingProportion = Named(new QRadioButton(gbResizing), "rbResizingProportion");
    rbResizingProportion->setChecked(true);
    rbResizingFull = Named(new QRadioButton(gbResizing), "rbResizingFull");
    chkResizingBilinear = Named(new QCheckBox(gbResizing), "chkResizingBilinear");
    chkResizingBilinear->setChecked(true);
    resizing->addWidget(rbResizingProportion);
    resizing->addWidget(rbResizingFull);
    resizing->addWidget(chkResizingBilinear);
    options->addWidget(gbResizing);

    gbDecoding = Named(new QGroupBox(this), "gbDecoding");
    auto* decoding = new QGridLayout(gbDecoding);
    chkUseMultiThread = Named(new QCheckBox(gbDecoding), "chkUseMultiThread");
    // The initial checks match the defaults of TPlayerDecoderChoices; chkCUDAActivate is left
    // unchecked, so hardware decoding has to be chosen.
    chkUseMultiThread->setChecked(true);
    chkCUDAActivate = Named(new QCheckBox(gbDecoding), "chkCUDAActivate");
    chkCUDAH264 = Named(new QCheckBox(gbDecoding), "chkCUDAH264");
    chkCUDAH264->setChecked(true);
    chkCUDAH265 = Named(new QCheckBox(gbDecoding), "chkCUDAH265");
    chkCUDAH265->setChecked(true);
    chkCUDAParallelDecoding = Named(new QCheckBox(gbDecoding), "chkCUDAParallelDecoding");
    chkCUDAParallelDecoding->setChecked(true);
    decoding->addWidget(chkUseMultiThread, 0, 0, 1, 3);
    decoding->addWidget(chkCUDAActivate, 1, 0, 1, 3);
    decoding->addWidget(chkCUDAH264, 2, 0);
    decoding->addWidget(chkCUDAH265, 2, 1);
    decoding->addWidget(chkCUDAParallelDecoding, 2, 2);
    options->addWidget(gbDecoding, 1);
    root->addLayout(options);

    auto* bottom = new QHBoxLayout;
    lblVersion = new QLabel(this);
    lblVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    gpControls = new QWidget(this);
    auto* grid = new QGridLayout(gpControls);
    grid->setContentsMargins(0, 0, 0, 0);
    btnStartSequence = Named(new QPushButton(gpControls), "btnStartSequence");
    btnStartNormal = Named(new QPushButton(gpControls), "btnStartNormal");
    btnClose = Named(new QPushButton(gpControls), "btnClose");
    // Push buttons in a dialog are auto-default, and the focused one would take Enter. With that
    // off, Enter goes to the button that ArrangeStartButtons makes the default.
    for (QPushButton* button : {btnStartSequence, btnStartNormal, btnClose})
        button->setAutoDefault(false);
    grid->addWidget(btnStartSequence, 0, 0);
    grid->addWidget(btnStartNormal, 0, 1);
    grid->addWidget(btnClose, 0, 2);
    for (int column = 0; column < 3; ++column)
        grid->setColumnStretch(column, 1);
    gpControls->setFixedWidth(420);
    bottom->addWidget(gpControls);
    bottom->addWidget(lblVersion, 1);
    root->addLayout(bottom);

    connect(btnStartNormal, &QPushButton::clicked, this, [this] { btnStartNormalClick(); });
    connect(btnStartSequence, &QPushButton::clicked, this, [this] { btnStartSequenceClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    // toggled also fires when code changes the check state, which clicked would not.
    connect(chkCUDAActivate, &QCheckBox::toggled, this, [this] { chkCUDAActivateClick(); });
}

void TF_Player::ShowExportDetails() {
    lblCompanyName->setText(info_.CompanyName);
    lblResponsible->setText(info_.Responsible);
    lblDescription->setText(info_.Description);
    // A period counts only when both ends are above zero; otherwise the label stays empty. Start
    // applies the same test.
    if (!(info_.StartTime > 0 && info_.EndTime > 0))
        return;
    try {
        // The whole part of a time is the day and the fraction the time of day: 46000.5 shows as
        // 09/12/2025 12:00:00. The text is complete before setText runs, so a failure in either
        // end never leaves half a period on show.
        lblMediaTime->setText(DateToStr(info_.StartTime) + u' ' + TimeToStr(info_.StartTime) +
                              QStringLiteral(" - ") + DateToStr(info_.EndTime) + u' ' +
                              TimeToStr(info_.EndTime));
    } catch (const std::exception&) {
        // A period beyond the calendar (a damaged or forged record) is not shown rather than
        // ending the program.
        lblMediaTime->clear();
    }
}

// Runs once, after BuildControls, and relies on gpControls having a grid layout with the three
// buttons in columns 0 to 2.
void TF_Player::ArrangeStartButtons(bool SequenceAvailable) {
    if (SequenceAvailable) {
        btnStartSequence->setDefault(true);
        btnStartSequence->setFocus();
        return;
    }
    btnStartNormal->setDefault(true);
    btnStartNormal->setFocus();
    // The two remaining buttons share the row in equal halves.
    auto* grid = static_cast<QGridLayout*>(gpControls->layout());
    // Leaving the layout neither hides nor deletes a button, hence the separate hide(). The button
    // stays a child of gpControls and its pointer stays valid.
    grid->removeWidget(btnStartSequence);
    btnStartSequence->hide();
    grid->removeWidget(btnStartNormal);
    grid->removeWidget(btnClose);
    grid->addWidget(btnStartNormal, 0, 0);
    grid->addWidget(btnClose, 0, 1);
    // An empty column with stretch would still claim a third of the 420 pixels.
    grid->setColumnStretch(2, 0);
}

// Only the enabled state of the codec boxes changes; their checks are kept and return unchanged
// when hardware decoding is switched on again.
void TF_Player::chkCUDAActivateClick() {
    const bool on = chkCUDAActivate->isEnabled() && chkCUDAActivate->isChecked();
    for (QCheckBox* box : {chkCUDAH264, chkCUDAH265, chkCUDAParallelDecoding})
        box->setEnabled(on);
}

TPlayerDecoderChoices TF_Player::DecoderChoices() const {
    TPlayerDecoderChoices choices;
    choices.MultiThread = chkUseMultiThread->isChecked();
    // A box can be checked while disabled, so both states are needed here. The codec choices below
    // are read from their checks alone, and HardwareDecoding decides whether hardware is used.
    choices.HardwareDecoding = chkCUDAActivate->isEnabled() && chkCUDAActivate->isChecked();
    choices.HardwareH264 = chkCUDAH264->isChecked();
    choices.HardwareH265 = chkCUDAH265->isChecked();
    choices.ParallelDecoding = chkCUDAParallelDecoding->isChecked();
    return choices;
}

// The flag and decoder settings are in place before OnStart runs, so its receiver can already rely
// on them. Without a receiver they are still written, but nothing is started. The form does not
// close itself here.
void TF_Player::Start(bool Normal) {
    SetPlayerSequencedStart(!Normal);
    TPlayerStartRequest request;
    request.Normal = Normal;
    request.CompanyName = info_.CompanyName;
    request.OperatorName = info_.Responsible;
    request.SmoothResize = chkResizingBilinear->isChecked();
    request.ResizeType = rbResizingFull->isChecked() ? trdStretch : trdResize;
    request.ForceEncryptedExport = info_.Options.ForceEncryptedExport;
    request.Objects.Cameras = cameras_;
    // With an unset period the request keeps the default times of its object list.
    if (info_.StartTime > 0 && info_.EndTime > 0) {
        request.Objects.StartTime = info_.StartTime;
        request.Objects.EndTime = info_.EndTime;
    }
    request.ProgramFolder = programFolder_;
    ApplyDecoderChoices(DecoderChoices());
    if (OnStart)
        OnStart(request);
}
