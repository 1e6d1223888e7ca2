/*
 * Builds the controls of the period chooser and converts between them and a TPlaybackTimePeriod.
 * The controls are the only store of the choice: GetTimePeriod reads them afresh at each call and
 * SetTimePeriod writes them. Signals of the combo box and the check box lead to UpdateEnabling,
 * and a change of the initial date is copied to the final picker. Captions must be applied before
 * LayoutControls runs, because the columns are measured from the texts.
 */
#include "player/panels/MediaPlayerToolPanelTime.h"

#include "platform/base/DateTime.h"
#include "platform/base/Rounding.h"
#include "ui/controls/FormTexts.h"
#include "ui/controls/KestDateTimePicker.h"
#include "ui/controls/KestTimeEdit.h"
#include "ui/controls/PanelImage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <tuple>

namespace {

// The picker's day of a date-time value; the fraction (time of day) is dropped.
QDate WholeDay(TDateTime Value) {
    // Trunc drops the fraction, so a day plus 0.75 gives that same day. An unset date of -1 is
    // treated as an ordinary whole day, which DayValue turns back into -1.
    const TDateTimeParts parts = DecodeDateTime(double(Trunc(Value)));
    return QDate(parts.Year, parts.Month, parts.Day);
}

TDateTime DayValue(const QDate& Day) {
    return EncodeDate(Day.year(), Day.month(), Day.day());
}

// A white label named for the translation table (ApplyCaptions).
QLabel* NewLabel(QWidget* Parent, const char* Name) {
    auto* label = new QLabel(Parent);
    // The object name is the first half of the table key: "lblTitle" is found as "lblTitle.text".
    label->setObjectName(QString::fromLatin1(Name));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

} // namespace

TF_MediaPlayerToolPanelTime::TF_MediaPlayerToolPanelTime(QWidget* AOwner)
    : TF_MediaPlayerToolPanel(AOwner, {QStringLiteral("TF_MediaPlayerToolPanelTime"),
                                       QStringLiteral("TF_MediaPlayerToolPanel")}) {
    setObjectName(QStringLiteral("TF_MediaPlayerToolPanelTime"));
    QWidget* parent = pnlBackground;
    // The title, the dates, the box and the times are placed by LayoutControls.
    lblTitle = NewLabel(parent, "lblTitle");
    cbTimePeriod = new QComboBox(parent);
    cbTimePeriod->setGeometry(16, 32, 200, 24);
    // The bound is inclusive because the custom entry comes last. Each combo index equals its
    // preset index, which GetTimePeriod and SetTimePeriod rely on.
    for (int index = 0; index <= TimePeriodPresetCustom; ++index)
        cbTimePeriod->addItem(GetTimePeriodPresetText(index));
    cbTimePeriod->setCurrentIndex(0);

    lblInitialDate = NewLabel(parent, "lblInitialDate");
    deInitialDate = new TKestDateTimePicker(parent);
    lblFinalDate = NewLabel(parent, "lblFinalDate");
    deFinalDate = new TKestDateTimePicker(parent);
    chkUseTime = new QCheckBox(parent);
    chkUseTime->setObjectName(QStringLiteral("chkUseTime"));
    QPalette white = chkUseTime->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    chkUseTime->setPalette(white);
    lblInitialTime = NewLabel(parent, "lblInitialTime");
    tpInitialTime = new TKestTimeEdit(parent);
    lblFinalTime = NewLabel(parent, "lblFinalTime");
    tpFinalTime = new TKestTimeEdit(parent);
    btnNext = new QPushButton(parent);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnNext->setGeometry(16, 88, 100, 26);

    const QDate today = WholeDay(Date());
    deInitialDate->setDate(today);
    deFinalDate->setDate(today);
    tpInitialTime->SetTime(0);
    tpFinalTime->SetTime(0);

    // Connected after all the controls exist and hold their starting values, since UpdateEnabling
    // uses several of them.
    QObject::connect(cbTimePeriod, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabling(); });
    // clicked is not emitted by setChecked, so code that checks the box itself has to call
    // UpdateEnabling, as SetTimePeriod does.
    QObject::connect(chkUseTime, &QCheckBox::clicked, this, [this] { UpdateEnabling(); });
    QObject::connect(deInitialDate, &QDateTimeEdit::dateChanged, this,
                     [this](QDate Day) { deFinalDate->setDate(Day); });
    QObject::connect(btnNext, &QPushButton::clicked, this, [this] {
        if (OnNext)
            OnNext(this);
    });
    // Runs when translations are applied later; the direct calls below do the same work for the
    // first showing.
    tsiLang().SetOnApply([this] {
        ApplyCaptions(tsiLang(), *this);
        LayoutControls();
    });
    ApplyCaptions(tsiLang(), *this);
    LayoutControls();
    UpdateEnabling();
}

// Measures both rows together so that dates and times line up. With initial labels 60 wide and
// final labels 50 wide, the initial fields start at 232 + 60 + 4 = 296, the final labels at 296 +
// 110 + 10 = 416 and the final fields at 416 + 50 + 4 = 470.
void TF_MediaPlayerToolPanelTime::LayoutControls() {
    constexpr int Left = 232;
    constexpr int Gap = 4;
    constexpr int ColumnGap = 10;
    constexpr int FieldWidth = 110;
    const auto textWidth = [](const QWidget* Widget) { return Widget->sizeHint().width(); };
    lblTitle->setGeometry(16, 10, std::max(400, textWidth(lblTitle)), 18);
    const int initialLabel = std::max(textWidth(lblInitialDate), textWidth(lblInitialTime));
    const int initialField = Left + initialLabel + Gap;
    const int finalLabelLeft = initialField + FieldWidth + ColumnGap;
    const int finalLabel = std::max(textWidth(lblFinalDate), textWidth(lblFinalTime));
    const int finalField = finalLabelLeft + finalLabel + Gap;
    for (const auto& [label, field, top] :
         {std::tuple<QWidget*, QWidget*, int>{lblInitialDate, deInitialDate, 32},
          std::tuple<QWidget*, QWidget*, int>{lblInitialTime, tpInitialTime, 88}}) {
        label->setGeometry(Left, top, initialLabel, 24);
        field->setGeometry(initialField, top, FieldWidth, 24);
    }
    for (const auto& [label, field, top] :
         {std::tuple<QWidget*, QWidget*, int>{lblFinalDate, deFinalDate, 32},
          std::tuple<QWidget*, QWidget*, int>{lblFinalTime, tpFinalTime, 88}}) {
        label->setGeometry(finalLabelLeft, top, finalLabel, 24);
        field->setGeometry(finalField, top, FieldWidth, 24);
    }
    chkUseTime->setGeometry(Left, 62, textWidth(chkUseTime), 22);
}

TF_MediaPlayerToolPanelTime::~TF_MediaPlayerToolPanelTime() = default;

void TF_MediaPlayerToolPanelTime::UpdateEnabling() {
    const bool custom = cbTimePeriod->currentIndex() == TimePeriodPresetCustom;
    deInitialDate->setEnabled(custom);
    deFinalDate->setEnabled(custom);
    chkUseTime->setEnabled(custom);
    // The box keeps its check while a preset is chosen, so going back to the custom entry brings
    // the time edits back too.
    tpInitialTime->setEnabled(custom && chkUseTime->isChecked());
    tpFinalTime->setEnabled(custom && chkUseTime->isChecked());
}

void TF_MediaPlayerToolPanelTime::GetTimePeriod(TPlaybackTimePeriod& Period) {
    Period.SetDefaults();
    Period.SecondsAgo = GetTimePeriodPresetSeconds(cbTimePeriod->currentIndex());
    // -1 is the answer for the custom entry. A preset, such as index 8 with 86400 seconds, returns
    // here with the dates and times still at their defaults.
    if (Period.SecondsAgo != -1)
        return;
    Period.InitialDate = DayValue(deInitialDate->date());
    Period.FinalDate = DayValue(deFinalDate->date());
    if (chkUseTime->isChecked()) {
        Period.InitialTime = tpInitialTime->Time();
        Period.FinalTime = tpFinalTime->Time();
    }
}

TPlaybackTimePeriod TF_MediaPlayerToolPanelTime::GetTimePeriod() {
    TPlaybackTimePeriod period;
    GetTimePeriod(period);
    return period;
}

void TF_MediaPlayerToolPanelTime::SetTimePeriod(const TPlaybackTimePeriod& Period) {
    const int index = FindTimePeriodPreset(Period.SecondsAgo);
    cbTimePeriod->setCurrentIndex(index);
    if (index == TimePeriodPresetCustom) {
        // The initial date is set first: it copies itself to the final picker.
        deInitialDate->setDate(WholeDay(Period.InitialDate));
        deFinalDate->setDate(WholeDay(Period.FinalDate));
        // Midnight is 0 and counts as a time; only a negative value means unset.
        if (Period.InitialTime >= 0) {
            chkUseTime->setChecked(true);
            tpInitialTime->SetTime(Frac(Period.InitialTime));
            tpFinalTime->SetTime(Frac(Period.FinalTime));
        }
    }
    // Needed even after setCurrentIndex, which signals nothing when the index stays the same.
    UpdateEnabling();
}

void TF_MediaPlayerToolPanelTime::SetEnabled(bool Value) {
    // The order matters: SetControlsEnabled treats the controls alike, then UpdateEnabling narrows
    // them to the current choice. When disabling with the custom entry chosen, UpdateEnabling
    // turns the pickers on again, and disabling the panel last keeps them grey, since a Qt child
    // cannot be enabled inside a disabled parent.
    SetControlsEnabled(Value);
    UpdateEnabling();
    setEnabled(Value);
}
