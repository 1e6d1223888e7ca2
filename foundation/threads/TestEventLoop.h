// Helpers of this folder's tests: waiting for other threads and pumping the owner thread's loop.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <chrono>
#include <thread>

// Waits for a condition that other threads make true. The limit (a minute of real time) only
// ends a test whose condition never comes; a loaded machine is slow, not wrong.
template <typename Condition>
bool Eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// The same, running the calling thread's posted events meanwhile.
template <typename Condition>
bool PumpUntil(Condition condition) {
    return Eventually([&] {
        QCoreApplication::processEvents();
        return condition();
    });
}

// Counts the program's own posted events (wake-ups of an owner thread) delivered to objects of
// the main thread while it lives.
class TWakeUpCounter final : public QObject {
public:
    TWakeUpCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~TWakeUpCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int Count() const { return count_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() >= QEvent::User)
            ++count_;
        return false;
    }

private:
    int count_ = 0;
};

// True once the thread `tid` of this process has been asleep (blocked in a wait) for three polls in
// a row: a caller blocked in a wait that only another thread can end, not one merely preempted.
bool ThreadStaysBlocked(int tid);
