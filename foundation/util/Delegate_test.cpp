/*
 * Exercises the delegate through listeners that append their names to a shared log, so that one
 * string shows who was called, how often and in what order. A listener can also run a callback in
 * the middle of a notification, which is how the tests change the handler list, or raise, while an
 * enumeration is under way. Plain procedures and the bare method list are checked apart from the
 * listeners.
 */
#include "foundation/util/Delegate.h"
#include "platform/base/Object.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace {

// Listeners that record their calls into one shared log and may change the delegate they belong
// to while they are called.
struct Listener : TObject {
    // The log is held by reference, so the string must outlive the listener; the tests declare it
    // first.
    Listener(std::string name, std::string& log) : name(std::move(name)), log(log) {}
    std::string name;
    std::string& log;
    std::function<void()> onCall;
    // The name is logged before the callback runs, so a listener whose callback raises still
    // appears in the log.
    void OnNotify(TObject*) {
        log += name;
        if (onCall)
            onCall();
    }
    // Builds a new handler value at each call. Removal works with it all the same, because
    // handlers compare by object and member, not by identity of the value.
    TNotifyEvent Handler() { return TNotifyEvent::Of<&Listener::OnNotify>(this); }
};

// A function pointer carries no object to log into, so the procedures share this string; the test
// that uses it clears it first.
std::string procedureLog;
void ProcedureA(int) {
    procedureLog += "a";
}
void ProcedureB(int) {
    procedureLog += "b";
}

} // namespace

TEST(Delegate, CallsEachDistinctHandlerOnceInOrderAndIgnoresUnknownRemovals) {
    std::string log;
    Listener a("a", log), b("b", log);
    TNotifyEvents events;
    events.Notify(nullptr); // never subscribed: calls nothing
    events.Unsubscribe(a.Handler());
    events.Subscribe(a.Handler());
    events.Subscribe(b.Handler());
    // Neither an equal handler nor an unassigned one (next line) is added, so the count stays at
    // 2.
    events.Subscribe(a.Handler());
    events.Subscribe(TNotifyEvent());
    EXPECT_EQ(events.Delegate.Count(), 2);
    events.Notify(nullptr);
    EXPECT_EQ(log, "ab");

    Listener unknown("x", log);
    events.Unsubscribe(unknown.Handler());
    events.Unsubscribe(a.Handler());
    events.Notify(nullptr);
    // "ab" comes from the first notification and the last "b" from the second, after a was
    // removed.
    EXPECT_EQ(log, "abb");
}

TEST(Delegate, HoldsPlainProceduresAndSharesHandlersBetweenCopies) {
    procedureLog.clear();
    TDelegate<void (*)(int)> procedures;
    procedures.Add(&ProcedureA);
    // Copied after the first Add on purpose: a delegate without handlers has no container yet, and
    // a copy made then would create one of its own instead of sharing.
    TDelegate<void (*)(int)> copy = procedures;
    copy.Add(&ProcedureB);
    copy.Add(&ProcedureA);
    procedures.Add(nullptr);
    for (auto handler : procedures.GetEnumerator())
        handler(0);
    EXPECT_EQ(procedureLog, "ab");
    // Removing through the original shows in the copy: of the two handlers in the shared container
    // one is left.
    procedures.Remove(&ProcedureA);
    EXPECT_EQ(copy.Count(), 1);
}

// Each case changes the delegate from inside handler "b" of the handlers a, b, c, d.
TEST(Delegate, EnumerationStaysCorrectWhileHandlersChangeDuringANotification) {
    struct Case {
        const char* what;
        // The listeners are passed in the order a, b, c, d, e; e is not subscribed at the start.
        std::function<void(TNotifyEvents&, Listener&, Listener&, Listener&, Listener&, Listener&)> change;
        const char* expected;
    };
    // While b runs the enumeration stands at index 1. Removing b or a moves it back to 0, so the
    // next step to 1 finds c. Inserting e at 1 moves it on to 2, where b now is, and e is passed
    // over. Inserting e at 2 leaves it at 1, so e comes next.
    const Case cases[] = {
        {"b removes itself",
         [](auto& ev, auto&, auto& b, auto&, auto&, auto&) { ev.Unsubscribe(b.Handler()); }, "abcd"},
        {"b removes a, already called",
         [](auto& ev, auto& a, auto&, auto&, auto&, auto&) { ev.Unsubscribe(a.Handler()); }, "abcd"},
        {"b removes c before its turn",
         [](auto& ev, auto&, auto&, auto& c, auto&, auto&) { ev.Unsubscribe(c.Handler()); }, "abd"},
        {"b appends e", [](auto& ev, auto&, auto&, auto&, auto&, auto& e) { ev.Subscribe(e.Handler()); },
         "abcde"},
        {"b inserts e at its own position",
         [](auto& ev, auto&, auto&, auto&, auto&, auto& e) { ev.Delegate.Insert(1, e.Handler()); }, "abcd"},
        {"b inserts e before c",
         [](auto& ev, auto&, auto&, auto&, auto&, auto& e) { ev.Delegate.Insert(2, e.Handler()); }, "abecd"},
    };
    for (const Case& testCase : cases) {
        std::string log;
        Listener a("a", log), b("b", log), c("c", log), d("d", log), e("e", log);
        TNotifyEvents events;
        for (Listener* l : {&a, &b, &c, &d})
            events.Subscribe(l->Handler());
        // Lets the change happen only at the first call of b, whatever the change does to the
        // order.
        bool changed = false;
        b.onCall = [&] {
            if (!std::exchange(changed, true))
                testCase.change(events, a, b, c, d, e);
        };
        events.Notify(nullptr);
        EXPECT_EQ(log, testCase.expected) << testCase.what;
    }
}

TEST(Delegate, AHandlerThatRaisesStopsTheNotificationAndReleasesTheEnumeration) {
    std::string log;
    Listener a("a", log), b("b", log), c("c", log);
    TNotifyEvents events;
    events.Subscribe(a.Handler());
    events.Subscribe(b.Handler());
    events.Subscribe(c.Handler());
    // The exception leaves the loop in Notify and so destroys its enumerator, whose destructor
    // takes it off the list of running enumerations.
    b.onCall = [] { throw EArgumentError(QStringLiteral("stop")); };
    EXPECT_THROW(events.Notify(nullptr), EArgumentError);
    EXPECT_EQ(log, "ab");

    // No enumeration of the failed notification is left registered: a later removal adjusts
    // nothing stale and the next notification runs in full.
    b.onCall = nullptr;
    events.Unsubscribe(a.Handler());
    events.Notify(nullptr);
    EXPECT_EQ(log, "abbc");
}

TEST(Delegate, MethodListRejectsIndexesOutsideTheList) {
    TDelegateMethodList<void (*)(int)> list;
    EXPECT_EQ(list.Add(&ProcedureA), 0);
    // Inserting at 0 pushes ProcedureA to index 1, where the Item check below finds it.
    EXPECT_EQ(list.Insert(0, &ProcedureB), 0);
    EXPECT_EQ(list.Insert(0, &ProcedureA), -1);
    EXPECT_EQ(list.Item(1), &ProcedureA);
    EXPECT_THROW(list.Item(2), EArgumentError);
    EXPECT_THROW(list.Item(-1), EArgumentError);
    EXPECT_EQ(list.Remove(&ProcedureB), 0);
    EXPECT_EQ(list.Remove(&ProcedureB), -1);
}
