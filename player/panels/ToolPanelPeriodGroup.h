// TToolPanelPeriodGroup: the "Horário" group of the tool panels that take a period of the user's
// choice (the Export and Motion-search panels): a start and an end, each a date picker and a time
// edit beside its label.
//
// Contract:
//  1. Main thread only. The widgets are children of the parent given at creation, which owns them;
//     the group object is owned by the panel and must not outlive them.
//  2. SetInitialTime and SetFinalTime change the controls silently. The user's changes raise
//     OnChange: a date as soon as it changes, a time once typed (Enter, or leaving the edit, so
//     that the half-typed text is never rewritten under the cursor), and every entry into or exit
//     from one of the four controls.
//  3. With RoundFinalUp an end inside a second is shown as the next whole second (the edits show
//     whole seconds), so that the period still covers the frames of that second.
//  4. The panel sets the texts; Layout sizes the group to them. Nothing raises.
#pragma once

#include "platform/base/DateTime.h"

#include <QObject>

#include <functional>

class QGroupBox;
class QLabel;
class QWidget;
class TKestDateTimePicker;
class TKestTimeEdit;

class TToolPanelPeriodGroup : public QObject {
public:
    TToolPanelPeriodGroup(QWidget& Parent, bool RoundFinalUp);

    void SetInitialTime(TDateTime Value);
    void SetFinalTime(TDateTime Value);
    TDateTime InitialTime() const;
    TDateTime FinalTime() const;
    // Places the group at (Left, Top), as wide as its texts need and 66 pixels high.
    void Layout(int Left, int Top);

    std::function<void()> OnChange;

    QGroupBox* grpTime;
    QLabel* lblInitial;
    QLabel* lblFinal;
    TKestDateTimePicker* deInitialDate;
    TKestDateTimePicker* deFinalDate;
    TKestTimeEdit* tpInitialTime;
    TKestTimeEdit* tpFinalTime;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Changed();

    bool roundFinalUp_;
    // Set while the group changes its own controls, whose change signals are then no user's.
    bool silent_ = false;
};
