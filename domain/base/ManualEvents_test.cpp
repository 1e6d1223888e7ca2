/*
 * Builds manual-event texts with two small helpers, parses them in plain or compressed form and
 * checks the result together with the array left behind. `Event` packs one event and `List` puts
 * packed events under "EV1", "EV2" and so on behind a count. The tests cover complete events, the
 * places where reading stops, and the choice between the two stored action forms.
 */
#include "domain/base/ManualEvents.h"

#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/PackedStrings.h"

#include <gtest/gtest.h>

namespace {

// Empty action arguments leave out "EA" or "AC" altogether, so a test can produce an event with
// either form, both or neither.
QString Event(const QString& name, const QString& description = {}, const QString& actions = {},
              const QString& oldActions = {}) {
    QStringList fields{"NO:" + name, "DE:" + description};
    if (!actions.isEmpty())
        fields << "EA:" + actions;
    if (!oldActions.isEmpty())
        fields << "AC:" + oldActions;
    return PackStringList(fields);
}

// The count is a separate text and is not taken from `events`, which lets a test claim more events
// than it supplies, or a negative number.
QString List(const QString& count, const QStringList& events) {
    QStringList items{"CO:" + count};
    for (int i = 0; i < events.size(); ++i)
        items << QStringLiteral("EV%1:").arg(i + 1) + events[i];
    return PackStringList(items);
}

} // namespace

TEST(ManualEvents, ReadsCompressedEventsWithTheirActions) {
    TEventActions actions;
    // Not a counted action list; the event reader passes the bytes on without looking into them.
    actions.Actions = QByteArray("\x05\x06", 2);
    actions.Receivers.Users = QStringLiteral("operador");
    const QString text =
        List(QStringLiteral("2"),
             {Event(QStringLiteral("Portão"), QStringLiteral("Abrir"), BytesToBase64(actions.Serialize())),
              Event(QStringLiteral(" Sirene "))});

    TManualEventArray events;
    ASSERT_TRUE(ParseManualEventsText(CompressTextToBase64(text), events, mtCompressedBase64));
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].Name, QStringLiteral("Portão"));
    EXPECT_EQ(events[0].Description, QStringLiteral("Abrir"));
    EXPECT_EQ(events[0].EventActions, actions);
    EXPECT_EQ(events[1].Name, QStringLiteral(" Sirene "));
    // Without either stored form the event reads the empty older text: no actions, no receivers.
    TEventActionRecordArray none;
    EXPECT_TRUE(events[1].EventActions.GetActions(none));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(events[1].EventActions.Receivers, TEventActionsReceivers());

    // The same text read as plain text.
    ASSERT_TRUE(ParseManualEventsText(text, events, mtPlain));
    // `events` already held two entries from the first parse; a size of 2 shows that they were
    // replaced, not added to.
    EXPECT_EQ(events.size(), 2);
}

TEST(ManualEvents, StopsAtTheFirstEventThatFails) {
    // With "CO:2" and one event the text has two items, so the array gets two entries and the
    // second, without an "EV2", stays empty. The "not compressed" case expects true because a text
    // that does not decompress reads as an empty one, not as an error.
    struct Case {
        const char* what;
        QString text;
        TManualEventsTextForm form;
        bool result;
        QStringList names; // one per entry of the array
    } cases[] = {
        {"empty list", List("0", {}), mtPlain, true, {}},
        {"no count", PackStringList({"EV1:" + Event("A")}), mtPlain, true, {}},
        {"not compressed", List("1", {Event("A")}), mtCompressedBase64, true, {}},
        {"second event missing", List("2", {Event("A")}), mtPlain, false, {"A", ""}},
        {"blank name stops the walk",
         List("3", {Event("A"), Event("   "), Event("C")}),
         mtPlain,
         false,
         {"A", "   ", ""}},
        {"negative count", List("-2", {Event("A")}), mtPlain, false, {}},
        // A forged count cannot size the array beyond the items the text holds.
        {"count beyond the items", List("2000000000", {Event("A")}), mtPlain, false, {"A", ""}},
    };
    for (const Case& c : cases) {
        // Starts with an entry in the array, so the cases expecting no names also prove that old
        // content is removed, even when the result is false.
        TManualEventArray events{TManualEvent{QStringLiteral("stale"), {}, {}}};
        EXPECT_EQ(ParseManualEventsText(c.text, events, c.form), c.result) << c.what;
        QStringList names;
        for (const TManualEvent& event : events)
            names << event.Name;
        // Comparing the names checks the array size and the stopping point at once: "A", "   " and
        // an empty name mean that the third event was not read.
        EXPECT_EQ(names, c.names) << c.what;
    }
}

TEST(ManualEvents, ReadsTheOlderActionTextWhenTheByteFormIsMissing) {
    const QString oldActions = PackStringList(
        {"ME:" + PackStringList({"AT:1", "DME:Portão aberto"}), "AR:" + PackStringList({"USR:vigia"})});
    // Differs from the older text in its receiver and in having no actions, so event B reveals
    // which form was used.
    TEventActions newForm;
    newForm.Receivers.Users = QStringLiteral("from the byte form");
    const QString text =
        List(QStringLiteral("2"),
             {Event(QStringLiteral("A"), {}, {}, oldActions),
              Event(QStringLiteral("B"), {}, BytesToBase64(newForm.Serialize()), oldActions)});
    TManualEventArray events;
    ASSERT_TRUE(ParseManualEventsText(text, events, mtPlain));
    ASSERT_EQ(events.size(), 2);
    TEventActionRecordArray actions;
    ASSERT_TRUE(events[0].EventActions.GetActions(actions));
    ASSERT_EQ(actions.size(), 1);
    // The "ME" section with "AT:1" becomes a message action, and the "AR" section fills the
    // receivers without adding an action, hence one record.
    EXPECT_EQ(actions[0].ActionType, eaSendMessage);
    TEventActionSendMessageData message;
    ASSERT_TRUE(message.Deserialize(actions[0].ActionData));
    EXPECT_EQ(message.MessageText, QStringLiteral("Portão aberto"));
    EXPECT_EQ(events[0].EventActions.Receivers.Users, QStringLiteral("vigia"));
    // The byte form wins over the older text.
    EXPECT_EQ(events[1].EventActions, newForm);
}
