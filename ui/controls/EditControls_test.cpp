#include "ui/controls/KestDateTimePicker.h"
#include "ui/controls/KestSpinEdit.h"
#include "ui/controls/KestTimeEdit.h"

#include "ui/controls/ControlsTestSupport.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

namespace {

QString Sep(const TKestTimeEdit& edit, const char* text) {
    return QString::fromLatin1(text).replace(u':', edit.TimeSeparator());
}

TEST(KestTimeEdit, NormalisesWhateverWasTyped) {
    struct Case {
        const char* Typed;
        const char* Shown;
    };
    const Case cases[] = {
        {"25:61:99", "23:59:59"}, // each field limited to its range
        {"12:5", "12:50:00"},     // blanks count as zeros
        {"", "00:00:00"},
        {"07:08:09", "07:08:09"},
    };
    TKestTimeEdit edit;
    EXPECT_EQ(edit.text(), Sep(edit, "00:00:00"));
    for (const Case& c : cases) {
        edit.setText(Sep(edit, c.Typed));
        edit.ValidateEdit();
        EXPECT_EQ(edit.text(), Sep(edit, c.Shown)) << c.Typed;
    }
    // Reading the time validates first; leaving the edit does too.
    edit.setText(Sep(edit, "18:30:00"));
    EXPECT_DOUBLE_EQ(edit.Time(), (18 * 3600 + 30 * 60) / 86400.0);
    edit.setText(Sep(edit, "99:00:00"));
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(&edit, &out);
    EXPECT_EQ(edit.text(), Sep(edit, "23:00:00"));
}

TEST(KestTimeEdit, KeepsOnlyTheTimeOfDayAndLeavesTheTextForTheSameValue) {
    TKestTimeEdit edit;
    edit.SetTime(3.75);
    EXPECT_EQ(edit.text(), Sep(edit, "18:00:00"));
    EXPECT_DOUBLE_EQ(edit.Time(), 0.75);
    edit.setText(Sep(edit, "01:02"));
    edit.SetTime(0.75);
    EXPECT_EQ(edit.displayText(), Sep(edit, "01:02:  "));
}

TEST(KestSpinEdit, ClearedTextBecomesTheMinimumOnLeaving) {
    TKestSpinEdit edit;
    edit.setRange(5, 50);
    int exits = 0;
    edit.OnExit = [&](TKestSpinEdit*) { ++exits; };
    for (int start : {20, 5}) {
        edit.setValue(start);
        edit.findChild<QLineEdit*>()->setText(QStringLiteral("  "));
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(&edit, &out);
        EXPECT_EQ(edit.value(), 5) << start;
        EXPECT_EQ(edit.text(), QStringLiteral("5")) << start;
    }
    EXPECT_EQ(exits, 2);
}

} // namespace

// The picker shows the program's short date, whatever the host's locale, and no time of day.
TEST(KestDateTimePicker, ShowsTheProgramsShortDate) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    TKestDateTimePicker picker;
    picker.SetDateValue(EncodeDateTime(2026, 3, 2, 17, 45, 0, 0));
    EXPECT_EQ(picker.text(), QStringLiteral("02/03/2026"));
    EXPECT_EQ(picker.DateValue(), EncodeDate(2026, 3, 2));
    QLocale::setDefault(previous);
}

// Clicked into, the picker takes typed digits as any date field does: the part under the pointer
// is replaced, and a complete part moves the typing on to the next, so a whole date can be typed.
TEST(KestDateTimePicker, TakesTypedDigitsInThePartClicked) {
    struct TCase {
        int Character; // of "02/03/2026", where the click lands
        const char* Typed;
        QDate Shown;
    };
    const TCase cases[] = {
        {0, "15", QDate(2026, 3, 15)},  {1, "7", QDate(2026, 3, 7)},        {4, "11", QDate(2026, 11, 2)},
        {8, "2027", QDate(2027, 3, 2)}, {1, "05042027", QDate(2027, 4, 5)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        TKestDateTimePicker picker;
        picker.resize(110, 24);
        picker.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
        picker.setDate(QDate(2026, 3, 2));
        // The pointer lands on the text itself, which is the picker's line edit.
        QLineEdit* text = picker.findChild<QLineEdit*>();
        ASSERT_NE(text, nullptr);
        text->setCursorPosition(c.Character);
        const QPoint on = text->inputMethodQuery(Qt::ImCursorRectangle).toRect().center() + QPoint(2, 0);
        QTest::mouseClick(text, Qt::LeftButton, {}, on);
        // Keys go to the picker, which has the focus.
        QTest::keyClicks(&picker, QString::fromLatin1(c.Typed));
        EXPECT_EQ(picker.date(), c.Shown) << picker.text().toStdString();
    }
}
