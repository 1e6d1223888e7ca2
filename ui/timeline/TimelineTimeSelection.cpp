/*
 * Lets the user edit a time range as two dates and two times of day, and joins the four fields
 * into one range when OK is pressed. The constructor splits the given range over the fields, Range
 * puts it together again, and btnOKClick accepts only what passes the range check. Until then the
 * stored result holds the given range with its flag off, which is what Cancel returns.
 */
#include "ui/timeline/TimelineTimeSelection.h"

#include "foundation/util/Dialogs.h"
#include "platform/base/Rounding.h"
#include "ui/controls/FormPlacement.h"
#include "ui/controls/FormTexts.h"
#include "ui/controls/KestDateTimePicker.h"
#include "ui/controls/KestTimeEdit.h"
#include "ui/timeline/TimelineModel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <cmath>

TDateTime CombineDateAndTime(TDateTime DatePart, TDateTime TimePart) {
    const std::int64_t day = FloorDiv(WholeSecond(DatePart), 86400);
    // Floor division keeps the time of day between 0 and 86399 even for a negative count of
    // seconds: -30 gives day -1 and 86370, which is 23:59:30.
    const std::int64_t timeOfDay = WholeSecond(TimePart) - FloorDiv(WholeSecond(TimePart), 86400) * 86400;
    return SecondToDateTime(day * 86400 + timeOfDay);
}

// Fractions of a second do not count, so 10:00:00.2 to 10:00:00.9 is refused just like two equal
// times.
bool TimeSelectionRangeValid(const TTimelineTimeData& Data) {
    return WholeSecond(Data.FinalTime) > WholeSecond(Data.InitialTime);
}

QRect PlaceTimeSelectionDialog(QPoint Pointer, QSize Size, const QRect& WorkArea) {
    return PlaceFormAtPointer(Pointer, Size, WorkArea);
}

TF_TimelineTimeSelection::TF_TimelineTimeSelection(QWidget* AOwner, const TTimelineTimeData& Data)
    : QDialog(DialogOwner(AOwner)), lblInitialTime(new QLabel(this)), lblFinalTime(new QLabel(this)),
      deInitialDate(new TKestDateTimePicker(this)), deFinalDate(new TKestDateTimePicker(this)),
      tpInitialTime(new TKestTimeEdit(this)), tpFinalTime(new TKestTimeEdit(this)),
      btnOK(new QPushButton(this)), btnCancel(new QPushButton(this)),
      texts_(std::make_unique<TFormTexts>(QStringList{QStringLiteral("TF_TimelineTimeSelection")},
                                          ProgramTranslationDispatcher())) {
    lblInitialTime->setObjectName(QStringLiteral("lblInitialTime"));
    lblFinalTime->setObjectName(QStringLiteral("lblFinalTime"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    texts_->SetOnApply([this] { ApplyTexts(); });
    ApplyTexts();
    setFont(QFont(QStringLiteral("Verdana")));
    auto* grid = new QGridLayout(this);
    grid->addWidget(lblInitialTime, 0, 0);
    grid->addWidget(deInitialDate, 0, 1);
    grid->addWidget(tpInitialTime, 0, 2);
    grid->addWidget(lblFinalTime, 1, 0);
    grid->addWidget(deFinalDate, 1, 1);
    grid->addWidget(tpFinalTime, 1, 2);
    grid->addWidget(btnOK, 2, 1);
    grid->addWidget(btnCancel, 2, 2);
    deInitialDate->SetDateValue(Data.InitialTime);
    // The part after the whole days is the time of day: 0.75 stands for 18:00.
    tpInitialTime->SetTime(Data.InitialTime - std::floor(Data.InitialTime));
    deFinalDate->SetDateValue(Data.FinalTime);
    tpFinalTime->SetTime(Data.FinalTime - std::floor(Data.FinalTime));
    result_.Data = Data;
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    // The size is taken once texts, font and layout are in place, and before the dialog is moved,
    // since the placement depends on it.
    adjustSize();
    MoveFormToCursor(*this);
}

// Defined here because unique_ptr needs the complete TFormTexts, which the header only declares.
TF_TimelineTimeSelection::~TF_TimelineTimeSelection() = default;

void TF_TimelineTimeSelection::ApplyTexts() {
    setWindowTitle(texts_->Caption(QStringLiteral("Caption")));
    ApplyCaptions(*texts_, *this);
}

TTimelineTimeData TF_TimelineTimeSelection::Range() const {
    return {CombineDateAndTime(deInitialDate->DateValue(), tpInitialTime->Time()),
            CombineDateAndTime(deFinalDate->DateValue(), tpFinalTime->Time())};
}

void TF_TimelineTimeSelection::btnOKClick() {
    const TTimelineTimeData range = Range();
    if (!TimeSelectionRangeValid(range)) {
        // The dialog stays open with the typed values, and result_ is not touched.
        ShowMessageBox(this, texts_->Text(QStringLiteral("IDS_0")), mbError, mbbOK);
        return;
    }
    // Stored before accept(), which ends the exec() that ShowTimeSelectionDialog waits in.
    result_ = {true, range};
    accept();
}

void TF_TimelineTimeSelection::btnCancelClick() {
    reject();
}

TTimelineTimeResult ShowTimeSelectionDialog(QWidget* Owner, const TTimelineTimeData& Data) {
    TF_TimelineTimeSelection dialog(Owner, Data);
    dialog.exec();
    return dialog.Result();
}
