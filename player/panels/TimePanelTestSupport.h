// Test support for the Time panel as a person uses it: the custom period chosen with the keyboard
// and typed into its date and time edits. Needs Qt's test library (QTest).
#pragma once

#include "player/panels/MediaPlayerToolPanelTime.h"
#include "ui/controls/KestDateTimePicker.h"
#include "ui/controls/KestTimeEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

// Types Text into an edit as a person does: everything selected, the text typed, Tab to leave.
inline void TypeInto(QWidget* Edit, const QString& Text) {
    Edit->setFocus();
    QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Edit, Text);
    QTest::keyClick(Edit, Qt::Key_Tab);
}

// Chooses "Personalizado" (the list's last entry) with the time of day, and types the period of
// one day (Date as "dd/mm/yyyy") from From to To ("hh:mm:ss"). The panel must be shown and enabled.
inline void TypeCustomPeriod(TF_MediaPlayerToolPanelTime& Panel, const QString& Date, const QString& From,
                             const QString& To) {
    Panel.cbTimePeriod->setFocus();
    QTest::keyClick(Panel.cbTimePeriod, Qt::Key_End);
    if (!Panel.chkUseTime->isChecked())
        QTest::mouseClick(Panel.chkUseTime, Qt::LeftButton, {}, QPoint(4, Panel.chkUseTime->height() / 2));
    TypeInto(Panel.deInitialDate, Date);
    TypeInto(Panel.deFinalDate, Date);
    TypeInto(Panel.tpInitialTime, From);
    TypeInto(Panel.tpFinalTime, To);
}
