/*
 * Checks that a TMethod calls its member on the object it was bound to, and that equality needs
 * both to match. The handlers of Counter keep separate counts on each object, so a call that went
 * astray shows.
 */
#include "platform/base/Method.h"
#include "platform/base/Object.h"

#include <gtest/gtest.h>

namespace {

struct Counter : TObject {
    int a = 0;
    int b = 0;
    void OnA(TObject*) { ++a; }
    void OnB(TObject*) { ++b; }
    int Add(int x, int y) { return x + y + a; }
};

} // namespace

TEST(Method, CallsTheBoundMemberOfTheBoundObject) {
    Counter c1, c2;
    const TNotifyEvent e1 = TNotifyEvent::Of<&Counter::OnA>(&c1);
    e1(nullptr);
    // The argument is only the sender: passing c2 still counts on c1.
    e1(&c2);
    EXPECT_EQ(c1.a, 2);
    EXPECT_EQ(c2.a, 0);
    // Add includes this field in its sum: 1 + 2 + 10 = 13.
    c1.a = 10;
    EXPECT_EQ((TMethod<int(int, int)>::Of<&Counter::Add>(&c1)(1, 2)), 13);
    EXPECT_EQ(e1.Object(), &c1);
}

TEST(Method, EqualOnlyForTheSameMemberOfTheSameObject) {
    Counter c1, c2;
    EXPECT_EQ(TNotifyEvent::Of<&Counter::OnA>(&c1), TNotifyEvent::Of<&Counter::OnA>(&c1));
    EXPECT_NE(TNotifyEvent::Of<&Counter::OnA>(&c1), TNotifyEvent::Of<&Counter::OnB>(&c1));
    EXPECT_NE(TNotifyEvent::Of<&Counter::OnA>(&c1), TNotifyEvent::Of<&Counter::OnA>(&c2));
    EXPECT_NE(TNotifyEvent::Of<&Counter::OnA>(&c1), TNotifyEvent());
    EXPECT_EQ(TNotifyEvent(), TNotifyEvent());
}

TEST(Method, CallingAnEmptyMethodRaises) {
    const TNotifyEvent empty;
    EXPECT_FALSE(empty.Assigned());
    EXPECT_THROW(empty(nullptr), EProgrammerError);
}
