/*
 * Checks the message handles with real threads, where the thread that creates an object owns it
 * and gets its posts only while it runs Qt events. TRecorder answers a message with twice its
 * WParam and TForwarder adds 1 to the answer of its target, so a returned number shows which
 * handlers ran. The tests cover delivery order, crossing sends, refused numbers and posts, stale
 * messages, window capacity and destruction on the wrong thread.
 */
#include "foundation/threads/SharedHandle.h"
#include "foundation/threads/TestEventLoop.h"

#include "platform/base/Exception.h"
#include "platform/base/HandOff.h"

#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>

namespace {

// An object of two messages that records which of them reached it, and on which thread.
class TRecorder final : public TSharedWndObject {
public:
    // Filled in by the TSharedHandle constructor through the pointers that RegisterMessages
    // collects.
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::vector<std::pair<std::uint32_t, std::uintptr_t>> seen;
    std::thread::id handledOn;

protected:
    void RegisterMessages(TMessageArray& messages) override {
        TSharedWndObject::RegisterMessages(messages);
        messages.push_back(&first);
        messages.push_back(&second);
    }
    bool HandleMessage(TMessage& msg) override {
        handledOn = std::this_thread::get_id();
        // `second` takes this path: the inherited handler returns false, Result stays 0 and
        // nothing is recorded.
        if (msg.Msg != first)
            return TSharedWndObject::HandleMessage(msg);
        seen.emplace_back(msg.Msg, msg.WParam);
        msg.Result = static_cast<std::intptr_t>(msg.WParam) * 2;
        return true;
    }
};

// Answers a message by sending it on to another object and adding 1 to that object's answer.
class TForwarder final : public TSharedWndObject {
public:
    std::uint32_t number = 0;
    // Set before the send that leads to its use; the send queue's lock makes the write visible to
    // the handling thread.
    TRecorder* target = nullptr;

protected:
    void RegisterMessages(TMessageArray& messages) override {
        TSharedWndObject::RegisterMessages(messages);
        messages.push_back(&number);
    }
    bool HandleMessage(TMessage& msg) override {
        if (msg.Msg != number)
            return TSharedWndObject::HandleMessage(msg);
        msg.Result = target->Handle().SendMessage(target->first, msg.WParam) + 1;
        return true;
    }
};

// Returns the text of the raised Exception, or an empty string when the call succeeds, so a
// missing error also fails the comparison.
template <typename Call>
QString FailureText(Call call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

} // namespace

TEST(SharedHandle, DeliversPostsAndSendsFromOtherThreadsOnTheOwnerThread) {
    auto recorder = NewSharedWndObject<TRecorder>();
    ASSERT_NE(recorder->first, recorder->second);
    std::intptr_t sent = 0;
    std::thread worker([&] {
        EXPECT_TRUE(recorder->PostMessage(recorder->first, 1));
        EXPECT_TRUE(recorder->PostMessage(recorder->first, 2));
        sent = recorder->Handle().SendMessage(recorder->first, 21);
    });
    // Events must run before the join: the worker stays blocked in SendMessage until this thread
    // handles its message.
    ASSERT_TRUE(PumpUntil([&] { return recorder->seen.size() == 3; }));
    worker.join();
    const std::vector<std::pair<std::uint32_t, std::uintptr_t>> expected{
        {recorder->first, 1}, {recorder->first, 2}, {recorder->first, 21}};
    EXPECT_EQ(recorder->seen, expected);
    EXPECT_EQ(sent, 42);
    EXPECT_EQ(recorder->handledOn, std::this_thread::get_id());
    // On the owner thread a send is handled at once.
    EXPECT_EQ(recorder->Handle().SendMessage(recorder->first, 5), 10);
}

TEST(SharedHandle, OwnerThreadsThatSendToEachOtherDoNotWaitForEachOtherForever) {
    // B runs an event loop; A sends to B and waits, and B's handler sends back to A. A must serve
    // that send while it waits.
    QThread threadB;
    threadB.start();
    QObject contextB;
    contextB.moveToThread(&threadB);
    std::unique_ptr<TForwarder> forwarder;
    InvokeHandedOff(
        &contextB, [&] { forwarder = NewSharedWndObject<TForwarder>(); }, Qt::BlockingQueuedConnection);

    std::promise<std::intptr_t> answer;
    std::thread threadA([&] {
        // Owned by thread A, which runs no event loop, so the forwarder's send can reach it only
        // while A waits inside its own SendMessage.
        auto recorder = NewSharedWndObject<TRecorder>();
        forwarder->target = recorder.get();
        answer.set_value(forwarder->Handle().SendMessage(forwarder->number, 20));
        EXPECT_EQ(recorder->handledOn, std::this_thread::get_id());
    });
    std::future<std::intptr_t> result = answer.get_future();
    if (result.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        // Both threads are stuck for good: end the run instead of hanging it.
        std::fputs("Two owner threads sending to each other did not finish\n", stderr);
        // Returning instead would destroy threadA while it is still joinable, which calls
        // std::terminate.
        std::_Exit(EXIT_FAILURE);
    }
    // The recorder doubles 20 to 40 and the forwarder adds 1.
    EXPECT_EQ(result.get(), 41);
    threadA.join();

    // The forwarder was created on B, and destroying its handle on another thread would stop the
    // program.
    InvokeHandedOff(
        &contextB, [&] { forwarder.reset(); }, Qt::BlockingQueuedConnection);
    // A QObject can be moved only from the thread it lives on, so B hands the context back. This
    // comes last, as later calls through contextB would no longer run on B.
    QThread* const main = QThread::currentThread();
    InvokeHandedOff(
        &contextB, [&] { contextB.moveToThread(main); }, Qt::BlockingQueuedConnection);
    threadB.quit();
    threadB.wait();
}

TEST(SharedHandle, RefusesNumbersItDidNotRegister) {
    auto a = NewSharedWndObject<TRecorder>();
    auto b = NewSharedWndObject<TRecorder>();
    // Both objects share this thread's window, yet each handle accepts only the numbers it was
    // given itself.
    EXPECT_FALSE(a->Handle().IsMessageRegistered(b->first));
    const QString expected = QStringLiteral("Message not registered");
    EXPECT_EQ(FailureText([&] { a->PostMessage(b->first); }), expected);
    EXPECT_EQ(FailureText([&] { a->Handle().SendMessage(b->second); }), expected);
    EXPECT_EQ(FailureText([&] { a->PostMessage(0); }), expected);
}

TEST(SharedHandle, DropsMessagesOfADestroyedHandleInsteadOfPassingThemToItsSuccessor) {
    auto old = NewSharedWndObject<TRecorder>();
    const std::uint32_t number = old->first;
    ASSERT_TRUE(old->PostMessage(number, 7));
    // The post is still queued here. Releasing the last handle of a window frees the window with
    // its events; had other handles kept it, the older serial would stop the delivery.
    old.reset();
    auto successor = NewSharedWndObject<TRecorder>();
    ASSERT_EQ(successor->first, number);
    ASSERT_TRUE(successor->PostMessage(number, 8));
    ASSERT_TRUE(PumpUntil([&] { return !successor->seen.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(successor->seen, (std::vector<std::pair<std::uint32_t, std::uintptr_t>>{{number, 8}}));
}

TEST(SharedHandle, RefusesPostsWhileTheOwnerThreadHoldsTooManyUnhandled) {
    const int saved = PostedMessageLimit();
    SetPostedMessageLimit(2);
    auto recorder = NewSharedWndObject<TRecorder>();
    EXPECT_TRUE(recorder->PostMessage(recorder->first, 1));
    EXPECT_TRUE(recorder->PostMessage(recorder->first, 2));
    // Two posts are outstanding, so the count read is 2, which reaches the limit; the refused post
    // takes its own increment back.
    EXPECT_FALSE(recorder->PostMessage(recorder->first, 3));
    ASSERT_TRUE(PumpUntil([&] { return recorder->seen.size() == 2; }));
    // Handled events are deleted, which lowers the count and makes room again.
    EXPECT_TRUE(recorder->PostMessage(recorder->first, 4));
    ASSERT_TRUE(PumpUntil([&] { return recorder->seen.size() == 3; }));
    EXPECT_EQ(recorder->seen.back().second, 4u);
    SetPostedMessageLimit(saved);
}

TEST(SharedHandle, MaxMsgPerHandleBoundsTheNumbersOfOneWindow) {
    // The handles live on a thread of their own, whose windows all take the new size.
    ApplyMaxMsgPerHandle([] { return 3; });
    // The requested 3 is raised to the minimum of 10.
    EXPECT_EQ(MaxMsgPerHandle(), 10);
    std::thread([] {
        std::vector<std::uint32_t> numbers(11);
        std::vector<std::unique_ptr<TSharedHandle>> handles;
        for (std::uint32_t& number : numbers)
            handles.push_back(std::make_unique<TSharedHandle>(TMessageArray{&number}, TMessageEvent{}));
        // Ten numbers fill the first window; the eleventh handle opens a second one, which
        // numbers from the start again.
        EXPECT_EQ(numbers[9], numbers[0] + 9);
        // Numbers are unique only within one window, so handles in different windows may hold the
        // same one.
        EXPECT_EQ(numbers[10], numbers[0]);
        TMessageArray tooMany;
        for (std::uint32_t& number : numbers)
            tooMany.push_back(&number);
        // Eleven numbers exceed the limit of 10, and the constructor throws before it looks for a
        // window.
        EXPECT_EQ(FailureText([&] { TSharedHandle(tooMany, TMessageEvent{}); }),
                  QStringLiteral("Too many messages for one handle"));
    }).join();

    // The reader throws before anything is stored, so the 10 set above remains.
    ApplyMaxMsgPerHandle([]() -> int { throw std::runtime_error("unreadable"); });
    EXPECT_EQ(MaxMsgPerHandle(), 10);
    ApplyMaxMsgPerHandle([] { return 100; });
    EXPECT_EQ(MaxMsgPerHandle(), 100);
}

TEST(SharedHandleDeathTest, DestroyingFromAnotherThreadStopsTheProgram) {
    // This style runs the death test in a freshly started process, which suits a statement that
    // creates threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::uint32_t number = 0;
            auto* handle = new TSharedHandle(TMessageArray{&number}, TMessageEvent{});
            std::thread([handle] { delete handle; }).join();
        },
        "Handle must be destroyed from the same thread that has created it");
}
